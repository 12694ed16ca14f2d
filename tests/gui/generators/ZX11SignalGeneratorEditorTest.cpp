// The signal generator editor in a real X server: a click on the viewer through XTest opens the signal type menu
// as a window of four columns on screen, and a click on its "Saw" row sets the shape; the step "Edit" opens the step
// sequencer window, whose type buttons, clicked on screen, choose the shape of the step drawn next.
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/generators/ZSignalGeneratorEditor.h"
#include "library/gui/generators/ZStepSequenceEditor.h"
#include "library/gui/generators/ZWaveformViewer.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "tests/gui/controls/ZX11ControlsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
class X11SignalGeneratorEditorTest : public controls_x11::X11ControlsTest
{
protected:
    void Settle(int32_t rounds = 10)
    {
        for (int32_t i = 0; i < rounds; ++i)
            system_->RunOnce(20);
    }
    void ClickAt(ZPoint p)
    {
        host_.FakeMotion(p.x, p.y);
        Settle();
        host_.FakeButton(1, true);
        Settle(3);
        host_.FakeButton(1, false);
        Settle();
    }

    // The window's point on screen.
    ZPoint OnScreen(const ZControl& window, const ZControl& control, int32_t x, int32_t y)
    {
        int32_t sx = 0, sy = 0;
        host_.GetScreenPosition(window.GetNativeId(), sx, sy);
        const ZPoint o = control.GetOriginInWindow();
        return ZPoint{sx + o.x + x, sy + o.y + y};
    }
    ZSignalGeneratorEditor& OpenEditor()
    {
        OpenSystem(0);
        window_ = std::make_unique<ZControl>(nullptr, ZString("window"));
        window_->SetRoot(root_);
        window_->SetBounds(0, 0, kWidth, kHeight);
        window_->AddLayout<ZOverlayLayout>(true);
        auto* editor = new ZSignalGeneratorEditor(window_.get());
        window_->GetLayouts().back()->Add(*editor);
        window_->SetControlType(ZControlType::Window);
        window_->MakeWindow(nullptr, ZString("generator"), ZPoint{40, 40}, kWidth, kHeight, ZNativeWindowOptions{});
        window_->GetPaintHook().SetStyle(style_.get());
        window_->ComputeMinimumSizes();
        window_->Relayout();
        window_->Show();
        EXPECT_TRUE(RunUntilPainted(*window_));
        return *editor;
    }

    static constexpr int32_t kWidth = 640, kHeight = 420;
};

TEST_F(X11SignalGeneratorEditorTest, TheShapeMenuOpensOnScreenInFourColumnsAndItsRowsChoose)
{
    ZSignalGeneratorEditor* editor = &OpenEditor();
    ASSERT_FALSE(HasFailure()) << "the editor's window painted";

    const ZWaveformViewer& viewer = editor->GetViewer();
    ClickAt(ScreenPoint(viewer, viewer.GetWidth() / 2, viewer.GetHeight() / 2));
    ASSERT_TRUE(RunUntil([&] { return editor->GetSignalTypeMenu() != nullptr; }));
    ZPopupMenu& menu = *editor->GetSignalTypeMenu();
    ASSERT_TRUE(RunUntil([&] { return system_->IsWindowVisible(menu.GetNativeId()); }));
    menu.GetPaintHook().SetStyle(style_.get());
    menu.Invalidate();
    ASSERT_TRUE(RunUntilPainted(menu));
    EXPECT_EQ(menu.GetColumnCount(), 4);
    EXPECT_EQ(menu.GetRowsPerColumn(), 4);
    const ZBitmap shot = Capture(menu.GetNativeId());
    SaveShot(shot, "signal-type-menu-x11.png");
    ASSERT_GE(shot.GetWidth(), menu.GetRowRect(15).right + 1);
    // Each row shows its curve: pixels brighter than the menu's background.
    for (int32_t row = 0; row < ZSignalGeneratorEditor::kShapes; ++row)
    {
        const ZRect r = menu.GetRowRect(row);
        const uint32_t background = shot.PixelAt(r.right - 2, r.top + 2) & 0xFFFFFFu;
        int32_t lit = 0;
        for (int32_t y = r.top; y <= r.bottom; ++y)
            for (int32_t x = r.left; x <= r.right; ++x)
                lit += (shot.PixelAt(x, y) & 0xFFFFFFu) != background;
        EXPECT_GT(lit, 60) << row;
    }

    // "Saw" is the fourth column's second row.
    const ZRect saw = menu.GetRowRect(13);
    int32_t mx = 0, my = 0;
    host_.GetScreenPosition(menu.GetNativeId(), mx, my);
    ClickAt(ZPoint{mx + (saw.left + saw.right) / 2, my + (saw.top + saw.bottom) / 2});
    ASSERT_TRUE(RunUntil([&] { return editor->GetGenerator().ActiveShape.ShapePosition == 13.0; }));
    EXPECT_EQ(editor->GetGenerator().PendingShape.ShapePosition, 13.0);
}

TEST_F(X11SignalGeneratorEditorTest, TheStepWindowsTypeButtonsChooseTheShapeOfTheStepDrawn)
{
    ZSignalGeneratorEditor& editor = OpenEditor();
    ZSignalGenerator& generator = editor.GetGenerator();
    generator.ShapeModel.StepItemCount = 4;
    std::fill(generator.ShapeModel.StepTypes, generator.ShapeModel.StepTypes + 32, 0);
    auto* edit = dynamic_cast<ZButton*>(editor.FindChild(ZString("stepedit")));
    ASSERT_NE(edit, nullptr);
    ClickAt(ScreenPoint(*edit, edit->GetWidth() / 2, edit->GetHeight() / 2));
    ASSERT_TRUE(RunUntil([&] { return editor.GetStepSequencer() != nullptr; }));
    ZStepSequenceEditor& steps = *editor.GetStepSequencer();
    ASSERT_TRUE(RunUntil([&] { return system_->IsWindowVisible(steps.GetNativeId()); }));
    // Styled now: the window takes the size its contents ask in the style.
    steps.GetPaintHook().SetStyle(style_.get());
    steps.FitWindow();
    steps.Invalidate();
    ASSERT_TRUE(RunUntilPainted(steps));

    ZButton* type = steps.GetTypeButton(9);
    ASSERT_NE(type, nullptr);
    // The whole panel of types fits the window.
    const ZButton& last = *steps.GetTypeButton(ZStepSequenceEditor::kStepTypes - 1);
    EXPECT_LE(last.GetOriginInWindow().y + last.GetHeight(), steps.GetHeight());
    ClickAt(OnScreen(steps, *type, type->GetWidth() / 2, type->GetHeight() / 2));
    ASSERT_TRUE(RunUntil([&] { return steps.GetItem().SelectedType == 9; }));
    const ZGraphEditorControl& graph = steps.GetGraph();
    const int32_t x = int32_t(std::lround(graph.NormalToPixelX(2.5 / 4.0)));
    const int32_t y = int32_t(std::lround(graph.NormalToPixelY(0.8)));
    ClickAt(OnScreen(steps, graph, x, y));
    ASSERT_TRUE(RunUntil([&] { return generator.ShapeModel.StepTypes[2] == 9; }));
    EXPECT_EQ(generator.ShapeModel.StepTypes[1], 0);
    steps.Invalidate();
    ASSERT_TRUE(RunUntilPainted(steps));
    const ZBitmap shot = Capture(steps.GetNativeId());
    SaveShot(shot, "step-sequencer-types-x11.png");
    // The chosen button stands out from an unchosen one of the same row.
    const ZButton& other = *steps.GetTypeButton(10);
    auto brightness = [&](const ZControl& c)
    {
        const ZPoint o = c.GetOriginInWindow();
        int64_t sum = 0;
        for (int32_t yy = o.y + 2; yy < o.y + c.GetHeight() - 2; ++yy)
            for (int32_t xx = o.x + 2; xx < o.x + c.GetWidth() - 2; ++xx)
            {
                const uint32_t p = shot.PixelAt(xx, yy);
                sum += int64_t((p >> 16) & 0xFF) + int64_t((p >> 8) & 0xFF) + int64_t(p & 0xFF);
            }
        return sum;
    };
    // The native window holds all of it: the last type and the buttons at the bottom.
    ASSERT_GE(shot.GetWidth(), last.GetOriginInWindow().x + last.GetWidth());
    ASSERT_GE(shot.GetHeight(), last.GetOriginInWindow().y + last.GetHeight());
    const ZControl& ok = *steps.FindChild(ZString("Ok"));
    EXPECT_GE(shot.GetHeight(), ok.GetOriginInWindow().y + ok.GetHeight());
    EXPECT_GE(shot.GetWidth(), steps.GetRequiredWidth());
    EXPECT_NE(brightness(*type), brightness(other));
}
}  // namespace
