// The waveform viewer in a real X server: the saw drawn on screen where the viewer's curve has it, and a drag
// with the pointer through XTest moving the phase.
#include "library/gui/generators/ZWaveformViewer.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/params/generator/ZSignalGenerator.h"
#include "tests/gui/controls/ZX11ControlsFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Shows a viewer with the thirteenth shape position in a real X window, captures that window and
// samples the capture along the viewer's own curve. It then moves the pointer and presses the
// button through the server, so every input reaches the viewer as a native event. The phase is
// bound straight to the generator's pending shape, which is where the drag's result is read.
class X11WaveformViewerTest : public controls_x11::X11ControlsTest
{
protected:
    // Runs a number of 20-argument loop rounds after each faked input, because the events come
    // back through the server and are not handled when the fake call returns.
    void Settle(int32_t rounds = 10)
    {
        for (int32_t i = 0; i < rounds; ++i)
            system_->RunOnce(20);
    }

    static constexpr int32_t kWidth = 360, kHeight = 140;
    ZSignalGenerator generator_;
};

TEST_F(X11WaveformViewerTest, TheSawIsDrawnOnScreenAndADragMovesThePhase)
{
    OpenSystem(0);
    generator_.PendingShape.ShapePosition = 13.0;
    window_ = std::make_unique<ZControl>(nullptr, ZString("window"));
    window_->SetRoot(root_);
    window_->SetBounds(0, 0, kWidth, kHeight);
    window_->AddLayout<ZOverlayLayout>(true);
    auto* viewer = new ZWaveformViewer(window_.get(), ZString("Viewer"), generator_);
    window_->GetLayouts().back()->Add(*viewer);
    viewer->BindValue(&generator_.PendingShape.Phase);
    window_->SetControlType(ZControlType::Window);
    window_->MakeWindow(nullptr, ZString("viewer"), ZPoint{60, 60}, kWidth, kHeight, ZNativeWindowOptions{});
    // The style is set before the minimum sizes and the layout are computed, so that both the
    // sizes and the first paint use it.
    window_->GetPaintHook().SetStyle(style_.get());
    window_->ComputeMinimumSizes();
    window_->Relayout();
    window_->Show();
    ASSERT_TRUE(RunUntilPainted(*window_));
    const ZBitmap shot = Capture(window_->GetNativeId());
    SaveShot(shot, "waveform-viewer-x11.png");
    ASSERT_EQ(shot.GetWidth(), kWidth);
    // The curve's pixels differ from the background; the corner above the saw's low start does not.
    const ZPoint o = viewer->GetOriginInWindow();
    // The top byte is masked off here and below, so that only the colour is compared.
    const uint32_t background = shot.PixelAt(2, 2) & 0xFFFFFFu;
    int32_t onCurve = 0, checked = 0;
    for (int32_t i = 10; i < viewer->GetCurve().GetCount() - 10; i += 20)
    {
        const ZPointF p = viewer->GetCurve()[i];
        ++checked;
        onCurve += (shot.PixelAt(o.x + int32_t(p.x), o.y + int32_t(std::lround(p.y))) & 0xFFFFFFu) != background;
    }
    EXPECT_EQ(onCurve, checked);

    const ZPoint from = ScreenPoint(*viewer, 60, kHeight / 2);
    host_.FakeMotion(from.x, from.y);
    Settle();
    host_.FakeButton(1, true);
    Settle();
    for (int32_t step = 1; step <= 4; ++step)
    {
        // The steps end 22, 45, 67 and 90 pixels from the start; 90 of 360 pixels is the expected
        // phase of 0.25, with two pixels of tolerance.
        host_.FakeMotion(from.x + step * kWidth / 16, from.y);
        Settle();
    }
    host_.FakeButton(1, false);
    ASSERT_TRUE(RunUntil([&] { return !viewer->IsDragging(); }));
    EXPECT_NEAR(generator_.PendingShape.Phase, 0.25, 2.0 / kWidth);
}
}  // namespace
