#include "library/dsp/common/ZWrittenReserve.h"

#include "platform/ZThreadInfo.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace
{
constexpr size_t kLarge = size_t(1) << 18;  // 1 MiB of floats
constexpr size_t kSmall = size_t(1) << 14;
}  // namespace

// Instances with the same pieces share them: the reserve holds the largest claim per size, not their sum.
TEST(ZWrittenReserve, HoldsTheLargestClaimPerSizeNotTheSum)
{
    ZWrittenReserve reserve(false);
    {
        ZWrittenReserve::Claim a(reserve), b(reserve);
        a.Set({kLarge, kSmall, kSmall});
        EXPECT_EQ(reserve.GetReadyCount(), 3);
        b.Set({kLarge, kSmall, kSmall});
        EXPECT_EQ(reserve.GetReadyCount(), 3);
        EXPECT_EQ(reserve.GetReadyFloats(), kLarge + 2 * kSmall);
        b.Set({kLarge, kLarge});
        EXPECT_EQ(reserve.GetReadyFloats(), 2 * kLarge + 2 * kSmall);
        // A claim's own refill frees nothing (the next part of the instance may claim the same); a worker's does.
        a.Set({});
        EXPECT_EQ(reserve.GetReadyFloats(), 2 * kLarge + 2 * kSmall);
        reserve.Refill();
        EXPECT_EQ(reserve.GetReadyFloats(), 2 * kLarge);
    }
    // The last claim gone, its pieces wait for the next instance: a close frees nothing, an open finds them.
    EXPECT_EQ(reserve.GetReadyFloats(), 2 * kLarge);
    // The parts of one instance add up.
    {
        int instance = 0;
        ZWrittenReserve::Claim a(reserve), b(reserve), other(reserve);
        a.Set({kLarge}, &instance);
        b.Set({kLarge, kSmall}, &instance);
        other.Set({kLarge, kSmall});
        reserve.Refill();
        EXPECT_EQ(reserve.GetReadyFloats(), 2 * kLarge + kSmall);
    }
    // A refill with no claim left frees them.
    reserve.Refill();
    EXPECT_EQ(reserve.GetReadyCount(), 0);
}

// A take exchanges the caller's memory for a written zero piece without allocating, freeing or waiting; the
// memory given back is freed at the next refill, which makes the piece again.
TEST(ZWrittenReserve, TakeExchangesOnTheAudioThreadAndARefillMakesThePieceAgain)
{
    ZWrittenReserve reserve(false);
    ZWrittenReserve::Claim claim(reserve);
    claim.Set({kSmall, kLarge});
    ZLargePageFloats memory = ZLargePageFloats::Unwritten(kLarge);
    const float* unwritten = memory.data();
    bool taken = false;
    EXPECT_REALTIME_SAFE(taken = reserve.Take(kLarge - 100, memory));
    ASSERT_TRUE(taken);
    EXPECT_NE(memory.data(), unwritten);
    // The smallest piece that fits.
    EXPECT_EQ(memory.size(), kLarge);
    EXPECT_FALSE(memory.IsUnwritten());  // mapped apart, its pages written
    EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(reserve.GetReadyCount(), 1);
    // Nothing left that fits: the memory stays as it is, the miss counted.
    ZLargePageFloats other;
    EXPECT_REALTIME_SAFE(taken = reserve.Take(kLarge, other));
    EXPECT_FALSE(taken);
    EXPECT_TRUE(other.empty());
    EXPECT_EQ(reserve.GetMissCount(), 1);
    reserve.Refill();
    EXPECT_EQ(reserve.GetReadyCount(), 2);
    EXPECT_EQ(reserve.GetReadyFloats(), kSmall + kLarge);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The pieces' pages are written when they are made: a taker's first writes fault none of them.
TEST(ZWrittenReserve, APieceTakenFaultsNoPageAtItsFirstWrites)
{
    ZWrittenReserve reserve(false);
    ZWrittenReserve::Claim claim(reserve);
    claim.Set({kLarge});
    ZLargePageFloats memory;
    ASSERT_TRUE(reserve.Take(kLarge, memory));
    const uint64_t before = platform::CurrentThreadMinorFaults();
    for (size_t i = 0; i < memory.size(); i += 1024)
        memory.data()[i] = 1.0f;
    EXPECT_LE(platform::CurrentThreadMinorFaults() - before, 2u);
    std::fill(memory.begin(), memory.end(), 0.0f);
}
#endif

// The module's unload gives every piece back, ready or given back by a take.
TEST(ZWrittenReserve, ReleaseAllGivesEveryPieceBack)
{
    ZWrittenReserve reserve(false);
    ZWrittenReserve::Claim claim(reserve);
    claim.Set({kSmall, kSmall});
    ZLargePageFloats memory = ZLargePageFloats::Unwritten(kSmall);
    ASSERT_TRUE(reserve.Take(kSmall, memory));
    reserve.ReleaseAll();
    EXPECT_EQ(reserve.GetReadyCount(), 0);
    reserve.Refill();
    EXPECT_EQ(reserve.GetReadyCount(), 2);
}

// Takers on two threads and a refilling thread: every piece goes to one taker only, each whole and zero, and the
// memory the takers gave back is freed by the refills.
TEST(ZWrittenReserveConcurrency, TakersAndARefillerShareThePieces)
{
    ZWrittenReserve reserve(false);
    ZWrittenReserve::Claim claim(reserve);
    claim.Set(std::vector<size_t>(6, kSmall));
    std::atomic<bool> stop{false};
    std::atomic<int32_t> bad{0};
    const auto taker = [&]
    {
        for (int32_t i = 0; i < 2000; ++i)
        {
            ZLargePageFloats memory;
            if (!reserve.Take(kSmall, memory))
                continue;
            if (memory.size() != kSmall || memory.data()[0] != 0.0f || memory.data()[kSmall - 1] != 0.0f)
                bad.fetch_add(1);
            // Written as audio would: the next owner must not see it (the piece is freed, not handed out again).
            memory.data()[0] = 1.0f;
            memory.data()[kSmall - 1] = 1.0f;
            std::fill(memory.begin(), memory.end(), 0.0f);
        }
    };
    std::thread refiller(
        [&]
        {
            while (!stop.load())
                reserve.Refill();
        });
    std::thread a(taker), b(taker);
    a.join();
    b.join();
    stop.store(true);
    refiller.join();
    EXPECT_EQ(bad.load(), 0);
    reserve.Refill();
    EXPECT_EQ(reserve.GetReadyCount(), 6);
}
