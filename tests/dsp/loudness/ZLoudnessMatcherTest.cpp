#include "library/dsp/loudness/ZLoudnessMatcher.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dsptest;

namespace
{
class ZLoudnessMatcherTest : public DspTest
{
};

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 480;

// Runs blocks of two channels: the input is a 1 kHz sine of inputAmplitude, the output the same sine scaled by
// outputFactor before matching. Returns the matcher's gain after the last block.
double Match(ZLoudnessMatcher& m, double inputAmplitude, double outputFactor, int32_t blocks)
{
    const std::vector<float> tone = Sine(size_t(kBlock), 1000.0, kRate, inputAmplitude);
    std::vector<float> a(static_cast<size_t>(kBlock));
    std::vector<float> b(static_cast<size_t>(kBlock));
    for (int32_t k = 0; k < blocks; ++k)
    {
        const float* ins[2] = {tone.data(), tone.data()};
        m.MeasureInput(ins, kBlock, 2);
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = b[i] = float(tone[i] * outputFactor);
        float* outs[2] = {a.data(), b.data()};
        m.MatchOutput(outs, kBlock, 2);
    }
    return m.GetPreviousGain();
}
}

TEST_F(ZLoudnessMatcherTest, ALouderOutputIsTurnedDown)
{
    ZLoudnessMatcher m;
    m.Setup(2, kRate);
    EXPECT_NEAR(Match(m, 0.1, 10.0, 100), 0.1, 1e-3);
}

TEST_F(ZLoudnessMatcherTest, AQuieterOutputIsTurnedUpOnlyAfterSettling)
{
    ZLoudnessMatcher m;
    m.Setup(2, kRate);
    // Two seconds are 200 blocks of 10 ms: until then the gain is capped at 1.
    EXPECT_EQ(Match(m, 0.5, 0.1, 150), 1.0);
    EXPECT_NEAR(Match(m, 0.5, 0.1, 100), 10.0, 0.01);
    EXPECT_LE(m.GetSettleSamples(), 0);
}

TEST_F(ZLoudnessMatcherTest, TheGainStaysWithinFortyDecibels)
{
    ZLoudnessMatcher m;
    m.Setup(2, kRate);
    EXPECT_NEAR(Match(m, 0.5, std::pow(10.0, -50.0 / 20.0), 300), 100.0, 1e-9);
    ZLoudnessMatcher loud;
    loud.Setup(2, kRate);
    EXPECT_NEAR(Match(loud, 0.001, 1000.0, 100), 0.01, 1e-9);
}

TEST_F(ZLoudnessMatcherTest, SilenceKeepsGainOneAfterTheFadeIn)
{
    ZLoudnessMatcher m;
    m.Setup(2, kRate);
    std::vector<float> a(kBlock, 0.0f);
    std::vector<float> b(kBlock, 0.0f);
    float* outs[2] = {a.data(), b.data()};
    const float* ins[2] = {a.data(), b.data()};
    m.MeasureInput(ins, kBlock, 2);
    m.MatchOutput(outs, kBlock, 2);
    EXPECT_EQ(m.GetPreviousGain(), 1.0);
    // The first block fades in from silence: a constant output of 1 ramps from 0.
    std::vector<float> ones(kBlock, 1.0f);
    ZLoudnessMatcher fresh;
    fresh.kWeightingOn = false;
    fresh.Setup(1, kRate);
    float* one[1] = {ones.data()};
    const float* oneIn[1] = {ones.data()};
    fresh.MeasureInput(oneIn, kBlock, 1);
    fresh.MatchOutput(one, kBlock, 1);
    EXPECT_EQ(ones[0], 0.0f);
    EXPECT_NEAR(ones[kBlock - 1], double(kBlock - 1) / kBlock, 1e-6);
}

TEST_F(ZLoudnessMatcherTest, WithoutKWeightingTheMeasureIsThePlainMeanSquare)
{
    // A 40 Hz tone and an 8 kHz tone of equal amplitude: equally loud without K-weighting, not with it.
    for (bool weighted : {false, true})
    {
        ZLoudnessMatcher m;
        m.kWeightingOn = weighted;
        m.Setup(1, kRate);
        const std::vector<float> low = Sine(size_t(kBlock), 40.0, kRate, 0.5);
        std::vector<float> out(static_cast<size_t>(kBlock));
        for (int32_t k = 0; k < 100; ++k)
        {
            const float* ins[1] = {low.data()};
            m.MeasureInput(ins, kBlock, 1);
            out = Sine(size_t(kBlock), 8000.0, kRate, 0.5);
            float* outs[1] = {out.data()};
            m.MatchOutput(outs, kBlock, 1);
        }
        if (weighted)
            EXPECT_LT(m.GetPreviousGain(), 0.8);
        else
            EXPECT_NEAR(m.GetPreviousGain(), 1.0, 0.01);
    }
}

TEST_F(ZLoudnessMatcherTest, TheLatencyDelaysTheInputMeasure)
{
    // With the latency as long as the window plus a block, the input still reads silent when the output does
    // not: the gain stays at its floor behaviour of silence in, sound out.
    ZLoudnessMatcher m;
    m.kWeightingOn = false;
    m.windowSeconds = 0.01;
    m.latency = 960;
    m.Setup(1, kRate);
    std::vector<float> ones(kBlock, 1.0f);
    std::vector<float> out(kBlock, 1.0f);
    const float* ins[1] = {ones.data()};
    float* outs[1] = {out.data()};
    m.MeasureInput(ins, kBlock, 1);
    m.MatchOutput(outs, kBlock, 1);
    EXPECT_EQ(m.GetPreviousGain(), 0.01);
    for (int k = 0; k < 3; ++k)
    {
        m.MeasureInput(ins, kBlock, 1);
        out.assign(kBlock, 1.0f);
        m.MatchOutput(outs, kBlock, 1);
    }
    EXPECT_EQ(m.GetPreviousGain(), 1.0);
}

TEST_F(ZLoudnessMatcherTest, BlockSplitsDoNotChangeTheMeasure)
{
    const std::vector<float> in = Noise(20000, 1, 0.3f);
    const std::vector<float> outSignal = Noise(20000, 2, 0.6f);
    const auto run = [&](const std::vector<int32_t>& blocks)
    {
        ZLoudnessMatcher m;
        m.latency = 100;
        m.Setup(1, kRate);
        std::vector<float> out = outSignal;
        size_t at = 0;
        for (int32_t n : blocks)
        {
            const float* ins[1] = {in.data() + at};
            float* outs[1] = {out.data() + at};
            m.MeasureInput(ins, n, 1);
            m.MatchOutput(outs, n, 1);
            at += size_t(n);
        }
        return m.GetPreviousGain();
    };
    // The gain ramps per block, but the measured windows after the same samples are the same.
    const double whole = run({20000});
    EXPECT_NEAR(run(RandomSplit(20000, 3000, 3)), whole, 1e-6);
    EXPECT_NEAR(run({5000, 5000, 10000}), whole, 1e-6);
}

TEST_F(ZLoudnessMatcherTest, MatchingAllocatesNothingAndTakesNoLock)
{
    ZLoudnessMatcher m;
    m.latency = 64;
    m.Setup(2, kRate);
    std::vector<float> a = Noise(4096, 1);
    std::vector<float> b = Noise(4096, 2);
    const float* ins[2] = {a.data(), b.data()};
    float* outs[2] = {a.data(), b.data()};
    m.MeasureInput(ins, 64, 2);
    m.MatchOutput(outs, 64, 2);
    EXPECT_REALTIME_SAFE(m.MeasureInput(ins, 4096, 2));
    EXPECT_REALTIME_SAFE(m.MatchOutput(outs, 4096, 2));
}
