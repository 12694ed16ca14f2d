/*
 * Checks two sine-driven level modulators, a tremolo that works channel by channel and an autopan
 * that moves signal between the first two channels. Their text gives depth and rate, Configure
 * turns the rate into a phase increment, and processing advances the phase. Feeding constant
 * signals makes the output show the gain curve directly. Values absent from the tremolo's text are
 * drawn in Configure, and a context with the same seed replays them.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmModulation.h"
#include "tests/modules/reverb/algorithm/ZAlgorithmNodeTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

using namespace nodetest;

TEST(ZAlgorithmModulationTest, TextGivesDepthAndClampedRate)
{
    struct Case
    {
        const char* text;
        bool depthGiven;
        double depth;
        bool rateGiven;
        double rate;
    };
    // Depth is held to 0..1 and rate to 0.00001..20000 Hz. A value that was limited still counts
    // as given, whereas an empty argument, as in the last case, does not and leaves the 0.2
    // default.
    const Case cases[] = {
        {"tremolo", false, 0.5, false, 0.2},          {"tremolo(1;2)", true, 1.0, true, 2.0},
        {"tremolo(0.5;0)", true, 0.5, true, 0.00001}, {"tremolo(0.5;50000)", true, 0.5, true, 20000.0},
        {"tremolo(3)", true, 1.0, false, 0.2},        {"tremolo(-1;)", true, 0.0, false, 0.2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto node = Make<ZAlgorithmTremolo>(c.text);
        EXPECT_EQ(node->GetSettings().depthGiven, c.depthGiven);
        EXPECT_DOUBLE_EQ(node->GetSettings().givenDepth, c.depth);
        EXPECT_EQ(node->GetSettings().rateGiven, c.rateGiven);
        EXPECT_DOUBLE_EQ(node->GetSettings().rateHz, c.rate);
    }
}

TEST(ZAlgorithmModulationTest, TremoloGainFollowsTheSine)
{
    auto node = Make<ZAlgorithmTremolo>("tremolo(1;2)");
    auto context = Context(algotest::Settings());
    node->Configure(0, *context);
    const int32_t n = 48000;
    // An input of ones makes the output equal to the gain.
    std::vector<float> ones(size_t(n), 1.0f), gain(static_cast<size_t>(n));
    EXPECT_REALTIME_SAFE(node->ProcessChannel(0, ones.data(), gain.data(), n));
    // A period is 24000 samples and 997 shares no factor with it, so the checks fall on a
    // different point of the sine each time.
    for (int32_t i = 0; i < n; i += 997)
    {
        // At depth 1 the gain runs over the full 0..1 range and starts at 0.5.
        const double expected = (std::sin(2.0 * std::numbers::pi * 2.0 * double(i) / 48000.0) + 1.0) * 0.5;
        ASSERT_NEAR(gain[size_t(i)], expected, 1e-4) << i;
    }
    EXPECT_NEAR(gain[size_t(3 * 48000 / 8)], 0.0, 1e-4);  // the sine's minimum at three quarters of a period

    // Depth 0 means a gain of exactly 1 whatever rate is drawn, so the output must match bit for
    // bit.
    auto flat = Make<ZAlgorithmTremolo>("tremolo(0)");
    flat->Configure(0, *context);
    std::vector<float> x = Sine(300.0, 4096), y(4096);
    flat->ProcessChannel(0, x.data(), y.data(), 4096);
    EXPECT_EQ(x, y);
}

TEST(ZAlgorithmModulationTest, TremoloDrawsRateThenDepthPerChannel)
{
    auto node = Make<ZAlgorithmTremolo>("tremolo");
    auto context = Context(algotest::Settings(), 8);
    auto reference = Context(algotest::Settings(), 8);
    node->Configure(0, *context);
    node->Configure(1, *context);
    double u = ZAlgorithmDraw::Unit(*reference);
    // Squaring the draw favours slow rates: 0.5 gives 0.1 + 10 x 0.25 = 2.6 Hz.
    EXPECT_DOUBLE_EQ(node->GetPhaseIncrement(0), (0.1 + 10.0 * u * u) * 2.0 * std::numbers::pi / 48000.0);
    // Skips channel 0's depth draw. It has to be taken to reach channel 1's rate, but its value is
    // gone, because the node keeps one depth and channel 1 overwrote it.
    ZAlgorithmDraw::Unit(*reference);
    u = ZAlgorithmDraw::Unit(*reference);
    EXPECT_DOUBLE_EQ(node->GetPhaseIncrement(1), (0.1 + 10.0 * u * u) * 2.0 * std::numbers::pi / 48000.0);
    EXPECT_FLOAT_EQ(node->GetDepth(), float(ZAlgorithmDraw::Unit(*reference)));  // the last channel's depth
    // An empty block only wraps the phase.
    node->ProcessChannel(0, nullptr, nullptr, 0);
    EXPECT_EQ(node->GetPhase(0), 0.0);
}

TEST(ZAlgorithmModulationTest, AutopanMovesSignalBetweenTheChannelsKeepingTheSum)
{
    auto node = Make<ZAlgorithmAutopan>("autopan(1;1)");
    ZAutoValueCounts counts;
    node->CountAutoValues(algotest::Settings(48000.0, 2.0, 4), counts);
    EXPECT_TRUE(node->IsMultiChannel());
    auto context = Context(algotest::Settings(48000.0, 2.0, 4));
    // One call is enough here: the pan has a single phase for the whole node, not one for each
    // channel.
    node->Configure(0, *context);
    const int32_t n = 48000;
    // Unequal constants make the direction of the move visible, and their sum, 1.5, is what the
    // pan must preserve. The two sines stand in for channels it must leave alone.
    std::vector<float> l(size_t(n), 1.0f), r(size_t(n), 0.5f), c2 = Sine(50.0, n), c3 = Sine(70.0, n);
    // Copies are needed because the processing below overwrites its inputs.
    const std::vector<float> c2In = c2, c3In = c3;
    float* outs[4] = {l.data(), r.data(), c2.data(), c3.data()};
    EXPECT_REALTIME_SAFE(node->Process(outs, outs, n, 4));
    // At 1 Hz the block holds one period, so samples 12000 and 36000 are the sine's peak and
    // trough, where the pan is fully to one side.
    const size_t quarter = size_t(n / 4), threeQuarters = size_t(3 * n / 4);
    EXPECT_NEAR(l[quarter], 0.0f, 1e-4f);  // all of the left moved right
    EXPECT_NEAR(r[quarter], 1.5f, 1e-4f);
    EXPECT_NEAR(l[threeQuarters], 1.5f, 1e-4f);
    EXPECT_NEAR(r[threeQuarters], 0.0f, 1e-4f);
    for (int32_t i = 0; i < n; i += 101)
        ASSERT_NEAR(l[size_t(i)] + r[size_t(i)], 1.5f, 1e-5f);
    EXPECT_EQ(c2, c2In);
    EXPECT_EQ(c3, c3In);

    // A single channel passes and keeps the phase.
    const double phase = node->GetPhase();
    // With one channel there is nowhere to move the signal.
    std::vector<float> mono = Sine(100.0, 256), out(256);
    const float* in1[1] = {mono.data()};
    float* out1[1] = {out.data()};
    node->Process(in1, out1, 256, 1);
    EXPECT_EQ(out, mono);
    EXPECT_EQ(node->GetPhase(), phase);
}
