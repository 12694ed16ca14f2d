/*
 * Exercises a transient shaper from its derived coefficients through its processing loops and
 * adapter chain to its stored state, detector windows, multiband host and unity-gain shortcut.
 * Many of the tests build a Rig, set parameters through Configure, then either read the derived
 * values after an update or render a test signal and compare it with a model, the input or a
 * second render. Parameters must be set before the update or render that is meant to see them.
 * Detector history carries over from one render to the next, so variants that are compared start
 * from separate rigs.
 */
#include "library/modules/transient/ZTransient.h"

#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/modules/transient/ZTransientTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include "library/core/ZException.h"
#include "library/core/containers/ZBuffer.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>

using namespace transienttest;

namespace
{
// Approximated mode's attack base at the resolution r.
double ApproximatedBase(double r)
{
    // The coefficients run from the constant term up to the fifth power. At r = 0 just the first
    // one remains, 1.01383853161, which is the attack base that DerivedValues expects for mode 0
    // at resolution 0.
    const double c[6] = {1.01383853161, -0.550222025209, 9.37643475737, -79.8131046854, 331.173365235, -532.265251458};
    double v = 0, power = 1;
    for (double k : c)
    {
        // The power belongs to the current coefficient, so it is raised after its use: k = c[0] is
        // added with power 1, c[1] with r, c[2] with r * r. Raising it first would scale the
        // constant term by r.
        v += k * power;
        power *= r;
    }
    return v;
}

// Sets the parameters that select the detector, the law (ratio or difference) and the output, plus
// both gains in dB. Saturation, side chain, gain compensation and the transformation keep what
// they had, so a test that needs them sets them separately. Nothing is derived here; a caller that
// reads GetDerived without rendering first has to run an update.
void Configure(ZTransient& t, int32_t mode, bool ratio, int32_t output, double attackDb, double sustainDb,
               double resolution, double link)
{
    Set(t.detectorMode, mode);
    Set(t.levelIndependent, ratio);
    Set(t.output, output);
    Set(t.attack, attackDb);
    Set(t.sustain, sustainDb);
    Set(t.resolution, resolution);
    Set(t.linkChannels, link);
}
}  // namespace

TEST(ZTransientParameters, DefinitionOrderKeysAndDefaults)
{
    Rig rig;
    ZTransient& t = *rig.plugin;
    // The module's parameters follow the plug-in base's own, in definition order.
    const int32_t first = t.GetDefinedCount() - ZTransient::kParameterCount;
    // A negative start would be passed to GetDefined as an index below, so the test has to stop
    // here rather than carry on.
    ASSERT_GE(first, 0);
    // Addresses are compared, so swapping two definitions fails even where both have the same type
    // and default.
    const ZParameter* order[] = {&t.basic,        &t.outputGain,   &t.attack,           &t.sustain,
                                 &t.saturation,   &t.advanced,     &t.sideChain,        &t.resolution,
                                 &t.linkChannels, &t.detectorMode, &t.gainCompensation, &t.levelIndependent,
                                 &t.output};
    for (int32_t i = 0; i < ZTransient::kParameterCount; ++i)
        EXPECT_EQ(&t.GetDefined(first + i), order[i]) << i;
    EXPECT_EQ(t.detectorMode.GetIndex(), 1);  // "Accurate"
    EXPECT_TRUE(t.levelIndependent.GetState());
    EXPECT_DOUBLE_EQ(t.linkChannels.GetEffectiveValue(), 1.0);
    EXPECT_DOUBLE_EQ(t.resolution.GetEffectiveValue(), 0.02);
    EXPECT_DOUBLE_EQ(t.attack.GetEffectiveValue(), 0.0);
    EXPECT_FALSE(t.IsTransformationEnabled());
    EXPECT_EQ(t.GetTransformation().GetPointCount(), 2);
    EXPECT_EQ(t.GetInputPortCount(), 2);
}

// Checks the step from user parameters to coefficients without rendering anything. The rates and
// resolutions vary so that a length or sensitivity that failed to scale with the sample rate would
// show.
TEST(ZTransientParameters, DerivedValues)
{
    struct Case
    {
        double rate;
        int32_t mode;
        bool ratio;
        double resolution;
        // A base of -1 marks a value that this row does not check; the test compares positive
        // expectations only.
        double fast, slow, sensitivity, attackBase, sustainBase;
    };
    // The slow length is resolution times rate, and the fast length follows the same product but
    // does not fall below 10 ms. At 48000 Hz and 0.005 s that gives 240 and 480 samples; at 44100
    // Hz and 0.02 s both are 882. Sensitivity scales with rate / 44100, from 1 under the ratio law
    // and from 4800 under the difference law, hence 9600 at 88200 Hz.
    const Case cases[] = {
        {48000, 1, true, 0.005, 480, 240, 48000.0 / 44100.0, -1, -1},
        {44100, 1, false, 0.02, 882, 882, 4800, 2, -1},
        {88200, 1, false, 0.02, 1764, 1764, 9600, 2, -1},
        {44100, 0, true, 0.0, 441, 0, 1, 1.01383853161, 0.998810668773},
        {44100, 1, true, 0.0, 441, 0, 1, 1.01040297688, 0.996798548839},
        {44100, 2, true, 0.0, 441, 0, 1, 1.01378988172, 0.998816677024},
    };
    for (const Case& k : cases)
    {
        Rig rig(k.rate);
        ZTransient& t = *rig.plugin;
        Configure(t, k.mode, k.ratio, 0, 6, -6, k.resolution, 1);
        rig.Update();
        const ZTransient::Derived& d = t.GetDerived();
        EXPECT_NEAR(d.fastLength, k.fast, 1e-9);
        EXPECT_NEAR(d.slowLength, k.slow, 1e-9);
        EXPECT_NEAR(d.sensitivity, k.sensitivity, 1e-9);
        if (k.attackBase > 0)
        {
            EXPECT_NEAR(d.attackBase, k.attackBase, 1e-12);
        }
        if (k.sustainBase > 0)
        {
            EXPECT_NEAR(d.sustainBase, k.sustainBase, 1e-12);
        }
        // Mode 1 uses a window in both stages, mode 2 in the envelope stage alone, and mode 0 in
        // neither. The window tests further down run modes 1 and 2 for this reason.
        EXPECT_EQ(d.windowedPowerStage, k.mode == 1);
        EXPECT_EQ(d.windowedEnvelopeStage, k.mode != 0);
        if (k.ratio)
        {
            EXPECT_GT(d.attackCoef, 0.0);
            EXPECT_GT(d.sustainCoef, 0.0);  // opposite sign of the negative sustain
        }
        else
        {
            // Under the difference law a coefficient is the linear gain minus one: 6 dB gives
            // 10^0.3 - 1, about 0.995, and -6 dB gives 10^-0.3 - 1, about -0.499. A gain of 0 dB
            // would thus contribute nothing.
            EXPECT_NEAR(d.attackCoef, std::pow(10.0, 0.3) - 1, 1e-12);
            EXPECT_NEAR(d.sustainCoef, std::pow(10.0, -0.3) - 1, 1e-12);
        }
    }
}

// Compensation divides by the attack gain, so 6 dB gives a factor of 10^(-6/20), about 0.501. The
// last three rows each change one condition of the first: output 2, the ratio law, or a negative
// attack. Any of these brings the factor back to 1.
TEST(ZTransientParameters, GainCompensationOnlyForShapedOutputsOfTheDifferenceLaw)
{
    struct Case
    {
        double attackDb;
        int32_t output;
        bool ratio;
        double factor;
    };
    const Case cases[] = {{6, 0, false, std::pow(10.0, -6.0 / 20)},
                          {6, 1, false, std::pow(10.0, -6.0 / 20)},
                          {6, 2, false, 1},
                          {6, 0, true, 1},
                          {-6, 0, false, 1}};
    for (const Case& k : cases)
    {
        Rig rig;
        ZTransient& t = *rig.plugin;
        Set(t.gainCompensation, true);
        Configure(t, 1, k.ratio, k.output, k.attackDb, 0, 0.02, 1);
        rig.Update();
        EXPECT_NEAR(t.GetDerived().gainCompensationFactor, k.factor, 1e-12);
    }
}

// The curve scale is a constant divided by the attack in dB, about 1.448 at 6 dB, and has no
// finite value at 0 dB. The previous scale is therefore held while attackActive turns false. The
// second comparison is exact because the value must be kept, not computed again.
TEST(ZTransientParameters, ZeroAttackKeepsTheLastCurveScale)
{
    Rig rig;
    ZTransient& t = *rig.plugin;
    Set(t.attack, 6.0);
    rig.Update();
    const double scale = t.GetDerived().attackCurveScale;
    EXPECT_NEAR(scale, 8.685889638065037 / 6.0, 1e-12);
    Set(t.attack, 0.0);
    rig.Update();
    EXPECT_FALSE(t.GetDerived().attackActive);
    EXPECT_EQ(t.GetDerived().attackCurveScale, scale);
}

TEST(ZTransientParameters, AttackBaseOfOneKeepsEveryCoefficientFinite)
{
    // Approximated mode's base crosses 1 near 0.1965 s: find the crossing to double precision.
    double lo = 0.18, hi = 0.2;
    // Bisection: lo moves up while the polynomial is above 1 and hi moves down otherwise, so lo
    // stays on the side above 1. At 0.18 the value is about 1.0002 and at 0.2 about 0.9999. Two
    // hundred halvings are far more than a double can resolve, so lo and hi end next to each
    // other.
    for (int32_t i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (ApproximatedBase(mid) > 1.0 ? lo : hi) = mid;
    }
    for (int32_t output = 0; output < 3; ++output)
    {
        Rig rig;
        ZTransient& t = *rig.plugin;
        Configure(t, 0, true, output, 12, -6, lo, 1);
        // Derived values are read before the render so that a coefficient that is not finite is
        // reported by itself, apart from its effect on the samples.
        rig.Update();
        const ZTransient::Derived& d = t.GetDerived();
        EXPECT_TRUE(std::isfinite(d.attackCoef));
        EXPECT_TRUE(std::isfinite(d.sustainCoef));
        const Channels in = Drum(2, 4000, 1000, 3);
        const Channels out = rig.Direct(in);
        for (size_t c = 0; c < 2; ++c)
            for (size_t j = 0; j < in[c].size(); ++j)
            {
                ASSERT_TRUE(std::isfinite(out[c][j]));
                // A rise counts in full: the full attack gain, weight 1.
                const double x = in[c][j];
                const double y = out[c][j];
                // The largest gain for 12 dB of attack is 10^0.6, about 3.98, for output 0, that
                // gain minus one, about 2.98, for output 1, and 1 for output 2. The sustain gain
                // of -6 dB is about 0.5. The factor 1.0001 and the added 1e-6 leave room for
                // rounding, also where the input is zero.
                const double full = output == 0 ? std::pow(10.0, 0.6) : output == 1 ? std::pow(10.0, 0.6) - 1 : 1;
                ASSERT_TRUE(std::fabs(y) <= std::fabs(x) * std::max(full, std::pow(10.0, -0.3)) * 1.0001 + 1e-6)
                    << output << " " << j;
            }
    }
}

// Runs the plug-in and a straightforward model over 54 combinations of mode, law, output and link.
// The model receives the plug-in's own derived values, so a mismatch points at the loops, not at
// the coefficient formulas, which DerivedValues covers.
TEST(ZTransientLoops, MatchThePlainModelInEveryModeLawAndOutput)
{
    const Channels in = Drum(2, 6000, 1500, 11);
    for (int32_t mode = 0; mode < 3; ++mode)
        for (int32_t ratio = 0; ratio < 2; ++ratio)
            for (int32_t output = 0; output < 3; ++output)
                for (double link : {0.0, 0.5, 1.0})
                {
                    Rig rig;
                    ZTransient& t = *rig.plugin;
                    Configure(t, mode, ratio != 0, output, 9, -7, 0.005, link);
                    const Channels out = rig.Direct(in, 1000);
                    Model model;
                    model.mode = mode;
                    model.ratio = ratio != 0;
                    model.output = output;
                    model.attackDb = 9;
                    model.sustainDb = -7;
                    model.resolution = 0.005;
                    model.link = link;
                    // GetDerived is read after the render, when the values already belong to this
                    // configuration; read straight after Configure, they could still be those of
                    // the earlier settings.
                    const Channels expected = model.Run(in, t.GetDerived());
                    EXPECT_LT(MaxAbsDifference(out, expected), 2e-5)
                        << "mode " << mode << " ratio " << ratio << " output " << output << " link " << link;
                }
}

// With 0 dB on both sides output 0 has to return the input and output 1 has to return zeros. The
// comparison is exact, so a gain that merely comes close to 1 through rounding fails.
TEST(ZTransientLoops, NeutralGainsPassOrSilence)
{
    const Channels in = Drum(2, 3000, 700, 5);
    struct Case
    {
        bool ratio;
        int32_t output;
        bool silent;
    };
    for (const Case& k : {Case{false, 0, false}, Case{true, 0, false}, Case{false, 1, true}, Case{true, 1, true}})
    {
        Rig rig;
        Configure(*rig.plugin, 1, k.ratio, k.output, 0, 0, 0.02, 1);
        const Channels out = rig.Direct(in);
        for (size_t c = 0; c < 2; ++c)
            for (size_t j = 0; j < in[c].size(); ++j)
                ASSERT_EQ(out[c][j], k.silent ? 0.0f : in[c][j]);
    }
}

// Output 0 is gain times input and output 1 is (gain - 1) times input, so subtracting the input
// from the first must give the second. At the full 12 dB attack that is 3.98x - x = 2.98x. Two
// rigs are used so that both renders start from the same empty detector history.
TEST(ZTransientLoops, NormalMinusInputIsTheDifference)
{
    const Channels in = Drum(2, 5000, 900, 8);
    for (int32_t mode = 0; mode < 3; ++mode)
        for (int32_t ratio = 0; ratio < 2; ++ratio)
        {
            Channels outs[2];
            for (int32_t output = 0; output < 2; ++output)
            {
                Rig rig;
                Configure(*rig.plugin, mode, ratio != 0, output, 12, -9, 0.01, 1);
                outs[output] = rig.Direct(in);
            }
            for (size_t c = 0; c < 2; ++c)
                for (size_t j = 0; j < in[c].size(); ++j)
                    ASSERT_NEAR(outs[0][c][j] - in[c][j], outs[1][c][j], 2e-6) << mode << ratio << j;
        }
}

TEST(ZTransientLoops, FullRiseOfTheDifferenceLawGivesTheFullAttackGain)
{
    // Resolution 0 in Approximated mode: the envelope follows the smoothed power at once; a step from silence rises
    // by far more than 1 / Sensitivity.
    Rig rig;
    Configure(*rig.plugin, 0, false, 0, 6, 0, 0.0, 1);
    Channels in(2, std::vector<float>(64, 0.0f));
    // The step starts at sample 10 on both channels, which leaves ten silent samples before it.
    // With 6 dB of attack the first loud sample must be 0.5 * 10^0.3, about 0.998, while sample 9
    // must still be exactly zero, so the gain does not act ahead of the rise.
    for (auto& c : in)
        std::fill(c.begin() + 10, c.end(), 0.5f);
    const Channels out = rig.Direct(in);
    EXPECT_NEAR(out[0][10], 0.5 * std::pow(10.0, 0.3), 1e-5);
    EXPECT_EQ(out[0][9], 0.0f);
}

TEST(ZTransientLoops, TransientsOfTheRatioLawAboveTheTopResolutionPassEveryRise)
{
    Rig rig;
    Configure(*rig.plugin, 0, true, 2, 0, 0, 0.2, 1);
    rig.Update();
    // The test is about a base below 1, which the polynomial reaches at 0.2 with about 0.9999. If
    // the formula changed and the base stayed above 1, the rest would check a different case, so
    // the test stops here.
    ASSERT_LT(rig.plugin->GetDerived().attackBase, 1.0);
    const Channels in = Drum(2, 4000, 800, 2);
    const Channels out = rig.Direct(in);
    int32_t passed = 0;
    for (size_t j = 0; j < in[0].size(); ++j)
    {
        // Each sample must be either fully blocked or passed at its input level. The allowance is
        // relative to the sample, so a partial gain is caught on quiet samples too.
        ASSERT_TRUE(out[0][j] == 0.0f || std::fabs(out[0][j] - in[0][j]) <= 1e-6f * std::fabs(in[0][j]) + 1e-12f);
        passed += out[0][j] != 0.0f ? 1 : 0;
    }
    // An output of zeros throughout would satisfy the loop above, so a minimum number of passed
    // samples is required as well.
    EXPECT_GT(passed, 100);
}

TEST(ZTransientLoops, StraightTransformationEqualsThePowerFormAndAFlatOneIsUnity)
{
    const Channels in = Drum(2, 4000, 900, 4);
    Rig plain;
    Configure(*plain.plugin, 1, true, 0, 10, 0, 0.01, 1);
    const Channels power = plain.Direct(in);
    Rig curved;
    Configure(*curved.plugin, 1, true, 0, 10, 0, 0.01, 1);
    // The curve is left at its two default points, so the render takes the path through the curve
    // while its result should match the power form. The two paths compute differently, hence a
    // tolerance and not equality.
    curved.plugin->SetTransformationEnabled(true);
    EXPECT_LT(MaxAbsDifference(curved.Direct(in), power), 1e-5);

    Rig flat;
    Configure(*flat.plugin, 1, true, 0, 10, 0, 0.01, 1);
    ZEnvelope& e = flat.plugin->GetTransformation();
    // The default points have to go first, otherwise the new ones would be added to them and the
    // curve would not be flat. With both points at level 0 the 10 dB attack has no effect, and
    // since sustain is 0 dB the output must equal the input.
    e.ClearPoints();
    e.AddPoint(new ZEnvelopePoint(0.0, 0.0, 0.0));
    e.AddPoint(new ZEnvelopePoint(1.0, 0.0, 0.0));
    flat.plugin->SetTransformationEnabled(true);
    const Channels out = flat.Direct(in);
    EXPECT_LT(MaxAbsDifference(out, in), 1e-6);
}

// Renders every output with saturation off and fully on, keeping all else equal, and compares the
// pairs. outs is indexed by output, then by saturation, channel and sample.
TEST(ZTransientLoops, SaturationShapesOnlyTheAddedAttack)
{
    const Channels in = Drum(2, 4000, 1000, 6);
    Channels outs[3][2];
    for (int32_t output = 0; output < 3; ++output)
        for (int32_t sat = 0; sat < 2; ++sat)
        {
            Rig rig;
            Configure(*rig.plugin, 1, true, output, 12, -3, 0.01, 1);
            Set(rig.plugin->saturation, sat != 0 ? 1.0 : 0.0);
            outs[output][sat] = rig.Direct(in, 333);
        }
    // Normal: the added attack is saturated (smaller than the plain gain's), the rest untouched.
    EXPECT_GT(MaxAbsDifference(outs[0][0], outs[0][1]), 1e-3);
    // Counts samples that are bit-identical with and without saturation. These are the places
    // where no attack was added; if the shaper worked on the whole signal, there would be hardly
    // any.
    size_t same = 0;
    for (size_t j = 0; j < in[0].size(); ++j)
        same += outs[0][0][0][j] == outs[0][1][0][j] ? 1 : 0;
    EXPECT_GT(same, 100u);
    // Difference and Transients: the shaper sees silence.
    EXPECT_EQ(MaxAbsDifference(outs[1][0], outs[1][1]), 0.0);
    EXPECT_EQ(MaxAbsDifference(outs[2][0], outs[2][1]), 0.0);
}

// The main input is drums with strong settings of 12 and -12 dB, so a detector that listened to it
// would change the output. Fed with silence it sees neither rise nor fall, and the input has to
// come through exactly.
TEST(ZTransientLoops, SilentSideChainLeavesTheGainAtOne)
{
    Rig rig;
    Configure(*rig.plugin, 1, false, 0, 12, -12, 0.02, 1);
    Set(rig.plugin->sideChain, true);
    const Channels in = Drum(2, 3000, 600, 9);
    const Channels silence(2, std::vector<float>(3000, 0.0f));
    const Channels out = rig.Direct(in, std::vector<int32_t>{3000}, &silence);
    EXPECT_EQ(MaxAbsDifference(out, in), 0.0);
    // Following a loud side-chain the same input is shaped.
    const Channels drums = Drum(2, 3000, 600, 10);
    // A new rig is needed because the first one already holds the history of a silent side chain.
    // This half shows that the side chain is really heard; a detector that got no signal at all
    // would pass the first half.
    Rig other;
    Configure(*other.plugin, 1, false, 0, 12, -12, 0.02, 1);
    Set(other.plugin->sideChain, true);
    EXPECT_GT(MaxAbsDifference(other.Direct(in, std::vector<int32_t>{3000}, &drums), in), 1e-3);
}

TEST(ZTransientLoops, FullLinkGivesBothChannelsOneGain)
{
    Rig rig;
    Configure(*rig.plugin, 2, true, 0, 12, -6, 0.01, 1);
    Channels in = Drum(2, 3000, 700, 12);
    // Channel 1 is made four times quieter. With separate detection the two gains could drift
    // apart, whereas the full link must still give the same ratio of output to input on both.
    for (float& v : in[1])
        v *= 0.25f;
    const Channels out = rig.Direct(in);
    // Very quiet samples are left out because dividing by them magnifies rounding errors beyond
    // the tolerance of 1e-4.
    for (size_t j = 0; j < in[0].size(); ++j)
        if (std::fabs(in[0][j]) > 1e-3f && std::fabs(in[1][j]) > 1e-4f)
        {
            ASSERT_NEAR(out[0][j] / in[0][j], out[1][j] / in[1][j], 1e-4);
        }
}

// Renders the same input through the adapter with different block sizes and demands identical
// samples, so no state may depend on where a block ends. The first size, 4096, supplies the
// reference; 9000 samples then split into 4096, 4096 and 808. Modes 0 and 1 run the ratio law and
// mode 2 the difference law.
TEST(ZTransientChain, BlockSplitInvarianceAndNoLatency)
{
    const Channels in = Drum(2, 9000, 1700, 13);
    for (int32_t output = 0; output < 3; ++output)
        for (int32_t mode = 0; mode < 3; ++mode)
        {
            Channels reference;
            for (int32_t block : {4096, 1, 7, 64, 1000, 1024, 1500})
            {
                Rig rig;
                Configure(*rig.plugin, mode, mode != 2, output, 8, -5, 0.007, 0.5);
                Set(rig.plugin->saturation, 0.7);
                const Channels out = testsupport::RunInBlocks(rig.adapter, in, block);
                if (reference.empty())
                    reference = out;
                else
                    ASSERT_EQ(MaxAbsDifference(out, reference), 0.0)
                        << "output " << output << " mode " << mode << " block " << block;
            }
        }
    // An impulse comes out at sample 0.
    Rig rig;
    Configure(*rig.plugin, 1, true, 0, 12, 0, 0.02, 1);
    Channels impulse(2, std::vector<float>(256, 0.0f));
    impulse[0][0] = impulse[1][0] = 1.0f;
    const Channels out = testsupport::RunInBlocks(rig.adapter, impulse, 64);
    size_t peak = 0;
    // The strict comparison keeps the earliest of equal peaks, so a result of 0 means that no
    // later sample is louder than the first.
    for (size_t j = 0; j < out[0].size(); ++j)
        if (std::fabs(out[0][j]) > std::fabs(out[0][peak]))
            peak = j;
    EXPECT_EQ(peak, 0u);
    EXPECT_EQ(rig.plugin->GetLatency(), 0);
}

TEST(ZTransientChain, EveryParameterAutomatedEveryBlockIsRealtimeSafe)
{
    Rig rig;
    ZTransient& t = *rig.plugin;
    t.SetTransformationEnabled(true);
    const Channels in = Drum(2, 256, 128, 14);
    std::vector<float> l(in[0]), r(in[1]), ol(256), orr(256);
    float* ip[2] = {l.data(), r.data()};
    float* op[2] = {ol.data(), orr.data()};
    // One block runs outside the probe first, so that work done once at the start is not counted
    // against the realtime check.
    rig.adapter.ProcessAudio(ip, op, 256);
    for (int32_t block = 0; block < 60; ++block)
    {
        // x climbs from 0 to 1 in sixths and restarts every seven blocks. Even rows take x and odd
        // rows 1 - x, so neighbouring parameters move against each other and both ends of their
        // ranges are reached.
        const double x = double(block % 7) / 6.0;
        for (int32_t row = 0; row < t.GetDefinedCount(); ++row)
            t.GetDefined(row).SetNormalized(row % 2 == 0 ? x : 1.0 - x);
        // The values were set directly on the parameters, so the update is requested here. It then
        // runs inside the probed call, which makes the derivation part of what must be realtime
        // safe.
        t.SetProcessingUpdatePending();
        EXPECT_REALTIME_SAFE(rig.adapter.ProcessAudio(ip, op, 256));
    }
}

TEST(ZTransientState, RoundTripsByteForByteAndStoresTheTransformationSwitch)
{
    auto save = [](ZAudioPluginAdapter& adapter)
    {
        ZBuffer chunk;
        // An EXPECT is used because the ASSERT macros of GoogleTest return without a value and
        // cannot appear in a lambda that returns a string. The length is passed explicitly, as the
        // state is binary and may contain zero bytes.
        EXPECT_TRUE(adapter.SaveState(chunk));
        return std::string(reinterpret_cast<const char*>(chunk.GetData()), size_t(chunk.GetSize()));
    };
    Rig a;
    Configure(*a.plugin, 2, false, 1, 7.5, -3.25, 0.033, 0.4);
    Set(a.plugin->saturation, 0.3);
    Set(a.plugin->sideChain, true);
    a.plugin->SetTransformationEnabled(true);
    const std::string first = save(a.adapter);
    Rig b;
    ASSERT_TRUE(b.adapter.LoadState(reinterpret_cast<const uint8_t*>(first.data()), int64_t(first.size())));
    EXPECT_TRUE(b.plugin->IsTransformationEnabled());
    EXPECT_EQ(b.plugin->detectorMode.GetIndex(), 2);
    EXPECT_NEAR(b.plugin->sustain.GetEffectiveValue(), -3.25, 1e-9);
    // Saving the loaded copy again and comparing bytes covers the whole state, including
    // parameters that are not checked one by one above.
    EXPECT_EQ(save(b.adapter), first);

    // Disabled: no attribute; a state without it loads disabled.
    ZXMLNode node(ZString("Plugin"));
    ZStoreContext saving{ZStoreContext::kSaving, &node};
    b.plugin->SetTransformationEnabled(false);
    b.plugin->Store(saving);
    EXPECT_FALSE(node.HasAttribute(ZXMLKey("TransformationEnabled")));
    // The switch is turned on again before loading. Otherwise it would already be off, and the
    // check could not tell a load that clears it from one that ignores the absent attribute.
    b.plugin->SetTransformationEnabled(true);
    ZStoreContext loading{0, &node};
    b.plugin->Store(loading);
    EXPECT_FALSE(b.plugin->IsTransformationEnabled());
    EXPECT_EQ(b.plugin->GetTransformation().GetPointCount(), 2);
}

TEST(ZTransientState, CorruptStateLeavesTheModuleIntact)
{
    Rig rig;
    Set(rig.plugin->attack, 5.0);
    const uint8_t garbage[] = {0x78, 0x9c, 0x01, 0x02, 0x03, 0xff, 0xee, 0x00, 0x11};
    // A failed load must report an error and leave the earlier values alone. Attack was moved to 5
    // dB beforehand so that a reset to its default of 0 would be noticed.
    EXPECT_FALSE(rig.adapter.LoadState(garbage, int64_t(sizeof(garbage))));
    EXPECT_FALSE(rig.adapter.GetLastErrorText().IsEmpty());
    EXPECT_NEAR(rig.plugin->attack.GetEffectiveValue(), 5.0, 1e-12);
    EXPECT_EQ(rig.plugin->GetTransformation().GetPointCount(), 2);
}

TEST(ZTransientState, OnlyTheExTypeStoresPlugInLevelParts)
{
    // Declared before the plug-ins built from it, so it is destroyed after them.
    ZModule module;
    std::unique_ptr<ZAudioPlugin> plain(CreateTransientModule(module));
    std::unique_ptr<ZAudioPlugin> ex(CreateTransientExModule(module));
    bool versions[2] = {};
    int32_t k = 0;
    for (ZAudioPlugin* p : {plain.get(), ex.get()})
    {
        p->Initialize();
        ZXMLNode node(ZString("Plugin"));
        ZStoreContext saving{ZStoreContext::kSaving, &node};
        p->Store(saving);
        // The order of the loop fixes the meaning of the slots: 0 is the plain type, 1 the Ex
        // type.
        versions[k++] = node.HasAttribute(ZXMLKey("Version"));
        p->Uninitialize();
    }
    EXPECT_FALSE(versions[0]);
    EXPECT_TRUE(versions[1]);
}

// Two channels fit the inline room, a third moves the arrays to the heap with a capacity of 4, and
// going back to two returns them inline. Different arrays are looked at in each step, since all of
// them have to follow the channel count.
TEST(ZTransientDetector, ChannelArraysMoveBetweenInlineRoomAndHeap)
{
    ZTransientDetector d;
    d.SetChannelCount(2, 100);
    EXPECT_TRUE(d.firstPoles.IsInline());
    EXPECT_EQ(d.firstPoles.GetCapacity(), 2);
    d.SetChannelCount(3, 100);
    EXPECT_FALSE(d.firstWindows.IsInline());
    EXPECT_EQ(d.firstWindows.GetCapacity(), 4);
    d.SetChannelCount(2, 100);
    EXPECT_TRUE(d.secondWindows.IsInline());
    EXPECT_EQ(d.secondWindows.GetCapacity(), 2);
}

TEST(ZTransientDetector, WindowLengthChangeStretchesTheHistory)
{
    ZTransientDetector d;
    d.SetChannelCount(1, 16);
    ZTransientWindow& w = d.firstWindows[0];
    w.SetLengthKeep(4, 16);
    for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f})
    {
        // The outgoing sample is subtracted before its slot is overwritten; afterwards its value
        // would be lost and the sum would no longer match the ring. After five pushes into four
        // slots the ring reads 5 2 3 4, with position 1 on the oldest.
        w.sum = (w.sum - w.ring[w.position]) + v;
        w.ring[w.position] = v;
        w.position = (w.position + 1) % w.length;
    }
    // 2 3 4 5, the ring turned: oldest and newest stay at the ends, the rest is interpolated.
    w.SetLengthKeep(3, 16);
    // Three samples are read from the four at steps of 1.5: index 0 gives 2, index 1.5 gives 3.5
    // and index 3 gives 5. The result is laid out from the oldest, so position returns to 0, and
    // the sum is rebuilt as 10.5.
    EXPECT_EQ(w.length, 3);
    EXPECT_EQ(w.position, 0);
    EXPECT_EQ(std::vector<float>(w.ring, w.ring + 3), (std::vector<float>{2.0f, 3.5f, 5.0f}));
    EXPECT_DOUBLE_EQ(w.sum, 10.5);
    // A fractional length is cut down, not rounded, so 7.9 gives 7. The three samples are now read
    // at steps of 2/6, which yields the values from 2 to 5 in halves, with a sum of 24.5 and a
    // mean of 3.5.
    w.SetLengthKeep(7.9, 16);
    EXPECT_EQ(w.length, 7);
    const float grown[] = {2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f, 5.0f};
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(w.ring[i], grown[i]) << i;
    EXPECT_NEAR(w.Mean(), 3.5, 1e-6);
    // Down to one sample: the newest.
    w.SetLengthKeep(0.5, 16);
    EXPECT_EQ(w.length, 1);
    EXPECT_EQ(w.ring[0], 5.0f);
    EXPECT_DOUBLE_EQ(w.sum, 5.0);
    // The second argument is the upper limit, so a request for 1000 ends at 16, just as 0.5 above
    // was raised to 1.
    w.SetLengthKeep(1000, 16);
    EXPECT_EQ(w.length, 16);
}

// A Resolution that grows while a steady tone plays, as when it is automated, leaves the tone as steady as it was
// before: the windows that grow keep their level, so neither gain (attack cut, sustain raised) moves at its steps.
TEST(ZTransientDetector, AGrowingResolutionLeavesASteadyToneSteady)
{
    for (const int32_t mode : {1, 2})
    {
        SCOPED_TRACE(mode);
        Rig rig;
        ZTransient& t = *rig.plugin;
        Configure(t, mode, mode == 1, 0, -12, 12, 0.02, 1);
        // The counter is captured by reference and runs on across calls, so successive blocks form
        // one continuous sine. Restarting the phase in each block would add clicks that have
        // nothing to do with the gain.
        int64_t phase = 0;
        const auto tone = [&phase](int32_t n)
        {
            Channels x(2, std::vector<float>(size_t(n)));
            for (int32_t j = 0; j < n; ++j, ++phase)
                x[0][size_t(j)] = x[1][size_t(j)] =
                    float(0.25 * std::sin(2.0 * std::numbers::pi * 440.0 * double(phase) / 48000.0));
            return x;
        };
        // Returns the largest second difference, which is zero on a straight line and jumps where
        // a gain steps. For this sine alone it is about 0.25 * (2 pi * 440 / 48000)^2, or 0.0008,
        // while a gain step of 1 % at the crest would add about 0.0025.
        const auto roughest = [](const std::vector<float>& y)
        {
            double m = 0.0;
            for (size_t j = 2; j < y.size(); ++j)
                m = std::max(m, std::fabs(double(y[j]) - 2.0 * double(y[j - 1]) + double(y[j - 2])));
            return m;
        };
        // The result is dropped: this second of tone fills the windows, so that the stretch
        // measured next is settled.
        rig.Direct(tone(48000), 64);
        std::vector<float> steady = rig.Direct(tone(4800), 64)[0];
        // The steps' outputs one after the other, from the steady stretch's last samples on.
        std::vector<float> moving(steady.end() - 2, steady.end());
        for (int32_t k = 1; k <= 90; ++k)
        {
            Set(t.resolution, 0.02 + 0.002 * k);
            const std::vector<float> y = rig.Direct(tone(64), 64)[0];
            moving.insert(moving.end(), y.begin(), y.end());
        }
        EXPECT_GT(roughest(steady), 0.0);
        EXPECT_LT(roughest(moving), 1.1 * roughest(steady));
    }
}

// A Resolution automated while a tail dies away (a falling envelope, the sustain raised and the attack cut, as
// Inertia moves them): the gains follow the envelope's slope, so a window that changes length must carry that
// slope on. An exponential decay has the same slope through any window: its gain moves with the coefficients,
// not with what a window's new front holds.
TEST(ZTransientDetector, AResolutionMovedDuringADecayMovesTheGainSmoothly)
{
    for (const int32_t mode : {1, 2})
    {
        SCOPED_TRACE(mode);
        Rig rig;
        ZTransient& t = *rig.plugin;
        Configure(t, mode, true, 0, -24, 24, 0.02, 1);
        int64_t at = 0;
        const auto decay = [&at](int32_t n)
        {
            Channels x(2, std::vector<float>(size_t(n)));
            // Neighbouring samples keep a constant ratio, so an ideal envelope falls at a constant
            // rate in the logarithm. The test runs 765 blocks of 64 samples, down to about
            // exp(-4.08) = 0.017, so the division by x below does not meet zero.
            for (int32_t j = 0; j < n; ++j, ++at)
                x[0][size_t(j)] = x[1][size_t(j)] = float(std::exp(-double(at) / 12000.0));
            return x;
        };
        // The gain's largest step from one sample to the next (its logarithm), at the settings' changes and
        // within the blocks.
        double previous = 0.0, largest = 0.0, within = 0.0;
        const auto run = [&](double resolution)
        {
            Set(t.resolution, resolution);
            const Channels x = decay(64);
            const Channels y = rig.Direct(x, 64);
            for (size_t j = 0; j < 64; ++j)
            {
                const double g = double(y[0][j]) / double(x[0][j]);
                // The first sample of a block follows a change of resolution and counts towards
                // largest; the other 63 count towards within. The logarithm rates a rise and a
                // fall by the same factor equally.
                double& step = j == 0 ? largest : within;
                if (previous > 0.0)
                    step = std::max(step, std::fabs(std::log(g / previous)));
                previous = g;
            }
        };
        for (int32_t k = 0; k < 200; ++k)
            run(0.02);
        // The steps recorded while the windows filled are discarded. The last gain in previous is
        // kept, so the very next block is still measured against it.
        largest = within = 0.0;
        // Up to the longest Resolution, held a window's length, down to 50 ms, held.
        for (int32_t k = 1; k <= 90; ++k)
            run(0.02 + 0.002 * k);
        // Two hundred blocks are 12800 samples, more than the 9600 that a 0.2 s window spans at
        // 48000 Hz, so the window has been refilled completely before the way down begins.
        for (int32_t k = 0; k < 200; ++k)
            run(0.2);
        for (int32_t k = 1; k <= 75; ++k)
            run(0.2 - 0.002 * k);
        for (int32_t k = 0; k < 200; ++k)
            run(0.05);
        // Within the blocks the gain glides (a front or an end leaving stepped it by 1.4 %); at each change it
        // moves with the coefficients (the front's slope stepped it by 10 to 25 %).
        EXPECT_LT(within, 0.002);
        EXPECT_LT(largest, 0.07);
    }
}

// Checks that the bands start from other defaults than the stand-alone type: mode 0, the
// difference law and no link. Then one band is given 12 dB of attack and the whole plug-in is
// rendered, to show that a band's setting reaches the output.
TEST(ZTransientMB, SixBandsKnowTheirParentAndShapeAudio)
{
    ZModule module;
    std::unique_ptr<ZAudioPlugin> created(CreateTransientMBModule(module));
    auto& mb = dynamic_cast<ZTransientMB&>(*created);
    testsupport::TestAdapter adapter(mb);
    mb.Initialize();
    adapter.SetHostChannelCounts(2, 2);
    adapter.SetSampleRate(48000);
    adapter.SetMaxBlockSize(1024);
    // Applies the channel counts, rate and block size set above, so it has to come after them and
    // before the bands are used for audio.
    adapter.ApplyProcessingSetup(false);
    ASSERT_EQ(mb.GetBandPluginCount(), ZTransientMB::kBands);
    for (int32_t b = 0; b < mb.GetBandPluginCount(); ++b)
    {
        auto& band = dynamic_cast<ZTransient&>(mb.GetBandPlugin(b));
        EXPECT_TRUE(band.IsHostedByMultiband());
        EXPECT_EQ(band.detectorMode.GetIndex(), 0);  // "Approximated"
        EXPECT_FALSE(band.levelIndependent.GetState());
        EXPECT_DOUBLE_EQ(band.linkChannels.GetEffectiveValue(), 0.0);
        // A hosted band defines exactly one parameter more than the stand-alone plug-in.
        // kParameterCount is subtracted on both sides, which leaves the parameters that come
        // before the module's own.
        EXPECT_EQ(band.GetDefinedCount() - ZTransient::kParameterCount,
                  Rig().plugin->GetDefinedCount() - ZTransient::kParameterCount + 1);
    }
    auto& first = dynamic_cast<ZTransient&>(mb.GetBandPlugin(0));
    Set(first.attack, 12.0);
    first.SetProcessingUpdatePending();
    const Channels in = Drum(2, 4000, 800, 15);
    const Channels out = testsupport::RunInBlocks(adapter, in, 256);
    EXPECT_GT(MaxAbsDifference(out, in), 1e-3);
    for (const auto& c : out)
        for (float v : c)
            ASSERT_TRUE(std::isfinite(v));
    mb.Uninitialize();
}

namespace transientshortcuttest
{
// Renders in blocks of the given sizes in turn; before each block the schedule may change parameters (the update
// runs as the block processor would). In place or into separate outputs.
template <class Schedule>
Channels RenderScheduled(Rig& rig, const Channels& input, const std::vector<int32_t>& blocks, bool inPlace,
                         Schedule&& schedule)
{
    ZTransient& t = *rig.plugin;
    const int32_t total = int32_t(input[0].size());
    // Works on a copy, because in-place rendering overwrites its input and callers reuse theirs
    // for the next run.
    Channels in = input;
    Channels out(in.size(), std::vector<float>(size_t(total), 0.0f));
    // There is room for the channels of both input ports. Entries past the main input stay null,
    // so no side chain is supplied here.
    std::vector<float*> ip(2 * size_t(t.GetChannelsPerPort()) + 2, nullptr);
    std::vector<float*> op(in.size());
    size_t k = 0;
    for (int32_t done = 0; done < total; ++k)
    {
        // The sizes repeat in turn and the last block is cut to what remains: {700, 1, 333}
        // continues with 700 after 333. The sizes must be positive, as a list of zeros would never
        // advance.
        const int32_t m = std::min(blocks[k % blocks.size()], total - done);
        // The schedule runs before the update, so a change it makes applies to this very block.
        // The plug-in is called directly below, without the adapter, which is why the update is
        // run here by hand.
        schedule(t, k);
        rig.Update();
        for (size_t c = 0; c < in.size(); ++c)
        {
            ip[c] = in[c].data() + done;
            op[c] = inPlace ? ip[c] : out[c].data() + done;
        }
        t.ProcessBasicPlugin(ip.data(), op.data(), m);
        done += m;
    }
    return inPlace ? in : out;
}

// Compares the whole running state exactly, since a difference too small to be heard yet could
// still grow in later blocks. The channel count and window length are asserted because the loop
// and the byte comparison would otherwise read past the shorter side. A failed ASSERT leaves this
// helper but not the test that called it.
void ExpectSameDetector(ZTransientDetector& a, ZTransientDetector& b, const std::string& what)
{
    ASSERT_EQ(a.GetChannelCount(), b.GetChannelCount());
    for (int32_t c = 0; c < a.GetChannelCount(); ++c)
    {
        EXPECT_EQ(a.firstPoles[c].state, b.firstPoles[c].state) << what;
        EXPECT_EQ(a.secondPoles[c].state, b.secondPoles[c].state) << what;
        ZTransientWindow* wa[2] = {&a.firstWindows[c], &a.secondWindows[c]};
        ZTransientWindow* wb[2] = {&b.firstWindows[c], &b.secondWindows[c]};
        for (int32_t s = 0; s < 2; ++s)
        {
            EXPECT_EQ(wa[s]->position, wb[s]->position) << what;
            EXPECT_EQ(wa[s]->sum, wb[s]->sum) << what;
            ASSERT_EQ(wa[s]->length, wb[s]->length) << what;
            EXPECT_EQ(std::memcmp(wa[s]->ring, wb[s]->ring, sizeof(float) * size_t(wa[s]->length)), 0) << what;
        }
    }
}
}  // namespace transientshortcuttest

// The unity-gain blocks only advance the detector (once for channels in step): whatever the mode, output, link,
// block sizes and however attack, sustain, saturation and link leave and re-enter the neutral setting mid-stream,
// the render and the detector's state equal the full loops' bit for bit.
TEST(ZTransientShortcut, NeutralBlocksRenderAsTheFullLoopsWhileAutomated)
{
    using namespace transientshortcuttest;
    const Channels noise = testsupport::Noise(2, 12000, 21);
    const Channels drum = Drum(2, 12000, 1900, 22);
    struct Case
    {
        int32_t mode;
        int32_t output;
        double link;
        bool automateLink;
        std::vector<int32_t> blocks;
        bool inPlace;
    };
    // Long, short and uneven block lists are mixed so that the neutral stretches begin and end at
    // different places. With 12000 samples in blocks of 512 there are 24 blocks, which run through
    // the nine-phase schedule more than twice.
    const Case cases[] = {
        {1, 0, 1.0, false, {512}, true},         {1, 0, 1.0, false, {64}, false},
        {0, 0, 1.0, false, {700, 1, 333}, true}, {2, 1, 1.0, false, {4096, 17}, false},
        {1, 1, 0.0, false, {1024, 64}, true},    {2, 0, 0.5, false, {1, 7, 1000}, false},
        {1, 0, 1.0, true, {512, 96}, true},      {0, 1, 1.0, true, {1500, 64}, false},
    };
    for (const Case& k : cases)
        for (const Channels* input : {&noise, &drum})
        {
            // Neutral for a few blocks, then attack, sustain or saturation on for one or two, and back.
            const auto schedule = [&k](ZTransient& t, size_t block)
            {
                // Attack is on in phases 3 and 4, sustain in 6 and saturation in 7; the other
                // phases are neutral. Each value is written in every block, so a setting switched
                // on in one phase is also switched off again in the next.
                const size_t phase = block % 9;
                Set(t.attack, phase == 3 || phase == 4 ? 6.0 : 0.0);
                Set(t.sustain, phase == 6 ? -4.0 : 0.0);
                Set(t.saturation, phase == 7 ? 0.5 : 0.0);
                if (k.automateLink)
                    Set(t.linkChannels, phase == 1 ? 0.3 : k.link);
            };
            Channels rendered[2];
            Rig rigs[2];
            for (int32_t shortcuts = 0; shortcuts < 2; ++shortcuts)
            {
                ZTransient& t = *rigs[shortcuts].plugin;
                // Index 0 renders with the full loops and index 1 with the shortcut. Each has its
                // own rig and the same schedule, so the shortcut is the only difference between
                // the two.
                t.SetShortcutsEnabled(shortcuts != 0);
                Configure(t, k.mode, true, k.output, 0, 0, 0.004, k.link);
                rendered[shortcuts] = RenderScheduled(rigs[shortcuts], *input, k.blocks, k.inPlace, schedule);
            }
            const std::string what = "mode " + std::to_string(k.mode) + " output " + std::to_string(k.output) +
                                     " link " + std::to_string(k.link) + " block " + std::to_string(k.blocks[0]);
            for (size_t c = 0; c < 2; ++c)
                ASSERT_EQ(
                    std::memcmp(rendered[0][c].data(), rendered[1][c].data(), sizeof(float) * rendered[0][c].size()), 0)
                    << what;
            ExpectSameDetector(rigs[0].plugin->GetDetector(), rigs[1].plugin->GetDetector(), what);
        }
}

// Channels whose records were set apart from outside are not shared, and the shortcut allocates nothing.
TEST(ZTransientShortcut, ChannelsApartAreAdvancedEachAndTheShortcutIsRealtimeSafe)
{
    using namespace transientshortcuttest;
    const Channels in = Drum(2, 4096, 1000, 23);
    const Channels first(2, std::vector<float>(in[0].begin(), in[0].begin() + 512));
    const auto none = [](ZTransient&, size_t) {};
    Rig rigs[2];
    Channels out[2];
    for (int32_t shortcuts = 0; shortcuts < 2; ++shortcuts)
    {
        ZTransient& t = *rigs[shortcuts].plugin;
        t.SetShortcutsEnabled(shortcuts != 0);
        // Windows longer than the render: the changed slot stays in them.
        Configure(t, 1, true, 0, 0, 0, 0.2, 1.0);
        (void)RenderScheduled(rigs[shortcuts], first, {512}, true, none);
        ZTransientDetector& d = t.GetDetector();
        EXPECT_TRUE(d.ChannelsInStep());
        // The ring and its sum are raised by the same 0.25, because the sum must go on matching
        // the ring's contents. Only channel 1 is changed, so the two channels no longer agree and
        // may not be advanced as one.
        d.firstWindows[1].ring[3] += 0.25f;
        d.firstWindows[1].sum += 0.25;
        EXPECT_FALSE(d.ChannelsInStep());
        out[shortcuts] = RenderScheduled(rigs[shortcuts], in, {512}, true, none);
    }
    EXPECT_EQ(out[0], out[1]);
    ZTransientDetector& d = rigs[1].plugin->GetDetector();
    ExpectSameDetector(rigs[0].plugin->GetDetector(), d, "apart");
    // The offset has to survive the render. If one channel's record had been copied over the
    // other's, the two sums would now be equal.
    EXPECT_NE(d.firstWindows[0].sum, d.firstWindows[1].sum);

    std::vector<float> l(in[0].begin(), in[0].begin() + 512), r(in[1].begin(), in[1].begin() + 512);
    float* ip[2] = {l.data(), r.data()};
    Rig rig;
    Configure(*rig.plugin, 1, true, 0, 0, 0, 0.02, 1.0);
    rig.Update();
    // As in the automation test, the first block runs outside the probe; input and output share
    // the same buffers here.
    rig.adapter.ProcessAudio(ip, ip, 512);
    EXPECT_REALTIME_SAFE(rig.adapter.ProcessAudio(ip, ip, 512));
}

// Neutral blocks that follow the side chain under the full link: the detector hears the side chain (not the main
// input) with the shortcut as without it, in every detector mode, and the output is the input or silence.
TEST(ZTransientShortcut, NeutralPairFollowsTheSideChain)
{
    using namespace transientshortcuttest;
    const Channels in = testsupport::Noise(2, 6000, 31);
    // The side chain differs from the main input on purpose, so a shortcut that fed the detector
    // from the main input would end in another state than the full loops.
    const Channels side = Drum(2, 6000, 900, 32);
    for (int32_t mode = 0; mode < 3; ++mode)
        for (int32_t output = 0; output < 2; ++output)
        {
            Rig rigs[2];
            Channels out[2];
            for (int32_t shortcuts = 0; shortcuts < 2; ++shortcuts)
            {
                ZTransient& t = *rigs[shortcuts].plugin;
                t.SetShortcutsEnabled(shortcuts != 0);
                Configure(t, mode, true, output, 0, 0, 0.003, 1.0);
                Set(t.sideChain, true);
                out[shortcuts] = rigs[shortcuts].Direct(in, std::vector<int32_t>{64, 700, 3}, &side);
            }
            const std::string what = "mode " + std::to_string(mode) + " output " + std::to_string(output);
            EXPECT_EQ(out[0], out[1]) << what;
            EXPECT_EQ(out[1], output == 0 ? in : Channels(2, std::vector<float>(in[0].size(), 0.0f))) << what;
            ExpectSameDetector(rigs[0].plugin->GetDetector(), rigs[1].plugin->GetDetector(), what);
        }
}

// A set-up that follows another (more channels, another rate, longer blocks) leaves nothing of the earlier run
// behind: the module then shapes as one set up that way from the start, in every detector mode.
TEST(ZTransient, ASetUpAfterAnotherShapesAsAFreshOne)
{
    struct Case
    {
        double rate;
        int32_t channels;
        int32_t block;
    };
    // Each row differs from the final set-up in at least one of rate, channel count and block
    // size. The row at 48000 Hz with 2 channels changes the block size alone, which separates that
    // cause from the others.
    const Case before[] = {{96000, 6, 4096}, {44100, 6, 1024}, {48000, 2, 4096}, {96000, 2, 256}, {22050, 2, 1024}};
    const Channels input = Drum(2, 12288, 3000, 9);
    for (int32_t mode = 0; mode < 3; ++mode)
        for (const double link : {0.0, 1.0})
        {
            const auto configure = [&](ZTransient& p)
            {
                Set(p.attack, 9.0);
                Set(p.sustain, -6.0);
                Set(p.detectorMode, mode);
                Set(p.linkChannels, link);
                Set(p.resolution, 0.03);
            };
            Rig fresh(48000, 2, 1024);
            configure(*fresh.plugin);
            const Channels expected = fresh.Direct(input, 1024);
            for (const Case& c : before)
            {
                Rig rig(48000, 2, 1024);
                // The wider channel mode has to be requested before the host's counts are set and
                // the set-up is applied. It is taken back to 0 in the same order before the
                // two-channel set-up below.
                if (c.channels > 2)
                    rig.plugin->SetRequestedChannelMode(11);
                rig.adapter.SetHostChannelCounts(c.channels, c.channels);
                rig.adapter.SetSampleRate(c.rate);
                rig.adapter.SetMaxBlockSize(c.block);
                rig.adapter.ApplyProcessingSetup(false);
                configure(*rig.plugin);
                // The output is of no interest; the render fills poles and windows with history
                // that the next set-up has to clear.
                rig.Direct(Drum(size_t(c.channels), 16384, 2000, 5), c.block);
                rig.plugin->SetRequestedChannelMode(0);
                rig.adapter.SetHostChannelCounts(2, 2);
                rig.adapter.SetSampleRate(48000);
                rig.adapter.SetMaxBlockSize(1024);
                rig.adapter.ApplyProcessingSetup(false);
                // configure is not called again, so the parameters also have to keep their values
                // through the second set-up for this render to match the fresh one.
                const Channels out = rig.Direct(input, 1024);
                for (size_t ch = 0; ch < 2; ++ch)
                {
                    // Two equal channels give the full length as the first difference, so that is
                    // the expected value, and any smaller number in the message tells where the
                    // renders part.
                    const size_t first = testsupport::FirstDifference(out[ch], expected[ch]);
                    EXPECT_EQ(first, input[0].size())
                        << "mode " << mode << " link " << link << ", " << c.rate << " Hz, " << c.channels
                        << " channels, " << c.block << " frames: channel " << ch << " differs from sample " << first;
                }
            }
        }
}
