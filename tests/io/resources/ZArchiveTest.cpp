/*
 * Writes archives from seeded folders of test data, reads them back from a file, from memory and
 * from a stream, and damages them to see which are refused. The usual path is MakeTree for files
 * on disk, DescribeTree for the index tree, WriteArchive for the bytes, and ReadAllItems for a map
 * that is compared with the original one. Other tests assemble bytes by hand from items, index and
 * trailer, so that one size or position can be false while the rest holds. Writing adds positions
 * to the tree it is given, so each archive gets a tree of its own.
 */
#include "library/io/resources/ZArchive.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/files/ZFile.h"
#include "library/io/streams/ZFileStream.h"
#include "library/io/streams/ZHashStream.h"
#include "library/io/streams/ZZlibStream.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/io/ZIoTestSupport.h"
#include "tests/support/ZCompressionTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

using iotest::Catch;
using iotest::TemporaryFolder;
using iotest::Thrown;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace
{
using Bytes = std::string;

ZString Z(const std::string& text) { return ZString::FromCString(text.c_str()); }

// A folder of files with reproducible contents: relative path -> bytes.
std::map<std::string, Bytes> MakeTree(const TemporaryFolder& folder, int count, uint32_t seed)
{
    // One generator feeds both the sizes and the seeds of the contents, in file order. An added or
    // dropped draw shifts the values of the files after it, though a given seed still yields the
    // same tree on each run of the same build.
    std::mt19937 random(seed);
    std::map<std::string, Bytes> files;
    for (int i = 0; i < count; ++i)
    {
        const std::string relative = "sub" + std::to_string(i % 3) + "/preset " + std::to_string(i) + ".txt";
        std::filesystem::create_directories(folder.Path() / ("sub" + std::to_string(i % 3)));
        // Files 0, 17, 34 and so on are empty, so even a tree of three files holds an empty item;
        // the others have 1 to 20000 bytes. An empty file skips the size draw, but the contents
        // draw on the next line still happens.
        const size_t size = i % 17 == 0 ? 0 : std::uniform_int_distribution<size_t>(1, 20000)(random);
        files[relative] = iotest::SampleBytes(size, random());
        WriteFile(folder.File(relative), files[relative]);
    }
    return files;
}

// The preset backup's index of the tree: one "dir" per sub-folder, one "file" per file.
void DescribeTree(const TemporaryFolder& folder, const std::map<std::string, Bytes>& files, ZXMLNode& root)
{
    root.SetName("backup");
    ZStringArray paths;
    for (const auto& [relative, bytes] : files)
        paths.Add(Z(relative));
    const std::filesystem::path previous = std::filesystem::current_path();
    // "dir" or "file" is decided for the path as given: relative to the current folder.
    std::filesystem::current_path(folder.Path());
    paths.Add("sub0");
    ZArchive::AddPathElements(paths, root);
    std::filesystem::current_path(previous);
}

// The base folder travels as the context pointer to ItemFromDescriptor, which needs it because
// DescribeTree recorded relative paths and has left the folder again. The cast is there because
// the context is a pointer to non-const. As a side effect root gains filestart and filesize
// attributes, so it can later be compared with the index read back.
Bytes WriteArchive(const TemporaryFolder& folder, ZXMLNode& root, int32_t flags)
{
    ZMemoryStream output;
    const ZString base = Z(folder.Path().string());
    ZArchive::Write(const_cast<ZString*>(&base), root, output, ZArchive::ItemFromDescriptor, flags);
    return testsupport::BytesOf(output);
}

// Reads pieces of 3000 bytes and takes a short read as the end. An item of 6500 bytes arrives as
// 3000, 3000 and 500; one of 6000 needs a third read that returns 0. This relies on streams that
// fill the buffer whenever enough bytes are left.
Bytes ReadItem(ZArchive& archive, ZXMLNode& element)
{
    std::unique_ptr<ZArchiveItem> item = archive.OpenItem(element);
    Bytes bytes;
    char piece[3000];
    for (;;)
    {
        const int64_t n = item->GetStream().Read(piece, sizeof(piece));
        if (n > 0)
            bytes.append(piece, size_t(n));
        if (n < int64_t(sizeof(piece)))
            return bytes;
    }
}

// Every "file" element of the archive's index with its item's bytes.
std::map<std::string, Bytes> ReadAllItems(ZArchive& archive)
{
    std::map<std::string, Bytes> items;
    ZXMLTreeIterator walk;
    walk.Begin(archive.GetIndex());
    while (walk.Next())
    {
        ZXMLNode& element = *walk.GetCurrent();
        if (element.GetName() == ZString("file"))
            items[element.GetAttributeText("path", ZString()).ToUTF8String()] = ReadItem(archive, element);
    }
    return items;
}

// The messages a damaged archive may be refused with.
bool IsArchiveRefusal(const std::string& message)
{
    return message == "Could not read the required data from stream." ||
           message.rfind("Invalid large resource library format (incorrect definition size ", 0) == 0 ||
           message == "Resource library file is corrupt." ||
           message == "Source compressed stream has invalid content." ||
           message.rfind("Decompressed data exceeds the limit of ", 0) == 0;
}

// Lays out the 28 bytes that close an archive: 16 of MD5 over the document, 8 of index size and 4
// of flags, both low byte first. A size of 2097153, or 0x200001, becomes 01 00 20 and five zero
// bytes. The size is a separate parameter so that a test can pair a correct digest with a false
// size.
Bytes Trailer(const Bytes& document, int64_t indexSize, uint32_t flags)
{
    ZMD5Stream md5;
    md5.Write(document.data(), int64_t(document.size()));
    md5.Finish();
    uint8_t trailer[28];
    md5.CopyDigest(trailer);
    for (int i = 0; i < 8; ++i)
        trailer[16 + i] = uint8_t(uint64_t(indexSize) >> (8 * i));
    for (int i = 0; i < 4; ++i)
        trailer[24 + i] = uint8_t(flags >> (8 * i));
    return Bytes(reinterpret_cast<const char*>(trailer), 28);
}

// An archive of hand-made items: the item bytes, then root's index (stored as it is), then the trailer.
Bytes Assemble(const Bytes& items, const ZXMLNode& root, int32_t flags)
{
    ZMemoryStream output;
    output.Write(items.data(), int64_t(items.size()));
    ZArchive::WriteIndex(root, output, flags);
    return testsupport::BytesOf(output);
}

Bytes Deflate(const Bytes& plain)
{
    ZZlibStream zlib;
    return testsupport::CompressWith(zlib, plain, 100);
}
}

// Goes the whole way from files on disk to an archive file, then reads and extracts it. There are
// 280 files, enough for four full batches and a remainder of 20.
TEST(ZArchive, BackupRoundTripInParallelBatches)
{
    TemporaryFolder source;
    // More items than four batches of 65.
    const std::map<std::string, Bytes> files = MakeTree(source, 4 * ZArchive::kBatchTasks + 20, 7);
    ZXMLNode root;
    DescribeTree(source, files, root);
    const std::string path = source.File("backup.presetbackup");
    {
        // The block ends the stream's life before the archive is opened from the same path. The
        // index was described before this file came into being, so the archive does not list
        // itself.
        ZFileStream output(Z(path), ZFileStream::kWrite | ZFileStream::kCreate);
        const ZString base = Z(source.Path().string());
        ZArchive::Write(const_cast<ZString*>(&base), root, output, ZArchive::ItemFromDescriptor,
                        ZArchive::kBackupFlags);
    }
    // Every item element got its place.
    int32_t described = 0;
    // This is the tree that was passed to Write, not one read back. A "dir" element has no bytes
    // and must stay without both attributes.
    for (ZXMLNode* child = root.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        const bool isFile = child->GetName() == ZString("file");
        EXPECT_EQ(child->HasAttribute("filestart"), isFile);
        EXPECT_EQ(child->HasAttribute("filesize"), isFile);
        described += isFile ? 1 : 0;
    }
    EXPECT_EQ(described, int32_t(files.size()));

    ZArchive archive;
    archive.Open(Z(path));
    EXPECT_EQ(archive.GetFlags(), ZArchive::kBackupFlags);
    EXPECT_EQ(archive.GetIndex().GetName().ToUTF8String(), "backup");
    EXPECT_EQ(ReadAllItems(archive), files);

    TemporaryFolder restored;
    archive.ExtractAll(Z(restored.Path().string()));
    for (const auto& [relative, bytes] : files)
        EXPECT_EQ(ReadFile(restored.File(relative)), bytes) << relative;
    EXPECT_TRUE(std::filesystem::is_directory(restored.Path() / "sub0"));
}

TEST(ZArchive, EveryFlagCombinationRoundTrips)
{
    TemporaryFolder source;
    const std::map<std::string, Bytes> files = MakeTree(source, 24, 11);
    using A = ZArchive;
    for (int32_t flags : {0, A::kCompressIndex, A::kCompressItems, A::kBackupFlags, A::kBackupFlags | A::kSequential,
                          A::kCompressItems | A::kBzip2, A::kBackupFlags | A::kBzip2, A::kCompressItems | A::kScramble,
                          A::kBackupFlags | A::kScramble, A::kBackupFlags | A::kBzip2 | A::kScramble})
    {
        ZXMLNode root;
        DescribeTree(source, files, root);
        const Bytes bytes = WriteArchive(source, root, flags);
        ZArchive archive;
        archive.OpenMemory(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
        EXPECT_EQ(archive.GetFlags(), flags);
        EXPECT_EQ(ReadAllItems(archive), files) << "flags " << flags;

        // The same bytes through a plain stream instead of memory.
        testsupport::MemorySource stream(bytes);
        ZArchive streamed;
        streamed.ReadIndex(stream);
        EXPECT_EQ(ReadAllItems(streamed), files) << "flags " << flags;
    }
}

// With flags 0 the items are neither compressed nor scrambled, so a file's bytes can be found
// unchanged at filestart. The first item begins at 0 and each later one where its predecessor
// ended. The first file of this tree is empty, so it takes start 0 and size 0, and the second
// starts at 0 too.
TEST(ZArchive, StoredItemsLieByteForByteInWalkOrder)
{
    TemporaryFolder source;
    const std::map<std::string, Bytes> files = MakeTree(source, 10, 3);
    ZXMLNode root;
    DescribeTree(source, files, root);
    const Bytes bytes = WriteArchive(source, root, 0);  // no kSequential: still one after another
    int64_t previousEnd = 0;
    for (ZXMLNode* child = root.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (child->GetName() != ZString("file"))
            continue;
        const int64_t start = child->GetRequiredAttribute("filestart").ToInt64();
        const int64_t size = child->GetRequiredAttribute("filesize").ToInt64();
        EXPECT_EQ(start, previousEnd);
        EXPECT_EQ(bytes.substr(size_t(start), size_t(size)),
                  files.at(child->GetAttributeText("path", ZString()).ToUTF8String()));
        previousEnd = start + size;
    }
}

// Cuts the archive at each length from 0 to one byte short of whole. The trailer is found from the
// end, so the reader takes 28 other bytes for it or has too few. The refusal has to come on
// opening, before an item is asked for.
TEST(ZArchive, EveryTruncationIsRefused)
{
    TemporaryFolder source;
    const std::map<std::string, Bytes> files = MakeTree(source, 5, 21);
    for (int32_t flags : {0, ZArchive::kBackupFlags, ZArchive::kCompressIndex | ZArchive::kBzip2})
    {
        ZXMLNode root;
        DescribeTree(source, files, root);
        const Bytes bytes = WriteArchive(source, root, flags);
        for (size_t length = 0; length < bytes.size(); ++length)
        {
            ZArchive archive;
            const Thrown thrown =
                Catch([&] { archive.OpenMemory(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(length)); });
            ASSERT_TRUE(thrown.thrown) << "flags " << flags << ", length " << length;
            EXPECT_TRUE(IsArchiveRefusal(thrown.message)) << thrown.message;
            EXPECT_FALSE(archive.IsOpen());
        }
    }
}

TEST(ZArchive, FlippedTrailerAndIndexBytesAreRefused)
{
    TemporaryFolder source;
    const std::map<std::string, Bytes> files = MakeTree(source, 5, 33);
    std::mt19937 random(2204);
    for (int32_t flags : {0, ZArchive::kBackupFlags, ZArchive::kBackupFlags | ZArchive::kBzip2})
    {
        ZXMLNode root;
        DescribeTree(source, files, root);
        const Bytes bytes = WriteArchive(source, root, flags);
        int64_t indexSize = 0;
        // The size field starts 12 bytes before the end: 8 for itself and 4 for the flags after
        // it. Its bytes are put together low byte first, as Trailer writes them.
        for (int i = 0; i < 8; ++i)
            indexSize |= int64_t(uint8_t(bytes[bytes.size() - 12 + size_t(i)])) << (8 * i);
        // Digest, index size and every byte of the index block; the flags word has its own test.
        const size_t first = bytes.size() - 28 - size_t(indexSize);
        // The flags word begins here and is left out. With an index block of 500 bytes the range
        // spans 500 + 16 + 8 = 524 bytes.
        const size_t last = bytes.size() - 4;
        int unnoticed = 0;
        for (int round = 0; round < 400; ++round)
        {
            Bytes damaged = bytes;
            const size_t at = std::uniform_int_distribution<size_t>(first, last - 1)(random);
            damaged[at] = char(damaged[at] ^ char(1 << std::uniform_int_distribution<int>(0, 7)(random)));
            ZArchive archive;
            const Thrown thrown = Catch(
                [&] { archive.OpenMemory(reinterpret_cast<const uint8_t*>(damaged.data()), int64_t(damaged.size())); });
            if (thrown.thrown)
            {
                EXPECT_TRUE(IsArchiveRefusal(thrown.message)) << thrown.message;
                continue;
            }
            // Only a bit that no reader looks at (the unused padding bits closing a compressed block)
            // can change without a refusal: the archive then reads exactly as written.
            ASSERT_NE(flags & ZArchive::kCompressIndex, 0) << "byte " << at;
            // An index stored as it is gets no such allowance: the assertion above fails on the
            // first flip that goes unnoticed there.
            ++unnoticed;
            EXPECT_EQ(archive.GetIndex().Compare(root), 0) << "byte " << at;
            EXPECT_EQ(ReadAllItems(archive), files) << "byte " << at;
        }
        EXPECT_LT(unnoticed, 10);
    }
}

// Damage to a compressed index can surface in the decompressor or in the digest. This test demands
// one message for both, where the random flips above accept several. It alters the index block
// alone, so the trailer stays as written.
TEST(ZArchive, ADamagedCompressedIndexIsCorruptLikeAnyOther)
{
    TemporaryFolder source;
    const std::map<std::string, Bytes> files = MakeTree(source, 4, 21);
    for (int32_t flags : {ZArchive::kBackupFlags, ZArchive::kBackupFlags | ZArchive::kBzip2})
    {
        ZXMLNode root;
        DescribeTree(source, files, root);
        const Bytes bytes = WriteArchive(source, root, flags);
        int64_t indexSize = 0;
        for (int i = 0; i < 8; ++i)
            indexSize |= int64_t(uint8_t(bytes[bytes.size() - 12 + size_t(i)])) << (8 * i);
        const size_t first = bytes.size() - 28 - size_t(indexSize);
        int refused = 0;
        for (size_t at = first; at < bytes.size() - 28; ++at)
        {
            Bytes damaged = bytes;
            damaged[at] = char(damaged[at] ^ char(0x5A));
            ZArchive archive;
            const Thrown thrown = Catch(
                [&] { archive.OpenMemory(reinterpret_cast<const uint8_t*>(damaged.data()), int64_t(damaged.size())); });
            if (!thrown.thrown)
                continue;
            ++refused;
            EXPECT_EQ(thrown.message, "Resource library file is corrupt.") << flags << " byte " << at - first;
        }
        EXPECT_GT(refused, int(indexSize) / 2) << flags;
    }
}

TEST(ZArchive, FlagBitsThatShapeTheIndexAreChecked)
{
    TemporaryFolder source;
    const std::map<std::string, Bytes> files = MakeTree(source, 3, 5);
    ZXMLNode root;
    DescribeTree(source, files, root);
    const Bytes bytes = WriteArchive(source, root, ZArchive::kBackupFlags);
    const struct
    {
        uint32_t bit;
        bool refused;
    } cases[] = {{ZArchive::kCompressIndex, true},
                 {ZArchive::kBzip2, true},
                 {ZArchive::kScramble, true},
                 // The digest covers the index document only: bits that do not change how it is read
                 // cannot be told from the writer's. kSequential means nothing to a reader.
                 {ZArchive::kSequential, false},
                 {1u << 20, false}};
    for (const auto& c : cases)
    {
        Bytes damaged = bytes;
        // The flags word is stored low byte first. Bits 0 to 7 sit in its first byte and bits 16
        // to 23 in its third, so 1 << 20 goes to offset 2 and becomes 1048576 >> 16 = 16 there. A
        // case with a bit from 8 to 15 or above 23 would change nothing with this formula.
        const size_t at = bytes.size() - 4 + (c.bit >= 256 ? 2 : 0);
        damaged[at] = char(uint8_t(damaged[at]) ^ uint8_t(c.bit >= 256 ? c.bit >> 16 : c.bit));
        ZArchive archive;
        const Thrown thrown = Catch(
            [&] { archive.OpenMemory(reinterpret_cast<const uint8_t*>(damaged.data()), int64_t(damaged.size())); });
        EXPECT_EQ(thrown.thrown, c.refused) << c.bit << ": " << thrown.message;
        if (thrown.thrown)
        {
            EXPECT_TRUE(IsArchiveRefusal(thrown.message)) << thrown.message;
        }
    }
}

TEST(ZArchive, IndexOfTwoMebibytesIsTheLargestAccepted)
{
    for (const size_t size : {size_t(2097152), size_t(2097153)})
    {
        // An index document in XML text form of exactly the size, stored as it is.
        const std::string head = "<index pad=\"";
        const std::string tail = "\"/>";
        // The head has 12 characters and the tail 3, so 2097152 bytes leave room for 2097137 of
        // padding. The digest and the size in the trailer are both true, which leaves the limit as
        // the one reason to refuse the larger document.
        const Bytes document = head + std::string(size - head.size() - tail.size(), 'p') + tail;
        const Bytes bytes = document + Trailer(document, int64_t(size), 0);
        ZArchive archive;
        const Thrown thrown =
            Catch([&] { archive.OpenMemory(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size())); });
        if (size == 2097152)
        {
            EXPECT_FALSE(thrown.thrown) << thrown.message;
            EXPECT_EQ(archive.GetIndex().GetName().ToUTF8String(), "index");
            continue;
        }
        EXPECT_EQ(thrown.message, "Invalid large resource library format (incorrect definition size 2097153).");
        EXPECT_EQ(thrown.code, kErrorInvalidData);
    }
    // A writer never produces what readers refuse.
    ZXMLNode root("index");
    std::mt19937 random(1);
    // These 3145728 characters are well over the limit. The values run from '!' to 'z', so there
    // is no NUL at which Z would cut the text short.
    std::string noise(3 << 20, ' ');
    for (char& c : noise)
        c = char('!' + random() % 90);
    root.SetAttribute("noise", ZVariant(Z(noise)));
    ZMemoryStream output;
    const Thrown thrown = Catch([&] { ZArchive::WriteIndex(root, output, 0); });
    EXPECT_EQ(thrown.message.rfind("Invalid large resource library format (incorrect definition size ", 0), 0u)
        << thrown.message;
}

// The document has 4 bytes and the trailer 28. Without filler there is room for an index of 4
// bytes, so a size of 5 is one too many; with 50 bytes of filler there are 54, still short of 100.
// The digest matches the document, and the expected message names the size.
TEST(ZArchive, SizesOutsideTheFileAreRefusedBeforeReading)
{
    Bytes document = "<i/>";
    const struct
    {
        int64_t indexSize;
        size_t fileBytes;
    } cases[] = {{-1, 0}, {int64_t(1) << 62, 0}, {5, 0}, {100, 50}};
    for (const auto& c : cases)
    {
        const Bytes bytes = Bytes(c.fileBytes, 'x') + document + Trailer(document, c.indexSize, 0);
        ZArchive archive;
        const Thrown thrown =
            Catch([&] { archive.OpenMemory(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size())); });
        EXPECT_EQ(thrown.message, "Invalid large resource library format (incorrect definition size " +
                                      std::to_string(c.indexSize) + ").");
    }
    ZArchive archive;
    EXPECT_EQ(Catch([&] { archive.OpenMemory(reinterpret_cast<const uint8_t*>("short"), 5); }).message,
              "Could not read the required data from stream.");
    // The end of this message is the POSIX text for a missing file, so the check depends on the
    // wording of the platform's C library.
    EXPECT_EQ(Catch([&] { archive.Open(Z("/no/such/archive")); }).message,
              "Could not open file /no/such/archive for mapping. Error: No such file or directory");
}

// An item must lie between the start of the archive and end. An empty one may start exactly at end
// but not at end + 1. Start 5 with size end - 4 adds up to end + 1 and misses by one byte. The
// message names the start even when the size is at fault.
TEST(ZArchive, ItemPositionsAreCheckedAgainstTheItemArea)
{
    const Bytes items = "0123456789" + Deflate("abc");
    ZXMLNode root("index");
    const auto end = int64_t(items.size());  // where the index block starts
    const struct
    {
        int64_t start;
        int64_t size;
        bool refused;
    } stored[] = {{0, 10, false}, {5, 5, false},      {end, 0, false},    {end - 4, 4, false},
                  {-1, 1, true},  {end + 1, 0, true}, {5, end - 4, true}, {0, -1, true}};
    for (const auto& s : stored)
    {
        ZXMLNode& element = root.AppendChild("file");
        element.SetAttribute("filestart", ZVariant(s.start));
        element.SetAttribute("filesize", ZVariant(s.size));
    }
    // One more element, without a filesize. The loop below moves along the elements together with
    // the table and stops on this one.
    root.AppendChild("file").SetAttribute("filestart", ZVariant(int64_t(0)));
    const Bytes bytes = Assemble(items, root, 0);
    ZArchive archive;
    archive.OpenMemory(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
    ZXMLNode* element = archive.GetIndex().GetFirstChild();
    for (const auto& s : stored)
    {
        const Thrown thrown = Catch([&] { ReadItem(archive, *element); });
        EXPECT_EQ(thrown.thrown, s.refused) << s.start << " " << s.size;
        if (s.refused)
        {
            EXPECT_EQ(thrown.message, "Invalid large resource library format (incorrect item position " +
                                          std::to_string(s.start) + ").");
        }
        element = element->GetNext();
    }
    EXPECT_EQ(Catch([&] { archive.OpenItem(*element); }).message, "Could not find required attribute (filesize).");

    // A compressed item that delivers less than its size, and one whose bytes are no zlib data.
    ZXMLNode compressedRoot("index");
    // Start 10 is where the zlib data begins, after the ten digits. It unpacks to the 3 bytes of
    // "abc" while filesize promises 10 unpacked bytes, so extraction runs out of data.
    ZXMLNode& shortItem = compressedRoot.AppendChild("file");
    shortItem.SetAttribute("path", ZVariant("short.txt"));
    shortItem.SetAttribute("filestart", ZVariant(int64_t(10)));
    shortItem.SetAttribute("filesize", ZVariant(int64_t(10)));
    // Start 0 points at the digits. The byte '0' is 0x30, and its low four bits are not the 8 that
    // a zlib header has there.
    ZXMLNode& garbage = compressedRoot.AppendChild("file");
    garbage.SetAttribute("path", ZVariant("garbage.txt"));
    garbage.SetAttribute("filestart", ZVariant(int64_t(0)));
    garbage.SetAttribute("filesize", ZVariant(int64_t(10)));
    const Bytes compressed = Assemble(items, compressedRoot, ZArchive::kCompressItems);
    archive.OpenMemory(reinterpret_cast<const uint8_t*>(compressed.data()), int64_t(compressed.size()));
    TemporaryFolder target;
    ZXMLNode* first = archive.GetIndex().GetFirstChild();
    EXPECT_EQ(Catch([&] { archive.ExtractItem(*first, Z(target.Path().string())); }).message,
              "Could not read the required data from stream.");
    EXPECT_FALSE(std::filesystem::exists(target.File("short.txt")));
    EXPECT_EQ(Catch([&] { archive.ExtractItem(*first->GetNext(), Z(target.Path().string())); }).message,
              "Source compressed stream has invalid content.");
}

// Both kinds of slash separate parts, and empty parts and "." drop out, so "./a//b" gives
// "/t/a/b". A part that merely contains dots, such as "..x", is an ordinary name. The refused
// paths have a ".." part, a leading slash or a drive letter, or name nothing below the target.
TEST(ZArchive, ExtractionStaysInsideTheTargetFolder)
{
    const struct
    {
        const char* path;
        const char* result;  // null: refused
    } cases[] = {
        {"a/b.txt", "/t/a/b.txt"}, {"./a//b", "/t/a/b"},   {"a\\b.txt", "/t/a/b.txt"},  {"..x/y..", "/t/..x/y.."},
        {"../x", nullptr},         {"a/../../x", nullptr}, {"a/..", nullptr},           {"a\\..\\..\\x", nullptr},
        {"/etc/passwd", nullptr},  {"\\evil", nullptr},    {"C:\\Windows\\x", nullptr}, {"", nullptr},
        {"./", nullptr},
    };
    for (const auto& c : cases)
    {
        ZString result;
        const Thrown thrown = Catch([&] { result = ZArchive::GetExtractionPath("/t", c.path); });
        if (c.result != nullptr)
        {
            EXPECT_EQ(result.ToUTF8String(), c.result) << c.path;
            continue;
        }
        EXPECT_EQ(thrown.message, std::string("Archive item path \"") + c.path + "\" leads outside the target folder.");
        EXPECT_EQ(thrown.code, kErrorInvalidData);
    }

    // An archive whose index points out of the target folder writes nothing there.
    ZXMLNode root("backup");
    ZXMLNode& inside = root.AppendChild("file");
    inside.SetAttribute("path", ZVariant("inside.txt"));
    inside.SetAttribute("filestart", ZVariant(int64_t(0)));
    inside.SetAttribute("filesize", ZVariant(int64_t(2)));
    ZXMLNode& escape = root.AppendChild("file");
    escape.SetAttribute("path", ZVariant("../escape.txt"));
    escape.SetAttribute("filestart", ZVariant(int64_t(0)));
    escape.SetAttribute("filesize", ZVariant(int64_t(2)));
    // Both elements share the same two bytes, so "../escape.txt" has a valid position and can be
    // refused for its path alone.
    const Bytes bytes = Assemble("hi", root, 0);
    ZArchive archive;
    archive.OpenMemory(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
    TemporaryFolder parent;
    const std::string target = parent.File("target");
    EXPECT_EQ(Catch([&] { archive.ExtractAll(Z(target)); }).message,
              "Archive item path \"../escape.txt\" leads outside the target folder.");
    // Extraction does not undo earlier items: the file that stands before the refused one in the
    // index stays.
    EXPECT_EQ(ReadFile(target + "/inside.txt"), "hi");
    EXPECT_FALSE(std::filesystem::exists(parent.File("escape.txt")));
}

TEST(ZArchive, TheBackupItemSourceTakesFilesOnly)
{
    TemporaryFolder folder;
    WriteFile(folder.File("a.txt"), "A");
    WriteFile(folder.File("b.txt"), "B");
    std::filesystem::create_directories(folder.Path() / "d");
    ZXMLNode root("file");  // the root is never an item, whatever its name
    ZArchive::AddPathElement(Z(folder.File("a.txt")), root);
    ZArchive::AddPathElement(Z(folder.Path().string() + "/d"), root);
    // The element name is matched without regard to case, and srcpath takes precedence over path:
    // the bytes come from b.txt under the base folder, while no "elsewhere.txt" exists there.
    ZXMLNode& renamed = root.AppendChild("FILE");
    renamed.SetAttribute("path", ZVariant("elsewhere.txt"));
    renamed.SetAttribute("srcpath", ZVariant("b.txt"));
    ZXMLNode* first = root.GetFirstChild();
    EXPECT_EQ(first->GetName().ToUTF8String(), "file");
    EXPECT_EQ(first->GetNext()->GetName().ToUTF8String(), "dir");

    const ZString base = Z(folder.Path().string());
    EXPECT_EQ(ZArchive::ItemFromDescriptor(const_cast<ZString*>(&base), root), nullptr);
    EXPECT_EQ(ZArchive::ItemFromDescriptor(const_cast<ZString*>(&base), *first->GetNext()), nullptr);
    // The caller owns the stream it gets, hence the unique_ptr. A null context gives no base
    // folder, which works here because the element was made from the file's complete path.
    std::unique_ptr<ZStream> a(ZArchive::ItemFromDescriptor(nullptr, *first));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetSize(), 1);
    std::unique_ptr<ZStream> b(ZArchive::ItemFromDescriptor(const_cast<ZString*>(&base), renamed));
    char byte = 0;
    EXPECT_EQ(b->Read(&byte, 1), 1);
    EXPECT_EQ(byte, 'B');
}

namespace
{
// A source that fails part-way.
class FailingStream : public ZStream
{
public:
    // Serves the first read in full and throws on the second. The reported size of 1 MiB makes a
    // reader with a smaller buffer come back for more, so the error arrives when part of the item
    // has already been taken.
    int64_t Read(void* buffer, int64_t count) override
    {
        if (served_++ > 0)
            throw ZException(ZString(), "Error reading from file \"broken\".", kErrorInvalidData);
        std::memset(buffer, 'x', size_t(count));
        return count;
    }
    int64_t GetSize() override { return 1 << 20; }

private:
    int served_ = 0;
};

// Gives the second element under the root the failing stream and the others a short good one. The
// root gets null and is not counted. The counter is a plain int behind the context pointer, so
// calls must not overlap.
ZStream* FailingSecondItem(void* context, ZXMLNode& element)
{
    if (element.GetParent() == nullptr)
        return nullptr;
    int& calls = *static_cast<int*>(context);
    if (++calls == 2)
        return new FailingStream;
    return new testsupport::MemorySource("fine");
}
}

// A hundred items are more than one batch of 65, so the failure occurs with others still to come.
// The exception has to reach the caller of Write with its message unchanged under all three flag
// settings.
TEST(ZArchive, AnItemThatCannotBeReadFailsTheWrite)
{
    for (int32_t flags : {ZArchive::kBackupFlags, ZArchive::kBackupFlags | ZArchive::kSequential, 0})
    {
        ZXMLNode root("backup");
        for (int i = 0; i < 100; ++i)
            root.AppendChild("file");
        int calls = 0;
        ZMemoryStream output;
        const Thrown thrown = Catch([&] { ZArchive::Write(&calls, root, output, FailingSecondItem, flags); });
        EXPECT_EQ(thrown.message, "Error reading from file \"broken\".") << flags;
    }
}

TEST(ZArchive, ARefusedArchiveLeavesTheOpenOneIntact)
{
    TemporaryFolder source;
    const std::map<std::string, Bytes> files = MakeTree(source, 4, 8);
    ZXMLNode root;
    DescribeTree(source, files, root);
    const Bytes bytes = WriteArchive(source, root, ZArchive::kBackupFlags);
    ZArchive archive;
    archive.OpenMemory(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
    Bytes damaged = bytes;
    // Twenty bytes from the end is offset 8 of the trailer, within the 16 bytes of the digest.
    damaged[damaged.size() - 20] ^= 1;  // a digest byte
    EXPECT_EQ(
        Catch([&] { archive.OpenMemory(reinterpret_cast<const uint8_t*>(damaged.data()), int64_t(damaged.size())); })
            .message,
        "Resource library file is corrupt.");
    // A new archive has to pass its checks before it takes the place of the old one. Reading the
    // items shows that the old index and its data still work together, not just that the object
    // calls itself open.
    EXPECT_TRUE(archive.IsOpen());
    EXPECT_EQ(ReadAllItems(archive), files);
}
