#include "platform/signal/ZSignalWindows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace sig = platform::signal;

namespace
{
constexpr double pi = std::numbers::pi;

template <typename T>
class SignalWindowsTest : public testing::Test
{
};
using Precisions = testing::Types<float, double>;
TYPED_TEST_SUITE(SignalWindowsTest, Precisions);

TYPED_TEST(SignalWindowsTest, WindowsFollowTheirFormulas)
{
    using T = TypeParam;
    struct Case
    {
        bool (*apply)(T*, int32_t);
        double (*w)(double i, double last);
    };
    const Case cases[] = {
        {sig::ApplyHannWindow, [](double i, double l) { return 0.5 - 0.5 * std::cos(2 * pi * i / l); }},
        {sig::ApplyBlackmanWindow,
         [](double i, double l) { return 0.42 - 0.5 * std::cos(2 * pi * i / l) + 0.08 * std::cos(4 * pi * i / l); }},
        {sig::ApplyBartlettWindow, [](double i, double l) { return 1.0 - std::fabs(2 * i / l - 1); }},
    };
    for (const Case& c : cases)
        for (int32_t n : {3, 4, 5, 64, 1001})
        {
            // Multiplies in place: start from a ramp, not from ones.
            std::vector<T> data(n + 1);
            for (int32_t i = 0; i <= n; ++i)
                data[i] = static_cast<T>(1 + 0.01 * i);
            ASSERT_TRUE(c.apply(data.data(), n));
            for (int32_t i = 0; i < n; ++i)
            {
                const double expected = (1 + 0.01 * i) * c.w(i, n - 1);
                ASSERT_NEAR(data[i], expected, 16 * std::numeric_limits<T>::epsilon() * (1 + 0.01 * i))
                    << n << " " << i;
            }
            EXPECT_EQ(data[n], static_cast<T>(1 + 0.01 * n));  // nothing past n
            // Exactly symmetric, with zero ends and a peak of 1 in the middle of an odd length.
            std::vector<T> ones(n, T(1));
            c.apply(ones.data(), n);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(ones[i], ones[n - 1 - i]);
            EXPECT_NEAR(ones[0], 0.0, 1e-15);
            if (n % 2 == 1)
            {
                EXPECT_NEAR(ones[n / 2], 1.0, 1e-15);
            }
        }
}

TYPED_TEST(SignalWindowsTest, LengthsBelowThreeAreRefused)
{
    using T = TypeParam;
    using Apply = bool (*)(T*, int32_t);
    for (Apply apply : {Apply(sig::ApplyHannWindow), Apply(sig::ApplyBlackmanWindow), Apply(sig::ApplyBartlettWindow)})
    {
        T data[2] = {T(1), T(1)};
        for (int32_t n : {-1, 0, 1, 2})
            EXPECT_FALSE(apply(data, n)) << n;
        EXPECT_EQ(data[0], T(1));
        EXPECT_EQ(data[1], T(1));
    }
}
}
