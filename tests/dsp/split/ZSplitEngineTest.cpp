/*
 * Checks a splitter that divides audio into bands by each bin's level or by its sudden rises
 * instead of by frequency. Settings fills the engine's setup, and Split streams whole signals
 * through Process block by block, calling band 0 first because that call takes in the new block.
 * Two tests skip the streaming and hand single spectra to OnSpectra through SplitProbe, so gains
 * can be checked bin by bin. The rest cover delay, curve thresholds, independence from block sizes
 * and allocation-free processing.
 */
#include "library/dsp/split/ZSplitEngine.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
class ZSplitEngineTest : public dsptest::DspTest
{
};

// Reaches the spectrum hook directly.
class SplitProbe final : public ZSplitEngine
{
public:
    using ZSplitEngine::OnSpectra;
};

// A split into several bands takes one edge fewer than bands, in dB; a single band takes an empty
// list. Fields not set here keep their defaults, so a test changes them on the result before
// Setup.
ZSplitEngineSettings Settings(int32_t mode, int32_t channels, int32_t bands, std::vector<double> edges, double slope,
                              int32_t n = 1024, double overlap = 0.5)
{
    ZSplitEngineSettings s;
    s.mode = mode;
    s.channels = channels;
    s.channelStride = channels;
    s.frameSize = n;
    s.bandCount = bands;
    s.sampleRate = 48000.0;
    s.overlap = overlap;
    // The count is set first because the copy writes into existing elements.
    s.edges.SetCount(int32_t(edges.size()));
    std::copy(edges.begin(), edges.end(), s.edges.begin());
    s.slope = slope;
    return s;
}

// Runs every band of every channel over the whole signal; result[band][channel].
std::vector<std::vector<std::vector<float>>> Split(ZSplitEngine& engine, int32_t bands,
                                                   const std::vector<std::vector<float>>& in,
                                                   const std::vector<int32_t>& blocks)
{
    // The first channel's length stands for all, so the channels must be equally long.
    const size_t total = in[0].size();
    std::vector<std::vector<std::vector<float>>> out(
        size_t(bands), std::vector<std::vector<float>>(in.size(), std::vector<float>(total)));
    size_t at = 0;
    for (size_t i = 0; at < total; ++i)
    {
        // Block sizes repeat in turn and the last is cut to what is left: with {333, 17} over 8000
        // samples, 22 rounds reach 7700 and the final block is 300. At least one size must be
        // positive or the loop never ends.
        const int32_t n = std::min<int32_t>(blocks[i % blocks.size()], int32_t(total - at));
        std::vector<const float*> inputs;
        for (const auto& channel : in)
            inputs.push_back(channel.data() + at);
        for (int32_t b = 0; b < bands; ++b)
        {
            std::vector<float*> outputs;
            for (auto& channel : out[size_t(b)])
                outputs.push_back(channel.data() + at);
            engine.Process(b, inputs.data(), outputs.data(), n);
        }
        at += size_t(n);
    }
    return out;
}
}

TEST_F(ZSplitEngineTest, OneBandIsTheInputDelayedByOneFrame)
{
    for (double overlap : {0.5, 0.875})
    {
        ZSplitEngine engine;
        ZSplitEngineSettings s = Settings(0, 2, 1, {}, 1.0, 512, overlap);
        engine.Setup(s);
        const std::vector<std::vector<float>> in = {dsptest::Noise(6000, 1), dsptest::Noise(6000, 2)};
        // Blocks of 300 do not divide the 512-sample frame, so frames fill up in the middle of a
        // call.
        const auto out = Split(engine, 1, in, {300});
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 512; i < 6000; ++i)
                ASSERT_NEAR(out[0][c][i], in[c][i - 512], 1e-4) << "overlap " << overlap << ", sample " << i;
    }
}

// Two bands, edge -40 dB, slope 1: a bin at -40 dB is at -6 dB in both bands; at -28 dB it is at 0 dB in band 1
// and -18 dB in band 0.
TEST_F(ZSplitEngineTest, LevelSplitGainsAtAndAroundTheEdge)
{
    const int32_t n = 256;
    SplitProbe engine;
    ZSplitEngineSettings s = Settings(0, 1, 2, {-40.0}, 1.0, n);
    engine.Setup(s);
    const double levels[] = {-40.0, -28.0, -52.0, -100.0};
    std::vector<float> in(n, 0.0f), band0(n), band1(n);
    for (int32_t i = 0; i < 4; ++i)
    {
        // Levels are relative to sqrt(n), which is 16 here, so -40 dB becomes a magnitude of 0.16.
        // Real and imaginary parts are interleaved, and the four levels sit in bins 10, 15, 20 and
        // 25.
        const double magnitude = std::pow(10.0, levels[i] / 20.0) * std::sqrt(double(n));
        const double angle = 0.3 + i;
        in[size_t(2 * (10 + 5 * i))] = float(magnitude * std::cos(angle));
        in[size_t(2 * (10 + 5 * i) + 1)] = float(magnitude * std::sin(angle));
    }
    float* inputs[1] = {in.data()};
    float* outputs[2] = {band0.data(), band1.data()};
    engine.OnSpectra(inputs, outputs, n);
    // With slope 1, band 0 starts to fall 6 dB below the edge, at -46, and band 1 reaches full
    // level 6 dB above it, at -34. A bin at -28 is 18 dB past -46, giving -18 in band 0; one at
    // -100 is 66 dB short of -34, giving -66 in band 1.
    const double expected0[] = {-6.0, -18.0, 0.0, 0.0};
    const double expected1[] = {-6.0, 0.0, -18.0, -66.0};
    for (int32_t i = 0; i < 4; ++i)
    {
        const size_t k = size_t(10 + 5 * i);
        const auto db = [&](const std::vector<float>& x)
        { return 20.0 * std::log10(std::hypot(x[2 * k], x[2 * k + 1]) / std::hypot(in[2 * k], in[2 * k + 1])); };
        EXPECT_NEAR(db(band0), expected0[i], 1e-3) << levels[i];
        EXPECT_NEAR(db(band1), expected1[i], 1e-3) << levels[i];
        // The phase is kept.
        EXPECT_NEAR(std::atan2(band1[2 * k + 1], band1[2 * k]), std::atan2(in[2 * k + 1], in[2 * k]), 1e-5);
    }
}

TEST_F(ZSplitEngineTest, TransientSplitSendsSteadyTonesLowAndOnsetsHigh)
{
    const int32_t n = 256;
    SplitProbe engine;
    ZSplitEngineSettings s = Settings(1, 1, 2, {-20.0}, 1.0, n);
    s.transientResolution = 0.02;
    s.transientRelease = 0.05;
    engine.Setup(s);
    // One follower per complex bin: n interleaved floats hold n / 2 bins.
    EXPECT_EQ(engine.GetFollowerCount(0), n / 2);
    std::vector<float> in(n, 0.0f), band0(n), band1(n);
    float* inputs[1] = {in.data()};
    float* outputs[2] = {band0.data(), band1.data()};
    const size_t k = 20;
    auto level = [&](const std::vector<float>& x) { return std::hypot(x[2 * k], x[2 * k + 1]); };

    in[2 * k] = 3.0f;
    // The followers keep state between frames. At a hop of 128 samples, 400 frames span about 1.07
    // s, enough for the first onset to die away.
    for (int frame = 0; frame < 400; ++frame)
        engine.OnSpectra(inputs, outputs, n);
    // A steady component: no rise, the feature at the floor, all of it in band 0.
    EXPECT_NEAR(level(band0), 3.0, 1e-4);
    EXPECT_LT(level(band1), 1e-6);

    // A sudden rise moves the bin to 0 dB, into band 1; the release brings it back.
    in[2 * k] = 30.0f;
    // Just one frame is run, since the rise has to show in the very frame where it happens.
    engine.OnSpectra(inputs, outputs, n);
    EXPECT_GT(level(band1), 0.9 * 30.0);
    // Edge -20 and slope 1 make band 0 fall from -26 dB, so a bin at 0 dB keeps a gain of -26 dB,
    // about 0.05, just under the limit of 0.06.
    EXPECT_LT(level(band0), 0.06 * 30.0);
    for (int frame = 0; frame < 400; ++frame)
        engine.OnSpectra(inputs, outputs, n);
    EXPECT_NEAR(level(band0), 30.0, 1e-3);
}

TEST_F(ZSplitEngineTest, SetupAndCurve)
{
    ZSplitEngine engine;
    ZSplitEngineSettings s = Settings(0, 2, 3, {-50.0, -20.0}, -2.0);
    s.channelStride = 1;
    engine.Setup(s);
    // Setup writes the corrected stride back into the caller's settings: it is raised to the
    // channel count, while a larger one, such as 4 below, stays.
    EXPECT_EQ(s.channelStride, 2);
    const ZSplitCurve& curve = engine.GetCurve();
    EXPECT_EQ(curve.count, 3);
    // The sign of the slope is dropped. The thresholds lie 6 / slope dB either side of an edge, so
    // slope 2 puts those of -50 at -47 and -53.
    EXPECT_EQ(curve.slope, 2.0);
    EXPECT_EQ(curve.lower[0], -47.0);
    EXPECT_EQ(curve.upper[0], -53.0);
    EXPECT_EQ(curve.lower[1], -17.0);
    EXPECT_EQ(curve.upper[2], 0.0);
    // A slope of 0 keeps finite thresholds.
    engine.SetCurve(2, s.edges.Items(), 0.0);
    EXPECT_EQ(engine.GetCurve().slope, ZSplitEngine::kMinSlope);
    EXPECT_TRUE(std::isfinite(engine.GetCurve().lower[0]));
    s.channelStride = 4;
    engine.Setup(s);
    EXPECT_EQ(s.channelStride, 4);
}

TEST_F(ZSplitEngineTest, BandsIgnoreTheBlockSplit)
{
    const std::vector<std::vector<float>> in = {dsptest::Noise(8000, 3), dsptest::Noise(8000, 4)};
    std::vector<std::vector<std::vector<std::vector<float>>>> results;
    for (const std::vector<int32_t>& blocks : {std::vector<int32_t>{4096}, {1}, {333, 17}, {1024}})
    {
        // A fresh engine for each pass, as buffered samples and followers would carry over from
        // the last one.
        ZSplitEngine engine;
        ZSplitEngineSettings s = Settings(1, 2, 3, {-40.0, -10.0}, 0.5, 512, 0.75);
        s.smoothing = 3;
        s.tone = 3.0;
        engine.Setup(s);
        results.push_back(Split(engine, 3, in, blocks));
    }
    for (size_t r = 1; r < results.size(); ++r)
        for (size_t b = 0; b < 3; ++b)
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < 8000; ++i)
                    ASSERT_NEAR(results[r][b][c][i], results[0][b][c][i], 1e-5)
                        << "split " << r << ", band " << b << ", channel " << c << ", sample " << i;
}

// After Setup nothing allocates for blocks up to the prepared size; a band above 0 before band 0 returns the
// previous block.
TEST_F(ZSplitEngineTest, ProcessingAllocatesNothing)
{
    ZSplitEngine engine;
    ZSplitEngineSettings s = Settings(1, 2, 2, {-30.0}, 1.0, 1024, 0.875);
    // Has to be set before Setup, which prepares the buffers for this block size.
    s.maxBlockSize = 2048;
    engine.Setup(s);
    const std::vector<float> a = dsptest::Noise(2048, 5), b = dsptest::Noise(2048, 6);
    std::vector<float> o0(2048), o1(2048);
    const float* inputs[2] = {a.data(), b.data()};
    float* outputs[2] = {o0.data(), o1.data()};
    for (int block = 0; block < 6; ++block)
    {
        EXPECT_REALTIME_SAFE(engine.Process(0, inputs, outputs, 2048));
        EXPECT_REALTIME_SAFE(engine.Process(1, inputs, outputs, 2048));
        EXPECT_REALTIME_SAFE(engine.Process(1, inputs, outputs, 100));
    }
    // Both bands write to the same buffers, so o0 now holds band 1's output from the last
    // 100-sample call.
    std::vector<float> first(o0.begin(), o0.begin() + 100);
    engine.Process(1, inputs, outputs, 100);
    EXPECT_EQ(std::vector<float>(o0.begin(), o0.begin() + 100), first);
}
