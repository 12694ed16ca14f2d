// The drawer's composite drawings: the calls they make (recorded on the software drawer) where the geometry is the
// point, pixels where the colours are, and a golden picture of them all (tests/gui/draw/golden/composites.png).

#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/ZFrameStyle.h"
#include "tests/gui/draw/ZDrawTestSupport.h"
#include "tests/support/ZGoldenPicture.h"
#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

using namespace drawtest;

namespace compositetest
{
// One recorded operation. For BitBlt and AlphaMask src holds the origin point twice, and for fills
// and gradients it stays empty. Bitmap operations leave color at 0. Opacity and blend mode are not
// recorded, so a comparison of calls says nothing about them.
struct Call
{
    std::string op;
    ZRect dst;
    ZRect src;
    uint32_t color = 0;
    friend bool operator==(const Call&, const Call&) = default;
};

std::ostream& operator<<(std::ostream& out, const ZRect& r)
{
    return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

std::ostream& operator<<(std::ostream& out, const Call& c)
{
    // std::hex stays in force on the stream, so std::dec must follow, or the coordinates of the
    // next call printed would come out in hexadecimal.
    return out << c.op << " " << c.dst << " from " << c.src << " colour " << std::hex << c.color << std::dec;
}

// The software drawer, recording the operations the composites call.
class RecordingDrawer : public ZDrawerToZBitmap
{
public:
    using ZDrawerToZBitmap::ZDrawerToZBitmap;
    // Calls pile up in the order they are made until a test clears them. Each override records
    // first and then forwards to the software drawer, so the pixels are painted as well, and an
    // operation that calls another one stands before it in the list.
    std::vector<Call> calls;

    void PatBlt(const ZRect& dst, const ZBitmap& b, const ZRect& src, uint8_t a, ZBlendMode m) override
    {
        calls.push_back({"PatBlt", dst, src});
        ZDrawerToZBitmap::PatBlt(dst, b, src, a, m);
    }
    void BitBlt(ZRect& dst, const ZBitmap& b, ZPoint origin, uint8_t a, ZBlendMode m) override
    {
        // The destination is a reference that the base drawer is free to alter. Recording before
        // forwarding keeps the rectangle as the composite asked for it.
        calls.push_back({"BitBlt", dst, ZRect{origin.x, origin.y, origin.x, origin.y}});
        ZDrawerToZBitmap::BitBlt(dst, b, origin, a, m);
    }
    void AlphaMask(ZRect& dst, const ZAlphaMask& mask, ZPoint origin, const ZColor& c, ZBlendMode m) override
    {
        calls.push_back({"AlphaMask", dst, ZRect{origin.x, origin.y, origin.x, origin.y}, c.GetARGB()});
        ZDrawerToZBitmap::AlphaMask(dst, mask, origin, c, m);
    }
    void StretchBlt(const ZRect& dst, const ZBitmap& b, const ZRect& src, uint8_t a, ZBlendMode m) override
    {
        calls.push_back({"StretchBlt", dst, src});
        ZDrawerToZBitmap::StretchBlt(dst, b, src, a, m);
    }
    void StretchBltH(const ZRect& dst, const ZBitmap& b, const ZRect& src, uint8_t a, ZBlendMode m) override
    {
        calls.push_back({"StretchBltH", dst, src});
        ZDrawerToZBitmap::StretchBltH(dst, b, src, a, m);
    }
    void StretchBltV(const ZRect& dst, const ZBitmap& b, const ZRect& src, uint8_t a, ZBlendMode m) override
    {
        calls.push_back({"StretchBltV", dst, src});
        ZDrawerToZBitmap::StretchBltV(dst, b, src, a, m);
    }
    void FillRectangle(const ZRect& dst, ZColor c, ZBlendMode m) override
    {
        calls.push_back({"FillRectangle", dst, ZRect{}, c.GetARGB()});
        ZDrawerToZBitmap::FillRectangle(dst, c, m);
    }
    void FillRectangleGradient(const ZRect& dst, ZColor first, ZColor second, ZGradientDirection direction,
                               ZBlendMode m) override
    {
        // The direction's number becomes part of the name, so Gradient1 and Gradient2 are
        // different operations to a comparison. Of the two colours just the first is kept, which
        // is enough to tell a gradient from its reverse.
        calls.push_back({"Gradient" + std::to_string(int32_t(direction)), dst, ZRect{}, first.GetARGB()});
        ZDrawerToZBitmap::FillRectangleGradient(dst, first, second, direction, m);
    }
};

ZBitmap Numbered(int32_t width, int32_t height)
{
    ZBitmap b(width, height);
    // Blue counts the columns and green the rows in steps of 12. Up to index 21 the products fit a
    // byte (21 * 12 = 252), so there each pixel's colour names its position.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            b.PixelAt(x, y) = 0xFF000000u | uint32_t(y * 12) << 8 | uint32_t(x * 12);
    return b;
}

TEST(ZCompositeDrawingTest, CentredStretchAndLayouts)
{
    ZBitmap target(32, 32);
    RecordingDrawer drawer(target);
    const ZBitmap bitmap = Numbered(7, 3);
    drawer.StretchBltCentered(ZPoint{10, 10}, bitmap, ZPoint{5, 4}, 255, ZBlendMode::AlphaBlend);
    ASSERT_EQ(drawer.calls.size(), 1u);
    // Rectangles include their right and bottom edges, so 8..12 is 5 pixels wide and 8..11 is 4
    // high. The corner is the centre less half the size: 10 - 5 / 2 = 8 and 10 - 4 / 2 = 8. The
    // source is the whole 7 x 3 bitmap.
    EXPECT_EQ(drawer.calls[0], (Call{"StretchBlt", {8, 8, 12, 11}, {0, 0, 6, 2}}));

    // The index is the layout's number, so the order of these names must match the values of
    // ZBitmapLayout.
    const char* names[] = {"StretchBlt", "StretchBltV", "StretchBltH", "PatBlt"};
    for (uint8_t layout = 0; layout < 4; ++layout)
    {
        drawer.calls.clear();
        drawer.PaintBitmapByLayout(ZRect{1, 2, 20, 9}, bitmap, ZRect{1, 0, 5, 2}, ZBitmapLayout(layout), 255,
                                   ZBlendMode::Copy);
        ASSERT_EQ(drawer.calls.size(), 1u);
        EXPECT_EQ(drawer.calls[0], (Call{names[layout], {1, 2, 20, 9}, {1, 0, 5, 2}}));
    }
    drawer.calls.clear();
    // Layout 5 is accepted but paints nothing, whereas 8 is refused with an exception whose exact
    // text is checked.
    drawer.PaintBitmapByLayout(ZRect{1, 2, 20, 9}, bitmap, ZRect{1, 0, 5, 2}, ZBitmapLayout(5), 255, ZBlendMode::Copy);
    EXPECT_TRUE(drawer.calls.empty());
    EXPECT_EQ(testsupport::MessageOf(
                  [&]
                  {
                      drawer.PaintBitmapByLayout(ZRect{1, 2, 20, 9}, bitmap, ZRect{1, 0, 5, 2}, ZBitmapLayout(8), 255,
                                                 ZBlendMode::Copy);
                  }),
              "Invalid bitmap layout flags specified for processing.");
}

TEST(ZCompositeDrawingTest, ProportionalStretchFillsOrCropsBelow)
{
    ZBitmap target(40, 40);
    target.Fill(ZColor(0xFF000000u));
    RecordingDrawer drawer(target);
    const ZBitmap bitmap = Numbered(10, 5);
    drawer.StretchBltProportional(ZRect{0, 0, 19, 29}, bitmap, 0, ZColor(0xFF00FF00u), 128, ZBlendMode::AlphaBlend);
    ASSERT_EQ(drawer.calls.size(), 2u);
    // The 10 x 5 bitmap is doubled to the destination's width of 20, so it takes 10 rows. The 20
    // rows left below get the fill colour, and the opacity of 128 turns that colour's alpha from
    // 0xFF into 0x80.
    EXPECT_EQ(drawer.calls[0], (Call{"StretchBlt", {0, 0, 19, 9}, {0, 0, 9, 4}}));
    EXPECT_EQ(drawer.calls[1], (Call{"FillRectangle", {0, 10, 19, 29}, {}, 0x8000FF00u}));
    drawer.calls.clear();
    drawer.StretchBltProportional(ZRect{0, 0, 19, 29}, bitmap, 2, ZColor(0xFF00FF00u), 255, ZBlendMode::AlphaBlend);
    ASSERT_EQ(drawer.calls.size(), 2u);
    // With 2 as the split row, source rows 0 to 2 keep the scale of 2 and fill 6 rows. Rows 3 and
    // 4 are then stretched over all that remains, 6 to 29, so no fill is needed.
    EXPECT_EQ(drawer.calls[0], (Call{"StretchBlt", {0, 0, 19, 5}, {0, 0, 9, 2}}));
    EXPECT_EQ(drawer.calls[1], (Call{"StretchBlt", {0, 6, 19, 29}, {0, 3, 9, 4}}));
}

TEST(ZCompositeDrawingTest, NineSliceGeometry)
{
    ZBitmap target(80, 80);
    RecordingDrawer drawer(target);
    const ZBitmap b40 = Numbered(40, 40);
    const ZRect whole40{0, 0, 39, 39};
    // Same size at scale 1: one blit.
    EXPECT_EQ(drawer.PaintNineSlice(ZRect{5, 5, 44, 44}, b40, whole40, ZPoint{4, 4}, ZBitmapLayout::Stretch,
                                    ZBitmapLayout::Stretch, ZBitmapLayout::Stretch, 255, ZBlendMode::AlphaBlend, 1.0),
              1.0);
    ASSERT_EQ(drawer.calls.size(), 1u);
    EXPECT_EQ(drawer.calls[0].op, "BitBlt");
    // Scale 2 (below 39 / 8): slices with 8-pixel corners stretched from 4-pixel ones.
    drawer.calls.clear();
    // The borders take 4 + 4 = 8 source pixels across, and the scale may grow until they fill the
    // destination's extent of 39. At 2 they need 16, so the scale is kept.
    EXPECT_EQ(drawer.PaintNineSlice(ZRect{0, 0, 39, 39}, b40, whole40, ZPoint{4, 4}, ZBitmapLayout::Stretch,
                                    ZBitmapLayout::Stretch, ZBitmapLayout::Stretch, 255, ZBlendMode::AlphaBlend, 2.0),
              2.0);
    // The order is top, bottom, the left corners, the right corners, the left side, the right side
    // and the centre; the checks by index below rely on it. The middle takes what the borders
    // leave: 40 - 16 = 24 pixels, 8 to 31, drawn from the 32 source pixels 4 to 35.
    const std::vector<Call> sliced = {
        {"StretchBlt", {8, 0, 31, 7}, {4, 0, 35, 3}},   {"StretchBlt", {8, 32, 31, 39}, {4, 36, 35, 39}},
        {"StretchBlt", {0, 0, 7, 7}, {0, 0, 3, 3}},     {"StretchBlt", {0, 32, 7, 39}, {0, 36, 3, 39}},
        {"StretchBlt", {32, 0, 39, 7}, {36, 0, 39, 3}}, {"StretchBlt", {32, 32, 39, 39}, {36, 36, 39, 39}},
        {"StretchBlt", {0, 8, 7, 31}, {0, 4, 3, 35}},   {"StretchBlt", {32, 8, 39, 31}, {36, 4, 39, 35}},
        {"StretchBlt", {8, 8, 31, 31}, {4, 4, 35, 35}},
    };
    EXPECT_EQ(drawer.calls, sliced);

    // Borders limited by the whole bitmap: 12 on a 20 x 20 bitmap becomes 9; corners copied one to one.
    const ZBitmap b20 = Numbered(20, 20);
    drawer.calls.clear();
    // Two borders of 9 leave columns 9 and 10 of the 20 as the middle. Three different layouts are
    // passed to show where each goes: the first to the centre, the second to the left and right
    // sides, the third to the top and bottom.
    EXPECT_EQ(drawer.PaintNineSlice(ZRect{0, 0, 59, 59}, b20, ZRect{0, 0, 19, 19}, ZPoint{12, 12},
                                    ZBitmapLayout::Pattern, ZBitmapLayout::VPattern, ZBitmapLayout::HPattern, 255,
                                    ZBlendMode::AlphaBlend, 1.0),
              1.0);
    ASSERT_EQ(drawer.calls.size(), 9u);
    EXPECT_EQ(drawer.calls[0], (Call{"StretchBltH", {9, 0, 50, 8}, {9, 0, 10, 8}}));
    // At scale 1 source and destination corners are both 9 x 9, so they are blitted rather than
    // stretched.
    EXPECT_EQ(drawer.calls[2], (Call{"BitBlt", {0, 0, 8, 8}, {0, 0, 0, 0}}));
    EXPECT_EQ(drawer.calls[5], (Call{"BitBlt", {51, 51, 59, 59}, {11, 11, 11, 11}}));
    EXPECT_EQ(drawer.calls[6], (Call{"StretchBltV", {0, 9, 8, 50}, {0, 9, 8, 10}}));
    EXPECT_EQ(drawer.calls[8], (Call{"PatBlt", {9, 9, 50, 50}, {9, 9, 10, 10}}));

    // Negative borders (a damaged skin's) are none: the whole picture by the centre's layout, a NaN scale as well.
    for (const double scale : {1.0, std::nan("")})
    {
        drawer.calls.clear();
        // INT32_MIN is the harshest negative border, since its negation doesn't fit an int32_t. A
        // NaN compares false with any number, so a plain range check on the scale would not catch
        // it.
        drawer.PaintNineSlice(ZRect{0, 0, 59, 59}, b20, ZRect{0, 0, 19, 19}, ZPoint{INT32_MIN, INT32_MIN},
                              ZBitmapLayout::Stretch, ZBitmapLayout::Stretch, ZBitmapLayout::Stretch, 255,
                              ZBlendMode::AlphaBlend, scale);
        ASSERT_EQ(drawer.calls.size(), 1u);
        EXPECT_EQ(drawer.calls[0], (Call{"StretchBlt", {0, 0, 59, 59}, {0, 0, 19, 19}}));
    }
    drawer.calls.clear();
    // With usable borders a NaN scale is replaced by 1.0 and the slicing goes on as usual. The
    // return value shows it, as a NaN would not compare equal to anything.
    EXPECT_EQ(drawer.PaintNineSlice(ZRect{0, 0, 59, 59}, b20, ZRect{0, 0, 19, 19}, ZPoint{4, 4}, ZBitmapLayout::Stretch,
                                    ZBitmapLayout::Stretch, ZBitmapLayout::Stretch, 255, ZBlendMode::AlphaBlend,
                                    std::nan("")),
              1.0);
    EXPECT_EQ(drawer.calls.size(), 9u);

    // Too narrow a destination: the scale shrinks to 9 / 16 and the corners become 4 pixels.
    drawer.calls.clear();
    // Two borders of 8 need 16 pixels but the extent, right minus left, is 9. The fraction 9 / 16
    // is exact in binary, so it can be compared without a tolerance. A corner of 8 * 0.5625 = 4.5
    // is cut to 4 pixels, still drawn from all 8 source pixels.
    EXPECT_EQ(drawer.PaintNineSlice(ZRect{0, 0, 9, 39}, b20, ZRect{0, 0, 19, 19}, ZPoint{8, 8}, ZBitmapLayout::Stretch,
                                    ZBitmapLayout::Stretch, ZBitmapLayout::Stretch, 255, ZBlendMode::AlphaBlend, 1.0),
              0.5625);
    ASSERT_EQ(drawer.calls.size(), 9u);
    EXPECT_EQ(drawer.calls[2], (Call{"StretchBlt", {0, 0, 3, 3}, {0, 0, 7, 7}}));

    // No horizontal border: top, bottom and centre only.
    drawer.calls.clear();
    // The point holds the side border in x and the top and bottom border in y. With x at 0 the
    // corners and sides would have no width, so these six calls are left out and the other three
    // span the full width.
    drawer.PaintNineSlice(ZRect{0, 0, 59, 59}, b20, ZRect{0, 0, 19, 19}, ZPoint{0, 5}, ZBitmapLayout::Stretch,
                          ZBitmapLayout::Stretch, ZBitmapLayout::Stretch, 255, ZBlendMode::AlphaBlend, 1.0);
    ASSERT_EQ(drawer.calls.size(), 3u);
    EXPECT_EQ(drawer.calls[0], (Call{"StretchBlt", {0, 0, 59, 4}, {0, 0, 19, 4}}));
    EXPECT_EQ(drawer.calls[1], (Call{"StretchBlt", {0, 55, 59, 59}, {0, 15, 19, 19}}));
    EXPECT_EQ(drawer.calls[2], (Call{"StretchBlt", {0, 5, 59, 54}, {0, 5, 19, 14}}));
}

TEST(ZCompositeDrawingTest, GradientsWeighTheWholeRectangle)
{
    ZBitmap target(256, 4);
    RecordingDrawer drawer(target);
    drawer.FillGradient(ZRect{0, 0, 255, 0}, ZColor(0xFF000000u), ZColor(0xFFFFFFFFu), ZGradientDirection::LeftToRight,
                        ZBlendMode::Copy);
    // The gradient is built from one fill per column, so the index of a call is its column as long
    // as nothing is clipped.
    ASSERT_EQ(drawer.calls.size(), 256u);
    EXPECT_EQ(drawer.calls[0].color, 0xFF000000u);
    // Column 128 mixes with weights 127 and 128 and a shift by 8. Alpha gives (255 * 127 + 255 *
    // 128) >> 8 = 254, or 0xFE, and a colour channel gives 255 * 128 >> 8 = 127, or 0x7F. The two
    // end columns are exact.
    EXPECT_EQ(drawer.calls[128].color, 0xFE7F7F7Fu);
    EXPECT_EQ(drawer.calls[255].color, 0xFFFFFFFFu);
    // Clipped: only the clip's columns, with the weights of the whole width.
    drawer.calls.clear();
    drawer.SetClipRect(ZRect{100, 0, 130, 3});
    drawer.FillGradient(ZRect{0, 0, 255, 0}, ZColor(0xFF000000u), ZColor(0xFFFFFFFFu), ZGradientDirection::LeftToRight,
                        ZBlendMode::Copy);
    // Columns 100 to 130 are 31 calls, so call 28 is column 128. It must have the same colour as
    // without the clip; otherwise a picture repainted in parts would show seams.
    ASSERT_EQ(drawer.calls.size(), 31u);
    EXPECT_EQ(drawer.calls[28].dst, (ZRect{128, 0, 128, 0}));
    EXPECT_EQ(drawer.calls[28].color, 0xFE7F7F7Fu);

    drawer.SetClipRect(ZRect{0, 0, 255, 3});
    // Types 0 to 3 run in direction 2 and types 4 to 7 in direction 1. Each group holds the plain
    // gradient, its reverse, and two that turn round halfway, where 10 pixels split into 0..4 and
    // 5..9. The second half starts with the other colour, which is how the recorded first colour
    // shows the turn. Type 8 paints no gradient.
    const struct
    {
        int32_t type;
        std::vector<Call> calls;
    } types[] = {
        {0, {{"Gradient2", {0, 0, 9, 9}, {}, 0xFF0000FFu}}},
        {1, {{"Gradient2", {0, 0, 9, 9}, {}, 0xFFFF0000u}}},
        {2, {{"Gradient2", {0, 0, 9, 4}, {}, 0xFF0000FFu}, {"Gradient2", {0, 5, 9, 9}, {}, 0xFFFF0000u}}},
        {3, {{"Gradient2", {0, 0, 9, 4}, {}, 0xFFFF0000u}, {"Gradient2", {0, 5, 9, 9}, {}, 0xFF0000FFu}}},
        {4, {{"Gradient1", {0, 0, 9, 9}, {}, 0xFF0000FFu}}},
        {5, {{"Gradient1", {0, 0, 9, 9}, {}, 0xFFFF0000u}}},
        {6, {{"Gradient1", {0, 0, 4, 9}, {}, 0xFF0000FFu}, {"Gradient1", {5, 0, 9, 9}, {}, 0xFFFF0000u}}},
        {7, {{"Gradient1", {0, 0, 4, 9}, {}, 0xFFFF0000u}, {"Gradient1", {5, 0, 9, 9}, {}, 0xFF0000FFu}}},
        {8, {}},
    };
    for (const auto& t : types)
    {
        // Names the type in a failure message, since all types share the one check below.
        SCOPED_TRACE(t.type);
        RecordingDrawer small(target);
        small.FillGradientByType(ZRect{0, 0, 9, 9}, ZColor(0xFF0000FFu), ZColor(0xFFFF0000u), ZGradientType(t.type),
                                 ZBlendMode::Copy);
        std::vector<Call> gradients;
        // The base drawer may carry out a gradient through other recorded operations, so just the
        // gradient calls are picked out for the comparison.
        for (const Call& c : small.calls)
            if (c.op.rfind("Gradient", 0) == 0)
                gradients.push_back(c);
        EXPECT_EQ(gradients, t.calls);
    }
    RecordingDrawer halves(target);
    halves.FillTwoHalfGradient(ZRect{0, 0, 9, 3}, ZColor(0xFF0000FFu), ZColor(0xFFFF0000u),
                               ZGradientDirection::TopToBottom, ZBlendMode::Copy);
    // Four rows split into 0..1 and 2..3. The gradient is recorded before it is forwarded, so it
    // comes ahead of anything the base drawer calls for it.
    EXPECT_EQ(halves.calls.front(), (Call{"Gradient2", {0, 0, 9, 1}, {}, 0xFF0000FFu}));
}

// The frame painted on black in Copy mode, as rows of characters: '.' black, 'B' border, 'F' fill.
std::vector<std::string> FramePicture(const ZFrameStyle& style, int32_t width, int32_t height)
{
    ZBitmap target(width, height);
    // The background must be opaque black, as that is the colour read back as '.'. The match is on
    // exact colours: a pixel blended from two of them shows up as '?' and fails the comparison, so
    // the styles have to use Copy mode.
    target.Fill(ZColor(0xFF000000u));
    ZDrawerToZBitmap drawer(target);
    drawer.PaintStyleFrame(style);
    std::vector<std::string> rows;
    for (int32_t y = 0; y < height; ++y)
    {
        std::string row;
        for (int32_t x = 0; x < width; ++x)
        {
            const uint32_t p = target.PixelAt(x, y);
            row += p == 0xFF000000u                   ? '.'
                   : p == style.borderColor.GetARGB() ? 'B'
                   : p == style.fillColor.GetARGB()   ? 'F'
                                                      : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

ZFrameStyle Frame(int32_t type, int32_t width, int32_t corner, bool fill)
{
    ZFrameStyle style;
    // Edges are included, so this is 20 x 10 pixels and fills the whole picture the tests ask for.
    style.rect = ZRect{0, 0, 19, 9};
    style.frameType = type;
    style.borderWidth = width;
    style.cornerSize = corner;
    style.borderColor = ZColor(0xFFFF0000u);
    // A colour of 0 has alpha 0, which stands for no fill. The second fill colour is set to the
    // same value, so a gradient between the two stays one flat colour and reads back as 'F'.
    style.fillColor = ZColor(fill ? 0xFF0000FFu : 0u);
    style.fillColor2 = style.fillColor;
    style.borderBlend = ZBlendMode::Copy;
    style.fillBlend = ZBlendMode::Copy;
    return style;
}

TEST(ZCompositeDrawingTest, StyleFramesPaintTheirBarsAndFills)
{
    // The bars are 3 wide, and the frame also stays 3 rows clear of the top and bottom, which
    // leaves rows 3 to 6 of 10.
    EXPECT_EQ(FramePicture(Frame(ZFrameStyle::kLeftRightBars, 3, 0, true), 20, 10),
              (std::vector<std::string>{"....................", "....................", "....................",
                                        "BBBFFFFFFFFFFFFFFBBB", "BBBFFFFFFFFFFFFFFBBB", "BBBFFFFFFFFFFFFFFBBB",
                                        "BBBFFFFFFFFFFFFFFBBB", "....................", "....................",
                                        "...................."}));
    // The outer rows step in by 2, 1 and 0 pixels, so a width of 3 gives a corner of three steps.
    // Without a fill the inside stays black.
    EXPECT_EQ(FramePicture(Frame(ZFrameStyle::kSteppedCorners, 3, 0, false), 20, 10),
              (std::vector<std::string>{"..BBBBBBBBBBBBBBBB..", ".BBBBBBBBBBBBBBBBBB.", "BBBBBBBBBBBBBBBBBBBB",
                                        "BBB..............BBB", "BBB..............BBB", "BBB..............BBB",
                                        "BBB..............BBB", "BBBBBBBBBBBBBBBBBBBB", ".BBBBBBBBBBBBBBBBBB.",
                                        "..BBBBBBBBBBBBBBBB.."}));
    // A rounded frame of corner size 0 takes the plain path: bars when wider than 1, else the outline.
    EXPECT_EQ(FramePicture(Frame(ZFrameStyle::kRounded, 2, 0, true), 20, 10),
              (std::vector<std::string>{"BBBBBBBBBBBBBBBBBBBB", "BBBBBBBBBBBBBBBBBBBB", "BBFFFFFFFFFFFFFFFFBB",
                                        "BBFFFFFFFFFFFFFFFFBB", "BBFFFFFFFFFFFFFFFFBB", "BBFFFFFFFFFFFFFFFFBB",
                                        "BBFFFFFFFFFFFFFFFFBB", "BBFFFFFFFFFFFFFFFFBB", "BBBBBBBBBBBBBBBBBBBB",
                                        "BBBBBBBBBBBBBBBBBBBB"}));
    EXPECT_EQ(FramePicture(Frame(ZFrameStyle::kRounded, 1, 0, false), 20, 10),
              (std::vector<std::string>{"BBBBBBBBBBBBBBBBBBBB", "B..................B", "B..................B",
                                        "B..................B", "B..................B", "B..................B",
                                        "B..................B", "B..................B", "B..................B",
                                        "BBBBBBBBBBBBBBBBBBBB"}));
    // Neither border nor fill: nothing.
    ZFrameStyle invisible = Frame(ZFrameStyle::kPlain, 2, 0, false);
    // The colour bits are still red, but alpha 0 makes the border count as absent even with a
    // width of 2.
    invisible.borderColor = ZColor(0x00FF0000u);
    EXPECT_EQ(FramePicture(invisible, 20, 10), std::vector<std::string>(10, std::string(20, '.')));
}

TEST(ZCompositeDrawingTest, TheClipGuardNarrowsAndRestores)
{
    ZBitmap target(50, 50);
    ZDrawerToZBitmap drawer(target);
    drawer.SetClipRect(ZRect{10, 10, 40, 40});
    {
        // The guard intersects with the clip already set instead of replacing it: 10..40 and 0..20
        // leave 10..20.
        ZClipRectGuard guard(drawer, ZRect{0, 0, 20, 20}, true);
        EXPECT_FALSE(guard.IsEmpty());
        EXPECT_EQ(drawer.GetClipRect(), (ZRect{10, 10, 20, 20}));
        // This rectangle lies wholly outside the current clip. The guard reports itself empty but
        // leaves the drawer's clip at the last usable one, so code that goes on painting without
        // asking IsEmpty would still draw into 10..20.
        guard.Intersect(ZRect{45, 45, 49, 49}, true);
        EXPECT_TRUE(guard.IsEmpty());
        EXPECT_EQ(drawer.GetClipRect(), (ZRect{10, 10, 20, 20}));
    }
    // The guard's scope has ended, and the clip set before it is back, not the narrowed one.
    EXPECT_EQ(drawer.GetClipRect(), (ZRect{10, 10, 40, 40}));
}

TEST(ZCompositeDrawingTest, FittedImagesShrinkAndAlign)
{
    ZBitmap target(120, 120);
    RecordingDrawer drawer(target);
    const ZBitmap bitmap = Numbered(100, 50);
    const ZRect src{0, 0, 99, 49};
    // The 100 x 50 picture is halved to fit a box 50 wide, giving 50 x 25. Of the 25 free rows 13
    // go above, half rounded up, so the top is 10 + 13 = 23.
    EXPECT_EQ(drawer.PaintFittedBitmap(ZRect{10, 10, 59, 59}, bitmap, src, ZFitFlags::Centre, 255,
                                       ZBlendMode::AlphaBlend, ZPoint{-1, -1}),
              (ZRect{10, 23, 59, 47}));
    EXPECT_EQ(drawer.calls.back().op, "StretchBlt");
    // A picture smaller than the box keeps its size and is blitted unscaled, here against the
    // right and bottom edges: 119 - 99 = 20 and 119 - 49 = 70.
    EXPECT_EQ(drawer.PaintFittedBitmap(ZRect{0, 0, 119, 119}, bitmap, src, ZFitFlags::Right | ZFitFlags::Bottom, 255,
                                       ZBlendMode::AlphaBlend, ZPoint{-1, -1}),
              (ZRect{20, 70, 119, 119}));
    EXPECT_EQ(drawer.calls.back().op, "BitBlt");
    // Stretching one axis leaves the other alone: the width grows to 120 while the height stays
    // 50, so the proportions are not kept.
    EXPECT_EQ(drawer.PaintFittedBitmap(ZRect{0, 0, 119, 119}, bitmap, src,
                                       ZFitFlags::StretchWidth | ZFitFlags::Left | ZFitFlags::Top, 255,
                                       ZBlendMode::AlphaBlend, ZPoint{-1, -1}),
              (ZRect{0, 0, 119, 49}));
    drawer.calls.clear();
    // With {0, 10} as the last argument, where the other calls pass {-1, -1}, the result is empty
    // and nothing is drawn. Since edges are included, an empty rectangle has its right edge at
    // left - 1.
    EXPECT_EQ(drawer.PaintFittedBitmap(ZRect{0, 0, 119, 119}, bitmap, src, ZFitFlags::Centre, 255,
                                       ZBlendMode::AlphaBlend, ZPoint{0, 10}),
              (ZRect{0, 0, -1, -1}));
    EXPECT_TRUE(drawer.calls.empty());

    ZAlphaMask mask;
    mask.SetSize(10, 10);
    mask.Fill(255);
    // The box is 21 pixels each way and the mask 10, so 11 are free and half of that, rounded up,
    // puts it at 6, as for bitmaps.
    EXPECT_EQ(drawer.PaintFittedAlphaMask(ZRect{0, 0, 20, 20}, mask, ZRect{0, 0, 9, 9}, ZFitFlags::Centre,
                                          ZColor(0xFF00FF00u), ZBlendMode::AlphaBlend, ZPoint{-1, -1}),
              (ZRect{6, 6, 15, 15}));
    EXPECT_EQ(drawer.calls.back().op, "AlphaMask");
    EXPECT_EQ(target.PixelAt(6, 6) & 0xFFFFFFu, 0x00FF00u);
}

// ---- The golden picture ----

constexpr int32_t kGoldenScale = 3;

void CompareWithGolden(const ZBitmap& bitmap, const char* name)
{
    testsupport::ExpectGoldenPicture({bitmap.GetWidth(), bitmap.GetHeight(), Pixels(bitmap)}, kGoldenScale,
                                     AUROVANE_GOLDEN_DIR, name);
}

// A 24 x 24 panel: a light rim of 6 pixels with rounded corners around a darker, striped centre.
ZBitmap Panel()
{
    ZBitmap panel(24, 24);
    // Starts fully transparent, so the pixels outside the rounded corners let the background
    // through when the panel is later blended onto the picture.
    panel.Fill(ZColor(0x00000000u));
    ZDrawerToZBitmap drawer(panel);
    // The order matters: the rounded shape covers the whole panel, and the centre and its stripes
    // are then copied over it. The rim of 6 left around them equals the border of 6 passed to the
    // nine-slice calls, so the two must change together.
    drawer.FillRoundRectangle(ZRect{0, 0, 23, 23}, 6, ZColor(0xFFE0C060u), ZBlendMode::Copy);
    drawer.FillRectangle(ZRect{6, 6, 17, 17}, ZColor(0xFF304060u), ZBlendMode::Copy);
    // Stripes fall on rows 6, 9, 12 and 15. The step of 3 divides the centre's 12 rows, so the
    // stripes carry on evenly where a patterned centre repeats.
    for (int32_t y = 6; y < 18; y += 3)
        drawer.FillRectangle(ZRect{6, y, 17, y}, ZColor(0xFF5070A0u), ZBlendMode::Copy);
    // Blended rather than copied, so the half-transparent white lightens the edge instead of
    // replacing it.
    drawer.Rectangle(ZRect{0, 0, 23, 23}, ZColor(0x80FFFFFFu), ZBlendMode::AlphaBlend);
    return panel;
}

TEST(ZCompositeDrawingTest, GoldenPicture)
{
    ZBitmap target(200, 150);
    target.Fill(ZColor(0xFF181C24u));
    ZDrawerToZBitmap drawer(target);
    const ZBitmap panel = Panel();
    const ZRect whole{0, 0, 23, 23};
    // Top row: nine slices at scale 1 (stretched and patterned centres), at scale 0.5 and squeezed.
    drawer.PaintNineSlice(ZRect{2, 2, 61, 41}, panel, whole, ZPoint{6, 6}, ZBitmapLayout::Stretch,
                          ZBitmapLayout::Stretch, ZBitmapLayout::Stretch, 255, ZBlendMode::AlphaBlend, 1.0);
    drawer.PaintNineSlice(ZRect{64, 2, 123, 41}, panel, whole, ZPoint{6, 6}, ZBitmapLayout::Pattern,
                          ZBitmapLayout::VPattern, ZBitmapLayout::HPattern, 255, ZBlendMode::AlphaBlend, 1.0);
    // At scale 0.5 the corners shrink from 6 pixels to 3.
    drawer.PaintNineSlice(ZRect{126, 2, 165, 41}, panel, whole, ZPoint{6, 6}, ZBitmapLayout::Stretch,
                          ZBitmapLayout::Stretch, ZBitmapLayout::Stretch, 255, ZBlendMode::AlphaBlend, 0.5);
    // The destination is 10 wide with an extent of 9, less than the 12 that two borders need, so
    // this one takes the path where the scale shrinks, to 9 / 12.
    drawer.PaintNineSlice(ZRect{168, 2, 177, 41}, panel, whole, ZPoint{6, 6}, ZBitmapLayout::Stretch,
                          ZBitmapLayout::Stretch, ZBitmapLayout::Stretch, 255, ZBlendMode::AlphaBlend, 1.0);
    // Second row: the eight gradient types.
    for (int32_t type = 0; type < 8; ++type)
        drawer.FillGradientByType(ZRect{2 + type * 24, 46, 23 + type * 24, 67}, ZColor(0xFF2060E0u),
                                  ZColor(0xFFF0E040u), ZGradientType(type), ZBlendMode::AlphaBlend);
    // Third and fourth rows: the eleven frame types, with a gradient fill.
    for (int32_t type = 0; type <= 10; ++type)
    {
        // A fresh style for each frame, so nothing set for one type carries over to the next.
        ZFrameStyle style;
        // Six frames to a row, 32 apart across and 26 down: type 7 lands at x = 34, y = 98. The
        // last frame of the second row ends at 120, clear of the images that start at 124.
        const int32_t x = 2 + (type % 6) * 32, y = 72 + (type / 6) * 26;
        style.rect = ZRect{x, y, x + 29, y + 22};
        style.frameType = type;
        style.borderWidth = type == 9 ? 2 : 3;
        style.cornerSize = type == 1 ? 6 : 5;
        style.borderColor = ZColor(0xFFF08040u);
        style.fillColor = ZColor(0xFF406080u);
        style.fillColor2 = ZColor(0xFF80C0E0u);
        // There are eleven frames but eight gradient types, so frames 8 to 10 use types 0 to 2
        // again.
        style.gradientType = ZGradientType(type % 8);
        drawer.PaintStyleFrame(style);
    }
    // Last row: fitted images, left, centred and stretched, and a mask.
    drawer.PaintFittedBitmap(ZRect{2, 124, 61, 147}, panel, whole, ZFitFlags::Left, 255, ZBlendMode::AlphaBlend,
                             ZPoint{-1, -1});
    drawer.PaintFittedBitmap(ZRect{64, 124, 123, 147}, panel, whole, ZFitFlags::Centre, 255, ZBlendMode::AlphaBlend,
                             ZPoint{-1, -1});
    // Both axes are stretched here, so the square panel fills the 40 x 24 box, and the opacity of
    // 200 lets some background through.
    drawer.PaintFittedBitmap(ZRect{126, 124, 165, 147}, panel, whole,
                             ZFitFlags::StretchWidth | ZFitFlags::StretchHeight, 200, ZBlendMode::AlphaBlend,
                             ZPoint{-1, -1});
    ZAlphaMask disc;
    disc.SetSize(16, 16);
    // The mask is cleared before the disc is drawn, so that the tint reaches just the disc's own
    // pixels.
    disc.Fill(0);
    disc.FillDisc(8, 8, 7, 255);
    drawer.PaintFittedAlphaMask(ZRect{168, 124, 197, 147}, disc, ZRect{0, 0, 15, 15}, ZFitFlags::Centre,
                                ZColor(0xFF60E080u), ZBlendMode::AlphaBlend, ZPoint{-1, -1});
    // All the drawings are compared as one picture, so they must not overlap, and an intended
    // change to any of them needs a new golden file.
    CompareWithGolden(target, "composites.png");
}
}
