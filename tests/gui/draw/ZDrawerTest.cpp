// The drawer interface's own bodies: the fractional stretch, the by-value blits, the style queries' forwarding
// and the graph colour sources.

#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/ZDrawerWithOffset.h"
#include "library/gui/draw/ZStyleQueries.h"
#include "tests/gui/draw/ZDrawTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace drawtest;

namespace
{
// Each coordinate rounds on its own, halves to even: (0.5, 1.5, 9.5, 10.5) is (0, 2, 10, 10).
TEST(ZDrawerTest, StretchBltFRoundsEachCoordinate)
{
    ZBitmap source(5, 5);
    FillRandom(source, 41);
    const std::pair<ZRectF, ZRect> cases[] = {{ZRectF{10.4, 10.4, 20.6, 20.6}, ZRect{10, 10, 21, 21}},
                                              {ZRectF{0.5, 1.5, 9.5, 10.5}, ZRect{0, 2, 10, 10}}};
    for (const auto& [fractionalRect, wholeRect] : cases)
    {
        ZBitmap fractional = MakeBitmap(32, 32, 0), whole = MakeBitmap(32, 32, 0);
        ZDrawerToZBitmap a(fractional), b(whole);
        a.StretchBltF(fractionalRect, source, ZRect{0, 0, 4, 4}, 255, ZBlendMode::Copy);
        b.StretchBlt(wholeRect, source, ZRect{0, 0, 4, 4}, 255, ZBlendMode::Copy);
        EXPECT_EQ(Pixels(fractional), Pixels(whole)) << fractionalRect.left;
    }
}

TEST(ZDrawerTest, DrawingMarksTheTargetChangedAndInvalidModesDoNot)
{
    ZBitmap target = MakeBitmap(4, 4, 0);
    ZDrawerToZBitmap drawer(target);
    target.ClearChanged();
    drawer.FillRectangle(ZRect{0, 0, 1, 1}, ZColor(0x80FFFFFFu), ZBlendMode::None);
    drawer.Line(ZPoint{0, 0}, ZPoint{3, 3}, ZPen{ZColor(0x80FFFFFFu), 1, static_cast<ZBlendMode>(40)});
    EXPECT_FALSE(target.IsChanged());
    drawer.FillRectangle(ZRect{0, 0, 1, 1}, ZColor(0x80FFFFFFu), ZBlendMode::Screen);
    EXPECT_TRUE(target.IsChanged());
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
    ZColor GetColor(int32_t index) override { return ZColor(0xFF000000u | uint32_t(index)); }
    int32_t GetMetric(int32_t index) override { return index * 2; }
    double ScaleX(double value) override { return value * 1.5; }
};

TEST(ZDrawerTest, SurfaceDrawersForwardTheStyleQueries)
{
    ZBitmap bitmap(1, 1);
    StyleDrawer style(bitmap);
    ZDrawerToZBitmap surface(bitmap);
    EXPECT_EQ(surface.GetColor(7), ZColor());
    EXPECT_EQ(surface.ScaleX(4.0), 4.0);
    surface.SetInnerDrawer(&style);
    EXPECT_EQ(surface.GetColor(7), ZColor(0xFF000007u));
    EXPECT_EQ(surface.GetMetric(21), 42);
    EXPECT_EQ(surface.ScaleX(4.0), 6.0);
    EXPECT_EQ(surface.GetFont(ZFontSlot::Control), nullptr);
}

// Records what the drawer asked, and for which control and state.
class RecordingStyle final : public ZStyleQueries
{
public:
    const ZAlphaMask* GetStdIcon(int32_t index, const ZControl* control, ZControlState state) override
    {
        Note("icon", index, control, state);
        return nullptr;
    }
    const ZBitmap* GetStdBitmap(int32_t index, const ZControl* control, ZControlState state) override
    {
        Note("bitmap", index, control, state);
        return nullptr;
    }
    const ZGlyphLayout* GetFont(ZFontSlot slot, const ZControl* control, ZControlState state) override
    {
        Note("font", int32_t(slot), control, state);
        return nullptr;
    }
    ZColor GetColor(int32_t index, const ZControl* control, ZControlState state) override
    {
        Note("color", index, control, state);
        return ZColor(0xFF000000u | uint32_t(index) << 8 | uint32_t(state));
    }
    ZColor GetContrastColor(ZColor color, const ZControl* control, ZControlState state) override
    {
        Note("contrast", int32_t(color.GetBlue()), control, state);
        return ZColor(color.GetARGB() ^ 0xFFu);
    }
    int32_t GetMetric(int32_t index) override { return index + 1000; }
    double ScaleX(double value) override { return value * 2; }
    double ScaleY(double value) override { return value * 3; }
    uint8_t GetTextShadowAlpha(const ZControl*) override { return 0; }

    void Note(const char* what, int32_t index, const ZControl* control, ZControlState state)
    {
        asked.push_back(std::string(what) + " " + std::to_string(index) + " " +
                        (control != nullptr ? "control" : "none") + " " + std::to_string(int(state)));
    }
    std::vector<std::string> asked;
};

// The software drawer given a style asks it itself, with its control and the state set last; a drawer over it
// without one forwards to it unchanged and leaves the state to it.
TEST(ZDrawerTest, ADrawerWithAStyleAsksItForItsControlAndState)
{
    ZBitmap bitmap(1, 1);
    ZDrawerToZBitmap drawer(bitmap);
    RecordingStyle style;
    const auto* control = reinterpret_cast<const ZControl*>(&bitmap);
    drawer.SetStyle(&style, control);
    drawer.SetControlState(ZControlState::Hovered);
    EXPECT_EQ(drawer.GetColor(3), ZColor(0xFF000304u));
    EXPECT_EQ(drawer.GetControlState(), ZControlState::Hovered);
    EXPECT_EQ(drawer.GetContrastColor(ZColor(0xFF102030u)), ZColor(0xFF1020CFu));
    EXPECT_EQ(drawer.GetMetric(7), 1007);
    EXPECT_EQ(drawer.ScaleX(5), 10);
    EXPECT_EQ(drawer.ScaleY(5), 15);
    drawer.GetFont(ZFontSlot::Control);
    drawer.GetStdIcon(12);
    drawer.GetStdBitmap(2);

    ZDrawerWithOffset moved(drawer, ZPoint{3, 4});
    moved.SetControlState(ZControlState::Enabled | ZControlState::Pressed);
    EXPECT_EQ(drawer.GetControlState(), ZControlState::Enabled | ZControlState::Pressed);
    EXPECT_EQ(moved.GetColor(1), ZColor(0xFF000109u));

    drawer.SetStyle(&style, nullptr);
    drawer.GetFont(ZFontSlot::Control);
    EXPECT_EQ(style.asked, (std::vector<std::string>{"color 3 control 4", "contrast 48 control 4", "font -1 control 4",
                                                     "icon 12 control 4", "bitmap 2 control 4", "color 1 control 9",
                                                     "font -1 none 9"}));
}

TEST(ZDrawerTest, ThePaletteSourceMixesNeighbouringStops)
{
    ZColor stops[9];
    for (int i = 0; i < 9; ++i)
        stops[i] = ZColor(0xFF000000u | uint32_t(i * 20));
    ZPaletteColorSource palette(stops, ZColor(0x80808080u));
    EXPECT_EQ(palette.GetColorAt(1.0f), stops[8]);
    EXPECT_EQ(palette.GetColorAt(0.0f), stops[0]);
    // t = 0.5: a = 4.5, stops 4 and 5 mixed with weight rint(0.5 * 255) = 128.
    EXPECT_EQ(palette.GetColorAt(0.5f).GetBlue(), (100 * 128 + 80 * 127) >> 8);
    EXPECT_TRUE(palette.IsColumnUniform());
    EXPECT_EQ(palette.GetBaseColor(), ZColor(0x80808080u));
    palette.ScaleAlpha(0.5f);
    EXPECT_EQ(palette.GetColorAt(0.0f).GetAlpha(), 127);
    ZSolidColorSource pair(ZColor(0xFF102030u), ZColor(0xFF102030u));
    EXPECT_TRUE(pair.IsColumnUniform());
    pair.ScaleAlpha(4.0f);
    EXPECT_EQ(pair.GetColorAt(0.3f).GetAlpha(), 255);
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
        EXPECT_EQ(target.GetPixels(), nullptr);
    }
}
}
