/*
 * Runs a preset manager against files in a user folder and checks stepping, loading, replacing,
 * fallback files, failed writes and the stored current preset. The fixture binds one manager to a
 * small number target under the name Test, and StoreValues fills its file through CreatePreset.
 * Several tests verify a change through a second manager of the same name: the two have the file
 * in common but not the document, so what the second one reads was truly written. Such a reader
 * needs LoadXML before its document is looked at.
 */
#include "library/params/presets/ZPresetManager.h"
#include "library/core/ZRandomState.h"
#include "tests/params/presets/ZPresetTestSupport.h"

#include <filesystem>

using namespace presettest;

namespace
{
class ZPresetManagerTest : public PresetFolderTest
{
protected:
    void SetUp() override
    {
        PresetFolderTest::SetUp();
        // The name gives the file, here Test.presets in the user folder; the last argument is a
        // custom path, and an empty one keeps that default.
        manager.SetTarget(&target, nullptr, "Test", "");
    }
    std::filesystem::path PresetFile() const { return UserFolder() / "Test.presets"; }
    // Stores presets named after their values into the root.
    void StoreValues(std::initializer_list<int> values)
    {
        for (int v : values)
        {
            // CreatePreset stores the target's present state, so the value has to be set before
            // the call.
            target.value = v;
            manager.CreatePreset(nullptr, ZString("P") + ZString::FromInteger(v));
        }
    }
    NumberTarget target;
    ZPresetManager manager;
};

struct PresetEventListener : ZWatchList
{
    bool OnEvent(ZEvent24::PayloadType*)
    {
        ++count;
        return true;
    }
    int count = 0;
};
}  // namespace

TEST_F(ZPresetManagerTest, CreatedPresetsAreWrittenCompressedAndLoadBack)
{
    StoreValues({1, 2});
    ASSERT_TRUE(std::filesystem::exists(PresetFile()));
    // The length is given because the literal begins with a zero byte; without it the string would
    // come out empty.
    EXPECT_EQ(ReadBytes(PresetFile()).substr(0, 4), std::string("\0ZBX", 4));
    ZPresetManager other;
    NumberTarget otherTarget;
    other.SetTarget(&otherTarget, nullptr, "Test", "");
    other.LoadXML();
    ASSERT_EQ(other.GetDocument().GetChildCount(), 2);
    ZXMLNode& second = *other.GetDocument().GetLastChild();
    EXPECT_EQ(Std(second.GetAttributeText(ZPresetKeys::kName, "")), "P2");
    EXPECT_EQ(second.FindAttribute(ZPresetKeys::kCompressed)->ToInt32(), 1);
    EXPECT_TRUE(other.ApplyPreset(second, nullptr));
    EXPECT_EQ(otherTarget.value, 2);
    EXPECT_TRUE(otherTarget.sawPresetFlag);
    // The flag is the document's own while it is held.
    EXPECT_TRUE(IsPresetTree(other.GetDocument()));
}

TEST_F(ZPresetManagerTest, StepsWrapBothWaysAndStartFromNothing)
{
    StoreValues({10, 11, 12});
    struct Case
    {
        const char* current;
        int delta;
        int loaded;
        const char* id;
    };
    // With three presets, 300 is added before the modulo so that a step back cannot go negative:
    // from P10, 0 - 1 + 300 = 299 gives index 2, P12; from P12, 2 + 1 + 300 = 303 gives index 0,
    // P10.
    const Case cases[] = {
        {"", +1, 10, "P10"},  // no current preset: Next loads index 0
        {"", -1, 11, "P11"},  // ... and Previous index 1 (-2 + 300 = 298, mod 3)
        {"P12", +1, 10, "P10"}, {"P10", -1, 12, "P12"}, {"P11", +1, 12, "P12"},
    };
    for (const Case& c : cases)
    {
        // The id alone decides where the step starts; the load then fills in both id and name.
        // Setting it for each case also keeps the cases independent of one another.
        manager.GetCurrentPreset().id = c.current;
        ASSERT_TRUE(manager.LoadAdjacentPreset(nullptr, c.delta));
        EXPECT_EQ(target.value, c.loaded) << c.current << " " << c.delta;
        EXPECT_EQ(Std(manager.GetCurrentPreset().id), c.id);
        EXPECT_EQ(Std(manager.GetCurrentPreset().name), c.id);
    }
}

TEST_F(ZPresetManagerTest, LoadingFromTheBarDeletesThePresetsWindowAndFiresEvents)
{
    struct Window : ZPresetManagerPart
    {
        explicit Window(bool& gone) : gone(gone) {}
        ~Window() override { gone = true; }
        bool& gone;
    };
    StoreValues({1});
    bool gone = false;
    // The manager takes ownership of the part, which lets it destroy the window itself during the
    // load.
    manager.SetPart(std::make_unique<Window>(gone));
    PresetEventListener loaded;
    PresetEventListener random;
    manager.OnSettingsLoaded().Connect(&loaded, &PresetEventListener::OnEvent);
    manager.OnRandomPresetLoaded().Connect(&random, &PresetEventListener::OnEvent);
    // A single preset that is already current: ten draws, then it loads again.
    manager.GetCurrentPreset().id = "P1";
    ASSERT_TRUE(manager.LoadRandomPreset(nullptr));
    EXPECT_TRUE(gone);
    EXPECT_EQ(loaded.count, 1);
    EXPECT_EQ(random.count, 1);
    EXPECT_EQ(target.loads, 1);
}

TEST_F(ZPresetManagerTest, EmptyAndInactiveManagersDoNothing)
{
    EXPECT_FALSE(manager.LoadAdjacentPreset(nullptr, 1));
    EXPECT_FALSE(manager.LoadRandomPreset(nullptr));
    EXPECT_FALSE(manager.ReplaceSelectedPreset(nullptr));
    ZPresetManager inactive;
    // An empty name makes a manager inactive. CreatePreset still hands back the name it was given,
    // but it neither asks the target to store nor creates a file, which with an empty name would
    // have been called .presets.
    inactive.SetTarget(&target, nullptr, "", "");
    EXPECT_FALSE(inactive.IsActive());
    EXPECT_EQ(Std(inactive.CreatePreset(nullptr, "N")), "N");
    EXPECT_EQ(target.stores, 0);
    EXPECT_FALSE(std::filesystem::exists(UserFolder() / ".presets"));
}

TEST_F(ZPresetManagerTest, ReplacingTheCurrentPresetKeepsItsAttributes)
{
    StoreValues({1, 2});
    // P5 is not in the document. Replacing then throws, unlike on the manager without presets,
    // where the call returns false.
    manager.GetCurrentPreset().id = "P5";
    // The inner try reads the message and throws again, since EXPECT_THROW checks the type but
    // gives no access to the exception.
    EXPECT_THROW(
        {
            try
            {
                manager.ReplaceSelectedPreset(nullptr);
            }
            catch (const ZException& e)
            {
                EXPECT_EQ(Std(e.GetMessage()), "No preset is selected.");
                throw;
            }
        },
        ZException);
    // These attributes are set in memory only and reach the file with the write that
    // ReplaceSelectedPreset makes. The reader then has to find both the old attributes and the new
    // value 77.
    ZXMLNode& first = *manager.GetDocument().GetFirstChild();
    first.SetAttribute(ZPresetKeys::kFavourite, ZVariant(true));
    first.SetAttribute(ZPresetKeys::kInfo, ZVariant(ZString("kept")));
    manager.GetCurrentPreset().id = "P1";
    target.value = 77;
    ASSERT_TRUE(manager.ReplaceSelectedPreset(nullptr));
    ZPresetManager reader;
    NumberTarget readTarget;
    reader.SetTarget(&readTarget, nullptr, "Test", "");
    reader.LoadXML();
    ZXMLNode& replaced = *reader.GetDocument().GetFirstChild();
    EXPECT_EQ(Std(replaced.GetAttributeText(ZPresetKeys::kInfo, "")), "kept");
    EXPECT_NE(replaced.FindAttribute(ZPresetKeys::kFavourite), nullptr);
    ASSERT_TRUE(reader.ApplyPreset(replaced, nullptr));
    EXPECT_EQ(readTarget.value, 77);
}

TEST_F(ZPresetManagerTest, TheFileIsRereadOnlyWhenItsStampChanges)
{
    StoreValues({1});
    manager.LoadXML();
    // Change the held document without writing: an unchanged file is not reread.
    manager.GetDocument().AppendChild("preset").SetAttribute(ZPresetKeys::kName, ZVariant(ZString("mem")));
    manager.LoadXML();
    EXPECT_EQ(manager.GetDocument().GetChildCount(), 2);
    // Another instance writes: the size changes and the next LoadXML reads the file.
    ZPresetManager other;
    NumberTarget otherTarget;
    other.SetTarget(&otherTarget, nullptr, "Test", "");
    otherTarget.value = 9;
    // This manager was never told to load, yet its preset joins P1 in the file: CreatePreset takes
    // in the file before it adds and writes.
    other.CreatePreset(nullptr, "Other");
    manager.LoadXML();
    // The count is 2 as before, but now stands for P1 and Other, because the reread dropped mem.
    // The name check tells the two states apart.
    ASSERT_EQ(manager.GetDocument().GetChildCount(), 2);
    EXPECT_EQ(Std(manager.GetDocument().GetLastChild()->GetAttributeText(ZPresetKeys::kName, "")), "Other");
}

TEST_F(ZPresetManagerTest, MissingFilesFallBackToTheOlderAndThenTheAllUsersFile)
{
    // The all-users copy is read when the user has neither file.
    const ZStringArray global = GetGlobalDataFolders();
    ASSERT_GE(global.GetCount(), 2);
    WriteDocument(std::filesystem::path(global[1].ToUTF8String()) / "Test.presets",
                  R"(<Testpresets><preset name="Shipped" value="4"/></Testpresets>)");
    manager.LoadXML();
    ASSERT_EQ(manager.GetDocument().GetChildCount(), 1);
    EXPECT_EQ(Std(manager.GetDocument().GetFirstChild()->GetAttributeText(ZPresetKeys::kName, "")), "Shipped");
    EXPECT_FALSE(std::filesystem::exists(PresetFile()));  // written by the next change only
    // The older file wins over the all-users one and stays in place after the next change.
    ZPresetManager legacy;
    legacy.SetTarget(&target, nullptr, "Legacy", "");
    WriteDocument(UserFolder() / "Legacypresets.xml",
                  R"(<Legacypresets><preset name="Old" value="5"/></Legacypresets>)");
    WriteDocument(std::filesystem::path(global[0].ToUTF8String()) / "Legacy.presets",
                  R"(<Legacypresets><preset name="Shipped"/></Legacypresets>)");
    // The fresh manager first takes in the older file with Old, adds New and writes both to
    // Legacy.presets in the user folder.
    legacy.CreatePreset(nullptr, "New");
    EXPECT_TRUE(std::filesystem::exists(UserFolder() / "Legacypresets.xml"));
    ZPresetManager reader;
    reader.SetTarget(&target, nullptr, "Legacy", "");
    reader.LoadXML();
    // Two presets show that the new file was read, since the older one holds Old alone; Old in
    // first place shows that the all-users copy was passed over.
    ASSERT_EQ(reader.GetDocument().GetChildCount(), 2);
    EXPECT_EQ(Std(reader.GetDocument().GetFirstChild()->GetAttributeText(ZPresetKeys::kName, "")), "Old");
}

// A document read from the all-users copy is not read again at every look while the user has no file of their own
// (what the window's rows and the host's programs hold stays valid); the user's first file is read at once.
TEST_F(ZPresetManagerTest, AFallbackDocumentIsKeptUntilTheUsersFileAppears)
{
    const ZStringArray global = GetGlobalDataFolders();
    ASSERT_GE(global.GetCount(), 2);
    const std::filesystem::path shared = std::filesystem::path(global[1].ToUTF8String()) / "Test.presets";
    WriteDocument(shared, R"(<Testpresets><preset name="Shipped" value="4"/></Testpresets>)");
    manager.LoadXML();
    // Stands for the pointers that other code keeps into the tree. Should a rebuild put a new node
    // at the same address, the missing "held" text would still reveal it.
    ZXMLNode* held = manager.GetDocument().GetFirstChild();
    ASSERT_NE(held, nullptr);
    held->SetAttribute(ZPresetKeys::kInfo, ZVariant(ZString("held")));
    manager.LoadXML();
    ASSERT_EQ(manager.GetDocument().GetFirstChild(), held);
    EXPECT_EQ(Std(held->GetAttributeText(ZPresetKeys::kInfo, "")), "held");
    // Another instance stores the user's first file: read at the next look.
    ZPresetManager other;
    NumberTarget otherTarget;
    other.SetTarget(&otherTarget, nullptr, "Test", "");
    other.CreatePreset(nullptr, "Other");
    manager.LoadXML();
    // Shipped was taken over into the user's file, followed by Other. This read replaced the tree,
    // so the held pointer must not be used from here on.
    ASSERT_EQ(manager.GetDocument().GetChildCount(), 2);
    EXPECT_EQ(Std(manager.GetDocument().GetLastChild()->GetAttributeText(ZPresetKeys::kName, "")), "Other");
    std::filesystem::remove(shared);
}

TEST_F(ZPresetManagerTest, ADamagedPresetFileIsNeitherReplacedByAFallbackNorLost)
{
    StoreValues({1});
    const std::string good = ReadBytes(PresetFile());
    // The older file is a decoy: if a damaged file counted as a missing one, Old would appear and
    // the document would have one child.
    WriteDocument(UserFolder() / "Testpresets.xml", R"(<Testpresets><preset name="Old"/></Testpresets>)");
    const std::string damaged = good.substr(0, good.size() / 2);
    WriteBytes(PresetFile(), damaged);
    ZPresetManager reader;
    reader.SetTarget(&target, nullptr, "Test", "");
    reader.LoadXML();
    EXPECT_EQ(reader.GetDocument().GetChildCount(), 0);
    // Loading leaves the damaged bytes as they are, so whatever can still be recovered from them
    // is not overwritten.
    EXPECT_EQ(ReadBytes(PresetFile()), damaged);
}

TEST_F(ZPresetManagerTest, AWriteThatFailsLeavesTheOldFile)
{
    StoreValues({1});
    const std::string before = ReadBytes(PresetFile());
    // A document with a name no document can hold fails while it is serialised, after the file was opened.
    manager.GetDocument().AppendChild("bad name").SetAttribute(ZXMLKey("x"), ZVariant(int32_t(1)));
    target.value = 2;
    EXPECT_THROW(manager.CreatePreset(nullptr, "P2"), ZException);
    EXPECT_EQ(ReadBytes(PresetFile()), before);
    // The held document still contains the bad node while the file is unchanged, so LoadXML could
    // keep what it has. ReloadXML forces the read and brings back P1 alone.
    manager.ReloadXML();
    EXPECT_EQ(manager.GetDocument().GetChildCount(), 1);
}

TEST_F(ZPresetManagerTest, ACustomPathIsThePresetFileWithoutFallbacks)
{
    const std::filesystem::path custom = UserFolder() / "elsewhere" / "mine.presets";
    std::filesystem::create_directories(custom.parent_path());
    // Another decoy: with a custom path the older path is empty and the global path is the custom
    // file itself, so Old must not turn up.
    WriteDocument(UserFolder() / "Testpresets.xml", R"(<Testpresets><preset name="Old"/></Testpresets>)");
    manager.SetTarget(&target, nullptr, "Test", PathText(custom));
    EXPECT_TRUE(manager.GetLegacyPresetFullPath().IsEmpty());
    EXPECT_EQ(Std(manager.GetGlobalPresetFilePath()), custom.string());
    manager.LoadXML();
    EXPECT_EQ(manager.GetDocument().GetChildCount(), 0);
    manager.CreatePreset(nullptr, "C");
    EXPECT_TRUE(std::filesystem::exists(custom));
    EXPECT_FALSE(std::filesystem::exists(PresetFile()));
}

TEST_F(ZPresetManagerTest, TopLevelSettingsAndClipboardSettings)
{
    StoreValues({3});
    manager.GetDocument().GetFirstChild()->SetAttribute(ZXMLKey("SharedAttribute0"), ZVariant(ZString("s")));
    ZXMLNode settings;
    manager.GetPresetSettings(0, settings);
    EXPECT_EQ(settings.FindAttribute(ZXMLKey("value"))->ToInt32(), 3);
    EXPECT_EQ(Std(settings.GetAttributeText(ZXMLKey("SharedAttribute0"), "")), "s");
    ZXMLNode none;
    // One preset is stored, so index 0 is the last valid one and 1 throws.
    EXPECT_THROW(manager.GetPresetSettings(1, none), ZException);

    target.value = 8;
    ZXMLNode clip;
    ASSERT_TRUE(manager.StoreClipboardSettings(nullptr, clip));
    EXPECT_EQ(Std(clip.GetName()), "Test");
    EXPECT_FALSE(target.sawPresetFlag);
    // Cleared so that the 8 checked below can come from nowhere but the clipboard element.
    target.value = 0;
    EXPECT_TRUE(manager.ApplyClipboardSettings(nullptr, clip));
    EXPECT_EQ(target.value, 8);
    ZXMLNode empty;
    EXPECT_FALSE(manager.ApplyClipboardSettings(nullptr, empty));
}

TEST_F(ZPresetManagerTest, TheCurrentPresetStoresItsIdOnly)
{
    struct Case
    {
        const char* id;
        const char* name;
    };
    // The name is what follows the tilde: Bank~Warm Hall gives Warm Hall. Without a tilde the
    // whole id serves as the name, and with nothing after the tilde the name is empty.
    const Case cases[] = {{"Bank~Warm Hall", "Warm Hall"}, {"Plain", "Plain"}, {"abc~", ""}, {"", ""}};
    for (const Case& c : cases)
    {
        ZCurrentPreset saved;
        saved.id = c.id;
        saved.name = "ignored";
        ZXMLNode node("state");
        ZStoreContext save{ZStoreContext::kSaving, &node};
        saved.Store(save);
        // One attribute for the id; the name is not written, and an empty id writes nothing at
        // all.
        EXPECT_EQ(node.GetAttributeCount(), c.id[0] == 0 ? 0 : 1);
        ZCurrentPreset loaded;
        // Store works both ways: with kSaving it writes to the node, with 0 it reads from it.
        ZStoreContext load{0, &node};
        loaded.Store(load);
        EXPECT_EQ(Std(loaded.id), c.id);
        EXPECT_EQ(Std(loaded.name), c.name);
    }
    ZXMLNode named("state");
    // A name found in the state wins over the one derived from the id, which would be b here.
    named.SetAttribute(ZXMLKey("CurrentPresetID"), ZVariant(ZString("a~b")));
    named.SetAttribute(ZXMLKey("CurrentPresetName"), ZVariant(ZString("Shown")));
    ZCurrentPreset loaded;
    ZStoreContext load{0, &named};
    loaded.Store(load);
    EXPECT_EQ(Std(loaded.name), "Shown");
}

TEST_F(ZPresetManagerTest, TheOwnersStateKeepsTheCurrentPreset)
{
    manager.GetCurrentPreset().id = "F~Hall";
    ZXMLNode state("settings");
    ZStoreContext save{ZStoreContext::kSaving, &state};
    manager.StoreSettings(save);
    // The manager keeps its state in a child named after it, so restoring needs a manager that was
    // given the same name.
    ASSERT_NE(state.FindSubItem("TestPresetManager"), nullptr);
    ZPresetManager restored;
    restored.SetTarget(&target, nullptr, "Test", "");
    ZStoreContext load{0, &state};
    restored.StoreSettings(load);
    EXPECT_EQ(Std(restored.GetCurrentPreset().name), "Hall");
}
