// The range stream: a window over another stream's bytes.

#include "library/io/streams/ZRangeStream.h"
#include "library/core/streams/ZMemoryStream.h"
#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

namespace rangestreamtest
{
TEST(ZRangeStreamTest, ReadsStopAtTheWindowAndAdvanceTheInnerStream)
{
    ZMemoryStream inner;
    inner.Write("0123456789", 10);
    inner.Seek(2, ZStream::kSeekStart);
    // The window starts where the inner stream stands, at 2, and so covers "23456".
    ZRangeStream range(&inner, 5);
    char buffer[16] = {};
    EXPECT_EQ(range.Read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "234");
    EXPECT_EQ(range.GetPosition(), 3);
    EXPECT_EQ(inner.GetPosition(), 5);
    // 16 bytes are asked for but only 5 - 3 = 2 are left in the window, though the inner stream
    // has more.
    EXPECT_EQ(range.Read(buffer, 16), 2);
    EXPECT_EQ(std::string(buffer, 2), "56");
    EXPECT_TRUE(range.IsEnd());
    EXPECT_EQ(range.Read(buffer, 16), 0);
    EXPECT_EQ(range.GetSize(), 5);
    // Seeks stay inside the window and move the inner stream alike.
    range.Seek(-4, ZStream::kSeekEnd);
    EXPECT_EQ(range.GetPosition(), 1);
    EXPECT_EQ(inner.GetPosition(), 3);
    // 1 + 100 is clamped to the window's end, 5.
    range.Seek(100, ZStream::kSeekCurrent);
    EXPECT_EQ(range.GetPosition(), 5);
    EXPECT_EQ(testsupport::MessageOf([&] { range.Seek(0, 7); }), "Invalid seek origin.");
}

TEST(ZRangeStreamTest, WritesMayNotPassTheEnd)
{
    ZMemoryStream inner;
    ZRangeStream range(&inner, 4);
    range.Write("abc", 3);
    // One byte of room is left for two. The write is refused whole: "d" still fits afterwards, and
    // the inner stream ends up as "abcd" with no trace of "de".
    EXPECT_EQ(testsupport::MessageOf([&] { range.Write("de", 2); }),
              "The stream cannot be written, because its size is out of range.");
    range.Write("d", 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inner.GetData()), size_t(inner.GetSize())), "abcd");
}
}
