/*
 * Checks a byte buffer that either owns its block or only points at outside memory, and a pool
 * that recycles such buffer objects. The range tests send tables of calls through ThrownMessage,
 * so accepted and refused arguments are checked in the same way. The ownership tests follow
 * addresses and contents while memory is attached, copied, resized and moved. Pool objects come
 * from Allocate and go back through Release, also from a thread other than the one that took them.
 */
#include "library/core/containers/ZBuffer.h"

#include "library/core/ZException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Turns the outcome of a call into text that a table can hold. Only ZException is caught, so an
// exception of another type leaves the helper and fails the test.
std::string ThrownMessage(const auto& body)
{
    try
    {
        body();
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetCode(), 0);
        return e.GetMessage().ToUTF8String();
    }
    return "";
}
}

TEST(ZBuffer, GetStringLength)
{
    unsigned char terminated[] = {'a', 'b', 0};
    unsigned char open[] = {'a', 'b', 'c'};
    struct Case
    {
        unsigned char* bytes;
        int64_t offset;
        int64_t length;
        const char* error;
    };
    // Offset 2 is the terminator itself and gives length 0, while offset 3 equals the size and is
    // refused, as no byte lies there.
    const Case cases[] = {
        {terminated, 0, 2, ""},
        {terminated, 1, 1, ""},
        {terminated, 2, 0, ""},
        {terminated, 3, 0, "Invalid buffer GetStringLength call."},
        {terminated, -1, 0, "Invalid buffer GetStringLength call."},
        {open, 0, 0, "Not a terminated string for GetStringLength."},
    };
    for (const Case& c : cases)
    {
        ZBuffer buffer;
        buffer.Attach(c.bytes, 3);
        int64_t length = -1;
        EXPECT_EQ(ThrownMessage([&] { length = buffer.GetStringLength(c.offset); }), c.error) << c.offset;
        // A refused call throws before the assignment, so length still holds -1 and is compared
        // only where no error is expected.
        if (*c.error == 0)
        {
            EXPECT_EQ(length, c.length);
        }
    }
}

TEST(ZBuffer, CheckRange)
{
    ZBuffer buffer(10);
    struct Case
    {
        int64_t offset;
        int64_t length;
        bool inside;
    };
    // An empty range may start right at the end (10, 0) but not past it (11, 0). In the last case
    // 1 + INT64_MAX would overflow, so the limit cannot be tested by adding offset and length as
    // int64_t.
    const Case cases[] = {
        {0, 10, true},  {10, 0, true},  {3, 7, true},   {0, 11, false},
        {-1, 1, false}, {5, -1, false}, {11, 0, false}, {1, INT64_MAX, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThrownMessage([&] { buffer.CheckRange(c.offset, c.length); }),
                  c.inside ? "" : "Data range not available.")
            << c.offset << " " << c.length;
}

TEST(ZBuffer, CopyOfAttachedMemoryIsOwned)
{
    char outside[] = "state";
    ZBuffer attached;
    attached.Attach(outside, 5);
    ZBuffer copy(attached);
    EXPECT_FALSE(copy.IsAttached());
    EXPECT_NE(static_cast<void*>(copy.GetData()), static_cast<void*>(outside));
    EXPECT_EQ(std::memcmp(copy.GetData(), "state", 5), 0);
    ZBuffer assigned;
    assigned = attached;
    EXPECT_FALSE(assigned.IsAttached());
    EXPECT_EQ(assigned.GetSize(), 5);
}

TEST(ZBuffer, ClearAndAttachNeverFreeOutsideMemory)
{
    char outside[4] = {1, 2, 3, 4};
    ZBuffer buffer(8);
    buffer.Attach(outside, 4);  // the owned block is freed
    EXPECT_TRUE(buffer.IsAttached());
    buffer.Attach(outside + 1, 2);  // the attached one is only forgotten
    EXPECT_EQ(buffer.GetData()[0], 2);
    buffer.Clear();
    EXPECT_FALSE(buffer.IsAttached());
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetSize(), 0);
    buffer.Attach(outside, 4);
    // Destroying the buffer leaves the outside memory alone (the sanitizer would object otherwise).
}

TEST(ZBuffer, ResizeKeepsLeadingBytes)
{
    ZBuffer buffer(4);
    std::memcpy(buffer.GetData(), "abcd", 4);
    buffer.Resize(100);
    EXPECT_EQ(std::memcmp(buffer.GetData(), "abcd", 4), 0);
    buffer.Resize(2);
    EXPECT_EQ(buffer.GetSize(), 2);
    EXPECT_EQ(buffer.GetData()[1], 'b');
    buffer.Resize(0);
    EXPECT_EQ(buffer.GetData(), nullptr);
}

TEST(ZBuffer, ResizingAttachedMemoryMakesAnOwnedCopy)
{
    char outside[] = {'x', 'y', 'z'};
    ZBuffer buffer;
    buffer.Attach(outside, 3);
    buffer.Resize(5);
    EXPECT_FALSE(buffer.IsAttached());
    EXPECT_EQ(std::memcmp(buffer.GetData(), "xyz", 3), 0);
    // The outside byte must stay 'x' after this write, which shows that the two blocks are
    // separate.
    buffer.GetData()[0] = 'q';
    EXPECT_EQ(outside[0], 'x');
}

TEST(ZBuffer, MoveHandsTheBlockOver)
{
    ZBuffer source(16);
    const uint8_t* block = source.GetData();
    ZBuffer target(std::move(source));
    EXPECT_EQ(target.GetData(), block);
    EXPECT_EQ(target.GetSize(), 16);
    EXPECT_EQ(source.GetData(), nullptr);
    EXPECT_EQ(source.GetSize(), 0);
}

TEST(ZBufferPool, ReusesTheLastReleasedObject)
{
    ZBuffer* a = ZBufferPool::Allocate();
    ZBuffer* b = ZBufferPool::Allocate();
    EXPECT_NE(a, b);
    EXPECT_EQ(b->GetSize(), 0);
    EXPECT_FALSE(b->IsAttached());
    b->Resize(64);  // released with its block: the sanitizer checks it is freed
    // b goes back last and so comes out first; its 64 bytes are gone by then although the object
    // is the same.
    ZBufferPool::Release(a);
    ZBufferPool::Release(b);
    ZBuffer* again = ZBufferPool::Allocate();
    EXPECT_EQ(again, b);
    EXPECT_EQ(again->GetData(), nullptr);
    ZBufferPool::Release(again);
}

TEST(ZBufferPool, TwoThreadsNeverShareAnObject)
{
    constexpr int kObjects = 500;  // spans several pages
    std::vector<ZBuffer*> held[2];
    std::atomic<int> ready{0};
    auto take = [&](int t)
    {
        for (int i = 0; i < kObjects; ++i)
        {
            ZBuffer* buffer = ZBufferPool::Allocate();
            // The size marks the owner: 1 for the first thread, 2 for the second. An object handed
            // to both would end with one size and fail the check of the other list.
            buffer->Resize(t + 1);
            held[t].push_back(buffer);
        }
        // Each thread waits here for the other, so neither ends while the other is still
        // allocating.
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
    };
    std::thread a(take, 0);
    std::thread b(take, 1);
    a.join();
    b.join();
    std::set<ZBuffer*> distinct;
    for (int t = 0; t < 2; ++t)
        for (ZBuffer* buffer : held[t])
        {
            EXPECT_EQ(buffer->GetSize(), t + 1);
            distinct.insert(buffer);
        }
    EXPECT_EQ(distinct.size(), size_t(2 * kObjects));
    for (auto& list : held)
        for (ZBuffer* buffer : list)
            ZBufferPool::Release(buffer);
}
