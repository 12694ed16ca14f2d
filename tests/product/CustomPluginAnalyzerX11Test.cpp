// The product's editor with an analyser and a tuner in a real X window of a private Xvfb, fed by audio rendered
// through the plug-in: the capture shows the spectrum and the note (AUROVANE_SCREENSHOT_DIR=<folder> writes it);
// and the main menu's "GPU acceleration", which switches the drawer of the editors opened afterwards and back.
// Skipped, with the reason, when Xvfb cannot start.
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/shell/ZMainMenu.h"
#include "library/gui/window/ZGUIConfiguration.h"
#include "library/gui/window/x11/ZX11WindowSystem.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/product/ZEditorLayoutTestSupport.h"
#include "tests/product/ZProductTestSupport.h"
#include "tests/support/ZTestPng.h"
#include "tests/support/ZX11ServerTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{
class CustomPluginAnalyzerX11Test : public testsupport::X11ServerTest
{
protected:
    void SetUp() override
    {
        if (server_ == nullptr)
            GTEST_SKIP() << "no X server for the editor's analysers: " << reason_;
        texttest::ClearFontFolders();
        texttest::CopyPinnedRoboto(texttest::GlobalFontsFolder());
        root_ = &ZWindows::Acquire();
        auto system = std::make_unique<ZX11WindowSystem>();
        std::string error;
        ASSERT_TRUE(system->Open(server_->GetDisplayName(), error)) << error;
        system_ = system.get();
        root_->SetWindowSystem(std::move(system));
        CustomPlugin::RegisterImages();
        product_ = std::make_unique<producttest::Product>(48000.0);
    }
    void TearDown() override
    {
        if (server_ == nullptr)
            return;
        window_.reset();
        product_.reset();
        ZWindows::Release();
    }

    ZWindows* root_ = nullptr;
    ZX11WindowSystem* system_ = nullptr;
    std::unique_ptr<producttest::Product> product_;
    std::unique_ptr<ZCustomEditorWindow> window_;
};

TEST_F(CustomPluginAnalyzerX11Test, TheEditorShowsAnAnalyserAndATunerFedByARender)
{
    auto layout = editortest::ParseLayout("<p><control type='analyzer' source='1' pos='40,560' size='1968,440'/>"
                                          "<control type='tuner' source='2' pos='1560,380' size='440,140'/></p>");
    window_ = std::make_unique<ZCustomEditorWindow>(*product_->plugin, ZString("Aurovane"));
    window_->BuildGUI(layout.get());
    ASSERT_TRUE(window_->OpenNativeWindow(true));
    window_->ShowContents();
    // A chord of three saws into the input while the window's loop runs: ticks analyse and paint.
    std::vector<float> in(512), out0(512), out1(512);
    int64_t phase = 0;
    const double notes[3] = {220.0, 277.18, 329.63};
    for (int32_t block = 0; block < 300; ++block)
    {
        for (float& x : in)
        {
            double v = 0.0;
            for (double f : notes)
                v += 0.15 * (2.0 * std::fmod(f * double(phase) / 48000.0, 1.0) - 1.0);
            x = float(block < 200 ? v : 0.4 * std::sin(2.0 * std::numbers::pi * 441.0 * double(phase) / 48000.0));
            ++phase;
        }
        float* ip[2] = {in.data(), in.data()};
        float* op[2] = {out0.data(), out1.data()};
        product_->adapter.ProcessAudio(ip, op, 512);
        if (block % 4 == 3)
        {
            product_->plugin->UpdateEditorAnalysis();
            system_->RunOnce(0);
        }
    }
    product_->plugin->UpdateEditorAnalysis();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end && window_->HasPendingFlush())
        system_->RunOnce(20);
    system_->RunOnce(50);
    system_->GetConnection().Sync();
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(system_->GetConnection().CaptureWindow(window_->GetNativeId(), pixels, w, h));
    ASSERT_EQ(w, 1024);
    ASSERT_EQ(h, 512);
    // The curves' blue fill under the saws' partials, in the plot (window pixels 20 .. 1003, 280 .. 499): the
    // editor's own greys have no such blue.
    int32_t blue = 0;
    for (int32_t y = 280; y < 500; ++y)
        for (int32_t x = 20; x < 1004; ++x)
        {
            const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
            blue += int32_t(p & 0xFFu) > int32_t((p >> 16) & 0xFFu) + 40 ? 1 : 0;
        }
    EXPECT_GT(blue, 2000);
    // The level labels show whole: "-100 dB" runs on past the labels' 34-pixel column instead of being cut
    // to "-100 dE" there. Only label text is that light in the plot.
    int32_t beyond = 0;
    for (int32_t y = 280; y < 480; ++y)
        for (int32_t x = 55; x < 62; ++x)
        {
            const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
            beyond += std::min({p & 0xFFu, (p >> 8) & 0xFFu, (p >> 16) & 0xFFu}) > 150u ? 1 : 0;
        }
    EXPECT_GT(beyond, 4);
    if (const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR"))
    {
        testsupport::TestPicture picture{w, h, {}};
        for (uint32_t p : pixels)
            picture.pixels.push_back(p | 0xFF000000u);
        testsupport::WritePng(std::string(folder) + "/editor_analyzer_x11.png", picture);
    }
    window_->CloseNativeWindow();
}

TEST_F(CustomPluginAnalyzerX11Test, TheMainMenusGPUEntrySwitchesTheDrawerOfEditorsOpenedAfterwardsAndBack)
{
    ZGUIConfiguration& configuration = GetGUIConfiguration();
    const int32_t kept = configuration.enable.load();
    configuration.enable.store(1);
    // A new editor of the definition, open: whether its window draws through OpenGL.
    const auto openDrawsWithGL = [&]
    {
        if (window_ != nullptr && window_->HasNativeWindow())
            window_->CloseNativeWindow();
        window_ = std::make_unique<ZCustomEditorWindow>(*product_->plugin, ZString("Aurovane"));
        window_->BuildGUI(nullptr);
        EXPECT_TRUE(window_->OpenNativeWindow(true));
        window_->ShowContents();
        return system_->GetOpenGLDrawer(window_->GetNativeId()) != nullptr;
    };
    if (!openDrawsWithGL())
    {
        window_->CloseNativeWindow();
        configuration.enable.store(kept);
        GTEST_SKIP() << "the display offers no OpenGL";
    }
    ZMainMenu(*window_).Perform(ZMainMenu::kGPU);
    EXPECT_EQ(configuration.enable.load(), 0);
    // The open editor keeps its drawer; the next draws in software, and after the entry again through OpenGL.
    EXPECT_NE(system_->GetOpenGLDrawer(window_->GetNativeId()), nullptr);
    EXPECT_FALSE(openDrawsWithGL());
    ZMainMenu(*window_).Perform(ZMainMenu::kGPU);
    EXPECT_NE(configuration.enable.load(), 0);
    EXPECT_TRUE(openDrawsWithGL());
    window_->CloseNativeWindow();
    configuration.enable.store(kept);
}
}  // namespace
