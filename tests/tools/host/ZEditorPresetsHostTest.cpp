// The product's presets used through its editor as a host opens it, in VST 2 and VST 3, in a private Xvfb: one
// scripted scenario of pointer and keyboard steps on the display (the preset box, the presets window, its dialogs,
// question and file window) stores a preset, renames it, finds it by search and loads it, steps away and back with
// the arrows, drags it into a new folder, backs up all presets, deletes the folder, restores the backup, exports the
// folder and imports it into a fresh user folder. After each step the user's preset file (or the exported file) is
// read back and the plug-in's values and sound are compared with those the preset was stored with.
// A second test opens the presets window in successive openings of the editor. AUROVANE_SCREENSHOT_DIR=<folder>
// writes a screen after each step.
#include "library/io/files/ZSystemFolders.h"
#include "library/params/parameters/ZPresetable.h"
#include "library/params/presets/ZPresetExchange.h"
#include "library/params/presets/ZPresetManager.h"
#include "tests/support/ZSystemRootSandbox.h"
#include "tests/tools/host/ZEditorStepsTestSupport.h"
#include "tools/host/ZEditorSession.h"
#include "tools/host/ZHostedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Named: the unity build batches this file with others of the same names.
namespace editor_presets_test
{
const std::string kProduct = AUROVANE_PRODUCT_PLUGIN;

std::string Bundle()
{
    const std::filesystem::path binary(kProduct);
    return (binary.parent_path() / (binary.stem().string() + ".vst3")).string();
}

std::filesystem::path UserFolder() { return GetSystemFolder(kFolderUserData).ToUTF8String(); }
std::filesystem::path UserPresets() { return UserFolder() / "Aurovane.presets"; }

// The folder the user's preset file holds the preset in ("" the root, "-" nowhere), read by a manager of its own.
std::string FolderOf(const std::string& name)
{
    if (!std::filesystem::exists(UserPresets()))
        return "-";
    ZPresetManager reader;
    ZPresetable target;
    reader.SetTarget(&target, nullptr, ZString("Aurovane"), ZString());
    reader.LoadXML();
    const std::function<std::string(ZXMLNode&, const std::string&)> find = [&](ZXMLNode& parent,
                                                                               const std::string& folder) -> std::string
    {
        for (ZXMLNode* child = parent.GetFirstChild(); child != nullptr; child = child->GetNext())
        {
            if (child->GetAttributeText(ZXMLKey("name"), ZString()).ToUTF8String() == name)
                return folder;
            const std::string inner = find(*child, child->GetAttributeText(ZXMLKey("Name"), ZString()).ToUTF8String());
            if (inner != "-")
                return inner;
        }
        return "-";
    };
    return find(reader.GetDocument(), "");
}

// Whether a preset folder file holds the preset, read as an import reads it.
bool ExchangedFolderHolds(const std::filesystem::path& file, const std::string& name)
{
    if (!std::filesystem::exists(file))
        return false;
    ZXMLNode loaded;
    ZPresetExchange::LoadFolderFile(loaded, ZString::FromCString(file.string().c_str()));
    const std::function<bool(ZXMLNode&)> find = [&](ZXMLNode& parent)
    {
        for (ZXMLNode* child = parent.GetFirstChild(); child != nullptr; child = child->GetNext())
            if (child->GetAttributeText(ZXMLKey("name"), ZString()).ToUTF8String() == name || find(*child))
                return true;
        return false;
    };
    return find(loaded);
}

constexpr int32_t kLength = 9600;

// An impulse and its tail, offline at 48 kHz.
std::vector<float> Render(ZHostedPlugin& plugin)
{
    plugin.Start(48000, 512, true);
    std::vector<std::vector<float>> in(2, std::vector<float>(kLength, 0.0f));
    in[0][0] = in[1][0] = 1.0f;
    std::vector<std::vector<float>> out(2, std::vector<float>(kLength, 0.0f));
    for (int32_t at = 0; at < kLength; at += 512)
    {
        float* ip[2] = {in[0].data() + at, in[1].data() + at};
        float* op[2] = {out[0].data() + at, out[1].data() + at};
        plugin.Process(ip, op, std::min(512, kLength - at), {});
    }
    plugin.Stop();
    std::vector<float> both(out[0]);
    both.insert(both.end(), out[1].begin(), out[1].end());
    return both;
}

// The public values (a VST 3 host's program parameter follows the current preset; it is no value of the sound).
std::vector<float> Values(ZHostedPlugin& plugin)
{
    std::vector<float> values;
    for (int32_t i = 0; i < plugin.GetParameterCount(); ++i)
        values.push_back(
            plugin.GetFormat() == "VST 3" && plugin.GetParameterName(i) == "Program" ? 0.0f : plugin.GetParameter(i));
    return values;
}

int32_t Index(ZHostedPlugin& plugin, const std::string& name)
{
    for (int32_t i = 0; i < plugin.GetParameterCount(); ++i)
        if (plugin.GetParameterName(i) == name)
            return i;
    ADD_FAILURE() << "no parameter " << name;
    return 0;
}

// The steps of the user's hand, in host window pixels.
using namespace editorsteps;
ZEditorStep Click(int32_t x, int32_t y) { return Step(ZEditorStep::Kind::Click, x, y); }

// The editor's preset box and arrows; the presets window centred on the test server's 1280 x 1024 screen.
const ZEditorStep kPresetBox = Click(510, 63), kPrevious = Click(359, 63), kNext = Click(663, 63);
const ZEditorStep kFolderAdd = Click(321, 645), kFolderDelete = Click(495, 645), kExport = Click(344, 665),
                  kImport = Click(475, 665);
const ZEditorStep kPresetAdd = Click(687, 645), kPresetRename = Click(773, 645);
const ZEditorStep kBackup = Click(841, 241), kRestore = Click(933, 241);
const ZEditorStep kSearch = Click(797, 773);
constexpr int32_t kRowX = 624, kRowY = 280, kTreeX = 330, kTreeY = 279, kTreeRow = 18;
// The file window: its path field has the focus; the file name field and Ok.
const ZEditorStep kFileName = Click(668, 658), kFileOk = Click(490, 680);
// The import's file window, taller by its information field: its Ok.
const ZEditorStep kImportOk = Click(490, 720);

// The box clicked, until the presets window shows (a Shift press first: the display's first faked key after a
// keyboard mapping change can be lost).
std::vector<ZEditorStep> OpenWindow() { return {Press(kKeyShift), kPresetBox, Settle(1)}; }
// The box clicked again while the window shows, until it has closed: the host's thread has then taken every step
// before it (the editor's events come in order), and the session may end.
std::vector<ZEditorStep> CloseWindow() { return {kPresetBox, Settle(0)}; }
std::vector<ZEditorStep> Search(const std::string& text) { return {kSearch, Type(text)}; }
// The name box over the presets window, the name typed and confirmed, until the box has closed.
std::vector<ZEditorStep> Name(const char* title, const std::string& name)
{
    return {Settle(2), Shown(title), Type(name + "\r"), Settle(1)};
}
// The file window of the title over the presets window: the folder typed into its path field, then the name, and Ok.
std::vector<ZEditorStep> ChooseFile(const char* title, const std::string& folder, const std::string& name)
{
    return {Shown(title), Type(folder + "\r"), kFileName, Type(name), kFileOk};
}

// A box that has just shown takes its first click a moment later, which no window shows: clicked after a wait.
std::vector<ZEditorStep> ClickInBox(const char* title, int32_t x, int32_t y)
{
    return {Shown(title), Wait(200), Click(x, y), Settle(1)};
}
// The report of the title over the presets window, closed with its Ok.
std::vector<ZEditorStep> CloseReport(const char* title) { return ClickInBox(title, 639, 616); }

class EditorPresetsHostTest : public EditorSessionTest
{
protected:
    void SetUp() override
    {
        EditorSessionTest::SetUp();
        if (IsSkipped())
            return;
        shared_ = testsupport::Sandbox::Instance().Root() / "usr/local/share/Tallowby/Aurovane.presets";
        std::filesystem::create_directories(shared_.parent_path());
        std::filesystem::copy_file(AUROVANE_FACTORY_PRESETS, shared_,
                                   std::filesystem::copy_options::overwrite_existing);
        FreshUserFolder();
        exchange_ = testsupport::Sandbox::Instance().Root() / "exchange";
        std::filesystem::remove_all(exchange_);
        std::filesystem::create_directories(exchange_);
    }
    void TearDown() override
    {
        std::filesystem::remove(shared_);
        std::filesystem::remove_all(exchange_);
        FreshUserFolder();
    }
    static void FreshUserFolder()
    {
        for (const auto& entry : std::filesystem::directory_iterator(UserFolder()))
            if (entry.path().extension() == ".presets" || entry.path().extension() == ".winstate")
                std::filesystem::remove(entry.path());
    }
    std::filesystem::path shared_, exchange_;
};

struct Scenario
{
    ZHostedPlugin& plugin;
    std::vector<float> stored;  // the values of the stored preset
    std::vector<float> storedSound;  // a fresh plug-in's render with them set
};

struct ScenarioStep
{
    const char* what;
    std::function<void(Scenario&)> before;  // what the host does first (may be empty)
    std::vector<ZEditorStep> input;
    std::function<void(Scenario&)> check;
};

// The scenario plug-in holds the stored preset's values and sounds as they do when set directly.
void ExpectStoredPresetLoaded(Scenario& s)
{
    const std::vector<float> now = Values(s.plugin);
    for (size_t i = 0; i < now.size(); ++i)
        EXPECT_EQ(now[i], s.stored[i]) << s.plugin.GetParameterName(int32_t(i));
    EXPECT_TRUE(Render(s.plugin) == s.storedSound) << "the loaded preset sounds otherwise";
}

// Other values than the stored preset's, so that a load shows.
void Unsettle(Scenario& s)
{
    s.plugin.SetParameter(Index(s.plugin, "Time"), 0.2f);
    s.plugin.SetParameter(Index(s.plugin, "Damp"), 0.9f);
    // A VST 3 host hands its changes to the processor with the next block, as a DAW plays on meanwhile.
    Render(s.plugin);
    ASSERT_NE(Values(s.plugin), s.stored);
}

std::vector<ZEditorStep> Join(std::initializer_list<std::vector<ZEditorStep>> parts)
{
    std::vector<ZEditorStep> all;
    for (const std::vector<ZEditorStep>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// One test per format, so that the shards share the two long scenarios out.
class EditorPresetsFormatTest : public EditorPresetsHostTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(EditorPresetsFormatTest, APresetStoredRenamedFoundLoadedSteppedMovedBackedUpAndDeleted)
{
    const std::string path = GetParam() ? Bundle() : kProduct;
    SCOPED_TRACE(path);
    const std::string face = path == kProduct ? "vst2" : "vst3";
    FreshUserFolder();
    std::filesystem::remove_all(exchange_);
    std::filesystem::create_directories(exchange_);
    auto plugin = OpenHostedPlugin(path);
    Scenario s{*plugin, {}, {}};
    const std::string exchange = exchange_.string();
    const ScenarioStep steps[] = {
        {"store",
         [](Scenario& s)
         {
             s.plugin.SetParameter(Index(s.plugin, "Time"), 0.8f);
             s.plugin.SetParameter(Index(s.plugin, "Size"), 0.7f);
             s.plugin.SetParameter(Index(s.plugin, "Damp"), 0.25f);
             s.plugin.SetParameter(Index(s.plugin, "Predelay"), 0.6f);
             s.stored = Values(s.plugin);
             s.storedSound = Render(s.plugin);
         },
         Join({OpenWindow(), {kPresetAdd}, Name("Enter the name of the new preset", "Wide Hall")}),
         [](Scenario&) { EXPECT_EQ(FolderOf("Wide Hall"), ""); }},
        {"rename", nullptr,
         Join({OpenWindow(), Search("Wide"), {Click(kRowX, kRowY), kPresetRename}, Name("Rename preset", "Vast Hall")}),
         [](Scenario&)
         {
             EXPECT_EQ(FolderOf("Vast Hall"), "");
             EXPECT_EQ(FolderOf("Wide Hall"), "-");
         }},
        {"search and load", Unsettle,
         Join({OpenWindow(), Search("vast"), {Click(kRowX, kRowY), Click(kRowX, kRowY)}, CloseWindow()}),
         ExpectStoredPresetLoaded},
        // The arrow clicked, then the presets window opened: the host has taken the click once it shows.
        {"next", nullptr, Join({{kNext}, OpenWindow()}),
         [](Scenario& s) { EXPECT_NE(Values(s.plugin), s.stored) << "the next preset is another"; }},
        {"previous", nullptr, Join({{kPrevious}, OpenWindow()}), ExpectStoredPresetLoaded},
        {"drag into a new folder", nullptr,
         Join({OpenWindow(),
               {kFolderAdd},
               Name("Enter the name of the new folder", "Mine"),
               // The box's loop drops the presets window's clicks until it returns, a moment after the box has
               // closed: no window shows that moment.
               {Wait(300), Click(kTreeX, kTreeY)},
               Search("vast"),
               {Step(ZEditorStep::Kind::Drag, kRowX, kRowY, kTreeX - kRowX, kTreeY + kTreeRow - kRowY)},
               CloseWindow()}),
         [](Scenario&) { EXPECT_EQ(FolderOf("Vast Hall"), "Mine"); }},
        {"backup", nullptr,
         Join({OpenWindow(),
               {kBackup},
               ChooseFile("Backup presets for all Tessaline software", exchange, "all"),
               CloseReport("Backup")}),
         [&](Scenario&) { EXPECT_TRUE(std::filesystem::exists(exchange_ / "all.presetbackup")); }},
        // The folder with the preset, after the question (its Yes: the box centred on the screen).
        {"delete", nullptr,
         Join({OpenWindow(), {Click(kTreeX, kTreeY + kTreeRow), kFolderDelete}, ClickInBox("Question", 501, 527)}),
         [](Scenario&)
         {
             EXPECT_EQ(FolderOf("Vast Hall"), "-");
             EXPECT_EQ(FolderOf("Concert Hall"), "") << "the factory presets stay";
         }},
        // The backup taken in the open window (it shows the folder and file last chosen for backups), the
        // question's Yes by Enter (its focused default), the read-only report closed by Enter (its default Ok).
        {"restore", nullptr,
         Join({OpenWindow(),
               {kRestore, Shown("Restore presets from backup for all Tessaline software"), kFileOk, Shown("Question"),
                Type("\r"), Shown("Restore from backup"), Type("\r"), Settle(1)}}),
         [](Scenario&) { EXPECT_EQ(FolderOf("Vast Hall"), "Mine"); }},
        {"load restored", Unsettle,
         Join({OpenWindow(),
               {Click(kTreeX, kTreeY + kTreeRow)},
               Search("vast"),
               {Click(kRowX, kRowY), Click(kRowX, kRowY)},
               CloseWindow()}),
         ExpectStoredPresetLoaded},
        {"export", nullptr,
         Join({OpenWindow(),
               {Click(kTreeX, kTreeY + kTreeRow), kExport},
               ChooseFile("Export a preset directory", exchange, "mine"),
               {Settle(1)}}),
         [&](Scenario&) { EXPECT_TRUE(ExchangedFolderHolds(exchange_ / "mine.zpresets", "Vast Hall")); }},
        // Into the root of a user without a preset file (the factory bank): the exported file taken in the open
        // window, Tab from the question's focused Cancel to Add (the box given the keyboard first, as typing does),
        // the report closed by Enter.
        {"import", [&](Scenario&) { std::filesystem::remove(UserPresets()); },
         Join({OpenWindow(),
               {Click(kTreeX, kTreeY), kImport, Shown("Import a preset directory"), kImportOk, Shown("Question"),
                Type(""), Press(kKeyTab), Type("\r"), Shown("Information"), Type("\r"), Settle(1)}}),
         [](Scenario&)
         {
             EXPECT_EQ(FolderOf("Vast Hall"), "");
             EXPECT_EQ(FolderOf("Concert Hall"), "") << "the factory presets stay";
         }},
        {"load imported", Unsettle,
         Join({OpenWindow(),
               {Click(kTreeX, kTreeY)},
               Search("vast"),
               {Click(kRowX, kRowY), Click(kRowX, kRowY)},
               CloseWindow()}),
         ExpectStoredPresetLoaded},
    };
    for (const ScenarioStep& step : steps)
    {
        SCOPED_TRACE(step.what);
        if (step.before)
            step.before(s);
        ZEditorOptions options = Options();
        options.steps = step.input;
        options.steps.push_back(Screen(ScreenPath("presets_" + face + "_" + step.what)));
        RunEditorSession(*plugin, options);
        step.check(s);
        if (::testing::Test::HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, EditorPresetsFormatTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Vst3" : "Vst2"; });

// A host closes the editor and opens it again, as a user closes and reopens the plug-in's window: each opening's
// preset box opens the presets window as a window of its own (the last opening's window once stood in the way).
TEST_F(EditorPresetsHostTest, ThePresetBoxOpensThePresetsWindowInEveryOpeningOfTheEditor)
{
    for (const std::string& path : {kProduct, Bundle()})
    {
        SCOPED_TRACE(path);
        auto plugin = OpenHostedPlugin(path);
        for (int32_t opening = 0; opening < 3; ++opening)
        {
            ZEditorOptions options = Options();
            options.steps = OpenWindow();
            options.steps.push_back(Screen(ScreenPath("presets_reopened")));
            const ZEditorResult r = RunEditorSession(*plugin, options);
            ASSERT_EQ(r.topLevelAtScreens.size(), 1u);
            EXPECT_EQ(r.topLevelAtScreens[0], r.topLevelBefore + 1) << "opening " << opening;
        }
    }
}
}  // namespace editor_presets_test
