// The delay ring's storage moved into a caller's memory: the same samples and positions there, the rest zeroed,
// and taken back into the ring's own storage whenever the length or the overhang outgrows it. A new length within
// the storage stretches the history in place, without allocating. A ring sized for such a move takes no storage
// of its own first.
#include "library/modules/reverb/algorithm/ZDelayRing.h"
#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include "library/dsp/common/ZStretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// Two rings with the same history: written 7 samples into a length of 5.
void FillDelayRingTwins(ZDelayRing& a, ZDelayRing& b)
{
    for (ZDelayRing* r : {&a, &b})
    {
        r->SetLength(5);
        std::vector<float> out(7);
        r->Process(dsptest::Ramp(7, 1.0f).data(), out.data(), 7);
    }
}

TEST(ZDelayRingTest, MovedSamplesRunOnAsInTheRingsOwnStorage)
{
    ZDelayRing moved, own;
    FillDelayRingTwins(moved, own);
    std::vector<float> memory(12, -1.0f);
    moved.MoveTo(memory.data(), 12);
    ASSERT_TRUE(moved.IsExternal());
    EXPECT_EQ(moved.GetSamples(), memory.data());
    EXPECT_EQ(moved.GetOverhang(), 7);
    EXPECT_EQ(std::vector<float>(memory.begin(), memory.begin() + 5),
              std::vector<float>(own.GetSamples(), own.GetSamples() + 5));
    EXPECT_EQ(std::vector<float>(memory.begin() + 5, memory.end()), std::vector<float>(7, 0.0f));
    EXPECT_EQ(moved.GetReadPosition(), own.GetReadPosition());
    EXPECT_EQ(moved.GetWritePosition(), own.GetWritePosition());
    std::vector<float> a(9), b(9);
    moved.Process(dsptest::Ramp(9, 20.0f).data(), a.data(), 9);
    own.Process(dsptest::Ramp(9, 20.0f).data(), b.data(), 9);
    EXPECT_EQ(a, b);
    // An overhang the memory holds stays there; a longer one takes the samples back.
    moved.Reserve(12);
    EXPECT_TRUE(moved.IsExternal());
    moved.Reserve(13);
    EXPECT_FALSE(moved.IsExternal());
    EXPECT_GE(moved.GetOverhang(), 8);
    memory.assign(memory.size(), 99.0f);
    moved.Process(dsptest::Ramp(4, 40.0f).data(), a.data(), 4);
    own.Process(dsptest::Ramp(4, 40.0f).data(), b.data(), 4);
    EXPECT_EQ(a, b);
}

TEST(ZDelayRingTest, NewLengthAndFreeLeaveTheCallersMemory)
{
    ZDelayRing moved, own;
    FillDelayRingTwins(moved, own);
    std::vector<float> memory(5);
    moved.MoveTo(memory.data(), 5);
    ASSERT_TRUE(moved.IsExternal());
    // Stretched over the new length from the moved samples, as from its own.
    EXPECT_TRUE(moved.SetLength(9));
    own.SetLength(9);
    EXPECT_FALSE(moved.IsExternal());
    EXPECT_EQ(std::vector<float>(moved.GetSamples(), moved.GetSamples() + 9),
              std::vector<float>(own.GetSamples(), own.GetSamples() + 9));
    // Too little memory, or no samples: nothing moves.
    std::vector<float> small(8);
    moved.MoveTo(small.data(), 8);
    EXPECT_FALSE(moved.IsExternal());
    ZDelayRing empty;
    empty.MoveTo(small.data(), 8);
    EXPECT_FALSE(empty.IsExternal());
    moved.MoveTo(memory.data(), 0);
    EXPECT_FALSE(moved.IsExternal());
    std::vector<float> room(16);
    moved.MoveTo(room.data(), 16);
    ASSERT_TRUE(moved.IsExternal());
    moved.Free();
    EXPECT_FALSE(moved.IsExternal());
    EXPECT_EQ(moved.GetLength(), 0);
    EXPECT_EQ(moved.GetCapacity(), 0);
}

TEST(ZDelayRingTest, LengthsWithinTheReservedStorageChangeInPlace)
{
    // The same history in a ring with room for 40 (its own storage, then a caller's) and in one without.
    for (const bool external : {false, true})
    {
        SCOPED_TRACE(external ? "caller's memory" : "own storage");
        ZDelayRing roomy, plain;
        FillDelayRingTwins(roomy, plain);
        roomy.Reserve(40);
        std::vector<float> memory(48);
        if (external)
            roomy.MoveTo(memory.data(), 48);
        const float* storage = roomy.GetSamples();
        const int32_t capacity = roomy.GetCapacity();
        for (const int32_t n : {31, 40, 3, 17, 1, 9})
        {
            SCOPED_TRACE(n);
            bool changed = false;
            EXPECT_REALTIME_SAFE(changed = roomy.SetLength(n));
            EXPECT_TRUE(changed);
            plain.SetLength(n);
            EXPECT_EQ(roomy.GetSamples(), storage);
            EXPECT_EQ(roomy.GetCapacity(), capacity);
            EXPECT_EQ(std::vector<float>(roomy.GetSamples(), roomy.GetSamples() + n),
                      std::vector<float>(plain.GetSamples(), plain.GetSamples() + n));
            // Positions part, then the rings run on alike.
            std::vector<float> a(n + 3), b(n + 3);
            roomy.Process(dsptest::Ramp(n + 3, float(n)).data(), a.data(), n + 3);
            plain.Process(dsptest::Ramp(n + 3, float(n)).data(), b.data(), n + 3);
            EXPECT_EQ(a, b);
        }
        // Past the storage the ring takes its own again, samples kept.
        EXPECT_TRUE(roomy.SetLength(capacity + 5));
        plain.SetLength(capacity + 5);
        EXPECT_FALSE(roomy.IsExternal());
        EXPECT_EQ(std::vector<float>(roomy.GetSamples(), roomy.GetSamples() + capacity + 5),
                  std::vector<float>(plain.GetSamples(), plain.GetSamples() + capacity + 5));
    }
}
// A new length takes the history oldest sample first: the ring's samples turned to start at the write position,
// then stretched (the cubic stretch; past its longest run, the linear one). Write positions near either end and in the
// middle of long rings (sides longer than the rotation keeps aside), growths and shrinks.
TEST(ZDelayRingTest, NewLengthTakesTheHistoryOldestFirst)
{
    struct Case
    {
        int32_t length, written, newLength;
    };
    const Case cases[] = {{5, 7, 9},          {40, 1, 39},        {40, 39, 41},       {700, 300, 703},
                          {3000, 100, 2990},  {3000, 2900, 3010}, {3000, 1500, 3001}, {2600, 1030, 2599},
                          {2600, 1570, 2601}, {2049, 1024, 2050}, {2049, 1025, 2048}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.length << " written " << c.written << " -> " << c.newLength);
        ZDelayRing ring;
        ring.Reserve(std::max(c.length, c.newLength));
        ring.SetLength(c.length);
        std::vector<float> out(size_t(c.written));
        ring.Process(dsptest::Ramp(c.written, 1.0f).data(), out.data(), c.written);
        std::vector<float> expected(ring.GetSamples(), ring.GetSamples() + c.length);
        std::rotate(expected.begin(), expected.begin() + ring.GetWritePosition(), expected.end());
        expected.resize(size_t(std::max(c.length, c.newLength)), 0.0f);
        StretchSamplesCubic(expected.data(), c.length, c.newLength);
        expected.resize(size_t(c.newLength));
        EXPECT_REALTIME_SAFE(ring.SetLength(c.newLength));
        EXPECT_EQ(std::vector<float>(ring.GetSamples(), ring.GetSamples() + c.newLength), expected);
        EXPECT_EQ(ring.GetWritePosition(), 0);
    }
}
// A deferred ring sized and then moved runs as a ring that had storage of its own: the same silence, the same
// positions, whether the memory it moves into was zero already (only its pages touched) or held anything. A
// deferred ring that is not moved takes the storage it counted; one with storage defers nothing.
TEST(ZDelayRingTest, DeferredStorageMovesInAsSilence)
{
    for (const bool zero : {true, false})
    {
        SCOPED_TRACE(zero ? "zero memory" : "memory holding samples");
        ZDelayRing deferred, own;
        deferred.DeferStorage();
        EXPECT_TRUE(deferred.IsDeferred());
        for (ZDelayRing* r : {&deferred, &own})
        {
            r->Reserve(3000);
            r->SetLength(2100);
            r->SetLength(1700);
        }
        EXPECT_EQ(deferred.GetSamples(), nullptr);
        EXPECT_EQ(deferred.GetCapacity(), 3000);
        EXPECT_EQ(deferred.GetLength(), 1700);
        std::vector<float> memory(3008, zero ? 0.0f : 5.0f);
        EXPECT_REALTIME_SAFE(deferred.MoveTo(memory.data(), 3008, zero));
        EXPECT_FALSE(deferred.IsDeferred());
        ASSERT_TRUE(deferred.IsExternal());
        EXPECT_EQ(memory, std::vector<float>(3008, 0.0f));
        EXPECT_EQ(deferred.GetOverhang(), 3008 - 1700);
        std::vector<float> a(2500), b(2500);
        deferred.Process(dsptest::Ramp(2500, 1.0f).data(), a.data(), 2500);
        own.Process(dsptest::Ramp(2500, 1.0f).data(), b.data(), 2500);
        EXPECT_EQ(a, b);
        EXPECT_EQ(deferred.GetWritePosition(), own.GetWritePosition());
    }
    ZDelayRing unmoved;
    unmoved.DeferStorage();
    unmoved.Reserve(64);
    unmoved.MoveTo(nullptr, 0);
    EXPECT_FALSE(unmoved.IsDeferred());
    ASSERT_NE(unmoved.GetSamples(), nullptr);
    EXPECT_EQ(unmoved.GetCapacity(), 64);
    unmoved.SetLength(64);
    EXPECT_EQ(std::vector<float>(unmoved.GetSamples(), unmoved.GetSamples() + 64), std::vector<float>(64, 0.0f));
    ZDelayRing held;
    held.SetLength(5);
    held.DeferStorage();
    EXPECT_FALSE(held.IsDeferred());
    held.Reserve(100);
    EXPECT_NE(held.GetSamples(), nullptr);
}
}  // namespace
