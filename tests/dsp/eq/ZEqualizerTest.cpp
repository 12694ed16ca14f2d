/*
 * Checks the equalizer base class: when the cut filters are active and how they are designed, the
 * default band layouts, change notification, state reset and the pixel mapping of the band graph.
 * Cut frequencies and slopes are read through bound pointers at each Update, which sets the active
 * flags and fills the cascades. SetupBands has to run before bands are accessed, and Prepare
 * supplies the sample rate that the cut design depends on. Update reports changes through a queued
 * event, while NotifyChanged consumes responseDirty to invalidate an attached view.
 */
#include "library/dsp/eq/ZEqualizer.h"

#include "library/dsp/filters/ZFilterDesign.h"
#include "library/dsp/filters/ZOversamplerChannel.h"
#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZLoggedLibraryTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dsptest;

namespace
{
class ZEqualizerTest : public testsupport::LoggedLibraryTest
{
};

// Storage for the cut parameters. The defaults sit at the two ends of the axis with slope 0, where
// neither filter is active.
struct CutValues
{
    double highF = ZEqualizer::kMinX;
    int32_t highSlope = 0;
    double lowF = ZEqualizer::kMaxX;
    int32_t lowSlope = 0;

    // The equalizer receives addresses, not values: this object must not move or die while the
    // equalizer updates, and a later write to a field is seen by the next Update without binding
    // again.
    void Bind(ZEqualizer& eq)
    {
        eq.highPassCut = {&highF, &highSlope};
        eq.lowPassCut = {&lowF, &lowSlope};
    }
};

struct View : ZEqualizerView
{
    int invalidations = 0;
    void Invalidate() override { ++invalidations; }
};

// Deriving from ZWatchList lets the object be connected to an event. It records the sender of each
// delivery, so both the number and the origin of the events can be checked.
struct Listener : ZWatchList
{
    std::vector<void*> senders;
    void OnChanged(ZEvent24::PayloadType* payload) { senders.push_back(payload->sender); }
};

// The magnitude of the first count sections of a cascade.
double CascadeDb(const ZFilterStateBlock10& cascade, double f, double rate)
{
    double db = 0.0;
    for (int32_t k = 0; k < cascade.count; ++k)
        db += SectionDb(cascade[k], f, rate);
    return db;
}
}

TEST_F(ZEqualizerTest, CutFiltersHaveTheirLimits)
{
    struct Case
    {
        double rate;
        double highHz, lowHz;
        bool highActive, lowActive;
    };
    // The high-pass is off at 20 Hz and on at 21 Hz; the low-pass is on at 19999 Hz and off at
    // 19999.5 Hz. A corner above half the rate is off too: 22100 Hz exceeds 22050 Hz, whereas
    // 30000 Hz is accepted at a rate of 96000. A rate of 0 turns both off.
    const Case cases[] = {
        {44100.0, 20.0, 19999.0, false, true},  {44100.0, 21.0, 20000.0, true, false},
        {44100.0, 22100.0, 100.0, false, true}, {96000.0, 30000.0, 19999.5, true, false},
        {0.0, 100.0, 1000.0, false, false},
    };
    for (const Case& c : cases)
    {
        ZEqualizer eq;
        CutValues cut;
        cut.highF = std::log10(c.highHz);
        cut.lowF = std::log10(c.lowHz);
        cut.highSlope = 3;
        cut.lowSlope = 3;
        cut.Bind(eq);
        eq.Prepare(2, c.rate);
        eq.Update();
        EXPECT_EQ(eq.highPassActive, c.highActive) << c.rate << " " << c.highHz;
        EXPECT_EQ(eq.lowPassActive, c.lowActive) << c.rate << " " << c.lowHz;
    }
    // Without bound pointers there is nothing to read, and Update must leave both filters off.
    ZEqualizer unbound;
    unbound.Prepare(2, 48000.0);
    unbound.Update();
    EXPECT_FALSE(unbound.highPassActive);
    EXPECT_FALSE(unbound.lowPassActive);
}

TEST_F(ZEqualizerTest, SlopesDesignButterworthCascades)
{
    ZEqualizer eq;
    CutValues cut;
    cut.Bind(eq);
    eq.Prepare(2, 48000.0);
    // Written after Bind and Prepare on purpose: Update alone has to pick up the new values.
    cut.highF = std::log10(100.0);
    cut.highSlope = 1;
    eq.Update();
    EXPECT_EQ(eq.highPass.count, 1);
    EXPECT_EQ(eq.highPass[0].type, uint32_t(ZFilterType::HighPass6));
    EXPECT_NEAR(eq.highPass[0].quality, 1.0 / std::sqrt(2.0), 1e-12);
    // Slope 4 means order 2 * (4 - 1) = 6, which takes three second-order sections. Their
    // qualities are 1 / (2 cos 75°), 1 / (2 cos 45°) and 1 / (2 cos 15°), highest first. The exact
    // comparison holds because the design uses values rounded to ten decimals.
    cut.highSlope = 4;
    eq.Update();
    ASSERT_EQ(eq.highPass.count, 3);
    EXPECT_EQ(eq.highPass[0].quality, 1.9318516526);
    EXPECT_EQ(eq.highPass[1].quality, 0.7071067812);
    EXPECT_EQ(eq.highPass[2].quality, 0.5176380902);
    // The active flag does not promise any sections, so code that runs the cascade has to cope
    // with a count of 0.
    cut.highSlope = 0;
    eq.Update();
    EXPECT_TRUE(eq.highPassActive) << "active by frequency alone";
    EXPECT_EQ(eq.highPass.count, 0);
}

TEST_F(ZEqualizerTest, CascadeResponsesMatchTheButterworthMagnitude)
{
    const double rate = 48000.0;
    for (bool high : {true, false})
        for (int32_t slope = 1; slope <= 11; ++slope)
        {
            // A fresh equalizer for each slope keeps sections of a previous design out of the
            // result.
            ZEqualizer eq;
            CutValues cut;
            cut.Bind(eq);
            eq.Prepare(1, rate);
            const double f0 = high ? 300.0 : 6000.0;
            (high ? cut.highF : cut.lowF) = std::log10(f0);
            (high ? cut.highSlope : cut.lowSlope) = slope;
            eq.Update();
            const ZFilterStateBlock10& cascade = high ? eq.highPass : eq.lowPass;
            for (double f : {30.0, 150.0, 300.0, 600.0, 3000.0, 6000.0, 9000.0, 18000.0})
            {
                double expected;
                if (slope == 1)
                {
                    // The matched one-pole sections: pole at exp(-w0).
                    const double p = std::exp(-2.0 * std::numbers::pi * f0 / rate);
                    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
                    expected = high ? Db(std::abs((1.0 + p) / 2.0 * (1.0 - z1) / (1.0 - p * z1)))
                                    : Db(std::abs((1.0 - p) / (1.0 - p * z1)));
                }
                else
                {
                    const double omega = Warped(f, f0, rate);
                    // Slopes from 2 upwards add two orders each, from order 2 at slope 2 to order
                    // 20 at slope 11.
                    const double order = 2.0 * (slope - 1);
                    // The high-pass mirrors the low-pass, so inverting the frequency ratio lets
                    // both share one formula. A ratio of 1 gives -10 log10(2) = -3.01 dB at every
                    // order.
                    const double ratio = high ? 1.0 / omega : omega;
                    expected = -10.0 * std::log10(1.0 + std::pow(ratio, 2.0 * order));
                }
                // The deep stopband is not compared. For the 300 Hz high-pass at 150 Hz the ratio
                // is about 2: slope 2 expects -12.3 dB and is checked, slope 11 expects about -120
                // dB and is skipped.
                if (expected < -80.0)
                    continue;
                // Rounded table qualities leave a few thousandths of a dB.
                EXPECT_NEAR(CascadeDb(cascade, f, rate), expected, 0.01)
                    << (high ? "high" : "low") << " slope " << slope << " at " << f;
            }
        }
}

TEST_F(ZEqualizerTest, AuditioningOrProbingSuppressesTheCutFilters)
{
    ZEqualizer eq;
    CutValues cut;
    cut.highF = 2.0;
    cut.highSlope = 2;
    cut.Bind(eq);
    eq.Prepare(2, 48000.0);
    // Suppression by listening needs both autoListen and a band index; -1 stands for no band and
    // brings the cut filter back although autoListen stays on.
    eq.autoListen = true;
    eq.listenBand = 0;
    eq.Update();
    EXPECT_FALSE(eq.highPassActive);
    eq.listenBand = -1;
    eq.Update();
    EXPECT_TRUE(eq.highPassActive) << "no band listened to";
    // Probing suppresses the cut filters by itself, as listenBand is still -1 here.
    eq.probing = true;
    eq.Update();
    EXPECT_FALSE(eq.highPassActive);
}

TEST_F(ZEqualizerTest, UpdatePostsOneChangedEventAtATime)
{
    ZEqualizer eq;
    eq.Update();
    EXPECT_EQ(eq.GetChangedEvent().GetPendingCount(), 0) << "nobody listens";
    Listener listener;
    eq.GetChangedEvent().Connect(&listener, &Listener::OnChanged);
    eq.Update();
    // The first event is still queued, so this update must not add a second one.
    eq.Update();
    EXPECT_EQ(eq.GetChangedEvent().GetPendingCount(), 1);
    // Delivery happens here and not inside Update; the listener has received nothing until the
    // dispatcher releases the queue.
    ZGlobalEventDispatcher().ReleaseAll();
    ASSERT_EQ(listener.senders.size(), 1u);
    EXPECT_EQ(listener.senders[0], &eq);
}

TEST_F(ZEqualizerTest, PrepareCopiesTheEditedValuesAndAsksForARecompute)
{
    ZEqualizer eq;
    eq.bandCount = 4;
    eq.SetupBands(true);
    ZEqBand& band = eq.GetBand(1);
    band.x = 3.0;
    band.y = -5.0;
    band.width = 0.2;
    band.dynamics.dynamicGain = 2.0;
    // Prepare copies the edited values into their effective counterparts, so the two agree before
    // the first Update.
    eq.Prepare(2, 44100.0);
    EXPECT_EQ(band.effectiveX, 3.0);
    EXPECT_EQ(band.effectiveY, -5.0);
    EXPECT_EQ(band.effectiveWidth, 0.2);
    EXPECT_EQ(band.effectiveDynamicGain, 2.0);
    EXPECT_TRUE(eq.recompute);
    EXPECT_EQ(eq.channels, 2);
    EXPECT_EQ(eq.sampleRate, 44100.0);
}

TEST_F(ZEqualizerTest, NotifyChangedInvalidatesOnlyAfterARedesign)
{
    ZEqualizer eq;
    View view;
    // With no view attached the call must still work, and it clears a set flag all the same. A
    // view attached afterwards is therefore not invalidated for that older change.
    eq.NotifyChanged();
    eq.responseDirty = true;
    eq.NotifyChanged();
    EXPECT_FALSE(eq.responseDirty);
    eq.AttachView(&view);
    eq.NotifyChanged();
    EXPECT_EQ(view.invalidations, 0);
    eq.responseDirty = true;
    eq.NotifyChanged();
    EXPECT_EQ(view.invalidations, 1);
}

TEST_F(ZEqualizerTest, ADefaultBandHasTheQualityOfAButterworthSection)
{
    ZEqBand band;
    EXPECT_NEAR(ZEqWidth::ToQuality(band.width), 1.0 / std::sqrt(2.0), 1e-12);
    // Width runs opposite to quality: 0 is the narrowest band with quality 20, 1 the widest with 1
    // / 20 = 0.05.
    EXPECT_EQ(ZEqWidth::ToQuality(0.0), 20.0);
    EXPECT_NEAR(ZEqWidth::ToQuality(1.0), 0.05, 1e-12);
}

TEST_F(ZEqualizerTest, BandLayouts)
{
    ZEqualizer three;
    three.bandCount = 3;
    // Three bands get a layout of their own: 200 Hz, 10 kHz, and between them the midpoint on the
    // log axis, sqrt(200 * 10000) = 1414.2 Hz.
    three.SetupBands(false);
    ASSERT_EQ(three.GetBandListLength(), 3);
    EXPECT_EQ(three.GetBand(0).type, int32_t(ZFilterType::LowShelf));
    EXPECT_EQ(three.GetBand(0).x, 2.3010299956639813);
    EXPECT_EQ(three.GetBand(0).y, -3.0);
    EXPECT_EQ(three.GetBand(1).type, int32_t(ZFilterType::Peak));
    EXPECT_NEAR(std::pow(10.0, three.GetBand(1).x), 1414.2, 0.1);
    EXPECT_EQ(three.GetBand(2).x, 4.0);
    for (int32_t j = 0; j < 3; ++j)
    {
        EXPECT_FALSE(three.GetBand(j).enabled);
        EXPECT_EQ(three.GetBand(j).width, 0.9);
    }

    ZEqualizer six;
    six.bandCount = 6;
    six.SetupBands(false);
    ASSERT_EQ(six.GetBandListLength(), 6);
    for (int32_t j = 0; j < 6; ++j)
    {
        const ZEqBand& band = six.GetBand(j);
        // Six bands split the three decades into seven equal steps, which keeps them off both
        // edges. Band 3 lands at 1.301 + 12 / 7 = 3.015, about 1036 Hz, and is the one that starts
        // enabled.
        EXPECT_NEAR(band.x, ZEqualizer::kMinX + (j + 1) * 3.0 / 7.0, 1e-12);
        EXPECT_EQ(band.enabled, j == 3);
        EXPECT_EQ(band.effectiveX, band.x);
    }
    EXPECT_EQ(six.GetBand(0).type, int32_t(ZFilterType::LowShelf));
    EXPECT_EQ(six.GetBand(5).type, int32_t(ZFilterType::HighShelf));
    six.GetBand(2).y = 7.0;
    six.SetupBands(false);
    EXPECT_EQ(six.GetBand(2).y, 7.0) << "an unchanged count keeps the bands";
    // Changing the count alone does nothing to the list; the next SetupBands sees the difference
    // and rebuilds it.
    six.bandCount = 2;
    six.SetupBands(false);
    EXPECT_EQ(six.GetBandListLength(), 2);
}

TEST_F(ZEqualizerTest, ResetStateZeroesTheChannelsFilterMemory)
{
    ZEqualizer eq;
    ZOversamplerChannel channel;
    // The section states need their count before index 2 can be written. Both state arrays are
    // dirtied, since a reset that missed one would let old filter memory sound on.
    channel.sectionStates.SetCount(3);
    channel.sectionStates[2].y1 = 1.0;
    channel.cascadeStates[15].x2 = 2.0;
    eq.ResetState(channel);
    EXPECT_EQ(channel.sectionStates[2].y1, 0.0);
    EXPECT_EQ(channel.cascadeStates[15].x2, 0.0);
}

TEST_F(ZEqualizerTest, TheBandGraphMapsValuesToPixels)
{
    ZEqualizer eq;
    ZEqualizerGraph& graph = eq.GetBandGraph();
    EXPECT_EQ(graph.flags, 0x7E);
    double x0, x1, y0, y1;
    graph.GetRanges(x0, x1, y0, y1);
    EXPECT_EQ(x0, ZEqualizer::kMinX);
    EXPECT_EQ(y1, 24.0);
    ZGraphViewport v;
    v.plotLeft = 10;
    v.plotRight = 310;
    v.plotTop = 20;
    v.plotBottom = 220;
    // With the flags cleared the whole axis fills the plot. Pixel rows grow downwards, so -24 dB
    // is at the bottom, row 220, and 24 dB at row 20.
    graph.flags = 0;
    EXPECT_EQ(graph.UpdateMapping(v), 200);
    EXPECT_NEAR(graph.XToPixel(ZEqualizer::kMinX), 10.0, 1e-9);
    EXPECT_NEAR(graph.XToPixel(ZEqualizer::kMaxX), 310.0, 1e-9);
    EXPECT_NEAR(graph.YToPixel(-24.0), 220.0, 1e-9);
    EXPECT_NEAR(graph.YToPixel(24.0), 20.0, 1e-9);
    // The axis spans three decades, so a view from 0.5 to 1 begins 1.5 decades above the minimum.
    // New flags or viewport values count only after another UpdateMapping.
    graph.flags = ZEqualizerGraph::kZoomHorizontal;
    v.visibleX0 = 0.5;
    v.visibleX1 = 1.0;
    graph.UpdateMapping(v);
    EXPECT_NEAR(graph.XToPixel(ZEqualizer::kMinX + 1.5), 10.0, 1e-9) << "the zoomed view starts half way";
    EXPECT_NEAR(graph.XToPixel(ZEqualizer::kMaxX), 310.0, 1e-9);
}
