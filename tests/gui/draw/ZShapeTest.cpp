// Filled rectangles, outlines (each pixel once), gradients and rounded outlines.

#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/ZRoundRectangleWalk.h"
#include "tests/gui/draw/ZDrawTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace drawtest;

namespace
{
// The first rectangle is given as right, bottom, left, top and must still fill x 1 to 5 and y 1 to
// 4, edges included. The second meets the clip in a single pixel, (6, 6), and its neighbours keep
// their old colours.
TEST(FillRectangleTest, ReversedCornersOnePixelAndClipping)
{
    ZBitmap target = MakeBitmap(8, 8, 0xFF000000);
    ZDrawerToZBitmap drawer(target);
    const ZRect reversed{5, 4, 1, 1};
    drawer.FillRectangle(reversed, ZColor(0xFFFF0000u), ZBlendMode::AlphaBlend);
    EXPECT_EQ(reversed, (ZRect{5, 4, 1, 1}));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(target.PixelAt(x, y), x >= 1 && x <= 5 && y >= 1 && y <= 4 ? 0xFFFF0000u : 0xFF000000u);
    drawer.SetClipRect(ZRect{6, 6, 7, 7});
    drawer.FillRectangle(ZRect{0, 0, 6, 6}, ZColor(0xFF00FF00u), ZBlendMode::Copy);
    EXPECT_EQ(target.PixelAt(6, 6), 0xFF00FF00u);
    EXPECT_EQ(target.PixelAt(5, 4), 0xFFFF0000u);
    EXPECT_EQ(target.PixelAt(7, 7), 0xFF000000u);
}

TEST(FillRectangleTest, TheOpaqueAlphaBlendFillWritesAlphaAndTheTranslucentKeepsIt)
{
    ZBitmap target = MakeBitmap(2, 1, 0x00000000);
    ZDrawerToZBitmap drawer(target);
    // Clears the flag first, so that IsChanged below can be true only because of the fill.
    target.ClearChanged();
    drawer.FillRectangle(ZRect{0, 0, 0, 0}, ZColor(0xFF123456u), ZBlendMode::AlphaBlend);
    EXPECT_EQ(target.PixelAt(0, 0), 0xFF123456u);
    EXPECT_TRUE(target.IsChanged());
    target.PixelAt(1, 0) = 0x40000000u;
    // Red becomes (255 * 128) >> 8 = 127 while the target's alpha stays 0x40. The opaque fill
    // above stored its whole word instead, alpha included.
    drawer.FillRectangle(ZRect{1, 0, 1, 0}, ZColor(0x80FF0000u), ZBlendMode::AlphaBlend);
    EXPECT_EQ(target.PixelAt(1, 0), 0x407F0000u);
    // Alpha 0 leaves the pixel alone under AlphaBlend, but the Copy that follows stores the same
    // kind of colour, alpha 0 and all.
    drawer.FillRectangle(ZRect{1, 0, 1, 0}, ZColor(0x00FFFFFFu), ZBlendMode::AlphaBlend);
    EXPECT_EQ(target.PixelAt(1, 0), 0x407F0000u);
    drawer.FillRectangle(ZRect{0, 0, 1, 0}, ZColor(0x00ABCDEFu), ZBlendMode::Copy);
    EXPECT_EQ(target.PixelAt(1, 0), 0x00ABCDEFu);
}

// Widths 1 to 13 cover rows shorter than a group of pixels, whole groups, and groups with a
// remainder, so both the grouped and the single-pixel paths must agree with the reference. Mode 1
// is AlphaBlend.
TEST(FillRectangleTest, TheVectorFillMatchesThePixelRuleOnEveryWidth)
{
    for (int32_t width = 1; width <= 13; ++width)
    {
        ZBitmap target(width, 2), before(width, 2);
        FillRandom(target, uint32_t(width));
        before.Assign(target);
        ZDrawerToZBitmap drawer(target);
        drawer.FillRectangle(ZRect{0, 0, width - 1, 1}, ZColor(0x9A10E080u), ZBlendMode::AlphaBlend);
        // The index runs straight through both rows, which relies on the pixels lying without a
        // gap between rows.
        for (int32_t i = 0; i < width * 2; ++i)
            ASSERT_EQ(target.GetPixels()[i], ReferenceBlend(1, before.GetPixels()[i], 0x9A10E080u, 0x9A));
    }
}

// How often the walk of an outline visits each pixel.
std::map<std::pair<int, int>, int> Visits(const ZRect& rect, int32_t radius, const ZRect& clip)
{
    // Counts calls and ignores the coverage, so a pixel visited with coverage 0 counts as well.
    std::map<std::pair<int, int>, int> visits;
    zdraw::WalkRoundRectangle(rect, radius, clip, [&](int32_t x, int32_t y, uint32_t) { ++visits[{x, y}]; });
    return visits;
}

// A pixel visited twice would be blended twice by a translucent outline. Where sides and arcs
// meet, or opposite sides fall together in thin shapes, the walk must choose one of them.
TEST(OutlineTest, EveryOutlinePixelIsVisitedOnceForEveryShapeAndRadius)
{
    const ZRect clip{-100, -100, 100, 100};
    for (int32_t width = 1; width <= 24; ++width)
    {
        for (int32_t height = 1; height <= 24; ++height)
        {
            // Includes a negative radius and radii far larger than the shape, which the walk must
            // bring into range itself.
            for (int32_t radius : {-3, 0, 1, 2, 3, 5, 8, 12, 100})
            {
                const auto visits = Visits(ZRect{0, 0, width - 1, height - 1}, radius, clip);
                for (const auto& [at, count] : visits)
                {
                    ASSERT_EQ(count, 1) << width << "x" << height << " radius " << radius << " at " << at.first << ","
                                        << at.second;
                    ASSERT_TRUE(at.first >= 0 && at.first < width && at.second >= 0 && at.second < height);
                }
            }
        }
    }
}

// With one row the top and bottom sides are the same pixels, and a value of 190 would show that
// both were drawn. The plain rectangle is also given with left and right swapped.
TEST(OutlineTest, ThinRectanglesBlendEachPixelOnce)
{
    // One row at alpha 128 over black: 127 everywhere (never blended a second time to 190).
    for (bool rounded : {false, true})
    {
        ZBitmap target = MakeBitmap(6, 3, 0xFF000000);
        ZDrawerToZBitmap drawer(target);
        if (rounded)
            drawer.RoundRectangle(ZRect{1, 1, 4, 1}, 3, ZColor(0x80FFFFFFu), ZBlendMode::AlphaBlend);
        else
            drawer.Rectangle(ZRect{4, 1, 1, 1}, ZColor(0x80FFFFFFu), ZBlendMode::AlphaBlend);
        for (int32_t x = 0; x < 6; ++x)
        {
            EXPECT_EQ(target.PixelAt(x, 1), x >= 1 && x <= 4 ? 0xFF7F7F7Fu : 0xFF000000u) << x;
            EXPECT_EQ(target.PixelAt(x, 0), 0xFF000000u);
            EXPECT_EQ(target.PixelAt(x, 2), 0xFF000000u);
        }
    }
    ZBitmap square = MakeBitmap(5, 5, 0xFF000000);
    ZDrawerToZBitmap drawer(square);
    drawer.RoundRectangle(ZRect{0, 0, 4, 4}, 0, ZColor(0x80FFFFFFu), ZBlendMode::AlphaBlend);
    EXPECT_EQ(square.PixelAt(0, 0), 0xFF7F7F7Fu);  // a square corner once as well
    EXPECT_EQ(square.PixelAt(4, 4), 0xFF7F7F7Fu);
    EXPECT_EQ(square.PixelAt(2, 2), 0xFF000000u);
}

// The sides are clipped, not the rectangle: the top and left sides at 0 vanish, and no new side
// appears along the clip at 2. What remains is the bottom row from x 2 to 5 and the right column
// from y 2 to 4, with the corner (5, 5) in the row.
TEST(OutlineTest, RectangleClipsItsSidesAsSpans)
{
    ZBitmap target = MakeBitmap(12, 12, 0xFF000000);
    ZDrawerToZBitmap drawer(target);
    drawer.SetClipRect(ZRect{2, 2, 10, 10});
    drawer.Rectangle(ZRect{0, 0, 5, 5}, ZColor(0xFFFFFFFFu), ZBlendMode::Copy);
    std::set<std::pair<int, int>> painted;
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x)
            if (target.PixelAt(x, y) == 0xFFFFFFFFu)
                painted.insert({x, y});
    EXPECT_EQ(painted, (std::set<std::pair<int, int>>{{2, 5}, {3, 5}, {4, 5}, {5, 5}, {5, 2}, {5, 3}, {5, 4}}));
    ZBitmap frame = MakeBitmap(4, 3, 0xFF000000);
    // Writes straight to the bitmap, and the two inner pixels of the 4 x 3 frame must stay as they
    // were.
    ZDrawerToZBitmap::RectangleKernelCopy(frame, ZRect{0, 0, 3, 2}, ZColor(0x12345678u));
    EXPECT_EQ(frame.PixelAt(1, 1), 0xFF000000u);
    EXPECT_EQ(frame.PixelAt(2, 1), 0xFF000000u);
    EXPECT_EQ(frame.PixelAt(3, 1), 0x12345678u);
}

// The corner centre is (15, 15). One column beyond it the circle reaches sqrt(25 - 1) = 4.899 rows
// down, so the pixel at row 20 gets 0.899 * 255 = 229 and the one at row 19 the remaining 26.
TEST(RoundRectangleTest, TheCornerCoveragesOfRadiusFive)
{
    ZBitmap target = MakeBitmap(21, 21, 0x00000000);
    ZDrawerToZBitmap drawer(target);
    drawer.RoundRectangle(ZRect{0, 0, 20, 20}, 5, ZColor(0xFFFFFFFFu), ZBlendMode::Copy);
    const std::map<std::pair<int, int>, int> corner = {
        {{16, 20}, 229}, {{16, 19}, 26},  {{17, 20}, 148}, {{17, 19}, 107}, {{18, 20}, 0},
        {{18, 19}, 255}, {{20, 16}, 229}, {{19, 16}, 26},  {{20, 17}, 148}, {{19, 17}, 107},
        {{20, 18}, 0},   {{19, 18}, 255}, {{19, 19}, 0}};
    // Copy scales the alpha by the coverage but keeps the colour, so a pixel visited with coverage
    // 0 holds 0x00FFFFFF. That tells it apart from the corner pixel (20, 20), which is never
    // visited and stays 0.
    for (const auto& [at, alpha] : corner)
    {
        // The other corners are the reflections about the centre row and column.
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{at.first, at.second},
                                                                   {20 - at.first, at.second},
                                                                   {at.first, 20 - at.second},
                                                                   {20 - at.first, 20 - at.second}})
            EXPECT_EQ(target.PixelAt(x, y), uint32_t(alpha) << 24 | 0xFFFFFFu) << x << "," << y;
    }
    EXPECT_EQ(target.PixelAt(20, 20), 0u);
    // The straight sides start at the corner centres, 5 and 15, and have full coverage.
    for (int32_t x = 5; x <= 15; ++x)
        EXPECT_EQ(target.PixelAt(x, 20), 0xFFFFFFFFu) << x;
    for (int32_t y = 5; y <= 15; ++y)
        EXPECT_EQ(target.PixelAt(20, y), 0xFFFFFFFFu) << y;
}

// Reads the coverages from the walk itself, without a bitmap or a blend between.
TEST(RoundRectangleTest, SmallRadiiAndTheRadiusCut)
{
    const auto coverageAt = [](int32_t radius, const ZRect& rect)
    {
        std::map<std::pair<int, int>, int> coverage;
        zdraw::WalkRoundRectangle(rect, radius, ZRect{-50, -50, 50, 50},
                                  [&](int32_t x, int32_t y, uint32_t c) {
                                      coverage[{x, y}] = int(c);
                                  });
        return coverage;
    };
    const auto two = coverageAt(2, ZRect{0, 0, 10, 10});  // corner centre (8, 8)
    // sqrt(4 - 1) = 1.732 gives 0.732 * 255 = 186 on the outer pixel and 255 - 186 = 69 on the
    // inner one, (9, 9), where the two halves of the arc meet.
    EXPECT_EQ(two.at({9, 10}), 186);
    EXPECT_EQ(two.at({10, 9}), 186);
    EXPECT_EQ(two.at({9, 9}), 69);
    const auto three = coverageAt(3, ZRect{0, 0, 10, 10});  // corner centre (7, 7)
    // sqrt(9 - 1) = 2.828 gives 211 and 44; two columns out, sqrt(9 - 4) = 2.236 gives 60 and 195.
    EXPECT_EQ(three.at({8, 10}), 211);
    EXPECT_EQ(three.at({10, 8}), 211);
    EXPECT_EQ(three.at({8, 9}), 44);
    EXPECT_EQ(three.at({9, 10}), 60);
    EXPECT_EQ(three.at({10, 9}), 60);
    EXPECT_EQ(three.at({9, 9}), 195);
    const auto one = coverageAt(1, ZRect{0, 0, 10, 10});
    // With radius 1 the corner pixels are still visited, with coverage 0; at() would throw if they
    // were missing.
    EXPECT_EQ(one.at({0, 0}), 0);
    EXPECT_EQ(one.at({10, 10}), 0);
    // The shorter span is 9 - 0, and half of it, rounded down, is 4, so radius 100 must act as
    // radius 4.
    EXPECT_EQ(coverageAt(100, ZRect{0, 0, 9, 20}), coverageAt(4, ZRect{0, 0, 9, 20}));
}

// The width of the first rectangle doesn't fit in 32 bits, so the walk's arithmetic has to be
// wider than its coordinates. Its work must also depend on the clip, since stepping through an arc
// of a billion columns would take far too long.
TEST(RoundRectangleTest, HugeRadiiAndRectanglesFinishAndStayInTheClip)
{
    int visited = 0;
    zdraw::WalkRoundRectangle(ZRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, INT32_MAX, ZRect{0, 0, 63, 63},
                              [&](int32_t x, int32_t y, uint32_t)
                              {
                                  ++visited;
                                  ASSERT_TRUE(x >= 0 && x <= 63 && y >= 0 && y <= 63);
                              });
    EXPECT_EQ(visited, 0);  // the arcs lie far outside
    zdraw::WalkRoundRectangle(ZRect{-10, -10, 2000000000, 2000000000}, 1000000000, ZRect{0, 0, 63, 63},
                              [&](int32_t x, int32_t y, uint32_t)
                              { ASSERT_TRUE(x >= 0 && x <= 63 && y >= 0 && y <= 63); });
}

TEST(GradientTest, TheMiddleOfThreeColumnsAndTheEnds)
{
    ZBitmap target = MakeBitmap(3, 2, 0xFF336699);
    ZDrawerToZBitmap drawer(target);
    // The corners are reversed, yet the first colour must still start at the left column.
    drawer.FillRectangleGradient(ZRect{2, 1, 0, 0}, ZColor(0xFF000000u), ZColor(0xFFFFFFFFu),
                                 ZGradientDirection::LeftToRight, ZBlendMode::Copy);
    EXPECT_EQ(target.PixelAt(0, 0), 0xFF000000u);
    // Each channel is (first * 128 + second * 127) >> 8, so two opaque ends give alpha 65025 >> 8
    // = 254 and not 255.
    EXPECT_EQ(target.PixelAt(1, 1), 0xFE7E7E7Eu);  // weight 127: 126 and alpha 254
    EXPECT_EQ(target.PixelAt(2, 0), 0xFFFFFFFFu);
    ZBitmap transparent = MakeBitmap(3, 1, 0x00000000);
    ZDrawerToZBitmap transparentDrawer(transparent);
    transparentDrawer.FillRectangleGradient(ZRect{0, 0, 2, 0}, ZColor(0xFF000000u), ZColor(0xFFFFFFFFu),
                                            ZGradientDirection::LeftToRight, ZBlendMode::AlphaBlend);
    EXPECT_EQ(transparent.PixelAt(0, 0), 0xFF000000u);  // opaque ends are copied outright
    // The inner colour, 126 at alpha 254, is blended over black: (126 * 254) >> 8 = 125, or 0x7D.
    EXPECT_EQ(transparent.PixelAt(1, 0), 0x007D7D7Du);  // the inner column blends and keeps alpha 0
}

TEST(GradientTest, WeightsFollowTheWholeRectangleUnderClipping)
{
    ZBitmap target = MakeBitmap(5, 5, 0x00000000);
    ZDrawerToZBitmap drawer(target);
    // The clip starts at the third column. Weights measured from the clip would give that column 0
    // instead of 127.
    drawer.SetClipRect(ZRect{2, 0, 4, 4});
    drawer.FillRectangleGradient(ZRect{0, 0, 4, 4}, ZColor(0xFF000000u), ZColor(0xFF0000FFu),
                                 ZGradientDirection::LeftToRight, ZBlendMode::Copy);
    EXPECT_EQ(B(target.PixelAt(2, 3)), (255 * 127) >> 8);  // weights 0, 63, 127, 191, 255
    EXPECT_EQ(B(target.PixelAt(3, 3)), (255 * 191) >> 8);
    EXPECT_EQ(target.PixelAt(1, 3), 0u);
    ZBitmap vertical = MakeBitmap(1, 3, 0x00000000);
    ZDrawerToZBitmap verticalDrawer(vertical);
    // Values outside the named directions must act as top to bottom. In a bitmap one column wide,
    // differing ends can only come from a vertical gradient.
    for (ZGradientDirection direction :
         {ZGradientDirection(0), ZGradientDirection::TopToBottom, ZGradientDirection(-1)})
    {
        verticalDrawer.FillRectangleGradient(ZRect{0, 0, 0, 2}, ZColor(0xFF000000u), ZColor(0xFFFFFFFFu), direction,
                                             ZBlendMode::Copy);
        EXPECT_EQ(vertical.PixelAt(0, 2), 0xFFFFFFFFu);
        EXPECT_EQ(vertical.PixelAt(0, 0), 0xFF000000u);
    }
}
}
