// Line clipping, integer anti-aliased lines and floating-point lines.

#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "tests/gui/draw/ZDrawTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace drawtest;

namespace
{
// The tests check line drawing from the clipping arithmetic up to single pixel values. Clipping is
// tested on bare coordinates first; the drawing tests then put lines on small bitmaps, mostly
// black, and read the result back through Coverages, which turns a bitmap into a map from position
// to red value. With a white pen on black that value shows how much of the line each pixel
// received. Exact expected numbers include the rounding of the blend, so a change in rounding
// fails here even if the line looks the same. LineTo and LineToF also carry a pen position and a
// call count from one call to the next, so the order of calls in those tests matters.
struct IntClipCase
{
    ZRect rect;
    ZPoint a, b;
    bool visible;
    ZPoint clippedA, clippedB;
};

// Edges count as inside, so x = 9 is visible and x = 10 is not. A segment running right to left
// comes back with its ends swapped, as in the first row. The segment from (-5, 5) to (5, -5) meets
// the rectangle only at (0, 0) and returns that point twice. A right edge of -1 makes an empty
// rectangle, where nothing is visible. The last row spans more than an int32_t difference can
// hold, so the arithmetic has to be wider.
const IntClipCase kIntClipCases[] = {
    {{0, 0, 9, 9}, {7, 2}, {3, 5}, true, {3, 5}, {7, 2}},
    {{0, 0, 9, 9}, {5, -10}, {5, 10}, true, {5, 0}, {5, 9}},
    {{0, 0, 9, 9}, {-5, 3}, {20, 3}, true, {0, 3}, {9, 3}},
    {{0, 0, 9, 9}, {9, 0}, {9, 9}, true, {9, 0}, {9, 9}},
    {{0, 0, 9, 9}, {10, 0}, {10, 9}, false, {}, {}},
    {{0, 0, 9, 9}, {-5, 5}, {5, -5}, true, {0, 0}, {0, 0}},
    {{0, 0, 9, 9}, {-5, 20}, {20, 25}, false, {}, {}},
    {{0, 0, 9, 9}, {-5, -1}, {3, -20}, false, {}, {}},
    {{0, 0, 9, 9}, {4, 4}, {4, 4}, true, {4, 4}, {4, 4}},
    {{0, 0, 9, 9}, {40, 4}, {40, 4}, false, {}, {}},
    {{0, 0, -1, 9}, {4, 4}, {5, 5}, false, {}, {}},
    {{0, 0, 9, 9}, {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, true, {0, 0}, {9, 9}},
};

TEST(LineClipTest, IntegerSegmentsAreCutToTheRectangle)
{
    for (const IntClipCase& c : kIntClipCases)
    {
        // ClipLine writes the cut ends back into its arguments, so it gets copies and the table
        // stays constant.
        int32_t ax = c.a.x, ay = c.a.y, bx = c.b.x, by = c.b.y;
        const bool visible = c.rect.ClipLine(ax, ay, bx, by);
        EXPECT_EQ(visible, c.visible) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
        // A hidden case has no expected ends, and a wrong visibility has already been reported
        // above.
        if (visible && c.visible)
        {
            EXPECT_EQ((ZPoint{ax, ay}), c.clippedA);
            EXPECT_EQ((ZPoint{bx, by}), c.clippedB);
        }
    }
}

TEST(LineClipTest, FloatingPointSegmentsKeepTheirFractions)
{
    // The slope is 33 / 45. At x = 0 that gives -3 + 5 * 0.7333 = 0.667, and at x = 23 it gives -3
    // + 28 * 0.7333 = 17.533. The wider tolerance on y covers the three decimals written here.
    ZPointF a{-5, -3}, b{40, 30};
    ASSERT_TRUE(ClipSegmentToRect(ZRectF{0, 0, 23, 19}, a, b));
    EXPECT_NEAR(a.x, 0.0, 1e-9);
    EXPECT_NEAR(a.y, 0.667, 5e-4);
    EXPECT_NEAR(b.x, 23.0, 1e-9);
    EXPECT_NEAR(b.y, 17.533, 5e-4);
    ZPointF c{1, 1}, d{2, 2};
    EXPECT_FALSE(ClipSegmentToRect(ZRectF{0, 0, 1e-10, 5}, c, d));
    ZPointF e{7, 2}, f{3, 5};
    ASSERT_TRUE(ClipSegmentToRect(ZRectF{0, 0, 9, 9}, e, f));
    // As in the integer version, the end with the smaller x comes first after clipping.
    EXPECT_EQ(e, (ZPointF{3, 5}));
}

// The coverage each pixel received from an opaque white line on black: the red channel under AlphaBlend.
std::map<std::pair<int, int>, int> Coverages(const ZBitmap& bitmap)
{
    // Pixels with red 0 are left out, so comparing two maps also proves that nothing was drawn
    // anywhere else.
    std::map<std::pair<int, int>, int> out;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x)
            if (R(bitmap.PixelAt(x, y)) != 0)
                out[{x, y}] = R(bitmap.PixelAt(x, y));
    return out;
}

const ZPen kWhitePen{ZColor(0xFFFFFFFFu), 1, ZBlendMode::AlphaBlend};
// Add of an opaque white pen over black adds exactly each pixel's coverage.
const ZPen kCoveragePen{ZColor(0xFFFFFFFFu), 1, ZBlendMode::Add};

TEST(IntegerLineTest, TheListedSegmentsGetTheirCoverages)
{
    using Map = std::map<std::pair<int, int>, int>;
    // In the sloped cases the two pixels of a column share 255. From (0, 0) to (4, 1) the line is
    // a quarter of a pixel down at x = 1, which gives 191 above and 64 below. Flat steps, exact
    // diagonals and verticals hit one full pixel per step.
    const struct
    {
        ZPoint a, b;
        Map expected;
    } cases[] = {
        {{0, 0},
         {4, 1},
         Map{{{0, 0}, 255},
             {{1, 0}, 191},
             {{1, 1}, 64},
             {{2, 1}, 127},
             {{2, 0}, 128},
             {{3, 1}, 191},
             {{3, 0}, 64},
             {{4, 1}, 255}}},
        {{0, 0}, {3, 1}, Map{{{0, 0}, 255}, {{1, 0}, 170}, {{1, 1}, 85}, {{2, 1}, 170}, {{2, 0}, 85}, {{3, 1}, 255}}},
        {{3, 3}, {3, 3}, Map{{{3, 3}, 255}}},
        {{1, 1}, {4, 4}, Map{{{1, 1}, 255}, {{2, 2}, 255}, {{3, 3}, 255}, {{4, 4}, 255}}},
        {{1, 5}, {1, 2}, Map{{{1, 2}, 255}, {{1, 3}, 255}, {{1, 4}, 255}, {{1, 5}, 255}}},
    };
    for (const auto& c : cases)
    {
        // Both directions must give the same map, including which of two pixels gets the odd unit,
        // as with 128 and 127 at x = 2.
        for (bool reversed : {false, true})
        {
            // A new black bitmap is needed for each pass, because Add would pile the second line
            // on top of the first.
            ZBitmap target = MakeBitmap(8, 8, 0xFF000000);
            ZDrawerToZBitmap drawer(target);
            drawer.Line(reversed ? c.b : c.a, reversed ? c.a : c.b, kCoveragePen);
            EXPECT_EQ(Coverages(target), c.expected) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
        }
    }
}

TEST(IntegerLineTest, LineToStartsWithAMoveAndKeepsThePenAcrossSkippedModes)
{
    ZBitmap target = MakeBitmap(30, 20, 0xFF000000);
    ZDrawerToZBitmap drawer(target);
    drawer.LineTo(ZPoint{10, 10}, kWhitePen);
    EXPECT_TRUE(Coverages(target).empty());
    drawer.LineTo(ZPoint{20, 10}, kWhitePen);
    // Both ends are drawn: columns 10 to 20 are 11 pixels.
    EXPECT_EQ(Coverages(target).size(), 11u);
    drawer.LineTo(ZPoint{20, 15}, ZPen{ZColor(0xFFFFFFFFu), 5, ZBlendMode::None});  // no draw, no move
    // Had the skipped call moved the pen to (20, 15), this one would draw back up the column and
    // add five pixels.
    drawer.LineTo(ZPoint{20, 10}, kWhitePen);  // the current pen position: nothing
    EXPECT_EQ(Coverages(target).size(), 11u);
    drawer.LineTo(ZPoint{25, 10}, ZPen{ZColor(0xFFFFFFFFu), 5, ZBlendMode::AlphaBlend});  // width is ignored
    EXPECT_EQ(Coverages(target).size(), 16u);
    // All five calls count, including the first move, the skipped mode and the one that went
    // nowhere.
    EXPECT_EQ(drawer.GetLineToCount(), 5);
    drawer.EndLineTo();
    drawer.LineTo(ZPoint{0, 0}, kWhitePen);
    // After EndLineTo the next LineTo is a move again, so no line runs from (25, 10) to the
    // origin.
    EXPECT_EQ(Coverages(target).size(), 16u);
}

TEST(IntegerLineTest, TheSharedVertexOfTwoSegmentsIsBlendedTwice)
{
    ZBitmap target = MakeBitmap(10, 10, 0xFF000000);
    ZDrawerToZBitmap drawer(target);
    const ZPen half{ZColor(0x80FFFFFFu), 1, ZBlendMode::AlphaBlend};
    drawer.LineTo(ZPoint{0, 5}, half);
    drawer.LineTo(ZPoint{5, 5}, half);
    drawer.LineTo(ZPoint{9, 5}, half);
    // A pixel inside a segment is blended once, giving 32640 >> 8 = 127.
    EXPECT_EQ(R(target.PixelAt(2, 5)), (128 * 255) >> 8);
    // The shared vertex is the last pixel of one segment and the first of the next. The second
    // blend starts from 127, so (16129 + 32640) >> 8 = 190. Skipping the repeated pixel would
    // leave 127 here.
    EXPECT_EQ(R(target.PixelAt(5, 5)), (127 * 127 + 128 * 255) >> 8);
}

TEST(IntegerLineTest, ClippedLinesNeverWriteOutsideTheClip)
{
    ZBitmap target = MakeBitmap(20, 20, 0xFF000000);
    ZDrawerToZBitmap drawer(target);
    drawer.SetClipRect(ZRect{5, 5, 14, 14});
    // This line only grazes the clip's upper right corner: at x = 14 its y is about 5.18.
    drawer.Line(ZPoint{-100, -37}, ZPoint{300, 111}, kWhitePen);
    // Runs along x + y = -1 and so misses the clip; it is here for its extreme coordinates, whose
    // differences overflow int32_t.
    drawer.Line(ZPoint{INT32_MIN, INT32_MAX}, ZPoint{INT32_MAX, INT32_MIN}, kWhitePen);
    for (const auto& [at, value] : Coverages(target))
    {
        EXPECT_GE(at.first, 5);
        EXPECT_LE(at.first, 14);
        EXPECT_GE(at.second, 5);
        EXPECT_LE(at.second, 14);
    }
    // Keeps the loop above from passing merely because nothing was drawn.
    EXPECT_FALSE(Coverages(target).empty());
}

TEST(IntegerLineTest, AlphaZeroBlendsNothingButCopyStillWrites)
{
    ZBitmap target = MakeBitmap(5, 1, 0xFF000000);
    ZDrawerToZBitmap drawer(target);
    drawer.Line(ZPoint{0, 0}, ZPoint{4, 0}, ZPen{ZColor(0x00FFFFFFu), 1, ZBlendMode::AlphaBlend});
    EXPECT_EQ(Pixels(target), std::vector<uint32_t>(5, 0xFF000000u));
    drawer.Line(ZPoint{0, 0}, ZPoint{4, 0}, ZPen{ZColor(0x00FFFFFFu), 1, ZBlendMode::Copy});
    // Copy stores the pen colour as it is, alpha 0 included, so a shortcut that drops transparent
    // pens must not apply to this mode.
    EXPECT_EQ(Pixels(target), std::vector<uint32_t>(5, 0x00FFFFFFu));
}

// The weight of every pixel, taken through Add of an opaque white pen with one channel at 0: channel values add
// up the coverage each splat gave (Add's amount of an opaque pen is m * 256 >> 8 = m).
std::map<std::pair<int, int>, int> SplatSums(const ZPointF& a, const ZPointF& b, int32_t size = 12)
{
    ZBitmap target = MakeBitmap(size, size, 0xFF000000);
    ZDrawerToZBitmap drawer(target);
    drawer.LineF(a, b, ZPen{ZColor(0xFFFFFFFFu), 1, ZBlendMode::Add});
    return Coverages(target);
}

TEST(FloatLineTest, IntegerPointsAndHalfPixels)
{
    using Map = std::map<std::pair<int, int>, int>;
    // A line of no length still leaves one splat. The size of 16 is needed because column 12 lies
    // outside the default bitmap.
    EXPECT_EQ(SplatSums({12, 10}, {12, 10}, 16), (Map{{{12, 10}, 255}}));
    EXPECT_EQ(SplatSums({2, 5}, {6, 5}),
              (Map{{{2, 5}, 255}, {{3, 5}, 255}, {{4, 5}, 255}, {{5, 5}, 255}, {{6, 5}, 255}}));
    const Map half = SplatSums({2, 5.5}, {2, 5.5});
    // A splat halfway between two pixels cannot share 255 evenly; the upper or left pixel gets the
    // extra unit.
    EXPECT_EQ(half, (Map{{{2, 5}, 128}, {{2, 6}, 127}}));
    EXPECT_EQ(SplatSums({2.5, 5}, {2.5, 5}), (Map{{{2, 5}, 128}, {{3, 5}, 127}}));
    EXPECT_EQ(SplatSums({3, 9}, {3, 2}), SplatSums({3, 2}, {3, 9}));
    EXPECT_EQ(SplatSums({3, 9}, {3, 2}).size(), 8u);
}

TEST(FloatLineTest, TheDiagonalSplatsOverlap)
{
    // Five splats; (3, 3) gets 3 from the fourth and 174 from the fifth, (2, 2) 43, 198 and 7.
    const auto sums = SplatSums({0, 0}, {3, 3});
    // The length is about 4.24, and splats one unit apart lie at 0, 0.707, 1.414, 2.121 and 2.828
    // on both axes. The last has 0.828 * 0.828 of its weight on (3, 3), which is 174 of 255 after
    // truncation. The fourth puts 27, 27 and 3 on its other pixels, and the remaining 198 goes to
    // (2, 2).
    EXPECT_EQ(sums.at({3, 3}), 3 + 174);
    EXPECT_EQ(sums.at({2, 2}), 43 + 198 + 7);
}

TEST(FloatLineTest, ALengthOfFortyNineSplitsEachSplat)
{
    ZBitmap target = MakeBitmap(60, 10, 0xFF000000);
    ZDrawerToZBitmap drawer(target);
    drawer.LineF(ZPointF{0, 5}, ZPointF{49, 5}, kWhitePen);
    // In double arithmetic 1.0 / 49 * 49 falls just short of 1. The numbers fit splats landing a
    // hair before their column: each gives 254 to its own pixel and 1 to the one before. Pixel 0
    // starts at 255 and the extra 1 blends it to 254; an inner pixel gets 253 and then drops to
    // 252; the last has no successor and stays at 253.
    EXPECT_EQ(R(target.PixelAt(0, 5)), 254);
    for (int32_t x = 1; x <= 48; ++x)
        ASSERT_EQ(R(target.PixelAt(x, 5)), 252) << x;
    EXPECT_EQ(R(target.PixelAt(49, 5)), 253);
    EXPECT_EQ(R(target.PixelAt(50, 5)), 0);
    ZBitmap seven = MakeBitmap(12, 4, 0xFF000000);
    ZDrawerToZBitmap sevenDrawer(seven);
    sevenDrawer.LineF(ZPointF{2, 2}, ZPointF{8, 2}, kWhitePen);
    EXPECT_EQ(Coverages(seven).size(), 7u);
    // With a length of 6 the splats fall exactly on the pixels, and a full weight gives pure
    // white.
    EXPECT_EQ(seven.PixelAt(5, 2), 0xFFFFFFFFu);
}

TEST(FloatLineTest, LineToFCountsSkipsAndContinues)
{
    ZBitmap target = MakeBitmap(20, 10, 0xFF000000);
    ZDrawerToZBitmap drawer(target);
    drawer.LineToF(ZPointF{1, 1}, kWhitePen);
    EXPECT_TRUE(Coverages(target).empty());
    drawer.LineToF(ZPointF{1 + 1e-11, 1}, kWhitePen);
    // Mode 27 lies past the last mode drawn in the golden pictures; the call is counted but
    // neither draws nor moves the pen.
    drawer.LineToF(ZPointF{5, 1}, ZPen{ZColor(0xFFFFFFFFu), 1, static_cast<ZBlendMode>(27)});
    EXPECT_TRUE(Coverages(target).empty());
    drawer.LineToF(ZPointF{4, 1}, kWhitePen);  // from (1, 1), the point before the skipped ones
    // Columns 1 to 4. Had the skipped call moved the pen to (5, 1), only two pixels would be set.
    EXPECT_EQ(Coverages(target).size(), 4u);
    EXPECT_EQ(target.LastLinePointF(), (ZPointF{4, 1}));
    drawer.LineF(ZPointF{0, 8}, ZPointF{3, 8}, kWhitePen);
    // LineF is a separate line: it changes neither the stored point, which is read from the
    // bitmap, nor the count checked next.
    EXPECT_EQ(target.LastLinePointF(), (ZPointF{4, 1}));
    EXPECT_EQ(drawer.GetLineToCount(), 4);
    drawer.EndLineTo();
    EXPECT_EQ(target.LastLinePointF(), (ZPointF{4, 1}));
}

TEST(FloatLineTest, ClipsAreHonouredForEveryInput)
{
    ZBitmap target = MakeBitmap(24, 20, 0xFF000000);
    ZDrawerToZBitmap drawer(target);
    drawer.LineF(ZPointF{-5, -3}, ZPointF{40, 30}, kCoveragePen);
    // Walked from (0, 0.667): the first splats share column 0 between rows 0 and 1, the last ones end near
    // (23, 17.533); nothing is drawn where the unclipped segment lies outside.
    EXPECT_GT(R(target.PixelAt(0, 1)), R(target.PixelAt(0, 0)));
    EXPECT_GT(R(target.PixelAt(0, 0)), 0);
    EXPECT_GT(R(target.PixelAt(23, 17)), 0);
    EXPECT_EQ(R(target.PixelAt(23, 19)), 0);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    drawer.SetClipRect(ZRect{2, 2, 10, 10});
    // The first line is already in the bitmap, so the area outside the clip is compared with this
    // copy and not with black.
    const ZBitmap before(target);
    // Infinite, undefined and huge coordinates make differences or lengths that are not finite,
    // and converting such a value to an integer pixel is undefined in C++. Only the area outside
    // the clip is checked, so what may appear inside it is left open.
    for (const auto& [a, b] : std::vector<std::pair<ZPointF, ZPointF>>{
             {{-inf, 5}, {inf, 5}}, {{nan, 1}, {5, 5}}, {{5, -inf}, {5, inf}}, {{1e300, 1e300}, {-1e300, -1e300}}})
        drawer.LineF(a, b, kWhitePen);
    for (int32_t y = 0; y < 20; ++y)
    {
        for (int32_t x = 0; x < 24; ++x)
        {
            if (x < 2 || x > 10 || y < 2 || y > 10)
            {
                ASSERT_EQ(target.PixelAt(x, y), before.PixelAt(x, y)) << x << "," << y;
            }
        }
    }
    // A clip one column wide leaves nothing to walk.
    ZBitmap narrow = MakeBitmap(5, 5, 0xFF000000);
    ZDrawerToZBitmap narrowDrawer(narrow);
    // Left and right are both 2. For whole pixels that is still one column, but measured in
    // fractions the width is 0.
    narrowDrawer.SetClipRect(ZRect{2, 0, 2, 4});
    narrowDrawer.LineF(ZPointF{2, 0}, ZPointF{2, 4}, kWhitePen);
    EXPECT_TRUE(Coverages(narrow).empty());
}

TEST(FloatLineTest, OverlayRaisesTheAlphaSplatBySplat)
{
    ZBitmap target = MakeBitmap(10, 3, 0x00000000);
    ZDrawerToZBitmap drawer(target);
    drawer.LineF(ZPointF{1, 1}, ZPointF{5, 1}, ZPen{ZColor(0x80FF0000u), 1, ZBlendMode::Overlay});
    // The line's length is 4 and its ends are whole, so this pixel gets one splat of full weight.
    // The transparent pixel adds no colour of its own, so the pen's red and its alpha of 0x80
    // arrive unchanged.
    EXPECT_EQ(target.PixelAt(3, 1), 0x80FF0000u);  // the first splat's weight, into a transparent pixel
}
}
