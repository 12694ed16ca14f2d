/*
 * Loads skinned sliders from short XML elements and checks their geometry, painted pixels, edit
 * flags and error messages. The fixture's Load builds a new slider for each element, bound to a
 * value the test owns or to none. Images are registered before the element naming them is loaded,
 * because the slider takes its size from them while loading. Tests then either ask the slider for
 * its numbers or paint it into a bitmap, where flat, opaque colours tell which layer is on top. In
 * the painting tests MakeValue's second argument is the default position, the other end of the
 * highlighted bar.
 */
#include "library/gui/controls/skin/ZSkinSlider.h"
#include "library/core/ZException.h"
#include "tests/gui/controls/skin/ZSkinTestSupport.h"

#include <gtest/gtest.h>

using namespace skintest;

namespace
{
constexpr ZColor kTrack(0xFF404040u);
constexpr ZColor kLit(0xFF40C060u);

struct SliderFixture : ::testing::Test
{
    // The returned reference lasts until the next Load, which destroys the slider. Tests of size,
    // axis or flags pass no value.
    ZSkinSlider& Load(const char* element, ZBoundValue* value = nullptr)
    {
        slider = std::make_unique<ZSkinSlider>(nullptr, Text("slider"), value, false);
        slider->LoadFromXML(ParseElement(root, std::string("<layout>") + element + "</layout>"), &images.registry);
        return *slider;
    }
    // An empty text means the element loaded. Exceptions other than ZException are not caught and
    // fail the test.
    std::string LoadError(const char* element)
    {
        try
        {
            Load(element);
        }
        catch (const ZException& e)
        {
            return e.GetMessage().ToUTF8String();
        }
        return "";
    }

    SkinImages images;
    ZXMLNode root;
    std::unique_ptr<ZSkinSlider> slider;
};
using ZSkinSliderTest = SliderFixture;

// Compares edge by edge, so a failure names the edge that is off, and allows only floating point
// rounding.
void ExpectRect(const ZRectF& actual, const ZRectF& expected)
{
    EXPECT_DOUBLE_EQ(actual.left, expected.left);
    EXPECT_DOUBLE_EQ(actual.top, expected.top);
    EXPECT_DOUBLE_EQ(actual.right, expected.right);
    EXPECT_DOUBLE_EQ(actual.bottom, expected.bottom);
}
}  // namespace

// On a track the thumb travels the control's length less its own: 200 - 10 = 190, so 0.5 puts its
// top at 95 and a horizontal 0.25 its left at 47.5, unrounded. Right and bottom are the last pixel
// there (0 to 19 for a width of 20). On a path the rectangle is the point plus and minus half the
// thumb: 0.25 is the point (50, 0), giving 45 to 55 and -10 to 10, partly outside the control.
TEST_F(ZSkinSliderTest, TheThumbMovesAlongTheTrackOrThePath)
{
    images.AddFilled("VThumb", 20, 10, kLit);
    images.AddFilled("HThumb", 10, 20, kLit);
    auto value = MakeValue(0);
    const struct
    {
        const char* element;
        double v;
        ZRectF thumb;
    } cases[] = {
        // Vertical: thumb 20 x (20 x 10 / 20) = 10, value 0 at the bottom.
        {"<control size='20,200' image='VThumb'/>", 0, {0, 190, 19, 199}},
        {"<control size='20,200' image='VThumb'/>", 1, {0, 0, 19, 9}},
        {"<control size='20,200' image='VThumb'/>", 0.5, {0, 95, 19, 104}},
        // Horizontal, value 0 at the left.
        {"<control size='200,20' image='HThumb'/>", 0.25, {47.5, 0, 56.5, 19}},
        // Path: 0.25 halfway between pos0 and pos1, 0.75 halfway between pos1 and pos2 (thumb 10 x 20, half 5, 10).
        {"<control size='200,200' image='HThumb' pos0='0,0' pos1='100,0' pos2='100,100'/>", 0.25, {45, -10, 55, 10}},
        {"<control size='200,200' image='HThumb' pos0='0,0' pos1='100,0' pos2='100,100'/>", 0.75, {95, 40, 105, 60}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        value->SetPosition(c.v);
        ExpectRect(Load(c.element, value.get()).GetThumbRect(), c.thumb);
    }
    // A border keeps the thumb away from the ends, only with a track image.
    images.AddFilled("Track", 20, 200, kTrack);
    // The loop left the value at 0.75. At 0 the thumb's bottom moves from 199 to 194 with a border
    // of 5.
    value->SetPosition(0);
    // Without a track image the border is dropped altogether, not just ignored when placing the
    // thumb.
    EXPECT_EQ(Load("<control size='20,200' image='VThumb' border='5'/>", value.get()).GetBorder(), 0);
    ExpectRect(Load("<control size='20,200' image='VThumb' imagebg='Track' border='5'/>", value.get()).GetThumbRect(),
               ZRectF{0, 185, 19, 194});
}

TEST_F(ZSkinSliderTest, TheHighlightIsLitOnlyOverTheValueBar)
{
    images.AddFilled("Track", 200, 20, kTrack);
    images.AddFilled("Lit", 200, 20, kLit);
    // Position 0.2 and default 0.5: the bar runs between the two, both end pixels included.
    auto value = MakeValue(0.2, 0.5);
    ZSkinSlider& s = Load("<control size='200,20' imagebg='Track' imagehighlight='Lit'/>", value.get());
    EXPECT_FALSE(s.IsVertical());
    const ZBitmap b = PaintAlone(s, kBack);
    for (int32_t x = 0; x < 200; ++x)  // round(0.2 x 199) = 40 to round(0.5 x 199) = 100 (ties to even)
        EXPECT_EQ(b.PixelAt(x, 10), (x >= 40 && x <= 100 ? kLit : kTrack).GetARGB()) << "column " << x;

    // Vertical, with start insetting the bar: span 199 - 2 x 10, rows 189 - round(0.5 x 179) = 99 to 189 - 36 = 153.
    images.AddFilled("VTrack", 20, 200, kTrack);
    images.AddFilled("VLit", 20, 200, kLit);
    // Rows count down while positions count up, so the default 0.5 gives the bar's top row and the
    // value 0.2 its bottom row. 0.5 x 179 = 89.5 rounds to the even 90, hence 189 - 90 = 99.
    ZSkinSlider& v = Load("<control size='20,200' imagebg='VTrack' imagehighlight='VLit' start='10'/>", value.get());
    const ZBitmap vb = PaintAlone(v, kBack);
    for (int32_t y = 0; y < 200; ++y)
        EXPECT_EQ(vb.PixelAt(10, y), (y >= 99 && y <= 153 ? kLit : kTrack).GetARGB()) << "row " << y;

    // With both ends at column 100 the inclusive rule above would still light one column, but a
    // value at its default must light none.
    value->SetPosition(0.5);  // at the default: no highlight
    const ZBitmap resting =
        PaintAlone(Load("<control size='200,20' imagebg='Track' imagehighlight='Lit'/>", value.get()), kBack);
    for (int32_t x = 0; x < 200; ++x)
        EXPECT_EQ(resting.PixelAt(x, 10), kTrack.GetARGB()) << "column " << x;
}

TEST_F(ZSkinSliderTest, ASliderWithASizeAndNoImagesDrawsItsColoursOnly)
{
    auto value = MakeValue(0.2, 0.5);
    // With no images, colorbg fills the whole control and color draws the bar over it. Six digit
    // colours are opaque, so the pixels match exactly.
    ZSkinSlider& s = Load("<control size='100,10' color='FF0000' colorbg='0000FF'/>", value.get());
    const ZBitmap b = PaintAlone(s, kBack);
    for (int32_t x = 0; x < 100; ++x)  // round(0.2 x 99) = 20 to round(0.5 x 99) = 50 (49.5, ties to even)
        EXPECT_EQ(b.PixelAt(x, 5), x >= 20 && x <= 50 ? 0xFFFF0000u : 0xFF0000FFu) << "column " << x;
}

TEST_F(ZSkinSliderTest, SizesComeFromTheImagesAndTheirAbsenceIsReported)
{
    images.AddFilled("Thumb", 16, 8, kLit);
    images.AddFilled("Track", 30, 120, kTrack);
    EXPECT_EQ(LoadError("<control/>"), "Slider requires size if there are no images.");
    // An image name that is not registered counts as no image, hence the same message as for the
    // bare element.
    EXPECT_EQ(LoadError("<control image='Nope'/>"), "Slider requires size if there are no images.");
    // A thumb alone gives only the thickness. The slider is vertical by default here, though this
    // thumb is wider than tall, so the missing length is the height.
    EXPECT_EQ(LoadError("<control image='Thumb'/>"), "Could not find required attribute (height).");
    ZSkinSlider& tall = Load("<control image='Thumb' height='90'/>");
    EXPECT_EQ(tall.GetWidth(), 16);
    EXPECT_EQ(tall.GetHeight(), 90);
    // The track's size wins over the thumb's, and no length has to be given.
    ZSkinSlider& track = Load("<control image='Thumb' imagebg='Track'/>");
    EXPECT_EQ(track.GetWidth(), 30);
    EXPECT_EQ(track.GetHeight(), 120);
    // With vertical='0' the roles swap: the thumb gives the height of 8 and the width must be
    // stated. The "px" suffix is accepted.
    ZSkinSlider& wide = Load("<control image='Thumb' vertical='0' width='70px'/>");
    EXPECT_EQ(wide.GetWidth(), 70);
    EXPECT_EQ(wide.GetHeight(), 8);
    // The longer side decides the axis, unless the vertical attribute says otherwise.
    EXPECT_TRUE(Load("<control size='10,30'/>").IsVertical());
    EXPECT_FALSE(Load("<control size='30,10'/>").IsVertical());
    EXPECT_TRUE(Load("<control size='30,10' vertical='1'/>").IsVertical());
}

TEST_F(ZSkinSliderTest, DraggingIsVerticalUnlessAskedAndHalfAsCoarse)
{
    EXPECT_NE(Load("<control size='30,10'/>").GetEditFlags() & ZParameterControl::kHalfCoarseDrag, 0);
    // This slider is wider than tall, yet it is dragged vertically: the drag direction does not
    // follow the slider's axis, only the verticaldragging attribute.
    EXPECT_EQ(Load("<control size='30,10'/>").GetEditFlags() & ZParameterControl::kDragHorizontal, 0);
    EXPECT_NE(Load("<control size='30,10' verticaldragging='0'/>").GetEditFlags() & ZParameterControl::kDragHorizontal,
              0);
}

TEST_F(ZSkinSliderTest, ADisabledSliderDrawsItsImagesAtTheDisabledAlphaOrItsDisabledImages)
{
    images.AddFilled("Track", 100, 10, ZColor(0xFFFFFFFFu));
    images.AddFilled("Grey", 100, 10, ZColor(0xFF606060u));
    // Value and default are equal, so there is no bar and the pixel shows the track or its
    // replacement.
    auto value = MakeValue(0.5, 0.5);
    ZSkinSlider& own = Load("<control size='100,10' imagebg='Track' imagebgdisabled='Grey'/>", value.get());
    own.SetEnabled(false);
    // The exact grey shows that the disabled image replaces the track at full strength, without
    // the dimming used when there is none.
    EXPECT_EQ(PaintAlone(own, kBack).PixelAt(5, 5), 0xFF606060u);
    ZSkinSlider& dimmed = Load("<control size='100,10' imagebg='Track' disabledalpha='0'/>", value.get());
    dimmed.SetEnabled(false);
    // At a disabled alpha of 0 the white track vanishes and the background is left untouched.
    EXPECT_EQ(PaintAlone(dimmed, kBack).PixelAt(5, 5), kBack.GetARGB());
}

TEST_F(ZSkinSliderTest, BadElementsPaintInsideTheirRectangle)
{
    // The elements combine negative and huge sizes, the int32 limits, where one more addition or
    // negation no longer fits, and a position that is not a number. All of them must load without
    // an exception.
    const char* const elements[] = {
        "<control size='-5,-5' image='BlueSliderBackgroundL'/>",
        "<control size='100000000,100000000' imagebg='BlueSliderBackgroundL' imagehighlight='BlueSliderHighlightL' "
        "image='ArrowBack' bgcorner='5,5' start='99999999'/>",
        "<control size='40,20' imagebg='BlueSliderBackgroundL' bgsmaller='2147483647,-2147483648' "
        "bgshift='-2147483648,5' border='-2147483648'/>",
        "<control size='40,20' image='ArrowBack' pos0='2147483647,2147483647' pos2='x,y' subpixel='0'/>",
        "<control size='40,20' image='ArrowBack' border='99999' bgcorner='-9,9' imageshadow='ArrowForward'/>",
    };
    auto value = MakeValue(0.7, 0.2);
    for (const char* element : elements)
    {
        SCOPED_TRACE(element);
        ZSkinSlider& s = Load(element, value.get());
        ZBitmap b;
        // The bitmap has a fixed size, because one as large as the second element's control could
        // not be allocated.
        b.SetSize(64, 64);
        b.Fill(kBack);
        ZDrawerToZBitmap drawer(b);
        // After the ordinary half size come a scale that takes even a length of 5 beyond int32
        // (5e9 against 2147483647) and a negative one that turns lengths round.
        for (const double scale : {0.5, 1e9, -2.0})
        {
            s.SetScale(ZSkinScale{scale, scale});
            s.Paint(drawer, ZRect{0, 0, 63, 63});
        }
    }
}
