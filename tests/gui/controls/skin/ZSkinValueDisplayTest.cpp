/*
 * Loads a ZSkinValueDisplay from short layout texts, paints it alone over the kBack colour and
 * compares single pixels or a whole row with numbers worked out from the layout. Load builds the
 * fixture's one display anew from the fixture's images and a value the test keeps alive, and
 * InkedColumns turns a painted row into the list of columns that Span states in one expression.
 * Row 10 is the one read for the bar, since it lies clear of the top and bottom edges of a control
 * 20 pixels high.
 */
#include "library/gui/controls/skin/ZSkinValueDisplay.h"
#include "tests/gui/controls/skin/ZSkinTestSupport.h"

#include <gtest/gtest.h>

using namespace skintest;

namespace
{

// A value whose text is empty.
struct SilentValue : ZBoundDouble
{
    ZString GetDisplayText() const override { return ZString(); }
};

struct DisplayFixture : ::testing::Test
{
    ZSkinValueDisplay& Load(const char* element, ZBoundValue* value)
    {
        // The assignment destroys the display of the previous call, so a reference returned by an
        // earlier Load must not be used after the next one.
        display = std::make_unique<ZSkinValueDisplay>(nullptr, Text("display"), value, false);
        display->LoadFromXML(ParseElement(root, std::string("<layout>") + element + "</layout>"), &images.registry);
        return *display;
    }
    // The columns of row y that differ from the background.
    static std::vector<int32_t> InkedColumns(const ZBitmap& b, int32_t y)
    {
        std::vector<int32_t> columns;
        for (int32_t x = 0; x < b.GetWidth(); ++x)
            if (b.PixelAt(x, y) != kBack.GetARGB())
                columns.push_back(x);
        return columns;
    }
    // Both ends are included: Span(20, 20) is the single column 20, and a first beyond last gives
    // an empty list.
    static std::vector<int32_t> Span(int32_t first, int32_t last)
    {
        std::vector<int32_t> columns;
        for (int32_t x = first; x <= last; ++x)
            columns.push_back(x);
        return columns;
    }

    SkinImages images;
    ZXMLNode root;
    std::unique_ptr<ZSkinValueDisplay> display;
};
using ZSkinValueDisplayTest = DisplayFixture;
}  // namespace

TEST_F(ZSkinValueDisplayTest, TheBarRunsFromTheDefaultToTheValue)
{
    auto value = MakeValue(0.6, 0.2);
    const struct
    {
        const char* element;
        double position;
        // Inclusive columns, the smaller first. At 0.1 the value's end is round(0.1 x 99) = 10,
        // left of the default's 20, so the bar runs from the value to the default.
        int32_t first, last;
    } cases[] = {
        // round(0.2 x 99) = 20 to round(0.6 x 99) = 59
        {"<control size='100,20' hl='1' hlcolor='FF0000'/>", 0.6, 20, 59},
        {"<control size='100,20' hl='1' hlcolor='FF0000'/>", 0.1, 10, 20},
        // At the default: one pixel.
        {"<control size='100,20' hl='1' hlcolor='FF0000'/>", 0.2, 20, 20},
        // Offset, border and corner move the track: left 4 + 2 + 3 = 9, right 99 + 4 - 3 - 2 = 98; 9 + round(0.2 x
        // 89) = 27 to 9 + round(0.6 x 89) = 62.
        {"<control size='100,20' hl='1' hlcolor='FF0000' hloffset='4,0' hlborder='2,0' hlcorner='3,0'/>", 0.6, 27, 62},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        value->SetPosition(c.position);
        ZSkinValueDisplay& d = Load(c.element, value.get());
        EXPECT_EQ(InkedColumns(PaintAlone(d, kBack), 10), Span(c.first, c.last));
    }
}

TEST_F(ZSkinValueDisplayTest, WithoutAColourTheBarIsTheTextColourAtItsAlpha)
{
    auto value = MakeValue(0.5);
    // With neither "hlcolor" nor "hlalpha" the bar is black at alpha 0x34 (52). In the next check
    // "hlalpha" 128 becomes the top byte 0x80 over the element's own colour, and with "hl" 0 the
    // alpha is 0 although a bar colour is given.
    EXPECT_EQ(Load("<control size='10,10' hl='1'/>", value.get()).GetBarColor().GetARGB(), 0x34000000u);
    EXPECT_EQ(Load("<control size='10,10' hl='1' hlalpha='128' color='336699'/>", value.get()).GetBarColor().GetARGB(),
              0x80336699u);
    EXPECT_EQ(Load("<control size='10,10' hl='0' hlcolor='FF0000'/>", value.get()).GetBarColor().GetAlpha(), 0);
}

TEST_F(ZSkinValueDisplayTest, ARoundedBarShowsItsRoundEndsOnlyAtTheTrackEnds)
{
    // Default 0 and position 1 stretch the bar over the whole track, so both of its rounded ends
    // are in view.
    auto value = MakeValue(1.0, 0.0);
    ZSkinValueDisplay& d = Load("<control size='100,20' hl='1' hlcolor='FF0000' hlround='8'/>", value.get());
    const ZBitmap whole = PaintAlone(d, kBack);
    EXPECT_EQ(whole.PixelAt(0, 0), kBack.GetARGB());  // the rounded corners
    EXPECT_EQ(whole.PixelAt(99, 19), kBack.GetARGB());
    EXPECT_NE(whole.PixelAt(50, 0), kBack.GetARGB());
    value->SetPosition(0.5);  // the bar's right end is cut square by the clip
    const ZBitmap half = PaintAlone(d, kBack);
    // The right end is round(0.5 x 99) = round(49.5) = 50. Pixel (50, 0) being inked as well shows
    // that this end has no rounding, while (0, 0) at the track's end still has it.
    EXPECT_EQ(InkedColumns(half, 10), Span(0, 50));
    EXPECT_NE(half.PixelAt(50, 0), kBack.GetARGB());
    EXPECT_EQ(half.PixelAt(0, 0), kBack.GetARGB());
}

TEST_F(ZSkinValueDisplayTest, AnEmptyTextPaintsNothingAtAll)
{
    images.AddFilled("Face", 40, 20, ZColor(0xFFFFFFFFu));
    SilentValue silent;
    ZSkinValueDisplay& d = Load("<control image='Face' hl='1' hlcolor='FF0000'/>", &silent);
    EXPECT_EQ(d.GetWidth(), 40);
    EXPECT_EQ(d.GetHeight(), 20);
    EXPECT_TRUE(InkedColumns(PaintAlone(d, kBack), 10).empty());
    auto value = MakeValue(0.5);
    // The same display with a value that has a text now inks all 40 columns of the row, which
    // shows that the empty text alone kept the face and the bar away before.
    d.SetValueObject(value.get(), false);
    EXPECT_EQ(InkedColumns(PaintAlone(d, kBack), 10).size(), 40u);
}

TEST_F(ZSkinValueDisplayTest, ADisabledDisplayUsesItsDisabledImageOrTheDisabledAlpha)
{
    images.AddFilled("Face", 40, 20, ZColor(0xFFFFFFFFu));
    images.AddFilled("Grey", 40, 20, ZColor(0xFF606060u));
    auto value = MakeValue(0.5);
    ZSkinValueDisplay& own = Load("<control image='Face' imagedisabled='Grey'/>", value.get());
    own.SetEnabled(false);
    EXPECT_EQ(PaintAlone(own, kBack).PixelAt(5, 5), 0xFF606060u);
    // Without "imagedisabled" the normal face is blended at "disabledalpha"; 0 leaves exactly the
    // background, whereas the opaque grey image above arrives unchanged.
    ZSkinValueDisplay& dimmed = Load("<control image='Face' disabledalpha='0'/>", value.get());
    dimmed.SetEnabled(false);
    EXPECT_EQ(PaintAlone(dimmed, kBack).PixelAt(5, 5), kBack.GetARGB());
}

TEST_F(ZSkinValueDisplayTest, BadElementsPaintInsideTheirRectangle)
{
    const char* const elements[] = {
        "<control image='Nope'/>",
        "<control image='ValueBackground' size='-5,-5' hl='1'/>",
        "<control image='ValueBackground' size='100000000,3' corner='9,9' hl='1' hlround='99999999'/>",
        "<control image='ValueBackground' corner='-4,x' hlcorner='100000,100000' resize='1e308' hl='x'/>",
        "<control image='ValueBackground' hl='1' hloffset='-2147483648,2147483647' hlborder='2147483647,0'/>",
        "<control image='ValueBackground' corner='20,20' resize='-3' bitmapalpha='abc'/>",
    };
    auto value = MakeValue(0.7, 0.2);
    for (const char* element : elements)
    {
        SCOPED_TRACE(element);
        ZSkinValueDisplay& d = Load(element, value.get());
        EXPECT_LE(d.GetWidth(), kMaxSkinExtentPx);
        // A fixed 64 x 64 target is used instead of PaintAlone, whose bitmap would take on the
        // control's own size, up to kMaxSkinExtentPx wide. No pixels are expected here; each paint
        // has to return at a small, a huge and a negative scale.
        ZBitmap b;
        b.SetSize(64, 64);
        b.Fill(kBack);
        ZDrawerToZBitmap drawer(b);
        for (const double scale : {0.5, 1e9, -2.0})
        {
            d.SetScale(ZSkinScale{scale, scale});
            d.Paint(drawer, ZRect{0, 0, 63, 63});
        }
    }
}
