// What a loaded document may become: hostile inputs from outside (small compressed data that would
// build millions of elements or one huge text) are refused quickly and cheaply with a ZException, the
// target left as it was, and no foreign exception leaves a reader.
#include "library/io/xml/ZXMLLimits.h"

#include "library/core/streams/ZMemoryStream.h"
#include "library/io/resources/ZResourceLibrary.h"
#include "library/io/xml/ZBXReader.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/io/xml/ZXMLParser.h"
#include "tests/io/ZIoTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using iotest::Catch;

namespace
{
// A zlib stream of head, pattern repeated count times and tail, deflated piece by piece.
std::string DeflatedRepeat(const std::string& head, const std::string& pattern, int64_t count, const std::string& tail,
                           int level = 9)
{
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, level), Z_OK);
    std::string out;
    std::vector<uint8_t> buffer(1 << 16);
    auto feed = [&](const std::string& bytes, int flush)
    {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = uInt(bytes.size());
        do
        {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    std::string block;
    const int64_t perBlock = std::max<int64_t>(1, (1 << 20) / int64_t(pattern.size()));
    for (int64_t i = 0; i < perBlock; ++i)
        block += pattern;
    int64_t left = count;
    for (; left >= perBlock; left -= perBlock)
        feed(block, Z_NO_FLUSH);
    std::string rest;
    for (int64_t i = 0; i < left; ++i)
        rest += pattern;
    feed(rest + tail, Z_FINISH);
    deflateEnd(&z);
    return out;
}

// The growth of the peak resident size while body runs, or -1 where it cannot be measured (no Linux
// peak reset, or a sanitizer whose shadow memory would count).
int64_t PeakGrowth(const std::function<void()>& body)
{
    auto field = [](const char* name) -> int64_t
    {
        std::ifstream status("/proc/self/status");
        std::string key;
        while (status >> key)
        {
            if (key == name)
            {
                int64_t kilobytes = 0;
                status >> kilobytes;
                return kilobytes * 1024;
            }
            status.ignore(1 << 12, '\n');
        }
        return -1;
    };
#if defined(__SANITIZE_ADDRESS__)
    const bool measurable = false;
#else
    bool measurable = bool(std::ofstream("/proc/self/clear_refs") << "5");
#endif
    const int64_t before = field("VmRSS:");
    body();
    const int64_t peak = field("VmHWM:");
    return measurable && before >= 0 && peak >= 0 ? peak - before : -1;
}

void LoadBytes(ZXMLNode& root, const std::string& bytes, const ZXMLLimits& limits = ZXMLLimits())
{
    ZMemoryStream source;
    source.AttachMemory(const_cast<char*>(bytes.data()), int64_t(bytes.size()));
    ZXMLDocument::Load(root, source, limits);
}

// A target that holds a document; a refused load must leave it so.
void Fill(ZXMLNode& root)
{
    root.SetName("state");
    root.SetAttribute("version", ZVariant(int32_t(3)));
    root.AppendChild("kept").GetValue().SetText("as it was");
}

std::string Dump(const ZXMLNode& node)
{
    std::string out = iotest::ToStd(node.GetName());
    for (const ZXMLAttribute* a = node.GetAttributes().GetFirst(); a != nullptr; a = a->next)
        out += "[" + iotest::ToStd(a->key.GetName().ToString()) + "=" + iotest::ToStd(a->value.ToString()) + "]";
    if (!node.GetValue().IsEmpty())
        out += "(" + iotest::ToStd(node.GetValue().ToString()) + ")";
    for (const ZXMLNode* c = node.GetFirstChild(); c != nullptr; c = c->GetNext())
        out += "{" + Dump(*c) + "}";
    return out;
}

const std::string kZBXHead = std::string("\0ZBX", 4) + "Xr" + std::string(1, '\0');
const std::string kZBXElement = "Xa" + std::string(1, '\0') + "/";
}  // namespace

TEST(ZXMLLimits, FiguresFollowTheBudget)
{
    const ZXMLLimits standard;
    EXPECT_EQ(standard.GetBudgetBytes(), 64 << 20);
    EXPECT_EQ(standard.GetMaxInputBytes(), 16 << 20);
    EXPECT_EQ(standard.GetMaxTreeBytes(), 48 << 20);
    EXPECT_EQ(standard.GetMaxElements(), 131072);
    EXPECT_EQ(standard.GetMaxContentBytes(), 16 << 20);
    const ZXMLLimits small(1 << 20);
    EXPECT_EQ(small.GetMaxElements(), 2048);
    EXPECT_EQ(small.GetMaxInputBytes(), 256 << 10);
    EXPECT_EQ(ZXMLLimits(1).GetBudgetBytes(), 64 << 10);
}

// ---- The inputs of the report, each refused quickly, in little memory, the target intact ----

TEST(ZXMLLimits, HostileInputsAreRefusedCheaply)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const std::string manyText = "<r>" + std::string(15 << 20, 'x') + "</r>";
    const Case cases[] = {
        // 16 KB of compressed ZBX holding 4.2 million elements.
        {"ZBX of 4.2 million elements", DeflatedRepeat(kZBXHead, kZBXElement, 4200000, "/~"),
         "The document exceeds the limit of 16777216 bytes."},
        // Within the input share, but beyond what the tree may hold.
        {"ZBX of 3 million elements", DeflatedRepeat(kZBXHead, kZBXElement, 3000000, "/~"),
         "The document has more than 131072 elements."},
        {"ZBX of 3 million attributes",
         DeflatedRepeat(kZBXHead, "Av" + std::string(1, '\0') + "1" + std::string(1, '\0'), 3000000, "~"),
         "The document needs more than 50331648 bytes of memory."},
        // 261 KB that would inflate to 67 million elements.
        {"ZBX of 67 million elements", DeflatedRepeat(kZBXHead, kZBXElement, 67108864, "/~"),
         "The document exceeds the limit of 16777216 bytes."},
        // 81 KB of compressed XML text holding millions of elements.
        {"XML text of 20 million elements", DeflatedRepeat("<r>", "<a/>", 20000000, "</r>"),
         "The document exceeds the limit of 16777216 bytes."},
        {"XML text of 4 million elements", DeflatedRepeat("<r>", "<a/>", 4000000, "</r>"),
         "The document has more than 131072 elements."},
        // 255 KB of compressed XML text giving one 250 MB value.
        {"XML text with a 250 MB value", DeflatedRepeat("<r>", "x", 250000000, "</r>"),
         "The document exceeds the limit of 16777216 bytes."},
        {"XML text with a 15 MB value", DeflatedRepeat("", manyText, 1, ""),
         "The texts and values of the document exceed 16777216 bytes."},
        {"XML text with a 15 MB attribute", DeflatedRepeat("<r a=\"", "y", 15 << 20, "\"/>"),
         "The texts and values of the document exceed 16777216 bytes."},
        // One element, one remembered name: the attributes the reader charges together still meet the limit.
        {"XML text of 2.5 million attributes", DeflatedRepeat("<r", " a=\"1\"", 2500000, "/>"),
         "The document needs more than 50331648 bytes of memory."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_LT(c.bytes.size(), 300000u);
        ZXMLNode target;
        Fill(target);
        const std::string before = Dump(target);
        iotest::Thrown thrown;
        const int64_t growth = PeakGrowth([&] { thrown = Catch([&] { LoadBytes(target, c.bytes); }); });
        EXPECT_TRUE(thrown.thrown);
        EXPECT_EQ(thrown.message, c.message);
        EXPECT_EQ(thrown.code, 256);
        EXPECT_EQ(Dump(target), before);
        if (growth >= 0)
        {
            EXPECT_LT(growth, int64_t(64) << 20);
        }
    }
}

TEST(ZXMLLimits, ACallerBudgetScalesEveryLimit)
{
    ZXMLNode state("state");
    for (int i = 0; i < 3000; ++i)
        state.AppendChild("p");
    for (const uint8_t disable : {uint8_t(0), uint8_t(1)})
    {
        ZXMLDocument::SetDisableZBX(disable);
        ZMemoryStream saved;
        ZXMLDocument::Save(state, saved, true);
        ZXMLDocument::SetDisableZBX(0);
        const std::string bytes(reinterpret_cast<const char*>(saved.GetData()), size_t(saved.GetSize()));

        ZXMLNode loaded;
        LoadBytes(loaded, bytes);
        EXPECT_EQ(loaded.GetChildCount(), 3000);
        ZXMLNode refused("before");
        EXPECT_EQ(Catch([&] { LoadBytes(refused, bytes, ZXMLLimits(1 << 20)); }).message,
                  "The document has more than 2048 elements.");
        EXPECT_EQ(refused.GetName(), ZString("before"));
        EXPECT_EQ(refused.GetChildCount(), 0);
    }

    // Every reader takes the limits: ZBX and XML text from streams and from memory.
    ZXMLNode big("big");
    big.GetValue().SetText(ZString(std::string(20000, 'v').c_str()));
    ZMemoryStream zbx;
    ZXMLDocument::Save(big, zbx, false);
    const ZXMLLimits tight(128 << 10);
    zbx.Seek(0, ZStream::kSeekStart);
    EXPECT_EQ(Catch([&] { ZBXReader::ParseZBX(big, zbx, tight); }).message,
              "The texts and values of the document exceed 32768 bytes.");
    ZMemoryStream text;
    const std::string document = "<a>" + std::string(20000, 't') + "</a>";
    text.Write(document.data(), int64_t(document.size()));
    text.Seek(0, ZStream::kSeekStart);
    EXPECT_EQ(Catch([&] { ParseXMLStream(big, text, tight); }).message,
              "The texts and values of the document exceed 32768 bytes.");
    const std::string tooLong = "<a>" + std::string(40000, 't') + "</a>";
    ZMemoryStream longText;
    longText.Write(tooLong.data(), int64_t(tooLong.size()));
    longText.Seek(0, ZStream::kSeekStart);
    EXPECT_EQ(Catch([&] { ParseXMLStream(big, longText, tight); }).message,
              "The document exceeds the limit of 32768 bytes.");
}

TEST(ZXMLLimits, TheLargestStateFitsTheDefaultWithRoomToSpare)
{
    // The benchmark's state: 300 modules of 64 parameters, 1 MB as ZBX.
    ZXMLNode state("Aurovanesettings");
    ZXMLNode& modules = state.AppendChild("Modules");
    for (int m = 0; m < 300; ++m)
    {
        ZXMLNode& plugin = modules.AppendChild("Plugin");
        plugin.SetAttribute("type", ZVariant("Deepverb"));
        plugin.SetAttribute("name", ZVariant(ZString(("Reverb " + std::to_string(m)).c_str())));
        for (int p = 0; p < 64; ++p)
        {
            ZXMLNode& param = plugin.AppendChild("Param");
            param.SetAttribute("id", ZVariant(int32_t(p)));
            param.SetAttribute("value", ZVariant(0.001 * (m * 64 + p)));
            param.SetAttribute("smooth", ZVariant(float(p) * 0.5f));
            param.SetAttribute("mod", ZVariant(int64_t(p) * 100003));
        }
        plugin.AppendChild("Algorithm").GetValue().SetText("serial(comb(23.1, 0.7) allpass(5.3, 0.5) fdn(8, 41.2))");
    }
    ZMemoryStream saved;
    ZXMLDocument::Save(state, saved, false);
    ZXMLBuildBudget budget{ZXMLLimits()};
    ZXMLNode loaded;
    ZBXReader::ParseDocument(loaded, saved.GetData(), saved.GetSize(), budget);
    EXPECT_EQ(budget.GetElements(), 19802);
    // A third of the tree share or less, a sixth of the elements, a tenth of the content.
    EXPECT_LT(budget.GetTreeBytes() * 2, ZXMLLimits().GetMaxTreeBytes());
    EXPECT_LT(budget.GetElements() * 6, ZXMLLimits().GetMaxElements());
    EXPECT_LT(budget.GetContentBytes() * 10, ZXMLLimits().GetMaxContentBytes());
    EXPECT_LT(saved.GetSize() * 15, ZXMLLimits().GetMaxInputBytes());
}

TEST(ZXMLLimits, LongNamesAreChargedTheirOwnRecords)
{
    // Names up to 23 characters are kept once per process; longer ones cost every element and
    // attribute a record of their own, and the budget says so.
    auto treeBytes = [](int nameLength)
    {
        const ZString name = ZString::FromCString(std::string(size_t(nameLength), 'n').c_str());
        ZXMLNode state("State");
        for (int i = 0; i < 100; ++i)
            state.AppendChild(name).SetAttribute(ZXMLKey(name), ZVariant(int32_t(i)));
        ZMemoryStream saved;
        ZXMLDocument::Save(state, saved, false);
        ZXMLBuildBudget budget{ZXMLLimits()};
        ZXMLNode loaded;
        ZBXReader::ParseDocument(loaded, saved.GetData(), saved.GetSize(), budget);
        return budget.GetTreeBytes();
    };
    const int64_t kept = treeBytes(23);
    const int64_t own = treeBytes(24);
    // Each of the 100 elements: a name record (a text object and a count) and a key record.
    EXPECT_GE(own - kept, 100 * int64_t(sizeof(ZString) + sizeof(ZShortString)));
}

TEST(ZXMLLimits, InlineAttributesAreChargedAsAnyAttribute)
{
    // The readers' short form for names and values held inline charges what the general form does.
    const struct
    {
        int64_t nameChars;
        int64_t valueChars;
    } kCases[] = {{1, 0}, {1, 23}, {5, 7}, {23, 0}, {23, 23}};
    for (const auto& c : kCases)
    {
        ZXMLBuildBudget general{ZXMLLimits()};
        ZXMLBuildBudget inlined{ZXMLLimits()};
        general.AddAttribute(c.nameChars, c.valueChars, 0);
        inlined.AddInlineAttribute(c.nameChars, c.valueChars);
        EXPECT_EQ(inlined.GetTreeBytes(), general.GetTreeBytes()) << c.nameChars << " " << c.valueChars;
        EXPECT_EQ(inlined.GetContentBytes(), general.GetContentBytes()) << c.nameChars << " " << c.valueChars;
    }
    // Charged together, they cost what they cost one by one.
    ZXMLBuildBudget single{ZXMLLimits()};
    ZXMLBuildBudget together{ZXMLLimits()};
    int64_t chars = 0;
    for (const auto& c : kCases)
    {
        single.AddInlineAttribute(c.nameChars, c.valueChars);
        chars += c.nameChars + c.valueChars;
    }
    together.AddInlineAttributes(int64_t(std::size(kCases)), chars);
    EXPECT_EQ(together.GetTreeBytes(), single.GetTreeBytes());
    EXPECT_EQ(together.GetContentBytes(), single.GetContentBytes());
}

// ---- No foreign exception leaves a reader ----

namespace
{
// A source whose reads fail the way allocation or a library might.
class FailingStream : public ZStream
{
public:
    explicit FailingStream(int kind) : kind_(kind) {}
    int64_t Read(void*, int64_t) override
    {
        if (kind_ == 0)
            throw std::bad_alloc();
        throw std::length_error("too long");
    }

private:
    int kind_;
};
}  // namespace

TEST(ZXMLLimits, ForeignExceptionsBecomeZException)
{
    struct Case
    {
        int kind;
        const char* message;
    };
    const Case cases[] = {
        {0, "Not enough memory to read the document."},
        {1, "The document could not be read."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        std::vector<std::function<void(ZStream&)>> readers = {
            [](ZStream& s)
            {
                ZXMLNode root;
                ZXMLDocument::Load(root, s);
            },
            [](ZStream& s)
            {
                ZXMLNode root;
                ParseXMLStream(root, s);
            },
            [](ZStream& s)
            {
                ZXMLNode root;
                LoadXMLText(root, s);
            },
            [](ZStream& s)
            {
                ZXMLNode root;
                ZBXReader::ParseZBX(root, s);
            },
            [](ZStream& s)
            {
                ZResourceLibrary library;
                library.LoadIndex(s);
            },
        };
        for (auto& reader : readers)
        {
            FailingStream source(c.kind);
            const auto thrown = Catch([&] { reader(source); });
            EXPECT_TRUE(thrown.thrown);
            EXPECT_EQ(thrown.message, c.message);
            EXPECT_EQ(thrown.code, 256);
        }
    }
}
