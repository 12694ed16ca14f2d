/*
 * Checks the circular comb and all-pass reverberators, in which each stage's delay line is fed by
 * the stage before it, against a plain double-precision model that takes line lengths, gains and
 * coefficients from the configured ring itself. Trees are parsed from text or given extra children
 * by hand, then configured, sometimes with a callback that fixes the drawn values, and only then
 * run on noise. Further cases vary block sizes, in-place use and joint channel processing, which
 * must not change the sound.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmCircular.h"
#include "tests/modules/reverb/algorithm/ZRingTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using algotest::Tree;
using ringtest::RingSettings;

namespace
{
// The cast to a reference throws std::bad_cast when the root is of another type, so a wrongly
// parsed text fails the test instead of being read as a ring. The all-pass texts go through it
// too.
ZAlgorithmCircularComb& Ring(Tree& tree) { return dynamic_cast<ZAlgorithmCircularComb&>(*tree.root); }

// The ring with pass-through children, sample by sample: stage i reads z_i from line i; the comb stage is
// s = g z + a x, the all-pass stage v = a x - g z with output g v + z; line i + 1 receives s (or v).
std::vector<float> Reference(ZAlgorithmCircularComb& ring, bool allpass, const std::vector<float>& x)
{
    const int32_t n = ring.GetStageCount();
    std::vector<std::vector<double>> history(static_cast<size_t>(n));
    std::vector<float> y(x.size());
    for (size_t t = 0; t < x.size(); ++t)
    {
        // The values sent at time t are held back until all stages have read, so no stage sees a
        // sample of the current step.
        std::vector<double> sent(static_cast<size_t>(n));
        double sum = 0.0;
        for (int32_t i = 0; i < n; ++i)
        {
            const size_t d = size_t(ring.GetLine(0, i).GetLength());
            // The histories gain one entry per time step, so index t - d is what entered the line
            // d samples ago. Until d steps have passed the line counts as silent: with d = 2, the
            // value sent at t = 0 is first read at t = 2.
            const double z = t >= d ? history[size_t(i)][t - d] : 0.0;
            const double g = ring.GetFeedbackGain(0, i), a = ring.GetInputCoefficient(0, i);
            const double b = ring.GetOutputCoefficient(0, i);
            if (allpass)
            {
                const double v = a * x[t] - g * z;
                sum += b * (g * v + z);
                sent[size_t(i)] = v;
            }
            else
            {
                const double s = g * z + a * x[t];
                sum += b * s;
                sent[size_t(i)] = s;
            }
        }
        for (int32_t i = 0; i < n; ++i)
            history[size_t((i + 1) % n)].push_back(sent[size_t(i)]);
        y[t] = float(sum);
    }
    return y;
}
}

// A stage takes two children, so with none or one there is no ring: no delay or coefficient is
// drawn, the reported delay is 0 and the input comes out unchanged.
TEST(ZAlgorithmCircularTest, FewerThanTwoChildrenPassTheInput)
{
    for (const char* text : {"cc", "xc[d(1)]", "ca[s]"})
    {
        Tree tree = algotest::Build(text, RingSettings(4));
        EXPECT_EQ(tree.contexts[0]->delayCount, 0) << text;
        EXPECT_EQ(tree.contexts[0]->poolACount, 0) << text;
        EXPECT_EQ(tree.root->GetDelay(0), 0) << text;
        const auto x = ringtest::Noise(3000, 1);
        EXPECT_EQ(ringtest::RunSplit(*tree.root, x, {3000}), x) << text;
    }
}

TEST(ZAlgorithmCircularTest, StagesMatchTheRingWrittenOutSampleBySample)
{
    struct Case
    {
        const char* text;
        bool allpass;
        int32_t stages;
    };
    // The stage count is the number of children halved and rounded down, so seven children give
    // three stages.
    for (const Case c : {Case{"cc[2s]", false, 1}, Case{"circularcomb[6s]", false, 3}, Case{"xc[4s]", false, 2},
                         Case{"ca[2s]", true, 1}, Case{"circularallpass[10s]", true, 5}, Case{"cc[7s]", false, 3}})
    {
        Tree tree = algotest::Build(c.text, RingSettings(4));
        auto& ring = Ring(tree);
        EXPECT_EQ(ring.GetStageCount(), c.stages);
        EXPECT_EQ(tree.contexts[0]->delayCount, c.stages);
        int64_t lengths = 0;
        for (int32_t i = 0; i < c.stages; ++i)
            lengths += ring.GetLine(0, i).GetLength();
        // The ring reports the mean line length in whole samples, cut off: lengths 100 and 101
        // would give 100.
        EXPECT_EQ(ring.GetDelay(0), int32_t(lengths / c.stages)) << c.text;
        const auto x = ringtest::Noise(20000, 7);
        // The tolerance leaves room for float rounding that recirculates through the lines, while
        // the model computes in double.
        EXPECT_LT(ringtest::MaxDifference(ringtest::RunSplit(ring, x, {4000}), Reference(ring, c.allpass, x)), 2e-5)
            << c.text;
    }
}

TEST(ZAlgorithmCircularTest, OutputRulesAndNormalisation)
{
    // Lines of 100 samples and a decay of ln 0.5 per 100 samples: g = 0.5.
    struct Case
    {
        const char* text;
        double rule;
    };
    for (const Case c : {Case{"cc[4s]", std::sqrt(0.75)}, Case{"xc[4s]", 0.5}, Case{"ca[4s]", 1.0}})
    {
        Tree tree;
        tree.root = ParseAlgorithmText(ZString::FromCString(c.text), 1);
        tree.Configure(RingSettings(1), 1,
                       [](ZAlgorithmBuildContext& ctx)
                       {
                           // The second pool gives input coefficients scaled to unit length:
                           // sqrt(0.09 + 0.16) = 0.5, so 0.3 and 0.4 become 0.6 and 0.8. The third
                           // gives the output coefficients.
                           ringtest::SetPools(ctx, {100, 100}, {0.3f, 0.4f}, {0.6f, -0.2f});
                           ctx.decayPerSample = std::log(0.5) / 100.0;
                       });
        auto& ring = Ring(tree);
        // Output coefficients are scaled by sqrt(stages / sum of squares), here sqrt(2 / 0.4),
        // about 2.236. For cc the rule equals sqrt(1 - g * g) at g = 0.5, so the first coefficient
        // is 0.6 * 0.866 * 2.236, about 1.162.
        const double norm = std::sqrt(2.0 / (0.36 + 0.04));
        EXPECT_FLOAT_EQ(ring.GetFeedbackGain(0, 0), 0.5f);
        EXPECT_NEAR(ring.GetOutputCoefficient(0, 0), 0.6 * c.rule * norm, 1e-6) << c.text;
        EXPECT_NEAR(ring.GetOutputCoefficient(0, 1), -0.2 * c.rule * norm, 1e-6) << c.text;
        EXPECT_NEAR(ring.GetInputCoefficient(0, 0), 0.6, 1e-6);
        EXPECT_NEAR(ring.GetInputCoefficient(0, 1), 0.8, 1e-6);
    }
}

TEST(ZAlgorithmCircularTest, LinksAndStagesRunOnlyTheirChildren)
{
    Tree tree;
    tree.root = ParseAlgorithmText("cc", 1);
    std::vector<ringtest::CountingNode*> children;
    // The raw pointers stay usable only as long as the tree that holds the children. Five children
    // make two pairs and leave one over.
    for (int32_t i = 0; i < 5; ++i)
        children.push_back(ringtest::AddTo<ringtest::CountingNode>(*tree.root));
    tree.Configure(RingSettings(1), 1);
    EXPECT_EQ(Ring(tree).GetStageCount(), 2);
    ringtest::RunSplit(*tree.root, ringtest::Noise(5000, 1), {5000});
    // Each paired child handles every sample exactly once; a chunk run twice or skipped would move
    // the count away from 5000.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(children[size_t(i)]->samples, 5000) << i;
    EXPECT_EQ(children[4]->samples, 0) << "the odd child never runs";
}

TEST(ZAlgorithmCircularTest, ShortLinesSplitsInPlaceAndAllChannelsTogetherAgree)
{
    // A line of 2 samples gives chunks of 2 samples.
    Tree shortLines;
    shortLines.root = ParseAlgorithmText("ca[4s]", 1);
    shortLines.Configure(RingSettings(1), 1,
                         [](ZAlgorithmBuildContext& ctx) {
                             ringtest::SetPools(ctx, {2, 3000}, {1, 1}, {1, 1});
                         });
    EXPECT_EQ(Ring(shortLines).GetMinDelay(0), 2);
    const auto x = ringtest::Noise(6000, 3);
    // Calls of 999 samples do not divide into chunks of 2, so a full call ends with a
    // single-sample chunk after 499 whole ones.
    EXPECT_LT(
        ringtest::MaxDifference(ringtest::RunSplit(Ring(shortLines), x, {999}), Reference(Ring(shortLines), true, x)),
        2e-5);

    const ZAlgorithmSettings s = RingSettings(1, 2.0, 2);
    for (const char* text : {"cc[6s]", "ca[6s]"})
    {
        Tree a = algotest::Build(text, s, 2);
        const auto left = ringtest::RunSplit(*a.root, x, {6000});
        // Channel 1 runs on the same tree after channel 0 has finished, so it matches the joint
        // run below only if each channel keeps its own lines.
        const auto right = ringtest::RunSplit(*a.root, ringtest::Noise(6000, 4), {6000}, false, 1);
        Tree b = algotest::Build(text, s, 2);
        // Exact equality is intended: how the samples are cut into calls, and whether input and
        // output share a buffer, must not alter even the rounding.
        EXPECT_EQ(ringtest::RunSplit(*b.root, x, {1, 2, 3, 1500}, true), left) << text;
        // A multi-channel stage makes the ring run both channels at once.
        Tree c;
        c.root = ParseAlgorithmText(ZString::FromCString(text), 1);
        // As the seventh child it has no partner, yet its presence alone switches the ring to
        // joint processing. It has to be added before Configure.
        ringtest::JointPass* joint = ringtest::AddTo<ringtest::JointPass>(*c.root);
        c.Configure(s, 2);
        EXPECT_TRUE(c.root->IsMultiChannel());
        EXPECT_GT(Ring(c).GetJointBlockLength(), 0);
        // The extra (odd) child never runs; the stages are those of the plain ring.
        const auto y = ringtest::RunChannels(*c.root, {x, ringtest::Noise(6000, 4)}, 777);
        EXPECT_EQ(joint->calls, 0);
        EXPECT_LT(ringtest::MaxDifference(y[0], left), 1e-6) << text;
        EXPECT_LT(ringtest::MaxDifference(y[1], right), 1e-6) << text;
        std::vector<float> l = x, r = x;
        float* outs[] = {l.data(), r.data()};
        EXPECT_REALTIME_SAFE(c.root->Process(outs, outs, 4096, 2));
        EXPECT_REALTIME_SAFE(a.root->Process(outs, outs, 4096, 2));
    }
}

TEST(ZAlgorithmCircularTest, ResetEmptiesTheLinesAndUnconfiguredChannelsPass)
{
    Tree tree = algotest::Build("xc[4s]", RingSettings(1));
    const auto x = ringtest::Noise(3000, 2);
    // The tree is configured for one channel, so channel index 2 has no ring and returns its
    // input.
    EXPECT_EQ(ringtest::RunSplit(*tree.root, x, {3000}, false, 2), x);
    ringtest::RunSplit(*tree.root, x, {3000});
    tree.root->Reset();
    // Reset also takes the ring out of its configured state: channel 0 now passes its input until
    // Configure is called again.
    EXPECT_EQ(ringtest::RunSplit(*tree.root, x, {3000}), x);
    tree.Configure(RingSettings(1), 1);
    // Silence in must give exact zeros, since any remainder of the earlier noise in the lines
    // would come out here.
    for (float v : ringtest::RunSplit(*tree.root, std::vector<float>(3000, 0.0f), {500}))
        ASSERT_EQ(v, 0.0f);
}
