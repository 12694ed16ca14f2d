/*
 * Pins down how the in-memory stream grows, seeks, reads lines and works on memory it does not
 * own. A write leaves the position behind the written bytes, so cases that read their own data
 * back seek to 0 first. Attaching replaces the stream's block with outside memory at position 0,
 * and the stream stays attached until a write exceeds the capacity, or until Clear or TakeBuffer
 * empties it. The argument cases run through Catch, which hands back the message and code of an
 * exception for comparison.
 */
#include "library/core/streams/ZMemoryStream.h"

#include "library/core/containers/ZBuffer.h"
#include "tests/io/ZIoTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using iotest::Catch;

namespace
{
// The size is passed in because the stream's bytes carry no terminator and may contain zeros.
std::string Contents(const ZMemoryStream& stream, int64_t size)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(size));
}
}

TEST(ZMemoryStream, NewStreamIsEmpty)
{
    ZMemoryStream stream;
    EXPECT_EQ(stream.GetData(), nullptr);
    EXPECT_EQ(stream.GetCapacity(), 0);
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_FALSE(stream.IsAttached());
    EXPECT_TRUE(stream.IsEnd());
    EXPECT_TRUE(stream.IsValid());
    stream.Flush();
}

TEST(ZMemoryStream, CapacityGrowsByPowersOfTwo)
{
    struct Step
    {
        int64_t count;
        int64_t capacity;
    };
    // The capacity is the smallest power of two that holds the total: totals 1, 3, 6, 8, 9 and 109
    // give 1, 4, 8, 8, 16 and 128. The fourth write fills the block exactly and causes no growth.
    const Step steps[] = {{1, 1}, {2, 4}, {3, 8}, {2, 8}, {1, 16}, {100, 128}};
    ZMemoryStream stream;
    int64_t size = 0;
    for (const Step& step : steps)
    {
        stream.Write(std::string(size_t(step.count), 'x').data(), step.count);
        size += step.count;
        EXPECT_EQ(stream.GetCapacity(), step.capacity) << size;
        EXPECT_EQ(stream.GetSize(), size);
        EXPECT_EQ(stream.GetPosition(), size);
    }
}

TEST(ZMemoryStream, WritingInTheMiddleOverwritesAndPastTheEndExtends)
{
    ZMemoryStream stream;
    stream.Write("abcdef", 6);
    stream.Seek(2, ZStream::kSeekStart);
    stream.Write("XY", 2);
    EXPECT_EQ(Contents(stream, stream.GetSize()), "abXYef");
    // From position 5 the three bytes replace 'f' and add two more, so the size goes from 6 to 8.
    stream.Seek(5, ZStream::kSeekStart);
    stream.Write("123", 3);
    EXPECT_EQ(Contents(stream, stream.GetSize()), "abXYe123");
    EXPECT_EQ(stream.GetPosition(), 8);
}

TEST(ZMemoryStream, ReadDeliversWhatIsLeft)
{
    ZMemoryStream stream;
    stream.Write("0123456789", 10);
    stream.Seek(0, ZStream::kSeekStart);
    char buffer[16] = {};
    EXPECT_EQ(stream.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // A request for more than is left is no error: 16 are asked for, 6 come back, and after that
    // 0.
    EXPECT_EQ(stream.Read(buffer, 16), 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_TRUE(stream.IsEnd());
    EXPECT_EQ(stream.Read(buffer, 16), 0);
    EXPECT_EQ(stream.Read(buffer, 0), 0);
}

TEST(ZMemoryStream, SeekIsClampedToTheData)
{
    struct Case
    {
        int64_t offset;
        int32_t origin;
        int64_t position;
    };
    // Each case starts at position 4 of 10 bytes. Origin 0 counts from the start, 1 from the
    // current position and 2 from the end, so {2, 1} and {-4, 2} both give 6. The extreme offsets
    // matter because 4 + INT64_MAX does not fit in 64 bits; the result still has to be 10, not a
    // wrapped negative number.
    const Case cases[] = {
        {-5, 0, 0},   {5, 2, 10},         {-4, 2, 6},        {3, 0, 3},          {2, 1, 6},
        {-100, 1, 0}, {INT64_MAX, 1, 10}, {INT64_MIN, 2, 0}, {INT64_MAX, 0, 10},
    };
    for (const Case& c : cases)
    {
        ZMemoryStream stream;
        stream.Write("0123456789", 10);
        stream.Seek(4, 0);
        stream.Seek(c.offset, c.origin);
        EXPECT_EQ(stream.GetPosition(), c.position) << c.offset << " " << c.origin;
    }
}

TEST(ZMemoryStream, ArgumentErrors)
{
    struct Case
    {
        std::function<void(ZMemoryStream&)> call;
        const char* message;
        int32_t code;
    };
    const Case cases[] = {
        {[](ZMemoryStream& s) { s.Write("a", -1); }, "Trying to write a block of negative size.", 0},
        {[](ZMemoryStream& s)
         {
             char c;
             s.Read(&c, -1);
         },
         "Trying to read a block of negative size.", 0},
        {[](ZMemoryStream& s)
         {
             char c;
             s.ReadLine(&c, -1);
         },
         "Trying to read a string of negative size.", 0},
        {[](ZMemoryStream& s) { s.Seek(0, 3); }, "Invalid seek origin.", 2},
        {[](ZMemoryStream& s) { s.Truncate(); }, "Service \"truncate stream\" is not implemented.", 1},
        {[](ZMemoryStream& s) { s.GetSubStream(); }, "Service \"return substream\" is not implemented.", 1},
    };
    for (const Case& c : cases)
    {
        ZMemoryStream stream;
        stream.Write("abc", 3);
        // Position 1 differs from both the start and the end, so a failing call that moved the
        // stream either way would show up below.
        stream.Seek(1, 0);
        const auto thrown = Catch([&] { c.call(stream); });
        EXPECT_EQ(thrown.message, c.message);
        EXPECT_EQ(thrown.code, c.code);
        // A rejected call must leave the size and the position as they were.
        EXPECT_EQ(stream.GetSize(), 3);
        EXPECT_EQ(stream.GetPosition(), 1);
    }
}

TEST(ZMemoryStream, ReadLine)
{
    struct Case
    {
        std::string bytes;
        int64_t size;
        std::vector<std::pair<int32_t, std::string>> lines;
    };
    // Result 0 means a line was completed, 1 that the buffer filled up first, 2 that no data was
    // left. The size includes the terminator, so size 3 cuts "abcdef" into pairs; after "ef" the
    // line break is still unread and yields one empty line with result 0. A zero byte is ordinary
    // content here, and a last line without a line break still gives 0.
    const Case cases[] = {
        {"ab\r\ncd", 256, {{0, "ab"}, {0, "cd"}, {2, ""}}},
        {"abcdef\n", 3, {{1, "ab"}, {1, "cd"}, {1, "ef"}, {0, ""}, {2, ""}}},
        {std::string("a\0b\n", 4), 256, {{0, std::string("a\0b", 3)}, {2, ""}}},
        {"\r\r", 256, {{0, ""}, {2, ""}}},
        {"", 256, {{2, ""}}},
    };
    for (const Case& c : cases)
    {
        ZMemoryStream stream;
        stream.Write(c.bytes.data(), int64_t(c.bytes.size()));
        stream.Seek(0, 0);
        for (const auto& [result, text] : c.lines)
        {
            char buffer[256];
            // The '#' filling makes a missing terminator visible: the comparison below takes one
            // byte more than the text and expects it to be zero.
            std::memset(buffer, '#', sizeof(buffer));
            EXPECT_EQ(stream.ReadLine(buffer, c.size), result) << c.bytes;
            EXPECT_EQ(std::string(buffer, text.size() + 1), text + std::string(1, '\0')) << c.bytes;
        }
    }
    ZMemoryStream stream;
    stream.Write("ab\ncd", 5);
    stream.Seek(0, 0);
    stream.ReadLine(nullptr, 0);  // size 0 touches nothing
    char buffer[8];
    stream.ReadLine(buffer, 8);
    // The first real line ends at 3, behind its line break, which also shows that the call with
    // size 0 consumed nothing.
    EXPECT_EQ(stream.GetPosition(), 3);
    stream.ReadLine(buffer, 8);
    EXPECT_EQ(stream.GetPosition(), 5);
}

TEST(ZMemoryStream, AttachedMemoryIsReadInPlaceAndNeverFreed)
{
    char outside[] = "hello";
    ZMemoryStream stream;
    // The stream gets a block of its own first, so attaching has to replace existing content, size
    // and position.
    stream.Write("owned", 5);
    stream.AttachMemory(outside, 5);
    EXPECT_TRUE(stream.IsAttached());
    EXPECT_EQ(stream.GetData(), reinterpret_cast<uint8_t*>(outside));
    EXPECT_EQ(stream.GetSize(), 5);
    EXPECT_EQ(stream.GetPosition(), 0);
    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, 8), 5);
    // Read adds no terminator; the string ends correctly because the buffer was zero-filled.
    EXPECT_EQ(std::string(buffer), "hello");

    // Within the capacity a write lands in the attached block.
    stream.Seek(0, 0);
    stream.Write("J", 1);
    EXPECT_EQ(outside[0], 'J');
    // Beyond it the stream continues in its own copy and leaves the outside memory alone.
    stream.Seek(0, 2);
    // Position and capacity are both 5 here, so two more bytes cannot fit into the attached block.
    stream.Write("!!", 2);
    EXPECT_FALSE(stream.IsAttached());
    EXPECT_NE(stream.GetData(), reinterpret_cast<uint8_t*>(outside));
    EXPECT_EQ(Contents(stream, 7), "Jello!!");
    EXPECT_EQ(std::string(outside), "Jello");

    stream.AttachMemory(outside, 5);
    // Clear drops the attachment and leaves the outside bytes unchanged.
    stream.Clear();
    EXPECT_EQ(stream.GetData(), nullptr);
    EXPECT_FALSE(stream.IsAttached());
    EXPECT_EQ(std::string(outside), "Jello");
}

TEST(ZMemoryStream, AttachBufferReadsTheBufferInPlace)
{
    // Declared before the stream and so destroyed after it, which keeps the attached bytes alive
    // for as long as the stream exists.
    ZBuffer chunk(6);
    std::memcpy(chunk.GetData(), "state!", 6);
    const ZBuffer empty;
    ZMemoryStream stream;
    stream.Write("owned", 5);
    stream.AttachBuffer(chunk);
    EXPECT_TRUE(stream.IsAttached());
    EXPECT_EQ(stream.GetData(), chunk.GetData());
    EXPECT_EQ(stream.GetSize(), 6);
    EXPECT_EQ(stream.GetPosition(), 0);
    char bytes[8] = {};
    EXPECT_EQ(stream.Read(bytes, 8), 6);
    EXPECT_EQ(std::string(bytes), "state!");

    // An empty buffer still counts as attached, although there is nothing to read.
    stream.AttachBuffer(empty);
    EXPECT_TRUE(stream.IsAttached());
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_TRUE(stream.IsEnd());
    stream.Clear();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.GetData()), 6), "state!");
}

TEST(ZMemoryStream, TakeBufferHandsTheBytesOver)
{
    ZMemoryStream owned;
    owned.Write("abcdefghi", 9);  // capacity 16
    ZBuffer buffer;
    owned.TakeBuffer(buffer);
    // The buffer reports the 9 bytes of data, not the block's capacity of 16.
    EXPECT_EQ(buffer.GetSize(), 9);
    EXPECT_FALSE(buffer.IsAttached());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), 9), "abcdefghi");
    EXPECT_EQ(owned.GetData(), nullptr);
    EXPECT_EQ(owned.GetSize(), 0);
    EXPECT_EQ(owned.GetCapacity(), 0);

    char outside[] = "xyz";
    ZMemoryStream attached;
    attached.AttachMemory(outside, 3);
    ZBuffer view;
    attached.TakeBuffer(view);
    // An attached stream passes on the attachment instead of a copy: the view has the same
    // address, so the outside memory must outlive the view as well.
    EXPECT_TRUE(view.IsAttached());
    EXPECT_EQ(view.GetData(), reinterpret_cast<uint8_t*>(outside));
    EXPECT_EQ(view.GetSize(), 3);
    EXPECT_FALSE(attached.IsAttached());
    EXPECT_EQ(attached.GetData(), nullptr);
}

TEST(ZMemoryStream, DefaultsOnTopOfTheMemoryStream)
{
    ZMemoryStream stream;
    stream.WriteLine(ZString("one"));
    stream.WriteZeros(3);
    stream.WriteText(ZString(u"\u20ac"));
    // The length 11 is given because of the embedded zeros: 3 letters, 2 for the line end, 3 zeros
    // and 3 UTF-8 bytes for the euro sign.
    EXPECT_EQ(Contents(stream, stream.GetSize()), std::string("one\r\n\0\0\0\xe2\x82\xac", 11));
    // The position is at the end after the writes, so the full dump depends on the true argument,
    // which makes the reading start at the beginning.
    EXPECT_EQ(iotest::ToStd(ZStream::ReadAllAsHex(stream, true)), "6F6E650D0A000000E282AC");
}
