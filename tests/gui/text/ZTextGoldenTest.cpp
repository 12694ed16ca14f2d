// One picture of the text paths on the pinned Roboto, compared pixel for pixel with tests/gui/text/golden, which a
// reviewer can look at: wrapped, centred, right-aligned and justified text, synthetic bold and italic, the contrast
// shadow, a quarter-turned label and a caption with an icon. AUROVANE_UPDATE_GOLDEN=1 rewrites the picture.
#include "library/gui/text/ZAlignedText.h"
#include "library/gui/text/ZCaption.h"
#include "library/gui/text/ZTextLayout.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/support/ZGoldenPicture.h"

#include <gtest/gtest.h>

using namespace texttest;

namespace goldentext
{
constexpr int32_t kGoldenScale = 2;

// Flattens the bitmap into its size and pixel words for the shared picture helper; a new picture
// here needs only a new file name, since the scale and folder are fixed in this one place.
void CompareTextWithGolden(const ZBitmap& bitmap, const char* name)
{
    testsupport::ExpectGoldenPicture({bitmap.GetWidth(), bitmap.GetHeight(), BitmapWords(bitmap)}, kGoldenScale,
                                     AUROVANE_TEXT_GOLDEN_DIR, name);
}

using ZTextGoldenTest = FontTest;

TEST_F(ZTextGoldenTest, TextPaths)
{
    ZFont body, heading, bold, italic;
    SelectRoboto(body, -13);
    SelectRoboto(heading, 20);
    ZFontSpec spec;
    spec.family = "Roboto";
    spec.height = -15;
    spec.anyStyle = true;
    spec.bold = true;
    bold.Select(spec);
    // The one spec is reused, so bold has to be cleared before italic is set; otherwise the third
    // font would be asked for both styles.
    spec.bold = false;
    spec.italic = true;
    italic.Select(spec);

    ZBitmap target(320, 240);
    // An opaque fill gives every pixel a known value before the blended text is drawn over it.
    target.Fill(ZColor(0xFF1C2230u));
    StyledDrawer drawer(target);
    drawer.fonts = {&body};
    drawer.FillRectangle(ZRect{0, 0, 319, 29}, ZColor(0xFF2E6FA8u), ZBlendMode::Copy);
    drawer.SetTextShadowStrength(160);
    AlignedTextOutWithShadow(drawer, heading, ZRect{0, 0, 319, 29}, "Aurovane Reverb",
                             ZTextFlags::Centre | ZTextFlags::VerticalCentre, ZColor(0xFFFFFFFFu),
                             ZBlendMode::AlphaBlend);
    // Only the heading gets a visible strength. The shadow call near the end of the test therefore
    // runs with strength 0.
    drawer.SetTextShadowStrength(0);

    const ZString paragraph = "The decay time sets how long the tail rings after the sound stops. Longer times "
                              "suit large halls; short ones keep a mix clear.";
    // Rectangles include their right and bottom edges, so this column is 150 - 8 + 1 = 143 pixels
    // wide, and the frame below lies one pixel outside it on each side.
    const ZRect justified{8, 38, 150, 140};
    drawer.Rectangle(ZRect{7, 37, 151, 141}, ZColor(0xFF3A4460u), ZBlendMode::Copy);
    drawer.AlignedTextOut(body, justified, paragraph, ZTextFlags::Justify, ZColor(0xFFE8ECF4u), ZBlendMode::AlphaBlend);

    // The next three calls share one rectangle, so the three alignments can be compared on a
    // single row.
    drawer.AlignedTextOut(body, ZRect{160, 38, 312, 55}, "Left", ZTextFlags::None, ZColor(0xFFFFD080u),
                          ZBlendMode::AlphaBlend);
    drawer.AlignedTextOut(body, ZRect{160, 38, 312, 55}, "Centre", ZTextFlags::Centre, ZColor(0xFF80FFC0u),
                          ZBlendMode::AlphaBlend);
    drawer.AlignedTextOut(body, ZRect{160, 38, 312, 55}, "Right", ZTextFlags::Right, ZColor(0xFF80C0FFu),
                          ZBlendMode::AlphaBlend);
    drawer.AlignedTextOut(bold, ZRect{160, 60, 312, 80}, "Synthetic bold", ZTextFlags::None, ZColor(0xFFFFFFFFu),
                          ZBlendMode::AlphaBlend);
    drawer.AlignedTextOut(italic, ZRect{160, 82, 312, 102}, "Synthetic italic", ZTextFlags::None, ZColor(0xFFFFFFFFu),
                          ZBlendMode::AlphaBlend);

    ZAlphaMask turned;
    body.RenderTextToMask("Pre-delay", turned, true);
    // The mask takes its size from the rendered text, so the target rectangle is derived from it;
    // the -1 is needed because the edges are inclusive.
    drawer.AlphaMaskByValue(ZRect{296, 110, 296 + turned.GetWidth() - 1, 110 + turned.GetHeight() - 1}, turned,
                            ZPoint{0, 0}, ZColor(0xFFFFC060u), ZBlendMode::AlphaBlend);

    ZAlphaMask disc;
    disc.SetSize(12, 12);
    disc.Fill(0);
    disc.FillDisc(6, 6, 5, 255);
    drawer.metrics = {5, 3, 2, 2};
    ZCaption withIcon("Freeze # tail", ZTextFlags::None);
    // Both captions are given the address of the same disc, so keep it alive and unchanged until
    // the second one is painted.
    withIcon.Edit().SetIconMask(&disc, 1);
    withIcon.Edit().contentAlignment = 0;
    drawer.FillRectangle(ZRect{160, 110, 290, 140}, ZColor(0xFF2A3348u), ZBlendMode::Copy);
    withIcon.Paint(drawer, ZRect{160, 110, 290, 140});

    ZCaption below("Width", ZTextFlags::Centre);
    below.Edit().SetIconMask(&disc, 1);
    below.Edit().iconPosition = ZIconPosition::Above;
    below.Edit().contentAlignment = 0;
    below.Paint(drawer, ZRect{160, 150, 290, 200});

    AlignedTextOutWithShadow(drawer, body, ZRect{8, 150, 150, 232}, "Line one\nLine two\nLine three",
                             ZTextFlags::Bottom, ZColor(0xFFB0B8C8u), ZBlendMode::AlphaBlend);
    // One comparison covers everything drawn above. The areas do not overlap, so the place of a
    // difference tells which text path changed.
    CompareTextWithGolden(target, "text_paths.png");
}
}  // namespace goldentext
