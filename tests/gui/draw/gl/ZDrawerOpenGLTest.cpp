// The OpenGL drawer against the software drawer: the same scene of each operation family drawn by both into a
// window of a private Xvfb server (Mesa's GLX), the server's screenshot compared with the software bitmap within a
// stated tolerance. The tolerances are wide only where the two differ by design: GL smooths lines and filters
// textures bilinearly over pixel edges, the software drawer draws aliased lines and samples its own way.
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/gl/ZOpenGLTexture.h"
#include "tests/gui/draw/gl/ZGLTestSupport.h"

#include <cmath>
#include <functional>
#include <numbers>

using namespace gl_test;

namespace gl_drawer_test
{
constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 220;
constexpr ZColor kBackground(0xFF203040u);

// A test image: colour gradients with a transparent corner and a semi-transparent band.
ZBitmap& Picture()
{
    static ZBitmap picture = []
    {
        ZBitmap b(32, 32);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x)
            {
                uint32_t alpha = 255;
                if (x + y < 8)
                    alpha = 0;
                else if (y >= 24)
                    alpha = 128;
                b.PixelAt(x, y) = alpha << 24 | uint32_t(x * 8) << 16 | uint32_t(y * 8) << 8 | uint32_t(255 - x * 4);
            }
        return b;
    }();
    return picture;
}

// A 4 x 4 tile of two colours in quarters.
ZBitmap& Tile()
{
    static ZBitmap tile = []
    {
        ZBitmap b(4, 4);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                b.PixelAt(x, y) = (x < 2) == (y < 2) ? 0xFFE0C020u : 0xFF2060E0u;
        return b;
    }();
    return tile;
}

// Glyphs for the text seam: each character a 7 x 9 mask whose pattern follows its code, 8 pixels apart.
class ZTestGlyphLayout final : public ZGlyphLayout
{
public:
    ZTestGlyphLayout()
    {
        for (int32_t c = 0; c < 128; ++c)
        {
            masks_[size_t(c)].SetSize(7, 9);
            for (int32_t y = 0; y < 9; ++y)
                for (int32_t x = 0; x < 7; ++x)
                {
                    const bool frame = x == 0 || x == 6 || y == 0 || y == 8;
                    const bool bit = ((c >> ((x + y) % 7)) & 1) != 0;
                    masks_[size_t(c)].CoverageAt(x, y) = frame ? 255 : bit ? 160 : 0;
                }
        }
    }
    bool HasSelectedFace() const override { return true; }
    void LayOutGlyphs(const ZRect& rect, const ZString& text, ZTextFlags, ZGlyphSink& sink) const override
    {
        int32_t x = rect.left;
        for (int32_t i = 0; i < text.Length(); ++i)
        {
            const char16_t c = text[i];
            if (c != u' ')
                sink.OnGlyph(masks_[size_t(c & 127)], x, rect.top);
            x += 8;
        }
    }

private:
    std::array<ZAlphaMask, 128> masks_;
};

ZArray<ZPointF> Wave(double left, double right, double middle, double amplitude, double step)
{
    ZArray<ZPointF> points;
    for (double x = left; x <= right; x += step)
        points.Add(ZPointF{x, middle + amplitude * std::sin((x - left) / 9.0)});
    return points;
}

void Background(ZDrawer& d) { d.FillRectangle(ZRect{0, 0, kWidth - 1, kHeight - 1}, kBackground, ZBlendMode::Copy); }

void DrawBlits(ZDrawer& d)
{
    Background(d);
    const ZBitmap& p = Picture();
    d.BitBltByValue(ZRect{4, 4, 40, 40}, p, ZPoint{0, 0}, 255, ZBlendMode::AlphaBlend);
    d.BitBltByValue(ZRect{44, 4, 80, 40}, p, ZPoint{0, 0}, 128, ZBlendMode::AlphaBlend);
    d.BitBltByValue(ZRect{84, 4, 120, 40}, p, ZPoint{8, 8}, 255, ZBlendMode::AlphaBlend);
    d.PatBlt(ZRect{124, 4, 158, 38}, Tile(), ZRect{0, 0, 3, 3}, 255, ZBlendMode::AlphaBlend);
    d.PatBlt(ZRect{162, 4, 200, 38}, p, ZRect{8, 8, 23, 23}, 255, ZBlendMode::AlphaBlend);
    d.StretchBlt(ZRect{4, 50, 67, 113}, p, ZRect{0, 0, 31, 31}, 255, ZBlendMode::AlphaBlend);
    d.StretchBlt(ZRect{72, 50, 87, 65}, p, ZRect{0, 0, 31, 31}, 255, ZBlendMode::AlphaBlend);
    d.StretchBltF(ZRectF{72.4, 70.6, 103.4, 101.6}, p, ZRect{8, 8, 23, 23}, 200, ZBlendMode::AlphaBlend);
    d.StretchBltH(ZRect{108, 50, 170, 81}, p, ZRect{0, 0, 31, 15}, 255, ZBlendMode::AlphaBlend);
    d.StretchBltV(ZRect{176, 44, 207, 110}, p, ZRect{0, 0, 15, 31}, 255, ZBlendMode::AlphaBlend);
    d.RotatedBlt(ZRect{110, 90, 141, 121}, p, ZRect{0, 0, 31, 31}, 0.5f, 255, ZBlendMode::AlphaBlend);
    d.StretchBltArc(ZRect{150, 116, 197, 155}, p, ZRect{0, 0, 31, 31}, 0.0, 4.0, 255, ZBlendMode::AlphaBlend);
    d.StretchBlt(ZRect{4, 118, 67, 155}, Tile(), ZRect{0, 0, 3, 3}, 255, ZBlendMode::Add);
    // A no-smoothing image enlarged: nearest texels in GL.
    static ZBitmap blocky = []
    {
        ZBitmap b(4, 4);
        for (int32_t i = 0; i < 16; ++i)
            b.PixelAt(i % 4, i / 4) = 0xFF000000u | uint32_t(i * 16) << 16 | uint32_t(255 - i * 16);
        b.SetFlags(static_cast<uint8_t>(b.GetFlags() | ZBitmapBase::kNearestFilter));
        return b;
    }();
    d.StretchBlt(ZRect{220, 4, 259, 43}, blocky, ZRect{0, 0, 3, 3}, 255, ZBlendMode::AlphaBlend);
}

void DrawMasksAndText(ZDrawer& d)
{
    Background(d);
    ZAlphaMask disc;
    disc.SetSize(41, 41);
    disc.Fill(0);
    disc.FillDisc(20, 20, 20, 255);
    d.AlphaMaskByValue(ZRect{4, 4, 44, 44}, disc, ZPoint{0, 0}, ZColor(0xFFF0A030u), ZBlendMode::AlphaBlend);
    d.AlphaMaskByValue(ZRect{50, 4, 70, 44}, disc, ZPoint{20, 0}, ZColor(0x8030F0A0u), ZBlendMode::AlphaBlend);
    static const ZTestGlyphLayout font;
    d.AlignedTextOut(font, ZRect{4, 60, 230, 80}, ZString("Aurovane 1.0 reverb"), ZTextFlags::None, ZColor(0xFFFFFFFFu),
                     ZBlendMode::AlphaBlend);
    d.AlignedTextOut(font, ZRect{4, 90, 230, 110}, ZString("Hall Plate Room"), ZTextFlags::None, ZColor(0xA0FFD040u),
                     ZBlendMode::AlphaBlend);
}

void DrawLines(ZDrawer& d)
{
    Background(d);
    const ZPen pen{ZColor(0xFFFFFFFFu), 1, ZBlendMode::AlphaBlend};
    d.Line(ZPoint{4, 4}, ZPoint{100, 4}, pen);
    d.Line(ZPoint{4, 8}, ZPoint{4, 60}, pen);
    d.LineF(ZPointF{10, 10}, ZPointF{100, 50}, ZPen{ZColor(0xFF40FF40u), 1, ZBlendMode::AlphaBlend});
    d.LineTo(ZPoint{110, 10}, pen);
    d.LineTo(ZPoint{150, 10}, pen);
    d.LineTo(ZPoint{150, 40}, pen);
    d.LineTo(ZPoint{120, 50}, pen);
    d.EndLineTo();
    d.Rectangle(ZRect{160, 4, 230, 40}, ZColor(0xFFF0C040u), ZBlendMode::AlphaBlend);
    d.RoundRectangle(ZRect{160, 50, 230, 90}, 8, ZColor(0xFF40C0F0u), ZBlendMode::AlphaBlend);
    d.Circle(ZPoint{40, 100}, 25, ZColor(0xFFFF8080u), ZBlendMode::AlphaBlend);
    ZArray<ZPoint> zigzag;
    for (int32_t i = 0; i < 8; ++i)
        zigzag.Add(ZPoint{80 + i * 10, i % 2 == 0 ? 70 : 110});
    d.PolyLine(zigzag, pen, ZPoint{0, 0});
    d.PolyLineF(Wave(80, 230, 135, 12, 2), ZPen{ZColor(0xFFFFE060u), 1, ZBlendMode::AlphaBlend}, ZPoint{0, 0});
    d.RoundRectangle(ZRect{240, 4, 315, 90}, 20, ZColor(0xFFC0C0C0u), ZBlendMode::AlphaBlend);
    d.PolyLineF(Wave(10, 310, 190, 10, 3), ZPen{ZColor(0xFF80FF80u), 1, ZBlendMode::AlphaBlend}, ZPoint{0, 0});
}

void DrawFills(ZDrawer& d)
{
    Background(d);
    d.FillRectangle(ZRect{4, 4, 50, 40}, ZColor(0xFFE04040u), ZBlendMode::AlphaBlend);
    d.FillRectangle(ZRect{30, 20, 80, 60}, ZColor(0x8040E040u), ZBlendMode::AlphaBlend);
    d.FillRectangleGradient(ZRect{90, 4, 170, 30}, ZColor(0xFFFF0000u), ZColor(0xFF0000FFu),
                            ZGradientDirection::LeftToRight, ZBlendMode::AlphaBlend);
    d.FillRectangleGradient(ZRect{90, 34, 170, 60}, ZColor(0xFFFFFFFFu), ZColor(0xFF000000u), ZGradientDirection(0),
                            ZBlendMode::AlphaBlend);
    d.FillRoundRectangle(ZRect{176, 4, 236, 60}, 10, ZColor(0xFF40A0F0u), ZBlendMode::AlphaBlend);
    d.FillCircle(ZPoint{30, 100}, 20, ZColor(0xFFF0D040u), ZBlendMode::AlphaBlend);
    // Radii above the mask cache: a triangle strip and a polygon with a fading rim.
    d.FillCircle(ZPoint{150, 290}, 100, ZColor(0xFF80F080u), ZBlendMode::AlphaBlend);
    d.FillRoundRectangle(ZRect{176, 140, 316, 216}, 70, ZColor(0xFFD06060u), ZBlendMode::AlphaBlend);
    d.FillRoundRectangle(ZRect{240, 64, 316, 130}, 0, ZColor(0xFF6060D0u), ZBlendMode::AlphaBlend);
    d.FillTriangle(ZPoint{60, 80}, ZPoint{110, 90}, ZPoint{70, 150}, ZColor(0xFFF080F0u), ZBlendMode::AlphaBlend);
    ZArray<ZPoint> hexagon;
    for (int32_t i = 0; i < 6; ++i)
    {
        const double a = i * std::numbers::pi / 3;
        hexagon.Add(ZPoint{int32_t(std::lrint(200 + 25 * std::cos(a))), int32_t(std::lrint(110 + 25 * std::sin(a)))});
    }
    d.FillPolygon(hexagon, ZColor(0xC0C0C0FFu), ZBlendMode::AlphaBlend, ZPoint{0, 0});
}

void DrawGraphs(ZDrawer& d)
{
    Background(d);
    ZArray<ZPointF> curve = Wave(4, 230, 40, 20, 1);
    ZSolidColorSource fill(ZColor(0xA04080F0u), ZColor(0xA04080F0u));
    d.PaintHorizontalGraph(curve, 75, fill, ZBlendMode::AlphaBlend, ZPoint{0, 0});
    ZArray<ZPointF> upper = Wave(4, 230, 110, 15, 2);
    ZArray<ZPointF> lower = Wave(4, 230, 135, 8, 2);
    d.PaintHorizontalIntervalGraph(upper, lower, ZColor(0xC0F0A040u), ZBlendMode::AlphaBlend, ZPoint{0, 0});
    d.PaintHorizontalPolyLine(curve, ZPen{ZColor(0xFFFFFFFFu), 1, ZBlendMode::AlphaBlend}, ZPoint{0, 0});
    ZArray<ZPointF> steep = Wave(4, 310, 185, 25, 1);
    d.PaintHorizontalGraph(steep, 215, fill, ZBlendMode::AlphaBlend, ZPoint{0, 0});
    d.PaintHorizontalPolyLine(steep, ZPen{ZColor(0xFFFFFFFFu), 1, ZBlendMode::AlphaBlend}, ZPoint{0, 0});
}

void DrawBlendsAndClip(ZDrawer& d)
{
    Background(d);
    d.FillRectangle(ZRect{4, 4, 100, 60}, ZColor(0xFF808080u), ZBlendMode::AlphaBlend);
    d.FillRectangle(ZRect{20, 20, 60, 100}, ZColor(0xFF402010u), ZBlendMode::Add);
    d.FillRectangle(ZRect{70, 20, 110, 100}, ZColor(0xFF80C0FFu), ZBlendMode::Modulate);
    d.FillRectangle(ZRect{120, 20, 160, 100}, ZColor(0x40FF0000u), ZBlendMode::Copy);
    const ZRect clip = d.GetClipRect();
    d.SetClipRect(ZRect{170, 10, 200, 60});
    d.FillCircle(ZPoint{190, 40}, 30, ZColor(0xFFFFFFFFu), ZBlendMode::AlphaBlend);
    d.SetClipRect(ZRect{0, 0, -1, -1});
    d.FillRectangle(ZRect{0, 0, kWidth - 1, kHeight - 1}, ZColor(0xFFFF00FFu), ZBlendMode::AlphaBlend);
    d.SetClipRect(clip);
    d.SetPixel(ZPoint{230, 150}, ZColor(0xFFFFFFFFu));
}

// What the software drawer makes of a drawing, opaque, for the comparison with the GL window's screenshot.
ZBitmap DrawnBySoftware(const std::function<void(ZDrawer&)>& draw)
{
    ZBitmap expected(kWidth, kHeight);
    expected.Fill(ZColor(0xFF000000u));
    ZDrawerToZBitmap software(expected);
    draw(software);
    expected.SetAlphaAll(255);
    return expected;
}

struct SceneCase
{
    const char* name;
    std::function<void(ZDrawer&)> draw;
    int32_t threshold;  // largest per-channel difference a pixel may show and still count as equal
    int32_t allowed;  // pixels that may differ by more
};

// Of the 70 400 pixels of a scene (measured with Mesa's llvmpipe: blits 522, lines 160, fills 368, graphs 580
// pixels beyond the threshold; masks, text, blends and clipping none beyond 2).
const SceneCase kScenes[] = {
    // Bilinear filtering at the images' edges, and the rotated blit, which the software drawer cuts to its
    // destination rectangle while GL turns the whole quad.
    {"blits", DrawBlits, 40, 800},
    // Masks and glyphs are drawn texel for pixel: exact but for rounding.
    {"masks_text", DrawMasksAndText, 3, 0},
    // Smoothed against aliased lines: some line pixels differ.
    {"lines", DrawLines, 48, 250},
    // Edges of triangles and polygons (GL covers pixel centres, the software filler its own spans), the large
    // shapes' fading rims, and the gradients' rounding.
    {"fills", DrawFills, 40, 550},
    // The curves' edge pixels.
    {"graphs", DrawGraphs, 48, 850},
    {"blends_clip", DrawBlendsAndClip, 3, 0},
};

class DrawerOpenGLCompare : public GLTest, public ::testing::WithParamInterface<SceneCase>
{
};

TEST_P(DrawerOpenGLCompare, TheSceneMatchesTheSoftwareDrawer)
{
    const SceneCase& scene = GetParam();
    for (const bool framebuffer : {true, false})
    {
        const uint64_t window = MakeWindow(kWidth, kHeight);
        GL_DRAWER_OR_SKIP(drawer, window, framebuffer, kWidth, kHeight);
        EXPECT_EQ(drawer->HasFramebuffer(), framebuffer);
        drawer->BeginFrame(kWidth, kHeight);
        scene.draw(*drawer);
        drawer->EndFrame();
        const ZBitmap shown = Capture(window);
        ASSERT_EQ(shown.GetWidth(), kWidth);

        const ZBitmap expected = DrawnBySoftware(scene.draw);

        const std::string suffix = framebuffer ? "_fbo" : "_direct";
        SavePicture(shown, std::string("gl_") + scene.name + suffix + ".png");
        SavePicture(expected, std::string("gl_") + scene.name + "_software.png");
        const PictureDifference d = ComparePictures(shown, expected, scene.threshold);
        EXPECT_LE(d.differing, scene.allowed) << scene.name << suffix << ": largest difference " << d.largest;

        // The drawer's own read-back shows the same frame.
        ZBitmap readBack;
        drawer->GetScreenShot(readBack);
        ASSERT_EQ(readBack.GetWidth(), kWidth);
        EXPECT_EQ(ComparePictures(readBack, shown, 0).differing, 0) << scene.name << suffix;
    }
}

// Degenerate calls: what the software drawer makes of each, the GL drawer makes too (a reversed rectangle is
// put in order, two points are one segment, three points one triangle; an arc of no angle and a pixel outside the
// clip draw nothing).
struct DegenerateCase
{
    const char* name;
    std::function<void(ZDrawer&)> draw;
    int32_t threshold;
    int32_t allowed;
};

const DegenerateCase kDegenerateCases[] = {
    {"reversed_gradient",
     [](ZDrawer& d)
     {
         d.FillRectangleGradient(ZRect{200, 150, 40, 30}, ZColor(0xFFFF0000u), ZColor(0xFF0000FFu),
                                 ZGradientDirection::TopToBottom, ZBlendMode::AlphaBlend);
     },
     6, 0},  // the colour steps round differently by up to 4
    {"two_point_polyline",
     [](ZDrawer& d)
     {
         ZArray<ZPoint> points;
         points.Add(ZPoint{20, 30});
         points.Add(ZPoint{200, 30});
         d.PolyLine(points, ZPen{ZColor(0xFFFFFFFFu), 1, ZBlendMode::AlphaBlend}, ZPoint{0, 0});
         ZArray<ZPointF> pointsF;
         pointsF.Add(ZPointF{20, 80});
         pointsF.Add(ZPointF{200, 80});
         d.PolyLineF(pointsF, ZPen{ZColor(0xFFFFFFFFu), 1, ZBlendMode::AlphaBlend}, ZPoint{0, 0});
     },
     48, 20},
    {"three_point_polygon",
     [](ZDrawer& d)
     {
         ZArray<ZPoint> points;
         points.Add(ZPoint{30, 20});
         points.Add(ZPoint{250, 40});
         points.Add(ZPoint{100, 180});
         d.FillPolygon(points, ZColor(0xFF40C080u), ZBlendMode::AlphaBlend, ZPoint{0, 0});
         ZArray<ZPointF> pointsF;
         pointsF.Add(ZPointF{200.5, 120});
         pointsF.Add(ZPointF{300, 200.5});
         pointsF.Add(ZPointF{180, 210});
         d.FillPolygonF(pointsF, ZColor(0xFFC08040u), ZBlendMode::AlphaBlend, ZPoint{0, 0});
     },
     40, 200},
    {"arc_of_no_angle",
     [](ZDrawer& d) {
         d.StretchBltArc(ZRect{40, 40, 140, 140}, Picture(), ZRect{0, 0, 31, 31}, 1.0, 1.0, 255,
                         ZBlendMode::AlphaBlend);
     },
     3, 0},
    {"pixel_outside_the_clip",
     [](ZDrawer& d)
     {
         const ZRect clip = d.GetClipRect();
         d.SetClipRect(ZRect{0, 0, 50, 50});
         d.SetPixel(ZPoint{100, 100}, ZColor(0xFFFFFFFFu));
         d.SetPixel(ZPoint{51, 10}, ZColor(0xFFFFFFFFu));
         d.SetPixel(ZPoint{10, 10}, ZColor(0xFFFFFFFFu));  // inside: drawn by both
         d.SetClipRect(clip);
     },
     3, 0},
};

class DrawerOpenGLDegenerate : public GLTest, public ::testing::WithParamInterface<DegenerateCase>
{
};

TEST_P(DrawerOpenGLDegenerate, DrawsWhatTheSoftwareDrawerDraws)
{
    const DegenerateCase& c = GetParam();
    const uint64_t window = MakeWindow(kWidth, kHeight);
    GL_DRAWER_OR_SKIP(drawer, window, true, kWidth, kHeight);
    drawer->BeginFrame(kWidth, kHeight);
    Background(*drawer);
    c.draw(*drawer);
    drawer->EndFrame();
    const ZBitmap shown = Capture(window);
    ASSERT_EQ(shown.GetWidth(), kWidth);

    const ZBitmap expected = DrawnBySoftware(
        [&](ZDrawer& d)
        {
            Background(d);
            c.draw(d);
        });
    SavePicture(shown, std::string("gl_degenerate_") + c.name + ".png");
    SavePicture(expected, std::string("gl_degenerate_") + c.name + "_software.png");
    const PictureDifference d = ComparePictures(shown, expected, c.threshold);
    EXPECT_LE(d.differing, c.allowed) << c.name << ": largest difference " << d.largest;
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawerOpenGLDegenerate, ::testing::ValuesIn(kDegenerateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The software drawer's lines are one pixel wide whatever the pen; GL strokes the pen's width: about width - 1
// solid pixels across, with a fading pixel on each side.
TEST_F(GLTest, AWidePenStrokesItsWidth)
{
    const uint64_t window = MakeWindow(120, 60);
    GL_DRAWER_OR_SKIP(drawer, window, true, 120, 60);
    drawer->BeginFrame(120, 60);
    drawer->FillRectangle(ZRect{0, 0, 119, 59}, ZColor(0xFF000000u), ZBlendMode::Copy);
    ZArray<ZPointF> flat;
    for (int32_t x = 10; x <= 50; x += 5)
        flat.Add(ZPointF{double(x), 20});
    const ZPen pen{ZColor(0xFFFFFFFFu), 5, ZBlendMode::AlphaBlend};
    drawer->PolyLineF(flat, pen, ZPoint{0, 0});
    ZArray<ZPointF> columns;
    for (int32_t x = 60; x <= 110; ++x)
        columns.Add(ZPointF{double(x), 40});
    drawer->PaintHorizontalPolyLine(columns, pen, ZPoint{0, 0});
    drawer->EndFrame();
    const ZBitmap shown = Capture(window);
    SavePicture(shown, "gl_wide_pen.png");
    for (const int32_t x : {30, 85})
    {
        const int32_t centre = x == 30 ? 20 : 40;
        int32_t solid = 0, touched = 0;
        for (int32_t y = centre - 6; y <= centre + 6; ++y)
        {
            const uint32_t green = (shown.PixelAt(x, y) >> 8) & 255;
            solid += green >= 250 ? 1 : 0;
            touched += green >= 8 ? 1 : 0;
        }
        EXPECT_GE(solid, 4) << "column " << x;
        EXPECT_LE(solid, 5) << "column " << x;
        EXPECT_GE(touched, 5) << "column " << x;
        EXPECT_LE(touched, 7) << "column " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Families, DrawerOpenGLCompare, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace gl_drawer_test
