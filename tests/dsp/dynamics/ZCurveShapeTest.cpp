/*
 * Checks curves drawn through a list of points. ZCurveShape holds the editable points, their flags
 * and smoothing, and ZShapeCurve turns them into segments that can be evaluated quickly. Build
 * does this work only when forced or when it finds the shape changed, which it learns from the
 * shape's change counter and not from the points. Sorting, removing duplicates and validating are
 * separate calls on the shape, and they treat x values closer than a small tolerance as equal.
 */
#include "library/dsp/dynamics/ZCurveShape.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dsptest;

namespace
{
class ZCurveShapeTest : public DspTest
{
};

// A shape through the given (x, y) points, flags 0x8C, no smoothing.
void Fill(ZCurveShape& shape, std::initializer_list<std::pair<double, double>> points)
{
    // The points are stored in the order given and not sorted, so shapes that are evaluated must
    // list them by rising x.
    for (const auto& [x, y] : points)
        shape.AddPoint(x, y);
}
}

TEST_F(ZCurveShapeTest, WithoutPointsTheCurveIsTheMiddleOfTheRange)
{
    ZCurveShape shape;
    shape.minY = 1.0;
    shape.maxY = 3.0;
    EXPECT_EQ(shape.GetValueAt(-5.0), 2.0);
    EXPECT_EQ(shape.GetValueAt(7.0), 2.0);
    // A single point makes the curve constant. Its 0.8 lies below minY and is still returned, so
    // evaluation does not clamp to the range.
    shape.AddPoint(0.3, 0.8);
    EXPECT_EQ(shape.GetValueAt(-5.0), 0.8);
    EXPECT_EQ(shape.GetValueAt(7.0), 0.8);
}

TEST_F(ZCurveShapeTest, StraightSegmentsHoldTheEndValuesOutside)
{
    ZCurveShape shape;
    Fill(shape, {{0.0, 0.0}, {0.5, 1.0}, {1.0, 0.5}});
    struct Case
    {
        double x, y;
    };
    for (const Case& c : {Case{-1.0, 0.0}, Case{0.0, 0.0}, Case{0.25, 0.5}, Case{0.5, 1.0}, Case{0.75, 0.75},
                          Case{1.0, 0.5}, Case{9.0, 0.5}})
        EXPECT_NEAR(shape.GetValueAt(c.x), c.y, 1e-12) << c.x;
}

TEST_F(ZCurveShapeTest, AVerticalStepTakesTheSecondSideAtItsPosition)
{
    ZCurveShape shape;
    // Two points at the same x form the step, and their order in the list decides which is the
    // value before it and which the value at it.
    Fill(shape, {{0.0, 0.0}, {0.5, 0.0}, {0.5, 1.0}, {1.0, 1.0}});
    EXPECT_EQ(shape.GetValueAt(0.4999), 0.0);
    EXPECT_EQ(shape.GetValueAt(0.5), 1.0);
}

TEST_F(ZCurveShapeTest, ARoundedCornerIsTheBezierThroughTheCorner)
{
    // Full smoothing with the window running between the midpoints: a Bezier from the left midpoint to the
    // right one whose control point is the corner; the segment before ends at the left midpoint.
    ZCurveShape shape;
    Fill(shape, {{0.0, 0.0}, {1.0, 1.0}, {2.0, 1.25}});
    ZCurveShapePoint& corner = shape.GetPoint(1);
    // This replaces the default flags, so only this one bit remains set.
    corner.flags = ZCurveShapePoint::kLockSides;
    corner.smoothX1 = 1.0;
    ZShapeCurve curve;
    curve.Build(shape, true);
    // The five segments are the hold before the first point, the line to 0.5, the Bezier to 1.5,
    // the line to 2 and the hold after it.
    ASSERT_EQ(curve.GetSegmentCount(), 5);
    EXPECT_DOUBLE_EQ(curve.GetSegment(1).GetEndX(), 0.5);
    EXPECT_DOUBLE_EQ(curve.GetSegment(2).GetEndX(), 1.5);
    for (double x : {0.5, 0.75, 1.0, 1.25, 1.5})
    {
        // x is linear in the Bezier parameter here: t = x - 0.5.
        const double t = x - 0.5;
        // The right midpoint has the value 1 + 0.25 * 0.5 = 1.125. At x = 1, t is 0.5 and y =
        // 0.125 + 0.5 + 0.28125 = 0.90625, below the corner at 1.
        const double y = (1 - t) * (1 - t) * 0.5 + 2 * t * (1 - t) * 1.0 + t * t * 1.125;
        EXPECT_NEAR(curve.Evaluate(x), y, 1e-12) << x;
    }
    EXPECT_NEAR(curve.Evaluate(0.25), 0.25, 1e-12);
    EXPECT_NEAR(curve.Evaluate(1.75), 1.1875, 1e-12);
}

TEST_F(ZCurveShapeTest, AnUnevenWindowStaysContinuousAndTangent)
{
    // Proportional off, different side widths: the Bezier's x is no longer linear in its parameter.
    ZCurveShape shape;
    Fill(shape, {{0.0, 0.0}, {1.0, 1.0}, {3.0, 1.5}});
    ZCurveShapePoint& corner = shape.GetPoint(1);
    // With no flags set, each side uses its own width, as a share of half the segment on that
    // side.
    corner.flags = 0;
    corner.smoothX1 = 0.8;
    corner.smoothX2 = 0.3;
    ZShapeCurve curve;
    curve.Build(shape, true);
    // Half of the left segment is 0.5 wide and half of the right one 1.0, so the window runs from
    // 0.6 to 1.3.
    const double xa = 1.0 - 0.5 * 0.8;
    const double xb = 1.0 + 1.0 * 0.3;
    for (double x : {xa, xb})
    {
        const double line = x < 1.0 ? x : 1.0 + 0.25 * (x - 1.0);
        // The two reads fall just before and just after the joint, in different segments, and both
        // must meet the straight line there.
        EXPECT_NEAR(curve.Evaluate(x - 1e-9), line, 1e-7);
        EXPECT_NEAR(curve.Evaluate(x + 1e-9), line, 1e-7);
    }
    // Below both lines' corner and monotonic across the window.
    double previous = curve.Evaluate(xa);
    for (double x = xa + 0.01; x < xb; x += 0.01)
    {
        const double y = curve.Evaluate(x);
        EXPECT_GT(y, previous);
        // The slope drops from 1 to 0.25 at the corner, so the lines form a peak that the Bezier
        // cuts from below; the smaller of the two lines is its upper bound.
        EXPECT_LE(y, std::min(x, 1.0 + 0.25 * (x - 1.0)) + 1e-12);
        previous = y;
    }
}

TEST_F(ZCurveShapeTest, BlockEvaluationMatchesPointEvaluation)
{
    ZCurveShape shape;
    Fill(shape, {{0.0, 0.0}, {0.2, 0.4}, {0.6, 0.5}, {1.0, 0.0}});
    for (int32_t i = 0; i < shape.GetPointCount(); ++i)
        shape.GetPoint(i).smoothX1 = 0.7;
    ZShapeCurve curve;
    curve.Build(shape, true);
    std::vector<float> x = Noise(500, 7);
    // For noise between -1 and 1 this gives x from -0.1 to 1.1, so the holds beyond both end
    // points are evaluated too.
    for (float& v : x)
        v = 0.6f * v + 0.5f;
    std::vector<float> y(x.size());
    curve.EvaluateBlock(y.data(), x.data(), int32_t(x.size()));
    // The block works on floats, so it can match the double result only to about single precision.
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(y[i], curve.Evaluate(x[i]), 1e-5) << x[i];
}

TEST_F(ZCurveShapeTest, BuildSkipsAnUnchangedShape)
{
    ZCurveShape shape;
    shape.SetLine(0.0, 1.0);
    ZShapeCurve curve;
    EXPECT_TRUE(curve.Build(shape, false));
    EXPECT_FALSE(curve.Build(shape, false));
    EXPECT_TRUE(curve.Build(shape, true));
    // Writing to a point directly goes unnoticed by Build. Code that edits points has to advance
    // the change counter afterwards, or the curve keeps its old form.
    shape.GetPoint(1).y = 0.5;
    EXPECT_FALSE(curve.Build(shape, false));
    shape.AdvanceChangeCounter();
    EXPECT_TRUE(curve.Build(shape, false));
    EXPECT_NEAR(curve.Evaluate(1.0), 0.5, 1e-12);

    ZCurveShape other;
    other.Assign(shape);
    // Another shape with the same points still counts as a change, so switching shapes needs no
    // forced build.
    EXPECT_TRUE(curve.Build(other, false));
}

TEST_F(ZCurveShapeTest, TheChangeCounterSkipsMinusOne)
{
    ZCurveShape shape;
    for (int i = 0; i < 3; ++i)
    {
        shape.AdvanceChangeCounter();
        EXPECT_NE(shape.GetChangeCounter(), -1);
    }
}

TEST_F(ZCurveShapeTest, SetLineMakesTwoPointsFixedInX)
{
    ZCurveShape shape;
    shape.minX = -2.0;
    shape.maxX = 3.0;
    Fill(shape, {{0.0, 0.0}});
    // The line replaces the existing point and runs from minX to maxX, so the range has to be set
    // first.
    shape.SetLine(0.25, 0.75);
    ASSERT_EQ(shape.GetPointCount(), 2);
    EXPECT_EQ(shape.GetPoint(0).x, -2.0);
    EXPECT_EQ(shape.GetPoint(1).x, 3.0);
    // 0x8D is the default 0x8C with the lowest bit added.
    EXPECT_EQ(shape.GetPoint(0).flags, 0x8D);
    EXPECT_EQ(shape.GetPoint(1).y, 0.75);
}

TEST_F(ZCurveShapeTest, SortingIsStableAndPutsFixedPointsFirst)
{
    ZCurveShape shape;
    // The fourth point is only 1e-11 to the right of 0.5 and counts as being at the same x. Being
    // fixed, it goes ahead of the two free points there, which keep their order of 1 before 3.
    Fill(shape, {{0.5, 1.0}, {0.1, 2.0}, {0.5, 3.0}, {0.5 + 1e-11, 4.0}, {0.2, 5.0}});
    shape.GetPoint(3).flags |= ZCurveShapePoint::kFixedX | ZCurveShapePoint::kFixedY;
    shape.SortPoints();
    const double expected[] = {2.0, 5.0, 4.0, 1.0, 3.0};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(shape.GetPoint(i).y, expected[i]) << i;
}

TEST_F(ZCurveShapeTest, DuplicatesWithinToleranceAreRemoved)
{
    ZCurveShape shape;
    // The second point repeats the first within the tolerance and the last repeats (0.5, 0.6). The
    // points (0.5, 0.5) and (0.5, 0.6) share only their x, so both stay as a step. Of a pair of
    // duplicates the earlier one survives, which is why y is exactly 0.6.
    Fill(shape, {{0.0, 0.0}, {1e-11, 1e-11}, {0.5, 0.5}, {0.5, 0.6}, {0.5 + 5e-11, 0.6 - 5e-11}});
    shape.RemoveDuplicates();
    ASSERT_EQ(shape.GetPointCount(), 3);
    EXPECT_EQ(shape.GetPoint(2).y, 0.6);
}

TEST_F(ZCurveShapeTest, ValidateClampsIntoTheRanges)
{
    ZCurveShape shape;
    Fill(shape, {{-1.0, 2.0}, {0.5, -0.5}, {1.5, 0.5}});
    // The ranges are still at their defaults, 0 to 1 in both directions, and x and y are clamped
    // separately.
    shape.Validate();
    EXPECT_EQ(shape.GetPoint(0).x, 0.0);
    EXPECT_EQ(shape.GetPoint(0).y, 1.0);
    EXPECT_EQ(shape.GetPoint(1).y, 0.0);
    EXPECT_EQ(shape.GetPoint(2).x, 1.0);
}

TEST_F(ZCurveShapeTest, ValidateKeepsFreePointsBesideFixedOnes)
{
    ZCurveShape after;
    Fill(after, {{0.5, 0.5}, {0.4, 0.4}});
    after.GetPoint(0).flags |= ZCurveShapePoint::kFixedX;
    // The fixed point cannot give way, so the free point after it moves from 0.4 to just past 0.5.
    // The gap of 1e-10 keeps the points in order.
    after.Validate();
    EXPECT_EQ(after.GetPoint(1).x, 0.5 + 1e-10);

    ZCurveShape before;
    Fill(before, {{0.6, 0.6}, {0.5, 0.5}});
    before.GetPoint(1).flags |= ZCurveShapePoint::kLocked;
    // Here the free point comes first and is pulled back from 0.6 to just before the locked one.
    // Only x is adjusted; its y of 0.6 stays.
    before.Validate();
    EXPECT_EQ(before.GetPoint(0).y, 0.6);
    EXPECT_EQ(before.GetPoint(0).x, 0.5 - 1e-10);
}

// A rebuild reuses the segments the curve holds: the values are those of a fresh curve, and within the room
// reserved for 31 points neither growing nor shrinking the shape allocates.
TEST_F(ZCurveShapeTest, ARebuildInTheReservedRoomAllocatesNothingAndMatchesAFreshCurve)
{
    ZShapeCurve curve;
    curve.Reserve(ZShapeCurve::kMostPointsInPlace);
    // The counts go up to the limit of 31, down to one and no points, and back up, so segments
    // left from a larger shape would show if a smaller one still used them.
    for (int32_t count : {2, 9, 31, 3, 17, 1, 0, 31})
    {
        SCOPED_TRACE(count);
        ZCurveShape shape;
        shape.Reserve(ZShapeCurve::kMostPointsInPlace);
        for (int32_t i = 0; i < count; ++i)
        {
            ZCurveShapePoint& p = shape.AddPoint(double(i) / 31.0, std::fabs(std::sin(double(i) * 0.7)));
            p.smoothX1 = p.smoothX2 = 0.4;
        }
        ASSERT_TRUE(curve.BuildsInPlace(shape));
        // The build is forced so that no round can be skipped as unchanged; the points were added
        // before, outside the probe.
        const auto counts = testsupport::CountRealtimeViolations([&] { curve.Build(shape, true); });
        EXPECT_TRUE(counts.Clean()) << counts;
        ZShapeCurve fresh;
        fresh.Build(shape, true);
        ASSERT_EQ(curve.GetSegmentCount(), fresh.GetSegmentCount());
        // The range starts before the first point at 0 and ends past the last one, at most 30/31,
        // so the outer holds are compared as well. Equality is exact, because reused segments must
        // not alter the result at all.
        for (double x = -0.1; x < 1.1; x += 0.0137)
            EXPECT_EQ(curve.Evaluate(x), fresh.Evaluate(x)) << x;
    }
    ZCurveShape longer;
    // One point more than the limit is enough for the curve to report that it cannot build in
    // place, and callers can ask this before they build on the audio thread.
    for (int32_t i = 0; i < ZShapeCurve::kMostPointsInPlace + 1; ++i)
        longer.AddPoint(double(i), 0.0);
    EXPECT_FALSE(curve.BuildsInPlace(longer));
}
