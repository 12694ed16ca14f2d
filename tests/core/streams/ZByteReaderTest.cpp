/*
 * Exercises a buffering byte reader and byte writer on top of a ZMemoryStream. The reader cases
 * load a stream, rewind it and pull bytes or 16-bit units through it, some with buffers so small
 * that refills fall inside the data. The writer cases watch the target's size after each write,
 * which shows when the buffer was emptied, and need a closing Flush before the target holds the
 * whole output.
 */
#include "library/core/streams/ZByteReader.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Rewinds after writing, because a write leaves the position behind the bytes and a reader
// starting there would find nothing.
void Fill(ZMemoryStream& stream, const std::string& bytes)
{
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.Seek(0, ZStream::kSeekStart);
}
}

TEST(ZByteReaderTest, ReadsBytesAcrossRefills)
{
    ZMemoryStream stream;
    Fill(stream, "abcde");
    // With room for 2 bytes, the five bytes cannot arrive in one fill, so the loop has to cross
    // refills.
    ZByteReader reader(stream, 2);
    std::string read;
    uint8_t byte;
    while (reader.ReadByte(byte))
        read += static_cast<char>(byte);
    EXPECT_EQ(read, "abcde");
    EXPECT_FALSE(reader.ReadByte(byte));
    EXPECT_EQ(reader.GetFill(), 0);
}

TEST(ZByteReaderTest, RefillAtTheEndThrowsNoMoreData)
{
    ZMemoryStream stream;
    Fill(stream, "x");
    ZByteReader reader(stream);
    reader.Refill();
    EXPECT_EQ(reader.GetFill(), 1);
    try
    {
        reader.Refill();
        FAIL();
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage().ToUTF8String(), "No more data in source stream.");
        EXPECT_EQ(e.GetCode(), 256);
    }
}

TEST(ZByteReaderTest, UnitsSplitBetweenReadsAreJoined)
{
    ZMemoryStream stream;
    Fill(stream, std::string("\x01\x02\x03\x04\x05\x06\x07", 7));
    // An odd size makes a fill end between two halves: with 3, the first fill holds 01 02 03, and
    // 03 must wait for 04 to form 0x0403.
    for (int64_t size : {2, 3, 4, 5})
    {
        stream.Seek(0, ZStream::kSeekStart);
        ZByteReader reader(stream, size);
        std::vector<int> units;
        char16_t unit;
        while (reader.ReadUnit(unit))
            units.push_back(unit);
        // The lone last byte is dropped.
        EXPECT_EQ(units, (std::vector<int>{0x0201, 0x0403, 0x0605})) << size;
    }
}

TEST(ZByteReaderTest, BufferSizeIsClamped)
{
    ZMemoryStream stream;
    EXPECT_EQ(ZByteReader(stream, 0).GetSize(), 2);
    EXPECT_EQ(ZByteReader(stream, -5).GetSize(), 2);
    EXPECT_EQ(ZByteWriter(stream, 1).GetCapacity(), 2);
}

TEST(ZByteWriterTest, WritesOutBeforeTheBufferFills)
{
    // Before each byte: write out when position > 0 and position >= capacity - 1.
    ZMemoryStream target;
    ZByteWriter writer(target, 4);
    // With capacity 4 the limit is position 3: 'd' first pushes out "abc" (size 3), and 'g' pushes
    // out "def" (size 6).
    const int64_t sizeAfter[] = {0, 0, 0, 3, 3, 3, 6};
    for (int i = 0; i < 7; ++i)
    {
        writer.WriteByte(static_cast<uint8_t>('a' + i));
        EXPECT_EQ(target.GetSize(), sizeAfter[i]) << i;
    }
    writer.Flush();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.GetData()), size_t(target.GetSize())), "abcdefg");
    EXPECT_EQ(writer.GetPosition(), 0);
}

TEST(ZByteWriterTest, UnitsAreWrittenLowByteFirst)
{
    // Before each unit: write out when position > 0 and position >= capacity - 2.
    ZMemoryStream target;
    ZByteWriter writer(target, 5);
    // With capacity 5 the limit is position 3: two units bring the position to 4, so the third
    // first sends those 4 bytes out.
    const int64_t sizeAfter[] = {0, 0, 4};
    const char16_t units[] = {0x0102, 0x0304, 0x0506};
    for (int i = 0; i < 3; ++i)
    {
        writer.WriteUnit(units[i]);
        EXPECT_EQ(target.GetSize(), sizeAfter[i]) << i;
    }
    writer.Flush();
    EXPECT_EQ(std::vector<int>(target.GetData(), target.GetData() + target.GetSize()),
              (std::vector<int>{2, 1, 4, 3, 6, 5}));
}
