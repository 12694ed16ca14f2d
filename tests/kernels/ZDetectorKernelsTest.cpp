#include "library/kernels/ZDetectorKernels.h"
#include "library/kernels/ZKernelDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Seeded values with the awkward ones mixed in: zeros of both signs, negatives, NaN, large and tiny values.
std::vector<float> Awkward(int32_t n, uint32_t seed)
{
    const float special[] = {0.0f, -0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1e9f, 1e-40f, 0.25f};
    std::vector<float> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        v[size_t(i)] = (seed >> 28) < 3 ? special[(seed >> 8) % 7] : float((seed >> 8) * (1.0 / 16777216.0) * 4.0);
    }
    return v;
}

bool SameValue(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }
}

TEST(ZDetectorKernelsTest, SqrtEqualsTheScalarRootAtEveryLength)
{
    for (int32_t n : {0, 1, 3, 4, 5, 31, 32, 33, 257})
    {
        std::vector<float> v = Awkward(n, uint32_t(n) + 7u);
        const std::vector<float> in = v;
        ZDetectorKernels::Sqrt(v.data(), n);
        for (int32_t i = 0; i < n; ++i)
        {
            const float want = std::sqrt(in[size_t(i)]);
            ASSERT_TRUE(SameValue(v[size_t(i)], want)) << n << " at " << i << ": " << in[size_t(i)];
            ASSERT_EQ(std::signbit(v[size_t(i)]), std::signbit(want)) << n << " at " << i;
        }
    }
}

// The energy correction's gains: the scalar expression's bits at every length (the vectors' tails), for ratios
// from nearly 0 to the largest either way, a settled 0 and NaN.
TEST(ZDetectorKernelsTest, InverseRootOfOnePlusEqualsTheScalarExpression)
{
    for (int32_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 63, 64})
    {
        std::vector<double> in(static_cast<size_t>(n));
        uint32_t seed = uint32_t(n) * 17u + 3u;
        for (double& x : in)
        {
            seed = seed * 1664525u + 1013904223u;
            const double u = double(seed >> 8) / 16777216.0;
            x = (seed >> 28) == 0   ? std::numeric_limits<double>::quiet_NaN()
                : (seed >> 28) == 1 ? 0.0
                                    : 999.0 * u - 0.999 * (1.0 - u);
        }
        std::vector<float> out(size_t(n) + 1, 7.0f);
        ZDetectorKernels::InverseRootOfOnePlus(out.data(), in.data(), n);
        for (int32_t i = 0; i < n; ++i)
        {
            const float want = float(1.0 / std::sqrt(1.0 + in[size_t(i)]));
            ASSERT_TRUE(SameValue(out[size_t(i)], want)) << n << " at " << i << ": " << in[size_t(i)];
        }
        EXPECT_EQ(out[size_t(n)], 7.0f) << "written past the count, " << n;
    }
}

TEST(ZDetectorKernelsTest, ScaledRootClampsNegativesAndNaNToZero)
{
    for (int32_t n : {1, 2, 3, 17, 64})
        for (double scale : {1.0, 0.5, 3.7})
        {
            const std::vector<float> in = Awkward(n, uint32_t(n) * 31u + 1u);
            std::vector<double> out(size_t(n), -5.0);
            ZDetectorKernels::ScaledRoot(out.data(), in.data(), n, scale);
            for (int32_t i = 0; i < n; ++i)
            {
                const double x = double(in[size_t(i)]) * scale;
                const double want = x > 0.0 ? std::sqrt(x) : 0.0;
                ASSERT_EQ(out[size_t(i)], want) << n << " at " << i << ": " << in[size_t(i)];
            }
        }
}

TEST(ZDetectorKernelsTest, SquaredExcessGainEqualsTheScalarStagesBitForBit)
{
    // The stages as the equaliser ran them one by one, against the kernel in place and out of place; the
    // settings cover a negative depth (zeros of both signs), a limit inside the depth and levels far above. The
    // AVX2 build multiplies by 1 / room where the stages divide by room: its stages are those, and the quotient's
    // result lies within one step of a float of its own (the share within about a unit in the last place of a
    // double, far below a float's step, which only a value at a float's midpoint can cross).
    const bool reciprocal = GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2;
    struct Case
    {
        double scale, threshold, room, depth, limit;
    };
    const Case cases[] = {{1.0, 0.2, 0.8, -6.0, 6.0}, {2.5, 0.05, 0.95, 9.0, 4.0}, {0.3, 0.9, 0.1, -30.0, 12.0}};
    for (const Case& c : cases)
        for (int32_t n : {1, 3, 4, 5, 31, 32, 33})
        {
            std::vector<float> in = Awkward(n, uint32_t(n) * 13u + 5u);
            std::vector<float> out(size_t(n), -7.0f);
            ZDetectorKernels::SquaredExcessGain(out.data(), in.data(), n, c.scale, c.threshold, c.room, c.depth,
                                                c.limit);
            std::vector<double> root(static_cast<size_t>(n));
            ZDetectorKernels::ScaledRoot(root.data(), in.data(), n, c.scale);
            for (int32_t i = 0; i < n; ++i)
            {
                const double excess = root[size_t(i)] - c.threshold;
                const double quotient = std::min(std::max(excess / c.room, 0.0), 1.0);
                const double share = reciprocal ? std::min(std::max(excess * (1.0 / c.room), 0.0), 1.0) : quotient;
                const float want = float(std::min(std::max(c.depth * share, -c.limit), c.limit));
                ASSERT_TRUE(SameValue(out[size_t(i)], want)) << n << " at " << i << ": " << in[size_t(i)];
                ASSERT_EQ(std::signbit(out[size_t(i)]), std::signbit(want)) << n << " at " << i;
                const float exact = float(std::min(std::max(c.depth * quotient, -c.limit), c.limit));
                if (exact == exact)
                {
                    ASSERT_LE(std::fabs(out[size_t(i)] - exact), std::fabs(std::nextafter(exact, 2.0f * exact) - exact))
                        << n << " at " << i;
                }
            }
            ZDetectorKernels::SquaredExcessGain(in.data(), in.data(), n, c.scale, c.threshold, c.room, c.depth,
                                                c.limit);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(std::memcmp(&in[size_t(i)], &out[size_t(i)], sizeof(float)), 0) << n << " at " << i;
        }
}

TEST(ZDetectorKernelsTest, LnOffsetOfABlockEqualsItsValuesOneByOne)
{
    // Every width of the kernel (the widest vectors first, then narrower ones, then single values) gives each value
    // the bits it gets alone, sums outside the normal range among them.
    for (int32_t n : {16, 37, 64, 100})
    {
        std::vector<float> in = Awkward(n, uint32_t(n) * 5u + 9u);
        for (int32_t i = 0; i < n; i += 3)
            in[size_t(i)] = float(std::exp(double(i) * 0.7 - 40.0));
        std::vector<float> block(static_cast<size_t>(n)), one(static_cast<size_t>(n));
        ZDetectorKernels::LnOffset(block.data(), in.data(), n, 1e-15f);
        for (int32_t i = 0; i < n; ++i)
            ZDetectorKernels::LnOffset(&one[size_t(i)], &in[size_t(i)], 1, 1e-15f);
        for (int32_t i = 0; i < n; ++i)
            ASSERT_EQ(std::memcmp(&block[size_t(i)], &one[size_t(i)], sizeof(float)), 0) << n << " at " << i;
    }
}

TEST(ZDetectorKernelsTest, LinkPairEqualsTheScalarLoopsBitForBit)
{
    // The link as the equaliser ran it in plain loops, with zeros of both signs, negatives and NaN in either
    // channel, for a few link amounts.
    for (const double link : {0.5, 0.25, 1.0})
        for (int32_t n : {1, 3, 4, 5, 31, 32, 33})
        {
            std::vector<float> a = Awkward(n, uint32_t(n) * 17u + 3u);
            std::vector<float> b = Awkward(n, uint32_t(n) * 29u + 11u);
            std::vector<float> wantA = a, wantB = b;
            const double keep = 1.0 - link;
            for (int32_t i = 0; i < n; ++i)
            {
                const float p = std::max(std::max(0.0f, a[size_t(i)]), b[size_t(i)]);
                wantA[size_t(i)] = float(keep * a[size_t(i)] + link * p);
                wantB[size_t(i)] = float(keep * b[size_t(i)] + link * p);
            }
            ZDetectorKernels::LinkPair(a.data(), b.data(), n, keep, link);
            for (int32_t i = 0; i < n; ++i)
            {
                ASSERT_EQ(std::memcmp(&a[size_t(i)], &wantA[size_t(i)], sizeof(float)), 0) << n << " at " << i;
                ASSERT_EQ(std::memcmp(&b[size_t(i)], &wantB[size_t(i)], sizeof(float)), 0) << n << " at " << i;
            }
        }
}

TEST(ZDetectorKernelsTest, LnOffsetStaysWithinTwoUnitsOfTheLastPlace)
{
    // Seeded sums over the whole positive range, then the awkward ones, which take the C library's logarithm.
    for (int32_t n : {1, 3, 4, 7, 64, 1001})
        for (float offset : {0.0f, 1e-15f})
        {
            std::vector<float> in(static_cast<size_t>(n));
            uint32_t seed = uint32_t(n) * 7u + 3u;
            for (float& x : in)
            {
                seed = seed * 1664525u + 1013904223u;
                x = float(std::exp((seed >> 8) * (1.0 / 16777216.0) * 170.0 - 85.0));
            }
            std::vector<float> out(static_cast<size_t>(n));
            ZDetectorKernels::LnOffset(out.data(), in.data(), n, offset);
            for (int32_t i = 0; i < n; ++i)
            {
                const double want = std::log(double(in[size_t(i)] + offset));
                ASSERT_NEAR(out[size_t(i)], want, 1.2e-7 * std::fabs(want) + 1e-7) << n << " at " << i;
            }
        }
    const std::vector<float> awkward = Awkward(37, 5u);
    std::vector<float> out(awkward.size());
    ZDetectorKernels::LnOffset(out.data(), awkward.data(), int32_t(awkward.size()), 0.0f);
    for (size_t i = 0; i < awkward.size(); ++i)
    {
        // The sum as the kernel forms it (a subnormal is zero where the processor flushes them).
        const float x = awkward[i] + 0.0f;
        if (!(x >= 1.17549435e-38f && x <= 3.40282347e38f))
        {
            ASSERT_TRUE(SameValue(out[i], std::log(x))) << i << ": " << x;
        }
    }
}
