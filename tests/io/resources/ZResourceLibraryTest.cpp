/*
 * Builds small resource libraries in memory, loads them and compares what comes out, for intact,
 * damaged and random input. A library is a 12-byte header (reserved word, index size, data size),
 * an XML index, and a data area that the index entries point into by offset and size. MakeLibrary
 * produces such bytes from Items, and Assemble adds a header that fits them. LoadFromMemory leaves
 * the library using the caller's bytes, so these must stay alive, while LoadIndex gives it data of
 * its own. A refused load has to end in an empty library, which ExpectEmpty checks.
 */
#include "library/io/resources/ZResourceLibrary.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/streams/ZZlibStream.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/io/ZIoTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

struct Item
{
    std::string element;  // the entry's element name
    std::string id;
    std::string content;
    bool compress = false;
};

Bytes Deflate(const std::string& text)
{
    ZMemoryStream target;
    {
        ZZlibStream zlib;
        zlib.Attach(&target, true, 100);
        zlib.Write(text.data(), static_cast<int64_t>(text.size()));
        zlib.Finish();
        zlib.Terminate();
    }
    return Bytes(target.GetData(), target.GetData() + target.GetSize());
}

// Writes the low byte first: 258 becomes 02 01 00 00. The cast to unsigned lets tests put negative
// sizes in a header, with -1 giving four bytes of FF; whatever lies above 32 bits is dropped.
void PutInt32(Bytes& out, int64_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

Bytes SaveDocument(const ZXMLNode& root, bool compress)
{
    ZMemoryStream stream;
    ZXMLDocument::Save(root, stream, compress);
    return Bytes(stream.GetData(), stream.GetData() + stream.GetSize());
}

// Header, then the index bytes, then the data bytes, with the sizes of what is given.
Bytes Assemble(const Bytes& index, const Bytes& data)
{
    Bytes out;
    PutInt32(out, 0);
    PutInt32(out, static_cast<int64_t>(index.size()));
    PutInt32(out, static_cast<int64_t>(data.size()));
    out.insert(out.end(), index.begin(), index.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A library of the items, back to back in the data area.
Bytes MakeLibrary(const std::vector<Item>& items, bool compressIndex)
{
    ZXMLNode root(ZString("library"));
    ZXMLNode& resources = root.AppendChild(ZString("resources"));
    Bytes data;
    for (const Item& item : items)
    {
        const Bytes stored = item.compress ? Deflate(item.content) : Bytes(item.content.begin(), item.content.end());
        ZXMLNode& entry = resources.AppendChild(ZString::FromCString(item.element.c_str()));
        entry.SetAttribute(ZXMLKey("id"), ZVariant(ZString::FromCString(item.id.c_str())));
        // The offset counts from the start of the data area, not of the file, and is taken before
        // the item is added. With kTwoItems alpha gets offset 0 and size 20, and beta starts at
        // 20. The size is that of the stored bytes, so for a deflated item it is the packed
        // length.
        entry.SetAttribute(ZXMLKey("offset"), ZVariant(static_cast<int32_t>(data.size())));
        entry.SetAttribute(ZXMLKey("size"), ZVariant(static_cast<int32_t>(stored.size())));
        if (item.compress)
            entry.SetAttribute(ZXMLKey("compressed"), ZVariant(int32_t(1)));
        data.insert(data.end(), stored.begin(), stored.end());
    }
    return Assemble(SaveDocument(root, compressIndex), data);
}

// An index with one entry of the given attribute texts (empty: attribute left out) over dataSize bytes.
Bytes MakeRawEntryLibrary(const char* offset, const char* size, int32_t dataSize, const char* id = "a")
{
    // The attributes go in as text so that a test can write values no valid entry has, such as
    // "-1" or a range past the data.
    ZXMLNode root(ZString("library"));
    ZXMLNode& entry = root.AppendChild(ZString("resources")).AppendChild(ZString("resource"));
    if (*id != 0)
        entry.SetAttribute(ZXMLKey("id"), ZVariant(ZString::FromCString(id)));
    if (*offset != 0)
        entry.SetAttribute(ZXMLKey("offset"), ZVariant(ZString::FromCString(offset)));
    if (*size != 0)
        entry.SetAttribute(ZXMLKey("size"), ZVariant(ZString::FromCString(size)));
    return Assemble(SaveDocument(root, false), Bytes(static_cast<size_t>(dataSize), 0x5A));
}

// A read that fills less than the buffer ends the loop, so the stream's size is not needed. That
// matters for inflating streams, which cannot tell it.
std::string ReadAll(ZStream& stream)
{
    std::string out;
    char buffer[4096];
    for (;;)
    {
        const int64_t got = stream.Read(buffer, sizeof buffer);
        if (got <= 0)
            break;
        out.append(buffer, static_cast<size_t>(got));
        if (got < static_cast<int64_t>(sizeof buffer))
            break;
    }
    return out;
}

std::string ResourceText(ZResourceLibrary& library, const char* id)
{
    return ReadAll(library.GetResourceStream(library.FindResource(ZString::FromCString(id))));
}

// The ZMemoryStream is gone on return, while the library goes on reading from the vector. So bytes
// must stay alive, and must not be resized, for as long as the resources are used.
void LoadFromMemory(ZResourceLibrary& library, Bytes& bytes)
{
    ZMemoryStream source;
    source.AttachMemory(bytes.data(), static_cast<int64_t>(bytes.size()));
    library.LoadFromMemory(source);
}

void LoadIndex(ZResourceLibrary& library, const Bytes& bytes)
{
    ZMemoryStream source;
    if (!bytes.empty())
        source.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Loading starts at the current position, which after the write is the end.
    source.Seek(0, ZStream::kSeekStart);
    library.LoadIndex(source);
}

std::string MessageOf(const ZException& error) { return error.GetMessage().ToUTF8String(); }

void ExpectEmpty(const ZResourceLibrary& library)
{
    EXPECT_EQ(library.GetResourceCount(), 0);
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.GetDataSize(), 0);
}

const std::vector<Item> kTwoItems = {{"resource", "alpha", "first resource bytes", false},
                                     {"resource", "beta", std::string(3000, 'b') + "end", true}};
}

TEST(ZResourceLibraryTest, LoadFromMemoryUsesTheBytesInPlace)
{
    Bytes bytes = MakeLibrary(kTwoItems, false);
    ZResourceLibrary library;
    LoadFromMemory(library, bytes);

    ASSERT_EQ(library.GetResourceCount(), 2);
    EXPECT_TRUE(library.IsLoaded());
    EXPECT_TRUE(library.IsDataAttached());
    ZResource& alpha = library.FindResource(ZString("ALPHA"));
    // The stored bytes lie within the caller's vector, which shows that alpha was not copied.
    EXPECT_GE(alpha.GetStoredBytes(), bytes.data());
    EXPECT_LT(alpha.GetStoredBytes(), bytes.data() + bytes.size());
    EXPECT_EQ(ResourceText(library, "alpha"), "first resource bytes");
    EXPECT_EQ(ResourceText(library, "Beta"), std::string(3000, 'b') + "end");
}

// The stream that LoadIndex read from is destroyed before the resources are used, so the contents
// must come from memory the library holds itself. The index is compressed here, unlike in the test
// above.
TEST(ZResourceLibraryTest, LoadIndexOwnsItsData)
{
    const Bytes bytes = MakeLibrary(kTwoItems, true);
    ZResourceLibrary library;
    LoadIndex(library, bytes);

    ASSERT_EQ(library.GetResourceCount(), 2);
    EXPECT_FALSE(library.IsDataAttached());
    EXPECT_EQ(ResourceText(library, "alpha"), "first resource bytes");
    EXPECT_EQ(library.GetResourceMemoryStream(library.FindResource(ZString("alpha"))).GetSize(), 20);
}

TEST(ZResourceLibraryTest, MissingIdentifier)
{
    Bytes bytes = MakeLibrary(kTwoItems, false);
    ZResourceLibrary library;
    LoadFromMemory(library, bytes);

    EXPECT_TRUE(library.HasResource(ZString("BETA")));
    EXPECT_FALSE(library.HasResource(ZString("gamma")));
    try
    {
        library.FindResource(ZString("gamma"));
        FAIL() << "no exception";
    }
    catch (const ZException& error)
    {
        EXPECT_EQ(MessageOf(error), "Cannot find requested resource (gamma).");
    }
}

// A missing "resources" element is no damage: the library counts as loaded with no entries. That
// sets it apart from a refused one, where IsLoaded is false.
TEST(ZResourceLibraryTest, IndexWithoutResourcesElementHasNoResources)
{
    ZXMLNode root(ZString("library"));
    root.AppendChild(ZString("other"));
    Bytes bytes = Assemble(SaveDocument(root, false), Bytes(8, 1));
    ZResourceLibrary library;
    LoadFromMemory(library, bytes);
    EXPECT_EQ(library.GetResourceCount(), 0);
    EXPECT_TRUE(library.IsLoaded());
}

// The prefix is compared without regard to case, so "Resource2" counts, while "res" is too short
// to match. The entries keep the order of the document.
TEST(ZResourceLibraryTest, EntriesAreChildrenWhoseNamesBeginWithResource)
{
    Bytes bytes = MakeLibrary({{"resource", "one", "1", false},
                               {"resourcebitmapyes", "two", "22", false},
                               {"Resource2", "three", "333", false},
                               {"res", "four", "4444", false}},
                              false);
    ZResourceLibrary library;
    LoadFromMemory(library, bytes);
    ASSERT_EQ(library.GetResourceCount(), 3);
    EXPECT_EQ(library.GetResource(0).GetId().ToUTF8String(), "one");
    EXPECT_EQ(library.GetResource(1).GetId().ToUTF8String(), "two");
    EXPECT_EQ(library.GetResource(2).GetId().ToUTF8String(), "three");
    EXPECT_FALSE(library.HasResource(ZString("four")));
}

TEST(ZResourceLibraryTest, CompressedResourceReadsTheSameBytesEachTime)
{
    Bytes bytes = MakeLibrary(kTwoItems, false);
    ZResourceLibrary library;
    LoadFromMemory(library, bytes);
    ZResource& beta = library.FindResource(ZString("beta"));
    EXPECT_TRUE(beta.IsCompressed());

    // Reading 10 bytes leaves the stream in the middle. Asking for the resource again must give
    // all 3003 bytes from the start, not the remaining 2993.
    ZStream& first = library.GetResourceStream(beta);
    char partial[10];
    ASSERT_EQ(first.Read(partial, sizeof partial), 10);
    const std::string whole = ReadAll(library.GetResourceStream(beta));  // starts over
    EXPECT_EQ(whole, std::string(3000, 'b') + "end");
    EXPECT_EQ(ReadAll(library.GetResourceStream(beta)), whole);

    try
    {
        // The stored bytes of beta are deflated, so a plain memory stream over them would not
        // deliver its content; the request is refused instead.
        library.GetResourceMemoryStream(beta);
        FAIL() << "no exception";
    }
    catch (const ZException& error)
    {
        EXPECT_EQ(MessageOf(error), "Attempt to attach compressed resource using memory-stream.");
    }
}

TEST(ZResourceLibraryTest, SaveThenLoadIndexGivesTheSameResources)
{
    Bytes bytes = MakeLibrary(kTwoItems, false);
    ZResourceLibrary library;
    LoadFromMemory(library, bytes);

    ZMemoryStream saved;
    library.Save(saved);
    saved.Seek(0, ZStream::kSeekStart);
    ZResourceLibrary copy;
    copy.LoadIndex(saved);

    ASSERT_EQ(copy.GetResourceCount(), 2);
    for (const char* id : {"alpha", "beta"})
        EXPECT_EQ(ResourceText(copy, id), ResourceText(library, id)) << id;
}

TEST(ZResourceLibraryTest, LoadIndexFromAStreamOfUnknownSize)
{
    // A library kept inside a compressed resource is read through the inflating stream, which cannot
    // tell its size.
    const Bytes inner = MakeLibrary(kTwoItems, true);
    // The inner library goes through a std::string built from iterators, so the NUL bytes in its
    // header survive.
    Bytes outer = MakeLibrary({{"resource", "zstyle", std::string(inner.begin(), inner.end()), true}}, false);
    ZResourceLibrary library;
    LoadFromMemory(library, outer);

    ZResourceLibrary style;
    style.LoadIndex(library.GetResourceStream(library.FindResource(ZString("zstyle"))));
    EXPECT_EQ(ResourceText(style, "beta"), std::string(3000, 'b') + "end");

    // Cut short: the inflated bytes end before the declared data area does.
    Bytes cut(inner.begin(), inner.end() - 5);
    Bytes outerCut = MakeLibrary({{"resource", "zstyle", std::string(cut.begin(), cut.end()), true}}, false);
    LoadFromMemory(library, outerCut);
    try
    {
        style.LoadIndex(library.GetResourceStream(library.FindResource(ZString("zstyle"))));
        FAIL() << "no exception";
    }
    catch (const ZException& error)
    {
        EXPECT_EQ(MessageOf(error), "Could not read the required data from stream.");
    }
    // The object held a good library until this load. A failure clears it, whereas ZArchive keeps
    // what was open.
    ExpectEmpty(style);
}

TEST(ZResourceLibraryTest, OpenFileReadsAndClosesTheFile)
{
    iotest::TemporaryFolder folder;
    const std::string path = folder.File("Product.zrf");
    const Bytes bytes = MakeLibrary(kTwoItems, true);
    // The temporary ofstream closes at the end of the statement, so the file is complete when
    // OpenFile reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    ZResourceLibrary library;
    library.OpenFile(ZString::FromCString(path.c_str()));
    EXPECT_EQ(ResourceText(library, "alpha"), "first resource bytes");

    EXPECT_THROW(library.OpenFile(ZString::FromCString(folder.File("missing.zrf").c_str())), ZException);
}

// Every damaged library is refused by both loaders with a ZException and leaves the library empty.
TEST(ZResourceLibraryTest, DamagedLibrariesAreRefused)
{
    const std::string kReadError = "Could not read the required data from stream.";
    const std::string kHeader = "Invalid resource library header.";
    const std::string kOutside = "Resource (a) lies outside the data area.";
    const Bytes valid = MakeLibrary(kTwoItems, false);
    // Puts a new 12-byte header in front of the unchanged index and data, so these cases differ
    // from a valid library in the header alone.
    auto withHeader = [&](int64_t reserved, int64_t indexSize, int64_t dataSize)
    {
        Bytes out;
        PutInt32(out, reserved);
        PutInt32(out, indexSize);
        PutInt32(out, dataSize);
        out.insert(out.end(), valid.begin() + 12, valid.end());
        return out;
    };
    // Takes the low two bytes of the size field at offset 4: 2C 01 gives 44 + 256 = 300. This
    // holds as long as the index stays below 65536 bytes.
    const int64_t indexSize = valid[4] | valid[5] << 8;
    const int64_t dataSize = static_cast<int64_t>(valid.size()) - 12 - indexSize;

    struct Case
    {
        const char* name;
        Bytes bytes;
        std::string message;  // empty: any message
    };
    // Several cases sit right next to a limit. The body has indexSize + dataSize bytes, so one
    // more is asked for. In a 20-byte data area offset 10 with size 11 ends at 21. The two values
    // of 2147483647 add up to 4294967294, which wraps to -2 in 32 bits and would pass a simple
    // comparison with 20.
    const std::vector<Case> cases = {
        {"empty", {}, kReadError},
        {"short header", Bytes(valid.begin(), valid.begin() + 8), kReadError},
        {"negative index size", withHeader(0, -1, dataSize), kHeader},
        {"negative data size", withHeader(0, indexSize, -5), kHeader},
        {"index size past the end", withHeader(0, indexSize + dataSize + 1, 0), kReadError},
        {"data size past the end", withHeader(0, indexSize, dataSize + 1), kReadError},
        {"huge sizes", withHeader(0, 0x7FFFFFFF, 0x7FFFFFFF), kReadError},
        {"truncated data", Bytes(valid.begin(), valid.end() - 1), kReadError},
        {"index is no document", Assemble(Bytes{'n', 'o', 'p', 'e', '!', 0, 1, 2}, Bytes(4, 0)), ""},
        {"index cut in half", withHeader(0, indexSize / 2, 0), ""},
        {"offset past the end", MakeRawEntryLibrary("20", "1", 20), kOutside},
        {"range past the end", MakeRawEntryLibrary("10", "11", 20), kOutside},
        {"negative offset", MakeRawEntryLibrary("-1", "1", 20), kOutside},
        {"negative size", MakeRawEntryLibrary("0", "-1", 20), kOutside},
        {"sum overflows", MakeRawEntryLibrary("2147483647", "2147483647", 20), kOutside},
        {"no id", MakeRawEntryLibrary("0", "1", 20, ""), "Could not find required attribute (id)."},
        {"no offset", MakeRawEntryLibrary("", "1", 20), "Could not find required attribute (offset)."},
        {"no size", MakeRawEntryLibrary("0", "", 20), "Could not find required attribute (size)."},
    };

    for (const Case& c : cases)
    {
        // Both loaders must refuse with the same message, though one works on the bytes in place
        // and the other reads a stream.
        for (bool inPlace : {true, false})
        {
            SCOPED_TRACE(std::string(c.name) + (inPlace ? " (in place)" : " (read)"));
            ZResourceLibrary library;
            Bytes copy = c.bytes;
            try
            {
                if (inPlace)
                    LoadFromMemory(library, copy);
                else
                    LoadIndex(library, copy);
                ADD_FAILURE() << "accepted";
            }
            catch (const ZException& error)
            {
                if (!c.message.empty())
                {
                    EXPECT_EQ(MessageOf(error), c.message);
                }
            }
            ExpectEmpty(library);
        }
    }
}

// Seeded random damage to valid libraries: every outcome is a loaded library whose resources can be
// read, or a ZException. The sanitizers watch for anything else.
TEST(ZResourceLibraryTest, FuzzedLibrariesFailOnlyWithZException)
{
    const std::vector<Bytes> seeds = {MakeLibrary(kTwoItems, false), MakeLibrary(kTwoItems, true),
                                      MakeRawEntryLibrary("3", "7", 16)};
    // The fixed seed makes a failing round come back on the next run of the same build.
    std::mt19937 random(20240611u);
    auto below = [&](size_t n) { return n == 0 ? size_t(0) : size_t(random() % n); };

    int loaded = 0;
    for (int round = 0; round < 3000; ++round)
    {
        Bytes bytes = seeds[below(seeds.size())];
        switch (below(5))
        {
        case 0:  // flip a few bytes
            // Changes one to four bytes. The XOR value lies between 1 and 255, so a hit cannot
            // leave the byte as it was, though two hits on one position can cancel out.
            for (size_t n = 1 + below(4); n > 0 && !bytes.empty(); --n)
                bytes[below(bytes.size())] ^= static_cast<uint8_t>(1 + below(255));
            break;
        case 1:  // cut
            bytes.resize(below(bytes.size() + 1));
            break;
        case 2:  // a random header size
        {
            // Picks offset 4 or 8, the index size or the data size, and leaves the reserved word
            // alone. Each round starts from a complete seed, so these four bytes exist.
            const size_t field = 4 * (1 + below(2));
            // The shift by 0 to 31 bits spreads the values over all magnitudes; without it nearly
            // all would be enormous and fail in the same way.
            const uint32_t value = static_cast<uint32_t>(random()) >> below(32);
            std::memcpy(bytes.data() + field, &value, 4);
            break;
        }
        case 3:  // bytes inserted
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(below(bytes.size() + 1)), 1 + below(8),
                         static_cast<uint8_t>(random()));
            break;
        default:  // noise after a plausible header
        {
            // The index size is at most the number of noise bytes, so it fits by itself. The data
            // size of up to 15 may still run past the end.
            const size_t length = below(64);
            Bytes noise;
            PutInt32(noise, 0);
            PutInt32(noise, static_cast<int64_t>(below(length + 1)));
            PutInt32(noise, static_cast<int64_t>(below(16)));
            for (size_t i = 0; i < length; ++i)
                noise.push_back(static_cast<uint8_t>(random()));
            bytes = noise;
            break;
        }
        }

        for (bool inPlace : {true, false})
        {
            ZResourceLibrary library;
            try
            {
                if (inPlace)
                    LoadFromMemory(library, bytes);
                else
                    LoadIndex(library, bytes);
                ++loaded;
                for (int32_t i = 0; i < library.GetResourceCount(); ++i)
                {
                    ZResource& resource = library.GetResource(i);
                    EXPECT_LE(resource.GetStoredSize(), library.GetDataSize());
                    // Damage inside deflated data may show only when the resource is read. That
                    // exception is an accepted outcome and must not reach the outer catch, which
                    // expects an empty library.
                    try
                    {
                        ReadAll(library.GetResourceStream(resource));
                    }
                    catch (const ZException&)
                    {
                    }
                }
            }
            catch (const ZException&)
            {
                ExpectEmpty(library);
            }
        }
    }
    // If no damaged library had loaded, the reading loop above would have tested nothing.
    EXPECT_GT(loaded, 0);
}
