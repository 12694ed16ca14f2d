// The document builder: tags and their stacks, tag sets, paragraphs, blocks, rows, cells and list items, the
// attribute value forms, and markup that must fail with a clear message instead of running away.
#include "library/gui/text/rich/ZRichText.h"
#include "tests/gui/text/rich/ZRichTextTestSupport.h"
#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

using namespace richtexttest;

namespace richbuildertest
{
// The document comes back by value with its whole tree, so a test keeps it in a local variable for
// as long as it uses references from Para or pointers from ChildAs. Markup that throws in SetText
// throws out of here too, which is why the failure tests call SetText themselves.
ZRichText Parsed(const char* markup)
{
    ZRichText document;
    document.SetText(ZString(markup));
    return document;
}

// Returns the child as a paragraph by reference into the container. A child that is missing or of
// another type is recorded as a failure without ending the test, because EXPECT also works in a
// function that returns a value, where ASSERT would not compile.
ZRichTextParagraph& Para(ZRichTextContainer& container, size_t index)
{
    ZRichTextParagraph* p = ChildAs<ZRichTextParagraph>(container, index);
    EXPECT_NE(p, nullptr) << "child " << index << " is not a paragraph";
    static ZRichTextParagraph none;
    return p != nullptr ? *p : none;
}

// The runs that hold text, as (text, font index).
std::vector<std::pair<std::string, int32_t>> TextRuns(const ZRichTextParagraph& paragraph)
{
    // Runs with empty text are skipped, so indexes into the result can differ from indexes into
    // paragraph.runs. An image run holds one blank as its text and would therefore be listed here.
    std::vector<std::pair<std::string, int32_t>> out;
    for (const ZRichTextRun& run : paragraph.runs)
        if (!run.text.IsEmpty())
            out.emplace_back(run.text.ToUTF8String(), int32_t(run.fontIndex));
    return out;
}

TEST(ZRichTextValues, AttributeFormsReadAsTheMarkupWritesThem)
{
    // Reading stops at the first character that is not a digit: "-7px" gives -7, and "x3" has no
    // leading number and gives 0. Large input wraps at 32 bits: 4294967297 is 2^32 + 1 and reads
    // as 1.
    struct DecimalCase
    {
        const char* text;
        int32_t value;
    } decimals[] = {{"12", 12}, {"-7px", -7}, {"", 0}, {"x3", 0}, {"4294967297", 1}};
    for (const DecimalCase& c : decimals)
        EXPECT_EQ(richtext::ParseDecimal(ZString(c.text)), c.value) << c.text;

    // Markup writes alpha last while GetARGB has it first, so "ff0000ff" becomes 0xFFFF0000. Six
    // digits mean an opaque colour, and text without hex digits gives opaque black. "00ff0000" is
    // green with alpha 0, the form the builder later counts as no colour.
    struct ColorCase
    {
        const char* text;
        uint32_t argb;
    } colors[] = {{"ff0000ff", 0xFFFF0000u},
                  {"0000ff", 0xFF0000FFu},
                  {"00ff0000", 0x0000FF00u},
                  {"zz", 0xFF000000u},
                  {"80808080", 0x80808080u}};
    for (const ColorCase& c : colors)
        EXPECT_EQ(richtext::ParseHexColor(ZString(c.text)).GetARGB(), c.argb) << c.text;

    // The digits are hexadecimal, so "50" is 80. The result is the low byte and not a clamped
    // value: "-1" gives 255, where clamping would give 0.
    struct ByteCase
    {
        const char* text;
        uint8_t value;
    } bytes[] = {{"80", 128}, {"50", 80}, {"1ff", 255}, {"-1", 255}, {"", 0}};
    for (const ByteCase& c : bytes)
        EXPECT_EQ(richtext::ParseHexByte(ZString(c.text)), c.value) << c.text;

    // Kind 0 is a plain number, 1 a percentage and 2 a metric looked up by name without regard to
    // case. Whatever does not start as a number falls to kind 2, so "-5" is treated as an unknown
    // name with metric 0 and not as a negative size.
    struct SizeCase
    {
        const char* text;
        int32_t kind, value, metric;
    } sizes[] = {{"50%", 1, 50, 0},
                 {"120", 0, 120, 0},
                 {"", 0, 0, 0},
                 {"MaxStdIconSizeX", 2, 0, 18},
                 {"maxstdiconsizex", 2, 0, 18},
                 {"nonsense", 2, 0, 0},
                 {"-5", 2, 0, 0}};
    for (const SizeCase& c : sizes)
    {
        // A fresh spec for each case keeps values of the previous one from showing through. All
        // three fields are compared, so a field that the kind does not use must be 0.
        ZRichTextSizeSpec spec;
        ZRichTextSizeSpec::Parse(spec, ZString(c.text));
        EXPECT_EQ(spec.kind, c.kind) << c.text;
        EXPECT_EQ(spec.value, c.value) << c.text;
        EXPECT_EQ(spec.metricIndex, c.metric) << c.text;
    }
}

TEST(ZRichTextValues, ShadeAndContrastOfColours)
{
    using richtext::Contrast;
    using richtext::Shade;
    // Shade moves each channel by 16 and keeps alpha. White has no room upwards and goes down,
    // 0xFF to 0xEF, while black and dark grey go up, 0x40 to 0x50.
    EXPECT_EQ(Shade(ZColor(0x80FFFFFFu)).GetARGB(), 0x80EFEFEFu);
    EXPECT_EQ(Shade(ZColor(0xFF000000u)).GetARGB(), 0xFF101010u);
    EXPECT_EQ(Shade(ZColor(0xFF404040u)).GetARGB(), 0xFF505050u);
    // Contrast also keeps alpha. White and black swap, and a colour in between keeps its hue but
    // is scaled until its largest channel reaches 255: (100, 50, 0) times 2.55 gives (255, 127,
    // 0), with the half cut off.
    EXPECT_EQ(Contrast(ZColor(0xFFFFFFFFu)).GetARGB(), 0xFF000000u);
    EXPECT_EQ(Contrast(ZColor(0x40000000u)).GetARGB(), 0x40FFFFFFu);
    EXPECT_EQ(Contrast(ZColor(0xFF643200u)).GetARGB(), 0xFFFF7F00u);
}

TEST(ZRichTextBuilder, FontTagsStackWithoutCombiningAndIgnoreCase)
{
    // Each opening tag pushes one font index and each closing tag pops the top entry, whatever its
    // name. Italic inside bold is therefore plain italic, index 2, and not a mix of the two.
    ZRichText document = Parsed("a<b>b<I>c</b>d</i>e</B>f<L1>g</l1>");
    ASSERT_EQ(document.children.size(), 1u);
    using Runs = std::vector<std::pair<std::string, int32_t>>;
    // Closing b removes the italic entry: "d" is bold; the surplus closing B leaves the bottom entry.
    EXPECT_EQ(TextRuns(Para(document, 0)),
              (Runs{{"a", -1}, {"b", 1}, {"c", 2}, {"d", 1}, {"e", -1}, {"f", -1}, {"g", 4}}));
}

TEST(ZRichTextBuilder, ColoursAlphaAndContrastComeFromTheStackTops)
{
    ZRichText document =
        Parsed("<c color=\"00ff00\">g<cred>r</cred>g2</c>t<alpha value=\"128\">h</alpha><alpha>o</alpha><ci>i</ci>"
               "<c color=\"00ff0000\">z</c>");
    const ZRichTextParagraph& p = Para(document, 0);
    std::vector<const ZRichTextRun*> runs;
    for (const ZRichTextRun& run : p.runs)
        if (!run.text.IsEmpty())
            runs.push_back(&run);
    // The eight runs are g, r, g2, t, h, o, i and z in this order. The assertion must come before
    // the indexing below, which would otherwise read past the vector.
    ASSERT_EQ(runs.size(), 8u);
    EXPECT_EQ(runs[0]->explicitColor.GetARGB(), 0xFF00FF00u);
    // A palette colour such as cred sets colorIndex and leaves the explicit colour at alpha 0, so
    // the green of the surrounding c span does not leak into this run.
    EXPECT_EQ(runs[1]->colorIndex, 2);
    EXPECT_EQ(runs[1]->explicitColor.GetAlpha(), 0);
    EXPECT_EQ(runs[2]->explicitColor.GetARGB(), 0xFF00FF00u) << "back in the c span's colour after cred";
    EXPECT_EQ(runs[3]->colorIndex, -1);
    EXPECT_EQ(runs[3]->explicitColor.GetAlpha(), 0);
    EXPECT_EQ(runs[4]->alpha, 128);
    EXPECT_EQ(runs[5]->alpha, 255) << "alpha without value pushes 255";
    EXPECT_TRUE(runs[6]->contrast);
    EXPECT_FALSE(runs[3]->contrast);
    EXPECT_EQ(runs[7]->explicitColor.GetAlpha(), 0) << "an explicit colour with alpha 0 counts as none";
}

TEST(ZRichTextBuilder, ParagraphsAlignmentAndBlanks)
{
    // Leading blanks vanish at a paragraph's start and stay inside; an empty p is an empty paragraph.
    ZRichText document = Parsed("  lead  in<p/>next<center>mid</center>after<spacer/>x<p><spacer/>y</p>");
    // The six children are "lead  in", the empty p, "next", "mid", "after  x" and "y". Closing
    // center ends its paragraph, so "after" starts a new one.
    ASSERT_EQ(document.children.size(), 6u);
    EXPECT_EQ(TextRuns(Para(document, 0))[0].first, "lead  in") << "blanks inside a paragraph stay as written";
    EXPECT_TRUE(TextRuns(Para(document, 1)).empty());
    EXPECT_EQ(TextRuns(Para(document, 2))[0].first, "next");
    EXPECT_EQ(HorizontalAlignment(Para(document, 3).flags), ZTextFlags::Centre);
    EXPECT_EQ(HorizontalAlignment(Para(document, 4).flags), ZTextFlags::Centre) << "later paragraphs stay centred";
    EXPECT_EQ(TextRuns(Para(document, 4))[0].first, "after  x") << "a self-closing spacer adds two blanks";
    EXPECT_EQ(TextRuns(Para(document, 5))[0].first, "y") << "a spacer at a paragraph's start adds nothing";

    // The document default applies to paragraphs without the attribute, and an explicit
    // singleline="0" overrides it for that paragraph alone.
    ZRichText single;
    single.SetDefaultSingleLine(true);
    single.SetText("one<p singleline=\"0\">two</p>");
    EXPECT_TRUE(HasAnyFlag(Para(single, 0).flags, ZTextFlags::SingleLine));
    EXPECT_FALSE(HasAnyFlag(Para(single, 1).flags, ZTextFlags::SingleLine));
    EXPECT_FALSE(Para(single, 0).IsMultiLine());
}

TEST(ZRichTextBuilder, BlanksAndLineFeedsInsideAParagraphStayAsWritten)
{
    // Blanks and line feeds are dropped only until the paragraph has its first text. The blanks
    // after the b tag follow "three" in the same paragraph, so they stay although they begin a new
    // run.
    ZRichText document = Parsed("\n  one  two\nthree<b>   four</b>  \t five");
    const auto runs = TextRuns(Para(document, 0));
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].first, "one  two\nthree");
    EXPECT_EQ(runs[1].first, "   four");
    EXPECT_EQ(runs[2].first, "  \t five");
}

TEST(ZRichTextBuilder, HeadersAddEmptyLinesOnlyInsideAText)
{
    ZRichText atStart = Parsed("<header1>Title</header1>body");
    // Title, then two breaks: an empty paragraph and the body's.
    ASSERT_EQ(atStart.children.size(), 3u);
    // Font index 4 is the same one that the l1 tag selects; header2 below uses 5.
    EXPECT_EQ(TextRuns(Para(atStart, 0)), (std::vector<std::pair<std::string, int32_t>>{{"Title", 4}}));
    EXPECT_TRUE(TextRuns(Para(atStart, 1)).empty());
    EXPECT_EQ(TextRuns(Para(atStart, 2))[0].second, -1);

    ZRichText inside = Parsed("text<header2>Title</header2>body");
    // With text in front, the header also gets an empty paragraph before it: text, empty, Title,
    // empty, body.
    ASSERT_EQ(inside.children.size(), 5u);
    EXPECT_TRUE(TextRuns(Para(inside, 1)).empty());
    EXPECT_EQ(TextRuns(Para(inside, 2))[0].second, 5);
    EXPECT_TRUE(TextRuns(Para(inside, 3)).empty());
}

TEST(ZRichTextBuilder, BlocksAndTheParagraphAroundThem)
{
    ZRichText document =
        Parsed("above<rectangle width=\"20\" height=\"8\"/>still<hline/>below<indicator value=\"0.5\"/>");
    // Blocks are children of their own beside the paragraphs. The rectangle leaves paragraph 0
    // open, so "still" joins "above" and the rectangle stands behind both as child 1, whereas the
    // rule closes the paragraph.
    ASSERT_EQ(document.children.size(), 5u);
    EXPECT_EQ(TextRuns(Para(document, 0))[0].first, "abovestill") << "text after a rectangle continues the paragraph";
    ZRichTextRectangle* rectangle = ChildAs<ZRichTextRectangle>(document, 1);
    ASSERT_NE(rectangle, nullptr);
    // No colours, rule width or indicator border are given in the markup, so these checks pin the
    // defaults: a red rectangle without a border, a rule 100 percent wide at alpha 200, and a
    // black indicator border.
    EXPECT_EQ(rectangle->color.GetARGB(), 0xFFFF0000u);
    EXPECT_EQ(rectangle->borderColor.GetAlpha(), 0);
    EXPECT_EQ(rectangle->widthSpec.value, 20);
    ZRichTextHLine* line = ChildAs<ZRichTextHLine>(document, 2);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->widthSpec.kind, ZRichTextSizeSpec::kPercent);
    EXPECT_EQ(line->widthSpec.value, 100);
    EXPECT_EQ(line->alpha, 200);
    EXPECT_EQ(TextRuns(Para(document, 3))[0].first, "below") << "after a rule text starts a new paragraph";
    ZRichTextIndicator* indicator = ChildAs<ZRichTextIndicator>(document, 4);
    ASSERT_NE(indicator, nullptr);
    EXPECT_DOUBLE_EQ(indicator->value, 0.5);
    EXPECT_EQ(indicator->borderColor.GetARGB(), 0xFF000000u);
}

TEST(ZRichTextBuilder, ImagesAreObjectRunsWithTheirAttributes)
{
    ZRichText document =
        Parsed("x<img icon=\"bullet2\" valign=\"top\"/>y<img icon=\"nosuchicon\"/><img bitmap=\"question\"/>"
               "<img id=\"logo\"/><img number=\"42\" align=\"bogus\"/>");
    const ZRichTextParagraph& p = Para(document, 0);
    std::vector<const ZRichTextImage*> images;
    for (const ZRichTextRun& run : p.runs)
        if (run.object)
        {
            // An image takes the place of one blank in the run's text.
            EXPECT_EQ(run.text.ToUTF8String(), " ");
            images.push_back(dynamic_cast<const ZRichTextImage*>(run.object.get()));
        }
    ASSERT_EQ(images.size(), 5u);
    EXPECT_EQ(images[0]->kind, ZRichTextImage::kStdIcon);
    EXPECT_EQ(images[0]->identifier, uint32_t(ZRichTextImage::StdIconIndex(ZString("bullet2"))));
    EXPECT_EQ(images[0]->valign, 0);
    EXPECT_EQ(images[1]->identifier, 0u) << "an unknown icon name is icon 0 (\"left\")";
    EXPECT_EQ(images[2]->kind, ZRichTextImage::kStdBitmap);
    EXPECT_EQ(images[2]->identifier, 3u);
    EXPECT_EQ(images[3]->kind, ZRichTextImage::kById);
    // The id is packed with its first character in the lowest byte: 'l' 0x6C, 'o' 0x6F, 'g' 0x67,
    // 'o' 0x6F read from the low end upwards.
    EXPECT_EQ(images[3]->identifier, 0x6F676F6Cu);
    EXPECT_EQ(images[4]->identifier, 42u);
    // An unknown align value falls back to 1 and raises no error.
    EXPECT_EQ(images[4]->align, 1);
}

TEST(ZRichTextBuilder, TagSetsReplayForwardAndUndoInReverse)
{
    ZRichText document;
    document.SetText(ZRichText::GetHelpTagSets() +
                     ZString("<name>Decay</name>text <reference>Size</reference> more<SHORTCUT>Ctrl</shortcut>tail"
                             "<tagset name=\"Twice\"><b></tagset><tagset name=\"twice\"><i></tagset>"
                             "<twice>both</twice>end"));
    // Names that differ only in case do not replace each other, so "Twice" and "twice" both count
    // beside the ten sets of the help text.
    EXPECT_EQ(document.GetTagSets().size(), 12u);
    ASSERT_GE(document.children.size(), 2u);
    const ZRichTextParagraph& first = Para(document, 0);
    std::vector<const ZRichTextRun*> runs;
    for (const ZRichTextRun& run : first.runs)
        if (!run.text.IsEmpty())
            runs.push_back(&run);
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(runs[0]->fontIndex, ZFontSlot::Large1);  // name: l1 and cred
    EXPECT_EQ(runs[0]->colorIndex, 2);
    EXPECT_EQ(runs[1]->fontIndex, ZFontSlot::Control);
    EXPECT_EQ(runs[1]->colorIndex, -1);
    EXPECT_EQ(runs[2]->fontIndex, ZFontSlot::Italic);  // reference: cred and i
    EXPECT_EQ(runs[2]->colorIndex, 2);
    // shortcut opens a paragraph in green; its closing removes the green and ends the paragraph.
    const ZRichTextParagraph& shortcut = Para(document, 1);
    EXPECT_EQ(TextRuns(shortcut)[0].first, "Ctrl");
    EXPECT_EQ(shortcut.runs[0].colorIndex, 3);
    const ZRichTextParagraph& tail = Para(document, 2);
    std::vector<std::pair<std::string, int32_t>> fonts = TextRuns(tail);
    ASSERT_EQ(fonts.size(), 3u);
    // The opening tag pushes bold and then italic, so italic is on top. The closing tag has to pop
    // both entries, or "end" would still be bold instead of -1.
    EXPECT_EQ(fonts[1], (std::pair<std::string, int32_t>{"both", 2})) << "both sets of the same name, in order";
    EXPECT_EQ(fonts[2].second, -1);
    EXPECT_EQ(tail.runs.back().colorIndex, -1);
}

TEST(ZRichTextBuilder, RowsCellsAndListItems)
{
    ZRichText document = Parsed("<td></td><tr padding=\"3\" cellspaces=\"4\">dropped<td width=\"40%\">a</td>"
                                "<td autosize=\"1\" valign=\"bottom\" fill=\"ff0000\">b</td></tr>after"
                                "<li size=\"1\">one</li><li>two</li><li size=\"7\">three</li>");
    // The row, the paragraph "after" and one row for each of the three list items.
    ASSERT_EQ(document.children.size(), 5u);
    ZRichTextRow* row = ChildAs<ZRichTextRow>(document, 0);
    ASSERT_NE(row, nullptr) << "td outside a row creates nothing; text between tr and td is dropped";
    EXPECT_EQ(row->padding, 3);
    EXPECT_EQ(row->cellSpacing, 4);
    ASSERT_EQ(row->cells.size(), 2u);
    EXPECT_EQ(row->cells[0]->widthSpec.value, 40);
    EXPECT_EQ(row->cells[1]->autosize, 1);
    EXPECT_EQ(row->cells[1]->valign, 2);
    EXPECT_EQ(row->cells[1]->fillColor.GetARGB(), 0xFFFF0000u);
    EXPECT_EQ(TextRuns(Para(*row->cells[0], 0))[0].first, "a");
    EXPECT_EQ(TextRuns(Para(document, 1))[0].first, "after");

    // The loop relies on the three bullet icons having consecutive indexes: items 0, 1 and 2 are
    // expected at bullet1 plus 0, 1 and 2.
    const int32_t bullet1 = ZRichTextImage::StdIconIndex(ZString("bullet1"));
    for (int32_t i = 0; i < 3; ++i)
    {
        ZRichTextRow* item = ChildAs<ZRichTextRow>(document, size_t(2 + i));
        ASSERT_NE(item, nullptr);
        // A list item is built as a row of two cells, the bullet in the first and the item's
        // content in the second.
        ASSERT_EQ(item->cells.size(), 2u);
        EXPECT_EQ(item->cells[0]->autosize, 1);
        EXPECT_EQ(item->cells[0]->valign, 1);
        ZRichTextImage* bullet = ChildAs<ZRichTextImage>(*item->cells[0], 0);
        ASSERT_NE(bullet, nullptr);
        EXPECT_EQ(bullet->kind, ZRichTextImage::kStdIcon);
        // size 1 gives bullet1, no size bullet2, any other size bullet3.
        EXPECT_EQ(bullet->identifier, uint32_t(bullet1 + i));
        EXPECT_EQ(item->cells[1]->children.size(), 1u);
    }
}

TEST(ZRichTextBuilder, MalformedMarkupFailsClearly)
{
    struct Case
    {
        const char* markup;
        const char* message;  // empty: parses
    } cases[] = {
        {"</li>", "Index out of range."},
        {"text <b", ""},  // filled in below: the XML reader's own message
        {"<tagset name=\"a\"><a><b></tagset><a>x</a>", nullptr},
        {"</tr></td></tr><tr><tr><td></tr></tr>", nullptr},
        {"<p></p></p></b></i></c></alpha></ci>", nullptr},
    };
    // A null message means the markup must parse, even with surplus closing tags or a tag set that
    // uses itself. An empty message means it must throw with the XML reader's text in the message,
    // and other text must match exactly.
    for (const Case& c : cases)
    {
        ZRichText document;
        const testsupport::Thrown thrown = testsupport::Catch([&] { document.SetText(ZString(c.markup)); });
        if (c.message == nullptr)
        {
            EXPECT_FALSE(thrown.thrown) << c.markup << ": " << thrown.message;
            continue;
        }
        EXPECT_TRUE(thrown.thrown) << c.markup;
        if (c.message[0] != 0)
        {
            EXPECT_EQ(thrown.message, c.message) << c.markup;
        }
        else
        {
            EXPECT_NE(thrown.message.find("Invalid file contents."), std::string::npos) << thrown.message;
        }
    }

    // Aliases that double at every level would replay billions of tags: the budget stops them.
    std::string doubling = "<tagset name=\"t0\"><b></b></tagset>";
    // Each set calls the one before it twice, so t39 fully expanded would reach t0 2^39 times.
    for (int i = 1; i < 40; ++i)
        doubling += "<tagset name=\"t" + std::to_string(i) + "\"><t" + std::to_string(i - 1) + "/><t" +
                    std::to_string(i - 1) + "/></tagset>";
    doubling += "<t39/>";
    ZRichText blowUp;
    // The depth limit alone already bounds this: t39 stops expanding eight levels down.
    EXPECT_EQ(testsupport::MessageOf([&] { blowUp.SetText(ZString(doubling.c_str())); }), "<nothing thrown>");
    std::string wide = "<tagset name=\"w\">";
    // Here breadth beats the depth limit: one w replays 600 tags, and the next level already asks
    // for 600 * 600 = 360000, which is over the budget of 200000.
    for (int i = 0; i < 600; ++i)
        wide += "<w/>";
    wide += "</tagset><w/>";
    ZRichText wideBlowUp;
    EXPECT_EQ(testsupport::MessageOf([&] { wideBlowUp.SetText(ZString(wide.c_str())); }),
              "The rich text's tag sets expand to more than 200000 tags.");

    std::string deep;
    // The rows and cells are never closed, so every tr lands inside the previous cell and the
    // ninth level exceeds the limit.
    for (int i = 0; i < 40; ++i)
        deep += "<tr><td>";
    ZRichText nested;
    EXPECT_EQ(testsupport::MessageOf([&] { nested.SetText(ZString(deep.c_str())); }),
              "The rich text nests tables or lists more than 8 deep.");
    // SetText does not roll back on an exception. The one child is the outermost row, which holds
    // the nested ones.
    EXPECT_EQ(nested.children.size(), 1u) << "what was built before the error stays";
}
}  // namespace richbuildertest
