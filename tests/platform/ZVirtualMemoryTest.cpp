#include "platform/ZVirtualMemory.h"

#include <gtest/gtest.h>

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
