#include "library/dsp/common/ZLargePageArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace largepagearenatest
{
constexpr size_t kPageFloats = (size_t(2) << 20) / sizeof(float);

bool AllZero(const float* p, size_t n)
{
    return std::all_of(p, p + n, [](float v) { return v == 0.0f; });
}

bool Aligned(const float* p) { return reinterpret_cast<uintptr_t>(p) % 64 == 0; }

// Pieces of every size come zeroed and aligned, side by side without overlap, and a chunk goes back to the
// system with the last piece in it.
TEST(ZLargePageArena, PiecesAreZeroAlignedApartAndReturnedWithTheirChunk)
{
    const int32_t before = ZLargePageArena::GetChunkCount();
    const size_t sizes[] = {1, 15, 16, 17, 1000, kPageFloats / 3, kPageFloats / 3, kPageFloats + 5, 3};
    std::vector<ZLargePageFloats> pieces;
    for (size_t n : sizes)
    {
        pieces.emplace_back(n);
        ZLargePageFloats& p = pieces.back();
        ASSERT_EQ(p.size(), n);
        EXPECT_TRUE(Aligned(p.data())) << n;
        EXPECT_TRUE(AllZero(p.data(), n)) << n;
        std::fill(p.begin(), p.end(), float(n));
    }
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        EXPECT_TRUE(std::all_of(pieces[i].begin(), pieces[i].end(), [&](float v) { return v == float(sizes[i]); }))
            << i;
        for (size_t j = 0; j < i; ++j)
            EXPECT_TRUE(pieces[i].end() <= pieces[j].begin() || pieces[j].end() <= pieces[i].begin()) << i << " " << j;
    }
    // The piece longer than a large page has a chunk of its own; the small ones share.
    EXPECT_GE(ZLargePageArena::GetChunkCount(), before + 2);
    EXPECT_LE(ZLargePageArena::GetChunkCount(), before + 3);
    pieces.clear();
    EXPECT_EQ(ZLargePageArena::GetChunkCount(), before);
}

// Room given back inside a chunk that still holds other pieces is not handed out again: new pieces read as zero
// even where an earlier one was written.
TEST(ZLargePageArena, MemoryIsNeverHandedOutTwice)
{
    ZLargePageFloats keep(16);
    for (int32_t round = 0; round < 200; ++round)
    {
        ZLargePageFloats p(4000);
        ASSERT_TRUE(AllZero(p.data(), p.size())) << round;
        std::fill(p.begin(), p.end(), 1.0f);
    }
}

TEST(ZLargePageArena, OwnersMoveAndSwap)
{
    const int32_t before = ZLargePageArena::GetChunkCount();
    ZLargePageFloats empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(ZLargePageFloats(0).data(), nullptr);
    EXPECT_EQ(ZLargePageArena::Allocate(0), nullptr);
    ZLargePageArena::Free(nullptr);
    ZLargePageFloats a(100);
    float* const at = a.data();
    ZLargePageFloats b(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b.data(), at);
    ZLargePageFloats c(7);
    c = std::move(b);
    EXPECT_EQ(c.data(), at);
    EXPECT_EQ(c.size(), 100u);
    ZLargePageFloats d;
    d.swap(c);
    EXPECT_EQ(d.data(), at);
    EXPECT_TRUE(c.empty());
    d = ZLargePageFloats();
    EXPECT_EQ(ZLargePageArena::GetChunkCount(), before);
}

// Two threads taking and giving back pieces at once: every piece is zero and its own, and all chunks go back.
TEST(ZLargePageArena, TwoThreadsShareTheArena)
{
    const int32_t before = ZLargePageArena::GetChunkCount();
    const auto work = [](float mark, bool* clean)
    {
        std::vector<ZLargePageFloats> held;
        for (int32_t i = 0; i < 200; ++i)
        {
            held.emplace_back(size_t(1000 + 37 * i));
            ZLargePageFloats& p = held.back();
            *clean = *clean && AllZero(p.data(), p.size());
            std::fill(p.begin(), p.end(), mark);
            if (i % 3 == 2)
                held.erase(held.begin());
        }
        for (const ZLargePageFloats& p : held)
            *clean = *clean && std::all_of(p.data(), p.data() + p.size(), [mark](float v) { return v == mark; });
    };
    bool cleanA = true, cleanB = true;
    std::thread other(work, 2.0f, &cleanB);
    work(1.0f, &cleanA);
    other.join();
    EXPECT_TRUE(cleanA);
    EXPECT_TRUE(cleanB);
    EXPECT_EQ(ZLargePageArena::GetChunkCount(), before);
}
}  // namespace largepagearenatest
