// The public controls that came to be heard last: Filter and Resonate (the reverberation's low-pass), Multiply (the
// second late stage of every engine), Pitch (a pitch node before the late stages of engines 1 to 3) and the two
// link switches. Each is measured from its minimum to its maximum as a listener hears it; their neutral positions
// keep the default sound sample for sample, and leaving them while sound plays starts without a step.
#include "tests/product/ZProductHostRender.h"
#include "tests/product/ZProductTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace linkedcontrolstest
{
using producttest::Channels;
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;
constexpr int32_t kWet = 0, kLinkDryWet = 1, kDry = 2, kIn = 3, kLinkInOut = 4, kTime = 15, kFilter = 22,
                  kMultiply = 27, kResonate = 29, kShimmer = 31, kPitch = 32;

struct Setting
{
    int32_t control;
    double value;
};

// Seeded white noise, or a sine of hz, at -12 dBFS on both channels; the second half silent.
Channels Input(double seconds, double hz = 0.0)
{
    const int32_t total = int32_t(seconds * kRate);
    Channels in(2, std::vector<float>(size_t(total), 0.0f));
    uint32_t state = 12345u;
    for (int32_t i = 0; i < total / 2; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const float noise = float(double(state >> 8) / double(1u << 24) * 2.0 - 1.0) * 0.25f;
        const float v = hz > 0.0 ? float(0.25 * std::sin(2.0 * std::numbers::pi * hz * i / kRate)) : noise;
        in[0][size_t(i)] = in[1][size_t(i)] = v;
    }
    return in;
}

// The product's output for the input, the settings made before it plays and those made at block changeBlock.
Channels Render(const Channels& in, const std::vector<Setting>& upFront, const std::vector<Setting>& live = {},
                int32_t changeBlock = 0, bool probeAfterChange = false)
{
    producttest::Product product(kRate, !probeAfterChange);
    for (const Setting& s : upFront)
        product.SetControl(s.control, s.value);
    const int32_t total = int32_t(in[0].size());
    Channels input = in;
    Channels out(2, std::vector<float>(size_t(total), 0.0f));
    for (int32_t at = 0, block = 0; at < total; at += kBlock, ++block)
    {
        if (block == changeBlock)
            for (const Setting& s : live)
                product.SetControl(s.control, s.value);
        const int32_t n = std::min(kBlock, total - at);
        float* ip[2] = {input[0].data() + at, input[1].data() + at};
        float* op[2] = {out[0].data() + at, out[1].data() + at};
        if (probeAfterChange && block > changeBlock + 1)
            EXPECT_REALTIME_SAFE(product.adapter.ProcessAudio(ip, op, n));
        else
            product.adapter.ProcessAudio(ip, op, n);
    }
    return out;
}

double Energy(const Channels& a, size_t from = 0, size_t to = SIZE_MAX)
{
    double e = 0.0;
    for (const auto& c : a)
        for (size_t i = from; i < std::min(to, c.size()); ++i)
            e += double(c[i]) * c[i];
    return e;
}

double Db(double ratio) { return 10.0 * std::log10(std::max(ratio, 1e-30)); }

// Energy of the left channel within width Hz of hz (Hann-windowed, 2 Hz steps), over [from, to).
double BandEnergy(const Channels& a, double hz, double width, size_t from, size_t to)
{
    const std::vector<float>& x = a[0];
    const size_t n = to - from;
    double e = 0.0;
    for (double f = hz - width; f <= hz + width; f += 2.0)
    {
        const double w = 2.0 * std::numbers::pi * f / kRate;
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n));
            re += hann * x[from + i] * std::cos(w * double(i));
            im -= hann * x[from + i] * std::sin(w * double(i));
        }
        e += re * re + im * im;
    }
    return e;
}

// High band (above about 3 kHz) against low band (below about 400 Hz) of both channels, in dB: one-pole splits.
double Tilt(const Channels& a)
{
    const double lowA = std::exp(-2.0 * std::numbers::pi * 400.0 / kRate);
    const double highA = std::exp(-2.0 * std::numbers::pi * 3000.0 / kRate);
    double low = 0.0, high = 0.0;
    for (const auto& c : a)
    {
        double l = 0.0, h = 0.0;
        for (float v : c)
        {
            l = (1.0 - lowA) * v + lowA * l;
            h = (1.0 - highA) * v + highA * h;
            low += l * l;
            high += (v - h) * (v - h);
        }
    }
    return Db(high / low);
}

// The largest difference between two renders over [from, from + n), against the reference's peak there.
double StepAgainstPeak(const Channels& a, const Channels& b, size_t from, size_t n)
{
    double step = 0.0, peak = 1e-30;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = from; i < from + n; ++i)
        {
            step = std::max(step, double(std::fabs(a[c][i] - b[c][i])));
            peak = std::max(peak, double(std::fabs(a[c][i])));
        }
    return step / peak;
}
}  // namespace linkedcontrolstest

// Filter: from its top (20 kHz, the default), where the low-pass panels pass the sound untouched, down to about
// 320 Hz, the wet's treble falls against its bass. Resonate raises a peak at Filter's frequency once Filter is below
// its top; at its top Resonate changes nothing.
TEST(CustomPluginLinkedControls, FilterTiltsTheWetAndResonateRaisesAPeakAtItsFrequency)
{
    using namespace linkedcontrolstest;
    const Channels noise = Input(1.0);
    const Channels atDefault = Render(noise, {{kDry, 0.0}});
    const Channels closed = Render(noise, {{kDry, 0.0}, {kFilter, 0.0}});
    const Channels half = Render(noise, {{kDry, 0.0}, {kFilter, 0.5}});
    const double open = Tilt(atDefault), shut = Tilt(closed);
    RecordProperty("tiltOpen", std::to_string(open));
    RecordProperty("tiltClosed", std::to_string(shut));
    EXPECT_GT(open - Tilt(half), 6.0);
    EXPECT_GT(open - shut, 20.0);
    EXPECT_EQ(Render(noise, {{kDry, 0.0}, {kResonate, 1.0}}), atDefault);
    // Filter at 0.5: the cut-off at 10^(log10 20 + 3 x 0.7), about 2.5 kHz.
    const double cutoff = std::pow(10.0, std::log10(20.0) + 2.1);
    const size_t from = size_t(0.1 * kRate), to = size_t(0.5 * kRate);
    const double flat = BandEnergy(half, cutoff, 40.0, from, to);
    const double peaked =
        BandEnergy(Render(noise, {{kDry, 0.0}, {kFilter, 0.5}, {kResonate, 1.0}}), cutoff, 40.0, from, to);
    RecordProperty("peakDb", std::to_string(Db(peaked / flat)));
    EXPECT_GT(Db(peaked / flat), 10.0);
}

// The open low-pass is the panels switched off, sample for sample; moved down while noise plays it starts where
// the open one stood (no step), and the blocks after the move allocate nothing.
TEST(CustomPluginLinkedControls, TheOpenLowPassPassesUntouchedAndLeavesItWithoutAStep)
{
    using namespace linkedcontrolstest;
    const Channels noise = Input(1.0);
    const Channels atDefault = Render(noise, {});
    producttest::Product off(kRate);
    for (int32_t k = 1; k <= 5; ++k)
        for (const char* panel :
             {"Late reflections 1 - Low-pass", "Late reflections 2 - Low-pass", "Early reflections 1 - Low-pass"})
        {
            const std::string name = "Modular 1 - Deepverb " + std::to_string(k) + " - " + panel;
            const int32_t row = off.plugin->FindParameterIndex(ZString(name.c_str()));
            ASSERT_GE(row, 0) << name;
            ZParameter* parameter = off.plugin->GetParameter(row);
            parameter->SetNormalized(0.0);
            parameter->SetEffectiveNormalized(0.0);
        }
    Channels in = noise;
    Channels out(2, std::vector<float>(noise[0].size(), 0.0f));
    for (size_t at = 0; at < noise[0].size(); at += kBlock)
    {
        float* ip[2] = {in[0].data() + at, in[1].data() + at};
        float* op[2] = {out[0].data() + at, out[1].data() + at};
        off.adapter.ProcessAudio(ip, op, int32_t(std::min<size_t>(kBlock, noise[0].size() - at)));
    }
    EXPECT_EQ(out, atDefault);
    const Channels moved = Render(noise, {}, {{kFilter, 0.9}}, 20, true);
    EXPECT_LT(StepAgainstPeak(atDefault, moved, 20 * kBlock, 16), 0.02);
}

// Multiply: from 0 (the default: the second late stages sleep) to its top the early part gives way to a denser,
// longer tail: the wet's clarity (energy before 80 ms against after) falls. Raised while sound plays, the second
// stage fades in from silence, and the blocks after allocate nothing.
TEST(CustomPluginLinkedControls, MultiplyFeedsTheEnginesOutputsIntoTheirSecondLateStage)
{
    using namespace linkedcontrolstest;
    producttest::Product idle(kRate);
    idle.RenderImpulse(0.1);
    for (int32_t k = 1; k <= 5; ++k)
        EXPECT_TRUE(idle.Engine(k).LateGenerators()[1].asleep) << k;
    // Raised, the stages wake; back at 0 they run on silence until their lines are empty, then sleep again.
    idle.SetControl(kMultiply, 1.0);
    idle.RenderImpulse(0.5);
    EXPECT_FALSE(idle.Engine(1).LateGenerators()[1].asleep);
    // (The shortest Time, so that the lines empty soon.)
    idle.SetControl(kTime, 0.0);
    idle.SetControl(kMultiply, 0.0);
    idle.RenderImpulse(0.1);
    EXPECT_FALSE(idle.Engine(1).LateGenerators()[1].asleep);
    idle.RenderImpulse(2.0);
    for (int32_t k = 1; k <= 5; ++k)
        EXPECT_TRUE(idle.Engine(k).LateGenerators()[1].asleep) << k;
    const auto clarity = [](double multiply)
    {
        producttest::Product p(kRate);
        p.SetControl(kDry, 0.0);
        p.SetControl(kMultiply, multiply);
        const Channels ir = p.RenderImpulse(1.5);
        const size_t split = size_t(0.08 * kRate);
        return Db(Energy(ir, 0, split) / Energy(ir, split));
    };
    const double at0 = clarity(0.0), at1 = clarity(1.0);
    RecordProperty("c80AtZero", std::to_string(at0));
    RecordProperty("c80AtOne", std::to_string(at1));
    EXPECT_GT(at0 - at1, 6.0);
    const Channels noise = Input(1.0);
    const Channels atDefault = Render(noise, {});
    const Channels raised = Render(noise, {}, {{kMultiply, 1.0}}, 20, true);
    EXPECT_LT(StepAgainstPeak(atDefault, raised, 20 * kBlock, 16), 0.02);
    EXPECT_NE(raised, atDefault);
}

// At Multiply's 0 the sleeping second late stages leave the sound as with them switched off, in series and in
// parallel (where they do not count in the engines' level compensation).
TEST(CustomPluginLinkedControls, SleepingSecondLateStagesAreAsSwitchedOff)
{
    using namespace linkedcontrolstest;
    constexpr int32_t kParallel = 20;
    const Channels noise = Input(0.5);
    for (double parallel : {0.0, 1.0})
    {
        producttest::Product off(kRate);
        off.SetControl(kParallel, parallel);
        for (int32_t k = 1; k <= 5; ++k)
        {
            const std::string name = "Modular 1 - Deepverb " + std::to_string(k) + " - Late reflections 2";
            const int32_t row = off.plugin->FindParameterIndex(ZString(name.c_str()));
            ASSERT_GE(row, 0) << name;
            ZParameter* parameter = off.plugin->GetParameter(row);
            parameter->SetNormalized(0.0);
            parameter->SetEffectiveNormalized(0.0);
        }
        Channels in = noise;
        Channels out(2, std::vector<float>(noise[0].size(), 0.0f));
        for (size_t at = 0; at < noise[0].size(); at += kBlock)
        {
            float* ip[2] = {in[0].data() + at, in[1].data() + at};
            float* op[2] = {out[0].data() + at, out[1].data() + at};
            off.adapter.ProcessAudio(ip, op, int32_t(std::min<size_t>(kBlock, noise[0].size() - at)));
        }
        EXPECT_EQ(out, Render(noise, {{kParallel, parallel}})) << parallel;
    }
}

// Pitch: a 1 kHz tone's wet moves by the interval: an octave up at the top, down at the bottom. At the middle (the
// default) the pitch node passes the sound through; moved while the tone plays, its shifters warm up before they
// are heard (no step), and the blocks after allocate nothing.
TEST(CustomPluginLinkedControls, PitchMovesTheWetByItsInterval)
{
    using namespace linkedcontrolstest;
    const Channels tone = Input(1.2, 1000.0);
    const size_t from = size_t(0.3 * kRate), to = size_t(0.55 * kRate);
    const auto level = [&](const Channels& out, double hz) { return BandEnergy(out, hz, 20.0, from, to); };
    const Channels mid = Render(tone, {{kDry, 0.0}});
    const Channels up = Render(tone, {{kDry, 0.0}, {kPitch, 1.0}});
    const Channels down = Render(tone, {{kDry, 0.0}, {kPitch, 0.0}});
    RecordProperty("octaveUpDb", std::to_string(Db(level(up, 2000.0) / level(mid, 2000.0))));
    RecordProperty("octaveDownDb", std::to_string(Db(level(down, 500.0) / level(mid, 500.0))));
    EXPECT_GT(Db(level(up, 2000.0) / level(mid, 2000.0)), 20.0);
    EXPECT_GT(Db(level(down, 500.0) / level(mid, 500.0)), 20.0);
    const Channels atDefault = Render(tone, {});
    const Channels moved = Render(tone, {}, {{kPitch, 1.0}}, 20, true);
    EXPECT_LT(StepAgainstPeak(atDefault, moved, 20 * kBlock, 2048), 1e-6);
    EXPECT_NE(moved, atDefault);
}

// Shimmer: engines 4 and 5 shift up to an octave and come up in level: a 1 kHz tone's wet gains its octave. At 0
// (the default) their pitch nodes pass the sound through; moved while the tone plays, the blocks after allocate
// nothing.
TEST(CustomPluginLinkedControls, ShimmerAddsTheOctaveAbove)
{
    using namespace linkedcontrolstest;
    const Channels tone = Input(1.2, 1000.0);
    const size_t from = size_t(0.3 * kRate), to = size_t(0.55 * kRate);
    const Channels off = Render(tone, {{kDry, 0.0}});
    const Channels full = Render(tone, {{kDry, 0.0}, {kShimmer, 1.0}});
    const double octaveDb = Db(BandEnergy(full, 2000.0, 20.0, from, to) / BandEnergy(off, 2000.0, 20.0, from, to));
    RecordProperty("octaveUpDb", std::to_string(octaveDb));
    EXPECT_GT(octaveDb, 20.0);
    const Channels moved = Render(tone, {}, {{kShimmer, 1.0}}, 20, true);
    EXPECT_NE(moved, Render(tone, {}));
}

// The link switches, through both formats: on at the defaults they change nothing; on, Dry falls as Wet rises
// above its default (silent at Wet's top) and Out falls as In rises (the level stays).
TEST(CustomPluginLinkedControls, TheLinkSwitchesMoveDryAgainstWetAndOutAgainstIn)
{
    using namespace linkedcontrolstest;
    const Channels noise = Input(0.5);
    for (bool vst3 : {false, true})
    {
        SCOPED_TRACE(vst3 ? "VST 3" : "VST 2");
        const auto render = [&](std::vector<hostrender::Change> changes)
        {
            hostrender::RenderSpec spec;
            spec.input = &noise;
            spec.upFront = std::move(changes);
            return vst3 ? hostrender::RenderVst3(spec) : hostrender::RenderVst2(spec);
        };
        const Channels plain = render({});
        EXPECT_EQ(render({{kLinkDryWet, 1.0}}), plain);
        EXPECT_EQ(render({{kLinkInOut, 1.0}}), plain);
        // Wet at its top: linked, the dry is gone; the order the host sets them in does not matter.
        const Channels wetOnly = render({{kDry, 0.0}, {kWet, 1.0}});
        const Channels linked = render({{kLinkDryWet, 1.0}, {kWet, 1.0}});
        EXPECT_EQ(render({{kWet, 1.0}, {kLinkDryWet, 1.0}}), linked);
        EXPECT_LT(Db(hostrender::DifferenceEnergy(linked, wetOnly, 0, int32_t(noise[0].size())) / Energy(wetOnly)),
                  -60.0);
        // In at its top (+12 dB): linked, Out takes it off again.
        const double loud = Db(Energy(render({{kIn, 1.0}})) / Energy(plain));
        const double level = Db(Energy(render({{kLinkInOut, 1.0}, {kIn, 1.0}})) / Energy(plain));
        RecordProperty(vst3 ? "inTopVst3" : "inTopVst2", std::to_string(loud));
        EXPECT_GT(loud, 9.0);
        EXPECT_LT(std::fabs(level), 1.0);
    }
}
