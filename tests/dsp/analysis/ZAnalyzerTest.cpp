/*
 * Checks a spectrum analyser by setting it up, feeding it synthetic tones and noise, and reading
 * back frame counts and averaged spectra per source and level. Settings that shape its tables and
 * buffers are plain fields that take hold when SetSampleRate or ApplySettings runs, so the tests
 * write them first. Direct feeds are analysed within the call, while FeedInputs and FeedOutputs
 * need a following AnalyzePending before the counts move. The frequency scales and averagers are
 * also tested alone, against values worked out here.
 */
#include "library/dsp/analysis/ZAnalyzer.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace dsptest;

namespace
{
class ZAnalyzerTest : public DspTest
{
};

// The count is a running total, so tests compare it before and after a feed to see whether the
// feed reached a source.
int64_t Frames(ZAnalyzer& analyzer, int32_t source, int32_t level = 0)
{
    return analyzer.GetSource(source).levels[level].frames;
}

// An analyser whose display is shown with the moving average on, set up at a rate (2048-point frames).
void Show(ZAnalyzer& analyzer, double rate)
{
    // The fields come first because SetSampleRate builds the FFT size, levels and averagers from
    // them; a test's own layout settings must be made before Show for the same reason.
    analyzer.FFTSizePow = 11;
    analyzer.Shown = true;
    analyzer.ViewCount = 1;
    analyzer.SetSampleRate(rate, true);
}
}  // namespace

TEST_F(ZAnalyzerTest, HighRatesAreDecimated)
{
    struct Case
    {
        double rate;
        int32_t decimation;
    };
    // Up to 96000 these rates are analysed as they are; above it the divisor brings them back to
    // 96000 or less: 110000 / 2 = 55000, 384000 / 4 = 96000.
    for (const Case& c : {Case{44100, 1}, Case{96000, 1}, Case{110000, 2}, Case{192000, 2}, Case{384000, 4}})
    {
        ZAnalyzer analyzer;
        analyzer.SetSampleRate(c.rate, true);
        EXPECT_EQ(analyzer.GetDecimation(), c.decimation) << c.rate;
        EXPECT_DOUBLE_EQ(analyzer.GetAnalysisRate(), c.rate / c.decimation);
    }
}

TEST_F(ZAnalyzerTest, TimeResolutionSetsTheWindowLength)
{
    ZAnalyzer analyzer;
    analyzer.FFTSizePow = 11;
    analyzer.TimeResolution = 1.0;
    analyzer.SetSampleRate(48000, true);
    // At full time resolution the window lasts 20 ms: 0.02 * 48000 = 960 samples. At 0 it fills
    // the 2048-point frame.
    EXPECT_EQ(analyzer.GetWindowLength(), 960);
    analyzer.TimeResolution = 0.0;
    analyzer.SetSampleRate(48000, true);
    EXPECT_EQ(analyzer.GetWindowLength(), 2048);
    analyzer.FFTSizePow = 9;
    analyzer.TimeResolution = 1.0;
    analyzer.SetSampleRate(48000, true);
    // 20 ms would again be 960 samples, but the window cannot outgrow the FFT, so it stops at 2^9
    // = 512.
    EXPECT_EQ(analyzer.GetWindowLength(), 512);
}

TEST_F(ZAnalyzerTest, DisplayAndLevelTablesMapTheAudioRange)
{
    ZAnalyzer analyzer;
    analyzer.FFTSizePow = 11;
    analyzer.SetSampleRate(48000, true);
    const ZSpectrumBands& display = analyzer.GetDisplayTable();
    ASSERT_EQ(display.GetCount(), 1024);
    EXPECT_NEAR(display.Frequency(0), 20.0f, 1e-3f);
    EXPECT_NEAR(display.Frequency(1023), 20000.0f, 0.1f);
    // Positions are fractional bins, frequency * FFT size / rate, here 853.33.
    EXPECT_NEAR(display.BinPosition(1023), 20000.0f * 2048.0f / 48000.0f, 1e-2f);
    // Level 3 covers 20 to 313 Hz at an eighth of the rate.
    EXPECT_NEAR(analyzer.GetLevelTable(3).GetMinimum(), 20.0, 1e-3);
    EXPECT_NEAR(analyzer.GetLevelTable(3).GetMaximum(), 313.0, 2.0);
    EXPECT_NEAR(analyzer.GetLevelTable(0).GetMinimum(), 1260.0, 10.0);
    EXPECT_GT(display.GetDenseCount(), 0);
}

// A scale's points are the powers of ten of its formula, bit for bit, whether worked out or taken from the ones
// kept for the process: each scale set up twice (the second finds it kept), scales of one count with other ends
// and of other counts with the same ends between them, a single point, a NaN end and -0 beside 0.
TEST_F(ZAnalyzerTest, SpectrumScalesAreTheirPowersOfTenWhetherWorkedOutOrKept)
{
    struct Case
    {
        int32_t count;
        double fmin, fmax;
    };
    const Case cases[] = {{97, 20.0, 20000.0}, {97, 20.0, 19000.0},     {97, 21.0, 20000.0},
                          {96, 20.0, 20000.0}, {1, 30.0, 300.0},        {5, 0.0, 100.0},
                          {5, -0.0, 100.0},    {7, 10.0, std::nan("")}, {97, 20.0, 20000.0}};
    for (int32_t pass = 0; pass < 2; ++pass)
        for (const Case& c : cases)
        {
            ZSpectrumScale scale;
            scale.Setup(c.count, c.fmin, c.fmax);
            ASSERT_EQ(scale.GetCount(), c.count);
            // Zero has no logarithm, so ends are raised to at least 1e-10; 0 and -0 both start
            // there. std::max returns its first argument when that is NaN, so a NaN end carries on
            // into span.
            const double lo = std::log10(std::max(c.fmin, 1e-10));
            const double span = std::log10(std::max(c.fmax, 1e-10)) - lo;
            for (int32_t i = 0; i < c.count; ++i)
            {
                // A single point would divide by count - 1 = 0, so it sits at the lower end. With
                // a NaN span even point 0 is NaN, as 0 * NaN is NaN.
                const float expected =
                    float(std::pow(10.0, lo + (c.count > 1 ? double(i) * span / double(c.count - 1) : 0.0)));
                if (std::isnan(expected))
                    EXPECT_TRUE(std::isnan(scale.Frequency(i))) << c.count << " " << c.fmax << " " << i;
                else
                    EXPECT_EQ(scale.Frequency(i), expected) << c.count << " " << c.fmin << " " << c.fmax << " " << i;
            }
            // The minimum is the end as passed in, 0 and not the raised 1e-10.
            EXPECT_EQ(scale.GetMinimum(), c.fmin);
        }
}

// Threads setting up the same scales at once: the first one worked out and the copies taken of it meet in the
// kept scales.
TEST_F(ZAnalyzerTest, RaceSpectrumScalesSetUpOnSeveralThreadsAtOnce)
{
    std::atomic<int32_t> wrong{0};
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int32_t round = 0; round < 20; ++round)
                {
                    // Counts rotate through 300, 301 and 302: in round 0 threads 0 and 3 both take
                    // 300 while 1 and 2 take the others, so equal and differing scales are
                    // requested together.
                    const int32_t count = 300 + (round + t) % 3;
                    ZSpectrumScale scale;
                    scale.Setup(count, 17.5, 15000.0);
                    const double lo = std::log10(17.5);
                    const double span = std::log10(15000.0) - lo;
                    for (int32_t i = 0; i < count; ++i)
                        if (scale.Frequency(i) != float(std::pow(10.0, lo + double(i) * span / double(count - 1))))
                            ++wrong;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ZAnalyzerTest, LeftAndRightFeedsTwoSourcesAndAnExplicitSourceTheMix)
{
    ZAnalyzer analyzer;
    analyzer.AnalyzerChannelMode = 3;
    Show(analyzer, 48000);
    const std::vector<float> left = Sine(4096, 1000, 48000);
    const std::vector<float> right(4096, 0.0f);
    const float* channels[2] = {left.data(), right.data()};
    // With source -1 the channel mode does the routing: left goes to source 0, right to source 1.
    // The silent right channel still completes frames, so the totals match.
    analyzer.FeedChannels(channels, 4096, 2, -1);
    EXPECT_GT(Frames(analyzer, 0), 0);
    EXPECT_EQ(Frames(analyzer, 1), Frames(analyzer, 0));
    const int64_t before = Frames(analyzer, 1);
    analyzer.FeedChannels(channels, 4096, 2, 1);
    EXPECT_GT(Frames(analyzer, 1), before);
    EXPECT_EQ(Frames(analyzer, 0), before);
    // The mix of a tone on the left alone is half its level.
    ZAnalyzer mixed;
    mixed.AnalyzerChannelMode = 3;
    Show(mixed, 48000);
    mixed.FeedChannels(channels, 4096, 2, 1);
    float result[1024];
    mixed.GetSource(1).levels[0].averagers[0]->GetResult(result);
    ZAnalyzer single;
    single.AnalyzerChannelMode = 0;
    Show(single, 48000);
    single.FeedChannels(channels, 4096, 2, 1);
    float alone[1024];
    single.GetSource(1).levels[0].averagers[0]->GetResult(alone);
    // 1000 * 2048 / 48000 = 42.67, so the nearest bin is 43.
    const int32_t bin = int32_t(std::lround(1000.0 * 2048.0 / 48000.0));
    // These results are natural logarithms of amplitude, so half the level shows as a difference
    // of ln 0.5 = -0.693.
    EXPECT_NEAR(result[bin] - alone[bin], std::log(0.5), 0.05);
}

TEST_F(ZAnalyzerTest, PeakDetectionLowersEveryOtherBin)
{
    for (double amount : {1.0, 0.5})
    {
        ZAnalyzer analyzer;
        // Without log averaging the results are linear amplitudes, which the ratios below need.
        analyzer.LogAveraging = false;
        Show(analyzer, 48000);
        ZAnalyzer isolating;
        isolating.LogAveraging = false;
        isolating.PeakDetection = amount;
        isolating.PeakDetectionThreshold = -40.0;
        Show(isolating, 48000);
        // A tone between bins and a little noise: one clear peak.
        std::vector<float> x = Sine(2048, 3010.0, 48000.0);
        const std::vector<float> noise = Noise(2048, 4, 1e-3f);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += noise[i];
        // Both analysers get the same samples, so dividing their results leaves the effect of peak
        // detection alone.
        analyzer.Feed(0, x.data(), 2048);
        isolating.Feed(0, x.data(), 2048);
        const float* plain = nullptr;
        float a[1024], b[1024];
        analyzer.GetSource(0).levels[0].averagers[0]->GetResult(a);
        isolating.GetSource(0).levels[0].averagers[0]->GetResult(b);
        plain = a;
        // 3010 * 2048 / 48000 = 128.4, so the peak is bin 128; bin 148, read below, lies well
        // clear of it.
        const int32_t peak = int32_t(std::lround(3010.0 * 2048.0 / 48000.0));
        EXPECT_NEAR(b[peak], plain[peak], 1e-6f * plain[peak]);
        const double lowered = 20.0 * std::log10(b[peak + 20] / plain[peak + 20]);
        // The attenuation in dB scales with the amount: 1.0 gives -120 dB, a factor of 1e-6, and
        // 0.5 gives -60 dB, a factor of 1e-3.
        EXPECT_NEAR(lowered, -120.0 * amount, 0.01) << amount;
    }
}

TEST_F(ZAnalyzerTest, AveragersAccumulateByTheirKind)
{
    const int32_t bins = 8;
    std::vector<float> loud(bins, -1.0f), silent(bins, -20.0f), result(bins);
    ZSpectrumAverage average;
    average.Setup(4, 2 * bins, 10.0);
    average.Add(loud.data());
    average.Add(silent.data());
    // The frame at -20 is not counted. Had it been, the mean would be -10.5 instead of -1.
    EXPECT_EQ(average.GetCount(), 1);
    average.GetResult(result.data());
    EXPECT_FLOAT_EQ(result[0], -1.0f);
    ZMovingSpectrumAverage moving;
    moving.Setup(2, 2 * bins, 10.0);
    moving.GetResult(result.data());
    EXPECT_FLOAT_EQ(result[0], ZSpectrumAverager::kEmpty);
    moving.Add(loud.data());
    moving.Add(silent.data());
    moving.Add(silent.data());
    // The moving average does take in silent frames: with a length of 2, the two latest have
    // pushed the loud one out.
    moving.GetResult(result.data());
    EXPECT_FLOAT_EQ(result[3], -20.0f);
    ZDecayingSpectrumPeak decaying;
    decaying.Setup(1, 2 * bins, 10.0);
    decaying.Add(loud.data());
    decaying.Add(silent.data());
    decaying.GetResult(result.data());
    // The peak sinks by 0.1 for the one frame after it instead of dropping to -20.
    EXPECT_FLOAT_EQ(result[0], -1.1f);
    ZSpectrumPeakHold hold;
    hold.Setup(1, 2 * bins, 10.0);
    hold.GetResult(result.data());
    EXPECT_FLOAT_EQ(result[0], -400.0f);
    hold.Add(silent.data());
    hold.Add(loud.data());
    hold.GetResult(result.data());
    EXPECT_FLOAT_EQ(result[0], -1.0f);
}

TEST_F(ZAnalyzerTest, SingleResolutionKeepsNoDeeperLevelsAndSuperResolutionFeedsThem)
{
    ZAnalyzer analyzer;
    Show(analyzer, 48000);
    for (int32_t level = 1; level < ZSpectrumSource::kLevels; ++level)
    {
        EXPECT_EQ(analyzer.GetSource(0).levels[level].frame.GetCount(), 0);
        EXPECT_EQ(analyzer.GetSource(0).levels[level].averagers[0], nullptr);
    }
    ZAnalyzer super;
    super.SuperResolution = true;
    Show(super, 48000);
    EXPECT_EQ(super.GetFFTSize(), 2048);
    const std::vector<float> x = Noise(48000, 3);
    super.Feed(0, x.data(), 48000);
    for (int32_t level = 0; level < ZSpectrumSource::kLevels; ++level)
        EXPECT_GT(Frames(super, 0, level), 0) << level;
    // Deeper levels run at lower rates and complete fewer frames from the same second of noise.
    EXPECT_GT(Frames(super, 0, 0), 4 * Frames(super, 0, 2));
}

TEST_F(ZAnalyzerTest, FeedsFollowTheSourceSettingAndTheOfferedSignals)
{
    struct Case
    {
        bool input, sideChain;
        int32_t source;
        int32_t code;
    };
    // The code depends on the offered signals as well as the setting: 5 turns into 3 without a
    // side-chain, 2 turns into 5 with the side-chain alone, and with neither signal the result is
    // -1.
    const Case cases[] = {
        {true, true, 4, 4}, {true, false, 5, 3}, {true, false, 0, 0}, {false, true, 2, 5}, {false, false, 3, -1}};
    for (const Case& c : cases)
    {
        ZAnalyzer analyzer;
        analyzer.OffersInput = c.input;
        analyzer.OffersSideChain = c.sideChain;
        analyzer.Source = c.source;
        EXPECT_EQ(analyzer.FeedCode(), c.code);
    }
    // Source 4 with both signals: input to source 0, side-chain to source 1, the output feed adds nothing.
    ZAnalyzer analyzer;
    analyzer.OffersInput = true;
    analyzer.OffersSideChain = true;
    analyzer.Source = 4;
    Show(analyzer, 48000);
    const std::vector<float> x = Noise(4096, 2);
    const float* channels[1] = {x.data()};
    analyzer.FeedInputs(channels, channels, 4096, 1);
    // The feed hands its samples over; the counts move once this has run.
    analyzer.AnalyzePending();
    EXPECT_GT(Frames(analyzer, 0), 0);
    EXPECT_GT(Frames(analyzer, 1), 0);
    const int64_t before = Frames(analyzer, 0) + Frames(analyzer, 1);
    analyzer.FeedOutputs(channels, 4096, 1);
    analyzer.AnalyzePending();
    EXPECT_EQ(Frames(analyzer, 0) + Frames(analyzer, 1), before);
    // Frozen without EnableWhenHidden: nothing; EnableWhenHidden with the display off: only the input feed.
    analyzer.Freeze = true;
    analyzer.FeedInputs(channels, channels, 4096, 1);
    analyzer.AnalyzePending();
    EXPECT_EQ(Frames(analyzer, 0) + Frames(analyzer, 1), before);
    analyzer.Freeze = false;
    analyzer.Shown = false;
    analyzer.EnableWhenHidden = true;
    analyzer.Source = 3;
    // The display is now hidden, so applying the settings leaves source 0 without an averager, yet
    // its frames must go on counting below.
    analyzer.ApplySettings(true);
    EXPECT_FALSE(analyzer.GetSource(0).levels[0].averagers[0]);
    analyzer.FeedInputs(channels, channels, 4096, 1);
    analyzer.AnalyzePending();
    // Both sources had received the same block, so before / 2 is source 0's earlier count and
    // anything above it is new.
    EXPECT_GT(Frames(analyzer, 0), before / 2);
    const int64_t outputFrames = Frames(analyzer, 1);
    analyzer.FeedOutputs(channels, 4096, 1);
    analyzer.AnalyzePending();
    EXPECT_EQ(Frames(analyzer, 1), outputFrames);
}

TEST_F(ZAnalyzerTest, FeedingAllocatesNothing)
{
    ZAnalyzer analyzer;
    analyzer.SuperResolution = true;
    analyzer.Accumulate[1] = analyzer.Accumulate[2] = analyzer.Accumulate[3] = true;
    // Setup comes before the probes, so its allocations stay outside them. At 192000 the feed also
    // passes through the decimation by 2.
    Show(analyzer, 192000);
    const std::vector<float> x = Noise(3000, 5);
    const float* channels[2] = {x.data(), x.data()};
    EXPECT_REALTIME_SAFE(analyzer.FeedChannels(channels, 3000, 2, -1));
    // The audio thread's entries only route and hand over.
    analyzer.OffersInput = true;
    analyzer.OffersSideChain = true;
    for (int32_t source = 0; source <= 5; ++source)
    {
        analyzer.Source = source;
        EXPECT_REALTIME_SAFE(analyzer.ProcessAudio(channels, channels, channels, 3000, 2));
    }
    EXPECT_REALTIME_SAFE(analyzer.FeedInputs(channels, channels, 3000, 2));
    EXPECT_REALTIME_SAFE(analyzer.FeedOutputs(channels, 3000, 2));
    EXPECT_REALTIME_SAFE(analyzer.FeedSilence(3000));
    EXPECT_REALTIME_SAFE(analyzer.PostChannels(channels, 3000, 2, -1));
}

TEST_F(ZAnalyzerTest, SettingsRoundTripAndAreClampedOnLoad)
{
    // An owner with an input (without one "Source" loads as 0).
    ZAnalyzer analyzer;
    analyzer.OffersInput = true;
    analyzer.Source = 4;
    analyzer.AverageLength = 1.5;
    analyzer.Freeze = true;
    ZXMLNode node(ZString("a"));
    // One Store method works both ways: the flag selects saving, and 0 loads. Both contexts point
    // at the same node, which must outlive them.
    ZStoreContext save{ZStoreContext::kSaving, &node};
    analyzer.Store(save);
    ZAnalyzer loaded;
    loaded.OffersInput = true;
    ZStoreContext load{0, &node};
    loaded.Store(load);
    EXPECT_EQ(loaded.Source, 4);
    EXPECT_DOUBLE_EQ(loaded.AverageLength, 1.5);
    EXPECT_TRUE(loaded.Freeze);
    // Writing the attributes directly puts out-of-range values in the node: 17 loads as 5, and 40
    // as 15, a 32768-point FFT.
    node.SetAttribute(ZXMLKey("Source"), ZVariant(17));
    node.SetAttribute(ZXMLKey("FFTSizePow"), ZVariant(40));
    loaded.Store(load);
    EXPECT_EQ(loaded.Source, 5);
    EXPECT_EQ(loaded.FFTSizePow, 15);
}
