/*
 * Checks a waveshaper whose nine curves, types 0 to 8, can be run one sample at a time through a
 * function pointer or in blocks through ProcessRamp and ProcessChannels. Setup picks the curve,
 * knee, normalisation and anti-aliasing and derives the gains; mix and evenAmount are set on the
 * stage afterwards. Most tests use the per-sample form as the reference for the block form. The
 * anti-aliased form depends on the previous input, so each independent run needs its own
 * ZWaveshaperState. One switch, shared by all stages, can turn anti-aliasing off.
 */
#include "library/dsp/shaping/ZWaveshaperStage.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace dsptest;

class ZWaveshaperStageTest : public DspTest
{
protected:
    // The switch is static, so a test that turns it off would change the tests after it. Restoring
    // it here also works when a test stops early on a failed ASSERT.
    void TearDown() override { ZWaveshaperStage::SetAntialiasingEnabled(true); }
};

namespace
{
float Sample(ZWaveshaperStage& w, float x)
{
    // A fresh state makes each call independent of earlier ones. That suits the plain curves,
    // which is how this helper is used; the anti-aliased form needs one state kept across samples.
    ZWaveshaperState state;
    return w.mixedSampleFunction(&w, &state, x);
}

float Block(ZWaveshaperStage& w, float x)
{
    ZWaveshaperState state;
    float y = 0.0f;
    // The last two arguments are the starting mix, here fully shaped, and its change per sample.
    w.ProcessRamp(state, &x, &y, 1, 1.0, 0.0);
    return y;
}
}

TEST_F(ZWaveshaperStageTest, NormalisedCurvesMapFullScaleToFullScale)
{
    for (int32_t type = 0; type <= 8; ++type)
    {
        ZWaveshaperStage w;
        w.Setup(type, 0.0, true, false);
        for (float x : {1.0f, -1.0f})
        {
            EXPECT_NEAR(Sample(w, x), x, 1e-6f) << type;
            EXPECT_NEAR(Block(w, x), x, 1e-5f) << type;
        }
        // Types 0 to 6 hold at full scale beyond an input of 1, while 7 and 8 turn back.
        if (type < 7)
        {
            EXPECT_EQ(Sample(w, 1.7f), 1.0f) << "clip types clip";
            EXPECT_EQ(Sample(w, -40.0f), -1.0f);
        }
        else
        {
            // The magnitude folds between 0 and 1 with a period of 2 and the sign is kept: 1.5
            // becomes 2 - 1.5 = 0.5, 2.5 becomes 2.5 - 2 = 0.5, and -1.25 becomes -0.75.
            EXPECT_NEAR(Sample(w, 1.5f), Sample(w, 0.5f), 1e-6f) << "fold types fold back";
            EXPECT_NEAR(Sample(w, 2.5f), Sample(w, 0.5f), 1e-6f);
            EXPECT_NEAR(Sample(w, -1.25f), -Sample(w, 0.75f), 1e-6f);
        }
    }
}

TEST_F(ZWaveshaperStageTest, UnnormalisedCurvesStartWithUnitSlope)
{
    for (int32_t type = 0; type <= 6; ++type)
    {
        ZWaveshaperStage w;
        w.Setup(type, 0.0, false, false);
        EXPECT_NEAR(Sample(w, 1e-4f) / 1e-4f, 1.0f, 1e-3f) << type;
        EXPECT_NEAR(Sample(w, 5.0f), w.clipLevel, 1e-6f) << type;
    }
    ZWaveshaperStage sine;
    sine.Setup(0, 0.0, false, false);
    // A quarter sine that reaches 1 at an input of 1 starts with slope pi/2. Dividing by that to
    // get unit slope leaves a ceiling of 2/pi, about 0.637.
    EXPECT_NEAR(sine.clipLevel, 2.0 / std::numbers::pi, 1e-6);
}

TEST_F(ZWaveshaperStageTest, TheKneeJoinsTheLinearRangeWithEqualValueAndSlope)
{
    for (int32_t type : {0, 1, 4, 5, 6, 7, 8})
    {
        ZWaveshaperStage w;
        w.Setup(type, 0.5, true, false);
        // endValue is what the curve adds above the knee, so knee plus endValue is the level at
        // full scale and its reciprocal brings that to 1. Below the knee only this gain applies.
        EXPECT_NEAR(w.outputGain, 1.0f / (0.5f + w.endValue), 1e-6f);
        EXPECT_NEAR(Sample(w, 0.25f), 0.25f * w.outputGain, 1e-6f) << type;
        // One-sided differences over 1e-3 on each side of the knee compare the slopes; the curve
        // bends within that step, hence the wide tolerance.
        const float below = Sample(w, 0.5f - 1e-3f), at = Sample(w, 0.5f), above = Sample(w, 0.5f + 1e-3f);
        EXPECT_NEAR(at, below, 2e-3f) << type;
        EXPECT_NEAR((above - at) / 1e-3f, (at - below) / 1e-3f, 5e-2f) << "slope at the knee, type " << type;
        EXPECT_NEAR(Sample(w, 1.0f), 1.0f, 1e-5f) << type;
    }
}

TEST_F(ZWaveshaperStageTest, MixAndEvenTerms)
{
    ZWaveshaperStage w;
    w.Setup(4, 0.0, true, false);
    w.mix = 0.0f;
    EXPECT_EQ(Sample(w, 0.3f), 0.3f);
    w.mix = 1.0f;
    const float pure = Sample(w, 0.3f);
    w.evenAmount = 0.5f;
    const float withEven = Sample(w, 0.3f);
    EXPECT_GT(withEven, pure);
    // Without the even term, -0.3 would give -pure. A larger result means the term pushes upwards
    // instead of away from zero.
    EXPECT_GT(Sample(w, -0.3f), -pure) << "the even term is positive for both signs";
}

TEST_F(ZWaveshaperStageTest, DisabledTypesPassAudioThrough)
{
    for (int32_t type : {9, 10, -3})
    {
        ZWaveshaperStage w;
        w.Setup(type, 0.0, true, false);
        EXPECT_EQ(Sample(w, 3.0f), 3.0f);
        std::vector<float> in = Noise(100, 31, 4.0f), out(100);
        ZWaveshaperState state;
        w.ProcessRamp(state, in.data(), out.data(), 100, 1.0, 0.0);
        EXPECT_EQ(out, in);
    }
}

TEST_F(ZWaveshaperStageTest, UnchangedSetupChangesNothing)
{
    ZWaveshaperStage w;
    w.Setup(2, 0.3, true, false);
    w.outputGain = 42.0f;  // a marker that a real set-up would overwrite
    // A knee that differs by 1e-12 counts as unchanged, so Setup keeps the derived values,
    // including one overwritten by hand. The step to 0.31 is a real change and recomputes them.
    w.Setup(2, 0.3 + 1e-12, true, false);
    EXPECT_EQ(w.outputGain, 42.0f);
    w.Setup(2, 0.31, true, false);
    EXPECT_NE(w.outputGain, 42.0f);
}

TEST_F(ZWaveshaperStageTest, TheAntialiasedFormFollowsTheGlobalSwitchAndItsConditions)
{
    ZWaveshaperStage w;
    w.Setup(0, 0.0, true, true);
    EXPECT_TRUE(w.antialiased);
    w.Setup(7, 0.0, true, true);
    EXPECT_FALSE(w.antialiased) << "folders are never anti-aliased";
    w.Setup(0, 0.2, true, true);
    EXPECT_FALSE(w.antialiased) << "nor is a knee";
    ZWaveshaperStage::SetAntialiasingEnabled(false);
    // The call before this one had a knee of 0.2, so this one is not skipped as unchanged and the
    // new state of the switch is seen.
    w.Setup(0, 0.0, true, true);
    EXPECT_FALSE(w.antialiased);
}

TEST_F(ZWaveshaperStageTest, TheAntialiasedFormTracksASlowInputAndHoldsAConstantOne)
{
    for (int32_t type = 0; type <= 6; ++type)
    {
        ZWaveshaperStage aa, plain;
        aa.Setup(type, 0.0, true, true);
        plain.Setup(type, 0.0, true, false);
        ASSERT_TRUE(aa.antialiased);
        ZWaveshaperState state;
        float previous = 0.0f;
        for (int32_t i = 0; i <= 2000; ++i)
        {
            // Each step is 1.8 / 2000 = 0.0009, small enough for the average over a step to match
            // the midpoint. The first output is not compared, because it spans the jump from the
            // fresh state to -0.9.
            const float x = -0.9f + 1.8f * float(i) / 2000.0f;
            const float y = aa.mixedSampleFunction(&aa, &state, x);
            if (i > 0)
            {
                // The quotient is the curve at the midpoint of the step.
                const float mid = Sample(plain, 0.5f * (x + previous));
                ASSERT_NEAR(y, mid, 2e-4f) << "type " << type << " at " << x;
            }
            previous = x;
        }
        const double slope = state.previousSlope;
        // With two equal inputs the difference quotient would be 0 / 0, so the stored slope has to
        // stand in for it.
        aa.mixedSampleFunction(&aa, &state, previous);
        EXPECT_EQ(state.previousSlope, slope) << "a constant input repeats the previous quotient";
    }
}

TEST_F(ZWaveshaperStageTest, TheKernelsComputeThePerSampleFormula)
{
    const std::vector<float> input = Noise(1000, 32, 2.5f);
    for (int32_t type = 0; type <= 8; ++type)
        for (double knee : {0.0, 0.4})
            for (bool aa : {false, true})
            {
                ZWaveshaperStage w;
                // Asking for anti-aliasing with a knee or a fold type yields the plain form, so
                // those combinations compare plain kernels.
                w.Setup(type, knee, true, aa);
                w.evenAmount = 0.2f;
                w.mix = 0.8f;
                // Both paths start from equal but separate histories; sharing one state would let
                // the block run disturb the per-sample run.
                ZWaveshaperState blockState, sampleState;
                std::vector<float> block(1000);
                w.ProcessRamp(blockState, input.data(), block.data(), 1000, 0.8, 0.0);
                for (size_t i = 0; i < input.size(); ++i)
                {
                    const float expected = w.mixedSampleFunction(&w, &sampleState, input[i]);
                    ASSERT_NEAR(block[i], expected, 2e-5f * std::max(1.0f, std::fabs(expected)))
                        << "type " << type << " knee " << knee << " aa " << aa << " at " << i;
                }
            }
}

TEST_F(ZWaveshaperStageTest, HugeAndNonFiniteInputs)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int32_t type = 0; type <= 8; ++type)
        for (double knee : {0.0, 0.3})
            for (bool aa : {false, true})
            {
                ZWaveshaperStage w;
                w.Setup(type, knee, true, aa);
                // The leading 0.5 gives the state a history before the bad samples, and the
                // closing 0.25 shows that they do not spoil later output. NaN and both infinities
                // must give 0, while huge finite values, some outside the 32-bit integer range,
                // must stay within full scale.
                const std::vector<float> in = {0.5f, nan, inf, -inf, 3e9f, -2147483648.0f, 1e30f, 0.25f};
                std::vector<float> out(in.size());
                ZWaveshaperState state;
                w.ProcessRamp(state, in.data(), out.data(), int32_t(in.size()), 1.0, 0.0);
                for (size_t i = 0; i < in.size(); ++i)
                {
                    ASSERT_TRUE(std::isfinite(out[i])) << "type " << type << " knee " << knee << " at " << i;
                    ASSERT_LE(std::fabs(out[i]), 1.0f + 1e-5f);
                }
                EXPECT_EQ(out[1], 0.0f);
                EXPECT_EQ(out[2], 0.0f);
                EXPECT_EQ(out[3], 0.0f);
                ZWaveshaperState single;
                EXPECT_EQ(w.mixedSampleFunction(&w, &single, nan), 0.0f);
            }
}

TEST_F(ZWaveshaperStageTest, AntialiasedBlocksAreSplitInvariant)
{
    const std::vector<float> input = Noise(4000, 33, 1.5f);
    for (int32_t type = 0; type <= 6; ++type)
    {
        ZWaveshaperStage w;
        w.Setup(type, 0.0, true, true);
        ZWaveshaperState a, b;
        // The state is captured by reference so that it carries the last input over each block
        // boundary; a fresh state per block would cause a jump at every seam.
        const auto run = [&](ZWaveshaperState& s)
        { return [&](const float* in, float* out, int32_t n) { w.ProcessRamp(s, in, out, n, 1.0, 0.0); }; };
        const std::vector<float> whole = RunInBlocks(input, {4000}, run(a));
        const std::vector<float> split = RunInBlocks(input, RandomSplit(4000, 100, 34), run(b));
        for (size_t i = 0; i < whole.size(); ++i)
            ASSERT_NEAR(whole[i], split[i], 1e-6f) << type << " at " << i;
    }
}

TEST_F(ZWaveshaperStageTest, ProcessChannelsRampsAndAppliesTheInputGain)
{
    ZWaveshaperStage w;
    w.Setup(1, 0.0, true, false);
    const std::vector<float> left = Noise(256, 35, 0.8f), right = Noise(256, 36, 0.8f);
    std::vector<float> outLeft(256), outRight(256);
    const float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    ZWaveshaperState states[2];
    // Mix climbs from 0 by 1/256 per sample and gain from 0.5 by 0.002, so sample 128 has mix 0.5
    // and gain 0.756. Checking the right channel shows that the second channel starts the ramps
    // anew instead of going on from where the left one ended.
    w.ProcessChannels(states, inputs, outputs, 256, 2, true, 0.0, 1.0 / 256.0, 0.5, 0.002, 0.0, 0.0);
    ZWaveshaperStage reference;
    reference.Setup(1, 0.0, true, false);
    for (int32_t i = 0; i < 256; ++i)
    {
        reference.mix = float(double(i) / 256.0);
        const float g = float(0.5 + 0.002 * i);
        EXPECT_NEAR(outRight[size_t(i)], Sample(reference, g * right[size_t(i)]), 1e-6f) << i;
    }
    // Without ramp, a constant gain through the kernel in place.
    std::vector<float> buffer = left;
    float* inPlace[1] = {buffer.data()};
    const float* same[1] = {buffer.data()};
    w.ProcessChannels(states, same, inPlace, 256, 1, false, 1.0, 0.0, 2.0, 0.0, 0.0, 0.0);
    // The loop above left the reference at a mix of 255/256. The input is read from left because
    // buffer now holds the output.
    reference.mix = 1.0f;
    for (int32_t i = 0; i < 256; ++i)
        EXPECT_NEAR(buffer[size_t(i)], Sample(reference, 2.0f * left[size_t(i)]), 2e-5f) << i;
}

TEST_F(ZWaveshaperStageTest, ProcessingAllocatesNothing)
{
    const std::vector<float> in = Noise(1024, 37, 2.0f);
    std::vector<float> out(1024);
    const float* inputs[1] = {in.data()};
    float* outputs[1] = {out.data()};
    for (bool aa : {false, true})
    {
        ZWaveshaperStage w;
        w.Setup(3, 0.0, true, aa);
        ZWaveshaperState state;
        // The calls cover a constant mix, a mix ramp, a gain step without the ramp flag, and the
        // ramp flag set, each for the plain and the anti-aliased form.
        EXPECT_REALTIME_SAFE(w.ProcessRamp(state, in.data(), out.data(), 1024, 0.5, 0.0));
        EXPECT_REALTIME_SAFE(w.ProcessRamp(state, in.data(), out.data(), 1024, 0.0, 0.001));
        EXPECT_REALTIME_SAFE(w.ProcessChannels(&state, inputs, outputs, 1024, 1, false, 1.0, 0.0, 1.0, 0.01, 0.0, 0.0));
        EXPECT_REALTIME_SAFE(w.ProcessChannels(&state, inputs, outputs, 1024, 1, true, 1.0, 0.0, 1.0, 0.0, 0.1, 0.0));
    }
}
