// The analyser's channel views: the mapping, the bars' edges, the peaks found and their order, the colour strip
// over the plot, and a picture of a live analyser's spectrum of a saw with its labels, strip and axes.
#include "library/gui/analysers/ZAnalyzerChannel.h"
#include "library/dsp/analysis/ZAnalyzer.h"
#include "library/gui/controls/graph/ZScale.h"
#include "library/gui/draw/ZBitmap.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/support/ZTestPng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace analyzerchanneltest
{
constexpr uint32_t kBackground = 0xFF101418u;

class ZFixedChannel : public ZAnalyzerChannel
{
public:
    void FetchSpectrum(float* dst) override { std::copy(spectrum.begin(), spectrum.end(), dst); }
    std::vector<float> spectrum = std::vector<float>(kPoints, 0.0f);
};

class ZTestGraph : public ZGraphItemHost
{
public:
    ZRect GetGraphArea() const override { return area; }
    ZRect area{0, 0, 999, 99};
};

class ZAnalyzerChannelTest : public texttest::FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        SelectRoboto(font_, -11);
        drawer.fonts = {&font_};
        drawer.colors = {ZColor(0xFFFFFFFFu), ZColor(0xFF40A0FFu)};
        analysis.SetupEngine(48000.0, 4096, 20000.0, 0.0, 2);
        analysis.RangeFloor = -80.0;
        view.provider = &analysis;
    }
    void TearDown() override
    {
        font_.Clear();
        FontTest::TearDown();
    }
    void Paint()
    {
        target.Fill(ZColor(kBackground));
        view.Update();
        view.Paint(graph, drawer);
    }

    ZFont font_;
    ZBitmap target{1000, 100};
    texttest::StyledDrawer drawer{target};
    ZSpectrumAnalysis analysis;
    ZFixedChannel view;
    ZTestGraph graph;
};

TEST_F(ZAnalyzerChannelTest, TenBarsOnAThousandColumns)
{
    int32_t bands = 10;
    view.bindings.bandCount = &bands;
    view.spectrum.assign(1024, 1.0f);  // every bar to the top
    Paint();
    // Bar 1 spans columns 0 to 99 (99.9 truncated), bar 2 starts at 101: column 100 is a gap.
    EXPECT_NE(target.PixelAt(0, 50), kBackground);
    EXPECT_NE(target.PixelAt(99, 50), kBackground);
    EXPECT_EQ(target.PixelAt(100, 50), kBackground);
    EXPECT_NE(target.PixelAt(101, 50), kBackground);
    // No strip and no labels with bars: the bottom row is the bars' gradient, not the colour map.
    EXPECT_DOUBLE_EQ(view.LevelToPixel(0.0), 99.0);
    EXPECT_DOUBLE_EQ(view.LevelToPixel(1.0), 0.0);
    EXPECT_DOUBLE_EQ(view.PixelToPosition(999.0), 1.0);
}

TEST_F(ZAnalyzerChannelTest, PeaksAreTheStrongestAboveATenthInIndexOrderOnTies)
{
    ZArray<ZAnalyzerChannel::Peak> peaks;
    view.spectrum.assign(1024, 1e-3f);
    view.Update();
    view.ComputeLevels();
    view.FindPeaks(peaks);
    EXPECT_EQ(peaks.GetCount(), 0);  // flat

    view.spectrum[300] = 1.0f;
    view.Update();
    view.ComputeLevels();
    view.FindPeaks(peaks);
    ASSERT_EQ(peaks.GetCount(), 1);
    EXPECT_EQ(peaks[0].index, 300);

    view.spectrum[700] = 1.0f;
    view.spectrum[500] = 0.1f;
    view.Update();
    view.ComputeLevels();
    view.FindPeaks(peaks);
    ASSERT_EQ(peaks.GetCount(), 3);
    EXPECT_EQ(peaks[0].index, 300);
    EXPECT_EQ(peaks[1].index, 700);
    EXPECT_EQ(peaks[2].index, 500);
    // A lone peak point reads its own display frequency.
    EXPECT_NEAR(view.PeakFrequency(300), analysis.GetDisplayTable().Frequency(300), 1e-3);
}

TEST_F(ZAnalyzerChannelTest, TheColourStripFillsThePlotAtHalfAlphaWhenAskedTo)
{
    view.spectrum.assign(1024, 1.0f);
    view.Line = 0.0f;
    view.Fill = 0.0f;
    view.ShowColorValues = true;
    Paint();
    // A 10-pixel strip at the bottom, nothing above it.
    EXPECT_NE(target.PixelAt(500, 95), kBackground);
    EXPECT_EQ(target.PixelAt(500, 80), kBackground);
    view.ShowColorValuesFill = true;
    Paint();
    EXPECT_NE(target.PixelAt(500, 0), kBackground);
    EXPECT_NE(target.PixelAt(500, 50), kBackground);
    // Level 1 is white; at half the strip alpha over the dark background it is a light grey, not white.
    const uint32_t p = target.PixelAt(500, 50);
    EXPECT_LT(p & 0xFFu, 0xD0u);
    EXPECT_GT(p & 0xFFu, 0x60u);
}

// A live analyser: a saw at 220 Hz with its harmonics, analysed as the editor would, drawn with fill, line, peak
// labels and colour strip over a frequency and a level axis.
TEST_F(ZAnalyzerChannelTest, PictureOfALiveSpectrum)
{
    ZAnalyzer analyzer;
    analyzer.Shown = true;
    analyzer.ViewCount = 1;
    analyzer.SetSampleRate(48000.0, true);
    analyzer.RangeFloor = -90.0;
    std::vector<float> saw(48000);
    for (size_t i = 0; i < saw.size(); ++i)
    {
        double v = 0.0;
        for (int32_t k = 1; k * 220.0 < 20000.0; ++k)
            v += std::sin(2.0 * std::numbers::pi * 220.0 * k * double(i) / 48000.0) / k;
        saw[i] = float(0.3 * v);
    }
    for (size_t at = 0; at < saw.size(); at += 512)
    {
        const float* channels[1] = {saw.data() + at};
        analyzer.ProcessAudio(channels, nullptr, channels, int32_t(std::min<size_t>(512, saw.size() - at)), 1);
        if ((at / 512) % 4 == 3)
            analyzer.AnalyzePending();
    }
    analyzer.AnalyzePending();

    ZAnalyzerChannel channel;
    channel.provider = &analyzer;
    channel.SetSource(&analyzer.GetSource(0), 0);
    bool peaks = true;
    channel.peaks = &peaks;
    channel.RainbowEnabled = false;
    ZBitmap picture(480, 220);
    picture.Fill(ZColor(kBackground));
    texttest::StyledDrawer pictureDrawer(picture);
    pictureDrawer.fonts = {&font_};
    pictureDrawer.colors = {ZColor(0xFFFFFFFFu), ZColor(0xFF40A0FFu)};
    ZTestGraph plot;
    plot.area = {36, 6, 473, 197};
    // Axes first, as the graph control draws them under its items.
    auto frequency = ZScale::CreateFrequencyScale(20, 20000);
    auto level = ZScale::ZScaleLinear(-90, 0, 10, "dB");
    ZScaleLayout layout;
    frequency->LayoutLabels(pictureDrawer, ZRect{plot.area.left, 200, plot.area.right, 216},
                            ZScaleOrientation::Horizontal, layout, {}, 0.0, 1.0, 0);
    for (const ZScaleLabel& label : layout.labels)
    {
        pictureDrawer.FillRectangle(ZRect{int32_t(label.pixel), plot.area.top, int32_t(label.pixel), plot.area.bottom},
                                    ZColor(0xFF283038u), ZBlendMode::AlphaBlend);
        label.caption.Paint(pictureDrawer, label.rectangle);
    }
    layout.labels.clear();
    level->LayoutLabels(pictureDrawer, ZRect{0, plot.area.top, 32, plot.area.bottom}, ZScaleOrientation::Vertical,
                        layout, {}, 0.0, 1.0, 0);
    for (const ZScaleLabel& label : layout.labels)
    {
        pictureDrawer.FillRectangle(ZRect{plot.area.left, int32_t(label.pixel), plot.area.right, int32_t(label.pixel)},
                                    ZColor(0xFF283038u), ZBlendMode::AlphaBlend);
        label.caption.Paint(pictureDrawer, label.rectangle);
    }
    channel.Update();
    channel.Paint(plot, pictureDrawer);

    // The fundamental is the strongest peak and is labelled near 220 Hz.
    channel.ComputeLevels();
    ZArray<ZAnalyzerChannel::Peak> found;
    channel.FindPeaks(found);
    ASSERT_GE(found.GetCount(), 4);
    EXPECT_NEAR(channel.PeakFrequency(found[0].index), 220.0, 5.0);
    if (const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR"))
    {
        testsupport::TestPicture out{picture.GetWidth(), picture.GetHeight(), texttest::BitmapWords(picture)};
        testsupport::WritePng(std::string(folder) + "/analyzer_saw.png", testsupport::ScalePicture(out, 2));
    }
}
}  // namespace analyzerchanneltest
