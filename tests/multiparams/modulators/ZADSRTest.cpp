/*
 * Checks an envelope at a sample rate of 48000: where its breakpoints fall, how stage times are
 * rounded to note values, how a state moves through the curve, and how settings go to XML and
 * back. The envelope object holds the settings and the curve in its master state, while tests that
 * play it pass a separate ZADSRState to Trigger, Advance and Release. For those tests the Ready
 * helper has to run first, because it sets the rate and rebuilds the curve from the settings made
 * so far.
 */
#include "library/multiparams/modulators/ZADSR.h"

#include "library/core/ZRandomState.h"
#include "tests/io/xml/ZXMLTextTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace adsrtest
{
// Stage settings are made before this call, since Rebuild turns them into breakpoints. The rate
// must be set before Rebuild too, because breakpoints are counted in samples: an attack of 0.01 s
// ends at 0.01 x 48000 = 480.
ZADSR& Ready(ZADSR& adsr, double rate = 48000)
{
    adsr.sampleRate = rate;
    adsr.EnsureTremoloGenerator();
    adsr.Rebuild();
    return adsr;
}

std::string Saved(ZADSR& adsr)
{
    ZXMLNode node("MIDIEnvelope");
    ZStoreContext save{ZStoreContext::kSaving, &node};
    adsr.Store(save);
    return xmltext::Save(node, false, true);
}
}  // namespace adsrtest

TEST(ZADSR, DefaultBreakpointsAt48kHz)
{
    ZADSR adsr;
    adsrtest::Ready(adsr);
    const ZADSRState& m = adsr.master;
    EXPECT_DOUBLE_EQ(m.delayEnd, 0);
    EXPECT_DOUBLE_EQ(m.attackEnd, 480);
    EXPECT_DOUBLE_EQ(m.holdEnd, 480);
    EXPECT_DOUBLE_EQ(m.decayEnd, 960);
    EXPECT_DOUBLE_EQ(m.sustainEnd, 3360);
    EXPECT_DOUBLE_EQ(m.releaseEnd, 5760);
    // The plateau runs from 960 to 3360 at level 0.5. Its last point lies 1e-10 before the sustain
    // end, so this table uses the same offset instead of 3360 itself.
    const double expected[5][2] = {{0, 0}, {480, 1}, {960, 0.5}, {3360 - 1e-10, 0.5}, {5760, 0}};
    ASSERT_EQ(m.pointCount, 5);
    for (int32_t k = 0; k < 5; ++k)
    {
        EXPECT_DOUBLE_EQ(m.points[k].x, expected[k][0]) << k;
        EXPECT_DOUBLE_EQ(m.points[k].y, expected[k][1]) << k;
    }
}

TEST(ZADSR, StageTimesAndFloors)
{
    ZADSR adsr;
    for (int32_t s : {ZADSR::kDelay, ZADSR::kAttack, ZADSR::kHold, ZADSR::kDecay})
        adsr.effective[s] = 0;
    adsrtest::Ready(adsr);
    // With four stage times at zero the decay still ends at sample 1 and not at 0, and a step of
    // one sample gives the full level.
    EXPECT_DOUBLE_EQ(adsr.master.decayEnd, 1);
    ZADSRState state;
    adsr.Trigger(state, 0);
    EXPECT_DOUBLE_EQ(adsr.Advance(state, 1), 1.0);

    ZADSR held;
    held.effective[ZADSR::kAttack] = 1;
    // By itself 0.0005 s would be 24 samples, but the hold comes out as 48, which is 1 ms at this
    // rate.
    held.effective[ZADSR::kHold] = 0.0005;
    adsrtest::Ready(held);
    EXPECT_DOUBLE_EQ(held.master.holdEnd - held.master.attackEnd, 48);
}

TEST(ZADSR, TempoQuantisationTable)
{
    struct Case
    {
        int32_t mode;
        double seconds;
        double expected;
    };
    // At tempo 120 a beat lasts 0.5 s. In mode 1 a time goes up to a longer note value, so 0.3
    // becomes 0.5 and 1.2 becomes 2.0, while 0.5 already fits and stays. Zero stays zero in modes
    // 1 and 5, and mode 0 leaves 0.3 as it is.
    const Case cases[] = {
        {1, 0.3, 0.5},     {1, 0.2, 0.25},    {1, 0.5, 0.5}, {1, 1.2, 2.0},  {1, 0.05, 0.0625}, {1, 0, 0},
        {3, 0.3, 1.0 / 3}, {3, 0.1, 1.0 / 6}, {3, 0.5, 0.5}, {5, 0.2, 0.25}, {5, 0, 0},         {0, 0.3, 0.3},
    };
    for (const Case& c : cases)
    {
        ZADSR adsr;
        adsr.tempo = 120;
        adsr.ADSRTempoSync = c.mode;
        EXPECT_NEAR(adsr.Quantize(c.seconds), c.expected, 1e-12) << c.mode << " " << c.seconds;
    }
    ZADSR noTempo;
    // A tempo of -1 turns the rounding off even though a sync mode is chosen.
    noTempo.tempo = -1;
    noTempo.ADSRTempoSync = 1;
    EXPECT_DOUBLE_EQ(noTempo.Quantize(0.3), 0.3);

    // The plateau is quantised like the stage times.
    ZADSR quantised;
    quantised.tempo = 120;
    quantised.ADSRTempoSync = 1;
    adsrtest::Ready(quantised);
    // Unquantised, the default plateau is 3360 - 960 = 2400 samples or 0.05 s. Mode 1 raises that
    // to 0.0625 s, so 3000 samples are expected.
    EXPECT_NEAR(quantised.master.sustainEnd - quantised.master.decayEnd, 0.0625 * 48000, 1e-6);
}

TEST(ZADSR, ReleaseWaitsForDecayWithoutImmediateRelease)
{
    for (bool immediate : {true, false})
    {
        ZADSR adsr;
        adsr.ImmediateRelease = immediate;
        adsrtest::Ready(adsr);
        ZADSRState state;
        adsr.Trigger(state, 0);
        adsr.Advance(state, 100);
        // The release is asked for at sample 100, inside the attack. Without ImmediateRelease it
        // stays pending until the decay is over at 960. At most 100 + 32 + 40 x 32 = 1412 samples
        // are advanced, fewer than the 3360 of the plateau's end, so the position check shows that
        // a starting release jumps to its own segment.
        adsr.Release(state, 0);
        adsr.Advance(state, 32);
        EXPECT_EQ(state.releasing, immediate);
        for (int32_t k = 0; k < 40 && !state.releasing; ++k)
            adsr.Advance(state, 32);
        EXPECT_TRUE(state.releasing);
        EXPECT_GE(state.position, adsr.master.sustainEnd);
    }
}

TEST(ZADSR, RetriggerInSustainKeepsTheLevel)
{
    ZADSR adsr;
    adsrtest::Ready(adsr);
    ZADSRState state;
    adsr.Trigger(state, 0);
    for (int32_t k = 0; k < 60; ++k)
        adsr.Advance(state, 32);
    // Advancing by 0 reads the level without moving. The 60 blocks before it reach sample 1920,
    // well inside the plateau.
    const double level = adsr.Advance(state, 0);
    EXPECT_NEAR(level, 0.5, 1e-9);
    // The new trigger enters the attack where the curve already has the current level, 0.5 x 480 =
    // 240, so the output does not jump.
    adsr.Trigger(state, 0);
    EXPECT_NEAR(state.position, 240, 1e-9);  // straight attack: delayEnd + L x attack length
    EXPECT_NEAR(adsr.Advance(state, 0), level, 1e-9);
    // During the attack a retrigger keeps the position.
    adsr.Trigger(state, 0);
    EXPECT_NEAR(state.position, 240, 1e-9);
}

TEST(ZADSR, SustainZeroReleasesFromTheLevelReached)
{
    ZADSR adsr;
    adsr.effective[ZADSR::kSustain] = 0;
    adsrtest::Ready(adsr);
    ZADSRState state;
    adsr.Trigger(state, 0);
    adsr.Advance(state, 600);  // in the decay
    const double level = adsr.Advance(state, 0);
    adsr.Release(state, 0);
    // The release has to start from the level the decay had reached, not from the sustain level of
    // 0. One sample later the output may differ by no more than 0.001.
    const double first = adsr.Advance(state, 1);
    EXPECT_NEAR(first, level, 1e-3);
    EXPECT_TRUE(state.releasing);
}

TEST(ZADSR, StoreWritesOnlyChangesAndRoundTrips)
{
    ZADSR fresh;
    ZXMLNode node("MIDIEnvelope");
    ZStoreContext save{ZStoreContext::kSaving, &node};
    fresh.Store(save);
    EXPECT_EQ(node.GetAttributeCount(), 0);

    ZADSR adsr;
    adsr.stored[ZADSR::kSustain] = 1;
    adsr.stored[ZADSR::kAttack] = 0.3;
    adsr.ImmediateRelease = false;
    adsr.TempoSync = 16;
    adsr.ADSRTempoSync = 3;
    const std::string text = adsrtest::Saved(adsr);
    EXPECT_NE(text.find("Sustain"), std::string::npos);
    EXPECT_NE(text.find("ImmediateRelease=\"0\""), std::string::npos) << text;
    EXPECT_NE(text.find("1/4 T"), std::string::npos);

    ZXMLNode loaded;
    xmltext::Parse(loaded, text);
    ZADSR copy;
    copy.sampleRate = 48000;
    ZStoreContext load{0, &loaded};
    copy.Store(load);
    // Saving the loaded copy again must give the same text, which also covers attributes not
    // checked one by one. The attack is then read from effective, as loading has to fill that as
    // well as stored.
    EXPECT_EQ(adsrtest::Saved(copy), text);
    EXPECT_EQ(copy.TempoSync, 16);
    EXPECT_DOUBLE_EQ(copy.effective[ZADSR::kAttack], 0.3);
}

// Every tempo-sync note value read back as its index, whatever its case; words that are none of them, the empty
// one among them, switch the sync off.
TEST(ZADSR, EveryTempoSyncWordLoadsAsItsIndex)
{
    auto loaded = [](const ZString& word)
    {
        ZXMLNode node("MIDIEnvelope");
        node.SetAttribute(ZXMLKey("TempoSync"), ZVariant(word));
        ZADSR adsr;
        adsr.sampleRate = 48000;
        // Starting from 7 makes a rejected word visible: the result must be 0, not the value left
        // from before.
        adsr.TempoSync = 7;
        ZStoreContext load{0, &node};
        adsr.Store(load);
        return adsr.TempoSync;
    };
    for (int32_t i = 0; i < ZADSR::kTempoSyncCount; ++i)
        EXPECT_EQ(loaded(ZString::FromCString(ZADSR::TempoSyncName(i))), i) << ZADSR::TempoSyncName(i);
    EXPECT_STREQ(ZADSR::TempoSyncName(20), "1/16 T");
    EXPECT_EQ(loaded(ZString("1/16 t")), 20);
    EXPECT_EQ(loaded(ZString("OFF")), 0);
    // These fail for different reasons: a missing space, a note value outside the list, and a bare
    // number, which is not taken as an index.
    for (const char* word : {"", "1/16T", "1/128", "3"})
        EXPECT_EQ(loaded(ZString::FromCString(word)), 0) << '"' << word << '"';
}

TEST(ZADSR, StoreReadsWordsWithoutCaseAndRefusesBadNumbers)
{
    ZXMLNode node("MIDIEnvelope");
    node.SetAttribute(ZXMLKey("TempoSync"), ZVariant(ZString("1/4 t")));
    node.SetAttribute(ZXMLKey("ADSRTempoSync"), ZVariant(ZString("nonsense")));
    // A value that is not a number leaves the default of 0.01, while a number out of range is
    // limited, here from 1e9 to 10.
    node.SetAttribute(ZXMLKey("Attack"), ZVariant(ZString("nan")));
    node.SetAttribute(ZXMLKey("Release"), ZVariant(1e9));
    ZADSR adsr;
    adsr.sampleRate = 48000;
    ZStoreContext load{0, &node};
    adsr.Store(load);
    EXPECT_EQ(adsr.TempoSync, 16);
    EXPECT_EQ(adsr.ADSRTempoSync, 0);
    EXPECT_DOUBLE_EQ(adsr.stored[ZADSR::kAttack], 0.01);
    EXPECT_DOUBLE_EQ(adsr.stored[ZADSR::kRelease], 10);
    EXPECT_TRUE(adsr.ImmediateRelease);
}

TEST(ZADSR, TremoloRatesAndRealtimeRun)
{
    ZADSR adsr;
    adsr.effective[ZADSR::kTremolo] = 0.5;
    adsr.TempoSync = 15;  // 1/4
    adsrtest::Ready(adsr);
    adsr.UpdateTremolo(adsr.master, 120);
    // The increment is in cycles per sample, so times 48000 it is in Hz. A quarter at 120 lasts
    // 0.5 s and gives 2 Hz; its triplet lasts 1/3 s and gives 3 Hz.
    EXPECT_NEAR(adsr.master.tremoloIncrement * 48000, 2.0, 1e-12);
    adsr.TempoSync = 16;  // 1/4 T
    adsr.UpdateTremolo(adsr.master, 120);
    EXPECT_NEAR(adsr.master.tremoloIncrement * 48000, 3.0, 1e-12);

    ZADSRState state;
    // A fixed seed makes the random start phase the same in each run of the test.
    ZRandomState::Set(12345);
    adsr.TremoloRandomPhase = true;
    EXPECT_REALTIME_SAFE({
        adsr.Trigger(state, 5);
        for (int32_t k = 0; k < 400; ++k)
        {
            adsr.UpdateTremolo(adsr.master, 120);
            const double v = adsr.Advance(state, 32);
            if (k == 200)
                adsr.Release(state, 3);
            ASSERT_TRUE(std::isfinite(v));
        }
    });
    // 400 x 32 samples at 3 Hz are 0.8 of a cycle from a random start, and the phase has to stay
    // below 1 wherever it began.
    EXPECT_GE(state.tremoloPhase, 0.0);
    EXPECT_LT(state.tremoloPhase, 1.0);
}
