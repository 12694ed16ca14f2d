// The drawer interface's own bodies: the fractional stretch, the by-value blits, the style queries' forwarding
// and the graph colour sources.

#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "tests/gui/draw/ZDrawTestSupport.h"

#include <gtest/gtest.h>

using namespace drawtest;

namespace
{
TEST(ZDrawerTest, StretchBltFRoundsEachCoordinate)
{
    ZBitmap source(5, 5);
    FillRandom(source, 41);
    // Both surfaces start out equal, so equal pixels at the end mean that both calls drew alike.
    ZBitmap fractional = MakeBitmap(32, 32, 0), whole = MakeBitmap(32, 32, 0);
    ZDrawerToZBitmap a(fractional), b(whole);
    // 10.4 goes to 10 and 20.6 to 21, each edge on its own. Rounding the width of 10.2 instead
    // would put the right edge at 20, and the pictures would differ.
    a.StretchBltF(ZRectF{10.4, 10.4, 20.6, 20.6}, source, ZRect{0, 0, 4, 4}, 255, ZBlendMode::Copy);
    b.StretchBlt(ZRect{10, 10, 21, 21}, source, ZRect{0, 0, 4, 4}, 255, ZBlendMode::Copy);
    EXPECT_EQ(Pixels(fractional), Pixels(whole));
}

TEST(ZDrawerTest, DrawingMarksTheTargetChangedAndInvalidModesDoNot)
{
    ZBitmap target = MakeBitmap(4, 4, 0);
    ZDrawerToZBitmap drawer(target);
    // Filling the bitmap may itself have marked it as changed, so the mark is cleared to let only
    // the calls under test set it.
    target.ClearChanged();
    drawer.FillRectangle(ZRect{0, 0, 1, 1}, ZColor(0x80FFFFFFu), ZBlendMode::None);
    drawer.Line(ZPoint{0, 0}, ZPoint{3, 3}, ZPen{ZColor(0x80FFFFFFu), 1, static_cast<ZBlendMode>(40)});
    EXPECT_FALSE(target.IsChanged());
    drawer.FillRectangle(ZRect{0, 0, 1, 1}, ZColor(0x80FFFFFFu), ZBlendMode::Screen);
    EXPECT_TRUE(target.IsChanged());
    // The mark stays set after the fill above; without this clearing the LineF check would pass
    // even if the line marked nothing.
    target.ClearChanged();
    drawer.LineF(ZPointF{0, 0}, ZPointF{3, 1}, ZPen{ZColor(0x80FFFFFFu), 1, ZBlendMode::AlphaBlend});
    EXPECT_TRUE(target.IsChanged());
}

TEST(ZDrawerTest, TheByValueBlitsLeaveTheCallersRectangle)
{
    ZBitmap source(2, 2);
    ZAlphaMask mask;
    mask.SetSize(2, 2);
    mask.Fill(255);
    ZBitmap target = MakeBitmap(8, 8, 0);
    ZDrawerToZBitmap drawer(target);
    // Reaches past the 8 by 8 target on all sides and is larger than both 2 by 2 sources, so each
    // blit has cause to shorten its rectangle, yet the caller's must stay as given.
    const ZRect rect{-3, -3, 20, 20};
    drawer.BitBltByValue(rect, source, ZPoint{0, 0}, 255, ZBlendMode::Copy);
    drawer.AlphaMaskByValue(rect, mask, ZPoint{0, 0}, ZColor(0xFFFFFFFFu), ZBlendMode::Copy);
    EXPECT_EQ(rect, (ZRect{-3, -3, 20, 20}));
}

TEST(ZDrawerTest, AClipThatExcludesTheDestinationLeavesTheSurfaceForEveryOperation)
{
    ZBitmap source(4, 4);
    FillRandom(source, 42);
    ZBitmap target = MakeBitmap(16, 16, 0x55555555);
    ZDrawerToZBitmap drawer(target);
    // The clip is the 4 by 4 corner from 12 to 15, while the destination ends at 8, so the two
    // share no pixel.
    drawer.SetClipRect(ZRect{12, 12, 15, 15});
    const ZRect rect{0, 0, 8, 8};
    drawer.StretchBlt(rect, source, ZRect{0, 0, 3, 3}, 255, ZBlendMode::Copy);
    drawer.RotatedBlt(rect, source, ZRect{0, 0, 3, 3}, 1.0f, 255, ZBlendMode::Copy);
    drawer.StretchBltArc(rect, source, ZRect{0, 0, 3, 3}, 0, 7, 255, ZBlendMode::Copy);
    drawer.FillRectangle(rect, ZColor(0xFFFFFFFFu), ZBlendMode::Copy);
    drawer.RoundRectangle(rect, 3, ZColor(0xFFFFFFFFu), ZBlendMode::Copy);
    drawer.LineF(ZPointF{0, 0}, ZPointF{8, 8}, ZPen{ZColor(0xFFFFFFFFu), 1, ZBlendMode::Copy});
    EXPECT_EQ(Pixels(target), std::vector<uint32_t>(256, 0x55555555u));
}

// A drawer that answers the style queries, behind a surface drawer that forwards them.
class StyleDrawer : public ZDrawerToZBitmap
{
public:
    using ZDrawerToZBitmap::ZDrawerToZBitmap;
    // The index is packed into the answer, so the caller can tell that its own index arrived and
    // not merely that some drawer replied.
    ZColor GetColor(int32_t index) override { return ZColor(0xFF000000u | uint32_t(index)); }
    int32_t GetMetric(int32_t index) override { return index * 2; }
    double ScaleX(double value) override { return value * 1.5; }
};

TEST(ZDrawerTest, SurfaceDrawersForwardTheStyleQueries)
{
    ZBitmap bitmap(1, 1);
    StyleDrawer style(bitmap);
    ZDrawerToZBitmap surface(bitmap);
    // Without an inner drawer the queries fall back to defaults: an empty colour and a scale that
    // returns its input.
    EXPECT_EQ(surface.GetColor(7), ZColor());
    EXPECT_EQ(surface.ScaleX(4.0), 4.0);
    surface.SetInnerDrawer(&style);
    EXPECT_EQ(surface.GetColor(7), ZColor(0xFF000007u));
    EXPECT_EQ(surface.GetMetric(21), 42);
    EXPECT_EQ(surface.ScaleX(4.0), 6.0);
    // StyleDrawer does not override GetFont, so even the forwarded query ends at the default null.
    EXPECT_EQ(surface.GetFont(ZFontSlot::Control), nullptr);
}

TEST(ZDrawerTest, ThePaletteSourceMixesNeighbouringStops)
{
    ZColor stops[9];
    // Only blue varies, in steps of 20, so a mix can be read from one channel: stop 4 is 80 and
    // stop 5 is 100, and the half-way check below expects 22960 >> 8 = 89.
    for (int i = 0; i < 9; ++i)
        stops[i] = ZColor(0xFF000000u | uint32_t(i * 20));
    ZPaletteColorSource palette(stops, ZColor(0x80808080u));
    // The upper end must give the last of the nine stops exactly, without stepping past the array.
    EXPECT_EQ(palette.GetColorAt(1.0f), stops[8]);
    EXPECT_EQ(palette.GetColorAt(0.0f), stops[0]);
    // t = 0.5: a = 4.5, stops 4 and 5 mixed with weight rint(0.5 * 255) = 128.
    EXPECT_EQ(palette.GetColorAt(0.5f).GetBlue(), (100 * 128 + 80 * 127) >> 8);
    EXPECT_TRUE(palette.IsColumnUniform());
    EXPECT_EQ(palette.GetBaseColor(), ZColor(0x80808080u));
    // Half of 255 is 127.5, and the expected 127 shows that the scaled alpha is cut, not rounded
    // up.
    palette.ScaleAlpha(0.5f);
    EXPECT_EQ(palette.GetColorAt(0.0f).GetAlpha(), 127);
    ZSolidColorSource pair(ZColor(0xFF102030u), ZColor(0xFF102030u));
    EXPECT_TRUE(pair.IsColumnUniform());
    // A factor above 1 would carry 255 to 1020; the alpha must stop at 255 instead of wrapping.
    pair.ScaleAlpha(4.0f);
    EXPECT_EQ(pair.GetColorAt(0.3f).GetAlpha(), 255);
    // With two different colours the source is no longer uniform: the first answers GetColorAt,
    // here at 0.7, and the second is the base colour.
    ZSolidColorSource two(ZColor(0xFF102030u), ZColor(0x40000000u));
    EXPECT_FALSE(two.IsColumnUniform());
    EXPECT_EQ(two.GetColorAt(0.7f), ZColor(0xFF102030u));
    EXPECT_EQ(two.GetBaseColor(), ZColor(0x40000000u));
}
}

namespace
{
TEST(ZDrawerTest, IndexedAndEmptyTargetsDrawNothing)
{
    ZBitmap source(3, 3);
    FillRandom(source, 5);
    ZAlphaMask mask;
    mask.SetSize(3, 3);
    mask.Fill(200);
    const ZPen pen{ZColor(0xFFFFFFFFu), 1, ZBlendMode::AlphaBlend};
    // The first target has a size but indexed pixels, the second has no size at all. Both give a
    // null 32-bit pixel pointer, so an operation that skipped its check would write through null.
    for (bool indexed : {true, false})
    {
        ZBitmap target;
        if (indexed)
            target.SetSizeIndexed(8, 8);
        ZDrawerToZBitmap drawer(target);
        const ZRect rect{0, 0, 7, 7};
        drawer.PatBlt(rect, source, ZRect{0, 0, 2, 2}, 255, ZBlendMode::AlphaBlend);
        drawer.BitBltByValue(rect, source, ZPoint{0, 0}, 255, ZBlendMode::AlphaBlend);
        drawer.BitBltByValue(rect, source, ZPoint{0, 0}, 255, ZBlendMode::Copy);
        drawer.AlphaMaskByValue(rect, mask, ZPoint{0, 0}, ZColor(0xFFFFFFFFu), ZBlendMode::AlphaBlend);
        drawer.StretchBlt(rect, source, ZRect{0, 0, 2, 2}, 255, ZBlendMode::AlphaBlend);
        drawer.StretchBltH(rect, source, ZRect{0, 0, 2, 2}, 255, ZBlendMode::AlphaBlend);
        drawer.StretchBltV(rect, source, ZRect{0, 0, 2, 2}, 255, ZBlendMode::AlphaBlend);
        drawer.RotatedBlt(rect, source, ZRect{0, 0, 2, 2}, 0.5f, 255, ZBlendMode::AlphaBlend);
        drawer.StretchBltArc(rect, source, ZRect{0, 0, 2, 2}, 0, 6, 255, ZBlendMode::AlphaBlend);
        drawer.Line(ZPoint{0, 0}, ZPoint{7, 7}, pen);
        drawer.LineF(ZPointF{0, 0}, ZPointF{7, 7}, pen);
        drawer.Rectangle(rect, ZColor(0xFFFFFFFFu), ZBlendMode::AlphaBlend);
        drawer.FillRectangle(rect, ZColor(0x80FFFFFFu), ZBlendMode::AlphaBlend);
        drawer.FillRectangleGradient(rect, ZColor(0x80FFFFFFu), ZColor(0), ZGradientDirection::LeftToRight,
                                     ZBlendMode::AlphaBlend);
        drawer.RoundRectangle(rect, 2, ZColor(0xFFFFFFFFu), ZBlendMode::AlphaBlend);
        drawer.SetPixel(ZPoint{1, 1}, ZColor(0xFFFFFFFFu));
        // Also shows that no operation gave the target a 32-bit pixel buffer of its own.
        EXPECT_EQ(target.GetPixels(), nullptr);
    }
}
}
