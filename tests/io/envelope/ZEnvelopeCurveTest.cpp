/*
 * Checks compiled envelope curves against independent formulas in long double. The first tests set
 * up single ZEnvelopeSegment objects and compare every way of evaluating them; the later ones
 * build a ZEnvelopeCurve from points and compare it with SpanReference, BezierAt and HermiteAt.
 * Segment 0 is the level before the first point, so without smoothing the span that starts at
 * point i is segment i + 1. Tests that edit an envelope advance its change counter or force the
 * next Build, because Build keeps its segments while a nonzero counter stays the same. Fixed seeds
 * make the random cases repeatable.
 */
#include "library/io/envelope/ZEnvelopeCurve.h"

#include "library/core/ZException.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using Real = long double;
constexpr Real kPi = std::numbers::pi_v<long double>;

// Floor keeps the result in 0 to 1 for negative values too: -0.25 gives 0.75. This matters because
// the positions tested start at 0.05 while the random origins reach 0.2.
Real Frac(Real v) { return v - std::floor(v); }

// A segment class set up with random parameters, and its formula in long double.
struct ClassCase
{
    const ZEnvelopeSegmentClass* kind;
    std::function<void(ZEnvelopeSegment&, std::mt19937_64&)> setUp;
    // When null, the test has no outside value and only compares the operations with Evaluate.
    std::function<Real(const ZEnvelopeSegment&, Real)> formula;
    // The value's argument whose integer crossings are jumps of the formula (skipped there); null when smooth.
    std::function<Real(const ZEnvelopeSegment&, Real)> jumpArgument;
};

double Uniform(std::mt19937_64& random, double lo, double hi)
{
    return std::uniform_real_distribution<double>(lo, hi)(random);
}

// k[0] shifts x, k[1] to k[4] are the factors from the fourth power down to the first, and k[5] is
// the constant.
Real QuarticFormula(const double* k, Real x)
{
    const Real t = x + k[0];
    return k[1] * t * t * t * t + k[2] * t * t * t + k[3] * t * t + k[4] * t + k[5];
}
// Runs from k[2] where the scaled position is 0 to k[2] + k[3] where it is 1. With exponents 2 and
// 0.5, a position of 0.6 gives 1 - sqrt(0.64) = 0.2. The max with 0 matters near 1: rounding could
// make the inner value slightly negative, and a fractional power of that is NaN.
Real PowerFormula(const double* k, Real x)
{
    const Real inner = std::max<Real>(1 - std::pow((x + k[0]) * k[1], Real(k[4])), 0);
    return (1 - std::pow(inner, Real(k[5]))) * k[3] + k[2];
}
void RandomQuartic(double* k, std::mt19937_64& r)
{
    k[0] = -Uniform(r, 0.0, 0.2);
    for (int i = 1; i < 6; ++i)
        k[i] = Uniform(r, -2.0, 2.0);
}
// Offset and width map the piece to positions 0 to 1, which keeps the base of the first power from
// going negative inside it. k[4] lies between about 0.05 and 20, and k[5] is its reciprocal.
void RandomPower(double* k, std::mt19937_64& r, double offset, double width)
{
    k[0] = -offset;
    k[1] = 1.0 / width;
    k[2] = Uniform(r, -1.0, 1.0);
    k[3] = Uniform(r, -1.0, 1.0);
    k[4] = std::exp(Uniform(r, -3.0, 3.0));
    k[5] = 1.0 / k[4];
}

// The formulas read the parameters back from P as the setter stored them, not the random
// arguments. Each class has its own layout: steps and triangles, for example, use P[4] and pass
// over P[3]. A changed layout has to be changed here as well.
std::vector<ClassCase> ClassCases()
{
    return {
        {&ZEnvelopeSegmentConstant, [](ZEnvelopeSegment& s, std::mt19937_64& r) { s.SetConstant(Uniform(r, -5, 5)); },
         [](const ZEnvelopeSegment& s, Real) { return Real(s.P[0]); }, nullptr},
        {&ZEnvelopeSegmentSteps,
         [](ZEnvelopeSegment& s, std::mt19937_64& r)
         { s.SetSteps(Uniform(r, 0, 0.2), Uniform(r, -1, 1), Uniform(r, 0.01, 0.2), Uniform(r, -0.3, 0.3)); },
         [](const ZEnvelopeSegment& s, Real x) { return std::trunc((x - s.P[0]) / s.P[2]) * s.P[4] + s.P[1]; },
         [](const ZEnvelopeSegment& s, Real x) { return (x - s.P[0]) / s.P[2]; }},
        {&ZEnvelopeSegmentPulses,
         [](ZEnvelopeSegment& s, std::mt19937_64& r)
         { s.SetPulses(Uniform(r, 0, 0.2), Uniform(r, -1, 1), Uniform(r, -1, 1), Uniform(r, 0.01, 0.2)); },
         [](const ZEnvelopeSegment& s, Real x)
         { return int64_t(std::trunc((x - s.P[0]) / s.P[3])) % 2 == 0 ? Real(s.P[1]) : Real(s.P[2]); },
         [](const ZEnvelopeSegment& s, Real x) { return (x - s.P[0]) / s.P[3]; }},
        {&ZEnvelopeSegmentSaw,
         [](ZEnvelopeSegment& s, std::mt19937_64& r)
         { s.SetSaw(Uniform(r, 0, 0.2), Uniform(r, -1, 1), Uniform(r, -1, 1), Uniform(r, 1, 40)); },
         [](const ZEnvelopeSegment& s, Real x) { return Frac((x - s.P[0]) * s.P[3]) * s.P[2] + s.P[1]; },
         [](const ZEnvelopeSegment& s, Real x) { return (x - s.P[0]) * s.P[3]; }},
        {&ZEnvelopeSegmentTriangles,
         [](ZEnvelopeSegment& s, std::mt19937_64& r)
         { s.SetTriangles(Uniform(r, 0, 0.2), Uniform(r, -1, 1), Uniform(r, -1, 1), Uniform(r, 1, 40)); },
         [](const ZEnvelopeSegment& s, Real x)
         { return (1 - std::fabs(2 * Frac((x - s.P[0]) * s.P[4]) - 1)) * s.P[2] + s.P[1]; },
         nullptr},
        {&ZEnvelopeSegmentSines,
         [](ZEnvelopeSegment& s, std::mt19937_64& r)
         { s.SetSines(Uniform(r, 0, 0.2), Uniform(r, -1, 1), Uniform(r, -1, 1), Uniform(r, 1, 40)); },
         [](const ZEnvelopeSegment& s, Real x) { return -std::cos((x - s.P[0]) * s.P[4]) * s.P[2] + s.P[1]; }, nullptr},
        {&ZEnvelopeSegmentLinear,
         [](ZEnvelopeSegment& s, std::mt19937_64& r) { s.SetLinear(Uniform(r, -2, 2), Uniform(r, -4, 4)); },
         [](const ZEnvelopeSegment& s, Real x) { return s.P[0] + s.P[1] * x; }, nullptr},
        {&ZEnvelopeSegmentQuadratic,
         [](ZEnvelopeSegment& s, std::mt19937_64& r)
         { s.SetQuadratic(Uniform(r, -3, 3), Uniform(r, -3, 3), Uniform(r, -3, 3)); },
         [](const ZEnvelopeSegment& s, Real x) { return s.P[0] * x * x + s.P[1] * x + s.P[2]; }, nullptr},
        {&ZEnvelopeSegmentQuartic,
         [](ZEnvelopeSegment& s, std::mt19937_64& r)
         {
             double k[6];
             RandomQuartic(k, r);
             s.SetQuartic(k);
         },
         [](const ZEnvelopeSegment& s, Real x) { return QuarticFormula(s.P, x); }, nullptr},
        {&ZEnvelopeSegmentDoubleQuartic,
         [](ZEnvelopeSegment& s, std::mt19937_64& r)
         {
             // The two sets land in P[0] to P[5] and P[6] to P[11], the split in P[12]. The halves
             // are drawn independently and generally do not meet, which makes the split a jump.
             double a[6], b[6];
             RandomQuartic(a, r);
             RandomQuartic(b, r);
             s.SetDoubleQuartic(a, b, Uniform(r, 0.3, 0.7));
         },
         [](const ZEnvelopeSegment& s, Real x) { return QuarticFormula(x < s.P[12] ? s.P : s.P + 6, x); },
         [](const ZEnvelopeSegment& s, Real x) { return x - s.P[12]; }},
        {&ZEnvelopeSegmentPower,
         [](ZEnvelopeSegment& s, std::mt19937_64& r)
         {
             double k[6];
             RandomPower(k, r, 0.0, 1.0);
             s.SetPower(k);
         },
         [](const ZEnvelopeSegment& s, Real x) { return PowerFormula(s.P, x); }, nullptr},
        {&ZEnvelopeSegmentDoublePower,
         [](ZEnvelopeSegment& s, std::mt19937_64& r)
         {
             // The first set covers 0 to split and the second split to 1. The second one's offset
             // must equal the split, or its position would start below or above 0.
             const double split = Uniform(r, 0.3, 0.7);
             double a[6], b[6];
             RandomPower(a, r, 0.0, split);
             RandomPower(b, r, split, 1.0 - split);
             s.SetDoublePower(a, b, split);
         },
         [](const ZEnvelopeSegment& s, Real x) { return PowerFormula(x < s.P[12] ? s.P : s.P + 6, x); },
         [](const ZEnvelopeSegment& s, Real x) { return x - s.P[12]; }},
        {&ZEnvelopeSegmentBezier,
         [](ZEnvelopeSegment& s, std::mt19937_64& r)
         {
             // Control point anywhere inside the span; x(t) from 0 to 1.
             s.SetQuadraticBezier(0.0, Uniform(r, -1, 1), Uniform(r, 0.02, 0.98), Uniform(r, -1, 1), 1.0,
                                  Uniform(r, -1, 1));
         },
         nullptr, nullptr},
        {&ZEnvelopeSegmentCubic,
         [](ZEnvelopeSegment& s, std::mt19937_64& r)
         { s.SetHermite(0.0, Uniform(r, -1, 1), Uniform(r, -3, 3), 1.0, Uniform(r, -1, 1), Uniform(r, -3, 3)); },
         nullptr, nullptr},
    };
}

// The quadratic Bezier from (xa, ya) over (xi, yi) to (xb, yb) at x: t found by bisection.
Real BezierAt(Real xa, Real ya, Real xi, Real yi, Real xb, Real yb, Real x)
{
    Real lo = 0, hi = 1;
    for (int i = 0; i < 200; ++i)
    {
        const Real t = (lo + hi) / 2;
        const Real xt = (1 - t) * (1 - t) * xa + 2 * t * (1 - t) * xi + t * t * xb;
        (xt < x ? lo : hi) = t;
    }
    const Real t = (lo + hi) / 2;
    return (1 - t) * (1 - t) * ya + 2 * t * (1 - t) * yi + t * t * yb;
}

// The slopes are given per unit of x while the basis runs over t from 0 to 1, hence the factor h
// on both. Needs xb different from xa.
Real HermiteAt(Real xa, Real ya, Real da, Real xb, Real yb, Real db, Real x)
{
    const Real h = xb - xa;
    const Real t = (x - xa) / h;
    const Real t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * ya + (t3 - 2 * t2 + t) * h * da + (-2 * t3 + 3 * t2) * yb + (t3 - t2) * h * db;
}
}

TEST(ZEnvelopeSegment, EveryClassFollowsItsFormulaInEveryOperation)
{
    std::mt19937_64 random(0x5E6);
    const std::vector<ClassCase> cases = ClassCases();
    ASSERT_EQ(cases.size(), 14u);
    // 256 steps plus one, so a renderer that works in blocks of a power of two is left with a
    // single sample at the end.
    constexpr int kCount = 257;
    for (const ClassCase& c : cases)
    {
        for (int round = 0; round < 20; ++round)
        {
            ZEnvelopeSegment s;
            // Each round gets its own generator, seeded by one draw from the main one. A set-up
            // that draws more or fewer numbers then leaves the later rounds unchanged.
            std::mt19937_64 setUpRandom(random());
            c.setUp(s, setUpRandom);
            EXPECT_EQ(s.Class, c.kind);
            // The Bezier and Hermite set-ups are checked against their geometric definitions below.
            const auto& formula = c.formula;
            const double x0 = 0.05;
            // The positions run from 0.05 to 0.95, so the slope check can step 1e-7 to either side
            // and stay inside 0 to 1, where the power and Bezier set-ups are defined.
            const double dx = 0.9 / (kCount - 1);
            std::vector<float> ramp(kCount), map(kCount);
            std::vector<double> rampD(kCount), mapD(kCount), xsD(kCount);
            std::vector<float> xs(kCount);
            for (int k = 0; k < kCount; ++k)
            {
                xsD[k] = x0 + k * dx;
                xs[k] = float(xsD[k]);
            }
            s.RenderRamp(ramp.data(), x0, dx, kCount);
            s.RenderRampDouble(rampD.data(), x0, dx, kCount);
            s.RenderMap(map.data(), xs.data(), kCount);
            s.RenderMapDouble(mapD.data(), xsD.data(), kCount);
            for (int k = 0; k < kCount; ++k)
            {
                const double x = xsD[k];
                if (c.jumpArgument)
                {
                    // The distance is in units of the argument. The fastest one, steps 0.01 wide,
                    // moves 100 units per x, so 1e-4 is still 1e-6 in x and the slope difference
                    // of 1e-7 cannot straddle a jump. For the split classes the only integer
                    // reached is 0, at the split itself.
                    const Real a = c.jumpArgument(s, x);
                    if (std::fabs(a - std::nearbyint(a)) < 1e-4)
                        continue;
                }
                const double value = s.Evaluate(x);
                if (formula)
                {
                    EXPECT_NEAR(value, double(formula(s, x)), 1e-9) << c.kind->Name << " x " << x;
                }
                EXPECT_NEAR(rampD[k], value, 1e-9) << c.kind->Name << " ramp x " << x;
                EXPECT_NEAR(mapD[k], value, 1e-9) << c.kind->Name << " map x " << x;
                EXPECT_NEAR(ramp[k], value, 2e-5) << c.kind->Name << " float ramp x " << x;
                // The float map evaluates at the float position.
                const double atFloat = s.Evaluate(double(xs[k]));
                EXPECT_NEAR(map[k], atFloat, 2e-5) << c.kind->Name << " float map x " << x;
                // Exact slopes agree with the numeric difference.
                const double numeric = (s.Evaluate(x + 1e-7) - s.Evaluate(x - 1e-7)) / 2e-7;
                // The tolerance grows with the slope, as the difference quotient loses accuracy on
                // steep pieces: dividing by 2e-7 magnifies the last-bit errors of both values.
                EXPECT_NEAR(s.SlopeAfter(x), numeric, 1e-3 * (1 + std::fabs(numeric))) << c.kind->Name << " x " << x;
            }
        }
    }
}

TEST(ZEnvelopeSegment, BezierAndHermiteSetUpsMatchTheirDefinitions)
{
    std::mt19937_64 random(77);
    for (int round = 0; round < 200; ++round)
    {
        // The span is at least 0.1 wide, which keeps the division by h in HermiteAt well away from
        // zero.
        const double xa = Uniform(random, -1, 0.5), xb = xa + Uniform(random, 0.1, 2);
        const double ya = Uniform(random, -1, 1), yb = Uniform(random, -1, 1), yi = Uniform(random, -1, 1);
        // Every fourth control point sits in the middle: x linear in t.
        const double xi = round % 4 == 0 ? (xa + xb) / 2 : xa + (xb - xa) * Uniform(random, 0.02, 0.98);
        const double da = Uniform(random, -3, 3), db = Uniform(random, -3, 3);
        ZEnvelopeSegment bezier, hermite;
        bezier.SetQuadraticBezier(xa, ya, xi, yi, xb, yb);
        hermite.SetHermite(xa, ya, da, xb, yb, db);
        // P[3] marks the centred control point. There xa - 2 * xi + xb is 0, x(t) loses its square
        // term, and solving it as a quadratic would divide by zero.
        EXPECT_EQ(bezier.P[3], round % 4 == 0 ? 1.0 : 0.0);
        for (int k = 0; k <= 40; ++k)
        {
            const double x = xa + (xb - xa) * k / 40.0;
            EXPECT_NEAR(bezier.Evaluate(x), double(BezierAt(xa, ya, xi, yi, xb, yb, x)), 1e-7) << round << " " << k;
            EXPECT_NEAR(hermite.Evaluate(x), double(HermiteAt(xa, ya, da, xb, yb, db, x)), 1e-9) << round;
        }
        // The slopes are one-sided, so the start is asked for the slope after it and the end for
        // the slope before it.
        EXPECT_NEAR(hermite.SlopeAfter(xa), da, 1e-9);
        EXPECT_NEAR(hermite.SlopeBefore(xb), db, 1e-9);
    }
}

namespace
{
// The defaults, type 1 with c = 0, give a straight line to the next point. The object is handed to
// AddPoint, and the tests do not delete it.
ZEnvelopePoint* Point(double x, double y, int32_t type = 1, double c = 0)
{
    auto* p = new ZEnvelopePoint(x, y, c);
    p->Type = type;
    return p;
}

// The reference of one span from p to q, from the point types' definitions (v: position across the span).
Real SpanReference(const ZEnvelopePoint& p, const ZEnvelopePoint& q, Real x)
{
    const Real dx = Real(q.x) - p.x, dy = Real(q.y) - p.y, v = (x - p.x) / dx, c = p.c;
    // The count comes from the curve class itself, so this reference cannot confirm it. The fixed
    // numbers in MultiItemTypesAtTheirExamples do that, such as 16 stairs for c = 0.5.
    const Real n = ZEnvelopeCurve::ItemCount(p.c, p.FlagsB);
    // A negative c makes saws, triangles and sines start at q's level and run towards p's. Values
    // within 1e-10 of zero count as not negative.
    const bool down = c < -1e-10;
    const Real start = down ? q.y : p.y, other = down ? p.y : q.y;
    // Both branches go from 0 to 1, and the one for negative c is the other turned by half a turn:
    // at v = 0.5, c = 1 gives 0.0625 and c = -1 gives 0.9375. With c = 0 the result is v, a
    // straight line.
    auto quartic = [](Real c, Real v)
    {
        return c > 0 ? c * v * v * v * v + (1 - c) * v
                     : c * v * v * v * v - 4 * c * v * v * v + 6 * c * v * v + (1 - 3 * c) * v;
    };
    auto power = [](Real exponent, Real v)
    { return 1 - std::pow(std::max<Real>(1 - std::pow(v, exponent), 0), 1 / exponent); };
    switch (p.Type)
    {
    case 0:
    {
        // s is the slope at p, and the square term is chosen so that the curve reaches q.y at u =
        // dx. With c = 0 the square term vanishes and a line remains; with c = 1 the curve starts
        // flat and equals dy * v * v.
        const Real s = (1 - c) * dy / dx;
        const Real u = x - p.x;
        return p.y + s * u + (dy - s * dx) / (dx * dx) * u * u;
    }
    case 1:
        return p.y + dy * quartic(c, v);
    case 2:
        return p.y + dy * power(std::exp(3 * c), v);
    case 3:
        // cx and c from -1 to 1 place the control point from p's side to q's side of the span. 0
        // and 0 put it in the centre, which gives a line. Staying inside the span also keeps the
        // bisection valid.
        return BezierAt(p.x, p.y, p.x + (p.cx + 1) / 2 * dx, p.y + (c + 1) / 2 * dy, q.x, q.y, x);
    case 4:
        // Each half covers half of dy and they meet at the middle level. The second half takes -c,
        // so the curve is symmetric about the centre.
        return v < 0.5 ? p.y + dy / 2 * quartic(c, 2 * v) : p.y + dy / 2 + dy / 2 * quartic(-c, 2 * v - 1);
    case 5:
    {
        // Moves c from -1..1 to g in 0..1. The exponent e solves g^e = 1/2, so c = 0 gives g =
        // 0.5, e = 1 and a line. The two limits of 1e-10 keep g = 0 out of the division and g = 1
        // from dividing by log(1) = 0.
        const Real g = c / 2 + 0.5;
        auto exponent = [](Real g)
        { return std::log(Real(2)) / std::max<Real>(std::log(1 / std::max<Real>(g, 1e-10)), 1e-10); };
        return v < 0.5 ? p.y + dy / 2 * power(exponent(g), 2 * v)
                       : p.y + dy / 2 + dy / 2 * power(exponent(1 - g), 2 * v - 1);
    }
    case 8:
        return n <= 1 ? Real(p.y) : p.y + std::trunc(v * n) * dy / n;
    case 9:
        return int64_t(std::trunc(v * 2 * n)) % 2 == 0 ? (c > 1e-10 ? q.y : p.y) : (c > 1e-10 ? p.y : q.y);
    case 10:
        return start + Frac(v * n) * (other - start);
    case 11:
        // Half a period less than n, so that for a whole n the last rise ends at v = 1 on the
        // other level instead of falling back to the start.
        return start + (1 - std::fabs(2 * Frac(v * (n - 0.5)) - 1)) * (other - start);
    case 12:
        // The phase starts at -pi/2, the start level, and ends at 2 * pi * n - 3 * pi / 2, where
        // for a whole n the sine is 1 and the other level is reached.
        return (start + other) / 2 + (other - start) / 2 * std::sin((2 * kPi * n - kPi) * v - kPi / 2);
    // Types 6 and 7 end up here: their slopes come from neighbouring points, which a single span
    // does not show. SmoothPointsTakeTheirNeighboursSlopes covers them, and the random span test
    // leaves them out of its list.
    default:
        return 0;
    }
}
}

TEST(ZEnvelopeCurve, EveryPointTypeFollowsItsDefinitionOnRandomSpans)
{
    std::mt19937_64 random(0xC0FFEE);
    for (int32_t type : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12})
    {
        for (int round = 0; round < 40; ++round)
        {
            ZEnvelope envelope;
            // The ranges do not overlap, so p comes before q and the span is at least 0.2 wide. p
            // is still used after the second AddPoint, which relies on points keeping their
            // address.
            const double x0 = Uniform(random, 0.0, 0.4), x1 = Uniform(random, 0.6, 1.0);
            ZEnvelopePoint* p = &envelope.AddPoint(Point(x0, Uniform(random, 0, 1), type, Uniform(random, -1, 1)));
            p->cx = Uniform(random, -1, 1);
            // Every third round goes without this flag, as ItemCount takes the flags into account
            // along with c.
            if (round % 3 == 0)
                p->FlagsB &= ~ZEnvelopePoint::kIntegralCurvature;
            const ZEnvelopePoint& q = envelope.AddPoint(Point(x1, Uniform(random, 0, 1)));
            ZEnvelopeCurve curve;
            ASSERT_TRUE(curve.Build(envelope, true, false));
            // The level before x0, the span itself and the level after x1.
            ASSERT_EQ(curve.GetSegmentCount(), 3);
            const Real n = ZEnvelopeCurve::ItemCount(p->c, p->FlagsB);
            for (int k = 1; k < 400; ++k)
            {
                const double x = x0 + (x1 - x0) * k / 400.0;
                const Real v = (x - x0) / (x1 - x0);
                // Skip the jumps of the stepped types.
                const Real jumps = type == 8 ? v * n : type == 9 ? 2 * v * n : type == 10 ? v * n : 0.5;
                // The other types carry the constant 0.5 here, which is far from any integer, so
                // none of their positions is skipped.
                if (std::fabs(jumps - std::nearbyint(jumps)) < 1e-6)
                    continue;
                // The double types are steep where their halves meet: a last-bit change of x moves them far.
                if ((type == 4 || type == 5) && std::fabs(v - 0.5) < 1e-3)
                    continue;
                const double tolerance = type == 3 ? 1e-7 : 1e-9;
                EXPECT_NEAR(curve.Evaluate(x), double(SpanReference(*p, q, x)), tolerance)
                    << "type " << type << " c " << p->c << " x " << x;
            }
        }
    }
}

TEST(ZEnvelopeCurve, EdgeCasesOfTheCompiledCurve)
{
    ZEnvelope envelope;
    envelope.MinY = -1;
    envelope.MaxY = 2;
    ZEnvelopeCurve curve;
    curve.Build(envelope, true, false);
    // Without points the curve is the middle of the y range: (-1 + 2) / 2 = 0.5.
    EXPECT_EQ(curve.Evaluate(-5), 0.5);
    EXPECT_EQ(curve.Evaluate(5), 0.5);
    envelope.AddPoint(Point(0.3, 0.7));
    envelope.AdvanceChangeCounter();
    curve.Build(envelope, true, false);
    // A single point sets its level over the whole range, before and after it.
    EXPECT_EQ(curve.Evaluate(0), 0.7);
    EXPECT_EQ(curve.Evaluate(0.9), 0.7);

    // Before the first and after the last point; a vertical step takes the second point's side at its x.
    envelope.ClearPoints();
    envelope.AddPoint(Point(0.2, 0.1));
    envelope.AddPoint(Point(0.5, 0.4));
    envelope.AddPoint(Point(0.5, 0.9));
    envelope.AddPoint(Point(0.8, 0.3));
    envelope.AdvanceChangeCounter();
    curve.Build(envelope, true, false);
    EXPECT_EQ(curve.Evaluate(0.0), 0.1);
    EXPECT_EQ(curve.Evaluate(1.0), 0.3);
    EXPECT_NEAR(curve.Evaluate(0.5), 0.9, 1e-12);
    // Halfway from (0.2, 0.1) to (0.5, 0.4).
    EXPECT_NEAR(curve.Evaluate(0.35), 0.25, 1e-12);
    EXPECT_NEAR(curve.Evaluate(0.2), 0.1, 1e-12);  // cursor seeks backward too
    // x = 0.2 is where segment 0 ends and segment 1 begins; the position belongs to the later one.
    EXPECT_EQ(curve.GetCursor(), 1);

    // "Mode 2" with c = 0 is a line, with equal y values a constant.
    envelope.ClearPoints();
    envelope.AddPoint(Point(0, 0.2, 1, 0));
    envelope.AddPoint(Point(0.5, 0.2, 1, 0.7));
    envelope.AddPoint(Point(1, 0.8));
    envelope.AdvanceChangeCounter();
    curve.Build(envelope, true, false);
    EXPECT_EQ(curve.GetSegment(1).Class, &ZEnvelopeSegmentConstant);
    EXPECT_EQ(curve.GetSegment(2).Class, &ZEnvelopeSegmentQuartic);
    // The point is edited in place, so the counter has to be advanced by hand before Build will
    // look at it again.
    envelope.GetPoint(1).c = 0;
    envelope.AdvanceChangeCounter();
    curve.Build(envelope, true, false);
    EXPECT_EQ(curve.GetSegment(2).Class, &ZEnvelopeSegmentLinear);
}

TEST(ZEnvelopeCurve, MultiItemTypesAtTheirExamples)
{
    struct Case
    {
        int32_t type;
        double c;
        std::vector<std::pair<double, double>> values;  // (x, y) on the span from (0, 0) to (1, 1)
    };
    const Case cases[] = {
        // One stair holds p.y up to q.x; 16 stairs, the last at 15/16.
        {8, 0.125, {{0.0, 0.0}, {0.999, 0.0}}},
        {8, 0.5, {{0.001, 0.0}, {1.0 / 16 + 1e-6, 1.0 / 16}, {0.9999, 15.0 / 16}}},
        // Pulses with c = 0.5 start at q.y and alternate every 1/32; with -0.5 they start at p.y.
        {9, 0.5, {{0.001, 1.0}, {1.0 / 32 + 0.001, 0.0}, {2.0 / 32 + 0.001, 1.0}}},
        {9, -0.5, {{0.001, 0.0}, {1.0 / 32 + 0.001, 1.0}}},
        // Triangles and sines run from the start level to the other one.
        {11, 0.5, {{0.0, 0.0}, {1.0 - 1e-9, 1.0}}},
        {11, -0.5, {{0.0, 1.0}, {1.0 - 1e-9, 0.0}}},
        {12, 0.5, {{0.0, 0.0}, {1.0 - 1e-9, 1.0}}},
        {12, -0.25, {{0.0, 1.0}, {1.0 - 1e-9, 0.0}}},
    };
    for (const Case& c : cases)
    {
        ZEnvelope envelope;
        envelope.AddPoint(Point(0, 0, c.type, c.c));
        envelope.AddPoint(Point(1, 1));
        ZEnvelopeCurve curve;
        curve.Build(envelope, true, false);
        for (const auto& [x, y] : c.values)
            EXPECT_NEAR(curve.Evaluate(x), y, 1e-6) << "type " << c.type << " c " << c.c << " x " << x;
        // At its own x the last point's level counts, even if the span ends elsewhere: a single
        // stair is still 0 at 0.999 and the curve is 1 at x = 1.
        EXPECT_EQ(curve.Evaluate(1.0), 1.0);
    }
}

TEST(ZEnvelopeCurve, SmoothPointsTakeTheirNeighboursSlopes)
{
    for (int32_t type : {6, 7})
    {
        ZEnvelope envelope;
        envelope.AddPoint(Point(0, 0.2, type));
        envelope.AddPoint(Point(0.5, 0.8, type));
        envelope.AddPoint(Point(1, 0.4, 1));
        ZEnvelopeCurve curve;
        curve.Build(envelope, true, false);
        // The point at the left of a span decides its type, so the second span is cubic although
        // the last point has type 1.
        ASSERT_EQ(curve.GetSegment(1).Class, &ZEnvelopeSegmentCubic);
        ASSERT_EQ(curve.GetSegment(2).Class, &ZEnvelopeSegmentCubic);
        // Slope 0 at both ends of the envelope.
        EXPECT_NEAR(curve.GetSegment(1).SlopeAfter(0), 0, 1e-9) << type;
        EXPECT_NEAR(curve.GetSegment(2).SlopeBefore(1), 0, 1e-9) << type;
        // A smooth connection at the middle point: "Smooth 1" reads its neighbours (flat ends), "Smooth 2" the
        // mean of the chords, (1.2 - 0.8) / 2.
        const double middle = type == 6 ? 0.0 : 0.2;
        EXPECT_NEAR(curve.GetSegment(1).SlopeBefore(0.5), middle, 1e-9) << type;
        EXPECT_NEAR(curve.GetSegment(2).SlopeAfter(0.5), middle, 1e-9) << type;
        EXPECT_NEAR(curve.Evaluate(0.5), 0.8, 1e-12);
    }
    // "Smooth 1" after a straight span takes its slope.
    ZEnvelope envelope;
    envelope.AddPoint(Point(0, 0, 1));
    envelope.AddPoint(Point(0.5, 0.5, 6));
    envelope.AddPoint(Point(1, 1));
    ZEnvelopeCurve curve;
    curve.Build(envelope, true, false);
    // The line before the point rises 0.5 over 0.5, so the smooth span starts with slope 1 and
    // runs out flat at the last point.
    EXPECT_NEAR(curve.GetSegment(2).SlopeAfter(0.5), 1.0, 1e-6);
    EXPECT_NEAR(curve.GetSegment(2).SlopeBefore(1.0), 0.0, 1e-9);
    for (int k = 0; k <= 10; ++k)
    {
        const double x = 0.5 + 0.05 * k;
        EXPECT_NEAR(curve.Evaluate(x), double(HermiteAt(0.5, 0.5, 1.0, 1.0, 1.0, 0.0, x)), 1e-6) << x;
    }
}

TEST(ZEnvelopeCurve, SmoothingInsertsABezierThroughTheCorner)
{
    ZEnvelope envelope;
    envelope.AddPoint(Point(0, 0));
    ZEnvelopePoint* corner = &envelope.AddPoint(Point(0.4, 1));
    envelope.AddPoint(Point(1, 0.4));
    // A value of 1 reaches half of the span on that side: 0.4 - 0.2 = 0.2 on the left and 0.4 +
    // 0.3 = 0.7 on the right. On the lines these are the points (0.2, 0.5) and (0.7, 0.7).
    corner->SmoothX1 = corner->SmoothX2 = 1;
    corner->FlagsB &= ~ZEnvelopePoint::kProportional;
    ZEnvelopeCurve curve;
    curve.Build(envelope, true, false);
    // Level before the first point, line up to 0.2, rounded piece, line from 0.7, level after the
    // last point.
    ASSERT_EQ(curve.GetSegmentCount(), 5);
    EXPECT_DOUBLE_EQ(curve.GetSegment(1).End, 0.2);
    const ZEnvelopeSegment& piece = curve.GetSegment(2);
    EXPECT_EQ(piece.Class, &ZEnvelopeSegmentBezier);
    EXPECT_DOUBLE_EQ(piece.End, 0.7);
    for (int k = 0; k <= 20; ++k)
    {
        const double x = 0.2 + 0.5 * k / 20;
        EXPECT_NEAR(curve.Evaluate(x), double(BezierAt(0.2, 0.5, 0.4, 1, 0.7, 0.7, x)), 1e-7) << x;
    }
    // Mode 2 rounds with a Hermite piece over the same window.
    corner->SmoothingType = 1;
    envelope.AdvanceChangeCounter();
    curve.Build(envelope, true, false);
    EXPECT_EQ(curve.GetSegment(2).Class, &ZEnvelopeSegmentCubic);
    // The piece takes over the slopes of the lines it joins: 1 / 0.4 = 2.5 on the left and -0.6 /
    // 0.6 = -1 on the right.
    EXPECT_NEAR(curve.GetSegment(2).SlopeAfter(0.2), 2.5, 1e-9);
    EXPECT_NEAR(curve.GetSegment(2).SlopeBefore(0.7), -1, 1e-9);
    // Proportional: the window is symmetric, half the nearer span.
    corner->FlagsB |= ZEnvelopePoint::kProportional;
    // The nearer span is 0.4 wide, half of it is 0.2, and 0.5 of that is 0.1 to each side of 0.4.
    // SmoothX2 is still 1 but no longer sets the right side.
    corner->SmoothX1 = 0.5;
    double xa = 0, xb = 0;
    envelope.AdvanceChangeCounter();
    curve.Build(envelope, true, false);
    curve.GetSmoothingRange(1, xa, xb);
    EXPECT_DOUBLE_EQ(xa, 0.3);
    EXPECT_DOUBLE_EQ(xb, 0.5);
}

TEST(ZEnvelopeCurve, RebuildsOnlyWhenTheEnvelopeChanged)
{
    ZEnvelope envelope;
    envelope.AddPoint(Point(0, 0));
    envelope.AddPoint(Point(1, 1));
    envelope.AdvanceChangeCounter();
    ZEnvelopeCurve curve;
    EXPECT_TRUE(curve.Build(envelope, true, false));
    EXPECT_FALSE(curve.Build(envelope, true, false));
    // The last argument forces a rebuild although the counter has not moved.
    EXPECT_TRUE(curve.Build(envelope, true, true));
    envelope.AdvanceChangeCounter();
    EXPECT_TRUE(curve.Build(envelope, true, false));
    ZEnvelope other;
    other.CopyPoints(envelope);
    // Brings both counters to the same value, so the rebuild below can only come from the envelope
    // being a different one.
    while (other.GetChangeCounter() != envelope.GetChangeCounter())
        other.AdvanceChangeCounter();
    EXPECT_TRUE(curve.Build(other, true, false));

    // A counter of 0 always rebuilds.
    ZEnvelope fresh;
    ASSERT_EQ(fresh.GetChangeCounter(), 0);
    EXPECT_TRUE(curve.Build(fresh, true, false));
    EXPECT_TRUE(curve.Build(fresh, true, false));

    // A copy evaluates like its source without the envelope and rebuilds on its next Build.
    curve.Build(envelope, true, true);
    ZEnvelopeCurve copy;
    copy.CopyFrom(curve);
    // -1 differs from the envelope's counter, which is why the Build below does not skip its work.
    EXPECT_EQ(copy.GetBuiltCounter(), -1);
    EXPECT_EQ(copy.Evaluate(0.25), curve.Evaluate(0.25));
    EXPECT_TRUE(copy.Build(envelope, true, false));
    curve.Clear();
    EXPECT_TRUE(curve.Build(envelope, true, false));
}

TEST(ZEnvelopeCurve, InvalidTypeIsRefused)
{
    ZEnvelope envelope;
    envelope.AddPoint(Point(0, 0, 13));
    envelope.AddPoint(Point(1, 1));
    ZEnvelopeCurve curve;
    try
    {
        curve.Build(envelope, true, false);
        FAIL();
    }
    catch (const ZException& e)
    {
        EXPECT_STREQ(e.what(), "Invalid control point type.");
    }
    envelope.GetPoint(0).Type = 1;
    // A refused Build must not leave the curve unusable: once the type is valid, the same object
    // builds again.
    EXPECT_TRUE(curve.Build(envelope, true, true));
}

TEST(ZEnvelopeCurve, BoundEnvelopesCompileTheSnapshotOnTheAudioSide)
{
    ZEnvelope envelope;
    envelope.AddPoint(Point(0, 0));
    envelope.AddPoint(Point(0.5, 0.5));
    envelope.AddPoint(Point(1, 1));
    envelope.TakeSnapshot();
    envelope.SetFlagBits(ZEnvelope::kExposedAsParameters);
    // Automation moves point 1 past point 2 in the snapshot: the copies are sorted again.
    envelope.WriteSnapshotCoordinate(1, ZEnvelope::kY, 0.9);
    // Only the snapshot changes here. The second argument of Build chooses the source: false
    // compiles the snapshot, true the points themselves, which still lie on y = x.
    envelope.WriteSnapshotCoordinate(0, ZEnvelope::kX, 0.7);
    ZEnvelopeCurve audio, editor;
    audio.Build(envelope, false, true);
    editor.Build(envelope, true, true);
    EXPECT_NEAR(editor.Evaluate(0.25), 0.25, 1e-12);
    // The copies (0.7, 0), (0.5, 0.9), (1, 1) sorted: 0.9 up to 0.5, then down to 0 at 0.7 and up to 1.
    EXPECT_NEAR(audio.Evaluate(0.25), 0.9, 1e-12);
    // 0.6 is halfway from 0.5 to 0.7, where 0.9 has dropped to 0.45; 0.85 is halfway from 0.7 to
    // 1, where the level is back at 0.5.
    EXPECT_NEAR(audio.Evaluate(0.6), 0.45, 1e-12);
    EXPECT_NEAR(audio.Evaluate(0.85), 0.5, 1e-12);
}

TEST(ZEnvelopeCurve, RenderMatchesEvaluateOnRandomEnvelopes)
{
    std::mt19937_64 random(2027);
    constexpr int kCount = 4096;
    std::vector<float> out(kCount);
    std::vector<double> outD(kCount);
    for (int round = 0; round < 60; ++round)
    {
        ZEnvelope envelope;
        const int points = 2 + int(random() % 14);
        for (int i = 0; i < points; ++i)
        {
            ZEnvelopePoint* p =
                Point(Uniform(random, 0, 1), Uniform(random, 0, 1), int32_t(random() % 13), Uniform(random, -1, 1));
            p->cx = Uniform(random, -1, 1);
            p->SmoothX1 = random() % 2 ? Uniform(random, 0, 1) : 0;
            p->SmoothX2 = Uniform(random, 0, 1);
            p->SmoothingType = int32_t(random() % 2);
            if (random() % 2)
                p->FlagsB &= ~(ZEnvelopePoint::kLockSides | ZEnvelopePoint::kProportional);
            envelope.AddPoint(p);
        }
        envelope.Validate();
        // Two curves from the same envelope: one only renders, the other only evaluates, so the
        // cursor that Evaluate moves cannot influence the rendering.
        ZEnvelopeCurve curve, reference;
        curve.Build(envelope, true, false);
        reference.Build(envelope, true, false);
        // Covers -0.1 up to almost 1.1, so the levels outside the points are rendered too.
        const double x0 = -0.1, dx = 1.2 / kCount;
        curve.Render(out.data(), x0, dx, kCount);
        curve.RenderDouble(outD.data(), x0, dx, kCount);
        int jumps = 0;
        int floatOff = 0;
        for (int k = 0; k < kCount; ++k)
        {
            const double x = x0 + k * dx;
            const double expected = reference.Evaluate(x);
            ASSERT_TRUE(std::isfinite(expected)) << round << " " << x;
            // A smooth piece beside a vertical tangent takes its slope (up to 1e10) and runs far outside the
            // range; its expanded coefficients then cancel, so only its size is compared.
            if (std::fabs(expected) > 10)
            {
                EXPECT_NEAR(outD[k], expected, 1e-4 * std::fabs(expected));
                continue;
            }
            // A ramp's position may fall on the other side of a jump by its last bits.
            if (!(std::fabs(outD[k] - expected) <= 1e-7))
            {
                // At a jump the rendered value has to match the curve 1e-9 to one side or the
                // other. The negated <= also lets a NaN in here, and it then fails the check
                // below.
                const double nearby = std::min(std::fabs(reference.Evaluate(x - 1e-9) - outD[k]),
                                               std::fabs(reference.Evaluate(x + 1e-9) - outD[k]));
                // Used for the failure message only.
                const int32_t seg = reference.GetCursor();
                EXPECT_LT(nearby, 1e-6) << "round " << round << " x " << x << " "
                                        << reference.GetSegment(seg).Class->Name << " " << outD[k] << " " << expected
                                        << " end " << reference.GetSegment(seg).End << " prev end "
                                        << (seg > 0 ? reference.GetSegment(seg - 1).End : 0);
                ++jumps;
            }
            // The float kernels of the periodic types compute their phase in float.
            floatOff += std::fabs(out[k] - outD[k]) <= 1e-3 * (1 + std::fabs(expected)) ? 0 : 1;
        }
        EXPECT_LT(jumps, 20) << round;
        // Fewer than 81 of the 4096 float samples may be off, which leaves room for positions near
        // jumps and steep places.
        EXPECT_LT(floatOff, kCount / 50) << round;
    }
}

TEST(ZEnvelopeCurve, EvaluationAndRenderingAreRealtimeSafe)
{
    ZEnvelope envelope;
    // 20 points with types counted modulo 13 put every valid type into the curve at least once.
    for (int i = 0; i < 20; ++i)
        envelope.AddPoint(Point(i / 19.0, (i * 7 % 5) / 4.0, int32_t(i % 13), 0.5));
    ZEnvelopeCurve curve;
    curve.Build(envelope, true, false);
    // Sized before the checks, so the measured calls write into memory that already exists. Build
    // is kept outside them as well.
    std::vector<float> out(512);
    std::vector<double> outD(512);
    double sum = 0;
    EXPECT_REALTIME_SAFE(curve.Render(out.data(), 0, 1.0 / 512, 512));
    EXPECT_REALTIME_SAFE(curve.RenderDouble(outD.data(), 0, 1.0 / 512, 512));
    // The sum uses every result, and the check after it shows that none was infinite or NaN.
    EXPECT_REALTIME_SAFE(for (int k = 0; k < 512; ++k) sum += curve.Evaluate(k / 512.0));
    EXPECT_TRUE(std::isfinite(sum));
    // Up to 8 points need no heap.
    ZEnvelope small;
    for (int i = 0; i < 3; ++i)
        small.AddPoint(Point(i / 2.0, i / 2.0));
    ZEnvelopeCurve smallCurve;
    smallCurve.Build(small, true, false);
    EXPECT_TRUE(smallCurve.SegmentsAreInline());
}
