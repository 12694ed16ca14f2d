/*
 * Tests the feedback delay network with any number of lines: its text, the random orthogonal
 * matrix, the coefficients, the sound and the handling of children. The matrix tests repeat the
 * generator's draws with Draw, which lets them pick seeds that reach a certain branch and check
 * how many draws were used. The sound tests compare with a reference network, watch the energy of
 * a lossless network, and compare runs of one channel at a time with a joint run. Trees that are
 * compared sample by sample are built from the same settings and so get the same random values.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmFdn.h"
#include "library/core/ZRandomState.h"
#include "library/dsp/algorithm/ZPrimeTable.h"
#include "tests/modules/reverb/algorithm/ZRingTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using algotest::Tree;
using ringtest::CountingNode;
using ringtest::JointPass;
using ringtest::RingSettings;

namespace
{
// Also takes the xfdn texts, whose class derives from this one; any other node throws.
ZAlgorithmFdn& Fdn(Tree& tree) { return dynamic_cast<ZAlgorithmFdn&>(*tree.root); }

// Largest entry of |M M^T - I| in double precision.
double OrthogonalityError(const std::vector<float>& m, int32_t n)
{
    // Multiplies rows i and j of the row-major matrix: 1 is expected for a row with itself, 0 for
    // two different rows. The work grows with the cube of n, nearly 17 million products for n =
    // 256.
    double worst = 0.0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
        {
            double dot = 0.0;
            for (int32_t k = 0; k < n; ++k)
                dot += double(m[size_t(i * n + k)]) * double(m[size_t(j * n + k)]);
            worst = std::max(worst, std::abs(dot - (i == j ? 1.0 : 0.0)));
        }
    return worst;
}

// Steps first, then takes 32 bits from bit 16 up. The state is advanced in place, so the order of
// the calls has to follow the order of the draws in the code under test.
uint32_t Draw(uint64_t& state)
{
    state = ZRandomState::Step(state);
    return uint32_t(state >> 16);
}

}

TEST(ZAlgorithmFdnTest, ParameterTextGivesTheLineCount)
{
    struct Case
    {
        const char* text;
        int32_t lines;
    };
    // The count is held within 1 to 256. Reading stops at the first character that does not belong
    // to a whole number, so 8.5 and 8abc give 8 and x5 gives the minimum; a number too large for
    // an integer goes to 256 and does not wrap.
    for (const Case c :
         {Case{"fdn(16)", 16}, Case{"fdn(300)", 256}, Case{"fdn(0)", 1}, Case{"fdn(1)", 1}, Case{"fdn(-4)", 1},
          Case{"fdn(x5)", 1}, Case{"fdn(8.5)", 8}, Case{"xfdn(8abc)", 8}, Case{"fdn(99999999999999)", 256}})
    {
        auto node = ParseAlgorithmText(ZString::FromCString(c.text), 1);
        auto& fdn = dynamic_cast<ZAlgorithmFdn&>(*node);
        EXPECT_EQ(fdn.GetLineCount(), c.lines) << c.text;
        // Even an unusable text such as x5 counts as given, so the Complexity does not replace it.
        EXPECT_TRUE(fdn.IsLineCountGiven()) << c.text;
    }
    // Without a text (or with empty parentheses) the Complexity decides.
    for (const char* text : {"fdn", "fdn()"})
    {
        Tree tree = algotest::Build(text, RingSettings(6));
        EXPECT_EQ(Fdn(tree).GetLineCount(), 6);
        EXPECT_EQ(tree.contexts[0]->delayCount, 6);
        EXPECT_EQ(tree.contexts[0]->poolACount, 6);
        EXPECT_EQ(tree.contexts[0]->poolBCount, 6);
    }
    Tree low = algotest::Build("fdn", RingSettings(0));
    EXPECT_EQ(Fdn(low).GetLineCount(), 1) << "Complexity below 1 counts as 1";
}

TEST(ZAlgorithmFdnTest, AccessorsOutsideTheChannelsAndLinesGiveNeutralValues)
{
    Tree tree = algotest::Build("fdn(4)", RingSettings(4), 2);
    const ZAlgorithmFdn& fdn = Fdn(tree);
    // The last valid channel and line hold real values, so the zeros below come from the range
    // check and not from an empty node.
    EXPECT_GT(fdn.GetLine(1, 3).GetLength(), 0);
    EXPECT_NE(fdn.GetInputCoefficient(1, 3), 0.0f);
    struct Case
    {
        int32_t channel, line;
    };
    // One step outside at either end of both ranges, and a line far outside. The line accessor
    // still has to return an object, one of length 0.
    for (const Case c : {Case{-1, 0}, Case{2, 0}, Case{0, -1}, Case{0, 4}, Case{1, 99}})
    {
        EXPECT_EQ(fdn.GetLine(c.channel, c.line).GetLength(), 0) << c.channel << "/" << c.line;
        EXPECT_EQ(fdn.GetInputCoefficient(c.channel, c.line), 0.0f) << c.channel << "/" << c.line;
        EXPECT_EQ(fdn.GetOutputCoefficient(c.channel, c.line), 0.0f) << c.channel << "/" << c.line;
        EXPECT_EQ(fdn.GetFeedbackGain(c.channel, c.line), 0.0f) << c.channel << "/" << c.line;
    }
}

TEST(ZAlgorithmFdnTest, EveryMatrixIsOrthogonal)
{
    // One work area for every size and seed: what an earlier matrix left there never leaks into the next.
    std::vector<double> work;
    // Powers of two, their neighbours, odd sizes and primes. Above 64 only four seeds are used,
    // because the check grows with the cube of n.
    for (int32_t n : {1, 2, 3, 4, 5, 7, 8, 12, 16, 31, 32, 33, 64, 100, 256})
        for (uint64_t seed = 0; seed < (n > 64 ? 4u : 24u); ++seed)
        {
            ZAlgorithmBuildContext context;
            context.nodeSeed = seed * 7919u + 3u;
            std::vector<float> m;
            ZAlgorithmFdn::MakeFeedbackMatrix(m, n, context, work);
            ASSERT_EQ(m.size(), size_t(n) * size_t(n));
            EXPECT_LT(OrthogonalityError(m, n), 1e-6) << n << " " << seed;
        }
    // N = 1: +1 from the rotation branch (odd draw), -1 from the reflection.
    bool seen[2] = {false, false};
    for (uint64_t seed = 0; seed < 64 && !(seen[0] && seen[1]); ++seed)
    {
        ZAlgorithmBuildContext context;
        context.nodeSeed = seed;
        // Follows the draws alongside: the lowest bit of the first draw chooses rotation (odd) or
        // reflection (even).
        uint64_t state = seed;
        const bool rotation = (Draw(state) & 1u) != 0;
        double m = 0.0;
        ZAlgorithmFdn::MakeRandomOrthogonalMatrix(&m, 1, context);
        EXPECT_NEAR(m, rotation ? 1.0 : -1.0, 1e-12);
        // Draw counts: 1 for a one-line rotation, 1 + N for a reflection.
        EXPECT_EQ(context.nodeSeed, rotation ? state : ZRandomState::Step(state));
        seen[rotation] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

TEST(ZAlgorithmFdnTest, WalkStepThatIsAMultipleOfThePrimeStillGivesAPermutation)
{
    // Find seeds whose rotation branch draws the step prime P itself (index of P in the table) for the rows.
    for (int32_t n : {2, 3, 5, 7})
    {
        int32_t pIndex = 0;
        // Finds the first prime not below n; for the sizes listed that is n itself. A step that is
        // a multiple of it leaves the walk where it stands, so the rows would not all be reached
        // without special care.
        while (ZPrimeTable::At(pIndex) < n)
            ++pIndex;
        bool found = false;
        // Half the seeds take the rotation and one in 10000 of those draws the wanted index, about
        // one seed in 20000. Two million seeds make a miss very unlikely.
        for (uint64_t seed = 0; seed < 2000000 && !found; ++seed)
        {
            uint64_t state = seed;
            // The draws have to be made in this order: branch, row start, row step. Leaving one
            // out would test the wrong number against the index.
            if ((Draw(state) & 1u) == 0)
                continue;
            Draw(state);  // row start
            if (Draw(state) % 10000u != uint32_t(pIndex))
                continue;
            found = true;
            ZAlgorithmBuildContext context;
            context.nodeSeed = seed;
            std::vector<double> m(size_t(n * n));
            ZAlgorithmFdn::MakeRandomOrthogonalMatrix(m.data(), n, context);
            EXPECT_LT(OrthogonalityError(std::vector<float>(m.begin(), m.end()), n), 1e-6) << n;
            // The same number of draws as any rotation factor.
            uint64_t expected = seed;
            // n / 2 rounds down, so 2 and 3 lines both use 6 draws, 5 lines use 7 and 7 lines use
            // 8. Later nodes draw from the same seed, so the special step must not change the
            // count.
            for (int32_t k = 0; k < 5 + n / 2; ++k)
                expected = ZRandomState::Step(expected);
            EXPECT_EQ(context.nodeSeed, expected);
        }
        EXPECT_TRUE(found) << n;
    }
}

TEST(ZAlgorithmFdnTest, CoefficientsFollowTheRulesAndNormalisation)
{
    const double perSample = std::log(0.001) / (48000.0 * 2.0);
    for (const char* text : {"fdn(5)", "xfdn(5)"})
    {
        const bool linear = text[0] == 'x';
        Tree tree;
        tree.root = ParseAlgorithmText(ZString::FromCString(text), 1);
        // A negative value and a zero are included; the squares add up to 1.875, so the common
        // factor is sqrt(5 / 1.875) = 1.633.
        const std::vector<float> b = {0.5f, -0.25f, 0.0f, 1.0f, 0.75f};
        tree.Configure(RingSettings(1), 1,
                       [&](ZAlgorithmBuildContext& c) {
                           // Two equal delays are allowed, and the line of 90000 has a gain of
                           // only about 0.0015, close to the other end of the range from the short
                           // ones.
                           ringtest::SetPools(c, {100, 101, 101, 557, 90000}, {1, 2, 0, 0, 2}, b);
                       });
        auto& fdn = Fdn(tree);
        // Whole-number division: 90859 / 5 gives 18171.
        EXPECT_EQ(fdn.GetDelay(0), (100 + 101 + 101 + 557 + 90000) / 5);
        EXPECT_EQ(fdn.GetMinDelay(0), 100);
        double sb = 0.0;
        for (float v : b)
            sb += double(v) * v;
        for (int32_t i = 0; i < 5; ++i)
        {
            // The length is read from the line itself, so the gain is checked against the delay
            // really in use.
            const int32_t d = fdn.GetLine(0, i).GetLength();
            const float g = std::min(float(std::exp(d * perSample)), 1.0f);
            EXPECT_FLOAT_EQ(fdn.GetFeedbackGain(0, i), g);
            const double rule = linear ? 1.0 - g : std::sqrt(1.0 - double(g) * g);
            EXPECT_NEAR(fdn.GetOutputCoefficient(0, i), b[size_t(i)] * rule * std::sqrt(5.0 / sb), 1e-6) << i;
        }
        // The raw inputs 1, 2, 0, 0, 2 have length 3.
        EXPECT_FLOAT_EQ(fdn.GetInputCoefficient(0, 1), 2.0f / 3.0f);
    }
    // Output values all 0: output weights 0, no division by zero.
    Tree zero;
    zero.root = ParseAlgorithmText("fdn(3)", 1);
    zero.Configure(RingSettings(1), 1,
                   [](ZAlgorithmBuildContext& c) {
                       ringtest::SetPools(c, {100, 200, 300}, {1, 1, 1}, {0, 0, 0});
                   });
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Fdn(zero).GetOutputCoefficient(0, i), 0.0f);
}

TEST(ZAlgorithmFdnTest, OutputMatchesTheNetworkWrittenOutSampleBySample)
{
    for (const char* text : {"fdn(5)", "xfdn(8)", "fdn(1)"})
    {
        Tree tree = algotest::Build(text, RingSettings(4));
        auto& fdn = Fdn(tree);
        const int32_t n = fdn.GetLineCount();
        ringtest::ReferenceNetwork ref;
        ref.feedback.assign(size_t(n), std::vector<double>(size_t(n), 0.0));
        for (int32_t k = 0; k < n; ++k)
        {
            ref.length.push_back(fdn.GetLine(0, k).GetLength());
            ref.input.push_back(fdn.GetInputCoefficient(0, k));
            ref.output.push_back(fdn.GetOutputCoefficient(0, k));
            for (int32_t j = 0; j < n; ++j)
                ref.feedback[size_t(k)][size_t(j)] =
                    double(fdn.GetFeedbackMatrix()[size_t(k * n + j)]) * fdn.GetFeedbackGain(0, j);
        }
        const auto x = ringtest::Noise(20000, 12);
        // The reference comes from the coefficients alone and starts with empty lines, so the node
        // must not have processed anything before.
        EXPECT_LT(ringtest::MaxDifference(ringtest::RunSplit(fdn, x, {4096}), ref.Run(x)), 2e-5) << text;
    }
}

TEST(ZAlgorithmFdnTest, LosslessNetworkKeepsItsEnergy)
{
    for (const char* text : {"fdn(8)", "fdn(13)", "xfdn(16)"})
    {
        Tree tree = algotest::Build(text, RingSettings(1, 1e12));
        auto& fdn = Fdn(tree);
        for (int32_t i = 0; i < fdn.GetLineCount(); ++i)
            ASSERT_EQ(fdn.GetFeedbackGain(0, i), 1.0f);
        ringtest::RunSplit(fdn, ringtest::Noise(2000, 3), {2000});
        auto lineEnergy = [&]
        {
            double e = 0.0;
            // Counts the stored samples over each line's length; their order in the ring does not
            // matter to a sum of squares.
            for (int32_t i = 0; i < fdn.GetLineCount(); ++i)
                e += ringtest::Energy(fdn.GetLine(0, i).GetSamples(), size_t(fdn.GetLine(0, i).GetLength()));
            return e;
        };
        const double start = lineEnergy();
        ringtest::RunSplit(fdn, std::vector<float>(200000, 0.0f), {1000});
        EXPECT_NEAR(lineEnergy() / start, 1.0, 1e-3) << text;
    }
}

TEST(ZAlgorithmFdnTest, ChildrenFilterTheirLinesOnly)
{
    Tree tree;
    tree.root = ParseAlgorithmText("fdn(2)", 1);
    std::vector<CountingNode*> children;
    for (int32_t i = 0; i < 3; ++i)
    {
        auto child = std::make_unique<CountingNode>();
        children.push_back(child.get());
        // AddChild takes a reference to a pointer of the base type, so the child is moved into one
        // first. The raw pointer noted above stays valid for as long as the tree owns the child.
        std::unique_ptr<ZAlgorithmNode> node = std::move(child);
        ASSERT_TRUE(tree.root->AddChild(node));
    }
    tree.Configure(RingSettings(4), 1);
    ringtest::RunSplit(*tree.root, ringtest::Noise(5000, 1), {5000});
    // Child i filters line i, and each sample passes it exactly once. The third child has no line
    // and stays idle.
    EXPECT_EQ(children[0]->samples, 5000);
    EXPECT_EQ(children[1]->samples, 5000);
    EXPECT_EQ(children[2]->samples, 0);
}

TEST(ZAlgorithmFdnTest, SplitsInPlaceAndAllChannelsTogetherGiveTheSameSamples)
{
    const ZAlgorithmSettings s = RingSettings(12, 2.0, 2);
    const std::vector<std::vector<float>> x = {ringtest::Noise(30000, 1), ringtest::Noise(30000, 2)};
    Tree a = algotest::Build("fdn", s, 2);
    const auto left = ringtest::RunSplit(*a.root, x[0], {30000});
    // Run after the left channel on the same tree; the channels keep separate lines, so the order
    // does not matter.
    const auto right = ringtest::RunSplit(*a.root, x[1], {30000}, false, 1);
    Tree b = algotest::Build("fdn", s, 2);
    EXPECT_EQ(ringtest::RunSplit(*b.root, x[0], {1, 5, 1023, 999}, true), left);
    // A multi-channel child makes the network run both channels at once.
    Tree c;
    c.root = ParseAlgorithmText("fdn", 1);
    auto pass = std::make_unique<JointPass>();
    JointPass* probe = pass.get();
    std::unique_ptr<ZAlgorithmNode> node = std::move(pass);
    ASSERT_TRUE(c.root->AddChild(node));
    // The child has to be added before this, since it decides whether the network prepares for
    // joint blocks.
    c.Configure(s, 2);
    EXPECT_TRUE(c.root->IsMultiChannel());
    EXPECT_GT(Fdn(c).GetJointBlockLength(), 0);
    const auto y = ringtest::RunChannels(*c.root, x, 3000);
    EXPECT_GT(probe->calls, 0);
    // A small tolerance here, where the split and in-place run above must match exactly.
    EXPECT_LT(ringtest::MaxDifference(y[0], left), 1e-6);
    EXPECT_LT(ringtest::MaxDifference(y[1], right), 1e-6);
    std::vector<float> l = x[0], r = x[1];
    float* outs[] = {l.data(), r.data()};
    EXPECT_REALTIME_SAFE(c.root->Process(outs, outs, 4096, 2));
    // Without a multi-channel child, the same call goes through tree a, so both ways of handling
    // two channels are probed.
    EXPECT_REALTIME_SAFE(a.root->Process(outs, outs, 4096, 2));
}

TEST(ZAlgorithmFdnTest, UnconfiguredChannelsPassThrough)
{
    Tree tree = algotest::Build("fdn(4)", RingSettings(4));
    const auto x = ringtest::Noise(3000, 4);
    // Channel 3 was not configured. After the Reset below the same holds for channel 0.
    EXPECT_EQ(ringtest::RunSplit(*tree.root, x, {3000}, false, 3), x);
    tree.root->Reset();
    EXPECT_EQ(ringtest::RunSplit(*tree.root, x, {3000}), x);
}
