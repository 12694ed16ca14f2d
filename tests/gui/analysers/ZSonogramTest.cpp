// The sonogram: capture only after the first paint, the queue limit, the circular history and its scrolling,
// strips of 64 rows, re-rendering on a change of look only, the rows' pixels against the spectra fed through the
// colour map, the untouched right column, and a picture of a sweep.
#include "library/gui/analysers/ZSonogram.h"
#include "library/gui/draw/ZBitmap.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/support/ZTestPng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace sonogramtest
{
constexpr uint32_t kBackground = 0xFF000000u;
constexpr uint32_t kStops[5] = {0x00000000u, 0xFF143C78u, 0xFFBE6E00u, 0xFFFFBE00u, 0xFFFFFFFFu};

// A sonogram whose frames are given: frame k is a floor of 0.01 (-40 dB) with one point at 1.0.
class ZTestSonogram : public ZSonogram
{
public:
    void FetchSpectrum(float* dst) override
    {
        std::fill(dst, dst + kPoints, 0.01f);
        dst[peakOf(frames)] = 1.0f;
        ++frames;
    }
    int32_t (*peakOf)(int32_t frame) = [](int32_t frame) { return (frame * 8) % 1024; };
    int32_t frames = 0;
};

class ZTestGraph : public ZGraphItemHost
{
public:
    ZRect GetGraphArea() const override { return area; }
    ZRect area{0, 0, 127, 99};
};

class ZSonogramTest : public ::testing::Test
{
protected:
    void Frames(int32_t count)
    {
        ZSpectrumSource source;
        for (int32_t i = 0; i < count; ++i)
            sonogram.OnSpectrum(source);
    }
    void Paint()
    {
        target.Fill(ZColor(kBackground));
        sonogram.Paint(graph, drawer);
    }

    ZTestSonogram sonogram;
    ZTestGraph graph;
    ZBitmap target{128, 100};
    texttest::StyledDrawer drawer{target};
};

TEST_F(ZSonogramTest, FramesBeforeTheFirstPaintAreIgnored)
{
    Frames(5);
    EXPECT_EQ(sonogram.GetPendingCount(), 0);
    EXPECT_EQ(sonogram.frames, 0);
    Paint();
    EXPECT_EQ(sonogram.GetHistoryLength(), 100);
    EXPECT_EQ(sonogram.GetStripCount(), 2);
    Frames(3);
    EXPECT_EQ(sonogram.GetPendingCount(), 3);
}

TEST_F(ZSonogramTest, TheHistoryWrapsAndTheImageScrollsUp)
{
    Paint();
    Frames(60);
    Paint();
    Frames(41);
    Paint();
    // The 101st frame (index 100) overwrote row 0.
    EXPECT_EQ(sonogram.GetWriteIndex(), 1);
    EXPECT_EQ(sonogram.GetHistoryRow(0)[(100 * 8) % 1024], 1.0f);
    // Top row: frame 1 (history row 1); bottom row: frame 100 (row 0). The peak point maps onto column
    // round(point / 1023 * 127) or next to it.
    auto peakColumn = [&](int32_t y)
    {
        for (int32_t x = 0; x < 127; ++x)
            if (target.PixelAt(x, y) == 0xFFFFFFFFu)
                return x;
        return -1;
    };
    EXPECT_NEAR(peakColumn(0), 8.0 / 1023.0 * 127.0, 1.0);
    EXPECT_NEAR(peakColumn(98), 99.0 * 8.0 / 1023.0 * 127.0, 1.0);
    EXPECT_NEAR(peakColumn(99), 800.0 / 1023.0 * 127.0, 1.0);
}

TEST_F(ZSonogramTest, AtMost256RowsWaitForAPaint)
{
    graph.area = {0, 0, 127, 299};
    target.SetSize(128, 300);
    Paint();
    Frames(300);
    EXPECT_EQ(sonogram.GetPendingCount(), 256);
    EXPECT_EQ(sonogram.frames, 256);
    Paint();
    EXPECT_EQ(sonogram.GetWriteIndex(), 256);
    EXPECT_EQ(sonogram.GetHistoryRow(255)[(255 * 8) % 1024], 1.0f);
    EXPECT_EQ(sonogram.GetStripCount(), 5);
}

TEST_F(ZSonogramTest, RowsReadTheSpectraThroughTheColourMap)
{
    Paint();
    Frames(1);
    Paint();
    // History row 0 (strip 0, line 0) holds the frame: -40 dB on the -80 dB floor is level 0.5, the peak level 1.
    const ZBitmap& strip = sonogram.GetStrip(0);
    ASSERT_EQ(strip.GetWidth(), 128);
    const uint32_t floorColor = ZAnalyzerCurve::LevelToColor(0.5, kStops);
    int32_t white = 0;
    for (int32_t x = 0; x < 128; ++x)
    {
        const uint32_t p = strip.PixelAt(x, 0);
        if (p == 0xFFFFFFFFu)
            ++white;
        else
            EXPECT_EQ(p, floorColor) << x;
    }
    EXPECT_GE(white, 1);
    // On the plot it is the bottom row, blended over the background.
    EXPECT_NE(target.PixelAt(64, 99), kBackground);
    // The plot's rightmost column is left as it was; rows not yet captured are transparent black over the
    // background.
    for (int32_t y = 0; y < 100; ++y)
        EXPECT_EQ(target.PixelAt(127, y), kBackground) << y;
    EXPECT_EQ(target.PixelAt(10, 0), kBackground);
}

TEST_F(ZSonogramTest, OnlyAChangeOfLookRendersEveryRow)
{
    double slope = 0.0;
    sonogram.bindings.Slope = &slope;
    Paint();
    Frames(10);
    Paint();
    const int64_t before = sonogram.GetRenderedRows();
    sonogram.opacity = 0.5f;
    Paint();
    EXPECT_EQ(sonogram.GetRenderedRows(), before);
    slope = 3.0;
    Paint();
    EXPECT_EQ(sonogram.GetRenderedRows(), before + 100);
    // A plot of 65 rows: two strips, the history resized and rendered anew.
    graph.area = {0, 0, 127, 64};
    Paint();
    EXPECT_EQ(sonogram.GetHistoryLength(), 65);
    EXPECT_EQ(sonogram.GetStripCount(), 2);
    EXPECT_EQ(sonogram.GetWriteIndex(), 0);
    sonogram.Reset();
    EXPECT_EQ(sonogram.GetHistoryLength(), 0);
    Frames(3);
    EXPECT_EQ(sonogram.GetPendingCount(), 0);
}

TEST_F(ZSonogramTest, PictureOfASweep)
{
    graph.area = {0, 0, 255, 127};
    target.SetSize(256, 128);
    // A tone gliding up and down over two octaves of points, with a harmonic.
    sonogram.peakOf = [](int32_t frame) { return 300 + int32_t(200.0 * std::sin(frame * 0.06)); };
    Paint();
    for (int32_t i = 0; i < 8; ++i)
    {
        Frames(16);
        Paint();
    }
    EXPECT_EQ(sonogram.GetWriteIndex(), 0);
    if (const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR"))
    {
        testsupport::TestPicture picture{target.GetWidth(), target.GetHeight(), texttest::BitmapWords(target)};
        testsupport::WritePng(std::string(folder) + "/sonogram_sweep.png", testsupport::ScalePicture(picture, 2));
    }
}
}  // namespace sonogramtest
