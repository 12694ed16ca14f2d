// The built-in style's control types painted by the OpenGL drawer in a real X11 window of a private Xvfb server,
// compared with the software drawer's golden picture (tests/gui/styles/golden/zstyle_1x.png) within a tolerance:
// GL smooths edges and text where the software drawer is exact. AUROVANE_SCREENSHOT_DIR=<folder> writes the GL
// picture to look at. Skipped, with the reason, without Xvfb or GLX.
#include "library/gui/draw/gl/ZDrawerOpenGL.h"
#include "library/gui/runtime/ZGUIConfiguration.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/runtime/ZX11WindowSystem.h"
#include "platform/x11/ZX11Connection.h"
#include "tests/gui/styles/ZStyleSheetSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/support/ZTestPng.h"
#include "tests/support/ZX11ServerTest.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace
{
// The first rows of the sheet (frames, buttons, check boxes, trackers, knobs): the top of the golden picture.
const std::vector<stylesheet::SheetRow>& TopRows()
{
    static const std::vector<stylesheet::SheetRow> rows(stylesheet::Rows().begin(), stylesheet::Rows().begin() + 20);
    return rows;
}

class ZSheetWindow : public ZControl
{
public:
    explicit ZSheetWindow(ZTexturedStyle& style) : ZControl(nullptr, ZString("sheet")), style_(&style) {}
    void Paint(ZDrawer& drawer, const ZRect&) const override { stylesheet::DrawSheetOn(*style_, drawer, TopRows()); }

private:
    ZTexturedStyle* style_;
};

class X11StyleSheetTest : public testsupport::X11ServerTest
{
protected:
    void SetUp() override
    {
        if (server_ == nullptr)
            GTEST_SKIP() << "no X server for the style sheet: " << reason_;
        texttest::ClearFontFolders();
        texttest::CopyPinnedRoboto(texttest::GlobalFontsFolder());
        ZFont::InitLibrary();
        enableBefore_ = GetGUIConfiguration().enable.load();
        style_ = stylesheet::MakeBuiltInStyle(1.0);
    }
    void TearDown() override
    {
        if (server_ == nullptr)
            return;
        if (window_ != nullptr)
            window_->GetPaintHook().SetStyle(nullptr);
        window_.reset();
        if (root_ != nullptr)
            ZWindows::Release();
        style_.reset();
        GetGUIConfiguration().enable.store(enableBefore_);
        ZFont::DoneLibrary();
    }

    int32_t enableBefore_ = 2;
    std::unique_ptr<ZTexturedStyle> style_;
    ZWindows* root_ = nullptr;
    ZX11WindowSystem* system_ = nullptr;
    std::unique_ptr<ZControl> window_;
};

TEST_F(X11StyleSheetTest, TheOpenGLDrawerPaintsTheControlTypesAsTheSoftwareGoldenWithinATolerance)
{
    testsupport::TestPicture golden;
    ASSERT_TRUE(testsupport::ReadPng(AUROVANE_SOURCE_ROOT "/tests/gui/styles/golden/zstyle_1x.png", golden));
    const ZPoint size = stylesheet::GeometryOf(*style_, TopRows()).size;
    ASSERT_LE(size.y, golden.height);

    GetGUIConfiguration().enable.store(1);
    root_ = &ZWindows::Acquire();
    auto system = std::make_unique<ZX11WindowSystem>();
    std::string error;
    ASSERT_TRUE(system->Open(server_->GetDisplayName(), error)) << error;
    system_ = system.get();
    root_->SetWindowSystem(std::move(system));
    window_ = std::make_unique<ZSheetWindow>(*style_);
    window_->SetRoot(root_);
    window_->SetBounds(0, 0, size.x, size.y);
    window_->SetControlType(ZControlType::Window);
    window_->MakeWindow(nullptr, ZString("sheet"), ZPoint{10, 10}, size.x, size.y, ZNativeWindowOptions{});
    window_->GetPaintHook().SetStyle(style_.get());
    window_->Show();
    const int32_t before = system_->GetPresentCount();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((system_->GetPresentCount() <= before || window_->HasPendingFlush()) &&
           std::chrono::steady_clock::now() < end)
        system_->RunOnce(20);
    if (system_->GetOpenGLDrawer(window_->GetNativeId()) == nullptr)
        GTEST_SKIP() << "no GLX on this server: " << system_->GetLastGPUWarning().ToUTF8String();

    ZDrawerOpenGL::SyncDisplay();
    system_->GetConnection().Sync();
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(system_->GetConnection().CaptureWindow(window_->GetNativeId(), pixels, w, h));
    ASSERT_EQ(w, size.x);
    ASSERT_EQ(h, size.y);
    if (const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR"))
    {
        testsupport::TestPicture shot{w, h, pixels};
        for (uint32_t& p : shot.pixels)
            p |= 0xFF000000u;
        testsupport::WritePng((std::filesystem::path(folder) / "style-sheet-opengl.png").string(), shot);
    }
    // Pixels whose channels differ by more than 48 from the golden's: the smoothed edges and texts only.
    int32_t differing = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
            const uint32_t q = golden.pixels[size_t(y) * size_t(golden.width) + size_t(x)];
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int32_t((p >> shift) & 255) - int32_t((q >> shift) & 255)) > 48)
                {
                    ++differing;
                    break;
                }
        }
    EXPECT_LT(differing, w * h / 25) << differing << " of " << w * h;
}
}  // namespace
