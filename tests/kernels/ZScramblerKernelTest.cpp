/*
 * Checks the byte scrambler, which XORs a buffer with a running 8-bit key and hands the advanced
 * key back through its reference argument. A scalar loop here states the key sequence, and the
 * tests compare output and final key for empty counts, split buffers, repeated calls and all 256
 * starting keys.
 */
#include "library/kernels/ZVectorKernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace
{
namespace VK = ZVectorKernels;

// Counts up from 7 and wraps from 255 to 0, so a second call with the same n recreates the
// original data for comparison.
std::vector<uint8_t> Bytes(size_t n)
{
    std::vector<uint8_t> b(n);
    std::iota(b.begin(), b.end(), uint8_t{7});
    return b;
}
}

TEST(ZScramblerKernel, EmptyCountKeepsKeyAndBuffer)
{
    std::vector<uint8_t> b = Bytes(4);
    for (int32_t n : {0, -5})
    {
        uint8_t key = 0x42;
        VK::ScrambleBytes(b.data(), n, key);
        EXPECT_EQ(key, 0x42);
        EXPECT_EQ(b, Bytes(4));
    }
}

TEST(ZScramblerKernel, FirstByteUsesTheStartingKeyAndTheKeyAdvances)
{
    // Zero bytes XOR the key give the key itself, so the output shows the key sequence directly.
    std::vector<uint8_t> b(3, 0);
    uint8_t key = VK::kScrambleStartKey;
    VK::ScrambleBytes(b.data(), 3, key);
    uint8_t k = VK::kScrambleStartKey;
    for (uint8_t v : b)
    {
        EXPECT_EQ(v, k);
        k = static_cast<uint8_t>(static_cast<uint8_t>(k + VK::kScrambleAddend) ^ VK::kScrambleMask);
    }
    EXPECT_EQ(key, k);
}

TEST(ZScramblerKernel, PiecesEqualOneCallAndTwiceRestores)
{
    struct Split
    {
        int32_t total, first;
    };
    for (const Split s : {Split{10, 3}, Split{10, 0}, Split{257, 130}, Split{5000, 4096}, Split{9, 1}})
    {
        std::vector<uint8_t> whole = Bytes(static_cast<size_t>(s.total)), pieces = whole;
        uint8_t keyWhole = VK::kScrambleStartKey, keyPieces = VK::kScrambleStartKey;
        VK::ScrambleBytes(whole.data(), s.total, keyWhole);
        VK::ScrambleBytes(pieces.data(), s.first, keyPieces);
        // Carrying keyPieces over is what joins the pieces; a first length of 0 must leave it at
        // the start value.
        VK::ScrambleBytes(pieces.data() + s.first, s.total - s.first, keyPieces);
        EXPECT_EQ(whole, pieces) << s.total << "/" << s.first;
        EXPECT_EQ(keyWhole, keyPieces);
        EXPECT_NE(whole, Bytes(static_cast<size_t>(s.total)));

        // XOR with the same key sequence undoes itself, so the key has to restart. The final key
        // depends on the start and the count, not on the data.
        uint8_t keyAgain = VK::kScrambleStartKey;
        VK::ScrambleBytes(whole.data(), s.total, keyAgain);
        EXPECT_EQ(whole, Bytes(static_cast<size_t>(s.total)));
        EXPECT_EQ(keyAgain, keyWhole);
    }
}

TEST(ZScramblerKernel, MatchesTheByteLoopForEveryStartKeyAndLength)
{
    // Lengths around the sizes where long buffers reuse one period of keys.
    for (int32_t n : {1, 2, 17, 255, 256, 257, 300, 383, 384, 4096, 4103})
        for (int start = 0; start < 256; ++start)
        {
            std::vector<uint8_t> b = Bytes(static_cast<size_t>(n)), expected = b;
            uint8_t k = static_cast<uint8_t>(start);
            for (uint8_t& v : expected)
            {
                v ^= k;
                // Both steps are reversible in 8 bits, so the keys form a cycle of at most 256
                // values.
                k = static_cast<uint8_t>(static_cast<uint8_t>(k + VK::kScrambleAddend) ^ VK::kScrambleMask);
            }
            uint8_t key = static_cast<uint8_t>(start);
            VK::ScrambleBytes(b.data(), n, key);
            ASSERT_EQ(b, expected) << n << " " << start;
            ASSERT_EQ(key, k) << n << " " << start;
        }
}
