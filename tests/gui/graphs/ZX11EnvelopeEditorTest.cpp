// The envelope editor in a real X server: a point dragged and a point added with the pointer through XTest, the
// picture captured from the server and the curve through the moved point; a rectangle selection deleted with the
// Delete key, a point deleted by a double click, the wheel's zoom and the Alt rectangle's; a curvature handle dragged
// and a smoothing bar's wheel; the envelope menu a right click on a point opens in the editor's style, its "Mirror Y"
// clicked there.
#include "library/gui/graphs/ZEnvelopeGraphItem.h"
#include "library/gui/graphs/ZEnvelopeGraphMenu.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "tests/gui/controls/ZX11ControlsFixture.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
class X11EnvelopeEditorTest : public controls_x11::X11ControlsTest
{
protected:
    void OpenEditor()
    {
        OpenSystem(0);
        for (const auto& [x, y] : {std::pair{0.0, 0.2}, std::pair{0.4, 0.7}, std::pair{1.0, 0.3}})
            envelope_.AddPoint(new ZEnvelopePoint(x, y, 0.0));
        envelope_.GetPoint(1).Type = 3;
        envelope_.GetPoint(1).c = -0.5;
        envelope_.Update();
        window_ = std::make_unique<ZControl>(nullptr, ZString("window"));
        window_->SetRoot(root_);
        window_->SetBounds(0, 0, kWidth, kHeight);
        window_->AddLayout<ZOverlayLayout>(true);
        editor_ = new ZGraphEditorControl(window_.get(), ZString("Envelope"));
        window_->GetLayouts().back()->Add(*editor_);
        item_.SetEnvelope(envelope_, false);
        editor_->AddItem(item_, true);
        window_->SetControlType(ZControlType::Window);
        window_->MakeWindow(nullptr, ZString("envelope"), ZPoint{60, 60}, kWidth, kHeight, ZNativeWindowOptions{});
        window_->GetPaintHook().SetStyle(style_.get());
        window_->ComputeMinimumSizes();
        window_->Relayout();
        window_->Show();
        ASSERT_TRUE(RunUntilPainted(*window_));
    }
    ZPoint Screen(double x, double y)
    {
        return ScreenPoint(*editor_, int32_t(std::lround(item_.XToPixel(x))), int32_t(std::lround(item_.YToPixel(y))));
    }
    void PointerTo(ZPoint p)
    {
        host_.FakeMotion(p.x, p.y);
        RunUntil([&] { return false; });
    }
    void Settle(int32_t rounds = 10)
    {
        for (int32_t i = 0; i < rounds; ++i)
            system_->RunOnce(20);
    }
    // A left drag from one screen point to another in five steps.
    void DragOnScreen(ZPoint from, ZPoint to)
    {
        host_.FakeMotion(from.x, from.y);
        Settle();
        host_.FakeButton(1, true);
        Settle();
        for (int32_t step = 1; step <= 5; ++step)
        {
            host_.FakeMotion(from.x + (to.x - from.x) * step / 5, from.y + (to.y - from.y) * step / 5);
            Settle(3);
        }
        host_.FakeButton(1, false);
        Settle();
    }
    void DoubleClickOnScreen(ZPoint at)
    {
        host_.FakeMotion(at.x, at.y);
        Settle();
        for (int32_t click = 0; click < 2; ++click)
        {
            host_.FakeButton(1, true);
            host_.FakeButton(1, false);
        }
    }
    double PixelX() const { return 1.0 / (editor_->GetPlotRect().right - editor_->GetPlotRect().left); }
    double PixelY() const { return 1.0 / (editor_->GetPlotRect().bottom - editor_->GetPlotRect().top); }

    static constexpr int32_t kWidth = 480, kHeight = 300;
    ZEnvelope envelope_;
    ZEnvelopeGraphItem item_;
    ZGraphEditorControl* editor_ = nullptr;
};

TEST_F(X11EnvelopeEditorTest, APointDraggedWithThePointerMovesTheCurveOnScreen)
{
    OpenEditor();
    const ZBitmap before = Capture(window_->GetNativeId());
    ASSERT_EQ(before.GetWidth(), kWidth);
    SaveShot(before, "envelope-editor-x11-before.png");

    DragOnScreen(Screen(0.4, 0.7), Screen(0.6, 0.9));
    ASSERT_TRUE(RunUntil([&] { return item_.GetDragState(0).Index < 0; }));
    EXPECT_NEAR(envelope_.GetPoint(1).x, 0.6, 2 * PixelX());
    EXPECT_NEAR(envelope_.GetPoint(1).y, 0.9, 2 * PixelX());

    // A double click on empty ground adds a point there.
    DoubleClickOnScreen(Screen(0.85, 0.85));
    ASSERT_TRUE(RunUntil([&] { return envelope_.GetPointCount() == 4; }));
    editor_->Invalidate();
    ASSERT_TRUE(RunUntilPainted(*window_));
    const ZBitmap after = Capture(window_->GetNativeId());
    SaveShot(after, "envelope-editor-x11-after.png");
    EXPECT_GT(controls_x11::CountDiffering(before, after, 40), 500);
    // The moved point is drawn where the model has it.
    const ZPoint o = editor_->GetOriginInWindow();
    const int32_t px = o.x + int32_t(std::lround(item_.XToPixel(envelope_.GetPoint(1).x)));
    const int32_t py = o.y + int32_t(std::lround(item_.YToPixel(envelope_.GetPoint(1).y)));
    EXPECT_NE(after.PixelAt(px, py) & 0xFFFFFF, before.PixelAt(px, py) & 0xFFFFFF);
}

// A rectangle dragged over empty ground selects the points inside and the Delete key removes them; a double click on
// a point deletes it; the wheel zooms in one step about the pointer and an Alt rectangle zooms into itself.
TEST_F(X11EnvelopeEditorTest, SelectionsDeletionsAndZoomsWithThePointerAndTheKeyboard)
{
    OpenEditor();
    envelope_.AddPoint(new ZEnvelopePoint(0.6, 0.4, 0.0));
    envelope_.AddPoint(new ZEnvelopePoint(0.8, 0.6, 0.0));
    envelope_.SortPoints();
    envelope_.Update();
    editor_->Invalidate();
    ASSERT_TRUE(RunUntilPainted(*window_));
    ASSERT_EQ(envelope_.GetPointCount(), 5);

    DragOnScreen(Screen(0.3, 0.95), Screen(0.7, 0.3));
    ASSERT_TRUE(RunUntil([&] { return envelope_.CountSelected() == 2; }));
    Key(0xFFFF);  // Delete
    ASSERT_TRUE(RunUntil([&] { return envelope_.GetPointCount() == 3; }));
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).x, 0.8) << "the points at 0.4 and 0.6 went";

    DoubleClickOnScreen(Screen(0.8, 0.6));
    ASSERT_TRUE(RunUntil([&] { return envelope_.GetPointCount() == 2; }));
    Settle();

    // One wheel step up about the middle of the plot narrows both axes about it.
    const ZPoint middle = Screen(0.5, 0.5);
    host_.FakeMotion(middle.x, middle.y);
    Settle();
    host_.FakeButton(4, true);
    host_.FakeButton(4, false);
    ASSERT_TRUE(RunUntil([&] { return editor_->GetMaxX() - editor_->GetMinX() < 0.99; }));
    EXPECT_LT(editor_->GetMinX(), 0.5);
    EXPECT_GT(editor_->GetMaxX(), 0.5);

    // The Alt rectangle over the middle half of the view's width and its second fifth to its half from the bottom,
    // where the line between the two points left runs, shows that part of it.
    const double minX = editor_->GetMinX(), spanX = editor_->GetMaxX() - minX;
    const double minY = editor_->GetMinY(), spanY = editor_->GetMaxY() - minY;
    const auto at = [&](double u, double v)
    {
        const ZRect plot = editor_->GetPlotRect();
        return ScreenPoint(*editor_, plot.left + int32_t(std::lround(u * (plot.right - plot.left))),
                           plot.bottom - int32_t(std::lround(v * (plot.bottom - plot.top))));
    };
    const ZPoint from = at(0.25, 0.5), to = at(0.75, 0.1);
    host_.FakeKey(0xFFE9, true);  // Alt
    DragOnScreen(from, to);
    host_.FakeKey(0xFFE9, false);
    Settle();
    EXPECT_NEAR(editor_->GetMinX(), minX + 0.25 * spanX, 2 * PixelX() * spanX);
    EXPECT_NEAR(editor_->GetMaxX(), minX + 0.75 * spanX, 2 * PixelX() * spanX);
    EXPECT_NEAR(editor_->GetMinY(), minY + 0.1 * spanY, 2 * PixelY() * spanY);
    EXPECT_NEAR(editor_->GetMaxY(), minY + 0.5 * spanY, 2 * PixelY() * spanY);
    EXPECT_EQ(envelope_.GetPointCount(), 2) << "the zoom's drags edit nothing";
    editor_->Invalidate();
    ASSERT_TRUE(RunUntilPainted(*window_));
    SaveShot(Capture(window_->GetNativeId()), "envelope-editor-x11-zoomed.png");
}

// A point's curvature handle dragged through the server bends its segment, the point staying where it is; the wheel
// over the point's smoothing bar widens both of its sides by a step.
TEST_F(X11EnvelopeEditorTest, TheCurvatureHandleAndTheSmoothingBarFollowThePointer)
{
    OpenEditor();
    double hx = 0, hy = 0;
    item_.GetHandlePosition(1, hx, hy);
    const ZEnvelopePoint& point = envelope_.GetPoint(1);
    const double c = point.c, cx = point.cx;
    DragOnScreen(Screen(hx, hy), Screen(hx + 0.1, hy - 0.1));
    ASSERT_TRUE(RunUntil([&] { return item_.GetDragState(0).Index < 0; }));
    EXPECT_NE(point.c, c);
    EXPECT_NE(point.cx, cx);
    EXPECT_DOUBLE_EQ(point.x, 0.4);
    EXPECT_DOUBLE_EQ(point.y, 0.7);

    envelope_.GetPoint(1).SmoothX1 = envelope_.GetPoint(1).SmoothX2 = 0.15;
    envelope_.Update();
    editor_->Invalidate();
    ASSERT_TRUE(RunUntilPainted(*window_));
    const ZPoint bar = Screen(0.4, 0.7);
    host_.FakeMotion(bar.x + 3, bar.y);
    Settle();
    host_.FakeButton(4, true);
    host_.FakeButton(4, false);
    ASSERT_TRUE(RunUntil([&] { return envelope_.GetPoint(1).SmoothX1 > 0.15 + 1e-9; }));
    EXPECT_NEAR(envelope_.GetPoint(1).SmoothX1, 0.2, 1e-12);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).SmoothX2, envelope_.GetPoint(1).SmoothX1);
    EXPECT_NEAR(editor_->GetMaxX() - editor_->GetMinX(), 1.0, 1e-12) << "the bar's wheel is no zoom";
}

// A right click on a point opens the envelope menu modally over the editor for that point, in the editor's style
// with its title in the caption bar; its "Mirror Y" clicked through the server mirrors the point alone in Y while the
// menu stays open.
TEST_F(X11EnvelopeEditorTest, ARightClickOnAPointOpensTheMenuWhoseButtonsActOnIt)
{
    OpenEditor();
    ZEnvelopeGraphMenu* shown = nullptr;
    ZPoint mirrorAt{-1, -1};
    int32_t titlePixels = 0, waited = 0;
    bool mirrored = false;
    // Steps taken at the GUI's ticks inside the menu's modal run, each when its moment has come.
    struct Steps : ZWatchList
    {
        std::vector<std::function<bool()>> steps;
        size_t done = 0;
        void OnTick(ZEventPayload16*)
        {
            if (done < steps.size() && steps[done]())
                ++done;
        }
    } script;
    script.steps.push_back(
        [&]
        {
            for (ZControl* owned : window_->GetOwnedWindows())
                if (auto* menu = dynamic_cast<ZEnvelopeGraphMenu*>(owned); menu != nullptr && menu->IsShownInTree())
                    shown = menu;
            if (shown == nullptr || gui_test::ShownModal(*root_) != shown)
                return false;
            const ZBitmap picture = Capture(shown->GetNativeId());
            SaveShot(picture, "envelope-menu-x11.png");
            // The title's text is the only light ink in the caption bar.
            const int32_t band = style_->GetCaptionHeight(shown->GetControlType(), 2, false);
            for (int32_t y = 0; y < std::min(band, picture.GetHeight()); ++y)
                for (int32_t x = 0; x < std::min(200, picture.GetWidth()); ++x)
                    titlePixels += (picture.PixelAt(x, y) & 0xFF) > 150;
            if (ZControl* mirror = shown->FindChild(ZString("MirrorY")))
            {
                int32_t sx = 0, sy = 0;
                host_.GetScreenPosition(shown->GetNativeId(), sx, sy);
                const ZPoint o = mirror->GetOriginInWindow();
                mirrorAt = ZPoint{sx + o.x + mirror->GetWidth() / 2, sy + o.y + mirror->GetHeight() / 2};
                host_.FakeMotion(mirrorAt.x, mirrorAt.y);
                host_.FakeButton(1, true);
                host_.FakeButton(1, false);
            }
            return true;
        });
    script.steps.push_back(
        [&]
        {
            mirrored = std::fabs(envelope_.GetPoint(1).y - 0.3) < 1e-9;
            return mirrored || ++waited > 100;
        });
    script.steps.push_back(
        [&]
        {
            shown->EndModal(1);
            return true;
        });
    root_->GetTickEvent().Connect(&script, &Steps::OnTick);
    const ZPoint at = Screen(0.4, 0.7);
    host_.FakeMotion(at.x, at.y);
    Settle();
    host_.FakeButton(3, true);
    host_.FakeButton(3, false);
    const bool ran = RunUntil([&] { return script.done == script.steps.size(); });
    root_->GetTickEvent().Disconnect(&script);
    ASSERT_TRUE(ran);
    ASSERT_NE(shown, nullptr) << "the menu ran modally";
    EXPECT_GT(titlePixels, 20) << "the caption bar shows the title";
    EXPECT_NE(mirrorAt.x, -1) << "the menu has its Mirror Y";
    EXPECT_TRUE(mirrored) << "mirrored while the menu was open: " << envelope_.GetPoint(1).y;
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(0).y, 0.2);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(2).y, 0.3);
}
}  // namespace
