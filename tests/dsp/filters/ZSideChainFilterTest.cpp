/*
 * Drives the side chain filter's equalizer through Update and looks at what was designed: the
 * sections in use, the cut filters, the stereo split and the flag that marks the response for
 * redrawing. Most tests start from Ready, change one setting and call Update once. Without the
 * sample rate that Prepare supplies, Update designs nothing and posts no event.
 */
#include "library/dsp/filters/ZSideChainFilter.h"

#include "library/dsp/filters/ZFilterDesign.h"
#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZLoggedLibraryTest.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dsptest;

namespace
{
class ZSideChainFilterTest : public testsupport::LoggedLibraryTest
{
};

struct Listener : ZWatchList
{
    int calls = 0;
    void OnChanged(ZEvent24::PayloadType*) { ++calls; }
};

// Six bands, all enabled, ready to design at 48 kHz.
void Ready(ZSideChainFilter& filter, int32_t channels = 2)
{
    ZSideChainEq& eq = filter.equalizer;
    // The count comes before SetupBands, and Prepare comes last with channels and sample rate. No
    // sections are designed here; the caller changes what it needs and then calls Update.
    eq.bandCount = 6;
    eq.SetupBands(true);
    for (auto& band : eq.Bands())
        band->enabled = true;
    eq.Prepare(channels, 48000.0);
}
}

TEST_F(ZSideChainFilterTest, AFreshFilterHasItsDefaults)
{
    ZSideChainFilter f;
    EXPECT_FALSE(f.bandPassOn);
    EXPECT_EQ(f.lowEdge, 20.0);
    EXPECT_EQ(f.highEdge, 20000.0);
    EXPECT_EQ(f.resonance, 0.7071067811865476);
    EXPECT_EQ(f.maxQ, 0.5);
    EXPECT_EQ(f.gain, 1.0);
    EXPECT_FALSE(f.psychoAcousticPrefilter || f.loudnessPrefilter || f.threePhaseFiltering || f.sideChainEqOn);
    EXPECT_EQ(f.sampleRate, 0.0);
    EXPECT_EQ(f.prefilter.count, 4);
    EXPECT_EQ(f.kWeighting.count, 2);
    EXPECT_EQ(f.equalizer.sectionsInUse, 0);
}

TEST_F(ZSideChainFilterTest, WithoutASampleRateNothingIsDesignedOrPosted)
{
    ZSideChainFilter f;
    Listener listener;
    f.equalizer.GetChangedEvent().Connect(&listener, &Listener::OnChanged);
    f.equalizer.bandCount = 6;
    f.equalizer.SetupBands(true);
    // Prepare was left out, so the rate is still 0 and Update has to leave sections, event and
    // flag untouched.
    f.equalizer.Update();
    EXPECT_EQ(f.equalizer.sections.GetCount(), 0);
    EXPECT_EQ(f.equalizer.GetChangedEvent().GetPendingCount(), 0);
    EXPECT_FALSE(f.equalizer.responseDirty);
}

TEST_F(ZSideChainFilterTest, EnabledBandsAreDesignedAndTheResponseMarked)
{
    ZSideChainFilter f;
    Ready(f);
    f.equalizer.GetBand(2).mute = true;
    f.equalizer.GetBand(4).enabled = false;
    f.equalizer.Update();
    // Six bands less the muted one and the disabled one leave 4 sections.
    EXPECT_EQ(f.equalizer.sectionsInUse, 4);
    EXPECT_TRUE(f.equalizer.responseDirty);
    EXPECT_FALSE(f.equalizer.stereoSplit);
}

TEST_F(ZSideChainFilterTest, TheProbeReplacesEveryBand)
{
    ZSideChainFilter f;
    Ready(f);
    f.equalizer.probing = true;
    // Above half the sample rate, so the design holds it at 0.499 * 48000 = 23952 Hz.
    f.equalizer.probeFrequency = 30000.0;
    f.equalizer.probeLevel = 1.0;
    f.equalizer.Update();
    ASSERT_EQ(f.equalizer.sectionsInUse, 1);
    const ZFilterCoefficients& c = f.equalizer.sections[0].coefficients;
    EXPECT_EQ(c.type, uint32_t(ZFilterType::BandPass));
    EXPECT_NEAR(c.frequency, 0.499 * 48000.0, 1e-9);
    EXPECT_NEAR(c.quality, 0.05, 1e-12);
    EXPECT_TRUE(f.equalizer.sections[0].left && f.equalizer.sections[0].right);
}

TEST_F(ZSideChainFilterTest, AnAuditionedBandBeyondTheCountDesignsTheLastBand)
{
    ZSideChainFilter f;
    Ready(f);
    f.equalizer.GetBand(5).type = 8;
    f.equalizer.widthDrag = true;
    // Bands are numbered 0 to 5 here, so 40 is held to 5, and that band alone is designed.
    f.equalizer.listenBand = 40;
    f.equalizer.Update();
    ASSERT_EQ(f.equalizer.sectionsInUse, 1);
    EXPECT_EQ(f.equalizer.sections[0].band, &f.equalizer.GetBand(5));
}

TEST_F(ZSideChainFilterTest, AZeroGainScaleDesignsOnlyTheCutFilters)
{
    ZSideChainFilter f;
    Ready(f);
    double highF = 2.0;
    int32_t slope = 3;
    // The cut takes the addresses of the two locals, so they must stay alive until Update has run.
    f.equalizer.highPassCut = {&highF, &slope};
    // A scale of 0 drops all six bands, but the high pass does not depend on it and still gets its
    // two sections.
    f.equalizer.gainScaleFactor = 0.0f;
    f.equalizer.Update();
    EXPECT_EQ(f.equalizer.sectionsInUse, 0);
    EXPECT_TRUE(f.equalizer.highPassActive);
    EXPECT_EQ(f.equalizer.highPass.count, 2);
}

TEST_F(ZSideChainFilterTest, AOneSidedBandSplitsOnlyWithTwoChannels)
{
    for (int32_t channels : {1, 2})
    {
        ZSideChainFilter f;
        Ready(f, channels);
        // A band on one side needs separate processing only if there is a second channel to differ
        // from.
        f.equalizer.GetBand(1).right = false;
        f.equalizer.Update();
        EXPECT_EQ(f.equalizer.stereoSplit, channels == 2) << channels;
    }
}

TEST_F(ZSideChainFilterTest, UpdateTakesTheOwnersLock)
{
    ZSideChainFilter f;
    Ready(f);
    ZLock processing;
    f.equalizer.lock = &processing;
    f.equalizer.Update();  // takes and releases
    EXPECT_TRUE(processing.Lock(kLockExclusive)) << "released again";
    // Balances the Lock in the check above, so the lock is free when it is destroyed.
    processing.Unlock(kLockExclusive);
}
