/*
 * Checks the gain, pan, mix and width helpers on eight-sample blocks against values worked out by
 * hand. A control value goes in as one constant for the block or as one value per sample. Output
 * buffers are reused between calls, so an expectation can depend on what the call before left
 * there.
 */
#include "library/plugin/ZPluginGainHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Stereo
{
    float l[8];
    float r[8];
    // Points into this same object, so a copied Stereo would still address the arrays of its
    // source.
    float* p[2] = {l, r};
    Stereo(float left, float right)
    {
        for (int i = 0; i < 8; ++i)
        {
            l[i] = left;
            r[i] = right;
        }
    }
};

TEST(ZPluginGain, GainInDecibels)
{
    Stereo a(1, 1), out(0, 0);
    ZPluginGain::ApplyGainDB(ZBlockValue::Constant(0), a.p, out.p, 2, 8, 1.0f, 2);
    EXPECT_EQ(out.l[3], 1.0f);
    ZPluginGain::ApplyGainDB(ZBlockValue::Constant(1), a.p, out.p, 2, 8, 1.0f, 2);
    EXPECT_NEAR(out.l[3], 1.12202, 1e-5);
    // -6 dB is a factor of 0.501187, and the extra factor 2.0 makes it 1.00238.
    ZPluginGain::ApplyGainDB(ZBlockValue::Constant(-6), a.p, out.p, 2, 8, 2.0f, 2);
    EXPECT_NEAR(out.r[3], 1.00238, 1e-5);
    float db[8] = {0, 0, 0, 0, -6, -6, -6, -6};
    ZPluginGain::ApplyGainDB(ZBlockValue::Samples(db), a.p, out.p, 2, 8, 1.0f, 1);
    EXPECT_NEAR(out.l[5], 0.501187, 1e-5);
    EXPECT_NEAR(out.r[5], 1.00238, 1e-5);  // beyond the channel limit: untouched
}

TEST(ZPluginGain, SquaredGainAndPans)
{
    Stereo a(1, 0.5f), out(0, 0);
    ZPluginGain::ApplySquaredGain(ZBlockValue::Constant(0.5), a.p, out.p, 2, 8, false);
    EXPECT_EQ(out.l[0], 0.25f);
    // Panning folds the far channel into the near one: full right gives 0.5 + 1 = 1.5. At -0.5
    // half of the right moves over, 1 + 0.25 = 1.25, and 0.25 stays.
    ZPluginGain::ApplyStereoPan(ZBlockValue::Constant(1), a.p, out.p, 2, 8, false);
    EXPECT_EQ(out.l[0], 0.0f);
    EXPECT_EQ(out.r[0], 1.5f);
    ZPluginGain::ApplyStereoPan(ZBlockValue::Constant(-0.5), a.p, out.p, 2, 8, false);
    EXPECT_EQ(out.l[0], 1.25f);
    EXPECT_EQ(out.r[0], 0.25f);
    // Pan law 6 dB: no compensation; 0 dB: -6 dB at the extremes; the centre is always 1.
    ZPluginGain::ApplyStereoPanWithLaw(ZBlockValue::Constant(1), ZBlockValue::Constant(6), a.p, out.p, 2, 8, false);
    EXPECT_FLOAT_EQ(out.r[0], 1.5f);
    ZPluginGain::ApplyStereoPanWithLaw(ZBlockValue::Constant(1), ZBlockValue::Constant(0), a.p, out.p, 2, 8, false);
    EXPECT_NEAR(out.r[0], 1.5 * 0.501187, 1e-5);
    ZPluginGain::ApplyStereoPanWithLaw(ZBlockValue::Constant(0), ZBlockValue::Constant(0), a.p, out.p, 2, 8, false);
    EXPECT_EQ(out.l[0], 1.0f);
    // Three channels: the pan leaves the signal alone.
    float c[8] = {2, 2, 2, 2, 2, 2, 2, 2};
    float* three[3] = {a.l, a.r, c};
    // Left uninitialised, so the checks below also prove that the input is copied through.
    float o1[8], o2[8], o3[8];
    float* outs[3] = {o1, o2, o3};
    ZPluginGain::ApplyStereoPan(ZBlockValue::Constant(1), three, outs, 3, 8, false);
    EXPECT_EQ(o1[0], 1.0f);
    EXPECT_EQ(o3[0], 2.0f);
}

TEST(ZPluginGain, MixAndWidth)
{
    Stereo dry(1, 1), wet(0, 0);
    ZPluginGain::ApplyDryWetMix(ZBlockValue::Constant(0.5), dry.p, wet.p, 2, 8, true);
    EXPECT_NEAR(wet.l[0], 0.7071, 1e-4);
    // The mix is written over the wet input, so the second curve needs a fresh block.
    Stereo wet2(0, 0);
    ZPluginGain::ApplyDryWetMix(ZBlockValue::Constant(0.5), dry.p, wet2.p, 2, 8, false);
    EXPECT_EQ(wet2.l[0], 0.5f);

    Stereo s(1, 0);
    // Mid and side are both 0.5. Width 1 doubles the side, giving 0.5 + 1 and 0.5 - 1 before the
    // level correction; width -1 removes it.
    ZPluginGain::ApplyStereoWidth(ZBlockValue::Constant(1), s.p, 2, 8, 16);
    const double k = std::pow(10.0, -4.3 / 20);
    EXPECT_NEAR(s.l[0], 1.5 * k, 1e-5);
    EXPECT_NEAR(s.r[0], -0.5 * k, 1e-5);
    Stereo mono(1, 0);
    ZPluginGain::ApplyStereoWidth(ZBlockValue::Constant(-1), mono.p, 2, 8, 16);
    EXPECT_NEAR(mono.l[0], 0.5 * std::pow(10.0, 2.3 / 20), 1e-5);
    EXPECT_EQ(mono.l[0], mono.r[0]);
}
}  // namespace
