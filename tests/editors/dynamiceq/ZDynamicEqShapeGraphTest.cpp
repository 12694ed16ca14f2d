// The dynamic equaliser's response curve against the module itself: tones through the module come out at the
// curve's gain for every band type tried, the cut filters included in the total and left out of a band's curve;
// a band without units is flat, a muted or switched-off channel's units are left out, and half the sample rate and
// above read -200 dB.
#include "library/editors/dynamiceq/ZDynamicEqShapeGraph.h"

#include "tests/modules/dynamiceq/ZDynamicEqTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
using dyneqtest::Rig;
constexpr double kShapeRate = 48000.0;

// The module's gain at f on channel 0: a tone in, its steady level out.
double MeasuredDb(Rig& rig, double f)
{
    const int32_t n = 24000;
    const std::vector<float> tone = dyneqtest::Tone(f, 0.1, n, kShapeRate);
    // On a thread of its own, as a host's audio thread: the adapter takes the thread it processes on for the audio
    // thread, and this one stays the GUI's for the tests that follow.
    dyneqtest::Channels out;
    std::thread audio([&] { out = rig.Run({tone, tone}, 512); });
    audio.join();
    return dyneqtest::Db(dyneqtest::Rms(out[0], n / 2) / dyneqtest::Rms(tone, n / 2));
}

TEST(DynamicEqShapeGraphTest, TheCurveIsTheGainTheModuleProcessesAt)
{
    struct Case
    {
        int32_t type;
        double hz, gainDb, q;
    };
    const Case cases[] = {
        {ZDynamicEqBand::kPeak, 1000.0, 9.0, 1.0},
        {ZDynamicEqBand::kLowShelf, 200.0, -6.0, 0.7},
        {ZDynamicEqBand::kHighShelf, 4000.0, 5.0, 0.7},
        {ZDynamicEqBand::kNotch, 2500.0, 0.0, 2.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        Rig rig(true, kShapeRate);
        rig.SetBand(0, c.type, c.hz, c.gainDb, c.q);
        ZDynamicEqShapeGraph total(rig.plugin->engine);
        ASSERT_TRUE(total.TakeSnapshot());
        EXPECT_GT(total.GetSectionCount(), 0);
        for (double f : {60.0, 300.0, 1000.0, 2500.0, 8000.0})
        {
            const double drawn = total.ResponseDb(std::log10(f));
            const double measured = MeasuredDb(rig, f);
            if (measured > -40.0)
                EXPECT_NEAR(drawn, measured, 0.05) << f << " Hz";
            else
                EXPECT_LT(drawn, -30.0) << f << " Hz";
        }
    }
}

TEST(DynamicEqShapeGraphTest, ABandsCurveIsItsOwnAndTheEdgesAreMet)
{
    Rig rig(true, kShapeRate);
    rig.SetBand(0, ZDynamicEqBand::kPeak, 1000.0, 6.0, 1.0);
    rig.SetBand(1, ZDynamicEqBand::kPeak, 5000.0, -6.0, 1.0);
    ZDynamicEqualizer& eq = rig.plugin->engine;
    ZDynamicEqShapeGraph total(eq), first(eq), flat(eq);
    first.SetBand(0);
    rig.Band(2).Enabled = false;
    flat.SetBand(2);
    ASSERT_TRUE(total.TakeSnapshot());
    ASSERT_TRUE(first.TakeSnapshot());
    ASSERT_TRUE(flat.TakeSnapshot());
    EXPECT_NEAR(first.ResponseDb(3.0), 6.0, 0.01);
    EXPECT_NEAR(total.ResponseDb(std::log10(5000.0)), -6.0 + first.ResponseDb(std::log10(5000.0)), 0.01);
    EXPECT_DOUBLE_EQ(flat.ResponseDb(3.0), 0.0);
    EXPECT_EQ(flat.GetSectionCount(), 0);
    EXPECT_DOUBLE_EQ(total.ResponseDb(std::log10(24000.0)), -200.0);
    EXPECT_DOUBLE_EQ(total.ResponseDb(std::log10(30000.0)), -200.0);

    // Band 0 off the right channel: its units are not channel 1's; muted, not in any curve.
    ZDynamicEqShapeGraph right(eq);
    right.SetChannel(1);
    rig.Band(0).Right = false;
    eq.updatePending.store(true);
    ASSERT_TRUE(right.TakeSnapshot());
    EXPECT_NEAR(right.ResponseDb(3.0), total.ResponseDb(3.0) - 6.0, 0.05);
    rig.Band(0).Mute = true;
    eq.updatePending.store(true);
    ASSERT_TRUE(first.TakeSnapshot());
    EXPECT_DOUBLE_EQ(first.ResponseDb(3.0), 0.0);

    // The band list laid out again with fewer bands: the curve of a band past its end is flat (the sanitizers see
    // any read of a band gone).
    ZDynamicEqShapeGraph last(eq);
    last.SetBand(eq.points.GetCount() - 1);
    rig.SetBand(eq.points.GetCount() - 1, ZDynamicEqBand::kPeak, 2000.0, 9.0, 1.0);
    ASSERT_TRUE(last.TakeSnapshot());
    EXPECT_NEAR(last.ResponseDb(std::log10(2000.0)), 9.0, 0.01);
    eq.bandCount = 2;
    eq.SetBandCount(false);
    eq.updatePending.store(true);
    ASSERT_EQ(eq.points.GetCount(), 2);
    ASSERT_TRUE(last.TakeSnapshot());
    EXPECT_EQ(last.GetSectionCount(), 0);
    EXPECT_DOUBLE_EQ(last.ResponseDb(std::log10(2000.0)), 0.0);
}
}  // namespace
