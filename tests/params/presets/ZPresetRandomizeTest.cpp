// The preset randomizer: how many presets a run mixes in, the source folders and their weights, Merge and
// Iterations, the edited-preset mark, the hook and the events, and that one seed gives one result.
#include "library/core/ZRandomState.h"
#include "library/params/presets/ZPresetManager.h"
#include "tests/params/presets/ZPresetTestSupport.h"

#include <string>
#include <vector>

using namespace presettest;

namespace
{
// Records what it loads (its root's "name" and "value", and the mark) and the hook's calls.
class RecordingTarget : public ZPresetable
{
public:
    bool LoadPreset(ZXMLNode& element) override
    {
        ++loads;
        name = Std(element.GetAttributeText(ZXMLKey("name"), ZString()));
        flags = element.GetFlags();
        ZXMLNode* active = element.FindSubItem(ZString("ActivePreset"));
        const ZVariant* edit = active != nullptr ? active->FindAttribute(ZXMLKey("Edit")) : nullptr;
        edited = edit != nullptr && edit->ToInt32() != 0;
        children = element.GetChildCount();
        return true;
    }
    void Randomize() override { ++hooks; }
    int loads = 0;
    int hooks = 0;
    uint8_t flags = 0;
    bool edited = false;
    int32_t children = 0;
    std::string name;
};

struct Counter : ZWatchList
{
    void OnEvent(ZEvent24::PayloadType*) { ++count; }
    int count = 0;
};

class ZPresetRandomizeTest : public PresetFolderTest
{
protected:
    void SetUp() override
    {
        PresetFolderTest::SetUp();
        manager.SetTarget(&target, nullptr, "Rand", "");
    }
    void Write(const std::string& body)
    {
        WriteDocument(UserFolder() / "Rand.presets", "<Presets>" + body + "</Presets>");
    }
    static std::string Presets(const std::string& prefix, int n, const std::string& extra = "")
    {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += "<preset name=\"" + prefix + std::to_string(i) + "\"" + extra + "><Part" + prefix +
                    std::to_string(i) + "/></preset>";
        return text;
    }
    RecordingTarget target;
    ZPresetManager manager;
};
}  // namespace

// 10 presets in all: 2 mixed in (9^0.4 = 2.4); a multi run mixes max(min(9, 3), min(4, 8)) = 4; Merge 0 and
// Iterations 0 mix nothing; Iterations counts as given.
TEST_F(ZPresetRandomizeTest, TheNumberOfPresetsMixedIn)
{
    ZXMLNode plain(ZString("Directory"));
    EXPECT_EQ(ZPresetManager::RandomMixCount(nullptr, false, 9), 2);
    EXPECT_EQ(ZPresetManager::RandomMixCount(&plain, true, 9), 4);
    EXPECT_EQ(ZPresetManager::RandomMixCount(nullptr, false, 0), 1);
    EXPECT_EQ(ZPresetManager::RandomMixCount(nullptr, false, 200), 7);
    EXPECT_EQ(ZPresetManager::RandomMixCount(&plain, true, 40), 8);
    ZXMLNode noMerge(ZString("Directory"));
    noMerge.SetAttribute(ZXMLKey("Merge"), ZVariant(int32_t(0)));
    EXPECT_EQ(ZPresetManager::RandomMixCount(&noMerge, true, 9), 0);
    ZXMLNode iterations(ZString("Directory"));
    iterations.SetAttribute(ZXMLKey("Iterations"), ZVariant(int32_t(0)));
    EXPECT_EQ(ZPresetManager::RandomMixCount(&iterations, false, 9), 0);
    iterations.SetAttribute(ZXMLKey("Iterations"), ZVariant(int32_t(5)));
    EXPECT_EQ(ZPresetManager::RandomMixCount(&iterations, false, 9), 5);

    // The whole run reads the first preset and as many more as it mixes in.
    Write(Presets("P", 10));
    ZRandomState::Set(42);
    EXPECT_EQ(manager.Randomize(), 3);
    EXPECT_EQ(target.loads, 1);
    EXPECT_TRUE(target.edited);
    // Loaded flagged as a preset, bit 1 only while it loads.
    EXPECT_EQ(target.flags & 3, 3);
}

// The same seed gives the same setting; the result is an edited preset and no preset is current afterwards.
TEST_F(ZPresetRandomizeTest, OneSeedOneResultAndNoCurrentPreset)
{
    Write(Presets("P", 10));
    manager.GetCurrentPreset().id = "P3";
    Counter randomized, loaded;
    manager.OnRandomized().Connect(&randomized, &Counter::OnEvent);
    manager.OnSettingsLoaded().Connect(&loaded, &Counter::OnEvent);
    std::vector<std::string> names;
    std::vector<int32_t> children;
    for (int run = 0; run < 2; ++run)
    {
        ZRandomState::Set(0xBEEF);
        manager.Randomize();
        names.push_back(target.name);
        children.push_back(target.children);
    }
    EXPECT_EQ(names[0], names[1]);
    EXPECT_EQ(children[0], children[1]);
    EXPECT_EQ(names[0].rfind("P", 0), 0u);
    EXPECT_TRUE(manager.GetCurrentPreset().id.IsEmpty());
    EXPECT_EQ(randomized.count, 2);
    EXPECT_EQ(loaded.count, 2);
    EXPECT_EQ(target.hooks, 2);
}

// A "Randomizer" folder is the source: its presets only; a sub-folder of weight 0 is taken only when the draw is
// 0, and its "AllowPostProcessing" 0 skips the hook.
TEST_F(ZPresetRandomizeTest, TheRandomizerFolderAndItsWeightedSubFolders)
{
    Write(Presets("Outside", 6) + "<Directory Name=\"Randomizer\">" + "<Directory Name=\"Never\" Probability=\"0\">" +
          Presets("N", 3) + "</Directory>" + "<Directory Name=\"Mostly\" AllowPostProcessing=\"0\">" + Presets("M", 4) +
          "</Directory></Directory>");
    int never = 0;
    for (uint64_t seed = 1; seed <= 40; ++seed)
    {
        ZRandomState::Set(seed * 7919);
        const int hooks = target.hooks;
        manager.Randomize();
        ASSERT_FALSE(target.name.empty());
        EXPECT_NE(target.name.rfind("Outside", 0), 0u) << target.name;
        if (target.name[0] == 'N')
            ++never;
        else
            EXPECT_EQ(target.hooks, hooks) << seed;
    }
    EXPECT_LE(never, 3);
}

// Merge 0: one preset, unmixed; a single preset: nothing loaded, the current preset still cleared and the hook
// still run.
TEST_F(ZPresetRandomizeTest, MergeOffAndASinglePreset)
{
    Write("<Directory Name=\"Randomizer\" Merge=\"0\">" + Presets("A", 5) + "</Directory>");
    ZRandomState::Set(99);
    EXPECT_EQ(manager.Randomize(), 1);
    EXPECT_EQ(target.children, 2);  // its own part and the mark

    Write(Presets("Only", 1));
    manager.ReloadXML();
    manager.GetCurrentPreset().id = "Only0";
    const int loads = target.loads, hooks = target.hooks;
    EXPECT_EQ(manager.Randomize(), 0);
    EXPECT_EQ(target.loads, loads);
    EXPECT_EQ(target.hooks, hooks + 1);
    EXPECT_TRUE(manager.GetCurrentPreset().id.IsEmpty());
}
