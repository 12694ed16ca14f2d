// The A/B copy button's Ctrl and Alt clicks through the render host's editor mode, in VST 2 and VST 3 on a private
// Xvfb, as a user makes them: Ctrl opens the "Save settings" file selection window, whose "Documents" place (the
// sandbox's), a typed name and Ok write the settings file there; Alt opens "Load settings", and the file picked
// there brings back every public value the host had changed since. A damaged file and a file of another program
// are refused in an error box and change no value and nothing of the saved state.
// AUROVANE_SCREENSHOT_DIR=<folder> keeps the screens of the steps.
#include "library/io/files/ZSystemFolders.h"
#include "tests/support/ZSystemRootSandbox.h"
#include "tests/tools/host/ZEditorStepsTestSupport.h"
#include "tools/host/ZEditorSession.h"
#include "tools/host/ZHostCommand.h"
#include "tools/host/ZHostedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Named: the unity build batches this file with others of the same names.
namespace editor_settings_file_test
{
const std::string kProduct = AUROVANE_PRODUCT_PLUGIN;

std::string Bundle()
{
    const std::filesystem::path binary(kProduct);
    return (binary.parent_path() / (binary.stem().string() + ".vst3")).string();
}

using namespace editorsteps;

// The copy button between "A" and "B" in the editor's top bar (the layout's 1520,16 at half size).
constexpr int32_t kCopyX = 776, kCopyY = 24;
// The file selection window, centred on the test server's 1280 x 1024 screen: its "Documents" place, the file
// name field (save mode), the first file of the file list (open mode) and Ok.
constexpr int32_t kDocumentsX = 378, kDocumentsY = 488, kNameX = 668, kNameY = 658, kFirstFileX = 815,
                  kFirstFileY = 364, kOkX = 490, kOkY = 680;

ZEditorStep HeldClick(uint32_t keysym, int32_t x, int32_t y)
{
    ZEditorStep step = Step(ZEditorStep::Kind::Click, x, y);
    step.held = {keysym};
    return step;
}

constexpr uint32_t kKeyCtrl = 0xffe3, kKeyAlt = 0xffe9;

class EditorSettingsFileHostTest : public EditorSessionTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        EditorSessionTest::SetUp();
        face_ = GetParam() ? "vst3" : "vst2";
        documents_ = GetSystemFolder(kFolderDocuments).ToUTF8String();
        const std::filesystem::path root = testsupport::Sandbox::Instance().Root();
        ASSERT_EQ(documents_.string().rfind(root.string(), 0), 0u) << documents_ << " lies outside the sandbox";
        std::filesystem::create_directories(documents_);
        // The folder's only settings file is the one the test puts there, the first in the window's list; and the
        // window's file name from an earlier choice would stand before the typed one.
        for (const auto& entry : std::filesystem::directory_iterator(documents_))
            if (entry.path().extension() == ".settings")
                std::filesystem::remove(entry.path());
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.path().filename() == "Window_File_SaveSettings.winstate")
                std::filesystem::remove(entry.path());
        plugin_ = OpenHostedPlugin(GetParam() ? Bundle() : kProduct);
    }

    // Every value moved by the host and played, as a DAW does between the editor's sessions. Starting to play
    // tells the host the latency again: not the next session's news.
    void MoveAndPlay()
    {
        MoveEveryParameter(*plugin_);
        plugin_->TakeEdits();
    }

    // The copy button clicked with the key held, the file selection window of the title awaited and pointed at its
    // "Documents" place, then the steps in it. (A Shift press first: the display's first faked key after a keyboard
    // mapping change can be lost.)
    ZEditorOptions InSelection(uint32_t held, const char* title, std::vector<ZEditorStep> then) const
    {
        ZEditorOptions options = Options();
        options.steps = {Press(kKeyShift), HeldClick(held, kCopyX, kCopyY), Shown(title),
                         Step(ZEditorStep::Kind::Click, kDocumentsX, kDocumentsY)};
        options.steps.insert(options.steps.end(), then.begin(), then.end());
        return options;
    }

    // A Ctrl-click on the copy button and the settings saved under the name in the sandbox's documents folder.
    ZEditorResult Save(const std::string& name)
    {
        return RunEditorSession(*plugin_, InSelection(kKeyCtrl, "Save settings",
                                                      {Step(ZEditorStep::Kind::Click, kNameX, kNameY), Type(name),
                                                       Screen(ScreenPath("settings_save_" + face_)),
                                                       Step(ZEditorStep::Kind::Click, kOkX, kOkY), Settle(0)}));
    }

    // An Alt-click on the copy button and the only settings file of the documents folder picked and confirmed;
    // with refused, the error box that follows is awaited, kept in a screen and closed.
    ZEditorResult Load(const std::string& screen, bool refused)
    {
        ZEditorOptions options =
            InSelection(kKeyAlt, "Load settings",
                        {Step(ZEditorStep::Kind::Click, kFirstFileX, kFirstFileY),
                         Screen(ScreenPath("settings_load_" + face_)), Step(ZEditorStep::Kind::Click, kOkX, kOkY)});
        if (refused)
            for (const ZEditorStep& step : {Shown("Error"), Screen(ScreenPath(screen)), Type("\r")})
                options.steps.push_back(step);
        options.steps.push_back(Settle(0));
        return RunEditorSession(*plugin_, options);
    }

    std::string face_;
    std::filesystem::path documents_;
    std::unique_ptr<ZHostedPlugin> plugin_;
};

TEST_P(EditorSettingsFileHostTest, CtrlClickSavesASettingsFileWhereTheWindowPointedAndAltClickLoadsItBack)
{
    SCOPED_TRACE(face_);
    MoveAndPlay();
    const std::vector<float> saved = PublicValues(*plugin_);
    const ZEditorResult r = Save("mine-" + face_);
    EXPECT_TRUE(r.edits.empty()) << "saving told the host of a change";
    EXPECT_EQ(PublicValues(*plugin_), saved);
    const std::filesystem::path file = documents_ / ("mine-" + face_ + ".settings");
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One line: "$", base64 text, CR LF.
    ASSERT_GT(text.size(), 100u);
    EXPECT_EQ(text[0], '$');
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-=", 1),
              text.size() - 2);

    // The host moves every value on; the loaded file brings back the saved ones, each told to the host.
    MoveAndPlay();
    ASSERT_NE(PublicValues(*plugin_), saved);
    const ZEditorResult loaded = Load("", false);
    EXPECT_FALSE(loaded.edits.empty()) << "the load told the host nothing";
    PlayABlock(*plugin_);
    const std::vector<float> values = PublicValues(*plugin_);
    ASSERT_EQ(values.size(), saved.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], saved[i], 1e-6) << plugin_->GetParameterName(int32_t(i));
    std::filesystem::remove(file);
}

// "$" and characters no base64 text holds; and a document of another program.
TEST_P(EditorSettingsFileHostTest, ADamagedOrForeignSettingsFileIsRefusedInAnErrorBoxAndChangesNothing)
{
    SCOPED_TRACE(face_);
    MoveAndPlay();
    // The state as a DAW saves it once the editor has been open (it keeps the editor's size).
    RunEditorSession(*plugin_, Options());
    const std::vector<float> before = PublicValues(*plugin_);
    const std::vector<uint8_t> state = plugin_->GetState();
    const std::pair<const char*, const char*> kFiles[] = {
        {"damaged", "$!!!!not base64\r\n"},
        {"foreign", "<?xml version=\"1.0\"?><song tempo=\"120\"/>\r\n"},
    };
    for (const auto& [name, content] : kFiles)
    {
        SCOPED_TRACE(name);
        const std::filesystem::path file = documents_ / (std::string(name) + ".settings");
        std::ofstream(file, std::ios::binary) << content;
        const ZEditorResult r = Load(std::string("settings_refused_") + name + "_" + face_, true);
        // The box over the editor, a window of its own, at the screen between the selection window's and the end.
        ASSERT_EQ(r.namesAtScreens.size(), 2u);
        EXPECT_NE(std::find(r.namesAtScreens[0].begin(), r.namesAtScreens[0].end(), "Load settings"),
                  r.namesAtScreens[0].end());
        EXPECT_NE(std::find(r.namesAtScreens[1].begin(), r.namesAtScreens[1].end(), "Error"),
                  r.namesAtScreens[1].end());
        EXPECT_EQ(std::find(r.namesAtScreens[1].begin(), r.namesAtScreens[1].end(), "Load settings"),
                  r.namesAtScreens[1].end())
            << "the selection window was still open";
        EXPECT_TRUE(r.edits.empty()) << "the refused file told the host of a change";
        PlayABlock(*plugin_);
        plugin_->TakeEdits();
        EXPECT_EQ(PublicValues(*plugin_), before);
        EXPECT_EQ(plugin_->GetState(), state);
        std::filesystem::remove(file);
    }
}

// The same Ctrl-click from the command line ("--click Ctrl+X,Y"), awaiting the window by its title; the host reports
// the editor drawn through OpenGL by the GLX contexts it holds.
TEST_P(EditorSettingsFileHostTest, TheCommandLinesCtrlClickSavesTheSettingsFileAndTheHostReportsTheDrawer)
{
    SCOPED_TRACE(face_);
    const auto at = [](int32_t x, int32_t y) { return std::to_string(x) + "," + std::to_string(y); };
    std::vector<std::string> args = {GetParam() ? Bundle() : kProduct, "--editor", "--editor-time", "0"};
    for (const std::pair<std::string, std::string>& option :
         std::vector<std::pair<std::string, std::string>>{{"--press", "Shift"},
                                                          {"--click", "Ctrl+" + at(kCopyX, kCopyY)},
                                                          {"--shown", "Save settings"},
                                                          {"--click", at(kDocumentsX, kDocumentsY)},
                                                          {"--click", at(kNameX, kNameY)},
                                                          {"--type", "typed-" + face_},
                                                          {"--click", at(kOkX, kOkY)},
                                                          {"--settle", "0"}})
        args.insert(args.end(), {option.first, option.second});
    std::ostringstream out, err;
    ASSERT_EQ(RunHostCommand(args, out, err), 0) << err.str();
    const std::filesystem::path file = documents_ / ("typed-" + face_ + ".settings");
    EXPECT_TRUE(std::filesystem::exists(file)) << out.str();
    EXPECT_NE(out.str().find("GLX contexts of this process while open: 2 (drawn through OpenGL)\n"), std::string::npos)
        << out.str();
    std::filesystem::remove(file);
}

INSTANTIATE_TEST_SUITE_P(Formats, EditorSettingsFileHostTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Vst3" : "Vst2"; });
}  // namespace editor_settings_file_test
