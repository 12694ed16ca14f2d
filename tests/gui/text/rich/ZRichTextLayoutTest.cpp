// Laying out and painting rich text on the pinned Roboto: paragraphs, containers, rows and cells, rules,
// rectangles, indicators and images, with the sizes the markup asks for; the caption seam; and a bounded
// mutation run over a help page that must never crash or run away.
#include "library/gui/text/ZCaption.h"
#include "library/gui/text/rich/ZRichText.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/text/rich/ZRichTextTestSupport.h"
#include "tests/support/ZFuzzRounds.h"
#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

using namespace richtexttest;
using texttest::BitmapWords;
using texttest::InkBounds;

namespace richlayouttest
{
using ZRichTextLayoutTest = RichTextTest;

// The columns of row y whose pixel differs from the paper.
std::vector<int32_t> InkColumns(const ZBitmap& bitmap, int32_t y)
{
    std::vector<int32_t> columns;
    for (int32_t x = 0; x < bitmap.GetWidth(); ++x)
        if (bitmap.GetPixels()[size_t(y) * bitmap.GetWidth() + x] != kPaper)
            columns.push_back(x);
    return columns;
}

TEST_F(ZRichTextLayoutTest, ParagraphsTakeTheirLinesHeights)
{
    ZRichText document;
    document.SetText("<p/>small<s>x</s><p><l1>large</l1></p>");
    ZRichTextPaintContext context = Context(document);
    ASSERT_EQ(document.children.size(), 3u);
    // An empty paragraph is one line of its first run's font; a paragraph is as tall as its largest line.
    EXPECT_EQ(document.children[0]->Layout(context, 300, 1000), LineHeight(0));
    ZRichText singleEmpty;
    singleEmpty.SetDefaultSingleLine(true);
    singleEmpty.SetText("<p><s></s></p>");
    ZRichTextPaintContext singleContext = Context(singleEmpty);
    EXPECT_EQ(singleEmpty.Layout(singleContext, 300, 1000), LineHeight(0)) << "one line of its first run's font";
    EXPECT_EQ(document.children[1]->GetNaturalHeight(context), LineHeight(0));
    EXPECT_EQ(document.children[2]->GetNaturalHeight(context), LineHeight(4));
    const int32_t total = document.Layout(context, 300, 1000);
    EXPECT_EQ(total, 2 * LineHeight(0) + LineHeight(4));
    // A container taller than offered reports the offered height; the children keep their own.
    EXPECT_EQ(document.Layout(context, 300, 20), 20);
    EXPECT_EQ(document.children[0]->height, LineHeight(0));

    // Wrapping: a narrow width needs more lines, the widest word is the minimum width.
    ZRichText words;
    words.SetText("Decay sets the length of the reverb tail in seconds");
    ZRichTextPaintContext c2 = Context(words);
    int32_t needed = 0;
    const int32_t oneLine = words.Measure(c2, ZRichTextElement::kUnlimited, needed);
    EXPECT_EQ(oneLine, LineHeight(0));
    EXPECT_EQ(needed, fonts_[0].GetTextWidth("Decay sets the length of the reverb tail in seconds"));
    EXPECT_EQ(words.GetMinWidth(c2), fonts_[0].GetTextWidth("seconds"));
    EXPECT_GT(words.Measure(c2, 80, needed), 2 * LineHeight(0));
    EXPECT_LE(needed, 80);
    EXPECT_TRUE(words.IsMultiLine());

    // Runs do not change where lines break: every word in a run of its own wraps like the plain text.
    ZRichText runs;
    runs.SetText("<cd>Decay</cd> <cd>sets</cd> the <cd>length</cd><cd> of </cd>the reverb<cd> tail</cd> in seconds");
    ZRichTextPaintContext c3 = Context(runs);
    for (int32_t width : {40, 80, 120, 1000})
    {
        int32_t plainWidest = 0, richWidest = 0;
        const int32_t plainHeight = words.Measure(c2, width, plainWidest);
        EXPECT_EQ(runs.Measure(c3, width, richWidest), plainHeight) << width;
        EXPECT_EQ(richWidest, plainWidest) << width;
    }
    ZBitmap plainPicture(200, 120), richPicture(200, 120);
    for (auto [document, picture] : {std::pair{&words, &plainPicture}, std::pair{&runs, &richPicture}})
    {
        picture->Fill(ZColor(kPaper));
        RichDrawer drawer(*picture);
        drawer.fonts = drawer_.fonts;
        drawer.colors = drawer_.colors;
        ZRichTextPaintContext context{document, &drawer, ZFontSlot::Control, drawer_.colors[0]};
        document->Layout(context, 90, 120);
        document->Paint(context, ZRect{0, 0, 89, 119}, false);
    }
    EXPECT_EQ(BitmapWords(plainPicture), BitmapWords(richPicture));
}

TEST_F(ZRichTextLayoutTest, RowsShareTheirWidth)
{
    ZRichText document;
    document.SetText("<tr cellspaces=\"4\"><td padding=\"0\" fill=\"ff0000\">a</td><td padding=\"0\" fill=\"00ff00\">"
                     "b</td><td padding=\"0\" fill=\"0000ff\">c</td></tr>");
    ZRichTextRow* row = ChildAs<ZRichTextRow>(document, 0);
    ASSERT_NE(row, nullptr);
    LayOutAndPaint(document, ZRect{0, 0, 99, 49});
    // 33, 33 and 34 percent of 92 pixels: 30, 30 and 31, painted at x = 0, 34 and 68.
    EXPECT_EQ(row->cells[0]->widthSpec.value, 33);
    EXPECT_EQ(row->cells[2]->widthSpec.value, 34);
    EXPECT_EQ(row->cells[0]->width, 30);
    EXPECT_EQ(row->cells[1]->width, 30);
    EXPECT_EQ(row->cells[2]->width, 31);
    const std::vector<int32_t> ink = InkColumns(target_, 1);
    ASSERT_FALSE(ink.empty());
    EXPECT_EQ(ink.front(), 0);
    EXPECT_EQ(ink.back(), 98);
    EXPECT_EQ(std::count(ink.begin(), ink.end(), 30) + std::count(ink.begin(), ink.end(), 33), 0) << "spacing 30..33";
    EXPECT_NE(std::find(ink.begin(), ink.end(), 34), ink.end());
    EXPECT_NE(std::find(ink.begin(), ink.end(), 68), ink.end());

    // A full-width percent cell leaves 0 percent to the cell without a width, which asks for nothing.
    ZRichText full;
    full.SetText("<tr><td width=\"100%\">wide</td><td>none</td></tr>");
    ZRichTextRow* fullRow = ChildAs<ZRichTextRow>(full, 0);
    ZRichTextPaintContext context = Context(full);
    fullRow->Layout(context, 200, 100);
    EXPECT_EQ(fullRow->cells[1]->widthSpec.value, 0);
    EXPECT_EQ(fullRow->cells[1]->width, 0);

    // An autosized cell with padding 2 is 8 pixels wider than its content (padding counted twice).
    ZRichText autosized;
    autosized.SetText("<tr><td autosize=\"1\">Decay</td><td>rest</td></tr>");
    ZRichTextRow* autoRow = ChildAs<ZRichTextRow>(autosized, 0);
    ZRichTextPaintContext c3 = Context(autosized);
    autoRow->Layout(c3, 300, 100);
    EXPECT_EQ(autoRow->cells[0]->width, fonts_[0].GetTextWidth("Decay") + 8);
    EXPECT_EQ(autoRow->cells[1]->width, 300 - autoRow->cells[0]->width);

    // Fixed cells wider than the row leave negative room to the percent cell.
    ZRichText crowded;
    crowded.SetText("<tr><td width=\"250\">a</td><td>b</td></tr>");
    ZRichTextRow* crowdedRow = ChildAs<ZRichTextRow>(crowded, 0);
    ZRichTextPaintContext c4 = Context(crowded);
    crowdedRow->Layout(c4, 200, 100);
    EXPECT_LT(crowdedRow->cells[1]->width, 0);
}

TEST_F(ZRichTextLayoutTest, RowHeightsOnlyGrowAndCellsAlign)
{
    struct Case
    {
        const char* markup;
        int32_t height;
    } cases[] = {
        {"<tr height=\"30\"><td padding=\"0\"><rectangle height=\"50\"/></td></tr>", 50},
        {"<tr height=\"30\"><td padding=\"0\"><rectangle height=\"20\"/></td></tr>", 30},
        {"<tr height=\"50%\"><td padding=\"0\"><rectangle height=\"20\"/></td></tr>", 100},
    };
    for (const Case& c : cases)
    {
        ZRichText document;
        document.SetText(ZString(c.markup));
        ZRichTextPaintContext context = Context(document);
        EXPECT_EQ(document.children[0]->Layout(context, 100, 200), c.height) << c.markup;
    }
    // A percent height measures like no height; a pixel height measures as itself.
    ZRichText percent;
    percent.SetText("<tr height=\"50%\"><td padding=\"0\">x</td></tr><tr height=\"30\"><td>x</td></tr>");
    ZRichTextPaintContext context = Context(percent);
    int32_t needed = 0;
    EXPECT_EQ(percent.children[0]->Measure(context, 100, needed), LineHeight(0));
    EXPECT_EQ(percent.children[1]->Measure(context, 100, needed), 30);

    // valign in a row taller than its content: the rectangle sits at the bottom.
    ZRichText bottom;
    bottom.SetText("<tr height=\"40\"><td padding=\"0\" valign=\"bottom\"><rectangle width=\"10\" height=\"10\"/>"
                   "</td></tr>");
    LayOutAndPaint(bottom, ZRect{0, 0, 99, 99});
    EXPECT_EQ(InkBounds(target_, kPaper), (ZRect{0, 30, 9, 39}));
}

TEST_F(ZRichTextLayoutTest, RulesRectanglesAndIndicatorsTakeTheirPlaces)
{
    // A rule 50 percent wide in 201 pixels is 100 wide at the left; centred in size + 2 vspace pixels.
    ZRichText rule;
    rule.SetText("<hline width=\"50%\" size=\"2\" vspace=\"4\" hspace=\"0\" alpha=\"255\"/>");
    ZRichTextPaintContext context = Context(rule);
    EXPECT_EQ(rule.Layout(context, 201, 100), 10);
    rule.Paint(context, ZRect{0, 0, 200, 9}, false);
    EXPECT_EQ(InkBounds(target_, kPaper), (ZRect{0, 4, 99, 5}));
    EXPECT_EQ(target_.GetPixels()[4 * 400], drawer_.colors[1].GetARGB());

    // Alpha 0 draws nothing but keeps the height.
    target_.Fill(ZColor(kPaper));
    ZRichText invisible;
    invisible.SetText("<hline alpha=\"0\"/>");
    LayOutAndPaint(invisible, ZRect{0, 0, 199, 99});
    EXPECT_EQ(invisible.children[0]->height, 1 + 2 * 6) << "size 1 and vspace 6 by default";
    EXPECT_TRUE(InkBounds(target_, kPaper).IsEmpty());

    // A rectangle defaults to opaque red without a border; a centred one of 20 x 8.
    target_.Fill(ZColor(kPaper));
    ZRichText rectangle;
    rectangle.SetText("<rectangle width=\"20\" height=\"8\" align=\"center\"/>");
    LayOutAndPaint(rectangle, ZRect{0, 0, 99, 49});
    EXPECT_EQ(InkBounds(target_, kPaper), (ZRect{40, 0, 59, 7}));
    EXPECT_EQ(target_.GetPixels()[2 * 400 + 45], 0xFFFF0000u);

    // A bipolar indicator grows from the middle toward the value.
    target_.Fill(ZColor(kPaper));
    ZRichText indicator;
    indicator.SetText("<indicator width=\"101\" height=\"10\" min=\"-1\" max=\"1\" value=\"0.5\" color=\"00ff00\" "
                      "bordercolor=\"00000000\"/>");
    LayOutAndPaint(indicator, ZRect{0, 0, 199, 49});
    EXPECT_EQ(InkBounds(target_, kPaper), (ZRect{50, 1, 75, 8}));

    // Minimum equal to maximum and a non-finite value still paint something defined.
    for (const char* degenerate : {"<indicator width=\"50\" height=\"6\" min=\"1\" max=\"1\" value=\"1\"/>",
                                   "<indicator width=\"50\" height=\"6\" value=\"1e308\" max=\"1e-308\"/>"})
    {
        ZRichText document;
        document.SetText(ZString(degenerate));
        LayOutAndPaint(document, ZRect{0, 0, 199, 49});
    }
}

TEST_F(ZRichTextLayoutTest, ImagesAndBullets)
{
    // A list item: the autosized bullet cell holds the 4x4 "bullet2" icon, centred, in the text colour.
    ZRichText list;
    list.SetText("<li>item</li>");
    LayOutAndPaint(list, ZRect{0, 0, 199, 99});
    ZRichTextRow* row = ChildAs<ZRichTextRow>(list, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->cells[0]->width, 4 + 2 * 2 + 2 * 2);
    const ZRect lineBox{0, 0, 199, LineHeight(0) + 3};
    int32_t bulletPixels = 0;
    for (int32_t y = 0; y <= lineBox.bottom; ++y)
        for (int32_t x = 0; x < row->cells[0]->width; ++x)
            bulletPixels += target_.GetPixels()[size_t(y) * 400 + x] == drawer_.colors[0].GetARGB();
    EXPECT_EQ(bulletPixels, 16);

    // Picture sizes: a standard bitmap its own size, an unknown icon name icon 0, an id image nothing.
    ZRichText images;
    images.SetText("<img bitmap=\"yes\"/><img icon=\"nosuch\"/><img id=\"logo\"/>");
    ZRichTextPaintContext context = Context(images);
    ZRichTextParagraph* p = ChildAs<ZRichTextParagraph>(images, 0);
    ASSERT_NE(p, nullptr);
    std::vector<ZRichTextSize> sizes;
    for (ZRichTextRun& run : p->runs)
        if (run.object)
            sizes.push_back(dynamic_cast<ZRichTextSizedElement&>(*run.object).GetNaturalSize(context));
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes[0].width, 12);
    EXPECT_EQ(sizes[1].width, 10);
    EXPECT_EQ(sizes[2].width, 0);

    // The image seam: a source that knows "logo" gives it its size and paints it.
    struct LogoSource : ZRichTextImageSource
    {
        const ZBitmap* FindImage(uint32_t identifier) override
        {
            return identifier == ZRichTextImage::PackIdentifier(ZString("logo")) ? &bitmap : nullptr;
        }
        ZBitmap bitmap{7, 5};
    } source;
    source.bitmap.Fill(ZColor(0xFF0000FFu));
    images.SetImageSource(&source);
    ASSERT_GE(p->runs.size(), 3u);
    ASSERT_NE(p->runs[2].object, nullptr);
    EXPECT_EQ(dynamic_cast<ZRichTextSizedElement&>(*p->runs[2].object).GetNaturalSize(context).width, 7);
    target_.Fill(ZColor(kPaper));
    LayOutAndPaint(images, ZRect{0, 0, 199, 99});
    const std::vector<uint32_t> painted = BitmapWords(target_);
    EXPECT_EQ(std::count(painted.begin(), painted.end(), 0xFF0000FFu), 7 * 5);

    EXPECT_EQ(ZRichTextImage::UnpackIdentifier(ZRichTextImage::PackIdentifier(ZString("logo"))).ToUTF8String(), "logo");
    EXPECT_EQ(ZRichTextImage::UnpackIdentifier(ZRichTextImage::PackIdentifier(ZString("ab"))).ToUTF8String(), "ab");

    // Without a source of its own a document asks the default one.
    images.SetImageSource(nullptr);
    EXPECT_EQ(images.FindImage(ZRichTextImage::PackIdentifier(ZString("logo"))), nullptr);
    ZRichText::SetDefaultImageSource(&source);
    EXPECT_EQ(images.FindImage(ZRichTextImage::PackIdentifier(ZString("logo"))), &source.bitmap);
    ZRichText::SetDefaultImageSource(nullptr);
}

TEST_F(ZRichTextLayoutTest, RunColoursFollowTheStyle)
{
    // An explicit colour takes the brightness of the run's standard colour; alpha multiplies; alpha 0 is none.
    ZRichText document;
    document.SetText("<c color=\"00ff00\">a</c><cred><c color=\"00ff00\">b</c></cred><alpha value=\"128\">c</alpha>"
                     "<cblue><c color=\"0000ff00\">d</c></cblue>");
    ZRichTextParagraph* p = ChildAs<ZRichTextParagraph>(document, 0);
    ASSERT_NE(p, nullptr);
    ZRichTextPaintContext context = Context(document);
    ZRichTextRunCursor cursor(context, *p);
    std::vector<uint32_t> colors;
    while (!cursor.AtEnd())
    {
        char16_t code = 0;
        cursor.NextChar(code);
        colors.push_back(cursor.GetColor().GetARGB());
    }
    ASSERT_EQ(colors.size(), 4u);
    EXPECT_EQ(colors[0], 0xFF00E8E8u & 0xFF00FF00u) << "green at the text colour's brightness (232)";
    EXPECT_EQ(colors[1], 0xFF00E800u) << "c sets colour index 0 whatever it stands in";
    EXPECT_EQ(colors[2], 0x80E8E8E8u);
    EXPECT_EQ(colors[3], drawer_.colors[0].GetARGB()) << "an explicit colour with alpha 0 is plain text colour";

    // Seeking to a line start gives that run's style (a position at a run's end stays in it until read on).
    cursor.SetPosition(2);
    EXPECT_FALSE(cursor.AtEnd());
    char16_t code = 0;
    cursor.NextChar(code);
    EXPECT_EQ(code, u'c');
    EXPECT_EQ(cursor.GetColor().GetARGB(), 0x80E8E8E8u);
}

TEST_F(ZRichTextLayoutTest, InvertAndContrastColours)
{
    // An inverted paragraph: background colour 0, text in its contrast (dark) colour.
    ZRichText inverted;
    inverted.SetText("<p invert=\"1\">MMMM</p>");
    LayOutAndPaint(inverted, ZRect{0, 0, 99, 29});
    bool dark = false;
    for (int32_t x = 0; x < 40; ++x)
        dark = dark || (target_.GetPixels()[size_t(LineHeight(0) / 2) * 400 + x] & 0xFF) < 0x40;
    EXPECT_TRUE(dark);
    EXPECT_EQ(target_.GetPixels()[0], drawer_.colors[0].GetARGB()) << "the top row is the base colour";

    // On a highlighted background: colour 0 inverted behind, the text in its own light colour.
    target_.Fill(ZColor(kPaper));
    ZRichTextPaintContext context = Context(inverted);
    inverted.Paint(context, ZRect{0, 0, 99, 29}, true);
    EXPECT_EQ(target_.GetPixels()[0], richtext::InvertRGB(drawer_.colors[0]).GetARGB());
    bool light = false;
    for (int32_t x = 0; x < 40; ++x)
        light = light || (target_.GetPixels()[size_t(LineHeight(0) / 2) * 400 + x] & 0xFF) > 0xC0;
    EXPECT_TRUE(light);
}

TEST_F(ZRichTextLayoutTest, CaptionsUseTheEngine)
{
    ZXMLNode node("caption");
    node.SetAttribute("stml", ZVariant(ZString("<b>Help</b> text")));
    ZCaption caption;
    caption.LoadFromXML(node);
    ASSERT_NE(caption.Data().GetRichText(), nullptr);
    int32_t widest = 0;
    EXPECT_EQ(caption.Data().GetHeightForWidth(caption, drawer_, 300, widest), LineHeight(0));
    EXPECT_EQ(widest, fonts_[1].GetTextWidth("Help") + fonts_[0].GetTextWidth(" text"));
    ZCaption copy = caption;
    EXPECT_GE(copy.Data().GetHeightForWidth(copy, drawer_, 30, widest), 2 * LineHeight(0)) << "wraps when narrow";
    ZXMLNode bad("caption");
    bad.SetAttribute("stml", ZVariant(ZString("<bad")));
    ZCaption failing;
    EXPECT_NE(testsupport::MessageOf([&] { failing.LoadFromXML(bad); }).find("Invalid file contents."),
              std::string::npos);
}

// A help page with every construct, mutated by bounded random edits: each text parses or fails with a
// ZException, and whatever parsed lays out and paints.
TEST_F(ZRichTextLayoutTest, MutatedMarkupNeverCrashes)
{
    const std::string page =
        "<name>Reverb</name><p>The <control>Decay</control> knob sets the <value>length</value>.</p>"
        "<header1>Use</header1><li size=\"1\">Drag <reference>Size</reference></li><li>Click</li>"
        "<tr padding=\"2\" border=\"1\"><td width=\"30%\" fill=\"203040\">a</td><td autosize=\"1\">b<img "
        "icon=\"bullet3\"/></td></tr><hline size=\"2\"/><rectangle width=\"10\" height=\"4\"/>"
        "<indicator width=\"40\" height=\"6\" value=\"0.3\" middle=\"0.5\"/><c color=\"ff8000\">c</c>"
        "<alpha value=\"80\">a</alpha><ci>i</ci><center>mid</center><tagset name=\"x\"><b><x></tagset><x>r</x>";
    const char* const pieces[] = {"<",
                                  ">",
                                  "/",
                                  "\"",
                                  "=",
                                  "<tr>",
                                  "<td>",
                                  "</td>",
                                  "</tr>",
                                  "<li>",
                                  "</li>",
                                  "<tagset name=\"y\"><y><y>",
                                  "</tagset>",
                                  "<y/>",
                                  "&amp;",
                                  "&#10;",
                                  "width=\"999%\"",
                                  "padding=\"32767\"",
                                  "size=\"-9\"",
                                  "<img/>",
                                  "<p>",
                                  "<hline/>"};
    fuzzrounds::SplitMix64 random{0x51C0FFEEull};
    const int64_t rounds = fuzzrounds::Rounds(300);
    int64_t parsed = 0;
    for (int64_t round = 0; round < rounds; ++round)
    {
        std::string text = ZRichText::GetHelpTagSets().ToUTF8String() + page;
        const int edits = 1 + int(random.Next() % 6);
        for (int e = 0; e < edits; ++e)
        {
            const size_t at = size_t(random.Next() % (text.size() + 1));
            switch (random.Next() % 3)
            {
            case 0:
                text.erase(at, size_t(random.Next() % 8));
                break;
            case 1:
                text.insert(at, pieces[random.Next() % (sizeof(pieces) / sizeof(pieces[0]))]);
                break;
            default:
                if (at < text.size())
                    text[at] = char(32 + random.Next() % 95);
                break;
            }
        }
        ZRichText document;
        const testsupport::Thrown thrown = testsupport::Catch([&] { document.SetText(ZString(text.c_str())); });
        parsed += thrown.thrown ? 0 : 1;
        if (thrown.thrown)
        {
            EXPECT_FALSE(thrown.message.empty()) << text;
        }
        // Even a document that failed half-way lays out and paints what it holds.
        LayOutAndPaint(document, ZRect{0, 0, 399, 299});
        ZRichTextPaintContext context = Context(document);
        int32_t needed = 0;
        document.Measure(context, 150, needed);
        document.GetMinWidth(context);
        ZRichText copy(document);
        EXPECT_EQ(copy.children.size(), document.children.size());
    }
    EXPECT_GT(parsed, 0);
}
}  // namespace richlayouttest
