// The waveform viewer in an offscreen window painted by the built-in style: each of the sixteen shapes drawn as
// the generator renders it (the curve sampled against the generator's own output and found on screen), the
// phase edited by drags, the wheel and double clicks, the click announced, the position marker and the custom
// sample depth text, and the small sizes that draw only the centre line.
#include "library/gui/generators/ZWaveformViewer.h"
#include "library/core/strings/ZValueText.h"
#include "library/dsp/generator/ZShapeCatalogue.h"
#include "library/params/generator/ZSignalGenerator.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/controls/ZStyledControlFixture.h"
#include "tests/gui/generators/ZGeneratorViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kViewerWidth = 330, kViewerHeight = 120;

class WaveformViewerTest : public controltest::StyledControlFixture
{
protected:
    void TearDown() override
    {
        ZSignalGenerator::SetShowHighlightPosition(false);
        StyledControlFixture::TearDown();
    }
    ZWaveformViewer& OpenViewer(int32_t widthPx = kViewerWidth, int32_t heightPx = kViewerHeight)
    {
        ZControl& window = MakeStyledWindow(widthPx, heightPx);
        viewer_ = new ZWaveformViewer(&window, ZString("Viewer"), generator_);
        viewer_->SetBounds(0, 0, widthPx, heightPx);
        OpenStyled(window);
        return *viewer_;
    }
    void Repaint()
    {
        viewer_->Invalidate();
        Tick();
    }
    // Pixels of the column, top to bottom, that differ from the window's background there.
    int32_t InkInColumn(int32_t x, int32_t from, int32_t to) const
    {
        const uint32_t background = Screen().PixelAt(1, 1) & 0xFFFFFFu;
        int32_t ink = 0;
        for (int32_t y = from; y <= to; ++y)
            ink += (Screen().PixelAt(x, y) & 0xFFFFFFu) != background;
        return ink;
    }

    ZSignalGenerator generator_;
    ZWaveformViewer* viewer_ = nullptr;
};

// Every catalogue shape chosen by its position: the viewer's preview is the generator's own render, each column
// of the curve is that render read at the column's phase, and the curve's pixel is inked on screen.
TEST_F(WaveformViewerTest, EachOfTheSixteenShapesIsDrawnAsTheGeneratorRendersIt)
{
    ZWaveformViewer& viewer = OpenViewer();
    std::vector<float> expected(8192);
    for (int32_t shape = 0; shape < 16; ++shape)
    {
        SCOPED_TRACE(ZShapeCatalogue::Get().WaveformName(shape).ToUTF8String());
        generator_.PendingShape.ShapePosition = double(shape);
        generator_.CommitSettings();
        generator_.Update();
        Repaint();
        // What the generator plays for these settings, committed and rendered into its table.
        for (int32_t k = 0; k < 8192; ++k)
            ASSERT_NEAR(viewer.GetPreview()[k], generator_.WaveTable[k], 1e-6) << k;
        const ZArray<ZPointF>& curve = viewer.GetCurve();
        const int32_t n = kViewerWidth - 10;
        ASSERT_EQ(curve.GetCount(), n);
        for (int32_t i = 0; i < n; i += 7)
        {
            ASSERT_NEAR(curve[i].x, double(5 + i), 0.0);
            ASSERT_NEAR(generatorview::CurveValue(viewer, curve[i]), generatorview::TableAt(generator_.WaveTable, i, n),
                        generatorview::kCurveTolerance)
                << i;
            const int32_t y = int32_t(std::lround(curve[i].y));
            ASSERT_GT(InkInColumn(5 + i, std::max(0, y - 2), std::min(kViewerHeight - 1, y + 2)), 0) << i;
        }
        if (shape == 5 || shape == 13)
            controls_test::SaveScreenshot(Screen(), shape == 5 ? "waveform_viewer_sine" : "waveform_viewer_saw");
    }
}

// Dragging by the viewer's width from 0 reaches 1 and stops there; the wheel moves by 0.01 a notch (delta 360:
// three); a double click resets to 0; every change is announced.
TEST_F(WaveformViewerTest, ThePhaseFollowsDragsTheWheelAndDoubleClicks)
{
    ZWaveformViewer& viewer = OpenViewer();
    viewer.BindValue(&generator_.PendingShape.Phase);
    controls_test::EventCounter changes(viewer.GetChangeEvent());
    Press(20, 60);
    EXPECT_TRUE(viewer.IsDragging());
    EXPECT_EQ(viewer.GetCursorAt(ZPoint{20, 60}), ZCursorKind::Hidden);
    MoveHeld(20 + kViewerWidth / 2, 60);
    EXPECT_NEAR(generator_.PendingShape.Phase, 0.5, 1e-12);
    MoveHeld(20 + kViewerWidth + 40, 60);
    EXPECT_EQ(generator_.PendingShape.Phase, 1.0);
    Release(20 + kViewerWidth + 40, 60);
    EXPECT_FALSE(viewer.IsDragging());
    EXPECT_EQ(viewer.GetCursorAt(ZPoint{20, 60}), ZCursorKind::ResizeHorizontal);
    const int32_t afterDrag = changes.count;
    EXPECT_GE(afterDrag, 2);

    generator_.PendingShape.Phase = 0.2;
    Wheel(50, 50, 120);
    EXPECT_NEAR(generator_.PendingShape.Phase, 0.21, 1e-12);
    Wheel(50, 50, -360);
    EXPECT_NEAR(generator_.PendingShape.Phase, 0.18, 1e-12);
    Wheel(50, 50, 120, kModifierCtrl);  // a modified wheel is not the viewer's
    EXPECT_NEAR(generator_.PendingShape.Phase, 0.18, 1e-12);
    EXPECT_EQ(changes.count, afterDrag + 2);

    Mouse(ZNativeEventKind::DoubleClick, 50, 50, ZMouseButton::Left, kModifierLeft);
    Release(50, 50);
    EXPECT_EQ(generator_.PendingShape.Phase, 0.0);
    EXPECT_EQ(changes.count, afterDrag + 3);
}

// A click that moves nothing is announced at the next tick (the editor opens its menu on it); a drag is not a
// click. Without a bound value the viewer edits nothing and still announces clicks.
TEST_F(WaveformViewerTest, APlainClickIsAnnouncedAndADragIsNot)
{
    ZWaveformViewer& viewer = OpenViewer();
    controls_test::EventCounter<ZEvent32> clicks(viewer.GetClickEvent());
    Click(40, 40);
    Tick();
    EXPECT_EQ(clicks.count, 1);
    EXPECT_EQ(clicks.last.sender, &viewer);
    viewer.BindValue(&generator_.PendingShape.Phase);
    // Far from the click: no double click.
    Press(200, 80);
    MoveHeld(240, 80);
    Release(240, 80);
    Tick();
    EXPECT_EQ(clicks.count, 1);
    EXPECT_NE(generator_.PendingShape.Phase, 0.0);
}

// The marker sits at the highlight position's fraction of the width (1.25 is a quarter); a negative one, or the
// switch off, draws none. The custom sample depth shows as a percentage text above 1e-8.
TEST_F(WaveformViewerTest, TheMarkerAndTheCustomSampleDepthText)
{
    OpenViewer();
    generator_.PendingShape.ShapePosition = 13.0;  // the saw: no curve in the quarter column's top rows
    ZSignalGenerator::SetShowHighlightPosition(true);
    generator_.HighlightPosition = 1.25;
    Repaint();
    const int32_t x = 5 + int32_t(std::lround(double(kViewerWidth - 10) * 0.25));
    EXPECT_GT(InkInColumn(x, 1, 6), 4);
    generator_.HighlightPosition = -1.0;
    Repaint();
    EXPECT_EQ(InkInColumn(x, 1, 6), 0);
    EXPECT_EQ(FormatPercent(0.005).ToUTF8String(), "0.50%");
    // The depth shows only with a custom sample (without one the render clears it).
    std::vector<float> cycle(512);
    for (size_t k = 0; k < cycle.size(); ++k)
        cycle[k] = float(k) / 512.0f;
    float* channels[1] = {cycle.data()};
    ZSampleBuffer sample;
    sample.SetSamples(channels, 1, 512, 0);
    generator_.LoadCustomSample(sample);
    generator_.PendingShape.CustomDepth = 0.25;
    Repaint();
    EXPECT_EQ(generator_.PendingShape.CustomDepth, 0.25);
    controls_test::SaveScreenshot(Screen(), "waveform_viewer_marker_text");
    int32_t textInk = 0;
    for (int32_t column = 2; column < 60; ++column)
        textInk += InkInColumn(column, kViewerHeight - 20, kViewerHeight - 2);
    EXPECT_GT(textInk, 20);
    generator_.PendingShape.CustomDepth = 1e-8;
    Repaint();
    int32_t noText = 0;
    for (int32_t column = 2; column < 60; ++column)
        noText += InkInColumn(column, kViewerHeight - 20, kViewerHeight - 2);
    EXPECT_LT(noText, textInk);
}

TEST_F(WaveformViewerTest, ASmallViewerDrawsOnlyTheCentreLine)
{
    ZWaveformViewer& viewer = OpenViewer(9, 40);
    EXPECT_EQ(viewer.GetCurve().GetCount(), 0);
    ZWaveformViewer& low = OpenViewer(200, 10);
    EXPECT_EQ(low.GetCurve().GetCount(), 0);
    ZWaveformViewer& narrow = OpenViewer(10, 40);
    EXPECT_EQ(narrow.GetCurve().GetCount(), 0);
    // 11 by 12 pixels: room for one column.
    ZWaveformViewer& enough = OpenViewer(11, 12);
    EXPECT_EQ(enough.GetCurve().GetCount(), 1);
}
}  // namespace
