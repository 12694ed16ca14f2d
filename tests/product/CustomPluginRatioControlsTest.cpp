// The public controls that drive the default graph's ratio modules, its automatic gain control and its crossover:
// noise and an impulse rendered with each control at 0, at its default and at 1 change by what the control's
// links imply.
#include "tests/product/ZProductTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include "library/core/ZSystem.h"
#include "library/modular/ZCrossover.h"
#include "library/modules/agc/ZAGC.h"
#include "library/modules/ratio/ZRatio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kRatioControlsRate = 24000.0;
constexpr int32_t kRatioControlsLength = 12000;

enum Control : int32_t
{
    kControlWet = 0,
    kControlIn = 3,
    kControlAuto = 6,
    kControlTilt = 24,
    kControlDistance = 25,
    kControlFocus = 35,
    kControlFollow = 36,
};

void QuietBoxes(const ZString&) {}

producttest::Channels NoiseInput()
{
    producttest::Channels in = testsupport::Noise(2, size_t(kRatioControlsLength), 99);
    for (auto& c : in)
        for (float& v : c)
            v *= 0.1f;
    return in;
}

// The impulse comes once the controls' glides have settled.
constexpr int32_t kControlsImpulseAt = 6000;

producttest::Channels ImpulseInput()
{
    producttest::Channels in(2, std::vector<float>(size_t(kRatioControlsLength), 0.0f));
    in[0][kControlsImpulseAt] = in[1][kControlsImpulseAt] = 0.25f;
    return in;
}

producttest::Channels Render(producttest::Product& p, const producttest::Channels& input)
{
    producttest::Channels in = input;
    producttest::Channels out(2, std::vector<float>(in[0].size(), 0.0f));
    for (size_t at = 0; at < in[0].size(); at += 512)
    {
        const int32_t n = int32_t(std::min<size_t>(512, in[0].size() - at));
        float* ip[2] = {in[0].data() + at, in[1].data() + at};
        float* op[2] = {out[0].data() + at, out[1].data() + at};
        p.adapter.ProcessAudio(ip, op, n);
    }
    return out;
}

// The render of the input with one control set (a negative value leaves it at its default).
producttest::Channels RenderWith(int32_t control, double value, const producttest::Channels& input, double wet = -1.0,
                                 double in = -1.0)
{
    producttest::Product p(kRatioControlsRate);
    if (wet >= 0.0)
        p.SetControl(kControlWet, wet);
    if (in >= 0.0)
        p.SetControl(kControlIn, in);
    if (value >= 0.0)
        p.SetControl(control, value);
    return Render(p, input);
}

double EnergyDb(const producttest::Channels& a, const producttest::Channels& b)
{
    double e = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
        {
            const double d = double(a[c][i]) - (b.empty() ? 0.0 : double(b[c][i]));
            e += d * d;
        }
    return 10.0 * std::log10(std::max(e, 1e-30));
}

class CustomPluginRatioControls : public ::testing::Test
{
protected:
    void SetUp() override { SetWarningBoxHook(&QuietBoxes); }
    void TearDown() override { SetWarningBoxHook(nullptr); }
};
}  // namespace

// The wet signal of a control setting: the render minus the render with Wet at 0 (no engine sounds), from the
// sample given on.
double WetDb(int32_t control, double value, const producttest::Channels& input, const producttest::Channels& dry,
             size_t from)
{
    producttest::Channels out = RenderWith(control, value, input);
    for (auto& c : out)
        std::fill(c.begin(), c.begin() + std::ptrdiff_t(from), 0.0f);
    producttest::Channels reference = dry;
    for (auto& c : reference)
        std::fill(c.begin(), c.begin() + std::ptrdiff_t(from), 0.0f);
    return EnergyDb(out, reference);
}

struct ControlCase
{
    const char* name;
    int32_t control;
    double atZero;  // expected wet change against the default, dB
    double atOne;
    double tolerance;
};

// Wet: the engines' volume (0 .. 0.5, every engine alike; the level stages keep their +3.6 dB): from the default
// 0.65 to 1 the wet rises by the 7.5 dB its text says; at 0 it is silent. Tilt:
// the ratio modules' gains on the reverb input's two bands, the low one (below 63 Hz) +12 dB at 0 and -12 dB at 1,
// the high one the other way. At 1 the wet rises by the high band's 12 dB (noise and an impulse reverberate mostly
// above 63 Hz); at 0 it falls by about 9 dB, since the low band, raised by 12 dB, then carries some share of it
// (the tail lasts longest at the low end). Distance: the third ratio module's gain on the wet, 0 dB at 0, -6 dB
// at the default, -12 dB at 1.
const ControlCase kControlCases[] = {
    {"Wet", kControlWet, -300.0, 7.48, 0.5},
    {"Tilt", kControlTilt, -9.0, 12.0, 1.0},
    {"Distance", kControlDistance, 6.0, -6.0, 0.5},
};

TEST_F(CustomPluginRatioControls, EachControlChangesTheWetByWhatItsLinksImply)
{
    struct Input
    {
        const char* name;
        producttest::Channels signal;
        size_t from;
    };
    const Input inputs[] = {{"noise", NoiseInput(), size_t(kControlsImpulseAt)},
                            {"impulse", ImpulseInput(), size_t(kControlsImpulseAt)}};
    for (const Input& in : inputs)
    {
        const producttest::Channels dry = RenderWith(kControlWet, 0.0, in.signal);
        for (const ControlCase& c : kControlCases)
        {
            SCOPED_TRACE(testing::Message() << c.name << " with " << in.name);
            const double atDefault = WetDb(c.control, -1.0, in.signal, dry, in.from);
            const double atZero = WetDb(c.control, 0.0, in.signal, dry, in.from);
            const double atOne = WetDb(c.control, 1.0, in.signal, dry, in.from);
            if (c.atZero < -200.0)
                EXPECT_LT(atZero, -200.0);
            else
                EXPECT_NEAR(atZero - atDefault, c.atZero, c.tolerance);
            EXPECT_NEAR(atOne - atDefault, c.atOne, c.tolerance);
        }
    }
}

// The automatic gain keys on the plug-in's input (a bus no module writes): switched on, it brings the output to the
// input's loudness within its Range. With In and Wet at their tops the output is far louder than the input; Auto
// takes it back.
TEST_F(CustomPluginRatioControls, AutoBringsTheOutputToTheInputsLoudness)
{
    producttest::Product probe(kRatioControlsRate);
    auto& agc = dynamic_cast<ZAGC&>(probe.plugin->FindModuleByID(ZString("AGC 1")).GetModule());
    EXPECT_TRUE(agc.IsBypassed());
    EXPECT_TRUE(agc.prefilter.GetState());
    ZModuleSlot& slot = probe.plugin->FindModuleByID(ZString("AGC 1"));
    EXPECT_EQ(slot.ResolveInputBus(1, 0), 2);
    const double window = agc.speed.GetEffectiveValue();
    RecordProperty("agcSpeedSeconds", std::to_string(window));
    // Long enough for the level windows to fill, then the last half measured.
    const int32_t total = int32_t(kRatioControlsRate * (2.0 * window + 0.5));
    producttest::Channels noise = testsupport::Noise(2, size_t(total), 5);
    for (auto& c : noise)
        for (float& v : c)
            v *= 0.1f;
    producttest::Channels impulses(2, std::vector<float>(size_t(total), 0.0f));
    for (int32_t i = 0; i < total; i += 2400)
        impulses[0][size_t(i)] = impulses[1][size_t(i)] = 0.5f;
    auto tailDb = [&](const producttest::Channels& x)
    {
        producttest::Channels part(2);
        for (size_t c = 0; c < 2; ++c)
            part[c].assign(x[c].begin() + std::ptrdiff_t(total / 2), x[c].end());
        return EnergyDb(part, {});
    };
    for (const producttest::Channels* input : {&noise, &impulses})
    {
        SCOPED_TRACE(input == &noise ? "noise" : "impulses");
        const double in = tailDb(*input);
        const double off = tailDb(RenderWith(kControlAuto, 0.0, *input, 1.0, 1.0));
        const double atDefault = tailDb(RenderWith(kControlAuto, -1.0, *input, 1.0, 1.0));
        const double on = tailDb(RenderWith(kControlAuto, 1.0, *input, 1.0, 1.0));
        EXPECT_DOUBLE_EQ(atDefault, off);
        EXPECT_GT(off - in, 6.0) << "the wet makes the output louder than the input";
        // The loudness weighting and the window's lag leave a few dB.
        EXPECT_NEAR(on - in, 0.0, 3.0);
        EXPECT_LT(on - off, -(off - in) + 3.0);
    }
    probe.SetControl(kControlAuto, 1.0);
    Render(probe, NoiseInput());
    EXPECT_FALSE(agc.IsBypassed());
}

// Set up for live work with Auto off, the automatic gain holds none of its windows (megabytes at every rate);
// Auto switched on while audio runs brings them within a few blocks, from a worker, without the audio thread
// allocating. An offline set-up keeps them.
TEST_F(CustomPluginRatioControls, AutoOffHoldsNoGainWindowsUntilSwitchedOnWhileAudioRuns)
{
    for (const bool offline : {false, true})
    {
        SCOPED_TRACE(offline);
        producttest::Product product(kRatioControlsRate, offline);
        auto& agc = dynamic_cast<ZAGC&>(product.plugin->FindModuleByID(ZString("AGC 1")).GetModule());
        ASSERT_TRUE(agc.IsBypassed());
        EXPECT_EQ(agc.GetMainWindow().GetCapacity() > 0, offline);
        EXPECT_EQ(agc.GetSideWindow().GetCapacity() > 0, offline);
    }
    producttest::Product product(kRatioControlsRate, false);
    auto& agc = dynamic_cast<ZAGC&>(product.plugin->FindModuleByID(ZString("AGC 1")).GetModule());
    std::vector<std::vector<float>> in(2, std::vector<float>(64, 0.1f)), out(2, std::vector<float>(64));
    float* ip[2] = {in[0].data(), in[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    std::thread audio(
        [&]
        {
            ZAudioPluginBase::MarkAudioThread();
            for (int32_t b = 0; b < 8; ++b)
                product.adapter.ProcessAudio(ip, op, 64);
            product.plugin->SetParameterFromHost(0, kControlAuto, 1.0);
            // The worker makes the windows beside this thread.
            for (int32_t b = 0; b < 100000 && agc.GetMainWindow().GetCapacity() == 0; ++b)
            {
                const auto counts =
                    testsupport::CountRealtimeViolations([&] { product.adapter.ProcessAudio(ip, op, 64); });
                EXPECT_TRUE(counts.Clean()) << "block " << b << ": " << counts;
                std::this_thread::yield();
            }
        });
    audio.join();
    EXPECT_FALSE(agc.IsBypassed());
    EXPECT_GE(agc.GetMainWindow().GetCapacity(), int32_t(10.0 * kRatioControlsRate));
    EXPECT_GE(agc.GetSideWindow().GetCapacity(), int32_t(10.0 * kRatioControlsRate));
}

// Focus moves the limit between the bands that Tilt weighs against each other. With Tilt at its high end (the
// low band 12 dB down, the high band 12 dB up) a 100 Hz tone lies in the high band while Focus puts the limit
// below it (20 Hz at 0, 63 Hz at the default); with the limit at 200 Hz (Focus at 1) it lies an octave below it,
// where the two bands' filters pass it at about -0.5 and -24 dB: the sum of +12 dB and -12 dB weighted so is
// about -6.6 dB, its wet about 18.6 dB below. With Tilt at its middle Focus moves only the phase of the bands' sum.
TEST_F(CustomPluginRatioControls, FocusMovesTheBandLimitOfTheTilt)
{
    producttest::Channels tone(2, std::vector<float>(size_t(kRatioControlsLength), 0.0f));
    for (size_t i = 0; i < tone[0].size(); ++i)
        tone[0][i] = tone[1][i] =
            float(0.1 * std::sin(2.0 * 3.141592653589793 * 100.0 * double(i) / kRatioControlsRate));
    const size_t from = size_t(kControlsImpulseAt);
    auto wetOf = [&](const producttest::Channels& input, double focus, double tilt)
    {
        producttest::Product p(kRatioControlsRate);
        p.SetControl(kControlTilt, tilt);
        if (focus >= 0.0)
            p.SetControl(kControlFocus, focus);
        producttest::Product q(kRatioControlsRate);
        q.SetControl(kControlWet, 0.0);
        producttest::Channels out = Render(p, input);
        producttest::Channels dry = Render(q, input);
        for (size_t c = 0; c < 2; ++c)
        {
            std::fill(out[c].begin(), out[c].begin() + std::ptrdiff_t(from), 0.0f);
            std::fill(dry[c].begin(), dry[c].begin() + std::ptrdiff_t(from), 0.0f);
        }
        return EnergyDb(out, dry);
    };
    const double low = wetOf(tone, 0.0, 1.0);
    const double standard = wetOf(tone, -1.0, 1.0);
    const double high = wetOf(tone, 1.0, 1.0);
    EXPECT_NEAR(high - low, -18.6, 2.0);
    EXPECT_NEAR(standard - low, -1.5, 2.0);
    // Noise and an impulse: the limit moves the wet between 20 and 200 Hz (a small share of white noise's) from the
    // raised band into the lowered one.
    for (const producttest::Channels& input : {NoiseInput(), ImpulseInput()})
    {
        const double a = wetOf(input, 0.0, 1.0);
        const double b = wetOf(input, 1.0, 1.0);
        EXPECT_LT(b - a, -0.1);
        const double flatLow = wetOf(input, 0.0, 0.5);
        const double flatHigh = wetOf(input, 1.0, 0.5);
        EXPECT_NEAR(flatHigh - flatLow, 0.0, 0.5);
    }
}

// Live, with Auto on, the follower keyed and the tilt's band limit and gains moved before every block: the blocks
// allocate nothing and take no lock (the crossover redesigns its analog filters in place).
TEST_F(CustomPluginRatioControls, MovingTheBandControlsWithAutoOnKeepsTheAudioThreadClean)
{
    producttest::Product p(kRatioControlsRate, false);
    p.SetControl(kControlAuto, 1.0);
    p.SetControl(kControlFollow, 1.0);
    producttest::Channels in = NoiseInput();
    producttest::Channels out(2, std::vector<float>(in[0].size(), 0.0f));
    for (size_t at = 0, block = 0; at + 256 <= in[0].size(); at += 256, ++block)
    {
        float* ip[2] = {in[0].data() + at, in[1].data() + at};
        float* op[2] = {out[0].data() + at, out[1].data() + at};
        if (block < 4)
        {
            p.adapter.ProcessAudio(ip, op, 256);
            continue;
        }
        const double x = double(block % 7) / 6.0;
        ZMultiParameterHost& controls = p.plugin->GetProductMultiParameters();
        controls.Get(kControlFocus).GetValueParameter().SetBoth(x);
        controls.Get(kControlFocus).UpdateTargets(false, true);
        controls.Get(kControlTilt).GetValueParameter().SetBoth(1.0 - x);
        controls.Get(kControlTilt).UpdateTargets(false, true);
        EXPECT_REALTIME_SAFE(p.adapter.ProcessAudio(ip, op, 256));
    }
}
