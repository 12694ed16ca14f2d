/*
 * Evaluates one piece of an envelope curve through constant tables of function pointers, one table
 * for each curve shape. A Set method stores the table in Class and writes the parameters into P,
 * and from then on Evaluate, the renders and the slopes go through Class to code that reads P by
 * fixed index. The scalar formulas, the slope functions and the vector kernels share that slot
 * order, so a slot can only move in all of them and in the Set method at once. No Set method
 * writes End, so it has to be set separately. The tables are shared and constant, and the record
 * is the only state.
 */
#include "library/io/envelope/ZEnvelopeSegment.h"

#include "library/kernels/ZCurveKernels.h"
#include "platform/signal/ZSignal.h"

#include <cmath>
#include <cstddef>

// The kernels read End and the parameters as one array of doubles.
static_assert(offsetof(ZEnvelopeSegment, P) == offsetof(ZEnvelopeSegment, End) + sizeof(double));

namespace
{
namespace VK = ZVectorKernels;

// The numeric slopes multiply by 1e10 instead of dividing by this step, so the two numbers have to
// change together.
constexpr double kSlopeStep = 1e-10;
constexpr double kHalfPi = 1.5707963267948966;

// Takes its second sample to the left of x, so at a joint the slope comes from the curve that
// leads up to x. NumericSlopeAfter mirrors it to the right; at a corner such as the tip of a
// triangle the two give opposite signs.
double NumericSlopeBefore(const ZEnvelopeSegment& s, double x)
{
    return (s.Evaluate(x) - s.Evaluate(x - kSlopeStep)) * 1e10;
}
double NumericSlopeAfter(const ZEnvelopeSegment& s, double x)
{
    return (s.Evaluate(x + kSlopeStep) - s.Evaluate(x)) * 1e10;
}
// Fits the piecewise flat shapes: a step or a pulse edge counts as a jump between levels, not as a
// steep slope.
double ZeroSlope(const ZEnvelopeSegment&, double) { return 0.0; }

double Quartic(const double* k, double x)
{
    const double t = x + k[0];
    // A fourth-degree polynomial in t, with k[1] as the highest coefficient. With k = {-1, 1, 0,
    // 2, 3, 4} and x = 3, t is 2 and the result is 16 + 0 + 8 + 6 + 4 = 34.
    return ((k[1] * t + k[2]) * t + k[3]) * t * t + k[4] * t + k[5];
}
double QuarticSlope(const double* k, double x)
{
    const double t = x + k[0];
    // The derivative of Quartic by t, which equals the one by x because t is only x shifted. For
    // the numbers used in Quartic it gives 32 + 0 + 8 + 3 = 43. The constant k[5] drops out.
    return ((4.0 * k[1] * t + 3.0 * k[2]) * t + 2.0 * k[3]) * t + k[4];
}
double Power(const double* k, double x)
{
    // The position is scaled to u = (x + k[0]) * k[1], meant to run from 0 to 1. Rounding can push
    // u just above 1 and make the difference negative, and std::pow of a negative base with a
    // fractional exponent is NaN, hence the floor at 0. A negative u with a fractional k[4] is not
    // caught by it.
    const double inner = std::max(1.0 - std::pow((x + k[0]) * k[1], k[4]), 0.0);
    // With k[2] = 0, k[3] = 1, exponents 2 and 0.5 and u = 0.6, inner is 0.64, its root 0.8 and
    // the result 0.2, a point on a quarter circle.
    return (1.0 - std::pow(inner, k[5])) * k[3] + k[2];
}

// A class whose four render operations are kernel slots, reading the record from End (kFromEnd) or from the
// first parameter.
template <auto& Ramp, auto& RampDouble, auto& Map, auto& MapDouble, bool kFromEnd>
struct Kernels
{
    // From End, the kernel sees End at index 0 and P[0] at index 1; otherwise P[0] is its index 0.
    // The flag given to a class therefore has to match the layout its kernels expect. The
    // static_assert above only proves that End and P are adjacent.
    static const double* Block(const ZEnvelopeSegment& s) { return kFromEnd ? &s.End : s.P; }
    static void RenderRamp(const ZEnvelopeSegment& s, float* out, double x0, double dx, int32_t n)
    {
        Ramp(Block(s), out, x0, dx, n);
    }
    static void RenderRampDouble(const ZEnvelopeSegment& s, double* out, double x0, double dx, int32_t n)
    {
        RampDouble(Block(s), out, x0, dx, n);
    }
    static void RenderMap(const ZEnvelopeSegment& s, float* out, const float* xs, int32_t n)
    {
        Map(Block(s), out, xs, n);
    }
    static void RenderMapDouble(const ZEnvelopeSegment& s, double* out, const double* xs, int32_t n)
    {
        MapDouble(Block(s), out, xs, n);
    }
};

// Fills the table in the field order of ZEnvelopeSegmentClass. before and after have the same
// type, so swapping them would still compile. Being constexpr, it lets the constinit tables exist
// before any dynamic initialisation runs, so a segment may be set up in a static constructor.
template <class K>
constexpr ZEnvelopeSegmentClass MakeClass(const char* name, double (*evaluate)(const ZEnvelopeSegment&, double),
                                          double (*before)(const ZEnvelopeSegment&, double),
                                          double (*after)(const ZEnvelopeSegment&, double))
{
    return {name, evaluate, &K::RenderRamp, &K::RenderRampDouble, &K::RenderMap, &K::RenderMapDouble, before, after};
}

// The two-sided classes: a ramp splits at Split into a run of the first set and a run of the second.
template <auto& Ramp, auto& RampDouble, auto& Map, auto& MapDouble>
struct SplitKernels
{
    // Counts the leading samples that belong to the first set, from 0 to n.
    static int32_t FirstRun(const ZEnvelopeSegment& s, double x0, double dx, int32_t n)
    {
        const double split = s.P[12];
        // Written as a negation so that a NaN on either side also ends here and gives the whole
        // ramp to the second set.
        if (!(x0 < split))
            return 0;
        // Positions that stand still or fall never reach Split from below, so the first set serves
        // them all. This also keeps a zero dx out of the division.
        if (!(dx > 0.0))
            return n;
        // With x0 = 0, dx = 0.3 and Split = 1 the quotient 3.33 truncates to 3, and adding 1 for
        // the sample at x0 gives 4: the positions 0, 0.3, 0.6 and 0.9.
        const double run = std::trunc((split - x0) / dx) + 1.0;
        // The comparison is made in double because a tiny dx can give a run far beyond int32_t;
        // only a value below n is converted.
        return run < double(n) ? int32_t(run) : n;
    }
    template <typename Out, auto& R>
    static void Render(const ZEnvelopeSegment& s, Out* out, double x0, double dx, int32_t n)
    {
        if (n <= 0)
            return;
        // Either run may be empty, so the kernels must accept a count of 0. The second set starts
        // six parameters further on, and its first position is computed by multiplication, so the
        // sums inside the first run do not carry over into it.
        const int32_t first = FirstRun(s, x0, dx, n);
        R(s.P, out, x0, dx, first);
        R(s.P + 6, out + first, x0 + first * dx, dx, n - first);
    }
    static void RenderRamp(const ZEnvelopeSegment& s, float* out, double x0, double dx, int32_t n)
    {
        Render<float, Ramp>(s, out, x0, dx, n);
    }
    static void RenderRampDouble(const ZEnvelopeSegment& s, double* out, double x0, double dx, int32_t n)
    {
        Render<double, RampDouble>(s, out, x0, dx, n);
    }
    // Map positions come in no promised order, so they cannot be cut into two runs as a ramp is.
    // The kernel gets the whole record from P, with both sets and Split at index 12.
    static void RenderMap(const ZEnvelopeSegment& s, float* out, const float* xs, int32_t n) { Map(s.P, out, xs, n); }
    static void RenderMapDouble(const ZEnvelopeSegment& s, double* out, const double* xs, int32_t n)
    {
        MapDouble(s.P, out, xs, n);
    }
};

struct ConstantKernels
{
    static void RenderRamp(const ZEnvelopeSegment& s, float* out, double, double, int32_t n)
    {
        // The level does not depend on x, so the positions are ignored and the buffer is filled
        // with one value.
        platform::signal::Set(out, n, float(s.P[0]));
    }
    static void RenderRampDouble(const ZEnvelopeSegment& s, double* out, double, double, int32_t n)
    {
        platform::signal::Set(out, n, s.P[0]);
    }
    static void RenderMap(const ZEnvelopeSegment& s, float* out, const float*, int32_t n)
    {
        platform::signal::Set(out, n, float(s.P[0]));
    }
    static void RenderMapDouble(const ZEnvelopeSegment& s, double* out, const double*, int32_t n)
    {
        platform::signal::Set(out, n, s.P[0]);
    }
};

// Bezier: Mode 1 is a plain quadratic in x, Mode 0 solves t by the square root first.
struct BezierKernels
{
    // The mode is kept as a double because the record holds nothing else. Mode 1 can borrow the
    // kernels of the Quadratic class since K2, K1 and K0 lie in the same first three slots.
    static bool Plain(const ZEnvelopeSegment& s) { return s.P[3] != 0.0; }
    static void RenderRamp(const ZEnvelopeSegment& s, float* out, double x0, double dx, int32_t n)
    {
        Plain(s) ? VK::ShapeQuadraticRamp(s.P, out, x0, dx, n) : VK::ShapeSqrtQuadraticRamp(s.P, out, x0, dx, n);
    }
    static void RenderRampDouble(const ZEnvelopeSegment& s, double* out, double x0, double dx, int32_t n)
    {
        Plain(s) ? VK::ShapeQuadraticRampDouble(s.P, out, x0, dx, n)
                 : VK::ShapeSqrtQuadraticRampDouble(s.P, out, x0, dx, n);
    }
    static void RenderMap(const ZEnvelopeSegment& s, float* out, const float* xs, int32_t n)
    {
        Plain(s) ? VK::ShapeQuadraticMap(s.P, out, xs, n) : VK::ShapeSqrtQuadraticMap(s.P, out, xs, n);
    }
    static void RenderMapDouble(const ZEnvelopeSegment& s, double* out, const double* xs, int32_t n)
    {
        Plain(s) ? VK::ShapeQuadraticMapDouble(s.P, out, xs, n) : VK::ShapeSqrtQuadraticMapDouble(s.P, out, xs, n);
    }
};
}

constinit const ZEnvelopeSegmentClass ZEnvelopeSegmentConstant = MakeClass<ConstantKernels>(
    "Constant", [](const ZEnvelopeSegment& s, double) { return s.P[0]; }, &ZeroSlope, &ZeroSlope);

// Counts whole steps from X0. With X0 = Y0 = 0, a width of 0.25 and a height of 0.2, x = 0.6 gives
// 2.4, truncated to 2, so the level is 0.4.
constinit const ZEnvelopeSegmentClass ZEnvelopeSegmentSteps =
    MakeClass<Kernels<VK::ShapeStepsRamp, VK::ShapeStepsRampDouble, VK::ShapeStepsMap, VK::ShapeStepsMapDouble, true>>(
        "Steps",
        [](const ZEnvelopeSegment& s, double x) { return std::trunc((x - s.P[0]) * s.P[3]) * s.P[4] + s.P[1]; },
        &ZeroSlope, &ZeroSlope);

// Even half periods hold LevelA and odd ones LevelB. With X0 = 0 and a half period of 0.25, x =
// 0.3 falls in half period 1 and gives LevelB, x = 0.6 in number 2 and gives LevelA.
constinit const ZEnvelopeSegmentClass ZEnvelopeSegmentPulses = MakeClass<
    Kernels<VK::ShapeSquareRamp, VK::ShapeSquareRampDouble, VK::ShapeSquareMap, VK::ShapeSquareMapDouble, true>>(
    "Pulses",
    [](const ZEnvelopeSegment& s, double x)
    {
        const double half = std::trunc((x - s.P[0]) * s.P[4]);
        return std::fmod(half, 2.0) == 0.0 ? s.P[1] : s.P[2];
    },
    &ZeroSlope, &ZeroSlope);

constinit const ZEnvelopeSegmentClass ZEnvelopeSegmentSaw =
    MakeClass<Kernels<VK::ShapeSawRamp, VK::ShapeSawRampDouble, VK::ShapeSawMap, VK::ShapeSawMapDouble, true>>(
        "Saw",
        [](const ZEnvelopeSegment& s, double x)
        {
            // Rate counts cycles per unit of x. With X0 = 0 and Rate = 4, x = 0.3 gives u = 1.2,
            // so the tooth stands at 0.2 of Range above Base.
            const double u = (x - s.P[0]) * s.P[3];
            return (u - std::floor(u)) * s.P[2] + s.P[1];
        },
        &NumericSlopeBefore, &NumericSlopeAfter);

constinit const ZEnvelopeSegmentClass ZEnvelopeSegmentTriangles =
    MakeClass<Kernels<VK::ShapeTriangleRamp, VK::ShapeTriangleRampDouble, VK::ShapeTriangleMap,
                      VK::ShapeTriangleMapDouble, true>>(
        "Triangles",
        [](const ZEnvelopeSegment& s, double x)
        {
            const double u = (x - s.P[0]) * s.P[4];
            // The fraction of the cycle folds around its middle: 0 gives 0, 0.5 gives 1 and 0.75
            // gives 0.5. Each cycle thus starts at Base and peaks at Base + Range.
            return (1.0 - std::fabs(2.0 * (u - std::floor(u)) - 1.0)) * s.P[2] + s.P[1];
        },
        &NumericSlopeBefore, &NumericSlopeAfter);

// The quarter-turn shift makes the wave start at its lowest level, Middle - Amplitude, at X0. Rate
// is in radians per unit of x, unlike the cycles of Saw and Triangles: 2 * pi gives one full wave
// per unit.
constinit const ZEnvelopeSegmentClass ZEnvelopeSegmentSines =
    MakeClass<Kernels<VK::ShapeSineRamp, VK::ShapeSineRampDouble, VK::ShapeSineMap, VK::ShapeSineMapDouble, true>>(
        "Sines",
        [](const ZEnvelopeSegment& s, double x) { return std::sin((x - s.P[0]) * s.P[4] - kHalfPi) * s.P[2] + s.P[1]; },
        &NumericSlopeBefore, &NumericSlopeAfter);

namespace
{
// Linear keeps its constant first and its slope second, while Quadratic and Cubic start with the
// highest power; that is why the slope is P[1] here.
double LinearSlope(const ZEnvelopeSegment& s, double) { return s.P[1]; }
double QuadraticSlope(const ZEnvelopeSegment& s, double x) { return 2.0 * s.P[0] * x + s.P[1]; }
double QuarticSegmentSlope(const ZEnvelopeSegment& s, double x) { return QuarticSlope(s.P, x); }
double CubicSlope(const ZEnvelopeSegment& s, double x) { return (3.0 * s.P[0] * x + 2.0 * s.P[1]) * x + s.P[2]; }
}

constinit const ZEnvelopeSegmentClass ZEnvelopeSegmentLinear = MakeClass<
    Kernels<VK::ShapeLinearRamp, VK::ShapeLinearRampDouble, VK::ShapeLinearMap, VK::ShapeLinearMapDouble, true>>(
    "Linear", [](const ZEnvelopeSegment& s, double x) { return x * s.P[1] + s.P[0]; }, &LinearSlope, &LinearSlope);

constinit const ZEnvelopeSegmentClass ZEnvelopeSegmentQuadratic =
    MakeClass<Kernels<VK::ShapeQuadraticRamp, VK::ShapeQuadraticRampDouble, VK::ShapeQuadraticMap,
                      VK::ShapeQuadraticMapDouble, false>>(
        "Quadratic", [](const ZEnvelopeSegment& s, double x) { return (s.P[0] * x + s.P[1]) * x + s.P[2]; },
        &QuadraticSlope, &QuadraticSlope);

constinit const ZEnvelopeSegmentClass ZEnvelopeSegmentQuartic =
    MakeClass<Kernels<VK::ShapeOffsetQuarticRamp, VK::ShapeOffsetQuarticRampDouble, VK::ShapeOffsetQuarticMap,
                      VK::ShapeOffsetQuarticMapDouble, false>>(
        "Quartic", [](const ZEnvelopeSegment& s, double x) { return Quartic(s.P, x); }, &QuarticSegmentSlope,
        &QuarticSegmentSlope);

constinit const ZEnvelopeSegmentClass ZEnvelopeSegmentDoubleQuartic =
    MakeClass<SplitKernels<VK::ShapeOffsetQuarticRamp, VK::ShapeOffsetQuarticRampDouble, VK::ShapeTwoSidedQuadraticMap,
                           VK::ShapeTwoSidedQuadraticMapDouble>>(
        "DoubleQuartic", [](const ZEnvelopeSegment& s, double x) { return Quartic(x < s.P[12] ? s.P : s.P + 6, x); },
        &NumericSlopeBefore, &NumericSlopeAfter);

constinit const ZEnvelopeSegmentClass ZEnvelopeSegmentPower =
    MakeClass<Kernels<VK::ShapePowerRamp, VK::ShapePowerRampDouble, VK::ShapePowerMap, VK::ShapePowerMapDouble, false>>(
        "Power", [](const ZEnvelopeSegment& s, double x) { return Power(s.P, x); }, &NumericSlopeBefore,
        &NumericSlopeAfter);

constinit const ZEnvelopeSegmentClass ZEnvelopeSegmentDoublePower =
    MakeClass<SplitKernels<VK::ShapePowerRamp, VK::ShapePowerRampDouble, VK::ShapeTwoSidedPowerMap,
                           VK::ShapeTwoSidedPowerMapDouble>>(
        "DoublePower", [](const ZEnvelopeSegment& s, double x) { return Power(x < s.P[12] ? s.P : s.P + 6, x); },
        &NumericSlopeBefore, &NumericSlopeAfter);

constinit const ZEnvelopeSegmentClass ZEnvelopeSegmentBezier = MakeClass<BezierKernels>(
    "Bezier",
    [](const ZEnvelopeSegment& s, double x)
    {
        // Solves G * t * t + 2 * (xi - xa) * t + xa = x for t, taking the root on which x rises
        // with t. For xa = 0, xi = 0.25 and xb = 1, G is 0.5, T0 -0.5, D0 0.0625 and InvG 2, so x
        // = 1 gives 0.75 * 2 - 0.5 = 1. The floor at 0 keeps a rounding error from turning the
        // square root into NaN.
        const double t = s.P[3] != 0.0 ? x : std::sqrt(std::max(x * s.P[7] + s.P[6], 0.0)) * s.P[8] + s.P[5];
        return (s.P[0] * t + s.P[1]) * t + s.P[2];
    },
    &NumericSlopeBefore, &NumericSlopeAfter);

constinit const ZEnvelopeSegmentClass ZEnvelopeSegmentCubic =
    MakeClass<Kernels<VK::ShapeCubicRamp, VK::ShapeCubicRampDouble, VK::ShapeCubicMap, VK::ShapeCubicMapDouble, false>>(
        "Cubic", [](const ZEnvelopeSegment& s, double x) { return ((s.P[0] * x + s.P[1]) * x + s.P[2]) * x + s.P[3]; },
        &CubicSlope, &CubicSlope);

namespace
{
// The list is in record order and may hold at most kParameterCount values; the two-sided classes
// use all 13, as 6 + 6 + 1.
void Fill(ZEnvelopeSegment& s, const ZEnvelopeSegmentClass& kind, std::initializer_list<double> parameters)
{
    s.Class = &kind;
    int32_t i = 0;
    for (double v : parameters)
        s.P[i++] = v;
    // Clears what a former class left behind, so a reused record depends only on its latest
    // set-up.
    for (; i < ZEnvelopeSegment::kParameterCount; ++i)
        s.P[i] = 0.0;
}
}

void ZEnvelopeSegment::SetConstant(double value) { Fill(*this, ZEnvelopeSegmentConstant, {value}); }

void ZEnvelopeSegment::SetSteps(double x0, double y0, double stepWidth, double stepHeight)
{
    // stepWidth must not be 0. Its reciprocal is stored so that evaluation multiplies instead of
    // dividing; SetPulses does the same with halfPeriod.
    Fill(*this, ZEnvelopeSegmentSteps, {x0, y0, stepWidth, 1.0 / stepWidth, stepHeight});
}

void ZEnvelopeSegment::SetPulses(double x0, double levelA, double levelB, double halfPeriod)
{
    Fill(*this, ZEnvelopeSegmentPulses, {x0, levelA, levelB, halfPeriod, 1.0 / halfPeriod});
}

void ZEnvelopeSegment::SetSaw(double x0, double base, double range, double rate)
{
    Fill(*this, ZEnvelopeSegmentSaw, {x0, base, range, rate});
}

void ZEnvelopeSegment::SetTriangles(double x0, double base, double range, double rate)
{
    // The 0.0 fills an unused slot and keeps Rate at P[4], where the formula reads it. SetSines
    // has the same gap.
    Fill(*this, ZEnvelopeSegmentTriangles, {x0, base, range, 0.0, rate});
}

void ZEnvelopeSegment::SetSines(double x0, double middle, double amplitude, double rate)
{
    Fill(*this, ZEnvelopeSegmentSines, {x0, middle, amplitude, 0.0, rate});
}

void ZEnvelopeSegment::SetLinear(double intercept, double slope)
{
    Fill(*this, ZEnvelopeSegmentLinear, {intercept, slope});
}

void ZEnvelopeSegment::SetQuadratic(double k2, double k1, double k0)
{
    Fill(*this, ZEnvelopeSegmentQuadratic, {k2, k1, k0});
}

void ZEnvelopeSegment::SetCubic(double k3, double k2, double k1, double k0)
{
    Fill(*this, ZEnvelopeSegmentCubic, {k3, k2, k1, k0});
}

void ZEnvelopeSegment::SetQuartic(const double k[6])
{
    Fill(*this, ZEnvelopeSegmentQuartic, {k[0], k[1], k[2], k[3], k[4], k[5]});
}

void ZEnvelopeSegment::SetDoubleQuartic(const double a[6], const double b[6], double split)
{
    Fill(*this, ZEnvelopeSegmentDoubleQuartic,
         {a[0], a[1], a[2], a[3], a[4], a[5], b[0], b[1], b[2], b[3], b[4], b[5], split});
}

void ZEnvelopeSegment::SetPower(const double k[6])
{
    Fill(*this, ZEnvelopeSegmentPower, {k[0], k[1], k[2], k[3], k[4], k[5]});
}

void ZEnvelopeSegment::SetDoublePower(const double a[6], const double b[6], double split)
{
    Fill(*this, ZEnvelopeSegmentDoublePower,
         {a[0], a[1], a[2], a[3], a[4], a[5], b[0], b[1], b[2], b[3], b[4], b[5], split});
}

void ZEnvelopeSegment::SetBezier(int32_t mode, double k2, double k1, double k0, double t0, double d0, double g,
                                 double invG)
{
    Fill(*this, ZEnvelopeSegmentBezier, {k2, k1, k0, double(mode), 0.0, t0, d0, g, invG});
}

void ZEnvelopeSegment::SetHermite(double xa, double ya, double da, double xb, double yb, double db)
{
    const double h = xb - xa;
    const double delta = yb - ya;
    // First solves the cubic in u = x - xa, as ya + da * u + b2 * u^2 + b3 * u^3, from the value
    // and slope wanted at xb. xa and xb must differ, as h is a divisor.
    const double b2 = (3.0 * delta - (2.0 * da + db) * h) / (h * h);
    const double b3 = (delta - (b2 * h * h + h * da)) / (h * h * h);
    const double xa2 = xa * xa;
    // Multiplies the powers of x - xa out into powers of x. From (1, 0) to (2, 1) with both slopes
    // 0, b2 is 3 and b3 is -2, which gives -2, 9, -12 and 5; at x = 2 that is -16 + 36 - 24 + 5 =
    // 1.
    SetCubic(b3, b2 - 3.0 * b3 * xa, 3.0 * b3 * xa2 - 2.0 * b2 * xa + da, (b2 * xa2 + ya) - (b3 * xa2 + da) * xa);
}

void ZEnvelopeSegment::SetQuadraticBezier(double xa, double ya, double xi, double yi, double xb, double yb)
{
    const double b2 = ya - 2.0 * yi + yb;
    const double b1 = 2.0 * (yi - ya);
    const double g = xa - 2.0 * xi + xb;
    // g is the quadratic part of x in t. It vanishes when the control point lies halfway between
    // the ends, and the square root form, which divides by g, cannot be used then.
    if (std::fabs(g) >= 1e-10)
    {
        SetBezier(0, b2, b1, ya, (xa - xi) / g, xi * xi - xa * xb, g, 1.0 / g);
        return;
    }
    // Here x is linear in t, so t = (x - xa) * r is put into the y polynomial; xa and xb must
    // differ. For (1, 0), (2, 1) and (3, 0) the coefficients are -0.5, 2 and -1.5, and x = 2 gives
    // 0.5.
    const double r = 1.0 / (xb - xa);
    const double k2 = r * r * b2;
    SetBezier(1, k2, r * b1 - 2.0 * xa * k2, ya - (r * b1 - xa * k2) * xa, 0.0, 0.0, 0.0, 0.0);
}
