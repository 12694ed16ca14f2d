#include "platform/ZClock.h"
#include "platform/ZProcessor.h"
#include "platform/ZThreadInfo.h"

#include <gtest/gtest.h>

#include <cmath>

#include <thread>

TEST(Platform, FlushToZeroMakesDenormalsZero)
{
    platform::SetFlushToZero();
    EXPECT_TRUE(platform::IsFlushToZeroSet());
    volatile float tiny = 1e-38f;
    volatile float result = tiny * 1e-3f;  // would be a denormal without flush-to-zero
    EXPECT_EQ(result, 0.0f);
}

TEST(Platform, ThreadIdsDifferBetweenThreads)
{
    const uint32_t mine = platform::CurrentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(mine, platform::CurrentThreadId());
    uint32_t other = 0;
    std::thread([&] { other = platform::CurrentThreadId(); }).join();
    EXPECT_NE(other, mine);
}

// A thread's handle is never 0, stays the same in it and differs from that of a thread alive at the same time
// (the first waits for the second).
TEST(Platform, ThreadHandlesDifferBetweenLiveThreads)
{
    const uintptr_t mine = platform::CurrentThreadHandle();
    EXPECT_NE(mine, uintptr_t(0));
    EXPECT_EQ(mine, platform::CurrentThreadHandle());
    uintptr_t other = 0;
    uintptr_t otherAgain = 1;
    std::thread(
        [&]
        {
            other = platform::CurrentThreadHandle();
            otherAgain = platform::CurrentThreadHandle();
        })
        .join();
    EXPECT_NE(other, uintptr_t(0));
    EXPECT_EQ(other, otherAgain);
    EXPECT_NE(other, mine);
}

TEST(Platform, MonotonicClockAdvancesConsistently)
{
    const uint64_t us0 = platform::MonotonicMicroseconds();
    const uint64_t ms = platform::MonotonicMilliseconds();
    const uint64_t us1 = platform::MonotonicMicroseconds();
    EXPECT_LE(us0, us1);
    EXPECT_LE(us0 / 1000, ms);
    EXPECT_LE(ms, us1 / 1000);
    EXPECT_GE(platform::HardwareThreadCount(), 1);
}

TEST(Platform, FlushToZeroScopeGivesTheCallerItsControlWordBack)
{
    const unsigned original = platform::GetFloatingPointControl();
    constexpr unsigned kStatusFlags = 0x3F;
    // Every exception masked, rounding toward zero, denormals kept: a host's word unlike the library's.
    const unsigned host = 0x7F80;
    platform::SetFloatingPointControl(host);
    {
        const platform::ZFlushToZeroScope scope;
        EXPECT_TRUE(platform::IsFlushToZeroSet());
        volatile float tiny = 1e-38f;
        volatile float result = tiny * 1e-3f;
        EXPECT_EQ(result, 0.0f);
        // Rounding to nearest, not the host's toward zero: 1 + 0.75 ulp rounds up.
        volatile float one = 1.0f;
        volatile float above = one + 0.75f * 1.1920929e-7f;
        EXPECT_EQ(above, 1.0f + 1.1920929e-7f);
        {
            const platform::ZFlushToZeroScope nested;
            EXPECT_TRUE(platform::IsFlushToZeroSet());
        }
        EXPECT_TRUE(platform::IsFlushToZeroSet());
    }
    EXPECT_EQ(platform::GetFloatingPointControl() & ~kStatusFlags, host);
    EXPECT_FALSE(platform::IsFlushToZeroSet());
    volatile float tiny = 1e-38f;
    volatile float result = tiny * 1e-3f;  // a denormal again
    EXPECT_NE(result, 0.0f);
    platform::SetFloatingPointControl(original);
}

// A host that unmasked an exception (a debugging host traps on division by zero) gets no trap from the library's
// calls, and its word back.
TEST(Platform, FlushToZeroScopeMasksTheHostsUnmaskedExceptions)
{
    const unsigned original = platform::GetFloatingPointControl();
    constexpr unsigned kStatusFlags = 0x3F;
    const unsigned host = 0x1F80 & ~0x0200u;  // division by zero unmasked
    platform::SetFloatingPointControl(host);
    float quotient = 0.0f;
    {
        const platform::ZFlushToZeroScope scope;
        volatile float zero = 0.0f;
        quotient = 1.0f / zero;
    }
    const unsigned after = platform::GetFloatingPointControl() & ~kStatusFlags;
    platform::SetFloatingPointControl(original);
    EXPECT_EQ(after, host);
    EXPECT_TRUE(std::isinf(quotient));
}
