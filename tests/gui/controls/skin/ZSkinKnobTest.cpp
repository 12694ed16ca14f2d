/*
 * Loads knobs from small XML layout elements, paints them over a plain background and compares the
 * pixels with positions worked out by hand. The fixture holds the images, the parse tree and the
 * current knob, so a test body loads an element, moves the bound value or the bounds, and paints.
 * The values sit in locals of the tests, which set their position and default. Image tests use
 * flat colours or a colour per frame, so a single pixel tells which frame or layer was drawn. The
 * last two tests need fonts and build their objects themselves.
 */
#include "library/gui/controls/skin/ZSkinKnob.h"
#include "library/core/ZException.h"
#include "tests/gui/controls/skin/ZSkinScenes.h"
#include "tests/gui/text/ZTextTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace skintest;

namespace
{
constexpr ZColor kInk(0xFF40C060u);

// Frame k of a strip is the opaque colour with blue k (and red 0x80 so it never equals the background).
ZColor FrameColor(int32_t k) { return ZColor(0xFF800000u | uint32_t(k)); }

// Members are destroyed in reverse order, so the knob, declared last, goes before the parse tree
// and the images it was loaded with. Keep it last when adding members.
struct KnobFixture : ::testing::Test
{
    // A knob loaded from the element; the value object stays the fixture's.
    ZSkinKnob& Load(const char* element, ZBoundValue* value = nullptr)
    {
        // Replaces the knob of the previous call, so a reference returned by an earlier Load
        // dangles from here on. Tests that load twice must finish with the first knob before
        // loading the second.
        knob = std::make_unique<ZSkinKnob>(nullptr, Text("knob"), value, false);
        // The element is wrapped in a layout root and parsed into the member, so the tree outlives
        // this call.
        knob->LoadFromXML(ParseElement(root, std::string("<layout>") + element + "</layout>"), &images.registry);
        return *knob;
    }
    // Rows (or columns) of the painted bitmap that hold ink.
    static std::vector<bool> InkedRows(const ZBitmap& b, int32_t column)
    {
        // Samples one column from top to bottom; entry y is true when that pixel differs from the
        // background at all, so a half-blended edge row counts as inked too.
        std::vector<bool> rows;
        for (int32_t y = 0; y < b.GetHeight(); ++y)
            rows.push_back(b.PixelAt(column, y) != kBack.GetARGB());
        return rows;
    }

    SkinImages images;
    ZXMLNode root;
    std::unique_ptr<ZSkinKnob> knob;
};
using ZSkinKnobTest = KnobFixture;
}  // namespace

TEST_F(ZSkinKnobTest, AFrameStripShowsTheFrameTheValueRoundsTo)
{
    // 4000 rows over 100 frames make 40 rows per frame, so y / 40 is the frame number and ends up
    // in the blue channel.
    images.Add("Strip", 40, 4000, [](int32_t, int32_t y) { return FrameColor(y / 40); });
    auto value = MakeValue(0);
    ZSkinKnob& k = Load("<control image='Strip' count='100'/>", value.get());
    EXPECT_EQ(k.GetFrameCount(), 100);
    EXPECT_EQ(k.GetFrameHeight(), 40);
    EXPECT_EQ(k.GetWidth(), 40);
    EXPECT_EQ(k.GetHeight(), 40);
    const struct
    {
        double v;
        int32_t frame;
    } cases[] = {{0, 0}, {0.25, 25}, {0.5, 50} /* 49.5, ties to even */, {0.505, 50}, {0.51, 50}, {1, 99}};
    for (const auto& c : cases)
    {
        value->SetPosition(c.v);
        const ZBitmap b = PaintAlone(k, kBack);
        // The first and the last pixel of the knob are both checked: a source offset wrong by one
        // row would bring a neighbouring frame into one of these two corners.
        EXPECT_EQ(b.PixelAt(0, 0), FrameColor(c.frame).GetARGB()) << c.v;
        EXPECT_EQ(b.PixelAt(39, 39), FrameColor(c.frame).GetARGB()) << c.v;
    }
}

TEST_F(ZSkinKnobTest, FrameCountAndHeightFollowCountHeightOrSquareFrames)
{
    images.Add("Square", 48, 480, [](int32_t, int32_t y) { return FrameColor(y / 48); });
    images.Add("Tall", 40, 450, [](int32_t, int32_t y) { return FrameColor(y / 45); });
    // An explicit height divides the strip: 450 / 45 is 10 frames, while 450 / 40 leaves 10 rows
    // over and throws. A count divides it the other way, 450 / 3 = 150, and a count of 0 acts as
    // 1. With neither, frames are as high as the image is wide, 480 / 48 = 10.
    const struct
    {
        const char* element;
        int32_t count, height;
        // Null when the element must load; otherwise the exact message expected, and count and
        // height are not looked at.
        const char* error;
    } cases[] = {
        {"<control image='Square'/>", 10, 48, nullptr},
        {"<control image='Tall' height='45'/>", 10, 45, nullptr},
        {"<control image='Tall' height='40'/>", 0, 0,
         "Incorrect image size 40,450 not vertically divisible by ImageHeight 40."},
        {"<control image='Tall' height='0'/>", 0, 0, "Height not available."},
        {"<control image='Tall' count='3'/>", 3, 150, nullptr},
        {"<control image='Tall' count='0'/>", 1, 450, nullptr},
        // Without images the size gives the height, else nothing does.
        {"<control size='30,20'/>", 2, 20, nullptr},
        {"<control/>", 0, 0, "Height not available."},
        {"<control image='Missing'/>", 0, 0, "Height not available."},
        // An arc alone: one frame.
        {"<control imagearc='BlueKnobArcM'/>", 1, 160, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        if (c.error != nullptr)
        {
            try
            {
                Load(c.element);
                // Reached only when Load returned without throwing, which for these elements is
                // the failure.
                ADD_FAILURE() << "loaded";
            }
            catch (const ZException& e)
            {
                EXPECT_EQ(e.GetMessage().ToUTF8String(), c.error);
            }
            // A failed load gives no knob to measure, so the geometry checks below are skipped.
            continue;
        }
        ZSkinKnob& k = Load(c.element);
        EXPECT_EQ(k.GetFrameCount(), c.count);
        EXPECT_EQ(k.GetFrameHeight(), c.height);
        EXPECT_EQ(k.GetHeight(), c.height);
    }
    // Without the baseangle attribute the angle is 40 degrees, held in radians. The arc test below
    // relies on this default for its open bottom.
    EXPECT_DOUBLE_EQ(Load("<control imagearc='BlueKnobArcM'/>").GetBaseAngle(), 40 * std::numbers::pi / 180);
}

TEST_F(ZSkinKnobTest, SquareFramesFollowTheVariantDrawn)
{
    images.Add("Square", 48, 480, [](int32_t, int32_t y) { return FrameColor(y / 48); });
    auto value = MakeValue(1);
    ZSkinKnob& k = Load("<control image='Square'/>", value.get());
    // Bounds are changed after loading, so the frame height has to follow the strip being drawn.
    // Frames of 48 rows would fit only five times into 240 rows, leaving frame 9 out of reach.
    k.SetBounds(0, 0, 24, 24);  // the half-size variant: 24 x 240, still ten frames
    const ZBitmap b = PaintAlone(k, kBack);
    EXPECT_EQ(b.PixelAt(12, 12), FrameColor(9).GetARGB());
}

TEST_F(ZSkinKnobTest, BlendCrossFadesTheTwoFramesAroundTheValue)
{
    images.Add("Strip", 40, 400, [](int32_t, int32_t y) { return FrameColor(y / 40); });
    auto value = MakeValue(0.5);  // position 4.5: frame 4, then frame 5 at round(0.5 x 255) = 128
    ZSkinKnob& k = Load("<control image='Strip' count='10' blend='1'/>", value.get());
    const ZBitmap b = PaintAlone(k, kBack);

    // The expected pixel is made with the same drawer and the same blend call, frame 5 over an
    // opaque frame 4, so the blend's rounding need not be repeated here.
    ZBitmap expected;
    expected.SetSize(40, 40);
    expected.Fill(FrameColor(4));
    ZDrawerToZBitmap drawer(expected);
    ZBitmap five;
    five.SetSize(40, 40);
    five.Fill(FrameColor(5));
    ZRect all{0, 0, 39, 39};
    drawer.BitBlt(all, five, ZPoint{0, 0}, 128, ZBlendMode::AlphaBlend);
    EXPECT_EQ(b.PixelAt(20, 20), expected.PixelAt(20, 20));
    // Rules out that just one of the two frames was drawn.
    EXPECT_NE(b.PixelAt(20, 20), FrameColor(4).GetARGB());
    EXPECT_NE(b.PixelAt(20, 20), FrameColor(5).GetARGB());

    // At the last frame the pair is the last two, the second at full weight.
    value->SetPosition(1);
    EXPECT_EQ(PaintAlone(k, kBack).PixelAt(20, 20), FrameColor(9).GetARGB());
}

// The edges in the list are unscaled pixels: edge 60 at scale 0.5 becomes row 30 of a 50 pixel
// knob. Normally the rows from the edge down are drawn, inverted the rows from the top to the
// edge. The edge row itself belongs to both, so 60 is inked in either case.
TEST_F(ZSkinKnobTest, FillerYClipsTheLayersToTheRowsTheValuePicks)
{
    images.AddFilled("Bar", 100, 100, kInk);
    auto value = MakeValue(0.4);  // index round(5 x 0.4) = 2: edge 60
    const struct
    {
        const char* element;
        double scale;
        int32_t sizePx;
        int32_t firstInked, lastInked;
    } cases[] = {
        {"<control image='Bar' fillery='100,80,60,40,20,0'/>", 1, 100, 60, 99},
        {"<control image='Bar' fillery='100,80,60,40,20,0'/>", 0.5, 50, 30, 49},
        {"<control image='Bar' fillery='100,80,60,40,20,0' fillerinverted='1'/>", 1, 100, 0, 60},
        // One position: the edge is the mirrored value, round(99 x 0.6) = 59.
        {"<control image='Bar' autofillery='2'/>", 1, 100, 59, 99},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        ZSkinKnob& k = Load(c.element, value.get());
        EXPECT_EQ(k.GetFrameCount(), 1);
        // The scale does not stand in for the bounds here: both are set, and they have to agree
        // for the expected rows to hold.
        k.SetBounds(0, 0, c.sizePx, c.sizePx);
        k.SetScale(ZSkinScale{c.scale, c.scale});
        const std::vector<bool> rows = InkedRows(PaintAlone(k, kBack), c.sizePx / 2);
        // Checks the full height, so an edge that is off by one row fails as well.
        for (int32_t y = 0; y < c.sizePx; ++y)
            EXPECT_EQ(rows[size_t(y)], y >= c.firstInked && y <= c.lastInked) << "row " << y;
    }
}

TEST_F(ZSkinKnobTest, FillerXClipsColumnsAndAnEmptyClipDrawsNothing)
{
    images.AddFilled("Bar", 100, 20, kInk);
    auto value = MakeValue(0.25);
    const struct
    {
        const char* element;
        double v;
        // With -1 for both, the range test in the loop is false for column 0 and up, so the row
        // must be plain background.
        int32_t firstInked, lastInked;  // -1, -1: nothing
    } cases[] = {
        // autofillerx 2: the one position 0, the edge round(99 x 0.75) = 74.
        {"<control image='Bar' autofillerx='2'/>", 0.25, 0, 74},
        {"<control image='Bar' autofillerx='2' fillerinverted='1'/>", 0.25, 74, 99},
        // autofillerx 1 with one frame: positions 0 and 100; v 0.25 picks 0, v 0.75 picks 100.
        {"<control image='Bar' autofillerx='1'/>", 0.25, 0, 0},
        {"<control image='Bar' autofillerx='1'/>", 0.75, 0, 99},
        // A negative edge: the clip is empty.
        {"<control image='Bar' fillerx='-5,-5'/>", 0.75, -1, -1},
    };
    // As with rows, the edge column is part of the drawn side: edge 0 still inks column 0, and
    // edge 74 is inked both normally and inverted.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        value->SetPosition(c.v);
        ZSkinKnob& k = Load(c.element, value.get());
        const ZBitmap b = PaintAlone(k, kBack);
        for (int32_t x = 0; x < 100; ++x)
            EXPECT_EQ(b.PixelAt(x, 10) != kBack.GetARGB(), x >= c.firstInked && x <= c.lastInked) << "column " << x;
    }
    // Entries keep their place in the list: a word or an empty entry reads as 0, and a number
    // followed by letters keeps its leading digits, so 7x is 7. Dropping bad entries would shift
    // the positions the value picks.
    EXPECT_EQ(Load("<control image='Bar' fillerx='10,abc,-3,,7x'/>").GetFillerX(),
              (std::vector<int32_t>{10, 0, -3, 0, 7}));
}

// Angles start straight down and run clockwise. With base angle 0 the range is the full turn, so
// 0.25 is 90 degrees, the left, and the sweep covers the lower left quadrant. The probes sit near
// the corners of the square, well away from the quadrant borders.
TEST_F(ZSkinKnobTest, TheArcSweepsClockwiseFromTheDefaultToTheValue)
{
    images.AddFilled("Ring", 100, 100, kInk);
    auto value = MakeValue(0.25);  // base angle 0: from straight down to the left
    ZSkinKnob& k = Load("<control imagearc='Ring' baseangle='0'/>", value.get());
    const ZBitmap b = PaintAlone(k, kBack);
    EXPECT_NE(b.PixelAt(10, 90), kBack.GetARGB());  // lower left
    EXPECT_EQ(b.PixelAt(90, 90), kBack.GetARGB());  // lower right
    EXPECT_EQ(b.PixelAt(10, 10), kBack.GetARGB());  // upper left

    // From a default of 0.5 (straight up) to 0.75 (right): the upper right quadrant.
    auto centred = MakeValue(0.75, 0.5);
    ZSkinKnob& c = Load("<control imagearc='Ring' baseangle='0'/>", centred.get());
    const ZBitmap upperRight = PaintAlone(c, kBack);
    EXPECT_NE(upperRight.PixelAt(90, 10), kBack.GetARGB());
    EXPECT_EQ(upperRight.PixelAt(10, 10), kBack.GetARGB());
    EXPECT_EQ(upperRight.PixelAt(90, 90), kBack.GetARGB());

    // The base angle leaves the bottom open: at 1 the sweep ends at 320 degrees.
    auto full = MakeValue(1);
    // The default base angle of 40 degrees leaves 40 degrees free on both sides of straight down.
    // The probe at (50, 95) lies in that gap, the one at (50, 5) is at 180 degrees, in the middle
    // of the sweep.
    ZSkinKnob& open = Load("<control imagearc='Ring'/>", full.get());
    const ZBitmap openBottom = PaintAlone(open, kBack);
    EXPECT_EQ(openBottom.PixelAt(50, 95), kBack.GetARGB());
    EXPECT_NE(openBottom.PixelAt(50, 5), kBack.GetARGB());

    // At the default nothing shows, unless the arc always shows: a sliver then.
    auto resting = MakeValue(0);
    // InkBounds gives a right edge of -1 when no pixel differs from the given colour.
    EXPECT_EQ(texttest::InkBounds(PaintAlone(Load("<control imagearc='Ring' baseangle='0'/>", resting.get()), kBack),
                                  kBack.GetARGB())
                  .right,
              -1);
    const ZRect sliver = texttest::InkBounds(
        PaintAlone(Load("<control imagearc='Ring' baseangle='0' alwaysshowarc='1'/>", resting.get()), kBack),
        kBack.GetARGB());
    // The sliver lies in the lower half, where the sweep starts, and is at most three columns
    // wide.
    EXPECT_GE(sliver.top, 50);
    EXPECT_LE(sliver.right - sliver.left, 2);
}

// The bar is lit from the default's pixel to the value's, both included. A wide image runs left to
// right, a tall one from the bottom up, so its rows are mirrored.
TEST_F(ZSkinKnobTest, TheHighlightLightsTheBarBetweenTheDefaultAndTheValue)
{
    images.AddFilled("HBar", 100, 10, kInk);
    images.AddFilled("VBar", 10, 100, kInk);
    auto value = MakeValue(0.6, 0.2);
    {
        ZSkinKnob& k = Load("<control imagehighlight='HBar'/>", value.get());
        EXPECT_EQ(k.GetHeight(), 10);
        const ZBitmap b = PaintAlone(k, kBack);
        for (int32_t x = 0; x < 100; ++x)  // round(0.2 x 99) = 20 to round(0.6 x 99) = 59
            EXPECT_EQ(b.PixelAt(x, 5) != kBack.GetARGB(), x >= 20 && x <= 59) << "column " << x;
    }
    {
        ZSkinKnob& k = Load("<control imagehighlight='VBar' count='1'/>", value.get());
        const ZBitmap b = PaintAlone(k, kBack);
        for (int32_t y = 0; y < 100; ++y)  // from the bottom: rows 99 - 59 = 40 to 99 - 20 = 79
            EXPECT_EQ(b.PixelAt(5, y) != kBack.GetARGB(), y >= 40 && y <= 79) << "row " << y;
    }
    // Both positions round to pixel 20 here, 0.2 x 99 = 19.8 and 0.2005 x 99 = 19.85. Without the
    // threshold one column would stay lit on a resting knob.
    value->SetPosition(0.2005);  // within 0.001 of the default: no highlight
    EXPECT_EQ(
        texttest::InkBounds(PaintAlone(Load("<control imagehighlight='HBar'/>", value.get()), kBack), kBack.GetARGB())
            .right,
        -1);
}

TEST_F(ZSkinKnobTest, ADisabledKnobDrawsItsDisabledImageOrTheImageAtTheDisabledAlpha)
{
    images.AddFilled("White", 40, 40, ZColor(0xFFFFFFFFu));
    images.AddFilled("Grey", 40, 40, ZColor(0xFF606060u));
    // White at the given opacity over the background, the pixel an image faded to that opacity
    // must leave.
    const auto expectedAt = [](uint8_t alpha) { return BlendedOverBack(ZColor(0xFFFFFFFFu), alpha); };
    ZSkinKnob& plain = Load("<control image='White' count='1' disabledalpha='100'/>");
    plain.SetEnabled(false);
    EXPECT_EQ(PaintAlone(plain, kBack).PixelAt(20, 20), expectedAt(100));
    ZSkinKnob& half = Load("<control image='White' count='1' bitmapalpha='127'/>");
    EXPECT_EQ(PaintAlone(half, kBack).PixelAt(20, 20), expectedAt(CombineSkinAlpha(255, 127)));
    // No disabledalpha is given, so 30 applies, and the bitmap alpha of 127 enters as 127 + 1.
    half.SetEnabled(false);  // 30 x 128 >> 8 = 15
    EXPECT_EQ(PaintAlone(half, kBack).PixelAt(20, 20), expectedAt(15));
    // A disabled image of its own is drawn opaque: the exact grey is expected, without the fading
    // used for the plain image.
    ZSkinKnob& own = Load("<control image='White' imagedisabled='Grey' count='1'/>");
    own.SetEnabled(false);
    EXPECT_EQ(PaintAlone(own, kBack).PixelAt(20, 20), 0xFF606060u);
}

TEST_F(ZSkinKnobTest, WithoutAValueThePressedStateIsShown)
{
    images.Add("Strip", 40, 80, [](int32_t, int32_t y) { return FrameColor(y / 40); });
    ZSkinKnob& k = Load("<control image='Strip'/>");
    EXPECT_EQ(k.GetFrameCount(), 2);
    EXPECT_EQ(PaintAlone(k, kBack).PixelAt(20, 20), FrameColor(0).GetARGB());
    auto value = MakeValue(1);
    // The value is attached after loading, and the next paint must already follow it.
    k.SetValueObject(value.get(), false);
    EXPECT_EQ(PaintAlone(k, kBack).PixelAt(20, 20), FrameColor(1).GetARGB());
    // The value still stands at 1, so frame 0 can only come from the pressed state taking
    // precedence over it.
    k.SetTriggerDisplay(true);  // not pressed
    EXPECT_EQ(PaintAlone(k, kBack).PixelAt(20, 20), FrameColor(0).GetARGB());
}

// The horizontal flag is set by an explicit 0; a missing attribute behaves like 1.
TEST_F(ZSkinKnobTest, VerticalDraggingZeroDragsHorizontally)
{
    images.AddFilled("Face", 40, 40, kInk);
    EXPECT_EQ(Load("<control image='Face' count='1'/>").GetEditFlags() & ZParameterControl::kDragHorizontal, 0);
    EXPECT_NE(Load("<control image='Face' count='1' verticaldragging='0'/>").GetEditFlags() &
                  ZParameterControl::kDragHorizontal,
              0);
    EXPECT_EQ(Load("<control image='Face' count='1' verticaldragging='1'/>").GetEditFlags() &
                  ZParameterControl::kDragHorizontal,
              0);
}

// Layout elements no product would ship: each builds a knob (or the Part's error) that paints inside its
// rectangle without crashing.
TEST_F(ZSkinKnobTest, BadElementsLoadOrFailCleanlyAndPaintNothingWrong)
{
    const char* const elements[] = {
        "<control image='Nope' size='40,40'/>",
        "<control image='BlueKnobBackgroundM' size='-40,-40'/>",
        "<control image='BlueKnobBackgroundM' imagearc='BlueKnobArcM' size='100000000,100000000'/>",
        "<control image='BlueKnobBackgroundM' count='2000000000'/>",
        "<control image='BlueKnobBackgroundM' count='2000000000' size='5,5' autofillery='7'/>",
        "<control image='BlueKnobBackgroundM' count='abc' height='x' baseangle='y' bitmapalpha='-5'/>",
        "<control image='BlueKnobBackgroundM' height='-7'/>",
        "<control image='BlueKnobBackgroundM' height='-2147483648'/>",
        "<control image='BlueKnobBackgroundM' fillerx='a,b,,-3' fillery='99999999999,-99999999999'/>",
        "<control image='BlueKnobBackgroundM' corner='-100,-100' blend='1'/>",
        "<control image='BlueKnobBackgroundM' corner='100000,100000'/>",
        "<control imagearc='BlueKnobArcM' baseangle='1e308' alwaysshowarc='1'/>",
        "<control imagerotated='BlueKnobArcM' baseangle='-1e300'/>",
        "<control imagehighlight='BlueSliderHighlightL' corner='3;x'/>",
        "<control size='20,20' unitsinside='1' unitsinsideborder='-100000,100000'/>",
    };
    // Value and default differ, so that the arc and the highlight have a span to draw and their
    // code runs with these elements.
    auto value = MakeValue(0.7, 0.2);
    for (const char* element : elements)
    {
        SCOPED_TRACE(element);
        try
        {
            ZSkinKnob& k = Load(element, value.get());
            // A negative size must end up as 0 or more, and a huge one within the skin limit.
            EXPECT_GE(k.GetWidth(), 0);
            EXPECT_LE(k.GetWidth(), kMaxSkinExtentPx);
            EXPECT_LE(k.GetHeight(), kMaxSkinExtentPx);
            ZBitmap b;
            b.SetSize(64, 64);
            b.Fill(kBack);
            ZDrawerToZBitmap drawer(b);
            drawer.SetClipRect(ZRect{0, 0, 63, 63});
            // A huge horizontal and a negative vertical scale come first, then an ordinary one on
            // the same knob. No pixels are compared: the check is that both paints return.
            k.SetScale(ZSkinScale{1e6, -3});
            k.Paint(drawer, ZRect{0, 0, 63, 63});
            k.SetScale(ZSkinScale{0.5, 0.5});
            k.Paint(drawer, ZRect{0, 0, 63, 63});
        }
        catch (const ZException& e)
        {
            const std::string message = e.GetMessage().ToUTF8String();
            // The rfind call with position 0 tests for a prefix, since that message goes on with
            // the image's numbers. A ZException with another text fails the test.
            EXPECT_TRUE(message == "Height not available." || message.rfind("Incorrect image size ", 0) == 0)
                << message;
        }
    }
}

using ZSkinKnobTextTest = texttest::FontTest;

TEST_F(ZSkinKnobTextTest, TheValueTextShowsWhileDraggingWhenAskedTo)
{
    SkinImages images;
    images.AddFilled("Face", 80, 80, ZColor(0xFF303030u));
    ZXMLNode root;
    auto value = MakeValue(0.5);
    // Declared after the value, the tree and the images, so it is destroyed before them.
    ZSkinKnob k(nullptr, Text("knob"), value.get(), false);
    k.LoadFromXML(ParseElement(root, "<layout><control image='Face' count='1' unitsinside='1' "
                                     "unitsinsidewhendragging='1' fontheight='-14'/></layout>"),
                  &images.registry);
    k.SetScale(ZSkinScale{});
    const ZColor face(0xFF303030u);
    // Ink is measured against the face colour instead of the background: the face fills the whole
    // 80 x 80 knob, so a pixel of another colour is text.
    EXPECT_EQ(texttest::InkBounds(PaintAlone(k, kBack), face.GetARGB()).right, -1);
    ZInputEvent press;
    press.kind = ZInputKind::MouseDown;
    press.button = ZMouseButton::Left;
    k.OnInputEvent(press);
    // Stops here if the press started no drag, since the text checks below would then say nothing
    // about dragging.
    ASSERT_TRUE(k.IsDragging());
    const ZRect ink = texttest::InkBounds(PaintAlone(k, kBack), face.GetARGB());
    EXPECT_GT(ink.right, ink.left);
    EXPECT_GT(ink.left, 10);  // centred
    EXPECT_LT(ink.right, 70);
    // Copied from the press so that the button matches; only the kind changes. Ending the drag
    // must hide the text again.
    ZInputEvent release = press;
    release.kind = ZInputKind::MouseUp;
    k.OnInputEvent(release);
    EXPECT_EQ(texttest::InkBounds(PaintAlone(k, kBack), face.GetARGB()).right, -1);
}

// The product's knobs as the editor shows them (ProductKnobsSheet).
TEST_F(ZSkinKnobTextTest, TheProductsKnobsMatchTheirGoldenPicture)
{
    // The sheet is built from these images and painted within one expression, so they have to be
    // declared before it and outlive it.
    SkinImages images;
    testsupport::ExpectGoldenPicture(PictureOf(ProductKnobsSheet(images).PaintBySoftware()), 1,
                                     AUROVANE_SKIN_GOLDEN_DIR, "product_knobs.png");
}
