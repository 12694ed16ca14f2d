#include "library/core/ZSystem.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/xml/ZXMLDocument.h"
#include "tests/plugin/ZPluginTestSupport.h"
#include "tests/support/ZLockProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

using testsupport::Rig;

namespace
{
std::string lastWarning;
void RecordWarning(const ZString& text) { lastWarning = text.ToUTF8String(); }

class ZAudioPluginStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetWarningBoxHook(&RecordWarning);
        lastWarning.clear();
    }
    void TearDown() override { SetWarningBoxHook(nullptr); }

    static std::vector<uint8_t> Save(Rig& rig)
    {
        ZBuffer chunk;
        EXPECT_TRUE(rig.adapter.SaveState(chunk));
        return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.GetSize());
    }

    // Changes every kind of setting away from its default.
    static void Customise(Rig& rig)
    {
        rig.plugin.level.SetNormalized(0.8);
        rig.plugin.SetRequestedChannelMode(3);
        rig.plugin.GetOversamplingNormal().GetValue().Set(2);
        rig.plugin.GetOptions().limiter = true;
        rig.plugin.GetOptions().smartBypass = false;
        rig.plugin.GetOptions().maxLFOBlockSize = 128;
        rig.plugin.SetMainController(3, 20);
        rig.plugin.SetBypass(true);
    }
};

TEST_F(ZAudioPluginStateTest, RootNameKeepsLettersAndDigits)
{
    testsupport::GainPlugin named(ZString("Auro-vane 2!"));
    testsupport::TestAdapter a(named);
    EXPECT_EQ(a.GetStateRootName(), ZString("Aurovane2settings"));
    testsupport::GainPlugin punctuation(ZString("- !"));
    testsupport::TestAdapter b(punctuation);
    EXPECT_EQ(b.GetStateRootName(), ZString("settings"));
}

TEST_F(ZAudioPluginStateTest, FreshPluginWritesOnlyTheMarkerAndVersion)
{
    Rig rig;
    ZXMLNode root("Test");
    ZStoreContext save{ZStoreContext::kSaving, &root};
    rig.plugin.StoreLock(save);
    // The MIDI controllers start switched off (a loaded state without the key switches them on).
    EXPECT_EQ(root.GetAttributeCount(), 3);
    EXPECT_TRUE(root.HasAttribute("ControllersEnabled"));
    EXPECT_TRUE(root.HasAttribute("#"));
    ASSERT_TRUE(root.HasAttribute("Version"));
    EXPECT_EQ(root.GetCachedAttribute().ToInt32(), 133120);
    EXPECT_EQ(root.GetChildCount(), 0);
}

TEST_F(ZAudioPluginStateTest, SaveLoadSaveIsByteIdentical)
{
    Rig rig;
    Customise(rig);
    const auto first = Save(rig);
    Rig other;
    ASSERT_TRUE(other.adapter.LoadState(first.data(), int64_t(first.size()))) << lastWarning;
    EXPECT_EQ(other.plugin.GetRequestedChannelMode(), 3);
    EXPECT_EQ(other.plugin.GetOversamplingFactor(), 3);
    EXPECT_TRUE(other.plugin.IsBypassed());
    EXPECT_EQ(other.plugin.GetMainController(3), 20);
    EXPECT_NEAR(other.plugin.level.GetNormalized(), 0.8, 1e-9);
    EXPECT_EQ(Save(other), first);
}

// A load that names the very same rows keeps the table's rows, still connected and found by name and object:
// nothing is disconnected and connected again.
TEST_F(ZAudioPluginStateTest, ALoadOfTheSameRowsKeepsTheTable)
{
    Rig rig;
    Customise(rig);
    const auto state = Save(rig);
    // Another value than the chunk's: the chunk is stored, not taken as the running state.
    rig.plugin.level.SetNormalized(0.3);
    const int32_t rows = rig.plugin.GetParameterCount();
    ASSERT_GT(rows, 0);
    std::vector<const void*> before;
    for (int32_t row = 0; row < rows; ++row)
        before.push_back(&rig.plugin.GetRecord(row));
    ASSERT_TRUE(rig.adapter.LoadState(state.data(), int64_t(state.size()))) << lastWarning;
    ASSERT_EQ(rig.plugin.GetParameterCount(), rows);
    for (int32_t row = 0; row < rows; ++row)
    {
        ZAudioPluginBase::Parameter& record = rig.plugin.GetRecord(row);
        EXPECT_EQ(&record, before[size_t(row)]) << row;
        EXPECT_EQ(record.row, row);
        EXPECT_TRUE(record.IsWatching(&record.parameter->GetValueChangedEvent())) << row;
        EXPECT_EQ(rig.plugin.IndexOfParameter(record.parameter), row);
    }
    const int32_t level = rig.plugin.IndexOfParameter(&rig.plugin.level);
    ASSERT_GE(level, 0);
    EXPECT_EQ(rig.plugin.FindParameterIndex(ZString("Level")), level);
    EXPECT_NEAR(rig.plugin.GetRecord(level).GetLastValue(), 0.8, 1e-9);
    EXPECT_EQ(Save(rig), state);

    // Loads in turn of states with the same rows: each commits its own values and takes them as the last ones
    // (the kept table's walks serve every load, not only the first).
    rig.plugin.level.SetNormalized(0.3);
    const auto other = Save(rig);
    for (int32_t load = 0; load < 4; ++load)
    {
        const bool first = load % 2 == 0;
        const auto& chunk = first ? state : other;
        const double expected = first ? 0.8 : 0.3;
        ASSERT_TRUE(rig.adapter.LoadState(chunk.data(), int64_t(chunk.size()))) << lastWarning;
        ASSERT_EQ(rig.plugin.GetParameterCount(), rows);
        EXPECT_EQ(&rig.plugin.GetRecord(level), before[size_t(level)]) << load;
        EXPECT_NEAR(rig.plugin.level.GetNormalized(), expected, 1e-9) << load;
        EXPECT_NEAR(rig.plugin.level.GetEffectiveValue(), rig.plugin.level.GetValue().Get(), 1e-12) << load;
        EXPECT_NEAR(rig.plugin.GetRecord(level).GetLastValue(), expected, 1e-9) << load;
    }
}

TEST_F(ZAudioPluginStateTest, EmptyAttributesRestoreEveryDefault)
{
    Rig rig;
    Customise(rig);
    ZXMLNode root("Test");
    ZStoreContext load{0, &root};
    rig.plugin.StoreLock(load);
    EXPECT_EQ(rig.plugin.GetRequestedChannelMode(), 0);
    EXPECT_EQ(rig.plugin.GetOversamplingFactor(), 1);
    EXPECT_FALSE(rig.plugin.IsBypassed());
    EXPECT_TRUE(rig.plugin.GetOptions().smartBypass);
    EXPECT_FALSE(rig.plugin.GetOptions().limiter);
    EXPECT_EQ(rig.plugin.GetOptions().maxLFOBlockSize, 256);
    EXPECT_EQ(rig.plugin.GetMainController(3), 135);
    EXPECT_EQ(rig.plugin.GetLoadedVersion(), 0);
}

TEST_F(ZAudioPluginStateTest, KeysAreConvertedNotRejected)
{
    struct Case
    {
        const char* attribute;
        const char* value;
        int32_t factor;
        int32_t mode;
    };
    const Case cases[] = {{"Upsampling", "3", 3, 0},          {"Upsampling", "10", 16, 0},
                          {"Upsampling", "-4", 1, 0},         {"Upsampling", "2000", 1, 0},
                          {"ChannelMode", "mono", 1, 3},      {"ChannelMode", "nonsense", 1, 0},
                          {"ChannelMode", "Surround", 1, 11}, {"EnableSurroundProcessing", "1", 1, 11}};
    for (const Case& c : cases)
    {
        Rig rig;
        ZXMLNode root("Test");
        root.SetAttribute(ZXMLKey(ZString(c.attribute)), ZVariant(ZString(c.value)));
        ZStoreContext load{0, &root};
        rig.plugin.StoreLock(load);
        EXPECT_EQ(rig.plugin.GetOversamplingFactor(), c.factor) << c.attribute << "=" << c.value;
        EXPECT_EQ(rig.plugin.GetRequestedChannelMode(), c.mode) << c.attribute << "=" << c.value;
    }
    Rig stereo;
    stereo.plugin.GetClassSettings().maxChannels = 2;
    ZXMLNode root("Test");
    root.SetAttribute("ChannelMode", ZVariant(ZString("Surround")));
    ZStoreContext load{0, &root};
    stereo.plugin.StoreLock(load);
    EXPECT_EQ(stereo.plugin.GetRequestedChannelMode(), 0);
}

TEST_F(ZAudioPluginStateTest, EveryPrefixAndRandomFlipsLeaveTheStateUnchanged)
{
    Rig source;
    Customise(source);
    const auto chunk = Save(source);
    Rig target;
    target.plugin.GetOversamplingNormal().GetValue().Set(1);
    target.plugin.SetMainController(0, 7);
    const auto before = Save(target);
    for (size_t length = 0; length < chunk.size(); ++length)
    {
        lastWarning.clear();
        ASSERT_FALSE(target.adapter.LoadState(chunk.data(), int64_t(length))) << length;
        ASSERT_EQ(lastWarning.rfind("Error loading plugin settings for Test Gain.\n\n", 0), 0u) << lastWarning;
    }
    uint32_t x = 12345;
    int32_t accepted = 0;
    for (int32_t round = 0; round < 400; ++round)
    {
        auto damaged = chunk;
        for (int32_t k = 0; k < 1 + round % 3; ++k)
        {
            x = x * 1664525u + 1013904223u;
            damaged[(x >> 8) % damaged.size()] ^= uint8_t(1u << ((x >> 4) % 8));
        }
        if (target.adapter.LoadState(damaged.data(), int64_t(damaged.size())))
        {
            // A damaged chunk the loader accepts must have been an equivalent document.
            ++accepted;
            ASSERT_TRUE(target.adapter.LoadState(before.data(), int64_t(before.size())));
            continue;
        }
        ASSERT_EQ(lastWarning.rfind("Error loading plugin settings for Test Gain.\n\n", 0), 0u);
    }
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(Save(target), before);
}

TEST_F(ZAudioPluginStateTest, AChunkThatDoesNotParseStillLeavesThePluginSetUp)
{
    Rig rig;
    const auto before = Save(rig);
    const int32_t setups = rig.plugin.setups;
    const uint8_t garbage[] = {'<', 'T', 'e', 's', 't', ' ', 'a', '=', '"', '1'};
    EXPECT_FALSE(rig.adapter.LoadState(garbage, int64_t(sizeof(garbage))));
    EXPECT_EQ(lastWarning.rfind("Error loading plugin settings for Test Gain.\n\n", 0), 0u) << lastWarning;
    EXPECT_EQ(rig.plugin.setups, setups + 1) << "set up as after every other load attempt";
    // As after a load that fails inside the store.
    ZXMLNode root(rig.adapter.GetStateRootName());
    root.SetAttribute("ChannelMode", ZVariant(ZString("Surround")));
    root.SubItem(ZString("SurroundVolume")).AppendChild(ZString("Channel0"));
    ZMemoryStream stream;
    ZXMLDocument::Save(root, stream, true);
    EXPECT_FALSE(rig.adapter.LoadState(stream.GetData(), stream.GetSize()));
    EXPECT_GT(rig.plugin.setups, setups + 1);
    EXPECT_EQ(Save(rig), before);
}

TEST_F(ZAudioPluginStateTest, AFailureInsideTheStoreRollsBackAndIsReported)
{
    Rig rig;
    rig.plugin.SetMainController(0, 9);
    rig.plugin.SetRequestedChannelMode(5);
    rig.plugin.Setup();
    const auto before = Save(rig);
    // A surround volume in the older element form without its required "value".
    ZXMLNode root(rig.adapter.GetStateRootName());
    root.SetAttribute("ChannelMode", ZVariant(ZString("Surround")));
    root.SetAttribute("MC1", ZVariant(int32_t(40)));
    root.SubItem(ZString("SurroundVolume")).AppendChild(ZString("Channel0"));
    ZMemoryStream stream;
    ZXMLDocument::Save(root, stream, true);
    EXPECT_FALSE(rig.adapter.LoadState(stream.GetData(), stream.GetSize()));
    EXPECT_NE(lastWarning.find("Could not find required attribute"), std::string::npos) << lastWarning;
    EXPECT_EQ(rig.plugin.GetMainController(0), 9);
    EXPECT_EQ(rig.plugin.GetEffectiveChannelMode(), 5);
    EXPECT_EQ(Save(rig), before);
}

TEST_F(ZAudioPluginStateTest, ASaveDoesNotWaitForTheProcessingLock)
{
    Rig rig;
    ZBuffer chunk;
    {
        testsupport::LockHeldElsewhere busy(rig.plugin.GetProcessingLock());
        EXPECT_TRUE(rig.adapter.SaveState(chunk));
    }
    EXPECT_GT(chunk.GetSize(), 0);
}

// A host saves on a worker thread while automation reaches the plug-in on the audio thread: the adapters apply
// host changes only while no automation is under way, and the audio thread must not wait for the save.
TEST_F(ZAudioPluginStateTest, RaceAutomationDuringASaveIsAppliedWithoutWaiting)
{
    struct SavingPlugin : testsupport::GainPlugin
    {
        std::function<void()> during;
        void Store(ZStoreContext& context) override
        {
            GainPlugin::Store(context);
            if (context.IsSaving() && during)
                during();
        }
    };
    SavingPlugin plugin;
    plugin.Initialize();
    testsupport::TestAdapter adapter(plugin);
    adapter.SetHostChannelCounts(2, 2);
    adapter.SetSampleRate(48000);
    adapter.ApplyProcessingSetup(false);
    int32_t counter = -1;
    plugin.during = [&]
    {
        std::thread audio(
            [&]
            {
                ZAudioPluginBase::MarkAudioThread();
                counter = plugin.GetAutomationCounter().load();
                if (counter == 0)
                    plugin.SetParameterFromHost(100, plugin.level.GetOwnerRow(), 0.75);
            });
        audio.join();
    };
    ZBuffer chunk;
    ASSERT_TRUE(adapter.SaveState(chunk));
    EXPECT_EQ(counter, 0) << "host changes would be dropped";
    EXPECT_EQ(plugin.level.GetNormalized(), 0.75);
    EXPECT_EQ(plugin.level.GetEffectiveNormalized(), 0.75);
}

// A host loads states on its UI thread while blocks run: every load ends with a set-up, which rewrites the
// channel layout a block reads before its try-locks (a channel mode in the state changes it).
TEST_F(ZAudioPluginStateTest, RaceLoadsBesideTheAudioThread)
{
    Rig rig;
    const auto plain = Save(rig);
    Customise(rig);
    rig.plugin.SetBypass(false);
    const auto custom = Save(rig);
    std::atomic<bool> done{false};
    std::atomic<int64_t> blocks{0};
    std::string bad;
    std::thread audio(
        [&]
        {
            std::vector<float> in(256, 0.25f);
            std::vector<float> out[2] = {std::vector<float>(256), std::vector<float>(256)};
            float* ip[2] = {in.data(), in.data()};
            float* op[2] = {out[0].data(), out[1].data()};
            while (!done.load() && bad.empty())
            {
                rig.adapter.ProcessAudio(ip, op, 256);
                blocks.fetch_add(1);
                for (const auto& channel : out)
                    for (float y : channel)
                        if (!std::isfinite(y))
                            bad = "block " + std::to_string(blocks.load()) + ": " + std::to_string(y);
            }
        });
    while (blocks.load() == 0)
        std::this_thread::yield();
    for (int32_t i = 0; i < 20; ++i)
    {
        const auto& chunk = i % 2 == 0 ? custom : plain;
        EXPECT_TRUE(rig.adapter.LoadState(chunk.data(), int64_t(chunk.size()))) << i;
    }
    done = true;
    audio.join();
    EXPECT_EQ(bad, "");
    EXPECT_EQ(Save(rig), plain);
}

TEST_F(ZAudioPluginStateTest, LoadingEmptiesUndoAndResetsMidi)
{
    Rig rig;
    const uint8_t on[4] = {0x90, 60, 100, 1};
    rig.plugin.GetMIDIProcessor().ProcessMIDIEvent(0, on);
    rig.plugin.UndoStoreSettings(true);
    const auto chunk = Save(rig);
    ASSERT_TRUE(rig.adapter.LoadState(chunk.data(), int64_t(chunk.size())));
    EXPECT_EQ(rig.plugin.GetUndoHistory().GetCount(), 0);
    EXPECT_EQ(rig.plugin.GetMIDIProcessor().GetHeldCount(), 0);
}

// The chunk the plug-in would write now is not stored again; the rest of a load follows as for any other chunk
// (the set-up, MIDI reset, undo emptied), and the rows stay.
TEST_F(ZAudioPluginStateTest, AChunkEqualToTheRunningStateIsNotStoredAgain)
{
    struct Counting : testsupport::GainPlugin
    {
        void Store(ZStoreContext& context) override
        {
            loads += context.IsLoading() ? 1 : 0;
            testsupport::GainPlugin::Store(context);
        }
        int32_t loads = 0;
    };
    struct Case
    {
        const char* name;
        bool equal;
    };
    for (const Case& c : {Case{"the running state", true}, Case{"one value apart", false}})
    {
        SCOPED_TRACE(c.name);
        Counting plugin;
        testsupport::TestAdapter adapter(plugin);
        plugin.Initialize();
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(48000);
        adapter.ApplyProcessingSetup(false);
        plugin.level.SetNormalized(c.equal ? 0.8 : 0.25);
        ZBuffer saved;
        ASSERT_TRUE(adapter.SaveState(saved));
        plugin.level.SetNormalized(0.8);
        const uint8_t on[4] = {0x90, 60, 100, 1};
        plugin.GetMIDIProcessor().ProcessMIDIEvent(0, on);
        plugin.UndoStoreSettings(true);
        const int32_t setups = plugin.setups;
        const int32_t loads = plugin.loads;
        const void* firstRow = &plugin.GetRecord(0);
        ASSERT_TRUE(adapter.LoadState(saved.GetData(), saved.GetSize())) << lastWarning;
        EXPECT_TRUE(lastWarning.empty()) << lastWarning;
        EXPECT_EQ(plugin.loads, loads + (c.equal ? 0 : 1));
        EXPECT_GE(plugin.setups, setups + 1) << "set up as after every load";
        EXPECT_NEAR(plugin.level.GetNormalized(), c.equal ? 0.8 : 0.25, 1e-9);
        EXPECT_EQ(&plugin.GetRecord(0), firstRow);
        EXPECT_EQ(plugin.GetUndoHistory().GetCount(), 0);
        EXPECT_EQ(plugin.GetMIDIProcessor().GetHeldCount(), 0);
        ZBuffer again;
        ASSERT_TRUE(adapter.SaveState(again));
        EXPECT_EQ(again.GetSize(), saved.GetSize());
        EXPECT_EQ(std::memcmp(again.GetData(), saved.GetData(), size_t(saved.GetSize())), 0);
    }
}

TEST_F(ZAudioPluginStateTest, SurroundBlock)
{
    ZSurroundSettings s;
    s.Resize(8);
    ZXMLNode root("Test");
    ZStoreContext save{ZStoreContext::kSaving, &root};
    s.Store(save);
    EXPECT_EQ(root.GetAttributeCount(), 0);
    EXPECT_EQ(root.GetChildCount(), 0);
    s.enabled[3] = 0;
    s.volumes[0] = 0.5;
    s.Store(save);
    ASSERT_TRUE(root.HasAttribute("SurroundChannelsEnable"));
    EXPECT_EQ(root.GetCachedAttribute().ToString(), ZString("11101111"));
    ZXMLNode* volumes = root.FindSubItem(ZString("SurroundVolume"));
    ASSERT_NE(volumes, nullptr);
    ASSERT_TRUE(volumes->HasAttribute("Channel0"));
    EXPECT_EQ(volumes->GetCachedAttribute().ToDouble(), 0.5);

    ZSurroundSettings t;
    t.Resize(8);
    t.enabled[5] = 0;
    ZXMLNode partial("Test");
    partial.SetAttribute("SurroundChannelsEnable", ZVariant(ZString("10")));
    partial.SubItem(ZString("SurroundVolume")).AppendChild(ZString("Channel0")).SetAttribute("value", ZVariant(0.25));
    partial.SetAttribute("AmbisonicsCustomChannels", ZVariant(int32_t(-5)));
    ZStoreContext load{0, &partial};
    t.Store(load);
    EXPECT_EQ(t.customChannels, 1);
    EXPECT_EQ(t.enabled[1], 0);
    EXPECT_EQ(t.enabled[5], 0);
    EXPECT_EQ(t.enabled[0], 1);
    EXPECT_EQ(t.volumes[0], 0.25);

    // A load without the volumes (or with some as attributes) gives every other channel its default again.
    for (const bool withAttribute : {false, true})
    {
        ZSurroundSettings u;
        u.Resize(8);
        for (double& v : u.volumes)
            v = 0.125;
        ZXMLNode document("Test");
        if (withAttribute)
            document.SubItem(ZString("SurroundVolume")).SetAttribute("Channel2", ZVariant(0.75));
        ZStoreContext loadVolumes{0, &document};
        u.Store(loadVolumes);
        for (int32_t i = 0; i < 8; ++i)
            EXPECT_EQ(u.volumes[i], withAttribute && i == 2 ? 0.75 : 1.0) << i << " " << withAttribute;
    }
}

TEST_F(ZAudioPluginStateTest, PresetDocumentsSkipTheGlobalKeys)
{
    Rig rig;
    Customise(rig);
    ZXMLNode preset("preset");
    rig.plugin.SavePreset(preset);
    EXPECT_FALSE(preset.HasAttribute("ChannelMode"));
    EXPECT_FALSE(preset.HasAttribute("Bypass"));
    EXPECT_FALSE(preset.HasAttribute("Upsampling"));
    EXPECT_TRUE(preset.HasAttribute("MaxLFOBlockSize"));

    Rig other;
    preset.SetAttribute("Bypass", ZVariant(true));
    preset.SetAttribute("MaxLFOBlockSize", ZVariant(int32_t(64)));
    preset.SetAttribute("SampleAccurateEvents", ZVariant(false));
    other.plugin.ApplyPreset(preset);
    EXPECT_FALSE(other.plugin.IsBypassed());
    EXPECT_EQ(other.plugin.GetOptions().maxLFOBlockSize, 256);
    EXPECT_FALSE(other.plugin.GetOptions().sampleAccurateEvents);
    EXPECT_NEAR(other.plugin.level.GetNormalized(), 0.8, 1e-9);
}
}  // namespace
