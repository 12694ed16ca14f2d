#include "platform/ZVirtualMemory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

TEST(ZVirtualMemory, PagesAreAPowerOfTwo)
{
    const int64_t page = platform::PageSize();
    EXPECT_GE(page, 4096);
    EXPECT_EQ(page & (page - 1), 0);
    EXPECT_EQ(platform::PageSize(), page);
}

TEST(ZVirtualMemory, CommittedPagesReadZeroAgainAfterDecommit)
{
    const size_t page = size_t(platform::PageSize());
    EXPECT_EQ(platform::ReserveAddressSpace(0), nullptr);
    auto* base = static_cast<uint8_t*>(platform::ReserveAddressSpace(8 * page));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(platform::CommitPages(base + 2 * page, 3 * page), 0);
    for (size_t i = 2 * page; i < 5 * page; i += 512)
        ASSERT_EQ(base[i], 0) << i;
    std::memset(base + 2 * page, 0xA5, 3 * page);
    EXPECT_EQ(platform::DecommitPages(base + 2 * page, 3 * page), 0);
    EXPECT_EQ(platform::CommitPages(base + 2 * page, page), 0);
    EXPECT_EQ(base[2 * page], 0);
    EXPECT_EQ(base[3 * page - 1], 0);
    EXPECT_EQ(platform::CommitPages(base, 0), 0);
    EXPECT_EQ(platform::DecommitPages(base, 0), 0);
    platform::ReleaseAddressSpace(base);
}

// The large page hint is only a hint: accepted (or refused where the system has no large pages), and the pages
// read zero and hold what is written either way.
TEST(ZVirtualMemory, LargePageHintLeavesThePagesWorking)
{
    const size_t bytes = 2 * platform::kLargePageBytes;
    auto* base = static_cast<uint8_t*>(platform::ReserveAddressSpace(bytes + platform::kLargePageBytes));
    ASSERT_NE(base, nullptr);
    const uintptr_t at = reinterpret_cast<uintptr_t>(base);
    uint8_t* aligned =
        base + ((at + platform::kLargePageBytes - 1) / platform::kLargePageBytes * platform::kLargePageBytes - at);
    ASSERT_EQ(platform::CommitPages(aligned, bytes), 0);
    EXPECT_EQ(platform::AdviseLargePages(aligned, 0), 0);
    const int advised = platform::AdviseLargePages(aligned, bytes);
    EXPECT_TRUE(advised == 0 || advised == EINVAL || advised == ENOSYS) << advised;
    for (size_t i = 0; i < bytes; i += 4096)
        ASSERT_EQ(aligned[i], 0) << i;
    std::memset(aligned, 0x5A, bytes);
    EXPECT_EQ(aligned[bytes - 1], 0x5A);
    platform::ReleaseAddressSpace(base);
}

TEST(ZVirtualMemory, ReleaseIgnoresNullAndUnknownBases)
{
    int local = 0;
    platform::ReleaseAddressSpace(nullptr);
    platform::ReleaseAddressSpace(&local);
    void* base = platform::ReserveAddressSpace(size_t(platform::PageSize()));
    ASSERT_NE(base, nullptr);
    platform::ReleaseAddressSpace(base);
    platform::ReleaseAddressSpace(base);  // already given back: ignored
}

TEST(ZVirtualMemoryDeathTest, ReservedPagesAreInaccessibleUntilCommitted)
{
    auto* base = static_cast<volatile uint8_t*>(platform::ReserveAddressSpace(size_t(platform::PageSize())));
    ASSERT_NE(base, nullptr);
    EXPECT_DEATH(base[0] = 1, "");
    platform::ReleaseAddressSpace(const_cast<uint8_t*>(base));
}
