/*
 * Checks how the side-chain filter turns its settings into designed sections, reports whether it
 * has work to do, and saves and loads itself through XML. Most tests set public fields, call
 * UpdateFilters for a rate and then read the coefficients back or evaluate their frequency
 * response. Store serves both directions, and the Saving or Loading wrapper around the node
 * selects which. The last tests cover the per-channel state: clearing its histories and releasing
 * it together with a follower object.
 */
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/dsp/sidechain/ZFollowerSideChainFilter.h"
#include "library/dsp/sidechain/ZSideChainFilter.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/dsp/dynamics/ZDynamicsTestSupport.h"
#include "tests/support/ZLoggedLibraryTest.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dsptest;
using namespace dyntest;

namespace
{
class ZSideChainFilterSettingsTest : public testsupport::LoggedLibraryTest
{
};

// With b0 at 1 and the other four coefficients at 0 the section returns its input unchanged. The
// comparison is exact, so a section that is merely close to neutral does not count.
bool IsPassThrough(const ZFilterCoefficients& c)
{
    return c.b0 == 1.0 && c.b1 == 0.0 && c.b2 == 0.0 && c.a1 == 0.0 && c.a2 == 0.0;
}
}

TEST_F(ZSideChainFilterSettingsTest, ActiveWhenAStageIsOnOrTheGainIsNotOne)
{
    ZSideChainFilter f;
    EXPECT_FALSE(f.IsActive());
    struct Case
    {
        double gain;
        bool expected;
    };
    // A deviation of 1e-11 from one still counts as no gain, while 2e-10 counts as a gain, so the
    // tolerance lies between them. A gain of 0 is active too, because silencing the signal is a
    // change.
    for (const Case& c : {Case{1.0 + 1e-11, false}, Case{1.0 - 2e-10, true}, Case{0.0, true}, Case{2.0, true}})
    {
        f.gain = c.gain;
        EXPECT_EQ(f.IsActive(), c.expected) << c.gain;
    }
    f.gain = 1.0;
    // Each switch is set alone and cleared again before the next, so a true result can only come
    // from the stage under test. The gain was put back to 1 for the same reason.
    for (bool ZSideChainFilter::*stage :
         {&ZSideChainFilter::psychoAcousticPrefilter, &ZSideChainFilter::loudnessPrefilter,
          &ZSideChainFilter::threePhaseFiltering, &ZSideChainFilter::sideChainEqOn, &ZSideChainFilter::lowPassActive,
          &ZSideChainFilter::highPassActive})
    {
        f.*stage = true;
        EXPECT_TRUE(f.IsActive());
        f.*stage = false;
    }
    // The band-limit switch alone designs nothing when both corners sit at their defaults.
    f.bandPassOn = true;
    f.UpdateFilters(48000.0);
    EXPECT_FALSE(f.IsActive());
}

TEST_F(ZSideChainFilterSettingsTest, BandLimitsAreDesignedOnlyAwayFromTheirDefaultsAndBelowTheLimit)
{
    struct Case
    {
        double rate, highEdge, lowEdge;
        bool lowPass, highPass;
    };
    // At 48000 Hz, edges of 20000.5 and 20.5 are too near the defaults to be designed, while 19998
    // and 22 are designed. The upper limit follows the rate: at 32000 Hz an edge of 15968, which
    // is 0.499 of the rate, still gets a section, but 16000, exactly half, does not. An edge of
    // 22000 is therefore designed at 44100 Hz and dropped at 32000 Hz.
    for (const Case& c : {Case{48000.0, 20000.5, 20.5, false, false}, Case{48000.0, 19998.0, 22.0, true, true},
                          Case{44100.0, 22000.0, 40.0, true, true}, Case{32000.0, 22000.0, 16000.0, false, false},
                          Case{32000.0, 15968.0, 15968.0, true, true}})
    {
        ZSideChainFilter f;
        f.bandPassOn = true;
        f.highEdge = c.highEdge;
        f.lowEdge = c.lowEdge;
        f.UpdateFilters(c.rate);
        EXPECT_EQ(f.lowPassActive, c.lowPass) << c.rate << " " << c.highEdge;
        EXPECT_EQ(f.highPassActive, c.highPass) << c.rate << " " << c.lowEdge;
        if (f.lowPassActive)
        {
            EXPECT_EQ(f.bandPass[0].type, uint32_t(ZFilterType::LowPass));
            EXPECT_EQ(f.bandPass[0].frequency, c.highEdge);
            // The two sections take their quality from different settings: the low-pass from
            // resonance, the high-pass from maxQ.
            EXPECT_EQ(f.bandPass[0].quality, f.resonance);
        }
        if (f.highPassActive)
        {
            EXPECT_EQ(f.bandPass[1].type, uint32_t(ZFilterType::HighPass));
            EXPECT_EQ(f.bandPass[1].quality, f.maxQ);
        }
    }

    // With bandPassOn left unset, an edge far from its default designs nothing, yet
    // UpdateBandLimits still records the rate.
    ZSideChainFilter off;
    off.highEdge = 1000.0;
    off.UpdateBandLimits(48000.0);
    EXPECT_FALSE(off.lowPassActive);
    EXPECT_EQ(off.sampleRate, 48000.0);
}

TEST_F(ZSideChainFilterSettingsTest, ThePrefilterPassesWhatLiesAboveHalfTheRate)
{
    ZSideChainFilter f;
    f.UpdateFilters(40000.0);
    EXPECT_FALSE(IsPassThrough(f.prefilter[3]));
    EXPECT_EQ(f.prefilter[3].type, uint32_t(ZFilterType::HighShelf));
    // The last section sits near 6396.5 Hz. Half of 40000 Hz lies well above that, so it is
    // designed here. Half of 12000 Hz is 6000, which is below it, so the second filter gets a
    // pass-through there but keeps section 2 at about 1371 Hz.
    EXPECT_NEAR(f.prefilter[3].frequency, 6396.52, 0.01);
    EXPECT_NEAR(SectionDb(f.prefilter[1], 1.0, 40000.0), -17.494531, 0.1);
    EXPECT_NEAR(SectionDb(f.prefilter[2], 1371.29, 40000.0), -3.0, 1e-6);

    ZSideChainFilter low;
    low.UpdateFilters(12000.0);
    EXPECT_TRUE(IsPassThrough(low.prefilter[3]));
    EXPECT_FALSE(IsPassThrough(low.prefilter[2]));
}

TEST_F(ZSideChainFilterSettingsTest, TheKWeightingIsDesignedAtEveryRate)
{
    for (double rate : {8000.0, 48000.0, 192000.0})
    {
        ZSideChainFilter f;
        f.UpdateFilters(rate);
        ZFilterCoefficients highPass;
        ZFilterDesign::Design(highPass, ZFilterType::HighPass, 0.0, 38.05, rate, 0.5);
        // Only the numerator is scaled, which raises the level by about 0.043 dB and leaves the
        // poles, and so the shape of the response, as designed.
        EXPECT_DOUBLE_EQ(f.kWeighting[1].b0, highPass.b0 * 1.0049859725991726);
        EXPECT_DOUBLE_EQ(f.kWeighting[1].b2, highPass.b2 * 1.0049859725991726);
        ZFilterCoefficients shelf;
        ZFilterDesign::Design(shelf, ZFilterType::HighShelf, 4.0, 1501.5, rate, 0.7072);
        EXPECT_EQ(f.kWeighting[0].b1, shelf.b1);
        EXPECT_EQ(f.kWeighting[0].a2, shelf.a2);
        EXPECT_NEAR(SectionDb(f.kWeighting[0], 10.0, rate), 0.0, 0.01) << rate;
    }
}

TEST_F(ZSideChainFilterSettingsTest, ThePhaseSplitterChainsDifferByNinetyDegrees)
{
    ZSideChainFilter f;
    f.UpdateFilters(48000.0);
    EXPECT_NEAR(f.phaseSplitter[1].frequency, 14284.124297, 1e-9);
    // The splitter is designed for 44100 Hz even though UpdateFilters was given 48000. The
    // responses below must therefore be evaluated at 44100, or the phase difference would come out
    // wrong.
    EXPECT_EQ(f.phaseSplitter[1].sampleRate, 44100.0);
    for (double hz : {100.0, 1000.0, 10000.0})
    {
        std::complex<double> a = 1.0;
        std::complex<double> b = 1.0;
        // Even sections form one chain and odd sections the other. Multiplying the section
        // responses gives the response of each chain, and the angle of b / a is the phase between
        // them, already wrapped to within 180 degrees either way.
        for (int i = 0; i < 8; i += 2)
        {
            a *= SectionResponse(f.phaseSplitter[i], hz, 44100.0);
            b *= SectionResponse(f.phaseSplitter[i + 1], hz, 44100.0);
        }
        EXPECT_NEAR(std::abs(a), 1.0, 1e-9);
        double difference = std::arg(b / a) * 180.0 / std::numbers::pi;
        EXPECT_NEAR(std::fabs(difference), 90.0, 1.5) << hz;
    }
}

TEST_F(ZSideChainFilterSettingsTest, BelowOneHertzOnlyTheRateIsStored)
{
    ZSideChainFilter f;
    // A rate of 0.5 is stored, but the design is skipped: the K-weighting section still shows its
    // initial rate of 0.
    f.UpdateFilters(0.5);
    EXPECT_EQ(f.sampleRate, 0.5);
    EXPECT_EQ(f.kWeighting[0].sampleRate, 0.0);
}

TEST_F(ZSideChainFilterSettingsTest, StoreWritesWhatDiffersAndTheEqualiserOnlyWhileOn)
{
    ZSideChainFilter f;
    f.SetDefaults();
    // A filter at its defaults writes no attribute and no child, so a missing entry stands for the
    // default when the node is loaded.
    ZXMLNode empty(ZString("Dynamics"));
    f.Store(Saving(empty), true);
    EXPECT_EQ(empty.GetAttributeCount(), 0);
    EXPECT_EQ(empty.GetChildCount(), 0);

    f.bandPassOn = true;
    f.lowEdge = 80.0;
    f.gain = 0.5;
    f.loudnessPrefilter = true;
    f.sideChainEqOn = true;
    f.equalizer.GetBand(0).y = 5.0;
    ZXMLNode node(ZString("Dynamics"));
    f.Store(Saving(node), true);
    EXPECT_TRUE(BoolOf(node, "EnabledSideChain"));
    EXPECT_EQ(NumberOf(node, "SideChainMinF"), 80.0);
    EXPECT_EQ(NumberOf(node, "SideChainGain"), 0.5);
    EXPECT_FALSE(Has(node, "SideChainMaxF"));
    EXPECT_TRUE(BoolOf(node, "DynamicsPsychoAcousticPrefilteringITU1770"));
    EXPECT_FALSE(Has(node, "DynamicsPsychoAcousticPrefiltering"));
    EXPECT_TRUE(node.HasSubItem(ZString("SideChainEq")));

    ZSideChainFilter g;
    g.SetDefaults();
    // The target starts from its defaults because the node lacks SideChainMaxF: highEdge has to
    // keep its 20000 when nothing is read for it.
    g.Store(Loading(node), true);
    EXPECT_TRUE(g.bandPassOn);
    EXPECT_EQ(g.lowEdge, 80.0);
    EXPECT_EQ(g.highEdge, 20000.0);
    EXPECT_EQ(g.gain, 0.5);
    EXPECT_TRUE(g.loudnessPrefilter);
    EXPECT_TRUE(g.sideChainEqOn);
    EXPECT_EQ(g.equalizer.GetBand(0).y, 5.0);

    // Without the band limits flag the limits are neither written nor read.
    ZXMLNode limitsOff(ZString("Dynamics"));
    f.Store(Saving(limitsOff), false);
    EXPECT_FALSE(Has(limitsOff, "SideChainMinF"));
    ZSideChainFilter h;
    h.lowEdge = 33.0;
    // The node holds 80 for the low edge and 0.5 for the gain, yet h keeps 33 and 1. When loading,
    // the flag holds back the gain as well as the limits.
    h.Store(Loading(node), false);
    EXPECT_EQ(h.lowEdge, 33.0);
    EXPECT_EQ(h.gain, 1.0);
}

TEST_F(ZSideChainFilterSettingsTest, LoadingWithTheEqualiserOffLeavesItsSettings)
{
    ZSideChainFilter f;
    f.SetDefaults();
    f.equalizer.GetBand(1).y = -7.0;
    ZXMLNode node(ZString("Dynamics"));
    // Creates an empty equaliser child. Its presence alone must neither switch the equaliser on
    // nor reset the bands, so band 1 keeps its -7.
    ZXMLNode& child = node.SubItem(ZString("SideChainEq"));
    (void)child;
    f.Store(Loading(node), true);
    EXPECT_FALSE(f.sideChainEqOn);
    EXPECT_EQ(f.equalizer.GetBand(1).y, -7.0);
}

TEST_F(ZSideChainFilterSettingsTest, SetDefaultsLaysOutSixBands)
{
    ZSideChainFilter f;
    f.gain = 3.0;
    f.sampleRate = 44100.0;
    f.SetDefaults();
    EXPECT_EQ(f.equalizer.bandCount, 6);
    EXPECT_EQ(f.equalizer.GetBandListLength(), 6);
    EXPECT_EQ(f.gain, 1.0);
    // The rate returns to 0 along with the settings, so UpdateFilters has to run again after
    // SetDefaults.
    EXPECT_EQ(f.sampleRate, 0.0);
}

TEST_F(ZSideChainFilterSettingsTest, ResetStateClearsEveryHistory)
{
    ZSideChainFilter f;
    f.sideChainEqOn = true;
    ZSideChainChannel s;
    // The equaliser state is held through a pointer that PrepareState fills, so it must exist
    // before its histories can be written. No bands have been designed, which is why the section
    // count is set by hand.
    f.PrepareState(s);
    ASSERT_TRUE(s.equaliserState);
    s.equaliserState->sectionStates.SetCount(3);
    s.equaliserState->sectionStates[2].y1 = 1.0;
    s.equaliserState->cascadeStates[15].x2 = 2.0;
    s.lowPassState.y2 = 3.0;
    // A value is planted in the last prefilter, K-weighting and phase splitter section, so a reset
    // that stops short of the end of an array is noticed.
    s.prefilterStates[3].x1 = 4.0;
    s.kWeightingStates[1].y1 = 5.0;
    s.phaseSplitterStates[7].y1 = 6.0;
    f.ResetState(s);
    EXPECT_EQ(s.equaliserState->sectionStates[2].y1, 0.0);
    EXPECT_EQ(s.equaliserState->cascadeStates[15].x2, 0.0);
    EXPECT_EQ(s.lowPassState.y2, 0.0);
    EXPECT_EQ(s.prefilterStates[3].x1, 0.0);
    EXPECT_EQ(s.kWeightingStates[1].y1, 0.0);
    EXPECT_EQ(s.phaseSplitterStates[7].y1, 0.0);
}

TEST_F(ZSideChainFilterSettingsTest, AFollowerObjectReleasesWhatItHolds)
{
    // Everything it holds on the heap goes with it (the sanitizer build checks for leaks).
    auto follower = std::make_unique<ZFollowerSideChainFilter>();
    follower->SetDefaults();
    follower->sideChainEqOn = true;
    for (int i = 0; i < 3; ++i)
    {
        // The follower owns its channels, and PrepareState gives each one an equaliser state
        // because sideChainEqOn is already set. Destruction then has nested allocations to
        // release.
        follower->channels.push_back(std::make_unique<ZSideChainChannel>());
        follower->PrepareState(*follower->channels.back());
    }
    follower->settings.sampleRate = 48000.0;
    follower->settings.rmsLength = 0.01;
    follower->settings.peakHold = 0.01;
    // The settings are filled in before Setup reads them. The detector, delay, smoothing and
    // buffer are all given a size so that the object is destroyed in a used condition and not
    // empty.
    follower->detector.Setup(follower->settings);
    follower->detector.BindChannel(follower->channel);
    follower->delay.SetDelay(1000);
    follower->smoothing.first.SetLength(100.0);
    follower->buffer.SetCount(256);
    EXPECT_EQ(follower->smoothing.seconds, 0.01);
    // Destroys the follower inside the test body, with all its channels and buffers still
    // attached.
    follower.reset();
}
