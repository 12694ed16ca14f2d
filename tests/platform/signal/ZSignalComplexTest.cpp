#include "platform/signal/ZSignalComplex.h"
#include "tests/support/ZFloatModes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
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

TYPED_TEST(SignalComplexTest, ComplexProductsMatchStdComplex)
{
    using T = TypeParam;
    for (int32_t n : {1, 2, 3, 33})
    {
        const std::vector<T> a = Noise<T>(2 * n, 4), b = Noise<T>(2 * n, 5), acc = Noise<T>(2 * n + 2, 6);
        std::vector<T> product(2 * n + 2, T(-9)), sum = acc;
        sig::MulComplex(product.data(), a.data(), b.data(), n);
        sig::AddProductComplex(sum.data(), a.data(), b.data(), n);
        for (int32_t i = 0; i < n; ++i)
        {
            const std::complex<T> p = std::complex<T>(a[2 * i], a[2 * i + 1]) * std::complex<T>(b[2 * i], b[2 * i + 1]);
            ASSERT_NEAR(product[2 * i], p.real(), 1e-5);
            ASSERT_NEAR(product[2 * i + 1], p.imag(), 1e-5);
            ASSERT_NEAR(sum[2 * i], acc[2 * i] + p.real(), 1e-5);
            ASSERT_NEAR(sum[2 * i + 1], acc[2 * i + 1] + p.imag(), 1e-5);
        }
        EXPECT_EQ(product[2 * n], T(-9));  // nothing past n
        EXPECT_EQ(sum[2 * n + 1], acc[2 * n + 1]);
    }
}

TYPED_TEST(SignalComplexTest, PolarConversionsRoundTrip)
{
    using T = TypeParam;
    const T big = std::numeric_limits<T>::max() / 4;
    const T tiny = std::numeric_limits<T>::min() * 4;
    // Quadrant edges, zero, negative zero, values whose squares overflow or underflow.
    std::vector<T> src = {1, 0, 0, 1, -1, 0, 0, -1, 0, 0, -1, T(-0.0), 3, 4, big, big, -2, -2, tiny, -tiny};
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
        const T ref = std::hypot(c.real(), c.imag());
        ASSERT_NEAR(mag[i], ref, 2 * std::numeric_limits<T>::epsilon() * ref) << i;
        ASSERT_EQ(phase[i], std::arg(c)) << i;
        ASSERT_EQ(mag2[i], mag[i]);
        ASSERT_EQ(phase2[i], phase[i]);
        ASSERT_TRUE(std::isfinite(mag[i]));
    }
    EXPECT_EQ(mag[6], T(5));
    EXPECT_GT(mag[9], tiny);  // no underflow to 0
    EXPECT_NEAR(phase[1], std::numbers::pi / 2, 1e-6);
    EXPECT_NEAR(phase[5], -std::numbers::pi, 1e-6);  // (-1, -0)
    sig::PolarToCartesian(back.data(), mag.data(), phase.data(), n);
    for (int32_t i = 0; i < n; ++i)
    {
        if (i == 7 || i == 9)
            continue;  // the huge and tiny pairs, checked relatively below
        ASSERT_NEAR(back[2 * i], src[2 * i], 1e-5) << i;
        ASSERT_NEAR(back[2 * i + 1], src[2 * i + 1], 1e-5) << i;
    }
    EXPECT_NEAR(back[14] / big, 1.0, 1e-5);
    EXPECT_NEAR(back[19] / tiny, -1.0, 1e-5);
    T untouched = 3;
    sig::Magnitude(&untouched, src.data(), 0);
    sig::PolarToCartesian(&untouched, mag.data(), phase.data(), -1);
    EXPECT_EQ(untouched, T(3));
}
}

// The float angle and magnitude run in lanes on processors with AVX2 and FMA and must give the bits of the C
// library's atan2f and of the root of the squares in double: random bit patterns, values over a wide span of
// magnitudes, exponent differences about the +-60 where the C library takes over, ratios at each edge of its
// ranges, and the values with rules of their own in every lane, with and without flush-to-zero (the mode the audio
// thread runs in).
TEST(ZSignalComplex, FloatPhaseAndMagnitudeGiveTheScalarBitsForEveryKindOfValue)
{
    std::mt19937_64 random(23);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> src;
    const auto add = [&](float re, float im)
    {
        src.push_back(re);
        src.push_back(im);
    };
    for (int32_t i = 0; i < 200000; ++i)
    {
        const uint32_t bits[2] = {uint32_t(random()), uint32_t(random())};
        float v[2];
        std::memcpy(v, bits, sizeof v);
        add(v[0], v[1]);
        add(normal(random) * std::ldexp(1.0f, int(random() % 60) - 30),
            normal(random) * std::ldexp(1.0f, int(random() % 60) - 30));
        const int32_t k = int32_t(random() % 131) - 65;
        add(normal(random), std::ldexp(normal(random), k));
    }
    // |y/x| at and beside each edge: 2^-29, 7/16, 11/16, 19/16, 39/16, 2^25.
    for (const float edge : {0x1p-29f, 0.4375f, 0.6875f, 1.1875f, 2.4375f, 0x1p25f})
        for (const float nudge : {-1.0f, 0.0f, 1.0f})
        {
            const float ratio = std::nextafter(edge, nudge < 0 ? 0.0f : nudge > 0 ? 1e30f : edge);
            for (const float x : {1.5f, -3.0f, 0.75f})
                add(x, ratio * x);
        }
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[][2] = {{0.0f, 0.0f},   {-0.0f, 0.0f},  {0.0f, -0.0f},  {-0.0f, -0.0f},   {1.0f, 2.0f},
                                 {1.0f, -1e-3f}, {-2.0f, 0.0f},  {-2.0f, -0.0f}, {0.0f, 3.0f},     {-0.0f, -3.0f},
                                 {inf, 1.0f},    {-inf, 1.0f},   {1.0f, inf},    {inf, -inf},      {nan, 1.0f},
                                 {1.0f, nan},    {1e-45f, 1.0f}, {1.0f, 1e-45f}, {1e-40f, -1e-41f}};
    for (int32_t lane = 0; lane < 8; ++lane)
        for (const auto& s : specials)
        {
            for (int32_t j = 0; j < lane; ++j)
                add(0.5f, -0.25f);
            add(s[0], s[1]);
            for (int32_t j = lane + 1; j < 8; ++j)
                add(-2.0f, 3.0f);
        }
    add(0.3f, 0.4f);  // a tail past the last eight
    const int32_t n = static_cast<int32_t>(src.size() / 2);
    const auto check = [&](const char* mode)
    {
        std::vector<float> out(size_t(n) + 1, -7.0f), magnitude(size_t(n) + 1, -7.0f);
        sig::Phase(out.data(), src.data(), n);
        sig::Magnitude(magnitude.data(), src.data(), n);
        EXPECT_EQ(out[size_t(n)], -7.0f) << mode;
        EXPECT_EQ(magnitude[size_t(n)], -7.0f) << mode;
        int32_t wrong = 0;
        for (int32_t i = 0; i < n; ++i)
        {
            const float re = src[2 * size_t(i)], im = src[2 * size_t(i) + 1];
            const float ref = std::atan2(im, re);
            const float root = float(std::sqrt(double(re) * re + double(im) * im));
            if ((std::memcmp(&ref, &out[size_t(i)], sizeof ref) != 0 ||
                 std::memcmp(&root, &magnitude[size_t(i)], sizeof root) != 0) &&
                ++wrong <= 5)
                ADD_FAILURE() << mode << ": (" << re << ", " << im << ") gave " << out[size_t(i)] << " and "
                              << magnitude[size_t(i)] << ", the scalar forms " << ref << " and " << root;
        }
        EXPECT_EQ(wrong, 0) << mode;
    };
    testsupport::InEachFloatMode(check);
}
