/*
 * Checks how a frequency shifter settles its shift for each channel, from the text or from a
 * random draw, and what it does to audio. Configure fixes the shift, the phase increment and, for
 * larger shifts, a band-limiting filter, and ProcessChannel then uses them. Shifted sines are
 * measured at the old and the new frequency. Shifts past half the sample rate, unconfigured
 * channels and empty blocks are covered as well.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmFreqShift.h"
#include "tests/modules/reverb/algorithm/ZAlgorithmNodeTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

using namespace nodetest;

TEST(ZAlgorithmFreqShiftTest, ShiftFromTextRangeFactorOrDraw)
{
    struct Case
    {
        const char* text;
        double shift;
        bool bandLimited;
    };
    // The arguments are range, shift and factor. A factor multiplies the range, so 500 x 0.5 gives
    // 250 Hz, and a shift of 20000 in the text stops at 10000. Shifts of 10 and 20 Hz run without
    // the band limit.
    const Case cases[] = {{"freqshift(1000;50)", 50.0, true},    {"freqshift(1000;-50)", -50.0, true},
                          {"freqshift(1000;10)", 10.0, false},   {"freqshift(1000;20)", 20.0, false},
                          {"freqshift(500;0;0.5)", 250.0, true}, {"freqshift(1000;20000)", 10000.0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto node = Make<ZAlgorithmFreqShift>(c.text);
        auto context = Context(algotest::Settings());
        node->Configure(0, *context);
        EXPECT_DOUBLE_EQ(node->GetShift(0), c.shift);
        EXPECT_EQ(node->IsBandLimited(0), c.bandLimited);
        // A downward shift has its increment wrapped into one turn: -50 Hz is -0.006545 rad per
        // sample and is stored as about 6.27664.
        EXPECT_GE(node->GetPhaseIncrement(0), 0.0);
        EXPECT_LT(node->GetPhaseIncrement(0), 2.0 * std::numbers::pi);
    }
    auto up = Make<ZAlgorithmFreqShift>("freqshift(1000;50)");
    auto down = Make<ZAlgorithmFreqShift>("freqshift(1000;-50)");
    auto context = Context(algotest::Settings());
    up->Configure(0, *context);
    down->Configure(0, *context);
    // An upward shift of 50 Hz would carry anything above 23950 Hz past half the rate, so the
    // low-pass corner sits there.
    EXPECT_EQ(up->GetBandLimit(0).type, 4u);
    EXPECT_DOUBLE_EQ(up->GetBandLimit(0).frequency, 0.5 * 48000.0 - 50.0);
    // Shifting down by 50 Hz would push content below 50 Hz through zero, so here the corner is
    // the size of the shift.
    EXPECT_EQ(down->GetBandLimit(0).type, 5u);
    EXPECT_DOUBLE_EQ(down->GetBandLimit(0).frequency, 50.0);

    // Random: r^4 x range with the sign of r, per channel from each channel's generator.
    auto random = Make<ZAlgorithmFreqShift>("freqshift");
    auto c0 = Context(algotest::Settings(), 1), c1 = Context(algotest::Settings(), 2);
    auto r0 = Context(algotest::Settings(), 1), r1 = Context(algotest::Settings(), 2);
    random->Configure(0, *c0);
    random->Configure(1, *c1);
    // The fourth power crowds random shifts around zero: a draw of -0.5 gives -0.0625 x 1000 =
    // -62.5 Hz.
    EXPECT_DOUBLE_EQ(random->GetShift(0), ZAlgorithmValues::SignedFourthPower(ZAlgorithmDraw::Symmetric(*r0)) * 1000.0);
    EXPECT_DOUBLE_EQ(random->GetShift(1), ZAlgorithmValues::SignedFourthPower(ZAlgorithmDraw::Symmetric(*r1)) * 1000.0);
    EXPECT_NE(random->GetShift(0), random->GetShift(1));
}

TEST(ZAlgorithmFreqShiftTest, SineMovesByTheShift)
{
    struct Case
    {
        const char* text;
        double in;
        double out;
    };
    // The last case is small enough to run without the band limit, so both configurations are
    // measured.
    const Case cases[] = {{"freqshift(1000;250)", 1000.0, 1250.0},
                          {"freqshift(1000;-300)", 2000.0, 1700.0},
                          {"freqshift(1000;10)", 440.0, 450.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto node = Make<ZAlgorithmFreqShift>(c.text);
        auto context = Context(algotest::Settings());
        node->Configure(0, *context);
        std::vector<float> x = Sine(c.in, 48000, 48000.0, 0.5);
        EXPECT_REALTIME_SAFE(node->ProcessChannel(0, x.data(), x.data(), 48000));
        // For the 10 Hz case the search window of 430 to 470 Hz still contains the 440 Hz input,
        // so a sine that was not shifted would be found there and miss the 1 Hz tolerance.
        EXPECT_NEAR(PeakFrequency(x, c.out - 20.0, c.out + 20.0, 1.0, 16384), c.out, 1.0);
        EXPECT_NEAR(Level(x, c.out, 16384), 0.5, 0.03);
        EXPECT_LT(Level(x, c.in, 16384), 0.02);  // the carrier is gone
    }
}

TEST(ZAlgorithmFreqShiftTest, ShiftBeyondHalfTheRateStaysFinite)
{
    // The 10000 Hz limit on a shift given in the text does not apply to range times factor.
    auto node = Make<ZAlgorithmFreqShift>("freqshift(10000;0;3)");  // 30 kHz at 48 kHz
    auto context = Context(algotest::Settings());
    node->Configure(0, *context);
    EXPECT_DOUBLE_EQ(node->GetShift(0), 30000.0);
    // Half the rate less the shift is 24000 - 30000 = -6000 Hz, which is no usable corner, so the
    // lower bound takes over.
    EXPECT_DOUBLE_EQ(node->GetBandLimit(0).frequency, ZAlgorithmFreqShift::kMinBandLimitHz);
    std::vector<float> x = Sine(1000.0, 9000);
    node->ProcessChannel(0, x.data(), x.data(), 9000);
    for (float v : x)
        ASSERT_TRUE(std::isfinite(v));
    // Unconfigured channels pass; an empty block only wraps the phase.
    std::vector<float> y = Sine(100.0, 64), z(64);
    node->ProcessChannel(2, y.data(), z.data(), 64);
    EXPECT_EQ(y, z);
    // The phase is already wrapped after the long block, so wrapping it again must leave exactly
    // the same value. With no samples, null buffers are accepted.
    const double phase = node->GetPhase(0);
    node->ProcessChannel(0, nullptr, nullptr, 0);
    EXPECT_EQ(node->GetPhase(0), phase);
}
