// The public controls that drive the volume and panorama modules and the mixer of the default state change what
// the product plays by what their links say: Dry sets the dry path's fader (silence to unity), In the input gain
// (-12 to +12 dB, dry and wet alike) and Width the reverberation's stereo width (mono to twice its side signal).
// At its defaults the product passes the dry signal at unity.
#include "tests/product/ZProductHostRender.h"

#include "library/core/ZSystem.h"
#include "product/CustomPlugin.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace volpancontrols
{
using namespace hostrender;

constexpr double kRate = 24000.0;
constexpr int32_t kBlock = 256;
// Every glide has ended by then.
constexpr int32_t kFrom = int32_t(0.25 * kRate);
constexpr int32_t kTo = int32_t(0.35 * kRate);
constexpr int32_t kImpulseAt = int32_t(0.375 * kRate);
constexpr int32_t kTotal = int32_t(0.45 * kRate);
constexpr float kImpulse = 0.25f;

enum Row : int32_t
{
    kWet = 0,
    kDry = 2,
    kIn = 3,
    kLinkIO = 4,
    kWidth = 26,
};

void Quiet(const ZString&) {}

// Quiet stereo noise up to kTo, then silence and one impulse on both channels.
Channels Input()
{
    Channels in = testsupport::Noise(2, size_t(kTotal), 21);
    for (auto& channel : in)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = i < size_t(kTo) ? 0.1f * channel[i] : 0.0f;
    in[0][size_t(kImpulseAt)] = in[1][size_t(kImpulseAt)] = kImpulse;
    return in;
}

Channels Render(const Channels& input, const std::vector<Change>& changes)
{
    RenderSpec spec;
    spec.rate = kRate;
    spec.block = kBlock;
    spec.input = &input;
    spec.upFront = changes;
    return RenderVst2(spec);
}

// The largest magnitude after the noise: the impulse as it comes out (wherever a later stage puts it).
double ImpulsePeak(const Channels& out)
{
    double peak = 0.0;
    for (const auto& channel : out)
        for (size_t i = size_t(kTo) + 1; i < channel.size(); ++i)
            peak = std::max(peak, double(std::fabs(channel[i])));
    return peak;
}

double Level(const Channels& out) { return Db(hostrender::Energy(out, kFrom, kTo)); }

// Side over mid energy of the noise part, in dB.
double SideToMid(const Channels& out)
{
    double mid = 0.0, side = 0.0;
    for (int32_t i = kFrom; i < kTo; ++i)
    {
        const double m = 0.5 * (double(out[0][size_t(i)]) + out[1][size_t(i)]);
        const double s = 0.5 * (double(out[0][size_t(i)]) - out[1][size_t(i)]);
        mid += m * m;
        side += s * s;
    }
    return Db(side / std::max(mid, 1e-30));
}

class CustomPluginVolPanControls : public ::testing::Test
{
protected:
    void SetUp() override { SetWarningBoxHook(&Quiet); }
    void TearDown() override { SetWarningBoxHook(nullptr); }
    const Channels input = Input();
};
}  // namespace volpancontrols

using namespace volpancontrols;

TEST_F(CustomPluginVolPanControls, TheDefaultDrySignalPassesAtUnity)
{
    // Without the reverberation the product plays its input as it came.
    const Channels out = Render(input, {{kWet, 0.0, 0}});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(Level(out), Level(input), 0.01);
    EXPECT_NEAR(ImpulsePeak(out), kImpulse, 1e-5);
    // Sample for sample where no later stage delays it.
    if (std::fabs(out[0][size_t(kImpulseAt)] - kImpulse) < 1e-5f)
    {
        for (int32_t i = kFrom; i < kTo; ++i)
            ASSERT_NEAR(out[0][size_t(i)], input[0][size_t(i)], 1e-6) << i;
    }
}

TEST_F(CustomPluginVolPanControls, DrySetsTheDryPathFromSilenceToUnity)
{
    const double reference = Level(Render(input, {{kWet, 0.0, 0}}));
    struct Case
    {
        double dry;
        double expectedDb;  // the fader v = Dry gives v * v
    };
    for (const Case& c : {Case{1.0, 0.0}, Case{0.5, -12.0412}, Case{0.25, -24.0824}})
    {
        const Channels out = Render(input, {{kWet, 0.0, 0}, {kDry, c.dry, 0}});
        EXPECT_NEAR(Level(out) - reference, c.expectedDb, 0.05) << c.dry;
        EXPECT_NEAR(20 * std::log10(ImpulsePeak(out) / kImpulse), c.expectedDb, 0.05) << c.dry;
    }
    const Channels silent = Render(input, {{kWet, 0.0, 0}, {kDry, 0.0, 0}});
    EXPECT_LT(Level(silent) - reference, -120.0);
    EXPECT_LT(ImpulsePeak(silent), 1e-7);
}

TEST_F(CustomPluginVolPanControls, InMovesTheInputGainTwelveDecibelsEachWay)
{
    // The dry path alone; the reverberation follows the same input stage.
    const double reference = Level(Render(input, {{kWet, 0.0, 0}}));
    for (const auto& [in, db] :
         {std::pair{0.0, -12.0}, std::pair{0.5, 0.0}, std::pair{1.0, 12.0}, std::pair{0.75, 6.0}})
    {
        const Channels out = Render(input, {{kWet, 0.0, 0}, {kIn, in, 0}});
        EXPECT_NEAR(Level(out) - reference, db, 0.05) << in;
        EXPECT_NEAR(20 * std::log10(ImpulsePeak(out) / kImpulse), db, 0.05) << in;
    }
    // With the reverberation on, In scales all of it.
    const double wet = Level(Render(input, {{kDry, 0.0, 0}}));
    const double louder = Level(Render(input, {{kDry, 0.0, 0}, {kIn, 1.0, 0}}));
    EXPECT_NEAR(louder - wet, 12.0, 0.5);
}

TEST_F(CustomPluginVolPanControls, WidthTakesTheReverberationFromMonoToTwiceItsSide)
{
    // The reverberation alone.
    const Channels normal = Render(input, {{kDry, 0.0, 0}});
    const Channels mono = Render(input, {{kDry, 0.0, 0}, {kWidth, 0.0, 0}});
    const Channels wide = Render(input, {{kDry, 0.0, 0}, {kWidth, 1.0, 0}});
    ASSERT_GT(hostrender::Energy(normal, kFrom, kTo), 1e-6);
    // Width 0 is mono: no side signal at all.
    EXPECT_LT(SideToMid(mono), -100.0);
    // Width 1 doubles the side against the mid: +6.02 dB.
    EXPECT_NEAR(SideToMid(wide) - SideToMid(normal), 20 * std::log10(2.0), 0.05);
    // The default leaves the reverberation as the engines make it.
    EXPECT_GT(SideToMid(normal), -40.0);
    // The dry impulse does not take part: with Dry at its default the impulse is the same at every width.
    const Channels dryMono = Render(input, {{kWet, 0.0, 0}, {kWidth, 0.0, 0}});
    EXPECT_NEAR(ImpulsePeak(dryMono), kImpulse, 1e-5);
}

TEST_F(CustomPluginVolPanControls, TheControlsReachTheModulesAndStartAtUnity)
{
    CustomPlugin plugin(ZPluginCreateInfo{nullptr, ZString("Aurovane"), ZString()});
    plugin.Initialize();
    struct Case
    {
        int32_t mp;
        const char* target;
        const char* atDefault;  // the target's value text at the control's default
    };
    // The mixer's gains carry Out's level only while the limiter is off.
    const Case cases[] = {
        {kDry, "Volume & Panorama 3 - Volume", "0.00 dB"}, {kLinkIO, "Mixer 1 - Input 1 - Gain", "0.00 dB"},
        {kLinkIO, "Mixer 1 - Input 2 - Gain", "0.00 dB"},  {kIn, "Volume & Panorama 2 - Gain", "0.00 dB"},
        {kIn, "Volume & Panorama 2 - Volume", "0.00 dB"},  {kWidth, "Volume & Panorama 4 - Widening", "0.00%"}};
    for (const Case& c : cases)
    {
        ZMultiParameter& mp = plugin.GetProductMultiParameters().Get(c.mp);
        mp.GetValueParameter().SetBoth(mp.DefaultValue);
        mp.UpdateTargets(false, true);
        ZParameter* target = nullptr;
        for (int32_t k = 0; k < mp.GetLinkCount(); ++k)
            if (mp.GetLink(k).ParameterName.ToUTF8String() == c.target)
                target = mp.GetLink(k).GetTarget();
        ASSERT_NE(target, nullptr) << c.target;
        EXPECT_EQ(target->GetValueText().ToUTF8String(), c.atDefault) << c.target;
    }
    // Dry and In show their level in decibels.
    EXPECT_EQ(plugin.GetProductMultiParameters().Get(kDry).ValueToText(1.0).ToUTF8String(), "0.00 dB");
    EXPECT_EQ(plugin.GetProductMultiParameters().Get(kIn).ValueToText(0.5).ToUTF8String(), "0.00 dB");
    EXPECT_EQ(plugin.GetProductMultiParameters().Get(kIn).ValueToText(1.0).ToUTF8String(), "+12.00 dB");
}
