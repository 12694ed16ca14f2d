// Curve shape kernels against the shape formulas evaluated plainly here.
#include "library/kernels/ZCurveKernels.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"

#include "tests/kernels/ZKernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "library/kernels/ZKernelDispatch.h"
#include "platform/ZProcessor.h"

namespace
{
// Selects the formula in Evaluate and ties an edge record to its kernels. Failure traces print the
// value as a number, counted from Linear = 0 to Sine = 12, so inserting a shape shifts the numbers
// after it.
enum class Shape
{
    Linear,
    Quadratic,
    SqrtQuadratic,
    Cubic,
    OffsetQuartic,
    TwoSidedQuartic,
    Power,
    TwoSidedPower,
    Steps,
    Square,
    Saw,
    Triangle,
    Sine
};

// The shape's value in the arithmetic C, fields rounded to C.
template <typename C>
C Evaluate(Shape shape, const double* r, C x)
{
    // Converting on each read means the float version rounds the fields before any arithmetic, as
    // a kernel working in 32 bits would, while the double version uses them unchanged.
    auto f = [&](int k) { return C(r[k]); };
    switch (shape)
    {
    case Shape::Linear:
        // Fields that a formula skips, here r[0], are filled with 9.0 in many of the records in
        // Cases, so a kernel that reads the wrong slot gives a visibly wrong result.
        return f(2) * x + f(1);
    case Shape::Quadratic:
        return (f(0) * x + f(1)) * x + f(2);
    case Shape::SqrtQuadratic:
    {
        // The argument is clamped before the root, so positions below the domain give u = r[5]
        // instead of NaN. Fields 3 and 4 take no part.
        const C u = std::sqrt(std::max(f(7) * x + f(6), C(0))) * f(8) + f(5);
        return (f(0) * u + f(1)) * u + f(2);
    }
    case Shape::Cubic:
        return ((f(0) * x + f(1)) * x + f(2)) * x + f(3);
    case Shape::OffsetQuartic:
    {
        // The offset is added to the position first and the polynomial is then evaluated in the
        // shifted variable, with r[1] as the fourth-degree coefficient and r[5] as the constant.
        const C X = x + f(0);
        return (((f(1) * X + f(2)) * X + f(3)) * X + f(4)) * X + f(5);
    }
    case Shape::TwoSidedQuartic:
        // A two-sided record is two six-field records followed by the split in r[12]. A position
        // equal to the split belongs to the upper half.
        return Evaluate(Shape::OffsetQuartic, x >= f(12) ? r + 6 : r, x);
    case Shape::Power:
    {
        // The base must not be negative when the exponent is fractional, or pow returns NaN.
        // Records and start positions are chosen so that x + r[0] begins at zero or above.
        const C rise = std::pow((x + f(0)) * f(1), f(4));
        // Once rise passes 1 the clamp holds the inner value at 0, so the curve stays at r[2] +
        // r[3]. With r = {0.5, 1, 0.25, 2, 2, 3} and x = 1, rise is 2.25 and the result is 1 * 2 +
        // 0.25 = 2.25.
        return (C(1) - std::pow(std::max(C(1) - rise, C(0)), f(5))) * f(3) + f(2);
    }
    case Shape::TwoSidedPower:
        return Evaluate(Shape::Power, x >= f(12) ? r + 6 : r, x);
    case Shape::Steps:
        // Truncation goes towards zero, so the step around r[1] is twice as wide as the others:
        // both -0.5 and 0.5 land on index 0. Using floor would shift the negative side down by one
        // step.
        return std::trunc((x - f(1)) * f(4)) * f(5) + f(2);
    case Shape::Square:
    {
        const C v = std::trunc((x - f(1)) * f(5));
        // fmod keeps the sign of its first argument, so an odd negative index gives -1. Comparing
        // with 0 instead of 1 is what makes negative odd indices count as odd.
        return std::fmod(v, C(2)) != C(0) ? f(3) : f(2);
    }
    case Shape::Saw:
    {
        const C v = (x - f(1)) * f(4);
        // Subtracting the floor keeps the fraction in 0..1 for negative positions too: v = -0.25
        // gives 0.75. Truncation would give -0.25 and reverse the period.
        return (v - std::floor(v)) * f(3) + f(2);
    }
    case Shape::Triangle:
    {
        const C v = (x - f(1)) * f(5);
        // A fraction of 0 gives 1 - |-1| = 0, the low point r[2]; a fraction of 0.5 gives 1 - 0 =
        // 1, the peak r[2] + r[3].
        return (C(1) - std::fabs(C(2) * (v - std::floor(v)) - C(1))) * f(3) + f(2);
    }
    case Shape::Sine:
        // The quarter-turn shift starts the wave at its lowest point: at x = r[1] the sine is -1
        // and the result is r[2] - r[3]. The shift is rounded to C like the fields.
        return std::sin((x - f(1)) * f(5) - C(std::numbers::pi / 2)) * f(3) + f(2);
    }
    // Reached by none of the enumerators; it gives the function a return value on the path after
    // the switch.
    return C(0);
}

// Reduces a typed table entry to two plain function pointers, so that slots with different entries
// fit in the same Case fields. A default-constructed one has null pointers and marks a slot the
// shape does not have.
template <typename Fn>
struct SlotRef
{
    Fn entry = nullptr;  // calls the table entry
    // Meaningful only after the entry has been called, since the call is what binds it.
    bool (*bound)() = nullptr;
};

// Kernel is the slot's SSE2 kernel, Wider its 256-bit and 512-bit ones where those builds exist.
template <auto& Entry, auto Kernel, auto... Wider>
SlotRef<typename std::remove_reference_t<decltype(Entry)>::Fn> Slot()
{
    // Both pointers come from templates instantiated for this one entry, so the entry needs no
    // run-time argument and the binding check already knows which kernels are acceptable.
    return {EntryCall<Entry>, &IsBound<Entry, Kernel, Wider...>};
}

// One shape with the record, start position and four slots to test it through. The three flags
// describe how the single-precision kernels compute, because that decides which reference value
// they can be held to.
struct Case
{
    Shape shape;
    // Field meanings follow the shape's branch in Evaluate; the length varies from 3 to 13.
    std::vector<double> record;
    double xLow;  // first map position; the grid steps by 1/16
    bool single32Ramp;  // the single-precision ramp computes in 32 bits
    bool single32Map;  // the single-precision map computes in 32 bits
    bool rampThroughPositions;  // the ramp evaluates at positions rounded to the output type
    // Empty for the two-sided shapes, which have map slots only. Test entry for null before
    // calling or asking bound.
    SlotRef<ZVectorKernels::ShapeRampFn> ramp;
    SlotRef<ZVectorKernels::ShapeMapFn> map;
    SlotRef<ZVectorKernels::ShapeRampDoubleFn> rampDouble;
    SlotRef<ZVectorKernels::ShapeMapDoubleFn> mapDouble;
};

using namespace ZVectorKernels;
namespace K = ZKernelsSSE2;

// Builds the whole table anew on each call, so a pointer into it lives only as long as the
// returned vector is kept.
std::vector<Case> Cases()
{
    const std::vector<double> quartic = {0.25, 0.5, -1.0, 0.75, 2.0, -0.5};
    const std::vector<double> quarticUpper = {-0.5, -0.25, 1.0, 0.5, -1.0, 0.125};
    // Lower fields, upper fields, then the split at 0.5, 13 values in all. The slots paired with
    // this record carry Quadratic in their names but are checked against the fourth-degree
    // formula.
    std::vector<double> twoSidedQuartic = quartic;
    twoSidedQuartic.insert(twoSidedQuartic.end(), quarticUpper.begin(), quarticUpper.end());
    twoSidedQuartic.push_back(0.5);
    // Same layout as above, written out flat. The lower half has its base at zero for x = -1.5,
    // which is the case's start position, and the upper half for x = 0.5, which is the split, so
    // neither side raises a negative base.
    const std::vector<double> twoSidedPower = {1.5, 0.5, 0.1, 0.8, 2.0, 3.0, -0.5, 1.0, 0.9, -0.4, 0.5, 1.5, 0.5};
    // ZAVX512(...) follows the 256-bit kernel without a comma, so the macro has to bring its own
    // comma or expand to nothing. Adding a comma in front of it would break the template argument
    // list.
    return {
        {Shape::Linear,
         {9.0, 0.25, -1.5},
         -1.25,
         false,
         true,
         false,
         Slot<ShapeLinearRamp, K::ShapeLinearRamp, ZKernelsAVX2::ShapeLinearRamp ZAVX512(ShapeLinearRamp)>(),
         Slot<ShapeLinearMap, K::ShapeLinearMap, ZKernelsAVX2::ShapeLinearMap ZAVX512(ShapeLinearMap)>(),
         Slot<ShapeLinearRampDouble, K::ShapeLinearRampDouble,
              ZKernelsAVX2::ShapeLinearRampDouble ZAVX512(ShapeLinearRampDouble)>(),
         Slot<ShapeLinearMapDouble, K::ShapeLinearMapDouble,
              ZKernelsAVX2::ShapeLinearMapDouble ZAVX512(ShapeLinearMapDouble)>()},
        {Shape::Quadratic,
         {0.3, -1.1, 0.2},
         -1.25,
         true,
         true,
         false,
         Slot<ShapeQuadraticRamp, K::ShapeQuadraticRamp,
              ZKernelsAVX2::ShapeQuadraticRamp ZAVX512(ShapeQuadraticRamp)>(),
         Slot<ShapeQuadraticMap, K::ShapeQuadraticMap, ZKernelsAVX2::ShapeQuadraticMap ZAVX512(ShapeQuadraticMap)>(),
         Slot<ShapeQuadraticRampDouble, K::ShapeQuadraticRampDouble,
              ZKernelsAVX2::ShapeQuadraticRampDouble ZAVX512(ShapeQuadraticRampDouble)>(),
         Slot<ShapeQuadraticMapDouble, K::ShapeQuadraticMapDouble,
              ZKernelsAVX2::ShapeQuadraticMapDouble ZAVX512(ShapeQuadraticMapDouble)>()},
        {Shape::SqrtQuadratic,
         {0.5, 0.25, -0.1, 1.0, 7.0, 0.2, 0.3, 0.9, 1.1},
         -1.25,
         false,
         false,
         false,
         Slot<ShapeSqrtQuadraticRamp, K::ShapeSqrtQuadraticRamp,
              ZKernelsAVX2::ShapeSqrtQuadraticRamp ZAVX512(ShapeSqrtQuadraticRamp)>(),
         Slot<ShapeSqrtQuadraticMap, K::ShapeSqrtQuadraticMap,
              ZKernelsAVX2::ShapeSqrtQuadraticMap ZAVX512(ShapeSqrtQuadraticMap)>(),
         Slot<ShapeSqrtQuadraticRampDouble, K::ShapeSqrtQuadraticRampDouble,
              ZKernelsAVX2::ShapeSqrtQuadraticRampDouble ZAVX512(ShapeSqrtQuadraticRampDouble)>(),
         Slot<ShapeSqrtQuadraticMapDouble, K::ShapeSqrtQuadraticMapDouble,
              ZKernelsAVX2::ShapeSqrtQuadraticMapDouble ZAVX512(ShapeSqrtQuadraticMapDouble)>()},
        {Shape::Cubic,
         {0.7, -0.2, 0.1, 0.05},
         -1.25,
         false,
         false,
         false,
         Slot<ShapeCubicRamp, K::ShapeCubicRamp, ZKernelsAVX2::ShapeCubicRamp ZAVX512(ShapeCubicRamp)>(),
         Slot<ShapeCubicMap, K::ShapeCubicMap, ZKernelsAVX2::ShapeCubicMap ZAVX512(ShapeCubicMap)>(),
         Slot<ShapeCubicRampDouble, K::ShapeCubicRampDouble,
              ZKernelsAVX2::ShapeCubicRampDouble ZAVX512(ShapeCubicRampDouble)>(),
         Slot<ShapeCubicMapDouble, K::ShapeCubicMapDouble,
              ZKernelsAVX2::ShapeCubicMapDouble ZAVX512(ShapeCubicMapDouble)>()},
        {Shape::OffsetQuartic, quartic, -1.25, false, false, false,
         Slot<ShapeOffsetQuarticRamp, K::ShapeOffsetQuarticRamp,
              ZKernelsAVX2::ShapeOffsetQuarticRamp ZAVX512(ShapeOffsetQuarticRamp)>(),
         Slot<ShapeOffsetQuarticMap, K::ShapeOffsetQuarticMap,
              ZKernelsAVX2::ShapeOffsetQuarticMap ZAVX512(ShapeOffsetQuarticMap)>(),
         Slot<ShapeOffsetQuarticRampDouble, K::ShapeOffsetQuarticRampDouble,
              ZKernelsAVX2::ShapeOffsetQuarticRampDouble ZAVX512(ShapeOffsetQuarticRampDouble)>(),
         Slot<ShapeOffsetQuarticMapDouble, K::ShapeOffsetQuarticMapDouble,
              ZKernelsAVX2::ShapeOffsetQuarticMapDouble ZAVX512(ShapeOffsetQuarticMapDouble)>()},
        {Shape::TwoSidedQuartic,
         twoSidedQuartic,
         -1.25,
         false,
         false,
         false,
         {},
         Slot<ShapeTwoSidedQuadraticMap, K::ShapeTwoSidedQuadraticMap,
              ZKernelsAVX2::ShapeTwoSidedQuadraticMap ZAVX512(ShapeTwoSidedQuarticMap)>(),
         {},
         Slot<ShapeTwoSidedQuadraticMapDouble, K::ShapeTwoSidedQuadraticMapDouble,
              ZKernelsAVX2::ShapeTwoSidedQuadraticMapDouble ZAVX512(ShapeTwoSidedQuarticMapDouble)>()},
        {Shape::Power,
         {0.5, 0.8, 0.1, 0.9, 2.5, 1.5},
         -0.5,
         true,
         true,
         true,
         Slot<ShapePowerRamp, K::ShapePowerRamp, ZKernelsAVX2::ShapePowerRamp ZAVX512(ShapePowerRamp)>(),
         Slot<ShapePowerMap, K::ShapePowerMap, ZKernelsAVX2::ShapePowerMap ZAVX512(ShapePowerMap)>(),
         Slot<ShapePowerRampDouble, K::ShapePowerRampDouble,
              ZKernelsAVX2::ShapePowerRampDouble ZAVX512(ShapePowerRampDouble)>(),
         Slot<ShapePowerMapDouble, K::ShapePowerMapDouble,
              ZKernelsAVX2::ShapePowerMapDouble ZAVX512(ShapePowerMapDouble)>()},
        {Shape::TwoSidedPower,
         twoSidedPower,
         -1.5,
         false,
         false,
         false,
         {},
         Slot<ShapeTwoSidedPowerMap, K::ShapeTwoSidedPowerMap,
              ZKernelsAVX2::ShapeTwoSidedPowerMap ZAVX512(ShapeTwoSidedPowerMap)>(),
         {},
         Slot<ShapeTwoSidedPowerMapDouble, K::ShapeTwoSidedPowerMapDouble,
              ZKernelsAVX2::ShapeTwoSidedPowerMapDouble ZAVX512(ShapeTwoSidedPowerMapDouble)>()},
        {Shape::Steps,
         {9.0, 0.25, 0.5, 9.0, 2.0, 0.125},
         -1.25,
         true,
         true,
         true,
         Slot<ShapeStepsRamp, K::ShapeStepsRamp, ZKernelsAVX2::ShapeStepsRamp ZAVX512(ShapeStepsRamp)>(),
         Slot<ShapeStepsMap, K::ShapeStepsMap, ZKernelsAVX2::ShapeStepsMap ZAVX512(ShapeStepsMap)>(),
         Slot<ShapeStepsRampDouble, K::ShapeStepsRampDouble,
              ZKernelsAVX2::ShapeStepsRampDouble ZAVX512(ShapeStepsRampDouble)>(),
         Slot<ShapeStepsMapDouble, K::ShapeStepsMapDouble,
              ZKernelsAVX2::ShapeStepsMapDouble ZAVX512(ShapeStepsMapDouble)>()},
        {Shape::Square,
         {9.0, 0.25, -0.5, 0.75, 9.0, 4.0},
         -1.25,
         true,
         true,
         false,
         Slot<ShapeSquareRamp, K::ShapeSquareRamp, ZKernelsAVX2::ShapeSquareRamp ZAVX512(ShapeSquareRamp)>(),
         Slot<ShapeSquareMap, K::ShapeSquareMap, ZKernelsAVX2::ShapeSquareMap ZAVX512(ShapeSquareMap)>(),
         Slot<ShapeSquareRampDouble, K::ShapeSquareRampDouble,
              ZKernelsAVX2::ShapeSquareRampDouble ZAVX512(ShapeSquareRampDouble)>(),
         Slot<ShapeSquareMapDouble, K::ShapeSquareMapDouble,
              ZKernelsAVX2::ShapeSquareMapDouble ZAVX512(ShapeSquareMapDouble)>()},
        {Shape::Saw,
         {9.0, 0.25, -0.5, 2.0, 3.0},
         -1.25,
         true,
         true,
         false,
         Slot<ShapeSawRamp, K::ShapeSawRamp, ZKernelsAVX2::ShapeSawRamp ZAVX512(ShapeSawRamp)>(),
         Slot<ShapeSawMap, K::ShapeSawMap, ZKernelsAVX2::ShapeSawMap ZAVX512(ShapeSawMap)>(),
         Slot<ShapeSawRampDouble, K::ShapeSawRampDouble,
              ZKernelsAVX2::ShapeSawRampDouble ZAVX512(ShapeSawRampDouble)>(),
         Slot<ShapeSawMapDouble, K::ShapeSawMapDouble, ZKernelsAVX2::ShapeSawMapDouble ZAVX512(ShapeSawMapDouble)>()},
        {Shape::Triangle,
         {9.0, 0.25, -0.5, 2.0, 9.0, 1.5},
         -1.25,
         true,
         true,
         false,
         Slot<ShapeTriangleRamp, K::ShapeTriangleRamp, ZKernelsAVX2::ShapeTriangleRamp ZAVX512(ShapeTriangleRamp)>(),
         Slot<ShapeTriangleMap, K::ShapeTriangleMap, ZKernelsAVX2::ShapeTriangleMap ZAVX512(ShapeTriangleMap)>(),
         Slot<ShapeTriangleRampDouble, K::ShapeTriangleRampDouble,
              ZKernelsAVX2::ShapeTriangleRampDouble ZAVX512(ShapeTriangleRampDouble)>(),
         Slot<ShapeTriangleMapDouble, K::ShapeTriangleMapDouble,
              ZKernelsAVX2::ShapeTriangleMapDouble ZAVX512(ShapeTriangleMapDouble)>()},
        {Shape::Sine,
         {9.0, 0.25, 0.5, 0.4, 9.0, 5.0},
         -1.25,
         true,
         true,
         true,
         Slot<ShapeSineRamp, K::ShapeSineRamp, ZKernelsAVX2::ShapeSineRamp ZAVX512(ShapeSineRamp)>(),
         Slot<ShapeSineMap, K::ShapeSineMap, ZKernelsAVX2::ShapeSineMap ZAVX512(ShapeSineMap)>(),
         Slot<ShapeSineRampDouble, K::ShapeSineRampDouble,
              ZKernelsAVX2::ShapeSineRampDouble ZAVX512(ShapeSineRampDouble)>(),
         Slot<ShapeSineMapDouble, K::ShapeSineMapDouble,
              ZKernelsAVX2::ShapeSineMapDouble ZAVX512(ShapeSineMapDouble)>()},
    };
}

// Expected single-precision output: in 32 bits from rounded fields and positions, or in 64 bits rounded once.
float ExpectedSingle(const Case& c, double x, bool in32)
{
    // The two paths can differ in the last bits: the first rounds the position, the fields and the
    // intermediate results, the second rounds the finished double. The flag must match how the
    // kernel under test computes.
    return in32 ? Evaluate<float>(c.shape, c.record.data(), float(x))
                : float(Evaluate<double>(c.shape, c.record.data(), x));
}

class CurveKernels : public ZKernelTest
{
};

// Every slot on a grid of 37 positions (vector steps and a tail), as a map (also in place) and as a ramp.
TEST_F(CurveKernels, EverySlotFollowsItsFormula)
{
    constexpr int n = 37;
    // The start positions are dyadic as well, so all grid positions are exact even as floats. Maps
    // and ramps thus see the same x, and ramps that round their positions first need no separate
    // reference.
    constexpr double step = 1.0 / 16;  // dyadic, so repeated addition is exact
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(testing::Message() << "shape " << int(c.shape));
        const double* r = c.record.data();
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = c.xLow + i * step;
        const std::vector<float> xf(x.begin(), x.end());
        // Behaves as an absolute bound near zero and as a relative one for large values: for y = 3
        // and 1e-6 it allows 4e-6.
        auto tolerance = [](double y, double relative) { return relative * (1.0 + std::fabs(y)); };

        // The second pass gives the kernel one array as both source and destination. The outputs
        // are recreated from the positions each time, and the expected values come from x, which
        // no kernel writes to.
        for (bool inPlace : {false, true})
        {
            std::vector<float> outF = inPlace ? xf : std::vector<float>(n, 0.0f);
            (*c.map.entry)(r, outF.data(), inPlace ? outF.data() : xf.data(), n);
            std::vector<double> outD = inPlace ? x : std::vector<double>(n, 0.0);
            (*c.mapDouble.entry)(r, outD.data(), inPlace ? outD.data() : x.data(), n);
            for (int i = 0; i < n; ++i)
            {
                const float e = ExpectedSingle(c, x[i], c.single32Map);
                EXPECT_NEAR(outF[i], e, tolerance(e, 1e-6)) << "map at " << x[i];
                const double d = Evaluate<double>(c.shape, r, x[i]);
                EXPECT_NEAR(outD[i], d, tolerance(d, 1e-12)) << "double map at " << x[i];
            }
        }
        // Checked after the calls above on purpose, as they bind the two map entries.
        EXPECT_TRUE(c.map.bound());
        EXPECT_TRUE(c.mapDouble.bound());

        if (c.ramp.entry)
        {
            // The extra element keeps its 42 unless the ramp writes past n, which is checked after
            // the loop.
            std::vector<float> outF(n + 1, 42.0f);
            (*c.ramp.entry)(r, outF.data(), c.xLow, step, n);
            std::vector<double> outD(n + 1, 42.0);
            (*c.rampDouble.entry)(r, outD.data(), c.xLow, step, n);
            for (int i = 0; i < n; ++i)
            {
                // The ramp gets only a start and a step, yet is compared at the stored positions;
                // this is valid because start + i * step is exact on this grid.
                const float e = ExpectedSingle(c, x[i], c.single32Ramp);
                EXPECT_NEAR(outF[i], e, tolerance(e, 1e-6)) << "ramp at " << x[i];
                const double d = Evaluate<double>(c.shape, r, x[i]);
                EXPECT_NEAR(outD[i], d, tolerance(d, 1e-12)) << "double ramp at " << x[i];
            }
            EXPECT_EQ(outF[n], 42.0f);
            EXPECT_EQ(outD[n], 42.0);
            EXPECT_TRUE(c.ramp.bound());
            EXPECT_TRUE(c.rampDouble.bound());
        }
    }
}

TEST_F(CurveKernels, CountOfZeroOrLessWritesNothing)
{
    // Thirteen fields are enough for the longest record, the two-sided ones, so one buffer serves
    // all shapes. The values hardly matter because nothing should be computed.
    std::vector<double> record(13, 0.5);
    // Negative counts are included because a count turned into an unsigned size would become huge
    // and run far past the single element offered here.
    for (const Case& c : Cases())
        for (int32_t n : {0, -1, -100})
        {
            float f = 42.0f;
            double d = 42.0;
            (*c.map.entry)(record.data(), &f, &f, n);
            (*c.mapDouble.entry)(record.data(), &d, &d, n);
            if (c.ramp.entry)
            {
                (*c.ramp.entry)(record.data(), &f, 0.0, 1.0, n);
                (*c.rampDouble.entry)(record.data(), &d, 0.0, 1.0, n);
            }
            EXPECT_EQ(f, 42.0f);
            EXPECT_EQ(d, 42.0);
        }
}

// Values at the points where the shapes switch, through the single and the double map.
TEST_F(CurveKernels, ShapesAtTheirEdges)
{
    // One position with a result worked out by hand, so that these checks do not lean on Evaluate.
    struct Edge
    {
        const char* what;
        Shape shape;
        std::vector<double> record;
        double x;
        double expected;
    };
    // Worked samples: steps at -1.5 has index -1 and gives -1 * 0.25 + 1 = 0.75. In the two-sided
    // quartic the lower half is constantly -1 and the upper constantly 1, so 1 at the split proves
    // the upper half was used. The two-sided power would give 0.5 from its lower half and gives
    // 5.5 from its upper.
    const std::vector<Edge> edges = {
        {"steps: -0.5 truncates to 0", Shape::Steps, {0, 0.0, 1.0, 0, 1.0, 0.25}, -0.5, 1.0},
        {"steps: -1.5 truncates to -1", Shape::Steps, {0, 0.0, 1.0, 0, 1.0, 0.25}, -1.5, 0.75},
        {"square: index -1 is odd", Shape::Square, {0, 0.0, 2.0, 3.0, 0, 1.0}, -1.5, 3.0},
        {"square: index -0.5 truncates to even", Shape::Square, {0, 0.0, 2.0, 3.0, 0, 1.0}, -0.5, 2.0},
        {"sine at its offset", Shape::Sine, {0, 0.5, 1.0, 0.25, 0, 3.0}, 0.5, 0.75},
        {"triangle at frac 0", Shape::Triangle, {0, 0.0, 1.0, 0.5, 0, 1.0}, 2.0, 1.0},
        {"triangle at frac 0.5", Shape::Triangle, {0, 0.0, 1.0, 0.5, 0, 1.0}, 2.5, 1.5},
        {"saw at an integer", Shape::Saw, {0, 0.0, 1.0, 0.5, 1.0}, 3.0, 1.0},
        {"saw just below an integer", Shape::Saw, {0, 0.0, 1.0, 0.5, 1.0}, 2.99999, 1.5},
        {"sqrt quadratic below the root's domain",
         Shape::SqrtQuadratic,
         {1.0, 2.0, 3.0, 0, 0, 0.5, -1.0, 1.0, 1.0},
         0.25,
         (1.0 * 0.5 + 2.0) * 0.5 + 3.0},
        {"power past its end", Shape::Power, {0.5, 1.0, 0.25, 2.0, 2.0, 3.0}, 1.0, 2.25},
        {"power at its start", Shape::Power, {0.5, 1.0, 0.25, 2.0, 2.0, 3.0}, -0.5, 0.25},
        {"two-sided quartic at the split",
         Shape::TwoSidedQuartic,
         {0, 0, 0, 0, 0, -1.0, 0, 0, 0, 0, 0, 1.0, 0.5},
         0.5,
         1.0},
        {"two-sided power at the split",
         Shape::TwoSidedPower,
         {0, 1, 0.0, 1.0, 1, 1, 0, 1, 5.0, 1.0, 1, 1, 0.5},
         0.5,
         5.5},
    };
    for (const Edge& e : edges)
    {
        SCOPED_TRACE(e.what);
        const Case* match = nullptr;
        // Kept in a named vector because match points into it and is used until the end of the
        // loop body.
        const std::vector<Case> cases = Cases();
        for (const Case& c : cases)
            if (c.shape == e.shape)
                match = &c;
        // A fatal check, since the lines below dereference match. It fires when an edge names a
        // shape that has no row in Cases.
        ASSERT_NE(match, nullptr);
        // A count of one takes the path for leftovers, so these edges are tested outside full
        // vector groups.
        const float xf = float(e.x);
        float yf = 0.0f;
        double yd = 0.0;
        (*match->map.entry)(e.record.data(), &yf, &xf, 1);
        (*match->mapDouble.entry)(e.record.data(), &yd, &e.x, 1);
        // Loose enough for the saw row, whose exact value is 1.499995 against the listed 1.5, yet
        // far smaller than the jump of 0.5 to 1.0 between the two sides of a switch point.
        EXPECT_NEAR(yf, e.expected, 1e-4);
        EXPECT_NEAR(yd, e.expected, 1e-4);
    }
}

// A step below 1e-10 evaluates every element of the position ramps at the start.
TEST_F(CurveKernels, TinyStepEvaluatesAtTheStart)
{
    const double start = 0.3;
    // Only power, steps and sine set the flag, and all three have ramp slots, so the calls below
    // need no null check.
    for (const Case& c : Cases())
        if (c.rampThroughPositions)
        {
            SCOPED_TRACE(testing::Message() << "shape " << int(c.shape));
            // Nine elements leave one over after eight, so the leftover path must follow the
            // tiny-step rule as well.
            std::vector<float> f(9);
            std::vector<double> d(9);
            (*c.ramp.entry)(c.record.data(), f.data(), start, 5e-11, 9);
            (*c.rampDouble.entry)(c.record.data(), d.data(), start, -5e-11, 9);
            // Every element alike; the wider builds fuse steps and use their own vector math, so near the formula
            // (the double build's last element, by the library, may differ from its lanes in the last bits).
            const float e = Evaluate<float>(c.shape, c.record.data(), float(start));
            // Without the rule the last position would have moved by 8 * 5e-11 = 4e-10. A float
            // near 0.3 cannot show that, but for power and sine it exceeds the 1e-12 allowed
            // below, so the double ramp is the one that really tests it.
            const double ed = Evaluate<double>(c.shape, c.record.data(), start);
            for (int i = 0; i < 9; ++i)
            {
                EXPECT_EQ(f[i], f[0]);
                EXPECT_NEAR(f[i], e, 2e-5 * (1.0 + std::fabs(e)));
                if (i < 8)
                {
                    EXPECT_EQ(d[i], d[0]);
                }
                EXPECT_NEAR(d[i], ed, 1e-12 * (1.0 + std::fabs(ed)));
            }
        }
}

// The shapes that call sin and pow per element run the arithmetic around the calls in lanes: every element must
// equal the plain formula exactly, in the lanes and in the one-at-a-time tail alike.
TEST_F(CurveKernels, LaneShapesEqualThePlainFormulaExactly)
{
    // Holds the SSE2 kernels directly instead of table slots. Exact equality is asked of that
    // build alone, so dispatch must not substitute a wider one.
    struct LaneCase
    {
        Shape shape;
        std::vector<double> record;
        ZVectorKernels::ShapeMapFn map;
        ZVectorKernels::ShapeMapDoubleFn mapDouble;
    };
    // The power record makes the base (x + 1) * 0.5, which stays within 0..1 for positions in
    // -1..1 and so never hands pow a negative base with the exponent 2.5.
    const std::vector<LaneCase> cases = {
        {Shape::Sine, {9.0, 0.25, -0.5, 2.0, 9.0, 5.0}, ZKernelsSSE2::ShapeSineMap, ZKernelsSSE2::ShapeSineMapDouble},
        {Shape::Power,
         {1.0, 0.5, -0.25, 1.5, 2.5, 0.5},
         ZKernelsSSE2::ShapePowerMap,
         ZKernelsSSE2::ShapePowerMapDouble},
    };
    // 37 is odd, so one element remains after groups of four floats and after pairs of doubles.
    const int32_t n = 37;
    std::vector<float> xf(n), yf(n);
    std::vector<double> xd(n), yd(n);
    for (int32_t i = 0; i < n; ++i)
    {
        // The small sine wobble moves positions off the even grid, so that rounding really occurs;
        // on exact dyadic values a different order of operations could go unnoticed.
        xd[i] = -1.0 + 2.0 * i / (n - 1) + 1e-3 * std::sin(7.0 * i);
        // The wobble can push a position past the end: at i = 36 it would lie slightly above 1.
        // Clamping keeps the inputs in the range the power record was chosen for.
        xd[i] = std::min(std::max(xd[i], -1.0), 1.0);
        xf[i] = float(xd[i]);
    }
    for (const LaneCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "shape " << int(c.shape));
        c.map(c.record.data(), yf.data(), xf.data(), n);
        c.mapDouble(c.record.data(), yd.data(), xd.data(), n);
        for (int32_t i = 0; i < n; ++i)
        {
            // The reference takes the float position the kernel received, not xd, because the two
            // differ by rounding and an exact comparison would then fail for no good reason.
            EXPECT_EQ(yf[i], Evaluate<float>(c.shape, c.record.data(), xf[i])) << i;
            EXPECT_EQ(yd[i], Evaluate<double>(c.shape, c.record.data(), xd[i])) << i;
        }
    }
}
}
