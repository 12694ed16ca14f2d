/*
 * Feeds literal XML through the tokenizer, the event parser and the tree builder, then compares
 * the resulting tokens, events, trees or error messages. Tree tests parse into a ZXMLNode and
 * compare the string from Dump, so one line of text checks names, attributes, values and nesting
 * together. Round-trip tests go from Save back to Parse and require equal dumps, while stream
 * tests call LoadXMLText, which starts at the current stream position and also takes compressed
 * data. Failure tests run the load inside Catch and check the message, and in several of them that
 * the target node kept its contents.
 */
#include "library/io/xml/ZXMLParser.h"
#include "library/core/text/ZTextCodec.h"
#include "library/io/streams/ZZlibStream.h"
#include "library/io/xml/ZXMLEntityTable.h"
#include "tests/io/xml/ZXMLTextTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using iotest::Catch;
using testsupport::ToStd;
using xmltext::Dump;
using xmltext::Parse;
using xmltext::Save;

namespace
{
// Ends with a line break, so whatever is appended starts on the line after the declaration.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// Parses into a fresh node, so no contents carry over from one case to the next. An exception from
// Parse passes through to the caller, which has to catch it.
std::string Loaded(const std::string& bytes)
{
    ZXMLNode root;
    Parse(root, bytes);
    return Dump(root);
}

// ---- Tokenizer ----

TEST(ZXMLTokenizer, TokensWordsAndPunctuation)
{
    // NextPunctuation and NextToken both skip leading blanks. The first yields 0 and leaves a word
    // in place, so a caller can probe for punctuation and then still read the word. The second
    // returns either a whole word or one punctuation character as a string.
    ZXMLTokenizer tokenizer(ZString("  <name attr=\"v\"/> word"));
    EXPECT_EQ(tokenizer.NextPunctuation(), u'<');
    EXPECT_EQ(tokenizer.NextPunctuation(), 0);  // a word follows: nothing consumed
    EXPECT_EQ(ToStd(tokenizer.NextToken()), "name");
    EXPECT_EQ(ToStd(tokenizer.NextToken()), "attr");
    EXPECT_EQ(ToStd(tokenizer.NextToken()), "=");
    EXPECT_EQ(tokenizer.NextPunctuation(), u'"');
    // The opening quote was taken by the call before. ReadUntil also consumes the closing quote
    // but leaves it out of the result, which is why the next token is the slash.
    EXPECT_EQ(ToStd(tokenizer.ReadUntil(u'"', false)), "v");
    EXPECT_EQ(ToStd(tokenizer.NextToken()), "/");
    EXPECT_EQ(ToStd(tokenizer.NextToken()), ">");
    EXPECT_EQ(ToStd(tokenizer.NextToken()), "word");
    // Reading the last word does not yet report the end. IsEnd turns true only after a further
    // read has come back empty, so a loop over tokens has to cope with one empty token.
    EXPECT_FALSE(tokenizer.IsEnd());
    EXPECT_EQ(ToStd(tokenizer.NextToken()), "");
    EXPECT_TRUE(tokenizer.IsEnd());
    EXPECT_EQ(tokenizer.NextPunctuation(), 0);
}

// ReadText shrinks each run of blanks to one space but does not trim: "  one \t two  <" gives "
// one two " with a space at both ends. A missing delimiter is no error here, unlike in ReadUntil;
// the rest of the input is returned.
TEST(ZXMLTokenizer, ReadTextNormalisesWhitespace)
{
    struct Case
    {
        const char* input;
        const char* text;
        bool end;
    };
    const Case cases[] = {
        {"abc<", "abc", false},
        {"  one \t two  <", " one two ", false},
        {"<", "", false},
        {"   <", " ", false},
        {"tail without delimiter", "tail without delimiter", true},
        {"", "", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.input);
        ZXMLTokenizer tokenizer{ZString(c.input)};
        EXPECT_EQ(ToStd(tokenizer.ReadText(u'<')), c.text);
        // The end flag tells the two ways of stopping apart: false when the delimiter was met,
        // even with no text before it, and true when the input ran out.
        EXPECT_EQ(tokenizer.IsEnd(), c.end);
    }
}

TEST(ZXMLTokenizer, ReadUntilAndReadUntilTextAcrossLines)
{
    ZMemoryStream stream;
    // One stream shows both treatments of line breaks. ReadUntil drops the break and keeps the two
    // blanks after it, giving "first  second". ReadUntilText trims the ends and turns runs and
    // breaks into single spaces, so " a  b\nc" becomes "a b c". The lone "--" before x must not be
    // taken for the start of the "-->" delimiter.
    xmltext::Fill(stream, "first\r\n  second\" a  b\nc]]>rest -- x\n-->");
    ZXMLTokenizer tokenizer(stream, *ZTextCodec::GetByName("utf-8"));
    EXPECT_EQ(ToStd(tokenizer.ReadUntil(u'"', false)), "first  second");
    EXPECT_EQ(ToStd(tokenizer.ReadUntilText("]]>")), "a b c");
    EXPECT_EQ(ToStd(tokenizer.NextToken()), "rest");
    EXPECT_EQ(ToStd(tokenizer.ReadUntilText("-->")), "-- x");
    EXPECT_EQ(ToStd(tokenizer.NextToken()), "");
    EXPECT_TRUE(tokenizer.IsEnd());
    // With nothing left to read, ReadUntil returns empty text. It throws only when it has started
    // on some text and finds no delimiter, as the next cases show.
    EXPECT_EQ(ToStd(tokenizer.ReadUntil(u'>', false)), "");

    // Each failing call gets its own tokenizer, because a second read on one that is already at
    // its end would return empty text instead of throwing.
    ZXMLTokenizer open{ZString("never closed")};
    const auto thrown = Catch([&] { open.ReadUntil(u'"', false); });
    EXPECT_EQ(thrown.message, "Invalid file contents. No ending delimiter found.");
    EXPECT_EQ(thrown.code, 256);
    ZXMLTokenizer open2{ZString("never closed")};
    EXPECT_EQ(Catch([&] { open2.ReadUntilText("-->"); }).message, "Invalid file contents. No ending delimiter found.");
    ZXMLTokenizer open3{ZString("never closed")};
    EXPECT_EQ(Catch([&] { open3.ReadUntil(u'>', true); }).message, "Invalid file contents. No ending delimiter found.");
}

// ---- Parser and tree builder ----

TEST(ZXMLParser, DocumentsBuildTrees)
{
    struct Case
    {
        const char* input;
        const char* tree;
    };
    // Trees are written as name[attribute=value](text){children}. Text split by a child or CDATA
    // is joined with one space, so "one<b/>two" gives "one two". Entities are decoded once, so
    // "&amp;lt;" ends as "&lt;". Numeric references are decoded in attributes but stay as written
    // in element text. Closing names match without regard to case, yet attributes k and K stay
    // separate.
    const Case cases[] = {
        {"<a x='1'/>", "a[x='1']"},
        {"<a x=1/>", "a[x=1]"},
        {"<a>one<b/>two</a>", "a(one two){b}"},
        {"<a>&AMP;</a>", "a(&)"},
        {"<a>&#13;</a>", "a(&#13;)"},
        {"<a>&amp;lt;</a>", "a(&lt;)"},
        {"<a>  lots   of\n\n  space\t</a>", "a(lots of space)"},
        {"<a x=\"  kept  spaces \"/>", "a[x=  kept  spaces ]"},
        {"<a x=\"one\ntwo\"/>", "a[x=onetwo]"},
        {"<a x=\"&quot;q&quot;&#10;n&lt;\"/>", "a[x=\"q\"\nn<]"},
        {"<a><![CDATA[ x < y && z ]]></a>", "a(x < y && z)"},
        {"<a>t<![CDATA[c]]>u</a>", "a(t c u)"},
        {"<!-- first --><a><!-- inside <b/> --></a>", "a"},
        {"<!DOCTYPE a SYSTEM \"a.dtd\"><a/>", "a"},
        {"<?xml version=\"1.0\"?>\n<?style href=\"x\"?><a/>", "a"},
        {"<A></a>", "A"},
        {"<a/>  trailing <junk never read", "a"},
        {"<r><a k=\"1\" K=\"2\"/><b>v</b></r>", "r{a[k=1][K=2];b(v)}"},
        {"<a\nx\n=\n\"1\"\n/\n>", "a[x=1]"},
        {"<a x=\"1\" y=\"2\" ?>", "a[x=1][y=2]"},
        {"\xef\xbb\xbf<a>\xc3\xa9\xe2\x82\xac</a>", "a(\xc3\xa9\xe2\x82\xac)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.input);
        // The comparison runs inside Catch so that an unexpected exception is reported with its
        // message and input, and the remaining cases still run.
        const auto thrown = Catch([&] { EXPECT_EQ(Loaded(c.input), c.tree); });
        EXPECT_FALSE(thrown.thrown) << thrown.message;
    }
}

TEST(ZXMLParser, BadDocumentsThrow)
{
    struct Case
    {
        std::string input;
        const char* message;
        int32_t code;
    };
    const std::string invalid = "Invalid file contents. ";
    // These messages share the prefix above and the code 256. The quoted character is a blank both
    // when the input runs out, as in "<", and when a word stands where punctuation is needed, as
    // in "<a/x>".
    const std::vector<Case> cases = {
        {"<a x>", "Invalid character found where attribute was expected. '>'", 256},
        {"<a x y=1/>", "Invalid character found where attribute was expected. ' '", 256},
        {"<a x=\"1\"", "Invalid character found where attribute was expected. ' '", 256},
        {"<a></b>", "Invalid closing element name.", 256},
        {"</a>", "Invalid closing element name.", 256},
        {"</a x>", "Invalid closing element syntax. 'a'", 256},
        {"<a/x>", "Invalid element finishing sequence. ' '", 256},
        {"<a //>", "Invalid element finishing sequence. '/'", 256},
        {"<a =1>", "Special character found where attribute was expected. '='", 256},
        {"<a ? x>", "Invalid special element sequence. ' '", 256},
        {"<", "No element name found. ' '", 256},
        {"<a><!-- never ends", "No ending delimiter found.", 256},
        {"<a x=\"never ends", "No ending delimiter found.", 256},
        {"<a><![CDATA[ never ends", "No ending delimiter found.", 256},
        {"<a><!DOCTYPE never ends", "No ending delimiter found.", 256},
        {"<a><b>", "The data ends before element 'b' is closed.", 256},
        {"<a>text", "The data ends before element 'a' is closed.", 256},
        {"<a><b></b>", "The data ends before element 'a' is closed.", 256},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.input);
        ZXMLNode root;
        const auto thrown = Catch([&] { Parse(root, c.input); });
        EXPECT_EQ(thrown.message, invalid + c.message);
        EXPECT_EQ(thrown.code, c.code);
    }

    // These errors carry no prefix and code 0. Blank input is told apart from input that has a
    // declaration or comment but no element. Stray text is quoted in the message, but the run of
    // 40 letters is cut short there.
    const std::vector<Case> general = {
        {"", "Error parsing a XML file.", 0},
        {"  \n\t\n", "Error parsing a XML file.", 0},
        {"text<a/>", "Text outside of any element. 'text'", 0},
        {std::string(40, 'x') + "<a/>", "Text outside of any element. 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'", 0},
        {"<?xml version=\"1.0\"?>", "The XML does not contain any elements.", 0},
        {"<!-- only a comment -->", "The XML does not contain any elements.", 0},
        {"<?xml version=\"1.0\" encoding=\"bogus\"?><a/>", "No codec found for encoding bogus.", 0},
    };
    for (const Case& c : general)
    {
        SCOPED_TRACE(c.input);
        ZXMLNode root("named");
        const auto thrown = Catch([&] { Parse(root, c.input); });
        EXPECT_EQ(thrown.message, c.message);
        EXPECT_EQ(thrown.code, c.code);
    }
}

TEST(ZXMLParser, NestingDepthIsBounded)
{
    // Taking the limit from the builder keeps the test in step if the constant changes.
    const int limit = ZXMLTreeBuilder::kMaxDepth;
    auto nested = [](int depth)
    {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<n>";
        for (int i = 0; i < depth; ++i)
            text += "</n>";
        return text;
    };
    ZXMLNode root;
    Parse(root, nested(limit));
    // The outermost element becomes the root itself and is not counted among its sub items, so a
    // document at the limit yields one less than the limit.
    EXPECT_EQ(root.CountSubItemsRecursive("n"), limit - 1);
    const auto thrown = Catch([&] { Parse(root, nested(limit + 1)); });
    EXPECT_EQ(thrown.message, "Invalid file contents. Elements are nested too deeply.");
    EXPECT_EQ(thrown.code, 256);
}

TEST(ZXMLParser, FailedLoadLeavesTheRootAsItWas)
{
    // The inputs fail at different stages: at the end of the data, at a closing tag, before any
    // element, and inside a start tag. In three of them an element has already been opened, so a
    // builder that wrote straight into the root would leave traces.
    for (const char* bad : {"<x><y>", "<x></z>", "", "<x a>"})
    {
        SCOPED_TRACE(bad);
        ZXMLNode full;
        Parse(full, "<doc k=\"v\">value<c1/><c2 a=\"b\"/></doc>");
        // Flags are set after the load so that the value checked later does not depend on what
        // loading does to them. Dump does not show flags, so they need a check of their own.
        full.SetFlags(2);
        const std::string before = Dump(full);
        EXPECT_TRUE(Catch([&] { Parse(full, bad); }).thrown);
        EXPECT_EQ(Dump(full), before);
        EXPECT_EQ(full.GetFlags(), 2);

        // A node with only a name covers the case where there are no contents to put back.
        ZXMLNode bare("keep");
        bare.SetFlags(1);
        EXPECT_TRUE(Catch([&] { Parse(bare, bad); }).thrown);
        EXPECT_EQ(Dump(bare), "keep");
        EXPECT_EQ(bare.GetFlags(), 1);
    }
}

TEST(ZXMLParser, LoadReplacesContentsAndStaysInsideASubElement)
{
    ZXMLNode outer("outer");
    ZXMLNode& slot = outer.AppendChild("slot");
    slot.AppendChild("old");
    // The loaded element takes over the name, attributes and children of the target, so "slot"
    // becomes "new" and "old" disappears, while the node keeps its place under outer.
    Parse(slot, "<new a=\"1\"><c/></new>");
    EXPECT_EQ(Dump(outer), "outer{new[a=1]{c}}");
    EXPECT_EQ(slot.GetParent(), &outer);
    // The parsed elements are moved in, not copied: they name the slot as parent.
    EXPECT_EQ(slot.GetFirstChild()->GetParent(), &slot);

    ZXMLNode root("old");
    // An attribute on the old root must be gone after the load, since loading replaces and does
    // not merge.
    root.SetAttribute(ZXMLKey("z"), ZVariant(int32_t(1)));
    Parse(root, "<fresh/>");
    EXPECT_EQ(Dump(root), "fresh");
}

TEST(ZXMLParser, WrittenTreesReadBack)
{
    ZXMLNode root("settings");
    root.SetAttribute(ZXMLKey("spaces"), ZVariant(ZString("  a  b  ")));
    // Line breaks in attributes survive the round trip, but "\r\n" comes back as "\n", as the
    // expected string below shows.
    root.SetAttribute(ZXMLKey("lines"), ZVariant(ZString("one\ntwo\r\nthree")));
    root.SetAttribute(ZXMLKey("number"), ZVariant(int32_t(17)));
    root.SetAttribute(ZXMLKey("real"), ZVariant(0.25));
    root.SetAttribute(ZXMLKey("unicode"), ZVariant(ZString(u"\u00e9\u4e2d\U0001F600")));
    ZXMLNode& preset = root.AppendChild("Preset");
    // Element text is less exact than attribute text: the outer blanks go and the three inner
    // spaces become one, whereas the line break and the blank after it remain.
    preset.GetValue().SetText("  value   with\n runs  ");
    const uint8_t bytes[] = {0xff, 0, 0x10, 0x20};
    preset.AppendChild("data").SetValueBytes(bytes, 4, false);
    const ZVariant& binary = preset.GetLastChild()->GetValue();
    preset.AppendChild("markup").GetValue().SetText("<b>&amp;</b> 'x' \"y\"");
    std::string longText;
    for (int i = 0; i < 60; ++i)
        longText += "word" + std::to_string(i) + " ";
    // The last blank is removed because outer blanks of element text do not survive loading, and
    // the comparison would then fail.
    longText.pop_back();
    root.AppendChild("long").GetValue().SetText(ZString(longText.c_str()));
    // Builds a chain of 50 elements, each inside the one before, by moving the pointer to the
    // newest child.
    ZXMLNode* deep = &root;
    for (int i = 0; i < 50; ++i)
        deep = &deep->AppendChild("d");

    // The string stops at the first "d{" so the 50 nested levels need not be spelled out. The
    // comparison therefore covers only this prefix, and the count of "d" elements checks the rest.
    const std::string expected = "settings[spaces=  a  b  ][lines=one\ntwo\nthree][number=17][real=0.25][unicode=" +
                                 ToStd(ZString(u"\u00e9\u4e2d\U0001F600")) + "]{Preset(value with\n runs){data(" +
                                 ToStd(binary.ToString()) + ");markup(<b>&amp;</b> 'x' \"y\")};long(" + longText +
                                 ");d{";
    for (const bool compress : {false, true})
    {
        for (const bool compact : {false, true})
        {
            // Labels a failure with 0 to 3: compressed and not compact gives 1 * 2 + 0 = 2.
            SCOPED_TRACE(compress * 2 + compact);
            ZMemoryStream stream;
            SaveXMLText(root, stream, compress, compact);
            // Loading begins at the current position, which is behind the written data after
            // saving, so the stream has to be rewound first.
            stream.Seek(0, ZStream::kSeekStart);
            ZXMLNode copy;
            // LoadXMLText is not told whether the data is compressed and has to find out from the
            // stream itself.
            LoadXMLText(copy, stream);
            EXPECT_EQ(Dump(copy).substr(0, expected.size()), expected);
            EXPECT_EQ(copy.CountSubItemsRecursive("d"), 50);
            // This is the "data" node, which was set from bytes. The file does not bring that type
            // back, so the value returns as text with the same string form.
            EXPECT_TRUE(copy.GetFirstChild()->GetFirstChild()->GetValue().IsText());
            // What was read once reads back unchanged: the text form is stable.
            ZXMLNode again;
            Parse(again, Save(copy, false, compact));
            EXPECT_EQ(Dump(again), Dump(copy));
        }
    }
}

TEST(ZXMLParser, LoadXMLTextFromTheCurrentPosition)
{
    ZMemoryStream stream;
    const std::string prefix = "HEADER";
    xmltext::Fill(stream, prefix + kDeclaration + "<a>x</a>");
    // Skips the six bytes of the prefix. Read from the start, they would count as text outside of
    // any element.
    stream.Seek(int64_t(prefix.size()), ZStream::kSeekStart);
    ZXMLNode root;
    LoadXMLText(root, stream);
    EXPECT_EQ(Dump(root), "a(x)");

    // Compressed text with a damaged document reports the document's own error.
    ZMemoryStream packed;
    {
        // The inner scope ends the compressing stream before the packed data is read. Finish comes
        // first because compressed output can be held back until the stream is completed, and a
        // shortened stream would give a different error from the one expected.
        ZZlibStream zlib;
        zlib.Attach(&packed, true, 100);
        const std::string bad = kDeclaration + "<a><b></a>";
        zlib.Write(bad.data(), int64_t(bad.size()));
        zlib.Finish();
        zlib.Terminate();
    }
    packed.Seek(0, ZStream::kSeekStart);
    EXPECT_EQ(Catch([&] { LoadXMLText(root, packed); }).message,
              "Invalid file contents. Invalid closing element name.");
    // The root still holds the tree from the first load, so this also shows that a failed
    // compressed load changes nothing.
    EXPECT_EQ(Dump(root), "a(x)");

    // A compressed document cut short never loads.
    ZXMLNode big("big");
    for (int i = 0; i < 2000; ++i)
        big.AppendChild("item").SetAttribute(ZXMLKey("i"), ZVariant(int32_t(i)));
    const std::string whole = Save(big, true, true);
    ZMemoryStream cut;
    // Keeping only the first half of the bytes loses the end of the compressed data. The load must
    // throw and not hand over the items unpacked so far.
    xmltext::Fill(cut, whole.substr(0, whole.size() / 2));
    EXPECT_TRUE(Catch([&] { LoadXMLText(root, cut); }).thrown);
    EXPECT_EQ(Dump(root), "a(x)");
}

TEST(ZXMLParser, DeclaredEncodingsDecodeTheFollowingLines)
{
    struct Case
    {
        const char* encoding;
        std::string bytes;
        std::u16string text;
    };
    // Byte 0xe9 alone is an accented e in windows-1252 but incomplete in UTF-8, so the result
    // depends on the declared codec being used. The two spellings of utf-8 show that the name is
    // looked up without regard to case.
    const Case cases[] = {
        {"utf-8", "\xc3\xa9\xe2\x82\xac", u"\u00e9\u20ac"}, {"UTF-8", "\xc3\xa9", u"\u00e9"},
        {"windows-1252", "\x80\xe9", u"\u20ac\u00e9"},      {"KOI8-R", "\xc1\xc2", u"\u0430\u0431"},
        {"ISO-8859-2", "\xa1\xb1", u"\u0104\u0105"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.encoding);
        ZXMLNode root;
        // The declaration has a line of its own, so the codec can be switched before the encoded
        // bytes are decoded. The same bytes go into an attribute and into the element text, since
        // the two are read differently.
        Parse(root, std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding + "\"?>\n<a v=\"" + c.bytes + "\">" +
                        c.bytes + "</a>\n");
        EXPECT_EQ(root.GetValue().ToString().ToU16String(), c.text);
        EXPECT_EQ(root.GetAttributeText(ZXMLKey("v"), "").ToU16String(), c.text);
    }
}

// A document of the kind other tools write: declaration, DOCTYPE, comments, CDATA, entities and
// character references, multi-line tags, attributes over several lines.
const char kForeignDocument[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<!DOCTYPE presets SYSTEM "presets.dtd">
<!-- Exported presets
     second comment line -->
<presets version="2" author="A &amp; B &lt;ab@example.com&gt;">
  <preset name="Hall &quot;Large&quot;" id="7">
    <param id="decay" value="2.5"/>
    <param
        id="mix"
        value="0.35" />
    <note><![CDATA[Uses <b>bold</b> & raw "quotes"]]></note>
    <text>Line one
      line two &#233; &#x41; &apos;quoted&apos;</text>
    <empty></empty>
  </preset>
  <!-- trailing comment -->
</presets>
)";

TEST(ZXMLParser, ReadsDocumentsOfOtherTools)
{
    ZXMLNode root;
    Parse(root, kForeignDocument);
    // The indented line break inside the text element becomes one space, and its numeric
    // references stay as written while "&apos;" is decoded. CDATA keeps its markup as plain text,
    // and the indentation between elements adds no value to their parents.
    EXPECT_EQ(Dump(root), "presets[version=2][author=A & B <ab@example.com>]{preset[name=Hall \"Large\"][id=7]{"
                          "param[id=decay][value=2.5];param[id=mix][value=0.35];"
                          "note(Uses <b>bold</b> & raw \"quotes\");"
                          "text(Line one line two &#233; &#x41; 'quoted');empty}}");

    // And a document that xmllint itself formatted from our output.
    ZXMLNode ours("r");
    ZXMLNode& item = ours.AppendChild("item");
    item.SetAttribute(ZXMLKey("a"), ZVariant(ZString("x < y & \"z\"")));
    item.GetValue().SetText(u"caf\u00e9 & more");
    ours.AppendChild("empty");
    iotest::TemporaryFolder folder;
    const std::string in = folder.File("in.xml"), out = folder.File("out.xml");
    xmltext::WriteFile(in, Save(ours, false, true));
    // An assertion that ends the test is used because without the tool's output there is nothing
    // to read back.
    ASSERT_TRUE(testsupport::Succeeded(testsupport::RunTool({"xmllint", "--format", "--output", out, in})));
    ZXMLNode back;
    // The formatter puts line breaks and indentation between elements, and these must not turn
    // into text of the root.
    Parse(back, xmltext::ReadFile(out));
    EXPECT_EQ(Dump(back), Dump(ours));
}

TEST(ZXMLParser, LongDocumentsSpanManyReaderBuffers)
{
    ZXMLNode root("root");
    for (int i = 0; i < 3000; ++i)
    {
        ZXMLNode& child = root.AppendChild("entry");
        child.SetAttribute(ZXMLKey("index"), ZVariant(int32_t(i)));
        // Text lengths run from 0 to 96 and repeat, so element boundaries fall at shifting offsets
        // in the data. Entry 100 gets three letters, 100 % 97, all "w", since 100 % 26 is 22.
        // Entries 0 and 97 have empty text.
        child.GetValue().SetText(ZString(std::string(i % 97, char('a' + i % 26)).c_str()));
    }
    for (const bool compact : {false, true})
    {
        ZXMLNode copy;
        Parse(copy, Save(root, false, compact));
        EXPECT_EQ(Dump(copy), Dump(root));
    }
}

// A handler of its own, as the rich-text reader has: the parse ends when it says so.
class EventRecorder : public ZXMLHandler
{
public:
    // Returning true ends the parse. That happens on the closing event of "stop" and not on the
    // opening one, so both events are recorded first.
    bool OnElement(const ZString& name, ZAttributeList& attributes, bool closing) override
    {
        events += (closing ? "/" : "") + ToStd(name) + "#" + std::to_string(attributes.GetCount()) + " ";
        return closing && name == ZString("stop");
    }
    bool OnText(ZString text) override
    {
        // The quotes make leading and trailing blanks visible in the recorded string.
        events += "'" + ToStd(text) + "' ";
        return false;
    }
    std::string events;
};

TEST(ZXMLParser, HandlersSeeEveryEventAndMayEndTheParse)
{
    ZXMLTokenizer tokenizer(ZString("lead <b x=\"1\" y=\"2\">bold &amp; <i/></b><stop/><never/>"));
    EventRecorder recorder;
    EXPECT_TRUE(ZXMLParser::Parse(recorder, tokenizer));
    // A self-closing element produces an opening and a closing event, and closing events carry no
    // attributes: b has two when opened and none when closed. Text keeps its trailing blank here,
    // and the leading text that the tree builder rejects is passed on as an event. Nothing of
    // "never" arrives, because the handler ended the parse.
    EXPECT_EQ(recorder.events, "'lead ' b#2 'bold & ' i#0 /i#0 /b#0 stop#0 /stop#0 ");

    ZXMLTokenizer none(ZString("   "));
    EventRecorder idle;
    // The result is false for blank input, which produces no events.
    EXPECT_FALSE(ZXMLParser::Parse(idle, none));
}

// Seeded random damage to valid documents: every load either succeeds or throws a ZException, and
// what loads writes and reads back unchanged.
TEST(ZXMLParser, DamagedDocumentsOnlyThrowZException)
{
    ZXMLNode sample("doc");
    sample.SetAttribute(ZXMLKey("v"), ZVariant(ZString("1 & <2>")));
    for (int i = 0; i < 6; ++i)
    {
        ZXMLNode& c = sample.AppendChild(i % 2 ? "odd" : "even");
        c.SetAttribute(ZXMLKey("i"), ZVariant(int32_t(i)));
        c.GetValue().SetText("text \"quoted\" 'apos' & more");
        c.AppendChild("leaf").AppendChild("deeper");
    }
    // The seeds are indented, compact, handwritten and compressed documents, so damage reaches the
    // decompression path as well as the plain text path. With 1500 rounds each seed is used 375
    // times.
    const std::vector<std::string> seeds = {Save(sample, false, false), Save(sample, false, true), kForeignDocument,
                                            Save(sample, true, true)};
    const char inserts[] = "<>/=!?\"'&;[]-\n\r \t\x00\xc3\xff";

    // A fixed start value makes a given build repeat the same damage in each run, so a failure can
    // be reproduced.
    uint32_t state = 12345;
    auto next = [&](uint32_t bound)
    {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped. The bound must not be zero, because it is used as a divisor.
        return (state >> 8) % bound;
    };
    int loaded = 0;
    for (int round = 0; round < 1500; ++round)
    {
        std::string bytes = seeds[round % seeds.size()];
        const int edits = 1 + int(next(4));
        // Erasing or cutting can leave nothing, and picking a position in an empty string would
        // call next with a bound of zero.
        for (int e = 0; e < edits && !bytes.empty(); ++e)
        {
            const size_t at = next(uint32_t(bytes.size()));
            switch (next(5))
            {
            case 0:
                // The list holds a zero byte before its last two entries, so its length comes from
                // sizeof, less one for the terminator. Measuring it as a C string would stop at
                // the zero byte.
                bytes[at] = inserts[next(sizeof(inserts) - 1)];
                break;
            case 1:
                bytes.insert(at, 1, inserts[next(sizeof(inserts) - 1)]);
                break;
            case 2:
                // Removes one to eight bytes; near the end, erase takes just what is left.
                bytes.erase(at, 1 + next(8));
                break;
            case 3:
                bytes.resize(at);
                break;
            default:
                // Copies up to 15 bytes from a random place to another, which can repeat part of a
                // tag. The piece is a separate string, so the insertion does not disturb its
                // source.
                bytes.insert(at, bytes.substr(next(uint32_t(bytes.size())), next(16)));
                break;
            }
        }
        ZXMLNode root;
        try
        {
            ZMemoryStream stream;
            xmltext::Fill(stream, bytes);
            LoadXMLText(root, stream);
            // Counted right after the load, before the tree is written and read again.
            ++loaded;
            const std::string written = Save(root, false, false);
            ZXMLNode again;
            Parse(again, written);
            // The damaged bytes are printed on a mismatch, since they cannot be read off the seed
            // alone.
            ASSERT_EQ(Dump(again), Dump(root)) << bytes;
        }
        catch (const ZException&)
        {
        }
    }
    // Guards against an empty success: if each damaged document were rejected, the write and read
    // comparison would never have run.
    EXPECT_GT(loaded, 0);
}
}
