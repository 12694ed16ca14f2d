/*
 * Fits cubic, quadratic and quartic curve pieces, then evaluates the resulting coefficients and
 * compares them with the points, slopes or Bezier values that went in. The formulas written out in
 * the tests fix what each coefficient means, so a change of coefficient order or sign shows up
 * here.
 */
#include "library/dsp/common/ZCurveSegments.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
double Cubic(const double c[4], double x) { return ((c[0] * x + c[1]) * x + c[2]) * x + c[3]; }
}

TEST(ZCurveSegments, CubicPassesThroughBothPointsWithTheirSlopes)
{
    double c[4];
    ComputeCubicSegment(c, {2.0, 1.0}, 0.5, {5.0, -3.0}, -2.0);
    EXPECT_NEAR(Cubic(c, 2.0), 1.0, 1e-12);
    EXPECT_NEAR(Cubic(c, 5.0), -3.0, 1e-12);
    const auto slope = [&](double x) { return (3.0 * c[0] * x + 2.0 * c[1]) * x + c[2]; };
    EXPECT_NEAR(slope(2.0), 0.5, 1e-12);
    EXPECT_NEAR(slope(5.0), -2.0, 1e-12);
}

TEST(ZCurveSegments, CubicWithTheChordSlopeIsAStraightLine)
{
    double c[4];
    // The chord slope is (8 - 2) / (3 - 1) = 3, equal to both end slopes, so the cubic and square
    // terms vanish and y = 3x - 1 remains.
    ComputeCubicSegment(c, {1.0, 2.0}, 3.0, {3.0, 8.0}, 3.0);
    EXPECT_NEAR(c[0], 0.0, 1e-12);
    EXPECT_NEAR(c[1], 0.0, 1e-12);
    EXPECT_NEAR(c[2], 3.0, 1e-12);
    EXPECT_NEAR(c[3], -1.0, 1e-12);
}

TEST(ZCurveSegments, QuadraticWithEvenlySpacedXIsLinearInX)
{
    ZQuadraticSegment s;
    // The x values give 0 - 2 * 1 + 2 = 0, so x(t) = 2t has no square term and a, b, c apply to x
    // itself.
    SetupQuadraticSegment(s, {0.0, 0.0}, {1.0, 2.0}, {2.0, 0.0});
    EXPECT_EQ(s.linear, 1);
    // y as a polynomial in x: the Bezier at t = x / 2.
    for (double x : {0.0, 0.5, 1.0, 2.0})
    {
        const double t = x / 2.0;
        const double bezier = 2.0 * (1.0 - t) * t * 2.0;
        EXPECT_NEAR(s.a * x * x + s.b * x + s.c, bezier, 1e-12) << x;
    }
}

TEST(ZCurveSegments, QuadraticWithBentXSolvesForT)
{
    ZQuadraticSegment s;
    SetupQuadraticSegment(s, {0.0, 1.0}, {3.0, 5.0}, {4.0, 2.0});
    EXPECT_EQ(s.linear, 0);
    const double g = 0.0 - 6.0 + 4.0;
    EXPECT_EQ(s.g, g);
    EXPECT_EQ(s.r, 1.0 / g);
    // x(t) at t = 0.3, then t recovered from p +- sqrt(q + g x) / g.
    const double t = 0.3;
    const double x = (1 - t) * (1 - t) * 0.0 + 2 * (1 - t) * t * 3.0 + t * t * 4.0;
    // Here x(t) = 6t - 2t², so p = 1.5 and q = 9. At t = 0.3, x is 1.62, the square root is 2.4
    // and root is -1.2, giving 0.3 and 2.7. Either sign may be the right one, and a, b, c now
    // apply to t, not x.
    const double root = std::sqrt(s.q + g * x) / g;
    const double t1 = s.p + root, t2 = s.p - root;
    EXPECT_TRUE(std::fabs(t1 - t) < 1e-12 || std::fabs(t2 - t) < 1e-12);
    EXPECT_NEAR(s.a * t * t + s.b * t + s.c, (1 - t) * (1 - t) * 1.0 + 2 * (1 - t) * t * 5.0 + t * t * 2.0, 1e-12);
}

TEST(ZCurveSegments, QuarticMapsTheUnitSquareOntoTheRectangle)
{
    ZQuarticSegment s;
    s.c4 = 1.0;  // f(u) = u^4
    ZCurvePoint p{2.0, 1.0}, q{6.0, 9.0};
    // The fit also rewrites both points relative to the first: their x values 2 and 6 become 0 and
    // 4.
    FitQuarticSegment(s, p, q);
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(q.x, 4.0);
    const auto y = [&](double x)
    {
        const double u = x + s.offset;
        return s.c0 + u * (s.c1 + u * (s.c2 + u * (s.c3 + u * s.c4)));
    };
    EXPECT_NEAR(y(2.0), 1.0, 1e-12);
    EXPECT_NEAR(y(6.0), 9.0, 1e-12);
    EXPECT_NEAR(y(4.0), 1.0 + 8.0 * 0.0625, 1e-12);
}

TEST(ZCurveSegments, QuarticOfZeroWidthUsesTheSmallestWidth)
{
    ZQuarticSegment s;
    s.c1 = 1.0;
    ZCurvePoint p{3.0, 0.0}, q{3.0, 1.0};
    FitQuarticSegment(s, p, q);
    // The height of 1 over a zero width would be infinite; a slope of 1e5 means a width of 1e-5
    // was used.
    EXPECT_NEAR(s.c1, 1e5, 1e-6);
    EXPECT_TRUE(std::isfinite(s.c1));
}
