// The skinned controls' golden scenes painted through the OpenGL drawer into windows of a private Xvfb server
// (Mesa's GLX), with and without a framebuffer object, the server's screenshot compared with the software drawer's
// picture within a stated tolerance. A scene taller than the server's screen is painted in bands, a window each.
// Skipped, with the reason, only when Xvfb or GLX is missing.
#include "tests/gui/controls/skin/ZSkinScenes.h"
#include "tests/gui/draw/gl/ZGLTestSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"

#include <functional>

using namespace skintest;

namespace
{
class ZSkinOpenGLTest : public gl_test::GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(std::filesystem::exists(texttest::kPinnedRoboto)) << texttest::kPinnedRoboto << " is missing";
        texttest::ClearFontFolders();
        texttest::CopyPinnedRoboto(texttest::GlobalFontsFolder());
        ZFont::InitLibrary();
        fonts_ = true;
    }
    void TearDown() override
    {
        GLTest::TearDown();
        if (fonts_)
            ZFont::DoneLibrary();
    }

    bool fonts_ = false;
};

struct SceneCase
{
    const char* name;
    std::function<SkinSheet(SkinImages&)> sheet;
    int32_t threshold;  // largest per-channel difference a pixel may show and still count as equal
    int32_t allowed;  // pixels that may differ by more
    int32_t largest;  // the largest difference any pixel may show
};

// The rows of a band of the software picture.
ZBitmap Band(const ZBitmap& picture, int32_t top, int32_t height)
{
    ZBitmap band;
    band.SetSize(picture.GetWidth(), height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < picture.GetWidth(); ++x)
            band.PixelAt(x, y) = picture.PixelAt(x, top + y) | 0xFF000000u;
    return band;
}

// Where two pictures differ: white beyond the threshold, grey at or below it, black where equal.
ZBitmap DifferenceMap(const ZBitmap& a, const ZBitmap& b, int32_t threshold)
{
    ZBitmap map;
    map.SetSize(a.GetWidth(), a.GetHeight());
    for (int32_t y = 0; y < a.GetHeight(); ++y)
        for (int32_t x = 0; x < a.GetWidth(); ++x)
        {
            int32_t most = 0;
            for (int shift = 0; shift < 24; shift += 8)
                most = std::max(most, std::abs(int32_t((a.PixelAt(x, y) >> shift) & 255) -
                                               int32_t((b.PixelAt(x, y) >> shift) & 255)));
            map.PixelAt(x, y) = most > threshold ? 0xFFFFFFFFu : most > 0 ? 0xFF606060u : 0xFF000000u;
        }
    return map;
}

// Of the scenes' 1 270 784 and 309 760 pixels (measured with Mesa's llvmpipe: 3 124 and 536 beyond the threshold,
// none by more than 19 and 15). The pictures, frames and bars are drawn texel for pixel, equal but for the blend's
// rounding. Beyond it: the knobs' arcs near their ends, where the fan's point on the border sits half a pixel from
// the place its texture coordinate names, so GL's linear filter mixes neighbouring texels of the ring's soft edges;
// the nine slices stretched at 1x, which GL filters over the slices' edges; and the glyphs' edges in colour.
const SceneCase kScenes[] = {
    {"product_knobs", ProductKnobsSheet, 3, 4000, 24},
    {"product_controls", ProductControlsSheet, 3, 700, 24},
};

class ZSkinOpenGLCompare : public ZSkinOpenGLTest, public ::testing::WithParamInterface<SceneCase>
{
};

TEST_P(ZSkinOpenGLCompare, TheSceneMatchesTheSoftwareDrawer)
{
    const SceneCase& scene = GetParam();
    SkinImages images;
    const SkinSheet sheet = scene.sheet(images);
    const ZBitmap software = sheet.PaintBySoftware();
    const ZPoint size = sheet.GetSize();
    // Xvfb's screen is 1280 x 1024.
    const int32_t bands = (size.y + 999) / 1000, bandHeight = (size.y + bands - 1) / bands;
    ASSERT_LE(size.x, 1280);
    for (const bool framebuffer : {true, false})
    {
        const std::string suffix = framebuffer ? "_fbo" : "_direct";
        gl_test::PictureDifference total;
        for (int32_t band = 0; band < bands; ++band)
        {
            const int32_t top = band * bandHeight, height = std::min(bandHeight, size.y - top);
            const uint64_t window = MakeWindow(size.x, height);
            GL_DRAWER_OR_SKIP(drawer, window, framebuffer, size.x, height);
            drawer->BeginFrame(size.x, height);
            sheet.Paint(*drawer, ZPoint{0, -top});
            drawer->EndFrame();
            const ZBitmap shown = Capture(window);
            ASSERT_EQ(shown.GetWidth(), size.x);
            ASSERT_EQ(shown.GetHeight(), height);
            const ZBitmap expected = Band(software, top, height);
            const std::string name = std::string("gl_") + scene.name + "_" + std::to_string(band);
            gl_test::SavePicture(shown, name + suffix + ".png");
            gl_test::SavePicture(expected, name + "_software.png");
            if (std::getenv("AUROVANE_SCREENSHOT_DIR") != nullptr)
                gl_test::SavePicture(DifferenceMap(shown, expected, scene.threshold),
                                     name + suffix + "_difference.png");
            const gl_test::PictureDifference d = gl_test::ComparePictures(shown, expected, scene.threshold);
            total.differing += d.differing;
            total.largest = std::max(total.largest, d.largest);
        }
        EXPECT_LE(total.differing, scene.allowed) << scene.name << suffix << ": largest difference " << total.largest;
        EXPECT_LE(total.largest, scene.largest) << scene.name << suffix;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ZSkinOpenGLCompare, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
