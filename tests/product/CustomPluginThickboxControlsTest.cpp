// The Thickbox module inside the product: "Thickbox 1" of the default state is a ZThickbox on the wet signal's
// road, keyed by the dry path, stored as a pure dynamics follower and bypassed; Follow above its default switches
// it on and raises its Dynamics, so that the wet takes on the dry signal's dynamics.
#include "library/modular/ZModuleSlot.h"
#include "library/modules/thickbox/ZThickbox.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "tests/product/ZProductTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace thickboxcontrolstest
{
constexpr int32_t kFollow = 36;
constexpr int32_t kWet = 0;
constexpr int32_t kLength = 24000;
constexpr int32_t kStop = 9600;  // the input stops here; the tail follows

ZThickbox* FindThickbox(producttest::Product& product)
{
    return dynamic_cast<ZThickbox*>(&product.plugin->FindModuleByID(ZString("Thickbox 1")).GetModule());
}

// Noise until kStop, or a single impulse at 0; silence after.
producttest::Channels Input(bool noise)
{
    producttest::Channels in(2, std::vector<float>(size_t(kLength), 0.0f));
    if (noise)
    {
        in = testsupport::Noise(2, size_t(kLength), 21);
        for (auto& c : in)
            for (size_t i = 0; i < c.size(); ++i)
                c[i] = i < size_t(kStop) ? 0.25f * c[i] : 0.0f;
    }
    else
        in[0][0] = in[1][0] = 0.5f;
    return in;
}

producttest::Channels Render(producttest::Product& product, const producttest::Channels& input)
{
    producttest::Channels in = input;
    producttest::Channels out(2, std::vector<float>(size_t(kLength), 0.0f));
    for (int32_t at = 0; at < kLength; at += 512)
    {
        const int32_t n = std::min(512, kLength - at);
        float* ip[2] = {in[0].data() + at, in[1].data() + at};
        float* op[2] = {out[0].data() + at, out[1].data() + at};
        product.adapter.ProcessAudio(ip, op, n);
    }
    return out;
}

// The render with Follow at a value (negative: its default) and the wet alone (that render minus the one with
// Wet at 0).
producttest::Channels Wet(double follow, const producttest::Channels& input)
{
    producttest::Product p(48000);
    if (follow >= 0.0)
        p.SetControl(kFollow, follow);
    producttest::Product dry(48000);
    dry.SetControl(kWet, 0.0);
    producttest::Channels out = Render(p, input);
    const producttest::Channels d = Render(dry, input);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < out[c].size(); ++i)
            out[c][i] -= d[c][i];
    return out;
}

double EnergyDb(const producttest::Channels& x, int32_t from, int32_t to)
{
    double e = 0;
    for (const auto& c : x)
        for (int32_t i = from; i < to; ++i)
            e += double(c[size_t(i)]) * double(c[size_t(i)]);
    return 10 * std::log10(e + 1e-30);
}
}  // namespace thickboxcontrolstest

namespace tb = thickboxcontrolstest;

TEST(CustomPluginThickboxControls, TheDefaultStateHoldsTheFollowerBypassedAndKeyedByTheDryPath)
{
    producttest::Product product(48000);
    ZThickbox* thickbox = tb::FindThickbox(product);
    ASSERT_NE(thickbox, nullptr);
    EXPECT_EQ(thickbox->GetInputPortCount(), 2);
    EXPECT_TRUE(thickbox->IsBypassed());
    EXPECT_TRUE(thickbox->sideChain.GetState());
    EXPECT_DOUBLE_EQ(thickbox->dynamics.GetEffectiveValue(), 0.0);
    EXPECT_DOUBLE_EQ(thickbox->range.GetEffectiveValue(), 45.0);
    EXPECT_EQ(thickbox->mode.GetIndex(), 1);
    EXPECT_FALSE(thickbox->enableAmp.GetState());
    EXPECT_FALSE(thickbox->enableComp.GetState());
    EXPECT_FALSE(thickbox->enableConvolution.GetState());
    EXPECT_EQ(thickbox->file.GetValueText(), ZString(ZThickbox::kDefaultFile));
    // Its side-chain pin reads the dry path's bus.
    ZModuleSlot& slot = product.plugin->FindModuleByID(ZString("Thickbox 1"));
    EXPECT_EQ(slot.ResolveInputBus(1, 0), 5);
}

// Up to its default Follow leaves the module bypassed (the default sound stays); at 1 the wet follows the dry
// path with the module's full Dynamics: "Matching (no boost)" never raises the wet, so while the dry plays (louder
// than its reverberation) the wet keeps its level, and once the dry has stopped its mean square floors and the
// gain falls to the Range's -45 dB, squared by the mean-square law within the followers' 40 ms.
TEST(CustomPluginThickboxControls, FollowMakesTheWetTakeOnTheDrysDynamics)
{
    for (bool noise : {true, false})
    {
        SCOPED_TRACE(noise ? "noise" : "impulse");
        const producttest::Channels input = tb::Input(noise);
        const int32_t stop = noise ? tb::kStop : 1;
        const producttest::Channels atZero = tb::Wet(0.0, input);
        const producttest::Channels atDefault = tb::Wet(-1.0, input);
        const producttest::Channels atOne = tb::Wet(1.0, input);
        // The tail from 0.1 s after the dry stopped.
        const int32_t from = stop + 4800;
        EXPECT_NEAR(tb::EnergyDb(atZero, from, tb::kLength), tb::EnergyDb(atDefault, from, tb::kLength), 1e-9);
        EXPECT_LT(tb::EnergyDb(atOne, from, tb::kLength) - tb::EnergyDb(atDefault, from, tb::kLength), -30.0);
        if (noise)
        {
            // While the dry plays, from its followers' settling on.
            EXPECT_NEAR(tb::EnergyDb(atOne, 4800, stop), tb::EnergyDb(atDefault, 4800, stop), 1.0);
        }
    }
    producttest::Product product(48000);
    product.SetControl(tb::kFollow, 1.0);
    ZThickbox* thickbox = tb::FindThickbox(product);
    ASSERT_NE(thickbox, nullptr);
    EXPECT_FALSE(thickbox->IsBypassed());
    EXPECT_NEAR(thickbox->dynamics.GetEffectiveValue(), 1.0, 1e-9);
    product.SetControl(tb::kFollow, 0.75);
    EXPECT_NEAR(thickbox->dynamics.GetEffectiveValue(), 0.5, 1e-9);
}

TEST(CustomPluginThickboxControls, FollowingTheDryKeepsTheAudioThreadClean)
{
    producttest::Product product(48000, false);
    product.SetControl(tb::kFollow, 1.0);
    producttest::Channels in = tb::Input(true);
    producttest::Channels out(2, std::vector<float>(size_t(tb::kLength), 0.0f));
    // Warm-up blocks take the switch-over; the blocks after it are probed.
    for (int32_t at = 0; at < tb::kLength; at += 512)
    {
        const int32_t n = std::min(512, tb::kLength - at);
        float* ip[2] = {in[0].data() + at, in[1].data() + at};
        float* op[2] = {out[0].data() + at, out[1].data() + at};
        if (at < 4096)
            product.adapter.ProcessAudio(ip, op, n);
        else
            EXPECT_REALTIME_SAFE(product.adapter.ProcessAudio(ip, op, n));
    }
}
