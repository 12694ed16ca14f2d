// One picture of a rich-text help page on the pinned Roboto, compared pixel for pixel with tests/gui/text/golden,
// which a reviewer can look at: a heading, styled runs, a bulleted list, a table with a border, filled and
// inverted cells, a rule, a rectangle, level and bipolar indicators and a standard bitmap.
// AUROVANE_UPDATE_GOLDEN=1 rewrites the picture.
#include "library/gui/text/rich/ZRichText.h"
#include "tests/gui/text/rich/ZRichTextTestSupport.h"
#include "tests/support/ZGoldenPicture.h"

#include <gtest/gtest.h>

using namespace richtexttest;

namespace richgoldentest
{
constexpr int32_t kRichGoldenScale = 2;

void CompareRichWithGolden(const ZBitmap& bitmap, const char* name)
{
    testsupport::ExpectGoldenPicture({bitmap.GetWidth(), bitmap.GetHeight(), texttest::BitmapWords(bitmap)},
                                     kRichGoldenScale, AUROVANE_TEXT_GOLDEN_DIR, name);
}

using ZRichTextGoldenTest = RichTextTest;

TEST_F(ZRichTextGoldenTest, HelpPage)
{
    ZRichText document;
    document.SetText(
        ZRichText::GetHelpTagSets() +
        ZString("<name>Decay</name> sets how long the <b>reverb tail</b> rings. Drag it with the <control>left "
                "mouse button</control>; <i>Shift</i> gives fine steps. See also <reference>Size</reference>."
                "<li size=\"1\">Short: <value>0.2 s</value></li><li>Hall: <c color=\"ff8000\">2.5 s</c></li>"
                "<li size=\"3\"><s>small print</s></li>"
                "<hline size=\"2\" alpha=\"255\"/>"
                "<tr border=\"1\" padding=\"2\" cellspaces=\"3\"><td width=\"35%\" fill=\"304060\">Mix</td>"
                "<td valign=\"center\"><indicator width=\"100%\" height=\"8\" value=\"0.7\"/></td></tr>"
                "<tr cellspaces=\"3\"><td invert=\"1\" width=\"35%\">Width</td><td valign=\"center\">"
                "<indicator width=\"100%\" height=\"8\" min=\"-1\" max=\"1\" value=\"-0.4\" color=\"40a0ff\"/></td>"
                "</tr>"
                "<right>Level <img bitmap=\"yes\"/> <alpha value=\"128\">half</alpha> <ci>inverse</ci></right>"
                "<center><rectangle width=\"60\" height=\"6\" align=\"center\" color=\"50c050\" "
                "bordercolor=\"ffffff\"/><cblue>centred</cblue> <l2>large</l2></center>"
                "<justify>Justified text spreads its words over the whole width of the page so that both edges "
                "line up, except on its last line.</justify>"));
    LayOutAndPaint(document, ZRect{4, 4, 395, 295});
    CompareRichWithGolden(target_, "rich_text_help.png");
}
}  // namespace richgoldentest
