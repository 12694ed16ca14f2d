/*
 * Checks how note length, type, count and phase become a rate, and how Apply turns that rate and
 * the host transport into an oscillator's phase and increment. Values set directly on a parameter
 * are followed by Recalculate before the rate is read, while loading through Store brings the rate
 * up to date itself. Apply changes the caller's two variables only as far as the panel state,
 * tempo, position and play flag allow.
 */
#include "library/plugin/ZTempoSync.h"

#include "tests/plugin/ZPluginTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"
#include "tests/support/ZUtf8.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Builds a running transport with the position in quarter-note beats; clearing flags afterwards
// gives a stopped one.
ZPluginTransport Playing(double tempo, double position)
{
    ZPluginTransport t;
    t.tempo = tempo;
    t.position = position;
    t.flags = 1;
    return t;
}

// Without the kSaving flag the context means loading. It keeps only a pointer, so the node has to
// outlive it.
ZStoreContext Loading(ZXMLNode& node) { return ZStoreContext{0, &node}; }

TEST(ZTempoSync, NoteValuesAtOneHundredTwentyBeatsPerMinute)
{
    const struct
    {
        int32_t length;
        int32_t type;
        int32_t count;
        // The rate counts cycles per four beats. Length index 7 is 1 and each step doubles or
        // halves it, so 9 gives 4. Types 1, 2 and 3 multiply by 3/2, 4/3 and 5/4, and the count
        // divides: 4 / 3 for a count of 3.
        double rate;
    } cases[] = {{9, 0, 1, 4.0}, {9, 1, 1, 6.0},       {9, 2, 1, 16.0 / 3.0}, {9, 3, 1, 5.0},
                 {7, 0, 1, 1.0}, {0, 0, 1, 1.0 / 128}, {14, 0, 1, 128.0},     {9, 0, 3, 4.0 / 3.0}};
    for (const auto& c : cases)
    {
        ZTempoSync sync;
        sync.length.GetValue().Set(c.length);
        sync.type.GetValue().Set(c.type);
        sync.count.GetValue().Set(c.count);
        sync.Recalculate();
        EXPECT_DOUBLE_EQ(sync.GetRate(), c.rate) << c.length << " " << c.type << " " << c.count;
        // Apply does nothing while the panel is off.
        sync.GetPanel().SetNormalized(1.0);
        double phase = 0, increment = 0;
        sync.Apply(Playing(120, 8), phase, increment, 48000);
        // 240 is 60 seconds times four beats. Rate 4 gives 480 / 11520000 = 1/24000 per sample, or
        // 24000 samples for a cycle.
        EXPECT_DOUBLE_EQ(increment, c.rate * 120 / (48000.0 * 240));
        // Position 8 at rate 4 gives 8 * 0.25 * 4 + 0.25 = 8.25: the default offset is a quarter
        // cycle, and the phase is not wrapped to 0..1.
        EXPECT_DOUBLE_EQ(phase, 8 * 0.25 * c.rate + 0.25);
    }
    // "1 / 4" straight: one cycle per 500 ms.
    ZTempoSync sync;
    sync.GetPanel().SetNormalized(1.0);
    double phase = 0, increment = 0;
    sync.Apply(Playing(120, 0), phase, increment, 48000);
    EXPECT_DOUBLE_EQ(increment, 1.0 / 24000);
}

TEST(ZTempoSync, ThePhaseOffsetFollowsThePhasesEffectiveValue)
{
    // Automation and modulation move the effective value; the value set stays where the control left it.
    ZTempoSync sync;
    sync.GetPanel().SetNormalized(1.0);
    sync.phase.SetEffectiveNormalized(0.75);
    ASSERT_DOUBLE_EQ(sync.phase.GetCurrentValue(), 0.25);
    EXPECT_DOUBLE_EQ(sync.GetPhaseOffset(), 0.75);
    double phase = 0, increment = 0;
    sync.Apply(Playing(120, 8), phase, increment, 48000);
    EXPECT_DOUBLE_EQ(phase, 8 * 0.25 * sync.GetRate() + 0.75);
    // Without a Phase control there is no offset, whatever the parameter holds.
    ZTempoSync countOnly(ZTempoSync::kOfferCount);
    countOnly.phase.SetEffectiveNormalized(0.75);
    EXPECT_EQ(countOnly.GetPhaseOffset(), 0.0);
}

TEST(ZTempoSync, CountDividesOnlyWhenOffered)
{
    ZTempoSync sync(ZTempoSync::kOfferPhase);
    sync.count.GetValue().Set(3);
    // The count of 3 is held by the parameter but not offered, so the rate stays 4 and does not
    // become 4/3.
    sync.Recalculate();
    EXPECT_DOUBLE_EQ(sync.GetRate(), 4.0);
    ZXMLNode node(ZString("Sync"));
    node.SetAttribute(ZXMLKey("Count"), ZVariant(int32_t(3)));
    sync.Store(Loading(node));
    EXPECT_DOUBLE_EQ(sync.GetRate(), 1.0);  // Length absent: index 7
}

TEST(ZTempoSync, OffTransportAndTempoLeaveTheCaller)
{
    ZTempoSync sync;
    double phase = 0.3, increment = 0.001;
    sync.Apply(Playing(120, 4), phase, increment, 48000);
    EXPECT_EQ(phase, 0.3);
    EXPECT_EQ(increment, 0.001);
    sync.GetPanel().SetNormalized(1.0);
    // A negative tempo means there is none to follow, so even the increment is left alone.
    sync.Apply(Playing(-1, 4), phase, increment, 48000);
    EXPECT_EQ(phase, 0.3);
    EXPECT_EQ(increment, 0.001);
    ZPluginTransport stopped = Playing(120, 4);
    stopped.flags = 0;
    // A stopped transport still sets the speed, but its position must not move the phase.
    sync.Apply(stopped, phase, increment, 48000);
    EXPECT_EQ(phase, 0.3);
    EXPECT_DOUBLE_EQ(increment, 1.0 / 24000);
    // A negative position likewise leaves the phase as it was.
    sync.Apply(Playing(120, -1), phase, increment, 48000);
    EXPECT_EQ(phase, 0.3);
    // Both calls belong on the audio thread, so they must not do anything the probe counts as a
    // realtime violation.
    const auto counts = testsupport::CountRealtimeViolations(
        [&]
        {
            sync.Recalculate();
            sync.Apply(Playing(133, 17), phase, increment, 44100);
        });
    EXPECT_TRUE(counts.Clean()) << counts;
}

TEST(ZTempoSync, StoredFormRoundTripsAndIsHeldInRange)
{
    ZTempoSync sync;
    ZXMLNode empty(ZString("Sync"));
    sync.Store(Loading(empty));
    // An absent Length loads as index 7, not as the longer index a new instance starts with.
    EXPECT_EQ(sync.length.GetIndex(), 7);

    sync.length.GetValue().Set(9);
    sync.type.GetValue().Set(2);
    sync.count.GetValue().Set(5);
    sync.phase.GetValue().Set(0.5);
    sync.GetPanel().SetNormalized(1.0);
    ZXMLNode saved(ZString("Sync"));
    sync.Store(ZStoreContext{ZStoreContext::kSaving, &saved});
    // HasAttribute also caches the attribute it finds, and GetCachedAttribute then reads that one.
    // Length is stored relative to index 7, so index 9 is written as 2.
    ASSERT_TRUE(saved.HasAttribute(ZXMLKey("Length")));
    EXPECT_EQ(saved.GetCachedAttribute().ToInt32(), 2);
    ZTempoSync other;
    other.Store(Loading(saved));
    EXPECT_TRUE(other.IsEnabled());
    EXPECT_EQ(other.length.GetIndex(), 9);
    EXPECT_EQ(other.type.GetIndex(), 2);
    EXPECT_EQ(other.count.GetCurrentValue(), 5);
    EXPECT_EQ(other.GetPhaseOffset(), 0.5);
    EXPECT_DOUBLE_EQ(other.GetRate(), 16.0 / 3.0 / 5.0);

    for (const char* text : {"true", "TRUE", "1"})
    {
        ZXMLNode enabled(ZString("Sync"));
        enabled.SetAttribute(ZXMLKey("Enabled"), ZVariant(ZString(text)));
        ZTempoSync loaded;
        loaded.Store(Loading(enabled));
        EXPECT_TRUE(loaded.IsEnabled()) << text;
    }
    ZXMLNode disabled(ZString("Sync"));
    disabled.SetAttribute(ZXMLKey("Enabled"), ZVariant(ZString("false")));
    // The panel is still on from the round trip, so the load has to switch it off actively.
    other.Store(Loading(disabled));
    EXPECT_FALSE(other.IsEnabled());

    ZXMLNode wild(ZString("Sync"));
    wild.SetAttribute(ZXMLKey("Length"), ZVariant(int32_t(100)));
    wild.SetAttribute(ZXMLKey("Type"), ZVariant(int32_t(-9)));
    wild.SetAttribute(ZXMLKey("Count"), ZVariant(int32_t(0)));
    wild.SetAttribute(ZXMLKey("Phase"), ZVariant(ZString("nan")));
    // Out-of-range values are clamped to the nearest end: Length to 14, Type to 0. Count must end
    // at 1 or more because the rate is divided by it, and a "nan" phase must not reach the offset.
    other.Store(Loading(wild));
    EXPECT_EQ(other.length.GetIndex(), 14);
    EXPECT_EQ(other.type.GetIndex(), 0);
    EXPECT_EQ(other.count.GetCurrentValue(), 1);
    EXPECT_TRUE(std::isfinite(other.GetRate()));
    EXPECT_TRUE(std::isfinite(other.GetPhaseOffset()));
}

TEST(ZTempoSync, ParametersNamesAndColumns)
{
    testsupport::GainPlugin plugin;
    ZTempoSync sync;
    sync.DefineParameters(&plugin);
    EXPECT_EQ(testsupport::ToStd(sync.GetPanel().GetRawName().ToString()), "Synchronization");
    EXPECT_EQ(testsupport::ToStd(sync.length.GetKey().ToString()), "synclength__");
    EXPECT_EQ(testsupport::ToStd(sync.count.GetKey().ToString()), "synccount");
    EXPECT_EQ(testsupport::ToStd(sync.length.GetValueText()), "1 / 4");
    // A phase of 0.25 is 0.25 * 360 = 90 degrees; the two escaped bytes are the degree sign in
    // UTF-8.
    EXPECT_EQ(testsupport::ToStd(sync.phase.GetValueText()), "90\xc2\xb0 (25.0%)");
    EXPECT_EQ(sync.GetColumnCount(), 2);
    sync.phase.GetValue().Set(0.0);
    EXPECT_EQ(testsupport::ToStd(sync.phase.GetValueText()), "0\xc2\xb0 (0%)");

    ZTempoSync phaseOnly(ZTempoSync::kOfferPhase);
    phaseOnly.DefineParameters(&plugin);
    EXPECT_EQ(phaseOnly.GetColumnCount(), 3);

    ZTempoSync modified(ZTempoSync::kOfferModify | ZTempoSync::kAlternativeLabels);
    modified.DefineParameters(&plugin);
    // The same default length that reads "1 / 4" above; only the label changes, not the rate.
    EXPECT_EQ(testsupport::ToStd(modified.length.GetValueText()), "1 / 8");
    EXPECT_EQ(testsupport::ToStd(modified.modify.GetValueText()), "100.0%");
    EXPECT_NEAR(modified.modify.GetValue().PositionToValue(0.5), 0.75, 1e-12);
    modified.modify.GetValue().Set(1.5);
    modified.Recalculate();
    // Modify divides the rate: 4 / 1.5 is about 2.67.
    EXPECT_DOUBLE_EQ(modified.GetRate(), 4.0 / 1.5);
}
}  // namespace
