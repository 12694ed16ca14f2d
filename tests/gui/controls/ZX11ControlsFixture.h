#pragma once
// The fixture of the controls in real X11 windows of a private Xvfb server, painted by the built-in style: a
// window built from a description at (60, 60) in the software or the OpenGL drawer, a second connection that
// plays the user (XTest keys and pointer) and another X client, captures of the window to compare and to write
// (AUROVANE_SCREENSHOT_DIR=<folder>). Its tests are skipped, with the reason, when Xvfb cannot start.
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/controls/elements/ZStandardElements.h"
#include "library/gui/draw/gl/ZDrawerOpenGL.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/window/ZGUIConfiguration.h"
#include "library/gui/window/x11/ZX11WindowSystem.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "platform/x11/ZX11Connection.h"
#include "tests/gui/styles/ZStyleSheetSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/support/ZRunTool.h"
#include "tests/support/ZTestPng.h"
#include "tests/support/ZX11ServerTest.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace controls_x11
{
// X's keysyms of the keys the tests press.
constexpr uint32_t kKeysymShift = 0xFFE1;
constexpr uint32_t kKeysymControl = 0xFFE3;
constexpr uint32_t kKeysymLeft = 0xFF51;
constexpr uint32_t kKeysymHome = 0xFF50;
constexpr uint32_t kKeysymEacute = 0xE9;

class X11ControlsTest : public testsupport::X11ServerTest
{
protected:
    void SetUp() override
    {
        if (server_ == nullptr)
            GTEST_SKIP() << "no X server for the control tests: " << reason_;
        ASSERT_TRUE(std::filesystem::exists(texttest::kPinnedRoboto)) << "run scripts/setup";
        texttest::ClearFontFolders();
        texttest::CopyPinnedRoboto(texttest::GlobalFontsFolder());
        ZFont::InitLibrary();
        enableBefore_ = GetGUIConfiguration().enable.load();
        style_ = stylesheet::MakeBuiltInStyle(1.0);
        InstallStandardElements();
    }
    void TearDown() override
    {
        if (server_ == nullptr)
            return;
        Close();
        style_.reset();
        GetGUIConfiguration().enable.store(enableBefore_);
        ZFont::DoneLibrary();
    }
    void OpenSystem(int32_t enable)
    {
        GetGUIConfiguration().enable.store(enable);
        root_ = &ZWindows::Acquire();
        auto system = std::make_unique<ZX11WindowSystem>();
        std::string error;
        ASSERT_TRUE(system->Open(server_->GetDisplayName(), error)) << error;
        system_ = system.get();
        root_->SetWindowSystem(std::move(system));
        std::string hostError;
        ASSERT_TRUE(host_.Open(server_->GetDisplayName(), hostError)) << hostError;
    }
    void Close()
    {
        if (window_ != nullptr)
            window_->GetPaintHook().SetStyle(nullptr);
        window_.reset();
        host_.Close();
        if (root_ != nullptr)
            ZWindows::Release();
        root_ = nullptr;
        system_ = nullptr;
    }
    // The window of the description at (60, 60), shown and painted by the style.
    ZControl& OpenDescribed(const char* text, int32_t widthPx, int32_t heightPx)
    {
        window_ = std::make_unique<ZControl>(nullptr, ZString("window"));
        window_->SetRoot(root_);
        window_->SetBounds(0, 0, widthPx, heightPx);
        ZXMLNode description;
        ZMemoryStream source;
        const std::string copy = text;
        source.AttachMemory(const_cast<char*>(copy.data()), int64_t(copy.size()));
        ZXMLDocument::Load(description, source);
        window_->LoadFromXML(description);
        window_->SetControlType(ZControlType::Window);
        window_->MakeWindow(nullptr, ZString("controls"), ZPoint{60, 60}, widthPx, heightPx, ZNativeWindowOptions{});
        window_->GetPaintHook().SetStyle(style_.get());
        window_->ComputeMinimumSizes();
        window_->Relayout();
        window_->Show();
        EXPECT_TRUE(RunUntilPainted(*window_));
        return *window_;
    }
    bool RunUntil(const std::function<bool()>& done)
    {
        // Generous for a loaded machine: a passing wait ends at once.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            system_->RunOnce(20);
        }
        return true;
    }
    bool RunUntilPainted(ZControl& window) { return RunUntilPaintedSince(window, system_->GetPresentCount()); }
    // Until the window has shown a frame after the present count `before` (taken before the input whose picture is
    // awaited: the frame may come in the same pass that delivers the input).
    bool RunUntilPaintedSince(ZControl& window, int32_t before)
    {
        return RunUntil([&] { return system_->GetPresentCount() > before && !window.HasPendingFlush(); });
    }
    // Serves our connection while the tool runs (it may ask us for the clipboard).
    testsupport::ToolRun RunServing(const std::vector<std::string>& argv, const std::string& input = "/dev/null")
    {
        std::atomic<bool> done{false};
        testsupport::ToolRun run;
        std::thread tool(
            [&]
            {
                run = testsupport::RunTool(argv, input);
                done.store(true);
            });
        RunUntil([&] { return done.load(); });
        tool.join();
        return run;
    }
    ZBitmap Capture(uint64_t id)
    {
        ZDrawerOpenGL::SyncDisplay();
        system_->GetConnection().Sync();
        std::vector<uint32_t> pixels;
        int32_t w = 0, h = 0;
        ZBitmap shot;
        if (!system_->GetConnection().CaptureWindow(id, pixels, w, h))
            return shot;
        shot.SetSize(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                shot.PixelAt(x, y) = pixels[size_t(y) * size_t(w) + size_t(x)] | 0xFF000000u;
        return shot;
    }
    static void SaveShot(const ZBitmap& bitmap, const std::string& name)
    {
        const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR");
        if (folder == nullptr)
            return;
        testsupport::TestPicture picture{bitmap.GetWidth(), bitmap.GetHeight(), {}};
        for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
            for (int32_t x = 0; x < bitmap.GetWidth(); ++x)
                picture.pixels.push_back(bitmap.PixelAt(x, y));
        testsupport::WritePng((std::filesystem::path(folder) / name).string(), picture);
    }
    void Key(uint32_t keysym)
    {
        host_.FakeKey(keysym, true);
        host_.FakeKey(keysym, false);
    }
    void WithKey(uint32_t modifier, uint32_t keysym)
    {
        host_.FakeKey(modifier, true);
        Key(keysym);
        host_.FakeKey(modifier, false);
    }
    // A point of the control in screen coordinates.
    ZPoint ScreenPoint(const ZControl& control, int32_t x, int32_t y)
    {
        int32_t sx = 0, sy = 0;
        host_.GetScreenPosition(window_->GetNativeId(), sx, sy);
        const ZPoint o = control.GetOriginInWindow();
        return ZPoint{sx + o.x + x, sy + o.y + y};
    }

    int32_t enableBefore_ = 2;
    std::unique_ptr<ZTexturedStyle> style_;
    ZWindows* root_ = nullptr;
    ZX11WindowSystem* system_ = nullptr;
    platform::ZX11Connection host_;
    std::unique_ptr<ZControl> window_;
};

inline int32_t CountDiffering(const ZBitmap& a, const ZBitmap& b, int32_t threshold)
{
    int32_t count = 0;
    for (int32_t y = 0; y < std::min(a.GetHeight(), b.GetHeight()); ++y)
        for (int32_t x = 0; x < std::min(a.GetWidth(), b.GetWidth()); ++x)
        {
            const uint32_t p = a.PixelAt(x, y), q = b.PixelAt(x, y);
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int32_t((p >> shift) & 255) - int32_t((q >> shift) & 255)) > threshold)
                {
                    ++count;
                    break;
                }
        }
    return count;
}
}  // namespace controls_x11
