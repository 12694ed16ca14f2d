// The forwarding drawer: every operation drawn through it lands exactly where the same operation, shifted by the
// offset, lands on the inner drawer; the clip reads back in its own coordinates; the by-value blits leave the
// caller's rectangle alone; sentinel rectangles survive the shift; the style queries reach the inner drawer; and
// the state scope gives back clip and offset.

#include "library/gui/draw/ZDrawerWithOffset.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "tests/gui/draw/ZDrawTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

using namespace drawtest;

namespace
{
// The two parts differ, so a drawer that swapped them or used one for both axes would land
// elsewhere.
constexpr ZPoint kOffset{13, 7};

// Places one mask per character from the rectangle's top left corner and ignores the flags. It
// refers to the mask without owning it, which suffices for the temporary font in the text
// operation below.
class StampFont : public ZGlyphLayout
{
public:
    explicit StampFont(const ZAlphaMask& glyph) : glyph_(glyph) {}
    bool HasSelectedFace() const override { return true; }
    void LayOutGlyphs(const ZRect& rect, const ZString& text, ZTextFlags, ZGlyphSink& sink) const override
    {
        // The step of 4 is less than the test mask's width of 6, so neighbouring glyphs overlap by
        // two columns and the blending there counts too.
        for (int32_t i = 0; i < text.Length(); ++i)
            sink.OnGlyph(glyph_, rect.left + i * 4, rect.top);
    }

private:
    const ZAlphaMask& glyph_;
};

struct Sources
{
    // The source rectangle 0, 0, 8, 6 used below covers this whole bitmap, because right and
    // bottom are inclusive.
    ZBitmap bitmap{9, 7};
    ZAlphaMask mask;
    Sources()
    {
        FillRandom(bitmap, 5);
        mask.SetSize(6, 5);
        FillRandom(mask, 6);
    }
};

// One operation drawn at origin o: through the proxy o is (0, 0), straight into the inner drawer it is the offset.
struct Operation
{
    const char* name;
    // Must place all destination geometry relative to the given point and leave source coordinates
    // alone, since the offset applies only to the surface drawn on.
    std::function<void(ZDrawer&, ZPoint, const Sources&)> draw;
};

// Shifts all four inclusive edges, so the size stays the same: with the offset 13, 7 the edges 2,
// 3, 30, 20 become 15, 10, 43, 27.
ZRect At(ZPoint o, int32_t l, int32_t t, int32_t r, int32_t b) { return ZRect{l + o.x, t + o.y, r + o.x, b + o.y}; }
}  // namespace

TEST(ZDrawerWithOffsetTest, EveryOperationLandsWhereTheShiftedOperationLandsOnTheInnerDrawer)
{
    // The colours are translucent, so a pixel blended twice differs from one blended once, and a
    // doubled or lost pixel shows in the comparison.
    const ZPen pen{ZColor(0xC0F08020u), 1, ZBlendMode::AlphaBlend};
    const ZColor color(0xA02080F0u);
    const auto blend = ZBlendMode::AlphaBlend;
    // The lambdas hold pen, color and blend by reference, so these locals must live as long as the
    // array is used.
    const Operation operations[] = {
        {"FillRectangle",
         [&](ZDrawer& d, ZPoint o, const Sources&) { d.FillRectangle(At(o, 2, 3, 30, 20), color, blend); }},
        {"Rectangle", [&](ZDrawer& d, ZPoint o, const Sources&) { d.Rectangle(At(o, -4, 2, 25, 40), color, blend); }},
        {"FillRectangleGradient",
         [&](ZDrawer& d, ZPoint o, const Sources&) {
             d.FillRectangleGradient(At(o, 1, 1, 40, 12), color, ZColor(0xFF00FF00u), ZGradientDirection::LeftToRight,
                                     blend);
         }},
        {"FillGradient", [&](ZDrawer& d, ZPoint o, const Sources&)
         { d.FillGradient(At(o, -10, 0, 30, 50), color, ZColor(0x8000FF00u), ZGradientDirection(0), blend); }},
        {"RoundRectangle",
         [&](ZDrawer& d, ZPoint o, const Sources&) { d.RoundRectangle(At(o, 3, 3, 33, 23), 5, color, blend); }},
        {"FillRoundRectangle",
         [&](ZDrawer& d, ZPoint o, const Sources&) { d.FillRoundRectangle(At(o, 3, 3, 33, 23), 6, color, blend); }},
        {"Circle",
         [&](ZDrawer& d, ZPoint o, const Sources&) {
             // Only the centre moves with the offset; the radius is a length and stays 9.
             d.Circle(ZPoint{o.x + 15, o.y + 12}, 9, color, blend);
         }},
        {"FillCircle",
         [&](ZDrawer& d, ZPoint o, const Sources&) {
             d.FillCircle(ZPoint{o.x + 15, o.y + 12}, 11, color, blend);
         }},
        {"FillTriangle",
         [&](ZDrawer& d, ZPoint o, const Sources&) {
             d.FillTriangle(ZPoint{o.x, o.y}, ZPoint{o.x + 30, o.y + 5}, ZPoint{o.x + 8, o.y + 28}, color, blend);
         }},
        {"Line",
         [&](ZDrawer& d, ZPoint o, const Sources&) {
             d.Line(ZPoint{o.x - 3, o.y + 1}, ZPoint{o.x + 40, o.y + 30}, pen);
         }},
        {"LineF",
         [&](ZDrawer& d, ZPoint o, const Sources&) {
             // The fractions are quarters and halves, which binary floating point holds exactly,
             // so adding the whole-number offset causes no rounding difference between the two
             // paths.
             d.LineF(ZPointF{o.x + 0.5, o.y + 1.25}, ZPointF{o.x + 33.75, o.y + 19.5}, pen);
         }},
        {"LineTo",
         [&](ZDrawer& d, ZPoint o, const Sources&)
         {
             // The chain mixes whole and fractional end points, so each call must be shifted by
             // the same offset for the segments to join. EndLineTo closes it before the drawer is
             // used again.
             d.LineTo(ZPoint{o.x + 1, o.y + 1}, pen);
             d.LineTo(ZPoint{o.x + 20, o.y + 9}, pen);
             d.LineToF(ZPointF{o.x + 5.5, o.y + 25.5}, pen);
             d.EndLineTo();
         }},
        {"PolyLine",
         [&](ZDrawer& d, ZPoint o, const Sources&)
         {
             // The corners stay the same for both drawers; only the origin argument carries the
             // offset, so the proxy has to shift that and not the corners as well.
             ZArray<ZPoint> points;
             points.Add(ZPoint{0, 0});
             points.Add(ZPoint{20, 4});
             points.Add(ZPoint{9, 25});
             d.PolyLine(points, pen, o);
         }},
        {"FillPolygonF",
         [&](ZDrawer& d, ZPoint o, const Sources&)
         {
             ZArray<ZPointF> points;
             points.Add(ZPointF{0.5, 0.5});
             points.Add(ZPointF{30.25, 6});
             points.Add(ZPointF{12, 27.75});
             points.Add(ZPointF{2, 15});
             d.FillPolygonF(points, color, blend, o);
         }},
        {"PaintHorizontalGraph",
         [&](ZDrawer& d, ZPoint o, const Sources&)
         {
             // Made anew for each call, because the graph works on the caller's own series.
             ZArray<ZPointF> points;
             for (int i = 0; i < 8; ++i)
                 points.Add(ZPointF{i * 5.0, 10.0 + (i % 3) * 4.0});
             ZSolidColorSource colors(color, color);
             d.PaintHorizontalGraph(points, 30, colors, blend, o);
         }},
        {"SetPixel",
         [&](ZDrawer& d, ZPoint o, const Sources&) {
             // A single pixel has to hit the clip itself: 4 + 13 = 17 and 9 + 7 = 16 lie inside 15
             // to 50 and 9 to 38. Elsewhere the check that something was drawn would fail.
             d.SetPixel(ZPoint{o.x + 4, o.y + 9}, color);
         }},
        {"PatBlt",
         [&](ZDrawer& d, ZPoint o, const Sources& s) {
             d.PatBlt(At(o, 0, 0, 30, 20), s.bitmap, ZRect{1, 1, 6, 5}, 200, blend);
         }},
        {"BitBltByValue",
         [&](ZDrawer& d, ZPoint o, const Sources& s) {
             d.BitBltByValue(At(o, 3, 4, 40, 40), s.bitmap, ZPoint{1, 1}, 255, blend);
         }},
        {"StretchBlt",
         [&](ZDrawer& d, ZPoint o, const Sources& s) {
             d.StretchBlt(At(o, 2, 2, 30, 22), s.bitmap, ZRect{0, 0, 8, 6}, 180, blend);
         }},
        {"StretchBltH",
         [&](ZDrawer& d, ZPoint o, const Sources& s) {
             d.StretchBltH(At(o, 2, 2, 30, 22), s.bitmap, ZRect{0, 0, 8, 6}, 255, blend);
         }},
        {"StretchBltV",
         [&](ZDrawer& d, ZPoint o, const Sources& s) {
             d.StretchBltV(At(o, 2, 2, 30, 22), s.bitmap, ZRect{0, 0, 8, 6}, 255, blend);
         }},
        {"RotatedBlt",
         [&](ZDrawer& d, ZPoint o, const Sources& s) {
             d.RotatedBlt(At(o, 2, 2, 30, 22), s.bitmap, ZRect{0, 0, 8, 6}, 0.6f, 255, blend);
         }},
        {"StretchBltArc",
         [&](ZDrawer& d, ZPoint o, const Sources& s) {
             d.StretchBltArc(At(o, 2, 2, 30, 22), s.bitmap, ZRect{0, 0, 8, 6}, 0.3, 2.5, 255, blend);
         }},
        {"AlphaMaskByValue",
         [&](ZDrawer& d, ZPoint o, const Sources& s) {
             d.AlphaMaskByValue(At(o, 5, 6, 20, 20), s.mask, ZPoint{0, 0}, color, blend);
         }},
        {"AlignedTextOut", [&](ZDrawer& d, ZPoint o, const Sources& s)
         { d.AlignedTextOut(StampFont(s.mask), At(o, 1, 2, 40, 20), ZString("abc"), ZTextFlags::None, color, blend); }},
        {"PaintNineSlice",
         [&](ZDrawer& d, ZPoint o, const Sources& s)
         {
             d.PaintNineSlice(At(o, 0, 0, 35, 25), s.bitmap, ZRect{0, 0, 8, 6}, ZPoint{2, 2}, ZBitmapLayout::Stretch,
                              ZBitmapLayout::Stretch, ZBitmapLayout::Stretch, 255, blend, 1.0);
         }},
    };
    const Sources sources;
    for (const Operation& op : operations)
    {
        // All three get the same seed: two are drawn on, and the third keeps the starting picture
        // for comparison. Random pixels make the blended result depend on where it lands.
        ZBitmap viaProxy(64, 48), direct(64, 48), untouched(64, 48);
        FillRandom(viaProxy, 11);
        FillRandom(direct, 11);
        FillRandom(untouched, 11);
        ZDrawerToZBitmap proxyInner(viaProxy), directDrawer(direct);
        // The clip cuts the shapes on every side.
        proxyInner.SetClipRect(ZRect{15, 9, 50, 38});
        // Both clips are set directly on the surface drawers in surface coordinates, so this test
        // does not depend on how the proxy translates a clip.
        directDrawer.SetClipRect(ZRect{15, 9, 50, 38});
        ZDrawerWithOffset proxy(proxyInner, kOffset);
        op.draw(proxy, ZPoint{0, 0}, sources);
        op.draw(directDrawer, kOffset, sources);
        EXPECT_EQ(Pixels(viaProxy), Pixels(direct)) << op.name;
        // Without this check an operation that was clipped away entirely, or did nothing on either
        // path, would pass the comparison above.
        EXPECT_NE(Pixels(viaProxy), Pixels(untouched)) << op.name << " drew nothing inside the clip";
    }
}

TEST(ZDrawerWithOffsetTest, SizeAndClipReadInItsOwnCoordinates)
{
    ZBitmap target(64, 48);
    ZDrawerToZBitmap inner(target);
    ZDrawerWithOffset proxy(inner, kOffset);
    // The size is what remains of the inner drawer to the right of and below the offset: 51 by 41.
    EXPECT_EQ(proxy.GetWidth(), 64 - 13);
    EXPECT_EQ(proxy.GetHeight(), 48 - 7);
    // The override replaces the computed size and is not reduced by the offset.
    proxy.SetSizeOverride(ZPoint{20, 10});
    EXPECT_EQ(proxy.GetWidth(), 20);
    EXPECT_EQ(proxy.GetHeight(), 10);

    // Setting adds the offset and reading takes it off: 0, 0, 9, 4 becomes 13, 7, 22, 11 on the
    // inner drawer and reads back as given.
    proxy.SetClipRect(ZRect{0, 0, 9, 4});
    EXPECT_EQ(inner.GetClipRect(), (ZRect{13, 7, 22, 11}));
    EXPECT_EQ(proxy.GetClipRect(), (ZRect{0, 0, 9, 4}));
    // The inner drawer clamps to its bitmap; the proxy reads that back.
    proxy.SetClipRect(ZRect{-20, -20, 100, 100});
    // The inner clip is held at 0, 0, 63, 47, and taking off 13 and 7 gives these edges. The size
    // override of 20 by 10 is still set and does not limit the clip.
    EXPECT_EQ(proxy.GetClipRect(), (ZRect{-13, -7, 50, 40}));
}

TEST(ZDrawerWithOffsetTest, TheByValueBlitLeavesTheCallersRectangleAndTheByReferenceOneAnswersInOwnCoordinates)
{
    ZBitmap target(40, 30), source(8, 8);
    FillRandom(source, 3);
    ZDrawerToZBitmap inner(target);
    ZDrawerWithOffset proxy(inner, kOffset);
    const ZRect given{2, 3, 30, 30};
    // The call gets a separate copy, so that given keeps the values to compare with.
    ZRect rect = given;
    proxy.BitBltByValue(rect, source, ZPoint{0, 0}, 255, ZBlendMode::Copy);
    EXPECT_EQ(rect, given);
    EXPECT_EQ(target.PixelAt(15, 10), source.PixelAt(0, 0));  // the inner drawer got it shifted
    // The by-reference form may shorten the rectangle; the caller reads it back in the proxy's coordinates.
    ZRect shortened = given;
    // The proxy has to shift the rectangle for the inner drawer and shift the answer back; without
    // the second step left would come back as 15 instead of 2. The source is only 8 wide, so right
    // may come back smaller.
    proxy.BitBlt(shortened, source, ZPoint{0, 0}, 255, ZBlendMode::Copy);
    EXPECT_EQ(shortened.left, given.left);
    EXPECT_EQ(shortened.top, given.top);
    EXPECT_LE(shortened.right, given.right);
}

TEST(ZDrawerWithOffsetTest, ARectangleReachingTheEndsOfTheRangeFillsTheClipWithoutOverflowing)
{
    ZBitmap target(20, 10);
    target.Fill(ZColor(0u));
    ZDrawerToZBitmap inner(target);
    inner.SetClipRect(ZRect{2, 1, 17, 8});
    ZDrawerWithOffset proxy(inner, ZPoint{5, 3});
    // Adding 5 to INT_MAX in 32 bits would overflow, and a wrapped right edge would turn the
    // rectangle inside out and leave the clip unfilled.
    proxy.FillRectangle(ZRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, ZColor(0xFFFFFFFFu), ZBlendMode::Copy);
    // The negative offset tries the other end, where INT_MIN - 5 would overflow. The circle lies
    // far outside the surface, so a single black pixel inside the white area would show a wrong
    // shift.
    ZDrawerWithOffset back(inner, ZPoint{-5, -3});
    back.FillCircle(ZPoint{INT_MIN, INT_MAX}, 3, ZColor(0xFF000000u), ZBlendMode::Copy);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            EXPECT_EQ(target.PixelAt(x, y), (x >= 2 && x <= 17 && y >= 1 && y <= 8) ? 0xFFFFFFFFu : 0u)
                << x << "," << y;
}

namespace
{
// Answers the style queries with marks of its own.
class AnsweringDrawer : public ZDrawerToZBitmap
{
public:
    using ZDrawerToZBitmap::ZDrawerToZBitmap;
    // The overrides return values that depend on their argument, so an answer shows both that the
    // query arrived and that the argument was passed on unaltered.
    ZColor GetColor(int32_t index) override { return ZColor(0xFF000000u + uint32_t(index)); }
    int32_t GetMetric(int32_t index) override { return 100 + index; }
    double ScaleX(double value) override { return value * 2; }
    ZControlState GetControlState() override { return ZControlState::Enabled | ZControlState::Pressed; }
};
}  // namespace

TEST(ZDrawerWithOffsetTest, StyleQueriesReachTheInnerDrawerUnchanged)
{
    ZBitmap target(4, 4);
    AnsweringDrawer inner(target);
    ZDrawerWithOffset proxy(inner, kOffset);
    EXPECT_EQ(proxy.GetColor(5), ZColor(0xFF000005u));
    EXPECT_EQ(proxy.GetMetric(2), 102);
    // ScaleX converts a length, not a position, so the horizontal offset of 13 must not enter: 1.5
    // * 2 is 3.
    EXPECT_EQ(proxy.ScaleX(1.5), 3.0);
    EXPECT_EQ(proxy.GetControlState(), ZControlState::Enabled | ZControlState::Pressed);
}

TEST(ZDrawerWithOffsetTest, TheStateScopeMovesAndNarrowsForNestedPaintingAndGivesTheClipBack)
{
    ZBitmap target(64, 48);
    target.Fill(ZColor(0u));
    ZDrawerToZBitmap inner(target);
    inner.SetClipRect(ZRect{10, 5, 60, 40});
    // The offset equals the clip's top left corner, so the proxy's own clip starts at 0, 0.
    ZDrawerWithOffset proxy(inner, ZPoint{10, 5});
    {
        ZDrawerStateScope outer(proxy);
        // Moves add up: 10, 5 plus 4, 6 puts the origin at 14, 11 on the surface.
        outer.MoveOrigin(ZPoint{4, 6});
        // Given in the moved coordinates, so the order of these two calls matters: after the move
        // it covers 14 to 33 and 11 to 20 on the surface, while before it the area would start at
        // 10, 5.
        outer.ClipTo(ZRect{0, 0, 19, 9});
        ZDrawer& area = outer.GetDrawer();
        EXPECT_EQ(area.GetClipRect(), (ZRect{0, 0, 19, 9}));
        EXPECT_EQ(area.GetWidth(), 64 - 14);
        {
            ZDrawerStateScope nested(area);
            // The origin is now at 29, 16 on the surface. Seen from there the outer area of 14 to
            // 33 and 11 to 20 reads -15, -5, 4, 4, which is what the wide clip below must be cut
            // to.
            nested.MoveOrigin(ZPoint{15, 5});
            nested.ClipTo(ZRect{-100, -100, 100, 100});  // never widens
            EXPECT_EQ(nested.GetDrawer().GetClipRect(), (ZRect{-15, -5, 4, 4}));
            // Cuts the clip already narrowed above, not the one from before the scope. That one
            // ends at 4, so a rectangle starting at 10 has nothing in common with it.
            nested.ClipTo(ZRect{10, 10, 20, 20});  // nothing left
            EXPECT_TRUE(nested.GetDrawer().GetClipRect().IsEmpty());
            // Red does not occur in the expected picture below, so any pixel let through by the
            // empty clip fails the test.
            nested.GetDrawer().FillRectangle(ZRect{-100, -100, 100, 100}, ZColor(0xFFFF0000u), ZBlendMode::Copy);
        }
        // Leaving the nested scope must restore both clip and origin; with only one of them
        // restored these numbers would not match.
        EXPECT_EQ(area.GetClipRect(), (ZRect{0, 0, 19, 9}));
        area.FillRectangle(ZRect{-100, -100, 100, 100}, ZColor(0xFF00FF00u), ZBlendMode::Copy);
        // A rectangle with equal edges covers one pixel. Drawn last, it marks where the restored
        // origin lies, at 14, 11 on the surface.
        area.FillRectangle(ZRect{0, 0, 0, 0}, ZColor(0xFF0000FFu), ZBlendMode::Copy);
    }
    // The outer scope has ended, so the proxy must have its first offset again and the inner
    // drawer its first clip, untouched by both levels.
    EXPECT_EQ(proxy.GetOffset(), (ZPoint{10, 5}));
    EXPECT_EQ(inner.GetClipRect(), (ZRect{10, 5, 60, 40}));
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
        {
            // The blue pixel lies inside the green area, so it has to be tested first. The green
            // limits are 14 + 19 = 33 and 11 + 9 = 20.
            const uint32_t expected = x == 14 && y == 11                           ? 0xFF0000FFu
                                      : (x >= 14 && x <= 33 && y >= 11 && y <= 20) ? 0xFF00FF00u
                                                                                   : 0u;
            ASSERT_EQ(target.PixelAt(x, y), expected) << x << "," << y;
        }
}
