/*
 * Tests the four-line feedback delay network in its four keyword forms, which combine two feedback
 * matrices with two output rules. Most tests feed chosen delays and pool values through
 * Configured, so that coefficients and echoes can be worked out by hand. A slow reference network
 * built from the node's own coefficients then checks the block processing. Coefficients and
 * processing are thus checked apart: the reference would follow a wrong coefficient without
 * complaint. The last tests cover writing the mixes straight into other rings and configuring the
 * same node repeatedly.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmFdn4.h"
#include "tests/modules/reverb/algorithm/ZRingTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using algotest::Tree;
using ringtest::SetPools;

namespace
{
// Row k of the node's 4 x 4 matrix, gains left out: +-1 entries.
double MatrixSign(bool neighbour, int32_t k, int32_t m)
{
    // Row 0 is -1, 1, -1, -1: plus for the next line, minus for the others. The rows are mutually
    // orthogonal with length 2, which is why the gains carry a factor of 0.5 for this matrix.
    if (neighbour)
        return m == (k + 1) % 4 ? 1.0 : -1.0;
    // Two entries in each row give length sqrt(2), matched by the factor 0.7071 in the gains. Row
    // k is the line written to, column m the line read from.
    static const double pair[4][4] = {{0, 1, 1, 0}, {-1, 0, 0, -1}, {1, 0, 0, -1}, {0, 1, -1, 0}};
    return pair[k][m];
}

ringtest::ReferenceNetwork ReferenceOf(const ZAlgorithmFdn4& node, int32_t channel = 0)
{
    // Copies coefficients only, not the contents of the lines, so the reference starts empty and
    // matches a node that has not yet processed anything.
    ringtest::ReferenceNetwork ref;
    ref.feedback.assign(4, std::vector<double>(4, 0.0));
    for (int32_t k = 0; k < 4; ++k)
    {
        ref.length.push_back(node.GetLineLength(channel, k));
        ref.input.push_back(node.GetInputCoefficient(channel, k));
        ref.output.push_back(node.GetOutputCoefficient(channel, k));
        for (int32_t m = 0; m < 4; ++m)
            ref.feedback[size_t(k)][size_t(m)] =
                MatrixSign(node.UsesNeighbourMatrix(), k, m) * double(node.GetFeedbackGain(channel, m));
    }
    return ref;
}

Tree Configured(const char* text, const std::vector<int32_t>& delays, const std::vector<float>& in,
                const std::vector<float>& out, double decay = 2.0)
{
    Tree tree;
    tree.root = ParseAlgorithmText(ZString::FromCString(text), 1);
    // The callback replaces the delay and pool values in the build context, so that the node takes
    // these fixed numbers when it is configured.
    tree.Configure(ringtest::RingSettings(1, decay), 1,
                   [&](ZAlgorithmBuildContext& c) { SetPools(c, delays, in, out); });
    return tree;
}

// The cast is to a reference, so a keyword that made another class would throw instead of giving a
// null pointer.
ZAlgorithmFdn4& Node(Tree& tree) { return dynamic_cast<ZAlgorithmFdn4&>(*tree.root); }
}

TEST(ZAlgorithmFdn4Test, KeywordsMakeTheirClassesAndTakeFourOfEachValue)
{
    struct Case
    {
        const char* text;
        bool neighbour;
        bool linear;
    };
    // The d at the end selects the neighbour matrix, the x in front the linear output rule; the
    // two are independent.
    for (const Case c : {Case{"fdn4", false, false}, Case{"fdn4d", true, false}, Case{"xfdn4", false, true},
                         Case{"xfdn4d", true, true}})
    {
        Tree tree = algotest::Build(c.text, algotest::Settings(), 2);
        auto& node = Node(tree);
        EXPECT_EQ(node.UsesNeighbourMatrix(), c.neighbour) << c.text;
        EXPECT_EQ(dynamic_cast<ZAlgorithmXFdn4*>(&node) != nullptr, c.linear) << c.text;
        // One delay and one value from each pool per line.
        EXPECT_EQ(tree.contexts[0]->delayCount, 4);
        EXPECT_EQ(tree.contexts[0]->poolACount, 4);
        EXPECT_EQ(tree.contexts[0]->poolBCount, 4);
        EXPECT_EQ(tree.contexts[1]->delayCursor, 4) << "each channel takes its own four";
        // Ignored parameter text.
        EXPECT_NO_THROW(ParseAlgorithmText(ZString::FromCString((std::string(c.text) + "(3)").c_str()), 1));
    }
}

TEST(ZAlgorithmFdn4Test, CoefficientsFollowTheOutputRuleAndNormalisation)
{
    const std::vector<int32_t> delays = {1000, 1200, 1500, 1700};
    // Natural log of the gain per sample for a fall of 60 dB in 2 s at 48000 Hz. A line of 1000
    // samples gets g = exp(-0.07196) = 0.9306.
    const double perSample = std::log(0.001) / (48000.0 * 2.0);
    struct Case
    {
        const char* text;
        float scale;
        bool linear;
    };
    for (const Case c : {Case{"fdn4", 0.70710677f, false}, Case{"fdn4d", 0.5f, false}, Case{"xfdn4", 0.70710677f, true},
                         Case{"xfdn4d", 0.5f, true}})
    {
        // Raw outputs 0.5 each: B = 1, so the coefficients are the rule alone.
        Tree tree = Configured(c.text, delays, {0.1f, -0.2f, 0.3f, 0.4f}, {0.5f, 0.5f, 0.5f, 0.5f});
        auto& node = Node(tree);
        EXPECT_EQ(node.GetMinDelay(0), 1000);
        // The node reports the mean of its lines: 5400 / 4 = 1350.
        EXPECT_EQ(node.GetDelay(0), 1350);
        double inputEnergy = 0.0;
        for (int32_t k = 0; k < 4; ++k)
        {
            const float g = std::min(float(std::exp(delays[size_t(k)] * perSample)), 1.0f);
            EXPECT_FLOAT_EQ(node.GetFeedbackGain(0, k), g * c.scale) << c.text;
            // For g = 0.9306 the linear rule gives 0.069 and the root rule 0.366. The plain g is
            // used, without the matrix scale that the feedback gain contains.
            const double expected = c.linear ? 1.0 - g : std::sqrt(1.0 - double(g) * g);
            EXPECT_NEAR(node.GetOutputCoefficient(0, k), expected, 2e-7) << c.text << " " << k;
            inputEnergy += double(node.GetInputCoefficient(0, k)) * node.GetInputCoefficient(0, k);
        }
        EXPECT_NEAR(inputEnergy, 1.0, 1e-6) << "unit input vector";
        // Normalising divides all four by the same length, so the ratio of the raw values -0.2 and
        // 0.4 survives, sign included.
        EXPECT_NEAR(node.GetInputCoefficient(0, 1) / node.GetInputCoefficient(0, 3), -0.5, 1e-6);
    }
    // Raw outputs 0.25, 0, 0, 0: B = 1/16, factor 2 / 0.25 = 8.
    Tree scaled = Configured("xfdn4", delays, {1, 0, 0, 0}, {0.25f, 0, 0, 0});
    const float g0 = std::min(float(std::exp(1000 * perSample)), 1.0f);
    // The raw size of the outputs cancels: 8 x 0.25 = 2, leaving 2 x (1 - 0.9306), about 0.139.
    EXPECT_NEAR(Node(scaled).GetOutputCoefficient(0, 0), 8.0 * 0.25 * (1.0 - g0), 1e-6);
    // Zero inputs stay zero and give silence; zero outputs too.
    Tree silent = Configured("fdn4", delays, {0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f});
    // A vector of length zero cannot be scaled to length 1, so it has to stay zero and not turn
    // into NaN.
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(Node(silent).GetInputCoefficient(0, k), 0.0f);
    for (float v : ringtest::RunSplit(Node(silent), ringtest::Noise(5000, 1), {777}))
        EXPECT_EQ(v, 0.0f);
    // g = 1: no output weight under both rules.
    for (const char* text : {"fdn4", "xfdn4"})
    {
        // With so long a decay g differs from 1 by far less than a float can hold, so it is
        // exactly 1 and both rules give exactly 0.
        Tree lossless = Configured(text, delays, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, 1e12);
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(Node(lossless).GetOutputCoefficient(0, k), 0.0f) << text;
    }
}

TEST(ZAlgorithmFdn4Test, OutputMatchesTheNetworkWrittenOutSampleBySample)
{
    for (const char* text : {"fdn4", "fdn4d", "xfdn4", "xfdn4d"})
    {
        for (const std::vector<int32_t>& delays :
             {std::vector<int32_t>{1000, 1200, 1500, 1700}, std::vector<int32_t>{2003, 3001, 5003, 8999},
              std::vector<int32_t>{3, 5, 7, 2}})
        {
            Tree tree = Configured(text, delays, {0.3f, -0.6f, 0.2f, 0.7f}, {0.9f, 0.4f, -0.5f, 0.1f});
            const auto x = ringtest::Noise(12000, 5);
            const auto expected = ringtest::ReferenceNetwork(ReferenceOf(Node(tree))).Run(x);
            const auto y = ringtest::RunSplit(Node(tree), x, {2500});
            EXPECT_LT(ringtest::MaxDifference(y, expected), 1e-5) << text << " " << delays[0];
        }
    }
}

TEST(ZAlgorithmFdn4Test, FirstEchoOfEveryLineArrivesAtItsLength)
{
    const std::vector<int32_t> delays = {1000, 1200, 1500, 1700};
    Tree tree = Configured("fdn4", delays, {0.3f, -0.6f, 0.2f, 0.7f}, {0.9f, 0.4f, -0.5f, 0.1f});
    auto& node = Node(tree);
    // 1800 samples end before any second pass, as the shortest two lengths together are already
    // 2000. What arrives at a line's length is therefore that line alone.
    const auto y = ringtest::RunSplit(node, ringtest::Impulse(1800), {512});
    // Exact zeros up to the shortest line show that the input has no direct path to the output.
    for (int32_t t = 0; t < 1000; ++t)
        ASSERT_EQ(y[size_t(t)], 0.0f) << t;
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(y[size_t(delays[size_t(k)])], node.GetInputCoefficient(0, k) * node.GetOutputCoefficient(0, k));
}

TEST(ZAlgorithmFdn4Test, SplitsAndInPlaceGiveTheSameSamples)
{
    // Three equal trees, because each run leaves its signal in the lines and would change the
    // next.
    Tree a = algotest::Build("fdn4d", algotest::Settings());
    Tree b = algotest::Build("fdn4d", algotest::Settings());
    Tree c = algotest::Build("fdn4d", algotest::Settings());
    const auto x = ringtest::Noise(20000, 9);
    const auto whole = ringtest::RunSplit(Node(a), x, {20000});
    EXPECT_EQ(whole, ringtest::RunSplit(Node(b), x, {1, 7, 1023, 4096, 33}));
    EXPECT_EQ(whole, ringtest::RunSplit(Node(c), x, {20000}, true));
}

TEST(ZAlgorithmFdn4Test, ResetClearsTheTailAndAChangedSizeKeepsIt)
{
    ZAlgorithmSettings s = algotest::Settings();
    Tree tree = algotest::Build("fdn4", s);
    ringtest::RunSplit(Node(tree), ringtest::Noise(10000, 2), {1000});
    s.size = 0.7;
    // Configured again without a Reset, so the lines must keep what they hold; the input below is
    // silent and the energy can come from them alone.
    tree.Configure(s, 1);
    const auto kept = ringtest::RunSplit(Node(tree), std::vector<float>(4000, 0.0f), {1000});
    EXPECT_GT(ringtest::Energy(kept.data(), kept.size()), 1e-3);
    tree.root->Reset();
    // Reset also drops the configuration, and a node without one passes its input through. Without
    // this call the zeros below would prove nothing about the lines.
    tree.Configure(s, 1);
    for (float v : ringtest::RunSplit(Node(tree), std::vector<float>(4000, 0.0f), {1000}))
        ASSERT_EQ(v, 0.0f);
}

TEST(ZAlgorithmFdn4Test, LosslessNetworkKeepsItsEnergy)
{
    for (const char* text : {"fdn4", "fdn4d"})
    {
        Tree tree =
            Configured(text, {1009, 1201, 1511, 1709}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}, 1e12);
        auto& node = Node(tree);
        ringtest::RunSplit(node, ringtest::Noise(1000, 3), {1000});
        // Sums the squares of everything stored in the four lines. The order does not matter, so
        // the rings need no unwrapping.
        auto lineEnergy = [&]
        {
            double e = 0.0;
            for (int32_t k = 0; k < 4; ++k)
                e += ringtest::Energy(node.GetLine(0, k).GetSamples(), size_t(node.GetLineLength(0, k)));
            return e;
        };
        const double start = lineEnergy();
        // More than a hundred passes through the longest line. With orthogonal feedback and g = 1
        // each step writes back the energy it reads, so even a small error in the scale would add
        // up to a visible drift.
        ringtest::RunSplit(node, std::vector<float>(200000, 0.0f), {999});
        EXPECT_NEAR(lineEnergy() / start, 1.0, 1e-3) << text;
    }
}

TEST(ZAlgorithmFdn4Test, UnconfiguredChannelsPassAndProcessingIsRealtimeSafe)
{
    Tree tree = algotest::Build("xfdn4", algotest::Settings());
    auto x = ringtest::Noise(3000, 4);
    // The tree is configured for one channel, so channel 1 passes its input through.
    EXPECT_EQ(ringtest::RunSplit(Node(tree), x, {3000}, false, 1), x);
    tree.root->Reset();
    EXPECT_EQ(ringtest::RunSplit(Node(tree), x, {3000}), x);
    tree.Configure(algotest::Settings(), 1);
    std::vector<float> y(x.size());
    EXPECT_REALTIME_SAFE(tree.root->ProcessChannel(0, x.data(), y.data(), int32_t(x.size())));
    // The second call works in place, which may take another path than separate buffers.
    EXPECT_REALTIME_SAFE(tree.root->ProcessChannel(0, y.data(), y.data(), int32_t(y.size())));
}

TEST(ZAlgorithmFdn4Test, MixesWrittenIntoTargetsEqualTheBlocksWrittenAfter)
{
    // Line k's mix goes to a target that wraps (0), one that spills past its end (1, the caller copying the part
    // past the end back after each run), the block (2) or a target that wraps (3); targets start at every phase.
    const std::vector<int32_t> delays = {23, 29, 31, 37};
    // All targets are longer than the longest run of 23, so a run passes a target's end at most
    // once.
    const int32_t targetLengths[4] = {41, 24, 53, 29};
    const uint8_t spill[4] = {0, 1, 0, 0};
    for (int32_t phase = 0; phase < 24; phase += 5)
    {
        Tree a = Configured("fdn4", delays, {0.3f, -0.6f, 0.2f, 0.7f}, {0.9f, 0.4f, -0.5f, 0.1f});
        Tree b = Configured("fdn4", delays, {0.3f, -0.6f, 0.2f, 0.7f}, {0.9f, 0.4f, -0.5f, 0.1f});
        ZDelayRing ta[4], tb[4];
        for (int32_t k = 0; k < 4; ++k)
            for (ZDelayRing* t : {&ta[k], &tb[k]})
            {
                // 23 samples more than the length, so that a run starting at the last position can
                // spill past the end without leaving the memory.
                t->Reserve(targetLengths[k] + 23);
                t->SetLength(targetLengths[k]);
                t->SetPositions(phase % targetLengths[k]);
            }
        ZDelayRing* targets[4] = {&ta[0], &ta[1], nullptr, &ta[3]};
        const auto x = ringtest::Noise(4000, 3);
        // Started at 0.25 and not 0, so that adding to the output differs from overwriting it;
        // even rounds overwrite and odd rounds add.
        std::vector<float> outA(x.size(), 0.25f), outB(x.size(), 0.25f);
        uint32_t seed = 7u + uint32_t(phase);
        // A fixed sequence of lengths from 1 to most, so that a failure repeats. It uses the bits
        // from 8 up because the low bits of such a generator have short periods.
        const auto next = [&seed](int32_t most)
        {
            seed = seed * 1664525u + 1013904223u;
            return 1 + int32_t((seed >> 8) % uint32_t(most));
        };
        // The condition leaves room for the longest run; at itself moves on in the inner loop. No
        // run exceeds 23, the shortest line, so the lines can be written after the whole run is
        // read.
        for (int32_t at = 0, round = 0; at + 23 <= int32_t(x.size()); ++round)
        {
            const int32_t run = next(23);
            // Noted before the run, since the write position will have moved on or wrapped by the
            // time the spilled part is copied back.
            const int32_t p1 = ta[1].GetWritePosition();
            std::vector<float> blocksA(4 * 23, 0.0f), blocksB(4 * 23, 0.0f);
            // The run is read in pieces of 1 to 9 samples. ReadLines gets the count already
            // written, so that a later piece knows its place within the run.
            for (int32_t written = 0; written < run;)
            {
                const int32_t h = std::min(next(9), run - written);
                float* ba = blocksA.data() + written;
                float* bb = blocksB.data() + written;
                const bool add = round % 2 == 1;
                Node(a).ReadLines(0, x.data() + at, outA.data() + at, ba, ba + 23, ba + 46, ba + 69, h, add, targets,
                                  spill, written);
                Node(b).ReadLines(0, x.data() + at, outB.data() + at, bb, bb + 23, bb + 46, bb + 69, h, add);
                for (int32_t k : {0, 1, 3})
                    tb[k].Write(bb + 23 * k, h);
                written += h;
                at += h;
            }
            float* s1 = ta[1].GetSamples();
            // From position 20 a run of 10 fills 20 to 29 of a target 24 long; samples 24 to 29
            // then belong at 0 to 5.
            if (p1 + run > targetLengths[1])
                std::copy(s1 + targetLengths[1], s1 + p1 + run, s1);
            ASSERT_EQ(std::vector<float>(blocksA.begin() + 46, blocksA.begin() + 46 + run),
                      std::vector<float>(blocksB.begin() + 46, blocksB.begin() + 46 + run))
                << phase << " " << round;
            for (int32_t k : {0, 1, 3})
            {
                ASSERT_EQ(ta[k].GetWritePosition(), tb[k].GetWritePosition()) << phase << " " << round << " " << k;
                ASSERT_EQ(std::vector<float>(ta[k].GetSamples(), ta[k].GetSamples() + targetLengths[k]),
                          std::vector<float>(tb[k].GetSamples(), tb[k].GetSamples() + targetLengths[k]))
                    << phase << " " << round << " " << k;
            }
            // Both networks take the reference's mixes, so that their lines stay alike and carry signal.
            for (Tree* t : {&a, &b})
                Node(*t).WriteLines(0, blocksB.data(), blocksB.data() + 23, blocksB.data() + 46, blocksB.data() + 69,
                                    run);
            for (int32_t k = 0; k < 4; ++k)
                ASSERT_EQ(Node(a).GetLine(0, k).GetReadPosition(), Node(b).GetLine(0, k).GetReadPosition());
        }
        EXPECT_EQ(outA, outB) << phase;
        // Guards against an empty success: two outputs that were both left at 0.25 would be equal
        // too.
        EXPECT_GT(ringtest::MaxDifference(outA, std::vector<float>(x.size(), 0.25f)), 0.01) << phase;
        std::vector<float> blocks(4 * 23);
        EXPECT_REALTIME_SAFE(Node(a).ReadLines(0, x.data(), outA.data(), blocks.data(), blocks.data() + 23,
                                               blocks.data() + 46, blocks.data() + 69, 23, true, targets, spill, 0));
    }
}

// A node configured again and again (a Size move reconfigures every node) has the coefficients of a node
// configured once from the same values, whichever of delays, decay and pools changed in between.
TEST(ZAlgorithmFdn4Test, ReconfiguredCoefficientsEqualAFreshNodes)
{
    struct Step
    {
        std::vector<int32_t> delays;
        std::vector<float> in, out;
        double decay;
    };
    // Step 1 repeats step 0, step 2 changes the decay alone, step 3 two delays, step 4 two output
    // values, step 5 an input value and the decay. Steps 4 and 5 also hold -0.0 and 0.0, which
    // compare equal although their bits differ.
    const Step steps[] = {{{1000, 1200, 1500, 1700}, {0.3f, -0.6f, 0.2f, 0.7f}, {0.9f, 0.4f, -0.5f, 0.1f}, 2.0},
                          {{1000, 1200, 1500, 1700}, {0.3f, -0.6f, 0.2f, 0.7f}, {0.9f, 0.4f, -0.5f, 0.1f}, 2.0},
                          {{1000, 1200, 1500, 1700}, {0.3f, -0.6f, 0.2f, 0.7f}, {0.9f, 0.4f, -0.5f, 0.1f}, 3.5},
                          {{1000, 1201, 1500, 1699}, {0.3f, -0.6f, 0.2f, 0.7f}, {0.9f, 0.4f, -0.5f, 0.1f}, 3.5},
                          {{1000, 1201, 1500, 1699}, {0.3f, -0.6f, 0.2f, 0.7f}, {0.9f, -0.0f, -0.5f, 0.2f}, 3.5},
                          {{1000, 1201, 1500, 1699}, {0.1f, -0.6f, 0.2f, 0.7f}, {0.9f, 0.0f, -0.5f, 0.2f}, 1e12}};
    for (const char* text : {"fdn4", "xfdn4d"})
    {
        // Lives across all steps, so whatever it keeps from one configuration meets the values of
        // the next.
        Tree kept;
        kept.root = ParseAlgorithmText(ZString::FromCString(text), 1);
        for (size_t i = 0; i < std::size(steps); ++i)
        {
            const Step& step = steps[i];
            SCOPED_TRACE(testing::Message() << text << " step " << i);
            kept.Configure(ringtest::RingSettings(1, step.decay), 1,
                           [&](ZAlgorithmBuildContext& c) { SetPools(c, step.delays, step.in, step.out); });
            Tree fresh = Configured(text, step.delays, step.in, step.out, step.decay);
            for (int32_t k = 0; k < 4; ++k)
            {
                // Exact equality: a coefficient carried over must be the very number a new
                // calculation gives.
                EXPECT_EQ(Node(kept).GetFeedbackGain(0, k), Node(fresh).GetFeedbackGain(0, k)) << k;
                EXPECT_EQ(Node(kept).GetOutputCoefficient(0, k), Node(fresh).GetOutputCoefficient(0, k)) << k;
                EXPECT_EQ(Node(kept).GetInputCoefficient(0, k), Node(fresh).GetInputCoefficient(0, k)) << k;
            }
        }
    }
}
