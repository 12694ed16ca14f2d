/*
 * Exercises nodes that exchange, average or shape channels, running small known blocks through
 * them and comparing the result with values worked out in the test or with a separately set up
 * waveshaper. Block-wide nodes are run over all channels at once, into separate buffers and in
 * place, because a node that overwrites a channel too early would spoil input it still needs. The
 * swap gets its settings through CountAutoValues before it is queried or run, and the saturation
 * through Configure before it shapes.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmChannelUtility.h"
#include "tests/modules/reverb/algorithm/ZAlgorithmNodeTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

using namespace nodetest;

namespace
{
using Block = std::vector<std::vector<float>>;

// Sample i of channel c is (c + 1) * 0.1 + i * 0.001, so channel 2 at sample 5 holds 0.305. With
// 16 samples the ramps of two channels do not overlap, and a mixed-up channel shows at once.
Block Channels(int32_t channels, int32_t n)
{
    Block b(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(n)));
    for (int32_t c = 0; c < channels; ++c)
        for (int32_t i = 0; i < n; ++i)
            b[size_t(c)][size_t(i)] = float(c + 1) * 0.1f + float(i) * 0.001f;
    return b;
}

// Runs the node over all channels, in place or into separate outputs.
Block RunNode(ZAlgorithmNode& node, const Block& input, bool inPlace)
{
    Block in = input, out = input;
    std::vector<const float*> ins;
    std::vector<float*> outs;
    for (size_t c = 0; c < in.size(); ++c)
    {
        // In place, input and output pointers share a buffer, which already holds the input
        // because out starts as a copy of it.
        ins.push_back(inPlace ? out[c].data() : in[c].data());
        outs.push_back(out[c].data());
    }
    node.Process(ins.data(), outs.data(), int32_t(in[0].size()), int32_t(in.size()));
    return out;
}
}

TEST(ZAlgorithmChannelUtilityTest, SwapExchangesPairsAndPassesTheOddChannel)
{
    for (bool inPlace : {false, true})
    {
        auto node = Make<ZAlgorithmSwap>("swap");
        ZAutoValueCounts counts;
        node->CountAutoValues(algotest::Settings(48000.0, 2.0, 3), counts);
        EXPECT_TRUE(node->IsMultiChannel());
        const Block in = Channels(3, 16);
        const Block out = RunNode(*node, in, inPlace);
        EXPECT_EQ(out[0], in[1]);
        EXPECT_EQ(out[1], in[0]);
        EXPECT_EQ(out[2], in[2]);
    }
    auto single = Make<ZAlgorithmSwap>("swap");
    ZAutoValueCounts counts;
    // With these settings the swap reports itself as not multi-channel, so it is driven through
    // ProcessChannel and has to copy the input into the zeroed y.
    single->CountAutoValues(algotest::Settings(), counts);
    EXPECT_FALSE(single->IsMultiChannel());
    std::vector<float> x = Sine(100.0, 32), y(32);
    single->ProcessChannel(0, x.data(), y.data(), 32);
    EXPECT_EQ(x, y);
}

TEST(ZAlgorithmChannelUtilityTest, MonoAveragesAllChannels)
{
    for (int32_t channels : {2, 4})
        for (bool inPlace : {false, true})
        {
            auto node = Make<ZAlgorithmMono>("mono");
            const Block in = Channels(channels, 16);
            const Block out = RunNode(*node, in, inPlace);
            // Sample 0 averages to 0.15 for two channels (0.1, 0.2) and 0.25 for four. In place,
            // the sum has to be complete before a channel is written: with 0.15 already in channel
            // 0, channel 1 would get 0.175.
            for (int32_t i = 0; i < 16; ++i)
            {
                float sum = 0.0f;
                for (int32_t c = 0; c < channels; ++c)
                    sum += in[size_t(c)][size_t(i)];
                for (int32_t c = 0; c < channels; ++c)
                    EXPECT_NEAR(out[size_t(c)][size_t(i)], sum / float(channels), 1e-6f);
            }
        }
}

TEST(ZAlgorithmChannelUtilityTest, SaturationReadsAmountAndCurve)
{
    struct Case
    {
        const char* text;
        double amount;
        int32_t curve;
    };
    // A missing amount reads as -1, the mark for a random draw. Curves are held within 0 to 8 (12
    // becomes 8, -3 becomes 0), a decimal comma is accepted, and "3x" reads as 3.
    const Case cases[] = {{"saturation", -1.0, 0},        {"saturation(0)", 0.0, 0}, {"sat(1;4)", 1.0, 4},
                          {"saturation(0.5;12)", 0.5, 8}, {"sat(0,5;-3)", 0.5, 0},   {"sat(0.25;3x)", 0.25, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto node = Make<ZAlgorithmSaturation>(c.text);
        EXPECT_DOUBLE_EQ(node->GetAmount(), c.amount);
        EXPECT_EQ(node->GetCurveType(), c.curve);
    }
    EXPECT_EQ(ZAlgorithmSaturation::kOutputGain, 0.8413951396942139f);
    EXPECT_NEAR(double(ZAlgorithmSaturation::kOutputGain), std::pow(10.0, -1.5 / 20.0), 1e-7);
}

TEST(ZAlgorithmChannelUtilityTest, SaturationDryIsAttenuatedAndWetShapes)
{
    auto dry = Make<ZAlgorithmSaturation>("saturation(0)");
    auto context = Context(algotest::Settings(48000.0, 2.0, 2));
    dry->Configure(0, *context);
    std::vector<float> x = Sine(440.0, 512, 48000.0, 0.9), y(512);
    // Configuring channel 0 is enough for channel 1 here, as the settings count two channels.
    EXPECT_REALTIME_SAFE(dry->ProcessChannel(1, x.data(), y.data(), 512));
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(y[i], x[i] * 0.8413951396942139f, 1e-6f);

    auto wet = Make<ZAlgorithmSaturation>("saturation(1;4)");
    wet->Configure(0, *context);
    ZWaveshaperStage curve;
    curve.Setup(4, 0.0, true, false);
    curve.mix = 1.0f;
    ZWaveshaperState state;
    std::vector<float> expected(512);
    curve.ShapeBlock(state, x.data(), expected.data(), 512);
    wet->ProcessChannel(0, x.data(), y.data(), 512);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(y[i], expected[i] * 0.8413951396942139f, 1e-6f);

    // Random amount: one draw per configuration of channel 0, none for the others.
    auto random = Make<ZAlgorithmSaturation>("saturation");
    auto drawn = Context(algotest::Settings(), 21);
    auto reference = Context(algotest::Settings(), 21);
    random->Configure(0, *drawn);
    random->Configure(1, *drawn);
    // Both contexts start from seed 21, so this draw on the reference repeats the one Configure
    // made. It also advances the reference seed, which the next comparison relies on: a further
    // draw for channel 1 would leave the seeds apart.
    EXPECT_FLOAT_EQ(random->GetWetAmount(), float(ZAlgorithmDraw::Unit(*reference)));
    EXPECT_EQ(drawn->nodeSeed, reference->nodeSeed);
    // A channel never configured passes through; one configured beyond the settings' channel count is shaped.
    std::vector<float> z(512);
    random->ProcessChannel(5, x.data(), z.data(), 512);
    EXPECT_EQ(z, x);
    random->ProcessChannel(1, x.data(), z.data(), 512);
    EXPECT_NE(z, x);
}
