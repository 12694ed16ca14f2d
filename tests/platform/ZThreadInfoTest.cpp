#include "platform/ZThreadInfo.h"
#include "platform/ZVirtualMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace threadinfotest
{
// Pages committed but never touched: writing one byte into each faults every one of them in.
TEST(ZThreadInfo, MinorFaultsCountPagesFirstTouched)
{
    constexpr size_t kPages = 16;
    const size_t page = size_t(platform::PageSize());
    auto* base = static_cast<volatile uint8_t*>(platform::ReserveAddressSpace(kPages * page));
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(platform::CommitPages(const_cast<uint8_t*>(base), kPages * page), 0);
    const uint64_t before = platform::CurrentThreadMinorFaults();
    for (size_t i = 0; i < kPages; ++i)
        base[i * page] = 1;
    const uint64_t touched = platform::CurrentThreadMinorFaults();
    EXPECT_GE(touched - before, kPages);
    // Touched again: already there.
    for (size_t i = 0; i < kPages; ++i)
        base[i * page] = 2;
    EXPECT_LE(platform::CurrentThreadMinorFaults() - touched, kPages / 4);
    platform::ReleaseAddressSpace(const_cast<uint8_t*>(base));
}

// The count is the calling thread's own: another thread's faults leave it alone.
TEST(ZThreadInfo, MinorFaultsAreCountedPerThread)
{
    constexpr size_t kPages = 64;
    const size_t page = size_t(platform::PageSize());
    auto* base = static_cast<volatile uint8_t*>(platform::ReserveAddressSpace(kPages * page));
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(platform::CommitPages(const_cast<uint8_t*>(base), kPages * page), 0);
    uint64_t other = 0;
    std::thread t(
        [&]
        {
            const uint64_t start = platform::CurrentThreadMinorFaults();
            for (size_t i = 0; i < kPages; ++i)
                base[i * page] = 1;
            other = platform::CurrentThreadMinorFaults() - start;
        });
    const uint64_t before = platform::CurrentThreadMinorFaults();
    t.join();
    EXPECT_GE(other, kPages);
    EXPECT_LT(platform::CurrentThreadMinorFaults() - before, kPages / 2);
    platform::ReleaseAddressSpace(const_cast<uint8_t*>(base));
}
}  // namespace threadinfotest
