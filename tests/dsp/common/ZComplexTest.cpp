/*
 * Checks in-place complex division against std::complex, and that a zero or NaN divisor is refused
 * without touching the dividend.
 */
#include "library/dsp/common/ZComplex.h"

#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

TEST(ZComplex, DivideMatchesTheStandardDivision)
{
    // In the last pair the squared parts exceed the double range, so dividing through |b|²
    // directly would fail; the true quotient is about 1.19 + 0.64i.
    const ZComplex cases[][2] = {
        {{1, 2}, {3, -4}}, {{-5, 0.5}, {0, 2}}, {{7, 1}, {2, 0}}, {{1e300, 1e300}, {1e300, 3e299}}};
    for (const auto& c : cases)
    {
        ZComplex a = c[0];
        ZComplex::Divide(a, c[1]);
        const std::complex<double> expected =
            std::complex<double>(c[0].re, c[0].im) / std::complex<double>(c[1].re, c[1].im);
        EXPECT_NEAR(a.re, expected.real(), 1e-12 * std::abs(expected));
        EXPECT_NEAR(a.im, expected.imag(), 1e-12 * std::abs(expected));
    }
}

TEST(ZComplex, DivisionByZeroOrNaNThrowsAndKeepsTheDividend)
{
    for (ZComplex b : {ZComplex{0, 0}, ZComplex{std::nan(""), 0}, ZComplex{0, std::nan("")}})
    {
        ZComplex a{1, 2};
        EXPECT_EQ(testsupport::MessageOf([&] { ZComplex::Divide(a, b); }), "Complex division by zero.");
        EXPECT_EQ(a.re, 1.0);
        EXPECT_EQ(a.im, 2.0);
    }
}
