// The public controls that drive the default graph's ratio modules, its automatic gain control and its crossover:
// noise and an impulse rendered with each control at 0, at its default and at 1 change by what the control's
// links imply.
#include "tests/product/ZProductTestSupport.h"

#include "library/core/ZSystem.h"
#include "library/modular/ZCrossover.h"
#include "library/modules/agc/ZAGC.h"
#include "library/modules/ratio/ZRatio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace
{
constexpr double kRatioControlsRate = 24000.0;
constexpr int32_t kRatioControlsLength = 12000;

enum Control : int32_t
{
    kControlWet = 0,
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
producttest::Channels RenderWith(int32_t control, double value, const producttest::Channels& input, double wet = -1.0)
{
    producttest::Product p(kRatioControlsRate);
    if (wet >= 0.0)
        p.SetControl(kControlWet, wet);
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

// Wet: the engines' volume (0 .. 0.5) and their level stages' gain (-12 .. +12 dB): from the default 0.35 to 1 the
// wet rises by 18.3 + 15.6 dB (the level stages' share is what the ratio modules add); at 0 it is silent. Tilt:
// the first ratio module's gain on the reverb input, +12 dB at 0 and -12 dB at 1 (the crossover's second band,
// whose stage moves the other way, does not reach the engines yet). Distance: the third ratio module's gain on the
// wet, 0 dB at 0, -6 dB at the default, -12 dB at 1.
const ControlCase kControlCases[] = {
    {"Wet", kControlWet, -300.0, 33.9, 4.0},
    {"Tilt", kControlTilt, 12.0, -12.0, 1.5},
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

TEST_F(CustomPluginRatioControls, AutoSwitchesTheAutomaticGainWhichFollowsItsOwnInput)
{
    // The default graph feeds the automatic gain's side-chain from its own input (no side-chain bus): switched on,
    // it measures the same level twice and its gain stays 1. The output does not change, by the graph's wiring.
    for (const producttest::Channels& input : {NoiseInput(), ImpulseInput()})
    {
        const producttest::Channels off = RenderWith(kControlAuto, 0.0, input);
        const producttest::Channels atDefault = RenderWith(kControlAuto, -1.0, input);
        const producttest::Channels on = RenderWith(kControlAuto, 1.0, input);
        EXPECT_LT(EnergyDb(on, off) - EnergyDb(off, {}), -100.0);
        EXPECT_LT(EnergyDb(atDefault, off) - EnergyDb(off, {}), -100.0);
    }
    producttest::Product p(kRatioControlsRate);
    p.SetControl(kControlAuto, 1.0);
    auto& agc = dynamic_cast<ZAGC&>(p.plugin->FindModuleByID(ZString("AGC 1")).GetModule());
    Render(p, NoiseInput());
    EXPECT_FALSE(agc.IsBypassed());
    EXPECT_FLOAT_EQ(agc.GetLastGain(), 1.0f);
}
