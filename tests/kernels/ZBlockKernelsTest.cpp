/*
 * Runs the block kernels of ZVectorKernels on seeded random data and small hand-worked inputs, and
 * compares the output with scalar loops written out in the tests. A kernel is reached in two ways:
 * KernelFor(level) picks one build directly, while calling the entry itself goes through dispatch
 * and binds it. Comparisons are exact where the build is pinned to level 0 or the arithmetic
 * leaves no room for rounding to differ, and use a tolerance where builds may round differently.
 * The bound entry is state shared by the whole process, so the checks that an entry equals
 * KernelFor(GetCPUFeatureLevel()) only hold after a call through that entry.
 */
#include "library/kernels/ZBlockKernels.h"

#include "tests/kernels/ZKernelTestSupport.h"

#include "platform/ZProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
// Adds nothing to ZKernelTest; it only gives these tests a suite name of their own.
class BlockKernels : public ZKernelTest
{
};

// Defaults the range to -1..1. Tests pass a different seed for each input so that, say, the signal
// and the taps of one case are not the same numbers.
std::vector<float> RandomFloats(size_t n, uint32_t seed, float lo = -1.0f, float hi = 1.0f)
{
    return RandomValues(n, seed, lo, hi);
}

TEST_F(BlockKernels, DirectConvolveMatchesTheSum)
{
    // The sum reads x[j - k] back to x[-(m - 1)], so the largest m of 256 needs 255 floats before
    // x. Raise this together with the longest m, or the reads start before the buffer.
    constexpr int32_t kHistory = 256;
    // Tap counts 6 and 1 are not multiples of 16, and the block lengths include odd ones, so
    // leftover taps and leftover outputs are exercised along with full groups.
    for (int32_t m : {16, 32, 256, 6, 1})
        for (int32_t n : {1, 5, 8, 17, 64})
        {
            SCOPED_TRACE("m=" + std::to_string(m) + " n=" + std::to_string(n));
            const auto buffer = RandomFloats(kHistory + n, 3);
            const auto h = RandomFloats(m, 4);
            const float* x = buffer.data() + kHistory;
            // The kernel adds to its output instead of overwriting it. Starting from random
            // values, which also seed the expected sums, makes a kernel that stores instead of
            // adding fail.
            auto y = RandomFloats(n, 5);
            std::vector<double> expected(y.begin(), y.end());
            for (int32_t j = 0; j < n; ++j)
                for (int32_t k = 0; k < m; ++k)
                    expected[j] += static_cast<double>(h[k]) * x[j - k];
            for (int32_t level : BuildLevels())
            {
                // A fresh copy for each level, since the call accumulates into it and a second
                // level would otherwise add its sum on top of the first.
                auto out = y;
                ZVectorKernels::DirectConvolve.KernelFor(level)(x, out.data(), n, h.data(), m);
                // The allowance grows with the number of taps because more products mean more
                // rounding: m = 6 gives 1e-5 and m = 256 gives 17e-5. The division is an integer
                // one.
                for (int32_t j = 0; j < n; ++j)
                    EXPECT_NEAR(out[j], expected[j], 1e-5 * (1 + m / 16)) << j << " level " << level;
            }
        }
    ZVectorKernels::DirectConvolve(nullptr, nullptr, 0, nullptr,
                                   0);  // binds the entry, also when another shard ran the other calls
    EXPECT_EQ(ZVectorKernels::DirectConvolve, ZVectorKernels::DirectConvolve.KernelFor(GetCPUFeatureLevel()));
}

TEST_F(BlockKernels, DirectConvolveSingleTapsAndBlockLengths)
{
    std::vector<float> buffer(64);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<float>(i);
    // Sixteen floats of history cover the longest delay used here, tap 15, whose oldest read is
    // x[-15], or buffer[1].
    const float* x = buffer.data() + 16;
    for (int32_t tap : {0, 1, 15})
    {
        std::vector<float> h(16, 0.0f);
        // With one unit tap the convolution is a pure delay, so a wrong tap order shows up
        // directly. For tap 15 and j = 0 the result is 100 + x[-15] = 101. The values are small
        // integers, which floats hold exactly, so the comparison below can be exact at each level.
        h[tap] = 1.0f;
        for (int32_t level : BuildLevels())
        {
            std::vector<float> y(8, 100.0f);
            ZVectorKernels::DirectConvolve.KernelFor(level)(x, y.data(), 8, h.data(), 16);
            for (int32_t j = 0; j < 8; ++j)
                EXPECT_EQ(y[j], 100.0f + x[j - tap]) << "level " << level;
        }
    }
    // Shorter blocks give the leading outputs of longer ones.
    const auto h = RandomFloats(16, 9);
    // Lengths 5, 8 and 17 split differently into groups and leftovers. The outputs start at zero
    // so that only the convolution remains to compare.
    std::vector<float> y5(5, 0.0f), y8(8, 0.0f), y17(17, 0.0f);
    ZVectorKernels::DirectConvolve.KernelFor(0)(x, y5.data(), 5, h.data(), 16);
    ZVectorKernels::DirectConvolve.KernelFor(0)(x, y8.data(), 8, h.data(), 16);
    ZVectorKernels::DirectConvolve.KernelFor(0)(x, y17.data(), 17, h.data(), 16);
    for (int32_t j = 0; j < 5; ++j)
    {
        // Bitwise agreement is expected because one build computes all three: an output must not
        // depend on whether it was produced in a group or as a leftover.
        EXPECT_EQ(y5[j], y8[j]);
        EXPECT_EQ(y5[j], y17[j]);
    }
}

TEST_F(BlockKernels, StridedReadsNothingPastTheLastSourceElement)
{
    // The source holds exactly (n - 1) * stride + 1 floats; ASan reports any read beyond them.
    for (int32_t stride : {1, 2, 3, 4, 8})
        for (int32_t n : {1, 4, 5, 8, 16, 17, 21, 64})
        {
            SCOPED_TRACE("stride=" + std::to_string(stride) + " n=" + std::to_string(n));
            // For stride 3 and n = 5 this is 4 * 3 + 1 = 13 floats, with src[12] the last one
            // needed. Padding the vector would hide a kernel that loads a whole group at the end.
            const auto src = RandomFloats(static_cast<size_t>(n - 1) * stride + 1, 13);
            for (int32_t level : BuildLevels())
            {
                std::vector<float> gathered(n), accumulated(n, 1.0f);
                ZVectorKernels::GatherStrided.KernelFor(level)(gathered.data(), src.data(), n, stride);
                ZVectorKernels::AccumulateStrided.KernelFor(level)(accumulated.data(), src.data(), n, stride);
                for (int32_t i = 0; i < n; ++i)
                {
                    EXPECT_EQ(gathered[i], src[static_cast<size_t>(i) * stride]) << "level " << level;
                    // A single addition rounds the same way in each build, so the wider levels are
                    // held to exact equality too.
                    EXPECT_EQ(accumulated[i], 1.0f + src[static_cast<size_t>(i) * stride]) << "level " << level;
                }
            }
        }
}

TEST_F(BlockKernels, StridedGatherAndAccumulate)
{
    // Long enough for the largest pair below: stride 256 with n = 33 reads up to index 32 * 256 =
    // 8192 of the 10240 floats.
    const auto src = RandomFloats(256 * 40, 11);
    for (int32_t stride : {1, 2, 3, 4, 5, 8, 16, 32, 64, 128, 256})
        for (int32_t n : {0, 1, 3, 4, 9, 12, 29, 33})
        {
            SCOPED_TRACE("stride=" + std::to_string(stride) + " n=" + std::to_string(n));
            // One element more than the kernel is told about acts as a guard. With n = 0 the guard
            // is the only element, so an empty call must leave it alone.
            std::vector<float> gathered(n + 1, 7.0f);
            auto accumulated = RandomFloats(n + 1, 12);
            const auto before = accumulated;
            ZVectorKernels::GatherStrided(gathered.data(), src.data(), n, stride);
            ZVectorKernels::AccumulateStrided(accumulated.data(), src.data(), n, stride);
            for (int32_t i = 0; i < n; ++i)
            {
                EXPECT_EQ(gathered[i], src[static_cast<size_t>(i) * stride]);
                EXPECT_EQ(accumulated[i], before[i] + src[static_cast<size_t>(i) * stride]);
            }
            EXPECT_EQ(gathered[n], 7.0f);
            EXPECT_EQ(accumulated[n], before[n]);
        }
    std::vector<float> ramp(30);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i);
    // In place works only when elements are read in rising order: output i is written at or before
    // its source 3 * i, so a source is read before it is replaced. Output 1 takes ramp[3] before
    // output 3 overwrites that slot, and output 9 takes ramp[27].
    ZVectorKernels::GatherStrided(ramp.data(), ramp.data(), 10, 3);  // in place, forwards
    EXPECT_EQ(std::vector<float>(ramp.begin(), ramp.begin() + 4), (std::vector<float>{0, 3, 6, 9}));
    EXPECT_EQ(ramp[9], 27.0f);
    ZVectorKernels::GatherStrided(nullptr, nullptr, 0,
                                  1);  // binds the entry, also when another shard ran the other calls
    EXPECT_EQ(ZVectorKernels::GatherStrided, ZVectorKernels::GatherStrided.KernelFor(GetCPUFeatureLevel()));
    ZVectorKernels::AccumulateStrided(nullptr, nullptr, 0,
                                      1);  // binds the entry, also when another shard ran the other calls
    EXPECT_EQ(ZVectorKernels::AccumulateStrided, ZVectorKernels::AccumulateStrided.KernelFor(GetCPUFeatureLevel()));
}

TEST_F(BlockKernels, ComplexMulConj)
{
    struct Case
    {
        float ar, ai, br, bi, re, im;
    };
    // Worked as a times the conjugate of b. The last row is (1 + 2i)(3 + i) = 3 + i + 6i - 2 = 1 +
    // 7i; without the conjugate it would be 5 + 5i, so the sign of b's imaginary part is pinned.
    const Case fixed[] = {{3, 4, 3, 4, 25, 0}, {0, 1, 1, 0, 0, 1}, {1, 2, 3, -1, 1, 7}};
    for (const auto& c : fixed)
    {
        const float a[2] = {c.ar, c.ai};
        const float b[2] = {c.br, c.bi};
        float d[2];
        ZVectorKernels::ComplexMulConj.KernelFor(0)(d, a, b, 1);
        EXPECT_EQ(d[0], c.re);
        EXPECT_EQ(d[1], c.im);
    }
    // An odd number of complex values leaves one over after pairs. The buffers hold 2 * n floats
    // because real and imaginary parts alternate.
    const int32_t n = 13;
    const auto a = RandomFloats(2 * n, 21);
    const auto b = RandomFloats(2 * n, 22);
    std::vector<float> out(2 * n);
    ZVectorKernels::ComplexMulConj.KernelFor(0)(out.data(), a.data(), b.data(), n);
    for (int32_t i = 0; i < n; ++i)
    {
        EXPECT_EQ(out[2 * i], a[2 * i] * b[2 * i] + a[2 * i + 1] * b[2 * i + 1]);
        EXPECT_EQ(out[2 * i + 1], a[2 * i + 1] * b[2 * i] - a[2 * i] * b[2 * i + 1]);
    }
    // The destination may be the first operand, which requires both parts of a value to be read
    // before either is written.
    auto inPlace = a;
    ZVectorKernels::ComplexMulConj.KernelFor(0)(inPlace.data(), inPlace.data(), b.data(), n);
    EXPECT_EQ(inPlace, out);
    ZVectorKernels::ComplexMulConj(nullptr, nullptr, nullptr,
                                   0);  // binds the entry, also when another shard ran the other calls
    EXPECT_EQ(ZVectorKernels::ComplexMulConj, ZVectorKernels::ComplexMulConj.KernelFor(GetCPUFeatureLevel()));
}

TEST_F(BlockKernels, ChannelPowerSums)
{
    const int32_t n = 15;
    std::vector<std::vector<float>> data;
    for (uint32_t c = 0; c < 5; ++c)
        data.push_back(RandomFloats(n, 30 + c, -2.0f, 2.0f));
    std::vector<const float*> channels;
    for (const auto& d : data)
        channels.push_back(d.data());
    const float k = 0.37f;
    // Starts at zero channels to pin down how the kernels treat an empty count.
    for (int32_t count : {0, 1, 2, 3, 4, 5})
    {
        SCOPED_TRACE("channels=" + std::to_string(count));
        std::vector<float> sum(n), reduced(n);
        // The SSE2 build's sums, forced (the 256-bit build fuses the later squares; its own tests cover it).
        ZVectorKernels::ChannelPowerSum.KernelFor(0)(sum.data(), channels.data(), count, n);
        ZVectorKernels::ChannelReduce.KernelFor(0)(reduced.data(), channels.data(), count, n, k);
        for (int32_t i = 0; i < n; ++i)
        {
            // The first channel is squared before the loop looks at count, so a count of 0 is
            // expected to give the same result as a count of 1. A caller must therefore supply one
            // readable channel even then.
            float acc = data[0][i] * data[0][i];
            for (int32_t c = 1; c < count; ++c)
                acc = acc + data[c][i] * data[c][i];
            EXPECT_EQ(sum[i], acc);
            EXPECT_EQ(reduced[i], acc * k);
        }
    }
    // The first channel may be the destination.
    std::vector<float> first = data[0];
    // The first pointer refers to the storage of first itself, so the second call below reads and
    // writes the same array. The separate expected result has to be computed before that call
    // destroys the channel.
    std::vector<const float*> withFirst = {first.data(), data[1].data(), data[2].data()};
    std::vector<float> expected(n);
    ZVectorKernels::ChannelPowerSum(expected.data(), withFirst.data(), 3, n);
    ZVectorKernels::ChannelPowerSum(first.data(), withFirst.data(), 3, n);
    EXPECT_EQ(first, expected);

    const float one[2] = {2.0f, -3.0f};
    const float* single[] = {one};
    float out[2];
    ZVectorKernels::ChannelPowerSum(out, single, 1, 2);
    EXPECT_EQ(out[0], 4.0f);
    EXPECT_EQ(out[1], 9.0f);
    const std::vector<float> ones(6, 1.0f);
    const float* three[] = {ones.data(), ones.data(), ones.data()};
    std::vector<float> r(6);
    ZVectorKernels::ChannelPowerSum(r.data(), three, 3, 6);
    EXPECT_EQ(r, std::vector<float>(6, 3.0f));
    ZVectorKernels::ChannelReduce(r.data(), three, 2, 6, 0.5f);
    EXPECT_EQ(r, std::vector<float>(6, 1.0f));
    EXPECT_EQ(ZVectorKernels::ChannelPowerSum, ZVectorKernels::ChannelPowerSum.KernelFor(GetCPUFeatureLevel()));
    EXPECT_EQ(ZVectorKernels::ChannelReduce, ZVectorKernels::ChannelReduce.KernelFor(GetCPUFeatureLevel()));
}

TEST_F(BlockKernels, MatrixProduct)
{
    const float a[] = {1, 2, 3, 4};
    const float b[] = {5, 6, 7, 8};
    float out[4];
    ZVectorKernels::StridedDotRows(out, a, b, 2);
    // Row by column: 1 * 5 + 2 * 7 = 19 and 1 * 6 + 2 * 8 = 22. Swapping the operands would give
    // 23 in the first place.
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{19, 22, 43, 50}));
    for (int32_t n : {1, 3, 4, 5, 9, 16})
    {
        const auto ma = RandomFloats(n * n, 40);
        const auto mb = RandomFloats(n * n, 41);
        // Multiplying by the identity involves only products with 0 and 1, which are exact, so the
        // dispatched kernel can be compared exactly whichever build it is.
        std::vector<float> identity(n * n, 0.0f);
        for (int32_t i = 0; i < n; ++i)
            identity[i * n + i] = 1.0f;
        std::vector<float> product(n * n), copy(n * n);
        ZVectorKernels::StridedDotRows.KernelFor(0)(product.data(), ma.data(), mb.data(), n);  // SSE2 order
        ZVectorKernels::StridedDotRows(copy.data(), ma.data(), identity.data(), n);
        EXPECT_EQ(copy, ma);
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j)
            {
                // The terms are added in rising k from zero, the same order as the level 0 kernel.
                // Float addition depends on order, so another order here could break the exact
                // match.
                float acc = 0.0f;
                for (int32_t k = 0; k < n; ++k)
                    acc = acc + ma[i * n + k] * mb[k * n + j];
                EXPECT_EQ(product[i * n + j], acc);
            }
    }
    EXPECT_EQ(ZVectorKernels::StridedDotRows, ZVectorKernels::StridedDotRows.KernelFor(GetCPUFeatureLevel()));
}

TEST_F(BlockKernels, RunningSumIsACentredAverage)
{
    struct Case
    {
        std::vector<float> src;
        int32_t length;
        std::vector<float> expected;
    };
    // The sum is divided by the full length even where the window hangs over an end. For length 3
    // on four threes the first output is (3 + 3) / 3 = 2, not 3. The last argument stays false
    // below because one row has a negative result that clamping would change.
    const Case cases[] = {
        {{3, 3, 3, 3}, 3, {2, 3, 3, 2}},
        {{1, -2, 5}, 1, {1, -2, 5}},
        {{1, 1, 1}, 5, {0.6f, 0.6f, 0.6f}},
        {{1, 1, 1, 1, 1, 1, 1, 1}, 9, {5 / 9.f, 6 / 9.f, 7 / 9.f, 8 / 9.f, 8 / 9.f, 7 / 9.f, 6 / 9.f, 5 / 9.f}},
        {{4, 8}, 0, {4, 8}},  // a length below one counts as one
    };
    for (const auto& c : cases)
    {
        std::vector<float> dst(c.src.size());
        ZVectorKernels::RunningSum(dst.data(), c.src.data(), static_cast<int32_t>(c.src.size()), c.length, false);
        for (size_t i = 0; i < dst.size(); ++i)
            EXPECT_NEAR(dst[i], c.expected[i], 1e-6) << "length " << c.length << " at " << i;
    }
    // Against the window definition on random data, lengths shorter and longer than the block.
    const auto src = RandomFloats(200, 50, 0.0f, 1.0f);
    for (int32_t length : {2, 7, 16, 199, 300})
    {
        std::vector<float> dst(src.size());
        ZVectorKernels::RunningSum(dst.data(), src.data(), 200, length, true);
        // An even length cannot be centred and leans towards earlier samples: length 16 covers i -
        // 8 to i + 7. An odd length such as 7 covers i - 3 to i + 3.
        const int32_t behind = length / 2;
        const int32_t ahead = length - behind;
        for (int32_t i = 0; i < 200; ++i)
        {
            double sum = 0.0;
            for (int32_t k = i - behind; k < i + ahead; ++k)
                if (k >= 0 && k < 200)
                    sum += src[k];
            EXPECT_NEAR(dst[i], sum / length, 1e-5) << length << " " << i;
        }
    }
    EXPECT_EQ(ZVectorKernels::RunningSum, ZVectorKernels::RunningSum.KernelFor(GetCPUFeatureLevel()));
}

TEST_F(BlockKernels, RunningSumClampsRoundingResidue)
{
    // The huge first sample swallows the 1 in the behind sum, which ends at -1 once both have left the window.
    const std::vector<float> src = {1e20f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<float> raw(src.size()), clamped(src.size());
    ZVectorKernels::RunningSum(raw.data(), src.data(), 9, 2, false);
    ZVectorKernels::RunningSum(clamped.data(), src.data(), 9, 2, true);
    // The true average here is (0 + 0) / 2, so a negative value is pure residue. The assertion
    // makes sure there is something to clamp; without it the loop could pass with both outputs
    // equal.
    ASSERT_LT(raw[3], 0.0f);
    for (size_t i = 0; i < src.size(); ++i)
        EXPECT_EQ(clamped[i], raw[i] < 0.0f ? 0.0f : raw[i]) << i;
}

TEST_F(BlockKernels, PowerCurveTilt)
{
    const int32_t n = 3000;  // more than one 1024-sample piece
    const auto src = RandomFloats(n, 60);
    const double slope = 3.0;
    const double rate = 48000.0;
    std::vector<float> dst(n);
    ZVectorKernels::PowerCurveBlocks(dst.data(), src.data(), n, slope, rate);
    for (int32_t i = 0; i < n; ++i)
    {
        // With these settings v grows by 0.4 per bin, so bins 0 to 2 lie at or below 1 and keep
        // their value, and the tilt begins at bin 3 with v = 1.2. From there a doubling of v
        // raises the level by slope decibels.
        const double v = i * rate / (40.0 * n);
        const double factor = std::pow(std::max(v, 1.0), slope / (20.0 * std::log10(2.0)));
        // Mostly a relative bound; the small constant keeps it usable where a random source value
        // is close to zero.
        EXPECT_NEAR(dst[i], src[i] * factor, 2e-5 * std::fabs(src[i] * factor) + 1e-7) << i;
        if (v <= 1.0)
        {
            EXPECT_EQ(dst[i], src[i]);
        }
    }
    // 20 log10(2) dB per doubling doubles the value at v = 2 (n = 100, rate 8000: bin 1 is v = 2).
    std::vector<float> ones(100, 1.0f), tilted(100);
    ZVectorKernels::PowerCurveBlocks(tilted.data(), ones.data(), 100, 20.0 * std::log10(2.0), 8000.0);
    EXPECT_NEAR(tilted[1], 2.0f, 1e-5);
    // A rate of zero puts v at 0 for all bins, so the factor stays 1 and the call must come out as
    // a plain copy.
    ZVectorKernels::PowerCurveBlocks(tilted.data(), src.data(), 100, 6.0, 0.0);
    EXPECT_EQ(tilted, std::vector<float>(src.begin(), src.begin() + 100));
    auto inPlace = src;
    ZVectorKernels::PowerCurveBlocks(inPlace.data(), inPlace.data(), n, slope, rate);
    EXPECT_EQ(inPlace, dst);
    EXPECT_EQ(ZVectorKernels::PowerCurveBlocks, ZVectorKernels::PowerCurveBlocks.KernelFor(GetCPUFeatureLevel()));
}
}
