// Every control type of the built-in style in its seven states, compared with the pictures in
// tests/gui/styles/golden (AUROVANE_UPDATE_GOLDEN=1 rewrites them). AUROVANE_STYLE_SHEET=<file.png> writes the
// contact sheet of docs/ instead: the sheet at scales 1, 1.5 and 2 and in three colour schemes, inverted and not.
#include "library/gui/images/ZPNGFile.h"
#include "tests/gui/styles/ZStyleSheetSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/support/ZGoldenPicture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using stylesheet::DrawSheet;
using stylesheet::MakeBuiltInStyle;

std::vector<uint32_t> PixelsOf(const ZBitmap& bitmap)
{
    return std::vector<uint32_t>(bitmap.GetPixels(),
                                 bitmap.GetPixels() + size_t(bitmap.GetWidth()) * size_t(bitmap.GetHeight()));
}

class StyleGoldenTest : public texttest::FontTest
{
protected:
    void Compare(double scale, const ZXMLNode* settings, const char* name)
    {
        auto style = MakeBuiltInStyle(scale, settings);
        ZBitmap sheet;
        DrawSheet(*style, sheet);
        if (const char* out = std::getenv("AUROVANE_STYLE_SHEET_DIR"))
            SavePNG(sheet, ZString((std::string(out) + "/" + name).c_str()));
        testsupport::ExpectGoldenPicture({sheet.GetWidth(), sheet.GetHeight(), PixelsOf(sheet)}, 1,
                                         AUROVANE_STYLE_GOLDEN_DIR, name);
    }
};

TEST_F(StyleGoldenTest, EveryControlTypeInEveryStateAtScale1) { Compare(1.0, nullptr, "zstyle_1x.png"); }

TEST_F(StyleGoldenTest, EveryControlTypeInEveryStateAtScale2) { Compare(2.0, nullptr, "zstyle_2x.png"); }
}  // namespace
