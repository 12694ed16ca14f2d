#pragma once
// One editing graph filling an offscreen window painted by the built-in style, and the mouse as a user moves it:
// what the module editors' graph tests edit.
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace editorstest
{
class GraphEditingFixture : public controls_test::StyledFixture
{
protected:
    // The window of the size with the graph in it, not yet opened; add the items, then Open.
    ZGraphEditorControl& MakeEditor(int32_t widthPx, int32_t heightPx)
    {
        window_ = &StyledWindow(widthPx, heightPx);
        window_->AddLayout<ZOverlayLayout>(true);
        editor_ = new ZGraphEditorControl(window_, controls_test::Text("graph"));
        window_->GetLayouts().back()->Add(*editor_);
        return *editor_;
    }
    void Open()
    {
        id_ = OpenStyled(*window_);
        editor_->Layout();
        Repaint();
    }
    void Repaint()
    {
        editor_->Invalidate();
        Tick();
    }
    // A point of the graph control in window coordinates.
    ZPoint InWindow(ZPoint p) const
    {
        const ZPoint origin = editor_->GetOriginInWindow();
        return ZPoint{origin.x + p.x, origin.y + p.y};
    }
    void Mouse(ZNativeEventKind kind, ZPoint at, ZMouseButton button, uint32_t modifiers = 0)
    {
        system_->InjectMouse(id_, kind, at.x, at.y, button, modifiers);
        system_->ProcessPendingMessages();
    }
    // A left drag in dragSteps moves; pressModifiers: the keys held at the press (the drag's own unless given). As
    // a hand moves a mouse: when a step made the item hold the pointer, the next step moves on from where it was
    // put, so the item sees the drag's whole distance either way.
    void Drag(ZPoint from, ZPoint to, uint32_t modifiers = 0, uint32_t pressModifiers = ~0u)
    {
        if (pressModifiers == ~0u)
            pressModifiers = modifiers;
        // A second apart, so that no press of a drag counts as the second click of a double click.
        system_->AdvanceClock(1000);
        Mouse(ZNativeEventKind::MouseMove, from, ZMouseButton::None, pressModifiers);
        Mouse(ZNativeEventKind::ButtonDown, from, ZMouseButton::Left, pressModifiers | kModifierLeft);
        ZPoint pointer = from, target = from;
        for (int32_t step = 1; step <= dragSteps; ++step)
        {
            const ZPoint next{from.x + (to.x - from.x) * step / dragSteps, from.y + (to.y - from.y) * step / dragSteps};
            const int32_t holds = system_->GetCursorMoveCount();
            pointer = ZPoint{pointer.x + next.x - target.x, pointer.y + next.y - target.y};
            target = next;
            Mouse(ZNativeEventKind::MouseMove, pointer, ZMouseButton::None, modifiers | kModifierLeft);
            if (system_->GetCursorMoveCount() != holds)
                pointer = system_->GetCursorPosition();
        }
        Mouse(ZNativeEventKind::ButtonUp, pointer, ZMouseButton::Left, modifiers);
        heldPointer = pointer;
    }
    // Where the last drag left the pointer.
    ZPoint heldPointer{0, 0};
    // A left press and release in place, a second after the last one (no double click).
    void Click(ZPoint at, uint32_t modifiers = 0)
    {
        system_->AdvanceClock(1000);
        Mouse(ZNativeEventKind::MouseMove, at, ZMouseButton::None, modifiers);
        Mouse(ZNativeEventKind::ButtonDown, at, ZMouseButton::Left, modifiers | kModifierLeft);
        Mouse(ZNativeEventKind::ButtonUp, at, ZMouseButton::Left, modifiers);
    }
    // A right press at one point and its release at another; then the tick delivers what they queued.
    void RightClick(ZPoint press, ZPoint release)
    {
        system_->AdvanceClock(1000);
        Mouse(ZNativeEventKind::MouseMove, press, ZMouseButton::None);
        Mouse(ZNativeEventKind::ButtonDown, press, ZMouseButton::Right, kModifierRight);
        Mouse(ZNativeEventKind::MouseMove, release, ZMouseButton::None, kModifierRight);
        Mouse(ZNativeEventKind::ButtonUp, release, ZMouseButton::Right);
        ZGlobalEventDispatcher().ReleaseAll();
    }
    void DoubleClick(ZPoint at)
    {
        system_->AdvanceClock(1000);
        Mouse(ZNativeEventKind::MouseMove, at, ZMouseButton::None);
        Mouse(ZNativeEventKind::ButtonDown, at, ZMouseButton::Left, kModifierLeft);
        Mouse(ZNativeEventKind::ButtonUp, at, ZMouseButton::Left);
        Mouse(ZNativeEventKind::DoubleClick, at, ZMouseButton::Left, kModifierLeft);
        Mouse(ZNativeEventKind::ButtonUp, at, ZMouseButton::Left);
    }
    void WheelAt(ZPoint at, int32_t delta, uint32_t modifiers = 0) { Wheel(id_, at.x, at.y, delta, modifiers); }

    // An equaliser's drawn response (one {x, y} pixel point per plot column) against the level expected at each
    // column's frequency (designedDb(Hz)): the columns span 20 Hz .. 20 kHz, the rows -24 .. 24 dB, within 0.1 dB.
    template <class Points, class DesignedDb>
    void ExpectEqCurve(const Points& curve, DesignedDb&& designedDb, const std::string& what)
    {
        constexpr double kMinX = 1.3010299956639813, kMaxX = 4.301029995663981;  // log10 20, log10 20000
        const ZRect plot = editor_->GetPlotRect();
        ASSERT_EQ(int32_t(curve.size()), plot.right - plot.left + 1) << what;
        for (const auto& point : curve)
        {
            const double t = (point.x - plot.left) / double(plot.right - plot.left);
            const double f = std::pow(10.0, kMinX + t * (kMaxX - kMinX));
            const double expected = std::clamp(designedDb(f), -24.0, 24.0);
            const double drawn = -24.0 + 48.0 * (plot.bottom - point.y) / double(plot.bottom - plot.top);
            ASSERT_NEAR(drawn, expected, 0.1) << what << " at " << f << " Hz";
        }
    }

    int32_t dragSteps = 4;
    ZControl* window_ = nullptr;
    ZGraphEditorControl* editor_ = nullptr;
    uint64_t id_ = 0;
};
}  // namespace editorstest
