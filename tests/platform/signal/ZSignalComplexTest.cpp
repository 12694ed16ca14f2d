#include "platform/signal/ZSignalComplex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace sig = platform::signal;

namespace
{
template <typename T>
std::vector<T> Noise(int32_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-2.0, 2.0);
    std::vector<T> v(static_cast<size_t>(n));
    for (T& x : v)
        x = static_cast<T>(d(rng));
    return v;
}

template <typename T>
class SignalComplexTest : public testing::Test
{
};
using Precisions = testing::Types<float, double>;
TYPED_TEST_SUITE(SignalComplexTest, Precisions);

// Reference product of packed spectra: the first two values real, then complex pairs.
template <typename T>
std::vector<T> NaivePermProduct(const std::vector<T>& a, const std::vector<T>& b)
{
    std::vector<T> r(a.size());
    r[0] = a[0] * b[0];
    r[1] = a[1] * b[1];
    for (size_t i = 2; i + 1 < a.size(); i += 2)
    {
        const std::complex<T> p = std::complex<T>(a[i], a[i + 1]) * std::complex<T>(b[i], b[i + 1]);
        r[i] = p.real();
        r[i + 1] = p.imag();
    }
    return r;
}

TYPED_TEST(SignalComplexTest, PermProductsTreatTheFirstTwoValuesAsReal)
{
    using T = TypeParam;
    const T tol = std::is_same_v<T, float> ? T(1e-5) : T(1e-13);
    for (int32_t n : {2, 4, 32, 1026})
    {
        const std::vector<T> a = Noise<T>(n, 1), b = Noise<T>(n, 2), acc = Noise<T>(n, 3);
        const std::vector<T> ref = NaivePermProduct(a, b);
        std::vector<T> out(n + 1, T(-9));
        sig::MulPerm(out.data(), a.data(), b.data(), n);
        std::vector<T> sum = acc;
        sum.push_back(T(-9));
        sig::AddProductPerm(sum.data(), a.data(), b.data(), n);
        for (int32_t i = 0; i < n; ++i)
        {
            ASSERT_NEAR(out[i], ref[i], tol) << n << " " << i;
            ASSERT_NEAR(sum[i], acc[i] + ref[i], tol) << n << " " << i;
        }
        EXPECT_EQ(out[n], T(-9));
        EXPECT_EQ(sum[n], T(-9));
        // In place over either operand.
        std::vector<T> inA = a, inB = b;
        sig::MulPerm(inA.data(), inA.data(), b.data(), n);
        sig::MulPerm(inB.data(), a.data(), inB.data(), n);
        for (int32_t i = 0; i < n; ++i)
        {
            ASSERT_NEAR(inA[i], ref[i], tol);
            ASSERT_NEAR(inB[i], ref[i], tol);
        }
    }
    T untouched[2] = {5, 6};
    const T one[2] = {1, 1};
    sig::MulPerm(untouched, one, one, 0);
    sig::AddProductPerm(untouched, one, one, -2);
    EXPECT_EQ(untouched[0], T(5));
    sig::MulPerm(untouched, one, one, 1);  // a single real value
    EXPECT_EQ(untouched[0], T(1));
    EXPECT_EQ(untouched[1], T(6));
}

TYPED_TEST(SignalComplexTest, ComplexProductMatchesStdComplex)
{
    using T = TypeParam;
    const int32_t n = 33;
    const std::vector<T> a = Noise<T>(2 * n, 4), b = Noise<T>(2 * n, 5);
    std::vector<T> out(2 * n);
    sig::MulComplex(out.data(), a.data(), b.data(), n);
    for (int32_t i = 0; i < n; ++i)
    {
        const std::complex<T> p = std::complex<T>(a[2 * i], a[2 * i + 1]) * std::complex<T>(b[2 * i], b[2 * i + 1]);
        ASSERT_NEAR(out[2 * i], p.real(), 1e-5);
        ASSERT_NEAR(out[2 * i + 1], p.imag(), 1e-5);
    }
}

TYPED_TEST(SignalComplexTest, PolarConversionsRoundTrip)
{
    using T = TypeParam;
    const T big = std::numeric_limits<T>::max() / 4;
    // Quadrant edges, zero, negative zero, values whose squares overflow.
    std::vector<T> src = {1, 0, 0, 1, -1, 0, 0, -1, 0, 0, -1, T(-0.0), 3, 4, big, big, -2, -2};
    const std::vector<T> extra = Noise<T>(40, 6);
    src.insert(src.end(), extra.begin(), extra.end());
    const int32_t n = static_cast<int32_t>(src.size() / 2);
    std::vector<T> mag(n), phase(n), mag2(n), phase2(n), back(2 * n);
    sig::Magnitude(mag.data(), src.data(), n);
    sig::Phase(phase.data(), src.data(), n);
    sig::CartesianToPolar(mag2.data(), phase2.data(), src.data(), n);
    for (int32_t i = 0; i < n; ++i)
    {
        const std::complex<T> c(src[2 * i], src[2 * i + 1]);
        ASSERT_EQ(mag[i], std::hypot(c.real(), c.imag())) << i;
        ASSERT_EQ(phase[i], std::arg(c)) << i;
        ASSERT_EQ(mag2[i], mag[i]);
        ASSERT_EQ(phase2[i], phase[i]);
        ASSERT_TRUE(std::isfinite(mag[i]));
    }
    EXPECT_EQ(mag[6], T(5));
    EXPECT_NEAR(phase[1], std::numbers::pi / 2, 1e-6);
    EXPECT_NEAR(phase[5], -std::numbers::pi, 1e-6);  // (-1, -0)
    sig::PolarToCartesian(back.data(), mag.data(), phase.data(), n - 9);  // the small values
    for (int32_t i = 0; i < n - 9; ++i)
    {
        if (i == 7)
            continue;  // the huge pair, checked relatively below
        ASSERT_NEAR(back[2 * i], src[2 * i], 1e-5) << i;
        ASSERT_NEAR(back[2 * i + 1], src[2 * i + 1], 1e-5) << i;
    }
    EXPECT_NEAR(back[14] / big, 1.0, 1e-5);
    T untouched = 3;
    sig::Magnitude(&untouched, src.data(), 0);
    sig::PolarToCartesian(&untouched, mag.data(), phase.data(), -1);
    EXPECT_EQ(untouched, T(3));
}
}
