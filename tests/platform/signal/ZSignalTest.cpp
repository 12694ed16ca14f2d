#include "platform/signal/ZSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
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

template <typename T>
class SignalTest : public testing::Test
{
};
using Precisions = testing::Types<float, double>;
TYPED_TEST_SUITE(SignalTest, Precisions);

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
    std::vector<T> s(n), co(n);
    sig::SinCos(s.data(), co.data(), x.data(), n);
    for (int32_t i = 0; i < n; ++i)
    {
        ASSERT_EQ(s[i], std::sin(x[i]));
        ASSERT_EQ(co[i], std::cos(x[i]));
    }
    std::vector<T> inPlace = x;
    sig::SinCos(inPlace.data(), co.data(), inPlace.data(), n);  // sine over its own input
    EXPECT_EQ(co[3], std::cos(x[3]));
}
}
