#include "platform/signal/ZSignal.h"
#include "platform/signal/ZSignalComplex.h"
#include "tests/support/ZFloatModes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

namespace sig = platform::signal;

namespace
{
template <typename T>
std::vector<T> Noise(int32_t n, uint32_t seed, double scale = 1.0)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-scale, scale);
    std::vector<T> v(static_cast<size_t>(n));
    for (T& x : v)
        x = static_cast<T>(d(rng));
    return v;
}

// Units in the last place between two values of one sign (a larger count for opposite signs, zeros alike, NaN
// with NaN 0).
template <typename T>
int64_t UnitsApart(T a, T b)
{
    if (std::isnan(a) && std::isnan(b))
        return 0;
    if (a == b)
        return 0;
    if (std::signbit(a) != std::signbit(b) || std::isnan(a) || std::isnan(b))
        return INT64_MAX;
    using Bits = std::conditional_t<sizeof(T) == 4, int32_t, int64_t>;
    Bits x, y;
    std::memcpy(&x, &a, sizeof a);
    std::memcpy(&y, &b, sizeof b);
    return x > y ? int64_t(x) - int64_t(y) : int64_t(y) - int64_t(x);
}

template <typename T>
class SignalTest : public testing::Test
{
};
using Precisions = testing::Types<float, double>;
TYPED_TEST_SUITE(SignalTest, Precisions);

TYPED_TEST(SignalTest, CountsBelowOneTouchNoMemory)
{
    // Null pointers everywhere: any read or write would crash (and ASan would name it).
    using T = TypeParam;
    T* d = nullptr;
    const T* s = nullptr;
    for (int32_t n : {0, -1, INT32_MIN})
    {
        int32_t index = 5;
        sig::Copy(d, s, n);
        sig::Move(d, s, n);
        sig::Zero(d, n);
        sig::Set(d, n, T(1));
        sig::MulC(d, s, n, T(2));
        sig::Sqr(d, s, n);
        sig::Add(d, s, s, n);
        sig::Mul(d, s, s, n);
        sig::AddProduct(d, s, s, n);
        sig::ThresholdLT(d, s, n, T(0));
        sig::Ln(d, s, n);
        sig::Exp(d, s, n);
        sig::Sqrt(d, s, n);
        sig::Sin(d, s, n);
        sig::Cos(d, s, n);
        sig::SinCos(d, d, s, n);
        sig::Convert(static_cast<double*>(nullptr), static_cast<const float*>(nullptr), n);
        sig::Convert(static_cast<float*>(nullptr), static_cast<const double*>(nullptr), n);
        EXPECT_EQ(sig::Sum(s, n), T(0));
        EXPECT_EQ(sig::SumAccurate(s, n), T(0));
        EXPECT_EQ(sig::Dot(s, s, n), T(0));
        EXPECT_EQ(sig::MaxAbs(s, n), T(0));
        EXPECT_EQ(sig::MinIndex(s, n, &index), T(0));
        EXPECT_EQ(index, -1);
        EXPECT_EQ(sig::MaxIndex(s, n, &index), T(0));
        sig::MulPerm(d, s, s, n);
        sig::AddProductPerm(d, s, s, n);
        sig::MulComplex(d, s, s, n);
        sig::AddProductComplex(d, s, s, n);
        sig::Magnitude(d, s, n);
        sig::Phase(d, s, n);
        sig::CartesianToPolar(d, d, s, n);
        sig::PolarToCartesian(d, s, s, n);
    }
}

TYPED_TEST(SignalTest, AccurateSumKeepsWhatPlainSummationLoses)
{
    using T = TypeParam;
    // 1 followed by many values each below half an ulp of the running sum in double: a plain double sum stays 1.
    std::vector<T> v(4097, static_cast<T>(std::ldexp(1.0, -60)));
    v[0] = 1;
    const long double exact = 1.0L + 4096.0L * std::ldexp(1.0L, -60);
    EXPECT_EQ(static_cast<long double>(sig::SumAccurate(v.data(), 4097)), static_cast<long double>(T(exact)));
    // Cancellation: big + small - big.
    const T big = static_cast<T>(std::is_same_v<T, float> ? 1e30 : 1e300);
    const T c[] = {big, T(3), -big, T(0.5)};
    EXPECT_EQ(sig::SumAccurate(c, 4), T(3.5));
    EXPECT_EQ(sig::SumAccurate(c, 0), T(0));
    EXPECT_EQ(sig::SumAccurate(c, -5), T(0));
}

TYPED_TEST(SignalTest, DotProductMatchesLongDoubleReference)
{
    using T = TypeParam;
    for (int32_t n : {1, 2, 7, 1000})
    {
        const std::vector<T> a = Noise<T>(n, 1), b = Noise<T>(n, 2);
        long double ref = 0;
        for (int32_t i = 0; i < n; ++i)
            ref += static_cast<long double>(a[i]) * b[i];
        EXPECT_NEAR(sig::Dot(a.data(), b.data(), n), static_cast<double>(ref),
                    (std::is_same_v<T, float> ? 1e-6 : 1e-12))
            << n;
    }
    const T one = 1;
    EXPECT_EQ(sig::Dot(&one, &one, 0), T(0));
    EXPECT_EQ(sig::Dot(&one, &one, -1), T(0));
}

TYPED_TEST(SignalTest, MinAndMaxGiveTheFirstIndex)
{
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    struct Case
    {
        std::vector<T> v;
        T min;
        int32_t minIndex;
        T max;
        int32_t maxIndex;
    };
    const Case cases[] = {
        {{3, 1, 4, 1, 5, 9, 2, 9}, 1, 1, 9, 5},
        {{-2}, -2, 0, -2, 0},
        {{5, 5, 5}, 5, 0, 5, 0},
        {{nan, 2, -1, nan, 7}, -1, 2, 7, 4},
        {{-0.0, 0.0}, -0.0, 0, -0.0, 0},
    };
    for (const Case& c : cases)
    {
        int32_t index = 99;
        EXPECT_EQ(sig::MinIndex(c.v.data(), static_cast<int32_t>(c.v.size()), &index), c.min);
        EXPECT_EQ(index, c.minIndex);
        EXPECT_EQ(sig::MaxIndex(c.v.data(), static_cast<int32_t>(c.v.size()), &index), c.max);
        EXPECT_EQ(index, c.maxIndex);
    }
    const T allNan[] = {nan, nan};
    int32_t index = 99;
    EXPECT_TRUE(std::isnan(sig::MaxIndex(allNan, 2, &index)));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(sig::MinIndex(allNan, 0, &index), T(0));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(sig::MaxIndex(allNan, -3, &index), T(0));
    EXPECT_EQ(index, -1);
}

TYPED_TEST(SignalTest, SumsProductsAndLargestMagnitude)
{
    using T = TypeParam;
    const int32_t n = 37;
    const std::vector<T> a = Noise<T>(n, 8), b = Noise<T>(n, 9);
    std::vector<T> sum(n + 1, T(-7)), product(n + 1, T(-7)), inPlace = a;
    sig::Add(sum.data(), a.data(), b.data(), n);
    sig::Mul(product.data(), a.data(), b.data(), n);
    sig::Mul(inPlace.data(), inPlace.data(), b.data(), n);
    T largest = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        ASSERT_EQ(sum[i], a[i] + b[i]);
        ASSERT_EQ(product[i], a[i] * b[i]);
        ASSERT_EQ(inPlace[i], a[i] * b[i]);
        largest = std::max(largest, std::fabs(a[i]));
    }
    EXPECT_EQ(sum[n], T(-7));
    EXPECT_EQ(product[n], T(-7));
    EXPECT_EQ(sig::MaxAbs(a.data(), n), largest);
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const T mixed[] = {nan, T(-3), T(2), nan};
    EXPECT_EQ(sig::MaxAbs(mixed, 4), T(3));
    EXPECT_EQ(sig::MaxAbs(mixed, 0), T(0));
    EXPECT_EQ(sig::MaxAbs(mixed, -1), T(0));
}

TYPED_TEST(SignalTest, ElementWiseFunctionsMatchTheStandardLibrary)
{
    using T = TypeParam;
    const int32_t n = 257;
    const std::vector<T> x = Noise<T>(n, 5, 20.0);
    std::vector<T> positive(x);
    for (T& v : positive)
        v = std::fabs(v) + T(1e-3);
    struct Case
    {
        void (*f)(T*, const T*, int32_t);
        T (*ref)(T);
        const std::vector<T>* in;
    };
    const Case cases[] = {
        {sig::Exp, [](T v) { return std::exp(v); }, &x},       {sig::Sqrt, [](T v) { return std::sqrt(v); }, &positive},
        {sig::Sin, [](T v) { return std::sin(v); }, &x},       {sig::Cos, [](T v) { return std::cos(v); }, &x},
        {sig::Ln, [](T v) { return std::log(v); }, &positive},
    };
    for (const Case& c : cases)
    {
        std::vector<T> out(n + 1, T(-7));
        c.f(out.data(), c.in->data(), n);
        for (int32_t i = 0; i < n; ++i)
            ASSERT_EQ(out[i], c.ref((*c.in)[i])) << i;
        EXPECT_EQ(out[n], T(-7));  // nothing written past n
        c.f(out.data(), c.in->data(), 0);
        c.f(out.data(), c.in->data(), -1);
        EXPECT_EQ(out[0], c.ref((*c.in)[0]));
        // In place.
        std::vector<T> inPlace = *c.in;
        c.f(inPlace.data(), inPlace.data(), n);
        EXPECT_EQ(inPlace[n - 1], c.ref((*c.in)[n - 1]));
    }
    // The float pair is the C library's; the double pair within a unit of it (its own test below).
    const int32_t units = std::is_same_v<T, float> ? 0 : 1;
    std::vector<T> s(n), co(n);
    sig::SinCos(s.data(), co.data(), x.data(), n);
    for (int32_t i = 0; i < n; ++i)
    {
        ASSERT_LE(UnitsApart(s[i], std::sin(x[i])), units) << i;
        ASSERT_LE(UnitsApart(co[i], std::cos(x[i])), units) << i;
    }
    std::vector<T> inPlace = x;
    sig::SinCos(inPlace.data(), co.data(), inPlace.data(), n);  // sine over its own input
    EXPECT_EQ(inPlace, s);
    EXPECT_LE(UnitsApart(co[3], std::cos(x[3])), units);
}
}

// Counts of zero or below touch nothing: null pointers would fault at the first access.
TEST(ZSignal, NonPositiveCountsReadAndWriteNothing)
{
    for (const int32_t n : {0, -1, std::numeric_limits<int32_t>::min()})
    {
        float* f = nullptr;
        double* d = nullptr;
        sig::Copy(f, f, n);
        sig::Copy(d, d, n);
        sig::Move(f, f, n);
        sig::Move(d, d, n);
        sig::Zero(f, n);
        sig::Zero(d, n);
        sig::Set(f, n, 1.0f);
        sig::Set(d, n, 1.0);
        sig::MulC(f, f, n, 2.0f);
        sig::MulC(d, d, n, 2.0);
        sig::Sqr(f, f, n);
        sig::Sqr(d, d, n);
        sig::AddProduct(f, f, f, n);
        sig::AddProduct(d, d, d, n);
        sig::ThresholdLT(f, f, n, 0.0f);
        sig::ThresholdLT(d, d, n, 0.0);
        sig::Ln(f, f, n);
        sig::Ln(d, d, n);
        sig::Convert(d, f, n);
        sig::Convert(f, d, n);
        EXPECT_EQ(sig::Sum(f, n), 0.0f);
        EXPECT_EQ(sig::Sum(d, n), 0.0);
        EXPECT_EQ(sig::Min(f, n), 0.0f);
        EXPECT_EQ(sig::Min(d, n), 0.0);
        EXPECT_EQ(sig::Max(f, n), 0.0f);
        EXPECT_EQ(sig::Max(d, n), 0.0);
    }
}

// The square roots' vector steps give the C library's bits for every kind of value, in the steps and in the tail.
TEST(ZSignal, SquareRootsMatchTheCLibraryForEveryKindOfValue)
{
    const float fs[] = {-1.0f, -0.0f, 0.0f, 1e-40f, 2.0f, INFINITY, -INFINITY, NAN, 0.25f, 3e38f, -5.0f};
    const double ds[] = {-1.0, -0.0, 0.0, 1e-310, 2.0, INFINITY, -INFINITY, NAN, 0.25, 1e300, -5.0};
    constexpr int32_t kCount = 11;
    float fo[kCount];
    double d_o[kCount];
    sig::Sqrt(fo, fs, kCount);
    sig::Sqrt(d_o, ds, kCount);
    for (int32_t i = 0; i < kCount; ++i)
    {
        const float fr = std::sqrt(fs[i]);
        const double dr = std::sqrt(ds[i]);
        EXPECT_EQ(std::memcmp(&fo[i], &fr, sizeof fr), 0) << i;
        EXPECT_EQ(std::memcmp(&d_o[i], &dr, sizeof dr), 0) << i;
    }
}

TEST(ZSignal, CopyMoveZeroAndSetFillExactlyNValues)
{
    std::vector<double> buffer = {1, 2, 3, 4, 5, 6};
    sig::Move(buffer.data() + 1, buffer.data(), 4);  // overlapping, forwards
    EXPECT_EQ(buffer, (std::vector<double>{1, 1, 2, 3, 4, 6}));
    sig::Move(buffer.data(), buffer.data() + 2, 4);  // overlapping, backwards
    EXPECT_EQ(buffer, (std::vector<double>{2, 3, 4, 6, 4, 6}));

    std::vector<float> out(5, -1.0f);
    const std::vector<float> in = {1.5f, -2.5f, 3.5f};
    sig::Copy(out.data(), in.data(), 3);
    EXPECT_EQ(out, (std::vector<float>{1.5f, -2.5f, 3.5f, -1.0f, -1.0f}));
    sig::Zero(out.data() + 1, 2);
    EXPECT_EQ(out, (std::vector<float>{1.5f, 0.0f, 0.0f, -1.0f, -1.0f}));
    sig::Set(out.data(), 4, 7.0f);
    EXPECT_EQ(out, (std::vector<float>{7.0f, 7.0f, 7.0f, 7.0f, -1.0f}));
}

TEST(ZSignal, ArithmeticPerElement)
{
    std::vector<float> x = {1.0f, -2.0f, 0.5f, 4.0f};
    sig::MulC(x.data(), x.data(), 3, 2.0f);  // in place
    EXPECT_EQ(x, (std::vector<float>{2.0f, -4.0f, 1.0f, 4.0f}));
    std::vector<float> squares(4, 0.0f);
    sig::Sqr(squares.data(), x.data(), 4);
    EXPECT_EQ(squares, (std::vector<float>{4.0f, 16.0f, 1.0f, 16.0f}));
    std::vector<double> acc = {1, 1, 1};
    const std::vector<double> a = {2, 3, -4}, b = {0.5, 2, 0.25};
    sig::AddProduct(acc.data(), a.data(), b.data(), 3);
    EXPECT_EQ(acc, (std::vector<double>{2, 7, 0}));
    std::vector<double> floor(3);
    sig::ThresholdLT(floor.data(), a.data(), 3, 2.5);
    EXPECT_EQ(floor, (std::vector<double>{2.5, 3, 2.5}));
    std::vector<double> logs(2);
    const std::vector<double> e = {1.0, std::exp(2.0)};
    sig::Ln(logs.data(), e.data(), 2);
    EXPECT_EQ(logs[0], 0.0);
    EXPECT_DOUBLE_EQ(logs[1], 2.0);
}

TEST(ZSignal, SumMinAndMax)
{
    // 2^24 + 1 + 1 ... is not representable step by step in float; the double accumulator keeps the ones.
    std::vector<float> values(1001, 1.0f);
    values[0] = 16777216.0f;
    EXPECT_EQ(sig::Sum(values.data(), 1001), 16778216.0f);
    const std::vector<double> mixed = {3, -7.5, 12, 0, -7.5};
    EXPECT_EQ(sig::Sum(mixed.data(), 5), 0.0);
    EXPECT_EQ(sig::Min(mixed.data(), 5), -7.5);
    EXPECT_EQ(sig::Max(mixed.data(), 5), 12.0);
    EXPECT_EQ(sig::Min(mixed.data(), 1), 3.0);
    EXPECT_EQ(sig::Max(mixed.data() + 1, 1), -7.5);
}

TEST(ZSignal, ConvertRoundsDoubleToNearestFloat)
{
    const std::vector<double> wide = {1.0 + 1e-9, 0.1, 16777217.0, -3.0};
    std::vector<float> narrow(4);
    sig::Convert(narrow.data(), wide.data(), 4);
    EXPECT_EQ(narrow[0], 1.0f);
    EXPECT_EQ(narrow[1], 0.1f);
    EXPECT_EQ(narrow[2], 16777216.0f);  // halfway: to even
    EXPECT_EQ(narrow[3], -3.0f);
    std::vector<double> back(4);
    sig::Convert(back.data(), narrow.data(), 4);
    EXPECT_EQ(back[1], double(0.1f));
}

// Float e^x runs four lanes at a time where the processor allows; every value must stay the C library's, bit for
// bit: across the whole float range (a spread of bit patterns), at the edges where the C library answers by its
// own rules, in place, and with flush-to-zero set as the audio thread has it.
// The double pair runs four lanes at a time on processors with AVX2 and FMA: every range the reduction meets
// (quadrant edges, the multiples of pi/2, the limit past which lanes go to the C library), the values with rules
// of their own in every lane, every tail length, and sine over its own input.
TEST(ZSignal, DoubleSineAndCosineStayWithinAUnitOfTheCLibrary)
{
    std::mt19937_64 random(11);
    std::vector<double> x;
    for (const double range : {1e-9, 0.78, 0.79, 3.2, 13.0, 700.0, 1e5, 0x1p20 + 1.0, 1e9})
    {
        std::uniform_real_distribution<double> draw(-range, range);
        for (int32_t i = 0; i < 20000; ++i)
            x.push_back(draw(random));
    }
    const double pi = 3.141592653589793;
    for (int32_t k = -64; k <= 64; ++k)
        for (const double nudge : {-1e-9, 0.0, 1e-9})
            x.push_back(k * pi / 4 + nudge);
    const double specials[] = {0.0,
                               -0.0,
                               5e-324,
                               -1e-300,
                               0x1p20,
                               -0x1p20,
                               std::nextafter(0x1p20, 0.0),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
    for (int32_t lane = 0; lane < 4; ++lane)
        for (const double v : specials)
        {
            x.insert(x.end(), static_cast<size_t>(lane), 0.5);
            x.push_back(v);
            x.insert(x.end(), static_cast<size_t>(3 - lane), -2.5);
        }
    const int32_t count = static_cast<int32_t>(x.size());
    std::vector<double> s(x.size()), c(x.size());
    sig::SinCos(s.data(), c.data(), x.data(), count);
    int64_t worst = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const double v = x[size_t(i)];
        worst = std::max({worst, UnitsApart(s[size_t(i)], std::sin(v)), UnitsApart(c[size_t(i)], std::cos(v))});
        ASSERT_LE(worst, 1) << "at " << v << ": " << s[size_t(i)] << " " << c[size_t(i)];
    }
    // Zeros keep their sign, as the C library's.
    const double zeros[] = {-0.0, 0.0, -0.0, 0.0};
    double zs[4], zc[4];
    sig::SinCos(zs, zc, zeros, 4);
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(std::signbit(zs[i]), std::signbit(zeros[i]));
        EXPECT_EQ(zc[i], 1.0);
    }
    // Tails of every length, and sine written over its own input.
    for (int32_t n = 1; n <= 9; ++n)
    {
        std::vector<double> a(x.begin(), x.begin() + n), sa(size_t(n) + 1, -7.0), ca(size_t(n) + 1, -7.0);
        sig::SinCos(sa.data(), ca.data(), a.data(), n);
        EXPECT_EQ(sa[size_t(n)], -7.0);
        EXPECT_EQ(ca[size_t(n)], -7.0);
        sig::SinCos(a.data(), ca.data(), a.data(), n);
        for (int32_t i = 0; i < n; ++i)
            EXPECT_EQ(a[size_t(i)], sa[size_t(i)]) << n << " " << i;
    }
}

TEST(ZSignal, FloatExpGivesTheStandardLibrarysBitsForEveryKindOfValue)
{
    std::vector<float> x;
    for (uint64_t u = 0; u < (uint64_t{1} << 32); u += 65521)
    {
        const uint32_t bits = static_cast<uint32_t>(u);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        x.push_back(v);
    }
    const float edges[] = {0.0f,
                           -0.0f,
                           1e-45f,
                           -1e-45f,
                           1e-38f,
                           88.0f,
                           -88.0f,
                           88.72283f,
                           88.722839f,
                           -103.27892f,
                           -103.278931f,
                           -103.97207f,
                           -103.972084f,
                           -104.0f,
                           1e30f,
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           -std::numeric_limits<float>::quiet_NaN()};
    for (int32_t k = 0; k < 4; ++k)  // each edge in every lane
    {
        for (const float e : edges)
        {
            x.insert(x.end(), static_cast<size_t>(k), 1.5f);
            x.push_back(e);
        }
    }
    const int32_t n = static_cast<int32_t>(x.size());
    const auto check = [&](const char* mode)
    {
        std::vector<float> out(x.size());
        sig::Exp(out.data(), x.data(), n);
        std::vector<float> inPlace = x;
        sig::Exp(inPlace.data(), inPlace.data(), n);
        int32_t wrong = 0;
        for (int32_t i = 0; i < n; ++i)
        {
            const float ref = std::exp(x[size_t(i)]);
            if (std::memcmp(&ref, &out[size_t(i)], sizeof ref) != 0 ||
                std::memcmp(&ref, &inPlace[size_t(i)], sizeof ref) != 0)
            {
                if (++wrong <= 5)
                    ADD_FAILURE() << mode << ": e^" << x[size_t(i)] << " gave " << out[size_t(i)] << " / "
                                  << inPlace[size_t(i)] << ", the C library " << ref;
            }
        }
        EXPECT_EQ(wrong, 0) << mode;
    };
    testsupport::InEachFloatMode(check);
}
