// The four-line node kernel against its formulas written out per sample here: the same bits.
#include "library/kernels/ZFourLineKernels.h"

#include "tests/kernels/ZKernelTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include "library/kernels/ZKernelDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace
{
using ZVectorKernels::ZFourLineCoefficients;

float FlushRef(float v) { return (v > 1e-25f || v < -1e-25f) ? v : 0.0f; }

// One sample of the node, in the formulas' order of operations.
void Reference(const float r[4], float x, float& out, bool add, float b[4], const ZFourLineCoefficients& c,
               bool neighbour)
{
    const float y = (r[0] * c.output[0] + r[1] * c.output[1]) + (r[2] * c.output[2] + r[3] * c.output[3]);
    out = add ? out + y : y;
    const float u0 = c.feedback[0] * r[0], u1 = c.feedback[1] * r[1], u2 = c.feedback[2] * r[2],
                u3 = c.feedback[3] * r[3];
    if (neighbour)
    {
        b[0] = FlushRef(u1 - (u0 + u2 + u3) + c.input[0] * x);
        b[1] = FlushRef(u2 - (u0 + u1 + u3) + c.input[1] * x);
        b[2] = FlushRef(u3 - (u0 + u1 + u2) + c.input[2] * x);
        b[3] = FlushRef(u0 - (u1 + u2 + u3) + c.input[3] * x);
    }
    else
    {
        b[0] = FlushRef(u1 + u2 + c.input[0] * x);
        b[1] = FlushRef(-u0 - u3 + c.input[1] * x);
        b[2] = FlushRef(u0 - u3 + c.input[2] * x);
        b[3] = FlushRef(u1 - u2 + c.input[3] * x);
    }
}

bool SameBits(const float* a, const float* b, size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

class FourLineKernels : public ZKernelTest
{
};

// Every build this processor runs (and the one chosen once), both matrices, written and added output, separate and
// in-place blocks, lengths around the vector width, and inputs with NaN, -0, tiny values (flushed) and 1e9.
TEST_F(FourLineKernels, EverySampleMatchesTheFormulasBitForBit)
{
    const ZFourLineCoefficients c{{0.5f, -0.25f, 0.125f, 0.75f},
                                  {0.3f, -0.6f, 0.2f, 0.9f},
                                  {0.70710677f * 0.97f, 0.70710677f * 0.93f, 0.70710677f * 0.99f, 0.70710677f * 0.9f}};
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), -0.0f, 1e-27f, 1e9f, -3e-26f};
    // -1: the build FourLineMixRun chooses for the matrix and add.
    std::vector<int32_t> levels{-1, 0};
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
        levels.push_back(ZVectorKernels::kLevelAvx2);
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx512)
        levels.push_back(ZVectorKernels::kLevelAvx512);
    for (int32_t level : levels)
        for (bool neighbour : {false, true})
            for (bool add : {false, true})
                for (bool inPlace : {false, true})
                    for (int32_t n : {1, 2, 3, 4, 5, 6, 8, 12, 13, 14, 16, 17, 31, 33, 311})
                    {
                        std::vector<std::vector<float>> r(4), b(4, std::vector<float>(size_t(n), 7.0f));
                        for (uint32_t k = 0; k < 4; ++k)
                            r[k] = RandomValues<float>(size_t(n), 40 + k, -1.0f, 1.0f);
                        std::vector<float> input = RandomValues<float>(size_t(n), 50, -1.0f, 1.0f);
                        std::vector<float> output = RandomValues<float>(size_t(n), 51, -1.0f, 1.0f);
                        for (size_t s = 0; s < 5 && s < size_t(n); ++s)
                        {
                            r[s % 4][s] = specials[s];
                            input[size_t(n) - 1 - s] = specials[4 - s];
                        }
                        if (inPlace)
                            b = r;
                        std::vector<float> expectedOut = output;
                        std::vector<std::vector<float>> expectedB = b;
                        for (int32_t t = 0; t < n; ++t)
                        {
                            const float rt[4] = {r[0][size_t(t)], r[1][size_t(t)], r[2][size_t(t)], r[3][size_t(t)]};
                            float bt[4];
                            Reference(rt, input[size_t(t)], expectedOut[size_t(t)], add, bt, c, neighbour);
                            for (size_t k = 0; k < 4; ++k)
                                expectedB[k][size_t(t)] = bt[k];
                        }
                        const float* rp[4];
                        float* bp[4];
                        for (size_t k = 0; k < 4; ++k)
                        {
                            bp[k] = b[k].data();
                            rp[k] = inPlace ? b[k].data() : r[k].data();
                        }
                        if (level < 0)
                            ZVectorKernels::FourLineMixRun(neighbour, add)(rp, input.data(), output.data(), bp, c, n);
                        else
                            ZVectorKernels::FourLineMixAtLevel(level, rp, input.data(), output.data(), add, bp, c,
                                                               neighbour, n);
                        const auto where = ::testing::Message()
                                           << "level " << level << " neighbour " << neighbour << " add " << add
                                           << " in place " << inPlace << " n " << n;
                        EXPECT_TRUE(SameBits(output.data(), expectedOut.data(), size_t(n))) << where;
                        for (size_t k = 0; k < 4; ++k)
                            EXPECT_TRUE(SameBits(b[k].data(), expectedB[k].data(), size_t(n)))
                                << where << " line " << k;
                    }
}

// Values where a build's order of operations could show: sums that cancel to zeros of either sign, signed zero
// inputs, infinities that meet (NaN) and sums that overflow. Every build gives the formulas' bits, every flushed
// zero +0.
TEST_F(FourLineKernels, CancellingZerosInfinitiesAndOverflowMatchTheFormulas)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const ZFourLineCoefficients c{{1.0f, 1.0f, -1.0f, 0.5f}, {1.0f, -1.0f, 1.0f, 0.5f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    struct Case
    {
        float r0, r1, r2, r3, x;
    };
    const Case cases[] = {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f},           {-0.0f, 0.0f, -0.0f, 0.0f, -0.0f},
                          {0.0f, -0.0f, 0.0f, -0.0f, 0.0f},         {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f},
                          {0.5f, 0.25f, 0.25f, -0.5f, 0.0f},        {0.5f, 0.0f, 0.0f, 0.25f, 0.75f},
                          {-0.5f, 0.0f, 0.0f, -0.25f, -0.75f},      {inf, 1.0f, -inf, -inf, 1.0f},
                          {3e38f, 3e38f, 3e38f, 3e38f, -3e38f},     {-3e38f, 1.0f, 1.0f, -3e38f, 3e38f},
                          {1e-26f, -1e-26f, 0.0f, 1e-26f, -1e-26f}, {inf, 0.0f, 0.0f, 0.0f, -inf}};
    constexpr int32_t n = 2 * int32_t(std::size(cases)) + 5;  // whole vectors of every width and a remainder
    const size_t count = size_t(n);
    std::vector<int32_t> levels{-1, 0};
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
        levels.push_back(ZVectorKernels::kLevelAvx2);
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx512)
        levels.push_back(ZVectorKernels::kLevelAvx512);
    for (int32_t level : levels)
        for (bool neighbour : {false, true})
        {
            std::vector<std::vector<float>> r(4, std::vector<float>(count)), b(4, std::vector<float>(count));
            std::vector<float> input(count), output(count), expectedOut(count);
            std::vector<std::vector<float>> expectedB(4, std::vector<float>(count));
            for (int32_t t = 0; t < n; ++t)
            {
                const Case& e = cases[size_t(t) % std::size(cases)];
                const float rt[4] = {e.r0, e.r1, e.r2, e.r3};
                for (size_t k = 0; k < 4; ++k)
                    r[k][size_t(t)] = rt[k];
                input[size_t(t)] = e.x;
                float bt[4];
                Reference(rt, e.x, expectedOut[size_t(t)], false, bt, c, neighbour);
                for (size_t k = 0; k < 4; ++k)
                    expectedB[k][size_t(t)] = bt[k];
            }
            const float* rp[4] = {r[0].data(), r[1].data(), r[2].data(), r[3].data()};
            float* bp[4] = {b[0].data(), b[1].data(), b[2].data(), b[3].data()};
            if (level < 0)
                ZVectorKernels::FourLineMixRun(neighbour, false)(rp, input.data(), output.data(), bp, c, n);
            else
                ZVectorKernels::FourLineMixAtLevel(level, rp, input.data(), output.data(), false, bp, c, neighbour, n);
            const auto where = ::testing::Message() << "level " << level << " neighbour " << neighbour;
            EXPECT_TRUE(SameBits(output.data(), expectedOut.data(), size_t(n))) << where;
            for (size_t k = 0; k < 4; ++k)
                for (int32_t t = 0; t < n; ++t)
                    EXPECT_TRUE(SameBits(&b[k][size_t(t)], &expectedB[k][size_t(t)], 1))
                        << where << " line " << k << " sample " << t << " got " << b[k][size_t(t)] << " want "
                        << expectedB[k][size_t(t)];
        }
}

// The output may be the input: each sample's mix reads the input before the output replaces it.
TEST_F(FourLineKernels, OutputMayBeTheInput)
{
    const ZFourLineCoefficients c{{1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    std::vector<float> zero(9, 0.0f), io(9, 0.5f);
    std::vector<std::vector<float>> b(4, std::vector<float>(9));
    const float* r[4] = {zero.data(), zero.data(), zero.data(), zero.data()};
    float* bp[4] = {b[0].data(), b[1].data(), b[2].data(), b[3].data()};
    const auto counts = testsupport::CountRealtimeViolations(
        [&] { ZVectorKernels::FourLineMix(r, io.data(), io.data(), false, bp, c, false, 9); });
    EXPECT_TRUE(counts.Clean()) << counts;
    for (size_t t = 0; t < 9; ++t)
    {
        EXPECT_EQ(io[t], 0.0f);
        EXPECT_EQ(b[3][t], 0.5f);
    }
    // The same through the chosen build.
    std::vector<float> again(9, 0.5f);
    const ZVectorKernels::ZFourLineRun run = ZVectorKernels::FourLineMixRun(false, false);
    const auto chosen = testsupport::CountRealtimeViolations([&] { run(r, again.data(), again.data(), bp, c, 9); });
    EXPECT_TRUE(chosen.Clean()) << chosen;
    EXPECT_EQ(again, io);
}

// A run ends where it says: every build leaves what lies past its last sample alone, in the output and in every
// block, whatever the remainder past its whole vectors.
TEST_F(FourLineKernels, NothingPastTheRunIsWritten)
{
    const ZFourLineCoefficients c{{0.5f, -0.25f, 0.125f, 0.75f}, {0.3f, -0.6f, 0.2f, 0.9f}, {0.6f, 0.6f, 0.6f, 0.6f}};
    constexpr float kUntouched = 12345.0f;
    std::vector<int32_t> levels{-1, 0};
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
        levels.push_back(ZVectorKernels::kLevelAvx2);
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx512)
        levels.push_back(ZVectorKernels::kLevelAvx512);
    for (int32_t level : levels)
        for (bool add : {false, true})
            for (int32_t n = 1; n <= 33; ++n)
            {
                const size_t room = size_t(n) + 16;
                std::vector<std::vector<float>> r(4), b(4, std::vector<float>(room, kUntouched));
                for (uint32_t k = 0; k < 4; ++k)
                    r[k] = RandomValues<float>(room, 60 + k, -1.0f, 1.0f);
                const std::vector<float> input = RandomValues<float>(room, 70, -1.0f, 1.0f);
                std::vector<float> output(room, kUntouched);
                const float* rp[4] = {r[0].data(), r[1].data(), r[2].data(), r[3].data()};
                float* bp[4] = {b[0].data(), b[1].data(), b[2].data(), b[3].data()};
                if (level < 0)
                    ZVectorKernels::FourLineMixRun(false, add)(rp, input.data(), output.data(), bp, c, n);
                else
                    ZVectorKernels::FourLineMixAtLevel(level, rp, input.data(), output.data(), add, bp, c, false, n);
                for (size_t t = size_t(n); t < room; ++t)
                {
                    ASSERT_EQ(output[t], kUntouched)
                        << "level " << level << " add " << add << " n " << n << " at " << t;
                    for (size_t k = 0; k < 4; ++k)
                        ASSERT_EQ(b[k][t], kUntouched)
                            << "level " << level << " n " << n << " line " << k << " at " << t;
                }
                EXPECT_NE(b[0][size_t(n) - 1], kUntouched) << "level " << level << " n " << n;
            }
}

// A ring's piece in one call: the nodes' mixes one after another (the first written, the rest added) and every
// node's pointers moved on, the same bits as one call per node, in every build and the one chosen once; nothing past
// the piece written; no allocation or lock on the way. Chained as in a ring, every node after the first writes into
// the lines the node before it has just read. Pieces of whole vectors (run without a rest), with a rest, and empty;
// pieces on both sides of the lengths up to which the runs ask for the next node's reads ahead.
TEST_F(FourLineKernels, RingRunsMatchOneCallPerNode)
{
    std::vector<int32_t> levels{-1, 0};
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
        levels.push_back(ZVectorKernels::kLevelAvx2);
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx512)
        levels.push_back(ZVectorKernels::kLevelAvx512);
    constexpr size_t kGuard = 9;
    for (int32_t level : levels)
        for (bool neighbour : {false, true})
            for (bool chained : {false, true})
                for (int32_t count : {1, 2, 5})
                    for (int32_t n : {0, 1, 7, 8, 9, 13, 15, 16, 17, 24, 64, 65, 100, 128, 129, 311})
                    {
                        const auto where = ::testing::Message()
                                           << "level " << level << " neighbour " << neighbour << " chained " << chained
                                           << " nodes " << count << " n " << n;
                        const size_t lines = size_t(4 * count);
                        const size_t room = size_t(n) + kGuard;
                        std::vector<std::vector<float>> r(lines), b(lines, std::vector<float>(room, 7.0f));
                        std::vector<ZFourLineCoefficients> c(static_cast<size_t>(count));
                        for (size_t l = 0; l < lines; ++l)
                            r[l] = RandomValues<float>(room, uint32_t(80 + l), -1.0f, 1.0f);
                        for (size_t i = 0; i < size_t(count); ++i)
                            for (size_t k = 0; k < 4; ++k)
                            {
                                c[i].input[k] = 0.1f * float(k + 1) - 0.05f * float(i);
                                c[i].output[k] = 0.3f - 0.1f * float(k) + 0.02f * float(i);
                                c[i].feedback[k] = 0.6f + 0.03f * float(k) - 0.01f * float(i);
                            }
                        const std::vector<float> input = RandomValues<float>(room, 90, -1.0f, 1.0f);
                        // Node i's line k writes into b, or chained (i > 0) into node i - 1's line k.
                        const auto target = [&](std::vector<std::vector<float>>& reads,
                                                std::vector<std::vector<float>>& blocks, size_t i, size_t k)
                        { return chained && i > 0 ? reads[4 * (i - 1) + k].data() : blocks[4 * i + k].data(); };
                        // One call per node.
                        std::vector<float> expectedOut(room, 3.0f);
                        std::vector<std::vector<float>> expectedR = r, expectedB = b;
                        for (size_t i = 0; i < size_t(count); ++i)
                        {
                            const float* rp[4];
                            float* bp[4];
                            for (size_t k = 0; k < 4; ++k)
                            {
                                rp[k] = expectedR[4 * i + k].data();
                                bp[k] = target(expectedR, expectedB, i, k);
                            }
                            ZVectorKernels::FourLineMixAtLevel(std::max(level, 0), rp, input.data(), expectedOut.data(),
                                                               i > 0, bp, c[i], neighbour, n);
                        }
                        // One call for the ring.
                        std::vector<float> output(room, 3.0f);
                        std::vector<const float*> reads(lines);
                        std::vector<float*> writes(lines);
                        std::vector<ZVectorKernels::ZFourLineNode> nodes(static_cast<size_t>(count));
                        for (size_t l = 0; l < lines; ++l)
                        {
                            reads[l] = r[l].data();
                            writes[l] = target(r, b, l / 4, l % 4);
                        }
                        for (size_t i = 0; i < size_t(count); ++i)
                            nodes[i] = {reads.data() + 4 * i, writes.data() + 4 * i, &c[i]};
                        const auto counts = testsupport::CountRealtimeViolations(
                            [&]
                            {
                                if (level < 0)
                                    ZVectorKernels::FourLineRingRun(neighbour)(nodes.data(), count, input.data(),
                                                                               output.data(), n);
                                else
                                    ZVectorKernels::FourLineRingAtLevel(level, neighbour, nodes.data(), count,
                                                                        input.data(), output.data(), n);
                            });
                        EXPECT_TRUE(counts.Clean()) << where << counts;
                        // The guard past the piece compared too: left as it was on both sides.
                        EXPECT_TRUE(SameBits(output.data(), expectedOut.data(), room)) << where;
                        for (size_t l = 0; l < lines; ++l)
                        {
                            EXPECT_TRUE(SameBits(r[l].data(), expectedR[l].data(), room)) << where << " line " << l;
                            EXPECT_TRUE(SameBits(b[l].data(), expectedB[l].data(), room)) << where << " block " << l;
                            EXPECT_EQ(reads[l], r[l].data() + n) << where << " line " << l;
                            EXPECT_EQ(writes[l], target(r, b, l / 4, l % 4) + n) << where << " line " << l;
                        }
                    }
}
}  // namespace

// The root law's weights against the expression written out, at every build and for every count around the
// vector widths (a node's four, a ring's many, the tails): decay gains from none to beyond 1 (a root of the floor
// then), weights of both signs and zeros, NaN in either; nothing written past the count.
TEST(ZRootWeights, EveryBuildGivesTheExpressionsBits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float gainValues[] = {0.0f, 0.5f, 0.9999f, 1.0f, 1.5f, -0.7f, 0.999999f, nan, 0.25f, 0.8f, 0.3f, 0.99f};
    const float weightValues[] = {0.37f, -0.8f, 0.0f, -0.0f, 1.0f, nan, 0.5f, -0.25f, 0.125f, 0.9f, -1.0f, 0.01f};
    constexpr int32_t kMost = 70;
    float gains[kMost];
    float weights[kMost];
    for (int32_t k = 0; k < kMost; ++k)
    {
        // Each value beside every other across the runs.
        gains[k] = gainValues[size_t(k) % std::size(gainValues)];
        weights[k] = weightValues[size_t(k * 5 + k / 12) % std::size(weightValues)];
    }
    const int32_t levels[] = {0, ZVectorKernels::kLevelAvx2, ZVectorKernels::kLevelAvx512};
    for (const int32_t level : levels)
        for (int32_t n = 0; n <= kMost - 2; ++n)
            for (const int32_t first : {0, 1})
            {
                float out[kMost + 1];
                std::fill(std::begin(out), std::end(out), 7.0f);
                ZVectorKernels::RootWeightsAtLevel(level, weights + first, gains + first, out, n);
                for (int32_t k = 0; k < n; ++k)
                {
                    const double gg = double(gains[first + k]) * double(gains[first + k]);
                    const float want = float(double(weights[first + k]) / std::sqrt(std::max(1.0 / (1.0 - gg), 0.01)));
                    if (std::isnan(want))
                        EXPECT_TRUE(std::isnan(out[k])) << level << " " << n << " " << k;
                    else
                        EXPECT_EQ(std::bit_cast<uint32_t>(out[k]), std::bit_cast<uint32_t>(want))
                            << "level " << level << ", count " << n << ", line " << k;
                }
                for (int32_t k = n; k <= kMost; ++k)
                    EXPECT_EQ(out[k], 7.0f) << "level " << level << ", count " << n << ": written at " << k;
            }
}

// The decay gains against the expression written out, at every build: the delays and decays of gliding rings
// (near a second of decay and far longer or shorter), gains that round to 1 and ones below the normal floats,
// nothing or a growth per sample (clamped to 1), a NaN decay, counts around the vector width; nothing written past
// the count. A million random lines as well: the vector exponential's roundings agree wherever it keeps them.
TEST(ZDecayGains, EveryBuildGivesTheExpressionsBits)
{
    const auto expression = [](int32_t d, double decay) { return std::min(float(std::exp(double(d) * decay)), 1.0f); };
    const double decays[] = {-6.907755 / (48000.0 * 1.7),
                             -6.907755 / (48000.0 * 0.1),
                             -6.907755 / (44100.0 * 60.0),
                             -6.907755 / 4.0,
                             -1e-12,
                             0.0,
                             -0.0,
                             1e-4,
                             std::numeric_limits<double>::quiet_NaN()};
    const int32_t delayValues[] = {1, 0, 2047, 24000, 1733, 3, 1 << 20, 149, 8191, 777, 100000, 2};
    const int32_t levels[] = {0, ZVectorKernels::kLevelAvx2, ZVectorKernels::kLevelAvx512};
    for (const double decay : decays)
        for (const int32_t level : levels)
            for (int32_t n = 0; n <= 11; ++n)
            {
                int32_t delays[12];
                for (int32_t k = 0; k < 12; ++k)
                    delays[k] = delayValues[size_t(k + n) % std::size(delayValues)];
                float out[13];
                std::fill(std::begin(out), std::end(out), 7.0f);
                ZVectorKernels::DecayGainsAtLevel(level, delays, decay, out, n);
                for (int32_t k = 0; k < n; ++k)
                {
                    const float want = expression(delays[k], decay);
                    if (std::isnan(want))
                        EXPECT_TRUE(std::isnan(out[k])) << decay << " " << level;
                    else
                        EXPECT_EQ(std::bit_cast<uint32_t>(out[k]), std::bit_cast<uint32_t>(want))
                            << "decay " << decay << ", level " << level << ", delay " << delays[k];
                }
                for (int32_t k = n; k < 13; ++k)
                    EXPECT_EQ(out[k], 7.0f) << "written past the count at " << k;
            }
    std::mt19937 random(3);
    std::uniform_int_distribution<int32_t> delay(1, 30000);
    std::uniform_real_distribution<double> seconds(0.05, 30.0);
    constexpr int32_t kLines = 4096;
    std::vector<int32_t> delays(kLines);
    std::vector<float> out(kLines);
    int32_t differing = 0;
    for (int32_t round = 0; round < 256; ++round)
    {
        const double decay = -6.907755278982137 / (48000.0 * seconds(random));
        for (int32_t& d : delays)
            d = delay(random);
        ZVectorKernels::DecayGains(delays.data(), decay, out.data(), kLines);
        for (int32_t k = 0; k < kLines; ++k)
            differing += std::bit_cast<uint32_t>(out[size_t(k)]) !=
                         std::bit_cast<uint32_t>(expression(delays[size_t(k)], decay));
    }
    EXPECT_EQ(differing, 0);
}
