// The style base: colours with their state alphas and inversion, contrast colours, scaling, metrics, fonts and
// the settings keys, each loaded from a definition the way a style file holds it.
#include "library/core/ZException.h"
#include "library/gui/runtime/ZControl.h"
#include "tests/gui/styles/ZStyleTestSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using styletest::ZPlainStyle;

namespace
{
// Feeds a small concrete style definitions written as text and compares what its getters answer
// with values worked out by hand. LoadText packs the text into an in-memory library, loads that
// and then reads the definition, so a test can reload the same style_ to try another set of
// attributes. Queries also take control_, whose type, look flags and bounds decide which entry,
// border or font comes back. Tests that need their own fonts write the library themselves, because
// LoadText puts in a full Roboto set. Resources must be loaded before the definition is read, and
// the style has to be destroyed while the font engine still runs.
class StyleTest : public texttest::FontTest
{
protected:
    // The style's fonts go before the font engine stops.
    void TearDown() override
    {
        style_.reset();
        FontTest::TearDown();
    }

    // Held by pointer so that TearDown can destroy it; a plain member would live until the
    // fixture's destructor, which runs after TearDown.
    std::unique_ptr<ZPlainStyle> style_ = std::make_unique<ZPlainStyle>();
    // The framework builds a new fixture for each test, so look flags set on this control in one
    // test do not reach the next.
    ZControl control_{nullptr, ZString("control")};
};

TEST_F(StyleTest, ColoursTakeTheStateAlphasOnlyForAControl)
{
    // The metric at 0 lets the text colour follow main colour 2. FF8040 already has brightness
    // 255, so entry 0 is that colour unchanged.
    style_->LoadText("MainColor2='FF8040' NoColor2ForTextAndShapes='0'",
                     "<colors disabledalpha='0.1' focusedalpha='0.9' highlightedalpha='0.8' clickedalpha='0.5'/>");
    // Without a control the state is ignored: state 0 would mean disabled, yet the alpha stays
    // 255.
    EXPECT_EQ(style_->GetColor(0, nullptr, ZControlState(0)), ZColor(0xFFFF8040u));
    // Disabled, nothing else: 255 x 0.1 truncated.
    EXPECT_EQ(style_->GetColor(0, &control_, ZControlState(0)).GetAlpha(), 25);
    EXPECT_EQ(style_->GetColor(0, &control_, ZControlState::Enabled).GetAlpha(), 255);
    // Enabled, focused, highlighted and clicked: 255 x 0.9 x 0.8 x 0.5 in single precision.
    EXPECT_EQ(style_->GetColor(0, &control_, ZControlState(15)).GetAlpha(), uint8_t(255.0f * (0.9f * 0.8f * 0.5f)));
    // The state factors touch the alpha byte only; red, green and blue come through as configured.
    EXPECT_EQ(style_->GetColor(0, &control_, ZControlState(15)).GetARGB() & 0xFFFFFFu, 0xFF8040u);

    // An inverted control takes the alternate entry: the text colour at full brightness turned dark (black).
    control_.GetLook().ownInvert = true;
    EXPECT_EQ(style_->GetColor(0, &control_, ZControlState::Enabled), ZColor(0xFF000000u));
    EXPECT_EQ(style_->GetColor(0, nullptr, ZControlState::Enabled), ZColor(0xFFFF8040u));
    // The two inversion flags cancel each other, so with both set the control is back at the plain
    // entry.
    control_.GetLook().elementInverted = true;
    EXPECT_EQ(style_->GetColor(0, &control_, ZControlState::Enabled), ZColor(0xFFFF8040u));
}

TEST_F(StyleTest, TextAndShapeColoursFollowMainColourTwo)
{
    struct Case
    {
        const char* main2;
        // Null leaves the attribute out of the definition, which is not the same as giving it the
        // value 0.
        const char* noColor2;
        uint32_t text, alternate;
    };
    const Case cases[] = {
        {"FFFFFF", "0", 0xFFFFFFFFu, 0xFF000000u},  // white: white text, black alternates
        {"202020", "0", 0xFFFFFFFFu, 0xFF202020u},  // dark grey: brightened to white, itself the alternate
        {"400000", "0", 0xFFFF0000u, 0xFF400000u},  // dark red: full red
        {"400000", nullptr, 0xFFFFFFFFu, 0xFF000000u},  // the metric absent (255): white whatever main colour 2
    };
    for (const Case& c : cases)
    {
        std::string attributes = std::string("MainColor2='") + c.main2 + "'";
        if (c.noColor2 != nullptr)
            attributes += std::string(" NoColor2ForTextAndShapes='") + c.noColor2 + "'";
        // Each row reloads the same style. The last row relies on an absent metric going back to
        // its default of 255 and not keeping the 0 of the row before.
        style_->LoadText(attributes);
        EXPECT_EQ(style_->GetColor(0, nullptr, ZControlState(1)), ZColor(c.text)) << c.main2;
        EXPECT_EQ(style_->GetColor(1, nullptr, ZControlState(1)), ZColor(c.text)) << c.main2;
        // An alternate sits five entries after its colour: 5 belongs to 0 and 6 to 1.
        EXPECT_EQ(style_->GetColor(5, nullptr, ZControlState(1)), ZColor(c.alternate)) << c.main2;
        EXPECT_EQ(style_->GetColor(6, nullptr, ZControlState(1)), ZColor(c.alternate)) << c.main2;
    }
}

TEST_F(StyleTest, MainColoursDefaultToGreyAndInvertInBrightness)
{
    style_->LoadText("");
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(style_->GetMainColor(i), ZColor(0xFF7F7F7Fu));
    // Main colour 4 has the same grey as its default but is fully transparent.
    EXPECT_EQ(style_->GetMainColor(4), ZColor(0x007F7F7Fu));

    // Inversion replaces the brightness by 255 minus itself: 171717 has 23, giving 232, which is
    // E8. Six digits mean an opaque colour; with eight, the last two are the alpha, so FF000080 is
    // a red of alpha 80.
    style_->LoadText("InvertColors='1' MainColor0='171717' MainColor1='000000' MainColor3='FF000080'");
    EXPECT_EQ(style_->GetMainColor(0), ZColor(0xFFE8E8E8u));
    EXPECT_EQ(style_->GetMainColor(1), ZColor(0xFFFFFFFFu));
    // Brightness 255 of a red becomes 0: black, its alpha kept.
    EXPECT_EQ(style_->GetMainColor(3), ZColor(0x80000000u));
    // The configured colours are the ones written.
    EXPECT_EQ(style_->GetConfiguredMainColor(0), ZColor(0xFF171717u));
}

TEST_F(StyleTest, RedGreenAndBlueTakeTheTextBrightnessAndTheirAlternatesHalfOfIt)
{
    // Main colour 2 has brightness 128, and the pure red and green of brightness 255 come back at
    // 128 with their hue kept.
    style_->LoadText("MainColor2='808080' NoColor2ForTextAndShapes='0'", "<colors red='FF0000' green='00FF0080'/>");
    EXPECT_EQ(style_->GetColor(2, nullptr, ZControlState(1)), ZColor(0xFF800000u));
    EXPECT_EQ(style_->GetColor(7, nullptr, ZControlState(1)), ZColor(0xFF800000u));
    // The definition text puts the alpha last and ZColor puts it first: 00FF0080 is green with
    // alpha 80, read back as 80008000.
    EXPECT_EQ(style_->GetColor(3, nullptr, ZControlState(1)), ZColor(0x80008000u));
    // Absent: opaque black read, rebuilt at the text brightness (no saturation: grey).
    EXPECT_EQ(style_->GetColor(4, nullptr, ZControlState(1)), ZColor(0xFF808080u));
}

TEST_F(StyleTest, ContrastColoursMoveAwayFromTheBackgroundTheTextIsMeantFor)
{
    // White shapes: the text is meant for a dark background; a colour must keep 140 from black.
    style_->LoadText("");
    // The two reds lie on either side of the limit: 0x74 is kept as it is, 0x73 is one step too
    // dark and gets rebuilt.
    EXPECT_EQ(style_->GetContrastColor(ZColor(0xFF740000u), &control_, ZControlState(1)), ZColor(0xFF740000u));  // 116
    const ZColor rebuilt = style_->GetContrastColor(ZColor(0xFF730000u), &control_, ZControlState(1));  // 115
    // The hue stays red. At value 255 and saturation 128 the other two channels become 255 - 128 =
    // 127, or 7F.
    EXPECT_EQ(rebuilt, ZColor(0xFFFF7F7Fu));  // value 255, saturation at most 128
    // Inverted, the text is meant for a light background: a colour within 139 of black stays, white is rebuilt
    // at value 96.
    control_.GetLook().ownInvert = true;
    EXPECT_EQ(style_->GetContrastColor(ZColor(0xFF8B0000u), &control_, ZControlState(1)), ZColor(0xFF8B0000u));  // 139
    // White has no saturation, so the rebuilt colour is a grey of value 96, which is 60 in
    // hexadecimal.
    EXPECT_EQ(style_->GetContrastColor(ZColor(0xFFFFFFFFu), &control_, ZControlState(1)), ZColor(0xFF606060u));
    // The state alphas apply whatever the side.
    EXPECT_EQ(style_->GetContrastColor(ZColor(0xFF8B0000u), &control_, ZControlState(1)).GetAlpha(), 255);
}

TEST_F(StyleTest, SizesScaleToTheNearestEvenTieBeyondAHundredthOfOne)
{
    struct Case
    {
        const char* resize;
        int32_t size, scaled;
    };
    // At 1.005 nothing is scaled: 101 would give 101.505 and round to 102, but stays 101. From
    // 1.01 on scaling applies. Ties go to the even number: 3 x 1.5 = 4.5 gives 4, and 5 x 1.5 =
    // 7.5 gives 8.
    const Case cases[] = {{"1.005", 3, 3}, {"1.005", 101, 101}, {"1.01", 100, 101},
                          {"1.5", 3, 4},   {"1.5", 5, 8},       {"0.05", 7, 7}};
    for (const Case& c : cases)
    {
        style_->LoadText(std::string("Resize='") + c.resize + "'");
        EXPECT_EQ(style_->ScaleSize(c.size), c.scaled) << c.resize << " " << c.size;
        EXPECT_EQ(style_->ScaleX(c.size), c.scaled);
        EXPECT_EQ(style_->ScaleY(c.size), c.scaled);
    }
    // A resize below 0.1 loads as 1 and is written back so.
    ZXMLNode settings;
    // The style still holds the last row, 0.05, so the stored value shows that the setting itself
    // was replaced and not just the factor used for scaling.
    style_->StoreSettings(settings);
    EXPECT_EQ(settings.FindAttribute(ZXMLKey("Resize"))->ToDouble(), 1.0);
}

TEST_F(StyleTest, MetricsTakeTheirDefaultsTheDefinitionAndTheScale)
{
    style_->LoadText("Resize='2' DefLayoutSpace='1' AutoColorInvertLimit='0' WindowBorderSizeY='5' LabelSpace='3' "
                     "ValueButtonAlpha='77'");
    // Only the growth of a 2 pixel space is added to the configured value: 1 + 4 - 2.
    EXPECT_EQ(style_->GetMetric(ZStyleMetric::DefLayoutSpace), 3);  // 1 + ScaleX(2) - 2
    // A limit of 0 in the definition does not stay 0; it reads as 128.
    EXPECT_EQ(style_->GetMetric(ZStyleMetric::AutoColorInvertLimit), 128);
    EXPECT_EQ(style_->GetMetric(ZStyleMetric::WindowBorderSizeY), 10);
    EXPECT_EQ(style_->GetMetric(ZStyleMetric::LabelSpace), 6);
    EXPECT_EQ(style_->GetMetric(ZStyleMetric::ValueButtonAlpha), 77);  // not scaled
    // This metric and the next are not in the definition; the numbers are what they give at a size
    // factor of 2.
    EXPECT_EQ(style_->GetMetric(ZStyleMetric::DefaultListBoxItemHeight), 14);
    EXPECT_EQ(style_->GetMetric(ZStyleMetric::MaxStdIconSizeY), 32);
    EXPECT_EQ(style_->GetMetric(50), 0);
}

TEST_F(StyleTest, TheShadeHalvesMainColourFourAndLayoutQueriesStopAtTheLastType)
{
    // Half the alpha is rounded up: 255 gives 128, and 1 gives 1, so a barely visible colour does
    // not vanish. Only 0 gives 0.
    for (const auto& [text, alpha] : {std::pair{"FFFFFFFF", 128}, {"FFFFFF01", 1}, {"FFFFFF00", 0}})
    {
        style_->LoadText(std::string("MainColor4='") + text + "'");
        EXPECT_EQ(style_->GetShadeColor(nullptr).GetAlpha(), alpha) << text;
    }
    control_.SetControlType(ZControlType(3));  // element border (-2, 4): overhang 4 across
    // Only a negative border hangs over, counted for both sides: 2 x 2 across, and nothing down,
    // where the border is +4.
    EXPECT_EQ(style_->GetOverhang(control_), (ZPoint{4, 0}));
    // This number lies past the last control type, and both queries answer zero for it.
    control_.SetControlType(ZControlType(25));
    EXPECT_EQ(style_->GetOverhang(control_), (ZPoint{0, 0}));
    EXPECT_EQ(style_->GetDefaultLayoutBorder(control_), (ZPoint{0, 0}));
}

TEST_F(StyleTest, ClientRectanglesAndOuterSizesCountBordersAndCaptions)
{
    style_->LoadText("WindowBorderSizeX='7' WindowBorderSizeY='6'");
    control_.SetBounds(0, 0, 100, 50);
    ZRect outer, inner;
    style_->GetClientRect(control_, outer, inner);
    // Right and bottom are inclusive. The element border (1, 2) leaves 1 to 100 - 1 - 1 = 98
    // across and 2 to 50 - 2 - 1 = 47 down; the configured window border plays no part yet.
    EXPECT_EQ(outer, (ZRect{1, 2, 98, 47}));
    // The inner rectangle asks for the border with selector 1, which ZPlainStyle makes one pixel
    // higher: 3 at the top and 46 at the bottom.
    EXPECT_EQ(inner, (ZRect{1, 3, 98, 46}));
    EXPECT_EQ(style_->GetOuterSize(control_, ZPoint{10, 20}, 0), (ZPoint{12, 24}));
    // Axis 1 is vertical and adds the border of 2 twice; axis 0 below is horizontal and takes off
    // 1 twice.
    EXPECT_EQ(style_->OuterFromInner(control_, 1, 20), 24);
    EXPECT_EQ(style_->InnerFromOuter(control_, 0, 20), 18);

    control_.GetLook().captionSize = 2;  // caption height 22 (20 + 2 without the window border)
    style_->GetClientRect(control_, outer, inner);
    // The caption takes the place of the top border and is not added to it.
    EXPECT_EQ(outer.top, 22);
    EXPECT_EQ(style_->GetOuterSize(control_, ZPoint{10, 20}, 0), (ZPoint{12, 22 + 20 + 2}));
    // The caption covers rows 0 to 21, so row 22 is the first one of the client area.
    EXPECT_TRUE(style_->IsInCaption(control_, ZPoint{5, 21}));
    EXPECT_FALSE(style_->IsInCaption(control_, ZPoint{5, 22}));

    control_.GetLook().windowBorder = true;
    style_->GetClientRect(control_, outer, inner);
    // With the window border the caption height is 20 and still replaces the top border. The other
    // sides use the configured 7 and 6: right 100 - 7 - 1 = 92, bottom 50 - 6 - 1 = 43.
    EXPECT_EQ(outer, (ZRect{7, 20, 92, 43}));
    EXPECT_EQ(inner, outer);
}

TEST_F(StyleTest, FontsTakeTheirFacesSizesAndSpacing)
{
    const std::string fonts =
        "<fonts><normal height='11' spacebetweenchars='0.5' verticalshift='2'><face name=''/><face name='Roboto'/>"
        "</normal><bold><face name='Roboto' bold='1'/></bold><italic height='20'><face name='No Such Family' "
        "italic='1'/></italic><small height='9'><face name='Roboto'/></small><large1 height='16'><face "
        "name='Roboto'/></large1><large2 height='19'><face name='Roboto'/></large2><large3 height='21'><face "
        "name='Roboto'/></large3></fonts>";
    ZMemoryStream stream;
    // Written directly, since LoadText would add a second fonts element of its own.
    styletest::WriteStyleLibrary(stream, "<zstyle Resize='1.5'>" + fonts + "</zstyle>");
    style_->LoadResources(stream);
    style_->LoadDefinition(nullptr);
    EXPECT_EQ(style_->GetStyleFont(ZFontSlot(0)).GetSpec().height, 16);  // 11 x 1.5 = 16.5, ties to even
    EXPECT_EQ(style_->GetStyleFont(ZFontSlot(0)).GetSpec().width, 16);
    // The spacing is 0.5 x 64. Neither it nor the vertical shift below is multiplied by the size
    // factor of 1.5.
    EXPECT_EQ(style_->GetStyleFont(ZFontSlot(0)).GetSpacing(), 32);
    EXPECT_EQ(style_->GetStyleFont(ZFontSlot(0)).GetVerticalShift(), 2);
    EXPECT_EQ(style_->GetStyleFont(ZFontSlot(1)).GetSpec().height, 12);  // no height: 12, not scaled
    EXPECT_TRUE(style_->GetStyleFont(ZFontSlot(1)).GetSpec().bold);
    // A family that is not installed: Roboto with the face's style and size.
    EXPECT_TRUE(style_->GetStyleFont(ZFontSlot(2)).HasSelectedFace());
    EXPECT_EQ(style_->GetStyleFont(ZFontSlot(2)).GetSpec().family, ZString("Roboto"));
    EXPECT_TRUE(style_->GetStyleFont(ZFontSlot(2)).GetSpec().italic);
    EXPECT_EQ(style_->GetStyleFont(ZFontSlot(2)).GetSpec().height, 30);
    // large4 missing: large3 at three times its size (21 x 3 = 63, then scaled).
    EXPECT_EQ(style_->GetStyleFont(ZFontSlot(7)).GetSpec().height, 94);
}

TEST_F(StyleTest, ADefinitionWithoutItsFontsFailsToLoad)
{
    ZMemoryStream stream;
    // The normal font has no face and the other fonts are absent, so reading the definition
    // throws.
    styletest::WriteStyleLibrary(stream, "<zstyle><fonts><normal/></fonts></zstyle>");
    style_->LoadResources(stream);
    EXPECT_THROW(style_->LoadDefinition(nullptr), ZException);
    // A second style that never had LoadResources called; asking for its resources must throw and
    // not hand out an empty library.
    ZPlainStyle empty;
    try
    {
        empty.GetResources();
        FAIL();
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage(), ZString("Style resources have not been loaded."));
    }
}

TEST_F(StyleTest, TheControlsOwnFontAndUpperCaseComeWithTheControl)
{
    style_->LoadText("EnableUpperCase='1'");
    control_.SetFontIndex(ZFontSlot::Large1);
    // The Control slot stands for the control's own font, here slot 4. The result is the address
    // of the style's font and not a copy.
    EXPECT_EQ(style_->GetFont(ZFontSlot::Control, &control_, ZControlState::Enabled),
              &style_->GetStyleFont(ZFontSlot(4)));
    // The style enables upper case, but a control must also allow it.
    EXPECT_FALSE(style_->GetStyleFont(ZFontSlot(4)).GetUpperCase());
    control_.GetLook().upperCaseAllowed = true;
    // Called for its effect alone: GetFont sets the upper case flag on the shared font, so the
    // flag reflects the latest request and not a lasting property of the font.
    style_->GetFont(ZFontSlot::Control, &control_, ZControlState::Enabled);
    EXPECT_TRUE(style_->GetStyleFont(ZFontSlot(4)).GetUpperCase());
    // Without a control the Control slot falls back to slot 0, and the style's setting alone
    // decides the upper case.
    EXPECT_EQ(style_->GetFont(ZFontSlot::Control, nullptr, ZControlState::Enabled),
              &style_->GetStyleFont(ZFontSlot(0)));
    EXPECT_TRUE(style_->GetStyleFont(ZFontSlot(0)).GetUpperCase());
}

TEST_F(StyleTest, SettingsTravelBetweenANodeAndTheDefinition)
{
    style_->LoadText("MainColor0='102030'");
    ZXMLNode settings;
    settings.SetAttribute(ZXMLKey("Resize"), ZVariant(1.25));
    // The scheme is given as text and still read as a number.
    settings.SetAttribute(ZXMLKey("ColorScheme"), ZVariant(ZString("-2")));
    settings.SetAttribute(ZXMLKey("MainColor1"), ZVariant(ZString("405060FF")));
    settings.SetAttribute(ZXMLKey("InvertColors"), ZVariant(1));
    style_->ApplySettings(settings);
    EXPECT_EQ(style_->GetColorScheme(), -2);
    // Reads the same library again, now with the applied settings over it. MainColor0 is not among
    // them and keeps the definition's value.
    style_->LoadDefinition(nullptr);
    EXPECT_EQ(style_->GetScale(), 1.25);
    EXPECT_TRUE(style_->IsInvertColors());
    EXPECT_EQ(style_->GetConfiguredMainColor(0), ZColor(0xFF102030u));
    EXPECT_EQ(style_->GetConfiguredMainColor(1), ZColor(0xFF405060u));

    ZXMLNode stored;
    style_->StoreSettings(stored);
    EXPECT_EQ(stored.FindAttribute(ZXMLKey("ColorScheme")), nullptr);  // a negative scheme is not written
    // Colours are written with their alpha digits, so the text is the same as the one applied.
    EXPECT_EQ(stored.GetAttributeText(ZXMLKey("MainColor1"), ZString()), ZString("405060FF"));
    EXPECT_TRUE(style_->HasSameSettings(stored));
    // One step of blue is enough to make the settings differ.
    stored.SetAttribute(ZXMLKey("MainColor1"), ZVariant(ZString("405061")));
    EXPECT_FALSE(style_->HasSameSettings(stored));
    ZXMLNode onlyResize;
    onlyResize.SetAttribute(ZXMLKey("Resize"), ZVariant(1.25));
    onlyResize.SetAttribute(ZXMLKey("InvertColors"), ZVariant(1));
    EXPECT_TRUE(style_->HasSameSettings(onlyResize));  // absent main colours are not compared
    onlyResize.SetAttribute(ZXMLKey("Resize"), ZVariant(1.0));
    EXPECT_FALSE(style_->HasSameSettings(onlyResize));
}

TEST_F(StyleTest, AColourSchemeThatCannotBeReadDropsTheColoursFromTheSettings)
{
    style_->LoadText("");
    ZXMLNode settings;
    settings.SetAttribute(ZXMLKey("SetDefaultColors"), ZVariant(1));
    settings.SetAttribute(ZXMLKey("MainColor0"), ZVariant(ZString("102030")));
    settings.SetAttribute(ZXMLKey("InvertColors"), ZVariant(1));
    style_->ApplyColorScheme(settings);  // no "ColorScheme": nothing changes
    EXPECT_NE(settings.FindAttribute(ZXMLKey("MainColor0")), nullptr);
    settings.SetAttribute(ZXMLKey("ColorScheme"), ZVariant(5));
    style_->ApplyColorScheme(settings);  // no such scheme (no reader installed)
    // A scheme that cannot be read takes the main colours and the inversion out of the node;
    // ColorScheme itself stays, and the second attempt below uses it.
    EXPECT_EQ(settings.FindAttribute(ZXMLKey("MainColor0")), nullptr);
    EXPECT_EQ(settings.FindAttribute(ZXMLKey("InvertColors")), nullptr);

    // The reader is static and shared by all styles, so it is taken out again right after use to
    // keep it from other tests.
    ZStyle::SetColorSchemeReader(
        [](const ZString& name, int32_t index, ZXMLNode& out)
        {
            // The settings name no style, yet the scheme is looked up under "Neon".
            if (!(name == ZString("Neon")) || index != 5)
                return false;
            out.SetAttribute(ZXMLKey("MainColor0"), ZVariant(ZString("0A0B0C")));
            return true;
        });
    style_->ApplyColorScheme(settings);
    ZStyle::SetColorSchemeReader(nullptr);
    EXPECT_EQ(settings.GetAttributeText(ZXMLKey("MainColor0"), ZString()), ZString("0A0B0C"));
}

TEST_F(StyleTest, TheBaseStyleCannotBeCloned)
{
    try
    {
        // ZPlainStyle does not override Clone, so this reaches the base, which throws.
        style_->Clone();
        FAIL();
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage(), ZString("Service \"Clone style\" is not implemented."));
    }
}

TEST_F(StyleTest, TextShadowAlphasComeFromTheContentRenderingOfTheType)
{
    // The knob element serves control type 14 and the value element type 19.
    style_->LoadText("",
                     "<contentrendering><knob textshadowalpha='90'/><value textshadowalpha='300'/></contentrendering>");
    control_.SetControlType(ZControlType(14));
    EXPECT_EQ(style_->GetTextShadowAlpha(&control_), 90);
    control_.SetControlType(ZControlType(19));
    // Only the low byte is kept, so 300 becomes 44 and is not limited to 255.
    EXPECT_EQ(style_->GetTextShadowAlpha(&control_), 300 & 255);
    control_.SetControlType(ZControlType(4));
    // Type 4 has no entry in this definition and gets no text shadow.
    EXPECT_EQ(style_->GetTextShadowAlpha(&control_), 0);
}
}  // namespace
