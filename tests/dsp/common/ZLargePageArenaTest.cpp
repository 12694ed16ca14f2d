#include "library/dsp/common/ZLargePageArena.h"
#include "platform/ZThreadInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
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

// A piece whose pages were touched takes writes on every page without a page fault (the audio thread's first
// writes), and still reads zero.
TEST(ZLargePageArena, TouchedPiecesTakeWritesWithoutPageFaults)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own bookkeeping faults pages in";
#endif
    // A chunk mapped for this piece alone: no earlier owner touched its pages.
    ZLargePageArena::ReleaseKept();
    ZLargePageFloats piece(3 * kPageFloats + 100);
    piece.TouchPages();
    EXPECT_TRUE(AllZero(piece.data(), piece.size()));
    const uint64_t before = platform::CurrentThreadMinorFaults();
    constexpr size_t kSmallPageFloats = 4096 / sizeof(float);
    for (size_t at = 0; at < piece.size(); at += kSmallPageFloats)
        piece.data()[at] = 1.0f;
    piece.data()[piece.size() - 1] = 1.0f;
    EXPECT_EQ(platform::CurrentThreadMinorFaults() - before, 0u);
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

// Memory mapped apart (Unwritten) reads zero and takes no page of the arena's; it moves and swaps with an arena
// piece, each owner giving its own kind back (the arena's chunk goes with the last piece, the mapping whole), and a
// page is mapped at its first write.
TEST(ZLargePageArena, UnwrittenMemoryStandsApartFromTheArena)
{
    const int32_t before = ZLargePageArena::GetChunkCount();
    EXPECT_TRUE(ZLargePageFloats::Unwritten(0).empty());
    constexpr size_t kCount = 300000;  // about 1.2 MB, many pages
    ZLargePageFloats apart = ZLargePageFloats::Unwritten(kCount);
    ASSERT_EQ(apart.size(), kCount);
    EXPECT_TRUE(apart.IsUnwritten());
    EXPECT_EQ(ZLargePageArena::GetChunkCount(), before);
    EXPECT_TRUE(AllZero(apart.data(), kCount));
    // Written past what was read: a write to each of ten fresh pages faults each in.
    const uint64_t faults = platform::CurrentThreadMinorFaults();
    for (size_t page = 0; page < 10; ++page)
        apart.data()[page * 1024] = 1.0f;
    EXPECT_GE(platform::CurrentThreadMinorFaults() - faults, 10u);
    ZLargePageFloats piece(1000);
    float* const inArena = piece.data();
    float* const mapped = apart.data();
    piece.swap(apart);
    EXPECT_EQ(piece.data(), mapped);
    EXPECT_TRUE(piece.IsUnwritten());
    EXPECT_EQ(apart.data(), inArena);
    EXPECT_FALSE(apart.IsUnwritten());
    ZLargePageFloats moved(std::move(piece));
    EXPECT_TRUE(piece.empty());
    EXPECT_TRUE(moved.IsUnwritten());
    apart = std::move(moved);  // the arena piece goes back, the mapping comes in
    EXPECT_EQ(ZLargePageArena::GetChunkCount(), before);
    EXPECT_EQ(apart.data()[0], 1.0f);
    apart.FreeZero();  // whatever it holds
    EXPECT_TRUE(apart.empty());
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

// A chunk whose pieces were all given back is kept, and pieces later carved from it read as zero wherever the
// earlier owners wrote, whatever their sizes and order.
TEST(ZLargePageArena, KeptChunksComeBackZeroed)
{
    ZLargePageArena::ReleaseKept();
    struct Case
    {
        size_t first[2];  // earlier owners' pieces, written all over
        size_t second[3];  // the next owners' pieces
    };
    const Case cases[] = {
        {{kPageFloats, 0}, {kPageFloats, 0, 0}},
        {{kPageFloats / 2, kPageFloats / 2}, {100, kPageFloats / 4, kPageFloats / 2}},
        {{1000, 0}, {16, 5000, kPageFloats - 6000}},
        {{kPageFloats / 3, 7}, {kPageFloats - 64, 0, 0}},
    };
    for (size_t c = 0; c < std::size(cases); ++c)
    {
        std::vector<ZLargePageFloats> owners;
        for (size_t n : cases[c].first)
            if (n > 0)
            {
                owners.emplace_back(n);
                std::fill(owners.back().begin(), owners.back().end(), -1.0f);
            }
        const int32_t inUse = ZLargePageArena::GetChunkCount();
        const int32_t kept = ZLargePageArena::GetKeptChunkCount();
        owners.clear();
        EXPECT_EQ(ZLargePageArena::GetKeptChunkCount(), kept + 1) << c;
        EXPECT_EQ(ZLargePageArena::GetChunkCount(), inUse - 1) << c;
        for (size_t n : cases[c].second)
            if (n > 0)
            {
                owners.emplace_back(n);
                EXPECT_TRUE(Aligned(owners.back().data())) << c;
                EXPECT_TRUE(AllZero(owners.back().data(), n)) << c << " " << n;
                std::fill(owners.back().begin(), owners.back().end(), 2.0f);
            }
        // The next owners took the kept chunk, not a new one.
        EXPECT_EQ(ZLargePageArena::GetKeptChunkCount(), kept) << c;
        EXPECT_EQ(ZLargePageArena::GetChunkCount(), inUse) << c;
    }
    ZLargePageArena::ReleaseKept();
    EXPECT_EQ(ZLargePageArena::GetKeptChunkCount(), 0);
    EXPECT_EQ(ZLargePageArena::GetKeptBytes(), 0u);
}

// No more than the bound is kept, the oldest going first; a piece too large to keep goes back at once; with
// keeping off every emptied chunk goes back.
TEST(ZLargePageArena, KeptChunksAreBounded)
{
    ZLargePageArena::ReleaseKept();
    const size_t bound = ZLargePageArena::GetKeptBytesMax();
    const size_t chunkBytes = kPageFloats * sizeof(float);
    std::vector<ZLargePageFloats> pieces;
    for (size_t i = 0; i < bound / chunkBytes + 3; ++i)
        pieces.emplace_back(kPageFloats);
    pieces.clear();
    EXPECT_EQ(ZLargePageArena::GetKeptBytes(), bound);
    EXPECT_EQ(size_t(ZLargePageArena::GetKeptChunkCount()) * chunkBytes, bound);
    {
        ZLargePageFloats large(bound / sizeof(float) + 1);
        std::fill(large.begin(), large.end(), 3.0f);
    }
    EXPECT_EQ(ZLargePageArena::GetKeptBytes(), bound);
    {
        ZLargePageFloats big(3 * kPageFloats);
        std::fill(big.begin(), big.end(), 3.0f);
    }
    EXPECT_EQ(ZLargePageArena::GetKeptBytes(), bound);
    EXPECT_EQ(ZLargePageArena::GetKeptChunkCount(), int32_t(bound / chunkBytes) - 2);
    ZLargePageArena::ReleaseKept(false);
    EXPECT_EQ(ZLargePageArena::GetKeptChunkCount(), 0);
    {
        ZLargePageFloats p(10);
    }
    EXPECT_EQ(ZLargePageArena::GetKeptChunkCount(), 0);
    ZLargePageArena::ReleaseKept(true);
    {
        ZLargePageFloats p(10);
    }
    EXPECT_EQ(ZLargePageArena::GetKeptChunkCount(), 1);
    ZLargePageArena::ReleaseKept();
}

bool AllBitsZero(const float* p, size_t n)
{
    return std::all_of(p, p + n, [](float v) { return std::bit_cast<uint32_t>(v) == 0; });
}

// Earlier owners that wrote a float here and there (negative zero, a NaN, the smallest denormal, on a page's first,
// last or a middle float) leave no bit set for the next owner, whether they gave their pieces back as zero or not.
TEST(ZLargePageArena, ScatteredWritesAreClearedBitForBit)
{
    const float marks[] = {-0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                           1.0f};
    const size_t spots[] = {0, 1023, 1024, 5000, kPageFloats / 2 - 1, kPageFloats / 2, kPageFloats - 1};
    for (const float mark : marks)
    {
        ZLargePageArena::ReleaseKept();
        {
            ZLargePageFloats a(kPageFloats / 2), b(kPageFloats / 2), c(kPageFloats);
            for (size_t at : spots)
                (at < kPageFloats / 2 ? a.data()[at] : b.data()[at - kPageFloats / 2]) = mark;
            std::fill(c.begin(), c.end(), mark);
            std::fill(c.begin(), c.end(), 0.0f);
            c.FreeZero();
            EXPECT_TRUE(c.empty());
        }
        EXPECT_EQ(ZLargePageArena::GetKeptChunkCount(), 2);
        ZLargePageFloats whole(kPageFloats), other(kPageFloats);
        EXPECT_TRUE(AllBitsZero(whole.data(), whole.size())) << mark;
        EXPECT_TRUE(AllBitsZero(other.data(), other.size())) << mark;
    }
    ZLargePageArena::ReleaseKept();
}

// Threads taking whole chunks and giving them back at once: each reuses chunks the other wrote, and every piece
// still reads as zero and stays its own.
TEST(ZLargePageArena, ThreadsReuseKeptChunks)
{
    const auto work = [](float mark, bool* clean)
    {
        for (int32_t i = 0; i < 40; ++i)
        {
            ZLargePageFloats a(kPageFloats / 2 + size_t(i));
            ZLargePageFloats b(kPageFloats - size_t(64 * i));
            *clean = *clean && AllZero(a.data(), a.size()) && AllZero(b.data(), b.size());
            std::fill(a.begin(), a.end(), mark);
            std::fill(b.begin(), b.end(), mark);
            *clean = *clean && std::all_of(a.begin(), a.end(), [mark](float v) { return v == mark; }) &&
                     std::all_of(b.begin(), b.end(), [mark](float v) { return v == mark; });
        }
    };
    const int32_t before = ZLargePageArena::GetChunkCount();
    bool clean[3] = {true, true, true};
    std::thread one(work, 1.0f, &clean[0]);
    std::thread two(work, 2.0f, &clean[1]);
    work(3.0f, &clean[2]);
    one.join();
    two.join();
    EXPECT_TRUE(clean[0] && clean[1] && clean[2]);
    EXPECT_EQ(ZLargePageArena::GetChunkCount(), before);
    EXPECT_LE(ZLargePageArena::GetKeptBytes(), ZLargePageArena::GetKeptBytesMax());
}
}  // namespace largepagearenatest
