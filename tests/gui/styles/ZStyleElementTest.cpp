// Style elements: the state record and alpha chosen for a control's state, how a state paints (image choice,
// filmstrip frames, gradient ends), transposition, and how states, shapes, placement and colourisation read from a
// definition and recolour their pictures.
#include "library/gui/styles/ZStyleElement.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/styles/ZTexturedStyle.h"
#include "tests/gui/styles/ZStyleTestSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tools/artwork/ZStyleArtwork.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using styletest::FilledPicture;
using styletest::Pictures;

// Loads small style definitions written inside the tests and checks the elements read from them
// and the pixels they paint. Load replaces the fixture's only style, and Value wraps an element's
// text in a definition and returns a reference into that style. A reference from one call to Value
// therefore dies with the next, so tests compare or copy what they need before loading again.
// Paint tests draw into small bitmaps over a known background and check single pixels. The test of
// the state choice needs neither a font nor a style, so it builds its elements by hand outside the
// fixture.
class StyleElementTest : public texttest::FontTest
{
protected:
    void TearDown() override
    {
        // The style has to go before FontTest takes down what it set up. Left to the member's
        // destructor, it would live until the fixture itself is destroyed, which is after
        // TearDown.
        style_.reset();
        FontTest::TearDown();
    }
    // A textured style from the root attributes and children, at the size factor, with pictures.
    ZTexturedStyle& Load(const std::string& attributes, const std::string& children, const Pictures& pictures = {},
                         double resize = 1)
    {
        // The new style is complete before the assignment destroys the old one, so a load that
        // throws leaves the previous style in place.
        style_ = styletest::LoadTextured(attributes, children, pictures, resize);
        return *style_;
    }
    // The "value" element of a definition holding only it.
    const ZStyleElement& Value(const std::string& element, const Pictures& pictures = {}, double resize = 1,
                               const std::string& attributes = "")
    {
        // The text passed in starts inside the opening tag and has to close it: "><normal/>" has
        // no attributes, while "borderx='10'><normal/>" sets one on the value element.
        return Load(attributes, "<value " + element + "</value>", pictures, resize).GetValueElement();
    }

    std::unique_ptr<ZTexturedStyle> style_;
};

// ---- Choosing the state ----

TEST(StyleElementState, TheRecordAndAlphaFollowTheStateBitsWithTheirFallbacks)
{
    using S = ZControlState;
    constexpr S E = S::Enabled, F = S::Focused, H = S::Hovered, P = S::Pressed;
    struct Case
    {
        // Indexes of the records the definition is taken to hold. The record chosen falls back
        // among these, while the alpha ignores them.
        std::vector<int32_t> present;
        ZControlState state;
        int32_t record;
        int32_t alpha;
    };
    // With every record present, record and alpha agree. The rows with fewer records show the
    // record falling back alone: enabled, focused and pressed with records 0 and 1 gives the
    // focused record but the clicked alpha, 50. Without the enabled bit a control counts as
    // disabled, even when pressed and hovered.
    const std::vector<int32_t> all{0, 1, 2, 3, 4, 5, 6};
    const Case cases[] = {
        {{0, 4}, E | P | H, ZStyleElement::kClicked, 60},  // clicked record, clicked-highlighted alpha
        {{0, 2}, E | F | H, ZStyleElement::kHighlighted, 40},  // highlighted record, focused-highlighted alpha
        {{0}, S::None, ZStyleElement::kNormal, 70},  // no disabled record: normal with the disabled alpha
        {{0}, E | P, ZStyleElement::kNormal, 50},
        {all, E, ZStyleElement::kNormal, 10},
        {all, E | F, ZStyleElement::kFocused, 20},
        {all, E | H, ZStyleElement::kHighlighted, 30},
        {all, E | F | H, ZStyleElement::kFocusedHighlighted, 40},
        {all, E | P, ZStyleElement::kClicked, 50},
        {all, E | P | H, ZStyleElement::kClickedHighlighted, 60},
        {all, P | H, ZStyleElement::kDisabled, 70},
        {{0, 1}, E | F | P, ZStyleElement::kFocused, 50},
    };
    for (const Case& c : cases)
    {
        ZStyleElement element;
        // Alpha k is 10 (k + 1), so an expected alpha names its index: 60 is index 5, the clicked
        // and highlighted one.
        element.alphas = {10, 20, 30, 40, 50, 60, 70};
        for (const int32_t i : c.present)
            element.states[size_t(i)].present = true;
        EXPECT_EQ(element.ChooseState(c.state), c.record) << int32_t(c.state);
        EXPECT_EQ(element.ChooseAlpha(c.state), c.alpha) << int32_t(c.state);
    }
}

// ---- Painting a state ----

TEST_F(StyleElementTest, SeveralImagesPaintTheFirstWhoseMinimumFitsElseOnlyTheShape)
{
    // The blue shape keeps 12 pixels away from the left and right edges, so the edge columns show
    // the image alone. The red image needs a width of 40 and the green one 20, and they are tried
    // in the order written.
    const ZStyleElement& element =
        Value("><normal color='0000FFFF' gradient='0' cornertype='Normal' rectangleborderx='12'>"
              "<image id='wide' minw='40'/><image id='narrow' minw='20'/></normal>",
              {{"wide", FilledPicture(4, 4, 0xFFFF0000u)}, {"narrow", FilledPicture(4, 4, 0xFF00FF00u)}});
    struct Case
    {
        int32_t width;
        int32_t channel;  // the shift of the colour the image alone covers (-1: none)
    };
    // At 30 the red image is too wide and the green one is taken (shift 8). At 10 neither fits. At
    // 50 both fit and the first, red, wins (shift 16).
    for (const Case c : {Case{30, 8}, Case{10, -1}, Case{50, 16}})
    {
        ZBitmap target(c.width, 8);
        // Opaque black keeps every channel at 0 until something is painted, so a channel above 200
        // can only come from the image or the shape.
        target.Fill(ZColor(0xFF000000u));
        ZDrawerToZBitmap drawer(target);
        // The rectangle's right and bottom belong to it: a width of 30 covers columns 0 to 29.
        element.Normal().Paint(nullptr, drawer, ZRect{0, 0, c.width - 1, 7}, 255, true);
        const uint32_t left = target.PixelAt(0, 4);
        for (const int32_t shift : {0, 8, 16})
            EXPECT_EQ(((left >> shift) & 255) > 200, shift == c.channel) << c.width << " " << std::hex << left;
        // The two borders of 12 use up 24 pixels, so narrower targets have no middle for the shape
        // to fill.
        if (c.width > 24)
        {
            EXPECT_GT(target.PixelAt(c.width / 2, 4) & 255, 200u) << "the shape paints over the middle";
        }
    }
}

// The value is spread over the nine steps between ten frames: 0.5 gives 4.5, a tie that goes to
// the even frame 4; 0.25 gives 2.25 and frame 2; 1.0 gives frame 9.
TEST_F(StyleElementTest, AFilmstripShowsTheFrameOfTheValueRoundedToEven)
{
    // Ten 20 x 20 frames, frame k filled with the grey 20 k.
    ZBitmap strip(20, 200);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 20; ++x)
            strip.PixelAt(x, y) = 0xFF000000u | uint32_t(y / 20 * 20) * 0x010101u;
    const ZStyleElement& element = Value("><normal><image id='strip'/></normal>", {{"strip", EncodeTGA(strip)}});
    // The style hands out its elements as const, and the cast allows the test to bind a value to
    // the state without a control.
    ZStyleState& state = const_cast<ZStyleState&>(element.Normal());
    double value = 0;
    state.binding.value = &value;
    struct Case
    {
        double value;
        uint32_t frame;
    };
    for (const Case c : {Case{0.5, 4}, Case{0.25, 2}, Case{1.0, 9}, Case{0.0, 0}})
    {
        // The state holds a pointer to this variable, so assigning it is enough to change the
        // frame of the next paint.
        value = c.value;
        ZBitmap target(20, 20);
        ZDrawerToZBitmap drawer(target);
        state.Paint(nullptr, drawer, ZRect{0, 0, 19, 19}, 255, true);
        EXPECT_EQ(target.PixelAt(10, 10), 0xFF000000u | c.frame * 20 * 0x010101u) << c.value;
    }
    // The style lives on until TearDown, longer than the local variable, so the pointer is cleared
    // before it would dangle.
    state.binding.value = nullptr;
}

// The far end of the gradient is derived from the fill: dark 20 rises by 16 to 30 (hexadecimal),
// bright F0 falls to E0, and black rises to 10 instead of staying black.
TEST_F(StyleElementTest, AGradientEndsItsValueSixteenDarkerOrLighter)
{
    struct Case
    {
        const char* fill;
        uint32_t end;
    };
    for (const Case c : {Case{"202020", 0xFF303030u}, Case{"F0F0F0", 0xFFE0E0E0u}, Case{"000000", 0xFF101010u}})
    {
        const ZStyleElement& element =
            Value(std::string("><normal color='") + c.fill + "' cornertype='Normal' gradienttype='Vertical'/>");
        ZBitmap target(4, 32);
        // The grey 80 is none of the expected ends, so a row left unpainted cannot pass.
        target.Fill(ZColor(0xFF808080u));
        ZDrawerToZBitmap drawer(target);
        element.Paint(nullptr, drawer, ZRect{0, 0, 3, 31}, ZControlState::Enabled, true);
        // Row 31 is the last of the 32, where a vertical gradient reaches its end colour.
        EXPECT_EQ(target.PixelAt(1, 31), c.end) << c.fill;
    }
}

// Each transposition swaps the horizontal and vertical numbers and gives the pictures a quarter
// turn. Two swaps restore the numbers, but two quarter turns leave a picture upside down, so the
// style as a whole is not back where it began.
TEST_F(StyleElementTest, TransposingTwiceRestoresThePairsAndTurnsTheImagesHalfRound)
{
    ZBitmap picture(3, 2);
    // Every pixel carries its own index in the low bits, so the test can tell where each one went.
    for (int32_t i = 0; i < 6; ++i)
        picture.GetPixels()[i] = 0xFF000000u | uint32_t(i);
    Value("><normal width='7' height='3' rectangleborderx='1' rectanglebordery='2'><image id='p' minw='5' minh='9' "
          "hcorner='1'/></normal>",
          {{"p", EncodeTGA(picture)}});
    ZStyleElement& element = const_cast<ZStyleElement&>(style_->GetValueElement());
    // The borders are set on the element directly, with two different numbers, so that a missing
    // swap would show.
    element.borderx = 4;
    element.bordery = 6;
    element.Transpose();
    const ZStyleState& normal = element.Normal();
    EXPECT_EQ(normal.shape.width, 3);
    EXPECT_EQ(normal.shape.height, 7);
    EXPECT_EQ(element.borderx, 6);
    EXPECT_EQ(normal.images.front()->bitmap.GetWidth(), 2);
    // After one turn the smallest width is the former smallest height: 5 and 9 have changed
    // places.
    EXPECT_EQ(normal.images.front()->placement.minw, 9);
    element.Transpose();
    EXPECT_EQ(normal.shape.width, 7);
    EXPECT_EQ(normal.shape.rectBorderX, 1);
    EXPECT_EQ(element.borderx, 4);
    const ZBitmap& turned = normal.images.front()->bitmap;
    ASSERT_EQ(turned.GetWidth(), 3);
    // Half a turn takes pixel i to 5 - i: the first place now holds 5 and the last holds 0. A mere
    // mirroring done twice would have given 0 and 5.
    EXPECT_EQ(turned.PixelAt(0, 0), 0xFF000005u);
    EXPECT_EQ(turned.PixelAt(2, 1), 0xFF000000u);
}

// ---- Reading ----

TEST_F(StyleElementTest, BordersOfAnOversampledElementAreWrittenAtItsResolution)
{
    // The borders count pixels of the oversampled picture, so at a factor of 2 they are halved
    // along with it: 10 becomes 5, 6 becomes 3, and the 8 pixel picture becomes 4 wide.
    const ZStyleElement& element = Value("borderx='10' bordery='6'><normal><image id='p' Oversampling='2'/></normal>",
                                         {{"p", FilledPicture(8, 8, 0xFF808080u)}});
    EXPECT_EQ(element.borderx, 5);
    EXPECT_EQ(element.bordery, 3);
    EXPECT_EQ(element.Normal().images.front()->bitmap.GetWidth(), 4);
    // Without oversampled images the borders stay as written, the layout borders scale.
    const ZStyleElement& plain = Value("borderx='10' deflayoutborderx='3'><normal/>", {}, 2.0);
    // At a size factor of 2 the layout border 3 becomes 6, while the picture border keeps the 10
    // that was written. The earlier element is gone by now, as this load replaced its style.
    EXPECT_EQ(plain.borderx, 10);
    EXPECT_EQ(plain.deflayoutborderx, 6);
}

TEST_F(StyleElementTest, ColourisationAmountsInheritAndTheColorizeStrengthDefaultsToTheLargest)
{
    struct Case
    {
        const char* attributes;
        int32_t colorize;
        bool withSaturation;
        bool colorizeWithSaturation;
        int32_t algorithm;
    };
    // The strength is the largest of amounts 0 to 3 unless it is given: amounts of 40 and 90 would
    // make it 90, but the explicit 7 wins. The algorithm's name is matched with its capitals, so
    // the lower-case spelling falls back to 0, as the empty one does.
    const Case cases[] = {
        {"changecolortomain0='255'", 255, true, true, 0},
        {"changecolortomain4='255'", 0, true, true, 0},  // amount 4 is not considered
        {"changecolortomain1='40' changecolortomain3='90' changecolorbycolorize='7'", 7, true, true, 0},
        {"colorizewithsaturation='0'", 0, false, false, 0},
        {"colorizewithsaturation2='1'", 0, true, false, 0},
        {"colorizationalgorithm='Linear brightness'", 0, true, true, 1},
        {"colorizationalgorithm='linear brightness'", 0, true, true, 0},
        {"colorizationalgorithm=''", 0, true, true, 0},
    };
    for (const Case& c : cases)
    {
        const ZStyleColorization& z = Value(std::string("><normal ") + c.attributes + "/>").Normal().colorization;
        EXPECT_EQ(z.colorizeAmount, c.colorize) << c.attributes;
        EXPECT_EQ(z.withSaturation, c.withSaturation) << c.attributes;
        EXPECT_EQ(z.colorizeWithSaturation, c.colorizeWithSaturation) << c.attributes;
        EXPECT_EQ(z.algorithm, c.algorithm) << c.attributes;
    }
    // A state reads over its element; an image over its state; Oversampling is never inherited.
    const ZStyleState& state =
        Value("changecolortomain2='30'><normal Oversampling='2' minw='5' hcorner='3'><image id='p'/>"
              "<image id='p' minw='8'/></normal>",
              {{"p", FilledPicture(2, 2, 0xFF808080u)}})
            .Normal();
    EXPECT_EQ(state.colorization.colorAmounts[2], 30);
    EXPECT_EQ(state.images[0]->colorization.colorAmounts[2], 30);
    EXPECT_EQ(state.images[0]->placement.oversampling, 1);
    // Two corners of 3 and one pixel between them need 7, so the inherited 5 is raised to it. The
    // second image's 8 is already enough and stays.
    EXPECT_EQ(state.images[0]->placement.minw, 7);  // raised above twice the corner
    EXPECT_EQ(state.images[1]->placement.minw, 8);
}

TEST_F(StyleElementTest, ShapesReadTheirNamesExactlyWithTheFallbacksOfEachList)
{
    struct Case
    {
        const char* attributes;
        ZBlendMode op;
        int32_t cornerType;
        ZStyleInversion inversion;
        ZGradientType gradientType;
    };
    // A name that is empty or spelt otherwise gives the list's default: alpha blending, corner
    // type 1, automatic inversion and the double vertical gradient. "None" is a name of its own
    // and not a fallback. The corner type with an ampersand has to be escaped in XML and is
    // compared after decoding.
    const Case cases[] = {
        {"op='Alphablend'", ZBlendMode::AlphaBlend, 1, ZStyleInversion::Automatic, ZGradientType::VerticalDouble},
        {"op='None'", ZBlendMode::None, 1, ZStyleInversion::Automatic, ZGradientType::VerticalDouble},
        {"op='Screen' cornertype=''", ZBlendMode::Screen, 1, ZStyleInversion::Automatic, ZGradientType::VerticalDouble},
        {"inversion='' gradienttype='diagonal'", ZBlendMode::AlphaBlend, 1, ZStyleInversion::Automatic,
         ZGradientType::VerticalDouble},
        {"cornertype='Round top &amp; bottom line' inversion='By the parent' gradienttype='Horizontal'",
         ZBlendMode::AlphaBlend, 8, ZStyleInversion::ByParent, ZGradientType::Horizontal},
    };
    for (const Case& c : cases)
    {
        const ZStyleShape& shape = Value(std::string("><normal ") + c.attributes + "/>").Normal().shape;
        EXPECT_EQ(shape.op, c.op) << c.attributes;
        EXPECT_EQ(shape.cornerType, c.cornerType) << c.attributes;
        EXPECT_EQ(shape.inversion, c.inversion) << c.attributes;
        EXPECT_EQ(shape.gradientType, c.gradientType) << c.attributes;
    }
    // Six digits mean an opaque colour. With eight, the last pair is the alpha, which the stored
    // value keeps in its top byte: FFFFFF00 becomes 00FFFFFF.
    EXPECT_EQ(Value("><normal color='FFFFFF'/>").Normal().shape.color, ZColor(0xFFFFFFFFu));
    EXPECT_EQ(Value("><normal color='FFFFFF00'/>").Normal().shape.color, ZColor(0x00FFFFFFu));
}

TEST_F(StyleElementTest, TheSizeOfAStateIsRaisedByItsImagesOrTakenFromTheirMinimums)
{
    const Pictures pictures{{"w40", FilledPicture(40, 4, 0xFF808080u)}, {"w90", FilledPicture(90, 4, 0xFF808080u)}};
    // A written width is a lower bound: 60 holds against a picture of 40, and the picture of 90
    // below raises it.
    EXPECT_EQ(Value("><normal width='60'><image id='w40'/></normal>", pictures).Normal().shape.width, 60);
    EXPECT_EQ(Value("><normal width='60'><image id='w90'/></normal>", pictures).Normal().shape.width, 90);
    // With minimalsizebycorners the written 60 and the pictures' own 40 no longer count; the
    // larger of the two minw values does, here 25 over 19.
    EXPECT_EQ(Value("><normal width='60' minimalsizebycorners='1'><image id='w40' minw='19'/>"
                    "<image id='w40' minw='25'/></normal>",
                    pictures)
                  .Normal()
                  .shape.width,
              25);
}

TEST_F(StyleElementTest, InvertedColoursInvertTheStatesOwnColoursOnce)
{
    const ZStyleElement& element = Value("color='404040'><normal/><hl color='000000FF'/>", {}, 1, "InvertColors='1'");
    // The normal state inherits 40 from its element and must turn it once, FF - 40 = BF. Turning
    // it on the element and again on the state would give 40 back.
    EXPECT_EQ(element.Normal().shape.color, ZColor(0xFFBFBFBFu));
    EXPECT_EQ(element.states[ZStyleElement::kHighlighted].shape.color, ZColor(0xFFFFFFFFu));
}

TEST_F(StyleElementTest, PicturesAreAdjustedThenTintedWithTheMainColoursInOrder)
{
    const Pictures pictures{{"p", FilledPicture(2, 2, 0x80405060u)}};
    // Contrast 0 makes every channel 127 and keeps the alpha.
    EXPECT_EQ(Value("><normal><image id='p' changecontrast='0'/></normal>", pictures)
                  .Normal()
                  .images.front()
                  ->bitmap.PixelAt(0, 0),
              0x807F7F7Fu);
    // A contrast of 1 and a brightness of 0 are the neutral values: the pixel must return bit for
    // bit.
    EXPECT_EQ(Value("><normal><image id='p' changecontrast='1' changebrightness='0'/></normal>", pictures)
                  .Normal()
                  .images.front()
                  ->bitmap.PixelAt(0, 0),
              0x80405060u);
    // Main colour 4 with alpha 0 tints nothing; main colour 0 then 3 take the picture to the last one's hue.
    EXPECT_EQ(Value("><normal><image id='p' changecolortomain4='255'/></normal>", pictures, 1, "MainColor4='FF000000'")
                  .Normal()
                  .images.front()
                  ->bitmap.PixelAt(0, 0),
              0x80405060u);
    // Both tints have full strength, so the order decides: red from main colour 0 goes first and
    // blue from main colour 3 covers it. The other way round, red would remain.
    const uint32_t tinted = Value("><normal><image id='p' changecolortomain0='255' changecolortomain3='255'/></normal>",
                                  pictures, 1, "MainColor0='FF0000FF' MainColor3='0000FFFF'")
                                .Normal()
                                .images.front()
                                ->bitmap.PixelAt(0, 0);
    // Tinting changes the colour channels only; the picture's alpha of 80 stays.
    EXPECT_EQ(tinted >> 24, 0x80u);
    EXPECT_EQ((tinted >> 16) & 255, 0u);  // no red left
    EXPECT_GT(tinted & 255, 0u);
}

TEST_F(StyleElementTest, FrameDeltasDecodeAgainstThePreviousFrame)
{
    // Three 40 x 40 frames: the first grey 100, then deltas of +10 (138 = 128 + 10) on each channel.
    ZBitmap strip(40, 120);
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 40; ++x)
            strip.PixelAt(x, y) = y < 40 ? 0xFF646464u : 0x808A8A8Au;
    const ZBitmap& decoded = Value("><normal><image id='s' knobcompression='1'/></normal>", {{"s", EncodeTGA(strip)}})
                                 .Normal()
                                 .images.front()
                                 ->bitmap;
    // Row 50 lies in the second frame: 100 + 10 = 110, or 6E. Row 100 lies in the third, which
    // builds on the decoded second: 110 + 10 = 120, or 78. Adding to the first frame each time
    // would give 6E twice.
    EXPECT_EQ(decoded.PixelAt(5, 50) & 0xFFFFFFu, 0x6E6E6Eu);
    EXPECT_EQ(decoded.PixelAt(5, 100) & 0xFFFFFFu, 0x787878u);
    // A single frame stays as it is.
    EXPECT_EQ(
        Value("><normal><image id='s' knobcompression='1'/></normal>", {{"s", FilledPicture(40, 40, 0x808A8A8Au)}})
            .Normal()
            .images.front()
            ->bitmap.PixelAt(3, 3),
        0x808A8A8Au);
}

TEST_F(StyleElementTest, AnImageWithoutIdFailsTheLoadAndAMissingIdGivesATransparentPixel)
{
    try
    {
        // An image with no id attribute at all is an error, unlike an id that names no picture,
        // which is tested further down.
        Value("><normal><image/></normal>");
        FAIL() << "no exception";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage(), ZString("Could not find required attribute (id)."));
    }
    // An id without a picture still yields an image, one fully transparent pixel, so the state
    // stays usable and paints nothing for it.
    const ZBitmap& missing = Value("><normal><image id='nothing'/></normal>").Normal().images.front()->bitmap;
    EXPECT_EQ(missing.GetWidth(), 1);
    EXPECT_EQ(missing.PixelAt(0, 0), 0u);
}

TEST_F(StyleElementTest, InversionFollowsTheStatesModeAndTheFillsBrightness)
{
    // The limit is inclusive: a brightest channel of 170 (AA) inverts and 169 (A9) does not. The
    // fills are pure blue, whose weighted luminance would lie far below 170, so the rows also show
    // that the brightest channel is what counts.
    Load("AutoColorInvertLimit='170' AutoColorInvertPhysical='0'", "");
    ZControl parent(nullptr, ZString("parent"));
    ZControl child(&parent, ZString("child"));
    struct Case
    {
        ZStyleInversion mode;
        uint32_t fill;
        bool parentInverted;
        bool expected;
    };
    // In each row the inputs that must not matter point the other way. The row that is never
    // inverted has a white fill and an inverted parent, and the automatic rows have a parent with
    // the opposite flag.
    const Case cases[] = {
        {ZStyleInversion::NotInverted, 0xFFFFFFFFu, true, false},
        {ZStyleInversion::Inverted, 0xFF000000u, false, true},
        {ZStyleInversion::ByParent, 0xFF000000u, true, true},
        {ZStyleInversion::ByParent, 0xFFFFFFFFu, false, false},
        {ZStyleInversion::Automatic, 0xFF0000AAu, false, true},  // brightest channel 170
        {ZStyleInversion::Automatic, 0xFF0000A9u, true, false},
    };
    for (const Case& c : cases)
    {
        ZStyleState state;
        state.shape.inversion = c.mode;
        state.shape.color = ZColor(c.fill);
        // The parent's flag is set by hand before each call, since ApplyInversion writes its
        // result to the child's look and only the first mode by parent reads this one.
        parent.GetLook().elementInverted = c.parentInverted;
        state.ApplyInversion(child, *style_);
        EXPECT_EQ(child.GetLook().elementInverted, c.expected) << int32_t(c.mode) << " " << c.fill;
    }
    child.SetParent(nullptr);
}
}  // namespace
