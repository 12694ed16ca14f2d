// Every control type of the built-in style in its seven states at scales 1, 1.5 and 2, and of the style file
// "Neon" at 1 and 2, compared with the pictures in tests/gui/styles/golden, and the contact sheet
// docs/style-contact-sheet.png of three colour schemes, inverted and not (AUROVANE_UPDATE_GOLDEN=1 rewrites them
// all; `make style-sheet` does).
#include "tests/gui/styles/ZStyleSheetSupport.h"
#include "tests/gui/styles/ZStyleTestSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/support/ZGoldenPicture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using stylesheet::DrawSheet;
using stylesheet::MakeBuiltInStyle;
using styletest::PixelsOf;

// Draws whole styles onto sheets and compares each sheet with a stored picture chosen by file
// name. Compare does this for the built-in style or Neon at one scale. The tests of the schemes go
// through the same steps themselves, because they first fill a settings node from which the style
// is made. The last test joins six sheets into one picture. Styles and sheets are made anew for
// each comparison, so no result depends on an earlier one.
class StyleGoldenTest : public texttest::FontTest
{
protected:
    void Compare(double scale, const char* name, bool neon = false)
    {
        auto style = neon ? stylesheet::MakeNeonStyle(scale) : MakeBuiltInStyle(scale);
        ZBitmap sheet;
        DrawSheet(*style, sheet);
        // The size comes from the sheet just drawn, so a change in layout reaches the comparison
        // as well as a change in colour.
        testsupport::ExpectGoldenPicture({sheet.GetWidth(), sheet.GetHeight(), PixelsOf(sheet)}, 1,
                                         AUROVANE_STYLE_GOLDEN_DIR, name);
    }
};

TEST_F(StyleGoldenTest, EveryControlTypeInEveryStateAtScale1) { Compare(1.0, "zstyle_1x.png"); }

TEST_F(StyleGoldenTest, EveryControlTypeInEveryStateAtScale1_5) { Compare(1.5, "zstyle_1.5x.png"); }

TEST_F(StyleGoldenTest, EveryControlTypeInEveryStateAtScale2) { Compare(2.0, "zstyle_2x.png"); }

// The schemes at the other scales, inverted and not (the contact sheet holds them all at 1).
TEST_F(StyleGoldenTest, SchemesAndInversionHoldAtEveryScale)
{
    // The built-in scheme appears only inverted here, since its plain sheets at 1.5 and 2 have
    // tests of their own. Each row needs its own file name, or two cases would share one picture.
    const struct
    {
        const char* scheme;
        bool inverted;
        double scale;
        const char* golden;
    } cases[] = {{"Built-in", true, 1.5, "zstyle_inverted_1.5x.png"},
                 {"Built-in", true, 2.0, "zstyle_inverted_2x.png"},
                 {"Forest", false, 1.5, "zstyle_forest_1.5x.png"},
                 {"Forest", false, 2.0, "zstyle_forest_2x.png"},
                 {"Forest", true, 1.5, "zstyle_forest_inverted_1.5x.png"},
                 {"Forest", true, 2.0, "zstyle_forest_inverted_2x.png"},
                 {"Ember", false, 1.5, "zstyle_ember_1.5x.png"},
                 {"Ember", false, 2.0, "zstyle_ember_2x.png"},
                 {"Ember", true, 1.5, "zstyle_ember_inverted_1.5x.png"},
                 {"Ember", true, 2.0, "zstyle_ember_inverted_2x.png"}};
    for (const auto& c : cases)
    {
        ZXMLNode settings;
        stylesheet::SchemeSettings(settings, c.scheme, c.inverted);
        // The settings must be filled before this call, which gives the style its scheme and
        // inversion along with the scale.
        auto style = MakeBuiltInStyle(c.scale, &settings);
        ZBitmap sheet;
        DrawSheet(*style, sheet);
        testsupport::ExpectGoldenPicture({sheet.GetWidth(), sheet.GetHeight(), PixelsOf(sheet)}, 1,
                                         AUROVANE_STYLE_GOLDEN_DIR, c.golden);
    }
}

TEST_F(StyleGoldenTest, TheNeonStyleFilePaintsEveryControlTypeInEveryState)
{
    Compare(1.0, "neon_1x.png", true);
    Compare(2.0, "neon_2x.png", true);
}

TEST_F(StyleGoldenTest, TheContactSheetShowsThreeSchemesInvertedAndNot)
{
    struct Scheme
    {
        const char* title;
        const char* scheme;
        bool inverted;
    };
    // The inverted schemes follow in the order of the plain ones, so in groups of three each has
    // the same place as its counterpart.
    const Scheme schemes[] = {{"Built-in", "Built-in", false},     {"Forest", "Forest", false},
                              {"Ember", "Ember", false},           {"Built-in inverted", "Built-in", true},
                              {"Forest inverted", "Forest", true}, {"Ember inverted", "Ember", true}};
    // The titled list points at these bitmaps. Each is allocated on its own, so the pointers hold
    // while the vector grows, and the vector has to outlive the composing below.
    std::vector<std::unique_ptr<ZBitmap>> sheets;
    std::vector<std::pair<std::string, const ZBitmap*>> titled;
    for (const Scheme& s : schemes)
    {
        ZXMLNode settings;
        stylesheet::SchemeSettings(settings, s.scheme, s.inverted);
        // The style lasts for one pass only; what remains of it is the finished sheet.
        auto style = MakeBuiltInStyle(1.0, &settings);
        sheets.push_back(std::make_unique<ZBitmap>());
        DrawSheet(*style, *sheets.back());
        titled.emplace_back(s.title, sheets.back().get());
    }
    // The joined picture is composed with a separate built-in style without settings, so its
    // labels do not depend on the scheme drawn last.
    auto labels = MakeBuiltInStyle(1.0);
    ZBitmap sheet;
    stylesheet::ComposeSheets(titled, 3, *labels, sheet);
    // This picture is kept with the documentation and not with the other golden ones, so the test
    // also keeps the documentation true to the styles.
    testsupport::ExpectGoldenPicture({sheet.GetWidth(), sheet.GetHeight(), PixelsOf(sheet)}, 1,
                                     AUROVANE_SOURCE_ROOT "/docs", "style-contact-sheet.png");
}
}  // namespace
