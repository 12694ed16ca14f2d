// The needle, the value setter and the skinned text, built from layout elements: the needle's direction and
// length for its value (the linear blend of its two vectors, not an interpolated angle) in pixels, the setter's
// fixed value by ratio or by text through a click, and the text drawn as it was transformed once.
#include "library/core/ZException.h"
#include "library/gui/controls/skin/ZSkinLine.h"
#include "library/gui/controls/skin/ZSkinText.h"
#include "library/gui/controls/skin/ZSkinValuePair.h"
#include "library/params/values/ZBoundList.h"
#include "tests/gui/controls/skin/ZSkinLayoutTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using skinlayout::PixelAt;

// Equal to PaintAlone's default background. The empty text's check relies on that, as it paints
// with the default and looks for ink against this colour.
constexpr uint32_t kBackground = 0xFF1B1E24u;

class SkinNeedleTest : public skinlayout::SkinInputFixture
{
protected:
    // A needle at (100, 200) whose points are given in the editor's coordinates.
    ZSkinLine& LoadNeedle(const char* element, ZBoundValue* value)
    {
        ZControl& window = NewWindow();
        auto* needle = new ZSkinLine(&window, ZString("needle"), value, false);
        // The position must be set before loading, because the loader makes the points relative to
        // it: centre 150,250 becomes (50, 50). The zero size is replaced by the size attribute.
        needle->SetBounds(100, 200, 0, 0);
        skinlayout::Parse(layout_, element);
        needle->LoadFromXML(skinlayout::FirstElement(layout_), nullptr);
        return *needle;
    }
    // A member rather than a local, so the parsed tree is still there after LoadNeedle returns.
    ZXMLNode layout_;
    ZBoundDouble value_{ZValueBinding<double>(0.0), 0, 1};
};

TEST_F(SkinNeedleTest, TheEndKeepsTheMinLengthAndFollowsTheBlendOfTheVectors)
{
    // Centre (50, 50), min (10, 50), max (90, 50) relative to the control.
    ZSkinLine& needle = LoadNeedle("<l><c size='100,100' center='150,250' min='110,250' max='190,250'/></l>", &value_);
    EXPECT_EQ(needle.GetWidth(), 100);
    // The vectors from the centre are (-40, 0) and (40, 0). At 0.25 their blend is (-20, 0),
    // stretched back to length 40, which ends at x = 10. At 0.5 they cancel, no direction is left,
    // and the end falls on the centre.
    const struct
    {
        double value;
        double x, y;
    } cases[] = {{0.0, 10, 50}, {0.25, 10, 50}, {0.5, 50, 50}, {0.75, 90, 50}, {1.0, 90, 50}};
    for (const auto& c : cases)
    {
        value_.Set(c.value);
        const ZSkinLine::Ends ends = needle.GetEnds();
        EXPECT_DOUBLE_EQ(ends.from.x, 50) << c.value;
        EXPECT_DOUBLE_EQ(ends.from.y, 50) << c.value;
        EXPECT_NEAR(ends.to.x, c.x, 1e-9) << c.value;
        EXPECT_NEAR(ends.to.y, c.y, 1e-9) << c.value;
    }
}

TEST_F(SkinNeedleTest, AQuarterTurnPassesThroughTheDiagonalAtHalfAndScales)
{
    // Up to right: the half value points at 45 degrees, 40 pixels long; at scale 2 everything doubles.
    ZSkinLine& needle = LoadNeedle("<l><c size='100,100' center='150,250' min='150,210' max='190,250'/></l>", &value_);
    // The blend of (0, -40) and (40, 0) is (20, -20), only about 28.3 long. Stretched to 40 it
    // becomes about (28.3, -28.3), so the end lies near (78.3, 21.7).
    value_.Set(0.5);
    ZSkinLine::Ends ends = needle.GetEnds();
    EXPECT_NEAR(ends.to.x, 50 + 40 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(ends.to.y, 50 - 40 / std::sqrt(2.0), 1e-9);
    needle.SetScale(ZSkinScale{2, 2});
    ends = needle.GetEnds();
    EXPECT_NEAR(ends.from.x, 100, 1e-9);
    EXPECT_NEAR(ends.to.x, 100 + 80 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(ends.to.y, 100 - 80 / std::sqrt(2.0), 1e-9);
    // Unbound, the needle rests on its min vector.
    needle.SetValueObject(nullptr, false);
    // The scale of 2 still applies: the min vector of 40 upwards becomes 80, and 100 - 80 gives y
    // = 20.
    ends = needle.GetEnds();
    EXPECT_NEAR(ends.to.x, 100, 1e-9);
    EXPECT_NEAR(ends.to.y, 20, 1e-9);
}

TEST_F(SkinNeedleTest, ThePaintedLineHasItsColourWidthAndDisabledAlpha)
{
    ZSkinLine& needle =
        LoadNeedle("<l><c size='100,100' center='150,250' min='150,210' max='190,250' color='FF8000' linewidth='3' "
                   "disabledalpha='64'/></l>",
                   &value_);
    value_.Set(1.0);  // to the right: (50, 50) to (90, 50)
    const ZBitmap right = skinlayout::PaintAlone(needle, ZColor(kBackground));
    EXPECT_EQ(PixelAt(right, 70, 50), 0xFFFF8000u);
    // Five pixels off the axis, well clear of a line three pixels wide.
    EXPECT_EQ(PixelAt(right, 70, 45), kBackground);
    EXPECT_EQ(PixelAt(right, 50, 30), kBackground);  // nothing along the min vector
    EXPECT_EQ(PixelAt(right, 95, 50), kBackground);  // the end stays 40 long

    value_.Set(0.0);  // up: (50, 50) to (50, 10)
    const ZBitmap up = skinlayout::PaintAlone(needle, ZColor(kBackground));
    EXPECT_EQ(PixelAt(up, 50, 30), 0xFFFF8000u);
    EXPECT_EQ(PixelAt(up, 70, 50), kBackground);

    // Disabled: the colour's alpha becomes ((255 + 1) x 64) >> 8 = 64 over the background.
    needle.SetEnabled(false);
    // Black behind the needle makes the channels show the alpha directly: red 255 x 64 / 255 is
    // 64, green 128 x 64 / 255 is about 32. The value is still 0, so (50, 30) lies on the line.
    const ZBitmap disabled = skinlayout::PaintAlone(needle, ZColor(0xFF000000u));
    const uint32_t dimmed = PixelAt(disabled, 50, 30);
    EXPECT_NEAR(int((dimmed >> 16) & 255), 64, 1);
    EXPECT_NEAR(int((dimmed >> 8) & 255), 32, 1);
}

TEST_F(SkinNeedleTest, MissingPointsAreTheRequiredAttributeError)
{
    // Each element leaves out exactly one of size, center, min and max, so every one of them is
    // shown to be required by itself.
    for (const char* element :
         {"<l><c center='1,1' min='1,1' max='1,1'/></l>", "<l><c size='9,9' min='1,1' max='1,1'/></l>",
          "<l><c size='9,9' center='1,1' max='1,1'/></l>", "<l><c size='9,9' center='1,1' min='1,1'/></l>"})
    {
        ZXMLNode root;
        skinlayout::Parse(root, element);
        ZSkinLine needle(nullptr, ZString("needle"), nullptr, false);
        EXPECT_THROW(needle.LoadFromXML(skinlayout::FirstElement(root), nullptr), ZException) << element;
    }
}

// ---- The value setter ----

const char* const kRooms[] = {"Room", "Hall", "Plate", "Chamber"};

class SkinValueSetterTest : public skinlayout::SkinInputFixture
{
protected:
    ZSkinValuePair& LoadSetter(const char* element)
    {
        ZControl& window = NewWindow();
        auto* setter = new ZSkinValuePair(&window, ZString("set"), &rooms_, false);
        // With the 40 by 20 size of the click test's elements, the setter covers x 20 to 59 and y
        // 30 to 49 of the window.
        setter->SetBounds(20, 30, 0, 0);
        skinlayout::Parse(layout_, element);
        setter->LoadFromXML(skinlayout::FirstElement(layout_), nullptr);
        // Opened only after loading, so that placement already knows the setter's size when the
        // clicks arrive.
        OpenWindow();
        return *setter;
    }
    ZXMLNode layout_;
    // Starts at step 1, "Hall"; the 4 must match the number of names in kRooms.
    ZBoundList rooms_{kRooms, 4, 1};
};

TEST_F(SkinValueSetterTest, AClickSetsTheTextsValueOrTheRatio)
{
    // A missing or negative ratio leaves the choice to the text, and "Plate" is step 2. A ratio
    // from 0 up overrides the text: 0 gives the first step, 1 the last, which is 3.
    const struct
    {
        const char* element;
        int32_t expected;
    } cases[] = {
        {"<l><c value='Plate' size='40,20'/></l>", 2},
        {"<l><c value='Plate' ratio='-1' size='40,20'/></l>", 2},
        {"<l><c value='Plate' ratio='0' size='40,20'/></l>", 0},
        {"<l><c value='Plate' ratio='1' size='40,20'/></l>", 3},
    };
    for (const auto& c : cases)
    {
        // Step 1 is no case's expected result, so a click that changes nothing fails every case.
        rooms_.SetStep(1);
        ZSkinValuePair& setter = LoadSetter(c.element);
        EXPECT_EQ(setter.GetWidth(), 40);
        // This point is relative to the control, while Press and Release take window coordinates:
        // (30, 40) is (10, 10) inside the setter.
        EXPECT_EQ(setter.GetCursorAt(ZPoint{5, 5}), ZCursorKind::Hand);
        Press(30, 40);
        Release(30, 40);
        EXPECT_EQ(rooms_.Get(), c.expected) << c.element;
        // Drops this case's window before the next one is made. The setter reference must not be
        // used after this.
        windows_.clear();
    }
}

TEST_F(SkinValueSetterTest, ItNeedsAValueAndASize)
{
    for (const char* element : {"<l><c size='4,4'/></l>", "<l><c value='Hall'/></l>"})
    {
        ZXMLNode root;
        skinlayout::Parse(root, element);
        ZSkinValuePair setter(nullptr, ZString("set"), nullptr, false);
        EXPECT_THROW(setter.LoadFromXML(skinlayout::FirstElement(root), nullptr), ZException) << element;
    }
}

// ---- The text ----

class SkinTextTest : public skinlayout::SkinFontTest
{
};

TEST_F(SkinTextTest, TheTextIsTransformedOnceAndAnEmptyOneDrawsNothing)
{
    ZXMLNode root;
    skinlayout::Parse(
        root, "<l><c text='Early^late' uppercase='1' color='5C99D6' size='120,60' font='roboto' fontheight='-22'/>"
              "<e size='40,20' color='FFFFFF'/></l>");
    ZSkinText text(nullptr, ZString("text"));
    text.LoadFromXML(skinlayout::Element(root, 0), nullptr);
    // The caret has become a line break and the letters are capitals already in the stored text,
    // so painting has nothing left to convert.
    EXPECT_EQ(text.GetText().ToUTF8String(), "EARLY\nLATE");
    EXPECT_EQ(text.GetWidth(), 120);
    skinlayout::ExpectGolden(skinlayout::PaintAlone(text), "text_two_lines.png", 2);

    ZSkinText empty(nullptr, ZString("empty"));
    empty.LoadFromXML(skinlayout::Element(root, 1), nullptr);
    const ZBitmap picture = skinlayout::PaintAlone(empty);
    // A right edge of -1 means that no pixel differs from the background.
    EXPECT_EQ(texttest::InkBounds(picture, kBackground).right, -1);

    ZSkinText missing(nullptr, ZString("missing"));
    ZXMLNode bad;
    skinlayout::Parse(bad, "<l><c text='x'/></l>");
    EXPECT_THROW(missing.LoadFromXML(skinlayout::FirstElement(bad), nullptr), ZException);
}
}  // namespace

// A text of a huge size moved by a huge shift keeps its rectangle inside int32 (it wrapped before).
TEST(ZSkinTextRectTest, AHugeSizeAndShiftSaturate)
{
    ZFontDescription font;
    font.shift = ZPoint{INT32_MAX, INT32_MAX - 1};
    // The rectangle starts at the shift, so its right edge would be INT32_MAX + INT32_MAX, about
    // 4.29e9. It has to stop at INT32_MAX, since wrapping would put it left of the start.
    const ZRect rect = font.GetTextRect(ZPoint{INT32_MAX, INT32_MAX}, ZSkinScale{1, 1});
    EXPECT_EQ(rect.left, INT32_MAX);
    EXPECT_EQ(rect.right, INT32_MAX);
    EXPECT_EQ(rect.bottom, INT32_MAX);
}
