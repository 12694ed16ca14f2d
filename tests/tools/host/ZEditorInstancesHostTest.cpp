// Two instances of the product in one render host, as a DAW holds two in a session, each editor in a window of the
// host's own on a private Xvfb: the main menu's "Copy settings" in the first and "Paste settings" in the second
// carry every public value across through the display's CLIPBOARD selection, in VST 2 and VST 3; and the main
// menu's "Save screenshot" writes the editor as a PNG file where its save dialog was pointed, inside the sandbox; its
// "GPU acceleration" switches GPU drawing off and on again for the editors opened afterwards (the X server's count
// of the host's GLX contexts shows the drawer); and a session whose
// steps leave a menu open fails instead of waiting for ever.
// AUROVANE_SCREENSHOT_DIR=<folder> keeps the screens of the steps.
#include "library/core/ZException.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/support/ZSystemRootSandbox.h"
#include "tests/tools/host/ZEditorStepsTestSupport.h"
#include "tools/host/ZEditorSession.h"
#include "tools/host/ZHostCommand.h"
#include "tools/host/ZHostedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Named: the unity build batches this file with others of the same names.
namespace editor_instances_test
{
const std::string kProduct = AUROVANE_PRODUCT_PLUGIN;

std::string Bundle()
{
    const std::filesystem::path binary(kProduct);
    return (binary.parent_path() / (binary.stem().string() + ".vst3")).string();
}

constexpr int32_t kEditorWidth = 1024;
constexpr int32_t kEditorHeight = 512;

using namespace editorsteps;

// The main menu of an instance's editor opened by a right click beside the title (no control takes it there), the
// pointer moved off the menu (which the screen's edge may have pushed under it), then the row chosen with the keys:
// Down from no row reaches the first, separators are passed over. Until the menu has closed. A Shift press first:
// the display's first faked key after a keyboard mapping change can be lost.
std::vector<ZEditorStep> ChooseFromMainMenu(int32_t instance, int32_t row, const std::string& screen)
{
    std::vector<ZEditorStep> steps = {Press(kKeyShift), Step(ZEditorStep::Kind::RightClick, 600, 40), Settle(1),
                                      Step(ZEditorStep::Kind::Move, 100, 300)};
    for (int32_t i = 0; i <= row; ++i)
        steps.push_back(Press(kKeyDown));
    steps.push_back(Wait(100));
    steps.push_back(Screen(ScreenPath(screen)));
    steps.push_back(Press(kKeyReturn));
    steps.push_back(Settle(0));
    for (ZEditorStep& step : steps)
        step.instance = instance;
    return steps;
}

// Rows from the first: the three toggles, the four oversampling rows, the five zoom steps, then these; after the
// screenshot the five links and the switches.
constexpr int32_t kCopySettingsRow = 12, kPasteSettingsRow = 13, kSaveScreenshotRow = 14, kGPURow = 20;

using EditorInstancesHostTest = EditorSessionTest;

class EditorInstancesFormatTest : public EditorInstancesHostTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(EditorInstancesFormatTest, SettingsCopiedInOneInstancesEditorAndPastedInAnothersRestoreEveryPublicValue)
{
    const std::string path = GetParam() ? Bundle() : kProduct;
    SCOPED_TRACE(path);
    const std::string face = GetParam() ? "vst3" : "vst2";
    auto first = OpenHostedPlugin(path);
    auto second = OpenHostedPlugin(path);
    // Each public value of the first a third of its range from its default (wrapping at the top); the second
    // stays at its defaults.
    MoveEveryParameter(*first);
    const std::vector<float> copied = PublicValues(*first);
    const std::vector<float> defaults = PublicValues(*second);
    int32_t differing = 0;
    for (size_t i = 0; i < copied.size(); ++i)
        differing += copied[i] != defaults[i] ? 1 : 0;
    ASSERT_GE(differing, int32_t(copied.size()) - 1) << "the values to copy are not away from the defaults";

    ZEditorOptions options = Options();
    options.steps = ChooseFromMainMenu(0, kCopySettingsRow, "instances_copy_" + face);
    ZEditorStep read;
    read.kind = ZEditorStep::Kind::ReadClipboard;
    read.path = (testsupport::Sandbox::Instance().Root() / ("clipboard-" + face + ".txt")).string();
    options.steps.push_back(read);
    for (const ZEditorStep& step : ChooseFromMainMenu(1, kPasteSettingsRow, "instances_paste_" + face))
        options.steps.push_back(step);
    options.steps.push_back(Wait(200));
    options.steps.push_back(Screen(ScreenPath("instances_pasted_" + face)));
    const ZEditorResult r = RunEditorSession({first.get(), second.get()}, options);
    ASSERT_EQ(r.clipboardTexts.size(), 1u);
    // What another program of the display reads from the first editor's clipboard: the settings in their text
    // form, which the second editor's paste read from the same selection.
    EXPECT_EQ(r.clipboardTexts[0].rfind("$", 0), 0u) << r.clipboardTexts[0].substr(0, 200);
    EXPECT_GT(r.clipboardTexts[0].size(), 100u);
    EXPECT_TRUE(std::filesystem::exists(read.path));
    ASSERT_EQ(r.topLevelAtScreens.size(), 3u);
    EXPECT_EQ(r.topLevelAtScreens[0], r.topLevelBefore + 1) << "the first editor's menu was open";
    EXPECT_EQ(r.topLevelAtScreens[1], r.topLevelBefore + 1) << "the second editor's menu was open";
    EXPECT_EQ(r.topLevelAtScreens[2], r.topLevelBefore);
    EXPECT_EQ(r.glContexts, 3) << "each editor's window drawn through OpenGL, beside the shared context";

    // The second's state as a DAW saves the session right after the paste, loaded into a fresh instance.
    const std::vector<uint8_t> saved = second->GetState();
    auto reloaded = OpenHostedPlugin(path);
    ASSERT_TRUE(reloaded->SetState(saved));
    PlayABlock(*reloaded);
    PlayABlock(*second);
    const std::vector<float> pasted = PublicValues(*second), restored = PublicValues(*reloaded);
    ASSERT_EQ(pasted.size(), copied.size());
    for (size_t i = 0; i < pasted.size(); ++i)
    {
        EXPECT_NEAR(pasted[i], copied[i], 1e-6) << second->GetParameterName(int32_t(i));
        EXPECT_NEAR(restored[i], copied[i], 1e-6) << "saved: " << second->GetParameterName(int32_t(i));
    }
    EXPECT_EQ(PublicValues(*first), copied) << "the copy changed the first instance";
}

// The share of pixels whose channels differ by more than 8 between two pictures of the same size.
double ShareUnlike(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    int64_t off = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int32_t c = 0; c < 24; c += 8)
            if (std::abs(int32_t((a[i] >> c) & 0xFF) - int32_t((b[i] >> c) & 0xFF)) > 8)
            {
                ++off;
                break;
            }
    return a.empty() || a.size() != b.size() ? 1.0 : double(off) / double(a.size());
}

// The main menu's "Save screenshot" asks for a file in the save dialog (the framework's file window, centred on the
// test server's 1280 x 1024 screen): its "Documents" place, a name and Ok write the editor as it showed into the
// sandbox's documents folder, a PNG of the editor's size.
TEST_P(EditorInstancesFormatTest, TheMainMenusScreenshotIsAPngOfTheEditorWhereTheSaveDialogPointed)
{
    const std::string path = GetParam() ? Bundle() : kProduct;
    SCOPED_TRACE(path);
    const std::string face = GetParam() ? "vst3" : "vst2";
    const std::filesystem::path documents = GetSystemFolder(kFolderDocuments).ToUTF8String();
    const std::filesystem::path root = testsupport::Sandbox::Instance().Root();
    ASSERT_EQ(documents.string().rfind(root.string(), 0), 0u) << documents << " lies outside the sandbox";
    std::filesystem::create_directories(documents);
    const std::filesystem::path shot = documents / ("editor-" + face + ".png");
    std::filesystem::remove(shot);
    // The dialog's file name from an earlier choice would stand before the typed one.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.path().filename() == "Window_File_SystemSave.winstate")
            std::filesystem::remove(entry.path());
    auto plugin = OpenHostedPlugin(path);
    plugin->SetParameter(15, 0.9f);  // Time, away from its default
    PlayABlock(*plugin);
    ZEditorOptions options = Options();
    options.steps = ChooseFromMainMenu(0, kSaveScreenshotRow, "screenshot_menu_" + face);
    options.steps.pop_back();  // the save dialog opens as the menu closes
    for (const ZEditorStep& step :
         {Settle(2, 1), Wait(200), Step(ZEditorStep::Kind::Click, 378, 488), Wait(200),
          Step(ZEditorStep::Kind::Click, 668, 658), Type("editor-" + face), Wait(100),
          Screen(ScreenPath("screenshot_dialog_" + face)), Step(ZEditorStep::Kind::Click, 490, 680), Settle(0)})
        options.steps.push_back(step);
    options.screenshot = ScreenPath("screenshot_host_" + face);
    const ZEditorResult r = RunEditorSession(*plugin, options);
    ASSERT_TRUE(std::filesystem::exists(shot)) << shot;
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(DecodesAsPng(shot.string(), width, height, &pixels)) << shot;
    EXPECT_EQ(width, uint32_t(kEditorWidth));
    EXPECT_EQ(height, uint32_t(kEditorHeight));
    // The editor as the host's window showed it afterwards: the same picture, but for the edges of its texts (about
    // 1 % of the pixels: the window's capture draws them again). A blank or garbled file differs nearly everywhere.
    EXPECT_LT(ShareUnlike(pixels, r.screenshot), 0.03) << "pixels unlike the host's window";
    if (const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR"))
        std::filesystem::copy_file(shot, std::filesystem::path(folder) / ("screenshot_saved_" + face + ".png"),
                                   std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(shot);
}

// "GPU acceleration" flips the process's switch (GPU.xml's "Enable" in the user data folder, 2 on, 0 off) for the
// editors opened later, which draw the other way and show the same editor; chosen again it switches back. Which
// drawer draws shows from outside as xrestop shows it: the X server counts the GLX contexts the host's process holds,
// one shared and one for the editor's window while it draws through OpenGL, none while it draws in software. The
// open editor keeps its drawer.
TEST_P(EditorInstancesFormatTest, TheMainMenusGPUEntrySwitchesGPUDrawingOffForTheNextOpeningAndOnAgain)
{
    const std::string path = GetParam() ? Bundle() : kProduct;
    SCOPED_TRACE(path);
    const std::string face = GetParam() ? "vst3" : "vst2";
    const ZString file = CombinePath(GetSystemFolder(kFolderUserData), ZString("GPU.xml"));
    const auto enabled = [&]
    {
        ZXMLNode document(ZString("GPU"));
        ZXMLDocument::LoadFromFile(document, file);
        return document.GetAttributeText(ZXMLKey("Enable"), ZString()).ToUTF8String();
    };
    auto plugin = OpenHostedPlugin(path);
    ZEditorOptions options = Options();
    options.screenshot = ScreenPath("gpu_first_" + face);
    const ZEditorResult opened = RunEditorSession(*plugin, options);
    ASSERT_EQ(opened.glContexts, 2) << "the first opening draws through OpenGL";
    for (const char* expected : {"0", "2"})
    {
        SCOPED_TRACE(expected);
        options.steps = ChooseFromMainMenu(0, kGPURow, std::string("gpu_menu_") + expected + "_" + face);
        options.screenshot.clear();
        const int64_t kept = RunEditorSession(*plugin, options).glContexts;
        EXPECT_EQ(enabled(), expected);
        EXPECT_EQ(kept, std::string(expected) == "0" ? 2 : 0) << "the open editor changed its drawer";
        options.steps.clear();
        options.screenshot = ScreenPath(std::string("gpu_next_") + expected + "_" + face);
        const ZEditorResult next = RunEditorSession(*plugin, options);
        EXPECT_EQ(next.glContexts, std::string(expected) == "0" ? 0 : 2) << "the next opening's drawer";
        EXPECT_LT(ShareUnlike(next.screenshot, opened.screenshot), 0.03) << "the next opening shows another picture";
    }
}

// The open menu runs modally inside the plug-in's call on the host's thread: the session closes it with Escape
// and fails (it used to wait for ever), and the plug-in's editor closes as usual.
TEST_F(EditorInstancesHostTest, StepsThatLeaveTheMainMenuOpenFailTheSessionOnceEscapeHasClosedIt)
{
    auto plugin = OpenHostedPlugin(kProduct);
    ZEditorOptions options = Options();
    options.steps = {Press(kKeyShift), Step(ZEditorStep::Kind::RightClick, 600, 40), Settle(1)};
    try
    {
        RunEditorSession(*plugin, options);
        ADD_FAILURE() << "the session ended without a failure";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage().ToUTF8String(),
                  "A window of the editor was still open after the steps (closed with Escape).");
    }
    // The instance is usable afterwards: its editor opens and closes again.
    options.steps.clear();
    EXPECT_NO_THROW(RunEditorSession(*plugin, options));
}

// The command line's two instances: the steps after --instance 2 go to the second editor, --list prints each
// instance's parameters after the editors closed and --save-state after --instance 2 saves the second's state.
TEST_F(EditorInstancesHostTest, TheCommandLinesSecondInstanceTakesThePasteOfTheFirstsCopiedSettings)
{
    const std::filesystem::path folder = testsupport::Sandbox::Instance().Root() / "instances-command-line";
    std::filesystem::create_directories(folder);
    const std::string first = (folder / "first.state").string(), second = (folder / "second.state").string();
    std::vector<std::string> args = {Bundle(),        "--set",    "Time=0.9", "--set",       "Mode=Direct",
                                     "--set",         "Size=0.2", "--editor", "--instances", "2",
                                     "--editor-time", "0",        "--list"};
    // The rows as the main menu's test above chooses them: Down from no row reaches the first.
    const auto choose = [&](int32_t row)
    {
        for (const char* arg : {"--press", "Shift", "--right-click", "600,40", "--settle", "1", "--move", "100,300"})
            args.push_back(arg);
        for (int32_t i = 0; i <= row; ++i)
            args.insert(args.end(), {"--press", "Down"});
        args.insert(args.end(), {"--press", "Return", "--settle", "0"});
    };
    choose(kCopySettingsRow);
    args.insert(args.end(), {"--instance", "2"});
    choose(kPasteSettingsRow);
    args.insert(args.end(), {"--instance", "1", "--save-state", first, "--instance", "2", "--save-state", second});
    std::ostringstream out, err;
    ASSERT_EQ(RunHostCommand(args, out, err), 0) << err.str();
    const std::string text = out.str();
    const size_t one = text.find("instance 1:\n"), two = text.find("instance 2:\n"), saved = text.find("state saved");
    ASSERT_NE(one, std::string::npos) << text;
    ASSERT_NE(two, std::string::npos) << text;
    ASSERT_NE(saved, std::string::npos) << text;
    // Each instance's list of its public values (before the program parameter a VST 3 host is offered), equal.
    const auto publicList = [&](size_t from, size_t to)
    {
        const std::string list = text.substr(from + 12, to - from - 12);
        return list.substr(0, list.find("  Program = "));
    };
    const std::string firstList = publicList(one, two), secondList = publicList(two, saved);
    EXPECT_NE(firstList.find("Mode = Direct"), std::string::npos) << firstList;
    EXPECT_EQ(firstList, secondList);
    EXPECT_NE(text.find("instance 2: edit perform Time 0.900000"), std::string::npos) << text;
    EXPECT_NE(text.find("state of instance 2 saved to " + second), std::string::npos) << text;
    // The saved states load into fresh instances as the same values.
    std::vector<std::vector<float>> loaded;
    for (const std::string& state : {first, second})
    {
        auto plugin = OpenHostedPlugin(Bundle());
        std::ifstream file(state, std::ios::binary);
        ASSERT_TRUE(plugin->SetState(
            std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>())));
        PlayABlock(*plugin);
        loaded.push_back(PublicValues(*plugin));
    }
    EXPECT_EQ(loaded[0], loaded[1]);
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Formats, EditorInstancesFormatTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Vst3" : "Vst2"; });
}  // namespace editor_instances_test
