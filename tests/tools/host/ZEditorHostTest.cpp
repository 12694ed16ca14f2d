// The product's editor as hosts open it, through its VST 2, VST 3 and AAX entry points in a private Xvfb: a child
// of the host's window at the definition's size, the same picture in every format, nothing left behind after a
// hundred openings, keys it does not use left to the host, a host that destroys its window first, and the audio
// thread rendering beside the openings; the main menu that a right click beside the controls opens, whose
// entries tell the host a new latency and resize the editor through it; F1 over a knob, which opens its help box as
// a window of its own; the host's automation of Time, which the knob shows at the editor's next tick; four knobs
// the host's audio thread automates while the editor is open, shown as when set up front; and a sine the host plays
// through the open editor of the analyser test plug-in, whose analyser shows its peak at the sine's column.
#include "platform/x11/ZX11Connection.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/support/ZGoldenPicture.h"
#include "tests/support/ZX11ServerTest.h"
#include "tests/tools/host/ZEditorStepsTestSupport.h"
#include "tools/host/ZEditorSession.h"
#include "tools/host/ZHostCommand.h"
#include "tools/host/ZHostedPlugin.h"
#include "tools/host/ZRenderSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
const std::string kProduct = AUROVANE_PRODUCT_PLUGIN;

std::string Bundle()
{
    const std::filesystem::path binary(kProduct);
    return (binary.parent_path() / (binary.stem().string() + ".vst3")).string();
}

// The module's three faces: VST 2, VST 3 and AAX (through our AAX host).
std::vector<std::string> Faces() { return {kProduct, Bundle(), "aax:" + kProduct}; }

// The background image at the skin scale of a 96 dpi display: 2048 x 1024 drawn for twice the display scale.
constexpr int32_t kEditorWidth = 1024;
constexpr int32_t kEditorHeight = 512;

int32_t CountDescriptors()
{
    int32_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

using EditorHostTest = editorsteps::EditorSessionTest;

TEST_F(EditorHostTest, TheEditorOpensAsAChildOfTheHostsWindowAtTheDefinitionsSizeInEveryFormat)
{
    const std::string folder = testing::TempDir();
    int32_t shot = 0;
    for (const std::string& path : Faces())
    {
        SCOPED_TRACE(path);
        auto plugin = OpenHostedPlugin(path);
        ZEditorOptions options = Options();
        options.screenshot = folder + "/editor-" + std::to_string(shot++) + ".png";
        // Keys nobody uses go back to the host: a letter and VKEY_PAGEUP (AAX hands the editor no keys; the
        // arrows step the knob that has the focus).
        ZEditorStep key;
        key.kind = ZEditorStep::Kind::Key;
        key.character = 'q';
        options.steps.push_back(key);
        key.character = 0;
        key.virtualKey = 15;
        options.steps.push_back(key);
        const ZEditorResult r = RunEditorSession(*plugin, options);
        EXPECT_EQ(r.reportedWidth, kEditorWidth);
        EXPECT_EQ(r.reportedHeight, kEditorHeight);
        EXPECT_EQ(r.windowWidth, kEditorWidth);
        EXPECT_EQ(r.windowHeight, kEditorHeight);
        EXPECT_EQ(r.childWindows, 1);
        EXPECT_EQ(r.childWindowsAfterClose, 0);
        EXPECT_EQ(r.keysUsed, (std::vector<bool>{false, false}));
        EXPECT_TRUE(r.edits.empty());
        EXPECT_TRUE(std::filesystem::exists(options.screenshot));
        EXPECT_GT(r.residentBeforeKb, 0);
        EXPECT_GT(r.residentOpenKb, 0);
    }
}

namespace
{
// A DAW's window of the editor's size with the plug-in's editor open in it, served for a second.
uint64_t OpenInHostWindow(platform::ZX11Connection& host, ZHostedPlugin& plugin)
{
    platform::ZX11WindowSpec spec;
    spec.widthPx = kEditorWidth;
    spec.heightPx = kEditorHeight;
    spec.toolWindow = false;
    const uint64_t window = host.CreateWindow(spec);
    host.ShowWindow(window, true);
    host.Sync();
    EXPECT_TRUE(plugin.OpenEditor(window));
    for (int32_t round = 0; round < 40; ++round)
        plugin.ServeEditor(10);
    return window;
}

// The editor each face shows in a host's window, after a second of serving it; before it opens, changes applies
// itself to the instance (nothing when null).
std::vector<std::vector<uint32_t>> EditorPictures(const std::string& display,
                                                  const std::function<void(ZHostedPlugin&)>& changes)
{
    platform::ZX11Connection host;
    std::string error;
    EXPECT_TRUE(host.Open(display, error)) << error;
    std::vector<std::vector<uint32_t>> pictures;
    for (const std::string& path : Faces())
    {
        SCOPED_TRACE(path);
        auto plugin = OpenHostedPlugin(path);
        if (changes)
            changes(*plugin);
        const uint64_t window = OpenInHostWindow(host, *plugin);
        std::vector<uint32_t> pixels;
        int32_t w = 0, h = 0;
        EXPECT_TRUE(host.CaptureWindow(window, pixels, w, h));
        plugin->CloseEditor();
        host.DestroyWindow(window);
        host.Sync();
        EXPECT_EQ(w, kEditorWidth);
        EXPECT_EQ(h, kEditorHeight);
        if (w != kEditorWidth || h != kEditorHeight)
            return {};
        pictures.push_back(std::move(pixels));
    }
    return pictures;
}

void ExpectGoldenEditor(const std::vector<uint32_t>& pixels, const char* name)
{
    testsupport::TestPicture picture;
    picture.width = kEditorWidth;
    picture.height = kEditorHeight;
    picture.pixels = pixels;
    testsupport::ExpectGoldenPictureWithin(picture, AUROVANE_HOST_GOLDEN_DIR, name, 8, 0.002);
}
}  // namespace

TEST_F(EditorHostTest, EveryFormatShowsTheSameBackgroundInTheHostsWindow)
{
    const std::vector<std::vector<uint32_t>> pictures = EditorPictures(server_->GetDisplayName(), nullptr);
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the VST 2 and VST 3 editors differ";
    EXPECT_TRUE(pictures[0] == pictures[2]) << "the VST 2 and AAX editors differ";
    // The background, not a blank: the panels are dark, the title row lighter, and they differ.
    const std::vector<uint32_t>& p = pictures[0];
    int32_t distinct = 0;
    uint32_t previous = p[0];
    for (uint32_t pixel : p)
        if (pixel != previous)
        {
            ++distinct;
            previous = pixel;
        }
    EXPECT_GT(distinct, 10000);
    const uint32_t panel = p[size_t(300) * kEditorWidth + 120];
    EXPECT_LT(panel & 0xFF, 0x40u) << std::hex << panel;  // a dark panel of the reverb section
    // The background and every built control with its value text, as the offscreen editor shows them.
    ExpectGoldenEditor(p, "editor_xvfb.png");
}

TEST_F(EditorHostTest, EveryFormatShowsEveryPublicControlAwayFromItsDefaultAsTheHostSetIt)
{
    // Each parameter a third of its range from its default (wrapping at the top), set by the host, which then
    // plays a block (a VST 3 host hands the processor its changes with the audio).
    const std::vector<std::vector<uint32_t>> pictures =
        EditorPictures(server_->GetDisplayName(), editorsteps::MoveEveryParameter);
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the VST 2 and VST 3 editors differ";
    EXPECT_TRUE(pictures[0] == pictures[2]) << "the VST 2 and AAX editors differ";
    const std::vector<std::vector<uint32_t>> defaults = EditorPictures(server_->GetDisplayName(), nullptr);
    ASSERT_EQ(defaults.size(), 3u);
    EXPECT_FALSE(pictures[0] == defaults[0]) << "the editor shows the defaults";
    ExpectGoldenEditor(pictures[0], "editor_xvfb_changed.png");
}

TEST_F(EditorHostTest, OpeningAndClosingAHundredTimesLeavesNoWindowConnectionOrDescriptorBehind)
{
    for (const std::string& path : Faces())
    {
        SCOPED_TRACE(path);
        auto plugin = OpenHostedPlugin(path);
        ZEditorOptions options = Options();
        options.openMs = 0;
        // The first opening loads what stays for the process (images, fonts, the GL library).
        RunEditorSession(*plugin, options);
        const int32_t descriptors = CountDescriptors();
        options.cycles = 100;
        const ZEditorResult r = RunEditorSession(*plugin, options);
        EXPECT_EQ(r.childWindowsAfterClose, 0);
        EXPECT_EQ(CountDescriptors(), descriptors);
    }
}

TEST_F(EditorHostTest, AHostThatDestroysItsWindowBeforeClosingTheEditorLeavesThePluginWorking)
{
    platform::ZX11Connection host;
    std::string error;
    ASSERT_TRUE(host.Open(server_->GetDisplayName(), error)) << error;
    for (const std::string& path : Faces())
    {
        SCOPED_TRACE(path);
        auto plugin = OpenHostedPlugin(path);
        for (int32_t round = 0; round < 3; ++round)
        {
            platform::ZX11WindowSpec spec;
            spec.widthPx = kEditorWidth;
            spec.heightPx = kEditorHeight;
            const uint64_t window = host.CreateWindow(spec);
            host.ShowWindow(window, true);
            host.Sync();
            ASSERT_TRUE(plugin->OpenEditor(window));
            plugin->ServeEditor(20);
            // The editor's window dies with the host's, then the host serves and closes the editor.
            host.DestroyWindow(window);
            host.Sync();
            for (int32_t i = 0; i < 5; ++i)
                plugin->ServeEditor(10);
            plugin->CloseEditor();
        }
        // Still a working plug-in: it renders, and its editor opens again.
        plugin->Start(48000, 256, true);
        std::vector<float> in(256, 0.0f), outL(256), outR(256);
        in[0] = 1.0f;
        float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        plugin->Process(inputs, outputs, 256, {});
        plugin->Stop();
        const ZEditorResult r = RunEditorSession(*plugin, Options());
        EXPECT_EQ(r.childWindows, 1);
    }
}

TEST_F(EditorHostTest, RaceTheAudioThreadRendersWhileTheEditorOpensAndCloses)
{
    // A hundred openings, half in each format, while the host's audio thread renders beside them.
    for (const std::string& path : {kProduct, Bundle()})
    {
        SCOPED_TRACE(path);
        auto plugin = OpenHostedPlugin(path);
        plugin->Start(48000, 128, false);
        std::atomic<bool> stop{false};
        std::atomic<int32_t> blocks{0};
        std::thread audio(
            [&]
            {
                std::vector<float> in(128, 0.0f), outL(128), outR(128);
                float* inputs[2] = {in.data(), in.data()};
                float* outputs[2] = {outL.data(), outR.data()};
                const std::vector<ZHostedMidiEvent> none;
                while (!stop.load())
                {
                    in[0] = blocks.load() % 50 == 0 ? 1.0f : 0.0f;
                    plugin->Process(inputs, outputs, 128, none);
                    blocks.fetch_add(1);
                }
            });
        ZEditorOptions options = Options();
        options.openMs = 0;
        options.cycles = 50;
        const ZEditorResult r = RunEditorSession(*plugin, options);
        // The audio thread went on beside every opening.
        const int32_t before = blocks.load();
        while (blocks.load() < before + 10)
            std::this_thread::yield();
        stop.store(true);
        audio.join();
        plugin->Stop();
        EXPECT_EQ(r.childWindowsAfterClose, 0);
    }
}
// An impulse through the plug-in, offline in blocks of 256: the left output.
std::vector<float> RenderImpulse(ZHostedPlugin& plugin)
{
    plugin.Start(48000, 256, true);
    std::vector<float> in(256, 0.0f), outL(256), outR(256), rendered;
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    for (int32_t block = 0; block < 40; ++block)
    {
        in[0] = block == 0 ? 1.0f : 0.0f;
        plugin.Process(inputs, outputs, 256, {});
        rendered.insert(rendered.end(), outL.begin(), outL.end());
    }
    plugin.Stop();
    return rendered;
}

int32_t ParameterNamed(ZHostedPlugin& plugin, const char* name)
{
    for (int32_t i = 0; i < plugin.GetParameterCount(); ++i)
        if (plugin.GetParameterName(i) == name)
            return i;
    return -1;
}

TEST_F(EditorHostTest, DraggingTheTimeKnobSendsTheHostOneRisingEditAndSoundsAsTheValueSetUpFront)
{
    // The Time knob of the reverb section: (16, 240) on the 2048-pixel background, 192 pixels wide, at half size.
    for (const std::string& path : {kProduct, Bundle()})
    {
        SCOPED_TRACE(path);
        auto plugin = OpenHostedPlugin(path);
        const int32_t time = ParameterNamed(*plugin, "Time");
        ASSERT_GE(time, 0);
        const float before = plugin->GetParameter(time);
        ZEditorOptions options = Options();
        ZEditorStep drag;
        drag.kind = ZEditorStep::Kind::Drag;
        drag.x = 56;
        drag.y = 170;
        drag.dy = -50;
        options.steps.push_back(drag);
        const ZEditorResult r = RunEditorSession(*plugin, options);
        ASSERT_GE(r.edits.size(), 3u);
        EXPECT_EQ(r.edits.front().kind, 'b');
        EXPECT_EQ(r.edits.back().kind, 'e');
        double last = before;
        for (size_t i = 1; i + 1 < r.edits.size(); ++i)
        {
            EXPECT_EQ(r.edits[i].kind, 'p') << i;
            EXPECT_EQ(r.edits[i].index, time);
            EXPECT_GT(r.edits[i].value, last) << i;
            last = r.edits[i].value;
        }
        const float after = plugin->GetParameter(time);
        EXPECT_NEAR(after, last, 1e-6);
        const std::vector<float> edited = RenderImpulse(*plugin);
        auto fresh = OpenHostedPlugin(path);
        fresh->SetParameter(time, after);
        EXPECT_TRUE(RenderImpulse(*fresh) == edited) << "the render after the drag differs";
    }
}

TEST_F(EditorHostTest, DraggingAnXYPadSendsTheHostOneEditOfBothValuesAndSoundsAsTheValuesSetUpFront)
{
    // Pad 1: (576, 256) on the 2048-pixel background, 384 pixels square, at half size: its centre at (384, 224).
    for (const std::string& path : {kProduct, Bundle()})
    {
        SCOPED_TRACE(path);
        auto plugin = OpenHostedPlugin(path);
        const int32_t x = ParameterNamed(*plugin, "Pad 1 -> X");
        const int32_t y = ParameterNamed(*plugin, "Pad 1 -> Y");
        ASSERT_GE(x, 0);
        ASSERT_GE(y, 0);
        double last[2] = {plugin->GetParameter(x), plugin->GetParameter(y)};
        ZEditorOptions options = Options();
        ZEditorStep drag;
        drag.kind = ZEditorStep::Kind::Drag;
        drag.x = 384;
        drag.y = 224;
        drag.dx = 10;  // right and up: both values rise
        drag.dy = -6;
        options.steps.push_back(drag);
        const ZEditorResult r = RunEditorSession(*plugin, options);
        ASSERT_GE(r.edits.size(), 6u);
        // One gesture on each: both begin, then performs, then both end.
        EXPECT_EQ(r.edits[0].kind, 'b');
        EXPECT_EQ(r.edits[1].kind, 'b');
        EXPECT_EQ(r.edits[r.edits.size() - 2].kind, 'e');
        EXPECT_EQ(r.edits.back().kind, 'e');
        int32_t performs[2] = {0, 0};
        for (size_t i = 2; i + 2 < r.edits.size(); ++i)
        {
            const ZHostedPlugin::Edit& edit = r.edits[i];
            EXPECT_EQ(edit.kind, 'p') << i;
            ASSERT_TRUE(edit.index == x || edit.index == y) << i;
            const int32_t which = edit.index == x ? 0 : 1;
            EXPECT_GT(edit.value, last[which]) << i;
            last[which] = edit.value;
            ++performs[which];
        }
        EXPECT_GT(performs[0], 0);
        EXPECT_GT(performs[1], 0);
        EXPECT_LT(last[1], last[0]);  // Y moved less than X
        const float afterX = plugin->GetParameter(x), afterY = plugin->GetParameter(y);
        EXPECT_NEAR(afterX, last[0], 1e-6);
        EXPECT_NEAR(afterY, last[1], 1e-6);
        const std::vector<float> edited = RenderImpulse(*plugin);
        auto fresh = OpenHostedPlugin(path);
        EXPECT_FALSE(RenderImpulse(*fresh) == edited) << "the pad's values do not change the sound";
        fresh = OpenHostedPlugin(path);
        fresh->SetParameter(x, afterX);
        fresh->SetParameter(y, afterY);
        EXPECT_TRUE(RenderImpulse(*fresh) == edited) << "the render after the drag differs";
    }
}

TEST_F(EditorHostTest, AVst3HostsParameterFinderGetsTheParameterOfTheControlUnderThePoint)
{
    // The Time and Density knobs, then the title above the panels, a point outside the editor and the Time knob's
    // value text, which the knob draws itself (the deepest control is the knob).
    auto plugin = OpenHostedPlugin(Bundle());
    const std::vector<std::pair<int32_t, int32_t>> points = {{56, 170}, {48, 288}, {510, 18}, {5000, 40}, {64, 176}};
    ZEditorOptions options = Options();
    for (const auto& [x, y] : points)
    {
        ZEditorStep find;
        find.kind = ZEditorStep::Kind::Find;
        find.x = x;
        find.y = y;
        options.steps.push_back(find);
    }
    const ZEditorResult r = RunEditorSession(*plugin, options);
    const int32_t time = ParameterNamed(*plugin, "Time");
    const int32_t density = ParameterNamed(*plugin, "Density");
    EXPECT_EQ(r.found, (std::vector<int32_t>{time, density, -1, -1, time}));
    EXPECT_TRUE(r.edits.empty());
    // VST 2 has no such question.
    auto vst2 = OpenHostedPlugin(kProduct);
    options.steps.resize(1);
    EXPECT_EQ(RunEditorSession(*vst2, options).found, (std::vector<int32_t>{-2}));
}
}  // namespace

namespace
{
using editorsteps::DecodesAsPng;
using editorsteps::kKeyDown;
using editorsteps::kKeyEscape;
using editorsteps::kKeyF1;
using editorsteps::kKeyReturn;
using editorsteps::kKeyShift;
using editorsteps::Press;
using editorsteps::Screen;
using editorsteps::ScreenPath;
using editorsteps::Settle;
using editorsteps::Sized;
using editorsteps::Step;
using editorsteps::Wait;
}  // namespace

TEST_F(EditorHostTest, ARightClickBesideTheControlsOpensTheMainMenuWhoseOversamplingEntryTellsTheHostTheNewLatency)
{
    for (const std::string& path : {Bundle(), kProduct})
    {
        SCOPED_TRACE(path);
        const std::string face = path == kProduct ? "vst2" : "vst3";
        auto plugin = OpenHostedPlugin(path);
        // Running, as in a DAW's session: the latency follows the processing set-up.
        plugin->Start(48000, 512, false);
        const int32_t before = plugin->GetLatency();
        ZEditorOptions options = Options();
        // Beside the title, where no control takes the click; the menu opens at the pointer.
        // (A Shift press first: the display's first faked key after a keyboard mapping change can be lost.)
        options.steps = {
            Press(kKeyShift), Step(ZEditorStep::Kind::RightClick, 600, 40), Settle(1),
            Wait(100),        Screen(ScreenPath("host_main_menu_" + face)), Step(ZEditorStep::Kind::Move, 620, 50)};
        // Rows: the three toggles, "Oversampling OFF", 2x, 4x, 8x. Five steps down from the first row or from none
        // reach 2x or 4x, either of which brings a latency.
        for (int32_t i = 0; i < 5; ++i)
            options.steps.push_back(Press(kKeyDown));
        options.steps.push_back(Wait(100));
        options.steps.push_back(Screen(ScreenPath("host_main_menu_oversampling_" + face)));
        options.steps.push_back(Press(kKeyReturn));
        options.steps.push_back(Settle(0));
        options.steps.push_back(Screen(ScreenPath("host_main_menu_closed_" + face)));
        const ZEditorResult r = RunEditorSession(*plugin, options);
        ASSERT_EQ(r.topLevelAtScreens.size(), 3u);
        EXPECT_EQ(r.topLevelAtScreens[0], r.topLevelBefore + 1) << "the menu is a window of its own";
        EXPECT_EQ(r.topLevelAtScreens[2], r.topLevelBefore) << "the menu closed";
        int32_t told = -1;
        for (const ZHostedPlugin::Edit& edit : r.edits)
            if (edit.kind == 'l')
                told = int32_t(edit.value);
        EXPECT_NE(told, -1) << "no latency change told";
        EXPECT_NE(told, before);
        EXPECT_EQ(told, plugin->GetLatency());
        plugin->Stop();
    }
}

TEST_F(EditorHostTest, TheMainMenusZoomEntryResizesTheEditorThroughTheHost)
{
    for (const std::string& path : {kProduct, Bundle()})
    {
        SCOPED_TRACE(path);
        auto plugin = OpenHostedPlugin(path);
        ZEditorOptions options = Options();
        // The pointer on the first row; ten steps down (the separator after the oversampling rows is passed
        // over) reach "150%".
        options.steps = {Press(kKeyShift), Step(ZEditorStep::Kind::RightClick, 600, 40), Settle(1),
                         Step(ZEditorStep::Kind::Move, 620, 50)};
        for (int32_t i = 0; i < 10; ++i)
            options.steps.push_back(Press(kKeyDown));
        options.steps.push_back(Press(kKeyReturn));
        // The menu closes with the choice; the resize follows at the editor's next ticks (later on a loaded machine).
        options.steps.push_back(Settle(0));
        options.steps.push_back(Sized(kEditorWidth * 3 / 2, kEditorHeight * 3 / 2));
        // The host's window follows, as a DAW's does: its picture holds the larger editor (as far as the
        // 1280-pixel-wide screen shows it).
        options.screenshot = ScreenPath(std::string("host_zoom_150_") + (path == kProduct ? "vst2" : "vst3"));
        const ZEditorResult r = RunEditorSession(*plugin, options);
        EXPECT_EQ(r.windowWidth, kEditorWidth * 3 / 2);
        EXPECT_EQ(r.windowHeight, kEditorHeight * 3 / 2);
        EXPECT_GT(r.screenshotWidth, kEditorWidth);
        EXPECT_EQ(r.screenshotHeight, kEditorHeight * 3 / 2);
    }
}

TEST_F(EditorHostTest, F1OverTheTimeKnobShowsItsHelpBoxUntilEscapeClosesIt)
{
    for (const std::string& path : {kProduct, Bundle()})
    {
        SCOPED_TRACE(path);
        const std::string face = path == kProduct ? "vst2" : "vst3";
        auto plugin = OpenHostedPlugin(path);
        ZEditorOptions options = Options();
        // The knob's upper half (its value text lies over the lower one); the box is a window of its own.
        const std::string shot = ScreenPath("host_help_box_" + face);
        options.steps = {Press(kKeyShift),  Step(ZEditorStep::Kind::Move, 64, 150),
                         Press(kKeyF1),     Settle(1),
                         Wait(100),         Screen(shot),
                         Press(kKeyEscape), Settle(0),
                         Wait(100)};
        const ZEditorResult r = RunEditorSession(*plugin, options);
        ASSERT_EQ(r.topLevelAtScreens.size(), 1u);
        EXPECT_EQ(r.topLevelAtScreens[0], r.topLevelBefore + 1) << "the help box is a window of its own";
        EXPECT_TRUE(r.edits.empty());
        // The screen file decodes: the display's whole screen, the editor in its corner.
        uint32_t width = 0, height = 0;
        EXPECT_TRUE(DecodesAsPng(shot, width, height)) << shot;
        EXPECT_GT(width, uint32_t(kEditorWidth));
        EXPECT_GT(height, uint32_t(kEditorHeight));
    }
}

TEST_F(EditorHostTest, HostAutomationOfTimeRedrawsTheKnobAtTheEditorsNextTick)
{
    platform::ZX11Connection host;
    std::string error;
    ASSERT_TRUE(host.Open(server_->GetDisplayName(), error)) << error;
    // The Time knob at half the background's size: (16, 240) and 192 pixels there.
    const auto knobPixels = [](const std::vector<uint32_t>& p)
    {
        std::vector<uint32_t> knob;
        for (int32_t y = 120; y < 216; ++y)
            for (int32_t x = 8; x < 104; ++x)
                knob.push_back(p[size_t(y) * kEditorWidth + size_t(x)]);
        return knob;
    };
    for (const std::string& path : {kProduct, Bundle()})
    {
        SCOPED_TRACE(path);
        auto plugin = OpenHostedPlugin(path);
        const int32_t time = ParameterNamed(*plugin, "Time");
        ASSERT_GE(time, 0);
        plugin->Start(48000, 512, false);
        std::vector<float> in[2] = {std::vector<float>(512), std::vector<float>(512)};
        std::vector<float> out[2] = {std::vector<float>(512), std::vector<float>(512)};
        float* ip[2] = {in[0].data(), in[1].data()};
        float* op[2] = {out[0].data(), out[1].data()};
        const uint64_t window = OpenInHostWindow(host, *plugin);
        std::vector<uint32_t> before, after;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(host.CaptureWindow(window, before, w, h));
        ASSERT_EQ(w, kEditorWidth);
        // The host's automation moves Time while audio runs (a VST 3 host hands it over with a block).
        plugin->SetParameter(time, plugin->GetParameter(time) < 0.5f ? 0.9f : 0.1f);
        plugin->Process(ip, op, 512, {});
        // The editor's next tick (40 per second) and the paint it asks for. A loaded machine serves it late, so the
        // host serves until the knob changes (the offscreen editor tests count the ticks: one).
        const auto start = std::chrono::steady_clock::now();
        do
        {
            plugin->ServeEditor(5);
            ASSERT_TRUE(host.CaptureWindow(window, after, w, h));
        } while (knobPixels(before) == knobPixels(after) &&
                 std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
        EXPECT_NE(knobPixels(before), knobPixels(after)) << "the knob still shows the old value";
        plugin->CloseEditor();
        host.DestroyWindow(window);
        host.Sync();
        plugin->Stop();
    }
}

TEST_F(EditorHostTest, TheHostsAutomationOfFourKnobsPlayedWhileTheEditorIsOpenShowsAsTheValuesSetUpFront)
{
    // Time, Density, Size and Damp: the reverb section's knobs, (0, 220) to (512, 690) on the background.
    const auto knobs = [](const ZEditorResult& r)
    {
        std::vector<uint32_t> pixels;
        for (int32_t y = 110; y < 345; ++y)
            for (int32_t x = 0; x < 256; ++x)
                pixels.push_back(r.screenshot[size_t(y) * size_t(r.screenshotWidth) + size_t(x)]);
        return pixels;
    };
    const std::pair<const char*, float> values[] = {{"Time", 0.95f}, {"Density", 0.9f}, {"Size", 1.0f}, {"Damp", 0.1f}};
    // Well after the editor has opened: one second and a half of played audio.
    constexpr int64_t kAt = 72000;
    for (const std::string& path : {kProduct, Bundle()})
    {
        SCOPED_TRACE(path);
        enum class Values
        {
            Defaults,
            Automated,
            SetUpFront
        };
        const auto session = [&](Values how)
        {
            auto plugin = OpenHostedPlugin(path);
            ZEditorOptions options = Options();
            options.play = MakeNoise(2, 48000, 1, 0.5f);
            options.playBlock = 512;
            ZEditorStep played;
            played.kind = ZEditorStep::Kind::Played;
            played.ms = 2000;
            options.steps = {played};
            options.openMs = 100;
            options.screenshot = ScreenPath("editor-automated-" + std::to_string(int32_t(how)));
            for (const auto& [name, value] : values)
            {
                const int32_t index = ParameterNamed(*plugin, name);
                EXPECT_GE(index, 0) << name;
                if (how == Values::Automated)
                    options.automation.push_back({kAt, index, value});
                else if (how == Values::SetUpFront)
                    plugin->SetParameter(index, value);
            }
            return RunEditorSession(*plugin, options);
        };
        const ZEditorResult defaults = session(Values::Defaults);
        const ZEditorResult automated = session(Values::Automated);
        const ZEditorResult upFront = session(Values::SetUpFront);
        EXPECT_EQ(automated.automatedChanges, 4);
        EXPECT_LT(automated.playedAtFirstFrame, kAt) << "the editor opened after the automation";
        ASSERT_EQ(automated.screenshotWidth, kEditorWidth);
        ASSERT_EQ(upFront.screenshotWidth, kEditorWidth);
        ASSERT_EQ(defaults.screenshotWidth, kEditorWidth);
        EXPECT_NE(knobs(automated), knobs(defaults)) << "the knobs still show the defaults";
        EXPECT_EQ(knobs(automated), knobs(upFront)) << "the knobs show other values than the automation's";
    }
}

TEST_F(EditorHostTest, TheCommandLinesAutomationPlaysThroughTheOpenEditorAndNeedsPlay)
{
    std::ostringstream out, err;
    EXPECT_EQ(RunHostCommand({kProduct, "--editor", "--automate", "0:Time=0.9"}, out, err), 1);
    EXPECT_NE(err.str().find("--automate with --editor needs --play"), std::string::npos) << err.str();
    std::ostringstream played, playedErr;
    ASSERT_EQ(RunHostCommand({kProduct, "--editor", "--play", "--noise", "1", "--automate", "0:Time=0.9", "--automate",
                              "2400:Size=0.2", "--played", "100", "--editor-time", "0"},
                             played, playedErr),
              0)
        << playedErr.str();
    EXPECT_NE(played.str().find("blocks while the editor was open, 2 automation points"), std::string::npos)
        << played.str();
    EXPECT_NE(played.str().find(" MiB before the editor opened, "), std::string::npos) << played.str();
}

namespace
{
const std::string kAnalyserPlugin = AUROVANE_ANALYSER_TEST_PLUGIN;

// The analyser's plot in the host's window (the layout's 40,560 by 1968 x 440 at half size, within its frame):
// columns of a logarithmic 20 Hz .. 20 kHz axis, rows of its levels.
constexpr int32_t kPlotLeft = 20, kPlotRight = 1003, kPlotTop = 280, kPlotBottom = 499;

// Per column of the plot, the top row of the curve's blue fill (the editor's own greys have no such blue);
// kPlotBottom where the column has none.
std::vector<int32_t> CurveTops(const ZEditorResult& r)
{
    std::vector<int32_t> tops;
    for (int32_t x = kPlotLeft; x <= kPlotRight; ++x)
    {
        int32_t top = kPlotBottom;
        for (int32_t y = kPlotTop; y < kPlotBottom && top == kPlotBottom; ++y)
        {
            const uint32_t p = r.screenshot[size_t(y) * size_t(r.screenshotWidth) + size_t(x)];
            if (int32_t(p & 0xFFu) > int32_t((p >> 16) & 0xFFu) + 40)
                top = y;
        }
        tops.push_back(top);
    }
    return tops;
}
}  // namespace

TEST_F(EditorHostTest, PlayedThroughWhileTheEditorIsOpenASineShowsItsPeakAtItsColumnOfTheAnalyser)
{
    auto plugin = OpenHostedPlugin(kAnalyserPlugin);
    ZEditorOptions options = Options();
    options.play = MakeSine(plugin->GetInputCount(), 48000, 1000.0 / 48000.0, 0.5f);
    options.playRate = 48000.0;
    options.playBlock = 256;
    options.screenshot = ScreenPath("editor-played-analyser");
    // Half a second of audio played, then the editor's ticks show the spectrum of what they were fed.
    ZEditorStep played;
    played.kind = ZEditorStep::Kind::Played;
    played.ms = 500;
    options.steps.push_back(played);
    options.openMs = 300;
    const ZEditorResult r = RunEditorSession(*plugin, options);
    // The audio thread kept the sound card's pace beside the editor: at least what the steps waited for.
    EXPECT_GE(r.playedFrames, 24000);
    EXPECT_EQ(r.playedFrames, r.playedBlocks * 256);
    ASSERT_EQ(r.screenshotWidth, kEditorWidth);
    ASSERT_EQ(r.screenshotHeight, kEditorHeight);
    const std::vector<int32_t> tops = CurveTops(r);
    const auto highest = std::min_element(tops.begin(), tops.end());
    ASSERT_LT(*highest, kPlotBottom) << "no curve in the plot";
    // 1 kHz sits log10(50) / 3 of the way along the axis.
    const double expected = double(kPlotRight - kPlotLeft) * std::log10(50.0) / 3.0;
    EXPECT_NEAR(double(highest - tops.begin()), expected, 8.0);
    // A peak, not a broad hump: an octave to either side the curve lies far lower.
    const int32_t octave = (kPlotRight - kPlotLeft) / 10;
    const size_t at = size_t(highest - tops.begin());
    EXPECT_GT(tops[at - size_t(octave)] - *highest, 40);
    EXPECT_GT(tops[at + size_t(octave)] - *highest, 40);
}

TEST_F(EditorHostTest, TheCommandLinesPlayRendersTheSineThroughTheOpenEditorAndReportsWhatItPlayed)
{
    std::ostringstream out, err;
    const std::string shot = ScreenPath("editor-played-command-line");
    ASSERT_EQ(RunHostCommand({kAnalyserPlugin, "--editor", "--play", "--sine", "1000", "--length", "1", "--block",
                              "128", "--played", "100", "--editor-time", "0", "--screenshot", shot},
                             out, err),
              0)
        << err.str();
    EXPECT_NE(out.str().find(" Hz in "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(" blocks while the editor was open"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("screenshot " + shot), std::string::npos) << out.str();
}

TEST_F(EditorHostTest, TheHostsAudioThreadPlaysOnWhileTheEditorHoldsItsThreadInAMenu)
{
    auto plugin = OpenHostedPlugin(kAnalyserPlugin);
    ZEditorOptions options = Options();
    options.play = MakeSine(plugin->GetInputCount(), 48000, 1000.0 / 48000.0, 0.5f);
    options.playBlock = 256;
    ZEditorStep played;
    played.kind = ZEditorStep::Kind::Played;
    played.ms = 300;
    // The main menu beside the title (see the main menu's test) runs inside the plug-in's call on the host's
    // thread; the audio thread plays on meanwhile, else the step would fail the session.
    options.steps = {Press(kKeyShift), Step(ZEditorStep::Kind::RightClick, 600, 40), Settle(1),
                     played,           Screen(ScreenPath("editor-played-menu")),     Press(kKeyEscape),
                     Settle(0)};
    const ZEditorResult r = RunEditorSession(*plugin, options);
    ASSERT_EQ(r.topLevelAtScreens.size(), 1u);
    EXPECT_EQ(r.topLevelAtScreens[0], r.topLevelBefore + 1) << "the menu was open";
    EXPECT_GE(r.playedFrames, 300 * 48);
}
