/*
 * Builds small equalizers, paints their shape graphs and checks the decibel values and pixel
 * points that come out. Paint first runs a pending redesign when recompute is set, then copies the
 * sections the graph needs; GetResponseDB evaluates those copies at a log10 frequency. A test
 * therefore sets its fields, calls Prepare, paints, and then reads. Changing a band parameter
 * later takes effect after recompute is raised and the graph is painted again.
 */
#include "library/dsp/eq/ZEqualizer.h"

#include "library/dsp/filters/ZFilterDesign.h"
#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZLoggedLibraryTest.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dsptest;

namespace
{
class ZEqShapeGraphTest : public testsupport::LoggedLibraryTest
{
};

// An equaliser whose update designs its enabled bands into its section list, as the side-chain and
// dynamic equalisers do.
class DesigningEqualizer : public ZEqualizer
{
public:
    void Update() override
    {
        // The base update runs first and handles the cut filters. Zeroing the count afterwards
        // makes a repeated update replace the band sections instead of appending to the previous
        // ones.
        ZEqualizer::Update();
        sectionsInUse = 0;
        for (auto& band : Bands())
            if (band->enabled)
                AddBandSections(*band, sections, sectionsInUse, 1.0f);
        responseDirty = true;
    }
};

// Band positions are log10 of the frequency, so 1000 Hz is stored as 3.0; y is the gain in dB. The
// band must be enabled because Update skips the others.
void Init(ZEqBand& band, int32_t type, double hz, double gain)
{
    band.type = type;
    band.x = std::log10(hz);
    band.y = gain;
    band.enabled = true;
}
}

TEST_F(ZEqShapeGraphTest, TheResponseIsTheProductOfTheDesignedSections)
{
    DesigningEqualizer eq;
    eq.bandCount = 3;
    eq.SetupBands(true);
    Init(eq.GetBand(0), 2, 100.0, 6.0);
    Init(eq.GetBand(1), 0, 1000.0, -4.0);
    Init(eq.GetBand(2), 4, 8000.0, 0.0);
    eq.GetBand(2).order = 2;
    eq.Prepare(2, 48000.0);
    EqShapeGraph& graph = eq.GetShapeGraph(0);
    graph.Paint();
    EXPECT_FALSE(eq.recompute) << "the snapshot ran the pending redesign";
    // The two single-section bands and the three sections of the order 2 band give 1 + 1 + 3 = 5.
    EXPECT_EQ(graph.GetSectionCount(), 5) << "a band of order 2 contributes three sections";
    for (double f : {50.0, 100.0, 1000.0, 5000.0, 8000.0, 15000.0})
    {
        // Sections in series multiply their magnitudes, so their decibel values add up.
        double expected = 0.0;
        for (int32_t i = 0; i < eq.sectionsInUse; ++i)
            expected += SectionDb(eq.sections[i].coefficients, f, 48000.0);
        EXPECT_NEAR(graph.GetResponseDB(std::log10(f)), expected, 1e-9) << f;
    }
    // 24000 Hz is half the sample rate. From there upwards the graph returns its floor value
    // exactly instead of evaluating the sections.
    EXPECT_EQ(graph.GetResponseDB(std::log10(24000.0)), -200.0);
    EXPECT_EQ(graph.GetResponseDB(std::log10(30000.0)), -200.0);
}

TEST_F(ZEqShapeGraphTest, ChannelFlagsAndMutedBands)
{
    DesigningEqualizer eq;
    eq.bandCount = 2;
    eq.SetupBands(true);
    Init(eq.GetBand(0), 0, 1000.0, 6.0);
    Init(eq.GetBand(1), 0, 1000.0, 6.0);
    // Without its left flag the second band counts for channel 1 alone: channel 0 shows 6 dB,
    // channel 1 shows 6 + 6 = 12 dB.
    eq.GetBand(1).left = false;
    eq.Prepare(2, 48000.0);
    eq.GetShapeGraph(0).Paint();
    eq.GetShapeGraph(1).Paint();
    EXPECT_NEAR(eq.GetShapeGraph(0).GetResponseDB(3.0), 6.0, 1e-9) << "channel 0 skips the right-only band";
    EXPECT_NEAR(eq.GetShapeGraph(1).GetResponseDB(3.0), 12.0, 1e-9);
    // recompute is not raised here, so the paint itself has to notice the mute flag.
    eq.GetBand(0).mute = true;
    eq.GetShapeGraph(1).Paint();
    EXPECT_NEAR(eq.GetShapeGraph(1).GetResponseDB(3.0), 6.0, 1e-9) << "muted bands are left out";
}

TEST_F(ZEqShapeGraphTest, ASoloGraphShowsItsBandAlone)
{
    DesigningEqualizer eq;
    eq.bandCount = 2;
    eq.SetupBands(true);
    Init(eq.GetBand(0), 0, 1000.0, 6.0);
    Init(eq.GetBand(1), 0, 5000.0, 3.0);
    eq.Prepare(1, 48000.0);
    // This graph belongs to the band, not to a channel, and so holds that band's single section.
    EqShapeGraph& solo = eq.GetBand(1).shapeGraph;
    solo.Paint();
    EXPECT_NEAR(solo.GetResponseDB(std::log10(5000.0)), 3.0, 1e-9) << "the other band is left out";
    EXPECT_EQ(solo.GetSectionCount(), 1);
    eq.GetBand(1).enabled = false;
    eq.recompute = true;
    solo.Paint();
    EXPECT_EQ(solo.GetResponseDB(std::log10(5000.0)), 0.0) << "a disabled solo band is flat";
}

TEST_F(ZEqShapeGraphTest, ParallelCombination)
{
    DesigningEqualizer eq;
    eq.bandCount = 2;
    eq.SetupBands(true);
    Init(eq.GetBand(0), 0, 1000.0, 0.0);
    Init(eq.GetBand(1), 0, 1000.0, 0.0);
    eq.Prepare(1, 48000.0);
    // Both bands are flat, with a gain of 1. Mode 1 keeps the result at 0 dB, while mode 2 adds
    // the two outputs: 20 log10(1 + 1) = 6.0206 dB.
    for (int32_t mode : {1, 2})
    {
        eq.alternativeMode = true;
        eq.modeValue = mode;
        eq.recompute = true;
        eq.GetShapeGraph(0).Paint();
        EXPECT_NEAR(eq.GetShapeGraph(0).GetResponseDB(3.0), mode == 1 ? 0.0 : 6.0206, 1e-3) << mode;
    }
    eq.alternativeMode = false;
    eq.GetShapeGraph(0).Paint();
    EXPECT_NEAR(eq.GetShapeGraph(0).GetResponseDB(3.0), 0.0, 1e-9);
}

TEST_F(ZEqShapeGraphTest, CutFiltersAreIncludedAndTinyMagnitudesFloorAtMinus200)
{
    DesigningEqualizer eq;
    double lowF = std::log10(1000.0);
    int32_t slope = 11;
    // The equalizer keeps pointers to these locals, so they must stay alive while it updates. No
    // bands are set up, which leaves the low-pass as the whole response: half power, or -3.0103
    // dB, at its corner.
    eq.lowPassCut = {&lowF, &slope};
    eq.Prepare(1, 48000.0);
    EqShapeGraph& graph = eq.GetShapeGraph(0);
    graph.Paint();
    EXPECT_NEAR(graph.GetResponseDB(3.0), -3.0103, 0.01);
    EXPECT_EQ(graph.GetResponseDB(std::log10(20000.0)), -200.0) << "below 1e-10";
}

TEST_F(ZEqShapeGraphTest, WithoutASampleRateTheSnapshotKeepsTheCopies)
{
    DesigningEqualizer eq;
    eq.bandCount = 1;
    eq.SetupBands(true);
    Init(eq.GetBand(0), 0, 1000.0, 6.0);
    eq.Prepare(1, 48000.0);
    EqShapeGraph& graph = eq.GetShapeGraph(0);
    graph.Paint();
    // A rate this low makes Paint skip the redesign. The graph still shows the old +6 dB rather
    // than -6 dB, and recompute stays set so that the request is not lost.
    eq.sampleRate = 0.5;
    eq.GetBand(0).y = -6.0;
    eq.recompute = true;
    graph.Paint();
    EXPECT_NEAR(graph.GetResponseDB(3.0), 6.0, 1e-9);
    EXPECT_TRUE(eq.recompute);
}

TEST_F(ZEqShapeGraphTest, TheCurveMapsTheResponseToPixels)
{
    DesigningEqualizer eq;
    eq.bandCount = 1;
    eq.SetupBands(true);
    Init(eq.GetBand(0), 0, 1000.0, 12.0);
    eq.Prepare(1, 48000.0);
    EqShapeGraphCurve& curve = eq.GetShapeGraph(0);
    ZGraphViewport v;
    v.plotLeft = 0;
    v.plotRight = 300;
    v.plotTop = 0;
    v.plotBottom = 480;
    // The mapping returns the plot height. 48 dB over 480 pixels is 10 pixels per dB, which puts 0
    // dB at row 240 and the 12 dB peak at row 120.
    EXPECT_EQ(curve.UpdateMapping(v), 480);
    EXPECT_EQ(curve.dbMinimum, -24.0);
    EXPECT_EQ(curve.dbMaximum, 24.0);
    curve.Paint();
    // There is one point per pixel column with both edges included, hence 300 + 1.
    ASSERT_EQ(curve.GetCurve().size(), 301u);
    // 1 kHz lies at (3 - log10 20) / 3 of the width: column 200 - 100 log10 2 = 169.9.
    const double column = (3.0 - ZEqualizer::kMinX) * 100.0;
    const auto& point = curve.GetCurve()[size_t(std::lround(column))];
    EXPECT_NEAR(point.y, 240.0 - 12.0 * 10.0, 1.0);
    EXPECT_NEAR(curve.GetCurve().front().y, 240.0, 0.5) << "about 0 dB at 20 Hz";
    EXPECT_EQ(curve.GetBaselineRow(), 240.0);
    double range = 12.0;
    // The range is read through the pointer at the next UpdateMapping. Once symmetricRangeOn is
    // false the pointer is ignored and the fixed -60 to 20 dB scale applies.
    eq.symmetricRange = &range;
    curve.UpdateMapping(v);
    EXPECT_EQ(curve.dbMaximum, 12.0);
    eq.symmetricRangeOn = false;
    curve.UpdateMapping(v);
    EXPECT_EQ(curve.dbMinimum, -60.0);
    EXPECT_EQ(curve.dbMaximum, 20.0);
}
