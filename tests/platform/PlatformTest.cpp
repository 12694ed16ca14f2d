#include "platform/ZClock.h"
#include "platform/ZProcessor.h"
#include "platform/ZThreadInfo.h"

#include <gtest/gtest.h>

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
