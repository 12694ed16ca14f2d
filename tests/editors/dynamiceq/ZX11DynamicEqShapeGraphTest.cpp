// The dynamic equaliser's graph in a real X server: the window captured from the server shows the response line in
// the curve item's colour along the module's response and the band's point over it in the band's colour.
#include "library/editors/dynamiceq/ZDynamicEqShapeGraphItem.h"
#include "library/editors/dynamiceq/ZDynamicEqualizerGraph.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "tests/gui/controls/ZX11ControlsFixture.h"
#include "tests/modules/dynamiceq/ZDynamicEqTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// Puts a graph editor with one peak band in a native window, waits until it is painted, and
// compares the captured pixels with the geometry that the curve and point items report. The
// fixture owns the module, the items and the window, and keeps only a plain pointer to the editor.
// Item positions are relative to the editor, so its origin in the window is added before a pixel
// is read.
class X11DynamicEqShapeGraphTest : public controls_x11::X11ControlsTest
{
protected:
    void TearDown() override
    {
        // The window goes before the items its editor refers to, and the items before the rig
        // whose engine they were built on.
        window_.reset();
        graph_.reset();
        item_.reset();
        rig_.reset();
        X11ControlsTest::TearDown();
    }
    static constexpr int32_t kWidth = 560, kHeight = 320;
    std::unique_ptr<dyneqtest::Rig> rig_;
    std::unique_ptr<ZDynamicEqShapeGraphItem> item_;
    std::unique_ptr<ZDynamicEqualizerGraph> graph_;
    std::unique_ptr<ZControl> window_;
    ZGraphEditorControl* editor_ = nullptr;
};

TEST_F(X11DynamicEqShapeGraphTest, TheCurveAndThePointAreOnScreenAlongTheResponse)
{
    OpenSystem(0);
    rig_ = std::make_unique<dyneqtest::Rig>(true, 48000.0);
    rig_->SetBand(0, ZDynamicEqBand::kPeak, 300.0, 12.0, 1.0);
    item_ = std::make_unique<ZDynamicEqShapeGraphItem>(rig_->plugin->engine);
    item_->OwnColor = 0xFFFF8000u;
    window_ = std::make_unique<ZControl>(nullptr, ZString("window"));
    window_->SetRoot(root_);
    window_->SetBounds(0, 0, kWidth, kHeight);
    window_->AddLayout<ZOverlayLayout>(true);
    editor_ = new ZGraphEditorControl(window_.get(), ZString("Dynamic equalizer"));
    window_->GetLayouts().back()->Add(*editor_);
    graph_ = std::make_unique<ZDynamicEqualizerGraph>(rig_->plugin->engine);
    // The point has to be painted over the curve: the last check reads the band's colour at a
    // pixel the curve also crosses.
    editor_->AddItem(*graph_, true);
    editor_->AddItem(*item_, false);
    graph_->SetUpAxes(*editor_);
    window_->SetControlType(ZControlType::Window);
    window_->MakeWindow(nullptr, ZString("dynamic equalizer"), ZPoint{60, 60}, kWidth, kHeight, ZNativeWindowOptions{});
    window_->GetPaintHook().SetStyle(style_.get());
    window_->ComputeMinimumSizes();
    window_->Relayout();
    window_->Show();
    ASSERT_TRUE(RunUntilPainted(*window_));
    const ZBitmap shot = Capture(window_->GetNativeId());
    ASSERT_EQ(shot.GetWidth(), kWidth);
    SaveShot(shot, "dynamic-eq-shape-graph-x11.png");
    const auto& curve = item_->GetCurve();
    ASSERT_GT(curve.size(), 300u);
    const ZPoint o = editor_->GetOriginInWindow();
    int32_t onColour = 0;
    for (const auto& p : curve)
    {
        const uint32_t drawn = shot.PixelAt(o.x + int32_t(p.x), o.y + int32_t(std::lround(p.y)));
        // The curve's colour is red 255, green 128, blue 0; the looser limits also accept pixels
        // blended with the background.
        onColour += ((drawn >> 16) & 0xFF) > 200 && ((drawn >> 8) & 0xFF) > 90 && (drawn & 0xFF) < 80 ? 1 : 0;
    }
    // A tenth may miss, since the band's point covers part of the line: of 500 columns, more than
    // 450 must match.
    EXPECT_GT(onColour, int32_t(curve.size()) * 9 / 10);
    // The peak's top stands 12 dB over the 0 dB row.
    const ZRect plot = editor_->GetPlotRect();
    // Rows grow downwards, so the highest point of the curve has the smallest y.
    double top = plot.bottom;
    for (const auto& p : curve)
        top = std::min(top, p.y);
    // The plot spans 48 dB with 0 dB in the middle: at 240 pixels high, 12 dB is 60 pixels.
    const double zeroRow = (plot.top + plot.bottom) / 2.0, pixelsPerDb = (plot.bottom - plot.top) / 48.0;
    EXPECT_NEAR(zeroRow - top, 12.0 * pixelsPerDb, 1.0);
    // The band's point on the peak, filled in its colour.
    const ZPoint point = graph_->PixelOfBand(0);
    EXPECT_NEAR(point.y, top, 1.0);
    const uint32_t centre = shot.PixelAt(o.x + point.x, o.y + point.y) & 0xFFFFFF;
    EXPECT_EQ(centre, ZEqualizerGraphItem::BandColor(0).GetARGB() & 0xFFFFFF);
}
}  // namespace
