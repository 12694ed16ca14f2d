/*
 * Checks ZSizeStream, which limits reads and writes on a target stream to a given number of bytes
 * counted from where the target stands at Init. The tests pass Init the target, the limit, whether
 * the window may seek and whether it owns the target. Reads and seeks move the target along with
 * the window, so several tests check both positions. CountedStream reports its destruction through
 * a counter, which shows who deletes the target.
 */
#include "library/io/streams/ZSizeStream.h"

#include "library/core/streams/ZMemoryStream.h"
#include "tests/io/ZIoTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using iotest::Catch;

namespace
{
// Rewinds after writing, because a window starts at the target's current position and would
// otherwise begin behind the last byte.
void Fill(ZMemoryStream& stream, const std::string& bytes)
{
    stream.Write(bytes.data(), int64_t(bytes.size()));
    stream.Seek(0, 0);
}

// Counts its own destruction, for the ownership rules.
class CountedStream : public ZMemoryStream
{
public:
    // The counter is held by reference and must outlive the stream.
    explicit CountedStream(int& destroyed) : destroyed_(destroyed) {}
    ~CountedStream() override { ++destroyed_; }

private:
    int& destroyed_;
};
}

TEST(ZSizeStream, ReadsStopAtTheLimit)
{
    ZMemoryStream target;
    Fill(target, "0123456789");
    ZSizeStream window;
    window.Init(&target, 5, false, false);
    char buffer[16] = {};
    EXPECT_EQ(window.Read(buffer, 8), 5);
    EXPECT_EQ(std::string(buffer, 5), "01234");
    EXPECT_EQ(window.Read(buffer, 8), 0);
    EXPECT_TRUE(window.IsEnd());
    EXPECT_EQ(window.GetSize(), 5);
    EXPECT_EQ(window.GetPosition(), 5);
    EXPECT_EQ(target.GetPosition(), 5);
    EXPECT_EQ(window.GetSubStream(), &target);
    EXPECT_TRUE(window.IsValid());
}

TEST(ZSizeStream, WritesBeyondTheLimitWriteWhatFitsThenThrow)
{
    ZMemoryStream target;
    ZSizeStream window;
    window.Init(&target, 5, false, false);
    // Five of the eight bytes reach the target before the exception, so a caller that catches it
    // finds the target changed and the window at its end.
    const auto thrown = Catch([&] { window.Write("abcdefgh", 8); });
    EXPECT_EQ(thrown.message, "The stream cannot be written, because its size is out of range.");
    EXPECT_EQ(thrown.code, 256);
    EXPECT_EQ(target.GetSize(), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.GetData()), 5), "abcde");
    EXPECT_EQ(window.GetPosition(), 5);
}

TEST(ZSizeStream, SeekingAWindowThatIsNotSeekable)
{
    ZMemoryStream target;
    Fill(target, "0123456789");
    ZSizeStream window;
    window.Init(&target, 8, false, false);
    char buffer[3];
    window.Read(buffer, 3);
    window.Seek(3, 0);
    window.Seek(3, 2);  // the offset is compared, whatever the origin
    EXPECT_EQ(window.GetPosition(), 3);
    // Moving by 0 from the current position would change nothing, yet it throws: the offset 0 is
    // compared with the position 3.
    const auto thrown = Catch([&] { window.Seek(0, 1); });
    EXPECT_EQ(thrown.message, "Seeking operation is forbidden for the size-stream.");
    EXPECT_EQ(thrown.code, 256);
}

TEST(ZSizeStream, SeekableWindowPositionsItsTarget)
{
    struct Case
    {
        int64_t offset;
        int32_t origin;
        int64_t position;
    };
    // Each seek starts from position 2 in a window of 10 bytes. From the end, -2 gives 10 - 2 = 8;
    // from the current position, 3 gives 5, while 50 and INT64_MIN are clamped to 10 and 0.
    const Case cases[] = {{4, 0, 4}, {-1, 0, 0}, {-2, 2, 8}, {3, 1, 5}, {50, 1, 10}, {INT64_MIN, 1, 0}};
    for (const Case& c : cases)
    {
        ZMemoryStream target;
        Fill(target, std::string(200, 'x'));
        // The window begins at 100 in the target, so window position 8 has to be target position
        // 108.
        target.Seek(100, 0);
        ZSizeStream window;
        window.Init(&target, 10, true, false);
        window.Seek(2, 0);
        window.Seek(c.offset, c.origin);
        EXPECT_EQ(window.GetPosition(), c.position) << c.offset << " " << c.origin;
        EXPECT_EQ(target.GetPosition(), 100 + c.position);
    }
    ZMemoryStream target;
    ZSizeStream window;
    window.Init(&target, 10, true, false);
    const auto thrown = Catch([&] { window.Seek(0, 3); });
    EXPECT_EQ(thrown.message, "Invalid seek origin.");
    EXPECT_EQ(thrown.code, 2);
}

TEST(ZSizeStream, OwnedTargetIsDeletedOnlyWhenOwned)
{
    for (const bool owns : {false, true})
    {
        int destroyed = 0;
        auto* target = new CountedStream(destroyed);
        {
            // The inner block ends the window's life before the counter is checked.
            ZSizeStream window;
            window.Init(target, 4, false, owns);
        }
        EXPECT_EQ(destroyed, owns ? 1 : 0);
        if (!owns)
            delete target;
    }
    int destroyed = 0;
    ZSizeStream window;
    window.Init(new CountedStream(destroyed), 4, false, true);
    // An owned target is deleted by this call, not only by the window's destructor.
    window.ReleaseTarget();
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(window.IsValid());
    EXPECT_EQ(window.GetSubStream(), nullptr);
}

TEST(ZSizeStream, WithoutTargetThrowsInsteadOfCrashing)
{
    // Init is never called, so there is no target to read from.
    ZSizeStream window;
    char buffer[4];
    const auto thrown = Catch([&] { window.Read(buffer, 4); });
    EXPECT_EQ(thrown.code, 258);
    EXPECT_FALSE(window.IsValid());
}

TEST(ZSizeStream, LinesAreReadThroughTheDefaultsWithinTheWindow)
{
    ZMemoryStream target;
    Fill(target, "ab\ncd\nef\n");
    ZSizeStream window;
    window.Init(&target, 5, false, false);
    // The window holds "ab\ncd", so the second line ends at the limit without a line break and
    // "ef" is never seen. Each line comes back with a break in front of it.
    EXPECT_EQ(iotest::ToStd(ZStream::ReadLines(window, 10)), "\nab\ncd");
}
