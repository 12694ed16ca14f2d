// Level histories: cutting blocks into history points (fed whole or channel by channel), the peak level and
// gain-reduction readings with their hold, cap and maximum, the history's mapping to the level axis, resizing
// and rotation of the ring, level texts, and feeding without allocation.
#include "library/params/feeds/ZGraphCurve.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace graphcurvetest
{
class ZTestOwner : public ZGraphCurveOwner
{
public:
    int32_t GetHistoryPointSamples() const override { return pointSamples; }
    double GetDecibelRange() const override { return range; }
    bool IsStaticDrawing() const override { return isStatic; }
    void SetStaticPosition(int32_t position) override { staticPosition = position; }

    int32_t pointSamples = 512;
    double range = -40.0;
    bool isStatic = false;
    int32_t staticPosition = -1;
};

// The ring oldest first.
std::vector<float> Ordered(const ZFloatRingBuffer& ring)
{
    std::vector<float> out;
    for (int32_t i = 0; i < ring.length; ++i)
        out.push_back(ring.data[(ring.writePosition + i) % ring.length]);
    return out;
}

TEST(ZGraphCurveTest, BlocksAreCutIntoPointsOfThePixelsLength)
{
    ZTestOwner owner;
    ZMultiChannelGraphCurve curve;
    curve.SetOwner(&owner);
    curve.Setup(2, 48000.0);
    curve.SetHistoryLength(8);
    std::vector<float> left(1024, 0.0f), right(1024, 0.0f);
    left[100] = 0.5f;  // point 1
    right[700] = 0.25f;  // point 2, pending after 1000 samples
    left[1010] = 0.75f;  // completes point 2 with the last 24 samples
    const float* both[] = {left.data(), right.data()};
    curve.FeedChannels(both, 1000, 2);
    EXPECT_EQ(curve.GetFillPosition(), 488);
    EXPECT_EQ(Ordered(curve.GetHistory()), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0.5f}));
    const float* rest[] = {left.data() + 1000, right.data() + 1000};
    curve.FeedChannels(rest, 24, 2);
    EXPECT_EQ(curve.GetFillPosition(), 0);
    EXPECT_EQ(Ordered(curve.GetHistory()), (std::vector<float>{0, 0, 0, 0, 0, 0, 0.5f, 0.75f}));
    EXPECT_DOUBLE_EQ(curve.GetLevel(), 0.75);
    EXPECT_DOUBLE_EQ(curve.GetMaximum(), 0.75);
    EXPECT_DOUBLE_EQ(curve.GetChannelLevel(1), 0.25);
    EXPECT_DOUBLE_EQ(curve.GetChannelLevel(0), 0.75);

    // The same signal channel by channel, in odd block sizes, gives the same history.
    ZMultiChannelGraphCurve split;
    split.SetOwner(&owner);
    split.Setup(2, 48000.0);
    split.SetHistoryLength(8);
    int32_t at = 0;
    for (int32_t size : {1, 7, 300, 211, 505})
    {
        split.FeedChannel(0, left.data() + at, size);
        split.FeedChannel(1, right.data() + at, size);
        at += size;
    }
    EXPECT_EQ(at, 1024);
    EXPECT_EQ(Ordered(split.GetHistory()), Ordered(curve.GetHistory()));
    // A last channel fed without samples runs the block with every channel missing (the floor value).
    split.FeedChannel(1, nullptr, 512);
    EXPECT_EQ(Ordered(split.GetHistory()).back(), 0.0f);
}

TEST(ZGraphCurveTest, WithoutAHistoryBlocksAreMeasuredAndNotRecorded)
{
    ZMultiChannelGraphCurve curve;
    curve.Setup(1, 48000.0);
    const std::vector<float> block = {0.1f, -0.9f, 0.3f};
    const float* channels[] = {block.data()};
    curve.FeedChannels(channels, 3, 1);
    EXPECT_EQ(curve.GetHistory().length, 0);
    EXPECT_FLOAT_EQ(float(curve.GetLevel()), 0.3f);  // the block's maximum
    EXPECT_TRUE(curve.SupportsMaximum());
    EXPECT_FALSE(curve.HasSettings());
}

TEST(ZGraphCurveTest, GainReductionReadsReductionsCapsTheLevelAndHoldsThePeak)
{
    ZTestOwner owner;
    owner.pointSamples = 100;
    ZGainReductionCurve curve;
    EXPECT_EQ(curve.GetFloorValue(), 1.0f);
    curve.SetOwner(&owner);
    constexpr double kRate = 1000.0;  // a hold of 2000 samples
    curve.Setup(2, kRate);
    curve.ResetLevels();
    curve.SetHistoryLength(4);
    curve.ClearHistory();
    std::vector<float> half(100, 1.0f), none(100, 1.0f);
    half[50] = 0.5f;
    const float* block[] = {half.data(), none.data()};
    curve.FeedChannels(block, 100, 2);
    EXPECT_NEAR(curve.GetLevel(), 0.5, 1e-12);
    EXPECT_NEAR(curve.GetChannelLevel(0), 0.5, 1e-12);
    EXPECT_NEAR(curve.GetChannelLevel(1), 1.0, 1e-12);
    EXPECT_NEAR(curve.GetPeak(), 0.5, 1e-12);
    EXPECT_EQ(curve.FormatLevel(curve.GetLevel(), true).ToUTF8String(), "-6.02 dB");
    EXPECT_EQ(curve.FormatLevel(curve.GetLevel(), false).ToUTF8String(), "-6.02");
    EXPECT_EQ(curve.FormatLevel(0.0, true).ToUTF8String(), "silence");
    EXPECT_EQ(curve.FormatLevel(0.0, false).ToUTF8String(), "-inf");
    // 6.02 dB of reduction on a 40 dB axis.
    EXPECT_NEAR(Ordered(curve.GetHistory()).back(), (-40.0 + 20.0 * std::log10(2.0)) / -40.0, 1e-6);

    // A gain of 0 reads as 1e-5: 100 dB for the peak and the maximum, the level capped at 40 dB.
    std::vector<float> zero(100, 1.0f);
    zero[10] = 0.0f;
    const float* silent[] = {zero.data(), none.data()};
    curve.FeedChannels(silent, 100, 2);
    EXPECT_NEAR(curve.GetChannelLevel(0), 0.01, 1e-12);
    EXPECT_NEAR(curve.GetChannelPeak(0), 1e-5, 1e-15);
    EXPECT_NEAR(curve.GetChannelMaximum(0), 1e-5, 1e-15);
    EXPECT_NEAR(curve.GetMaximum(), 1e-5, 1e-15);

    // The peak holds for 2 seconds of samples, then follows the current reduction; the level decays.
    const float* idle[] = {none.data(), none.data()};
    for (int32_t i = 0; i < 19; ++i)
        curve.FeedChannels(idle, 100, 2);
    EXPECT_NEAR(curve.GetChannelPeak(0), 1e-5, 1e-15);
    EXPECT_GT(curve.GetChannelLevel(0), 0.01);
    curve.FeedChannels(idle, 100, 2);
    EXPECT_NEAR(curve.GetChannelPeak(0), 1.0, 1e-12);
    // The squared level decays by exp(-10 / rate) per sample: after 2 s the 40 dB are gone.
    EXPECT_NEAR(curve.GetChannelLevel(0), 1.0 / std::max(1.0, 100.0 * std::exp(-10.0 * 2000.0 / kRate / 2.0)), 1e-9);
    curve.ResetLevels();
    EXPECT_NEAR(curve.GetMaximum(), 1.0, 1e-12);
    EXPECT_NEAR(curve.GetChannelPeak(0), 1.0, 1e-12);
}

TEST(ZGraphCurveTest, GainMapsOntoTheDisplayAndTheHistoryAxis)
{
    ZTestOwner owner;
    owner.range = -60.0;
    ZGainReductionCurve curve;
    curve.SetOwner(&owner);
    EXPECT_NEAR(curve.ToHistory(0.001), 0.0, 1e-12);
    EXPECT_NEAR(curve.ToHistory(1.0), 1.0, 1e-12);
    EXPECT_NEAR(curve.ToHistory(std::pow(10.0, -30.0 / 20.0)), 0.5, 1e-12);
    EXPECT_NEAR(curve.ToDisplay(1.0), 1.0, 1e-12);
    EXPECT_NEAR(curve.ToDisplay(0.1), 0.0, 1e-12);
    ZMultiChannelGraphCurve plain;
    EXPECT_EQ(plain.ToDisplay(0.3), 0.3);
    EXPECT_EQ(plain.ToHistory(0.3), 0.3);
}

TEST(ZGraphCurveTest, TheRingResizesKeepingTheNewestAndRotatesToAPosition)
{
    ZTestOwner owner;
    owner.pointSamples = 1;
    ZMultiChannelGraphCurve curve;
    curve.SetOwner(&owner);
    curve.Setup(1, 48000.0);
    curve.SetHistoryLength(4);
    const std::vector<float> values = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    const float* channels[] = {values.data()};
    curve.FeedChannels(channels, 6, 1);
    EXPECT_EQ(Ordered(curve.GetHistory()), (std::vector<float>{0.3f, 0.4f, 0.5f, 0.6f}));
    curve.SetHistoryLength(6);
    EXPECT_EQ(Ordered(curve.GetHistory()), (std::vector<float>{0, 0, 0.3f, 0.4f, 0.5f, 0.6f}));
    curve.SetHistoryLength(3);
    EXPECT_EQ(Ordered(curve.GetHistory()), (std::vector<float>{0.4f, 0.5f, 0.6f}));

    // Storage [0.4, 0.5, 0.6], next write at 0; position 2 makes the next point go to index 2 with the order kept.
    curve.SetHistoryPosition(2);
    EXPECT_EQ(curve.GetHistory().writePosition, 2);
    EXPECT_EQ(Ordered(curve.GetHistory()), (std::vector<float>{0.4f, 0.5f, 0.6f}));
    ZFloatArray copy;
    int32_t position = -1;
    curve.CopyHistory(copy, position);
    EXPECT_EQ(position, 2);
    ASSERT_GE(copy.GetCount(), 3);
    EXPECT_EQ(copy[2], 0.4f);
    owner.isStatic = true;
    curve.CopyHistory(copy, position);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(owner.staticPosition, 2);
    curve.SetHistoryPosition(-1);
    EXPECT_EQ(curve.GetHistory().length, 3);
    curve.SetHistoryPosition(3);
    EXPECT_EQ(curve.GetHistory().length, 0);
    curve.ClearHistory();
}

TEST(ZGraphCurveTest, FeedingAllocatesNothing)
{
    ZTestOwner owner;
    owner.pointSamples = 37;
    ZGainReductionCurve curve;
    curve.SetOwner(&owner);
    curve.Setup(2, 48000.0, 1024);
    curve.SetHistoryLength(200);
    std::vector<float> gains(1024);
    for (size_t i = 0; i < gains.size(); ++i)
        gains[i] = float(0.5 + 0.5 * std::sin(0.01 * double(i)));
    const float* both[] = {gains.data(), gains.data()};
    EXPECT_REALTIME_SAFE(for (int32_t i = 0; i < 20; ++i) {
        curve.FeedChannels(both, 1024, 2);
        curve.FeedChannel(0, gains.data(), 1024);
        curve.FeedChannel(1, gains.data(), 1024);
    });
    EXPECT_LT(curve.GetMaximum(), 1.0);
}
}  // namespace graphcurvetest

namespace graphcurveringtest
{
// The ring written 1, 2, 3, 4 and then 5, 6 over the oldest: stored [5, 6, 3, 4], the oldest at position 2.
ZFloatRingBuffer WrittenRing()
{
    ZFloatRingBuffer ring;
    ring.data.SetCount(4);
    const float stored[4] = {5, 6, 3, 4};
    for (int32_t i = 0; i < 4; ++i)
        ring.data[i] = stored[i];
    ring.length = 4;
    ring.writePosition = 2;
    return ring;
}

std::vector<float> Stored(const ZFloatRingBuffer& ring)
{
    std::vector<float> out;
    for (int32_t i = 0; i < ring.length; ++i)
        out.push_back(ring.data[i]);
    return out;
}

TEST(ZFloatRingBufferTest, ANewLengthKeepsTheNewestSamplesInOrder)
{
    ZFloatRingBuffer grown = WrittenRing();
    grown.SetLength(6, false, 0.0f);
    EXPECT_EQ(Stored(grown), (std::vector<float>{0, 0, 3, 4, 5, 6}));
    EXPECT_EQ(grown.writePosition, 0);
    ZFloatRingBuffer cut = WrittenRing();
    cut.SetLength(3, false, 0.0f);
    EXPECT_EQ(Stored(cut), (std::vector<float>{4, 5, 6}));
    ZFloatRingBuffer emptied = WrittenRing();
    emptied.SetLength(-2, false, 0.0f);
    EXPECT_EQ(emptied.length, 0);
}

TEST(ZFloatRingBufferTest, AResetLengthMovesNoSample)
{
    ZFloatRingBuffer grown = WrittenRing();
    grown.SetLength(6, true, 0.0f);
    EXPECT_EQ(Stored(grown), (std::vector<float>{5, 6, 3, 4, 0, 0}));
    EXPECT_EQ(grown.writePosition, 2);
    ZFloatRingBuffer cut = WrittenRing();
    cut.SetLength(2, true, 0.0f);
    EXPECT_EQ(Stored(cut), (std::vector<float>{5, 6}));
    EXPECT_EQ(cut.writePosition, 0);
    // The same length: nothing at all, not even the write position.
    ZFloatRingBuffer same = WrittenRing();
    same.SetLength(4, false, 9.0f);
    EXPECT_EQ(same.writePosition, 2);
    EXPECT_EQ(Stored(same), (std::vector<float>{5, 6, 3, 4}));
}
}  // namespace graphcurveringtest
