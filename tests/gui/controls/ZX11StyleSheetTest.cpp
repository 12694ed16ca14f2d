// The built-in style's control types painted by the OpenGL drawer in a real X11 window of a private Xvfb server,
// compared with the software drawer's golden picture (tests/gui/styles/golden/zstyle_1x.png) within a tolerance:
// GL smooths edges and text where the software drawer is exact. AUROVANE_SCREENSHOT_DIR=<folder> writes the GL
// picture to look at. Skipped, with the reason, without Xvfb or GLX.
#include "library/gui/draw/gl/ZDrawerOpenGL.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/window/ZGUIConfiguration.h"
#include "tests/gui/runtime/ZX11WindowTestSupport.h"
#include "tests/gui/styles/ZStyleSheetSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/support/ZTestPng.h"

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

class X11StyleSheetTest : public gui_test::X11WindowTest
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
        GetGUIConfiguration().enable.store(1);  // the OpenGL drawer
        gui_test::X11WindowTest::SetUp();
        style_ = stylesheet::MakeBuiltInStyle(1.0);
    }
    void TearDown() override
    {
        if (server_ == nullptr)
            return;
        gui_test::X11WindowTest::TearDown();
        style_.reset();
        GetGUIConfiguration().enable.store(enableBefore_);
        ZFont::DoneLibrary();
    }

    int32_t enableBefore_ = 2;
    std::unique_ptr<ZTexturedStyle> style_;
};

TEST_F(X11StyleSheetTest, TheOpenGLDrawerPaintsTheControlTypesAsTheSoftwareGoldenWithinATolerance)
{
    testsupport::TestPicture golden;
    ASSERT_TRUE(testsupport::ReadPng(AUROVANE_SOURCE_ROOT "/tests/gui/styles/golden/zstyle_1x.png", golden));
    const ZPoint size = stylesheet::GeometryOf(*style_, TopRows()).size;
    ASSERT_LE(size.y, golden.height);

    windows_.push_back(std::make_unique<ZSheetWindow>(*style_));
    ZControl& window = *windows_.back();
    window.SetRoot(root_);
    window.SetBounds(0, 0, size.x, size.y);
    window.SetControlType(ZControlType::Window);
    window.MakeWindow(nullptr, ZString("sheet"), ZPoint{10, 10}, size.x, size.y, ZNativeWindowOptions{});
    window.GetPaintHook().SetStyle(style_.get());
    window.Show();
    ASSERT_TRUE(RunUntilPainted(window));
    if (system_->GetOpenGLDrawer(window.GetNativeId()) == nullptr)
        GTEST_SKIP() << "no GLX on this server: " << system_->GetLastGPUWarning().ToUTF8String();

    ZDrawerOpenGL::SyncDisplay();
    system_->GetConnection().Sync();
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(system_->GetConnection().CaptureWindow(window.GetNativeId(), pixels, w, h));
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
