// The scan-line filler through triangles, polygons and graphs, poly-lines and single pixels: the worked examples,
// the winding rule, the refusal of outlines too long for the edge list, and the invalid modes.

#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/ZPolygonFiller.h"
#include "tests/gui/draw/ZDrawTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

using namespace drawtest;

namespace
{
using PixelSet = std::set<std::pair<int, int>>;

// Painted compares whole words with this value, so a fill that left exactly opaque black would
// look like no fill at all. Test colours have to differ from it in at least one bit, alpha
// included.
constexpr uint32_t kBackground = 0xFF000000u;
constexpr uint32_t kInk = 0xFFFFFFFFu;

// Collects the pixels that differ from the background, scanning the whole bitmap so that paint
// outside a clip or a shape shows up too. A set can't tell one write from two; tests that care
// about that use a translucent colour and look at the value.
PixelSet Painted(const ZBitmap& target)
{
    PixelSet out;
    for (int32_t y = 0; y < target.GetHeight(); ++y)
        for (int32_t x = 0; x < target.GetWidth(); ++x)
            if (target.PixelAt(x, y) != kBackground)
                out.insert({x, y});
    return out;
}

// Where the points are written as nested braces the type must be spelled out, as in
// List<ZPoint>({{0, 0}}), because a braced list of braces gives the compiler nothing to deduce
// Point from.
template <class Point>
ZArray<Point> List(std::initializer_list<Point> points)
{
    ZArray<Point> out;
    for (const Point& p : points)
        out.Add(p);
    return out;
}

// Fills one outline on a fresh square bitmap and returns the painted pixels, so calls can't affect
// each other. Copy with opaque ink makes covered pixels unmistakable, but hides a pixel that is
// written twice.
PixelSet Polygon(std::initializer_list<ZPoint> corners, ZPoint offset = ZPoint{0, 0}, int32_t size = 32)
{
    ZBitmap target = MakeBitmap(size, size, kBackground);
    ZDrawerToZBitmap drawer(target);
    drawer.FillPolygon(List(corners), ZColor(kInk), ZBlendMode::Copy, offset);
    return Painted(target);
}

// Both corners are included: Block(2, 2, 10, 10) has 9 x 9 = 81 pixels. This matches the filler,
// which paints the right and bottom edges of an outline as well.
PixelSet Block(int x0, int y0, int x1, int y1)
{
    PixelSet out;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            out.insert({x, y});
    return out;
}

// The same right triangle is filled with its corners in each order, then come the degenerate
// triangles, the refused modes, clipping and a transparent Copy.
TEST(FillTriangleTest, TheWorkedTriangles)
{
    PixelSet expected;
    for (int y = 0; y <= 10; ++y)
        for (int x = 0; x <= 10 - y; ++x)
            expected.insert({x, y});
    // Rows of 11, 10, ... 1 pixels make 66, which guards the expected set itself before anything
    // is compared with it.
    ASSERT_EQ(expected.size(), 66u);
    std::array<ZPoint, 3> corners{ZPoint{0, 0}, ZPoint{10, 0}, ZPoint{0, 10}};
    // next_permutation stops after the last ordering, so the corners must start sorted, and by the
    // same comparison, for all six orders to be tried.
    std::sort(corners.begin(), corners.end(), [](ZPoint a, ZPoint b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    do
    {
        ZBitmap target = MakeBitmap(16, 16, kBackground);
        ZDrawerToZBitmap drawer(target);
        drawer.FillTriangle(corners[0], corners[1], corners[2], ZColor(kInk), ZBlendMode::AlphaBlend);
        EXPECT_EQ(Painted(target), expected);
    } while (std::next_permutation(corners.begin(), corners.end(),
                                   [](ZPoint a, ZPoint b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }));
    ZBitmap target = MakeBitmap(16, 16, kBackground);
    ZDrawerToZBitmap drawer(target);
    // Two equal corners leave a line that still paints one pixel per row. x grows by 0.5 a row,
    // and 5.5, 6.5 and 7.5 land on 6, 7 and 8.
    drawer.FillTriangle(ZPoint{5, 0}, ZPoint{5, 0}, ZPoint{8, 6}, ZColor(kInk), ZBlendMode::AlphaBlend);
    EXPECT_EQ(Painted(target), (PixelSet{{5, 0}, {6, 1}, {6, 2}, {7, 3}, {7, 4}, {8, 5}, {8, 6}}));
    ZBitmap flat = MakeBitmap(16, 16, kBackground);
    ZDrawerToZBitmap flatDrawer(flat);
    // All three corners lie on row 4, so the triangle has no height and paints nothing. The
    // invalid modes that follow use a triangle that would paint 66 pixels, and the one check at
    // the end covers both cases.
    flatDrawer.FillTriangle(ZPoint{0, 4}, ZPoint{9, 4}, ZPoint{3, 4}, ZColor(kInk), ZBlendMode::AlphaBlend);
    for (const int mode : {0, 27, -1})
        flatDrawer.FillTriangle(ZPoint{0, 0}, ZPoint{10, 0}, ZPoint{0, 10}, ZColor(kInk),
                                static_cast<ZBlendMode>(mode));
    EXPECT_TRUE(Painted(flat).empty());
    // Clipped at the rectangle's edges, right and bottom included; wholly outside paints nothing.
    ZBitmap clipped = MakeBitmap(16, 16, kBackground);
    ZDrawerToZBitmap clippedDrawer(clipped);
    clippedDrawer.SetClipRect(ZRect{2, 3, 6, 5});
    clippedDrawer.FillTriangle(ZPoint{0, 0}, ZPoint{10, 0}, ZPoint{0, 10}, ZColor(kInk), ZBlendMode::AlphaBlend);
    clippedDrawer.FillTriangle(ZPoint{8, 8}, ZPoint{12, 8}, ZPoint{8, 12}, ZColor(kInk), ZBlendMode::AlphaBlend);
    // Row 3 and row 4 keep x from 2 to 6, while row 5 ends at 10 - 5 = 5, so 14 pixels remain. The
    // second triangle starts at (8, 8), beyond the clip, and must add none.
    PixelSet inClip;
    for (const auto& p : expected)
        if (p.first >= 2 && p.first <= 6 && p.second >= 3 && p.second <= 5)
            inClip.insert(p);
    EXPECT_EQ(Painted(clipped), inClip);
    // Copy with alpha 0 writes the colour transparent over the triangle.
    ZBitmap copy = MakeBitmap(4, 4, kBackground);
    ZDrawerToZBitmap copyDrawer(copy);
    copyDrawer.FillTriangle(ZPoint{0, 0}, ZPoint{3, 0}, ZPoint{0, 3}, ZColor(0x00123456u), ZBlendMode::Copy);
    EXPECT_EQ(copy.PixelAt(0, 0), 0x00123456u);
    EXPECT_EQ(copy.PixelAt(3, 3), kBackground);
}

TEST(FillPolygonTest, TheWorkedOutlines)
{
    // No corners, one corner, and corners all on one row give no side that spans rows, so nothing
    // is painted.
    EXPECT_TRUE(Polygon({}).empty());
    EXPECT_TRUE(Polygon({{3, 3}}).empty());
    EXPECT_TRUE(Polygon({{1, 4}, {9, 4}, {5, 4}, {2, 4}}).empty());
    // With two corners the closing side runs back over the first one, and the outline shrinks to a
    // line with one pixel in each row it crosses.
    PixelSet diagonal;
    for (int i = 0; i < 8; ++i)
        diagonal.insert({2 + i, 1 + i});
    EXPECT_EQ(Polygon({{2, 1}, {9, 8}}), diagonal);
    // The line moves 10 / 3 columns a row. The crossings at 3.33 and 6.67 are painted at 4 and 7,
    // so a fraction goes up to the next column rather than to the nearest.
    EXPECT_EQ(Polygon({{0, 0}, {10, 3}}), (PixelSet{{0, 0}, {4, 1}, {7, 2}, {10, 3}}));
    const PixelSet square = Block(2, 2, 10, 10);
    // The next four outlines must give one and the same square: either sense of rotation, repeated
    // corners, whose zero-length sides must not count, and the outline walked twice, where an
    // even-odd rule would leave the inside empty.
    EXPECT_EQ(Polygon({{2, 2}, {10, 2}, {10, 10}, {2, 10}}), square);
    EXPECT_EQ(Polygon({{2, 10}, {10, 10}, {10, 2}, {2, 2}}), square);
    EXPECT_EQ(Polygon({{2, 2}, {2, 2}, {10, 2}, {10, 10}, {10, 10}, {2, 10}}), square);
    EXPECT_EQ(Polygon({{2, 2}, {10, 2}, {10, 10}, {2, 10}, {2, 2}, {10, 2}, {10, 10}, {2, 10}}), square);
    EXPECT_EQ(Polygon({{0, 0}, {4, 0}, {0, 4}}).size(), 15u);
    // Together with the size of 15 (5 + 4 + 3 + 2 + 1), these checks prove that the triangle has
    // exactly these pixels and none elsewhere.
    for (int y = 0; y <= 4; ++y)
        for (int x = 0; x <= 4; ++x)
            EXPECT_EQ(Polygon({{0, 0}, {4, 0}, {0, 4}}).count({x, y}), x <= 4 - y ? 1u : 0u);
    PixelSet moved;
    for (const auto& [x, y] : square)
        moved.insert({x + 5, y + 1});
    EXPECT_EQ(Polygon({{2, 2}, {10, 2}, {10, 10}, {2, 10}}, ZPoint{5, 1}), moved);
}

// Drives the filler directly to check the records it makes of the sides, before any scan line is
// painted.
TEST(FillPolygonTest, TheEdgeRecordsOfARectangle)
{
    ZPolygonFiller& filler = ZPolygonFiller::ForThisThread();
    ASSERT_TRUE(filler.Begin(4));
    const ZPoint corners[] = {{2, 2}, {10, 2}, {10, 10}, {2, 10}};
    // Starting from the last corner makes the first side the closing one, (2, 10) to (2, 2), so
    // the outline is complete without a special case after the loop.
    ZPoint p = corners[3];
    for (const ZPoint& q : corners)
    {
        filler.AddSide(p, q);
        p = q;
    }
    // The two horizontal sides leave no record; only sides that cross from one row to another are
    // kept.
    ASSERT_EQ(filler.GetEdgeCount(), 2);
    // xFixed holds x times 65536: 2 becomes 131072 and 10 becomes 655360. The left side runs
    // upward, yet its record still goes from top row 2 to bottom row 10, with the sense kept as
    // direction -1; the right side runs down and gets 1.
    const ZPolygonEdge* e = filler.GetEdges();
    EXPECT_EQ((std::array<int64_t, 6>{e[0].xFixed, e[0].xTop, e[0].yTop, e[0].xBottom, e[0].yBottom, e[0].direction}),
              (std::array<int64_t, 6>{131072, 2, 2, 2, 10, -1}));
    EXPECT_EQ((std::array<int64_t, 6>{e[1].xFixed, e[1].xTop, e[1].yTop, e[1].xBottom, e[1].yBottom, e[1].direction}),
              (std::array<int64_t, 6>{655360, 10, 2, 10, 10, 1}));
    EXPECT_FALSE(filler.Begin(ZPolygonFiller::kMaxPolygonPoints + 1));
}

// The lambda takes its arguments in another order than the record stores them (xBottom before
// xTop), and the tag sits in the direction field, which the sorts must ignore.
TEST(FillPolygonTest, EdgeArraysSortStably)
{
    // Records told apart by direction only, where every key is equal.
    const auto edge = [](int64_t x, int32_t yTop, int32_t xBottom, int32_t xTop, int32_t tag)
    { return ZPolygonEdge{x, xTop, yTop, xBottom, yTop + 1, tag}; };
    ZPolygonEdgeArray edges(8);
    for (const ZPolygonEdge& e : {edge(5, 3, 0, 0, 1), edge(-2, 3, 0, 0, 2), edge(5, 1, 9, 0, 3), edge(5, 3, 0, 0, 4),
                                  edge(5, 1, 4, 7, 5), edge(5, 1, 4, 2, 6)})
        ASSERT_TRUE(edges.Add(e));
    ZPolygonEdge scratch[8];
    // The lowest yTop comes first. Tags 6, 5 and 3 share yTop 1 and xFixed 5, so xBottom puts 3
    // (9) behind the others (4), and xTop puts 6 (2) before 5 (7). In the yTop 3 group xFixed -2
    // puts tag 2 first.
    edges.SortByTop(scratch);
    std::array<int32_t, 6> order{};
    for (int32_t i = 0; i < 6; ++i)
        order[size_t(i)] = edges[i].direction;
    EXPECT_EQ(order, (std::array<int32_t, 6>{6, 5, 3, 2, 1, 4}));
    // This sort starts from the order the first one left. Tag 2 has the only smaller xFixed and
    // moves to the front; the other five are equal and must keep their order.
    edges.SortByX();
    for (int32_t i = 0; i < 6; ++i)
        order[size_t(i)] = edges[i].direction;
    EXPECT_EQ(order, (std::array<int32_t, 6>{2, 6, 5, 3, 1, 4}));
    // A full list takes no more.
    ZPolygonEdgeArray one(1);
    EXPECT_TRUE(one.Add(edge(0, 0, 0, 0, 1)));
    EXPECT_FALSE(one.Add(edge(0, 0, 0, 0, 2)));
    EXPECT_EQ(one.GetCount(), 1);
}

TEST(FillPolygonTest, TheWindingRule)
{
    // The self-crossing star: its inner pentagon is enclosed twice and painted once.
    const PixelSet star = Polygon({{15, 1}, {22, 23}, {4, 9}, {26, 9}, {8, 23}});
    // The inner pentagon is wound twice in the same sense. A non-zero rule paints it, whereas an
    // even-odd rule would leave a hole here.
    EXPECT_EQ(star.count({15, 13}), 1u);
    ZBitmap translucent = MakeBitmap(32, 32, kBackground);
    ZDrawerToZBitmap drawer(translucent);
    drawer.FillPolygon(List<ZPoint>({{15, 1}, {22, 23}, {4, 9}, {26, 9}, {8, 23}}), ZColor(0x80FFFFFFu),
                       ZBlendMode::AlphaBlend, ZPoint{0, 0});
    EXPECT_EQ(translucent.PixelAt(15, 13), 0xFF7F7F7Fu);  // blended once, not twice
    EXPECT_EQ(translucent.PixelAt(15, 5), 0xFF7F7F7Fu);
    // Nested squares in the same sense fill everything; in opposite senses the inner square stays empty.
    EXPECT_EQ(Polygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}, {5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}, {0, 0}}),
              Block(0, 0, 20, 20));
    // The pixels on the sides of the inner square belong to the ring, so the hole is 6 to 14 and
    // not 5 to 15: 441 - 81 = 360.
    PixelSet ring = Block(0, 0, 20, 20);
    for (const auto& p : Block(6, 6, 14, 14))
        ring.erase(p);
    ASSERT_EQ(ring.size(), 360u);
    // The inner square runs against the outer one, so the windings 1 and -1 cancel inside it. The
    // connecting side between (0, 0) and (5, 5) is walked in both directions and cancels as well.
    EXPECT_EQ(Polygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}, {5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}, {0, 0}}),
              ring);
}

// The order of offset and truncation matters for negative corners: truncating -1.5 first would
// give -1 + 2 = 1 and move the left and top sides of the last square by one pixel.
TEST(FillPolygonTest, FloatingCornersAreTruncatedTowardZero)
{
    const auto fill = [](std::initializer_list<ZPointF> corners, ZPoint offset)
    {
        ZBitmap target = MakeBitmap(16, 16, kBackground);
        ZDrawerToZBitmap drawer(target);
        drawer.FillPolygonF(List(corners), ZColor(kInk), ZBlendMode::Copy, offset);
        return Painted(target);
    };
    EXPECT_EQ(fill({{2.9, 2.9}, {10.9, 2.9}, {10.9, 10.9}, {2.9, 10.9}}, ZPoint{0, 0}), Block(2, 2, 10, 10));
    // -0.9 becomes 0 and 3.5 becomes 3, leaving a triangle with rows of 4, 3, 2 and 1 pixels.
    const PixelSet small = fill({{-0.9, -0.9}, {3.5, -0.9}, {3.5, 3.5}}, ZPoint{0, 0});
    EXPECT_EQ(small.size(), 10u);
    EXPECT_EQ(small, (Polygon({{0, 0}, {3, 0}, {3, 3}})));
    // The offset is added before the truncation: -1.5 + 2 = 0.5 becomes 0.
    EXPECT_EQ(fill({{-1.5, -1.5}, {6.5, -1.5}, {6.5, 6.5}, {-1.5, 6.5}}, ZPoint{2, 2}), Block(0, 0, 8, 8));
}

TEST(FillPolygonTest, OutlinesLongerThanTheEdgeListAreRefusedWhole)
{
    // A star of many corners that fits, and the same with one corner too many.
    const auto star = [](int32_t count)
    {
        ZArray<ZPoint> points;
        points.Reserve(count);
        // Corners alternate between x 2 to 8 and x 56 to 60 while y creeps from 0 to 59, so each
        // side crosses most of the bitmap and all of them stay inside it.
        for (int32_t i = 0; i < count; ++i)
            points.Add(ZPoint{i % 2 ? 2 + i % 7 : 60 - i % 5, i * 60 / count});
        return points;
    };
    // The largest permitted count is itself tried, so the limit is inclusive.
    for (const int32_t count : {10000, ZPolygonFiller::kMaxPolygonPoints})
    {
        ZBitmap target = MakeBitmap(64, 64, kBackground);
        ZDrawerToZBitmap drawer(target);
        drawer.FillPolygon(star(count), ZColor(kInk), ZBlendMode::Copy, ZPoint{0, 0});
        EXPECT_FALSE(Painted(target).empty()) << count;
    }
    // Both refusals share this bitmap. If even the first part of either outline were filled,
    // before the limit was noticed, the final check would find its pixels.
    ZBitmap target = MakeBitmap(64, 64, kBackground);
    ZDrawerToZBitmap drawer(target);
    drawer.FillPolygon(star(ZPolygonFiller::kMaxPolygonPoints + 1), ZColor(kInk), ZBlendMode::Copy, ZPoint{0, 0});
    ZArray<ZPointF> many;
    // The <= makes one point more than the limit.
    for (int32_t i = 0; i <= ZPolygonFiller::kMaxPolygonPoints; ++i)
        many.Add(ZPointF{double(i % 50), double(i % 37)});
    drawer.FillPolygonF(many, ZColor(kInk), ZBlendMode::Copy, ZPoint{0, 0});
    EXPECT_TRUE(Painted(target).empty());
}

// The self-crossing outline is first filled with Copy to learn which pixels it covers. Each mode
// is then compared with the reference blend inside that set and with the old pixels outside it.
TEST(FillPolygonTest, EveryModeBlendsEachCoveredPixelOnce)
{
    const auto corners = List<ZPoint>({{1, 1}, {20, 3}, {4, 18}, {22, 20}, {12, 0}, {2, 12}});
    ZBitmap mask = MakeBitmap(24, 24, kBackground);
    ZDrawerToZBitmap maskDrawer(mask);
    maskDrawer.FillPolygon(corners, ZColor(kInk), ZBlendMode::Copy, ZPoint{0, 0});
    const PixelSet covered = Painted(mask);
    for (int mode = 1; mode <= 26; ++mode)
    {
        // Opaque, about half and zero alpha, since a mode may behave differently at the two ends
        // of the range.
        for (const uint32_t color : {0xFFE08040u, 0x7F30C0F0u, 0x00FFFFFFu})
        {
            ZBitmap target(24, 24);
            // The seed depends on mode and colour, so the backgrounds vary but a failure can be
            // repeated.
            FillRandom(target, uint32_t(mode) + color);
            // The copy must be taken after the random fill and before the drawing, since the
            // reference blend starts from the old pixels.
            const ZBitmap before(target);
            ZDrawerToZBitmap drawer(target);
            drawer.FillPolygon(corners, ZColor(color), static_cast<ZBlendMode>(mode), ZPoint{0, 0});
            for (int32_t y = 0; y < 24; ++y)
                for (int32_t x = 0; x < 24; ++x)
                    ASSERT_EQ(target.PixelAt(x, y), covered.count({x, y}) ? ReferenceBlend(mode, before.PixelAt(x, y),
                                                                                           color, int(color >> 24))
                                                                          : before.PixelAt(x, y))
                        << "mode " << mode << " at " << x << "," << y;
        }
    }
}

// A second bitmap gets the same segments through Line, and both must match after each step. The
// two pictures build up over the test, so each step draws on what the previous ones left.
TEST(PolyLineTest, SegmentsPenPositionAndRepeatedPoints)
{
    const ZPen pen{ZColor(0x80FFFFFFu), 1, ZBlendMode::AlphaBlend};
    ZBitmap target = MakeBitmap(24, 24, kBackground), expected = MakeBitmap(24, 24, kBackground);
    ZDrawerToZBitmap drawer(target), reference(expected);
    // The repeated first point adds no segment: the reference has a single line. The pen position
    // reported afterwards includes the offset.
    drawer.PolyLine(List<ZPoint>({{0, 0}, {0, 0}, {5, 0}}), pen, ZPoint{10, 10});
    reference.Line(ZPoint{10, 10}, ZPoint{15, 10}, pen);
    EXPECT_EQ(Pixels(target), Pixels(expected));
    EXPECT_EQ(target.LastLinePoint(), (ZPoint{15, 10}));
    // Each segment whole: the shared corner of a translucent line is painted twice.
    drawer.PolyLine(List<ZPoint>({{0, 0}, {10, 0}, {10, 10}}), pen, ZPoint{0, 0});
    reference.Line(ZPoint{0, 0}, ZPoint{10, 0}, pen);
    reference.Line(ZPoint{10, 0}, ZPoint{10, 10}, pen);
    EXPECT_EQ(Pixels(target), Pixels(expected));
    EXPECT_EQ(target.PixelAt(10, 0), 0xFFBEBEBEu);  // 127, then 190
    // Fewer than two points, or an invalid mode, change neither pixels nor the pen position.
    drawer.PolyLine(List<ZPoint>({{3, 3}}), pen, ZPoint{0, 0});
    drawer.PolyLine(ZArray<ZPoint>(), pen, ZPoint{0, 0});
    // These points would draw visible lines under a valid mode. The pen must stay at (10, 10),
    // where the last accepted poly-line ended.
    for (const int mode : {0, 27})
        drawer.PolyLine(List<ZPoint>({{3, 3}, {20, 20}, {0, 20}}), ZPen{pen.color, 1, static_cast<ZBlendMode>(mode)},
                        ZPoint{0, 0});
    EXPECT_EQ(target.LastLinePoint(), (ZPoint{10, 10}));
    EXPECT_EQ(Pixels(target), Pixels(expected));
    // All points equal: nothing drawn, the pen position set.
    drawer.PolyLine(List<ZPoint>({{4, 4}, {4, 4}}), pen, ZPoint{1, 2});
    EXPECT_EQ(target.LastLinePoint(), (ZPoint{5, 6}));
    EXPECT_EQ(Pixels(target), Pixels(expected));
    // The width has no effect.
    drawer.PolyLine(List<ZPoint>({{0, 20}, {20, 15}}), ZPen{pen.color, 5, ZBlendMode::AlphaBlend}, ZPoint{0, 0});
    reference.Line(ZPoint{0, 20}, ZPoint{20, 15}, pen);
    EXPECT_EQ(Pixels(target), Pixels(expected));
}

// A point is skipped when it lies too close to the last point that was drawn to; the data puts
// that limit between 0.8e-10 and 1.2e-10.
TEST(PolyLineTest, FloatingPointsSkipOnlyWhatLiesCloseToTheLastPointDrawnTo)
{
    const ZPen pen{ZColor(0xFFFFFFFFu), 1, ZBlendMode::AlphaBlend};
    ZBitmap target = MakeBitmap(24, 24, kBackground), expected = MakeBitmap(24, 24, kBackground);
    ZDrawerToZBitmap drawer(target), reference(expected);
    drawer.PolyLineF(List<ZPointF>({{1.0, 1.0}, {1.0 + 0.4e-10, 1.0}, {1.0 + 0.8e-10, 1.0}}), pen, ZPoint{0, 0});
    EXPECT_EQ(target.LastLinePointF().x, 1.0);  // skipped points never become the comparison point
    // The fourth point is just 0.4e-10 from the third but 1.2e-10 from the first. Comparing with
    // the previous point instead would skip all of them, and the pen would stay at 1.0.
    drawer.PolyLineF(List<ZPointF>({{1.0, 1.0}, {1.0 + 0.4e-10, 1.0}, {1.0 + 0.8e-10, 1.0}, {1.0 + 1.2e-10, 1.0}}), pen,
                     ZPoint{0, 0});
    EXPECT_EQ(target.LastLinePointF().x, 1.0 + 1.2e-10);
    reference.LineF(ZPointF{1.0, 1.0}, ZPointF{1.0 + 1.2e-10, 1.0}, pen);
    drawer.PolyLineF(List<ZPointF>({{0.5, 2.25}, {10.5, 7.75}, {20.25, 3.5}}), pen, ZPoint{1, 3});
    reference.LineF(ZPointF{1.5, 5.25}, ZPointF{11.5, 10.75}, pen);
    reference.LineF(ZPointF{11.5, 10.75}, ZPointF{21.25, 6.5}, pen);
    EXPECT_EQ(Pixels(target), Pixels(expected));
    EXPECT_EQ(target.LastLinePointF(), (ZPointF{21.25, 6.5}));
    // The curve of a graph is the poly-line.
    drawer.PaintHorizontalPolyLine(List<ZPointF>({{0.0, 20.0}, {23.0, 12.5}}), pen, ZPoint{0, 0});
    reference.LineF(ZPointF{0.0, 20.0}, ZPointF{23.0, 12.5}, pen);
    EXPECT_EQ(Pixels(target), Pixels(expected));
}

// The series is passed as a modifiable array, so its count and its points are checked after the
// drawing too.
TEST(GraphTest, TheGraphFillsDownToItsBaseAndRestoresTheSeries)
{
    const auto graph = [](ZArray<ZPointF>& series, int32_t base)
    {
        ZBitmap target = MakeBitmap(24, 24, kBackground);
        ZDrawerToZBitmap drawer(target);
        ZSolidColorSource colors(ZColor(kInk), ZColor(0xFF00FF00u));
        drawer.PaintHorizontalGraph(series, base, colors, ZBlendMode::Copy, ZPoint{0, 0});
        return Painted(target);
    };
    auto series = List<ZPointF>({{0.0, 10.0}, {10.0, 0.0}});
    // The filled outline is the curve followed by two base corners, below its last point and then
    // below its first.
    EXPECT_EQ(graph(series, 20), Polygon({{0, 10}, {10, 0}, {10, 20}, {0, 20}}));
    EXPECT_EQ(series.GetCount(), 2);
    EXPECT_EQ(series[1], (ZPointF{10.0, 0.0}));
    // A base above the curve fills the area between them as well.
    auto low = List<ZPointF>({{0.0, 15.0}, {10.0, 20.0}});
    EXPECT_EQ(graph(low, 5), Polygon({{0, 15}, {10, 20}, {10, 5}, {0, 5}}));
    auto one = List<ZPointF>({{3.0, 3.0}});
    EXPECT_TRUE(graph(one, 10).empty());
    EXPECT_EQ(one.GetCount(), 1);
    // A longer series, so that restoring is checked point by point and not just by the count.
    ZArray<ZPointF> forty;
    for (int i = 0; i < 40; ++i)
        forty.Add(ZPointF{i * 0.5, 4.0 + i % 3});
    const ZArray<ZPointF> copy(forty);
    graph(forty, 22);
    ASSERT_EQ(forty.GetCount(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(forty[i], copy[i]);
}

// The outline is the upper curve followed by the lower one from its end back to its start.
TEST(GraphTest, TheIntervalGraphFillsTheBandBetweenTwoCurves)
{
    const auto band = [](ZArray<ZPointF>& upper, const ZArray<ZPointF>& lower)
    {
        ZBitmap target = MakeBitmap(24, 24, kBackground);
        ZDrawerToZBitmap drawer(target);
        drawer.PaintHorizontalIntervalGraph(upper, lower, ZColor(kInk), ZBlendMode::Copy, ZPoint{0, 0});
        return Painted(target);
    };
    auto upper = List<ZPointF>({{0.0, 0.0}, {10.0, 0.0}});
    // Joining the lower curve in its own order would cross the sides and give a bow-tie instead of
    // the full block.
    EXPECT_EQ(band(upper, List<ZPointF>({{0.0, 10.0}, {10.0, 10.0}})), Block(0, 0, 10, 10));
    EXPECT_EQ(upper.GetCount(), 2);
    // With an empty lower curve the upper one closes on itself, giving a plain polygon.
    auto alone = List<ZPointF>({{0.0, 0.0}, {8.0, 0.0}, {0.0, 8.0}});
    EXPECT_EQ(band(alone, ZArray<ZPointF>()), Polygon({{0, 0}, {8, 0}, {0, 8}}));
    EXPECT_EQ(alone.GetCount(), 3);
}

TEST(SetPixelTest, WritesTheWordInsideTheClipOnly)
{
    ZBitmap target = MakeBitmap(8, 8, kBackground);
    ZDrawerToZBitmap drawer(target);
    drawer.SetClipRect(ZRect{1, 1, 5, 6});
    // (5, 6) is the last pixel inside the inclusive clip. The word is stored as it is, so alpha 0
    // replaces the background instead of blending to nothing.
    drawer.SetPixel(ZPoint{5, 6}, ZColor(0x00123456u));
    // One pixel too far to the right, then below, then to the left.
    drawer.SetPixel(ZPoint{6, 6}, ZColor(0xFFFFFFFFu));
    drawer.SetPixel(ZPoint{5, 7}, ZColor(0xFFFFFFFFu));
    drawer.SetPixel(ZPoint{0, 1}, ZColor(0xFFFFFFFFu));
    EXPECT_EQ(target.PixelAt(5, 6), 0x00123456u);
    EXPECT_EQ(Painted(target), (PixelSet{{5, 6}}));
}
}
