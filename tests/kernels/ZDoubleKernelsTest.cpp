/*
 * Checks the double-precision kernel slots against plain scalar arithmetic or hand-worked results.
 * Most slots are reached through KernelFor(0), which must yield the ZKernelsSSE2 function; the
 * bounded integer ramp is called directly. The element-wise kernels share one table-driven test,
 * while ramps, pair kernels, swap and the edge cases of negate and clamp have tests of their own.
 * Sentinel values past the count catch overruns, and several kernels also run with the destination
 * equal to the source.
 */
#include "library/kernels/ZDoubleKernels.h"

#include "tests/kernels/ZKernelTestSupport.h"

#include "platform/ZProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
class DoubleKernels : public ZKernelTest
{
};

// The range reaches beyond both bounds of the clamp case, -1.5 and 2.0, so its two limits and the
// pass-through between them can all be exercised.
std::vector<double> RandomDoubles(int32_t n, uint32_t seed)
{
    return RandomValues(static_cast<size_t>(n), seed, -3.0, 3.0);
}

// One element-wise slot (the SSE2 build, forced; the 256-bit build has its own tests): the call, the plain scalar
// reference, and the binding check.
struct MapCase
{
    std::string name;
    // Hides the differing signatures and constants behind one shape. It must also work with dst
    // equal to src, since the test calls it that way too.
    std::function<void(double* dst, const double* src, int32_t n)> call;
    // Results are compared exactly, so the order of operations here matters: (s * s) * s and s *
    // (s * s) can round differently.
    std::function<double(double)> reference;
    std::function<bool()> bound;
};

TEST_F(DoubleKernels, ElementWiseSlotsMatchScalarReference)
{
    using namespace ZVectorKernels;
    const double a = 0.75;
    const double b = -1.25;
    const std::vector<MapCase> cases = {
        {"NegateDouble",
         [](double* dst, const double* src, int32_t n)
         {
             // The negate kernel takes a single buffer and works in place, so the source is copied
             // to the destination first.
             std::memcpy(dst, src, sizeof(double) * static_cast<size_t>(n));
             NegateDouble.KernelFor(0)(dst, n);
         },
         [](double s) { return -s; }, [] { return NegateDouble.KernelFor(0) == &ZKernelsSSE2::NegateDouble; }},
        {"ClampDouble",
         [](double* dst, const double* src, int32_t n) { ClampDouble.KernelFor(0)(dst, src, n, -1.5, 2.0); },
         [](double s) { return std::max(std::min(s, 2.0), -1.5); },
         [] { return ClampDouble.KernelFor(0) == &ZKernelsSSE2::ClampDouble; }},
        {"AddConstMulConstDouble",
         [=](double* dst, const double* src, int32_t n) { AddConstMulConstDouble.KernelFor(0)(dst, src, n, a, b); },
         [=](double s) { return (s + a) * b; },
         [] { return AddConstMulConstDouble.KernelFor(0) == &ZKernelsSSE2::AddConstMulConstDouble; }},
        {"MulConstAddConstDouble",
         [=](double* dst, const double* src, int32_t n) { MulConstAddConstDouble.KernelFor(0)(dst, src, n, a, b); },
         [=](double s) { return s * a + b; },
         [] { return MulConstAddConstDouble.KernelFor(0) == &ZKernelsSSE2::MulConstAddConstDouble; }},
        {"CubeDouble", [](double* dst, const double* src, int32_t n) { CubeDouble.KernelFor(0)(dst, src, n); },
         [](double s) { return (s * s) * s; }, [] { return CubeDouble.KernelFor(0) == &ZKernelsSSE2::CubeDouble; }},
        {"Pow4Double", [](double* dst, const double* src, int32_t n) { Pow4Double.KernelFor(0)(dst, src, n); },
         [](double s) { return (s * s) * (s * s); },
         [] { return Pow4Double.KernelFor(0) == &ZKernelsSSE2::Pow4Double; }},
    };
    for (const auto& c : cases)
    {
        // An SSE2 register holds two doubles, so the odd lengths leave a single element after the
        // last full pair, and 0 must write nothing.
        for (int32_t n : {0, 1, 3, 4, 7, 64, 101})
        {
            SCOPED_TRACE(c.name + " n=" + std::to_string(n));
            const auto src = RandomDoubles(n + 1, 7);
            // The extra element holds 42.0 and must survive the call.
            std::vector<double> dst(static_cast<size_t>(n) + 1, 42.0);
            c.call(dst.data(), src.data(), n);
            for (int32_t i = 0; i < n; ++i)
                EXPECT_EQ(dst[i], c.reference(src[i])) << i;
            EXPECT_EQ(dst[n], 42.0) << "wrote past the count";
            // In place gives the same.
            std::vector<double> inPlace(src);
            c.call(inPlace.data(), inPlace.data(), n);
            for (int32_t i = 0; i < n; ++i)
                EXPECT_EQ(inPlace[i], dst[i]);
        }
        // Asked only after the slot has been used at every length.
        EXPECT_TRUE(c.bound()) << c.name << " still points at its resolver";
    }
}

TEST_F(DoubleKernels, NegateFlipsTheSignOfZero)
{
    // Zero needs a sign-bit check because 0.0 == -0.0 would hide a wrong sign. Computing 0.0 - x
    // would fail here, as it gives +0.0 for an input of +0.0.
    double x[2] = {0.0, -0.0};
    ZVectorKernels::NegateDouble.KernelFor(0)(x, 2);
    EXPECT_TRUE(std::signbit(x[0]));
    EXPECT_FALSE(std::signbit(x[1]));
}

TEST_F(DoubleKernels, ClampTakesTheMinimumFirst)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double in, lo, hi, expected;
    };
    // The first and last rows fix the order. NaN must become the upper bound 1, not pass through.
    // With lo 2 above hi 1, the minimum gives 0 and the maximum then gives 2; the opposite order
    // would end at 1.
    const Case cases[] = {{nan, -1, 1, 1}, {-3, -1, 1, -1}, {0.5, -1, 1, 0.5}, {0.0, 2, 1, 2}};
    for (const auto& c : cases)
    {
        // Through both the vector body and the scalar tail.
        std::vector<double> src(5, c.in);
        std::vector<double> dst(5);
        ZVectorKernels::ClampDouble.KernelFor(0)(dst.data(), src.data(), 5, c.lo, c.hi);
        for (double v : dst)
            EXPECT_EQ(v, c.expected) << c.in;
    }
}

TEST_F(DoubleKernels, RampReturnsTheNextStart)
{
    struct Case
    {
        int32_t n;
        double start, step;
    };
    for (const auto& c : {Case{5, 1.0, 0.5}, Case{0, 2.0, 1.0}, Case{-3, 2.0, 1.0}, Case{1000, -4.0, 0.001}})
    {
        // Keeps the size positive: a count of -3 cast straight to size_t would ask for an enormous
        // buffer.
        std::vector<double> dst(static_cast<size_t>(std::max(c.n, 1)));
        const double next = ZVectorKernels::RampDouble.KernelFor(0)(dst.data(), c.n, c.start, c.step);
        // The returned value must equal start + n * step exactly, so rounding error built up by
        // repeated addition could fail here, while the elements below get a few units of
        // tolerance. A zero or negative count returns start unchanged.
        EXPECT_EQ(next, c.n > 0 ? c.start + c.n * c.step : c.start);
        for (int32_t i = 0; i < c.n; ++i)
            EXPECT_DOUBLE_EQ(dst[i], c.start + i * c.step);
    }
    double five[5];
    EXPECT_EQ(ZVectorKernels::RampDouble.KernelFor(0)(five, 5, 1.0, 0.5), 3.5);
    EXPECT_EQ(std::vector<double>(five, five + 5), (std::vector<double>{1, 1.5, 2, 2.5, 3}));
    EXPECT_EQ(ZVectorKernels::RampDouble.KernelFor(0), &ZKernelsSSE2::RampDouble);
}

TEST_F(DoubleKernels, PairKernels)
{
    struct Case
    {
        double x, y, nx, ny;
    };
    // The zero pair must stay zero instead of becoming NaN from 0 / 0. The pair (1e-6, 0) gives
    // 0.1, so tiny lengths are not scaled up to 1: the divisor there is 1e-5, whereas (3, 4) is
    // divided by its true length 5.
    const Case normalize[] = {
        {3, 4, 0.6, 0.8}, {0, 0, 0, 0}, {1e-6, 0, 0.1, 0}, {-5, 12, -5.0 / 13, 12.0 / 13}, {2, 0, 1, 0}};
    std::vector<double> src;
    for (const auto& c : normalize)
    {
        src.push_back(c.x);
        src.push_back(c.y);
    }
    // The count is in pairs, so the buffers hold twice as many doubles.
    const int32_t n = static_cast<int32_t>(std::size(normalize));
    std::vector<double> out(src.size());
    ZVectorKernels::ComplexNormalizeDouble.KernelFor(0)(out.data(), src.data(), n);
    std::vector<double> inPlace(src);
    ZVectorKernels::ComplexNormalizeDouble.KernelFor(0)(inPlace.data(), inPlace.data(), n);
    for (int32_t i = 0; i < n; ++i)
    {
        EXPECT_NEAR(out[2 * i], normalize[i].nx, 1e-12) << i;
        EXPECT_NEAR(out[2 * i + 1], normalize[i].ny, 1e-12) << i;
    }
    EXPECT_EQ(inPlace, out);

    double p[6] = {1, 2, 3, -4, 0.5, 7};
    // Each pair (x, y) becomes (-y, x), so (3, -4) gives (4, 3). As source and destination are the
    // same, both parts must be read before either is overwritten. Applying it twice negates the
    // original pair.
    ZVectorKernels::ComplexMulJDouble.KernelFor(0)(p, p, 3);
    EXPECT_EQ(std::vector<double>(p, p + 6), (std::vector<double>{-2, 1, 4, 3, -7, 0.5}));
    ZVectorKernels::ComplexMulJDouble.KernelFor(0)(p, p, 3);
    EXPECT_EQ(std::vector<double>(p, p + 6), (std::vector<double>{-1, -2, -3, 4, -0.5, -7}));
    EXPECT_EQ(ZVectorKernels::ComplexNormalizeDouble.KernelFor(0), &ZKernelsSSE2::ComplexNormalizeDouble);
    EXPECT_EQ(ZVectorKernels::ComplexMulJDouble.KernelFor(0), &ZKernelsSSE2::ComplexMulJDouble);
}

TEST_F(DoubleKernels, SwapExchangesBitPatterns)
{
    const int32_t n = 7;
    std::vector<uint64_t> a(n);
    std::vector<uint64_t> b(n);
    for (int32_t i = 0; i < n; ++i)
    {
        a[i] = 0x7FF0000000000001ull + i;  // signalling NaN patterns
        // Negative zero followed by negative subnormals, which a numeric comparison or a flush to
        // zero could confuse with plain zero.
        b[i] = 0x8000000000000000ull + i;
    }
    std::vector<double> da(n);
    std::vector<double> db(n);
    // Copies the bits; assigning the integers would convert their numeric values instead. The
    // results are compared with memcmp because NaN never equals itself.
    std::memcpy(da.data(), a.data(), n * sizeof(double));
    std::memcpy(db.data(), b.data(), n * sizeof(double));
    ZVectorKernels::SwapDouble.KernelFor(0)(da.data(), db.data(), n);
    EXPECT_EQ(std::memcmp(da.data(), b.data(), n * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(db.data(), a.data(), n * sizeof(double)), 0);
    EXPECT_EQ(ZVectorKernels::SwapDouble.KernelFor(0), &ZKernelsSSE2::SwapDouble);
}

TEST_F(DoubleKernels, BoundedRamp)
{
    struct Case
    {
        int64_t start, step, limit;
        int32_t n;
        int32_t count;
        int64_t result;
        std::vector<int64_t> stored;
    };
    // A value is stored before the stop is decided. In the first row 0, 10 and 20 are stored, the
    // next value 30 exceeds 25, and the call returns 30 with a count of 2, one less than the
    // number stored. A ramp that runs its full length reports n, as in the second row. In the
    // fourth row the start 5 is already above the limit 3, yet it is still stored.
    const Case cases[] = {
        {0, 10, 25, 10, 2, 30, {0, 10, 20}},
        {0, 10, 1000, 10, 10, 100, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}},
        {0, 10, 25, 0, 0, 0, {}},
        {5, 1, 3, 4, 0, 6, {5}},
        {-20, 10, -5, 5, 1, 0, {-20, -10}},
    };
    for (const auto& c : cases)
    {
        std::vector<int64_t> v(16, -1);
        // A value no case expects, so the check also proves that the count is written when n is 0.
        int32_t count = -99;
        const int64_t r = ZVectorKernels::RampInt64Bounded(v.data(), c.n, c.start, c.step, c.limit, &count);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(r, c.result);
        for (size_t i = 0; i < c.stored.size(); ++i)
            EXPECT_EQ(v[i], c.stored[i]);
        EXPECT_EQ(v[c.stored.size()], -1) << "stored past the stop";
    }
    EXPECT_EQ(ZVectorKernels::RampInt64Bounded, &ZKernelsSSE2::RampInt64Bounded);
}
}
