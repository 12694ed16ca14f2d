/*
 * Checks what the side-chain filter does to audio by running noise or sine blocks through Process
 * and comparing the output with a reference. The reference is the input itself, or the same
 * sections run one by one through ZVectorKernels with separate histories. Setup follows one order:
 * settings first, then UpdateFilters for a rate, then UpdateEq and PrepareState where the
 * equaliser is used, then Process. Filter history lives in the channel state and not in the
 * filter, so a second run that must start from silence needs its own state.
 */
#include "library/dsp/sidechain/ZSideChainFilter.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZLoggedLibraryTest.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace dsptest;

namespace
{
class ZSideChainFilterProcessTest : public testsupport::LoggedLibraryTest
{
protected:
    void SetUp() override
    {
        testsupport::LoggedLibraryTest::SetUp();
        // Flush-to-zero is set for the thread before the test body, so the filter under test and
        // the reference kernels run in the same floating-point mode as their tails decay.
        platform::SetFlushToZero();
    }
};

constexpr double kRate = 48000.0;
using Signal = std::vector<float>;

// Enables the first `bands` bands of the side-chain equaliser as peaks of +6 dB at spread frequencies.
void EnableBands(ZSideChainFilter& f, int32_t bands)
{
    // SetDefaults puts the gain back to 1 and the rate to 0, so it has to come first. Callers set
    // gain, mode and further stages after EnableBands, and then call UpdateFilters.
    f.SetDefaults();
    f.sideChainEqOn = true;
    for (int32_t i = 0; i < f.equalizer.GetBandListLength(); ++i)
    {
        ZEqBand& band = f.equalizer.GetBand(i);
        // Bands past the count are switched off explicitly, so a count of 0 leaves the equaliser
        // stage on with no band in it.
        band.enabled = i < bands;
        band.type = 0;
        band.y = 6.0;
        band.x = 2.0 + 0.4 * double(i);
    }
}

// Passes the whole signal as a single block into a separate output buffer. The state keeps its
// history afterwards, so a second call with the same state continues the signal instead of
// starting anew.
Signal Filter(ZSideChainFilter& f, ZSideChainChannel& state, const Signal& in, bool allowThreePhase = true)
{
    Signal out(in.size());
    f.Process(state, in.data(), out.data(), int32_t(in.size()), allowThreePhase);
    return out;
}
}

TEST_F(ZSideChainFilterProcessTest, WithEveryStageOffTheBlockIsCopied)
{
    ZSideChainFilter f;
    // The sections are designed even though no stage is switched on. The exact comparisons below
    // therefore show that coefficients alone do not touch the audio.
    f.UpdateFilters(kRate);
    ZSideChainChannel state;
    const Signal in = Noise(300, 1);
    EXPECT_EQ(Filter(f, state, in), in);
    Signal inPlace = in;
    f.Process(state, inPlace.data(), inPlace.data(), 300, true);
    EXPECT_EQ(inPlace, in);
}

TEST_F(ZSideChainFilterProcessTest, TheGainScalesOnlyWhenItDiffersFromOne)
{
    ZSideChainFilter f;
    f.UpdateFilters(kRate);
    ZSideChainChannel state;
    const Signal in = Noise(100, 2);
    f.gain = 0.0;
    // A negative sample times zero gives -0.0f, which still compares equal to 0.0f.
    for (float v : Filter(f, state, in))
        ASSERT_EQ(v, 0.0f);
    f.gain = 1.0 + 1e-11;
    EXPECT_EQ(Filter(f, state, in), in);
    f.gain = 2.0;
    const Signal doubled = Filter(f, state, in);
    // Doubling a float is exact, so no tolerance is needed.
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(doubled[i], in[i] * 2.0f);
}

TEST_F(ZSideChainFilterProcessTest, TheStagesRunInTheirOrder)
{
    // Prefilter, K-weighting, low-pass and high-pass against the same sections run one after the other.
    ZSideChainFilter f;
    f.psychoAcousticPrefilter = true;
    f.loudnessPrefilter = true;
    f.bandPassOn = true;
    // Both corners are moved away from their defaults, because a corner left at its default gets
    // no section and bandPass would hold nothing to compare.
    f.highEdge = 5000.0;
    f.lowEdge = 200.0;
    f.UpdateFilters(kRate);
    ZSideChainChannel state;
    const Signal in = Noise(2000, 3);
    const Signal out = Filter(f, state, in);

    Signal expected = in;
    // One history per section: 0 to 3 for the prefilter, 4 and 5 for the K-weighting, 6 for the
    // low-pass and 7 for the high-pass. Sharing an entry would mix the past of two sections.
    ZFilterSectionState s[8] = {};
    for (int i = 0; i < 4; ++i)
        ZVectorKernels::Biquad(&f.prefilter[i], &s[i], expected.data(), expected.data(), 2000);
    for (int i = 0; i < 2; ++i)
        ZVectorKernels::Biquad(&f.kWeighting[i], &s[4 + i], expected.data(), expected.data(), 2000);
    ZVectorKernels::Biquad(&f.bandPass[0], &s[6], expected.data(), expected.data(), 2000);
    ZVectorKernels::Biquad(&f.bandPass[1], &s[7], expected.data(), expected.data(), 2000);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], expected[i], 1e-5) << i;
}

TEST_F(ZSideChainFilterProcessTest, TheThreePhaseEnvelopeHasLittleRipple)
{
    ZSideChainFilter f;
    f.threePhaseFiltering = true;
    f.UpdateFilters(44100.0);
    ZSideChainChannel state;
    const Signal sine = Sine(44100, 1000.0, 44100.0);
    const Signal out = Filter(f, state, sine);
    // The first 4410 samples, 0.1 s at 44100 Hz, are left out while the filters settle. From there
    // on the lowest and highest values must both lie between 0.84 and 0.935, so the output is a
    // nearly flat envelope and no longer a sine.
    const auto [low, high] = std::minmax_element(out.begin() + 4410, out.end());
    EXPECT_GT(*low, 0.84f);
    EXPECT_LT(*high, 0.935f);

    // Listening skips the stage: the audio comes through.
    ZSideChainChannel fresh;
    EXPECT_EQ(Filter(f, fresh, sine, false), sine);
}

TEST_F(ZSideChainFilterProcessTest, SerialEqualiserBandsRunOneAfterTheOther)
{
    ZSideChainFilter f;
    EnableBands(f, 3);
    f.UpdateFilters(kRate);
    f.UpdateEq();
    ASSERT_EQ(f.equalizer.sectionsInUse, 3);
    ZSideChainChannel state;
    // Creates the equaliser part of the channel state, so it must run before the first Process
    // with the equaliser on.
    f.PrepareState(state);
    const Signal in = Noise(1500, 4);
    const Signal out = Filter(f, state, in);
    Signal expected = in;
    for (int i = 0; i < 3; ++i)
    {
        // Each section starts with an empty history but reads the output of the section before it,
        // since expected is filtered in place. That chaining is what makes the reference serial.
        ZFilterSectionState s;
        ZVectorKernels::Biquad(&f.equalizer.sections[i].coefficients, &s, expected.data(), expected.data(), 1500);
    }
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], expected[i], 1e-5) << i;
}

TEST_F(ZSideChainFilterProcessTest, ParallelBandsAreAveragedOrSummed)
{
    for (int32_t mode : {1, 2})
    {
        ZSideChainFilter f;
        EnableBands(f, 2);
        f.equalizer.alternativeMode = true;
        f.equalizer.modeValue = mode;
        f.UpdateFilters(kRate);
        f.UpdateEq();
        ASSERT_EQ(f.equalizer.sectionsInUse, 2);
        ZSideChainChannel state;
        f.PrepareState(state);
        const Signal in = Noise(3000, 5);
        // In place, so that the sum is built aside.
        Signal out = in;
        f.Process(state, out.data(), out.data(), 3000, true);
        // Both copies start from the untouched input, so neither band sees the other's output.
        Signal a = in;
        Signal b = in;
        ZFilterSectionState sa;
        ZFilterSectionState sb;
        ZVectorKernels::Biquad(&f.equalizer.sections[0].coefficients, &sa, a.data(), a.data(), 3000);
        ZVectorKernels::Biquad(&f.equalizer.sections[1].coefficients, &sb, b.data(), b.data(), 3000);
        // Mode 1 averages and mode 2 sums. With band outputs of 0.4 and 0.2, mode 1 gives 0.3 and
        // mode 2 gives 0.6.
        const float scale = mode == 2 ? 1.0f : 0.5f;
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], (a[i] + b[i]) * scale, 1e-5) << "mode " << mode << " at " << i;
    }
}

TEST_F(ZSideChainFilterProcessTest, WithoutBandsOnlyTheCutCascadesRun)
{
    ZSideChainFilter f;
    EnableBands(f, 0);
    double logFrequency = std::log10(500.0);
    int32_t slope = 5;
    // The cut is handed over as pointers to the two locals, so these must stay alive for as long
    // as the equaliser may read them. Here they last until the end of the test.
    f.equalizer.highPassCut = {&logFrequency, &slope};
    f.UpdateFilters(kRate);
    f.UpdateEq();
    ASSERT_EQ(f.equalizer.sectionsInUse, 0);
    ASSERT_TRUE(f.equalizer.highPassActive);
    ZSideChainChannel state;
    f.PrepareState(state);
    const Signal in = Noise(2000, 6);
    const Signal out = Filter(f, state, in);
    Signal expected = in;
    ZFilterSectionState s[10] = {};
    ZVectorKernels::BiquadCascade(f.equalizer.highPass.records, s, f.equalizer.highPass.count, expected.data(),
                                  expected.data(), 2000, true);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], expected[i], 1e-5) << i;
}

TEST_F(ZSideChainFilterProcessTest, AChannelSwitchOfASectionFollowsTheChannelParity)
{
    ZSideChainFilter f;
    EnableBands(f, 1);
    // With left off, channel 0 skips the section and channel 1 still runs it. The equaliser is
    // called directly so that a channel other than 0 can be tested.
    f.equalizer.GetBand(0).left = false;
    f.UpdateFilters(kRate);
    f.UpdateEq();
    ASSERT_EQ(f.equalizer.sectionsInUse, 1);
    ZOversamplerChannel state;
    f.equalizer.PrepareState(state);
    const Signal in = Noise(500, 7);
    Signal out(500);
    // The side-chain filter uses channel 0: the section is off there.
    f.equalizer.Process(0, state, in.data(), out.data(), 500);
    EXPECT_EQ(out, in);
    f.equalizer.Process(1, state, in.data(), out.data(), 500);
    EXPECT_NE(out, in);
}

TEST_F(ZSideChainFilterProcessTest, BlockSplitsDoNotChangeTheResult)
{
    // Configures both filters identically, with gain and stages set after EnableBands has restored
    // the defaults. Only the block sizes then differ between the two runs.
    const auto make = [](ZSideChainFilter& f)
    {
        EnableBands(f, 4);
        f.psychoAcousticPrefilter = true;
        f.bandPassOn = true;
        f.highEdge = 12000.0;
        f.threePhaseFiltering = true;
        f.gain = 0.7;
        f.UpdateFilters(kRate);
        f.UpdateEq();
    };
    const Signal in = Noise(5000, 8);
    ZSideChainFilter whole;
    make(whole);
    ZSideChainChannel wholeState;
    whole.PrepareState(wholeState);
    const Signal reference = Filter(whole, wholeState, in);
    ZSideChainFilter split;
    make(split);
    ZSideChainChannel splitState;
    split.PrepareState(splitState);
    const Signal out =
        RunInBlocks(in, RandomSplit(5000, 2100, 9),
                    [&](const float* i, float* o, int32_t n) { split.Process(splitState, i, o, n, true); });
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], reference[i], 1e-6) << i;
}

TEST_F(ZSideChainFilterProcessTest, ProcessingAllocatesNothingAndTakesNoLock)
{
    ZSideChainFilter f;
    EnableBands(f, 6);
    f.equalizer.alternativeMode = true;
    f.equalizer.modeValue = 1;
    f.psychoAcousticPrefilter = true;
    f.loudnessPrefilter = true;
    f.threePhaseFiltering = true;
    f.UpdateFilters(kRate);
    f.UpdateEq();
    ZSideChainChannel state;
    f.PrepareState(state);
    Signal in = Noise(4096, 10);
    Signal out(4096);
    // This short block runs outside the probe, so the checks below cover a state that has already
    // processed audio.
    f.Process(state, in.data(), out.data(), 32, true);
    EXPECT_REALTIME_SAFE(f.Process(state, in.data(), out.data(), 4096, true));
    EXPECT_REALTIME_SAFE(f.Process(state, in.data(), in.data(), 4096, true));
}
