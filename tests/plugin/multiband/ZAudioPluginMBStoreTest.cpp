/*
 * Saves and loads a multiband plug-in's settings and checks what survives. Whole-chunk tests go
 * through the adapter's SaveState and LoadState and compare bytes, while node tests hand an XML
 * node straight to StoreLock, so they can leave out or misspell single keys. The fixture sends
 * warning text to a namespace-scope string, which the tests read to see why a load was refused.
 * Loads mostly go into a fresh rig, so that a value found there comes from the state or from a
 * default.
 */
#include "library/core/ZSystem.h"
#include "library/io/xml/ZStoreContext.h"
#include "tests/plugin/multiband/ZMultibandTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using mbtest::MBRig;
using mbtest::ModuleOptions;

namespace
{
// Lives at namespace scope because the hook below is a free function with no object to write to.
// Each warning overwrites the one before.
std::string mbLastWarning;
void RecordMultibandWarning(const ZString& text) { mbLastWarning = text.ToUTF8String(); }

class ZAudioPluginMBStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetWarningBoxHook(&RecordMultibandWarning);
        mbLastWarning.clear();
    }
    // Removes the hook so that it does not stay installed for tests outside this fixture.
    void TearDown() override { SetWarningBoxHook(nullptr); }

    // The bytes are copied out because the buffer dies with the call. A failed save is recorded
    // but does not stop the test.
    static std::vector<uint8_t> Save(MBRig& rig)
    {
        ZBuffer chunk;
        EXPECT_TRUE(rig.adapter.SaveState(chunk));
        return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.GetSize());
    }

    // StoreLock serves both directions; the kSaving flag makes it write to the node.
    static void SaveInto(ZAudioPluginMB& plugin, ZXMLNode& node)
    {
        ZStoreContext context{ZStoreContext::kSaving, &node};
        plugin.StoreLock(context);
    }

    // Flags of 0 leave kSaving out, so the same StoreLock call reads the node instead.
    static void LoadFrom(ZAudioPluginMB& plugin, ZXMLNode& node)
    {
        ZStoreContext context{0, &node};
        plugin.StoreLock(context);
    }

    // Changes every multiband setting away from its default.
    static void Customise(MBRig& rig)
    {
        ZAudioPluginMB& p = rig.plugin;
        // Comes first because the settings below reach up to band 3, which is in use only with
        // four bands.
        p.SetBandCount(4);
        p.crossoverType.GetValue().Set(3);
        p.crossoverMode.GetValue().Set(5);
        mbtest::SetLimitHz(p, 0, 150.0);
        mbtest::SetLimitHz(p, 2, 6000.0);
        // The casts give the list elements one common pointer type, without which the range-for
        // cannot deduce its initializer list.
        for (ZValueParameter* v :
             {static_cast<ZValueParameter*>(p.BandGains[1]), p.BandPanoramas[2],
              static_cast<ZValueParameter*>(&p.levelSlope), static_cast<ZValueParameter*>(&p.tone),
              static_cast<ZValueParameter*>(&p.inputGain), static_cast<ZValueParameter*>(&p.dryWet),
              static_cast<ZValueParameter*>(&p.transientRelease)})
        {
            v->GetValue().SetPosition(0.3);
            // The effective value is stored separately from the set value, and the round-trip test
            // compares the effective one.
            v->StoreEffective(v->GetValue().Get());
        }
        p.BandMutes[3]->SetNormalized(1.0);
        p.BandBypasses[0]->SetNormalized(1.0);
        p.Link = true;
        p.DryWet0 = true;
        p.FilterSideChain = false;
        p.CollapsedBandEditor = true;
        p.DryWetAffectsInputPan = false;
        rig.plugin.bands[2]->level.GetValue().SetPosition(0.9);
        rig.Setup();
    }
};
}  // namespace

TEST_F(ZAudioPluginMBStoreTest, AStateRoundTripsByteForByte)
{
    MBRig source;
    Customise(source);
    const auto chunk = Save(source);
    MBRig target;
    ASSERT_TRUE(target.adapter.LoadState(chunk.data(), int64_t(chunk.size()))) << mbLastWarning;
    // Equal bytes alone would also pass if a setting were missing from both saves, hence the
    // separate checks below.
    EXPECT_EQ(Save(target), chunk);
    ZAudioPluginMB& p = target.plugin;
    EXPECT_EQ(p.GetBandCount(), 4);
    EXPECT_EQ(p.crossoverType.GetIndex(), 3);
    EXPECT_EQ(p.crossoverMode.GetIndex(), 5);
    EXPECT_EQ(p.GetCrossoverKind(), 3);
    // Limits are held as the base-10 logarithm of the frequency: 150 Hz is about 2.176, and 10 to
    // that power gives 150 back.
    EXPECT_NEAR(std::pow(10.0, p.BandLimits[0]->GetEffectiveValue()), 150.0, 1e-6);
    EXPECT_TRUE(p.BandMutes[3]->GetState());
    EXPECT_TRUE(p.BandBypasses[0]->GetState());
    EXPECT_TRUE(p.Link);
    EXPECT_TRUE(p.DryWet0);
    EXPECT_FALSE(p.FilterSideChain);
    EXPECT_NEAR(target.plugin.bands[2]->level.GetValue().GetPosition(), 0.9, 1e-9);
    EXPECT_NEAR(p.BandGains[1]->GetEffectiveValue(), source.plugin.BandGains[1]->GetEffectiveValue(), 1e-12);
}

TEST_F(ZAudioPluginMBStoreTest, ATruncatedOrDamagedStateLeavesThePreviousOneIntact)
{
    MBRig source;
    Customise(source);
    const auto chunk = Save(source);
    MBRig target;
    // Gives the target settings of its own, so that a partly applied load would show up against
    // the saved copy at the end.
    mbtest::SetLimitHz(target.plugin, 1, 3333.0);
    target.plugin.BandGains[0]->GetValue().Set(5.0);
    target.Setup();
    const auto before = Save(target);
    // Tries prefixes of 0, 7, 14 and so on bytes. The full length is never reached, so each one
    // must be refused.
    for (size_t length = 0; length < chunk.size(); length += 7)
    {
        mbLastWarning.clear();
        ASSERT_FALSE(target.adapter.LoadState(chunk.data(), int64_t(length))) << length;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // "starts with" check.
        ASSERT_EQ(mbLastWarning.rfind("Error loading plugin settings for Test Multiband.\n\n", 0), 0u) << mbLastWarning;
    }
    // A fixed seed makes the damage the same on each run.
    uint32_t x = 777;
    for (int32_t round = 0; round < 150; ++round)
    {
        auto damaged = chunk;
        x = x * 1664525u + 1013904223u;
        // Flips exactly one bit. In the first round x becomes 2307240148, so (x >> 4) % 8 is 5 and
        // the mask is 0x20.
        damaged[(x >> 8) % damaged.size()] ^= uint8_t(1u << ((x >> 4) % 8));
        // A flipped bit may still leave a loadable state. The target then holds foreign settings,
        // so the earlier state is put back before the next round.
        if (target.adapter.LoadState(damaged.data(), int64_t(damaged.size())))
        {
            ASSERT_TRUE(target.adapter.LoadState(before.data(), int64_t(before.size())));
            continue;
        }
        ASSERT_EQ(mbLastWarning.rfind("Error loading plugin settings for Test Multiband.\n\n", 0), 0u);
    }
    EXPECT_EQ(Save(target), before);
    // Three is the rig's own count; the source state carries four.
    EXPECT_EQ(target.plugin.GetBandCount(), 3);
}

TEST_F(ZAudioPluginMBStoreTest, BandCountsFromAStateAreClamped)
{
    struct Case
    {
        const char* text;  // null: absent
        int32_t bands;
    };
    // Counts are held within 1 to 6: "99" gives 6, "-5" gives 1, and an absent count means 1.
    const Case cases[] = {{"99", 6}, {"0", 1}, {"1", 1}, {nullptr, 1}, {"-5", 1}, {"4", 4}, {"6", 6}};
    for (const Case& c : cases)
    {
        MBRig rig;
        ZXMLNode node(ZString("state"));
        if (c.text != nullptr)
            node.SetAttribute(ZXMLKey("BandCount"), ZVariant(ZString(c.text)));
        // The band element marks the node as multiband. Without one the node is loaded as a single
        // band's settings and BandCount has no effect.
        node.SubItem(ZString("band0"));
        LoadFrom(rig.plugin, node);
        EXPECT_EQ(rig.plugin.GetBandCount(), c.bands) << (c.text != nullptr ? c.text : "absent");
        // The set-up after the load laid the crossover out for that count.
        EXPECT_EQ(rig.plugin.GetCrossoverEngine().GetBandCount(), c.bands);
    }
}

TEST_F(ZAudioPluginMBStoreTest, CrossoverNamesLoadWithTheirFallbacks)
{
    struct Case
    {
        const char* type;  // null: absent
        const char* mode;
        int32_t expectedType;
        int32_t expectedMode;
    };
    // Names match regardless of case. An unknown or empty type falls back to index 0, and an
    // unknown, empty or absent mode to index 3.
    const Case cases[] = {{"Serial", "96dB/oct", 10, 6},     {"serial", "12DB/OCT", 10, 2},
                          {"Nonsense", "Steep", 0, 3},       {"", "", 0, 3},
                          {"Disabled", nullptr, 7, 3},       {"Tonal/Transient", "6dB/oct B", 9, 1},
                          {"Reserved 3", "120dB/oct", 12, 7}};
    for (const Case& c : cases)
    {
        MBRig rig;
        ZXMLNode node(ZString("state"));
        if (c.type != nullptr)
            node.SetAttribute(ZXMLKey("CrossoverType"), ZVariant(ZString(c.type)));
        if (c.mode != nullptr)
            node.SetAttribute(ZXMLKey("CrossoverMode"), ZVariant(ZString(c.mode)));
        LoadFrom(rig.plugin, node);
        EXPECT_EQ(rig.plugin.crossoverType.GetIndex(), c.expectedType) << c.type;
        EXPECT_EQ(rig.plugin.crossoverMode.GetIndex(), c.expectedMode) << c.type;
        // The kind is not simply the type index: "Reserved 3" loads as type 12, yet its kind must
        // not exceed 10.
        EXPECT_LE(rig.plugin.GetCrossoverKind(), 10);
    }
    // "Disabled" is rewritten in the node.
    MBRig rig;
    ZXMLNode node(ZString("state"));
    node.SetAttribute(ZXMLKey("CrossoverType"), ZVariant(ZString("Disabled")));
    LoadFrom(rig.plugin, node);
    // Loading edits the caller's node, so a node reused afterwards no longer holds the text it was
    // given.
    EXPECT_EQ(node.GetAttributeText(ZXMLKey("CrossoverType"), ZString()), ZString("Parallel"));
}

TEST_F(ZAudioPluginMBStoreTest, OlderStatesChooseTheSplitBySwitches)
{
    struct Case
    {
        bool linear, fixedQ, disabled, level;
        int32_t type;
    };
    // No CrossoverType is present here, so the switches decide. Disabled wins over level in the
    // first row, and fixed Q selects 3 rather than 2 when linear is also on.
    const Case cases[] = {{false, false, true, true, 7},
                          {false, false, false, true, 4},
                          {true, true, false, false, 3},
                          {true, false, false, false, 2},
                          {false, false, false, false, 0}};
    for (const Case& c : cases)
    {
        MBRig rig;
        ZXMLNode node(ZString("state"));
        node.SetAttribute(ZXMLKey("LinearPhaseCrossover"), ZVariant(c.linear));
        node.SetAttribute(ZXMLKey("LinearPhaseCrossoverFixedQ"), ZVariant(c.fixedQ));
        node.SetAttribute(ZXMLKey("CrossoverDisabled"), ZVariant(c.disabled));
        node.SetAttribute(ZXMLKey("CrossoverLevel"), ZVariant(c.level));
        LoadFrom(rig.plugin, node);
        EXPECT_EQ(rig.plugin.crossoverType.GetIndex(), c.type);
    }
}

TEST_F(ZAudioPluginMBStoreTest, DefaultsAreNotWrittenAndAbsentKeysLoadTheTableValues)
{
    MBRig rig;
    ZXMLNode node(ZString("state"));
    SaveInto(rig.plugin, node);
    auto has = [&](const char* key) { return node.HasAttribute(ZXMLKey(ZString(key))); };
    // These keys are written even by an untouched rig, because their absence means something else:
    // a missing BandCount loads as 1, while this rig has 3 bands.
    EXPECT_TRUE(has("CrossoverType"));
    EXPECT_TRUE(has("CrossoverMode"));
    EXPECT_TRUE(has("DryWetAffectsInputGain"));
    EXPECT_TRUE(has("MBDryWetAffectsOutputGain"));
    EXPECT_TRUE(has("Link"));
    EXPECT_TRUE(has("BandCount"));
    for (const char* key : {"DryWetAffectsInputPan", "FilterSideChain", "CollapsedMultiBandMeters", "MasterEnabled",
                            "CrossoverLevelSlope", "DryWet", "InputGain", "DryWet0"})
        EXPECT_FALSE(has(key)) << key;
    EXPECT_NE(node.FindSubItem(ZString("CrossoverAnalyzer2")), nullptr);
    EXPECT_NE(node.FindSubItem(ZString("band2")), nullptr);
    // Bands are numbered from 0, so three bands end at band2.
    EXPECT_EQ(node.FindSubItem(ZString("band3")), nullptr);

    // A state without those keys loads them off.
    MBRig loaded;
    ZXMLNode empty(ZString("state"));
    empty.SubItem(ZString("band0"));
    LoadFrom(loaded.plugin, empty);
    EXPECT_FALSE(loaded.plugin.DryWetAffectsInputGain);
    EXPECT_FALSE(loaded.plugin.MBDryWetAffectsOutputGain);
    EXPECT_TRUE(loaded.plugin.DryWetAffectsInputPan);

    // One band writes no count and loads back as one band.
    MBRig single;
    single.plugin.SetBandCount(1);
    ZXMLNode one(ZString("state"));
    SaveInto(single.plugin, one);
    // One is also what an absent count loads as, so leaving it out loses nothing.
    EXPECT_FALSE(one.HasAttribute(ZXMLKey("BandCount")));
    MBRig back;
    LoadFrom(back.plugin, one);
    EXPECT_EQ(back.plugin.GetBandCount(), 1);
}

TEST_F(ZAudioPluginMBStoreTest, AnElementWithoutBandsLoadsIntoBandZero)
{
    // A single band plug-in's own settings, saved by such a plug-in.
    mbtest::Band single;
    single.Initialize();
    single.level.GetValue().Set(3.0);
    ZXMLNode node(ZString("state"));
    ZStoreContext save{ZStoreContext::kSaving, &node};
    single.StoreLock(save);
    // A count of 4 that must be ignored, since the node has no band elements; the rig drops from
    // three bands to one.
    node.SetAttribute(ZXMLKey("BandCount"), ZVariant(4));
    MBRig rig;
    LoadFrom(rig.plugin, node);
    EXPECT_EQ(rig.plugin.GetBandCount(), 1);
    EXPECT_NEAR(rig.plugin.bands[0]->level.GetCurrentValue(), 3.0, 1e-9);
}

TEST_F(ZAudioPluginMBStoreTest, TheAnalyzerSettingsLiveInTheirOwnElement)
{
    MBRig rig;
    rig.plugin.Analyzer.AverageLength = 2.0;
    rig.plugin.Analyzer.Source = 4;
    ZXMLNode node(ZString("state"));
    SaveInto(rig.plugin, node);
    ZXMLNode* element = node.FindSubItem(ZString("CrossoverAnalyzer2"));
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->HasAttribute(ZXMLKey("AverageLength")));
    MBRig loaded;
    LoadFrom(loaded.plugin, node);
    EXPECT_DOUBLE_EQ(loaded.plugin.Analyzer.AverageLength, 2.0);
    EXPECT_EQ(loaded.plugin.Analyzer.Source, 4);
    // Without the element the analyser keeps its settings.
    ZXMLNode bare(ZString("state"));
    bare.SubItem(ZString("band0"));
    // Loads into the same rig again, so the 2.0 must outlast this second load. Plain keys differ:
    // when absent they go to their table values.
    LoadFrom(loaded.plugin, bare);
    EXPECT_DOUBLE_EQ(loaded.plugin.Analyzer.AverageLength, 2.0);
}
