// Pictures of a sample: the waveform's lines through few samples and spans over many (connected across a step to
// silence, magnitudes down to the far edge), the anti-aliased line's coverage, refusals of bitmaps without pixels,
// and the spectrogram's FFT sizes, line split over tasks and a sine's band in its picture.
#include "library/gui/controls/graph/ZSampleImages.h"

#include "library/core/ZException.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr ZColor kEven{0xFFFF0000u};
constexpr ZColor kOdd{0xFF00FF00u};

void Fill(ZSampleBuffer& buffer, const std::vector<float>& samples, double rate = 48000.0)
{
    buffer.Allocate(1, int32_t(samples.size()));
    buffer.SetSampleRate(rate);
    std::copy(samples.begin(), samples.end(), buffer.GetChannel(0));
}

uint32_t Alpha(const ZBitmap& bitmap, int32_t x, int32_t y) { return bitmap.PixelAt(x, y) >> 24; }

// The rows of column x whose pixel was drawn.
std::pair<int32_t, int32_t> DrawnRows(const ZBitmap& bitmap, int32_t x)
{
    int32_t first = -1, last = -1;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        if (Alpha(bitmap, x, y) != 0)
        {
            if (first < 0)
                first = y;
            last = y;
        }
    return {first, last};
}
}  // namespace

TEST(ZSampleImages, BitmapsWithoutPixelsAreRefusedAndEmptyBuffersDrawNothing)
{
    ZSampleBuffer sample;
    Fill(sample, {0.5f, -0.5f});
    ZBitmap none(0, 100);
    ZSpectrogramSettings settings;
    for (const auto& render :
         {std::function<void()>(
              [&] { RenderSampleWaveform(sample, none, false, 0, 1, -1, 1, kEven, kOdd, ZWaveformScale::Linear); }),
          std::function<void()>([&] { RenderSampleSpectrogram(settings, sample, none); })})
    {
        try
        {
            render();
            ADD_FAILURE() << "no refusal";
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.GetMessage().ToUTF8String(), "Bitmap is not initialized.");
        }
    }
    ZSampleBuffer empty;
    ZBitmap bitmap(8, 8);
    bitmap.Fill(ZColor(0xFF123456u));
    RenderSampleWaveform(empty, bitmap, false, 0, 0, -1, 1, kEven, kOdd, ZWaveformScale::Linear);
    EXPECT_EQ(bitmap.PixelAt(3, 3), 0xFF123456u) << "the waveform leaves the bitmap";
    RenderSampleSpectrogram(settings, empty, bitmap);
    EXPECT_EQ(bitmap.PixelAt(3, 3), 0u) << "the spectrogram clears it";
}

TEST(ZSampleImages, FewSamplesAreJoinedByLinesFromTheMiddleOfTheLeftEdge)
{
    // Ten samples over 400 columns: a point every 400 / 9 columns, the last one at x = 400.
    std::vector<float> samples;
    for (int i = 0; i < 10; ++i)
        samples.push_back(i % 2 == 0 ? 0.5f : -0.5f);
    ZSampleBuffer sample;
    Fill(sample, samples);
    ZBitmap bitmap(400, 100);
    bitmap.Fill(ZColor(0u));
    RenderSampleWaveform(sample, bitmap, false, 0, 9, -1, 1, kEven, kOdd, ZWaveformScale::Linear);
    controls_test::SaveScreenshot(bitmap, "sample_waveform_lines");
    EXPECT_GE(Alpha(bitmap, 0, 50), 200u) << "the first line starts at (0, H / 2)";
    for (int i = 1; i < 9; ++i)
    {
        const int32_t x = int32_t(i * 400 * (1.0 / 9));
        const int32_t y = i % 2 == 0 ? 25 : 75;  // P(0.5) = 25, P(-0.5) = 75
        EXPECT_GE(Alpha(bitmap, x, y), 200u) << i;
    }
    EXPECT_EQ(Alpha(bitmap, 200, 5), 0u);
    // One sample: a line across at its value.
    ZSampleBuffer one;
    Fill(one, {0.0f});
    ZBitmap flat(50, 20);
    flat.Fill(ZColor(0u));
    RenderSampleWaveform(one, flat, false, 0, 0, -1, 1, kEven, kOdd, ZWaveformScale::Linear);
    for (int32_t x = 0; x < 50; ++x)
        EXPECT_GE(Alpha(flat, x, 10), 200u) << x;
    EXPECT_EQ(DrawnRows(flat, 25), (std::pair<int32_t, int32_t>{10, 10}));
}

TEST(ZSampleImages, ManySamplesGiveOneConnectedSpanPerColumn)
{
    // 48000 samples into 480 columns: a tone, a held level, then silence.
    std::vector<float> samples(48000, 0.0f);
    for (int i = 0; i < 12000; ++i)
        samples[size_t(i)] = 0.75f * float(std::sin(2 * std::numbers::pi * i / 50.0));
    std::fill(samples.begin() + 12000, samples.begin() + 24000, 0.75f);
    ZSampleBuffer sample;
    Fill(sample, samples);
    ZBitmap bitmap(480, 200);
    bitmap.Fill(ZColor(0u));
    RenderSampleWaveform(sample, bitmap, false, 0, 47999, -1, 1, kEven, kOdd, ZWaveformScale::Linear);
    controls_test::SaveScreenshot(bitmap, "sample_waveform_spans");
    // Column 10's 100 samples hold two periods: its minimum to its maximum.
    const auto loud = DrawnRows(bitmap, 10);
    EXPECT_NEAR(loud.first, 25, 1) << "P(0.75) = 25";
    EXPECT_NEAR(loud.second, 175, 1) << "P(-0.75) = 175";
    EXPECT_EQ(DrawnRows(bitmap, 200), (std::pair<int32_t, int32_t>{25, 25})) << "the held level";
    // The first silent column reaches the last held one's value.
    EXPECT_EQ(DrawnRows(bitmap, 240), (std::pair<int32_t, int32_t>{25, 100}));
    EXPECT_EQ(DrawnRows(bitmap, 300), (std::pair<int32_t, int32_t>{100, 100})) << "silence: the zero row";
    EXPECT_GE(Alpha(bitmap, 300, 100), 240u);
    // A magnitude span across zero runs from the largest magnitude to the far edge.
    ZSampleBuffer mixed;
    Fill(mixed, {-0.5f, 0.25f, -0.5f, 0.25f});
    for (const bool vertical : {false, true})
    {
        ZBitmap small(vertical ? 100 : 2, vertical ? 2 : 100);
        small.Fill(ZColor(0u));
        RenderSampleWaveform(mixed, small, vertical, 0, 3, 0, 1, kEven, kOdd, ZWaveformScale::Magnitude);
        if (!vertical)
        {
            EXPECT_EQ(DrawnRows(small, 1), (std::pair<int32_t, int32_t>{50, 99}));
        }
        else
        {
            EXPECT_EQ(Alpha(small, 49, 0), 0u);
            EXPECT_NE(Alpha(small, 50, 0), 0u);
            EXPECT_NE(Alpha(small, 99, 0), 0u) << "the right column is the far edge";
        }
    }
}

TEST(ZSampleImages, AnAntialiasedLineSharesItsCoverageAcrossTwoPixels)
{
    ZBitmap bitmap(20, 10);
    bitmap.Fill(ZColor(0u));
    DrawAntialiasedLine(bitmap, ZPoint{0, 0}, ZPoint{10, 5}, ZColor(0xFFFFFFFFu), 0xF0);
    // At x = 1 the ideal line is at y = 0.5: both pixels at half coverage.
    EXPECT_NEAR(double(Alpha(bitmap, 1, 0)), 127.0, 2.0);
    EXPECT_NEAR(double(Alpha(bitmap, 1, 1)), 128.0, 2.0);
    EXPECT_GE(Alpha(bitmap, 2, 1), 238u) << "exactly on the line: the whole pixel";
    EXPECT_EQ(Alpha(bitmap, 2, 2), 0u);
    EXPECT_GE(Alpha(bitmap, 10, 5), 239u) << "the end point at full coverage";
    // Clipped to the bitmap: nothing outside is touched.
    ZBitmap clipped(10, 10);
    clipped.Fill(ZColor(0u));
    DrawAntialiasedLine(clipped, ZPoint{-50, 5}, ZPoint{50, 5}, ZColor(0xFFFFFFFFu), 0xF0);
    for (int32_t x = 0; x < 10; ++x)
        EXPECT_GE(Alpha(clipped, x, 5), 238u) << x;
    DrawAntialiasedLine(clipped, ZPoint{-50, -5}, ZPoint{-1, -20}, ZColor(0xFFFFFFFFu), 0xF0);
    EXPECT_EQ(DrawnRows(clipped, 0), (std::pair<int32_t, int32_t>{5, 5}));
}

TEST(ZSampleImages, TheSpectrogramsFftSizeAndTaskLines)
{
    const struct
    {
        double rate;
        int32_t size;
    } sizes[] = {{48000, 4096}, {44100, 4096}, {32000, 2048}, {96000, 8192}, {8000, 512}};
    for (const auto& c : sizes)
        EXPECT_EQ(ZSpectrogramSettings::FFTSizeFor(c.rate), c.size) << c.rate;
    EXPECT_EQ(ZSpectrogramSettings::TaskCountFor(4), 3);
    EXPECT_EQ(ZSpectrogramSettings::TaskCountFor(2), 1);
    EXPECT_EQ(ZSpectrogramSettings::TaskCountFor(1), 1);
    const int32_t expected[3][2] = {{0, 166}, {166, 333}, {333, 500}};
    for (int32_t k = 0; k < 3; ++k)
    {
        int32_t first = -1, end = -1;
        ZSpectrogramSettings::TaskLines(500, 3, k, first, end);
        EXPECT_EQ(first, expected[k][0]) << k;
        EXPECT_EQ(end, expected[k][1]) << k;
    }
}

TEST(ZSampleImages, ASineShowsAsOneBrightBandAtItsFrequency)
{
    // 1 kHz at 48 kHz for a second, drawn 64 lines wide over 128 rows of the 20 Hz .. 20 kHz axis.
    std::vector<float> samples(48000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * float(std::sin(2 * std::numbers::pi * 1000.0 * double(i) / 48000.0));
    ZSampleBuffer sample;
    Fill(sample, samples);
    ZSpectrogramSettings settings;
    settings.floor = -120.0;
    settings.ceiling = 0.0;
    for (const bool vertical : {false, true})
    {
        settings.vertical = vertical ? 1 : 0;
        ZBitmap bitmap(vertical ? 128 : 64, vertical ? 64 : 128);
        RenderSampleSpectrogram(settings, sample, bitmap);
        if (!vertical)
            controls_test::SaveScreenshot(bitmap, "sample_spectrogram");
        // 1 kHz lies at log(1000 / 20) / log(1000) of the band axis: row 127 - 72.
        const int32_t tone = int32_t(std::log10(1000.0 / 20.0) / 3.0 * 1023.0 / 1024.0 * 128.0);
        const auto at = [&](int32_t line, int32_t j)
        { return vertical ? bitmap.PixelAt(j, 63 - line) : bitmap.PixelAt(line, 127 - j); };
        for (const int32_t line : {5, 32, 60})
        {
            EXPECT_GE(at(line, tone) >> 24, 0xF0u) << vertical << " line " << line;
            EXPECT_EQ(at(line, 120) >> 24, 0u) << "far above the tone: the floor's colour";
        }
    }
    EXPECT_GE(settings.GetTaskCount(), 1);
}
