// Filled rounded rectangles, circle outlines and filled discs: the strengths of the worked examples, each pixel
// once in every mode, clipping and the invalid modes.

#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/ZRoundRectangleWalk.h"
#include "library/gui/draw/ZShapeWalks.h"
#include "tests/gui/draw/ZDrawTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace drawtest;

namespace
{
using Strengths = std::map<std::pair<int, int>, int>;

// Rows of "." (not touched) and strengths, separated by blanks, into the pixels they name.
Strengths ParseRows(const std::vector<std::string>& rows)
{
    // The column index counts blank-separated cells, dots included, so ". 101 214" in row 0 yields
    // {1, 0} = 101 and {2, 0} = 214. A cell "0" is kept as an entry of strength 0, which differs
    // from ".": it says the pixel was visited. Any other cell must be a number, as std::stoi
    // throws on text it can't convert.
    Strengths out;
    for (size_t y = 0; y < rows.size(); ++y)
    {
        std::istringstream in(rows[y]);
        std::string cell;
        for (int x = 0; in >> cell; ++x)
            if (cell != ".")
                out[{x, int(y)}] = std::stoi(cell);
    }
    return out;
}

// What an operation hands to the pixel rule, read back from the Copy mode with an opaque colour: Copy writes the
// colour's B, G, R with alpha m = strength at every visit (strength 0 included) and never reads the pixel.
Strengths StrengthsDrawn(int32_t width, int32_t height, const std::function<void(ZDrawerToZBitmap&, ZColor)>& draw)
{
    // The bitmap starts as all zeros so that a pixel counts as drawn exactly when its B, G, R
    // equal 0x123456. The alpha byte is left out of that test, which keeps pixels written with
    // strength 0. Copy replaces the pixel, so a second visit does not show here; Visited and the
    // blending checks look for that.
    ZBitmap target = MakeBitmap(width, height, 0x00000000);
    ZDrawerToZBitmap drawer(target);
    // The opaque alpha makes the weight equal to the strength: ((255 + 1) * g) >> 8 = g. With a
    // lower alpha the byte read back would be a scaled value instead.
    draw(drawer, ZColor(0xFF123456u));
    Strengths out;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if ((target.PixelAt(x, y) & 0xFFFFFFu) == 0x123456u)
                out[{x, y}] = A(target.PixelAt(x, y));
    return out;
}

// Each pixel a walk visits, with its strength; a second visit fails the test.
template <class Walk>
Strengths Visited(Walk&& walk)
{
    Strengths out;
    const auto add = [&](int32_t x, int32_t y, int g)
    {
        // emplace leaves an existing entry alone, so after a repeated visit the map still holds
        // the first strength.
        const bool fresh = out.emplace(std::make_pair(int(x), int(y)), g).second;
        EXPECT_TRUE(fresh) << "visited twice: " << x << "," << y;
    };
    // The two callbacks take their arguments in different orders: a run is row first, then an
    // inclusive column range at full strength, while a single site is x, y, strength. A run whose
    // first exceeds its last adds nothing.
    walk(
        [&](int32_t y, int32_t first, int32_t last)
        {
            for (int32_t x = first; x <= last; ++x)
                add(x, y, 255);
        },
        [&](int32_t x, int32_t y, uint32_t g) { add(x, y, int(g)); });
    return out;
}

TEST(FillRoundRectangleTest, TheWeightsOfTheWorkedExamples)
{
    // The rectangle's corners are inclusive, so the bitmap that just holds it is right + 1 by
    // bottom + 1. This works for rectangles whose left and top are not negative.
    const auto fill = [](ZRect rect, int32_t radius)
    {
        return StrengthsDrawn(rect.right + 1, rect.bottom + 1,
                              [&](ZDrawerToZBitmap& drawer, ZColor color)
                              { drawer.FillRoundRectangle(rect, radius, color, ZBlendMode::Copy); });
    };
    // The edge weights agree with 255 * (radius + 1 - distance), rounded, with the distance taken
    // from the corner's centre. For radius 3 that centre is (3, 3): pixel (2, 0) is sqrt(10) =
    // 3.162 away and gets 214, pixel (1, 0) is sqrt(13) = 3.606 away and gets 101, and (0, 0) at
    // 4.243 is beyond 4 and stays untouched.
    const Strengths tenBySeven =
        ParseRows({". 101 214 255 255 255 255 214 101 .", "101 255 255 255 255 255 255 255 255 101",
                   "214 255 255 255 255 255 255 255 255 214", "255 255 255 255 255 255 255 255 255 255",
                   "214 255 255 255 255 255 255 255 255 214", "101 255 255 255 255 255 255 255 255 101",
                   ". 101 214 255 255 255 255 214 101 ."});
    EXPECT_EQ(fill(ZRect{0, 0, 9, 6}, 3), tenBySeven);
    EXPECT_EQ(fill(ZRect{0, 0, 9, 6}, 100), tenBySeven);  // limited to (7 - 1) / 2
    const Strengths fiveByFive = ParseRows({"149 255 255 255 149", "255 255 255 255 255", "255 255 255 255 255",
                                            "255 255 255 255 255", "149 255 255 255 149"});
    EXPECT_EQ(fill(ZRect{0, 0, 4, 4}, 1), fiveByFive);
    // Radius 2: the top row's runs are 44, 195 left of the corner centre and 255, 195, 44 from the right one.
    const Strengths seven = fill(ZRect{0, 0, 8, 6}, 2);
    EXPECT_EQ(seven.at({0, 0}), 44);
    EXPECT_EQ(seven.at({1, 0}), 195);
    EXPECT_EQ(seven.at({6, 0}), 255);
    EXPECT_EQ(seven.at({7, 0}), 195);
    EXPECT_EQ(seven.at({8, 0}), 44);
    // Radius 0 or less, and rectangles one or two pixels across, are filled whole.
    for (const auto& [rect, radius] : std::vector<std::pair<ZRect, int32_t>>{
             {{0, 0, 5, 3}, 0}, {{0, 0, 5, 3}, -4}, {{0, 0, 0, 0}, 9}, {{0, 0, 1, 6}, 5}, {{0, 0, 6, 0}, 3}})
    {
        // The bitmap is exactly as large as the rectangle, so the count proves that no pixel was
        // left out. The radius limit explains the narrow cases: a side of two pixels allows (2 -
        // 1) / 2 = 0 in integer division, whatever radius was asked for.
        const Strengths all = fill(rect, radius);
        EXPECT_EQ(all.size(), size_t((rect.right + 1) * (rect.bottom + 1)));
        for (const auto& [at, g] : all)
            EXPECT_EQ(g, 255);
    }
    // 11 x 11 with radius 4: strength 0 at both ends of the second and second-to-last rows.
    const Strengths eleven = fill(ZRect{0, 0, 10, 10}, 4);
    // The corner centre is (4, 4), so (0, 1) lies exactly 5 = radius + 1 away and its strength
    // comes out as 0. Since at() throws for a missing key, this also requires that the pixel is
    // visited and not skipped.
    for (const auto& at : {std::make_pair(0, 1), {10, 1}, {0, 9}, {10, 9}})
        EXPECT_EQ(eleven.at(at), 0);
}

TEST(FillRoundRectangleTest, SwappedCornersClippingAndModes)
{
    // The walk gets the corners in order and a clip wider than the shape, which makes it the
    // reference for both the swapped and the clipped drawings below. Only the drawer is handed
    // swapped corners.
    const Strengths whole = Visited(
        [](auto&& run, auto&& site) {
            zdraw::WalkFilledRoundRectangle(ZRect{2, 1, 17, 12}, 5, ZRect{0, 0, 99, 99}, run, site);
        });
    const Strengths swapped =
        StrengthsDrawn(20, 14,
                       [](ZDrawerToZBitmap& drawer, ZColor color) {
                           drawer.FillRoundRectangle(ZRect{17, 12, 2, 1}, 5, color, ZBlendMode::Copy);
                       });
    EXPECT_EQ(swapped, whole);
    // The clips cut off the upper-left part, cut off the lower-right part, leave a single pixel,
    // and miss the rectangle altogether, as it ends at x = 17 and the last clip starts at 18. In
    // that last case the expected map is empty.
    for (const ZRect& clip : {ZRect{0, 0, 9, 5}, ZRect{5, 4, 19, 13}, ZRect{3, 2, 3, 2}, ZRect{18, 0, 19, 13}})
    {
        const Strengths clipped =
            StrengthsDrawn(20, 14,
                           [&](ZDrawerToZBitmap& drawer, ZColor color)
                           {
                               drawer.SetClipRect(clip);
                               drawer.FillRoundRectangle(ZRect{2, 1, 17, 12}, 5, color, ZBlendMode::Copy);
                           });
        // Clipping may remove pixels but must not change the strength of those that remain, so the
        // expected result is the unclipped walk filtered by the inclusive clip bounds.
        Strengths expected;
        for (const auto& [at, g] : whole)
            if (at.first >= clip.left && at.first <= clip.right && at.second >= clip.top && at.second <= clip.bottom)
                expected[at] = g;
        EXPECT_EQ(clipped, expected);
    }
    ZBitmap target = MakeBitmap(8, 8, 0xFF102030);
    ZDrawerToZBitmap drawer(target);
    // 0 and 27 are the values just outside the valid range 1 to 26. All nine calls share one
    // bitmap, so the single comparison after the loop covers every shape and mode.
    for (const int mode : {0, 27, -1})
    {
        drawer.FillRoundRectangle(ZRect{0, 0, 7, 7}, 2, ZColor(0xFFFFFFFFu), static_cast<ZBlendMode>(mode));
        drawer.Circle(ZPoint{3, 3}, 2, ZColor(0xFFFFFFFFu), static_cast<ZBlendMode>(mode));
        drawer.FillCircle(ZPoint{3, 3}, 2, ZColor(0xFFFFFFFFu), static_cast<ZBlendMode>(mode));
    }
    EXPECT_EQ(Pixels(target), Pixels(MakeBitmap(8, 8, 0xFF102030)));
    // White on white at a weight between 1 and 254 gives 254; the alpha byte stays.
    ZBitmap white = MakeBitmap(10, 7, 0x80FFFFFF);
    ZDrawerToZBitmap whiteDrawer(white);
    whiteDrawer.FillRoundRectangle(ZRect{0, 0, 9, 6}, 3, ZColor(0xFFFFFFFFu), ZBlendMode::AlphaBlend);
    // The three pixels stand for the three cases in the ten by seven picture: (1, 0) has weight
    // 101, (4, 3) lies in the full-strength middle, and (0, 0) is not visited at all.
    EXPECT_EQ(white.PixelAt(1, 0), 0x80FEFEFEu);
    EXPECT_EQ(white.PixelAt(4, 3), 0x80FFFFFFu);
    EXPECT_EQ(white.PixelAt(0, 0), 0x80FFFFFFu);
}

// Every pixel of the walk is blended once by the mode's rule at ((A + 1) * g) >> 8, and nothing else changes.
void ExpectTheWalkInEveryMode(const Strengths& walk,
                              const std::function<void(ZDrawerToZBitmap&, ZColor, ZBlendMode)>& draw)
{
    for (int mode = 1; mode <= 26; ++mode)
    {
        // The alphas cover the full, half and zero ends of the weight. At strength 255 they give
        // (256 * 255) >> 8 = 255, (128 * 255) >> 8 = 127 and (1 * 255) >> 8 = 0.
        for (const uint32_t color : {0xFFE08040u, 0x7F30C0F0u, 0x00FFFFFFu})
        {
            // Only the pixels of this 24 x 24 bitmap are compared, so a walk passed in must be
            // clipped to 0..23 on both axes; an entry outside would go unnoticed. The callers pass
            // the same clip to the walk and to the drawer.
            ZBitmap target(24, 24);
            FillRandom(target, uint32_t(mode) * 31 + (color >> 24));
            // The copy has to be taken before drawing, because the reference result is computed
            // from each pixel's earlier value and unvisited pixels are compared with it directly.
            const ZBitmap before(target);
            ZDrawerToZBitmap drawer(target);
            draw(drawer, ZColor(color), static_cast<ZBlendMode>(mode));
            for (int32_t y = 0; y < 24; ++y)
            {
                for (int32_t x = 0; x < 24; ++x)
                {
                    const auto it = walk.find({x, y});
                    // A visited pixel with strength 0 still goes through the mode's rule with
                    // weight 0 instead of being expected unchanged, since a mode such as Copy
                    // writes the pixel even then.
                    const uint32_t expected = it == walk.end()
                                                  ? before.PixelAt(x, y)
                                                  : ReferenceBlend(mode, before.PixelAt(x, y), color,
                                                                   MixWeight(int(color >> 24), it->second));
                    ASSERT_EQ(target.PixelAt(x, y), expected) << "mode " << mode << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(FillRoundRectangleTest, EveryModeBlendsEachPixelOnceWithItsStrength)
{
    // The rectangle starts at x = 0 and the clip at x = 1, so just the leftmost column is cut
    // away; the other sides lie within the clip.
    const ZRect clip{1, 2, 22, 21};
    const Strengths walk = Visited(
        [&](auto&& run, auto&& site) {
            zdraw::WalkFilledRoundRectangle(ZRect{0, 3, 20, 19}, 6, clip, run, site);
        });
    ExpectTheWalkInEveryMode(walk,
                             [&](ZDrawerToZBitmap& drawer, ZColor color, ZBlendMode mode)
                             {
                                 drawer.SetClipRect(clip);
                                 drawer.FillRoundRectangle(ZRect{0, 3, 20, 19}, 6, color, mode);
                             });
}

TEST(FillRoundRectangleTest, NoPixelTwiceForAnyShape)
{
    for (int32_t w = 1; w <= 20; ++w)
        for (int32_t h = 1; h <= 20; ++h)
            for (int32_t radius : {-1, 0, 1, 2, 3, 4, 7, 50})
            {
                // The clip is wider than the largest shape on every side, so a pixel drawn outside
                // the rectangle reaches the range check below instead of being clipped away.
                // Repeated visits are reported by Visited itself.
                const Strengths s = Visited(
                    [&](auto&& run, auto&& site) {
                        zdraw::WalkFilledRoundRectangle(ZRect{0, 0, w - 1, h - 1}, radius, ZRect{-5, -5, 40, 40}, run,
                                                        site);
                    });
                // The second loop reflects each pixel across both centre lines at once: in a 5 x 3
                // shape (0, 0) is compared with (4, 2). A partner that was not visited makes at()
                // throw.
                for (const auto& [at, g] : s)
                    ASSERT_TRUE(at.first >= 0 && at.first < w && at.second >= 0 && at.second < h);
                // Symmetric about both centre lines.
                for (const auto& [at, g] : s)
                    ASSERT_EQ(s.at({w - 1 - at.first, h - 1 - at.second}), g) << w << "x" << h << " r" << radius;
            }
}

// Past a radius of 2^24 the corner's single-precision widths lose their last bits, and at the end row the square
// under the root rounded below zero: the root's NaN became a width of -2^63 and filled the whole row. The corner
// rows stay near their true half-widths (about 4 100, 7 100 and 9 200 pixels in the first three rows) and inside
// the clip.
TEST(FillRoundRectangleTest, AHugeRadiusKeepsItsCornerRowsNearTheCorner)
{
    // This is 2^24 + 3, an odd number that single precision can't hold exactly. The rectangle
    // below is 2 * kRadius + 3 pixels wide, which allows a radius up to kRadius + 1, so the
    // requested one is not reduced.
    constexpr int32_t kRadius = 16777219;
    constexpr int32_t kCentre = kRadius;  // the upper-left corner's centre column
    // Three rows and about 20 000 columns keep the walk short although the shape is some 33
    // million pixels wide.
    const ZRect clip{kCentre - 20000, 0, kCentre + 10, 2};
    const Strengths s = Visited(
        [&](auto&& run, auto&& site) {
            zdraw::WalkFilledRoundRectangle(ZRect{0, 0, 2 * kRadius + 2, 2 * kRadius + 2}, kRadius, clip, run, site);
        });
    for (const auto& [at, g] : s)
    {
        ASSERT_TRUE(at.first >= clip.left && at.first <= clip.right && at.second >= clip.top &&
                    at.second <= clip.bottom)
            << at.first << "," << at.second;
        // The bound of 12 000 lies between the widest true half-width and the clip's 20 000
        // columns, so it tolerates rounding but fails when a row is filled out to the clip's left
        // edge.
        ASSERT_GE(at.first, kCentre - 12000) << "row " << at.second;
    }
}

TEST(RoundRectangleTest, TheStrengthsOfTheFourteenByElevenOutline)
{
    // Each corner is a quarter of the circle of the same radius, joined by straight runs at 255.
    // The neighbouring pairs 222 and 33, and 118 and 137, each add up to 255 and are the radius 4
    // values in the circle test.
    const Strengths expected = ParseRows(
        {". . 118 222 255 255 255 255 255 255 222 118 . .", ". 164 137 33 . . . . . . 33 137 164 .",
         "118 137 . . . . . . . . . . 137 118", "222 33 . . . . . . . . . . 33 222", "255 . . . . . . . . . . . . 255",
         "255 . . . . . . . . . . . . 255", "255 . . . . . . . . . . . . 255", "222 33 . . . . . . . . . . 33 222",
         "118 137 . . . . . . . . . . 137 118", ". 164 137 33 . . . . . . 33 137 164 .",
         ". . 118 222 255 255 255 255 255 255 222 118 . ."});
    EXPECT_EQ(StrengthsDrawn(14, 11,
                             [](ZDrawerToZBitmap& drawer, ZColor color) {
                                 drawer.RoundRectangle(ZRect{0, 0, 13, 10}, 4, color, ZBlendMode::Copy);
                             }),
              expected);
    // The size and radii match the filled example, but the edge weights differ: the outline
    // divides 255 between two neighbouring pixels (60 and 195, 211 and 44), while the fill has 101
    // and 214 at its outer edge.
    const Strengths tenBySeven =
        ParseRows({". 60 211 255 255 255 255 211 60 .", "60 195 44 . . . . 44 195 60", "211 44 . . . . . . 44 211",
                   "255 . . . . . . . . 255", "211 44 . . . . . . 44 211", "60 195 44 . . . . 44 195 60",
                   ". 60 211 255 255 255 255 211 60 ."});
    for (const int32_t radius : {3, 100})
        EXPECT_EQ(StrengthsDrawn(10, 7,
                                 [&](ZDrawerToZBitmap& drawer, ZColor color) {
                                     drawer.RoundRectangle(ZRect{0, 0, 9, 6}, radius, color, ZBlendMode::Copy);
                                 }),
                  tenBySeven);
    const Strengths sevenBySeven =
        ParseRows({". 186 255 255 255 186 .", "186 69 . . . 69 186", "255 . . . . . 255", "255 . . . . . 255",
                   "255 . . . . . 255", "186 69 . . . 69 186", ". 186 255 255 255 186 ."});
    EXPECT_EQ(StrengthsDrawn(7, 7,
                             [](ZDrawerToZBitmap& drawer, ZColor color) {
                                 drawer.RoundRectangle(ZRect{0, 0, 6, 6}, 2, color, ZBlendMode::Copy);
                             }),
              sevenBySeven);
}

TEST(RoundRectangleTest, TheDifferenceAndContrastModesAtFullWeight)
{
    // Pixels and colours as (blue, green, red); the straight top run has weight 255 with an opaque colour.
    struct Case
    {
        ZBlendMode mode;
        uint32_t color, pixel, expected;
    };
    // The Difference row shows colour minus pixel, stopped at 0: red 0x32 - 0x14 = 0x1E, green
    // 0x64 - 0x96 falls below zero and gives 0, blue 0xC8 - 0x64 = 0x64. In the contrast rows
    // black has the full effect and white leaves the pixel alone.
    const Case cases[] = {
        {ZBlendMode::Difference, 0xFF3264C8u, 0xFF149664u, 0xFF1E0064u},
        {ZBlendMode::IncContrast, 0xFF000000u, 0xFF75897Fu, 0xFF00FF7Fu},
        {ZBlendMode::IncContrast, 0xFFFFFFFFu, 0xFF75897Fu, 0xFF75897Fu},
        {ZBlendMode::DecContrast, 0xFF000000u, 0xFF10E080u, 0xFF7F7F7Fu},
        {ZBlendMode::DecContrast, 0xFFFFFFFFu, 0xFF10E080u, 0xFF10E080u},
        {ZBlendMode::LightenByContrast, 0xFFFF0000u, 0xFF10E080u, 0xFFFFE080u},
        {ZBlendMode::DarkenByContrast, 0xFF00FFFFu, 0xFF10E080u, 0xFF00E080u},
    };
    for (const Case& c : cases)
    {
        ZBitmap target = MakeBitmap(12, 12, c.pixel);
        ZDrawerToZBitmap drawer(target);
        drawer.RoundRectangle(ZRect{0, 0, 11, 11}, 3, ZColor(c.color), c.mode);
        EXPECT_EQ(target.PixelAt(5, 0), c.expected) << int(c.mode);
        EXPECT_EQ(target.PixelAt(5, 5), c.pixel);
        // This draws over the result of the first call, so the expected value is still c.expected.
        // With alpha 0 the weight at strength 255 is (1 * 255) >> 8 = 0.
        drawer.RoundRectangle(ZRect{0, 0, 11, 11}, 3, ZColor(c.color & 0xFFFFFFu), c.mode);
        EXPECT_EQ(target.PixelAt(5, 0), c.expected) << "alpha 0 changes nothing";
    }
}

// The circle's strengths as (a, b, g): the pixels (±a, ±b) and (±b, ±a) from the centre.
Strengths CircleFromOctant(std::initializer_list<std::array<int, 3>> octant)
{
    // When a is 0 or equals b, several of the eight mirror images are the same pixel. They are
    // written with the same strength, so the map ends up with four entries instead of eight.
    Strengths out;
    for (const auto& [a, b, g] : octant)
        for (const int sa : {1, -1})
            for (const int sb : {1, -1})
            {
                out[{sa * a, sb * b}] = g;
                out[{sb * b, sa * a}] = g;
            }
    return out;
}

Strengths CircleWalk(int32_t radius, ZRect clip = ZRect{-3000, -3000, 3000, 3000})
{
    // WalkCircle reports single pixels and has no run callback, so the first argument from Visited
    // stays unused. The default clip contains every radius that is tested with it.
    return Visited([&](auto&&, auto&& site) { zdraw::WalkCircle(ZPoint{0, 0}, radius, clip, site); });
}

TEST(CircleTest, TheStrengthsOfRadiiOneToFiveAndTen)
{
    // A radius of zero or less still draws the centre pixel at full strength, whereas the disc
    // walk draws nothing for such radii.
    EXPECT_EQ(CircleWalk(0), (Strengths{{{0, 0}, 255}}));
    EXPECT_EQ(CircleWalk(-3), (Strengths{{{0, 0}, 255}}));
    EXPECT_EQ(CircleWalk(1), CircleFromOctant({{0, 1, 255}, {1, 1, 0}}));
    EXPECT_EQ(CircleWalk(2), CircleFromOctant({{0, 2, 255}, {1, 2, 186}, {1, 1, 69}}));
    EXPECT_EQ(CircleWalk(3), CircleFromOctant({{0, 3, 255}, {1, 3, 211}, {1, 2, 44}, {2, 3, 60}, {2, 2, 195}}));
    // For each column a the exact height sqrt(r * r - a * a) is split between two pixels. For
    // radius 4 and a = 2 it is 3.464: the outer pixel (2, 4) gets 0.464 * 255 = 118 and the inner
    // (2, 3) the remaining 137. At a = 3 the height is 2.646, so (3, 3) gets 164 and the octant
    // ends at the diagonal.
    EXPECT_EQ(CircleWalk(4),
              CircleFromOctant({{0, 4, 255}, {1, 4, 222}, {1, 3, 33}, {2, 4, 118}, {2, 3, 137}, {3, 3, 164}}));
    // Here a = 3 gives the whole height 4, so (3, 4) takes all 255 and its outer neighbour (3, 5)
    // is still visited with strength 0.
    EXPECT_EQ(CircleWalk(5),
              CircleFromOctant(
                  {{0, 5, 255}, {1, 5, 229}, {1, 4, 26}, {2, 5, 148}, {2, 4, 107}, {3, 4, 255}, {3, 5, 0}, {4, 4, 0}}));
    const Strengths ten = CircleFromOctant({{0, 10, 255},
                                            {1, 10, 242},
                                            {1, 9, 13},
                                            {2, 10, 203},
                                            {2, 9, 52},
                                            {3, 10, 137},
                                            {3, 9, 118},
                                            {4, 10, 42},
                                            {4, 9, 213},
                                            {5, 9, 168},
                                            {5, 8, 87},
                                            {6, 9, 0},
                                            {6, 8, 255},
                                            {7, 8, 36},
                                            {7, 7, 219}});
    // The count checks the expected table itself: 13 entries give eight pixels each, while (0, 10)
    // on the axis and (7, 7) on the diagonal give four, which makes 104 + 8 = 112.
    EXPECT_EQ(ten.size(), 112u);
    EXPECT_EQ(CircleWalk(10), ten);
    EXPECT_EQ(CircleWalk(100).size(), 1128u);
    EXPECT_EQ(CircleWalk(1000).size(), 11312u);
    // Where rounding drops the last step's u below v, its four pixels are not blended a second time.
    const Strengths large = Visited(
        [](auto&&, auto&& site) {
            zdraw::WalkCircle(ZPoint{0, 0}, 24765, ZRect{17500, 17500, 17520, 17520}, site);
        });
    EXPECT_EQ(large.at({17512, 17511}), 255);
    EXPECT_EQ(large.at({17511, 17512}), 255);
    // The drawer hands the same strengths to the rule.
    const Strengths drawn = StrengthsDrawn(30, 30,
                                           [](ZDrawerToZBitmap& drawer, ZColor color) {
                                               drawer.Circle(ZPoint{15, 15}, 10, color, ZBlendMode::Copy);
                                           });
    // The walk was centred on the origin, so its pixels are moved by the drawer's centre before
    // the comparison. The circle spans 5 to 25 and fits the 30 x 30 bitmap unclipped.
    Strengths shifted;
    for (const auto& [at, g] : ten)
        shifted[{at.first + 15, at.second + 15}] = g;
    EXPECT_EQ(drawn, shifted);
}

TEST(CircleTest, ClippingKeepsTheStrengthsAndAFarCentreCrossesTheBitmap)
{
    const Strengths whole = CircleWalk(1000);
    // Centre far outside a 40 x 30 bitmap: only an arc crosses it.
    const ZPoint centre{-960, 15};
    const Strengths drawn = StrengthsDrawn(
        40, 30, [&](ZDrawerToZBitmap& drawer, ZColor color) { drawer.Circle(centre, 1000, color, ZBlendMode::Copy); });
    Strengths expected;
    for (const auto& [at, g] : whole)
    {
        const int x = at.first + centre.x, y = at.second + centre.y;
        if (x >= 0 && x < 40 && y >= 0 && y < 30)
            expected[{x, y}] = g;
    }
    // Without this check the comparison could pass with two empty maps and prove nothing.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(drawn, expected);
    // A clip inside the circle that touches none of its pixels, and a bounding square that misses the clip.
    EXPECT_TRUE(CircleWalk(20, ZRect{-5, -5, 5, 5}).empty());
    // The circle reaches x = 20 and the clip starts at 21, so they miss each other by a single
    // column.
    EXPECT_TRUE(CircleWalk(20, ZRect{21, 0, 30, 5}).empty());
}

TEST(CircleTest, EveryModeBlendsEachPixelOnceWithItsStrength)
{
    const ZRect clip{0, 0, 23, 18};
    const Strengths walk = Visited([&](auto&&, auto&& site) { zdraw::WalkCircle(ZPoint{11, 12}, 9, clip, site); });
    ExpectTheWalkInEveryMode(walk,
                             [&](ZDrawerToZBitmap& drawer, ZColor color, ZBlendMode mode)
                             {
                                 drawer.SetClipRect(clip);
                                 drawer.Circle(ZPoint{11, 12}, 9, color, mode);
                             });
    // Radius 1 in Copy: the axis pixels take the colour, the diagonal neighbours its B, G, R with alpha 0.
    ZBitmap target = MakeBitmap(3, 3, 0xFF000000);
    ZDrawerToZBitmap drawer(target);
    drawer.Circle(ZPoint{1, 1}, 1, ZColor(0xC0102030u), ZBlendMode::Copy);
    // The alpha written is the weight ((0xC0 + 1) * 255) >> 8 = 192 = 0xC0. The diagonal pixel has
    // strength 0 and so weight 0, yet Copy still replaces its B, G, R, which makes visits of
    // strength 0 visible in the result.
    EXPECT_EQ(target.PixelAt(1, 0), 0xC0102030u);
    EXPECT_EQ(target.PixelAt(0, 0), 0x00102030u);
    EXPECT_EQ(target.PixelAt(1, 1), 0xFF000000u);
}

TEST(FillCircleTest, TheDiscWeightsOfRadiiOneToFive)
{
    const auto disc = [](int32_t radius)
    {
        Strengths s = Visited(
            [&](auto&& run, auto&& site) {
                zdraw::WalkDisc(ZPoint{0, 0}, radius, ZRect{-99, -99, 99, 99}, run, site);
            });
        return s;
    };
    EXPECT_EQ(disc(1), (Strengths{{{-1, -1}, 149},
                                  {{0, -1}, 255},
                                  {{1, -1}, 149},
                                  {{-1, 0}, 255},
                                  {{0, 0}, 255},
                                  {{1, 0}, 255},
                                  {{-1, 1}, 149},
                                  {{0, 1}, 255},
                                  {{1, 1}, 149}}));
    // Radius 2: rows of 3, 5, 5, 5, 3 with 195 at the ends of the first two and last two rows.
    const Strengths two = disc(2);
    EXPECT_EQ(two.size(), 21u);
    for (const auto& [at, g] : two)
    {
        const bool end = (std::abs(at.second) == 2 && std::abs(at.first) == 1) ||
                         (std::abs(at.second) == 1 && std::abs(at.first) == 2);
        EXPECT_EQ(g, end ? 195 : 255) << at.first << "," << at.second;
    }
    // Radius 3: the rows read as pictures from (-3, -3).
    Strengths three;
    // ParseRows counts from (0, 0), so the disc is moved right and down by its radius to line up
    // with the picture.
    for (const auto& [at, g] : disc(3))
        three[{at.first + 3, at.second + 3}] = g;
    EXPECT_EQ(three, ParseRows({". 101 214 255 214 101 .", "101 255 255 255 255 255 101", "214 255 255 255 255 255 214",
                                "255 255 255 255 255 255 255", "214 255 255 255 255 255 214",
                                "101 255 255 255 255 255 101", ". 101 214 255 214 101 ."}));
    const Strengths five = disc(5);
    EXPECT_EQ(five.size(), 101u);
    // Distances from the centre explain the values: (1, -5) is 5.099 away and gets 0.901 * 255 =
    // 230, (2, -5) is 5.385 away and gets 157. The pixel (4, -4) below is 5.657 away and gets 88.
    const int top[] = {157, 230, 255, 230, 157};
    for (int j = -2; j <= 2; ++j)
        EXPECT_EQ(five.at({j, -5}), top[j + 2]);
    EXPECT_EQ(five.at({-4, -4}), 88);
    EXPECT_EQ(five.at({4, -4}), 88);
    for (int j = -3; j <= 3; ++j)
        EXPECT_EQ(five.at({j, -4}), 255);
    // Every pixel this disc visits has some coverage; unlike the circle of radius 5, it reports
    // none with strength 0.
    for (const auto& [at, g] : five)
        EXPECT_GE(g, 1);
    EXPECT_TRUE(disc(0).empty());
    EXPECT_TRUE(disc(-2).empty());
}

TEST(FillCircleTest, ClippedRowsAndEveryMode)
{
    // The clip's top through the upper half: the first visible row is a full row (each pixel its coverage).
    const Strengths cutTop = Visited(
        [](auto&& run, auto&& site) {
            zdraw::WalkDisc(ZPoint{0, 0}, 8, ZRect{-20, -3, 20, 20}, run, site);
        });
    const Strengths whole = Visited(
        [](auto&& run, auto&& site) {
            zdraw::WalkDisc(ZPoint{0, 0}, 8, ZRect{-20, -20, 20, 20}, run, site);
        });
    // Both pixels lie inside the radius of 8, as (-6, -3) is about 6.7 from the centre. They would
    // be missing if the cut-off rows above were needed to fill this one.
    EXPECT_EQ(cutTop.at({-6, -3}), whole.at({-6, -3}));
    EXPECT_EQ(cutTop.at({-5, -3}), 255);
    // A first visible row below the centre is an edge row; the last visible row is a full row.
    const Strengths cutBoth = Visited(
        [](auto&& run, auto&& site) {
            zdraw::WalkDisc(ZPoint{0, 0}, 8, ZRect{-20, 2, 20, 4}, run, site);
        });
    // The right side counts the pixels of the whole disc in rows 2 to 4. Comparing sizes shows
    // that no pixel is lost or added at the cut rows, but not that the strengths agree.
    EXPECT_EQ(cutBoth.size(),
              whole.size() - std::count_if(whole.begin(), whole.end(),
                                           [](const auto& e) { return e.first.second < 2 || e.first.second > 4; }));
    const Strengths single = Visited(
        [](auto&& run, auto&& site) {
            // With a clip one row high the first and the last visible row are the same, so the
            // handling of both has to fit together.
            zdraw::WalkDisc(ZPoint{0, 0}, 8, ZRect{-20, -6, 20, -6}, run, site);
        });
    EXPECT_EQ(single.size(), whole.size() - std::count_if(whole.begin(), whole.end(),
                                                          [](const auto& e) { return e.first.second != -6; }));
    // The disc spans x = 1 to 21 and y = 0 to 20, so this clip cuts away just its leftmost column.
    const ZRect clip{2, 0, 23, 20};
    const Strengths walk = Visited(
        [&](auto&& run, auto&& site) {
            zdraw::WalkDisc(ZPoint{11, 10}, 10, clip, run, site);
        });
    ExpectTheWalkInEveryMode(walk,
                             [&](ZDrawerToZBitmap& drawer, ZColor color, ZBlendMode mode)
                             {
                                 drawer.SetClipRect(clip);
                                 drawer.FillCircle(ZPoint{11, 10}, 10, color, mode);
                             });
}
}
