/*
 * Checks the level detector, which replaces blocks of power in place by an envelope, from its
 * measure (peak, RMS, hold) through its attack and release curves to the banks that step several
 * channels together. Process does measure and follow in one call; Measure or MeasureLanes, then
 * Follow or FollowAtLevel, does the same in two, with the levels handed on in the sample buffer
 * itself. Settings and coefficients sit in the detector and running state in the channel, so one
 * detector can serve several channels, and a channel goes through ResetChannel and then
 * BindChannel once Setup is done. The earlier tests compare results with closed forms or known
 * values; the later ones compare two routes to the same envelope, bit for bit where both do the
 * same arithmetic and within a stated rounding where they do not.
 */
#include "library/dsp/dynamics/ZLevelDetector.h"

#include "library/kernels/ZDetectorKernels.h"
#include "library/kernels/ZKernelDispatch.h"
#include "platform/signal/ZSignal.h"
#include "tests/dsp/ZDspTestSupport.h"
#include "tests/dsp/dynamics/ZDynamicsTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

using namespace dsptest;
using namespace dyntest;

namespace
{
class ZLevelDetectorTest : public DspTest
{
};

// At this rate the times used below are easy to turn into samples: 1 ms is 48 samples, an attack
// of 0.01 s is 480 and a release of 0.05 s is 2400.
constexpr double kRate = 48000.0;

// One detector with one channel, ready to run. Binding stores the address of the detector in the
// channel, so a Bound has to stay where it was built: the channel of a copy would still name the
// detector of the original.
struct Bound
{
    ZLevelDetector detector;
    ZDetectorChannel channel;

    explicit Bound(const ZDetectorSettings& s)
    {
        // The order matters. Setup derives the coefficients, ResetChannel zeroes the state and the
        // coefficients of the channel, and BindChannel copies the detector's coefficients into it.
        // Reset after bind would leave coefficients of 0, so that the envelope would jump to each
        // level at once.
        detector.Setup(s);
        detector.ResetChannel(channel);
        detector.BindChannel(channel);
    }

    // Takes the signal by value, so the caller's copy stays as it was and can serve as input to
    // another detector. The channel keeps its state, so a second Run continues from the envelope,
    // hold and mean that the first one left.
    std::vector<float> Run(std::vector<float> power) { return Detect(detector, channel, std::move(power)); }
};

// Signals of detector input: power, that is squared amplitude.
std::vector<float> Constant(size_t n, float power) { return std::vector<float>(n, power); }

// Noise under a slow swell, then squared to give power. The squaring makes each value zero or
// positive, which the square root in the measure needs.
std::vector<float> Bursts(size_t n, uint32_t seed)
{
    std::vector<float> v = Noise(n, seed);
    for (size_t i = 0; i < n; ++i)
    {
        // The swell runs between 0 and 1 with a period of 2 pi / 0.002, about 3142 samples, and
        // starts at 0.5. A signal of 3000 samples therefore holds a long rise and a long fall, so
        // both attack and release get work.
        const double envelope = 0.5 + 0.5 * std::sin(double(i) * 0.002);
        v[i] = float(envelope * envelope * v[i] * v[i]);
    }
    return v;
}

// A detector set up with s and a channel reset and bound to it, both kept at the back of the caller's lists.
void AddBoundDetector(std::vector<std::unique_ptr<ZLevelDetector>>& detectors,
                      std::vector<std::unique_ptr<ZDetectorChannel>>& channels, const ZDetectorSettings& s)
{
    // Detector and channel are held by pointer because the channel keeps the detector's address
    // and the lanes of the tests keep both. When the lists grow, only the pointers move and those
    // addresses stay valid.
    detectors.push_back(std::make_unique<ZLevelDetector>());
    detectors.back()->Setup(s);
    channels.push_back(std::make_unique<ZDetectorChannel>());
    detectors.back()->ResetChannel(*channels.back());
    detectors.back()->BindChannel(*channels.back());
}
}

// The attack is 0.01 s or 480 samples, so c = exp(-1 / 480) and c^480 = e^-1. Output 479 is the
// 480th step and should be 0.632 on the linear curve, 0.400 on the square root, 0.795 on the
// square and about 3.0e-6 on the logarithm.
TEST_F(ZLevelDetectorTest, AttackCurvesFollowTheAttackTime)
{
    // A step from silence to level 1 for attack-time samples, the envelope against each curve's closed form
    // (c^n = e^-1 after the attack time).
    const double e1 = std::exp(-1.0);
    // Silence has no finite logarithm, so the logarithmic curve starts from ln 1e-15 = -34.54 and
    // moves towards 0. After one attack time e^-1 of that distance is left: -12.71, whose
    // exponential is about 3.0e-6.
    const double lnFloor = std::log(1e-15);
    struct Case
    {
        int32_t mode;
        double expected;
    };
    for (const Case& c : {Case{3, 1.0 - e1},  // linear one-pole
                          Case{1, (1.0 - e1) * (1.0 - e1)},  // one-pole on the square root
                          Case{4, std::sqrt(1.0 - e1)},  // one-pole on the square
                          Case{0, std::exp(e1 * lnFloor)}})  // one-pole on the logarithm
    {
        ZDetectorSettings s;
        s.sampleRate = kRate;
        s.attack = 0.01;
        s.attackMode = c.mode;
        Bound b(s);
        const std::vector<float> out = b.Run(Constant(480, 1.0f));
        // The relative part of the tolerance serves the first three curves. For the logarithmic
        // one, whose value is only 3.0e-6, the absolute 1e-7 decides.
        EXPECT_NEAR(out[479], c.expected, 2e-4 * c.expected + 1e-7) << ZDetectorSettings::CurveName(c.mode);
        EXPECT_LT(out[100], out[479]);
    }
}

// The mirror of the attack test: from an envelope of 1 into silence for 2400 samples, one release
// time. The expected values are 0.368 linear, 0.607 on the square, 0.135 on the square root and
// about 3.3e-10 on the logarithm. The mode numbers differ from those of attack: the linear curve
// is 3 for attack but 1 for release.
TEST_F(ZLevelDetectorTest, ReleaseCurvesFollowTheReleaseTime)
{
    const double e1 = std::exp(-1.0);
    const double lnFloor = std::log(double(1e-15f));
    struct Case
    {
        int32_t mode;
        double expected;
    };
    for (const Case& c : {Case{1, e1},  // linear one-pole
                          Case{0, std::sqrt(e1)},  // one-pole on the square
                          Case{2, e1 * e1},  // one-pole on the square root
                          Case{3, std::exp((1.0 - e1) * lnFloor)}})  // one-pole on the logarithm
    {
        ZDetectorSettings s;
        s.sampleRate = kRate;
        s.attack = 0.0;
        s.release = 0.05;
        s.releaseMode = c.mode;
        Bound b(s);
        // With an attack of 0 these ten samples bring the envelope to 1. The check that follows is
        // an ASSERT because the closed forms hold only for a release that starts there. The next
        // Run carries on from the same channel state.
        b.Run(Constant(10, 1.0f));
        ASSERT_NEAR(b.channel.envelope, 1.0, 1e-9);
        const std::vector<float> out = b.Run(Constant(2400, 0.0f));
        // A purely relative tolerance, since the logarithmic curve ends near 3.3e-10, where an
        // absolute one would accept nearly anything.
        EXPECT_NEAR(out[2399], c.expected, 2e-3 * c.expected) << ZDetectorSettings::CurveName(c.mode);
    }
}

// Takes the same index for attack and release and goes through the whole range of curves, the two
// custom ones with their untouched shapes included. The curves without a simple closed form are
// thus at least held to the right direction and the right end value.
TEST_F(ZLevelDetectorTest, TheRemainingCurvesMoveMonotonicallyToTheTarget)
{
    for (int32_t mode = 0; mode < ZDetectorSettings::kCurveCount; ++mode)
    {
        ZDetectorSettings s;
        s.sampleRate = kRate;
        s.attack = 0.005;
        s.release = 0.02;
        s.attackMode = mode;
        s.releaseMode = mode;
        Bound b(s);
        // A power of 0.81 is a level of 0.9. The 4800 loud samples last 20 attack times (240
        // samples each), and the 9600 zeros that resize appends last 10 release times (960 each),
        // long enough to settle near 0.9 and then below 0.01.
        std::vector<float> power = Constant(4800, 0.81f);
        power.resize(14400, 0.0f);
        const std::vector<float> out = b.Run(power);
        for (size_t i = 1; i < 4800; ++i)
            ASSERT_GE(out[i], out[i - 1]) << ZDetectorSettings::CurveName(mode) << " at " << i;
        EXPECT_NEAR(out[4799], 0.9, 1e-3) << ZDetectorSettings::CurveName(mode);
        // The comparison starts at 4801, so the pair across the edge at 4800 is left to neither
        // loop. From there the envelope may stand still but not rise.
        for (size_t i = 4801; i < out.size(); ++i)
            ASSERT_LE(out[i], out[i - 1]) << ZDetectorSettings::CurveName(mode) << " at " << i;
        EXPECT_LT(out.back(), 0.01) << ZDetectorSettings::CurveName(mode);
    }
}

TEST_F(ZLevelDetectorTest, ZeroTimesRespondAtOnce)
{
    Bound b(InstantSettings());
    // With coefficients of 0 the envelope is the square root of each input: 0.25 gives 0.5 and
    // 0.04 gives 0.2. Nothing of the 1.0 remains in the sample after it, and the exact comparison
    // shows that no residue is left.
    const std::vector<float> out = b.Run({0.25f, 1.0f, 0.0f, 0.04f});
    EXPECT_EQ(out, (std::vector<float>{0.5f, 1.0f, 0.0f, 0.2f}));
    EXPECT_EQ(b.channel.blockPeak, 1.0);
}

// A hold of 4 samples is a running maximum over 5 values, the current one and the four before it.
// The spike at index 2 therefore fills outputs 2 to 6. The power of 0.25 at index 4, level 0.5,
// lasts until index 8 and shows only at 7 and 8, once the spike has left the window.
TEST_F(ZLevelDetectorTest, TheTrueHoldKeepsASpikeForHoldPlusOneSamples)
{
    ZDetectorSettings s = InstantSettings();
    s.trueHold = true;
    s.peakHold = 4.0 / kRate;
    Bound b(s);
    ASSERT_TRUE(b.detector.IsTrueHoldActive());
    std::vector<float> power(12, 0.0f);
    power[2] = 1.0f;
    power[4] = 0.25f;
    const std::vector<float> out = b.Run(power);
    const std::vector<float> expected = {0, 0, 1, 1, 1, 1, 1, 0.5f, 0.5f, 0, 0, 0};
    EXPECT_EQ(out, expected);

    // A constant comes through once the window has filled.
    const std::vector<float> steady = b.Run(Constant(20, 0.09f));
    EXPECT_NEAR(steady.back(), 0.3f, 1e-7);
}

// A hold of a single sample does not use the window although trueHold is set. It decays instead,
// and the decay acts on the power before the square root: power e^-1 after one sample gives a
// level of 0.607, and e^-2 after two gives 0.368.
TEST_F(ZLevelDetectorTest, AHoldOfOneSampleIsExponential)
{
    ZDetectorSettings s = InstantSettings();
    s.trueHold = true;
    s.peakHold = 1.0 / kRate;
    Bound one(s);
    EXPECT_FALSE(one.detector.IsTrueHoldActive());
    const std::vector<float> out = one.Run({1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(out[1], std::sqrt(std::exp(-1.0)), 1e-6);
    EXPECT_NEAR(out[2], std::exp(-1.0), 1e-6);

    // Without any hold the level drops to 0 with the input, so the decay above comes from the hold
    // and not from the release, which is 0 in both runs.
    s.peakHold = 0.0;
    Bound none(s);
    EXPECT_EQ(none.Run({1.0f, 0.0f}), (std::vector<float>{1.0f, 0.0f}));
}

// Both kinds of mean are taken over power and followed by the square root. The times of attack,
// release and hold are instant or off, so the outputs show the mean alone.
TEST_F(ZLevelDetectorTest, RMSMeasuresAWindowOrAnExponentialMean)
{
    ZDetectorSettings s = InstantSettings();
    s.rmsLength = 16.0 / kRate;
    Bound window(s);
    std::vector<float> square(64);
    // Four zeros and four ones in turn. The window of 16 samples spans exactly two periods, so the
    // mean is 0.5 wherever the window stands, and the level is 0.7071.
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 4) % 2 ? 1.0f : 0.0f;
    const std::vector<float> out = window.Run(square);
    EXPECT_NEAR(out[63], std::sqrt(0.5), 1e-6);

    // The exponential mean of length 16 has the coefficient exp(-1 / 16). After 16 ones it reaches
    // 1 - e^-1 = 0.632 in power, which is a level of 0.795.
    s.trueRMS = false;
    Bound exponential(s);
    const std::vector<float> rising = exponential.Run(Constant(16, 1.0f));
    EXPECT_NEAR(rising[15], std::sqrt(1.0 - std::exp(-1.0)), 1e-5);
}

// The automatic modes keep their own release time in samples in the channel and change it once
// every 16 samples. This cadence counts samples across calls, not calls, which the two blocks of 8
// show.
TEST_F(ZLevelDetectorTest, AutomaticFastMovesTheReleaseTimeBySteps)
{
    ZDetectorSettings s = InstantSettings();
    s.release = 1.0;
    s.releaseTimeMode = int32_t(ZReleaseTimeMode::AutomaticFast);
    Bound b(s);
    b.Run(Constant(320, 0.25f));  // level 0.5, above the threshold 0.3
    // 320 samples are 20 steps of 1.6, hence 32. The next 8 samples complete no step and leave the
    // value alone; 8 more complete the 21st step and give 33.6, from which the coefficient is
    // derived anew.
    EXPECT_NEAR(b.channel.autoReleaseSamples, 32.0, 1e-9);
    b.Run(Constant(8, 0.25f));
    EXPECT_NEAR(b.channel.autoReleaseSamples, 32.0, 1e-9);
    b.Run(Constant(8, 0.25f));
    EXPECT_NEAR(b.channel.autoReleaseSamples, 33.6, 1e-9);
    EXPECT_NEAR(b.channel.releaseCoefficient, std::exp(-1.0 / 33.6), 1e-12);

    s.releaseTimeMode = int32_t(ZReleaseTimeMode::Automatic);
    Bound proportional(s);
    proportional.Run(Constant(160, 0.25f));
    // The proportional mode weighs each step by the excess over the threshold. The level of 0.5
    // lies 0.2 above 0.3, so 10 steps in 160 samples give 10 * 1.6 * 0.2 = 3.2, where the fast
    // mode would reach 16.
    EXPECT_NEAR(proportional.channel.autoReleaseSamples, 10 * 1.6 * 0.2, 1e-9);
}

// Only the coefficient is checked, as exp(-1 / samples) of the expected time. A level of 1 gives
// the full release in the linear modes and the minimum in the opto mode; a level of 0.2, under the
// threshold, gives the reverse.
TEST_F(ZLevelDetectorTest, TheLinearAndOptoModesSetTheReleaseTimeByLevel)
{
    // Release 0.1 s, minimum release 0.01 s, threshold 0.3; after 16 samples at a level the coefficient is
    // that of the release time the mode gives.
    struct Case
    {
        ZReleaseTimeMode mode;
        float power;
        double seconds;
    };
    // The third Linear2 case lies between the ends: a power of 0.4225 is a level of 0.65, half way
    // from 0.3 to 1, so the release is 0.01 + 0.09 * 0.5 = 0.055 s or 2640 samples.
    for (const Case& c : {Case{ZReleaseTimeMode::Linear1, 1.0f, 0.1}, Case{ZReleaseTimeMode::Linear1, 0.04f, 0.01},
                          Case{ZReleaseTimeMode::Linear2, 1.0f, 0.1}, Case{ZReleaseTimeMode::Linear2, 0.04f, 0.01},
                          Case{ZReleaseTimeMode::Linear2, 0.4225f, 0.01 + 0.09 * 0.35 / 0.7},
                          Case{ZReleaseTimeMode::Opto, 1.0f, 0.01}, Case{ZReleaseTimeMode::Opto, 0.04f, 0.1}})
    {
        ZDetectorSettings s = InstantSettings();
        s.release = 0.1;
        s.releaseMin = 0.01;
        s.releaseTimeMode = int32_t(c.mode);
        Bound b(s);
        b.Run(Constant(16, c.power));
        EXPECT_NEAR(b.channel.releaseCoefficient, std::exp(-1.0 / (c.seconds * kRate)), 1e-9)
            << int32_t(c.mode) << " at " << c.power;
    }
}

// A level bound is either the limit at 1 or the floor, not both. The input power of 4 is a level
// of 2, which lies above the limit, and the 0 that follows lies below the floor, so each run shows
// which bound is at work.
TEST_F(ZLevelDetectorTest, AFloorAboveItsMinimumReplacesTheLimit)
{
    ZDetectorSettings s = InstantSettings();
    s.limitLevel = true;
    Bound limited(s);
    EXPECT_EQ(limited.Run({4.0f, 0.0f}), (std::vector<float>{1.0f, 0.0f}));

    // limitLevel is still set here. With a floor of 0.1 the level of 2 nevertheless passes
    // unlimited, and the 0 is raised to 0.1.
    s.levelFloor = 0.1;
    Bound floored(s);
    EXPECT_EQ(floored.Run({4.0f, 0.0f}), (std::vector<float>{2.0f, 0.1f}));

    // A floor this small does not count as one: the 0 stays 0 and the limit to 1 applies again.
    s.levelFloor = 1e-5;
    Bound tiny(s);
    EXPECT_EQ(tiny.Run({4.0f, 0.0f}), (std::vector<float>{1.0f, 0.0f}));
}

// An untouched custom shape leaves the step of the follower as it is, so the custom curve has to
// match the linear one-pole on a signal with many turns. The linear curve is index 3 for attack
// and 1 for release.
TEST_F(ZLevelDetectorTest, TheDefaultCustomShapesBehaveAsTheLinearOnePole)
{
    ZDetectorSettings s;
    s.sampleRate = kRate;
    s.attack = 0.002;
    s.release = 0.01;
    s.attackMode = 3;
    s.releaseMode = 1;
    Bound linear(s);
    s.attackMode = int32_t(ZDetectorCurve::Custom);
    s.releaseMode = int32_t(ZDetectorCurve::Custom);
    Bound custom(s);
    const std::vector<float> power = Bursts(4000, 3);
    const std::vector<float> a = linear.Run(power);
    const std::vector<float> b = custom.Run(power);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 1e-5 * a[i] + 1e-9) << i;
}

TEST_F(ZLevelDetectorTest, ACustomShapeScalesTheStep)
{
    // A shape of 0 stops the follower; a shape of 2 makes it four times as fast.
    ZDetectorSettings s;
    s.sampleRate = kRate;
    s.attack = 0.01;
    s.attackMode = int32_t(ZDetectorCurve::Custom);
    // The shape is in place before Setup and the channel is reset and bound after it, the same
    // order that the fast detector below goes through.
    ZLevelDetector frozen;
    frozen.attackShape.SetLine(0.0, 0.0);
    frozen.Setup(s);
    ZDetectorChannel ch;
    frozen.ResetChannel(ch);
    frozen.BindChannel(ch);
    std::vector<float> power = Constant(100, 1.0f);
    frozen.Process(ch, power.data(), 100);
    EXPECT_LT(power[99], 1e-6);

    ZLevelDetector fast;
    fast.attackShape.SetLine(2.0, 2.0);
    fast.Setup(s);
    // The channel was bound to the frozen detector. Reset clears its envelope and bind gives it
    // the address and the coefficients of the fast one, so nothing of the first run takes part in
    // the second.
    fast.ResetChannel(ch);
    fast.BindChannel(ch);
    power = Constant(120, 1.0f);
    fast.Process(ch, power.data(), 120);
    // 120 samples are a quarter of the 480 of the attack. Four times the step 1 - exp(-1 / 480),
    // taken 120 times, reaches 0.6333, against 0.6321 for the ideal e^-1 form; the tolerance of
    // 2e-3 covers that difference.
    EXPECT_NEAR(power[119], 1.0 - std::exp(-1.0), 2e-3);
}

TEST_F(ZLevelDetectorTest, CustomCurveLookupsStayInsideTheCurve)
{
    // Infinite and undefined differences look past every segment end; the lookup stops at the last segment.
    ZDetectorSettings s;
    s.sampleRate = kRate;
    s.attackMode = int32_t(ZDetectorCurve::Custom);
    s.releaseMode = int32_t(ZDetectorCurve::CustomLog);
    ZLevelDetector d;
    // The added point gives the attack shape one more segment, so the search for a segment has
    // several ends to run past. The points are sorted before the detector is set up.
    d.attackShape.AddPoint(0.5, 2.0);
    d.attackShape.SortPoints();
    d.Setup(s);
    ZDetectorChannel ch;
    d.ResetChannel(ch);
    d.BindChannel(ch);
    // The order of the values matters: a finite start, a jump to infinity, a fall from it, an
    // undefined level and a finite one again. Infinity minus 0 is infinite and infinity minus
    // itself is undefined, so attack and release lookups both meet such arguments.
    std::vector<float> power = {1.0f, std::numeric_limits<float>::infinity(), 0.0f, std::nanf(""), 0.5f};
    d.Process(ch, power.data(), int32_t(power.size()));
    // Only the first value is compared, since it comes before the infinity. For the rest the test
    // asks no more than that Process returns.
    EXPECT_GT(power[0], 0.0f);
}

// Curve indices run from 0 to 7 and release-time modes from 0 to 5. Values beyond an end go to
// that end (99 to 7, -4 to 0, 17 to 5) and do not fall back to a default. The run afterwards shows
// that the clamped modes can be processed.
TEST_F(ZLevelDetectorTest, ModesOutOfRangeAreClamped)
{
    ZDetectorSettings s;
    s.sampleRate = kRate;
    s.attackMode = 99;
    s.releaseMode = -4;
    s.releaseTimeMode = 17;
    ZLevelDetector d;
    d.Setup(s);
    EXPECT_EQ(d.GetAttackMode(), 7);
    EXPECT_EQ(d.GetReleaseMode(), 0);
    EXPECT_EQ(d.GetReleaseTimeMode(), 5);
    ZDetectorChannel ch;
    d.ResetChannel(ch);
    d.BindChannel(ch);
    std::vector<float> power = Bursts(3000, 9);
    d.Process(ch, power.data(), 3000);
    for (float v : power)
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(ZLevelDetectorTest, NegativeOrMissingTimesRespondAtOnce)
{
    // A negative time put straight into exp(-1 / (t * rate)) would give a coefficient above 1: for
    // -0.01 s it is exp(1 / 480) = 1.0021, and differences would grow with each step. An undefined
    // time fails every ordered comparison. Both have to end as a coefficient of 0.
    for (double t : {-0.01, std::nan("")})
    {
        ZDetectorSettings s;
        s.sampleRate = kRate;
        s.attack = t;
        s.release = t;
        s.rmsLength = t;
        s.peakHold = t;
        s.trueRMS = false;
        Bound b(s);
        EXPECT_EQ(b.detector.GetAttackCoefficient(), 0.0);
        EXPECT_EQ(b.detector.GetManualReleaseCoefficient(), 0.0);
        EXPECT_TRUE(b.detector.IsRMSOff());
        EXPECT_EQ(b.detector.GetHoldSamples(), 0);
        // With each time off, the envelope is the plain level of the input, so it stays finite and
        // within 1. A growing recursion would show up within these 2000 samples.
        const std::vector<float> out = b.Run(Bursts(2000, 12));
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v)) << t;
        EXPECT_LE(*std::max_element(out.begin(), out.end()), 1.0f);
    }
}

// At 48 kHz the attack of 0.002 s is 96 samples, the release of 0.05 s is 2400 and the RMS length
// of 0.001 s is 48. The hold of 0.0001 s comes to 4.8 samples and becomes the whole number 5.
TEST_F(ZLevelDetectorTest, SetupDerivesCoefficientsAndCounts)
{
    ZDetectorSettings s;
    s.sampleRate = kRate;
    s.attack = 0.002;
    s.release = 0.05;
    s.peakHold = 0.0001;
    s.rmsLength = 0.001;
    ZLevelDetector d;
    d.Setup(s);
    EXPECT_DOUBLE_EQ(d.GetAttackCoefficient(), std::exp(-1.0 / 96.0));
    EXPECT_DOUBLE_EQ(d.GetManualReleaseCoefficient(), std::exp(-1.0 / 2400.0));
    EXPECT_EQ(d.GetHoldSamples(), 5);
    EXPECT_DOUBLE_EQ(d.GetRMSSamples(), 48.0);
    EXPECT_FALSE(d.IsRMSOff());

    // A rate of 0 makes each time zero samples long. The same detector is set up again, so the
    // zeros also show that Setup replaces the earlier coefficients rather than keeping them.
    s.sampleRate = 0.0;
    d.Setup(s);
    EXPECT_EQ(d.GetAttackCoefficient(), 0.0);
    EXPECT_EQ(d.GetManualReleaseCoefficient(), 0.0);
    EXPECT_TRUE(d.IsRMSOff());
}

TEST_F(ZLevelDetectorTest, ResetClearsAndBindRestoresTheCoefficients)
{
    ZDetectorSettings s;
    s.sampleRate = kRate;
    Bound b(s);
    b.Run(Bursts(500, 4));
    // Reset brings the channel to silence with a display level of -1, which no real level can be,
    // and clears its coefficients. Until BindChannel has run again the channel would therefore
    // follow without any attack or release time.
    b.detector.ResetChannel(b.channel);
    EXPECT_EQ(b.channel.envelope, 0.0);
    EXPECT_EQ(b.channel.displayLevel, -1.0);
    EXPECT_EQ(b.channel.attackCoefficient, 0.0);
    EXPECT_EQ(b.channel.releaseCoefficient, 0.0);
    EXPECT_EQ(b.detector.BindChannel(b.channel), 0);
    // The channel has its own copy of the coefficients because the release-time modes change the
    // release per channel. Binding starts that copy from the values the detector derived in Setup.
    EXPECT_EQ(b.channel.attackCoefficient, b.detector.GetAttackCoefficient());
    EXPECT_EQ(b.channel.releaseCoefficient, b.detector.GetManualReleaseCoefficient());
    EXPECT_EQ(b.channel.detector, &b.detector);
}

// State that belongs to the signal, such as the mean, the hold window and the 16-sample cadence of
// the adaptive release, has to run on across calls. A restart at a block boundary would show in
// the one-sample blocks at the latest.
TEST_F(ZLevelDetectorTest, BlockSplitsDoNotChangeTheEnvelope)
{
    struct Case
    {
        int32_t attackMode, releaseMode, releaseTimeMode;
        double rmsLength;
        bool trueRMS;
        double peakHold;
        bool trueHold;
    };
    // The rows mix the curves with the release-time modes and with moving or exponential RMS and
    // both kinds of hold. The last row has windows of 1920 samples for the RMS and 1440 for the
    // hold, longer than many of the blocks.
    const Case cases[] = {
        {3, 3, 0, 0.0, true, 0.0, false},      {0, 4, 1, 0.002, true, 0.0, false},
        {2, 5, 2, 0.002, false, 0.0, false},   {5, 2, 3, 0.0, true, 0.001, true},
        {4, 0, 4, 0.001, true, 0.0005, false}, {6, 7, 5, 0.003, false, 0.0002, false},
        {7, 6, 2, 0.04, true, 0.03, true},
    };
    const std::vector<float> power = Bursts(6000, 11);
    for (const Case& c : cases)
    {
        ZDetectorSettings s;
        s.sampleRate = kRate;
        s.attack = 0.001;
        s.release = 0.02;
        s.releaseMin = 0.002;
        s.attackMode = c.attackMode;
        s.releaseMode = c.releaseMode;
        s.releaseTimeMode = c.releaseTimeMode;
        s.rmsLength = c.rmsLength;
        s.trueRMS = c.trueRMS;
        s.peakHold = c.peakHold;
        s.trueHold = c.trueHold;
        Bound whole(s);
        const std::vector<float> reference = whole.Run(power);
        for (uint32_t seed : {1u, 2u})
        {
            // Each split starts from a fresh detector and channel. The first seed cuts the 6000
            // samples at random, the other choice feeds them one by one.
            Bound split(s);
            const std::vector<float> out =
                RunInBlocks(power, seed == 1 ? RandomSplit(6000, 1500, seed) : std::vector<int32_t>(6000, 1),
                            [&](const float* in, float* o, int32_t n)
                            {
                                // Process works in place, so the input is copied into the output
                                // block first and the shared power signal stays intact for the
                                // next split.
                                std::copy(in, in + n, o);
                                split.detector.Process(split.channel, o, n);
                            });
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_NEAR(out[i], reference[i], 1e-5 * reference[i] + 1e-7)
                    << "modes " << c.attackMode << "/" << c.releaseMode << "/" << c.releaseTimeMode << " at " << i;
        }
    }
}

TEST_F(ZLevelDetectorTest, ProcessingAllocatesNothingAndTakesNoLock)
{
    // The lane-by-lane follower (custom curves, adaptive release) and the vector one (built-in curves).
    struct Case
    {
        int32_t attackMode, releaseMode, releaseTimeMode;
    };
    for (const Case& c : {Case{int32_t(ZDetectorCurve::CustomLog), 3, int32_t(ZReleaseTimeMode::Automatic)},
                          Case{int32_t(ZDetectorCurve::Fast), int32_t(ZDetectorCurve::Extreme), 0},
                          Case{int32_t(ZDetectorCurve::Medium), int32_t(ZDetectorCurve::Slowest), 0}})
    {
        ZDetectorSettings s;
        s.sampleRate = kRate;
        s.rmsLength = 0.01;
        s.peakHold = 0.005;
        s.attackMode = c.attackMode;
        s.releaseMode = c.releaseMode;
        s.releaseTimeMode = c.releaseTimeMode;
        Bound b(s);
        // A lane needs a channel of its own, since the lanes advance their states side by side;
        // two lanes on one channel would step the same envelope twice.
        Bound other(s);
        std::vector<float> power = Bursts(4096, 5);
        std::vector<float> second = Bursts(4096, 6);
        // A short block runs outside the probe first, so the probed calls meet a detector that has
        // already processed. The values themselves do not matter here, only what the calls do
        // while they run.
        b.detector.Process(b.channel, power.data(), 64);
        EXPECT_REALTIME_SAFE(b.detector.Process(b.channel, power.data(), 4096));
        // Lanes stepped together.
        const ZFollowerLane lanes[] = {{&b.detector, &b.channel, power.data()},
                                       {&other.detector, &other.channel, second.data()}};
        // The two halves of Process in their order: MeasureLanes turns the buffers into levels and
        // Follow then turns the same buffers into envelopes.
        EXPECT_REALTIME_SAFE(ZLevelDetector::MeasureLanes(lanes, 2, 4096));
        EXPECT_REALTIME_SAFE(ZLevelDetector::Follow(lanes, 2, 4096));
    }
}

TEST_F(ZLevelDetectorTest, StoreWritesOnlyWhatDiffersFromItsDefaults)
{
    // SetDefaults switches the true hold on, while a missing key stands for off. That single
    // difference is why a record with default values still writes one attribute.
    ZDetectorSettings s;
    s.SetDefaults();
    EXPECT_TRUE(s.trueHold);
    ZXMLNode node(ZString("Detector"));
    s.Store(Saving(node));
    // The stored default of the true hold is off, so a fresh record writes it.
    EXPECT_EQ(node.GetAttributeCount(), 1);
    EXPECT_TRUE(BoolOf(node, "TrueHold"));

    s.attack = 0.02;
    s.attackMode = 6;
    s.releaseTimeMode = 2;
    s.trueRMS = false;
    ZXMLNode changed(ZString("Detector"));
    s.Store(Saving(changed));
    EXPECT_EQ(NumberOf(changed, "Attack"), 0.02);
    // Modes are written by name, not by number, so index 6 appears as Custom. ReleaseMode was not
    // touched and stays out of the node.
    EXPECT_EQ(Text(changed, "AttackMode"), "Custom");
    EXPECT_EQ(Text(changed, "ReleaseTimeMode"), "Automatic fast");
    EXPECT_FALSE(Has(changed, "ReleaseMode"));

    // Loading takes the written keys and fills the others with their stored defaults. The true
    // hold comes back on because saving wrote it, not because a fresh record has it.
    ZDetectorSettings loaded;
    loaded.Store(Loading(changed));
    EXPECT_EQ(loaded.attack, 0.02);
    EXPECT_EQ(loaded.attackMode, 6);
    EXPECT_EQ(loaded.releaseTimeMode, 2);
    EXPECT_FALSE(loaded.trueRMS);
    EXPECT_TRUE(loaded.trueHold);
}

TEST_F(ZLevelDetectorTest, LoadingReadsModeNamesWithoutRegardToCase)
{
    ZXMLNode node(ZString("Detector"));
    Set(node, "AttackMode", ZVariant(ZString("custom (LOGARITHMIC)")));
    Set(node, "ReleaseMode", ZVariant(ZString("no such speed")));
    Set(node, "ReleaseTimeMode", ZVariant(ZString("opto")));
    ZDetectorSettings s;
    // Set to 0 beforehand so that the expected 3 can only come from the load: a name that matches
    // no curve gives the default release curve and does not leave the old value in place.
    s.releaseMode = 0;
    s.Store(Loading(node));
    EXPECT_EQ(s.attackMode, 7);
    EXPECT_EQ(s.releaseMode, 3);
    EXPECT_EQ(s.releaseTimeMode, 5);
    // Without the key the true hold loads off.
    EXPECT_FALSE(s.trueHold);

    ZXMLNode unknown(ZString("Detector"));
    Set(unknown, "ReleaseTimeMode", ZVariant(ZString("")));
    // The record still holds release-time mode 5 from the load before, so the 0 shows that this
    // load has replaced it. The missing Attack key gives 0.001.
    s.Store(Loading(unknown));
    EXPECT_EQ(s.releaseTimeMode, 0);
    EXPECT_EQ(s.attack, 0.001);
}

// A window of length n returns the largest of the last n values pushed, and lengths below 1 count
// as 1. The second argument of SetLength asks for the window to be emptied even if its length
// stays the same.
TEST_F(ZLevelDetectorTest, ThePeakHoldWindowGrowsAndShrinksItsStorage)
{
    ZPeakHoldWindow w;
    EXPECT_EQ(w.GetLength(), 1);
    w.SetLength(5, false);
    EXPECT_EQ(w.GetLength(), 5);
    for (float v : {0.3f, 0.1f, 0.2f})
        w.Push(v);
    // 0.3 is the oldest of the four values pushed so far and still inside the window of 5, so it
    // wins over the 0 that goes in.
    EXPECT_EQ(w.Push(0.0f), 0.3f);
    w.SetLength(5, true);
    // After the clearing, 0.05 is alone in the window. Had the earlier values stayed, the result
    // would be 0.3.
    EXPECT_EQ(w.Push(0.05f), 0.05f);
    w.SetLength(0, false);
    EXPECT_EQ(w.GetLength(), 1);
    // At length 1 the value comes straight back, and the following 0.2 shows that 0.7 is forgotten
    // at once.
    EXPECT_EQ(w.Push(0.7f), 0.7f);
    EXPECT_EQ(w.Push(0.2f), 0.2f);
}

TEST_F(ZLevelDetectorTest, TheHoldWindowIsTheMaximumOfTheLastNValues)
{
    // Against a plain scan of the window, over seeded values of both signs with runs of equal values, pushed
    // one by one and in blocks of odd sizes, across a reset.
    for (int32_t length : {1, 2, 3, 5, 16, 97})
    {
        std::vector<float> in(3000);
        uint32_t seed = uint32_t(length) * 977u + 3u;
        for (size_t i = 0; i < in.size(); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            // The top eight bits give -1.28 to 1.27 in steps of 0.01. Where the two lowest bits
            // are 0 the value before is repeated, which happens for one value in four.
            const float v = float(int32_t(seed >> 24) - 128) * 0.01f;
            in[i] = (seed & 3u) == 0 && i > 0 ? in[i - 1] : v;
        }
        ZPeakHoldWindow window;
        window.SetLength(length, false);
        ZPeakHoldWindow blocks;
        blocks.SetLength(length, false);
        std::vector<float> out = in;
        size_t start = 0;  // the first value since the last reset
        // The block size starts at 1 and then grows by 3 at a time, wrapping after it passes 40,
        // so it stays between 3 and 43. Blocks thus end at ever different places inside the
        // windows of all six lengths.
        for (size_t done = 0, step = 1; done < in.size(); done += step, step = step % 41 + 3)
        {
            const size_t n = std::min(step, in.size() - done);
            // Runs once, at the first block boundary from 1500 on; start is 0 only until then. One
            // window is emptied by Reset and the other by SetLength with clearing, and both must
            // then forget the same values.
            if (done >= 1500 && start == 0)
            {
                window.Reset();
                blocks.SetLength(length, true);
                start = done;
            }
            blocks.Process(out.data() + done, int32_t(n));
            for (size_t i = done; i < done + n; ++i)
            {
                // The oldest value still in the window. For length 5 and i = 10 that is 6, so the
                // scan covers 6 to 10. The length stands on the left side of the comparison
                // because the indices are unsigned: for i = 2 the subtraction i + 1 - 5 would wrap
                // round to a huge number.
                const size_t first = i + 1 >= size_t(length) + start ? i + 1 - size_t(length) : start;
                const float want =
                    *std::max_element(in.begin() + std::ptrdiff_t(first), in.begin() + std::ptrdiff_t(i) + 1);
                ASSERT_EQ(window.Push(in[i]), want) << "length " << length << " at " << i;
                ASSERT_EQ(out[i], want) << "length " << length << " in blocks at " << i;
            }
        }
    }
}

// The hold window's segment method value by value, as the model of its results bit for bit.
struct HoldModel
{
    // One entry more than the window is long. The last one is never written and keeps the lowest
    // value, so the final position of a segment can read its right neighbour without a special
    // case.
    std::vector<float> values;
    int32_t pos = 0;
    // The maximum of the current segment so far. As it starts at -3.4e38, an input of minus
    // infinity at length 1 comes out as -3.4e38, and the real window has to do the same.
    float prefix = -3.4e38f;

    explicit HoldModel(int32_t n) : values(size_t(n) + 1, -3.4e38f) {}

    // The window straddles two segments of n values: the tail of the last one, held as maxima from
    // each place to its end, and the head of the current one, held in prefix. With n = 3, the
    // values 5, 1, 2 become 5, 2, 2; the next value 0 then gives max(2, 0) = 2, and the 5 has
    // dropped out.
    float Push(float t)
    {
        const int32_t n = int32_t(values.size()) - 1;
        values[size_t(pos)] = t;
        prefix = std::max(prefix, t);
        // The order of the arguments decides the bits. std::max returns its first argument unless
        // that one is smaller, so of +0 and -0 the older stays, a NaN from the last segment gets
        // through and a NaN just pushed does not.
        const float out = std::max(values[size_t(pos) + 1], prefix);
        if (++pos == n)
        {
            // Runs from the end to the front so that each entry meets a right neighbour that is
            // already finished. This happens once for n values, and the next segment then
            // overwrites the entries one by one as they leave the window.
            for (int32_t k = n - 2; k >= 0; --k)
                values[size_t(k)] = std::max(values[size_t(k)], values[size_t(k) + 1]);
            pos = 0;
            prefix = -3.4e38f;
        }
        return out;
    }
};

TEST_F(ZLevelDetectorTest, TheHoldWindowEqualsItsValueByValueModelBitForBit)
{
    // Runs of +0 and -0 (equal, yet the window keeps the earlier), infinities and, in some inputs, NaN: blocks
    // of any size give the bits of the value-by-value method.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const int32_t length : {1, 2, 3, 4, 5, 8, 17, 97, 128})
        for (const bool withNaN : {false, true})
        {
            std::vector<float> in(2500);
            uint32_t seed = uint32_t(length) * 131u + (withNaN ? 7u : 1u);
            for (float& v : in)
            {
                seed = seed * 1664525u + 1013904223u;
                // Four bits pick the kind of value: 5 of 16 are +0, 5 are -0, one is minus
                // infinity, one is NaN or plus infinity, and the remaining 4 are numbers from
                // -1.28 to 1.27. Ties between zeros of different sign are thus common.
                const uint32_t pick = seed >> 28;
                v = pick < 5     ? 0.0f
                    : pick < 10  ? -0.0f
                    : pick == 10 ? -inf
                    : pick == 11 ? (withNaN ? nan : inf)
                                 : float(int32_t(seed >> 20 & 0xff) - 128) * 0.01f;
            }
            HoldModel model(length);
            ZPeakHoldWindow window;
            window.SetLength(length, false);
            std::vector<float> out = in;
            // The sizes repeat as 1, 8, 57, 200. With lengths from 1 to 128 this gives blocks that
            // end inside a segment, blocks that fill it and blocks that span several.
            for (size_t done = 0, step = 1; done < in.size(); done += step, step = step * 7 % 200 + 1)
            {
                const size_t n = std::min(step, in.size() - done);
                window.Process(out.data() + done, int32_t(n));
                for (size_t i = done; i < done + n; ++i)
                {
                    const float want = model.Push(in[i]);
                    // Compares bytes because == would take +0 and -0 for equal and would never
                    // find a NaN equal to itself.
                    ASSERT_EQ(std::memcmp(&out[i], &want, sizeof want), 0)
                        << "length " << length << " at " << i << ": " << out[i] << " for " << want;
                }
            }
        }
}

TEST_F(ZLevelDetectorTest, LanesMeasuredTogetherEqualEachMeasuredAlone)
{
    // Every level measure (peaks, moving and exponential RMS, each with the true, the exponential and no hold),
    // more channels of some detectors among the lanes (more moving sums of one length than step together in
    // one group, in mixed order), over blocks of changing lengths: measuring the lanes together changes no
    // value of any lane.
    struct Measure
    {
        double rmsLength;
        bool trueRMS;
        double peakHold;
        bool trueHold;
    };
    // Rows 0 to 8 combine three level measures with three holds. The last row has an RMS length of
    // 24 samples against 48 in the others, so moving sums of two lengths appear among the lanes.
    const Measure measures[] = {{0.0, true, 0.0, true},        {0.001, true, 0.0, true},
                                {0.001, false, 0.0, true},     {0.0, true, 0.0005, true},
                                {0.001, true, 0.0005, true},   {0.001, false, 0.0005, true},
                                {0.0, true, 0.0005, false},    {0.001, true, 0.0005, false},
                                {0.001, false, 0.0005, false}, {0.0005, true, 0.0005, true}};
    constexpr int32_t kLanes = int32_t(std::size(measures));
    // The detectors of the lanes after the table's.
    const int32_t extraChannels[] = {0, 1, 9, 4, 4, 1, 9, 1, 7, 4, 1, 4, 9, 1, 4, 1, 2};
    constexpr int32_t kAllLanes = kLanes + int32_t(std::size(extraChannels));
    // The first ten lanes have a detector each; a later lane k uses the one named by entry k - 10.
    // Lane 12, for example, is a further channel of detector 9.
    const auto detectorOf = [&](int32_t k) { return size_t(k < kLanes ? k : extraChannels[k - kLanes]); };
    std::vector<std::unique_ptr<ZLevelDetector>> detectors;
    std::vector<std::unique_ptr<ZDetectorChannel>> together, alone;
    std::vector<std::vector<float>> inputs;
    for (int32_t k = 0; k < kAllLanes; ++k)
    {
        if (k < kLanes)
        {
            ZDetectorSettings s;
            s.sampleRate = kRate;
            s.rmsLength = measures[k].rmsLength;
            s.trueRMS = measures[k].trueRMS;
            s.peakHold = measures[k].peakHold;
            s.trueHold = measures[k].trueHold;
            detectors.push_back(std::make_unique<ZLevelDetector>());
            detectors.back()->Setup(s);
        }
        ZLevelDetector& d = *detectors[detectorOf(k)];
        // Each lane gets two channels in the same starting state on the same detector, one for the
        // bank and one to be measured alone.
        for (auto* list : {&together, &alone})
        {
            list->push_back(std::make_unique<ZDetectorChannel>());
            d.ResetChannel(*list->back());
            d.BindChannel(*list->back());
        }
        inputs.push_back(Bursts(3000, uint32_t(k) + 70u));
    }
    std::vector<std::vector<float>> bank = inputs, single = inputs;
    std::vector<ZFollowerLane> bound;
    for (int32_t done = 0, n = 5; done < 3000; done += n, n = n * 5 % 89 + 1)
    {
        // The clipping makes the last block end exactly at 3000. The loop header then adds the
        // clipped n, since done is advanced before the next size is worked out.
        n = std::min(n, 3000 - done);
        bound.clear();
        for (int32_t k = 0; k < kAllLanes; ++k)
        {
            ZLevelDetector& d = *detectors[detectorOf(k)];
            // The lanes are built anew for each block because their data pointers advance with it,
            // while detector and channel stay the same.
            bound.push_back(ZFollowerLane{&d, together[size_t(k)].get(), bank[size_t(k)].data() + done});
            d.Measure(*alone[size_t(k)], single[size_t(k)].data() + done, n);
        }
        ZLevelDetector::MeasureLanes(bound.data(), int32_t(bound.size()), n);
    }
    for (int32_t k = 0; k < kAllLanes; ++k)
    {
        for (size_t i = 0; i < 3000; ++i)
            ASSERT_EQ(std::memcmp(&bank[size_t(k)][i], &single[size_t(k)][i], sizeof(float)), 0)
                << "lane " << k << " at " << i;
        // Besides the samples, the level kept in the channel has to agree, as it outlives the
        // block.
        EXPECT_EQ(together[size_t(k)]->level, alone[size_t(k)]->level) << k;
    }
}

TEST_F(ZLevelDetectorTest, FollowersSteppedTogetherEqualEachRunAlone)
{
    // Lanes of different curves and release-time modes, two channels on one detector among them: stepping
    // them together changes no value of any lane.
    struct Lane
    {
        // Each lane has its own curves, release-time mode and level bound, so a bank of these
        // lanes cannot be stepped as one uniform group.
        int32_t attackMode, releaseMode, releaseTimeMode;
        double levelFloor;
        bool limitLevel;
    };
    const Lane lanes[] = {{3, 5, 0, 0.0, false}, {3, 3, 0, 0.0, false}, {0, 4, 1, 0.0, true},
                          {2, 5, 2, 0.0, false}, {5, 2, 3, 0.0, false}, {4, 0, 4, 0.3, false},
                          {6, 7, 5, 0.0, false}, {7, 6, 2, 0.0, false}, {1, 1, 0, 0.0, false}};
    constexpr int32_t kLanes = int32_t(std::size(lanes));
    std::vector<std::unique_ptr<ZLevelDetector>> detectors;
    std::vector<std::unique_ptr<ZDetectorChannel>> together, alone;
    std::vector<std::vector<float>> inputs;
    for (int32_t k = 0; k <= kLanes; ++k)
    {
        // The last lane is a second channel of the first detector.
        if (k < kLanes)
        {
            ZDetectorSettings s;
            s.sampleRate = kRate;
            // Attacks from 24 to 216 samples keep the lanes apart: if a coefficient or a state
            // went to the wrong lane, the envelopes would differ visibly.
            s.attack = 0.0005 * (k + 1);
            s.release = 0.01;
            s.releaseMin = 0.002;
            s.attackMode = lanes[k].attackMode;
            s.releaseMode = lanes[k].releaseMode;
            s.releaseTimeMode = lanes[k].releaseTimeMode;
            s.levelFloor = lanes[k].levelFloor;
            s.limitLevel = lanes[k].limitLevel;
            s.rmsLength = 0.001;
            s.peakHold = 0.0005;
            detectors.push_back(std::make_unique<ZLevelDetector>());
            detectors.back()->Setup(s);
        }
        ZLevelDetector& d = *detectors[size_t(k < kLanes ? k : 0)];
        for (auto* list : {&together, &alone})
        {
            list->push_back(std::make_unique<ZDetectorChannel>());
            d.ResetChannel(*list->back());
            d.BindChannel(*list->back());
        }
        inputs.push_back(Bursts(3000, uint32_t(k) + 40u));
    }
    std::vector<std::vector<float>> bank = inputs, single = inputs;
    std::vector<ZFollowerLane> bound;
    for (int32_t done = 0, n = 7; done < 3000; done += n, n = n * 3 % 97 + 1)
    {
        n = std::min(n, 3000 - done);
        bound.clear();
        for (int32_t k = 0; k <= kLanes; ++k)
        {
            ZLevelDetector& d = *detectors[size_t(k < kLanes ? k : 0)];
            float* b = bank[size_t(k)].data() + done;
            // The bank goes through Measure and then Follow while the lone channel goes through
            // Process. Equal results therefore also show that Process is no more than these two
            // steps in a row.
            d.Measure(*together[size_t(k)], b, n);
            bound.push_back(ZFollowerLane{&d, together[size_t(k)].get(), b});
            d.Process(*alone[size_t(k)], single[size_t(k)].data() + done, n);
        }
        ZLevelDetector::Follow(bound.data(), int32_t(bound.size()), n);
    }
    for (int32_t k = 0; k <= kLanes; ++k)
    {
        for (size_t i = 0; i < 3000; ++i)
            ASSERT_EQ(bank[size_t(k)][i], single[size_t(k)][i]) << "lane " << k << " at " << i;
        EXPECT_EQ(together[size_t(k)]->envelope, alone[size_t(k)]->envelope);
        // The adaptive modes rewrite the release coefficient as they go, so it is part of the
        // state that stepping together must leave the same.
        EXPECT_EQ(together[size_t(k)]->releaseCoefficient, alone[size_t(k)]->releaseCoefficient);
    }
}

TEST_F(ZLevelDetectorTest, LanesOfOneCurvePairSteppedTogetherEqualEachRunAlone)
{
    // The equaliser's curves (linear attack with the extreme or the log release) in banks of one to four groups
    // of a build and beyond a batch: every lane equals the same lane run alone in that build, and the steps
    // allocate nothing.
    struct Case
    {
        int32_t releaseMode;
        int32_t lanes;
    };
    // Pairs of release curve and number of lanes. Sizes such as 6, 11, 14 and 19 leave a group
    // partly filled for groups of four as well as of eight; 4, 8 and 16 fill groups of four
    // exactly.
    const Case cases[] = {{5, 1}, {5, 4}, {5, 6}, {5, 11}, {5, 16}, {5, 19}, {3, 3}, {3, 8}, {3, 14}};
    std::vector<int32_t> levels = {0};
    // Level 0, the base build, runs on any processor. The wider builds are added only where the
    // processor has the instructions; without that check their code could not be executed.
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
        levels.push_back(ZVectorKernels::kLevelAvx2);
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx512)
        levels.push_back(ZVectorKernels::kLevelAvx512);
    for (int32_t level : levels)
        for (const Case& c : cases)
        {
            std::vector<std::unique_ptr<ZLevelDetector>> detectors;
            std::vector<std::unique_ptr<ZDetectorChannel>> together, alone;
            std::vector<std::vector<float>> bank, single;
            for (int32_t k = 0; k < c.lanes; ++k)
            {
                ZDetectorSettings s;
                s.sampleRate = kRate;
                // The periods 4, 3, 5 and 7 of attack, release, floor and limit differ, so
                // neighbours in a group seldom share a full setting. Bounds have to be applied
                // lane by lane: lane 2 has a floor and lane 3 a limit.
                s.attack = 0.0002 * (k % 4 + 1);
                s.release = 0.002 * (k % 3 + 1);
                s.attackMode = 3;
                s.releaseMode = c.releaseMode;
                s.levelFloor = k % 5 == 2 ? 0.05 : 0.0;
                s.limitLevel = k % 7 == 3;
                s.rmsLength = 0.0005;
                s.peakHold = 0.0005;
                detectors.push_back(std::make_unique<ZLevelDetector>());
                detectors.back()->Setup(s);
                for (auto* list : {&together, &alone})
                {
                    list->push_back(std::make_unique<ZDetectorChannel>());
                    detectors.back()->ResetChannel(*list->back());
                    detectors.back()->BindChannel(*list->back());
                }
                bank.push_back(Bursts(1500, uint32_t(k) + 90u));
                single.push_back(bank.back());
            }
            std::vector<ZFollowerLane> lanes(size_t(c.lanes));
            for (int32_t done = 0, n = 3; done < 1500; done += n, n = n * 5 % 71 + 1)
            {
                n = std::min(n, 1500 - done);
                for (int32_t k = 0; k < c.lanes; ++k)
                {
                    ZLevelDetector& d = *detectors[size_t(k)];
                    d.Measure(*together[size_t(k)], bank[size_t(k)].data() + done, n);
                    lanes[size_t(k)] = ZFollowerLane{&d, together[size_t(k)].get(), bank[size_t(k)].data() + done};
                    float* v = single[size_t(k)].data() + done;
                    d.Measure(*alone[size_t(k)], v, n);
                    const ZFollowerLane one{&d, alone[size_t(k)].get(), v};
                    // The lone lane uses the same build as the bank. Builds can round differently,
                    // so an exact comparison is possible only within one of them.
                    ZLevelDetector::FollowAtLevel(level, &one, 1, n);
                }
                // Only the step of the whole bank is counted. The comparison lanes and the
                // measuring stay outside, and the lane list was allocated before the loop.
                const auto counts = testsupport::CountRealtimeViolations(
                    [&] { ZLevelDetector::FollowAtLevel(level, lanes.data(), c.lanes, n); });
                ASSERT_TRUE(counts.Clean()) << counts;
            }
            for (int32_t k = 0; k < c.lanes; ++k)
            {
                for (size_t i = 0; i < 1500; ++i)
                    ASSERT_EQ(bank[size_t(k)][i], single[size_t(k)][i])
                        << "level " << level << " release " << c.releaseMode << " lanes " << c.lanes << " lane " << k
                        << " at " << i;
                EXPECT_EQ(together[size_t(k)]->envelope, alone[size_t(k)]->envelope);
            }
        }
}

TEST_F(ZLevelDetectorTest, EveryPairOfBuiltInCurvesFollowsItsFormulas)
{
    // The follower against the curves' formulas in double precision with the C library's logarithm and
    // exponential, for every pair of built-in attack and release curves, with the floor and the limit.
    const std::vector<float> power = Bursts(4000, 29);
    // A release curve's step in the attack curve of the same form (6, 7: the two log gaps of release).
    constexpr int32_t kReleaseForm[6] = {4, 3, 1, 0, 6, 7};
    for (int32_t attackMode = 0; attackMode < 6; ++attackMode)
        for (int32_t releaseMode = 0; releaseMode < 6; ++releaseMode)
            for (int32_t bound = 0; bound < 3; ++bound)
            {
                ZDetectorSettings s;
                s.sampleRate = kRate;
                s.attack = 0.0007;
                s.release = 0.015;
                s.attackMode = attackMode;
                s.releaseMode = releaseMode;
                s.levelFloor = bound == 1 ? 0.05 : 0.0;
                s.limitLevel = bound == 2;
                Bound b(s);
                const std::vector<float> out = b.Run(power);
                const double ca = b.detector.GetAttackCoefficient();
                const double cr = b.detector.GetManualReleaseCoefficient();
                // These curves work on the logarithm of the envelope, the others on the envelope
                // itself. The distinction decides below which of e and l is the result and which
                // has to be derived from it.
                const bool attackLog = attackMode == 0 || attackMode == 2 || attackMode == 5;
                const bool releaseLog = releaseMode >= 3;
                // The state is kept twice, as the envelope e and as its logarithm l. The logarithm
                // starts at ln 1e-15 because silence has none.
                double e = 0.0;
                double l = std::log(1e-15);
                for (size_t i = 0; i < power.size(); ++i)
                {
                    // The square root is rounded to float first, since the follower takes its
                    // levels from a float buffer. The offset of 1e-15 is also added in float: it
                    // keeps the logarithm of 0 finite and changes nothing at a level such as 0.5.
                    const float xf = std::sqrt(power[i]);
                    const double x = xf;
                    const double lx = std::log(double(xf + 1e-15f));
                    // Equality counts as release, where the step towards an equal level is zero on
                    // the plain curves.
                    const bool attack = e < x;
                    const double c = attack ? ca : cr;
                    const int32_t form = attack ? attackMode : kReleaseForm[releaseMode];
                    double y = 0.0;
                    switch (form)
                    {
                    case 0:
                        l = lx + c * (l - lx);
                        break;
                    case 1:
                        y = std::pow(std::sqrt(x) + c * (std::sqrt(e) - std::sqrt(x)), 2.0);
                        break;
                    case 2:
                        // The speed grows with the gap: a gap of 0.5 gives a share of 1.4 (1 - c),
                        // a tiny one 0.9 (1 - c). The cap of 1 keeps the step from passing the
                        // target in the logarithm.
                        l += std::min((1.0 - c) * (0.9 + x - e), 1.0) * (lx - l);
                        break;
                    case 3:
                        y = x + c * (e - x);
                        break;
                    case 4:
                        y = std::sqrt(x * x + c * (e * e - x * x));
                        break;
                    case 5:
                        // The same idea with a steeper dependence: a gap of 0.5 gives 2.9 (1 - c)
                        // here, where form 2 gives 1.4.
                        l += std::min((1.0 - c) * (4.0 * (x - e) + 0.9), 1.0) * (lx - l);
                        break;
                    case 6:
                        l += std::min((1.0 - c) * (e - x + 0.9), 1.0) * (lx - l);
                        break;
                    default:
                        // The factor is squared and cannot fall under 0.9, which applies for gaps
                        // below about 0.095. A gap of 0.5 gives 1.75 squared, or 3.06, so the
                        // release is fast far above the level and slows as it gets near.
                        l += std::min((1.0 - c) * std::pow(std::max(2.1 * (e - x) + 0.7, 0.9), 2.0), 1.0) * (lx - l);
                        break;
                    }
                    const bool usedLog = attack ? attackLog : releaseLog;
                    if (usedLog)
                        y = std::exp(l);
                    // The floor or the limit acts on e only. After a logarithmic step l keeps the
                    // value without the bound, and the next such step continues from there.
                    e = bound == 1 ? std::max(y, 0.05) : bound == 2 ? std::min(y, 1.0) : y;
                    // After a step on the envelope itself the logarithm is out of date. It is
                    // taken from the bounded e so that a logarithmic curve can start from it at
                    // the next turn.
                    if (!usedLog)
                        l = std::log(e + 1e-15);
                    // The expected values use the C library in double precision, the follower its
                    // own logarithm and exponential, so the match is close but not exact. The
                    // absolute 1e-9 matters only for very small envelopes.
                    ASSERT_NEAR(out[i], e, 2e-6 * e + 1e-9)
                        << "modes " << attackMode << "/" << releaseMode << " bound " << bound << " at " << i;
                }
            }
}

TEST_F(ZLevelDetectorTest, TheFollowerBuildsAgreeWithinRounding)
{
    // Every pair of built-in curves, in banks of lanes, block after block. The AVX2 and AVX-512 builds (groups of
    // four and eight lanes) fuse the same multiply-adds, so they give the same values. The base build rounds each
    // product apart: a step's result moves by a few units in the last place of a double (2^-52 relative), and the
    // recursions carry such a difference on for about 1 / (1 - c) samples, at most some 450 here (c the
    // largest coefficient, a release of 10 ms at 48 kHz). That stays below 1e-12 relative; the float envelope then
    // differs by at most one step of a float (2^-23 relative) where the two values straddle a float's midpoint.
    std::vector<int32_t> levels = {0};
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
        levels.push_back(ZVectorKernels::kLevelAvx2);
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx512)
        levels.push_back(ZVectorKernels::kLevelAvx512);
    std::vector<std::vector<std::vector<float>>> outputs;
    std::vector<std::vector<double>> envelopes;
    for (int32_t level : levels)
    {
        std::vector<std::unique_ptr<ZLevelDetector>> detectors;
        std::vector<std::unique_ptr<ZDetectorChannel>> channels;
        std::vector<std::vector<float>> v;
        for (int32_t k = 0; k < 36; ++k)
        {
            ZDetectorSettings s;
            s.sampleRate = kRate;
            s.attack = 0.0003 * (k % 5 + 1);
            s.release = 0.01;
            // The 36 lanes go through the 6 by 6 pairs: lane 20, for example, has attack curve 3
            // and release curve 2.
            s.attackMode = k / 6;
            s.releaseMode = k % 6;
            s.levelFloor = k % 7 == 0 ? 0.02 : 0.0;
            s.limitLevel = k % 5 == 0;
            s.rmsLength = 0.001;
            AddBoundDetector(detectors, channels, s);
            v.push_back(Bursts(2000, uint32_t(k) + 70u));
        }
        std::vector<ZFollowerLane> lanes;
        for (int32_t done = 0, n = 5; done < 2000; done += n, n = n * 7 % 101 + 1)
        {
            n = std::min(n, 2000 - done);
            lanes.clear();
            for (int32_t k = 0; k < 36; ++k)
            {
                ZLevelDetector& d = *detectors[size_t(k)];
                d.Measure(*channels[size_t(k)], v[size_t(k)].data() + done, n);
                lanes.push_back(ZFollowerLane{&d, channels[size_t(k)].get(), v[size_t(k)].data() + done});
            }
            ZLevelDetector::FollowAtLevel(level, lanes.data(), 36, n);
        }
        outputs.push_back(std::move(v));
        envelopes.emplace_back();
        for (const auto& ch : channels)
            envelopes.back().push_back(ch->envelope);
    }
    // The base build at index 0 is the reference for the wider ones. On a processor without them
    // the list has one entry and the loop compares nothing.
    for (size_t w = 1; w < levels.size(); ++w)
        for (size_t k = 0; k < 36; ++k)
        {
            for (size_t i = 0; i < 2000; ++i)
            {
                const float a = outputs[0][k][i], b = outputs[w][k][i];
                // The tolerance is relative to the base value without an absolute part, so where
                // the base gives 0 the other build has to give 0 as well.
                ASSERT_LE(std::fabs(double(a) - double(b)), 0x1p-23 * std::fabs(double(a)))
                    << "level " << levels[w] << " lane " << k << " at " << i;
                // Index 1 is the AVX2 build and index 2 the AVX-512 one. This counts on the
                // AVX-512 constant being the higher, so that its entry never comes without the
                // AVX2 entry before it.
                if (w >= 2)
                {
                    ASSERT_EQ(outputs[1][k][i], b) << "lane " << k << " at " << i;
                }
            }
            EXPECT_NEAR(envelopes[w][k], envelopes[0][k], 1e-12 * envelopes[0][k]) << "level " << levels[w];
            if (w >= 2)
            {
                EXPECT_EQ(envelopes[w][k], envelopes[1][k]) << "lane " << k;
            }
        }
}

namespace
{
// The exponential of the wider follower builds written out with the same roundings: n = l / ln 2 rounded, the
// reduction by n ln 2 in two fused steps, Estrin's scheme of the degree-12 Taylor series, then 2^n.
double WideBuildExp(double l)
{
    // For l = -1 this gives n = -1 and r = -1 + 0.6931 = -0.3069. The polynomial then yields
    // 0.7358, and the factor 2^-1 makes it 0.3679. The remainder r stays within about 0.347 of 0,
    // where the short series is accurate.
    const double n = std::nearbyint(l * 1.4426950408889634);
    // ln 2 comes in two pieces, the larger one taken off first and the small rest after it. A
    // single constant would lose the digits that n multiplies up.
    const double r = std::fma(n, -1.90821492927058770002e-10, std::fma(n, -0.693147180369123816490, l));
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double r8 = r4 * r4;
    // q0 holds the terms up to r^3, q1 those from r^4 to r^7 and q2 those from r^8 to r^11; the
    // term of r^12 joins in the last line. Any other grouping, or a product and sum in place of
    // std::fma, would round differently and break the bitwise comparison.
    const double q0 = std::fma(std::fma(r, 1.0 / 6.0, 0.5), r2, 1.0 + r);
    const double q1 = std::fma(std::fma(r, 1.0 / 5040.0, 1.0 / 720.0), r2, std::fma(r, 1.0 / 120.0, 1.0 / 24.0));
    const double q2 =
        std::fma(std::fma(r, 1.0 / 39916800.0, 1.0 / 3628800.0), r2, std::fma(r, 1.0 / 362880.0, 1.0 / 40320.0));
    const double p = std::fma(std::fma(r4, 1.0 / 479001600.0, q2), r8, std::fma(q1, r4, q0));
    return std::ldexp(p, int(n));
}
}

TEST_F(ZLevelDetectorTest, TheWiderFollowerBuildsTakeTheEqualisersStepsBitForBit)
{
    // The equaliser's curves (linear attack, extreme release) in the AVX2 and AVX-512 builds, alone, in one group
    // and in transposed banks, against their steps written out in double precision with the same fused
    // multiply-adds: every envelope bit for bit. The level swings over some 80 dB, so the exponential's power of two
    // changes often between one sample and the next.
    std::vector<int32_t> levels;
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
        levels.push_back(ZVectorKernels::kLevelAvx2);
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx512)
        levels.push_back(ZVectorKernels::kLevelAvx512);
    // Skipping makes it visible that nothing was compared. An empty list of builds would otherwise
    // let the test pass.
    if (levels.empty())
        GTEST_SKIP() << "no wider build on this processor";
    constexpr int32_t kSamples = 3000;
    for (int32_t level : levels)
        for (int32_t laneCount : {1, 4, 7, 8, 13})
        {
            std::vector<std::unique_ptr<ZLevelDetector>> detectors;
            std::vector<std::unique_ptr<ZDetectorChannel>> channels;
            std::vector<std::vector<float>> v;
            for (int32_t k = 0; k < laneCount; ++k)
            {
                ZDetectorSettings s;
                s.sampleRate = kRate;
                s.attack = 0.0002 * (k % 3 + 1);
                s.release = 0.0005 * (k % 4 + 1);
                s.attackMode = 3;
                s.releaseMode = 5;
                s.rmsLength = 0.0002;
                AddBoundDetector(detectors, channels, s);
                std::vector<float> power = Bursts(kSamples, uint32_t(k) + 40u);
                // The factor moves the power between 1 and 1e-8, which is a level between 1 and
                // 1e-4. The rate depends on the lane, so the lanes do not turn from attack to
                // release at the same samples.
                for (int32_t i = 0; i < kSamples; ++i)
                    power[size_t(i)] *= float(std::pow(10.0, -8.0 * (0.5 + 0.5 * std::sin(i * (0.01 + 0.001 * k)))));
                v.push_back(std::move(power));
            }
            const size_t count = static_cast<size_t>(laneCount);
            std::vector<double> e(count, 0.0), l(count, 0.0);
            // Tells whether the logarithm of a lane belongs to its current envelope. An attack
            // step changes only the envelope and so makes the logarithm stale.
            std::vector<bool> logValid(count, false);
            std::vector<ZFollowerLane> lanes(count);
            std::vector<float> x, lx;
            for (int32_t done = 0, n = 2; done < kSamples; done += n, n = n * 7 % 64 + 1)
            {
                n = std::min(n, kSamples - done);
                std::vector<std::vector<float>> levelsIn;
                for (int32_t k = 0; k < laneCount; ++k)
                {
                    float* block = v[size_t(k)].data() + done;
                    detectors[size_t(k)]->Measure(*channels[size_t(k)], block, n);
                    // The measured levels are copied between Measure and the follower, because the
                    // follower writes its envelopes over them and the model needs them as input.
                    levelsIn.emplace_back(block, block + n);
                    lanes[size_t(k)] = ZFollowerLane{detectors[size_t(k)].get(), channels[size_t(k)].get(), block};
                }
                ZLevelDetector::FollowAtLevel(level, lanes.data(), laneCount, n);
                for (int32_t k = 0; k < laneCount; ++k)
                {
                    const ZDetectorChannel& ch = *channels[size_t(k)];
                    x = levelsIn[size_t(k)];
                    lx.resize(size_t(n));
                    // The logarithms of the levels come from the kernel rather than std::log, so
                    // that the model starts from the same float values and any difference points
                    // to the steps themselves.
                    ZDetectorKernels::LnOffset(lx.data(), x.data(), n, 1e-15f);
                    double& ek = e[size_t(k)];
                    double& lk = l[size_t(k)];
                    for (int32_t i = 0; i < n; ++i)
                    {
                        const double xi = x[size_t(i)];
                        const bool attack = ek < xi;
                        const double d = ek - xi;
                        if (attack)
                            ek = std::fma(ch.attackCoefficient, d, xi);
                        else
                        {
                            // Only the first release step after an attack takes the logarithm of
                            // the envelope. Within a release lk runs on by itself; taking it from
                            // the rounded envelope each time would give other bits.
                            if (!logValid[size_t(k)])
                                lk = std::log(ek + 1e-15);
                            double m = std::fma(d, 2.1, 0.7);
                            m = 0.9 > m ? 0.9 : m;
                            // The share is multiplied by m twice in this order. Squaring m first
                            // would be the same on paper but rounds differently.
                            double share = (1.0 - ch.releaseCoefficient) * m;
                            share = share * m;
                            share = 1.0 < share ? 1.0 : share;
                            lk = std::fma(share, double(lx[size_t(i)]) - lk, lk);
                            ek = WideBuildExp(lk);
                        }
                        logValid[size_t(k)] = !attack;
                        ASSERT_EQ(v[size_t(k)][size_t(done + i)], float(ek))
                            << "level " << level << " lanes " << laneCount << " lane " << k << " at " << done + i;
                    }
                    // The channel keeps the envelope in double precision. Comparing it catches
                    // differences that vanish when the samples are rounded to float.
                    ASSERT_EQ(ch.envelope, ek) << "level " << level << " lanes " << laneCount << " lane " << k;
                }
            }
        }
}

// A channel reserved for the longest windows binds to detectors of any shorter RMS length and hold without
// allocating or freeing, and measures as a channel bound afresh.
TEST_F(ZLevelDetectorTest, AReservedChannelBindsShorterWindowsWithoutAllocating)
{
    ZDetectorChannel reserved;
    // The sizes are in samples: 48000 each, one second at 48 kHz. That is just the longest RMS
    // length and the longest hold in the list below, so no pass needs more than was reserved.
    reserved.Reserve(48000.0, 48000.0);
    std::vector<float> input(2000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = float(0.5 + 0.5 * std::sin(double(i) * 0.031));
    // Long and short windows alternate between the passes, so values left from a longer window
    // would show in a later, shorter one.
    for (const auto& [rms, hold] :
         {std::pair{0.5, 0.2}, std::pair{0.001, 1.0}, std::pair{0.0, 0.0}, std::pair{1.0, 0.003}, std::pair{0.02, 0.6}})
    {
        SCOPED_TRACE(rms);
        ZDetectorSettings s;
        s.SetDefaults();
        s.sampleRate = 48000.0;
        s.rmsLength = rms;
        s.peakHold = hold;
        ZLevelDetector detector;
        detector.Setup(s);
        std::vector<float> a = input;
        // Resetting and binding are counted along with processing. Setup is not, and the fresh
        // channel for comparison allocates only after the count has ended.
        const auto counts = testsupport::CountRealtimeViolations(
            [&]
            {
                detector.ResetChannel(reserved);
                detector.BindChannel(reserved);
                detector.Process(reserved, a.data(), int32_t(a.size()));
            });
        EXPECT_TRUE(counts.Clean()) << counts;
        ZDetectorChannel fresh;
        detector.ResetChannel(fresh);
        detector.BindChannel(fresh);
        std::vector<float> b = input;
        detector.Process(fresh, b.data(), int32_t(b.size()));
        EXPECT_EQ(a, b);
    }
}

namespace levelpeaktest
{
// The block peak taken four at a time is the sequential maximum's value bit for bit: NaN in front, inside and in
// the tail, zeros of both signs, negative and infinite values, every length around the vector steps.
TEST(ZLevelDetectorPeak, EqualsTheSequentialMaximumBitForBit)
{
    // Gives the bit pattern of a float, so that zeros of both signs count as different and equal
    // NaNs as equal.
    const auto bits = [](float x)
    {
        uint32_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    uint32_t seed = 99;
    const auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        // 24 random bits over 2^24 give a value from 0 to just under 1, which a float holds
        // exactly.
        return float(seed >> 8) / float(1 << 24);
    };
    const float nan = std::nanf("");
    for (int32_t n = 0; n <= 41; ++n)
        for (int32_t pattern = 0; pattern < 9; ++pattern)
            for (int32_t at = 0; at < std::max(n, 1); at += 3)
            {
                std::vector<float> v(static_cast<size_t>(n));
                // In pattern 5 no value is positive, so a maximum that started from 0 instead of
                // from the data would give a wrong result.
                for (float& x : v)
                    x = pattern == 5 ? -next() : next();
                if (n > 0)
                {
                    // The marked place moves in steps of 3 and so reaches each of the four vector
                    // lanes as well as the tail. The cases put in a NaN, a lone zero of the other
                    // sign or an infinity; case 7 makes the values all equal and case 8 starts the
                    // signal with a NaN.
                    float& x = v[size_t(at)];
                    switch (pattern)
                    {
                    case 1:
                        x = nan;
                        break;
                    case 2:
                        std::fill(v.begin(), v.end(), 0.0f);
                        x = -0.0f;
                        break;
                    case 3:
                        std::fill(v.begin(), v.end(), -0.0f);
                        x = 0.0f;
                        break;
                    case 4:
                        x = HUGE_VALF;
                        break;
                    case 6:
                        x = -HUGE_VALF;
                        break;
                    case 7:
                        std::fill(v.begin(), v.end(), 0.25f);
                        break;
                    case 8:
                        v[0] = nan;
                        break;
                    default:
                        break;
                    }
                }
                const float expected = platform::signal::Max(v.data(), n);
                EXPECT_EQ(bits(ZLevelDetector::Peak(v.data(), n)), bits(expected))
                    << "n " << n << " pattern " << pattern << " at " << at;
            }
    // A NaN that starts a lane in front of the largest value of that lane, and zeros of both signs in different
    // lanes after a negative start.
    std::vector<float> lane(20, 0.5f);
    // Indices 3 and 7 both fall in the last lane of four. A lane that took the NaN as its start
    // and kept it would hide the 5 behind it.
    lane[3] = nan;
    lane[7] = 5.0f;
    EXPECT_EQ(bits(ZLevelDetector::Peak(lane.data(), 20)), bits(5.0f));
    std::vector<float> zeros(20, -1.0f);
    // In sequence the +0 at index 2 comes first and is kept over the equal -0 at index 5. By
    // lanes, however, the -0 lies in lane 1 and the +0 in lane 2, so joining the lanes in order
    // would meet the wrong zero first.
    zeros[2] = 0.0f;
    zeros[5] = -0.0f;
    EXPECT_EQ(bits(ZLevelDetector::Peak(zeros.data(), 20)), bits(0.0f));
}
}  // namespace levelpeaktest

// One or two lanes in a group of four step as they do beside two or three more lanes of the same curves, in every
// build: the followers of a mono or stereo detector give the values of a full group.
TEST_F(ZLevelDetectorTest, PartlyFilledGroupsEqualFullOnes)
{
    std::vector<int32_t> levels = {0};
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
        levels.push_back(ZVectorKernels::kLevelAvx2);
    for (int32_t level : levels)
        for (int32_t releaseMode : {3, 5, 1})
            for (int32_t used : {1, 2})
            {
                // A single detector serves the eight channels of both groups, so any difference
                // can come only from the number of lanes handed in.
                ZLevelDetector detector;
                ZDetectorSettings s;
                s.sampleRate = kRate;
                s.attack = 0.0004;
                s.release = 0.004;
                s.attackMode = 3;
                s.releaseMode = releaseMode;
                s.rmsLength = 0.0005;
                detector.Setup(s);
                std::vector<std::unique_ptr<ZDetectorChannel>> part, full;
                std::vector<std::vector<float>> partData, fullData;
                for (int32_t k = 0; k < 4; ++k)
                {
                    for (auto* list : {&part, &full})
                    {
                        list->push_back(std::make_unique<ZDetectorChannel>());
                        detector.ResetChannel(*list->back());
                        detector.BindChannel(*list->back());
                    }
                    fullData.push_back(Bursts(2000, uint32_t(k) + 300u));
                    partData.push_back(fullData.back());
                }
                for (int32_t done = 0, n = 5; done < 2000; done += n, n = n * 7 % 97 + 1)
                {
                    n = std::min(n, 2000 - done);
                    std::vector<ZFollowerLane> a, b;
                    for (int32_t k = 0; k < 4; ++k)
                    {
                        float* v = fullData[size_t(k)].data() + done;
                        detector.Measure(*full[size_t(k)], v, n);
                        b.push_back(ZFollowerLane{&detector, full[size_t(k)].get(), v});
                        // Four channels are made for the partial group too, but only the first one
                        // or two are measured and followed.
                        if (k < used)
                        {
                            float* w = partData[size_t(k)].data() + done;
                            detector.Measure(*part[size_t(k)], w, n);
                            a.push_back(ZFollowerLane{&detector, part[size_t(k)].get(), w});
                        }
                    }
                    ZLevelDetector::FollowAtLevel(level, a.data(), used, n);
                    ZLevelDetector::FollowAtLevel(level, b.data(), 4, n);
                }
                for (int32_t k = 0; k < used; ++k)
                {
                    ASSERT_EQ(std::memcmp(partData[size_t(k)].data(), fullData[size_t(k)].data(), 2000 * sizeof(float)),
                              0)
                        << "level " << level << " release " << releaseMode << " used " << used << " lane " << k;
                    EXPECT_EQ(part[size_t(k)]->envelope, full[size_t(k)]->envelope);
                    // The logarithm carried from block to block has to agree as well, or a later
                    // release could part from that of the full group.
                    EXPECT_EQ(part[size_t(k)]->logEnvelope, full[size_t(k)]->logEnvelope);
                }
            }
}

namespace
{
// Levels (the follower's input: amplitudes after the measure) of one lane: noise, bursts between silences, a sine.
std::vector<float> TurnLevels(int32_t kind, size_t n, uint32_t seed)
{
    // These are levels already, so TurnRun hands them to Follow without a Measure before it.
    std::vector<float> v = Noise(n, seed);
    for (size_t i = 0; i < n; ++i)
    {
        // Kind 0 is noise that decays from full to 0.3 of its size and starts again every 4800
        // samples. Kind 1 has two loud stretches of 700 samples and then one of silence, with
        // levels that can pass 1. Kind 2 is a rectified sine that dips to 0 about every 24
        // samples, which makes many turns.
        if (kind == 0)
            v[i] = std::fabs(v[i]) * float(0.3 + 0.7 * std::exp(-double(i % 4800) / 600.0));
        else if (kind == 1)
            v[i] = (i / 700) % 3 == 2 ? 0.0f : std::fabs(v[i]) * 1.7f;
        else
            v[i] = float(std::fabs(0.8 * std::sin(double(i) * 0.13 + double(seed))));
    }
    return v;
}

// Lanes of one detector setting followed in blocks of the given sizes (cycled), levels replaced by envelopes.
struct TurnRun
{
    std::vector<std::unique_ptr<ZLevelDetector>> detectors;
    std::vector<std::unique_ptr<ZDetectorChannel>> channels;
    std::vector<std::vector<float>> v;

    TurnRun(const ZDetectorSettings& s, int32_t lanes, int32_t kind, size_t n)
    {
        for (int32_t k = 0; k < lanes; ++k)
        {
            // Each lane has its own detector, though the settings are the same, and a signal from
            // its own seed, so the lanes turn at different samples.
            AddBoundDetector(detectors, channels, s);
            v.push_back(TurnLevels(kind, n, uint32_t(k) * 7u + 3u));
        }
    }

    // Writes the envelopes over the levels. A second call would take those envelopes as its
    // levels, so a comparison needs a fresh TurnRun for each way of cutting the signal.
    void Follow(const std::vector<int32_t>& blocks)
    {
        std::vector<ZFollowerLane> lanes;
        const int32_t total = int32_t(v[0].size());
        for (int32_t done = 0, b = 0; done < total; ++b)
        {
            // With the single size 512, a signal of 5000 samples is cut into nine full blocks and
            // one of 392.
            const int32_t m = std::min(blocks[size_t(b) % blocks.size()], total - done);
            lanes.clear();
            for (size_t k = 0; k < v.size(); ++k)
                lanes.push_back(ZFollowerLane{detectors[k].get(), channels[k].get(), v[k].data() + done});
            ZLevelDetector::Follow(lanes.data(), int32_t(lanes.size()), m);
            done += m;
        }
    }
};
}

TEST_F(ZLevelDetectorTest, FastTurnsFollowAsTheExactFollowerWithinRounding)
{
    // The "Fast" pair with the turns' logarithm taken in the vector unit against the same lanes without: alone,
    // in pairs, in groups of four and beyond, attacks of 0 (the level at once) and longer, on noise, bursts and a
    // sine. The envelopes differ by rounding only (the logarithm is good to 1e-12); the float outputs by at
    // most a step of a float where a value straddles a float's midpoint; and the pieces of a block do not matter.
    for (int32_t lanes : {1, 2, 3, 4, 6})
        for (double attack : {0.0, 0.005})
            for (double release : {0.001, 0.02})
                for (int32_t kind = 0; kind < 3; ++kind)
                {
                    SCOPED_TRACE(testing::Message() << lanes << " lanes, attack " << attack << ", release " << release
                                                    << ", signal " << kind);
                    ZDetectorSettings s;
                    s.sampleRate = kRate;
                    s.attack = attack;
                    s.release = release;
                    TurnRun exact(s, lanes, kind, 5000);
                    // The exact run is set up and finished before fastTurns is switched on; the
                    // two runs after it share the changed settings.
                    exact.Follow({512});
                    s.fastTurns = true;
                    TurnRun fast(s, lanes, kind, 5000);
                    fast.Follow({512});
                    TurnRun split(s, lanes, kind, 5000);
                    // Sizes just below, at and just above 64, very short ones and ones longer than
                    // the 512 of the other run. The result must equal that run exactly, although
                    // both may differ from the exact follower by rounding.
                    split.Follow({1, 63, 64, 65, 700, 5, 1024});
                    for (int32_t k = 0; k < lanes; ++k)
                    {
                        for (size_t i = 0; i < 5000; ++i)
                        {
                            const double a = exact.v[size_t(k)][i], b = fast.v[size_t(k)][i];
                            ASSERT_LE(std::fabs(a - b), 0x1p-23 * a) << "lane " << k << " at " << i;
                            ASSERT_EQ(split.v[size_t(k)][i], fast.v[size_t(k)][i]) << "lane " << k << " at " << i;
                        }
                        EXPECT_NEAR(fast.channels[size_t(k)]->envelope, exact.channels[size_t(k)]->envelope,
                                    1e-11 * exact.channels[size_t(k)]->envelope);
                    }
                }
}

TEST_F(ZLevelDetectorTest, FastTurnsTakeNonFiniteLevelsAsTheExactFollowerDoes)
{
    // A level that is not finite leaves the pass to the general steps: the envelope turns NaN (or infinite) where
    // the exact follower's does.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        ZDetectorSettings s;
        s.sampleRate = kRate;
        s.attack = 0.002;
        s.release = 0.01;
        TurnRun exact(s, 2, 0, 600);
        s.fastTurns = true;
        TurnRun fast(s, 2, 0, 600);
        for (TurnRun* r : {&exact, &fast})
            r->v[1][300] = bad;
        // With blocks of 128 the bad level at index 300 falls inside the third block, so the
        // follower meets it with a pass already under way.
        exact.Follow({128});
        fast.Follow({128});
        for (size_t i = 0; i < 600; ++i)
        {
            // Compared at each sample, since an infinity can turn into a NaN in later steps. The
            // two followers have to agree on the kind of value from the bad level to the end.
            EXPECT_EQ(std::isnan(fast.v[1][i]), std::isnan(exact.v[1][i])) << i;
            EXPECT_EQ(std::isinf(fast.v[1][i]), std::isinf(exact.v[1][i])) << i;
            // Lane 0 shares its group with the bad lane and must come out as if its neighbour were
            // finite.
            EXPECT_NEAR(fast.v[0][i], exact.v[0][i], 0x1p-23 * exact.v[0][i]) << i;
        }
    }
}

TEST_F(ZLevelDetectorTest, FastTurnsAllocateNothingAndTakeNoLock)
{
    ZDetectorSettings s;
    s.sampleRate = kRate;
    s.attack = 0.003;
    s.fastTurns = true;
    TurnRun run(s, 2, 0, 4096);
    // Runs the whole signal once outside the probe. The probed call then takes the resulting
    // envelopes as levels, in one block of 4096 samples, with a lane list that was allocated
    // beforehand.
    run.Follow({64});
    std::vector<ZFollowerLane> lanes;
    for (size_t k = 0; k < 2; ++k)
        lanes.push_back(ZFollowerLane{run.detectors[k].get(), run.channels[k].get(), run.v[k].data()});
    EXPECT_REALTIME_SAFE(ZLevelDetector::Follow(lanes.data(), 2, 4096));
}
