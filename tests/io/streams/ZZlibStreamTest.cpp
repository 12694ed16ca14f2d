/*
 * Checks ZZlibStream as a writer that compresses into a target and as a reader that decompresses
 * from a source, the second argument of Attach choosing between them. Deflate and Inflate run
 * whole strings through it, and the system's zlib serves as the independent judge in both
 * directions. A writer goes through Attach, Write, Finish and Terminate in that order; a reader
 * may simply be destroyed. Other tests cover damaged data, scrambling, seeking, misuse and the
 * limit on inflated bytes.
 */
#include "library/io/streams/ZZlibStream.h"

#include "library/core/streams/ZMemoryStream.h"
#include "library/kernels/ZScramblerKernel.h"
#include "tests/io/ZIoTestSupport.h"
#include "tests/support/ZCompressionTestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

using iotest::Catch;
using testsupport::BytesOf;
using testsupport::MemorySource;

namespace
{
// Gives the complete compressed stream for a text. Scrambling is set before any data passes
// through, and Inflate needs the same setting to read the result.
std::string Deflate(const std::string& plain, bool scramble = false, int32_t quality = 100)
{
    ZZlibStream zlib;
    zlib.SetScramble(scramble);
    return testsupport::CompressWith(zlib, plain, quality);
}

// Reads everything in pieces of the given size.
std::string Inflate(const std::string& compressed, int64_t piece, bool scramble = false)
{
    ZZlibStream zlib;
    zlib.SetScramble(scramble);
    return testsupport::DecompressWith(zlib, compressed, piece);
}

std::string SystemUncompress(const std::string& compressed, size_t plainSize)
{
    // One byte more than expected: a stream that holds too much then shows up as a longer result,
    // and the buffer is not empty even for an empty text.
    std::string plain(plainSize + 1, '\0');
    // Goes in as the room available and comes back as the number of bytes written, to which the
    // text is cut below.
    uLongf length = uLongf(plain.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &length,
                         reinterpret_cast<const Bytef*>(compressed.data()), uLong(compressed.size())),
              Z_OK);
    plain.resize(length);
    return plain;
}
}

TEST(ZZlibStream, RoundTripsAndInteroperatesWithZlib)
{
    struct Case
    {
        size_t size;
        int64_t piece;
        int32_t quality;
    };
    // The sizes and pieces cover an empty and a one-byte text, a piece that does not divide the
    // size (25 by 10), one that matches it exactly (4096), very small pieces, and a piece larger
    // than the whole text. The last two cases also change the quality.
    const Case cases[] = {
        {0, 10, 100},     {1, 10, 100},         {25, 10, 100},        {4096, 4096, 100},
        {100000, 7, 100}, {300000, 65536, 100}, {300000, 1000000, 1}, {50000, 333, 55},
    };
    for (const Case& c : cases)
    {
        const std::string plain = iotest::SampleBytes(c.size, uint32_t(c.size));
        const std::string compressed = Deflate(plain, false, c.quality);
        EXPECT_EQ(SystemUncompress(compressed, plain.size()), plain) << c.size;
        EXPECT_EQ(Inflate(compressed, c.piece), plain) << c.size;
    }
}

TEST(ZZlibStream, ReadsWhatTheSystemZlibWrote)
{
    const std::string plain = iotest::SampleBytes(123456);
    // compressBound gives the largest size the output can take; the string is cut to the real
    // length after the call.
    std::string compressed(compressBound(uLong(plain.size())), '\0');
    uLongf length = uLongf(compressed.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(compressed.data()), &length,
                        reinterpret_cast<const Bytef*>(plain.data()), uLong(plain.size()), 6),
              Z_OK);
    compressed.resize(length);
    EXPECT_EQ(Inflate(compressed, 5000), plain);
}

TEST(ZZlibStream, EmptyStreamIsEightBytes)
{
    const std::string compressed = Deflate("");
    // Two bytes of zlib header, two for an empty final block and four for the checksum.
    EXPECT_EQ(compressed.size(), 8u);
    MemorySource source(compressed);
    ZZlibStream zlib;
    zlib.Attach(&source, false, 100);
    char buffer[10];
    EXPECT_EQ(zlib.Read(buffer, 10), 0);
    EXPECT_TRUE(zlib.IsEnd());
}

TEST(ZZlibStream, ReadsInRequestedPiecesThenZero)
{
    const std::string plain = "abcdefghijklmnopqrstuvwxy";
    const std::string compressed = Deflate(plain);
    MemorySource source(compressed);
    ZZlibStream zlib;
    zlib.Attach(&source, false, 100);
    char buffer[10];
    const int64_t expected[] = {10, 10, 5, 0};
    for (const int64_t n : expected)
    {
        EXPECT_EQ(zlib.Read(buffer, 10), n);
        // The end is reported together with the first short read. After the second full read 20 of
        // 25 bytes are out and IsEnd is still false; the third read gives 5 and turns it true.
        EXPECT_EQ(zlib.IsEnd(), n < 10);
    }
    EXPECT_EQ(zlib.GetPosition(), 25);
    EXPECT_EQ(zlib.GetSubStream(), &source);
}

// A reader ended part way (as the XML reader does before it falls back to plain text) leaves its target open and
// where reading left it; a stream without a target has no sub-stream and ends as nothing.
TEST(ZZlibStream, EndingAReaderPartWayLeavesTheTargetUsable)
{
    {
        ZZlibStream detached;
        EXPECT_EQ(detached.GetSubStream(), nullptr);
    }
    // The four plain bytes behind the compressed data let the test show that the source can still
    // be read once the reader is gone.
    const std::string compressed = Deflate(iotest::SampleBytes(100000)) + "tail";
    MemorySource source(compressed);
    int64_t position = 0;
    {
        ZZlibStream zlib;
        zlib.Attach(&source, false, 100);
        char buffer[100];
        EXPECT_EQ(zlib.Read(buffer, 100), 100);
        // Noted while the reader is alive, to be compared after its destruction: ending the reader
        // must neither close the source nor move it.
        position = source.GetPosition();
        EXPECT_GT(position, 0);
    }
    EXPECT_TRUE(source.IsValid());
    EXPECT_EQ(source.GetPosition(), position);
    source.Seek(int64_t(compressed.size()) - 4, ZStream::kSeekStart);
    char tail[4] = {};
    EXPECT_EQ(source.Read(tail, 4), 4);
    EXPECT_EQ(std::string(tail, 4), "tail");
}

TEST(ZZlibStream, DefaultSeekSkipsForward)
{
    const std::string plain = iotest::SampleBytes(5000);
    const std::string compressed = Deflate(plain);
    MemorySource source(compressed);
    ZZlibStream zlib;
    zlib.Attach(&source, false, 100);
    // Moving forward works by reading and dropping data, so the next byte read is number 3000 of
    // the plain text. Going back to 0 from there is refused.
    zlib.Seek(3000, ZStream::kSeekStart);
    char c = 0;
    EXPECT_EQ(zlib.Read(&c, 1), 1);
    EXPECT_EQ(c, plain[3000]);
    const auto back = Catch([&] { zlib.Seek(0, ZStream::kSeekStart); });
    EXPECT_EQ(back.message, "Service \"backward seek in a stream\" is not implemented.");
    const auto size = Catch([&] { zlib.GetSize(); });
    EXPECT_EQ(size.message, "Service \"stream size detection\" is not implemented.");
    EXPECT_EQ(size.code, 1);
}

TEST(ZZlibStream, DamagedOrShortDataThrows)
{
    const std::string compressed = Deflate(iotest::SampleBytes(20000));
    struct Case
    {
        std::string source;
        int32_t code;
    };
    std::string corrupt = compressed;
    // The two header bytes, taken as one 16-bit number, must be a multiple of 31. Flipping the
    // lowest bit changes the number by 1 and breaks that.
    corrupt[1] = char(corrupt[1] ^ 1);  // the header check fails
    // The message is the same for all four, and only the code tells them apart: 0 when the data
    // ends too early, which includes no data at all, and 256 when the content itself is refused.
    const Case cases[] = {
        {compressed.substr(0, compressed.size() / 2), 0},  // ends before its end marker
        {"this is not zlib data at all", 256},
        {corrupt, 256},
        {"", 0},
    };
    for (const Case& c : cases)
    {
        const auto thrown = Catch([&] { Inflate(c.source, 4096); });
        EXPECT_EQ(thrown.message, "Source compressed stream has invalid content.");
        EXPECT_EQ(thrown.code, c.code);
    }
}

TEST(ZZlibStream, ScrambledDataNeedsAScramblingReader)
{
    const std::string plain = iotest::SampleBytes(30000);
    const std::string scrambled = Deflate(plain, true);
    EXPECT_NE(scrambled, Deflate(plain, false));
    EXPECT_EQ(Inflate(scrambled, 1000, true), plain);
    const auto thrown = Catch([&] { Inflate(scrambled, 1000, false); });
    EXPECT_EQ(thrown.message, "Source compressed stream has invalid content.");
    EXPECT_EQ(thrown.code, 256);

    // Unscrambling the whole output at once from the start key gives plain zlib data.
    std::string unscrambled = scrambled;
    uint8_t key = ZVectorKernels::kScrambleStartKey;
    // The call that scrambles also unscrambles. One pass over everything has to match what the
    // writer produced, however the writer divided its output.
    ZVectorKernels::ScrambleBytes(reinterpret_cast<uint8_t*>(unscrambled.data()), int32_t(unscrambled.size()), key);
    EXPECT_EQ(SystemUncompress(unscrambled, plain.size()), plain);
}

TEST(ZZlibStream, WriterLifecycle)
{
    ZMemoryStream target;
    {
        ZZlibStream zlib;
        zlib.Attach(&target, true, 100);
        zlib.Write("abc", 3);
        // Terminate without Finish is refused, and so is a new Attach, since either would abandon
        // output that is still incomplete.
        const auto thrown = Catch([&] { zlib.Terminate(); });
        EXPECT_EQ(thrown.message, "ZLIB stream has not been terminated.");
        EXPECT_EQ(thrown.code, 256);
        const auto reattach = Catch([&] { zlib.Attach(&target, true, 100); });
        EXPECT_EQ(reattach.message, "ZLIB stream has not been terminated.");
        // Destroyed unfinished: no exception, the output stays incomplete.
    }
    // Measured after the unfinished writer is gone. The same three bytes written with Finish must
    // take more room, which shows that the destructor did not complete the stream.
    const int64_t partial = target.GetSize();
    ZMemoryStream second;
    ZZlibStream zlib;
    zlib.Attach(&second, true, 100);
    zlib.Write("abc", 3);
    zlib.Finish();
    zlib.Terminate();
    EXPECT_GT(second.GetSize(), partial);
    EXPECT_EQ(SystemUncompress(BytesOf(second), 3), "abc");
}

TEST(ZZlibStream, DetachedAndWrongDirectionUse)
{
    ZZlibStream zlib;
    // Attaching no target is accepted. Only moving data fails then, with code 258, while Finish
    // and Terminate do nothing.
    zlib.Attach(nullptr, true, 100);
    char buffer[4];
    const auto write = Catch([&] { zlib.Write("a", 1); });
    EXPECT_EQ(write.code, 258);
    zlib.Finish();  // nothing to finish
    zlib.Terminate();  // nothing to end

    ZMemoryStream target;
    zlib.Attach(&target, true, 100);
    const auto read = Catch([&] { zlib.Read(buffer, 4); });
    EXPECT_EQ(read.message, "Service \"read from stream\" is not implemented.");
    EXPECT_EQ(read.code, 1);
    // Both calls are needed before the next Attach, which would otherwise throw because the writer
    // is still open.
    zlib.Finish();
    zlib.Terminate();

    MemorySource source(Deflate("x"));
    zlib.Attach(&source, false, 100);
    const auto wrongWrite = Catch([&] { zlib.Write("a", 1); });
    EXPECT_EQ(wrongWrite.message, "Service \"write to stream\" is not implemented.");
    EXPECT_EQ(wrongWrite.code, 1);
}

TEST(ZZlibStream, InflatingIsBoundedByALimit)
{
    // 1 MiB of zeros compresses to about 1 KiB: the shape of a decompression bomb.
    const std::string plain(1 << 20, '\0');
    const std::string compressed = Deflate(plain);
    struct Case
    {
        int64_t limit;
        bool throws;
    };
    // The limit is inclusive: exactly 1048576 bytes pass, and a limit one lower throws. A limit of
    // 0 allows no output at all; it does not mean unlimited.
    const Case cases[] = {{int64_t(1) << 20, false}, {(int64_t(1) << 20) - 1, true}, {1000, true}, {0, true}};
    for (const Case& c : cases)
    {
        MemorySource source(compressed);
        ZZlibStream zlib;
        zlib.SetInflateLimit(c.limit);
        zlib.Attach(&source, false, 100);
        // Ten bytes more than the text, so that one Read meets the end of the stream and any
        // surplus output would show in its count.
        std::string out(plain.size() + 10, '\1');
        const auto thrown =
            Catch([&] { EXPECT_EQ(zlib.Read(out.data(), int64_t(out.size())), int64_t(plain.size())); });
        EXPECT_EQ(thrown.thrown, c.throws) << c.limit;
        if (c.throws)
        {
            EXPECT_EQ(thrown.code, 256);
            EXPECT_EQ(thrown.message, "Decompressed data exceeds the limit of " + std::to_string(c.limit) + " bytes.");
        }
    }
    EXPECT_EQ(kMaxInflatedBytes, int64_t(256) * 1024 * 1024);
}

TEST(ZZlibStream, DefaultLimitStopsAHugeExpansion)
{
    // 300 MiB of zeros in about 300 KiB; the reader gives up at 256 MiB.
    MemorySource compressed(testsupport::InflateBomb(300));
    ZZlibStream reader;
    reader.Attach(&compressed, false, 100);
    std::vector<char> buffer(1 << 20);
    const auto thrown = Catch(
        [&]
        {
            // Reads 1 MiB at a time until the limit throws, after 256 full reads at most. Without
            // a limit the loop would end at the first short read, and the check of the code would
            // fail.
            while (reader.Read(buffer.data(), int64_t(buffer.size())) == int64_t(buffer.size()))
            {
            }
        });
    EXPECT_EQ(thrown.code, 256);
    EXPECT_EQ(thrown.message, "Decompressed data exceeds the limit of 268435456 bytes.");
    // One byte past the limit is enough to know that it is exceeded, so the position may not go
    // further than that.
    EXPECT_LE(reader.GetPosition(), kMaxInflatedBytes + 1);
}
