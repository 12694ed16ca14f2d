/*
 * Checks how the attributes of a skin's layout elements become pairs, colours, lengths, alphas,
 * images and a font. A test writes a small layout as text, Parse turns it into a node tree, Child
 * picks an element from it, and the reader under test gets that element. The font description
 * works in stages: LoadFromXML fills its fields, GetFontForScale then selects a font for the given
 * scale, and PaintText draws with that font. The later stages rest on the earlier ones, so the
 * tests keep this order.
 */
#include "library/gui/controls/skin/ZSkinAttributes.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/controls/skin/ZFontDescription.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/images/ZImageRegistry.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/text/ZTextTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// The layout text's apostrophes stand for quotation marks.
void Parse(ZXMLNode& root, std::string text)
{
    // The text is taken by value, so the quotation marks can be put in place without touching the
    // caller's string. An apostrophe can therefore not be part of a value.
    for (char& c : text)
        if (c == '\'')
            c = '"';
    ZMemoryStream source;
    // The stream is attached to the string's own characters, which stay alive until the load below
    // has finished.
    source.AttachMemory(text.data(), int64_t(text.size()));
    ZXMLDocument::Load(root, source);
}

// The reference points into the parent's tree, so the root has to outlive it.
const ZXMLNode& Child(const ZXMLNode& parent, const char* name)
{
    const ZXMLNode* child = parent.FindSubItem(ZString(name, int32_t(std::char_traits<char>::length(name))));
    EXPECT_NE(child, nullptr) << name;
    return *child;
}

std::string Utf8(const ZString& s) { return s.ToUTF8String(); }

// An entry already loaded: its bitmap of the size, filled with the colour.
std::unique_ptr<ZImageEntry> LoadedEntry(int32_t widthPx, int32_t heightPx, ZColor color)
{
    auto entry = std::make_unique<ZImageEntry>();
    entry->loaded = true;
    entry->bitmap.SetSize(widthPx, heightPx);
    entry->bitmap.Fill(color);
    return entry;
}
}  // namespace

TEST(ZSkinAttributes, PairsReadFromEitherSeparatorAndFieldsThatDoNotReadStayZero)
{
    // Reading goes from left to right and stops at the first field that fails: "x;9" gives 0 and
    // 0, not 0 and 9, while "8,abc" keeps the 8 it already has.
    const struct
    {
        const char* text;
        ZPoint pair;
    } cases[] = {// a field that does not read ends the reading
                 {"3;4", {3, 4}}, {"3,4", {3, 4}}, {"", {0, 0}},      {"-7,12", {-7, 12}},
                 {"5", {5, 0}},   {"x;9", {0, 0}}, {"8,abc", {8, 0}}, {"2;", {2, 0}}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseSkinPair(ZString(c.text, int32_t(std::strlen(c.text)))), c.pair) << c.text;

    ZXMLNode root;
    Parse(root, "<layout><control corner='6;2'/></layout>");
    const ZXMLNode& control = Child(root, "control");
    EXPECT_EQ(ReadSkinPair(control, "corner", ZPoint{1, 1}), (ZPoint{6, 2}));
    // Attribute names match in either case. The default of 1 and 1 comes back only when the
    // attribute is missing, as with "shift".
    EXPECT_EQ(ReadSkinPair(control, "CORNER", ZPoint{1, 1}), (ZPoint{6, 2}));
    EXPECT_EQ(ReadSkinPair(control, "shift", ZPoint{1, 1}), (ZPoint{1, 1}));
}

TEST(ZSkinAttributes, ColoursAreRRGGBBOrRRGGBBAAInEitherCase)
{
    ZXMLNode root;
    Parse(root, "<layout><control a='00FF00' b='00ff0080' c='0F0' d='ff8000zz'/></layout>");
    const ZXMLNode& control = Child(root, "control");
    const ZColor fallback(0x12345678u);
    // Six digits carry no alpha and become opaque. With eight, the last two are the alpha and move
    // to the front: 00ff0080 gives 0x8000FF00.
    EXPECT_EQ(ReadSkinColor(control, "a", fallback).GetARGB(), 0xFF00FF00u);
    EXPECT_EQ(ReadSkinColor(control, "b", fallback).GetARGB(), 0x8000FF00u);
    // Three digits are not a short form with each digit doubled. They are read as the number
    // 0x0000F0, which is a blue, and made opaque.
    EXPECT_EQ(ReadSkinColor(control, "c", fallback).GetARGB(), 0xFF0000F0u);
    // Eight characters read as RRGGBBAA from the digits that lead (ff8000 as 00ff8000).
    EXPECT_EQ(ReadSkinColor(control, "d", fallback).GetARGB(), 0x0000FF80u);
    EXPECT_EQ(ReadSkinColor(control, "missing", fallback), fallback);
}

TEST(ZSkinAttributes, TheDisabledAlphaIsTheControlsOwnElseItsGroupsElse30)
{
    ZXMLNode root;
    Parse(root, "<layout><group disabledalpha='60'><own disabledalpha='100'/><plain/></group><alone/>"
                "<fontBig disabledalpha='70'/><templated fonttemplate='Big' disabledalpha='100'/></layout>");
    // "own" has its own 100, "plain" has none and takes the 60 of the group around it, and "alone"
    // has neither and gets 30.
    const ZXMLNode& group = Child(root, "group");
    EXPECT_EQ(ReadSkinDisabledAlpha(Child(group, "own")), 100);
    EXPECT_EQ(ReadSkinDisabledAlpha(Child(group, "plain")), 60);
    EXPECT_EQ(ReadSkinDisabledAlpha(Child(root, "alone")), 30);

    // With a template the control's own attribute is not consulted.
    ZFontDescription description;
    // The template "Big" is the sibling named fontBig, and its 70 wins over the control's 100. For
    // the font's other attributes it is the other way round: there the control's own value wins,
    // as a test further down shows with the height.
    description.LoadFromXML(Child(root, "templated"));
    EXPECT_EQ(description.disabledAlpha, 70);
}

TEST(ZSkinAttributes, LengthsScaleToTheNearestTiesToEvenAndAlphasCombine)
{
    EXPECT_EQ(ScaleSkinLength(5, 1.5), 8);  // 7.5
    EXPECT_EQ(ScaleSkinLength(3, 1.5), 4);  // 4.5
    // -4.5 lies between -5 and -4 and goes to the even one, as 4.5 does.
    EXPECT_EQ(ScaleSkinLength(-3, 1.5), -4);
    EXPECT_EQ(ScaleSkinLength(10, 2.0), 20);
    // A length too large for 32 bits is held to the largest value. One that is not a number gives
    // the smallest value, so callers cannot take a bad scale for a length of 0.
    EXPECT_EQ(ScaleSkinLength(1e12, 1.0), INT32_MAX);
    EXPECT_EQ(ScaleSkinLength(std::nan(""), 1.0), INT32_MIN);
    EXPECT_EQ(CombineSkinAlpha(255, 255), 255);
    EXPECT_EQ(CombineSkinAlpha(128, 255), 128);
    EXPECT_EQ(CombineSkinAlpha(255, 0), 0);
    // The product is divided by 255 and rounded: 200 * 99 / 255 = 77.6, so 78.
    EXPECT_EQ(CombineSkinAlpha(200, 99), 78);
    // Only the alpha changes: 255 combined with 30 is 30, or 0x1E. A colour that is already fully
    // transparent stays so.
    EXPECT_EQ(DisabledSkinColor(ZColor(0xFF102030u), 30).GetARGB(), 0x1E102030u);
    EXPECT_EQ(DisabledSkinColor(ZColor(0x00102030u), 255).GetARGB(), 0x00102030u);
}

TEST(ZSkinAttributes, ImagesComeFromTheEditorsSetWithTheirVariantsAndTheDisabledRulePicksTheLayer)
{
    ZImageRegistry images;
    images.Add(ZString("Knob"), LoadedEntry(64, 64, ZColor(0xFF0000FFu)));
    // The name with the 2 added makes this a variant of "Knob", although no attribute names it.
    // "KnobOff" is an image of its own and does not join the list.
    images.Add(ZString("Knob2"), LoadedEntry(32, 32, ZColor(0xFF00FF00u)));
    images.Add(ZString("KnobOff"), LoadedEntry(64, 64, ZColor(0xFF808080u)));
    ZXMLNode root;
    Parse(root, "<layout><control image='Knob' imagedisabled='KnobOff' empty='' unknown='Nothing'/></layout>");
    const ZXMLNode& control = Child(root, "control");
    const ZColorAdjustments adjustments = ReadSkinColorAdjustments(control);
    EXPECT_FALSE(adjustments.enable);

    ZImageList normal, disabled, none, unknown;
    LoadSkinImage(normal, control, "image", &images, adjustments);
    LoadSkinImage(disabled, control, "imagedisabled", &images, adjustments);
    LoadSkinImage(none, control, "empty", &images, adjustments);
    // Both an unknown name and an absent attribute leave the list empty, so a caller can tell from
    // the count alone that there is nothing to paint.
    LoadSkinImage(unknown, control, "unknown", &images, adjustments);
    LoadSkinImage(unknown, control, "absent", &images, adjustments);
    EXPECT_EQ(normal.GetCount(), 2);
    EXPECT_EQ(none.GetCount(), 0);
    EXPECT_EQ(unknown.GetCount(), 0);
    // The last variant is the natural image.
    EXPECT_EQ(NaturalSkinSize(normal), (ZPoint{64, 64}));
    EXPECT_EQ(NaturalSkinSize(none), (ZPoint{0, 0}));
    // A wanted size of 30 gets the variant of 32 pixels and one of 60 the natural image of 64. An
    // empty list gives null, which has to be checked before use.
    EXPECT_EQ(SelectSkinVariant(normal, 30, false)->GetWidth(), 32);
    EXPECT_EQ(SelectSkinVariant(normal, 60, false)->GetWidth(), 64);
    EXPECT_EQ(SelectSkinVariant(none, 60, false), nullptr);

    // An enabled control paints its normal image at full alpha, and the 40 plays no part. A
    // disabled one uses its disabled image, also at full alpha. Only without such an image is the
    // normal one dimmed to 40, and without a normal image there is no list at all.
    ZSkinImageLayer layer = ChooseSkinImage(normal, &disabled, true, 40);
    EXPECT_EQ(layer.list, &normal);
    EXPECT_EQ(layer.alpha, 255);
    layer = ChooseSkinImage(normal, &disabled, false, 40);
    EXPECT_EQ(layer.list, &disabled);
    EXPECT_EQ(layer.alpha, 255);
    layer = ChooseSkinImage(normal, &none, false, 40);
    EXPECT_EQ(layer.list, &normal);
    EXPECT_EQ(layer.alpha, 40);
    EXPECT_EQ(ChooseSkinImage(none, nullptr, true, 40).list, nullptr);

    const ZBitmap& half = *SelectSkinVariant(normal, 30, false);
    // Corners are given for the natural size and shrink with the variant: 10 * 32 / 64 = 5, and 7
    // * 32 / 64 = 3.5, cut to 3 and not rounded as lengths are.
    EXPECT_EQ(ConvertSkinCorner(ZPoint{10, 7}, half, NaturalSkinSize(normal)), (ZPoint{5, 3}));
}

TEST(ZSkinAttributes, ColourAdjustmentsAreReadFromTheElement)
{
    ZXMLNode root;
    Parse(root, "<layout><control ColorizeEnable='1' Colorize='3366CC' AdjustBrightness='0.25'/></layout>");
    // The adjustments are on only because ColorizeEnable says so; the element in the image test
    // has no such attribute and reads as off.
    const ZColorAdjustments adjustments = ReadSkinColorAdjustments(Child(root, "control"));
    EXPECT_TRUE(adjustments.enable);
    EXPECT_EQ(adjustments.color.GetARGB(), 0xFF3366CCu);
    EXPECT_DOUBLE_EQ(adjustments.brightness, 0.25);
}

// ---- The font description ----

TEST(ZFontDescriptionTest, DefaultsAndEveryAttribute)
{
    ZFontDescription defaults;
    EXPECT_EQ(Utf8(defaults.face), "Roboto");
    EXPECT_EQ(defaults.height, 20);
    EXPECT_EQ(Utf8(defaults.spaceCharacters), " ");
    EXPECT_EQ(defaults.color.GetARGB(), 0xFF000000u);
    // 9 is the centred layout, the same value that an unknown layout name gives.
    EXPECT_EQ(int(defaults.layout), 9);
    EXPECT_EQ(defaults.disabledAlpha, 30);

    ZXMLNode root;
    Parse(root,
          "<layout><control font='Arial' fontheight='12.5' fontwidth='6' fontbold='1' fontitalic='1' "
          "fontspacebetweenchars='0.5' fontverticalshift='-2' fontverticalspace='3' fontshift='4;-1' uppercase='1' "
          "removeunits='1' removedecimals='1' spaceisnewline='1' spacechars='-/' fontlayout='right' "
          "color='FF000080'/></layout>");
    ZFontDescription description;
    description.LoadFromXML(Child(root, "control"));
    EXPECT_EQ(Utf8(description.face), "Arial");
    EXPECT_DOUBLE_EQ(description.height, 12.5);
    EXPECT_DOUBLE_EQ(description.width, 6);
    EXPECT_EQ(description.bold, 1);
    EXPECT_EQ(description.italic, 1);
    EXPECT_DOUBLE_EQ(description.characterSpacing, 0.5);
    EXPECT_EQ(description.verticalShift, -2);
    EXPECT_EQ(description.verticalSpace, 3);
    EXPECT_EQ(description.shift, (ZPoint{4, -1}));
    EXPECT_TRUE(description.upperCase && description.removeUnits && description.removeDecimals);
    EXPECT_TRUE(description.spaceIsNewline);
    EXPECT_EQ(Utf8(description.spaceCharacters), "-/");
    EXPECT_EQ(int(description.layout), 10);
    // The alpha stands last in the text and first in the number: FF000080 becomes 0x80FF0000.
    EXPECT_EQ(description.color.GetARGB(), 0x80FF0000u);

    // A reload keeps nothing of the earlier one.
    ZXMLNode plain;
    Parse(plain, "<layout><control fontlayout='middle'/></layout>");
    // The reload starts from the defaults and does not merge: the font and the upper case of the
    // first element are gone, and "middle", which is no layout name, gives the centred 9.
    description.LoadFromXML(Child(plain, "control"));
    EXPECT_EQ(Utf8(description.face), "Roboto");
    EXPECT_FALSE(description.upperCase);
    EXPECT_EQ(int(description.layout), 9);
    EXPECT_EQ(description.shift, (ZPoint{0, 0}));
}

TEST(ZFontDescriptionTest, LayoutNames)
{
    // Names match in either case. An unknown or empty name is no error and means centred.
    const struct
    {
        const char* name;
        int flags;
    } cases[] = {{"Left", 8},   {"left", 8},   {"Center", 9}, {"CENTER", 9},
                 {"Right", 10}, {"right", 10}, {"middle", 9}, {"", 9}};
    for (const auto& c : cases)
        EXPECT_EQ(int(ZFontDescription::ParseLayout(ZString(c.name, int32_t(std::strlen(c.name))))), c.flags) << c.name;
}

TEST(ZFontDescriptionTest, ATemplateFillsWhatTheControlLeavesOut)
{
    ZXMLNode root;
    Parse(root, "<layout><fontbig fontheight='30' fontbold='1'/><control fonttemplate='Big' fontheight='12'/>"
                "<missing fonttemplate='Title'/></layout>");
    ZFontDescription description;
    // The template name gets "font" in front and is looked up in either case, so "Big" finds
    // fontbig. The merge goes by attribute: the height of 12 is the control's and the bold comes
    // from the template.
    description.LoadFromXML(Child(root, "control"));
    EXPECT_EQ(description.height, 12);
    EXPECT_EQ(description.bold, 1);
    // A template name no sibling carries means no template.
    description.LoadFromXML(Child(root, "missing"));
    EXPECT_EQ(description.height, 20);
    EXPECT_EQ(description.bold, 0);
}

TEST(ZFontDescriptionTest, TextTransformsInOrder)
{
    // Decimals are cut, not rounded, so -3.5 becomes -3, and a unit behind them stays unless it is
    // removed too: "12.50 dB" gives "12 dB" or "12". A # disappears with one of the spaces beside
    // it, and ^ starts a new line. A separator is replaced by the line break, so the x in "AxBXc"
    // is not painted.
    const struct
    {
        const char* attributes;
        const char* text;
        const char* painted;
    } cases[] = {
        {"removeunits='1' removedecimals='1'", "12.50 dB", "12"},
        {"removedecimals='1'", "12.5", "12"},
        {"removedecimals='1'", "12.50 dB", "12 dB"},
        {"removedecimals='1'", "-3.5", "-3"},
        {"removeunits='1'", "250 ms", "250"},
        {"", "Low # Cut^Mid", "Low Cut\nMid"},
        {"uppercase='1'", "gain db", "GAIN DB"},
        {"spaceisnewline='1'", "Wide Stereo", "Wide\nStereo"},
        // The set's letters replace either case.
        {"spaceisnewline='1' spacechars='x'", "AxBXc", "A\nB\nc"},
        {"", "", ""},
    };
    for (const auto& c : cases)
    {
        ZXMLNode root;
        Parse(root, std::string("<layout><control ") + c.attributes + "/></layout>");
        // A new description for each row, so that no row depends on the one before.
        ZFontDescription description;
        description.LoadFromXML(Child(root, "control"));
        EXPECT_EQ(Utf8(description.TransformText(ZString(c.text, int32_t(std::strlen(c.text))))), c.painted)
            << c.attributes;
    }
}

class ZFontDescriptionFontTest : public texttest::FontTest
{
};

TEST_F(ZFontDescriptionFontTest, TheFontFollowsTheScaleAndAMissingFaceFallsBackToRoboto)
{
    ZXMLNode root;
    Parse(root, "<layout><control font='NoSuchFace' fontheight='10' fontspacebetweenchars='0.3' fontverticalshift='3' "
                "fontverticalspace='-5'/></layout>");
    ZFontDescription description;
    description.LoadFromXML(Child(root, "control"));
    // Heights and vertical distances follow the second factor and the character spacing the first:
    // 10 * 2 = 20, 3 * 2 = 6 and -5 * 2 = -10, but 0.3 * 1.5 = 0.45 for the spacing, which the
    // font keeps in 64ths of a pixel.
    description.GetFontForScale(ZSkinScale{1.5, 2.0});
    ASSERT_TRUE(description.GetFont().HasSelectedFace());
    EXPECT_EQ(Utf8(description.GetFont().GetSpec().family), "Roboto");
    EXPECT_DOUBLE_EQ(description.GetFont().GetSpec().height, 20);
    EXPECT_EQ(description.GetFont().GetSpacing(), 29);  // 0.45 x 64 = 28.8
    EXPECT_EQ(description.GetFont().GetVerticalShift(), 6);
    EXPECT_EQ(description.GetFont().GetVerticalSpace(), -10);
    // Kept to compare by address: an equal pointer later means that no other face was selected.
    const ZFontFace* face = description.GetFont().GetFace();

    // The same scale keeps the face; a reload keeps it until the scale moves.
    description.GetFontForScale(ZSkinScale{1.5, 2.0 + 1e-12});
    EXPECT_EQ(description.GetFont().GetFace(), face);
    ZXMLNode bigger;
    Parse(bigger, "<layout><control fontheight='30'/></layout>");
    description.LoadFromXML(Child(bigger, "control"));
    description.GetFontForScale(ZSkinScale{1.5, 2.0});
    EXPECT_EQ(description.GetFont().GetFace(), face);
    description.GetFontForScale(ZSkinScale{1.0, 1.0});
    EXPECT_DOUBLE_EQ(description.GetFont().GetSpec().height, 30);
}

// The text sits in the control's rectangle moved by the scaled shift, in the description's colour, dimmed when
// disabled.
TEST_F(ZFontDescriptionFontTest, PaintedTextStandsInTheShiftedRectangle)
{
    ZXMLNode root;
    Parse(root, "<layout><control fontheight='14' fontshift='10;0' fontlayout='Left' color='FF0000'/></layout>");
    ZFontDescription description;
    description.LoadFromXML(Child(root, "control"));
    const ZSkinScale scale{2.0, 2.0};
    // The font has to be selected before anything is painted, and for the same scale that
    // PaintText gets below.
    description.GetFontForScale(scale);
    // The shift of 10 doubles to 20 and moves the rectangle without narrowing it: the right edge
    // is 20 + 100 - 1 = 119, beyond the 100 pixels of the control.
    EXPECT_EQ(description.GetTextRect(ZPoint{100, 40}, scale), (ZRect{20, 0, 119, 39}));

    // Paints on black and returns the first column with any red and the strongest red found. A
    // first column of 100 would mean that nothing was painted.
    const auto paint = [&](bool enabled)
    {
        ZBitmap target;
        target.SetSize(100, 40);
        target.Fill(ZColor(0xFF000000u));
        ZDrawerToZBitmap drawer(target);
        description.PaintText(drawer, ZString("III"), ZPoint{100, 40}, scale, enabled);
        int32_t firstColumn = 100, brightest = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 100; ++x)
            {
                const ZColor pixel(target.PixelAt(x, y));
                if (pixel.GetRed() > 0)
                    firstColumn = std::min(firstColumn, x);
                brightest = std::max<int32_t>(brightest, pixel.GetRed());
                // The text is pure red on black, so green in a pixel would mean another colour was
                // used.
                EXPECT_EQ(pixel.GetGreen(), 0);
            }
        return std::pair<int32_t, int32_t>(firstColumn, brightest);
    };
    const auto enabled = paint(true);
    // No ink may stand before the shifted left edge at 20; the 4 pixels after it leave room for
    // the space a letter keeps on its left.
    EXPECT_GE(enabled.first, 20);
    EXPECT_LE(enabled.first, 24);
    EXPECT_EQ(enabled.second, 255);
    const auto disabled = paint(false);
    EXPECT_EQ(disabled.first, enabled.first);
    // The element sets no disabled alpha, so 30 applies: full red comes out at about 255 * 30 /
    // 255 = 30, and the limit of 31 leaves one for rounding. The last check makes sure the text is
    // dimmed and not left out.
    EXPECT_LE(disabled.second, 31);
    EXPECT_GT(disabled.second, 0);
}
