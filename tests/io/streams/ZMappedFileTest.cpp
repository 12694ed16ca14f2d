/*
 * Checks reading a file through ZMappedFile: which bytes come back and where seeks land, how a
 * failed open is reported, and whether the bytes present at open outlast later changes to the
 * file. Each test makes its files in its own TemporaryFolder and opens them through PathOf.
 * ReadAll then drains the file from its current position, so a test that has already read or
 * sought would get only the rest.
 */
#include "library/io/streams/ZMappedFile.h"

#include "tests/io/ZIoTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using iotest::Catch;
using iotest::TemporaryFolder;
using iotest::Thrown;
using testsupport::WriteFile;

namespace
{
// A count below piece is the only end signal. For 100000 bytes in pieces of 4096, 24 full reads
// give 98304 bytes and the 25th gives 1696 and ends the loop. A size that divides evenly takes one
// more read, of 0. The piece must be above 0, since a read of 0 bytes would never count as short.
std::string ReadAll(ZMappedFile& file, int64_t piece)
{
    std::string bytes;
    std::string buffer(size_t(piece), '\0');
    for (;;)
    {
        const int64_t n = file.Read(buffer.data(), piece);
        // A negative count is taken as 0, because its conversion to size_t would ask for a huge
        // append.
        bytes.append(buffer.data(), size_t(std::max<int64_t>(n, 0)));
        if (n < piece)
            return bytes;
    }
}

ZString PathOf(const std::string& path) { return ZString::FromCString(path.c_str()); }
}

TEST(ZMappedFile, ReadsAWholeFileWithMemoryStreamRules)
{
    TemporaryFolder folder;
    const std::string bytes = iotest::SampleBytes(100000, 5);
    WriteFile(folder.File("data"), bytes);
    ZMappedFile file;
    EXPECT_FALSE(file.IsValid());
    file.Open(PathOf(folder.File("data")));
    EXPECT_TRUE(file.IsValid());
    EXPECT_EQ(file.GetSize(), 100000);
    EXPECT_EQ(file.GetPosition(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()), bytes.size()), bytes);
    EXPECT_EQ(ReadAll(file, 4096), bytes);
    EXPECT_TRUE(file.IsEnd());

    // Position 99990, so only 10 of the 20 bytes asked for are there.
    file.Seek(-10, ZStream::kSeekEnd);
    char tail[20];
    EXPECT_EQ(file.Read(tail, 20), 10);
    EXPECT_EQ(std::string(tail, 10), bytes.substr(bytes.size() - 10));
    // Targets outside the file are clamped: -5 lands on 0, and 0 + 1000000 on the size, 100000.
    file.Seek(-5, ZStream::kSeekStart);
    EXPECT_EQ(file.GetPosition(), 0);
    file.Seek(1000000, ZStream::kSeekCurrent);
    EXPECT_EQ(file.GetPosition(), 100000);
    EXPECT_EQ(Catch([&] { file.Seek(0, 7); }).message, "Invalid seek origin.");
    EXPECT_EQ(Catch([&] { file.Write("x", 1); }).message, "Service \"write to stream\" is not implemented.");

    // Several objects may map one file.
    ZMappedFile second;
    second.Open(PathOf(folder.File("data")));
    EXPECT_EQ(ReadAll(second, 77777), bytes);

    file.Close();
    EXPECT_FALSE(file.IsValid());
    EXPECT_TRUE(file.GetPath().IsEmpty());
    EXPECT_EQ(file.GetData(), nullptr);
    // Reading a closed file gives 0 bytes and does not throw.
    EXPECT_EQ(file.Read(tail, 1), 0);
}

TEST(ZMappedFile, OpenFailuresNameTheStepAndThePath)
{
    TemporaryFolder folder;
    WriteFile(folder.File("empty"), "");
    // Each path gets one step further than the one before: the missing file fails to open, the
    // folder opens but has no usable size, and the empty file has a size but cannot be mapped.
    const struct
    {
        std::string path;
        std::string message;
    } cases[] = {
        {folder.File("missing"),
         "Could not open file " + folder.File("missing") + " for mapping. Error: No such file or directory"},
        {folder.Path().string(),
         "Could not retrieve size of file " + folder.Path().string() + " for mapping. Error: Is a directory"},
        {folder.File("empty"),
         "Could not create file mapping for " + folder.File("empty") + ". Error: Invalid argument"},
    };
    for (const auto& c : cases)
    {
        ZMappedFile file;
        const Thrown thrown = Catch([&] { file.Open(PathOf(c.path)); });
        EXPECT_EQ(thrown.message, c.message);
        EXPECT_EQ(thrown.code, kErrorGeneral);
        EXPECT_FALSE(file.IsValid());
    }
}

TEST(ZMappedFile, AFileShrunkOrRewrittenWhileOpenNeverTakesBytesAway)
{
    TemporaryFolder folder;
    const std::string path = folder.File("shrinking");
    const std::string bytes = iotest::SampleBytes(3 * 65536 + 123, 9);
    for (uintmax_t newSize : {uintmax_t(0), uintmax_t(4096), uintmax_t(65537)})
    {
        // The earlier round cut the file down, so it is written in full again before each open.
        WriteFile(path, bytes);
        ZMappedFile file;
        file.Open(PathOf(path));
        std::filesystem::resize_file(path, newSize);
        // Every byte that was checked at open is still there, at the address handed out.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()), bytes.size()), bytes);
        EXPECT_EQ(ReadAll(file, 1000), bytes) << newSize;
    }
    WriteFile(path, bytes);
    ZMappedFile file;
    file.Open(PathOf(path));
    // Same length, other content: the open file must still give the bytes it was opened with.
    WriteFile(path, std::string(bytes.size(), 'x'));
    EXPECT_EQ(ReadAll(file, 65536), bytes);
}
