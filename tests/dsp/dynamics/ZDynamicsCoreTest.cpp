/*
 * Tests the dynamics core, which turns a block of detector power into gain factors in the same
 * buffer. A settings object carries a transfer curve in linear levels; the core's set-up converts
 * that curve to the chosen domain and picks the point evaluators, and then a channel record is
 * reset and bound before blocks run through it. Instant detector settings let the envelope equal
 * the level, so expected gains can be worked out by hand. Other tests compare the block results
 * with the point evaluator, with a run in other block sizes, or with the same arithmetic done in
 * separate passes. The array that holds the channel records is tested here as well.
 */
#include "library/dsp/dynamics/ZDynamicsCore.h"

#include "library/dsp/dynamics/ZDynamicsTransferCurve.h"
#include "library/kernels/ZVectorKernels.h"
#include "platform/signal/ZSignal.h"
#include "tests/dsp/ZDspTestSupport.h"
#include "tests/dsp/dynamics/ZDynamicsTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace dsptest;
using namespace dyntest;

namespace
{
class ZDynamicsCoreTest : public DspTest
{
};

// Instant detector settings (the envelope is the level) with a transfer curve from the given stages.
void Instant(ZDynamicsSettings& s) { static_cast<ZDetectorSettings&>(s) = InstantSettings(); }

// Replaces the settings' curve with a single compressor stage. The points are still linear levels
// here, so the core's set-up has to come afterwards to bring them into the curve domain.
void Compressor(ZDynamicsSettings& s, double thresholdDb, double ratio)
{
    ZDynamicsStage stage;
    // The stage takes a linear level: -20 dB becomes 0.1.
    stage.threshold = Lin(thresholdDb);
    stage.ratio = ratio;
    ZDynamicsTransferCurve::Build(&stage, 1, nullptr, s.transferCurve, 0.0, true);
}

// Keeps a core together with the one channel bound to it, so both live equally long. Meter
// switches are set on the core before Setup is called.
struct Bound
{
    ZDynamicsCore core;
    ZDynamicsChannel channel;

    // Takes the settings by non-const reference because the core rewrites their curve while
    // setting up. Passing the same settings a second time would convert an already converted
    // curve, so the tests fill new ones for another set-up.
    void Setup(ZDynamicsSettings& s)
    {
        core.Setup(s);
        core.ResetChannel(channel);
        core.BindChannel(channel);
    }

    // The gain for detector input of constant amplitude.
    std::vector<float> Gains(float amplitude, int32_t n)
    {
        // The core expects power, so the amplitude is squared: 0.5 goes in as 0.25. ComputeGain
        // then overwrites the vector with the gains, which is why the input buffer is what gets
        // returned.
        std::vector<float> v(size_t(n), amplitude * amplitude);
        core.ComputeGain(channel, v.data(), n);
        return v;
    }
};
}

TEST_F(ZDynamicsCoreTest, TheStraightCurveLeavesTheAudioUnchanged)
{
    // Domain 0 evaluates the curve on the level itself, 1 on its square root and 2 on its
    // logarithm; a straight line has to survive the way there and back in each.
    for (int32_t domain = 0; domain <= 2; ++domain)
    {
        ZDynamicsSettings s;
        Instant(s);
        s.curveDomain = domain;
        // With no stages given, the builder has to produce the curve whose output equals its
        // input, so the quotient of the two is 1.
        ZDynamicsTransferCurve::Build(nullptr, 0, nullptr, s.transferCurve, 20.0, false);
        Bound b;
        b.Setup(s);
        for (float a : {1e-6f, 0.01f, 0.5f, 1.0f, 3.0f})
            EXPECT_NEAR(b.Gains(a, 4)[3], 1.0, 1e-5) << domain << " at " << a;
    }
}

TEST_F(ZDynamicsCoreTest, TheGainIsTheCurvesOutputOverItsInput)
{
    ZDynamicsSettings s;
    Instant(s);
    // Above the threshold, four decibels of input give one of output: 0 dB lies 20 dB above -20
    // dB, so the output is -20 + 20 / 4 = -15 dB, and the gain is the difference from the input.
    Compressor(s, -20.0, 4.0);
    Bound b;
    b.Setup(s);
    // 0 dB in: -15 dB out; -10 dB in: -17.5 dB out (the square-root domain is exact at the breakpoints; between
    // them its straight lines lie within 0.6 dB of the lines in dB).
    EXPECT_NEAR(Db(b.Gains(1.0f, 8)[7]), -15.0, 1e-4);
    // A level exactly on the threshold still gets unity gain, and so does one 20 dB below it.
    EXPECT_NEAR(Db(b.Gains(float(Lin(-20.0)), 8)[7]), 0.0, 1e-4);
    EXPECT_NEAR(Db(b.Gains(float(Lin(-40.0)), 8)[7]), 0.0, 1e-4);
    EXPECT_NEAR(Db(b.Gains(float(Lin(-10.0)), 8)[7]), -7.5, 0.6);
    // The block path agrees with the point evaluator.
    for (double db : {-30.0, -12.0, -3.0, 6.0})
        EXPECT_NEAR(b.Gains(float(Lin(db)), 2)[1], b.core.primaryGain(b.core, double(float(Lin(db)))), 1e-5) << db;
}

// At level 0 the gain would be a quotient 0 / 0, and the logarithmic domain would need ln 0. The
// run through the three domains shows that the result stays finite and near the unity gain of
// quiet levels.
TEST_F(ZDynamicsCoreTest, ALevelOfZeroGivesAFiniteGain)
{
    for (int32_t domain = 0; domain <= 2; ++domain)
    {
        ZDynamicsSettings s;
        Instant(s);
        s.curveDomain = domain;
        Compressor(s, -20.0, 4.0);
        Bound b;
        b.Setup(s);
        const std::vector<float> g = b.Gains(0.0f, 4);
        EXPECT_TRUE(std::isfinite(g[3])) << domain;
        EXPECT_NEAR(g[3], 1.0, 1e-3) << domain;
    }
}

// The expected factor is (1 - mix) + mix * 0.5 * inputGain * outputGain * outputScale, with the
// second term negated when inverted. For the last case this is 0.75 - 0.25 * 0.5 * 2 = 0.5. The
// dry part stays free of the gains, so a mix of 0 gives 1 even with gains of 2 and 3.
TEST_F(ZDynamicsCoreTest, MixOutputGainsAndInversion)
{
    struct Case
    {
        double mix, inputGain, outputGain, outputScale;
        bool invert;
        double expected;  // factor at a level where the curve's gain is 0.5
    };
    for (const Case& c : {Case{0.0, 2.0, 3.0, 1.0, false, 1.0}, Case{1.0, 1.0, 1.0, 1.0, false, 0.5},
                          Case{0.5, 1.0, 1.0, 1.0, false, 0.75}, Case{1.0, 2.0, 0.5, 3.0, false, 1.5},
                          Case{1.0, 1.0, 1.0, 1.0, true, -0.5}, Case{0.25, 1.0, 2.0, 1.0, true, 0.75 - 0.25}})
    {
        ZDynamicsSettings s;
        Instant(s);
        s.curveDomain = 0;
        s.mix = c.mix;
        s.inputGain = c.inputGain;
        s.outputGain = c.outputGain;
        s.outputScale = c.outputScale;
        s.invert = c.invert;
        // Output level half the input level everywhere.
        s.transferCurve.AddPoint(0.0, 0.0);
        // Together with the point at the origin this makes a line of slope 0.5, so the gain is the
        // same at whatever level within the curve is tested. Domain 0 keeps the line straight
        // without conversion.
        s.transferCurve.AddPoint(10.0, 5.0);
        Bound b;
        b.core.keepGains = true;
        b.Setup(s);
        EXPECT_NEAR(b.Gains(0.3f, 4)[3], c.expected, 1e-6) << c.mix << " " << c.invert;
        // The gain meter shows the mixed gain without output gain and inversion.
        EXPECT_NEAR(b.channel.gainMeter[3], c.mix * 0.5 + (1.0 - c.mix), 1e-6);
    }
}

// Make-up comes from the curve's output at level 1, that is 0 dB: the full amount multiplies by
// the reciprocal of that output, and a smaller amount blends linearly between 1 and the
// reciprocal.
TEST_F(ZDynamicsCoreTest, AutomaticMakeUpRestoresZeroDecibels)
{
    struct Case
    {
        double valueAtOne, amount, expectedGain;
    };
    // With 0.5 at level 1 the reciprocal is 2, and half the amount gives 1 + 0.5 * (2 - 1) = 1.5.
    // An output of 1e-7 would call for 1e7 but is held at 1e5. An amount of 1e-9 counts as none:
    // blending would give 1 + 3e-9, which the tolerance of 1e-9 rejects.
    for (const Case& c : {Case{0.5, 1.0, 2.0}, Case{0.5, 0.5, 1.5}, Case{1e-7, 1.0, 1e5}, Case{0.25, 1e-9, 1.0}})
    {
        ZDynamicsSettings s;
        Instant(s);
        s.autoMakeup = c.amount;
        s.transferCurve.AddPoint(0.0, 0.0);
        s.transferCurve.AddPoint(1.0, c.valueAtOne);
        s.transferCurve.AddPoint(10.0, 10.0 * c.valueAtOne);
        ZDynamicsCore core;
        core.Setup(s);
        EXPECT_NEAR(core.outputGain, c.expectedGain, 1e-9 * c.expectedGain) << c.valueAtOne << " " << c.amount;
        // The mix and the other gains are at their defaults, so the wet factor has to equal the
        // make-up alone.
        EXPECT_NEAR(core.wetGain, c.expectedGain, 1e-9 * c.expectedGain);
    }
}

// Logarithms of zero or of extremely small values would leave the usable range, so the conversion
// raises such coordinates to 1e-30 first. Both the origin and the 1e-35 output therefore end at ln
// 1e-30, about -69.08.
TEST_F(ZDynamicsCoreTest, TheLogarithmicDomainKeepsTinyPointsInRange)
{
    ZDynamicsSettings s;
    Instant(s);
    s.curveDomain = 2;
    s.transferCurve.AddPoint(0.0, 0.0);
    s.transferCurve.AddPoint(1e-40, 1e-35);
    s.transferCurve.AddPoint(1.0, 1.0);
    ZDynamicsCore core;
    core.Setup(s);
    EXPECT_NEAR(s.transferCurve.GetPoint(0).x, std::log(1e-30), 1e-12);
    EXPECT_NEAR(s.transferCurve.GetPoint(1).y, std::log(1e-30), 1e-12);
    // The limits of the converted curve lie at plus and minus 690, far outside the lowest
    // converted point.
    EXPECT_EQ(s.transferCurve.minX, -690.0);
    EXPECT_EQ(s.transferCurve.maxY, 690.0);
    // For faint and zero levels the gain has to be exactly 1, whereas 0.5 gets a small tolerance
    // for the rounding of logarithm and exponential.
    EXPECT_EQ(core.primaryGain(core, 1e-10), 1.0);
    EXPECT_EQ(core.primaryGain(core, 0.0), 1.0);
    EXPECT_NEAR(core.primaryGain(core, 0.5), 1.0, 1e-12);
}

// The conversion applies the root to both coordinates, so the point (4, 1) becomes (2, 1) and the
// line between the points has slope 0.5 in the root domain.
TEST_F(ZDynamicsCoreTest, TheSquareRootDomainTakesTheRootsOfThePoints)
{
    ZDynamicsSettings s;
    Instant(s);
    s.curveDomain = 1;
    s.transferCurve.AddPoint(0.0, 0.0);
    s.transferCurve.AddPoint(4.0, 1.0);
    ZDynamicsCore core;
    core.Setup(s);
    EXPECT_EQ(s.transferCurve.GetPoint(1).x, 2.0);
    EXPECT_EQ(s.transferCurve.GetPoint(1).y, 1.0);
    // The evaluator is a plain function pointer chosen by the set-up to suit the domain. It has no
    // object of its own, which is why the calls pass the core as an argument.
    EXPECT_EQ(core.primaryGain, &ZDynamicsCore::PrimaryGainRoot);
    // At level 1: sqrt 1 = 1 maps to 0.5, squared 0.25.
    EXPECT_NEAR(core.primaryGain(core, 1.0), 0.25, 1e-12);
}

TEST_F(ZDynamicsCoreTest, AnEmptySecondCurveCopiesTheTransferCurve)
{
    ZDynamicsSettings s;
    Instant(s);
    s.useSecondCurve = true;
    Compressor(s, -20.0, 4.0);
    ZDynamicsCore core;
    core.Setup(s);
    // The set-up writes the copy into the settings' own second curve. Equal counts come first,
    // then the two evaluators have to agree exactly, since they work on the same points.
    ASSERT_EQ(s.secondCurve.GetPointCount(), s.transferCurve.GetPointCount());
    for (double level : {0.01, 0.1, 0.5, 1.0, 4.0})
        EXPECT_EQ(core.secondaryGain(core, level), core.primaryGain(core, level)) << level;

    // A second curve of its own is kept.
    ZDynamicsSettings t;
    Instant(t);
    t.useSecondCurve = true;
    Compressor(t, -20.0, 4.0);
    // A line with offset 0 and slope 1 leaves levels unchanged. At 0.5, which is above the
    // threshold of 0.1, the compressor curve would reduce the gain, so a result of 1 shows that
    // this curve was not replaced.
    t.secondCurve.SetLine(0.0, 1.0);
    // The same core is set up again with other settings, so the evaluators must also follow a
    // repeated set-up.
    core.Setup(t);
    EXPECT_NEAR(core.secondaryGain(core, 0.5), 1.0, 1e-12);
}

TEST_F(ZDynamicsCoreTest, MetersKeepLevelsAndGains)
{
    ZDynamicsSettings s;
    Instant(s);
    Compressor(s, -20.0, 4.0);
    Bound b;
    b.core.keepLevels = true;
    b.core.keepGains = true;
    b.Setup(s);
    b.Gains(1.0f, 5);
    ASSERT_GE(b.channel.levelMeter.GetCount(), 5);
    EXPECT_EQ(b.channel.levelMeter[4], 1.0f);
    EXPECT_NEAR(Db(b.channel.gainMeter[4]), -15.0, 1e-4);
    // A block of 5 grows the meter to room for 8 values.
    EXPECT_EQ(b.channel.gainMeter.GetCapacity(), 8);

    // Meters are refilled from index 0 in each block, so after 3 silent samples the last new value
    // is at index 2. The instant detector lets the level drop to exactly 0 there.
    b.core.ProcessSilence(b.channel, 3);
    EXPECT_EQ(b.channel.levelMeter[2], 0.0f);
    EXPECT_EQ(b.channel.gainMeter[2], 1.0f);

    // Idle meters grow to the requested length by themselves and show level 0 and gain 1, with one
    // channel reported.
    b.core.SetIdleMeters(b.channel, 2000);
    EXPECT_EQ(b.core.meterChannels, 1);
    EXPECT_EQ(b.channel.levelMeter.GetCount(), 2000);
    EXPECT_EQ(b.channel.levelMeter[1999], 0.0f);
    EXPECT_EQ(b.channel.gainMeter[1999], 1.0f);
}

TEST_F(ZDynamicsCoreTest, ComputingGainsAllocatesNothingOnceTheMetersAreReserved)
{
    ZDynamicsSettings s;
    s.sampleRate = 48000.0;
    s.rmsLength = 0.005;
    Compressor(s, -20.0, 4.0);
    Bound b;
    b.core.keepLevels = true;
    b.core.keepGains = true;
    b.Setup(s);
    // Reserves room for the largest block used below; growing the meters inside the probe would
    // allocate.
    b.core.ReserveMeters(b.channel, 4096);
    std::vector<float> v = Noise(4096, 3);
    for (float& x : v)
        x *= x;
    // A short block runs outside the probe first, so set-up work done on first use is not counted.
    // It leaves gains in the first 16 values, which does no harm because the results are not
    // compared.
    b.core.ComputeGain(b.channel, v.data(), 16);
    EXPECT_REALTIME_SAFE(b.core.ComputeGain(b.channel, v.data(), 4096));
    EXPECT_REALTIME_SAFE(b.core.ProcessSilence(b.channel, 3000));
}

// Attack, release and RMS window hold state from one block to the next; cutting the signal at
// random places shows whether it is carried over.
TEST_F(ZDynamicsCoreTest, GainsDoNotDependOnTheBlockSizes)
{
    ZDynamicsSettings s;
    s.sampleRate = 48000.0;
    s.attack = 0.002;
    s.release = 0.05;
    s.rmsLength = 0.001;
    Compressor(s, -24.0, 3.0);
    std::vector<float> power = Noise(5000, 8);
    // Squares the noise into power and scales it with a sawtooth of 1500 samples: the factor is
    // 0.5 at index 750 and falls back to 0 at 1500. The slow rise and sudden drop make both attack
    // and release work.
    for (size_t i = 0; i < power.size(); ++i)
        power[i] *= power[i] * float(i % 1500) / 1500.0f;
    Bound whole;
    whole.Setup(s);
    std::vector<float> reference = power;
    whole.core.ComputeGain(whole.channel, reference.data(), int32_t(reference.size()));

    // Filled again with the same values, since setting up the first core has already converted the
    // curve in s.
    ZDynamicsSettings t;
    t.sampleRate = 48000.0;
    t.attack = 0.002;
    t.release = 0.05;
    t.rmsLength = 0.001;
    Compressor(t, -24.0, 3.0);
    Bound split;
    split.Setup(t);
    const std::vector<float> out = RunInBlocks(power, RandomSplit(5000, 700, 4),
                                               [&](const float* in, float* o, int32_t n)
                                               {
                                                   std::copy(in, in + n, o);
                                                   split.core.ComputeGain(split.channel, o, n);
                                               });
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], reference[i], 1e-6) << i;
}

// The array stores pointers to separately allocated records, so growing it moves the pointers and
// leaves the records where they are. References taken from Append stay valid until the record is
// removed.
TEST_F(ZDynamicsCoreTest, TheChannelArrayKeepsItsRecordsInPlace)
{
    ZDetectorChannelArray array;
    ZDynamicsChannel& first = array.Append();
    // An RMS window of 4 samples; after four ones the running mean has to be exactly 1, which is
    // checked below once the array has grown.
    first.rms.SetLength(4.0);
    for (int i = 0; i < 6; ++i)
        array.Append();
    EXPECT_EQ(array.GetCount(), 7);
    EXPECT_EQ(array.GetCapacity(), 8);
    EXPECT_EQ(&array[0], &first);
    EXPECT_EQ(array.Items()[0], &first);
    // The inline ring of a record still works after the array grew.
    const float in[4] = {1, 1, 1, 1};
    float out[4];
    first.rms.Process(in, out, 4);
    EXPECT_EQ(out[3], 1.0f);

    // Setting a count above the present one adds no records: 7 stays 7. Lower counts also cut the
    // capacity, and a negative count acts as 0.
    array.SetCount(9, false);
    EXPECT_EQ(array.GetCount(), 7);
    array.SetCount(2, false);
    EXPECT_EQ(array.GetCount(), 2);
    EXPECT_EQ(array.GetCapacity(), 2);
    array.SetCount(-1, false);
    EXPECT_EQ(array.GetCount(), 0);

    ZDynamicsChannel& kept = array.Append();
    // The second argument releases the removed records without destroying them, so the reference
    // can still be deleted afterwards.
    array.SetCount(0, true);
    EXPECT_EQ(array.GetCount(), 0);
    delete &kept;  // detached: the caller owns it now
}

namespace dyncorefused
{
// The core's last half opened to the test: envelopes to gains.
struct OpenCore : ZDynamicsCore
{
    using ZDynamicsCore::GainOfLevels;
    using ZDynamicsCore::GrowMeters;
};

// The gains of envelopes v as passes one after the other: the offset, the domain's way there, the curve, its way
// back, the quotient, then the meter's mix and the output's mix.
void SeparatePasses(OpenCore& core, float* v, float* meter, int32_t n)
{
    // The offset keeps the quotient below from dividing by zero and the logarithm from seeing
    // zero. It is lost in rounding at ordinary levels: 1.0f + 1e-15f is still 1.0f.
    for (int32_t i = 0; i < n; ++i)
        v[i] += 1e-15f;
    // The curve output needs its own buffer because v is still wanted as the divisor.
    std::vector<float> t(static_cast<size_t>(n));
    switch (core.curveDomain)
    {
    case 0:
        core.transferCurve.EvaluateBlock(t.data(), v, n);
        break;
    case 1:
        platform::signal::Sqrt(t.data(), v, n);
        core.transferCurve.EvaluateBlock(t.data(), t.data(), n);
        platform::signal::Sqr(t.data(), t.data(), n);
        break;
    default:
        platform::signal::Ln(t.data(), v, n);
        core.transferCurve.EvaluateBlock(t.data(), t.data(), n);
        platform::signal::Exp(t.data(), t.data(), n);
        break;
    }
    for (int32_t i = 0; i < n; ++i)
        v[i] = t[size_t(i)] / v[i];
    // The meter is written first, while v still holds the bare quotients; the next call replaces
    // them with the output factors. The meter uses the mix alone, the output the wet factor that
    // includes gain and sign.
    ZVectorKernels::MulConstAddConst(meter, v, n, float(core.wet), float(core.dry));
    ZVectorKernels::MulConstAddConst(v, v, n, float(core.wetGain), float(core.dry));
}
}  // namespace dyncorefused

TEST_F(ZDynamicsCoreTest, TheFusedGainPassEqualsThePassesOneAfterTheOther)
{
    // Noise, bursts and a sine as envelopes, every domain, a mix and an inverted gain, in the block sizes the
    // detector's tests use: the gains and the gain meter bit for bit.
    using dyncorefused::OpenCore;
    const int32_t total = 3000;
    std::vector<std::vector<float>> signals;
    signals.push_back(Noise(size_t(total), 5));
    std::vector<float> bursts = Noise(size_t(total), 6);
    // Alternates loud and faint stretches of 300 samples, so envelopes jump across the threshold
    // in both directions.
    for (int32_t i = 0; i < total; ++i)
        bursts[size_t(i)] *= (i / 300) % 2 == 0 ? 1.5f : 0.001f;
    signals.push_back(bursts);
    signals.push_back(Sine(size_t(total), 440.0, 48000.0, 1.2));
    // Envelopes cannot be negative, and the root and the logarithm need that.
    for (std::vector<float>& x : signals)
        for (float& y : x)
            y = std::fabs(y);
    for (int32_t domain = 0; domain <= 2; ++domain)
        for (bool mixed : {false, true})
            for (size_t kind = 0; kind < signals.size(); ++kind)
                for (int32_t block : {1, 5, 63, 64, 65, 512, 700, 1024})
                {
                    SCOPED_TRACE(testing::Message() << "domain " << domain << ", mixed " << mixed << ", signal " << kind
                                                    << ", block " << block);
                    OpenCore fused, separate;
                    ZDynamicsChannel a;
                    for (OpenCore* c : {&fused, &separate})
                    {
                        // Settings of their own: the set-up converts the curve to its domain in place.
                        ZDynamicsSettings s;
                        Instant(s);
                        s.curveDomain = domain;
                        Compressor(s, -18.0, 4.0);
                        c->keepGains = true;
                        c->Setup(s);
                        if (mixed)
                        {
                            // Set after Setup, which computes these fields itself. The wet factor
                            // differs from the mix and is negative, so swapping the two would
                            // show: a quotient of 0.5 gives 0.65 on the meter and 0.025 at the
                            // output.
                            c->wet = 0.7;
                            c->dry = 0.3;
                            c->wetGain = -0.55;
                        }
                    }
                    fused.ResetChannel(a);
                    fused.BindChannel(a);
                    fused.ReserveMeters(a, 1024);
                    // Without segments both sides could agree without having evaluated a curve.
                    ASSERT_GT(fused.transferCurve.GetSegmentCount(), 0);
                    std::vector<float> x = signals[kind], y = signals[kind], meter(static_cast<size_t>(total));
                    for (int32_t done = 0; done < total; done += block)
                    {
                        // The last block is shorter when the size does not divide the total:
                        // blocks of 64 leave 56 samples, blocks of 700 leave 200.
                        const int32_t n = std::min(block, total - done);
                        // GainOfLevels writes the gain meter, so its length has to be set for this
                        // block beforehand. The values start at index 0 again in the next block
                        // and are therefore copied out at once.
                        fused.GrowMeters(a, n);
                        fused.GainOfLevels(a, x.data() + done, n, 0);
                        for (int32_t i = 0; i < n; ++i)
                            meter[size_t(done + i)] = a.gainMeter[i];
                    }
                    std::vector<float> expectedMeter(static_cast<size_t>(total));
                    // In the same blocks: a curve's block evaluation may round its runs' ends apart.
                    for (int32_t done = 0; done < total; done += block)
                        SeparatePasses(separate, y.data() + done, expectedMeter.data() + done,
                                       std::min(block, total - done));
                    for (int32_t i = 0; i < total; ++i)
                    {
                        // Compared without tolerance, and a NaN on either side fails too because
                        // it is unequal to itself.
                        ASSERT_EQ(x[size_t(i)], y[size_t(i)]) << i;
                        ASSERT_EQ(meter[size_t(i)], expectedMeter[size_t(i)]) << i;
                    }
                }
}
