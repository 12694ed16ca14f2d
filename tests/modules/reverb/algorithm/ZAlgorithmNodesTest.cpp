/*
 * Builds node trees from algorithm text, checks what configuration made of them (ring lengths,
 * reported delays, gains, weights, pool use) and then compares their output with recurrences
 * written out here. The references take lengths and coefficients from the configured nodes, so
 * random draws do not matter and the signal path alone is under test. Later tests cover what holds
 * for whole trees: independence of the block split, clean decay to zero, reset, real-time
 * processing and the reported output power. Nodes keep their state between calls, so a test that
 * needs a fresh start builds or resets a tree.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmReverb.h"
#include "tests/modules/reverb/algorithm/ZAlgorithmTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using algotest::Build;
using algotest::Settings;
using algotest::Tree;

namespace
{
// n must be at least 1, because the first sample is written without a check.
std::vector<float> Impulse(int32_t n)
{
    std::vector<float> x(size_t(n), 0.0f);
    x[0] = 1.0f;
    return x;
}

// The signal is taken by value and processed in place as one block, so the caller's copy survives.
// The node's state does not: a second call continues where the first ended.
std::vector<float> RunNode(ZAlgorithmNode& node, std::vector<float> x, int32_t channel = 0)
{
    node.ProcessChannel(channel, x.data(), x.data(), int32_t(x.size()));
    return x;
}

// Direct recurrences written out for the references.
struct RefComb
{
    // The delay must be at least 1: w keeps the whole history, and the sample d steps back is read
    // before the new one is pushed.
    int32_t d;
    float g, o;
    bool before;
    std::vector<float> w;
    float Step(float x)
    {
        // Until d values exist the line reads as silence. With d = 3 the fourth step is the first
        // to find a value, w[0].
        const float z = w.size() >= size_t(d) ? w[w.size() - size_t(d)] : 0.0f;
        const float v = z * g + x;
        w.push_back(v);
        // With before set the tap sits ahead of the delay and an impulse sounds at once, at gain
        // o. Otherwise it first sounds d samples later.
        return before ? v * o : z * o;
    }
};

// For an impulse and c = 0.5 the output is 0.5 at sample 0 and 1 - 0.25 = 0.75 at sample d, the
// usual all-pass response.
struct RefAllpass
{
    int32_t d;
    float c;
    std::vector<float> v;
    float Step(float x)
    {
        const float z = v.size() >= size_t(d) ? v[v.size() - size_t(d)] : 0.0f;
        const float w = x - c * z;
        v.push_back(w);
        return c * w + z;
    }
};

// The reference cast throws std::bad_cast when the parser made another class, so a wrong node
// fails the test instead of being read as something it is not.
template <class T>
T& As(ZAlgorithmNode& node)
{
    return dynamic_cast<T&>(node);
}
}

// Per-channel arrays grow to the channel asked, keeping their entries and filling the new ones; the first growth
// takes room for a stereo pair, so that channel 1 needs no second heap block (nor a move of channel 0).
TEST(ZAlgorithmNodesTest, ChannelArraysGrowKeepingEntriesWithRoomForAPair)
{
    std::vector<std::vector<int32_t>> plain;
    ZAlgorithmBlock::GrowTo(plain, 0);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_GE(plain.capacity(), 2u);
    plain[0].assign({1, 2, 3});
    // The inner buffer's address shows that the entry was neither copied nor rebuilt by the growth
    // that follows.
    const int32_t* kept = plain[0].data();
    ZAlgorithmBlock::GrowTo(plain, 1);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].data(), kept);
    EXPECT_EQ(plain[0], (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(plain[1].empty());
    // Asking for a lower channel must not shrink the array, or the state of channel 1 would be
    // lost.
    ZAlgorithmBlock::GrowTo(plain, 0);
    EXPECT_EQ(plain.size(), 2u);
    std::vector<float> filled;
    // The argument is a channel index, not a size: channel 4 needs five entries.
    ZAlgorithmBlock::GrowTo(filled, 4, 0.5f);
    EXPECT_EQ(filled, std::vector<float>(5, 0.5f));
    filled[2] = 7.0f;
    // The new fill value goes to entries 5 and 6 alone; the 7 written at index 2 and the old 0.5
    // values stay.
    ZAlgorithmBlock::GrowTo(filled, 6, -1.0f);
    EXPECT_EQ(filled, (std::vector<float>{0.5f, 0.5f, 7.0f, 0.5f, 0.5f, -1.0f, -1.0f}));
}

TEST(ZAlgorithmNodesTest, DelayLengthsFollowTheRateOrFortyEightKilohertz)
{
    struct Case
    {
        double rate;
        bool at48k;
        int32_t expected;
    };
    for (const Case c : {Case{48000, false, 480}, Case{44100, false, 441}, Case{96000, false, 960},
                         Case{44100, true, 480}, Case{96000, true, 480}})
    {
        ZAlgorithmSettings s = Settings(c.rate);
        // With the flag set the length ignores the sample rate: 10 ms is 10 * 48 = 480 samples
        // even at 44100 Hz, where it would otherwise be 441.
        s.reservedFlag = c.at48k;
        Tree tree = Build("delay(10)", s);
        EXPECT_EQ(tree.root->GetDelay(0), c.expected) << c.rate << " " << c.at48k;
    }
    // 100000 ms is limited to 60 s; 0 ms takes the pool.
    auto longDelay = ParseAlgorithmText("d(100000)", 1);
    // The parser holds the delay in seconds, so the limit reads 60 and not 60000.
    EXPECT_FLOAT_EQ(As<ZAlgorithmDelay>(*longDelay).GetExplicitDelay().delay, 60.0f);
    Tree pooled = Build("comb(0.5;0)", Settings());
    EXPECT_EQ(pooled.root->GetDelay(0), pooled.contexts[0]->delays[0]);
}

TEST(ZAlgorithmNodesTest, CombGainsFollowTheDecayAndThePool)
{
    // The natural logarithm of the gain per sample that falls by 60 dB in 2 s, about -0.000072.
    // Multiplied by a length in samples, its exponential is the gain over one trip round the loop.
    const double d = std::log(0.001) / (48000.0 * 2.0);
    for (const char* text : {"comb", "comb(0.5;10)", "comb(0)", "xcomba(0.5;10)", "combb(-3;10)", "xcombb(;10)"})
    {
        Tree tree = Build(text, Settings());
        auto& comb = As<ZAlgorithmComb>(*tree.root);
        const int32_t length = comb.GetDelay(0);
        // For 10 ms this is exp(480 * d), about 0.966. A text gain of 0.5 then gives a feedback of
        // about 0.483.
        const float base = std::min(float(std::exp(double(length) * d)), 1.0f);
        float expected = base;
        // A comb without a gain text uses the decay gain alone. One whose gain is automatic takes
        // the first pool value, since it is the only node in its tree.
        if (comb.HasGainText())
            expected *= comb.GetGainText().gainExplicit ? comb.GetGainText().gain : tree.contexts[0]->poolA[0];
        // The feedback may carry either sign, so magnitudes are compared.
        EXPECT_FLOAT_EQ(std::abs(comb.GetFeedback(0)), std::abs(expected)) << text;
        const float g = comb.GetFeedback(0);
        const bool linear = dynamic_cast<ZAlgorithmXCombA*>(&comb) || dynamic_cast<ZAlgorithmXCombB*>(&comb);
        // The two output laws differ clearly: for g = 0.483 the linear one gives 0.517 and the
        // square root about 0.876.
        const float o = linear ? 1.0f - std::abs(g) : std::sqrt(1.0f - g * g);
        EXPECT_NEAR(std::abs(comb.GetOutputGain(0)), o, 1e-6) << text;
        // Automatic gains take one in gain; "comb" without a list takes none.
        EXPECT_EQ(tree.contexts[0]->poolACount,
                  (std::string(text) == "comb(0)" || std::string(text) == "xcombb(;10)") ? 1 : 0)
            << text;
    }
    // comb(1) with no decay: g = +-1 and the output gain 0 under both laws.
    for (const char* text : {"comb(1;5)", "xcomba(1;5)"})
    {
        // The tree is parsed and configured in separate steps so that the hook can change the
        // context. A decay of 0 per sample makes the loop gain exp(0) = 1, which leaves the text's
        // gain of 1 as the whole feedback.
        Tree tree;
        tree.root = ParseAlgorithmText(text, 1);
        tree.Configure(Settings(), 1, [](ZAlgorithmBuildContext& c) { c.decayPerSample = 0.0; });
        auto& comb = As<ZAlgorithmComb>(*tree.root);
        EXPECT_FLOAT_EQ(std::abs(comb.GetFeedback(0)), 1.0f);
        EXPECT_EQ(comb.GetOutputGain(0), 0.0f);
        // At this feedback the impulse circles without loss, yet the output gain is exactly 0, so
        // the samples can be compared without a tolerance.
        const std::vector<float> y = RunNode(comb, Impulse(2000));
        for (float v : y)
            EXPECT_EQ(v, 0.0f);
    }
}

TEST(ZAlgorithmNodesTest, AllpassCoefficientCarriesNoRandomSign)
{
    Tree automatic;
    automatic.root = ParseAlgorithmText("allpass", 1);
    // The hook turns the decay off and fixes the pool value, so the coefficient is just 0.9 times
    // two thirds, or 0.6.
    automatic.Configure(Settings(), 1,
                        [](ZAlgorithmBuildContext& c)
                        {
                            c.decayPerSample = 0.0;
                            c.poolA[0] = 0.9f;
                        });
    EXPECT_FLOAT_EQ(As<ZAlgorithmAllpass>(*automatic.root).GetCoefficient(0), 0.9f * 0.6666667f);
    const double d = std::log(0.001) / (48000.0 * 2.0);
    Tree fixed = Build("allpass(-0.5;5)", Settings());
    auto& ap = As<ZAlgorithmAllpass>(*fixed.root);
    // 5 ms at 48000 Hz is 240 samples. The decay over them is about 0.983, which turns the text's
    // -0.5 into about -0.491 with its sign kept.
    EXPECT_EQ(ap.GetRingLength(0), 240);
    EXPECT_FLOAT_EQ(ap.GetCoefficient(0), -0.5f * std::min(float(std::exp(240 * d)), 1.0f));
    // An all-pass reports no delay although its ring holds 240 samples. Containers that add up
    // their children's delays depend on this.
    EXPECT_EQ(ap.GetDelay(0), 0);
    // c = 0: a pure delay of D samples.
    Tree zero;
    zero.root = ParseAlgorithmText("allpass(0.5;1)", 1);
    zero.Configure(Settings(), 1);
    auto& pure = As<ZAlgorithmAllpass>(*zero.root);
    EXPECT_EQ(pure.GetRingLength(0), 48);
}

TEST(ZAlgorithmNodesTest, GroupWeightsAndNormalisation)
{
    Tree four = Build("parallel[comb;comb;comb;comb]", Settings());
    // Four children of weight 1 are scaled by 1 / sqrt(4), which keeps the summed power of
    // unrelated signals level.
    EXPECT_FLOAT_EQ(As<ZAlgorithmParallel>(*four.root).GetGain(0), 0.5f);
    Tree taps = Build("serialtap[allpass;allpass]", Settings());
    EXPECT_FLOAT_EQ(As<ZAlgorithmParallel>(*taps.root).GetGain(0), float(1.0 / std::sqrt(2.0)));
    Tree average = Build("parallel[delay(10);delay(21)]", Settings(1000.0));
    // At 1000 Hz a millisecond is one sample. The group reports the mean of its children in whole
    // samples, so 31 / 2 gives 15.
    EXPECT_EQ(average.root->GetDelay(0), (10 + 21) / 2);
    Tree empty = Build("p", Settings());
    // With no children there is nothing to average, and the result must be 0 rather than a
    // division by zero.
    EXPECT_EQ(empty.root->GetDelay(0), 0);

    // pw(1;-1): the difference of the two delays over sqrt 2.
    Tree difference = Build("pw(1;-1)[delay(1);delay(2)]", Settings(1000.0));
    // The impulse leaves the two children at samples 1 and 2, so each weight can be read from its
    // own output sample.
    const std::vector<float> y = RunNode(*difference.root, Impulse(4));
    EXPECT_FLOAT_EQ(y[1], float(1.0 / std::sqrt(2.0)));
    EXPECT_FLOAT_EQ(y[2], -float(1.0 / std::sqrt(2.0)));
    // The squared weights sum to 0, where a plain 1 / sqrt(sum) would be infinite and its product
    // with 0 not a number. The output has to be exact silence.
    Tree silent = Build("pw(0;0)[delay(1);delay(2)]", Settings(1000.0));
    for (float v : RunNode(*silent.root, Impulse(4)))
        EXPECT_EQ(v, 0.0f);
    auto clamped = ParseAlgorithmText("pw(300)", 1);
    // Weights are limited to 100 in size when the text is parsed.
    EXPECT_EQ(As<ZAlgorithmParallel>(*clamped).GetGivenWeights(), std::vector<float>{100.0f});
    auto notAutomatic = ParseAlgorithmText("pw(c5)", 1);
    EXPECT_FALSE(As<ZAlgorithmParallel>(*notAutomatic).HasAutomaticWeights());
    // A letter followed by a digit is not the automatic mark. It is read as a number and gives a
    // weight of 0.
    EXPECT_EQ(As<ZAlgorithmParallel>(*notAutomatic).GetGivenWeights(), std::vector<float>{0.0f});

    // pw(0.5) with three children: child 0 weighs 0.5, the others are drawn.
    Tree partial = Build("pw(0.5)[comb;comb;comb]", Settings());
    auto& pw = As<ZAlgorithmParallel>(*partial.root);
    EXPECT_EQ(pw.GetWeight(0, 0), 0.5f);
    // Starts from the square of the given weight, 0.5 * 0.5; the loop adds the drawn ones.
    double sum = 0.25;
    for (int32_t i = 1; i < 3; ++i)
    {
        EXPECT_LE(std::abs(pw.GetWeight(0, i)), 1.0f);
        sum += double(pw.GetWeight(0, i) * pw.GetWeight(0, i));
    }
    EXPECT_NEAR(pw.GetGain(0), 1.0 / std::sqrt(sum), 1e-6);

    // "c" takes two in gains after the children's values; the plain group only reserves them.
    Tree automatic = Build("pw(c)[comb(0);comb(0)]", Settings());
    EXPECT_EQ(automatic.contexts[0]->poolACount, 4);
    // The two combs have used pool entries 0 and 1, so the first group weight is entry 2. Drawing
    // the weights before the children would shift these values.
    EXPECT_EQ(As<ZAlgorithmParallel>(*automatic.root).GetWeight(0, 0), automatic.contexts[0]->poolA[2]);
    EXPECT_EQ(automatic.contexts[0]->poolACursor, 4);
    Tree reserved = Build("p(c)[comb;comb]", Settings());
    // poolACount tells how many values were asked for and poolACursor how many were taken. The
    // combs have no list and ask for none, so both requests here come from the group.
    EXPECT_EQ(reserved.contexts[0]->poolACount, 2);
    EXPECT_EQ(reserved.contexts[0]->poolACursor, 0);
}

TEST(ZAlgorithmNodesTest, BypassDecidesPerConfigurationAndStillReportsDelays)
{
    Tree always = Build("bypass(1)[delay(10)]", Settings(1000.0));
    EXPECT_TRUE(As<ZAlgorithmBypass>(*always.root).IsBypassed());
    EXPECT_EQ(always.root->GetDelay(0), 10);
    const std::vector<float> y = RunNode(*always.root, Impulse(16));
    // The impulse comes out at sample 0, past the 10-sample child, while the reported delay above
    // still includes it.
    EXPECT_EQ(y[0], 1.0f);
    // The probability is limited to 0..1, and a missing one means 0.5.
    EXPECT_FLOAT_EQ(As<ZAlgorithmBypass>(*ParseAlgorithmText("bypass(2)", 1)).GetProbability(), 1.0f);
    EXPECT_FLOAT_EQ(As<ZAlgorithmBypass>(*ParseAlgorithmText("bypass(-3)", 1)).GetProbability(), 0.0f);
    EXPECT_FLOAT_EQ(As<ZAlgorithmBypass>(*ParseAlgorithmText("bypass", 1)).GetProbability(), 0.5f);
    Tree never = Build("bypass(0)[delay(10)]", Settings(1000.0));
    EXPECT_FALSE(As<ZAlgorithmBypass>(*never.root).IsBypassed());
    // Not bypassed, the impulse arrives after the child's 10 samples.
    EXPECT_EQ(RunNode(*never.root, Impulse(16))[10], 1.0f);
}

TEST(ZAlgorithmNodesTest, NestedDelaysAndLoopGain)
{
    const double d = std::log(0.001) / (48000.0 * 2.0);
    for (const char* text : {"combn(0.5;20)[delay(5)]", "stfb(0.5;20)[delay(5)]"})
    {
        Tree tree = Build(text, Settings());
        auto& chain = As<ZAlgorithmCombChain>(*tree.root);
        // The loop covers its own 20 ms and the child's 5 ms: 960 + 240 = 1200 samples. The decay
        // gain must span all of them, about 0.917 here, or the tail would last longer than set.
        EXPECT_EQ(chain.GetDelay(0), 960 + 240) << text;
        EXPECT_FLOAT_EQ(std::abs(chain.GetFeedback(0)), 0.5f * float(std::exp(1200.0 * d))) << text;
    }
    Tree withAllpass = Build("combn(0.5;20)[allpass(0.5;5)]", Settings());
    // The all-pass inside reports 0, so the sum stays at the chain's own 960.
    EXPECT_EQ(withAllpass.root->GetDelay(0), 960);
    Tree serial = Build("serial[comb(0.5;10);allpass(0.5;3)]", Settings());
    EXPECT_EQ(serial.root->GetDelay(0), 480);
    // stfb(0.6;35)[a;a;a]: gain and delay are also the weights of children 0 and 1.
    Tree weights = Build("stfb(0.6;35)[a;a;a]", Settings());
    auto& fb = As<ZAlgorithmSerialTapFB>(*weights.root);
    EXPECT_FLOAT_EQ(fb.GetWeight(0, 0), 0.6f);
    // The weight is the raw number from the text, 35, while the same field as a delay gives 35 *
    // 48 = 1680 samples of ring.
    EXPECT_FLOAT_EQ(fb.GetWeight(0, 1), 35.0f);
    EXPECT_EQ(fb.GetRingLength(0), 1680);
}

TEST(ZAlgorithmNodesTest, LevelLimits)
{
    struct Case
    {
        const char* text;
        float gain;
    };
    // The plain level is in decibels: -6 gives about 0.501, and 200 is held at 100 dB, a factor of
    // 100000. The levelc form is a linear factor limited to 1, and text that is not a number gives
    // 0.
    for (const Case c :
         {Case{"level", 1.0f}, Case{"level(0)", 1.0f}, Case{"level(-6)", float(std::pow(10.0, -0.3))},
          Case{"level(200)", 100000.0f}, Case{"levelc(-0.5)", -0.5f}, Case{"levelc(2)", 1.0f}, Case{"levelc(x)", 0.0f}})
    {
        auto node = ParseAlgorithmText(c.text, 1);
        // The tolerance scales with the gain, so a gain of 0 must be met exactly.
        EXPECT_NEAR(As<ZAlgorithmLevel>(*node).GetGain(), c.gain, std::abs(c.gain) * 1e-6) << c.text;
        const std::vector<float> y = RunNode(*node, {1.0f, -2.0f});
        EXPECT_NEAR(y[1], -2.0f * c.gain, std::abs(c.gain) * 2e-6) << c.text;
    }
    Tree in = Build("level(in);level(OUT)", Settings(), 2);
    // The two words are matched in either case and draw from different pools, one value each.
    EXPECT_EQ(in.contexts[0]->poolACount, 1);
    EXPECT_EQ(in.contexts[0]->poolBCount, 1);
    EXPECT_EQ(in.contexts[1]->poolACursor, 1);
    // The node holds one gain for both channels, and it is the value drawn from the second
    // channel's context.
    EXPECT_EQ(As<ZAlgorithmLevel>(As<ZAlgorithmSerial>(*in.root).GetChild(0)).GetGain(), in.contexts[1]->poolA[0]);
}

TEST(ZAlgorithmNodesTest, VibratoDepthRingAndRate)
{
    Tree plain = Build("vibrato", Settings(), 2);
    auto& v = As<ZAlgorithmVibrato>(*plain.root);
    // Without parameters the depth is 1 ms, 48 samples.
    EXPECT_EQ(v.GetDelay(0), 48);
    EXPECT_EQ(v.GetRingSize(0), 128);
    for (int32_t c = 0; c < 2; ++c)
    {
        // The phase step is in radians per sample; dividing by 2 pi and multiplying by the sample
        // rate gives hertz.
        const double rate = v.GetPhaseStep(c) * 48000.0 / 6.283185307179586;
        EXPECT_GE(rate, 0.1);
        EXPECT_LT(rate, 1.1);
    }
    // Each channel draws its own rate, so the two sides drift apart instead of moving together.
    EXPECT_NE(v.GetPhaseStep(0), v.GetPhaseStep(1));
    // The depth is limited to 10 ms above, hence 480 samples, and to one sample below, so a depth
    // of 0 still gives a valid delay.
    EXPECT_EQ(As<ZAlgorithmVibrato>(*Build("vibrato(20)", Settings()).root).GetDelay(0), 480);
    EXPECT_EQ(As<ZAlgorithmVibrato>(*Build("vibrato(0)", Settings()).root).GetDelay(0), 1);
    EXPECT_EQ(As<ZAlgorithmVibrato>(*Build("vibrato(0.04)", Settings()).root).GetRingSize(0), 16);
    // Phase 0 and an almost still rate: a delay of 3 + D samples.
    Tree still = Build("vibrato(1;0)", Settings());
    const std::vector<float> y = RunNode(*still.root, Impulse(100));
    // D is 48 for 1 ms, so the impulse is due at sample 51.
    EXPECT_NEAR(y[51], 1.0f, 1e-3);
    // 1000 + 24 samples equal 1024 in one block.
    std::vector<float> x(1024);
    std::mt19937 random(3);
    // Uniform values from -1 to 1 in steps of 0.001.
    for (float& s : x)
        s = float(random() % 2001) / 1000.0f - 1.0f;
    Tree whole = Build("vibrato(3;5)", Settings());
    Tree split = Build("vibrato(3;5)", Settings());
    const std::vector<float> a = RunNode(*whole.root, x);
    std::vector<float> b = x;
    split.root->ProcessChannel(0, b.data(), b.data(), 1000);
    // The second call has to pick up the oscillator phase and the ring position where the first
    // left them.
    split.root->ProcessChannel(0, b.data() + 1000, b.data() + 1000, 24);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 1e-4) << i;
}

TEST(ZAlgorithmNodesTest, ImpulseResponsesMatchDirectRecurrences)
{
    const int32_t n = 3000;
    // A comb and an all-pass in series.
    {
        Tree tree = Build("comb(0.7;1);combb(-0.4;0.3);allpass(0.6;0.5)", Settings());
        auto& serial = As<ZAlgorithmSerial>(*tree.root);
        auto& c1 = As<ZAlgorithmComb>(serial.GetChild(0));
        auto& c2 = As<ZAlgorithmComb>(serial.GetChild(1));
        auto& ap = As<ZAlgorithmAllpass>(serial.GetChild(2));
        // Lengths and gains come from the configured nodes, random signs included. The flag is
        // false for comb and true for combb, which taps ahead of its delay.
        RefComb r1{c1.GetRingLength(0), c1.GetFeedback(0), c1.GetOutputGain(0), false, {}};
        RefComb r2{c2.GetRingLength(0), c2.GetFeedback(0), c2.GetOutputGain(0), true, {}};
        RefAllpass r3{ap.GetRingLength(0), ap.GetCoefficient(0), {}};
        const std::vector<float> y = RunNode(*tree.root, Impulse(n));
        // The innermost call runs first, so the sample passes the stages in the order of the text,
        // and each reference advances exactly once per sample.
        for (int32_t t = 0; t < n; ++t)
            ASSERT_NEAR(y[size_t(t)], r3.Step(r2.Step(r1.Step(t == 0 ? 1.0f : 0.0f))), 1e-6) << t;
    }
    // Four parallel combs at half gain.
    {
        Tree tree = Build("p[c(0.5;1);c(0.6;1.3);c(0.7;1.7);c(0.8;2.3)]", Settings());
        auto& group = As<ZAlgorithmParallel>(*tree.root);
        std::vector<RefComb> refs;
        for (int32_t i = 0; i < 4; ++i)
        {
            auto& c = As<ZAlgorithmComb>(group.GetChild(i));
            refs.push_back({c.GetRingLength(0), c.GetFeedback(0), c.GetOutputGain(0), false, {}});
        }
        const std::vector<float> y = RunNode(*tree.root, Impulse(n));
        for (int32_t t = 0; t < n; ++t)
        {
            float sum = 0.0f;
            for (auto& r : refs)
                sum += r.Step(t == 0 ? 1.0f : 0.0f);
            // 0.5 is the group gain, 1 / sqrt(4).
            ASSERT_NEAR(y[size_t(t)], sum * 0.5f, 1e-6) << t;
        }
    }
    // A nested comb: w[t] = x[t] + g AP(w[t - D]), y[t] = o w[t - D].
    {
        Tree tree = Build("combn(0.6;1)[allpass(0.5;0.2)]", Settings());
        auto& chain = As<ZAlgorithmCombChain>(*tree.root);
        auto& ap = As<ZAlgorithmAllpass>(chain.GetChild(0));
        RefAllpass inner{ap.GetRingLength(0), ap.GetCoefficient(0), {}};
        const int32_t d = chain.GetRingLength(0);
        const float g = chain.GetFeedback(0), o = chain.GetOutputGain(0);
        std::vector<float> w;
        const std::vector<float> y = RunNode(*tree.root, Impulse(n));
        for (int32_t t = 0; t < n; ++t)
        {
            // The delayed value is read before the new one is appended. The inner all-pass is
            // stepped even while z is still 0, so its history stays in time with the chain.
            const float z = t >= d ? w[size_t(t - d)] : 0.0f;
            w.push_back((t == 0 ? 1.0f : 0.0f) + g * inner.Step(z));
            ASSERT_NEAR(y[size_t(t)], o * z, 1e-6) << t;
        }
    }
    // A feedback tap group: r[t] = x[t] + g C1(C0(r[t - D])), y[t] = o tapGain w0 C0(r[t - D]).
    {
        Tree tree = Build("stfb(0.5;1)[allpass(0.3;0.2);allpass(0.4;0.3)]", Settings());
        auto& fb = As<ZAlgorithmSerialTapFB>(*tree.root);
        auto& a0 = As<ZAlgorithmAllpass>(fb.GetChild(0));
        auto& a1 = As<ZAlgorithmAllpass>(fb.GetChild(1));
        RefAllpass c0{a0.GetRingLength(0), a0.GetCoefficient(0), {}};
        RefAllpass c1{a1.GetRingLength(0), a1.GetCoefficient(0), {}};
        const int32_t d = fb.GetRingLength(0);
        const float g = fb.GetFeedback(0);
        const float o = fb.GetOutputGain(0) * fb.GetTapGain(0);
        // With two children there is a single output tap, after the first. The second child's
        // output goes back into the loop and is not heard directly.
        const float w0 = fb.GetWeight(0, 0);
        std::vector<float> r;
        const std::vector<float> y = RunNode(*tree.root, Impulse(n));
        for (int32_t t = 0; t < n; ++t)
        {
            const float z = t >= d ? r[size_t(t - d)] : 0.0f;
            const float s0 = c0.Step(z);
            const float s1 = c1.Step(s0);
            // Both children must have processed this sample before the loop value is stored, since
            // their result is part of it.
            r.push_back(s1 * g + (t == 0 ? 1.0f : 0.0f));
            ASSERT_NEAR(y[size_t(t)], s0 * w0 * o, 1e-6) << t;
        }
    }
}

TEST(ZAlgorithmNodesTest, OutputDoesNotDependOnTheBlockSplit)
{
    // Combines plain, nested, tapped and feedback nodes with a vibrato and a bypass, so a kind
    // that ties its state to block ends shows up here.
    const char* text = "p[c;c;cn(0.5)[a;v];xb]stw[a;a;an[d(3)]]stfb(0.4;13)[a;a;l(-3)]b(0.1)[cni[a;a];xn]";
    const int32_t n = 9000;
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    std::mt19937 random(11);
    for (float& s : x)
        s = float(random() % 2001) / 1000.0f - 1.0f;
    Tree reference = Build(text, Settings(), 2);
    std::vector<float> left = x, right = x;
    float* whole[] = {left.data(), right.data()};
    reference.root->Process(whole, whole, n, 2);
    for (int32_t pass = 0; pass < 3; ++pass)
    {
        // A fresh tree for each pass, with the same text and settings. The comparison relies on
        // both builds drawing the same random values.
        Tree tree = Build(text, Settings(), 2);
        std::vector<float> l = x, r = x;
        int32_t done = 0;
        while (done < n)
        {
            // The passes use single samples, then blocks of 1 to 64, then of 1 to 5000. The
            // minimum cuts the last block to what remains.
            const int32_t m = std::min(n - done, pass == 0 ? 1 : int32_t(1 + random() % (pass == 1 ? 64 : 5000)));
            float* block[] = {l.data() + done, r.data() + done};
            tree.root->Process(block, block, m, 2);
            done += m;
        }
        for (int32_t t = 0; t < n; ++t)
        {
            ASSERT_NEAR(l[size_t(t)], left[size_t(t)], 1e-4) << pass << " " << t;
            ASSERT_NEAR(r[size_t(t)], right[size_t(t)], 1e-4) << pass << " " << t;
        }
    }
}

TEST(ZAlgorithmNodesTest, DecayingTailsHoldNoSubnormals)
{
    Tree tree = Build("p[c;c;c;c]a;a;cn[a];stfb[a;a];an[a]", Settings(48000.0, 0.2));
    // 20 s is a hundred times the decay time of 0.2 s, nominally 6000 dB. Floats turn subnormal
    // near -759 dB, so the tail would have to pass that range unless small values are set to zero.
    std::vector<float> y = Impulse(48000 * 20);
    tree.root->ProcessChannel(0, y.data(), y.data(), int32_t(y.size()));
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NE(std::fpclassify(y[i]), FP_SUBNORMAL) << i;
    // The tail must end in exact silence, not merely in something very small.
    EXPECT_EQ(y.back(), 0.0f);
}

TEST(ZAlgorithmNodesTest, ChannelsBeyondTheConfiguredOnesPassThrough)
{
    Tree tree = Build("p[c;c]stfb[a];cn[a];an[a];v;d", Settings());
    std::vector<float> x = {1.0f, 2.0f, 3.0f};
    // Channel 3 has no rings or gains, so the nodes must leave its samples as they are rather than
    // index past their arrays.
    EXPECT_EQ(RunNode(*tree.root, x, 3), x);
}

TEST(ZAlgorithmNodesTest, ResetSilencesUntilInputArrives)
{
    Tree tree = Build("comb(0.7;1);cn(0.5;1)[c(0.5;0.5)]", Settings());
    // 100 samples are longer than the first comb's 48-sample ring, so the impulse is circulating
    // when the reset comes.
    RunNode(*tree.root, Impulse(100));
    tree.root->Reset();
    tree.Configure(Settings(), 1);
    // Silent input must give exact zeros; a leftover in either ring would show within the 500
    // samples.
    for (float v : RunNode(*tree.root, std::vector<float>(500, 0.0f)))
        EXPECT_EQ(v, 0.0f);
}

TEST(ZAlgorithmNodesTest, ProcessingAllocatesNothingAndTakesNoLock)
{
    // The tree is built outside the probe, because parsing and configuring may allocate while
    // processing may not.
    Tree tree = Build("p[c;c;c;c]stw[a;a]cn[a;v]stfb(c)[a;a]b[an[a]]l(in);d(3);xni[a;a]", Settings(), 2);
    std::vector<float> l(4096, 0.25f), r(4096, -0.25f);
    float* block[] = {l.data(), r.data()};
    EXPECT_REALTIME_SAFE(tree.root->Process(block, block, 4096, 2));
    EXPECT_REALTIME_SAFE(tree.root->ProcessChannel(0, l.data(), l.data(), 3000));
}

// All-passes in series on rings of a few samples, in blocks of every length from 1 to 40 (in place and from a
// separate input): the runs between ring ends take every length a vector's remainder can have. The output is the
// recurrence's to the last bit, and nothing is written past a block.
TEST(ZAlgorithmNodesTest, ShortAllpassRunsOfEveryLengthGiveTheRecurrence)
{
    // The lengths run from 0.02 ms, about one sample, to 0.5 ms, 24 samples, so the longer blocks
    // wrap around the rings.
    const char* text = "a(0.7;0.02);a(0.6;0.1);a(-0.5;0.3);a(0.65;0.45);a(0.55;0.5);a(0.6;0.17)";
    for (const bool inPlace : {false, true})
    {
        SCOPED_TRACE(inPlace ? "in place" : "from a separate input");
        Tree tree = Build(text, Settings());
        auto& serial = As<ZAlgorithmSerial>(*tree.root);
        // These histories live across all the block lengths, so an error in the state left by one
        // block also shows in the next.
        std::vector<RefAllpass> refs;
        for (int32_t i = 0; i < serial.GetChildCount(); ++i)
        {
            auto& ap = As<ZAlgorithmAllpass>(serial.GetChild(i));
            ASSERT_LE(ap.GetRingLength(0), 40);
            refs.push_back({ap.GetRingLength(0), ap.GetCoefficient(0), {}});
        }
        std::mt19937 random(5);
        // Lies far outside the signal's range of -1 to 1, so a stray write cannot pass for an
        // untouched entry.
        constexpr float kUntouched = 12345.0f;
        constexpr int32_t kGuard = 16;
        std::vector<float> in(40 + kGuard), out(40 + kGuard);
        for (int32_t m = 1; m <= 40; ++m)
        {
            std::fill(in.begin(), in.end(), kUntouched);
            std::fill(out.begin(), out.end(), kUntouched);
            for (int32_t t = 0; t < m; ++t)
                in[size_t(t)] = float(random() % 2001) / 1000.0f - 1.0f;
            // Keeps the input, which processing in place overwrites.
            const std::vector<float> x = in;
            float* y = inPlace ? in.data() : out.data();
            serial.ProcessChannel(0, in.data(), y, m);
            for (int32_t t = 0; t < m; ++t)
            {
                float v = x[size_t(t)];
                for (RefAllpass& r : refs)
                {
                    // The nodes flush what falls below 1e-25 in the ring.
                    const float z = r.v.size() >= size_t(r.d) ? r.v[r.v.size() - size_t(r.d)] : 0.0f;
                    // The step is written out here instead of calling RefAllpass::Step, which does
                    // not set small values to zero and so could differ in the last bit.
                    float w = v - r.c * z;
                    w = std::fabs(w) > 1e-25f ? w : 0.0f;
                    r.v.push_back(w);
                    v = r.c * w + z;
                }
                ASSERT_EQ(y[t], v) << "block " << m << " sample " << t;
            }
            // Checks both buffers past the block, since in place the output lies in the input
            // buffer.
            for (int32_t t = m; t < m + kGuard; ++t)
            {
                ASSERT_EQ(in[size_t(t)], kUntouched) << "block " << m;
                ASSERT_EQ(out[size_t(t)], kUntouched) << "block " << m;
            }
        }
    }
}

// The output power a generator follows through a decay change: the squared weights of the root-law lines, summed
// over the tree; the linear law and nodes without decaying lines count nothing. A shorter decay raises it.
TEST(ZAlgorithmNodesTest, OutputPowerSumsTheRootLawWeights)
{
    const auto fdn4 = [](const ZAlgorithmFdn4& node)
    {
        double sum = 0.0;
        // Squared in double before summing, so the result can match the node's own sum to within a
        // few units in the last place.
        for (int32_t k = 0; k < 4; ++k)
            sum += double(node.GetOutputCoefficient(0, k)) * node.GetOutputCoefficient(0, k);
        return sum;
    };
    {
        Tree tree = Build("comb", Settings());
        const double o = As<ZAlgorithmComb>(*tree.root).GetOutputGain(0);
        EXPECT_DOUBLE_EQ(tree.root->GetOutputPower(0), o * o);
    }
    {
        Tree tree = Build("fdn4", Settings());
        EXPECT_GT(tree.root->GetOutputPower(0), 0.0);
        EXPECT_DOUBLE_EQ(tree.root->GetOutputPower(0), fdn4(As<ZAlgorithmFdn4>(*tree.root)));
    }
    ZAlgorithmSettings four = Settings();
    four.mode = 4;  // a ring of four nodes
    {
        Tree tree = Build("reverb", four);
        const auto& ring = As<ZAlgorithmReverbRing>(*tree.root);
        double sum = 0.0;
        for (int32_t i = 0; i < ring.GetNodeCount(); ++i)
            sum += fdn4(ring.GetNode(i));
        EXPECT_GT(ring.GetNodeCount(), 1);
        // The tolerance is relative because the ring may add its terms in another order.
        EXPECT_NEAR(tree.root->GetOutputPower(0), sum, 1e-12 * sum);
    }
    {
        Tree tree = Build("[comb;a;xcomba;d(10);comb]", Settings());
        auto& serial = As<ZAlgorithmSerial>(*tree.root);
        const double first = As<ZAlgorithmComb>(serial.GetChild(0)).GetOutputGain(0);
        const double last = As<ZAlgorithmComb>(serial.GetChild(4)).GetOutputGain(0);
        // Children 0 and 4 count. The all-pass, the linear-law comb and the plain delay between
        // them add nothing.
        EXPECT_DOUBLE_EQ(tree.root->GetOutputPower(0), first * first + last * last);
    }
    for (const char* text : {"xcomba", "xfdn4", "d(10)", "a"})
        EXPECT_EQ(Build(text, Settings()).root->GetOutputPower(0), 0.0) << text;
    Tree tree = Build("reverb", four);
    const double before = tree.root->GetOutputPower(0);
    // The logarithm is negative, so four times as much means a faster decay. A root-law line with
    // a loop gain of 0.966 would drop to about 0.871, and its squared weight 1 - g * g would rise
    // from 0.067 to 0.241.
    tree.Configure(four, 1, [](ZAlgorithmBuildContext& c) { c.decayPerSample *= 4.0; });
    EXPECT_GT(tree.root->GetOutputPower(0), 1.5 * before) << "a quarter of the decay time";
}
