// The envelope editor in a real X server: a point dragged and a point added with the pointer through XTest, the
// picture captured from the server and the curve through the moved point.
#include "library/gui/graphs/ZEnvelopeGraphItem.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "tests/gui/controls/ZX11ControlsFixture.h"

#include <gtest/gtest.h>

#include <cmath>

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

    const ZPoint from = Screen(0.4, 0.7), to = Screen(0.6, 0.9);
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
    ASSERT_TRUE(RunUntil([&] { return item_.GetDragState(0).Index < 0; }));
    const double pixel = 1.0 / (editor_->GetPlotRect().right - editor_->GetPlotRect().left);
    EXPECT_NEAR(envelope_.GetPoint(1).x, 0.6, 2 * pixel);
    EXPECT_NEAR(envelope_.GetPoint(1).y, 0.9, 2 * pixel);

    // A double click on empty ground adds a point there.
    const ZPoint add = Screen(0.85, 0.85);
    host_.FakeMotion(add.x, add.y);
    Settle();
    for (int32_t click = 0; click < 2; ++click)
    {
        host_.FakeButton(1, true);
        host_.FakeButton(1, false);
    }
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
}  // namespace
