// Gain, pan and mix ramps and the meter parameters.
#include "library/params/host/ZGainRamps.h"
#include "library/params/host/ZAudioPluginBase.h"

#include "library/kernels/ZVectorKernels.h"
#include "library/params/parameters/ZRampHorizon.h"

#include "tests/params/ZParamsTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

using testsupport::TestPlugin;

namespace
{
// Two channels of equal length with one constant each. The vectors own the samples, so the
// pointers handed out are good for as long as the object lives and its vectors are not resized.
struct Stereo
{
    explicit Stereo(int32_t n, float l = 1, float r = 1) : left(size_t(n), l), right(size_t(n), r) {}
    // The array is filled at each call, not in the constructor, so a copied object hands out its
    // own channels and not those of its source.
    float* const* Pointers()
    {
        pointers[0] = left.data();
        pointers[1] = right.data();
        return pointers;
    }
    std::vector<float> left, right;
    float* pointers[2] = {};
};

// The flag makes this a ramped gain, and the gain applied is the square of the value: 0.5 gives
// 0.25 and the square root of 2 gives 2. The range of 0 to 2 thus reaches a gain of 4.
ZGainParameter MakeGain(double value)
{
    return ZGainParameter(std::make_unique<ZBoundGain>(ZValueBinding<double>(value), 0, 2), true);
}

// Moves the effective value as processing would see it after an automation change.
void Move(ZValueParameter& parameter, double from, double to)
{
    // A ramp runs from the previous effective value to the effective one. Both are set here
    // because StoreEffective leaves the previous value alone, which is what makes the next block a
    // ramp.
    parameter.SetPreviousEffective(from);
    parameter.StoreEffective(to);
}

// The meter tests rely on this sample rate: 480 samples are 10 ms and 48000 are one second.
struct Fixture
{
    Fixture()
    {
        plugin.SetChannelCount(2);
        plugin.SetSampleRate(48000);
    }
    TestPlugin plugin;
};
}

TEST(ZGainRamps, UnityGainCopiesOrDoesNothing)
{
    Fixture f;
    ZGainParameter gain = MakeGain(1);
    // The output starts at 9, so a call that wrongly does nothing instead of copying is noticed.
    Stereo in(16, 0.5f, -0.5f), out(16, 9, 9);
    f.plugin.ApplyGainRamp(gain, in.Pointers(), out.Pointers(), 16, 1.0, false);
    EXPECT_EQ(out.left, in.left);
    EXPECT_EQ(out.right, in.right);
    f.plugin.ApplyGainRampInPlace(gain, in.Pointers(), 16, 1.0);
    EXPECT_EQ(in.left[3], 0.5f);
}

TEST(ZGainRamps, AGainChangeRampsLinearlyInLinearGain)
{
    Fixture f;
    ZGainParameter gain = MakeGain(1);
    // The square root of 2 squares to a gain of 2, so the ramp goes from 1 to 2 in 100 steps of
    // 0.01: 1.5 at sample 50 and 1.99 at sample 99. The target itself falls on the first sample of
    // the next block. Ramping the value and squaring it per sample would give about 1.457 in the
    // middle.
    Move(gain, 1, std::sqrt(2.0));
    Stereo block(100);
    f.plugin.ApplyGainRampInPlace(gain, block.Pointers(), 100, 1.0);
    EXPECT_FLOAT_EQ(block.left[0], 1.0f);
    EXPECT_NEAR(block.left[50], 1.5, 1e-5);
    EXPECT_NEAR(block.right[99], 1.99, 1e-5);
    // The next block starts where this one ended: constant.
    Stereo next(4);
    f.plugin.ApplyGainRampInPlace(gain, next.Pointers(), 4, 1.0);
    EXPECT_FLOAT_EQ(next.left[0], 2.0f);
    EXPECT_FLOAT_EQ(next.left[3], 2.0f);
}

TEST(ZGainRamps, AccumulatingAndPoweredGains)
{
    Fixture f;
    ZGainParameter gain = MakeGain(0.5);
    // Puts the parameter at rest, so the gain is constant over the block and one sample can speak
    // for all.
    gain.CommitEffective();
    Stereo in(8, 1, 1), out(8, 1, 1);
    // Accumulating adds to what the output holds: 1 + 0.25 * 1 = 1.25.
    f.plugin.ApplyGainRamp(gain, in.Pointers(), out.Pointers(), 8, 1.0, true);
    EXPECT_FLOAT_EQ(out.left[5], 1.25f);
    Stereo block(8, 1, 1);
    // The exponent applies to the gain, not to the value: 0.25 squared is 0.0625.
    f.plugin.ApplyGainRampPowerInPlace(gain, block.Pointers(), 8, 1.0, 2.0);
    EXPECT_FLOAT_EQ(block.left[0], 0.0625f);
}

TEST(ZGainRamps, APanRampStopsAtTheEdge)
{
    Fixture f;
    // The range is wider than the pan positions from -1 to 1, so that a target past the edge can
    // occur at all.
    ZValueParameter pan(-2, 2, 0);
    Move(pan, 0.9, 1.5);
    Stereo in(10, 1, 1), rampOut(10), stepOut(10);
    f.plugin.ApplyPanRamped(pan, in.left.data(), in.right.data(), rampOut.left.data(), rampOut.right.data(), 10, false);
    // The origin takes the full target of 1.5, not the edge where the ramp stopped. The next block
    // is then at rest instead of starting another ramp from 1.
    EXPECT_EQ(pan.GetPreviousEffective(), 1.5);
    // The same kernel with the documented step: (1 - 0.9) / n from 0.9.
    ZVectorKernels::PanStereoRamp(stepOut.left.data(), stepOut.right.data(), in.left.data(), in.right.data(), 10, 1.0f,
                                  0.0f, 0.9f, 0.01f, false, nullptr);
    EXPECT_EQ(rampOut.left, stepOut.left);
    EXPECT_EQ(rampOut.right, stepOut.right);
    // Unchanged at the centre: a copy.
    ZValueParameter centre(-1, 1, 0);
    centre.CommitEffective();
    // Filled with 3 so that a missing copy would show.
    Stereo copy(10, 3, 3);
    f.plugin.ApplyPanRamped(centre, in.left.data(), in.right.data(), copy.left.data(), copy.right.data(), 10, false);
    EXPECT_EQ(copy.left, in.left);
}

TEST(ZGainRamps, EqualPowerMixAndCompensatedBlend)
{
    Fixture f;
    ZValueParameter mix(0, 1, 0.5);
    mix.CommitEffective();
    Stereo dry(8, 1, 1), wet(8, 1, 1);
    // The result lands in the wet buffer. At 0.5 the equal-power weights are both cos(45 degrees),
    // about 0.7071, so two signals of 1 add up to 1.4142 where linear weights would give 1.
    f.plugin.MixDryWetRamped(mix, dry.Pointers(), wet.Pointers(), 8, true);
    EXPECT_NEAR(wet.left[0], 2 * 0.70710677, 1e-6);

    ZValueParameter blend(0, 2, 1);
    // The blend runs from 0 to 2 with its centre at 1. One of the two signals is silent in each
    // call below, so the output shows the weight of the other one alone.
    blend.CommitEffective();
    Stereo first(8, 1, 1), second(8, 0, 0);
    f.plugin.BlendTwoSignalsRamped(blend, first.Pointers(), second.Pointers(), 8, true);
    EXPECT_NEAR(second.left[4], 0.70710677, 1e-6);
    Stereo first2(8, 0, 0), second2(8, 1, 1);
    f.plugin.BlendTwoSignalsRamped(blend, first2.Pointers(), second2.Pointers(), 8, true);
    EXPECT_NEAR(second2.left[4], 0.70710677, 1e-6);
}

TEST(ZGainRamps, AMixRampOverALongBlockUsesBoundedScratch)
{
    Fixture f;
    ZValueParameter mix(0, 1, 0);
    Move(mix, 0, 1);
    // With dry at 1 and wet at 0 the output is the dry weight itself, for example 0.5 at sample
    // 2500. A ramp restarted or shifted at a chunk boundary would be seen at once.
    Stereo dry(5000, 1, 1), wet(5000, 0, 0);
    f.plugin.MixDryWetRamped(mix, dry.Pointers(), wet.Pointers(), 5000, false);
    // Wet weight w = i / n, dry weight 1 - w, seamless across the scratch chunks.
    for (int i = 0; i < 5000; ++i)
        ASSERT_NEAR(wet.left[size_t(i)], 1 - i / 5000.0, 1e-6) << i;
    EXPECT_EQ(mix.GetPreviousEffective(), 1);
}

TEST(ZGainRamps, MetersHoldPeaksAndFall)
{
    Fixture f;
    ZValueParameter inDb(-100, 0, -20);
    // The new level is below the meter, so the meter falls at its own rate: 0.4 dB in 10 ms, which
    // is 40 dB per second.
    f.plugin.UpdateMeterLinear(inDb, -60, 480);
    EXPECT_NEAR(inDb.GetCurrentValue(), -20.4, 1e-9);
    // The effective value moves along with the current one, so readers of either see the same
    // level without a ramp.
    EXPECT_NEAR(inDb.GetEffectiveValue(), -20.4, 1e-9);
    // A level above the meter is taken at once, whatever the block length.
    f.plugin.UpdateMeterLinear(inDb, -3, 480);
    EXPECT_EQ(inDb.GetCurrentValue(), -3);

    ZValueParameter in(0, 2, 1);
    // One second of silence takes the meter from 1 to exp(-1), about 0.368, so the time constant
    // is one second.
    f.plugin.UpdateMeterExponential(in, 0, 48000);
    EXPECT_NEAR(in.GetCurrentValue(), std::exp(-1.0), 1e-9);

    ZValueParameter reduction(-60, 0, -6);
    f.plugin.UpdateMeterReduction(reduction, 1.0, 480);
    // The reduction recovers in linear gain, not in decibels. From -6 dB (0.5012) the distance to
    // 1 is 0.4988; 480 samples shrink it by exp(-0.01) to 0.4939, which leaves a gain of 0.5061 or
    // about -5.91 dB.
    const double a = std::pow(10.0, -6.0 / 20);
    EXPECT_NEAR(reduction.GetCurrentValue(), 20 * std::log10(1 - std::exp(-480.0 / 48000) * (1 - a)), 1e-9);
}

TEST(ZGainRamps, StereoAmountCrossMixes)
{
    Fixture f;
    ZValueParameter amount(-1, 1, 0);
    amount.CommitEffective();
    // Opposite channels make mixing visible: any share of one added to the other would reduce both
    // levels. At amount 0 they must come out exactly as they went in.
    Stereo block(8, 1, -1);
    f.plugin.ApplyStereoAmountRamped(amount, block.left.data(), block.right.data(), 8, false);
    EXPECT_EQ(block.left[0], 1);
    EXPECT_EQ(block.right[0], -1);
}

TEST(ZGainRamps, RampsAreRealtimeSafe)
{
    Fixture f;
    ZGainParameter gain = MakeGain(1);
    ZValueParameter pan(-1, 1, 0), mix(0, 1, 0.3), meter(-100, 0, -50);
    Stereo a(4096), b(4096);
    auto run = [&]
    {
        // The moves belong to the measured function, since the calls after them bring the
        // parameters to rest. Moved here, the gain, pan and mix really ramp while they are
        // measured.
        Move(gain, 1, 1.2);
        Move(pan, 0, 0.5);
        Move(mix, 0.3, 0.7);
        f.plugin.ApplyGainPanRamped(gain, pan, a.Pointers(), b.Pointers(), 4096, 1.0, 0.0, false);
        f.plugin.MixDryWetRamped(mix, a.Pointers(), b.Pointers(), 4096, true);
        f.plugin.UpdateMeterLinear(meter, -10, 4096);
    };
    EXPECT_REALTIME_SAFE(run());
}

// ---- Gains at rest: the quick answer against the parameter's own ramp ----

namespace gainrampsrest
{
// The kinds differ in how a value becomes a gain: Gain squares it and is neutral at 1, the two
// decibel kinds are neutral at 0 dB.
enum class Kind
{
    Gain,
    Decibel,
    DecibelCaptioned
};

// The ways a caller can hand over its buffers. The two Single paths treat the left channel alone,
// so the right one must come out as it went in.
enum class Path
{
    InPlace,
    Apart,
    ApartAccumulating,
    Single,
    SingleInPlace
};

// Builds a new parameter at its neutral value with each call, so a tested one and its reference
// begin in the same state.
std::unique_ptr<ZValueParameter> MakeRamped(Kind kind)
{
    switch (kind)
    {
    case Kind::Gain:
        return std::make_unique<ZGainParameter>(std::make_unique<ZBoundGain>(ZValueBinding<double>(1.0), 0, 2), true);
    case Kind::Decibel:
        return std::make_unique<ZDecibelParameter>(
            std::make_unique<ZBoundDouble>(ZValueBinding<double>(0.0), -60.0, 12.0));
    case Kind::DecibelCaptioned:
        break;
    }
    return std::make_unique<ZValueParameterB>(std::make_unique<ZBoundMaxText>(ZValueBinding<double>(0.0), -60.0, 12.0),
                                              true);
}

// The value whose gain is exactly 1, and one that is not.
double Neutral(Kind kind) { return kind == Kind::Gain ? 1.0 : 0.0; }
// 0.7 squares to a gain of 0.49 and -6 dB is about 0.501, both well away from the quick case of 1.
double Other(Kind kind) { return kind == Kind::Gain ? 0.7 : -6.0; }

// One change to a parameter, as the ways values arrive leave it.
using Change = void (*)(ZValueParameter& parameter, Kind kind);

// One block: the change is made first, then the block runs with this horizon and scale.
struct Step
{
    const char* what;
    Change change;
    int32_t horizon;  // the ramp horizon of the block (0: none)
    double scale;
};

// Leaves the value, the effective value and the ramp origin in agreement, so the next block has
// nothing to ramp.
void AtRest(ZValueParameter& parameter, double value)
{
    parameter.GetValue().Set(value);
    parameter.CommitEffective();
}

// The order matters: the steps run on one parameter, and those with an empty change depend on the
// state the step before left. Horizons count samples from the start of a block of 16, so a ramp
// with 40 samples to go has 24 left in the next block.
const Step kSteps[] = {
    {"at rest neutral", [](ZValueParameter& p, Kind k) { AtRest(p, Neutral(k)); }, 0, 1.0},
    {"at rest neutral again", [](ZValueParameter&, Kind) {}, 0, 1.0},
    {"at rest neutral, scaled", [](ZValueParameter&, Kind) {}, 0, 0.5},
    {"host sets a value: a ramp",
     [](ZValueParameter& p, Kind k) { p.SetEffectiveNormalized(p.GetValue().ValueToPosition(Other(k))); }, 0, 1.0},
    {"at rest not neutral", [](ZValueParameter&, Kind) {}, 0, 1.0},
    {"at rest not neutral, scale changes", [](ZValueParameter&, Kind) {}, 0, 0.25},
    {"at rest not neutral, scale back", [](ZValueParameter&, Kind) {}, 0, 1.0},
    {"a curve toward neutral, pending", [](ZValueParameter& p, Kind k) { p.StoreEffective(Neutral(k)); }, 48, 1.0},
    {"the curve ends exactly at the block edge", [](ZValueParameter&, Kind) {}, 16, 1.0},
    {"at rest neutral after the curve", [](ZValueParameter&, Kind) {}, 0, 1.0},
    {"a state load: value and effective at once",
     [](ZValueParameter& p, Kind k)
     {
         p.GetValue().Set(Other(k));
         p.StoreEffective(Other(k));
         // Storing the effective value alone would start a ramp from the old value. Moving the
         // origin as well makes the load take effect at once.
         p.ResetRampOrigin();
     },
     0, 1.0},
    {"at rest after the load", [](ZValueParameter&, Kind) {}, 0, 1.0},
    {"a link pushes a factor", [](ZValueParameter& p, Kind) { p.ScaleByFactor(2.0); }, 0, 1.0},
    {"a tiny move below the threshold",
     [](ZValueParameter& p, Kind) { p.StoreEffective(p.GetPreviousEffective() + 1e-12); }, 0, 1.0},
    {"back to neutral at once (MIDI reset)", [](ZValueParameter& p, Kind k) { AtRest(p, Neutral(k)); }, 0, 1.0},
    {"neutral written as minus zero",
     [](ZValueParameter& p, Kind k)
     {
         // Minus zero compares equal to zero but has other bits, so a quick look that compared
         // bits would miss it. Gain is neutral at 1 and has no such twin, so it gets a plain 1.
         const double v = Neutral(k) == 0 ? -0.0 : 1.0;
         p.StoreEffective(v);
         p.SetPreviousEffective(v);
     },
     0, 1.0},
    {"a ramp away, pending", [](ZValueParameter& p, Kind k) { p.StoreEffective(Other(k)); }, 40, 1.0},
    {"the ramp goes on", [](ZValueParameter&, Kind) {}, 24, 1.0},
    {"the ramp ends", [](ZValueParameter&, Kind) {}, 0, 1.0},
    {"at rest at the end", [](ZValueParameter&, Kind) {}, 0, 2.0},
};

// The uncached answer: the parameter's own ramp, applied channel by channel.
void Reference(ZAudioPluginBase& plugin, ZValueParameter& parameter, Path path, float* const* source,
               float* const* destination, int32_t n, double scale)
{
    double start = 0, step = 0;
    // Asked once for both channels, because the call also moves the ramp origin to where the block
    // ends. A second call for the right channel would find the ramp already done.
    parameter.GetInterpolationRamp(n, start, step, scale);
    const bool accumulate = path == Path::ApartAccumulating;
    const bool single = path == Path::Single || path == Path::SingleInPlace;
    // For the paths in place the destination already holds the input, so it is read as the source
    // as well.
    const bool inPlace = path == Path::InPlace || path == Path::SingleInPlace;
    for (int32_t c = 0; c < (single ? 1 : 2); ++c)
        plugin.ApplyGainRampChannel(inPlace ? destination[c] : source[c], destination[c], n, start, step, accumulate);
}

// Takes the same arguments as Reference but goes through the plug-in's own entry points, which may
// answer a resting gain without computing a ramp.
void Tested(ZAudioPluginBase& plugin, ZValueParameter& parameter, Path path, float* const* source,
            float* const* destination, int32_t n, double scale)
{
    switch (path)
    {
    case Path::InPlace:
        plugin.ApplyGainRampInPlace(parameter, destination, n, scale);
        break;
    case Path::Apart:
    case Path::ApartAccumulating:
        plugin.ApplyGainRamp(parameter, source, destination, n, scale, path == Path::ApartAccumulating);
        break;
    case Path::Single:
        plugin.ApplyGainRampSingle(parameter, source[0], destination[0], n, scale, false);
        break;
    case Path::SingleInPlace:
        // The same pointer for input and output makes this call work in place.
        plugin.ApplyGainRampSingle(parameter, destination[0], destination[0], n, scale, false);
        break;
    }
}

// Repeatable noise: the same seed gives the same samples, so a failing step can be run again with
// equal data.
std::vector<float> Noise(int32_t n, uint32_t seed)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits, shifted down by 2^23 and divided by it, give values from -1 up to
        // just below 1: 0 becomes -1 and 2^23 becomes 0. They fit a float's precision, so nothing
        // is rounded.
        x = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);
    }
    return v;
}
}

TEST(ZGainRamps, AGainAtRestMatchesTheParametersOwnRampBitForBit)
{
    using namespace gainrampsrest;
    // The horizons in kSteps are chosen for this length: 16 ends exactly at the block's edge and
    // larger ones reach beyond it. Another length would change what those steps test.
    constexpr int32_t n = 16;
    Fixture f;
    for (Kind kind : {Kind::Gain, Kind::Decibel, Kind::DecibelCaptioned})
        for (Path path : {Path::InPlace, Path::Apart, Path::ApartAccumulating, Path::Single, Path::SingleInPlace})
            for (bool bound : {false, true})
            {
                // A pair for each combination, so no state such as a remembered gain carries over
                // from one to the next.
                auto tested = MakeRamped(kind);
                auto reference = MakeRamped(kind);
                // Processing may keep the effective value in a variable of its own.
                std::atomic<double> variable{0};
                // The reference stays unbound, so the comparison also shows that the place of the
                // effective value does not change the result.
                if (bound)
                    tested->BindEffective(&variable);
                // Four seeds are used up per step, so a result left over from an earlier block
                // cannot match by chance.
                uint32_t seed = 1;
                for (const Step& step : kSteps)
                {
                    SCOPED_TRACE(::testing::Message() << "kind " << int(kind) << " path " << int(path) << " bound "
                                                      << bound << ": " << step.what);
                    step.change(*tested, kind);
                    step.change(*reference, kind);
                    // Holds for both calls below and ends with the step.
                    ZRampHorizonScope horizon(step.horizon);
                    std::vector<float> sourceLeft = Noise(n, seed++), sourceRight = Noise(n, seed++);
                    std::vector<float> destLeft = Noise(n, seed++), destRight = Noise(n, seed++);
                    if (path == Path::InPlace || path == Path::SingleInPlace)
                        destLeft = sourceLeft, destRight = sourceRight;
                    // Copied after the case in place is settled, so both sides start from equal
                    // contents. Accumulation needs that, and so does the right channel that the
                    // Single paths leave alone.
                    std::vector<float> wantLeft = destLeft, wantRight = destRight;
                    float* source[2] = {sourceLeft.data(), sourceRight.data()};
                    float* got[2] = {destLeft.data(), destRight.data()};
                    float* want[2] = {wantLeft.data(), wantRight.data()};
                    Tested(f.plugin, *tested, path, source, got, n, step.scale);
                    Reference(f.plugin, *reference, path, source, want, n, step.scale);
                    // Compared exactly, without a tolerance: a shortcut for a resting gain must
                    // not change even the last bit.
                    EXPECT_EQ(destLeft, wantLeft);
                    EXPECT_EQ(destRight, wantRight);
                    // A wrong origin would not be heard in this block but in the next, as a ramp
                    // from the wrong place, so it is checked after each step.
                    EXPECT_EQ(tested->GetPreviousEffective(), reference->GetPreviousEffective());
                    EXPECT_EQ(tested->GetEffectiveValue(), reference->GetEffectiveValue());
                }
            }
}

TEST(ZGainRamps, TheRestingGainIsKnownOnlyWhenItNeedsNoWork)
{
    using namespace gainrampsrest;
    double gain = -1;
    auto decibel = MakeRamped(Kind::Decibel);
    AtRest(*decibel, 0);
    // At 0 dB the gain is the scale itself, so it is known even though no block has run yet.
    ASSERT_TRUE(decibel->GetRestingGain(0.5, gain));
    EXPECT_EQ(gain, 0.5);
    // Away from 0 dB the first block works the gain out; the next ones reuse it.
    AtRest(*decibel, -6);
    EXPECT_FALSE(decibel->GetRestingGain(1.0, gain));
    double start = 0, step = 0;
    // Works out the gain for scale 1 and leaves it with the parameter, which can then answer the
    // question below.
    decibel->GetInterpolationRamp(8, start, step, 1.0);
    ASSERT_TRUE(decibel->GetRestingGain(1.0, gain));
    EXPECT_EQ(gain, start);
    // The remembered gain belongs to one scale, so a question with another scale is not answered
    // from it.
    EXPECT_FALSE(decibel->GetRestingGain(2.0, gain));
    // Moving: the ramp answers.
    decibel->StoreEffective(-3);
    EXPECT_FALSE(decibel->GetRestingGain(1.0, gain));
    // Parameters without a ramped gain never answer.
    ZGainParameter plain(std::make_unique<ZBoundGain>(ZValueBinding<double>(1.0), 0, 2), false);
    plain.CommitEffective();
    EXPECT_FALSE(plain.GetRestingGain(1.0, gain));
    ZValueParameter value(0, 1, 1);
    value.CommitEffective();
    EXPECT_FALSE(value.GetRestingGain(1.0, gain));
}

TEST(ZGainRamps, GainsAtRestAreRealtimeSafe)
{
    using namespace gainrampsrest;
    Fixture f;
    auto neutral = MakeRamped(Kind::Decibel);
    auto other = MakeRamped(Kind::Gain);
    AtRest(*neutral, 0);
    // The value 0.5 needs a gain of 0.25 to be worked out at its first use, so the probe covers
    // both that block and the later ones that can reuse it.
    AtRest(*other, 0.5);
    Stereo a(512), b(512);
    auto run = [&]
    {
        f.plugin.ApplyGainRampInPlace(*neutral, a.Pointers(), 512, 1.0);
        f.plugin.ApplyGainRamp(*other, a.Pointers(), b.Pointers(), 512, 1.0, true);
        f.plugin.ApplyGainRampSingle(*other, a.left.data(), b.left.data(), 512, 1.0, false);
        // Here the second parameter gives the pan position, 0.5, while the first gives a unity
        // gain.
        f.plugin.ApplyGainPanRamped(*neutral, *other, a.Pointers(), b.Pointers(), 512, 1.0, 0.0, false);
    };
    EXPECT_REALTIME_SAFE(run());
}

TEST(ZGainRamps, APanAloneAndAPanBehindAUnityGainAgreeBitForBit)
{
    using namespace gainrampsrest;
    constexpr int32_t n = 16;
    // Equal previous and effective values mean a pan at rest; different ones make the block a
    // ramp.
    struct PanStep
    {
        const char* what;
        double previous, effective;
        int32_t horizon;
    };
    // The cases include those where a quick look could go wrong: a position a hair off the centre,
    // minus zero, a target past the edge and a ramp that outlasts the block.
    const PanStep steps[] = {
        {"at rest centred", 0, 0, 0},
        {"at rest off centre", 0.4, 0.4, 0},
        {"moving", 0.4, -0.3, 0},
        {"moving past the edge", 0.9, 1.5, 0},
        {"a curve pending", -0.3, 0.5, 64},
        {"at rest just off centre", 1e-12, 1e-12, 0},
        {"at rest as minus zero", -0.0, -0.0, 0},
    };
    Fixture f;
    for (bool accumulate : {false, true})
        for (bool inPlace : {false, true})
            for (const PanStep& step : steps)
            {
                SCOPED_TRACE(::testing::Message()
                             << step.what << " accumulate " << accumulate << " in place " << inPlace);
                // Accumulating in place would add the panned signal to the very buffer it is read
                // from, so this combination is left out.
                if (inPlace && accumulate)
                    continue;
                ZValueParameter alone(-2, 2, 0), behind(-2, 2, 0);
                for (ZValueParameter* pan : {&alone, &behind})
                {
                    pan->SetPreviousEffective(step.previous);
                    pan->StoreEffective(step.effective);
                }
                // At 0 dB and scale 1 the gain contributes nothing, so the combined call has to
                // give what the pan gives alone.
                auto unity = MakeRamped(Kind::Decibel);
                AtRest(*unity, 0);
                ZRampHorizonScope horizon(step.horizon);
                std::vector<float> sourceLeft = Noise(n, 7), sourceRight = Noise(n, 8);
                std::vector<float> aLeft = Noise(n, 9), aRight = Noise(n, 10);
                if (inPlace)
                    aLeft = sourceLeft, aRight = sourceRight;
                // The second pair of outputs starts with the contents of the first, which matters
                // when the calls add to them.
                std::vector<float> bLeft = aLeft, bRight = aRight;
                // In place, each call must read its own output buffers: the first works on the a
                // pair, the second on the b pair. With a shared source, the second call would read
                // what the first has written.
                float* source[2] = {inPlace ? bLeft.data() : sourceLeft.data(),
                                    inPlace ? bRight.data() : sourceRight.data()};
                float* behindOut[2] = {bLeft.data(), bRight.data()};
                f.plugin.ApplyPanRamped(alone, inPlace ? aLeft.data() : sourceLeft.data(),
                                        inPlace ? aRight.data() : sourceRight.data(), aLeft.data(), aRight.data(), n,
                                        accumulate);
                f.plugin.ApplyGainPanRamped(*unity, behind, source, behindOut, n, 1.0, 0.0, accumulate);
                EXPECT_EQ(aLeft, bLeft);
                EXPECT_EQ(aRight, bRight);
                EXPECT_EQ(alone.GetPreviousEffective(), behind.GetPreviousEffective());
                // Minus zero passes this test too, as it compares equal to 0, while 1e-12 does
                // not. A centred pan in place must leave the samples exactly as they were.
                if (step.previous == step.effective && step.previous == 0 && inPlace)
                {
                    EXPECT_EQ(aLeft, sourceLeft);
                }
            }
}

TEST(ZGainRamps, PansAndStereoAmountsAtRestAreRealtimeSafe)
{
    using namespace gainrampsrest;
    Fixture f;
    ZValueParameter pan(-1, 1, 0), width(-1, 1, 0), offCentre(-1, 1, 0.3);
    // Committed before the measurement, and nothing moves them afterwards, so the calls below all
    // run at rest.
    pan.CommitEffective();
    width.CommitEffective();
    offCentre.CommitEffective();
    auto unity = MakeRamped(Kind::Decibel);
    AtRest(*unity, 0);
    Stereo a(512), b(512);
    auto run = [&]
    {
        f.plugin.ApplyPanRamped(pan, a.left.data(), a.right.data(), a.left.data(), a.right.data(), 512, false);
        // Off centre the pan has real work to do even at rest, here added to another buffer.
        f.plugin.ApplyPanRamped(offCentre, a.left.data(), a.right.data(), b.left.data(), b.right.data(), 512, true);
        f.plugin.ApplyStereoAmountRamped(width, a.left.data(), a.right.data(), 512, true);
        f.plugin.ApplyGainPanRamped(*unity, pan, a.Pointers(), a.Pointers(), 512, 1.0, 0.0, false);
        f.plugin.ApplyGainPanRamped(*unity, offCentre, a.Pointers(), b.Pointers(), 512, 1.0, 0.0, true);
    };
    EXPECT_REALTIME_SAFE(run());
}

// ---- The callers' inline looks at rest ----

TEST(ZGainRamps, TheInlineRestLookSaysUnityOnlyWhereTheRampCopiesOrDoesNothing)
{
    using namespace gainrampsrest;
    constexpr int32_t n = 16;
    Fixture f;
    for (Kind kind : {Kind::Gain, Kind::Decibel, Kind::DecibelCaptioned})
    {
        // The first parameter is asked and runs its ramp when the answer is no; the second runs
        // the ramp in each step. Their origins must agree wherever the first one skips.
        auto looked = MakeRamped(kind);
        auto ramped = MakeRamped(kind);
        int32_t unity = 0;
        uint32_t seed = 7;
        for (const Step& step : kSteps)
        {
            SCOPED_TRACE(::testing::Message() << "kind " << int(kind) << ": " << step.what);
            step.change(*looked, kind);
            step.change(*ramped, kind);
            ZRampHorizonScope horizon(step.horizon);
            // A look that says unity skips the ramp: the ramp must then copy, leave a block in place and keep
            // its origin.
            const bool skip = ZGainRamps::RestsAtUnity(*looked, step.scale);
            unity += skip ? 1 : 0;
            std::vector<float> left = Noise(n, seed++), right = Noise(n, seed++);
            // A fill of 9 lies outside the noise range, so samples that were not written stand
            // out.
            std::vector<float> outLeft(size_t(n), 9.0f), outRight(size_t(n), 9.0f);
            float* source[2] = {left.data(), right.data()};
            float* out[2] = {outLeft.data(), outRight.data()};
            // Kept before the calls in place, which could otherwise change the samples they are
            // compared with.
            const std::vector<float> keptLeft = left, keptRight = right;
            f.plugin.ApplyGainRamp(*ramped, source, out, n, step.scale, false);
            if (skip)
            {
                // Runs after the call above on the same parameter. When the look has said unity,
                // that call left it at rest, so these two must leave the block untouched.
                f.plugin.ApplyGainRampInPlace(*ramped, source, n, step.scale);
                f.plugin.ApplyGainRampSingle(*ramped, source[0], source[0], n, step.scale, false);
                EXPECT_EQ(outLeft, keptLeft);
                EXPECT_EQ(outRight, keptRight);
                EXPECT_EQ(left, keptLeft);
                EXPECT_EQ(right, keptRight);
            }
            // Skipped, the parameter keeps the origin the ramp leaves; not skipped, it runs the ramp too.
            if (skip)
                EXPECT_EQ(looked->GetPreviousEffective(), ramped->GetPreviousEffective());
            else
                f.plugin.ApplyGainRamp(*looked, source, out, n, step.scale, false);
        }
        // Every neutral block at rest at scale 1 is seen (the look is not simply "no").
        EXPECT_GE(unity, 5);
    }
}

TEST(ZGainRamps, TheInlineRestLooksOfPansAndStereoAmountsSayCentredOnlyWhereTheRampDoesNothing)
{
    using namespace gainrampsrest;
    constexpr int32_t n = 16;
    struct PanState
    {
        const char* what;
        double previous, effective;
        bool centred;
    };
    // Resting at 1e-12 counts as centred, but moving there from 0 does not: the look needs equal
    // previous and effective values as well as a position within the threshold.
    const PanState kStates[] = {
        {"centred at rest", 0.0, 0.0, true},         {"minus zero at rest", -0.0, -0.0, true},
        {"below the threshold", 1e-12, 1e-12, true}, {"a tiny move", 0.0, 1e-12, false},
        {"moving to the centre", 0.4, 0.0, false},   {"off centre at rest", 0.3, 0.3, false},
        {"hard left at rest", -1.0, -1.0, false},
    };
    Fixture f;
    auto unity = MakeRamped(Kind::Decibel);
    AtRest(*unity, 0);
    for (const PanState& state : kStates)
        for (double law : {6.0, 3.0})
        {
            SCOPED_TRACE(::testing::Message() << state.what << ", law " << law);
            // Tried with two pan laws, since the law must make no difference to a centred pan.
            ZValueParameter pan(-1, 1, 0), amount(-1, 2, 0), panLaw(-12, 12, law);
            panLaw.CommitEffective();
            for (ZValueParameter* p : {&pan, &amount})
            {
                p->SetPreviousEffective(state.previous);
                p->StoreEffective(state.effective);
            }
            // For a tiny move the answer has to be no although both positions are as good as
            // centred: skipping the ramp would leave the origin at the old value.
            EXPECT_EQ(ZGainRamps::RestsCentred(pan), state.centred);
            EXPECT_EQ(ZGainRamps::RestsAtZero(amount), state.centred);
            if (!state.centred)
                continue;
            std::vector<float> left = Noise(n, 3), right = Noise(n, 4);
            const std::vector<float> keptLeft = left, keptRight = right;
            std::vector<float> outLeft(size_t(n), 9.0f), outRight(size_t(n), 9.0f);
            float* source[2] = {left.data(), right.data()};
            float* out[2] = {outLeft.data(), outRight.data()};
            // These three calls work one after another on the same two buffers, so a change made
            // by any of them is still there when the buffers are compared.
            f.plugin.ApplyPanRamped(pan, left.data(), right.data(), left.data(), right.data(), n, false);
            f.plugin.ApplyPanLawRamped(pan, panLaw, left.data(), right.data(), left.data(), right.data(), n, false);
            f.plugin.ApplyStereoAmountRamped(amount, left.data(), right.data(), n, true);
            // The one call here with a separate output: at unity gain and centred pan it has to
            // copy the samples.
            f.plugin.ApplyGainPanRamped(*unity, pan, source, out, n, 1.0, 0.0, false);
            EXPECT_EQ(left, keptLeft);
            EXPECT_EQ(right, keptRight);
            EXPECT_EQ(outLeft, keptLeft);
            EXPECT_EQ(outRight, keptRight);
            // The ramps leave the origin where it was, so a caller that skips them ends up with
            // the same parameter state.
            EXPECT_EQ(pan.GetPreviousEffective(), state.previous);
            EXPECT_EQ(amount.GetPreviousEffective(), state.previous);
        }
}
