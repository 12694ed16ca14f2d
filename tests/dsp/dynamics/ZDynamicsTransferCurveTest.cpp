#include "library/dsp/dynamics/ZDynamicsTransferCurve.h"

#include "library/dsp/dynamics/ZCurveShape.h"
#include "library/dsp/dynamics/ZDynamicsCore.h"
#include "tests/dsp/ZDspTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dsptest;

namespace
{
class ZDynamicsTransferCurveTest : public DspTest
{
};

double Lin(double db) { return std::pow(10.0, db / 20.0); }

ZDynamicsStage Compressor(double thresholdDb, double ratio, double knee = 0.0, double range = 96.0)
{
    ZDynamicsStage s;
    s.threshold = Lin(thresholdDb);
    s.ratio = ratio;
    s.knee = knee;
    s.range = range;
    s.downward = true;
    return s;
}

ZDynamicsStage Expander(double thresholdDb, double ratio, double knee = 0.0, double range = 96.0)
{
    ZDynamicsStage s = Compressor(thresholdDb, ratio, knee, range);
    s.downward = false;
    return s;
}

struct Point
{
    double x, y;
};

std::vector<Point> PointsOf(const ZCurveShape& shape)
{
    std::vector<Point> points;
    for (int32_t i = 0; i < shape.GetPointCount(); ++i)
        points.push_back({shape.GetPoint(i).x, shape.GetPoint(i).y});
    return points;
}

void ExpectPoints(const ZCurveShape& shape, const std::vector<Point>& expected)
{
    const std::vector<Point> points = PointsOf(shape);
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_NEAR(points[i].x, expected[i].x, 1e-12 + 1e-9 * expected[i].x) << "point " << i;
        EXPECT_NEAR(points[i].y, expected[i].y, 1e-12 + 1e-9 * expected[i].y) << "point " << i;
    }
}

// The static curve of a dynamics core as input dB to output dB, through its point evaluator.
class StaticCurve
{
public:
    StaticCurve(const std::vector<ZDynamicsStage>& stages, const ZDynamicsGate* gate, int32_t domain,
                double topLevel = 0.0)
    {
        ZDynamicsSettings s;
        s.sampleRate = 48000.0;
        s.curveDomain = domain;
        ZDynamicsTransferCurve::Build(stages.data(), int32_t(stages.size()), gate, s.transferCurve, topLevel, false);
        core_.Setup(s);
    }

    double operator()(double inputDb) { return inputDb + Db(core_.primaryGain(core_, Lin(inputDb))); }

private:
    ZDynamicsCore core_;
};

struct Row
{
    double in, out;
};

void ExpectTable(StaticCurve& curve, const std::vector<Row>& rows, double tolerance = 1e-9)
{
    for (const Row& row : rows)
        EXPECT_NEAR(curve(row.in), row.out, tolerance) << "input " << row.in << " dB";
}
}

TEST_F(ZDynamicsTransferCurveTest, WithoutStagesTheCurveIsTheIdentity)
{
    ZCurveShape shape;
    EXPECT_EQ(ZDynamicsTransferCurve::Build(nullptr, 0, nullptr, shape, 0.0, false), 1.7e308);
    ExpectPoints(shape, {{0.0, 0.0}, {1.0, 1.0}});
    ZCurveShape top20;
    ZDynamicsTransferCurve::Build(nullptr, 0, nullptr, top20, 20.0, false);
    ExpectPoints(top20, {{0.0, 0.0}, {10.0, 10.0}});
    EXPECT_EQ(top20.GetPoint(0).flags & ZCurveShapePoint::kFixedX, ZCurveShapePoint::kFixedX);
    EXPECT_EQ(top20.GetPoint(1).flags & ZCurveShapePoint::kFixedX, ZCurveShapePoint::kFixedX);
}

TEST_F(ZDynamicsTransferCurveTest, ADownwardStageFollowsItsRatioAboveTheThreshold)
{
    const ZDynamicsStage stage = Compressor(-20.0, 4.0);
    ZCurveShape shape;
    EXPECT_NEAR(ZDynamicsTransferCurve::Build(&stage, 1, nullptr, shape, 0.0, false), 0.1, 1e-15);
    ExpectPoints(shape, {{0.0, 0.0}, {0.1, 0.1}, {1.0, Lin(-15.0)}});
}

TEST_F(ZDynamicsTransferCurveTest, AnUpwardStageMeetsTheFloor)
{
    const ZDynamicsStage stage = Expander(-40.0, 2.0);
    ZCurveShape shape;
    ZDynamicsTransferCurve::Build(&stage, 1, nullptr, shape, 0.0, false);
    ExpectPoints(shape, {{0.0, 0.0}, {Lin(-90.0), 0.0}, {0.01, 0.01}, {1.0, 1.0}});
}

TEST_F(ZDynamicsTransferCurveTest, AnInfiniteRatioHoldsTheOutputOrClosesAtTheThreshold)
{
    const ZDynamicsStage limiter = Compressor(-10.0, 20.0);
    ZCurveShape flat;
    ZDynamicsTransferCurve::Build(&limiter, 1, nullptr, flat, 0.0, false);
    ExpectPoints(flat, {{0.0, 0.0}, {Lin(-10.0), Lin(-10.0)}, {1.0, Lin(-10.0)}});

    const ZDynamicsStage gate = Expander(-50.0, 20.0);
    ZCurveShape closed;
    ZDynamicsTransferCurve::Build(&gate, 1, nullptr, closed, 0.0, false);
    // The floor breakpoint stands at the threshold itself.
    ExpectPoints(closed, {{0.0, 0.0}, {Lin(-50.0), 0.0}, {Lin(-50.0), Lin(-50.0)}, {1.0, 1.0}});
}

TEST_F(ZDynamicsTransferCurveTest, ARangeEndsTheStageOnlyBelowTheNextBreakpoint)
{
    // Threshold -60 dB, ratio 2, range 30: at -30 dB the ratio below the stage (1) returns.
    const ZDynamicsStage ranged = Compressor(-60.0, 2.0, 0.0, 30.0);
    ZCurveShape shape;
    ZDynamicsTransferCurve::Build(&ranged, 1, nullptr, shape, 0.0, false);
    ExpectPoints(shape, {{0.0, 0.0}, {Lin(-60.0), Lin(-60.0)}, {Lin(-30.0), Lin(-45.0)}, {1.0, Lin(-15.0)}});

    // The default range of 96 dB reaches beyond the top: no breakpoint.
    const ZDynamicsStage plain = Compressor(-60.0, 2.0);
    ZCurveShape unranged;
    ZDynamicsTransferCurve::Build(&plain, 1, nullptr, unranged, 0.0, false);
    EXPECT_EQ(unranged.GetPointCount(), 3);
}

TEST_F(ZDynamicsTransferCurveTest, EqualThresholdsKeepTheirOrder)
{
    // Two stages at -20 dB: the first one's ratio applies from its breakpoint, the second's from its own.
    const ZDynamicsStage stages[2] = {Compressor(-20.0, 2.0, 0.1), Compressor(-20.0, 4.0, 0.2)};
    ZCurveShape shape;
    ZDynamicsTransferCurve::Build(stages, 2, nullptr, shape, 0.0, false);
    // The duplicate point is removed: the first stage's (knee 0.1) remains.
    ASSERT_EQ(shape.GetPointCount(), 3);
    EXPECT_EQ(shape.GetPoint(1).smoothX1, 0.1);
    EXPECT_NEAR(shape.GetPoint(2).y, Lin(-15.0), 1e-12);

    const ZDynamicsStage swapped[2] = {stages[1], stages[0]};
    ZCurveShape other;
    ZDynamicsTransferCurve::Build(swapped, 2, nullptr, other, 0.0, false);
    EXPECT_EQ(other.GetPoint(1).smoothX1, 0.2);
    EXPECT_NEAR(other.GetPoint(2).y, Lin(-10.0), 1e-12);
}

TEST_F(ZDynamicsTransferCurveTest, KneesBecomeTheSmoothingWidthsOfTheirBreakpoints)
{
    const ZDynamicsStage stage = Compressor(-20.0, 4.0, 0.6);
    ZCurveShape shape;
    ZDynamicsTransferCurve::Build(&stage, 1, nullptr, shape, 0.0, false);
    ASSERT_EQ(shape.GetPointCount(), 3);
    EXPECT_EQ(shape.GetPoint(1).smoothX1, 0.6);
    EXPECT_EQ(shape.GetPoint(1).smoothX2, 0.6);
    EXPECT_EQ(shape.GetPoint(0).smoothX1, 0.0);
    EXPECT_EQ(shape.GetPoint(2).smoothX1, 0.0);
}

TEST_F(ZDynamicsTransferCurveTest, TheGateReplacesTheCurveBelowItsThreshold)
{
    ZDynamicsGate gate;
    gate.threshold = Lin(-50.0);
    gate.width = 10.0;
    gate.floor = Lin(-80.0);
    ZCurveShape shape;
    ZDynamicsTransferCurve::Build(nullptr, 0, &gate, shape, 0.0, false);
    ExpectPoints(shape, {{0.0, 0.0}, {Lin(-60.0), Lin(-80.0)}, {Lin(-50.0), Lin(-50.0)}, {1.0, 1.0}});

    // Above the top level it replaces everything between the first and the last breakpoint.
    const ZDynamicsStage stage = Compressor(-20.0, 4.0);
    ZDynamicsGate high;
    high.threshold = Lin(6.0);
    high.width = 10.0;
    high.floor = 0.0;
    ZCurveShape replaced;
    ZDynamicsTransferCurve::Build(&stage, 1, &high, replaced, 0.0, false);
    // A floor of 0 closes to exactly 0 (1e-40 is below the curve's floor).
    ExpectPoints(replaced, {{0.0, 0.0}, {Lin(-4.0), 0.0}, {1.0, Lin(-15.0)}, {Lin(6.0), Lin(-13.5)}});
}

TEST_F(ZDynamicsTransferCurveTest, TheExtensionContinuesTheLastSlopeTo64Decibels)
{
    const ZDynamicsStage stage = Compressor(-20.0, 4.0);
    ZCurveShape shape;
    ZDynamicsTransferCurve::Build(&stage, 1, nullptr, shape, 0.0, true);
    ASSERT_EQ(shape.GetPointCount(), 4);
    EXPECT_NEAR(shape.GetPoint(3).x, Lin(64.0), 1e-9);
    EXPECT_NEAR(shape.GetPoint(3).y, Lin(-15.0 + 64.0 / 4.0), 1e-12);

    // The gate makes the last two breakpoints coincide in x: no extension.
    ZDynamicsGate gate;
    gate.threshold = 1.0;
    gate.width = 6.0;
    gate.floor = Lin(-60.0);
    ZCurveShape none;
    ZDynamicsTransferCurve::Build(nullptr, 0, &gate, none, 0.0, true);
    EXPECT_NEAR(none.GetPoint(none.GetPointCount() - 1).x, 1.0, 1e-12);
}

TEST_F(ZDynamicsTransferCurveTest, NonsenseThresholdsAndRatiosStayFinite)
{
    const ZDynamicsStage stages[3] = {Compressor(-20.0, 0.0), Compressor(-10.0, -3.0), Expander(-30.0, 2.0)};
    ZDynamicsStage zero = Compressor(0.0, 2.0);
    zero.threshold = 0.0;
    ZCurveShape shape;
    ZDynamicsTransferCurve::Build(stages, 3, nullptr, shape, 0.0, true);
    ZDynamicsTransferCurve::Build(&zero, 1, nullptr, shape, 0.0, true);
    for (const Point& p : PointsOf(shape))
    {
        EXPECT_TRUE(std::isfinite(p.x));
        EXPECT_TRUE(std::isfinite(p.y));
    }
}

// Static curves as tables of input dB to output dB. In the logarithmic domain the segments are straight in dB,
// so away from the floor the tables are exact; a knee of 1 rounds the corner over the window out to the nearer
// neighbour's half distance with the quadratic soft knee y = x + (1/R - 1) (x - T + W/2)^2 / (2 W).

TEST_F(ZDynamicsTransferCurveTest, CompressorStaticCurve)
{
    StaticCurve hard({Compressor(-20.0, 4.0)}, nullptr, 2);
    ExpectTable(hard, {{-60.0, -60.0}, {-40.0, -40.0}, {-20.0, -20.0}, {-10.0, -17.5}, {-4.0, -16.0}, {0.0, -15.0}});

    // Knee 1: the window reaches half way to the top breakpoint, W = 20 dB around -20 dB.
    StaticCurve soft({Compressor(-20.0, 4.0, 1.0)}, nullptr, 2);
    const auto knee = [](double x) { return x + (0.25 - 1.0) * (x - (-20.0) + 10.0) * (x - (-20.0) + 10.0) / 40.0; };
    ExpectTable(soft, {{-60.0, -60.0},
                       {-30.0, -30.0},
                       {-25.0, knee(-25.0)},
                       {-20.0, -21.875},
                       {-15.0, knee(-15.0)},
                       {-10.0, -17.5},
                       {0.0, -15.0}});

    // Knee 0.5: W = 10 dB.
    StaticCurve half({Compressor(-20.0, 4.0, 0.5)}, nullptr, 2);
    ExpectTable(half, {{-25.0, -25.0}, {-20.0, -20.0 - 5.0 * 0.75 / 4.0}, {-15.0, -18.75}});
}

TEST_F(ZDynamicsTransferCurveTest, LimiterAndTwoStageStaticCurves)
{
    StaticCurve limiter({Compressor(-6.0, 20.0)}, nullptr, 2);
    ExpectTable(limiter, {{-30.0, -30.0}, {-6.0, -6.0}, {-3.0, -6.0}, {0.0, -6.0}});

    StaticCurve twoStage({Compressor(-30.0, 2.0), Compressor(-10.0, 4.0)}, nullptr, 2);
    ExpectTable(twoStage, {{-40.0, -40.0}, {-30.0, -30.0}, {-20.0, -25.0}, {-10.0, -20.0}, {0.0, -17.5}});
}

TEST_F(ZDynamicsTransferCurveTest, ExpanderStaticCurve)
{
    // A range of 30 dB stops the 1:2 line at -70 dB, above the floor, so it is straight in dB.
    StaticCurve ranged({Expander(-40.0, 2.0, 0.0, 30.0)}, nullptr, 2);
    EXPECT_NEAR(ranged(-40.0), -40.0, 1e-9);
    EXPECT_NEAR(ranged(-20.0), -20.0, 1e-9);
    EXPECT_NEAR(ranged(-50.0), -60.0, 1e-9);
    EXPECT_NEAR(ranged(-60.0), -80.0, 1e-9);

    // The neutral range reaches the floor: closed below -90 dB in every domain.
    for (int32_t domain = 0; domain <= 2; ++domain)
    {
        StaticCurve full({Expander(-40.0, 2.0)}, nullptr, domain);
        ExpectTable(full, {{-40.0, -40.0}, {-20.0, -20.0}, {0.0, 0.0}}, 1e-6);
        EXPECT_LT(full(-95.0), -200.0) << domain;
    }
}

TEST_F(ZDynamicsTransferCurveTest, GateStaticCurve)
{
    ZDynamicsGate gate;
    gate.threshold = Lin(-50.0);
    gate.width = 10.0;
    gate.floor = Lin(-80.0);
    StaticCurve curve({}, &gate, 2);
    ExpectTable(curve, {{-60.0, -80.0}, {-55.0, -65.0}, {-50.0, -50.0}, {-30.0, -30.0}, {0.0, 0.0}});

    // With knees the corners are rounded and the curve stays between the gate's floor and unity.
    gate.knee = 1.0;
    StaticCurve rounded({}, &gate, 2);
    EXPECT_LT(rounded(-50.0), -50.0);
    EXPECT_GT(rounded(-60.0), -80.0);
    EXPECT_NEAR(rounded(-30.0), -30.0, 1e-9);
}

TEST_F(ZDynamicsTransferCurveTest, TheDomainsAgreeAtTheBreakpoints)
{
    for (int32_t domain = 0; domain <= 2; ++domain)
    {
        StaticCurve curve({Compressor(-20.0, 4.0)}, nullptr, domain);
        ExpectTable(curve, {{-20.0, -20.0}, {0.0, -15.0}, {-40.0, -40.0}}, 1e-6);
    }
}
