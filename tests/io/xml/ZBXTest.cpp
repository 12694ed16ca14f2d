#include "library/io/xml/ZBXReader.h"
#include "library/io/xml/ZBXWriter.h"
#include "library/io/xml/ZXMLDocument.h"

#include "library/core/containers/ZBuffer.h"
#include "library/core/streams/ZBufferedWriter.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/streams/ZZlibStream.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/io/ZIoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using iotest::Catch;

namespace
{
const std::string kMagic("\0ZBX", 4);

std::string Written(const ZXMLNode& root)
{
    ZMemoryStream out;
    ZBXWriter::WriteDocument(root, out);
    return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetSize()));
}

void Parse(ZXMLNode& root, const std::string& bytes)
{
    ZBXReader::ParseDocument(root, reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
}

// The record written for one value, as the attribute "v" of a bare element "e".
std::string RecordOf(const ZVariant& value)
{
    ZXMLNode root("e");
    root.SetAttribute("v", value);
    const std::string bytes = Written(root);
    const std::string prefix = kMagic + "Xe" + std::string(1, '\0') + "Av" + std::string(1, '\0');
    EXPECT_EQ(bytes.substr(0, prefix.size()), prefix);
    EXPECT_EQ(bytes.back(), '~');
    return bytes.substr(prefix.size(), bytes.size() - prefix.size() - 1);
}

std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(char(v));
    return s;
}

std::string Z(const char* text) { return std::string(text) + std::string(1, '\0'); }
}  // namespace

// ---- Writing ----

TEST(ZBX, SingleElementIsEightBytes)
{
    ZXMLNode root("x");
    EXPECT_EQ(Written(root), Bytes({0x00, 0x5A, 0x42, 0x58, 0x58, 0x78, 0x00, 0x7E}));
}

TEST(ZBX, ResourceIndexBytesAndReadBack)
{
    ZXMLNode root("resources");
    ZXMLNode& entry = root.AppendChild("resources").AppendChild("resource");
    entry.SetAttribute("id", ZVariant("zstyle"));
    entry.SetAttribute("offset", ZVariant(int64_t(0)));
    entry.SetAttribute("size", ZVariant(int64_t(31489)));

    const std::string commands = "X" + Z("resources") + "X" + Z("resources") + "X" + Z("resource") + "A" + Z("id") +
                                 "s" + Z("zstyle") + "A" + Z("offset") + Bytes({'1', 0}) + "A" + Z("size") +
                                 Bytes({'2', 0x01, 0x7B}) + "//~";
    EXPECT_EQ(commands.size(), 66u);
    EXPECT_EQ(Written(root), kMagic + commands);

    ZXMLNode read;
    Parse(read, kMagic + commands);
    EXPECT_EQ(read.GetName(), ZString("resources"));
    ASSERT_EQ(read.GetChildCount(), 1);
    const ZXMLNode* inner = read.GetFirstChild();
    ASSERT_EQ(inner->GetChildCount(), 1);
    const ZXMLNode* resource = inner->GetFirstChild();
    EXPECT_EQ(resource->GetName(), ZString("resource"));
    ASSERT_EQ(resource->GetAttributeCount(), 3);
    const ZXMLAttribute* id = resource->GetAttributes().GetFirst();
    EXPECT_EQ(id->value.GetType(), ZVariant::kText);
    EXPECT_EQ(id->value.ToString(), ZString("zstyle"));
    EXPECT_EQ(id->next->value.GetType(), ZVariant::kInt8);
    EXPECT_EQ(id->next->value.ToInt32(), 0);
    EXPECT_EQ(id->next->next->value.GetType(), ZVariant::kInt16);
    EXPECT_EQ(id->next->next->value.ToInt32(), 31489);
}

TEST(ZBX, ValueRecordsByKind)
{
    std::vector<uint8_t> binary{1, 2, 3};
    ZVariant plain;
    plain.SetBinaryStored(binary.data(), 3, false);
    ZVariant packed;
    packed.SetBinaryStored(binary.data(), 3, true);
    const ZString euro(u"\u20AC");
    const ZString eAcute(u"\u00E9");
    const ZString withZero(u"a\u0000b", 3);

    struct Case
    {
        const char* what;
        ZVariant value;
        std::string record;
    };
    const Case cases[] = {
        {"int8", ZVariant(int8_t(-5)), Bytes({'1', 0xFB})},
        {"int64 -129", ZVariant(int64_t(-129)), Bytes({'2', 0x7F, 0xFF})},
        {"int64 32768", ZVariant(int64_t(32768)), Bytes({'4', 0x00, 0x80, 0x00, 0x00})},
        {"int64 2^31", ZVariant(int64_t(1) << 31), Bytes({'8', 0, 0, 0, 0x80, 0, 0, 0, 0})},
        {"int32 127", ZVariant(int32_t(127)), Bytes({'1', 0x7F})},
        {"float 1", ZVariant(1.0f), Bytes({'f', 0, 0, 0x80, 0x3F})},
        {"double 1", ZVariant(1.0), Bytes({'d', 0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"empty text", ZVariant(ZString()), Bytes({'s', 0})},
        {"e acute", ZVariant(eAcute), Bytes({'s', 0xE9, 0})},
        {"euro", ZVariant(euro), Bytes({'u', 3, 0, 0, 0, 0xE2, 0x82, 0xAC})},
        {"character 0", ZVariant(withZero), Bytes({'u', 3, 0, 0, 0, 'a', 0, 'b'})},
        {"binary", plain, Bytes({'b', 3, 0, 0, 0, 1, 2, 3})},
        {"compressed binary", packed, Bytes({'z', 3, 0, 0, 0, 1, 2, 3})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RecordOf(c.value), c.record);
    }
}

TEST(ZBX, ElementValueOnlyWhenNotEmpty)
{
    ZXMLNode root("e");
    root.GetValue().SetText("");
    EXPECT_EQ(Written(root), kMagic + "X" + Z("e") + "~");
    root.GetValue().SetInt32(0);
    EXPECT_EQ(Written(root), kMagic + "X" + Z("e") + "V" + Bytes({'1', 0}) + "~");
    std::vector<uint8_t> none;
    root.SetValueBytes(none.data(), 0, false);
    EXPECT_EQ(Written(root), kMagic + "X" + Z("e") + "~");
}

TEST(ZBX, WriterFlushesInBlocksAndWritesLargePayloadsDirectly)
{
    ZXMLNode root("root");
    for (int i = 0; i < 200; ++i)
        root.AppendChild("item").SetAttribute("index", ZVariant(int32_t(i)));
    root.AppendChild("big").GetValue().SetText(ZString(std::string(5000, 'q').c_str()));
    iotest::PlainStream target;
    ZBXWriter::WriteDocument(root, target);
    for (int64_t count : target.writes)
        EXPECT_TRUE(count <= ZBufferedWriter::kDefaultCapacity || count >= 5000) << count;

    ZXMLNode read;
    Parse(read, target.written);
    EXPECT_EQ(read.Compare(root), 0);
}

TEST(ZBX, SubtreeFromDepthOneEndsWithSlash)
{
    ZXMLNode root("r");
    ZXMLNode& a = root.AppendChild("a");
    a.AppendChild("b");
    root.AppendChild("c");
    ZMemoryStream out;
    {
        ZBufferedWriter writer(out);
        ZBXWriter::WriteZBX(a, writer, 1);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetSize())),
              "X" + Z("a") + "X" + Z("b") + "//");
}

// ---- Reading ----

TEST(ZBX, AllValueKindsReadBackWithTheirNarrowestType)
{
    std::vector<uint8_t> binary{9, 8, 7, 0, 6};
    ZXMLNode root("values");
    root.SetAttribute("i8", ZVariant(int8_t(-7)));
    root.SetAttribute("i16", ZVariant(int16_t(-300)));
    root.SetAttribute("i32", ZVariant(int32_t(100000)));
    root.SetAttribute("i64", ZVariant(int64_t(-5000000000LL)));
    root.SetAttribute("small64", ZVariant(int64_t(5)));
    root.SetAttribute("f", ZVariant(0.25f));
    root.SetAttribute("d", ZVariant(-1.0e300));
    root.SetAttribute("s", ZVariant("plain"));
    root.SetAttribute("latin", ZVariant(ZString(u"caf\u00E9")));
    root.SetAttribute("u", ZVariant(ZString(u"\u4E2D\U0001F600")));
    root.SetAttribute("zero", ZVariant(ZString(u"x\u0000y", 3)));
    ZVariant stored;
    stored.SetBinaryStored(binary.data(), int64_t(binary.size()), false);
    root.SetAttribute("bin", stored);
    ZVariant packed;
    packed.SetBinary(binary.data(), int64_t(binary.size()), true);
    root.SetAttribute("zbin", packed);
    root.AppendChild("child").GetValue().SetDouble(2.5);

    ZXMLNode read;
    Parse(read, Written(root));
    ASSERT_EQ(read.GetAttributeCount(), root.GetAttributeCount());
    const int32_t expectedTypes[] = {ZVariant::kInt8,  ZVariant::kInt16, ZVariant::kInt32,  ZVariant::kInt64,
                                     ZVariant::kInt8,  ZVariant::kFloat, ZVariant::kDouble, ZVariant::kText,
                                     ZVariant::kText,  ZVariant::kText,  ZVariant::kText,   ZVariant::kBinary,
                                     ZVariant::kBinary};
    const ZXMLAttribute* original = root.GetAttributes().GetFirst();
    int index = 0;
    for (const ZXMLAttribute* a = read.GetAttributes().GetFirst(); a != nullptr; a = a->next, original = original->next)
    {
        SCOPED_TRACE(iotest::ToStd(a->key.GetName().ToString()));
        EXPECT_EQ(a->key.GetName().ToString(), original->key.GetName().ToString());
        EXPECT_EQ(a->value.GetType(), expectedTypes[index++]);
        EXPECT_EQ(a->value.Compare(original->value), 0);
    }
    const ZXMLAttribute* zero = read.GetAttributes().GetFirst();
    while (zero->key.GetName().ToString() != ZString("zero"))
        zero = zero->next;
    EXPECT_EQ(zero->value.GetText().Length(), 3);
    const ZXMLAttribute* last = read.GetAttributes().GetLast();
    EXPECT_TRUE(last->value.IsCompressed());
    EXPECT_EQ(last->value.GetBuffer()->GetSize(), packed.GetBuffer()->GetSize());
    EXPECT_EQ(read.GetFirstChild()->GetValue().ToDouble(), 2.5);
}

TEST(ZBX, AttributeNameWithSpaceLosesItsWhitespace)
{
    ZXMLNode read;
    Parse(read, kMagic + "X" + Z("e") + "A" + Z("a b") + Bytes({'1', 1}) + "~");
    ASSERT_EQ(read.GetAttributeCount(), 1);
    EXPECT_EQ(read.GetAttributes().GetFirst()->key.GetName().ToString(), ZString("ab"));
    EXPECT_TRUE(read.HasAttribute("ab"));
}

TEST(ZBX, RepeatedAttributeNamesGiveTwoAttributes)
{
    ZXMLNode read;
    Parse(read, kMagic + "X" + Z("e") + "A" + Z("n") + Bytes({'1', 1}) + "A" + Z("n") + Bytes({'1', 2}) + "~");
    ASSERT_EQ(read.GetAttributeCount(), 2);
    EXPECT_EQ(read.GetAttributes().GetLast()->value.ToInt32(), 2);
}

TEST(ZBX, NamesAreReadAsLatin1)
{
    ZXMLNode read;
    Parse(read, kMagic + "X" + Bytes({0xC3, 0xA9, 0}) + "~");
    EXPECT_EQ(read.GetName(), ZString(u"\u00C3\u00A9"));
}

TEST(ZBX, ReadingStopsAtTheEndCommand)
{
    ZXMLNode read;
    Parse(read, kMagic + "X" + Z("x") + "~" + "garbage that is never read");
    EXPECT_EQ(read.GetName(), ZString("x"));
}

TEST(ZBX, ParseReplacesEarlierContent)
{
    ZXMLNode read("old");
    read.SetAttribute("stale", ZVariant(1));
    read.AppendChild("stale");
    Parse(read, kMagic + "X" + Z("x") + "~");
    EXPECT_EQ(read.GetName(), ZString("x"));
    EXPECT_EQ(read.GetAttributeCount(), 0);
    EXPECT_EQ(read.GetChildCount(), 0);
}

TEST(ZBX, DamagedInputsEndWithAnException)
{
    const std::string head = kMagic + "X" + Z("e");
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"nothing", "", "Not an ZBX file."},
        {"short magic", std::string("\0ZB", 3), "Not an ZBX file."},
        {"wrong magic", "ZBX!X", "Not an ZBX file."},
        {"only the magic", kMagic, "ZBX data ended before the end command."},
        {"end before any element", kMagic + "~", "Unexpected ZBX end."},
        {"end with a child open", head + "X" + Z("c") + "~", "Unexpected ZBX end."},
        {"root closed with slash", head + "/", "Incorrect ZBX ending."},
        {"unknown command", head + "Q", "Incorrect ZBX command identifier."},
        {"no end command", head + "X" + Z("c") + "/", "ZBX data ended before the end command."},
        {"name outside the data", kMagic + "X", "Invalid buffer GetStringLength call."},
        {"unterminated name", kMagic + "Xabc", "Not a terminated string for GetStringLength."},
        {"unterminated attribute name", head + "Aab", "Not a terminated string for GetStringLength."},
        {"attribute before element", kMagic + "A" + Z("a") + Bytes({'1', 0}) + "~",
         "ZBX command outside of any element."},
        {"value before element", kMagic + "V" + Bytes({'1', 0}) + "~", "ZBX command outside of any element."},
        {"close before element", kMagic + "/", "ZBX command outside of any element."},
        {"missing value kind", head + "A" + Z("a"), "Data range not available."},
        {"unknown value kind", head + "A" + Z("a") + "q", "Unknown variant type."},
        {"short int32", head + "A" + Z("a") + Bytes({'4', 1, 2}), "Data range not available."},
        {"short double", head + "V" + Bytes({'d', 1, 2, 3}), "Data range not available."},
        {"unterminated s text", head + "V" + "sabc", "Not a terminated string for GetStringLength."},
        {"s kind at the end", head + "Vs", "Not a terminated string for GetStringLength."},
        {"negative u count", head + "V" + Bytes({'u', 0xFF, 0xFF, 0xFF, 0xFF}) + "~", "Data range not available."},
        {"u count past the end", head + "V" + Bytes({'u', 100, 0, 0, 0}) + "ab~", "Data range not available."},
        {"short u count", head + "V" + Bytes({'u', 1, 0}), "Data range not available."},
        {"huge b count", head + "V" + Bytes({'b', 0xFF, 0xFF, 0xFF, 0x7F}) + "~", "Data range not available."},
        {"negative z count", head + "V" + Bytes({'z', 0, 0, 0, 0x80}) + "~", "Data range not available."},
        {"huge B count", head + "V" + Bytes({'B', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}) + "~",
         "Data range not available."},
        {"negative Z count", head + "V" + Bytes({'Z', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) + "~",
         "Data range not available."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ZXMLNode read;
        const auto thrown = Catch([&] { Parse(read, c.bytes); });
        EXPECT_TRUE(thrown.thrown);
        EXPECT_EQ(thrown.message, c.message);
    }
}

TEST(ZBX, NestingIsLimited)
{
    std::string ok = kMagic;
    for (int i = 0; i < ZBXReader::kMaxDepth; ++i)
        ok += "X" + Z("n");
    for (int i = 1; i < ZBXReader::kMaxDepth; ++i)
        ok += "/";
    ok += "~";
    ZXMLNode read;
    Parse(read, ok);

    std::string deep = kMagic;
    for (int i = 0; i < 200000; ++i)
        deep += "X" + Z("n");
    const auto thrown = Catch([&] { Parse(read, deep); });
    EXPECT_EQ(thrown.message, "ZBX elements are nested too deeply.");
}

// ---- Streams ----

TEST(ZBX, ReadBinaryAcceptsCompressedAndPlainFromTheStreamPosition)
{
    ZXMLNode root("doc");
    root.AppendChild("a").SetAttribute("k", ZVariant("v"));
    const std::string plain = Written(root);

    ZMemoryStream compressed;
    compressed.Write("pre", 3);
    {
        ZZlibStream deflater;
        deflater.Attach(&compressed, true, 100);
        deflater.Write(plain.data(), int64_t(plain.size()));
        deflater.Finish();
        deflater.Terminate();
    }
    ZMemoryStream raw;
    raw.Write("pre", 3);
    raw.Write(plain.data(), int64_t(plain.size()));

    for (ZMemoryStream* source : {&compressed, &raw})
    {
        source->Seek(3, ZStream::kSeekStart);
        ZXMLNode read;
        ZBXReader::ReadBinaryZBX(read, *source);
        EXPECT_EQ(read.Compare(root), 0);
    }
}

TEST(ZBX, ReadBinaryReportsTheErrorOfCompressedZBX)
{
    const std::string damaged = kMagic + "X" + Z("e") + "Q";
    ZMemoryStream compressed;
    {
        ZZlibStream deflater;
        deflater.Attach(&compressed, true, 100);
        deflater.Write(damaged.data(), int64_t(damaged.size()));
        deflater.Finish();
        deflater.Terminate();
    }
    compressed.Seek(0, ZStream::kSeekStart);
    ZXMLNode read;
    EXPECT_EQ(Catch([&] { ZBXReader::ReadBinaryZBX(read, compressed); }).message, "Incorrect ZBX command identifier.");

    iotest::PlainStream shortStream(std::string("\0Z", 2));
    EXPECT_EQ(Catch([&] { ZBXReader::ParseZBX(read, shortStream); }).message, "Not an ZBX file.");
}

// Names met again are recognised where they stand in the data: names that share their first bytes or
// their slot, one-byte names, and names close to the end of the data read back as themselves.
TEST(ZBX, RepeatedNamesReadBackAsThemselves)
{
    ZXMLNode root("resources");
    const char* const elements[] = {"resource", "resources", "r", "resourcesX", "re"};
    const char* const keys[] = {"compressed", "compressedding", "c", "co", "compressed0123456789abc"};
    for (int i = 0; i < 20; ++i)
    {
        ZXMLNode& child = root.AppendChild(elements[i % 5]);
        for (int k = 0; k < 5; ++k)
            child.SetAttribute(ZXMLKey(ZString(keys[(i + k) % 5])), ZVariant(int32_t(i * 5 + k)));
    }
    ZXMLNode& last = root.AppendChild("r");
    last.SetAttribute(ZXMLKey(ZString("c")), ZVariant(int8_t(1)));
    ZXMLNode back;
    Parse(back, Written(root));
    ASSERT_EQ(back.GetChildCount(), 21);
    const ZXMLNode* read = back.GetFirstChild();
    for (const ZXMLNode* child = root.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        EXPECT_EQ(read->GetName(), child->GetName());
        ASSERT_EQ(read->GetAttributeCount(), child->GetAttributeCount());
        const ZXMLAttribute* y = read->GetAttributes().GetFirst();
        for (const ZXMLAttribute* x = child->GetAttributes().GetFirst(); x != nullptr; x = x->next, y = y->next)
        {
            EXPECT_EQ(y->key.GetName().ToString(), x->key.GetName().ToString());
            EXPECT_EQ(y->key.GetHash(), x->key.GetHash());
            EXPECT_EQ(y->value.ToInt32(), x->value.ToInt32());
        }
        read = read->GetNext();
    }
}

// Names of every length around the word sizes and the longest kept ones, as element names and keys, met
// again and again (the last ones close to the end of the data), read back as themselves.
TEST(ZBX, NamesOfEveryKeptLengthReadBackWhenRepeated)
{
    ZXMLNode root("n");
    for (int round = 0; round < 3; ++round)
    {
        for (const int length : {1, 2, 6, 7, 8, 9, 15, 16, 17, 22, 23, 24, 25})
        {
            const std::string name(size_t(length), char('a' + length % 26));
            ZXMLNode& child = root.AppendChild(ZString::FromCString(name.c_str()));
            child.SetAttribute(ZXMLKey(ZString::FromCString(name.c_str())), ZVariant(int32_t(length)));
            child.SetAttribute(ZXMLKey(ZString::FromCString((name + "x").c_str())), ZVariant("t"));
        }
    }
    ZXMLNode back;
    Parse(back, Written(root));
    ASSERT_EQ(back.GetChildCount(), root.GetChildCount());
    const ZXMLNode* read = back.GetFirstChild();
    for (const ZXMLNode* child = root.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        EXPECT_EQ(read->GetName(), child->GetName());
        ASSERT_EQ(read->GetAttributeCount(), 2);
        const ZXMLAttribute* y = read->GetAttributes().GetFirst();
        for (const ZXMLAttribute* x = child->GetAttributes().GetFirst(); x != nullptr; x = x->next, y = y->next)
        {
            EXPECT_EQ(y->key.GetName().ToString(), x->key.GetName().ToString());
            EXPECT_EQ(y->value.Compare(x->value), 0);
        }
        read = read->GetNext();
    }
}

// A name met before takes the reader's short way for numbers: every kind reads back with its type and
// value, and a record cut short at the end of the data is refused as a new name's would be.
TEST(ZBX, NumbersUnderARepeatedNameReadAsUnderANewOne)
{
    const ZVariant values[] = {ZVariant(int8_t(-7)),      ZVariant(int16_t(-300)),
                               ZVariant(int32_t(100000)), ZVariant(int64_t(-5000000000LL)),
                               ZVariant(0.25f),           ZVariant(-1.0e300)};
    ZXMLNode root("e");
    for (int round = 0; round < 3; ++round)
    {
        for (const ZVariant& value : values)
            root.AppendChild("c").SetAttribute("v", value);
    }
    ZXMLNode read;
    Parse(read, Written(root));
    ASSERT_EQ(read.GetChildCount(), root.GetChildCount());
    const ZXMLNode* back = read.GetFirstChild();
    for (const ZXMLNode* child = root.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        const ZXMLAttribute* x = child->GetAttributes().GetFirst();
        const ZXMLAttribute* y = back->GetAttributes().GetFirst();
        ASSERT_NE(y, nullptr);
        EXPECT_EQ(y->key.GetName().ToString(), ZString("v"));
        EXPECT_EQ(y->value.GetType(), x->value.GetType());
        EXPECT_EQ(y->value.Compare(x->value), 0);
        back = back->GetNext();
    }

    const std::string head = kMagic + "X" + Z("e") + "A" + Z("a") + Bytes({'1', 5}) + "A" + Z("a");
    const std::string cut[] = {Bytes({'1'}),          Bytes({'2', 1}),
                               Bytes({'4', 1, 2, 3}), Bytes({'8', 1, 2, 3, 4, 5, 6, 7}),
                               Bytes({'f', 1, 2, 3}), Bytes({'d', 1, 2, 3, 4, 5, 6, 7})};
    for (const std::string& tail : cut)
    {
        SCOPED_TRACE(tail.substr(0, 1));
        ZXMLNode damaged;
        const auto thrown = Catch([&] { Parse(damaged, head + tail); });
        EXPECT_TRUE(thrown.thrown);
        EXPECT_EQ(thrown.message, "Data range not available.");
    }
}

// The reader tries first the key that followed the previous one the last time. Elements whose keys come
// in changing orders (a key that is a prefix of the one in the data, the same key twice in a row, a key
// new at that place) read back with every key and number in its place.
TEST(ZBX, KeysInChangingOrdersReadBackInTheirPlaces)
{
    const std::vector<std::vector<const char*>> orders = {
        {"a", "ab", "abc"},  {"abc", "ab", "a"},  {"a", "a", "a"}, {"ab", "a", "abc", "ab"},
        {"abcdefghij", "a"}, {"a", "abcdefghij"}, {"ab"},          {"b", "ab", "a"},
        {"abc", "abc", "b"},
    };
    const ZVariant values[] = {ZVariant(int8_t(-7)),      ZVariant(int16_t(-300)),
                               ZVariant(int32_t(100000)), ZVariant(int64_t(-5000000000LL)),
                               ZVariant(0.25f),           ZVariant(-1.0e300)};
    ZXMLNode root("e");
    int n = 0;
    for (int round = 0; round < 4; ++round)
    {
        for (size_t o = 0; o < orders.size(); ++o)
        {
            ZXMLNode& child = root.AppendChild("c");
            for (const char* key : orders[(o * 5 + size_t(round)) % orders.size()])
            {
                // Appended, not set: a repeated key gives a second attribute, as in the data.
                auto* attribute = ZXMLAttribute::Create(ZXMLKey(ZString(key)), values[n++ % 6]);
                child.AppendAttribute(attribute);
            }
        }
    }
    ZXMLNode read;
    Parse(read, Written(root));
    ASSERT_EQ(read.GetChildCount(), root.GetChildCount());
    const ZXMLNode* back = read.GetFirstChild();
    for (const ZXMLNode* child = root.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        ASSERT_EQ(back->GetAttributeCount(), child->GetAttributeCount());
        const ZXMLAttribute* y = back->GetAttributes().GetFirst();
        for (const ZXMLAttribute* x = child->GetAttributes().GetFirst(); x != nullptr; x = x->next, y = y->next)
        {
            EXPECT_EQ(y->key.GetName().ToString(), x->key.GetName().ToString());
            EXPECT_EQ(y->key.GetHash(), x->key.GetHash());
            EXPECT_EQ(y->value.GetType(), x->value.GetType());
            EXPECT_EQ(y->value.Compare(x->value), 0);
        }
        back = back->GetNext();
    }
}

namespace
{
// The pool slots of a tree below its root (which its owner holds), in document order.
void CollectSlots(const ZXMLNode& element, std::vector<const void*>& slots)
{
    for (const ZXMLAttribute* a = element.GetAttributes().GetFirst(); a != nullptr; a = a->next)
        slots.push_back(a);
    for (const ZXMLNode* child = element.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        slots.push_back(child);
        CollectSlots(*child, slots);
    }
}
}

TEST(ZBX, LoadingAgainTakesTheSameSlotsInTheSameOrder)
{
    // More elements and attributes than a stock takes at once, numbers and texts of both storages.
    ZXMLNode source("root");
    for (int i = 0; i < 300; ++i)
    {
        ZXMLNode& element = source.AppendChild("e");
        element.SetAttribute("id", ZVariant(int32_t(i)));
        element.SetAttribute("v", ZVariant(0.5 * i));
        element.SetAttribute("t", ZVariant(ZString::FromCString(std::string(size_t(i % 70), 'x').c_str())));
        if (i % 7 == 0)
            element.AppendChild("c").SetAttribute("k", ZVariant(int64_t(i)));
    }
    const std::string bytes = Written(source);
    std::vector<const void*> first;
    {
        ZXMLNode root;
        Parse(root, bytes);
        CollectSlots(root, first);
    }
    ASSERT_EQ(first.size(), size_t(300 * 4 + 43 * 2));
    for (int round = 0; round < 2; ++round)
    {
        ZXMLNode root;
        Parse(root, bytes);
        std::vector<const void*> again;
        CollectSlots(root, again);
        EXPECT_EQ(again, first);
    }
}

TEST(ZBX, EntriesChangedAfterALoadToHoldBlocksAreReleasedWithTheTree)
{
    // A loaded tree of plain numbers goes back to the pool without its entries being read, unless one
    // came to hold something of its own since; every way of changing an entry's value or key is tried.
    const ZString heapText = ZString::FromCString("a text longer than the inline text of a value, held in a block");
    const std::string heapRecord = RecordOf(ZVariant(heapText));
    const ZBuffer heapTagged = [&]
    {
        ZBuffer block(int64_t(heapRecord.size()));
        std::memcpy(block.GetData(), heapRecord.data(), heapRecord.size());
        return block;
    }();
    const ZXMLKey longKey(ZString("an attribute name longer than any name the tree keeps"));
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::string longLatin(40, 'q');
    const std::u16string longUnits(40, u'w');
    struct Case
    {
        const char* what;
        std::function<void(ZXMLAttribute&)> change;
        bool sharesHeapText;  // the block of heapText is shared while the tree lives
    };
    const Case cases[] = {
        {"SetText", [&](ZXMLAttribute& a) { a.value.SetText(heapText); }, true},
        {"Assign", [&](ZXMLAttribute& a) { a.value.Assign(ZVariant(heapText)); }, true},
        {"copy assignment",
         [&](ZXMLAttribute& a)
         {
             const ZVariant other(heapText);
             a.value = other;
         },
         true},
        {"move assignment", [&](ZXMLAttribute& a) { a.value = ZVariant(heapText); }, true},
        {"AppendText", [&](ZXMLAttribute& a) { a.value.AppendText(heapText); }, true},
        {"AppendText to a text",
         [&](ZXMLAttribute& a)
         {
             a.value.SetTextLatin1("ab", 2);
             a.value.AppendText(heapText);
         },
         false},
        {"SetTextLatin1", [&](ZXMLAttribute& a) { a.value.SetTextLatin1(longLatin.data(), 40); }, false},
        {"SetTextLatin1Padded", [&](ZXMLAttribute& a) { a.value.SetTextLatin1Padded(longLatin.data(), 40); }, false},
        {"SetTextUnits", [&](ZXMLAttribute& a) { a.value.SetTextUnits(longUnits.data(), 40); }, false},
        {"WriteText", [&](ZXMLAttribute& a) { std::fill_n(a.value.WriteText(40), 40, u'z'); }, false},
        {"SetBinary", [&](ZXMLAttribute& a) { a.value.SetBinary(bytes, int64_t(sizeof(bytes)), false); }, false},
        {"SetBinary compressed", [&](ZXMLAttribute& a) { a.value.SetBinary(bytes, int64_t(sizeof(bytes)), true); },
         false},
        {"SetBinaryStored", [&](ZXMLAttribute& a) { a.value.SetBinaryStored(bytes, int64_t(sizeof(bytes)), false); },
         false},
        {"ReadTagged", [&](ZXMLAttribute& a) { a.value.ReadTagged(heapTagged, 0); }, false},
        {"key set", [&](ZXMLAttribute& a) { a.key.Set(longKey); }, false},
        {"key copied", [&](ZXMLAttribute& a) { a.key = ZXMLAttributeKey(longKey); }, false},
    };
    ZXMLNode source("root");
    for (int i = 0; i < 100; ++i)
    {
        ZXMLNode& element = source.AppendChild("e");
        element.SetAttribute("id", ZVariant(int32_t(i)));
        element.SetAttribute("v", ZVariant(0.5 * i));
        element.SetAttribute("n", ZVariant(int64_t(i) << 33));
        element.AppendChild("c").SetAttribute("k", ZVariant(int8_t(i)));
    }
    const std::string document = Written(source);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<const ZXMLAttribute*> changed;
        {
            ZXMLNode root;
            Parse(root, document);
            // The elements whose entries the reader took as neighbouring slots: every list of one entry,
            // and those of three unless the pool's earlier use left its free slots scattered.
            std::vector<ZXMLNode*> plain;
            for (ZXMLNode* e = root.GetFirstChild(); e != nullptr; e = e->GetNext())
            {
                for (ZXMLNode* x : {e, e->GetFirstChild()})
                {
                    if (x->GetAttributes().IsInSlotOrder())
                        plain.push_back(x);
                }
            }
            ASSERT_GE(plain.size(), size_t(100));
            // An entry of an element near the start, in the middle and at the end, and one between others.
            changed = {plain.front()->GetAttributes().GetFirst(), plain[plain.size() / 2]->GetAttributes().GetLast(),
                       plain.back()->GetAttributes().GetLast()};
            for (ZXMLNode* x : plain)
            {
                if (x->GetAttributeCount() == 3)
                {
                    changed.push_back(x->GetAttributes().GetFirst()->next);
                    break;
                }
            }
            for (const ZXMLAttribute* a : changed)
                c.change(*const_cast<ZXMLAttribute*>(a));
            if (c.sharesHeapText)
            {
                EXPECT_EQ(heapText.ShareCount(), 1 + int32_t(changed.size()));
            }
        }
        // Every reference is given back (the sanitizer build's leak check covers the other blocks), and
        // the slots count as plain again.
        EXPECT_EQ(heapText.ShareCount(), 1);
        for (const ZXMLAttribute* a : changed)
            EXPECT_FALSE(ZAttributeNodePool::Instance().MayHoldAny(a, 1));
    }
}

TEST(ZBX, AttributeListsKnowWhetherTheirEntriesAreNeighbouringSlots)
{
    ZXMLNode source("root");
    ZXMLNode& element = source.AppendChild("e");
    for (int i = 0; i < 6; ++i)
        element.SetAttribute(ZXMLKey(ZString::FromCString(("a" + std::to_string(i)).c_str())), ZVariant(int32_t(i)));
    const std::string document = Written(source);
    // Whether the entries of a list are neighbouring slots in list order, from their links.
    auto neighbours = [](const ZXMLNode& e)
    {
        for (const ZXMLAttribute* a = e.GetAttributes().GetFirst(); a != nullptr && a->next != nullptr; a = a->next)
        {
            if (a->next != a + 1)
                return false;
        }
        return true;
    };
    struct Case
    {
        const char* what;
        std::function<void(ZXMLNode&)> change;
    };
    const Case cases[] = {
        {"as loaded", [](ZXMLNode&) {}},
        {"first removed", [](ZXMLNode& e) { e.RemoveAttribute(ZXMLKey("a0")); }},
        {"last removed", [](ZXMLNode& e) { e.RemoveAttribute(ZXMLKey("a5")); }},
        {"one between removed", [](ZXMLNode& e) { e.RemoveAttribute(ZXMLKey("a2")); }},
        {"all removed",
         [](ZXMLNode& e)
         {
             for (int i = 0; i < 6; ++i)
                 e.RemoveAttribute(ZXMLKey(ZString::FromCString(("a" + std::to_string(i)).c_str())));
         }},
        {"one appended", [](ZXMLNode& e) { e.SetAttribute(ZXMLKey("b"), ZVariant(int32_t(7))); }},
        {"moved to an empty element",
         [&neighbours](ZXMLNode& e)
         {
             ZXMLNode other("other");
             other.TakeContents(e);
             EXPECT_EQ(other.GetAttributeCount(), 6);
             EXPECT_EQ(other.GetAttributes().IsInSlotOrder(), neighbours(other));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Loaded the way a reader makes entries: the slots the pool gives, neighbours as a rule.
        for (int round = 0; round < 2; ++round)
        {
            ZXMLNode root;
            Parse(root, document);
            ZXMLNode& e = *root.GetFirstChild();
            EXPECT_EQ(e.GetAttributes().IsInSlotOrder(), neighbours(e));
            c.change(e);
            EXPECT_EQ(e.GetAttributes().IsInSlotOrder(), neighbours(e));
        }
    }
}

namespace
{
// The links of a list agree with each other and with its count, first and last.
void ExpectLinksAgree(const ZAttributeList& list)
{
    int32_t count = 0;
    const ZXMLAttribute* previous = nullptr;
    for (const ZXMLAttribute* a = list.GetFirst(); a != nullptr; a = a->next)
    {
        ASSERT_EQ(a->previous, previous);
        previous = a;
        ++count;
    }
    EXPECT_EQ(list.GetLast(), previous);
    EXPECT_EQ(count, list.GetCount());
}

// An element of count number attributes under repeated short keys, every kind of number in turn; at
// breakAt (when below count) one attribute the reader's short way does not take: a text, or a key too
// long to be kept.
void AppendNumbers(ZXMLNode& parent, int count, int breakAt, bool breakWithText)
{
    const ZVariant values[] = {ZVariant(int8_t(-7)),      ZVariant(int16_t(-300)),
                               ZVariant(int32_t(100000)), ZVariant(int64_t(-5000000000LL)),
                               ZVariant(0.25f),           ZVariant(-1.0e300)};
    ZXMLNode& element = parent.AppendChild("e");
    for (int i = 0; i < count; ++i)
    {
        // Keys of distinct first bytes, so that each keeps its place among the names the reader remembers.
        const char* const keys[] = {"id", "value", "smooth", "mod", "x", "y", "gain"};
        std::string key = keys[i % 7];
        ZVariant value = values[i % 6];
        if (i == breakAt)
        {
            if (breakWithText)
                value = ZVariant("text");
            else
                key = std::string(30, 'l');
        }
        // Appended, not set: a key may come twice, as in the data.
        element.AppendAttribute(ZXMLAttribute::Create(ZXMLKey(ZString::FromCString(key.c_str())), value));
    }
}
}  // namespace

// The reader makes the usual attributes of an element as one run of neighbouring slots: runs of every
// length around the budget's groups and the stock's batches (64 each), broken by an attribute the run
// does not take, read back with every key and number in its place, linked both ways, charged as one by
// one, and their lists in slot order where their slots say so.
TEST(ZBX, RunsOfNumberAttributesReadBackLinkedAndCharged)
{
    ZXMLNode root("root");
    const int lengths[] = {1, 2, 5, 63, 64, 65, 127, 128, 129, 200};
    for (int round = 0; round < 2; ++round)
    {
        for (const int length : lengths)
        {
            AppendNumbers(root, length, length, false);
            for (const int at : {0, 1, length / 2, length - 1})
            {
                AppendNumbers(root, length, at, true);
                AppendNumbers(root, length, at, false);
            }
        }
    }
    const std::string bytes = Written(root);
    // What the budget takes for the tree charged one entry at a time.
    ZXMLBuildBudget single{ZXMLLimits()};
    single.AddElement(4);
    for (const ZXMLNode* e = root.GetFirstChild(); e != nullptr; e = e->GetNext())
    {
        single.AddElement(1);
        for (const ZXMLAttribute* a = e->GetAttributes().GetFirst(); a != nullptr; a = a->next)
        {
            const int64_t text = a->value.GetType() == ZVariant::kText ? a->value.ToString().Length() : 0;
            single.AddAttribute(a->key.GetName().Length(), text, 0);
        }
    }
    for (int load = 0; load < 2; ++load)
    {
        ZXMLBuildBudget budget{ZXMLLimits()};
        ZXMLNode read;
        ZBXReader::ParseDocument(read, reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), budget);
        EXPECT_EQ(budget.GetTreeBytes(), single.GetTreeBytes());
        EXPECT_EQ(budget.GetContentBytes(), single.GetContentBytes());
        EXPECT_EQ(budget.GetElements(), single.GetElements());
        ASSERT_EQ(read.GetChildCount(), root.GetChildCount());
        const ZXMLNode* back = read.GetFirstChild();
        for (const ZXMLNode* e = root.GetFirstChild(); e != nullptr; e = e->GetNext(), back = back->GetNext())
        {
            EXPECT_EQ(back->GetName(), e->GetName());
            const ZAttributeList& list = back->GetAttributes();
            ASSERT_EQ(list.GetCount(), e->GetAttributeCount());
            ExpectLinksAgree(list);
            bool neighbours = true;
            const ZXMLAttribute* y = list.GetFirst();
            for (const ZXMLAttribute* x = e->GetAttributes().GetFirst(); x != nullptr; x = x->next, y = y->next)
            {
                ASSERT_EQ(y->key.GetName().ToString(), x->key.GetName().ToString());
                EXPECT_EQ(y->key.GetHash(), x->key.GetHash());
                ASSERT_EQ(y->value.GetType(), x->value.GetType());
                EXPECT_EQ(y->value.Compare(x->value), 0);
                neighbours = neighbours && (y->next == nullptr || y->next == y + 1);
            }
            EXPECT_EQ(list.IsInSlotOrder(), neighbours);
        }
    }
}

// A budget that runs out inside a run of attributes: the load is refused with the budget's message,
// and every slot taken so far goes back exactly once: loads refused again and again take no new pool
// pages, and a tree loaded after them holds each slot once.
TEST(ZBX, ABudgetRunningOutInsideARunGivesEverySlotBackOnce)
{
    // The first element's 64 entries leave the reader's stock empty: the next run's groups of the budget
    // and batches of the stock then coincide, and a group lost would be 64 entries.
    ZXMLNode source("root");
    AppendNumbers(source, 64, 64, false);
    AppendNumbers(source, 800, 800, false);
    const std::string bytes = Written(source);
    const auto refuse = [&]
    {
        ZXMLNode refused;
        const auto thrown = Catch(
            [&]
            {
                ZBXReader::ParseDocument(refused, reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()),
                                         ZXMLLimits(64 << 10));
            });
        EXPECT_EQ(thrown.message, "The document needs more than 49152 bytes of memory.");
    };
    refuse();
    // Every free slot of the pool held here, so that a lost slot shows as a new page: slots are taken
    // until the pool carves a page, which it does only once no free slot is left.
    ZObjectPool& pool = ZAttributeNodePool::Instance();
    std::vector<void*> held;
    for (const int32_t start = pool.GetPageCount(); pool.GetPageCount() == start;)
        held.push_back(pool.Allocate());
    const int32_t pages = pool.GetPageCount();
    // A refused load could lose up to a group of 64 entries (6 KB): 400 of them, more than two pages.
    for (int round = 0; round < 400; ++round)
        refuse();
    EXPECT_EQ(pool.GetPageCount(), pages);
    for (void* slot : held)
        pool.Release(slot);
    for (int round = 0; round < 2; ++round)
    {
        ZXMLNode root;
        Parse(root, bytes);
        std::vector<const void*> slots;
        CollectSlots(root, slots);
        ASSERT_EQ(slots.size(), size_t(2 + 864));
        std::sort(slots.begin(), slots.end());
        EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end());
        const ZXMLNode& big = *root.GetLastChild();
        ASSERT_EQ(big.GetAttributeCount(), 800);
        // The last of the 800 is the second kind of number (799 % 6).
        EXPECT_EQ(big.GetAttributes().GetLast()->value.ToInt32(), int32_t(-300));
    }
}

namespace
{
// A tree whose elements open and close among runs of number attributes under repeated names: levels
// below the root, each element with children children and attributes attributes (the first key of each
// element changes with its place, so that the reader meets both its remembered and its new names), some
// with a text attribute or a value.
void AppendNested(ZXMLNode& parent, int levels, int children, int attributes, int& made)
{
    const char* const names[] = {"Plugin", "Param", "p", "Module"};
    const char* const keys[] = {"id", "value", "smooth", "mod", "x"};
    for (int c = 0; c < children; ++c)
    {
        ZXMLNode& element = parent.AppendChild(names[(levels + c) % 4]);
        ++made;
        for (int a = 0; a < attributes; ++a)
        {
            // Past the five usual keys, keys of their own: an element holds each key once.
            const std::string name = a < 5 ? keys[(a + (made % 7 == 0 ? 1 : 0)) % 5] : "n" + std::to_string(a);
            const ZXMLKey key(ZString::FromCString(name.c_str()));
            element.AppendAttribute(ZXMLAttribute::Create(key, ZVariant(int32_t(made * 16 + a))));
        }
        if (made % 11 == 0)
            element.SetAttribute("type", ZVariant("Deepverb"));
        if (made % 13 == 0)
            element.GetValue().SetText("serial(comb)");
        if (levels > 1)
            AppendNested(element, levels - 1, children, attributes, made);
    }
}

// Every element's parent is the one it is listed under.
void ExpectParentsAgree(const ZXMLNode& element)
{
    for (const ZXMLNode* child = element.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        ASSERT_EQ(child->GetParent(), &element);
        ExpectParentsAgree(*child);
    }
}
}  // namespace

// The reader opens and closes elements among the usual attributes without leaving its short way: trees
// of every shape read back equal, with their parents and links, and charged as one by one.
TEST(ZBX, ElementsOpenedAndClosedAmongTheUsualAttributesReadBackAndCharged)
{
    struct Shape
    {
        int levels;
        int children;
        int attributes;
    };
    const Shape shapes[] = {{1, 200, 0}, {1, 200, 1}, {2, 30, 4}, {3, 8, 3}, {6, 3, 2}, {2, 3, 70}, {40, 1, 1}};
    for (const Shape& shape : shapes)
    {
        SCOPED_TRACE(testing::Message() << shape.levels << " levels of " << shape.children << ", " << shape.attributes
                                        << " attributes");
        ZXMLNode root("root");
        int made = 0;
        AppendNested(root, shape.levels, shape.children, shape.attributes, made);
        const std::string bytes = Written(root);
        for (int load = 0; load < 2; ++load)
        {
            ZXMLBuildBudget budget{ZXMLLimits()};
            ZXMLNode read;
            ZBXReader::ParseDocument(read, reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()),
                                     budget);
            EXPECT_EQ(read.Compare(root), 0);
            EXPECT_EQ(Written(read), bytes);
            ExpectParentsAgree(read);
            EXPECT_EQ(budget.GetElements(), made + 1);
            // What the budget takes for the tree charged one entry at a time.
            ZXMLBuildBudget single{ZXMLLimits()};
            const std::function<void(const ZXMLNode&)> charge = [&](const ZXMLNode& e)
            {
                single.AddElement(e.GetName().Length());
                for (const ZXMLAttribute* a = e.GetAttributes().GetFirst(); a != nullptr; a = a->next)
                {
                    const int64_t text = a->value.GetType() == ZVariant::kText ? a->value.ToString().Length() : 0;
                    single.AddAttribute(a->key.GetName().Length(), text, 0);
                }
                if (!e.GetValue().IsEmpty())
                    single.AddValue(e.GetValue().ToString().Length(), 0);
                for (const ZXMLNode* child = e.GetFirstChild(); child != nullptr; child = child->GetNext())
                    charge(*child);
            };
            charge(root);
            EXPECT_EQ(budget.GetTreeBytes(), single.GetTreeBytes());
            EXPECT_EQ(budget.GetContentBytes(), single.GetContentBytes());
        }
    }
}

// Damage after a stretch the short way reads (its names remembered, far from the end of the data) ends
// the load with the message the general steps give, the earlier tree intact; so does every cut of the
// data, and a budget running out at any element, each refused load giving every slot back.
TEST(ZBX, DamageAmongElementsReadTheShortWayEndsWithAnException)
{
    ZXMLNode source("root");
    int made = 0;
    AppendNested(source, 3, 6, 3, made);
    std::string body = Written(source);
    ASSERT_EQ(body.back(), '~');
    body.pop_back();
    // Far from the end: the reader's short way runs up to the damage.
    const std::string pad(64, '~');
    const std::string open = "X" + Z("Param");
    const std::string number = "A" + Z("id") + Bytes({'4', 1, 0, 0, 0});
    std::string deep;
    for (int i = 0; i < ZBXReader::kMaxDepth; ++i)
        deep += open + number;
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"root closed", body + "/" + pad, "Incorrect ZBX ending."},
        {"unknown command after a close", body + open + "/" + "Q" + pad, "Incorrect ZBX command identifier."},
        {"unknown command after an open", body + open + "Q" + pad, "Incorrect ZBX command identifier."},
        {"unknown command after a number", body + open + number + "Q" + pad, "Incorrect ZBX command identifier."},
        {"bad name after a close", body + open + "/" + "X" + Z("a/b") + pad, "Invalid element name in ZBX data."},
        {"empty name after an open", body + open + "X" + Z("") + pad, "Invalid element name in ZBX data."},
        {"unknown value kind", body + open + "A" + Z("id") + "q" + pad, "Unknown variant type."},
        {"nested too deeply", body + deep + pad, "ZBX elements are nested too deeply."},
        {"end with a child open", body + open + number + "~" + pad, "Unexpected ZBX end."},
    };
    const std::string whole = Written(source);
    // A document load from bytes: the path that must leave the tree it loads into as it was.
    const auto load = [](ZXMLNode& into, const std::string& bytes)
    {
        ZMemoryStream stream;
        stream.AttachMemory(const_cast<char*>(bytes.data()), int64_t(bytes.size()));
        ZXMLDocument::Load(into, stream);
    };
    ZXMLNode earlier;
    load(earlier, whole);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ZXMLNode read;
        EXPECT_EQ(testsupport::MessageOf([&] { Parse(read, c.bytes); }), c.message);
        EXPECT_TRUE(Catch([&] { load(earlier, c.bytes); }).thrown);
        EXPECT_EQ(earlier.Compare(source), 0);
    }
    // Every cut of the whole data.
    for (size_t cut = 4; cut < whole.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        ZXMLNode read;
        const auto thrown = Catch([&] { Parse(read, whole.substr(0, cut)); });
        ASSERT_TRUE(thrown.thrown);
        EXPECT_FALSE(thrown.message.empty());
    }
    // Budgets from far too small to just enough: each load is refused with the memory message until
    // the tree fits, and refused loads take no new pool pages.
    ZXMLBuildBudget needed{ZXMLLimits()};
    {
        ZXMLNode read;
        ZBXReader::ParseDocument(read, reinterpret_cast<const uint8_t*>(whole.data()), int64_t(whole.size()), needed);
    }
    ZObjectPool& pool = ZAttributeNodePool::Instance();
    ZObjectPool& nodes = ZXMLNodePool::Instance();
    const int32_t pages = pool.GetPageCount();
    const int32_t nodePages = nodes.GetPageCount();
    for (int round = 0; round < 3; ++round)
    {
        for (int64_t tree = 48 << 10; tree < needed.GetTreeBytes() + 4096; tree += 211)
        {
            // The memory share is three quarters of the budget.
            const ZXMLLimits limits(tree / 3 * 4);
            ZXMLNode read;
            const auto thrown = Catch(
                [&] {
                    ZBXReader::ParseDocument(read, reinterpret_cast<const uint8_t*>(whole.data()),
                                             int64_t(whole.size()), limits);
                });
            EXPECT_EQ(thrown.thrown, needed.GetTreeBytes() > limits.GetMaxTreeBytes()) << tree;
            if (thrown.thrown)
            {
                EXPECT_EQ(thrown.message, "The document needs more than " + std::to_string(limits.GetMaxTreeBytes()) +
                                              " bytes of memory.");
            }
            else
            {
                EXPECT_EQ(read.Compare(source), 0);
            }
        }
    }
    EXPECT_LE(pool.GetPageCount(), pages + 1);
    EXPECT_LE(nodes.GetPageCount(), nodePages + 1);
    // No slot came back twice: trees loaded now hold each slot once.
    ZXMLNode first;
    ZXMLNode second;
    Parse(first, whole);
    Parse(second, whole);
    std::vector<const void*> slots;
    CollectSlots(first, slots);
    CollectSlots(second, slots);
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end());
}
