#include "library/io/xml/ZXMLWriter.h"
#include "library/core/text/ZTextCodec.h"
#include "library/io/streams/ZZlibStream.h"
#include "tests/io/xml/ZXMLTextTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using iotest::Catch;
using xmltext::Save;

namespace
{
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

TEST(ZXMLWriter, IndentedAndCompactForms)
{
    ZXMLNode settings("settings");
    settings.AppendChild("a");
    EXPECT_EQ(Save(settings, false, false), kDeclaration + "<settings>\n\t<a/>\n</settings>\n");

    ZXMLNode r("r");
    r.AppendChild("a");
    r.AppendChild("b");
    EXPECT_EQ(Save(r, false, true), kDeclaration + "<r><a/>\n<b/>\n</r>\n");

    ZXMLNode empty("e");
    EXPECT_EQ(Save(empty, false, false), kDeclaration + "<e/>\n");
    EXPECT_EQ(Save(empty, false, true), kDeclaration + "<e/>\n");
}

TEST(ZXMLWriter, AttributesAndValuesAreEscapedText)
{
    ZXMLNode root("root");
    root.SetAttribute(ZXMLKey("text"), ZVariant(ZString("a<b & \"c\"\nd")));
    root.SetAttribute(ZXMLKey("count"), ZVariant(int32_t(-42)));
    root.SetAttribute(ZXMLKey("flag"), ZVariant(true));
    ZXMLNode& child = root.AppendChild("child");
    child.GetValue().SetText(u"x > y 'q'");
    ZXMLNode& deeper = child.AppendChild("deeper");
    const uint8_t bytes[] = {0, 1, 2, 250};
    deeper.SetValueBytes(bytes, 4, false);

    EXPECT_EQ(Save(root, false, false),
              kDeclaration + "<root text=\"a&lt;b &amp; &quot;c&quot;&#10;d\" count=\"-42\" flag=\"1\">\n"
                             "\t<child>\n"
                             "\t\tx &gt; y &apos;q&apos;\n"
                             "\t\t<deeper>\n"
                             "\t\t\t$AAEC+g==\n"
                             "\t\t</deeper>\n"
                             "\t</child>\n"
                             "</root>\n");
    EXPECT_EQ(Save(root, false, true), kDeclaration +
                                           "<root text=\"a&lt;b &amp; &quot;c&quot;&#10;d\" count=\"-42\" flag=\"1\">"
                                           "<child>x &gt; y &apos;q&apos;<deeper>$AAEC+g==</deeper></child>\n"
                                           "</root>\n");
}

TEST(ZXMLWriter, IndentationStopsAt32Tabs)
{
    ZXMLNode root("n");
    ZXMLNode* element = &root;
    for (int i = 0; i < 40; ++i)
        element = &element->AppendChild("n");
    const std::string text = Save(root, false, false);
    EXPECT_NE(text.find("\n" + std::string(32, '\t') + "<n/>\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(33, '\t') + "<"), std::string::npos);
    // The value lines of an element at 32 tabs go one deeper.
    element->GetValue().SetText("v");
    EXPECT_NE(Save(root, false, false).find("\n" + std::string(33, '\t') + "v\n"), std::string::npos);
}

TEST(ZXMLWriter, LongValuesBreakAtSpacesAfterSixtyCharacters)
{
    std::string words;
    for (int i = 0; words.size() < 150; ++i)
        words += (i ? " w" : "w") + std::to_string(i * 7);
    ZXMLNode root("r");
    root.AppendChild("v").GetValue().SetText(ZString(words.c_str()));
    const std::string text = Save(root, false, false);

    std::string joined;
    size_t lines = 0;
    size_t at = text.find("<v>\n") + 4;
    while (text.compare(at, 5, "\t</v>") != 0)
    {
        const size_t end = text.find('\n', at);
        ASSERT_EQ(text.compare(at, 2, "\t\t"), 0);
        const std::string line = text.substr(at + 2, end - at - 2);
        const bool last = text.compare(end + 1, 5, "\t</v>") == 0;
        if (!last)
        {
            EXPECT_GE(line.size(), 60u);
        }
        joined += (lines ? " " : "") + line;
        ++lines;
        at = end + 1;
    }
    EXPECT_GE(lines, 2u);
    EXPECT_EQ(joined, words);

    // Without a space after the 60th character the rest stays on one line.
    const std::string solid(130, 'z');
    ZXMLNode s("s");
    s.GetValue().SetText(ZString(("a " + solid).c_str()));
    EXPECT_EQ(Save(s, false, false), kDeclaration + "<s>\n\ta " + solid + "\n</s>\n");
}

TEST(ZXMLWriter, EmptyElementNames)
{
    ZXMLNode root("r");
    root.AppendChild("").SetAttribute(ZXMLKey("a"), ZVariant(int32_t(1)));
    const auto thrown = Catch([&] { Save(root, false, true); });
    EXPECT_TRUE(thrown.thrown);
    EXPECT_EQ(thrown.message, "XML entity cannot have empty name.");
    EXPECT_EQ(thrown.code, 0);
    EXPECT_EQ(Save(root, false, false), kDeclaration + "<r>\n\t< a=\"1\"/>\n</r>\n");
}

TEST(ZXMLWriter, CompressedTextIsTheCompactFormInZlib)
{
    ZXMLNode root("r");
    root.AppendChild("a").SetAttribute(ZXMLKey("k"), ZVariant(ZString("v")));
    root.AppendChild("b");
    const std::string packed = Save(root, true, false);
    ASSERT_GT(packed.size(), 2u);
    EXPECT_EQ(uint8_t(packed[0]), 0x78);

    ZMemoryStream source;
    xmltext::Fill(source, packed);
    ZZlibStream zlib;
    zlib.Attach(&source, false, 100);
    std::string plain(4096, '\0');
    plain.resize(size_t(zlib.Read(plain.data(), int64_t(plain.size()))));
    EXPECT_EQ(plain, Save(root, false, true));
}

TEST(ZXMLWriter, WriteUTF8ToBuffersOrWritesDirectly)
{
    struct Case
    {
        ZString text;
        bool terminate;
        std::string bytes;
    };
    const Case cases[] = {
        {"literal", false, "literal"},
        {"literal", true, std::string("literal\0", 8)},
        {ZString(u"caf\u00e9"), false, "caf\xc3\xa9"},
        {ZString(u"\u20ac"), true, std::string("\xe2\x82\xac\0", 4)},
        {ZString(), true, std::string(1, '\0')},
    };
    for (const Case& c : cases)
    {
        iotest::PlainStream target;
        ZByteWriter writer(target, 1024);
        WriteUTF8To(c.text, writer, c.terminate);
        EXPECT_TRUE(target.written.empty());
        writer.Flush();
        EXPECT_EQ(target.written, c.bytes);
    }

    // A piece that does not fit: the buffered bytes first, then the piece in one direct write.
    iotest::PlainStream target;
    ZByteWriter writer(target, 16);
    WriteUTF8To("head", writer, false);
    const std::string big(40, 'b');
    WriteUTF8To(ZString(big.c_str()), writer, false);
    ASSERT_EQ(target.writes.size(), 2u);
    EXPECT_EQ(target.writes[0], 4);
    EXPECT_EQ(target.writes[1], 40);
    EXPECT_EQ(target.written, "head" + big);
}

TEST(ZXMLWriter, OutputIsWellFormedForXmllint)
{
    ZXMLNode root("Document");
    root.SetAttribute(ZXMLKey("quote"), ZVariant(ZString("He said \"hi\" & left <now>\nnext line")));
    root.SetAttribute(ZXMLKey("unicode"), ZVariant(ZString(u"\u00e9\u4e2d\u20ac")));
    ZXMLNode& list = root.AppendChild("list");
    for (int i = 0; i < 50; ++i)
    {
        ZXMLNode& item = list.AppendChild("item");
        item.SetAttribute(ZXMLKey("index"), ZVariant(int32_t(i)));
        item.SetAttribute(ZXMLKey("gain"), ZVariant(double(i) * 0.37));
        item.GetValue().SetText(ZString(("value <" + std::to_string(i) +
                                         "> & 'text' with a fairly long tail of words to break "
                                         "across several lines in the indented form")
                                            .c_str()));
    }
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    root.AppendChild("blob").SetValueBytes(bytes, sizeof(bytes), true);
    ZXMLNode* deep = &root;
    for (int i = 0; i < 40; ++i)
        deep = &deep->AppendChild("deep");
    deep->GetValue().SetText("bottom");

    iotest::TemporaryFolder folder;
    for (const bool compact : {false, true})
    {
        const std::string path = folder.File(compact ? "compact.xml" : "indented.xml");
        xmltext::WriteFile(path, Save(root, false, compact));
        EXPECT_TRUE(testsupport::Succeeded(testsupport::RunTool({"xmllint", "--noout", path})));
    }
}
}
