#include "library/dsp/blocks/ZMovingSum.h"
#include "library/dsp/blocks/ZTwoBufferState.h"
#include "library/kernels/ZDetectorKernels.h"
#include "library/kernels/ZKernelDispatch.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace dsptest;

class ZMovingSumTest : public DspTest
{
};

TEST_F(ZMovingSumTest, LengthsTruncateAndStayAtLeastOne)
{
    ZMovingSum s;
    s.SetLength(0.5);
    EXPECT_EQ(s.GetLength(), 1);
    EXPECT_EQ(s.GetScale(), 1.0);
    s.SetLength(4.9);
    EXPECT_EQ(s.GetLength(), 4);
    EXPECT_EQ(s.GetScale(), 0.25);
    s.SetLength(std::nan(""));
    EXPECT_EQ(s.GetLength(), 1);
    s.SetLength(8.0);
    EXPECT_TRUE(s.IsInline());
    s.SetLength(9.0);
    EXPECT_FALSE(s.IsInline());
}

TEST_F(ZMovingSumTest, AveragesTheLastValues)
{
    ZMovingSum s;
    s.SetLength(4.0);
    const float in[6] = {1, 1, 1, 1, 0, 0};
    float out[6];
    s.Process(in, out, 6);
    const float expected[6] = {0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
}

TEST_F(ZMovingSumTest, BlockSplitsGiveTheSameOutput)
{
    const std::vector<float> input = Noise(5000, 5);
    ZMovingSum whole, pieces;
    whole.SetLength(37.0);
    pieces.SetLength(37.0);
    const auto run = [](ZMovingSum& s)
    { return [&s](const float* in, float* out, int32_t n) { s.Process(in, out, n); }; };
    const std::vector<float> a = RunInBlocks(input, {5000}, run(whole));
    const std::vector<float> b = RunInBlocks(input, RandomSplit(5000, 200, 6), run(pieces));
    EXPECT_EQ(a, b);
    for (float v : a)
        EXPECT_GE(v, 0.0f) << "rounding residue never reads as a negative level";
}

TEST_F(ZMovingSumTest, SetLengthKeepWithTheSameLengthChangesNothing)
{
    ZMovingSum s;
    s.SetLength(5.0);
    const float in[3] = {1, 2, 3};
    float out[3];
    s.Process(in, out, 3);
    s.SetLengthKeep(5.2, false);
    EXPECT_EQ(s.GetPosition(), 3);
    EXPECT_EQ(s.GetSum(), 6.0);
}

TEST_F(ZMovingSumTest, SetLengthKeepStretchesTheHistoryOldestFirst)
{
    ZMovingSum s;
    s.SetLength(4.0);
    const float in[6] = {9, 9, 1, 2, 3, -4};  // ring holds 3, -4, 1, 2 with position 2
    float out[6];
    s.Process(in, out, 6);
    s.SetLengthKeep(7.0, false);
    EXPECT_EQ(s.GetLength(), 7);
    EXPECT_EQ(s.GetPosition(), 0);
    const float* ring = s.GetRing();
    EXPECT_FLOAT_EQ(ring[0], 1.0f);
    EXPECT_FLOAT_EQ(ring[2], 2.0f);
    EXPECT_FLOAT_EQ(ring[4], 3.0f);
    EXPECT_FLOAT_EQ(ring[6], 0.0f) << "negative values are raised to 0";
    double sum = 0.0;
    for (int i = 0; i < 7; ++i)
        sum += ring[i];
    EXPECT_DOUBLE_EQ(s.GetSum(), sum);
    EXPECT_DOUBLE_EQ(s.GetScale(), 1.0 / 7.0);
}

TEST_F(ZMovingSumTest, PrimeLoadsTheEndOfABlock)
{
    ZMovingSum s;
    s.SetLength(3.0);
    const float block[5] = {1, 2, 3, 4, 5};
    s.Prime(block, 5);
    EXPECT_EQ(s.GetSum(), 12.0);
    EXPECT_EQ(s.GetPosition(), 0);
    s.Prime(block, 1);  // shorter than the window: replaces only the oldest value
    EXPECT_EQ(s.GetSum(), 10.0);
    EXPECT_EQ(s.GetPosition(), 1);
}

TEST_F(ZMovingSumTest, FreeThenProcessRestartsAtLengthOneWithoutAllocating)
{
    ZMovingSum s;
    s.SetLength(100.0);
    s.Free();
    EXPECT_EQ(s.GetLength(), 0);
    float in = 3.0f, out = 0.0f;
    EXPECT_REALTIME_SAFE(s.Process(&in, &out, 1));
    EXPECT_EQ(out, 3.0f);
}

TEST_F(ZMovingSumTest, ProcessingAllocatesNothing)
{
    ZMovingSum s;
    s.SetLength(1000.0);
    const std::vector<float> in = Noise(2048, 9);
    std::vector<float> out(2048);
    EXPECT_REALTIME_SAFE(s.Process(in.data(), out.data(), 2048));
    EXPECT_REALTIME_SAFE(s.Prime(in.data(), 2048));
}

TEST_F(ZMovingSumTest, LanesSteppedTogetherEqualEachSteppedAlone)
{
    // Lengths of each case's lanes (0: a freed window, which restarts at 1) and how many values each lane ran
    // alone before, so that the rings wrap at different places. Every value, sum and position must equal
    // running the lane alone over the same blocks, bit for bit.
    struct Case
    {
        std::vector<int32_t> lengths;
        std::vector<int32_t> warmUps;
        bool inPlace;
    };
    const Case cases[] = {
        {{1, 1}, {0, 3}, false},
        {{7, 7, 7}, {0, 2, 5}, true},
        {{96, 96, 96, 96}, {0, 0, 0, 0}, true},
        {{37, 37, 37, 37, 37, 37}, {1, 36, 0, 20, 11, 3}, false},
        {{5, 96, 96, 5, 9, 9, 9, 9}, {4, 10, 95, 0, 8, 1, 2, 3}, true},
        {{0, 0, 1}, {0, 2, 0}, false},
        {{3, 8, 8, 1000, 1000}, {1, 7, 0, 999, 13}, false},
        // Runs of 4 to 16 windows of one length step four to a vector in the wide build.
        {std::vector<int32_t>(16, 96), {0, 5, 95, 17, 0, 1, 2, 3, 60, 61, 33, 34, 90, 10, 11, 12}, true},
        {{7, 7, 7, 7, 7, 7, 7, 7, 20, 20, 20, 20, 20}, {0, 1, 2, 3, 4, 5, 6, 0, 19, 0, 7, 3, 11}, false},
        {{64, 64, 64, 64, 64, 3}, {0, 63, 1, 32, 0, 2}, true},
        {std::vector<int32_t>(17, 50), std::vector<int32_t>(17, 13), false},
    };
    uint32_t seed = 100;
    // The base build and this processor's (the wide one where it has AVX2), with and without the roots.
    struct Build
    {
        int32_t level;
        bool root;
    };
    const Build builds[] = {{0, false}, {GetCPUFeatureLevel(), false}, {0, true}, {GetCPUFeatureLevel(), true}};
    for (const Build& build : builds)
        for (const Case& c : cases)
        {
            const int32_t lanes = int32_t(c.lengths.size());
            constexpr int32_t kTotal = 4000;
            std::vector<std::unique_ptr<ZMovingSum>> together, alone;
            std::vector<std::vector<float>> inputs, grouped, single;
            for (int32_t k = 0; k < lanes; ++k)
            {
                const std::vector<float> warm = Noise(size_t(c.warmUps[size_t(k)]) + 1, ++seed);
                std::vector<float> warmed(warm.size());
                for (auto* list : {&together, &alone})
                {
                    list->push_back(std::make_unique<ZMovingSum>());
                    ZMovingSum& s = *list->back();
                    if (c.lengths[size_t(k)] == 0)
                        s.Free();
                    else
                        s.SetLength(double(c.lengths[size_t(k)]));
                    s.Process(warm.data(), warmed.data(), c.warmUps[size_t(k)]);
                }
                // Magnitudes far apart, so that the running sums round and their order of additions shows.
                std::vector<float> in = Noise(kTotal, ++seed);
                for (size_t i = 0; i < in.size(); ++i)
                    in[i] = std::ldexp(in[i], int32_t((i * 7919u + size_t(seed)) % 61u) - 30);
                inputs.push_back(in);
                grouped.push_back(c.inPlace ? inputs.back() : std::vector<float>(kTotal));
                single.push_back(std::vector<float>(kTotal));
            }
            std::vector<ZMovingSumLane> bound(static_cast<size_t>(lanes));
            int32_t done = 0;
            for (int32_t n : RandomSplit(kTotal, 150, ++seed))
            {
                for (int32_t k = 0; k < lanes; ++k)
                {
                    const float* in = (c.inPlace ? grouped : inputs)[size_t(k)].data() + done;
                    bound[size_t(k)] = ZMovingSumLane{together[size_t(k)].get(), in, grouped[size_t(k)].data() + done};
                    alone[size_t(k)]->Process(inputs[size_t(k)].data() + done, single[size_t(k)].data() + done, n);
                    if (build.root)
                        ZDetectorKernels::Sqrt(single[size_t(k)].data() + done, n);
                }
                ZMovingSum::ProcessLanesAtLevel(build.level, bound.data(), lanes, n, build.root);
                done += n;
            }
            for (int32_t k = 0; k < lanes; ++k)
            {
                SCOPED_TRACE(testing::Message() << "level " << build.level << (build.root ? " with roots" : "")
                                                << ", case of " << lanes << " lanes, lane " << k);
                ASSERT_EQ(std::memcmp(grouped[size_t(k)].data(), single[size_t(k)].data(), kTotal * sizeof(float)), 0);
                EXPECT_EQ(std::memcmp(together[size_t(k)]->GetRing(), alone[size_t(k)]->GetRing(),
                                      size_t(alone[size_t(k)]->GetLength()) * sizeof(float)),
                          0);
                EXPECT_EQ(together[size_t(k)]->GetLength(), alone[size_t(k)]->GetLength());
                EXPECT_EQ(together[size_t(k)]->GetPosition(), alone[size_t(k)]->GetPosition());
                const double a = together[size_t(k)]->GetSum(), b = alone[size_t(k)]->GetSum();
                EXPECT_EQ(std::memcmp(&a, &b, sizeof(double)), 0);
            }
        }
}

TEST_F(ZMovingSumTest, LanesSteppedTogetherAllocateNothing)
{
    constexpr int32_t kLanes = 7;
    ZMovingSum sums[kLanes];
    std::vector<std::vector<float>> io;
    ZMovingSumLane lanes[kLanes];
    for (int32_t k = 0; k < kLanes; ++k)
    {
        sums[k].SetLength(k == 5 ? 20.0 : 300.0);
        io.push_back(Noise(1024, uint32_t(k) + 40u));
    }
    sums[6].Free();
    for (int32_t k = 0; k < kLanes; ++k)
        lanes[k] = ZMovingSumLane{&sums[k], io[size_t(k)].data(), io[size_t(k)].data()};
    EXPECT_REALTIME_SAFE(ZMovingSum::ProcessLanes(lanes, kLanes, 1024));
    EXPECT_REALTIME_SAFE(ZMovingSum::ProcessLanes(lanes, kLanes, 77));
}

TEST_F(ZMovingSumTest, TheRiseFollowerHoldsAndDecays)
{
    ZTwoBufferState state;
    state.Configure(44100.0, 0.01, 10.0, 0.1);
    EXPECT_EQ(state.power.GetLength(), 441);
    EXPECT_EQ(state.rmsAverage.GetLength(), 441);
    EXPECT_DOUBLE_EQ(state.rateFactor, 1.0);
    EXPECT_DOUBLE_EQ(state.decay, std::exp(-1.0 / 4410.0));
    float peak = 0.0f;
    for (int i = 0; i < 441; ++i)
        peak = std::max(peak, state.Process(1.0));
    EXPECT_GT(peak, 0.0f) << "a step rises";
    EXPECT_LE(peak, 10.0f) << "limited";
    float last = state.Process(1.0);
    for (int i = 0; i < 2000; ++i)
    {
        const float v = state.Process(1.0);
        EXPECT_LE(v, last + 1e-7f) << "a steady level decays";
        last = v;
    }
    EXPECT_LT(last, 0.7f * peak);
    float sink = 0.0f;
    EXPECT_REALTIME_SAFE(for (int i = 0; i < 1000; ++i) sink += state.Process(0.5));
    EXPECT_GE(sink, 0.0f);
}

TEST_F(ZMovingSumTest, TheRiseFollowerListOwnsItsStates)
{
    ZTwoBufferStateList list;
    list.SetCount(3);
    EXPECT_EQ(list.GetCount(), 3);
    list[1]->Configure(48000.0, 0.02, 1.0, 0.05);
    list.SetCount(1);
    EXPECT_EQ(list.GetCount(), 1);
    list.Free(false, true);
    EXPECT_EQ(list.GetCount(), 0);
}

// Within a reservation the length follows any value without allocating or freeing, and the window is the one
// a fresh window of that length gives.
TEST_F(ZMovingSumTest, LengthsWithinTheReservationAllocateNothingAndMatchAFreshWindow)
{
    ZMovingSum sum;
    sum.Reserve(5000.0);
    std::vector<float> input(700);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = float(std::fabs(std::sin(double(i) * 0.05)));
    for (double length : {3.0, 4999.0, 9.0, 1.0, 640.5, 5000.0, 7.0})
    {
        SCOPED_TRACE(length);
        std::vector<float> out(input.size());
        const auto counts = testsupport::CountRealtimeViolations(
            [&]
            {
                sum.SetLength(length);
                sum.Process(input.data(), out.data(), int32_t(input.size()));
            });
        EXPECT_TRUE(counts.Clean()) << counts;
        ZMovingSum fresh;
        fresh.SetLength(length);
        std::vector<float> expected(input.size());
        fresh.Process(input.data(), expected.data(), int32_t(input.size()));
        EXPECT_EQ(out, expected);
    }
}
