#include "library/dsp/common/ZCompiledCurve.h"
#include "library/dsp/dynamics/ZDynamicsGainStage.h"

#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// y = slope x + offset, counting its block calls.
class Line : public ZCurveSegment
{
public:
    Line(double end, double slope, double offset, int* calls)
        : ZCurveSegment(end), slope_(slope), offset_(offset), calls_(calls)
    {
    }
    double Evaluate(double x) const override { return slope_ * x + offset_; }
    void EvaluateBlock(float* out, const float* in, int32_t n) const override
    {
        ++*calls_;
        ZCurveSegment::EvaluateBlock(out, in, n);
    }

private:
    double slope_, offset_;
    int* calls_;
};

// A soft-knee-like transfer curve: unity below 0.5, half slope to 1, flat beyond.
void Build(ZCompiledCurve& curve, int* calls)
{
    curve.Add(std::make_unique<Line>(0.5, 1.0, 0.0, calls));
    curve.Add(std::make_unique<Line>(1.0, 0.5, 0.25, calls));
    curve.Add(std::make_unique<Line>(4.0, 0.0, 0.75, calls));
}
}

TEST(ZCompiledCurve, RunsInsideOneSegmentAreEvaluatedInOneCall)
{
    int calls = 0;
    ZCompiledCurve curve;
    Build(curve, &calls);
    const std::vector<float> in = {0.1f, 0.2f, 0.3f, 0.6f, 0.7f, 2.0f, 9.0f, 0.4f, -3.0f};
    std::vector<float> out(in.size());
    curve.EvaluateBlock(out.data(), in.data(), int32_t(in.size()));
    EXPECT_EQ(calls, 4);
    const std::vector<float> expected = {0.1f, 0.2f, 0.3f, 0.55f, 0.6f, 0.75f, 0.75f, 0.4f, -3.0f};
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-6f) << i;
    // In place: the output may be the input.
    std::vector<float> buffer = in;
    curve.EvaluateBlock(buffer.data(), buffer.data(), int32_t(buffer.size()));
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR(buffer[i], expected[i], 1e-6f) << i;
}

TEST(ZCompiledCurve, GainSearchesDownwardsAndAdvancesUpwards)
{
    int calls = 0;
    ZDynamicsGainStage stage;
    Build(stage.curveA, &calls);
    EXPECT_DOUBLE_EQ(ZDynamicsGainStage::CurveGainA(stage, 0.25), 1.0);
    EXPECT_EQ(stage.curveA.GetCurrentSegment(), 0);
    EXPECT_DOUBLE_EQ(ZDynamicsGainStage::CurveGainA(stage, 0.8), (0.5 * 0.8 + 0.25) / 0.8);
    EXPECT_EQ(stage.curveA.GetCurrentSegment(), 1);
    EXPECT_DOUBLE_EQ(ZDynamicsGainStage::CurveGainA(stage, 3.0), 0.25);
    EXPECT_EQ(stage.curveA.GetCurrentSegment(), 2);
    ZDynamicsGainStage::CurveGainA(stage, 3.0);
    EXPECT_EQ(stage.curveA.GetCurrentSegment(), 2) << "the same level neither searches nor advances";
    ZDynamicsGainStage::CurveGainA(stage, 0.7);
    EXPECT_EQ(stage.curveA.GetCurrentSegment(), 1);
    ZDynamicsGainStage::CurveGainA(stage, 0.1);
    EXPECT_EQ(stage.curveA.GetCurrentSegment(), 0);
    ZDynamicsGainStage::CurveGainA(stage, 100.0);
    EXPECT_EQ(stage.curveA.GetCurrentSegment(), 2) << "never beyond the last segment";
}

TEST(ZCompiledCurve, GainAtLevelZeroIsOne)
{
    int calls = 0;
    ZDynamicsGainStage stage;
    Build(stage.curveB, &calls);
    for (double level : {0.0, -1.0, 1e-12, std::nan("")})
        EXPECT_EQ(ZDynamicsGainStage::CurveGainB(stage, level), 1.0) << level;
    EXPECT_EQ(ZDynamicsGainStage::CurveGainA(stage, 0.5), 1.0) << "an empty curve gives unity gain";
}

TEST(ZCompiledCurve, EvaluationAllocatesNothing)
{
    int calls = 0;
    ZDynamicsGainStage stage;
    Build(stage.curveA, &calls);
    double sum = 0.0;
    EXPECT_REALTIME_SAFE(for (int i = 0; i < 100; ++i) sum += ZDynamicsGainStage::CurveGainA(stage, 0.01 * i));
    EXPECT_GT(sum, 0.0);
}

namespace compiledcurveruns
{
// Segment ends that are no floats, one beyond the float range: the runs split exactly where the values, taken as
// doubles, cross the ends. The block gives what evaluating value by value gives.
TEST(ZCompiledCurve, RunsSplitExactlyAtEndsThatAreNoFloats)
{
    int calls = 0;
    const double ends[] = {0.1, 0.7, 1e39, 1.7e308};
    const auto build = [&](ZCompiledCurve& curve)
    {
        for (size_t k = 0; k < std::size(ends); ++k)
            curve.Add(std::make_unique<Line>(ends[k], double(k + 1), double(k) * 10.0, &calls));
    };
    ZCompiledCurve block, single;
    build(block);
    build(single);
    std::vector<float> in;
    for (const double end : {0.1, 0.7})
    {
        const float f = float(end);
        // Up across the end, then down across it.
        for (const float v : {std::nextafter(f, -1.0f), f, std::nextafter(f, 2.0f), f, std::nextafter(f, -1.0f)})
            for (int32_t repeat = 0; repeat < 5; ++repeat)
                in.push_back(v);
    }
    for (const float v : {HUGE_VALF, -HUGE_VALF, std::nanf(""), 3.4e38f, -3.4e38f, 0.0f, -0.0f, 0.2f, 5.0f})
        for (int32_t repeat = 0; repeat < 6; ++repeat)
            in.push_back(v);
    uint32_t seed = 7;
    for (int32_t i = 0; i < 300; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        in.push_back(float(seed >> 8) / float(1 << 24) * 0.9f - 0.05f);
    }
    // Long stretches in one segment, then every value in its own.
    in.insert(in.end(), 37, 0.05f);
    in.insert(in.end(), 41, 0.2f);
    std::vector<float> out(in.size());
    block.EvaluateBlock(out.data(), in.data(), int32_t(in.size()));
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float expected = float(single.Evaluate(double(in[i])));
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(out[i])) << i;
        else
            EXPECT_EQ(out[i], expected) << i << " at " << in[i];
    }
    EXPECT_EQ(block.GetCurrentSegment(), single.GetCurrentSegment());
    EXPECT_EQ(block.GetLastX(), single.GetLastX());
}
}  // namespace compiledcurveruns

namespace compiledcurveends
{
// One value outside the first segment at every place of inputs of 2 to 13 values, the last four among them: the
// runs end exactly there (three calls, two when it is the last value) and give what evaluating value by value
// gives.
TEST(ZCompiledCurve, RunsEndAtEveryPlaceUpToTheInputsEnd)
{
    for (int32_t count = 2; count <= 13; ++count)
        for (int32_t at = 1; at < count; ++at)
        {
            int calls = 0;
            ZCompiledCurve block;
            Build(block, &calls);
            int unused = 0;
            ZCompiledCurve single;
            Build(single, &unused);
            std::vector<float> in(size_t(count), 0.2f);
            in[size_t(at)] = 0.6f;
            std::vector<float> out(in.size());
            block.EvaluateBlock(out.data(), in.data(), count);
            EXPECT_EQ(calls, at == count - 1 ? 2 : 3) << count << " " << at;
            for (int32_t i = 0; i < count; ++i)
                EXPECT_EQ(out[size_t(i)], float(single.Evaluate(double(in[size_t(i)])))) << count << " " << at;
        }
}
}  // namespace compiledcurveends
