#include "library/dsp/resampling/ZResampler.h"

#include "library/core/ZException.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "library/io/audiofile/ZWaveReader.h"
#include "tests/io/ZIoTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
void Fill(ZSampleBuffer& buffer, int32_t channels, int32_t length, double rate, float (*signal)(int32_t, int32_t))
{
    buffer.SetSampleRate(rate);
    buffer.Allocate(uint32_t(channels), length);
    for (int32_t c = 0; c < channels; ++c)
        for (int32_t i = 0; i < length; ++i)
            buffer.GetChannel(c)[i] = signal(c, i);
}

float Constant(int32_t, int32_t) { return 1.0f; }

TEST(ZResampler, ChangeSampleRateToARateOfTheSameIntegerDoesNothing)
{
    ZSampleBuffer buffer;
    Fill(buffer, 1, 100, 44100.0, Constant);
    const float* before = buffer.GetChannel(0);
    buffer.ChangeSampleRate(44100.4, true);
    EXPECT_EQ(buffer.GetLength(), 100);
    EXPECT_EQ(buffer.GetSampleRate(), 44100.0);
    EXPECT_EQ(buffer.GetChannel(0), before);
}

TEST(ZResampler, ChangeSampleRateGivesTheNewLengthForBothMethods)
{
    for (bool highQuality : {true, false})
    {
        ZSampleBuffer buffer;
        Fill(buffer, 2, 44100, 44100.0, Constant);
        buffer.ChangeSampleRate(48000.0, highQuality);
        EXPECT_EQ(buffer.GetLength(), 48000);
        EXPECT_EQ(buffer.GetSampleRate(), 48000.0);
        EXPECT_EQ(buffer.GetChannelCount(), 2);
        EXPECT_EQ(buffer.GetChannelArrayCount(), 2);
    }
}

TEST(ZResampler, AnEmptyBufferKeepsItsRate)
{
    ZSampleBuffer buffer;
    buffer.SetSampleRate(44100.0);
    buffer.ChangeSampleRate(96000.0, true);
    EXPECT_EQ(buffer.GetLength(), 0);
    EXPECT_EQ(buffer.GetSampleRate(), 44100.0);
}

TEST(ZResampler, ResampleToTheCurrentLengthChangesNothing)
{
    ZSampleBuffer buffer;
    Fill(buffer, 1, 64, 48000.0, [](int32_t, int32_t i) { return float(i); });
    const float* before = buffer.GetChannel(0);
    buffer.Resample(64, false);
    EXPECT_EQ(buffer.GetChannel(0), before);
    EXPECT_EQ(buffer.GetChannel(0)[63], 63.0f);
}

TEST(ZResampler, LengthsAreRangeChecked)
{
    struct Case
    {
        int32_t length;
        double oldRate;
        double newRate;
        int32_t expected;  // -1: throws
    };
    const Case cases[] = {
        {44100, 44100.0, 48000.0, 48000},           {100, 3.0, 1.0, 33},  // truncated toward zero
        {2000000000, 44100.0, 96000.0, -1},  // beyond a 32-bit length
        {2147483647, 48000.0, 48000.0, 2147483647}, {1000, 0.0, 48000.0, -1}, {1000, 48000.0, -1.0, -1},
        {1000, 48000.0, std::nan(""), -1},
    };
    for (const Case& c : cases)
    {
        if (c.expected >= 0)
        {
            EXPECT_EQ(ComputeResampledLength(c.length, c.oldRate, c.newRate), c.expected);
            continue;
        }
        const iotest::Thrown thrown = iotest::Catch([&] { ComputeResampledLength(c.length, c.oldRate, c.newRate); });
        EXPECT_TRUE(thrown.thrown) << c.length << " " << c.oldRate << " " << c.newRate;
        EXPECT_EQ(thrown.message, "The converted sample length is out of range.");
    }
    // A failed conversion leaves the buffer as it was.
    ZSampleBuffer buffer;
    Fill(buffer, 1, 1000, 0.001, Constant);
    EXPECT_TRUE(iotest::Catch([&] { buffer.ChangeSampleRate(192000.0, false); }).thrown);
    EXPECT_EQ(buffer.GetLength(), 1000);
    EXPECT_EQ(buffer.GetSampleRate(), 0.001);
}

// Away from the ends, where taps reach the zeros around the source, a constant passes unchanged: the
// kernel's taps sum to 1 within 2e-6 for every fraction.
TEST(ZResampler, HighQualityKeepsAConstant)
{
    ZSampleBuffer buffer;
    Fill(buffer, 1, 1000, 48000.0, Constant);
    buffer.Resample(2000, true);
    ASSERT_EQ(buffer.GetLength(), 2000);
    for (int32_t i = 36; i <= 1963; ++i)
        ASSERT_NEAR(buffer.GetChannel(0)[i], 1.0f, 2e-6) << i;
    EXPECT_LT(buffer.GetChannel(0)[0], 0.95f);
    EXPECT_LT(buffer.GetChannel(0)[1999], 0.95f);
}

TEST(ZResampler, FastMethodZeroesTheOutputsBeyondTheLimit)
{
    ZSampleBuffer buffer;
    Fill(buffer, 1, 100, 48000.0, [](int32_t, int32_t i) { return 1.0f + float(i); });
    buffer.Resample(200, false);
    const float* out = buffer.GetChannel(0);
    for (int32_t i = 196; i < 200; ++i)
        EXPECT_EQ(out[i], 0.0f) << i;
    // The cubic read reproduces a ramp exactly away from the first sample's guard.
    for (int32_t i = 2; i < 196; ++i)
        ASSERT_NEAR(out[i], 1.0f + 0.5f * float(i), 1e-4) << i;
}

// A sine keeps its frequency and level: the converted signal is the same sine sampled at the new rate.
TEST(ZResampler, SineKeepsFrequencyAndLevel)
{
    struct Case
    {
        bool highQuality;
        double frequencyHz;
        double tolerance;
    };
    const Case cases[] = {{true, 1000.0, 1e-4}, {true, 15000.0, 2e-3}, {false, 1000.0, 2e-3}};
    for (const Case& c : cases)
    {
        ZSampleBuffer buffer;
        buffer.SetSampleRate(44100.0);
        buffer.Allocate(1, 44100);
        for (int32_t i = 0; i < 44100; ++i)
            buffer.GetChannel(0)[i] = float(0.5 * std::sin(2.0 * std::numbers::pi * c.frequencyHz * i / 44100.0));
        buffer.ChangeSampleRate(48000.0, c.highQuality);
        ASSERT_EQ(buffer.GetLength(), 48000);
        double worst = 0.0;
        for (int32_t i = 100; i < 47900; ++i)
        {
            const double ideal = 0.5 * std::sin(2.0 * std::numbers::pi * c.frequencyHz * i / 48000.0);
            worst = std::max(worst, std::fabs(buffer.GetChannel(0)[i] - ideal));
        }
        EXPECT_LT(worst, c.tolerance) << c.frequencyHz << (c.highQuality ? " high quality" : " fast");
    }
}

TEST(ZResampler, StereoStaysStereoAndTheChunkListGoes)
{
    ZSampleBuffer buffer;
    Fill(buffer, 2, 500, 44100.0, [](int32_t c, int32_t) { return c == 0 ? 0.25f : -0.5f; });
    buffer.SetChunkList(std::make_unique<ZWaveChunkList>());
    buffer.SetBitDepth(24);
    buffer.Resample(1000, true);
    EXPECT_EQ(buffer.GetChannelCount(), 2);
    EXPECT_EQ(buffer.GetChunkList(), nullptr);
    EXPECT_EQ(buffer.GetBitDepth(), 24);
    EXPECT_NEAR(buffer.GetChannel(0)[500], 0.25f, 1e-5);
    EXPECT_NEAR(buffer.GetChannel(1)[500], -0.5f, 1e-5);
}

// A view of the caller's arrays has no guard samples; the fast read must not reach outside them.
TEST(ZResampler, BorrowedChannelsResampleWithoutReadingOutside)
{
    std::vector<float> samples(64);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i);
    float* channels[] = {samples.data()};
    ZSampleBuffer buffer;
    buffer.SetSamples(channels, 1, 64, 0);
    buffer.Resample(128, false);
    EXPECT_FALSE(buffer.IsBorrowed());
    ASSERT_EQ(buffer.GetLength(), 128);
    EXPECT_NEAR(buffer.GetChannel(0)[20], 10.0f, 1e-4);
    EXPECT_EQ(samples[63], 63.0f);
}

TEST(ZResampler, ShrinkingKeepsThePassBand)
{
    ZSampleBuffer buffer;
    buffer.Allocate(1, 4000);
    for (int32_t i = 0; i < 4000; ++i)
        buffer.GetChannel(0)[i] = float(std::sin(2.0 * std::numbers::pi * 0.01 * i));
    buffer.Resample(2000, true);
    for (int32_t i = 40; i < 1960; ++i)
        ASSERT_NEAR(buffer.GetChannel(0)[i], std::sin(2.0 * std::numbers::pi * 0.02 * i), 1e-4) << i;
}
}

namespace
{
// A second of a sine of amplitude 0.5 at fromRate, converted with the high-quality method.
std::vector<float> ConvertTone(double frequencyHz, double fromRate, double toRate)
{
    ZSampleBuffer buffer;
    buffer.SetSampleRate(fromRate);
    const int32_t length = int32_t(fromRate);
    buffer.Allocate(1, length);
    for (int32_t i = 0; i < length; ++i)
        buffer.GetChannel(0)[i] = float(0.5 * std::sin(2.0 * std::numbers::pi * frequencyHz * i / fromRate));
    buffer.ChangeSampleRate(toRate, true);
    return std::vector<float>(buffer.GetChannel(0), buffer.GetChannel(0) + buffer.GetLength());
}

// Level in dB relative to 0.5 of the sine at frequencyHz in the middle 80 % of y (least-squares fit of
// a cos + b sin), or of everything in it when frequencyHz is 0.
double LevelDb(const std::vector<float>& y, double frequencyHz, double rate)
{
    const size_t first = y.size() / 10;
    const size_t last = y.size() - first;
    double amplitude = 0.0;
    if (frequencyHz > 0.0)
    {
        const double w = 2.0 * std::numbers::pi * frequencyHz / rate;
        double cc = 0.0, ss = 0.0, cs = 0.0, yc = 0.0, ys = 0.0;
        for (size_t i = first; i < last; ++i)
        {
            const double c = std::cos(w * double(i));
            const double s = std::sin(w * double(i));
            cc += c * c;
            ss += s * s;
            cs += c * s;
            yc += y[i] * c;
            ys += y[i] * s;
        }
        const double det = cc * ss - cs * cs;
        amplitude = std::hypot((yc * ss - ys * cs) / det, (ys * cc - yc * cs) / det);
    }
    else
    {
        double power = 0.0;
        for (size_t i = first; i < last; ++i)
            power += double(y[i]) * y[i];
        amplitude = std::sqrt(2.0 * power / double(last - first));
    }
    return 20.0 * std::log10(std::max(amplitude, 1e-15) / 0.5);
}
}

// Shrinking stretches the kernel by the ratio: what lies above the target's Nyquist frequency is removed as
// the stop band removes images when stretching (before, a 30 kHz tone passed 96 -> 48 kHz at 0 dB as an
// 18 kHz alias, and 23 kHz came through 48 -> 44.1 kHz at -47 dB; now -110 dB and -107 dB).
TEST(ZResampler, ShrinkingRemovesWhatLiesAboveTheNewNyquistFrequency)
{
    struct Case
    {
        double fromRate;
        double toRate;
        double frequencyHz;
    };
    const Case cases[] = {{96000.0, 48000.0, 30000.0}, {48000.0, 44100.0, 23000.0}, {96000.0, 44100.0, 40000.0}};
    for (const Case& c : cases)
        EXPECT_LT(LevelDb(ConvertTone(c.frequencyHz, c.fromRate, c.toRate), 0.0, c.toRate), -100.0)
            << c.fromRate << " -> " << c.toRate << ", " << c.frequencyHz << " Hz";
}

// The pass band, either way, is that of the lower rate: flat to about two thirds of its Nyquist frequency,
// then the kernel's transition (-0.51 dB at 75 %, -4.26 dB at 82 %, -6 dB at 83 %). So 18 kHz loses the
// same going 48 -> 44.1 kHz as going 44.1 -> 48 kHz.
TEST(ZResampler, PassBandFollowsTheLowerRate)
{
    struct Case
    {
        double fromRate;
        double toRate;
        double frequencyHz;
        double expectedDb;
        double toleranceDb;
    };
    const Case cases[] = {
        {96000.0, 48000.0, 1000.0, 0.0, 0.001},   {96000.0, 48000.0, 10000.0, 0.0, 0.001},
        {96000.0, 48000.0, 18000.0, -0.51, 0.02}, {48000.0, 44100.0, 1000.0, 0.0, 0.001},
        {48000.0, 44100.0, 10000.0, 0.0, 0.001},  {48000.0, 44100.0, 18000.0, -4.26, 0.02},
        {44100.0, 48000.0, 1000.0, 0.0, 0.001},   {44100.0, 48000.0, 10000.0, 0.0, 0.001},
        {44100.0, 48000.0, 18000.0, -4.26, 0.02}, {48000.0, 96000.0, 18000.0, -0.51, 0.02},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LevelDb(ConvertTone(c.frequencyHz, c.fromRate, c.toRate), c.frequencyHz, c.toRate), c.expectedDb,
                    c.toleranceDb)
            << c.fromRate << " -> " << c.toRate << ", " << c.frequencyHz << " Hz";
}

// A large ratio: 100 to 1 reads about 3850 taps per output; a constant keeps its level exactly, a tone
// below the new Nyquist frequency keeps its level and one above it is gone.
TEST(ZResampler, ShrinkingByALargeRatio)
{
    ZSampleBuffer buffer;
    buffer.Allocate(1, 100000);
    for (int32_t i = 0; i < 100000; ++i)
        buffer.GetChannel(0)[i] = float(0.25 + 0.25 * std::sin(2.0 * std::numbers::pi * 0.0001 * i) +
                                        0.25 * std::sin(2.0 * std::numbers::pi * 0.02 * i));
    buffer.Resample(1000, true);
    ASSERT_EQ(buffer.GetLength(), 1000);
    for (int32_t i = 40; i < 960; ++i)
        ASSERT_NEAR(buffer.GetChannel(0)[i], 0.25 + 0.25 * std::sin(2.0 * std::numbers::pi * 0.01 * i), 2e-5) << i;
}

// Outputs whose positions lie past the source's end are 0 in both directions; the source counts as 0
// outside itself, so the first and last outputs fall off.
TEST(ZResampler, HighQualityOutputsPastTheEndAreZero)
{
    std::vector<float> source(8, 1.0f);
    for (double step : {0.5, 2.0})
    {
        std::vector<float> out(40, -1.0f);
        ResampleChannelHighQuality(out.data(), 40, source.data(), 8, step);
        const int32_t inside = int32_t(std::ceil(8.0 / step));
        for (int32_t i = inside; i < 40; ++i)
            EXPECT_EQ(out[size_t(i)], 0.0f) << step << " " << i;
        EXPECT_GT(out[0], 0.3f);
        EXPECT_LT(out[0], 0.95f);
    }
}
