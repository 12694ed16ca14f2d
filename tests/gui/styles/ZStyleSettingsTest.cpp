// The colour schemes of a style: stored from the style's colours into the preset file of the style's name, loaded
// back by position (a scheme without its switches turns upper case on and inversion off), merged into settings
// that ask for their scheme, previewed as five stripes; a damaged scheme file is refused with its reader's message
// and leaves the style and the file as they were.
#include "library/gui/styles/ZStyleSettings.h"
#include "library/core/ZException.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/text/ZCaption.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/styles/ZStyleTestSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using styletest::ZPlainStyle;

namespace
{
class StyleSettingsTest : public texttest::FontTest
{
protected:
    // The style name has to be set before the path is read, because the file is named after it. A
    // file left from an earlier run is removed so that the first scheme saved gets position 0.
    void SetUp() override
    {
        FontTest::SetUp();
        // The text form puts alpha last and ZColor puts it first: '0000007F' is 0x7F000000, a half
        // transparent black.
        style_->LoadText("MainColor0='102030FF' MainColor1='405060FF' MainColor2='708090FF' MainColor3='A0B0C0FF' "
                         "MainColor4='0000007F' EnableUpperCase='1'");
        schemes_.SetStyle(style_.get());
        schemes_.SetStyleName(ZString("Test"));
        path_ = schemes_.GetPresetManager().GetDocumentPath().ToUTF8String();
        std::filesystem::remove(path_);
    }
    void TearDown() override
    {
        std::filesystem::remove(path_);
        style_.reset();
        FontTest::TearDown();
    }
    // Gives the five colours consecutive values, so a mixed-up position shows: base 0xFF112200
    // ends with 0xFF112204 for colour 4.
    void SetColors(uint32_t base, bool invert, bool upperCase)
    {
        ZColor colors[5];
        for (int32_t i = 0; i < 5; ++i)
            colors[i] = ZColor(base + uint32_t(i));
        style_->SetSchemeValues(colors, invert, upperCase);
    }
    // Read in binary mode so that the comparison sees the exact bytes, without any translation of
    // line ends. A file that cannot be opened gives an empty string.
    std::string FileBytes() const
    {
        std::ifstream in(path_, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::unique_ptr<ZPlainStyle> style_ = std::make_unique<ZPlainStyle>();
    ZStyleSettings schemes_;
    std::string path_;
};

TEST_F(StyleSettingsTest, SchemesAreStoredInTheStylesFileAndLoadedBackByPosition)
{
    EXPECT_EQ(schemes_.GetPresetManager().GetBaseName(), ZString("StyleSettings_Test"));
    // A save takes the colours and switches the style has at that moment, so the style is changed
    // between the two saves. The positions follow the order of saving: "Opening" is 0 and
    // "Inverted" is 1.
    schemes_.SaveScheme(ZString("Opening"));
    SetColors(0xFF112200u, true, false);
    schemes_.SaveScheme(ZString("Inverted"));
    ASSERT_TRUE(std::filesystem::exists(path_));

    // The style still has the second scheme's values here, so each value checked below has to come
    // from the file.
    schemes_.LoadScheme(0);
    EXPECT_EQ(style_->GetConfiguredMainColor(0), ZColor(0xFF102030u));
    EXPECT_EQ(style_->GetMainColor(3), ZColor(0xFFA0B0C0u));
    EXPECT_EQ(style_->GetConfiguredMainColor(4), ZColor(0x7F000000u));
    EXPECT_FALSE(style_->IsInvertColors());
    EXPECT_TRUE(style_->IsEnableUpperCase());
    schemes_.LoadScheme(1);
    // The configured colours come back as stored although this scheme turns the inversion on.
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(style_->GetConfiguredMainColor(i), ZColor(0xFF112200u + uint32_t(i))) << i;
    EXPECT_TRUE(style_->IsInvertColors());
    EXPECT_FALSE(style_->IsEnableUpperCase());

    // Another manager over the same file (another instance) reads the same schemes.
    ZXMLNode read;
    // Needs only the style's name and the position; no style or manager of this test is involved,
    // so the values can only come from the file.
    ZStyleSettings::ReadScheme(ZString("Test"), 0, read);
    EXPECT_EQ(read.GetAttributeText(ZXMLKey("MainColor2"), ZString()), ZString("708090FF"));
    // Two schemes are stored, so 2 is the first position without one.
    EXPECT_THROW(schemes_.LoadScheme(2), ZException);
    EXPECT_TRUE(style_->IsInvertColors());  // a missing scheme changes nothing
}

TEST_F(StyleSettingsTest, ASchemeWithoutItsSwitchesTurnsUpperCaseOnAndInversionOff)
{
    // Both switches start opposite to their defaults, so a load that merely skipped the absent
    // attributes would fail below.
    SetColors(0xFF000000u, true, false);
    ZXMLNode preset;
    preset.SetAttribute(ZXMLKey("MainColor0"), ZVariant(ZString("0A0B0CFF")));
    ASSERT_TRUE(schemes_.LoadPreset(preset));
    EXPECT_FALSE(style_->IsInvertColors());
    EXPECT_TRUE(style_->IsEnableUpperCase());
    EXPECT_EQ(style_->GetMainColor(0), ZColor(0xFF0A0B0Cu));
    // Absent colours are grey, colour 4 colour 3 made transparent.
    EXPECT_EQ(style_->GetConfiguredMainColor(1), ZColor(0xFF7F7F7Fu));
    // Colour 3 is absent too and so 0xFF7F7F7F; with its alpha cleared it becomes 0x007F7F7F.
    EXPECT_EQ(style_->GetConfiguredMainColor(4), ZColor(0x007F7F7Fu));
    // Without a style LoadPreset answers false, where LoadScheme throws for a missing scheme.
    ZStyleSettings alone;
    EXPECT_FALSE(alone.LoadPreset(preset));  // no style to change
}

TEST_F(StyleSettingsTest, SettingsThatAskForTheirSchemeTakeItFromTheFile)
{
    SetColors(0xFF203040u, true, true);
    schemes_.SaveScheme(ZString("First"));
    ZXMLNode settings;
    settings.SetAttribute(ZXMLKey("Style"), ZVariant(ZString("Test")));
    settings.SetAttribute(ZXMLKey("ColorScheme"), ZVariant(0));
    settings.SetAttribute(ZXMLKey("SetDefaultColors"), ZVariant(1));
    // A colour already in the settings, which the scheme's own has to replace.
    settings.SetAttribute(ZXMLKey("MainColor0"), ZVariant(ZString("FFFFFFFF")));
    // The settings node is changed in place. Colour 0 was saved as 0xFF203040 and arrives as
    // 203040FF; colour 4 is four higher and arrives as 203044FF.
    style_->ApplyColorScheme(settings);
    EXPECT_EQ(settings.GetAttributeText(ZXMLKey("MainColor0"), ZString()), ZString("203040FF"));
    EXPECT_EQ(settings.GetAttributeText(ZXMLKey("MainColor4"), ZString()), ZString("203044FF"));
    ASSERT_NE(settings.FindAttribute(ZXMLKey("InvertColors")), nullptr);
    EXPECT_EQ(settings.FindAttribute(ZXMLKey("InvertColors"))->ToInt32(), 1);

    // A position past the last scheme drops the colours and the inversion from the settings.
    settings.SetAttribute(ZXMLKey("ColorScheme"), ZVariant(3));
    // Only position 0 exists. Unlike LoadScheme this does not throw, and the values merged by the
    // first call are removed, not left standing as if they belonged to scheme 3.
    style_->ApplyColorScheme(settings);
    EXPECT_EQ(settings.FindAttribute(ZXMLKey("MainColor0")), nullptr);
    EXPECT_EQ(settings.FindAttribute(ZXMLKey("InvertColors")), nullptr);
}

TEST_F(StyleSettingsTest, ADamagedSchemeFileIsRefusedWithItsMessageAndChangesNothing)
{
    schemes_.SaveScheme(ZString("First"));
    // Differs from the saved scheme, so any value a failed load let through would show in the
    // colour check below.
    SetColors(0xFF445566u, false, true);
    // The three cases are XML broken off inside a tag, a few bytes that are no XML, and an empty
    // file.
    for (const std::string& damage :
         {std::string("<StyleSettings_Testpresets><preset name="), std::string("\x01\x02zbx"), std::string()})
    {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before it is read.
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << damage;
        // A new object for each case, so no schemes read earlier can hide the damage.
        ZStyleSettings fresh;
        fresh.SetStyle(style_.get());
        fresh.SetStyleName(ZString("Test"));
        // Caught by hand because the message is checked as well; EXPECT_THROW would only see the
        // type.
        try
        {
            fresh.LoadScheme(0);
            ADD_FAILURE() << "loaded from " << damage.size() << " damaged bytes";
        }
        catch (const ZException& e)
        {
            EXPECT_FALSE(e.GetMessage().IsEmpty());
        }
        // Saving has to fail too: writing a file with just the new scheme would destroy whatever
        // the damaged one still holds.
        EXPECT_THROW(fresh.SaveScheme(ZString("Second")), ZException);
        EXPECT_EQ(FileBytes(), damage);  // not overwritten
        EXPECT_EQ(style_->GetConfiguredMainColor(0), ZColor(0xFF445566u));
        EXPECT_FALSE(style_->IsInvertColors());
    }
}

TEST_F(StyleSettingsTest, ThePreviewShowsTheFiveColoursSideBySide)
{
    ZXMLNode preset;
    const char* colors[5] = {"FF000080", "00FF00FF", "0000FFFF", "FFFFFFFF", "12345600"};
    for (int32_t i = 0; i < 5; ++i)
        preset.SetAttribute(ZXMLKey(ZString(("MainColor" + std::to_string(i)).c_str())), ZVariant(ZString(colors[i])));
    ZBitmap picture;
    ZStyleSettings::RenderPreview(preset, picture);
    ASSERT_EQ(picture.GetWidth(), 120);
    ASSERT_EQ(picture.GetHeight(), 24);
    // Each stripe is 120 / 5 = 24 pixels wide, and its corners are checked: stripe 2 runs from x
    // 48 to 71. The comparison includes alpha, so "12345600" has to arrive fully transparent and
    // not blended with a background.
    for (int32_t i = 0; i < 5; ++i)
        for (const int32_t x : {24 * i, 24 * i + 23})
            for (const int32_t y : {0, 23})
                EXPECT_EQ(ZColor(picture.PixelAt(x, y)), ZColor::FromHexString(ZString(colors[i]))) << i;
    // A list of schemes finds the same picture through the target's preview.
    ZStyleSettings schemes;
    // The preview is an optional interface of the manager's target, so it is reached by a cast
    // that gives null where it is lacking.
    const auto* preview = dynamic_cast<const ZPresetPreview*>(schemes.GetPresetManager().GetTarget());
    ASSERT_NE(preview, nullptr);
    ZCaption caption(ZString("Scheme"), ZTextFlags::Centre);
    EXPECT_TRUE(preview->PreviewPreset(preset, caption));
    ASSERT_NE(caption.Data().iconBitmap, nullptr);
    EXPECT_EQ(caption.Data().iconBitmap->GetWidth(), 120);
    // x 30 lies in the second stripe, 24 to 47, whose text 00FF00FF is an opaque green.
    EXPECT_EQ(ZColor(caption.Data().iconBitmap->PixelAt(30, 10)), ZColor(0xFF00FF00u));
}
}  // namespace
