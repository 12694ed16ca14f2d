// Reading XML text from its bytes: encodings, lossless UTF-8, the one name rule shared with ZBX and the
// writers, and agreement with the event parser that the rich-text reader drives.
#include "library/io/xml/ZXMLTextReader.h"

#include "library/core/text/ZTextCodec.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLLimits.h"
#include "tests/io/xml/ZXMLTextTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using iotest::Catch;
using xmltext::Dump;

namespace
{
// The character that keeps a byte outside any well-formed UTF-8 sequence.
std::u16string Raw(uint8_t byte)
{
    const char32_t c = 0x10FE00 + byte - 0x10000;
    return {char16_t(0xD800 + (c >> 10)), char16_t(0xDC00 + (c & 0x3FF))};
}

std::u16string Text(const ZString& text) { return text.ToU16String(); }

void Load(ZXMLNode& root, const std::string& bytes)
{
    ZMemoryStream source;
    source.AttachMemory(const_cast<char*>(bytes.data()), int64_t(bytes.size()));
    ZXMLDocument::Load(root, source);
}

std::string Saved(const ZXMLNode& root, bool compress, uint8_t disableZBX)
{
    ZXMLDocument::SetDisableZBX(disableZBX);
    ZMemoryStream out;
    const auto thrown = Catch([&] { ZXMLDocument::Save(root, out, compress); });
    ZXMLDocument::SetDisableZBX(0);
    if (thrown.thrown)
        return "<thrown> " + thrown.message;
    return xmltext::Contents(out);
}

// Saved in every form and loaded back: the same dump each time.
void ExpectRoundTrips(const ZXMLNode& root)
{
    for (const bool compress : {false, true})
    {
        for (const uint8_t disable : {uint8_t(0), uint8_t(1)})
        {
            SCOPED_TRACE(int(compress) * 2 + disable);
            ZXMLNode again;
            Load(again, Saved(root, compress, disable));
            EXPECT_EQ(Dump(again), Dump(root));
        }
    }
}

std::string UTF16(const std::u16string& text, bool bigEndian)
{
    std::string bytes;
    for (const char16_t unit : text)
    {
        const char low = char(unit & 0xFF);
        const char high = char(unit >> 8);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}
}  // namespace

// ---- UTF-8 ----

TEST(ZXMLTextReader, ABrokenSequenceKeepsItsByteAndTheMarkupAfterIt)
{
    // A Latin-1 file without a declaration: the byte E9 is no UTF-8, and the quotation mark after it
    // still ends the value.
    ZXMLNode root;
    Load(root, "<r a=\"\xE9\">x\xE9</r>");
    EXPECT_EQ(Text(root.GetAttributeText("a", "")), Raw(0xE9));
    EXPECT_EQ(Text(root.GetValue().ToString()), u"x" + Raw(0xE9));
    ExpectRoundTrips(root);
    // The byte is written back as itself.
    EXPECT_NE(Saved(root, false, 1).find("a=\"\xE9\">"), std::string::npos);

    struct Case
    {
        const char* what;
        std::string value;
        std::u16string text;
    };
    const Case cases[] = {
        {"lead byte F5", "\xF5\x80\x80\x80", Raw(0xF5) + Raw(0x80) + Raw(0x80) + Raw(0x80)},
        {"lead byte F7", "\xF7\xBF\xBF\xBF", Raw(0xF7) + Raw(0xBF) + Raw(0xBF) + Raw(0xBF)},
        {"above U+10FFFF", "\xF4\x90\x80\x80", Raw(0xF4) + Raw(0x90) + Raw(0x80) + Raw(0x80)},
        {"cut before '<'", "\xE2\x82", Raw(0xE2) + Raw(0x82)},
        {"valid four bytes", "\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ZXMLNode element;
        Load(element, "<r v=\"" + c.value + "\">" + c.value + "</r>");
        EXPECT_EQ(Text(element.GetAttributeText("v", "")), c.text);
        EXPECT_EQ(Text(element.GetValue().ToString()), c.text);
        ExpectRoundTrips(element);
        // In a name such characters are refused, never written empty.
        ZXMLNode named;
        const auto thrown = Catch([&] { Load(named, "<a" + c.value + "/>"); });
        EXPECT_EQ(thrown.message.rfind("Invalid file contents. Invalid element name '", 0), 0u) << thrown.message;
    }
}

TEST(ZXMLTextReader, LinesJoinedInsideAValueStayOneText)
{
    // The two halves of a character meet once the line end between them is taken out.
    ZXMLNode root;
    Load(root, "<r v=\"\xC3\n\xA9\" w=\"\xC3\r\xA9\"/>");
    EXPECT_EQ(Text(root.GetAttributeText("v", "")), u"\u00E9");
    EXPECT_EQ(Text(root.GetAttributeText("w", "")), u"\u00E9");
    ExpectRoundTrips(root);
}

TEST(ZXMLTextReader, AByteOrderMarkInsideTextIsKept)
{
    ZXMLNode root;
    Load(root, "\xEF\xBB\xBF<r v=\"a\xEF\xBB\xBF"
               "b\">c\xEF\xBB\xBF"
               "d</r>");
    EXPECT_EQ(Text(root.GetAttributeText("v", "")), u"a\uFEFFb");
    EXPECT_EQ(Text(root.GetValue().ToString()), u"c\uFEFFd");
    ExpectRoundTrips(root);
}

TEST(ZXMLTextReader, AnEntityNeverLeavesHalfACharacter)
{
    // The character after a matched entity name is dropped whole, a pair included.
    ZXMLNode root;
    Load(root, "<r v=\"&amp\xF0\x9F\x98\x80x\">&lt\xF0\x9F\x98\x80y</r>");
    EXPECT_EQ(Text(root.GetAttributeText("v", "")), u"&x");
    EXPECT_EQ(Text(root.GetValue().ToString()), u"<y");
    ExpectRoundTrips(root);
}

// ---- Encodings ----

TEST(ZXMLTextReader, TheDeclaredEncodingAppliesFromTheDeclarationOn)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"Latin-1 on one line", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r v=\"\xE9\">\xE9</r>", u"\u00E9"},
        {"windows-1252 on one line", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r v=\"\x80\">\x80</r>",
         u"\u20AC"},
        {"8-bit", "<?xml encoding=\"\"?><r v=\"\x80\">\x80</r>", u"\u0080"},
        {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r v=\"\xC3\xA9\">\xC3\xA9</r>", u"\u00E9"},
        // Two instructions: the second switches back.
        {"switched back", "<?a encoding=\"latin2\"?><?b encoding=\"utf-8\"?><r v=\"\xC3\xA9\">\xC3\xA9</r>", u"\u00E9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ZXMLNode root;
        Load(root, c.bytes);
        EXPECT_EQ(Text(root.GetAttributeText("v", "")), c.text);
        EXPECT_EQ(Text(root.GetValue().ToString()), c.text);
        ExpectRoundTrips(root);
    }
    ZXMLNode root;
    EXPECT_EQ(Catch([&] { Load(root, "<?xml encoding=\"utf-32\"?><r/>"); }).message,
              "No codec found for encoding utf-32.");
}

TEST(ZXMLTextReader, AUTF16ByteOrderMarkSelectsUTF16)
{
    const std::u16string document =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<r v=\"\u00E9\u4E2D\U0001F600\">\r\n\ttext \u20AC</r>";
    for (const bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        const std::string mark = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        ZXMLNode root;
        Load(root, mark + UTF16(document, bigEndian));
        EXPECT_EQ(Text(root.GetAttributeText("v", "")), u"\u00E9\u4E2D\U0001F600");
        EXPECT_EQ(Text(root.GetValue().ToString()), u"text \u20AC");
        ExpectRoundTrips(root);
        // A declaration of an 8-bit encoding does not outrank the mark.
        ZXMLNode marked;
        Load(marked, mark + UTF16(u"<?xml encoding=\"latin2\"?><r v=\"\u0104\"/>", bigEndian));
        EXPECT_EQ(Text(marked.GetAttributeText("v", "")), u"\u0104");
    }
    // An unpaired surrogate becomes U+FFFD, so that the text can be written again.
    ZXMLNode lone;
    Load(lone, "\xFF\xFE" + UTF16(std::u16string(u"<r v=\"a") + char16_t(0xD800) + u"b\"/>", false));
    EXPECT_EQ(Text(lone.GetAttributeText("v", "")), u"a\uFFFDb");
    ExpectRoundTrips(lone);
    // Without a mark, a declaration of UTF-16 makes the rest after it UTF-16.
    ZXMLNode declared;
    Load(declared, "<?xml encoding=\"UTF-16\"?>" + UTF16(u"<r v=\"\u4E2D\"/>", false));
    EXPECT_EQ(Text(declared.GetAttributeText("v", "")), u"\u4E2D");
}

// ---- One name rule for every reader and writer ----

TEST(ZXMLTextReader, OneNameRuleForEveryReaderAndWriter)
{
    struct Case
    {
        std::u16string name;
        bool storable;
        bool word;  // can stand as a word in XML text
    };
    const std::vector<Case> cases = {
        {u"a", true, true},
        {u"Param", true, true},
        {u"x-y.z:w_1", true, true},
        {u"a'b&c;d", true, true},
        {u"caf\u00E9\u00FF", true, true},
        {u"?", false, true},
        {u"?x", false, true},
        {u"", false, false},
        {u"a b", false, false},
        {u"a\tb", false, false},
        {u"a\"b", false, false},
        {u"a=b", false, false},
        {u"a/b", false, false},
        {u"a<b", false, false},
        {u"a>b", false, false},
        {u"a!b", false, false},
        {u"\u0700", false, true},
        {u"\u4E2D", false, true},
        {u"\u3000", false, true},
        {u"a\u0100", false, true},
        {u"e\U0001F600", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ZString(c.name.data(), int32_t(c.name.size())).ToUTF8String());
        const ZString name(c.name.data(), int32_t(c.name.size()));
        EXPECT_EQ(ZXMLNode::IsStorableName(name), c.storable);

        // Writers: every form writes the name, or refuses it before anything goes out.
        ZXMLNode asElement("root");
        asElement.AppendChild(name);
        ZXMLNode asAttribute("root");
        asAttribute.SetAttribute(ZXMLKey(name), ZVariant("v"));
        for (const bool compress : {false, true})
        {
            for (const uint8_t disable : {uint8_t(0), uint8_t(1)})
            {
                for (const ZXMLNode* tree : {&asElement, &asAttribute})
                {
                    const std::string saved = Saved(*tree, compress, disable);
                    const bool refused = saved.rfind("<thrown> ", 0) == 0;
                    EXPECT_EQ(refused, !c.storable) << saved;
                    if (!refused)
                    {
                        ZXMLNode again;
                        Load(again, saved);
                        EXPECT_EQ(Dump(again), Dump(*tree));
                    }
                }
            }
        }

        // Readers: a name that can stand in XML text loads exactly when it is storable; ZBX the same.
        if (c.word)
        {
            const std::string utf8 = name.ToUTF8String();
            // "<?..." opens an instruction, not an element.
            if (c.name[0] != u'?')
            {
                ZXMLNode element;
                EXPECT_EQ(Catch([&] { Load(element, "<r><" + utf8 + "/></r>"); }).thrown, !c.storable);
            }
            ZXMLNode attribute;
            EXPECT_EQ(Catch([&] { Load(attribute, "<r " + utf8 + "=\"v\"/>"); }).thrown, !c.storable);
        }
        if (std::all_of(c.name.begin(), c.name.end(), [](char16_t u) { return u != 0 && u < 256; }))
        {
            std::string latin1;
            for (const char16_t u : c.name)
                latin1.push_back(char(u));
            const std::string head = std::string("\0ZBX", 4) + "Xr" + std::string(1, '\0');
            ZXMLNode element;
            EXPECT_EQ(Catch([&] { Load(element, head + "X" + latin1 + std::string(1, '\0') + "/~"); }).thrown,
                      !c.storable);
            // An attribute name loses its white space when it holds a space.
            const bool spaced = c.name.find(u' ') != std::u16string::npos;
            ZXMLNode attribute;
            EXPECT_EQ(
                Catch(
                    [&]
                    { Load(attribute, head + "A" + latin1 + std::string(1, '\0') + "1" + std::string(1, '\0') + "~"); })
                    .thrown,
                !c.storable && !spaced);
        }
    }

    // Names above U+007F are written one byte a character in ZBX, as the reader reads them.
    ZXMLNode latin(u"caf\u00E9");
    latin.SetAttribute(ZXMLKey(ZString(u"\u00FF")), ZVariant("v"));
    EXPECT_EQ(Saved(latin, false, 0), std::string("\0ZBXXcaf\xE9\0A\xFF\0sv\0~", 17));
}

TEST(ZXMLTextReader, OnlyTheDocumentWritersRefuseAnEmptyElementName)
{
    ZXMLNode root("r");
    root.AppendChild("");
    // The indented primitive keeps its form; the document writers refuse in every form.
    EXPECT_EQ(xmltext::Save(root, false, false), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<r>\n\t</>\n</r>\n");
    for (const bool compress : {false, true})
    {
        for (const uint8_t disable : {uint8_t(0), uint8_t(1)})
            EXPECT_EQ(Saved(root, compress, disable).rfind("<thrown> ", 0), 0u);
    }
}

// ---- The same reading as the event parser ----

namespace
{
// The event parser with the tree builder over the line tokenizer, as ParseXMLStream once read.
std::string EventParse(const std::string& bytes)
{
    try
    {
        ZMemoryStream source;
        xmltext::Fill(source, bytes);
        ZXMLNode root;
        ZXMLTokenizer tokenizer(source, *ZTextCodec::GetByName("utf-8"));
        ZXMLTreeBuilder builder(root);
        if (!ZXMLParser::Parse(builder, tokenizer))
            return "! Error parsing a XML file.";
        if (!builder.HasRoot())
            return "! The XML does not contain any elements.";
        if (!builder.IsComplete())
            return "! incomplete";
        return Dump(root);
    }
    catch (const ZException& e)
    {
        return "! " + e.GetMessage().ToUTF8String();
    }
}

std::string FastParse(const std::string& bytes)
{
    try
    {
        ZXMLNode root;
        ZXMLBuildBudget budget{ZXMLLimits()};
        ZXMLTextReader::ParseDocument(root, reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()),
                                      budget);
        return Dump(root);
    }
    catch (const ZException& e)
    {
        const std::string message = e.GetMessage().ToUTF8String();
        return message.rfind("Invalid file contents. The data ends before element", 0) == 0 ? "! incomplete"
                                                                                            : "! " + message;
    }
}
}  // namespace

TEST(ZXMLTextReader, ReadsAsTheEventParserReads)
{
    const std::vector<std::string> seeds = {
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<doc k=\"v\" n=1 q='x'>value &amp; more<c1/>\n"
        "<c2 a=\"b&quot;&#10;c\">t<![CDATA[ raw <x> ]]>u<!-- note --></c2><!DOCTYPE x><e a=\"1\" ?>"
        "text &lt;&gt;&apos;&#13;</doc>",
        "<a>one<b/>two</a>",
        "<r>\n\t<p id=\"0\" value=\"0.001\"/>\n\t<p id=\"1\" value=\"2\"/>\n\t<q>  lots   of  space </q>\n</r>",
        "lead <b x=\"1\" y=\"2\">bold &amp; <i/></b>",
        "<r>\n\t<t>\n\t\tserial(comb(23.1, 0.7) allpass(5.3, 0.5)\n\t\t\tfdn(8, 41.2))\n\t</t><u> a\tb  c </u></r>",
    };
    const char inserts[] = "<>/=!?\"'&;[]-\n\r \tabc\x00";
    std::mt19937 random(2024);
    int compared = 0;
    for (int round = 0; round < 3000; ++round)
    {
        std::string bytes = seeds[size_t(round) % seeds.size()];
        const int edits = round % 7 == 0 ? 0 : 1 + int(random() % 4);
        for (int e = 0; e < edits && !bytes.empty(); ++e)
        {
            const size_t at = random() % bytes.size();
            switch (random() % 4)
            {
            case 0:
                bytes[at] = inserts[random() % (sizeof(inserts) - 1)];
                break;
            case 1:
                bytes.insert(at, 1, inserts[random() % (sizeof(inserts) - 1)]);
                break;
            case 2:
                bytes.erase(at, 1 + random() % 6);
                break;
            default:
                bytes.insert(at, bytes.substr(random() % bytes.size(), random() % 12));
                break;
            }
        }
        const std::string fast = FastParse(bytes);
        // Names outside the rule are refused by design; the event parser takes any word.
        if (fast.find("Invalid element name") != std::string::npos ||
            fast.find("Invalid attribute name") != std::string::npos)
            continue;
        ASSERT_EQ(fast, EventParse(bytes)) << bytes;
        ++compared;
    }
    EXPECT_GT(compared, 2000);
}

// Names met again are recognised where they stand: names that share their first bytes or their slot,
// one-byte names, names close to the end of the input, and plain values of every length up to past the
// inline size of a value, read as the event parser reads them, edited or not.
TEST(ZXMLTextReader, RepeatedNamesAndValuesOfEveryLengthReadAsTheEventParserReads)
{
    std::string values = "<v>";
    for (int n = 0; n <= 40; ++n)
        values += "<e a=\"" + std::string(size_t(n), char('a' + n % 26)) + "\"/>";
    values += "</v>";
    // Values with an entity, a character from U+0080, a line end or a tab at every place across the
    // first blocks of sixteen bytes; names up to past the longest one kept together with its =". The
    // edited rounds leave out the two-byte character: a broken sequence reads differently by design.
    const auto specialsWith = [](bool wide)
    {
        std::string text = "<s>";
        for (int n = 0; n <= 40; ++n)
        {
            for (const char* special : {"&amp;", "\xC3\xA9", "\n", "\t", "'"})
            {
                if (wide || special[0] != '\xC3')
                    text += "<e b=\"" + std::string(size_t(n), 'x') + special + "y\"/>";
            }
        }
        for (int length = 19; length <= 26; ++length)
        {
            const std::string name(size_t(length), char('k' + length % 8));
            text += "<f " + name + "=\"1\" z=\"0\"/><f " + name + "=\"2\"/><f " + name + " =\"3\"/>";
        }
        return text + "</s>";
    };
    const std::string specials = specialsWith(true);
    const std::vector<std::string> seeds = {
        "<resources a=\"1\" b=\"2\"><resource id=\"x\" compressed=\"0\" compressedding=\"1\" x=\"5\"/>"
        "<resources a=\"3\"/><resource compressedding=\"2\" compressed=\"3\" id=\"y\"/><r a =\"4\"/>"
        "<r a= \"5\" b=\"6\"/><rr\ta=\"7\"\nab=\"8\"/><r a=\"9\" b=\"10\"/></resources>",
        "<Plugin name=\"n\"><Param id=\"0\" value=\"1\"/><Param id=\"1\" value=\"2\"/></Plugin>",
        values,
        specialsWith(false),
    };
    EXPECT_EQ(FastParse(seeds[0]), "resources[a=1][b=2]{resource[id=x][compressed=0][compressedding=1][x=5];"
                                   "resources[a=3];resource[compressedding=2][compressed=3][id=y];r[a=4];"
                                   "r[a=5][b=6];rr[a=7][ab=8];r[a=9][b=10]}");
    const std::string readValues = FastParse(values);
    for (int n = 0; n <= 40; ++n)
        EXPECT_NE(readValues.find("e[a=" + std::string(size_t(n), char('a' + n % 26)) + "]"), std::string::npos) << n;
    ZXMLNode special;
    Load(special, specials);
    const ZXMLNode* element = special.GetFirstChild();
    for (int n = 0; n <= 40; ++n)
    {
        for (const char16_t* expected : {u"&", u"\u00e9", u"", u"\t", u"'"})
        {
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(Text(element->GetAttributes().GetFirst()->value.GetText().ToString()),
                      std::u16string(size_t(n), u'x') + expected + u"y")
                << n;
            element = element->GetNext();
        }
    }
    EXPECT_EQ(FastParse(specials), EventParse(specials));
    // Short values are held inline (with their terminator), longer ones in a block of their own.
    ZXMLNode root;
    Load(root, values);
    int32_t n = 0;
    for (const ZXMLNode* e = root.GetFirstChild(); e != nullptr; e = e->GetNext(), ++n)
    {
        const ZShortString& text = e->GetAttributes().GetFirst()->value.GetText();
        ASSERT_EQ(text.Length(), n);
        EXPECT_EQ(text.At(n), u'\0');
        if (n > 0)
        {
            EXPECT_EQ(text.Kind(), n <= ZShortString::kInlineLimit ? 1 : 2) << n;
        }
    }
    const char inserts[] = "<>/=!?\" \tabcdos";
    std::mt19937 random(77);
    for (int round = 0; round < 1500; ++round)
    {
        std::string bytes = seeds[size_t(round) % seeds.size()];
        const int edits = round % 5 == 0 ? 0 : 1 + int(random() % 3);
        for (int e = 0; e < edits; ++e)
        {
            const size_t at = random() % bytes.size();
            if (random() % 2 == 0)
                bytes[at] = inserts[random() % (sizeof(inserts) - 1)];
            else
                bytes.erase(at, 1 + random() % 4);
        }
        // The end of the input falls at every place in the last names.
        if (round % 3 == 0)
            bytes.resize(bytes.size() - random() % 30);
        const std::string fast = FastParse(bytes);
        if (fast.find("Invalid element name") != std::string::npos ||
            fast.find("Invalid attribute name") != std::string::npos)
            continue;
        ASSERT_EQ(fast, EventParse(bytes)) << bytes;
    }
}

// A tag of many attributes under remembered names (some with bytes below the apostrophe), with white space of every
// kind or none between them and values of every length (some with white space or punctuation inside): read as the
// event parser reads it, and charged as the first such tag, whose names are new.
TEST(ZXMLTextReader, ManyAttributesInOneTagReadAndChargedAsOneByOne)
{
    const auto tag = []
    {
        static const char* const kSeparators[] = {" ", "  ", "\n\t\t", "\t", ""};
        static const char* const kNames[] = {"a", "id", "value", "smooth", "compressedding", "#n", "a%b"};
        static const char* const kInside[] = {" ", "\t", "!", "'"};
        std::string text = "<e";
        for (int i = 0; i < 300; ++i)
        {
            std::string value(size_t(i % 31), char('0' + i % 10));
            if (i % 3 == 0 && !value.empty())
                value.insert(value.size() / 2, kInside[i % 4]);
            // Each name once in the tag (a name twice is refused), every tag the same names.
            text += (i == 0 ? " " : kSeparators[i % 5]) + std::string(kNames[i % 7]) + std::to_string(i / 7) + "=\"" +
                    value + "\"";
        }
        return text + "/>";
    };
    const auto document = [&](int tags)
    {
        std::string text = "<r>";
        for (int i = 0; i < tags; ++i)
            text += "\n\t" + tag();
        return text + "\n</r>";
    };
    const auto charged = [](const std::string& bytes)
    {
        ZXMLNode root;
        ZXMLBuildBudget budget{ZXMLLimits()};
        ZXMLTextReader::ParseDocument(root, reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()),
                                      budget);
        return std::pair{budget.GetTreeBytes(), budget.GetContentBytes()};
    };
    const std::string three = document(3);
    EXPECT_EQ(FastParse(three), EventParse(three));
    const auto [tree0, content0] = charged(document(0));
    const auto [tree1, content1] = charged(document(1));
    const auto [tree3, content3] = charged(three);
    EXPECT_EQ(tree3 - tree1, 2 * (tree1 - tree0));
    EXPECT_EQ(content3 - content1, 2 * (content1 - content0));
}

// A tag that names an attribute twice is not well-formed: both readers refuse it once the tag is read, naming the
// second copy, and a load leaves its target as it was (first copies read and later ones written back would turn a
// setting over at the next start). Names differing in case are two attributes, as in XML.
TEST(ZXMLTextReader, AnAttributeNamedTwiceInOneTagIsRefused)
{
    std::string many = "<e";
    for (int i = 0; i < 40; ++i)
        many += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    const struct
    {
        std::string text;
        const char* repeated;  // null: read
    } cases[] = {
        {"<GPU HDPI=\"1\" HDPI=\"0\"/>", "HDPI"},
        {"<GPU HDPI=\"1\" FPS=\"30\" HDPI=\"0\"/>", "HDPI"},
        {"<GPU HDPI=\"1\" hdpi=\"0\"/>", nullptr},
        {"<r><c x=\"1\"/><c x=\"2\" y=\"&amp;\" x=\"&lt;\"></c></r>", "x"},
        {"<r a=1 a=2/>", "a"},
        {many + "/>", nullptr},
        {many + " a17=\"again\" a3=\"again\"/>", "a17"},
        {many + " a39=\"x\"/>", "a39"},
        {many + " A39=\"x\"/>", nullptr},
        {"<r a=\"1\"><a a=\"2\" b=\"3\"/></r>", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::string expected =
            c.repeated ? "! Invalid file contents. Repeated attribute name '" + std::string(c.repeated) + "'." : "";
        const std::string fast = FastParse(c.text);
        EXPECT_EQ(EventParse(c.text), fast);
        if (c.repeated == nullptr)
        {
            EXPECT_EQ(fast.rfind("!", 0), std::string::npos) << fast;
            continue;
        }
        EXPECT_EQ(fast, expected);
        ZXMLNode root("Kept");
        root.SetAttribute(ZXMLKey("HDPI"), ZVariant(ZString("1")));
        EXPECT_THROW(Load(root, c.text), ZException);
        EXPECT_EQ(Dump(root), "Kept[HDPI=1]");
    }
}
