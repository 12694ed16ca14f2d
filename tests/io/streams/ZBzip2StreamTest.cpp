/*
 * Exercises bzip2 compression and decompression against itself, against the bzip2 command-line
 * tool and against broken input. A stream is bound to another stream by Attach, whose second
 * argument chooses writing (true) or reading (false). A writer then goes through Write, Finish and
 * Terminate, and the tests check what happens when a step is left out. Failures are collected by
 * Catch, so message and code can be compared as values.
 */
#include "library/io/streams/ZBzip2Stream.h"

#include "library/core/streams/ZMemoryStream.h"
#include "library/io/streams/ZFileStream.h"
#include "tests/io/ZIoTestSupport.h"
#include "tests/support/ZCompressionTestSupport.h"
#include "tests/support/ZRunTool.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using iotest::Catch;
using iotest::TemporaryFolder;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace
{
// Each call builds its own stream, so nothing carries over from one compression to the next.
std::string Compress(const std::string& plain, int32_t quality = 100)
{
    ZBzip2Stream bzip2;
    return testsupport::CompressWith(bzip2, plain, quality);
}

std::string Decompress(const std::string& compressed, int64_t piece)
{
    ZBzip2Stream bzip2;
    return testsupport::DecompressWith(bzip2, compressed, piece);
}
}

TEST(ZBzip2Stream, RoundTrips)
{
    struct Case
    {
        size_t size;
        int64_t piece;
        int32_t quality;
    };
    // The sizes include the empty and the one-byte input. The last case has a piece of 1000000 for
    // 200000 plain bytes, so one piece exceeds the whole result.
    const Case cases[] = {{0, 10, 100},     {1, 10, 100},        {25, 10, 100},
                          {100000, 7, 100}, {400000, 65536, 11}, {200000, 1000000, 55}};
    for (const Case& c : cases)
    {
        const std::string plain = iotest::SampleBytes(c.size, uint32_t(c.size + 7));
        EXPECT_EQ(Decompress(Compress(plain, c.quality), c.piece), plain) << c.size;
    }
}

TEST(ZBzip2Stream, ToolReadsOurDataAndWeReadTheTools)
{
    TemporaryFolder folder;
    const std::string plain = iotest::SampleBytes(250000, 99);
    const std::string ours = folder.File("ours.bz2");
    WriteFile(ours, Compress(plain));
    // With -dc the tool decompresses to standard output, so the result arrives in the captured
    // output instead of a new file.
    const testsupport::ToolRun decompressed = testsupport::RunTool({"bzip2", "-dc", ours});
    // Stops here on failure, since the output of a failed run proves nothing.
    ASSERT_TRUE(testsupport::Succeeded(decompressed));
    EXPECT_EQ(decompressed.output, plain);

    const std::string theirs = folder.File("theirs");
    WriteFile(theirs, plain);
    // -z compresses, -k keeps the input and -c sends the result to standard output, which is then
    // stored under the .bz2 name.
    const testsupport::ToolRun compressed = testsupport::RunTool({"bzip2", "-zkc", theirs});
    ASSERT_TRUE(testsupport::Succeeded(compressed));
    WriteFile(theirs + ".bz2", compressed.output);
    // Read through a file stream, as the archive reader does.
    ZFileStream file(testsupport::FromStd(theirs + ".bz2"), ZFileStream::kRead);
    ZBzip2Stream bzip2;
    bzip2.Attach(&file, false, 100);
    // One byte more than needed: asking for 250001 and getting 250000 shows that the data ends
    // exactly there.
    std::string back(plain.size() + 1, '\0');
    EXPECT_EQ(bzip2.Read(back.data(), int64_t(back.size())), int64_t(plain.size()));
    back.resize(plain.size());
    EXPECT_EQ(back, plain);
}

TEST(ZBzip2Stream, LowQualityIsRefused)
{
    ZMemoryStream target;
    ZBzip2Stream bzip2;
    // Quality 10 is refused while RoundTrips succeeds with 11, so the boundary lies between these
    // two values.
    const auto thrown = Catch([&] { bzip2.Attach(&target, true, 10); });
    EXPECT_EQ(thrown.message, "Could not initialize deflating.");
    EXPECT_EQ(thrown.code, 257);

    // The refused attachment leaves the stream detached: it can be attached again and ended.
    EXPECT_FALSE(Catch([&] { bzip2.Terminate(); }).thrown);
    bzip2.Attach(&target, true, 100);
    bzip2.Write("abc", 3);
    bzip2.Finish();
    bzip2.Terminate();
    EXPECT_EQ(Decompress(std::string(reinterpret_cast<const char*>(target.GetData()), size_t(target.GetSize())), 64),
              "abc");
}

TEST(ZBzip2Stream, DamagedOrShortDataThrows)
{
    const std::string compressed = Compress(iotest::SampleBytes(50000));
    std::string corrupt = compressed;
    corrupt[0] = 'Q';
    struct Case
    {
        std::string source;
        int32_t code;
    };
    // Input that merely stops early, including the empty one, reports code 0. Input with a wrong
    // beginning reports 256, and bzip2 data starts with "BZh", so changing byte 0 is enough. The
    // message is the same for both.
    const Case cases[] = {
        {compressed.substr(0, compressed.size() / 2), 0},
        {corrupt, 256},
        {"definitely not bzip2", 256},
        {"", 0},
    };
    for (const Case& c : cases)
    {
        const auto thrown = Catch([&] { Decompress(c.source, 4096); });
        EXPECT_EQ(thrown.message, "Source compressed stream has invalid content.");
        EXPECT_EQ(thrown.code, c.code);
    }
}

TEST(ZBzip2Stream, WriterLifecycle)
{
    ZMemoryStream target;
    ZBzip2Stream bzip2;
    bzip2.Attach(&target, true, 100);
    bzip2.Write("abc", 3);
    // Terminate before Finish throws but keeps the attachment, so the Finish and Terminate further
    // down still succeed.
    const auto thrown = Catch([&] { bzip2.Terminate(); });
    EXPECT_EQ(thrown.message, "BZIP2 stream has not been terminated.");
    EXPECT_EQ(thrown.code, 256);
    const auto read = Catch(
        [&]
        {
            char c;
            bzip2.Read(&c, 1);
        });
    EXPECT_EQ(read.message, "Service \"read from stream\" is not implemented.");
    bzip2.Finish();
    bzip2.Terminate();
    EXPECT_EQ(bzip2.GetSubStream(), nullptr);
    // A second writer left unfinished is ended by its destructor without an exception.
    ZBzip2Stream unfinished;
    // Declared after target, so it is destroyed first and its destructor still has a live stream
    // underneath.
    unfinished.Attach(&target, true, 100);
    unfinished.Write("abc", 3);
}

TEST(ZBzip2Stream, InflatingIsBounded)
{
    // A megabyte of one repeated character compresses to very little, so the limit has to count
    // the bytes produced, not those consumed.
    const std::string compressed = Compress(std::string(1 << 20, 'z'));
    testsupport::MemorySource source(compressed);
    ZBzip2Stream bzip2;
    // Set before Attach. The read below asks for 1048576 bytes, 256 times the limit, and must
    // throw instead of returning a shortened result.
    bzip2.SetInflateLimit(4096);
    bzip2.Attach(&source, false, 100);
    std::vector<char> buffer(1 << 20);
    const auto thrown = Catch([&] { bzip2.Read(buffer.data(), int64_t(buffer.size())); });
    EXPECT_EQ(thrown.message, "Decompressed data exceeds the limit of 4096 bytes.");
    EXPECT_EQ(thrown.code, 256);
}
