/*
 * Checks the parameter groups that edit an equaliser's bands, working on a real side-chain filter.
 * A parameter change writes into the bound band, sets bandsChanged and, away from the audio
 * thread, queues one change event. Releasing the global dispatcher delivers that event, which
 * redesigns the equaliser and clears the flag. Bands hold edited and effective values side by
 * side, and a commit copies the first to the second, so a test that listens to an edited gain
 * commits and then releases before it renders.
 */
#include "library/params/eqbands/ZEqBandParameters.h"

#include "library/core/strings/ZValueText.h"
#include "library/dsp/sidechain/ZSideChainFilter.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLNode.h"

#include "tests/params/ZParamsTestSupport.h"
#include "tests/support/ZLoggedLibraryTest.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace
{
class ZEqBandParametersTest : public testsupport::LoggedLibraryTest
{
protected:
    void TearDown() override
    {
        // Empties the dispatcher before the base teardown, so an event queued in one test is not
        // still waiting in the next.
        ZGlobalEventDispatcher().ReleaseAll();
        testsupport::LoggedLibraryTest::TearDown();
    }
};

// A side-chain filter whose equaliser has its six bands and their named groups, as a dynamics owner builds it.
struct SideChainRig
{
    SideChainRig()
    {
        filter.SetDefaults();
        // The count is set first because CreateForBands is given the equaliser and no number of
        // its own.
        filter.equalizer.bandCount = 6;
        bands.CreateForBands(filter.equalizer, ZString());
        filter.equalizer.SetupBands(false);
    }
    ZEqualizer& Eq() { return filter.equalizer; }

    // Declared before the groups, so it is destroyed after them and the bands they are bound to
    // outlive them.
    ZSideChainFilter filter;
    ZEqBandParameterList bands;
};

// A band's x is the base-10 logarithm of its frequency: 3.0 stands for 1000 Hz.
double Hz(double logX) { return std::pow(10.0, logX); }

// Root mean square of the samples from the given index on, which lets callers skip the filter's
// settling time. The index must be below the size, or there is nothing to average.
double Rms(const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(x.size() - from));
}
}  // namespace

TEST_F(ZEqBandParametersTest, SixBandsAreLaidOutNamedAndBound)
{
    SideChainRig rig;
    ASSERT_EQ(rig.bands.GetCount(), 6);
    // The bands are evenly spaced on the logarithmic axis, each about 2.683 times the one before:
    // 386.1 * 2.683 is about 1035.9.
    const double hz[6] = {53.7, 143.9, 386.1, 1035.9, 2779.0, 7455.2};
    const char* const types[6] = {"LowShelf", "Peak", "Peak", "Peak", "Peak", "HighShelf"};
    for (int32_t i = 0; i < 6; ++i)
    {
        ZEqBandParameters& group = rig.bands[i];
        const ZEqBand& band = rig.Eq().GetBand(i);
        EXPECT_NEAR(Hz(band.x), hz[i], 0.1) << i;
        EXPECT_EQ(band.y, 0.0);
        EXPECT_NEAR(ZEqWidth::ToQuality(band.width), 0.7071, 1e-4);
        // Just the fourth band, near 1036 Hz, starts switched on; the audio test further down
        // relies on this.
        EXPECT_EQ(band.enabled, i == 3) << i;
        EXPECT_EQ(group.GetNormalized(), i == 3 ? 1.0 : 0.0);
        // Read as a switch too: the band's flag, not the state the group had before it was bound.
        EXPECT_EQ(group.GetState(), i == 3) << i;
        EXPECT_EQ(group[ZEqBandParameters::kType].GetValueText(), ZString(types[i])) << i;
        // The parameters show the band's values, and their defaults are spread the same way.
        auto& frequency = group.Field(ZEqBandParameters::kFrequency);
        // Mapping the band's own value back to a position must give what the parameter reports,
        // which shows that both read the same storage.
        EXPECT_NEAR(frequency.GetValue().ValueToPosition(band.x), frequency.GetNormalized(), 1e-12);
        EXPECT_NEAR(Hz(frequency.GetValue().GetDefault()), hz[i], 0.1);
    }
    EXPECT_EQ(rig.bands[2][ZEqBandParameters::kFrequency].GetName(false), ZString("Frequency 3"));
    EXPECT_EQ(rig.bands[1][ZEqBandParameters::kHarmonicsSemitones].GetName(false), ZString("Harmonics semitones 2"));
    EXPECT_EQ(rig.bands[1][ZEqBandParameters::kHarmonicsSemitones].GetShortName().ToString(), ZString("Semitones"));
    EXPECT_EQ(rig.bands[0][ZEqBandParameters::kEnable].GetName(false), ZString("Enable 1"));
    EXPECT_EQ(rig.bands[0][ZEqBandParameters::kQ].GetValueText(), ZString("0.71"));

    // A parameter change writes straight into the band; a set-up with the count unchanged keeps the values.
    rig.bands[1].Field(ZEqBandParameters::kGain).SetNormalized(0.75);
    EXPECT_DOUBLE_EQ(rig.Eq().GetBand(1).y, 12.0);
    rig.Eq().SetupBands(false);
    EXPECT_DOUBLE_EQ(rig.Eq().GetBand(1).y, 12.0);
    EXPECT_DOUBLE_EQ(rig.bands[1].Field(ZEqBandParameters::kGain).GetNormalized(), 0.75);
}

TEST_F(ZEqBandParametersTest, QTextsReadAndWriteTheQPosition)
{
    SideChainRig rig;
    ZParameter& q = rig.bands[0][ZEqBandParameters::kQ];
    struct Case
    {
        const char* text;
        double position;
        const char* shown;
    };
    // The position falls as Q rises: 20 sits at 0 and 0.05 at 1. A decimal comma reads like a
    // point. Entries above 20 fold back: 30 reads as 40 - 30 = 10, 39.95 as 0.05, and 100 would
    // fold to -60 and so stops at 0.05.
    const Case cases[] = {
        {"0.7071", 0.8746, "0.71"}, {"0,7071", 0.8746, "0.71"}, {"20", 0.0, "20.00"}, {"0.05", 1.0, "0.05"},
        {"30", 0.0631, "10.00"},    {"39.95", 1.0, "0.05"},     {"100", 1.0, "0.05"},
    };
    for (const Case& c : cases)
    {
        const double x = q.TextToNormalized(c.text);
        EXPECT_NEAR(x, c.position, 1e-4) << c.text;
        EXPECT_EQ(q.NormalizedToText(x), ZString(c.shown)) << c.text;
    }
}

TEST_F(ZEqBandParametersTest, FrequencyTextsReadAndWriteHertz)
{
    SideChainRig rig;
    ZEqBandFieldParameter& f = rig.bands[2].Field(ZEqBandParameters::kFrequency);
    struct Case
    {
        const char* text;
        double logHz;  // the band field
    };
    // What reads as no frequency gives the lowest one.
    const Case cases[] = {{"2 kHz", 3.3010299956639813},
                          {"440", 2.6434526764861874},
                          {"0", ZEqualizer::kMinX},
                          {"-5 Hz", ZEqualizer::kMinX},
                          {"40 kHz", ZEqualizer::kMaxX}};
    for (const Case& c : cases)
    {
        f.SetNormalized(f.TextToNormalized(c.text));
        EXPECT_NEAR(rig.Eq().GetBand(2).x, c.logHz, 1e-9) << c.text;
    }
    f.SetNormalized(f.GetValue().ValueToPosition(3.3010299956639813));
    EXPECT_EQ(f.GetValueText(), f.NormalizedToText(f.GetNormalized()));
    // The shown text is rounded, so reading it back is held to half a hertz and not to the exact
    // value.
    EXPECT_NEAR(ParseFrequency(f.GetValueText()), 2000.0, 0.5);
}

TEST_F(ZEqBandParametersTest, TypePositionsPickTheNearestOfTenItems)
{
    SideChainRig rig;
    ZParameter& type = rig.bands[2][ZEqBandParameters::kType];
    // Ten items put nine steps between 0 and 1. 0.15 * 9 = 1.35 picks item 1 and 0.97 * 9 = 8.73
    // picks item 9; 0.5 falls midway at 4.5 and picks item 4.
    const std::pair<double, int32_t> cases[] = {{0.0, 0}, {0.05, 0}, {0.15, 1}, {0.5, 4}, {0.97, 9}, {1.0, 9}};
    for (auto [x, index] : cases)
    {
        type.SetNormalized(x);
        EXPECT_EQ(rig.Eq().GetBand(2).type, index) << x;
    }
}

TEST_F(ZEqBandParametersTest, EveryChangeMarksTheBandsAndQueuesOneNotification)
{
    SideChainRig rig;
    ZEvent24& event = rig.Eq().GetBandChangeEvent();
    // Cleared by hand so that the check below sees the effect of the next call and not of the
    // set-up.
    rig.Eq().bandsChanged = false;
    // Switching an off band off changes nothing, and still tells the equaliser.
    EXPECT_FALSE(rig.bands[0].SetNormalized(0.4));
    EXPECT_TRUE(rig.Eq().bandsChanged);
    EXPECT_EQ(event.GetPendingCount(), 1);
    // A field, a type and an on/off switch on three different bands all join the notification that
    // is already waiting.
    rig.bands[1].Field(ZEqBandParameters::kGain).SetNormalized(0.6);
    rig.bands[4][ZEqBandParameters::kType].SetNormalized(0.3);
    rig.bands[5].SetNormalized(1.0);
    EXPECT_EQ(event.GetPendingCount(), 1);
    // The GUI tick delivers it: the equaliser is redesigned and the flag cleared.
    ZGlobalEventDispatcher().ReleaseAll();
    EXPECT_EQ(event.GetPendingCount(), 0);
    EXPECT_FALSE(rig.Eq().bandsChanged);
}

TEST_F(ZEqBandParametersTest, ACommitOnAnyBandRefreshesEveryBandsEffectiveValues)
{
    SideChainRig rig;
    // Written straight into the bands, past the parameters, so the effective copies are stale
    // until something commits.
    rig.Eq().GetBand(0).y = 5.0;
    rig.Eq().GetBand(4).x = 3.0;
    // The commit comes from band 2, yet bands 0 and 4 must be refreshed: it covers the whole
    // equaliser, not just its own band.
    rig.bands[2][ZEqBandParameters::kEnable].CommitEffective();
    EXPECT_EQ(rig.Eq().GetBand(0).effectiveY, 5.0);
    EXPECT_EQ(rig.Eq().GetBand(4).effectiveX, 3.0);
    rig.Eq().GetBand(1).width = 0.2;
    rig.bands[5][ZEqBandParameters::kType].CommitEffective();
    EXPECT_EQ(rig.Eq().GetBand(1).effectiveWidth, 0.2);
}

TEST_F(ZEqBandParametersTest, ABandSetThroughItsParametersChangesTheDetectorSignal)
{
    // A 1 kHz tone through the side chain with its equaliser on: flat with the default bands, then the enabled
    // band near 1036 Hz raised by 12 dB as a host or the panel would.
    SideChainRig rig;
    constexpr double kRate = 48000.0;
    rig.filter.sideChainEqOn = true;
    rig.filter.UpdateFilters(kRate);
    rig.filter.UpdateEq();
    // 9600 samples are 0.2 s. The measurements skip the first 4800, and the remaining 4800 hold
    // exactly 100 periods of 1 kHz, so no partial period distorts the level.
    std::vector<float> tone(9600);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.25 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / kRate));
    // Each call prepares and resets a fresh channel state, so one rendering leaves no filter
    // memory for the next.
    const auto render = [&]
    {
        ZSideChainChannel state;
        rig.filter.PrepareState(state);
        rig.filter.ResetState(state);
        std::vector<float> out(tone.size());
        rig.filter.Process(state, tone.data(), out.data(), int32_t(tone.size()), true);
        return out;
    };
    const double flat = Rms(render(), 4800) / Rms(tone, 4800);
    EXPECT_NEAR(20.0 * std::log10(flat), 0.0, 0.05);

    ZEqBandFieldParameter& gain = rig.bands[3].Field(ZEqBandParameters::kGain);
    gain.SetNormalized(gain.GetValue().ValueToPosition(12.0));
    // The new gain has to reach the effective values before the released event redesigns the
    // filter.
    gain.CommitEffective();
    ZGlobalEventDispatcher().ReleaseAll();
    // Stops here if the redesign produced no filter sections, since the level measured next would
    // then say nothing about the gain.
    ASSERT_GT(rig.Eq().sectionsInUse, 0);
    const double raised = Rms(render(), 4800) / Rms(tone, 4800);
    // The tone lies slightly beside the band's centre, so the test asks for more than 10 dB and
    // not for the full 12.
    EXPECT_GT(20.0 * std::log10(raised), 10.0);

    // Switching the band off through its group makes the detector flat again.
    rig.bands[3].SetNormalized(0.0);
    ZGlobalEventDispatcher().ReleaseAll();
    EXPECT_NEAR(20.0 * std::log10(Rms(render(), 4800) / Rms(tone, 4800)), 0.0, 0.05);
}

TEST_F(ZEqBandParametersTest, ParameterChangesFromTheAudioThreadTakeNoLockAndAllocateNothing)
{
    SideChainRig rig;
    ZEqBandFieldParameter& frequency = rig.bands[3].Field(ZEqBandParameters::kFrequency);
    rig.Eq().bandsChanged = false;
    std::thread audio(
        [&]
        {
            // Marks this thread as the audio thread, so the changes below take the path that
            // queues no event. Without it they would count as ordinary edits.
            ZAudioPluginBase::MarkAudioThread();
            EXPECT_REALTIME_SAFE(frequency.SetEffectiveNormalized(0.3));
            EXPECT_REALTIME_SAFE(rig.bands[3].SetNormalized(0.0));
        });
    // The checks below read the flag and the band after the join, once both changes are finished.
    audio.join();
    // The flag alone carries the changes; nothing was queued from the audio thread.
    EXPECT_TRUE(rig.Eq().bandsChanged);
    EXPECT_EQ(rig.Eq().GetBandChangeEvent().GetPendingCount(), 0);
    EXPECT_DOUBLE_EQ(rig.Eq().GetBand(3).effectiveX, frequency.GetEffectiveValue());
}

TEST_F(ZEqBandParametersTest, LoadedBandsAreTheOnesTheParametersEdit)
{
    // A load makes the bands anew from the stored points: the groups follow them, the surplus groups keep their own
    // storage, and no parameter writes into a band that is gone.
    SideChainRig rig;
    ZXMLNode saved("Eq");
    rig.Eq().GetBand(2).y = 5.0;
    rig.Eq().StoreGraphSettings(ZStoreContext{ZStoreContext::kSaving, &saved});
    ZXMLNode& graph = saved.SubItem(ZString("Graph"));
    // The saved points are children of the graph node. Dropping them from the end until four
    // remain gives a store with fewer bands than the six groups.
    while (graph.GetChildCount() > 4)
        graph.GetChildren().Remove(graph.GetLastChild(), false);
    // The same call without the saving flag reads the node back and rebuilds the band list.
    rig.Eq().StoreGraphSettings(ZStoreContext{0, &saved});
    ASSERT_EQ(rig.Eq().GetBandListLength(), 4);
    // The stored gain of 5 read through the group shows that it is bound to the newly made band.
    EXPECT_DOUBLE_EQ(rig.bands[2].Field(ZEqBandParameters::kGain).GetBoundValue(), 5.0);
    rig.bands[2].Field(ZEqBandParameters::kGain).SetNormalized(0.25);
    EXPECT_DOUBLE_EQ(rig.Eq().GetBand(2).y, -12.0);
    // Group 5 has no band after the load, so the value must land in and be read from its own
    // storage.
    rig.bands[5].Field(ZEqBandParameters::kGain).SetNormalized(0.75);
    EXPECT_DOUBLE_EQ(rig.bands[5].Field(ZEqBandParameters::kGain).GetBoundValue(), 12.0);
}

TEST_F(ZEqBandParametersTest, SlopeNamesAreFoundWithoutRegardToCase)
{
    for (int32_t i = 0; i < 12; ++i)
    {
        // One list is searched in lower case and the other in upper case, so folding is tested in
        // both directions.
        ZString high(ZEqualizer::kHighPassSlopeNames[i]);
        ZString low(ZEqualizer::kLowPassSlopeNames[i]);
        high.MakeLower();
        low.MakeUpperAscii();
        EXPECT_EQ(ZEqualizer::HighPassSlopes().Find(high), i) << i;
        EXPECT_EQ(ZEqualizer::LowPassSlopes().Find(low), i) << i;
    }
    // A miss gives -1 and not the closest entry. A high-pass name is not found among the low-pass
    // ones, and neither is an empty text.
    EXPECT_EQ(ZEqualizer::HighPassSlopes().Find(ZString("HP 7")), -1);
    EXPECT_EQ(ZEqualizer::LowPassSlopes().Find(ZString("HP 12")), -1);
    EXPECT_EQ(ZEqualizer::HighPassSlopes().Find(ZString()), -1);
}

TEST_F(ZEqBandParametersTest, TheHostSeesEachBandUnderItsNumber)
{
    for (const char* prefix : {"", "Input"})
    {
        SideChainRig rig;
        // The prefix is set before Initialize and must show up in the names the host reads.
        rig.bands.prefix = ZString(prefix);
        testsupport::TestPlugin plugin;
        plugin.GetProviders(0).Add(&rig.bands);
        plugin.Initialize();
        ASSERT_EQ(plugin.GetParameterCount(), 6 * ZEqBandParameters::kCount);
        // An empty prefix adds no separator either, so the name starts directly with "EQ 1".
        const std::string group = *prefix != 0 ? std::string(prefix) + " - " : std::string();
        EXPECT_EQ(testsupport::Utf8(plugin.GetParameterFullName(0)), group + "EQ 1 - Enable 1");
        // Host rows run band by band: the row is the band index times kCount plus the field, so 2
        // * kCount + 1 is the frequency of the third band.
        EXPECT_EQ(testsupport::Utf8(plugin.GetParameterFullName(2 * ZEqBandParameters::kCount + 1)),
                  group + "EQ 3 - Frequency 3");
        // A host change reaches the band.
        plugin.SetParameterFromHost(0, 5 * ZEqBandParameters::kCount + ZEqBandParameters::kGain, 0.75);
        EXPECT_DOUBLE_EQ(rig.Eq().GetBand(5).y, 12.0);
        // The plug-in lets go of the groups while they still exist; both are local to this pass of
        // the loop.
        plugin.Uninitialize();
    }
}
