// Small pictures of each operation family, compared pixel for pixel with the PNGs in tests/gui/draw/golden, which
// a reviewer can look at. AUROVANE_UPDATE_GOLDEN=1 rewrites them from the current drawer instead.

#include "tests/support/ZGoldenPicture.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "tests/gui/draw/ZDrawTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace drawtest;

namespace
{
// Each test paints one small bitmap through ZDrawerToZBitmap and hands it to CompareWithGolden
// under its own file name, so a change of any drawn pixel shows up in that test. The drawer writes
// straight into the bitmap it was built on, which is why the finished picture is read from the
// bitmap and not from the drawer. Order matters inside a test: later calls blend over earlier
// ones, and clip and line state stay in the drawer between calls. The tests share no bitmap or
// drawer, so they can run alone or in another order. Rectangles include their right and bottom
// edges, so {2, 2, 13, 13} is 12 pixels wide.
constexpr int32_t kScale = 4;

void CompareWithGolden(const ZBitmap& bitmap, const char* name)
{
    // Width, height and pixels travel together so that the picture's size is known as well as its
    // colours. AUROVANE_GOLDEN_DIR is a macro the build has to define; the name is a file name
    // within that directory.
    testsupport::ExpectGoldenPicture({bitmap.GetWidth(), bitmap.GetHeight(), Pixels(bitmap)}, kScale,
                                     AUROVANE_GOLDEN_DIR, name);
}

// A ramp of hues left to right, darker towards the bottom: a background every mode shows up on.
void PaintBackground(ZDrawerToZBitmap& drawer, const ZRect& rect)
{
    // Copy replaces whatever the cell held, so the ramp does not depend on the fill beneath it. It
    // has to come first: run after the darkening pass, it would wipe that pass out.
    drawer.FillRectangleGradient(rect, ZColor(0xFF2040A0u), ZColor(0xFFE0A030u), ZGradientDirection::LeftToRight,
                                 ZBlendMode::Copy);
    // Both colours are black and only their alpha differs, from 0 at the top to 0xA0 at the
    // bottom. The top row therefore keeps the pure hue, and the bottom row still shows some of it.
    drawer.FillRectangleGradient(rect, ZColor(0x00000000u), ZColor(0xA0000000u), ZGradientDirection::TopToBottom,
                                 ZBlendMode::AlphaBlend);
}

TEST(ZGoldenPictureTest, BlendModes)
{
    // Six columns of 26 cells: each cell the background with a disc drawn through a mask in one mode.
    ZBitmap target(6 * 18, 5 * 18);
    // This colour remains visible only in the gaps between the cells, because PaintBackground
    // covers each cell completely.
    target.Fill(ZColor(0xFF202020u));
    ZDrawerToZBitmap drawer(target);
    ZAlphaMask disc;
    disc.SetSize(16, 16);
    // Clearing the mask first makes everything outside the disc 0, so the corners of a cell show
    // the untouched background next to the blended disc.
    disc.Fill(0);
    disc.FillDisc(8, 8, 7, 255);
    // The range follows the numeric values of ZBlendMode. Renumbering the modes moves cells around
    // in the picture, and a mode numbered above 26 is not drawn until this bound, and if need be
    // the bitmap's height, grows with it.
    for (int mode = 1; mode <= 26; ++mode)
    {
        // Cells are 16 pixels wide on a pitch of 18, which leaves one pixel free on each side.
        // Mode 8 has index 7, so column 1 and row 1, and starts at (19, 19). Mode 26 has index 25,
        // so column 1 and row 4, and ends at row 88 of 90.
        const int32_t x = ((mode - 1) % 6) * 18 + 1, y = ((mode - 1) / 6) * 18 + 1;
        const ZRect cell{x, y, x + 15, y + 15};
        PaintBackground(drawer, cell);
        // The colour's alpha is 0xE0 and not 0xFF, so the picture also records how each mode
        // treats a source that is not quite opaque.
        drawer.AlphaMaskByValue(cell, disc, ZPoint{0, 0}, ZColor(0xE0F06040u), static_cast<ZBlendMode>(mode));
    }
    CompareWithGolden(target, "blend_modes.png");
}

TEST(ZGoldenPictureTest, Lines)
{
    ZBitmap target(64, 64);
    target.Fill(ZColor(0xFF101828u));
    ZDrawerToZBitmap drawer(target);
    const ZPen integerPen{ZColor(0xFFFFE080u), 1, ZBlendMode::AlphaBlend};
    const ZPen floatPen{ZColor(0xFF80E0FFu), 1, ZBlendMode::AlphaBlend};
    // Twelve steps of 15 degrees cover half a turn, which gives flat, steep, vertical and diagonal
    // lines, both rising to the right and to the left.
    for (int i = 0; i < 12; ++i)
    {
        const double angle = i * std::numbers::pi / 12;
        // The cast drops the fraction, so the fan is not symmetric: at i = 3 the end is (25, 6), 9
        // columns right of the centre, while at i = 9 it is (6, 6), 10 columns left. Rounding
        // instead would move pixels in the golden picture.
        const ZPoint end{int32_t(16 + 14 * std::cos(angle)), int32_t(16 - 14 * std::sin(angle))};
        drawer.Line(ZPoint{16, 16}, end, integerPen);
        // The same angles from a fractional centre, with ends that keep their fractions, so every
        // end lies off the pixel grid in at least one direction.
        drawer.LineF(ZPointF{47.5, 16.25}, ZPointF{47.5 + 14.3 * std::cos(angle), 16.25 - 14.3 * std::sin(angle)},
                     floatPen);
    }
    // A connected curve of fractional points, and an integer polyline clipped at the picture's edge.
    for (int i = 0; i <= 40; ++i)
        drawer.LineToF(ZPointF{2 + i * 1.5, 48 + 10 * std::sin(i * 0.3)},
                       ZPen{ZColor(0xFF60FF90u), 1, ZBlendMode::AlphaBlend});
    // Without this the first LineTo below would continue the path instead of only moving the pen
    // to its start.
    drawer.EndLineTo();
    // Four points give three segments, since the first call only moves. The first and last points
    // lie outside the 64 columns, at -10 and 80, so the outer two segments are cut at the left and
    // right edges.
    for (const ZPoint& p : {ZPoint{-10, 62}, ZPoint{20, 36}, ZPoint{40, 60}, ZPoint{80, 30}})
        drawer.LineTo(p, ZPen{ZColor(0xC0FF6060u), 1, ZBlendMode::AlphaBlend});
    CompareWithGolden(target, "lines.png");
}

TEST(ZGoldenPictureTest, Shapes)
{
    ZBitmap target(64, 64);
    target.Fill(ZColor(0xFF181818u));
    ZDrawerToZBitmap drawer(target);
    drawer.FillRectangleGradient(ZRect{2, 2, 61, 13}, ZColor(0xFF3060F0u), ZColor(0xFFF04060u),
                                 ZGradientDirection::LeftToRight, ZBlendMode::AlphaBlend);
    // The end colour is white with alpha 0, not black, so only the opacity changes down the bar
    // and its colour does not turn grey on the way.
    drawer.FillRectangleGradient(ZRect{2, 16, 13, 61}, ZColor(0xFFFFFFFFu), ZColor(0x00FFFFFFu),
                                 ZGradientDirection::TopToBottom, ZBlendMode::AlphaBlend);
    drawer.FillRectangle(ZRect{18, 18, 40, 30}, ZColor(0x8040FF40u), ZBlendMode::AlphaBlend);
    // Overlaps the green rectangle in columns 30 to 40 and rows 24 to 30. Both have alpha 0x80, so
    // swapping the two calls changes the colour there.
    drawer.FillRectangle(ZRect{30, 24, 52, 36}, ZColor(0x80FF4040u), ZBlendMode::AlphaBlend);
    // One pixel larger on each side than the area the two translucent rectangles span, so the
    // outline touches neither.
    drawer.Rectangle(ZRect{17, 17, 53, 37}, ZColor(0xFFFFFFFFu), ZBlendMode::AlphaBlend);
    const int32_t radii[] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i)
    {
        // Each shape is 7 pixels wide on a pitch of 8. Radius 3 is the largest that still leaves a
        // middle column, as 3 + 1 + 3 = 7; the 13 pixel wide shape after the loop does the same
        // with radius 6.
        const int32_t x = 17 + i * 8;
        drawer.RoundRectangle(ZRect{x, 41, x + 6, 61}, radii[i], ZColor(0xFFFFD060u), ZBlendMode::AlphaBlend);
    }
    drawer.RoundRectangle(ZRect{49, 41, 61, 61}, 6, ZColor(0xFFFFD060u), ZBlendMode::AlphaBlend);
    CompareWithGolden(target, "shapes.png");
}

TEST(ZGoldenPictureTest, Blits)
{
    // A source picture: a red and white checker with a blue frame and a green corner.
    ZBitmap picture(12, 12);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x)
            picture.PixelAt(x, y) = ((x / 3 + y / 3) % 2) ? 0xFFFFFFFFu : 0xFFE03030u;
    ZDrawerToZBitmap pictureDrawer(picture);
    pictureDrawer.Rectangle(ZRect{0, 0, 11, 11}, ZColor(0xFF3050FFu), ZBlendMode::Copy);
    // The green patch sits inside the frame at one corner only. The checker and frame look the
    // same after half a turn, so this patch is what reveals a picture drawn upside down.
    pictureDrawer.FillRectangle(ZRect{1, 1, 3, 3}, ZColor(0xFF30C040u), ZBlendMode::Copy);

    ZBitmap target(96, 64);
    target.Fill(ZColor(0xFF202830u));
    ZDrawerToZBitmap drawer(target);
    ZRect one{2, 2, 13, 13};
    drawer.BitBlt(one, picture, ZPoint{0, 0}, 255, ZBlendMode::AlphaBlend);
    // The area is 30 by 12 and the source part 6 by 6, so exactly five by two tiles fit and none
    // is cut.
    drawer.PatBlt(ZRect{16, 2, 45, 13}, picture, ZRect{0, 0, 5, 5}, 255, ZBlendMode::AlphaBlend);
    // 12 by 12 pixels are stretched to 46 by 28. Neither factor is whole (about 3.83 and 2.33), so
    // the result depends on how positions between source pixels are treated.
    drawer.StretchBlt(ZRect{48, 2, 93, 29}, picture, ZRect{0, 0, 11, 11}, 255, ZBlendMode::AlphaBlend);
    drawer.StretchBltH(ZRect{2, 16, 45, 29}, picture, ZRect{0, 0, 11, 5}, 200, ZBlendMode::AlphaBlend);
    // The turns are 22.5, 45 and 67.5 degrees, given in radians. None is a quarter turn, so no
    // copy lines up with the pixel grid.
    for (int i = 0; i < 3; ++i)
        drawer.RotatedBlt(ZRect{2 + i * 16, 33, 15 + i * 16, 46}, picture, ZRect{0, 0, 11, 11},
                          float((i + 1) * std::numbers::pi / 8), 255, ZBlendMode::AlphaBlend);
    // A knob's value ring: the picture shown between the start angle and the value's angle.
    drawer.StretchBltArc(ZRect{50, 33, 77, 60}, picture, ZRect{0, 0, 11, 11}, std::numbers::pi / 4,
                         1.3 * std::numbers::pi, 255, ZBlendMode::AlphaBlend);
    drawer.StretchBltV(ZRect{80, 33, 93, 60}, picture, ZRect{0, 0, 5, 11}, 255, ZBlendMode::AlphaBlend);
    CompareWithGolden(target, "blits.png");
}

TEST(ZGoldenPictureTest, RoundedShapes)
{
    ZBitmap target(96, 64);
    target.Fill(ZColor(0xFF181C24u));
    ZDrawerToZBitmap drawer(target);
    PaintBackground(drawer, ZRect{0, 32, 95, 63});
    // Filled rounded rectangles of growing radii, each with its outline drawn after it.
    const int32_t radii[] = {0, 2, 4, 7, 12};
    // The last radius, 12, is more than half the 16 pixel width, so this picture also fixes what
    // happens when the corners do not fit.
    for (int i = 0; i < 5; ++i)
    {
        const ZRect rect{2 + i * 19, 2, 17 + i * 19, 27};
        drawer.FillRoundRectangle(rect, radii[i], ZColor(0xFF3A7BD5u), ZBlendMode::AlphaBlend);
        // Fill and outline share one rectangle, so the outline must come second or the opaque fill
        // would cover it.
        drawer.RoundRectangle(rect, radii[i], ZColor(0xFFE8F0FFu), ZBlendMode::AlphaBlend);
    }
    // Translucent and difference-mode fills over the hue ramp, and a pill.
    drawer.FillRoundRectangle(ZRect{4, 36, 40, 60}, 8, ZColor(0x90FFFFFFu), ZBlendMode::AlphaBlend);
    // Starts on top of the translucent shape, in columns 30 to 40, and runs on over the bare ramp,
    // so one fill meets both backgrounds.
    drawer.FillRoundRectangle(ZRect{30, 40, 66, 58}, 6, ZColor(0xFFFFFFFFu), ZBlendMode::Difference);
    drawer.FillRoundRectangle(ZRect{70, 40, 92, 52}, 100, ZColor(0xFFF0C040u), ZBlendMode::AlphaBlend);
    drawer.RoundRectangle(ZRect{69, 39, 93, 53}, 100, ZColor(0xFF202020u), ZBlendMode::AlphaBlend);
    CompareWithGolden(target, "rounded_shapes.png");
}

TEST(ZGoldenPictureTest, Circles)
{
    ZBitmap target(96, 64);
    target.Fill(ZColor(0xFF181C24u));
    ZDrawerToZBitmap drawer(target);
    // A knob: disc, rim and a value ring; rings of radii 1 to 5; a disc cut by the clip; one far arc.
    drawer.FillCircle(ZPoint{20, 20}, 16, ZColor(0xFF2E3440u), ZBlendMode::AlphaBlend);
    drawer.Circle(ZPoint{20, 20}, 16, ZColor(0xFF88C0D0u), ZBlendMode::AlphaBlend);
    drawer.FillCircle(ZPoint{20, 20}, 10, ZColor(0xFF4C566Au), ZBlendMode::AlphaBlend);
    drawer.Circle(ZPoint{20, 20}, 12, ZColor(0xC0EBCB8Bu), ZBlendMode::AlphaBlend);
    // The centres move apart by 6, 8, 10 and 12 as the radii grow, which keeps two free columns
    // between neighbours: radius 4 at 70 ends at 74, and radius 5 at 82 starts at 77.
    const int32_t ringX[] = {46, 52, 60, 70, 82};
    for (int32_t r = 1; r <= 5; ++r)
        drawer.Circle(ZPoint{ringX[r - 1], 8}, r, ZColor(0xFFFFFFFFu), ZBlendMode::AlphaBlend);
    for (int32_t r = 1; r <= 4; ++r)
        drawer.FillCircle(ZPoint{46 + (r - 1) * 12, 24}, r + 1, ZColor(0xFFA3BE8Cu), ZBlendMode::AlphaBlend);
    // The first disc reaches past the right and bottom edges of this clip and the second past the
    // left and top, so all four sides cut something.
    drawer.SetClipRect(ZRect{44, 34, 70, 60});
    drawer.FillCircle(ZPoint{60, 50}, 14, ZColor(0xB0BF616Au), ZBlendMode::AlphaBlend);
    drawer.FillCircle(ZPoint{52, 42}, 10, ZColor(0xB05E81ACu), ZBlendMode::AlphaBlend);
    // The clip stays set until it is replaced. Left in place, it would hide both shapes that
    // follow, which lie wholly outside it.
    drawer.SetClipRect(ZRect{0, 0, 95, 63});
    // The circle's rightmost point is -900 + 990 = 90, so only a nearly straight arc crosses the
    // picture, from about column 89 at the top to column 90 at row 48.
    drawer.Circle(ZPoint{-900, 48}, 990, ZColor(0xFFD08770u), ZBlendMode::AlphaBlend);
    drawer.FillCircle(ZPoint{20, 52}, 8, ZColor(0xFFFFFFFFu), ZBlendMode::Invert);
    CompareWithGolden(target, "circles.png");
}

TEST(ZGoldenPictureTest, Polygons)
{
    ZBitmap target(96, 64);
    target.Fill(ZColor(0xFF181C24u));
    ZDrawerToZBitmap drawer(target);
    ZArray<ZPoint> star;
    // The edges cross each other, and the outline runs round the middle twice. An even-odd fill
    // leaves the middle empty and a non-zero fill paints it, so the picture pins down the rule.
    for (const ZPoint& p : {ZPoint{15, 1}, ZPoint{22, 23}, ZPoint{4, 9}, ZPoint{26, 9}, ZPoint{8, 23}})
        star.Add(p);
    drawer.FillPolygon(star, ZColor(0xFFEBCB8Bu), ZBlendMode::AlphaBlend, ZPoint{2, 2});
    ZArray<ZPoint> rings;
    // One outline forms a square with a hole: round the outer square, along a bridge to (5, 5),
    // round the inner square the opposite way, and back over the same bridge. The opposite
    // direction makes the hole empty under either fill rule.
    for (const ZPoint& p : {ZPoint{0, 0}, ZPoint{20, 0}, ZPoint{20, 20}, ZPoint{0, 20}, ZPoint{0, 0}, ZPoint{5, 5},
                            ZPoint{5, 15}, ZPoint{15, 15}, ZPoint{15, 5}, ZPoint{5, 5}, ZPoint{0, 0}})
        rings.Add(p);
    drawer.FillPolygon(rings, ZColor(0xFF88C0D0u), ZBlendMode::AlphaBlend, ZPoint{34, 4});
    drawer.FillTriangle(ZPoint{62, 4}, ZPoint{92, 10}, ZPoint{70, 28}, ZColor(0xFFBF616Au), ZBlendMode::AlphaBlend);
    drawer.FillTriangle(ZPoint{66, 26}, ZPoint{92, 2}, ZPoint{90, 30}, ZColor(0x8060A0FFu), ZBlendMode::AlphaBlend);
    // A regular 12-gon from fractional corners, and a spiral outline drawn as a poly-line over it.
    ZArray<ZPointF> gon;
    ZArray<ZPointF> spiral;
    for (int i = 0; i < 12; ++i)
        gon.Add(ZPointF{20 + 15 * std::cos(i * std::numbers::pi / 6), 46 + 15 * std::sin(i * std::numbers::pi / 6)});
    // The radius grows by 0.25 a point up to 14.75, just under the 15 of the 12-gon's corners,
    // through a little more than three turns.
    for (int i = 0; i < 60; ++i)
        spiral.Add(ZPointF{20 + i * 0.25 * std::cos(i * 0.35), 46 + i * 0.25 * std::sin(i * 0.35)});
    drawer.FillPolygonF(gon, ZColor(0xFF4C566Au), ZBlendMode::AlphaBlend, ZPoint{0, 0});
    drawer.PolyLineF(spiral, ZPen{ZColor(0xFFA3BE8Cu), 1, ZBlendMode::AlphaBlend}, ZPoint{0, 0});
    ZArray<ZPoint> zigzag;
    // Even points lie on row 58 and odd ones on row 40. The closing edge from the last point to
    // the first runs along row 58, so the fill is four triangles standing side by side.
    for (int i = 0; i < 9; ++i)
        zigzag.Add(ZPoint{42 + i * 6, i % 2 ? 40 : 58});
    drawer.FillPolygon(zigzag, ZColor(0xFF5E81ACu), ZBlendMode::AlphaBlend, ZPoint{0, 0});
    drawer.PolyLine(zigzag, ZPen{ZColor(0xFFFFFFFFu), 1, ZBlendMode::AlphaBlend}, ZPoint{0, 0});
    CompareWithGolden(target, "polygons.png");
}

TEST(ZGoldenPictureTest, Graphs)
{
    ZBitmap target(96, 64);
    target.Fill(ZColor(0xFF14181Eu));
    ZDrawerToZBitmap drawer(target);
    for (int32_t x = 0; x < 96; x += 12)
        drawer.Line(ZPoint{x, 0}, ZPoint{x, 63}, ZPen{ZColor(0xFF2A3038u), 1, ZBlendMode::AlphaBlend});
    // A spectrum-like curve filled down to its base, then outlined; a band between two curves above it.
    ZArray<ZPointF> curve, upper, lower;
    for (int i = 0; i <= 95; ++i)
    {
        const double x = i;
        // The curve stays between rows 30 and 56: above the base at 62, and below the band, which
        // ends at row 28 at the latest.
        curve.Add(ZPointF{x, 50 - 14 * std::exp(-0.002 * (x - 30) * (x - 30)) - 6 * std::sin(x * 0.2)});
        upper.Add(ZPointF{x, 14 - 6 * std::sin(x * 0.07)});
        // Lower is never less than 20 and upper never more than 20, so the two curves cannot cross
        // and the band keeps its order.
        lower.Add(ZPointF{x, 24 - 4 * std::cos(x * 0.11)});
    }
    // Both colours are equal, which gives the fill a single colour; its alpha of 0x80 lets the
    // grid lines show through.
    ZSolidColorSource colors(ZColor(0x8048A0F0u), ZColor(0x8048A0F0u));
    drawer.PaintHorizontalGraph(curve, 62, colors, ZBlendMode::AlphaBlend, ZPoint{0, 0});
    drawer.PaintHorizontalPolyLine(curve, ZPen{ZColor(0xFF90D0FFu), 1, ZBlendMode::AlphaBlend}, ZPoint{0, 0});
    drawer.PaintHorizontalIntervalGraph(upper, lower, ZColor(0x60F0A040u), ZBlendMode::AlphaBlend, ZPoint{0, 0});
    drawer.PaintHorizontalPolyLine(upper, ZPen{ZColor(0xFFF0C080u), 1, ZBlendMode::AlphaBlend}, ZPoint{0, 0});
    drawer.PaintHorizontalPolyLine(lower, ZPen{ZColor(0xFFF0C080u), 1, ZBlendMode::AlphaBlend}, ZPoint{0, 0});
    CompareWithGolden(target, "graphs.png");
}
}
