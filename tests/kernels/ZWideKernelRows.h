#pragma once
// The differential rig of the wide builds' kernel tests: the random arrays a row's kernel and its scalar reference
// both run on, the row, and the check of a build's kernel against the reference (bit for bit) and against the
// narrower builds (within the row's tolerance).

#include "tests/kernels/ZKernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <set>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace widekerneltest
{
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int32_t kHistory = 72;  // readable floats before each array's first element (the convolution's history)

inline float Fma(float a, float b, float c) { return std::fma(a, b, c); }
inline double Fma(double a, double b, double c) { return std::fma(a, b, c); }
// A value as the kernels' arithmetic reads it under denormals-are-zero: a denormal is a zero of its sign. A kernel
// may move a denormal unchanged where its formula computes a zero, or the other way round: every later operation
// reads the two alike, so the comparisons below take them as the same.
// (The bits decide: comparisons, and so the classification functions, already read a denormal as zero.)
inline float Daz(float x)
{
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    return (bits & 0x7f800000u) == 0 ? std::bit_cast<float>(bits & 0x80000000u) : x;
}
inline double Daz(double x)
{
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    return (bits & 0x7ff0000000000000u) == 0 ? std::bit_cast<double>(bits & 0x8000000000000000u) : x;
}
// The vector minimum and maximum: the second operand when either is NaN.
inline float VMin(float a, float b) { return a < b ? a : b; }
inline float VMax(float a, float b) { return a > b ? a : b; }
inline double VMin(double a, double b) { return a < b ? a : b; }
inline double VMax(double a, double b) { return a > b ? a : b; }

// Six float arrays (F) and four double arrays (D), all random, plus the results a kernel returns or writes back.
// With an alias set, F(k) is array alias[k]: the in-place form of a kernel.
struct Io
{
    std::vector<float> f[6];
    std::vector<double> d[4];
    std::vector<float> wide;  // the strided kernels' source
    int32_t offset = 0;
    int32_t alias[6] = {0, 1, 2, 3, 4, 5};
    int32_t aliasD[4] = {0, 1, 2, 3};
    double result[3] = {0, 0, 0};

    float* F(int k) { return f[alias[k]].data() + kHistory + offset; }
    double* D(int k) { return d[aliasD[k]].data() + kHistory + offset; }
};

// Uniform values of [0, 1), drawn once: the tests make thousands of input sets.
inline const std::vector<float>& Pool()
{
    static const std::vector<float> pool = RandomValues<float>(1 << 16, 99, 0.0f, 1.0f);
    return pool;
}

// Arrays of arrayFloats values of [lo, hi) (history included) and, when wideFloats is not 0, the strided kernels'
// source of that many.
inline Io MakeIo(uint32_t seed, float lo, float hi, int32_t offset, size_t arrayFloats, size_t wideFloats)
{
    const std::vector<float>& pool = Pool();
    size_t at = (size_t(seed) * 7919u) % pool.size();
    const auto next = [&]
    {
        at = at + 1 == pool.size() ? 0 : at + 1;
        return lo + (hi - lo) * pool[at];
    };
    Io io;
    io.offset = offset;
    for (auto& v : io.f)
    {
        v.resize(arrayFloats);
        for (float& x : v)
            x = next();
    }
    for (auto& v : io.d)
    {
        v.resize(arrayFloats);
        for (double& x : v)
            x = next() + next() * 1e-8;
    }
    if (wideFloats > 0)
    {
        // Copies of the pool, scaled once (the strided kernels only move values).
        io.wide.resize(wideFloats);
        std::vector<float> scaled(pool.size());
        for (size_t k = 0; k < pool.size(); ++k)
            scaled[k] = lo + (hi - lo) * pool[(k + at) % pool.size()];
        for (size_t k = 0; k < io.wide.size(); k += scaled.size())
            std::copy_n(scaled.begin(), std::min(scaled.size(), io.wide.size() - k), io.wide.begin() + ptrdiff_t(k));
    }
    return io;
}

// Special values spread over the first two arrays (and the double arrays): signed zeros, tiny numbers and
// denormals (read as zero under the kernels' flush-to-zero mode), then huge numbers, the infinities and NaN where
// the row takes them.
inline void PlantSpecials(Io& io, bool huge, bool infinities, bool nan)
{
    std::vector<float> specials = {-0.0f, 0.0f, -1e-30f, 1e-40f, 3.0f, -3e-39f, -1.0f};
    std::vector<double> doubles = {-0.0, 0.0, -1e-300, 1e-310, 3.0, -4e-320, -1.0};
    const auto add = [&](bool wanted, float f, double d)
    {
        if (!wanted)
            return;
        specials.push_back(f);
        doubles.push_back(d);
    };
    add(huge, 1e30f, 1e300);
    add(infinities, kInf, double(kInf));
    add(infinities, -kInf, -double(kInf));
    add(infinities && nan, kNaN, double(kNaN));
    for (int array = 0; array < 2; ++array)
        for (size_t k = 0; k < 60; ++k)
        {
            const size_t at = kHistory + 3 + 7 * k + array;
            io.f[array][at] = specials[(k + array) % specials.size()];
            io.d[array][at] = doubles[(k + array) % doubles.size()];
        }
}

struct Row
{
    const char* name;
    int32_t slot;
    // Runs the kernel of the given level on io's arrays for count n.
    std::function<void(int32_t level, Io& io, int32_t n)> run;
    // The formula of the build under test, scalar, on the same arrays.
    std::function<void(Io& io, int32_t n)> reference;
    float lo = -2.0f, hi = 2.0f;  // input range
    double tolerance = 1e-6;  // against the narrower builds, relative to max(1, |value|)
    int32_t inPlace = -1;  // the array that may be the same as array 0 (-1: none)
    bool nanInputs = true;  // NaN among the special values
    bool specials = true;  // infinities (and NaN, as nanInputs says) among the special values
    bool doubles = false;  // works on the double arrays
    int32_t inPlaceRight = -1;  // the array that may be the same as array 1 in the in-place form
    bool hugeInputs = true;  // numbers of 1e30 (1e300) among the special values
};

// A row name built at run time, kept for the rows' lifetime.
inline const char* KeepName(const std::string& text)
{
    static std::set<std::string> names;
    return names.insert(text).first->c_str();
}

// The kernel of a slot a build's row runs for a level.
template <typename Fn>
using KernelOfLevel = Fn (*)(int32_t level);
// The kernel type of a table entry.
template <auto& Entry>
using FnOf = typename std::remove_reference_t<decltype(Entry)>::Fn;

// Every array element and result of got against want: bit for bit (tolerance 0) or within the tolerance.
inline ::testing::AssertionResult Compare(const Io& got, const Io& want, double tolerance)
{
    const auto same = [&](auto x, auto y) { return tolerance == 0 ? SameBits(Daz(x), Daz(y)) : Near(x, y, tolerance); };
    const auto failure = [&](const char* what, int a, int64_t i, auto x, auto y)
    {
        return ::testing::AssertionFailure() << what << " array " << a << " index " << i - kHistory - got.offset << ": "
                                             << Describe(x) << " against " << Describe(y);
    };
    for (int a = 0; a < 6; ++a)
        for (size_t i = 0; i < got.f[a].size(); ++i)
            if (!same(got.f[a][i], want.f[a][i]))
                return failure("float", a, int64_t(i), got.f[a][i], want.f[a][i]);
    for (int a = 0; a < 4; ++a)
        for (size_t i = 0; i < got.d[a].size(); ++i)
            if (!same(got.d[a][i], want.d[a][i]))
                return failure("double", a, int64_t(i), got.d[a][i], want.d[a][i]);
    for (int r = 0; r < 3; ++r)
        if (!same(got.result[r], want.result[r]))
            return ::testing::AssertionFailure()
                   << "result " << r << ": " << Describe(got.result[r]) << " against " << Describe(want.result[r]);
    return ::testing::AssertionSuccess();
}

// Elementwise reference: the same scalar formula over every index (vector part and tail alike).
template <typename F>
void Each(int32_t n, F f)
{
    for (int32_t i = 0; i < n; ++i)
        f(i);
}

// A build's differential tests: the level its rows run for the kernels under test, the narrower levels compared
// within each row's tolerance, and the sizes of the arrays.
struct WideBuild
{
    int32_t level;
    std::vector<int32_t> narrower;
    size_t arrayFloats;  // each array, history included
    size_t (*wideFloats)(int32_t n);  // the strided kernels' source for count n
};

// One row, one count, one placement: the build's kernel against the reference, bit for bit, and against the
// narrower builds' kernels within the row's tolerance (not with special values, which no tolerance covers).
inline void CheckRow(const WideBuild& build, const Row& row, int32_t n, int32_t offset, bool inPlace, bool specials,
                     uint32_t seed)
{
    const bool strided = row.slot == 46 || row.slot == 47;
    Io start = MakeIo(seed, row.lo, row.hi, offset, build.arrayFloats, strided ? build.wideFloats(n) : 0);
    if (specials)
        PlantSpecials(start, row.hugeInputs, row.specials, row.nanInputs);
    if (inPlace)
    {
        start.alias[row.inPlace] = 0;
        start.aliasD[row.inPlace] = 0;
        if (row.inPlaceRight >= 0)
            start.alias[row.inPlaceRight] = 1;
    }
    Io wide = start, want = start;
    row.run(build.level, wide, n);
    row.reference(want, n);
    const std::string where = std::string(row.name) + " n=" + std::to_string(n) + " offset=" + std::to_string(offset) +
                              (inPlace ? " in place" : "") + (specials ? " special values" : "");
    EXPECT_TRUE(Compare(wide, want, 0.0)) << where << " against the reference";
    if (!specials)
        for (const int32_t level : build.narrower)
        {
            Io narrow = start;
            row.run(level, narrow, n);
            EXPECT_TRUE(Compare(wide, narrow, row.tolerance)) << where << " against level " << level;
        }
}

// Every row at every count, at offsets 0 and 1, apart and (where the row has one) in place; seeds from seed + 1 on.
inline void CheckRows(const WideBuild& build, const std::vector<Row>& rows, std::span<const int32_t> counts,
                      uint32_t seed)
{
    for (const Row& row : rows)
        for (const int32_t n : counts)
            for (const int32_t offset : {0, 1})
            {
                CheckRow(build, row, n, offset, false, false, ++seed);
                if (row.inPlace >= 0)
                    CheckRow(build, row, n, offset, true, false, ++seed);
            }
}

// Every row with special values, at offset 1: the finite ones for all, the infinities and NaN where the row takes
// them.
inline void CheckSpecials(const WideBuild& build, const std::vector<Row>& rows, std::initializer_list<int32_t> counts,
                          uint32_t seed)
{
    for (const Row& row : rows)
        for (const int32_t n : counts)
        {
            CheckRow(build, row, n, 1, false, true, ++seed);
            if (row.inPlace >= 0)
                CheckRow(build, row, n, 1, true, true, ++seed);
        }
}
}
