// The time graph's period detector: its set-up for a rate, the periods it reads from tones against their
// definitions, silence read as no period, a set-up forgetting the period, and its audio-thread path.
#include "library/dsp/pitch/ZPeriodDetector.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
class ZPeriodDetectorTest : public dsptest::DspTest
{
};

// A second of a tone with harmonics 1 .. count at amplitudes 1 / h (a saw's spectrum for many).
std::vector<float> Tone(double f, double rate, int32_t count, double amplitude = 0.4)
{
    std::vector<float> v(size_t(rate), 0.0f);
    for (int32_t h = 1; h <= count && f * h < rate / 2; ++h)
        for (size_t i = 0; i < v.size(); ++i)
            v[i] += float(amplitude / h * std::sin(2.0 * std::numbers::pi * f * h * double(i) / rate));
    return v;
}

void FeedInBlocks(ZPeriodDetector& detector, const std::vector<float>& x, int32_t block = 512)
{
    for (size_t at = 0; at < x.size(); at += size_t(block))
        detector.Feed(x.data() + at, int32_t(std::min(x.size() - at, size_t(block))));
}
}  // namespace

TEST_F(ZPeriodDetectorTest, TheSetUpFollowsTheRate)
{
    const struct
    {
        double rate;
        int32_t frame;
    } cases[] = {{48000.0, 4096}, {44100.0, 4096}, {96000.0, 8192}, {32000.0, 2048}, {22050.0, 2048}};
    for (const auto& c : cases)
    {
        ZPeriodDetector detector;
        detector.Configure(c.rate);
        EXPECT_EQ(detector.frameSize, c.frame) << c.rate;
        EXPECT_EQ(detector.analysis.fftSize, c.frame) << c.rate;
        EXPECT_EQ(detector.GetHop(), c.frame - int32_t(0.8 * c.frame)) << c.rate;
        EXPECT_DOUBLE_EQ(detector.analysis.sampleRate, c.rate);
        EXPECT_DOUBLE_EQ(detector.analysis.stabilityTime, 0.001);
        EXPECT_DOUBLE_EQ(detector.analysis.levelThreshold, 0.001);
        EXPECT_DOUBLE_EQ(detector.analysis.minFrequency, 20.0);
        // A stability hold shorter than a hop rounds to none; speed 0.75 limits the change per frame.
        EXPECT_EQ(detector.analysis.stabilityFrames, 0) << c.rate;
        EXPECT_TRUE(detector.analysis.smoothingActive);
        const double hop = detector.GetHop();
        EXPECT_NEAR(detector.analysis.smoothingDecades, hop * (20.0 * std::pow(0.75, 4) + 0.01) / c.rate, 1e-12);
    }
    // Without a rate there is no frame and feeding does nothing.
    ZPeriodDetector idle;
    idle.Configure(0.0);
    EXPECT_EQ(idle.frameSize, 0);
    const std::vector<float> x(1024, 0.5f);
    idle.Feed(x.data(), 1024);
    EXPECT_EQ(idle.GetPeriodSeconds(), 0.0);
}

TEST_F(ZPeriodDetectorTest, TonesReadTheirPeriodAndSilenceNone)
{
    const struct
    {
        double rate, frequency;
        int32_t harmonics;
    } cases[] = {{48000.0, 55.0, 1},  {48000.0, 110.0, 8}, {48000.0, 440.0, 4},
                 {44100.0, 261.6, 1}, {44100.0, 900.0, 1}, {96000.0, 82.4, 12}};
    for (const auto& c : cases)
    {
        ZPeriodDetector detector;
        detector.Configure(c.rate);
        FeedInBlocks(detector, Tone(c.frequency, c.rate, c.harmonics));
        EXPECT_NEAR(detector.GetPeriodSeconds() * c.frequency, 1.0, 0.001) << c.rate << " " << c.frequency;
    }
    ZPeriodDetector detector;
    detector.Configure(48000.0);
    FeedInBlocks(detector, std::vector<float>(48000, 0.0f));
    EXPECT_EQ(detector.GetPeriodSeconds(), 0.0) << "silence has no period";
    // A new set-up forgets the period found.
    FeedInBlocks(detector, Tone(220.0, 48000.0, 3));
    EXPECT_GT(detector.GetPeriodSeconds(), 0.0);
    detector.Configure(48000.0);
    EXPECT_EQ(detector.GetPeriodSeconds(), 0.0);
}

TEST_F(ZPeriodDetectorTest, FeedingIsRealtimeSafe)
{
    ZPeriodDetector detector;
    detector.Configure(48000.0);
    const std::vector<float> x = Tone(150.0, 48000.0, 5);
    for (int32_t at = 0; at + 480 <= 48000; at += 480)
        EXPECT_REALTIME_SAFE(detector.Feed(x.data() + at, 480));
    EXPECT_NEAR(detector.GetPeriodSeconds() * 150.0, 1.0, 0.001);
}
