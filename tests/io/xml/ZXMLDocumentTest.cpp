/*
 * Saves ZXMLNode trees through ZXMLDocument, loads the bytes back and checks that the tree, the
 * byte form and the error messages come out as expected. Most tests build one sample tree with
 * BuildSample, turn it into bytes with Saved, optionally wrap those bytes with Deflated or
 * BinaryText, and feed them to LoadBytes. The writer's choice between ZBX and XML text is a static
 * setting of ZXMLDocument shared by the whole program, so tests change it through DisableZBXScope.
 * Failing loads are also checked for what they leave behind: the target node, or the file on disk,
 * must be as it was before.
 */
#include "library/io/xml/ZXMLDocument.h"

#include "library/core/containers/ZBuffer.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/strings/ZBinaryText.h"
#include "library/io/streams/ZFileStream.h"
#include "library/io/streams/ZZlibStream.h"
#include "library/io/xml/ZBXReader.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/io/ZIoTestSupport.h"
#include "tests/support/ZCompressionTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using iotest::Catch;

namespace
{
// Restores the default writer setting however a test ends.
class DisableZBXScope
{
public:
    // The destructor writes 0 instead of the value found here, so scopes do not nest: when an
    // inner one ends, the setting is 0 even if an outer one had asked for 1.
    explicit DisableZBXScope(uint8_t value) { ZXMLDocument::SetDisableZBX(value); }
    ~DisableZBXScope() { ZXMLDocument::SetDisableZBX(0); }
};

std::string ToBytes(ZMemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
}

// Has a DisableZBXScope of its own, so the setting is 0 once this returns. A test that needs 1 for
// later calls must call Saved first and open its own scope afterwards.
std::string Saved(const ZXMLNode& root, bool compress, uint8_t disableZBX)
{
    DisableZBXScope scope(disableZBX);
    ZMemoryStream out;
    ZXMLDocument::Save(root, out, compress);
    return ToBytes(out);
}

// Packs arbitrary bytes as a zlib stream, so tests can compress content that Save would not
// produce. A quality other than the default gives another packing of the same bytes.
std::string Deflated(const std::string& plain, int32_t quality = 100)
{
    // Declared before the deflater so that it is destroyed after it; the deflater writes into this
    // stream.
    ZMemoryStream out;
    ZZlibStream deflater;
    deflater.Attach(&out, true, quality);
    deflater.Write(plain.data(), int64_t(plain.size()));
    // The stream has to be finished before its bytes are read, otherwise the end of the compressed
    // data could still be missing from the result.
    deflater.Finish();
    deflater.Terminate();
    return ToBytes(out);
}

// Gives the bytes as a single line starting with a dollar sign, the text form that Load also
// accepts.
std::string BinaryText(const std::string& bytes)
{
    return iotest::ToStd(EncodeBase64Text(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), true));
}

void LoadBytes(ZXMLNode& root, const std::string& bytes, const ZXMLLimits& limits = ZXMLLimits())
{
    ZMemoryStream source;
    // The memory is attached by pointer and length, so zero bytes inside the string count as data.
    // The string must live until Load returns, which a temporary argument does, as it lasts to the
    // end of the calling expression.
    source.AttachMemory(const_cast<char*>(bytes.data()), int64_t(bytes.size()));
    ZXMLDocument::Load(root, source, limits);
}

// Limits whose input share (a quarter of the budget) is inputBytes.
ZXMLLimits InputLimit(int64_t inputBytes) { return ZXMLLimits(inputBytes * 4); }

using testsupport::ReadFile;

// Every value kind, with texts that XML text keeps as they are.
void BuildSample(ZXMLNode& root)
{
    // Holds a zero, values above 127 and a run of equal bytes. The same ten bytes are stored twice
    // below, plain and compressed, so both binary kinds are compared.
    static const uint8_t kBytes[] = {0, 1, 2, 250, 255, 7, 7, 7, 7, 7};
    root.SetName("Aurovanesettings");
    root.SetAttribute("i8", ZVariant(int8_t(-8)));
    root.SetAttribute("i16", ZVariant(int16_t(1200)));
    // Too large for 16 bits, as the next value is for 32 bits, so a writer that narrows integers
    // too far would change them.
    root.SetAttribute("i32", ZVariant(int32_t(-70000)));
    root.SetAttribute("i64", ZVariant(int64_t(9000000000LL)));
    // 0.375 is exact in binary, as are the other float and the Param values, so a detour through
    // decimal text cannot shift them. The double below has 15 significant digits, the number a
    // double is sure to preserve.
    root.SetAttribute("float", ZVariant(0.375f));
    root.SetAttribute("double", ZVariant(3.14159265358979));
    root.SetAttribute("text", ZVariant("plain words"));
    root.SetAttribute("latin", ZVariant(ZString(u"caf\u00E9 na\u00EFve")));
    // The last character lies outside the 16-bit range and takes a surrogate pair in UTF-16, which
    // a conversion handling single units would break.
    root.SetAttribute("unicode", ZVariant(ZString(u"\u20AC \u4E2D \U0001F600")));
    // Contains the characters XML must escape, and an entity that is literal text here: its
    // ampersand has to be escaped again or it would load as a bare one.
    root.SetAttribute("markup", ZVariant("<a href=\"x\">&amp; 'q'</a>"));
    root.SetAttribute("empty", ZVariant(ZString()));
    ZVariant binary;
    binary.SetBinary(kBytes, sizeof(kBytes), false);
    root.SetAttribute("binary", binary);
    ZVariant packed;
    packed.SetBinary(kBytes, sizeof(kBytes), true);
    root.SetAttribute("packed", packed);

    ZXMLNode& modules = root.AppendChild("Modules");
    // Siblings with the same name: a reader that merged or reordered them would be caught by the
    // differing x and Param values 0, 0.5 and 1.
    for (int i = 0; i < 3; ++i)
    {
        ZXMLNode& plugin = modules.AppendChild("Plugin");
        plugin.SetAttribute("type", ZVariant("Deepverb"));
        plugin.SetAttribute("x", ZVariant(int32_t(i)));
        plugin.AppendChild("Param").GetValue().SetDouble(0.5 * i);
    }
    root.AppendChild("Name").GetValue().SetText("Big Hall");
    root.AppendChild("Gain").GetValue().SetFloat(-6.5f);
    // Neither value, attributes nor children, so the writers must still keep an element that has
    // nothing but a name.
    root.AppendChild("Empty");
    root.AppendChild("A").AppendChild("B").AppendChild("C").GetValue().SetText(ZString(u"\u00FCber"));
}

// Names, attributes and values equal through the value conversions (ZBX narrows integers, XML text
// holds texts).
void ExpectSameTree(const ZXMLNode& expected, const ZXMLNode& actual)
{
    SCOPED_TRACE(iotest::ToStd(expected.GetName()));
    EXPECT_EQ(actual.GetName(), expected.GetName());
    EXPECT_EQ(actual.GetValue().Compare(expected.GetValue()), 0)
        << iotest::ToStd(actual.GetValue().ToString()) << " vs " << iotest::ToStd(expected.GetValue().ToString());
    // Must be an ASSERT: it leaves the function when the counts differ, and the loop below would
    // otherwise run b past the end of the shorter list. The child count guards the second loop in
    // the same way.
    ASSERT_EQ(actual.GetAttributeCount(), expected.GetAttributeCount());
    const ZXMLAttribute* b = actual.GetAttributes().GetFirst();
    for (const ZXMLAttribute* a = expected.GetAttributes().GetFirst(); a != nullptr; a = a->next, b = b->next)
    {
        EXPECT_EQ(b->key.GetName().ToString(), a->key.GetName().ToString());
        EXPECT_EQ(b->value.Compare(a->value), 0)
            << iotest::ToStd(a->key.GetName().ToString()) << ": " << iotest::ToStd(b->value.ToString()) << " vs "
            << iotest::ToStd(a->value.ToString());
    }
    ASSERT_EQ(actual.GetChildCount(), expected.GetChildCount());
    const ZXMLNode* y = actual.GetFirstChild();
    for (const ZXMLNode* x = expected.GetFirstChild(); x != nullptr; x = x->GetNext(), y = y->GetNext())
        ExpectSameTree(*x, *y);
}

// Depth-first check of element names alone; attribute names and values are not looked at. It stops
// at the first character above 127.
bool ElementNamesAreAscii(const ZXMLNode& element)
{
    for (int32_t i = 0; i < element.GetName().Length(); ++i)
    {
        if (element.GetName().At(i) > 127)
            return false;
    }
    for (const ZXMLNode* child = element.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (!ElementNamesAreAscii(*child))
            return false;
    }
    return true;
}

struct Form
{
    const char* name;
    bool compress;
    uint8_t disableZBX;
};
// The four combinations of the compress flag and the writer setting, where 0 writes ZBX and 1
// writes XML text.
const Form kForms[] = {
    {"zlib ZBX", true, 0},
    {"ZBX", false, 0},
    {"zlib XML text", true, 1},
    {"XML text", false, 1},
};
}  // namespace

// ---- Round trips ----

TEST(ZXMLDocument, EveryFormLoadsBackTheSameTree)
{
    ZXMLNode root;
    BuildSample(root);
    for (const Form& form : kForms)
    {
        SCOPED_TRACE(form.name);
        const std::string bytes = Saved(root, form.compress, form.disableZBX);
        // The second input carries further lines, one of them starting with a dollar sign, to show
        // that the loader takes the document from the first line and ignores the rest.
        const std::string variants[] = {bytes, BinaryText(bytes) + "\r\nanother line\n$AAAA\n"};
        for (const std::string& input : variants)
        {
            ZXMLNode loaded;
            LoadBytes(loaded, input);
            ExpectSameTree(root, loaded);
        }
    }
}

TEST(ZXMLDocument, ZBXFormsKeepValueTypes)
{
    ZXMLNode root;
    BuildSample(root);
    for (bool compress : {true, false})
    {
        ZXMLNode loaded;
        LoadBytes(loaded, Saved(root, compress, 0));
        EXPECT_EQ(loaded.Compare(root), 0);
        // GetCachedAttribute takes no name and returns the attribute that the preceding
        // HasAttribute found. The two calls must stay paired, with no other lookup between them.
        ASSERT_TRUE(loaded.HasAttribute("packed"));
        EXPECT_TRUE(loaded.GetCachedAttribute().IsCompressed());
        ASSERT_TRUE(loaded.HasAttribute("float"));
        // The type is checked separately because comparing values goes through conversions and may
        // accept a number stored in another type.
        EXPECT_EQ(loaded.GetCachedAttribute().GetType(), ZVariant::kFloat);
    }
}

TEST(ZXMLDocument, TextWithCharacterZeroSurvivesZBX)
{
    ZXMLNode root("r");
    // The explicit length 5 keeps both zero characters, where a search for the terminator would
    // stop after the first letter. The text also has X and ~, which occur as command bytes in the
    // hand-built ZBX data further down.
    root.GetValue().SetText(ZString(u"a\u0000~X\u0000", 5));
    ZXMLNode loaded;
    LoadBytes(loaded, Saved(root, false, 0));
    EXPECT_EQ(loaded.GetValue().GetText().Length(), 5);
    EXPECT_EQ(loaded.Compare(root), 0);
}

TEST(ZXMLDocument, WriterSettingChoosesTheForm)
{
    ZXMLNode root("r");
    root.SetAttribute("a", ZVariant(1));
    // The length 4 is needed because the ZBX mark begins with a zero byte; without it the expected
    // string would be empty.
    EXPECT_EQ(Saved(root, false, 0).substr(0, 4), std::string("\0ZBX", 4));
    EXPECT_EQ(Saved(root, false, 1).substr(0, 5), "<?xml");
    EXPECT_EQ(ZXMLDocument::GetDisableZBX(), 0);
}

TEST(ZXMLDocument, CompressedDocumentsAreStandardZlibStreams)
{
    ZXMLNode root;
    BuildSample(root);
    for (uint8_t disable : {uint8_t(0), uint8_t(1)})
    {
        SCOPED_TRACE(int(disable));
        const std::string packed = Saved(root, true, disable);
        std::vector<uint8_t> plain(1 << 20);
        // In and out parameter of uncompress: it goes in as the buffer capacity and comes back as
        // the inflated length. A sample growing beyond 1 MiB would fail here with a buffer error.
        uLongf plainSize = uLongf(plain.size());
        ASSERT_EQ(
            uncompress(plain.data(), &plainSize, reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())),
            Z_OK);
        const std::string inflated(reinterpret_cast<const char*>(plain.data()), plainSize);
        if (disable == 0)
            EXPECT_EQ(inflated, Saved(root, false, 0));
        else
            EXPECT_EQ(inflated.substr(0, 5), "<?xml");
    }
}

// The running state's check: the saved bytes, or the same document packed at another level, hold the tree; a
// changed value, another form, trailing damage or nothing do not; damaged compressed data throws.
TEST(ZXMLDocument, HoldsSavedDocumentComparesTheDocumentNotItsPacking)
{
    ZXMLNode root;
    BuildSample(root);
    ZXMLNode changed;
    BuildSample(changed);
    // Replaces the existing attribute, so the tree keeps its shape and differs from the sample in
    // one value.
    changed.SetAttribute("double", ZVariant(3.0));
    const std::string packed = Saved(root, true, 0);
    const std::string plain = Saved(root, false, 0);
    const std::string fast = Deflated(plain, 11);
    // Makes sure that the two packings really differ; if they were equal, the case for another
    // level would merely repeat the first one.
    ASSERT_NE(fast, packed);
    struct Case
    {
        const char* name;
        std::string bytes;
        const ZXMLNode* tree;
        bool holds;
    };
    // The cases one byte short and one byte past are intact zlib streams, so they must be answered
    // with false and not with an exception. They also show that a matching beginning is not
    // enough.
    const Case cases[] = {
        {"as saved", packed, &root, true},
        {"packed at another level", fast, &root, true},
        {"another value", packed, &changed, false},
        {"uncompressed ZBX", plain, &root, false},
        {"XML text", Saved(root, true, 1), &root, false},
        {"a byte short of the document", Deflated(plain.substr(0, plain.size() - 1)), &root, false},
        {"a byte past the document", Deflated(plain + "x"), &root, false},
        {"empty", std::string(), &root, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZXMLDocument::HoldsSavedDocument(*c.tree, reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                                   int64_t(c.bytes.size())),
                  c.holds);
    }
    std::string damaged = packed;
    // XOR with a nonzero constant is sure to change the byte, whatever it was.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x5A);
    // A zlib stream ends with a four-byte checksum, so cutting four bytes keeps the stream from
    // ending properly even if the changed byte still inflates.
    damaged.resize(damaged.size() - 4);
    EXPECT_THROW(ZXMLDocument::HoldsSavedDocument(root, reinterpret_cast<const uint8_t*>(damaged.data()),
                                                  int64_t(damaged.size())),
                 ZException);
    // With XML text written, the packed text is compared byte for byte.
    const std::string packedText = Saved(root, true, 1);
    // Opened after the Saved call above, whose own scope sets the writer back to 0 when it ends.
    // From here on the expected form is XML text, which is why the packed ZBX bytes no longer
    // match.
    DisableZBXScope text(1);
    EXPECT_TRUE(ZXMLDocument::HoldsSavedDocument(root, reinterpret_cast<const uint8_t*>(packedText.data()),
                                                 int64_t(packedText.size())));
    EXPECT_FALSE(ZXMLDocument::HoldsSavedDocument(root, reinterpret_cast<const uint8_t*>(packed.data()),
                                                  int64_t(packed.size())));
}

TEST(ZXMLDocument, BinaryTextIsOneLineOfBase64)
{
    ZXMLNode root;
    BuildSample(root);
    const std::string text = iotest::ToStd(ZXMLDocument::SaveToBinaryText(root));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0], '$');
    // The search starts after the dollar sign. The permitted set has a minus where common base64
    // has a slash, and no line breaks, which keeps the text on one line.
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-=", 1),
              std::string::npos);
    // The first equals sign must be among the last two characters: in a text of 20 characters it
    // may stand at index 18 or 19, so padding is at most two long and sits at the end.
    const size_t padding = text.find('=');
    if (padding != std::string::npos)
    {
        EXPECT_GE(padding, text.size() - 2);
    }

    ZXMLNode loaded;
    LoadBytes(loaded, text + "\n<other>line</other>\n");
    EXPECT_EQ(loaded.Compare(root), 0);
}

TEST(ZXMLDocument, XMLTextDetails)
{
    struct Case
    {
        const char* what;
        const char* text;
        const char* value;
    };
    // Text pieces around a child are joined with one space, end tags match without regard to case,
    // and reading stops at the root's end tag, so broken markup after it does no harm.
    const Case cases[] = {
        {"text around a child", "<r>a<c/>b</r>", "a b"},
        {"end tag in another case", "<Root>v</ROOT>", "v"},
        {"content after the root", "<r>v</r><junk", "v"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ZXMLNode loaded;
        LoadBytes(loaded, c.text);
        EXPECT_EQ(iotest::ToStd(loaded.GetValue().ToString()), c.value);
    }
}

// ---- Faults ----

TEST(ZXMLDocument, DamagedInputsThrowAndLeaveTheTargetAsItWas)
{
    ZXMLNode sample;
    BuildSample(sample);
    const std::string zbx = Saved(sample, false, 0);
    const std::string packed = Saved(sample, true, 0);
    // The ZBX mark, the start of an element named r, and then a Q where a command is expected. The
    // zero byte is appended separately because a literal would end at it.
    const std::string badZBX = std::string("\0ZBX", 4) + "Xr" + std::string(1, '\0') + "Q";

    struct Case
    {
        const char* what;
        std::string bytes;
        const char* message;  // null: any message
    };
    // The same damage appears bare, compressed and as binary text, and the message must be that of
    // the innermost failing layer. For example, a Q gives the unknown form message in all three
    // wrappings.
    const Case cases[] = {
        {"nothing", "", "Could not read the required data from stream."},
        {"one byte that is no document", "Q", "The data is not a document in a known form."},
        {"binary junk", std::string("\x01\x02\x03\xFF", 4), "The data is not a document in a known form."},
        {"zlib header and junk", "\x78\xDA junk junk junk", "Source compressed stream has invalid content."},
        {"truncated compressed ZBX", packed.substr(0, packed.size() / 2), nullptr},
        {"compressed ZBX with a bad checksum", packed.substr(0, packed.size() - 1) + "\x01", nullptr},
        {"compressed junk", Deflated("Q"), "The data is not a document in a known form."},
        {"compressed damaged ZBX", Deflated(badZBX), "Incorrect ZBX command identifier."},
        {"damaged ZBX", badZBX, "Incorrect ZBX command identifier."},
        {"truncated ZBX", zbx.substr(0, zbx.size() - 1), "ZBX data ended before the end command."},
        {"ZBX with a huge declared size", std::string("\0ZBX", 4) + "Xr" + std::string(1, '\0') + "Vb\xFF\xFF\xFF\x7F~",
         "Data range not available."},
        {"mismatched XML", "<a><b></a>", "Invalid file contents. Invalid closing element name."},
        {"unfinished XML", "<a><b>text", nullptr},
        {"dollar alone", "$", "Could not load a line from stream."},
        {"dollar and an empty line", "$\nmore", "Could not read the required data from stream."},
        {"dollar and junk", BinaryText("Q"), "The data is not a document in a known form."},
        {"dollar and damaged ZBX", BinaryText(badZBX), "Incorrect ZBX command identifier."},
        {"dollar and damaged zlib", BinaryText("\x78\xDA junk"), "Source compressed stream has invalid content."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ZXMLNode target;
        BuildSample(target);
        const auto thrown = Catch([&] { LoadBytes(target, c.bytes); });
        EXPECT_TRUE(thrown.thrown);
        if (c.message != nullptr)
        {
            EXPECT_EQ(thrown.message, c.message);
        }
        // The target held a full tree before the load, so this would show content that was cleared
        // or partly replaced before the failure.
        EXPECT_EQ(target.Compare(sample), 0);

        // A second target without content, carrying a name and flags: elements read before the
        // fault must not show up in it, nor may the name or the flags change.
        ZXMLNode bare("Keep");
        bare.SetFlags(2);
        EXPECT_TRUE(Catch([&] { LoadBytes(bare, c.bytes); }).thrown);
        EXPECT_EQ(bare.GetName(), ZString("Keep"));
        EXPECT_EQ(bare.GetFlags(), 2);
        EXPECT_EQ(bare.GetChildCount(), 0);
        EXPECT_EQ(bare.GetAttributeCount(), 0);
    }
}

TEST(ZXMLDocument, LoadReplacesContent)
{
    ZXMLNode sample;
    BuildSample(sample);
    ZXMLNode target("old");
    target.SetAttribute("stale", ZVariant(1));
    target.AppendChild("stale");
    LoadBytes(target, Saved(sample, true, 0));
    EXPECT_EQ(target.Compare(sample), 0);
    EXPECT_EQ(target.GetName(), ZString("Aurovanesettings"));
    // Moved in from the tree built aside: every element names its new parent.
    std::vector<const ZXMLNode*> pending{&target};
    // Visits the tree with an explicit stack. A child still pointing at the temporary root would
    // hold a dangling parent once that tree is gone, which comparing contents does not reveal.
    while (!pending.empty())
    {
        const ZXMLNode* element = pending.back();
        pending.pop_back();
        for (const ZXMLNode* child = element->GetFirstChild(); child != nullptr; child = child->GetNext())
        {
            EXPECT_EQ(child->GetParent(), element);
            pending.push_back(child);
        }
    }
}

TEST(ZXMLDocument, DecompressionIsBounded)
{
    // The caller's limit bounds the inflated bytes and the raw input alike.
    constexpr int64_t kLimit = int64_t(1) << 20;
    const std::string bomb = testsupport::InflateBomb(3);
    // Confirms that the compressed input is far below the 1 MiB limit, so the exception that
    // follows comes from the inflated size and not from the raw one.
    ASSERT_LT(bomb.size(), size_t(16) << 10);
    ZXMLNode target;
    const auto thrown = Catch([&] { LoadBytes(target, bomb, InputLimit(kLimit)); });
    EXPECT_TRUE(thrown.thrown);
    EXPECT_NE(thrown.message.find("exceeds the limit of"), std::string::npos) << thrown.message;

    // The two tags add 3 + 4 bytes, so the document is 1048576 + 7 bytes long. The limit of
    // 1048576 rejects it, and a limit of exactly its size, below, accepts it.
    const std::string large = "<a>" + std::string(size_t(kLimit), ' ') + "</a>";
    EXPECT_EQ(Catch([&] { LoadBytes(target, large, InputLimit(kLimit)); }).message,
              "The document exceeds the limit of 1048576 bytes.");
    LoadBytes(target, large, InputLimit(kLimit + 7));
    EXPECT_EQ(target.GetName(), ZString("a"));
}

// ---- Files ----

TEST(ZXMLDocument, FilesInEveryWriterSetting)
{
    iotest::TemporaryFolder folder;
    ZXMLNode root;
    BuildSample(root);
    for (const Form& form : kForms)
    {
        SCOPED_TRACE(form.name);
        const std::string path = folder.File("preset.xml");
        {
            // Ends with the block, so the file is loaded under setting 0 whatever form was
            // written: the loader has to recognise the form from the bytes.
            DisableZBXScope scope(form.disableZBX);
            ZXMLDocument::SaveToFile(root, ZString(path.c_str()), form.compress);
        }
        EXPECT_EQ(ReadFile(path), Saved(root, form.compress, form.disableZBX));
        ZXMLNode loaded;
        ZXMLDocument::LoadFromFile(loaded, ZString(path.c_str()));
        ExpectSameTree(root, loaded);
    }
    // Text form whatever the setting.
    const std::string text = folder.File("text.xml");
    ZXMLDocument::SaveXMLTextToFile(root, ZString(text.c_str()), false);
    EXPECT_EQ(ReadFile(text).substr(0, 5), "<?xml");
    // The four forms overwrote one path, which leaves preset.xml and text.xml. A third entry would
    // be a leftover of the saving.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
}

TEST(ZXMLDocument, FailedSaveLeavesTheOldFile)
{
    iotest::TemporaryFolder folder;
    const std::string path = folder.File("settings.xml");
    {
        // The inner block closes the stream, so the old contents are on disk before the saves are
        // tried.
        std::ofstream out(path, std::ios::binary);
        out << "old contents";
    }
    // Compact text cannot write an element without a name.
    ZXMLNode broken("root");
    broken.AppendChild("");
    for (uint8_t disable : {uint8_t(0), uint8_t(1)})
    {
        DisableZBXScope scope(disable);
        // Under setting 0 SaveToFile would write ZBX, so the failing text writer is reached
        // through SaveXMLTextToFile. Under setting 1 SaveToFile writes text itself and takes the
        // same fault through its compressed path.
        if (disable == 0)
            EXPECT_TRUE(Catch([&] { ZXMLDocument::SaveXMLTextToFile(broken, ZString(path.c_str()), true); }).thrown);
        else
            EXPECT_TRUE(Catch([&] { ZXMLDocument::SaveToFile(broken, ZString(path.c_str()), true); }).thrown);
        EXPECT_EQ(ReadFile(path), "old contents");
        // One entry means the failed save left no partial file next to the old one.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
    }
    const auto missing = Catch(
        [&]
        {
            ZXMLNode loaded;
            ZXMLDocument::LoadFromFile(loaded, ZString(folder.File("missing.xml").c_str()));
        });
    EXPECT_TRUE(missing.thrown);
}

// ---- Fuzzing ----

TEST(ZXMLDocument, MutatedAndRandomInputsOnlyThrowZException)
{
    ZXMLNode sample;
    BuildSample(sample);
    const std::string zbx = Saved(sample, false, 0);
    std::vector<std::string> seeds = {zbx, Saved(sample, true, 0), Saved(sample, false, 1), Saved(sample, true, 1)};
    seeds.push_back(BinaryText(seeds[0]));
    seeds.push_back(BinaryText(seeds[1]));

    // The fixed seed makes every run produce the same inputs, so the round number in a failure
    // message is enough to find the input again.
    std::mt19937 random(20240611);
    // Picks an index from 0 to n - 1; the test for zero avoids a division by zero.
    auto below = [&](size_t n) { return n == 0 ? size_t(0) : size_t(random() % n); };
    const std::string kPieces[] = {
        "X", "A", "V", "/",  "~", "n", std::string(1, '\0'), "1", "2", "4", "8", "f", "d", "s", "u", "b", "z", "B",
        "Z", "<", ">", "</", "=", "\""};

    int loaded = 0;
    int rejected = 0;
    for (int round = 0; round < 6000; ++round)
    {
        std::string input;
        // Of the 6000 rounds, 3000 alter valid documents, 1500 build command soup and 1500 use
        // plain random bytes.
        switch (round % 4)
        {
        case 0:
        case 1:
        {
            // A valid document with a few bytes changed, inserted or removed, or cut short.
            input = seeds[below(seeds.size())];
            const int edits = 1 + int(below(4));
            // An erase or a cut at index 0 can empty the input, and then there is no position left
            // to edit.
            for (int e = 0; e < edits && !input.empty(); ++e)
            {
                const size_t at = below(input.size());
                switch (below(4))
                {
                case 0:
                    input[at] = char(random());
                    break;
                case 1:
                    input.insert(at, 1, char(random()));
                    break;
                case 2:
                    // Removes one to eight bytes; erase stops at the end of the string when fewer
                    // remain.
                    input.erase(at, 1 + below(8));
                    break;
                default:
                    input.resize(at);
                    break;
                }
            }
            break;
        }
        case 2:
        {
            // Command soup after the magic, sometimes compressed or in binary text.
            input = std::string("\0ZBX", 4);
            const int count = int(below(40));
            for (int i = 0; i < count; ++i)
            {
                if (below(3) == 0)
                    input.push_back(char(random()));
                else
                    input += kPieces[below(std::size(kPieces))];
            }
            // A third of the soups get compressed, a quarter of the remaining two thirds become
            // binary text, and so half of them stay raw.
            if (below(3) == 0)
                input = Deflated(input);
            else if (below(4) == 0)
                input = BinaryText(input);
            break;
        }
        default:
            input.resize(below(64));
            for (char& c : input)
                c = char(random());
            break;
        }

        ZXMLNode target("target");
        try
        {
            LoadBytes(target, input);
            ++loaded;
            // Whatever loaded must save and load again unchanged.
            ZXMLNode again;
            // A ZException from this second load reaches the same handler as one from the first.
            // By then target holds the loaded tree, so the handler's checks for an untouched
            // target normally report it.
            LoadBytes(again, Saved(target, true, 0));
            // Element names above 127 are written as UTF-8 but read byte by byte, so only ASCII names
            // come back unchanged.
            if (ElementNamesAreAscii(target))
            {
                EXPECT_EQ(again.Compare(target), 0) << "round " << round;
            }
        }
        catch (const ZException&)
        {
            ++rejected;
            // The rejected load must leave the node as it was created, with its name and without
            // children.
            EXPECT_EQ(target.GetName(), ZString("target"));
            EXPECT_EQ(target.GetChildCount(), 0);
        }
        catch (...)
        {
            // Any other exception type, such as one thrown by the standard library, counts as a
            // failure: callers can rely on catching ZException.
            ADD_FAILURE() << "foreign exception in round " << round;
        }
    }
    // Shows that the mutations really reach the error paths; if nothing were rejected, the checks
    // in the handler would not have run.
    EXPECT_GT(rejected, 0);
    EXPECT_GT(loaded + rejected, 100);
}
