// Windows of a private Xvfb server drawn through OpenGL as GPU.xml's Enable says: 1 with a framebuffer object,
// 2 without, 0 in software; a GL start that fails falls back to the software drawer with one warning, and the
// window shows the same picture. Skipped, with the reason, only when Xvfb cannot start or has no GLX.
#include "library/gui/draw/gl/ZDrawerOpenGL.h"
#include "library/gui/window/ZGUIConfiguration.h"
#include "library/gui/window/x11/ZX11WindowSystem.h"
#include "platform/x11/ZX11Connection.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"
#include "tests/support/ZTestPng.h"
#include "tests/support/ZX11ServerTest.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace gui_test;

namespace gl_window_test
{
// A panel with the shapes an editor paints: a frame, a rounded face, a knob and a curve.
class ZShapesPanel final : public ZControl
{
public:
    ZShapesPanel(ZControl* parent, ZColor accent) : ZControl(parent, ZString("panel")), accent_(accent) {}
    void Paint(ZDrawer& drawer, const ZRect&) const override
    {
        const int32_t w = GetWidth(), h = GetHeight();
        drawer.FillRectangle(ZRect{0, 0, w - 1, h - 1}, ZColor(0xFF282C34u), ZBlendMode::Copy);
        drawer.FillRoundRectangle(ZRect{4, 4, w - 5, h - 5}, 6, ZColor(0xFF3A404Cu), ZBlendMode::AlphaBlend);
        drawer.FillCircle(ZPoint{w / 2, h / 2}, std::min(w, h) / 4, accent_, ZBlendMode::AlphaBlend);
        drawer.Rectangle(ZRect{0, 0, w - 1, h - 1}, ZColor(0xFF808890u), ZBlendMode::AlphaBlend);
    }

private:
    ZColor accent_;
};

constexpr int32_t kWindowWidth = 200;
constexpr int32_t kWindowHeight = 100;

// A window system whose GL start always fails, as on a machine without usable GLX.
class ZNoGLWindowSystem final : public ZX11WindowSystem
{
protected:
    bool InitializeOpenGL(uint64_t id, ZDrawerOpenGL& drawer) override
    {
        return drawer.Initialize(":no-such-display", id);
    }
};

class X11OpenGLWindowTest : public testsupport::X11ServerTest
{
protected:
    void SetUp() override
    {
        if (server_ == nullptr)
            GTEST_SKIP() << "no X server for the OpenGL window tests: " << reason_;
        enableBefore_ = GetGUIConfiguration().enable.load();
    }
    void TearDown() override
    {
        Close();
        if (server_ != nullptr)
            GetGUIConfiguration().enable.store(enableBefore_);
    }
    void Open(std::unique_ptr<ZX11WindowSystem> system, int32_t enable)
    {
        root_ = &ZWindows::Acquire();
        std::string error;
        ASSERT_TRUE(system->Open(server_->GetDisplayName(), error)) << error;
        system_ = system.get();
        root_->SetWindowSystem(std::move(system));
        GetGUIConfiguration().enable.store(enable);
    }
    void Close()
    {
        windows_.clear();
        if (root_ != nullptr)
            ZWindows::Release();
        root_ = nullptr;
        system_ = nullptr;
    }
    ZControl& MakeWindow()
    {
        windows_.push_back(std::make_unique<ZControl>(nullptr, ZString("window")));
        ZControl& window = *windows_.back();
        window.SetRoot(root_);
        window.SetBounds(0, 0, kWindowWidth, kWindowHeight);
        left_ = new ZShapesPanel(&window, ZColor(0xFFE0A040u));
        left_->SetBounds(0, 0, 100, 100);
        auto* right = new ZShapesPanel(&window, ZColor(0xFF40A0E0u));
        right->SetBounds(100, 0, 100, 100);
        return window;
    }
    bool RunUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            system_->RunOnce(50);
        }
        return true;
    }
    bool RunUntilPainted(ZControl& window)
    {
        const int32_t before = system_->GetPresentCount();
        return RunUntil([&] { return system_->GetPresentCount() > before && !window.HasPendingFlush(); });
    }
    // Opens the window, lets it paint, and returns what the server shows.
    ZBitmap ShowAndCapture(ZControl& window, uint64_t& id)
    {
        id = system_->CreateWindowFor(window, ZNativeWindowOptions{});
        system_->ShowNativeWindow(id, true);
        EXPECT_TRUE(RunUntilPainted(window));
        return Capture(id);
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
    // The software drawer's picture of the same window.
    ZBitmap SoftwarePicture()
    {
        Open(std::make_unique<ZX11WindowSystem>(), 0);
        ZControl& window = MakeWindow();
        uint64_t id = 0;
        ZBitmap shot = ShowAndCapture(window, id);
        EXPECT_EQ(system_->GetOpenGLDrawer(id), nullptr);
        Close();
        return shot;
    }

    int32_t enableBefore_ = 2;
    ZWindows* root_ = nullptr;
    ZX11WindowSystem* system_ = nullptr;
    std::vector<std::unique_ptr<ZControl>> windows_;
    ZControl* left_ = nullptr;
};

// Pixels whose largest channel difference is above the threshold.
int32_t CountDiffering(const ZBitmap& a, const ZBitmap& b, int32_t threshold)
{
    int32_t count = 0;
    for (int32_t y = 0; y < a.GetHeight(); ++y)
        for (int32_t x = 0; x < a.GetWidth(); ++x)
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

void SaveShot(const ZBitmap& bitmap, const std::string& name)
{
    const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR");
    if (folder == nullptr)
        return;
    testsupport::TestPicture picture{bitmap.GetWidth(), bitmap.GetHeight(), {}};
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x)
            picture.pixels.push_back(bitmap.PixelAt(x, y));
    testsupport::WritePng((std::filesystem::path(folder) / name).string(), testsupport::ScalePicture(picture, 2));
}

// The outlines are smoothed GL lines against the software drawer's exact ones: their pixels (about 600 in this
// window) may differ by up to 48 per channel; everything else within rounding.
constexpr int32_t kChannelTolerance = 48;
constexpr int32_t kDifferingAllowed = 40;

struct EnableCase
{
    int32_t enable;
    bool framebuffer;
};

class X11OpenGLEnable : public X11OpenGLWindowTest, public ::testing::WithParamInterface<EnableCase>
{
};

TEST_P(X11OpenGLEnable, TheWindowDrawsThroughOpenGLAndShowsTheSoftwarePicture)
{
    const ZBitmap expected = SoftwarePicture();
    ASSERT_EQ(expected.GetWidth(), kWindowWidth);
    Open(std::make_unique<ZX11WindowSystem>(), GetParam().enable);
    ZControl& window = MakeWindow();
    uint64_t id = 0;
    const ZBitmap shown = ShowAndCapture(window, id);
    ZDrawerOpenGL* gl = system_->GetOpenGLDrawer(id);
    if (gl == nullptr && system_->GetLastGPUWarning().Find(ZString("has no GLX")) >= 0)
        GTEST_SKIP() << "no GLX on the X server";
    ASSERT_NE(gl, nullptr) << system_->GetLastGPUWarning().ToUTF8String();
    EXPECT_EQ(system_->GetGPUWarningCount(), 0);
    EXPECT_EQ(gl->HasFramebuffer(), GetParam().framebuffer);
    EXPECT_TRUE(gl->FiltersStretchedBlits());
    // Drawn through OpenGL, the window never needs the software back buffer (2 MB at 1024 x 512).
    ASSERT_NE(system_->GetBackBuffer(id), nullptr);
    EXPECT_EQ(system_->GetBackBuffer(id)->GetPixels(), nullptr);
    SaveShot(shown, "gl_window_enable" + std::to_string(GetParam().enable) + ".png");
    SaveShot(expected, "gl_window_software.png");
    EXPECT_LE(CountDiffering(shown, expected, kChannelTolerance), kDifferingAllowed);

    // A partial repaint (one panel) keeps the whole picture: the framebuffer holds the rest, or every control is
    // painted again.
    left_->Invalidate();
    ASSERT_TRUE(RunUntilPainted(window));
    EXPECT_LE(CountDiffering(Capture(id), expected, kChannelTolerance), kDifferingAllowed);

    // A larger window gets a new framebuffer (or none) and one whole repaint: the panels are all there again.
    system_->SetNativeBounds(id, 0, 0, kWindowWidth + 40, kWindowHeight + 20);
    system_->GetConnection().Sync();
    // The size reaches the window procedure at once here, not whenever the server's notice is read.
    ZNativeEvent resize;
    resize.kind = ZNativeEventKind::Resize;
    resize.windowId = id;
    resize.width = kWindowWidth + 40;
    resize.height = kWindowHeight + 20;
    system_->DispatchNativeEvent(resize);
    ASSERT_EQ(window.GetWidth(), kWindowWidth + 40);
    ASSERT_TRUE(RunUntilPainted(window));
    const ZBitmap resized = Capture(id);
    ASSERT_EQ(resized.GetWidth(), kWindowWidth + 40);
    ZBitmap panels(kWindowWidth, kWindowHeight);
    for (int32_t y = 0; y < kWindowHeight; ++y)
        for (int32_t x = 0; x < kWindowWidth; ++x)
            panels.PixelAt(x, y) = resized.PixelAt(x, y);
    SaveShot(resized, "gl_window_resized_enable" + std::to_string(GetParam().enable) + ".png");
    EXPECT_LE(CountDiffering(panels, expected, kChannelTolerance), kDifferingAllowed);
}

INSTANTIATE_TEST_SUITE_P(Enable, X11OpenGLEnable, ::testing::Values(EnableCase{1, true}, EnableCase{2, false}),
                         [](const auto& info) { return "Enable" + std::to_string(info.param.enable); });

TEST_F(X11OpenGLWindowTest, AFailingStartFallsBackToSoftwareWithOneWarning)
{
    const ZBitmap expected = SoftwarePicture();
    Open(std::make_unique<ZNoGLWindowSystem>(), 1);
    ZControl& first = MakeWindow();
    uint64_t id = 0;
    const ZBitmap shown = ShowAndCapture(first, id);
    EXPECT_EQ(system_->GetOpenGLDrawer(id), nullptr);
    EXPECT_EQ(GetGUIConfiguration().enable.load(), 0);
    ASSERT_EQ(system_->GetGPUWarningCount(), 1);
    const std::string warning = system_->GetLastGPUWarning().ToUTF8String();
    EXPECT_EQ(warning.rfind("Sorry, your system is out of GPU resources.", 0), 0u) << warning;
    EXPECT_NE(warning.find("\n\nInformation: Error opening OpenGL library. "), std::string::npos) << warning;
    // The user sees the same editor.
    EXPECT_EQ(CountDiffering(shown, expected, 0), 0);

    // Later windows draw in software from the start, without another warning.
    ZControl& second = MakeWindow();
    uint64_t secondId = 0;
    ShowAndCapture(second, secondId);
    EXPECT_EQ(system_->GetOpenGLDrawer(secondId), nullptr);
    EXPECT_EQ(system_->GetGPUWarningCount(), 1);
}
}  // namespace gl_window_test
