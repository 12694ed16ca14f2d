/*
 * Runs noise through the stereo nodes widening, lrtoms and mstolr, the mul group and a ring with a
 * stereo child, and compares the samples with closed formulas or with those of a second tree.
 * Trees come from text through algotest::Build, or are put together by hand where a child has no
 * name in the language. RunChannels drives the channels together and RunSplit drives a single one.
 * Nodes with delay lines keep history between calls, so a comparison of two ways of running takes
 * a newly built tree for each way.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmStereo.h"
#include "library/modules/reverb/algorithm/ZAlgorithmReverb.h"
#include "tests/modules/reverb/algorithm/ZRingTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using algotest::Tree;
using ringtest::RingSettings;

namespace
{
// A child that ignores its input and writes silence, so that what a group still outputs is the
// part it mixes in besides its children.
class ZeroNode : public ZAlgorithmNode
{
public:
    void ProcessChannel(int32_t, const float*, float* output, int32_t n) override
    {
        std::fill(output, output + n, 0.0f);
    }
};

// Channel c is noise from seed c + 1. The channels therefore differ, and a swap or a wrong mix of
// left and right shows up in the samples.
std::vector<std::vector<float>> Stereo(size_t n, int32_t channels = 2)
{
    std::vector<std::vector<float>> x;
    for (int32_t c = 0; c < channels; ++c)
        x.push_back(ringtest::Noise(n, uint32_t(c + 1)));
    return x;
}
}

TEST(ZAlgorithmStereoTest, WideningFollowsItsWidth)
{
    struct Case
    {
        const char* text;
        float width;
    };
    // The width is 1 plus the number in the text, held within 0 to 5: 10 would give 11 and ends at
    // 5, -3 would give -2 and ends at 0. A comma works as the decimal point, and text that is no
    // number counts as 0, which leaves the width at 1.
    for (const Case c :
         {Case{"widening(0)", 1.0f}, Case{"widening(-1)", 0.0f}, Case{"widening(1)", 2.0f}, Case{"widening(10)", 5.0f},
          Case{"widening(-3)", 0.0f}, Case{"widening(0,5)", 1.5f}, Case{"widening(abc)", 1.0f}})
    {
        Tree tree = algotest::Build(c.text, RingSettings(1, 2.0, 2), 2);
        auto& node = dynamic_cast<ZAlgorithmWidening&>(*tree.root);
        EXPECT_FLOAT_EQ(node.GetWidth(), c.width) << c.text;
        EXPECT_TRUE(node.IsMultiChannel());
        // The third channel lies outside the stereo pair and has to come out bit for bit, hence
        // the exact comparison below.
        const auto x = Stereo(256, 3);
        const auto y = ringtest::RunChannels(node, x, 256, false);
        // The factor s keeps the summed squares of the two mixing weights at 1 for any width.
        // Width 1 gives s = 0.5 and weights 1 and 0, so the input passes; width 2 gives s = 0.316
        // and weights 0.949 and -0.316.
        const double w = c.width, s = 0.5 / std::sqrt(0.5 * w * w + 0.5);
        for (size_t t = 0; t < 256; ++t)
        {
            EXPECT_NEAR(y[0][t], s * (1 + w) * x[0][t] + s * (1 - w) * x[1][t], 1e-5) << c.text;
            EXPECT_NEAR(y[1][t], s * (1 + w) * x[1][t] + s * (1 - w) * x[0][t], 1e-5) << c.text;
            ASSERT_EQ(y[2][t], x[2][t]) << "channels beyond the second pass";
        }
    }
    // The edge cases written out: W = 0 gives sqrt(0.5) (L + R), W = 2 gives (3 L - R) / sqrt(10).
    Tree mono = algotest::Build("widening(-1)", RingSettings(1, 2.0, 2), 2);
    Tree wide = algotest::Build("widening(1)", RingSettings(1, 2.0, 2), 2);
    const auto x = Stereo(64);
    const auto m = ringtest::RunChannels(*mono.root, x, 64);
    const auto w = ringtest::RunChannels(*wide.root, x, 64);
    for (size_t t = 0; t < 64; ++t)
    {
        EXPECT_NEAR(m[0][t], std::sqrt(0.5) * (x[0][t] + x[1][t]), 1e-5);
        EXPECT_NEAR(w[0][t], (3 * x[0][t] - x[1][t]) / std::sqrt(10.0), 1e-5);
    }
    // One channel: copied.
    Tree one = algotest::Build("widening(1)", RingSettings(1), 1);
    EXPECT_FALSE(one.root->IsMultiChannel());
    const auto single = ringtest::Noise(100, 3);
    // Without a partner channel there is nothing to widen, whatever the width, so the comparison
    // is exact.
    EXPECT_EQ(ringtest::RunSplit(*one.root, single, {100}), single);
}

TEST(ZAlgorithmStereoTest, WideningWithoutATextDrawsEveryConfiguration)
{
    Tree tree = algotest::Build("widening", RingSettings(1, 2.0, 2), 2);
    auto& node = dynamic_cast<ZAlgorithmWidening&>(*tree.root);
    EXPECT_FALSE(node.IsWidthGiven());
    const float first = node.GetWidth();
    EXPECT_GE(first, 0.0f);
    EXPECT_LT(first, 2.0f);
    // The same settings give the same width; another seed another one.
    tree.Configure(RingSettings(1, 2.0, 2), 2);
    EXPECT_EQ(node.GetWidth(), first);
    // Two seeds may happen to draw the same width, so one differing width among the seven is
    // enough; the range is checked for all of them.
    bool changed = false;
    for (int32_t seed = 1; seed < 8; ++seed)
    {
        ZAlgorithmSettings s = RingSettings(1, 2.0, 2);
        s.seed = seed;
        tree.Configure(s, 2);
        EXPECT_GE(node.GetWidth(), 0.0f);
        EXPECT_LT(node.GetWidth(), 2.0f);
        changed = changed || node.GetWidth() != first;
    }
    EXPECT_TRUE(changed);
}

TEST(ZAlgorithmStereoTest, MidSideRoundTripsRestoreTheInput)
{
    // Both orders have to cancel: encoding takes half the sum and half the difference, decoding
    // the plain sum and difference. For example 0.6 and 0.2 become 0.4 and 0.2, and these add and
    // subtract back to 0.6 and 0.2. The third channel must survive as well.
    for (const char* text : {"[lrtoms;mstolr]", "[mstolr;lrtoms]"})
    {
        Tree tree = algotest::Build(text, RingSettings(1, 2.0, 3), 3);
        const auto x = Stereo(500, 3);
        const auto y = ringtest::RunChannels(*tree.root, x, 128);
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_LT(ringtest::MaxDifference(y[size_t(c)], x[size_t(c)]), 1e-6) << text;
    }
    Tree ms = algotest::Build("lrtoms", RingSettings(1, 2.0, 2), 2);
    const auto x = Stereo(64);
    const auto y = ringtest::RunChannels(*ms.root, x, 64, false);
    for (size_t t = 0; t < 64; ++t)
    {
        EXPECT_FLOAT_EQ(y[0][t], (x[0][t] + x[1][t]) * 0.5f);
        EXPECT_FLOAT_EQ(y[1][t], (x[0][t] - x[1][t]) * 0.5f);
    }
    Tree one = algotest::Build("mstolr", RingSettings(1), 1);
    const auto single = ringtest::Noise(100, 3);
    EXPECT_EQ(ringtest::RunSplit(*one.root, single, {100}), single);
}

TEST(ZAlgorithmStereoTest, MulBlendsItsChildrenWithOne)
{
    struct Case
    {
        const char* text;
        float depth;
    };
    // A missing number means full depth, others are held within 0 to 1, and text that is no number
    // counts as 0. This differs from widening, where such text lands on the neutral width.
    for (const Case c : {Case{"mul", 1.0f}, Case{"mul(0.25)", 0.25f}, Case{"mul(2)", 1.0f}, Case{"mul(-1)", 0.0f},
                         Case{"mul(x)", 0.0f}})
        EXPECT_FLOAT_EQ(dynamic_cast<ZAlgorithmMul&>(*ParseAlgorithmText(ZString::FromCString(c.text), 1)).GetDepth(),
                        c.depth)
            << c.text;
    const auto x = ringtest::Noise(3000, 5);
    // Depth 1, no children: the square of the input.
    Tree square = algotest::Build("mul", RingSettings(1));
    // The output is x * (1 - depth + depth * c), with c the output of the children. Without
    // children c is x itself, so depth 1 leaves x * x.
    const auto y = ringtest::RunSplit(*square.root, x, {3000});
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_FLOAT_EQ(y[t], x[t] * x[t]);
    // Depth 0: the input, although the children run.
    Tree none = algotest::Build("mul(0)[fdn4]", RingSettings(1));
    EXPECT_EQ(ringtest::RunSplit(*none.root, x, {3000}), x);
    // A silent child at depth 1 silences; at depth 0.25 it leaves 0.75 of the input.
    for (float depth : {1.0f, 0.25f})
    {
        // Put together by hand because the parser knows no name for ZeroNode. The child has to be
        // in place before Configure, which counts the tree and passes the configuration down from
        // the root.
        Tree tree;
        tree.root = std::make_unique<ZAlgorithmMul>();
        tree.root->SetParameters(ZString::FromCString(depth == 1.0f ? "1" : "0.25"));
        ringtest::AddTo<ZeroNode>(*tree.root);
        tree.Configure(RingSettings(1), 1);
        const auto z = ringtest::RunSplit(*tree.root, x, {3000}, true);
        for (size_t t = 0; t < x.size(); ++t)
            ASSERT_FLOAT_EQ(z[t], (1.0f - depth) * x[t]);
    }
    // In place and into separate buffers give the same samples, one channel and all channels at once.
    Tree a = algotest::Build("mul(0.5)[fdn4d]", RingSettings(1));
    // A second tree, since the fdn4d lines of the first would still ring from its run and change
    // the samples.
    Tree b = algotest::Build("mul(0.5)[fdn4d]", RingSettings(1));
    const auto big = ringtest::Noise(5000, 6);
    EXPECT_EQ(ringtest::RunSplit(*a.root, big, {5000}), ringtest::RunSplit(*b.root, big, {5000}, true));
    const ZAlgorithmSettings s = RingSettings(1, 2.0, 2);
    Tree c = algotest::Build("mul(0.7)[widening(1);fdn4]", s, 2);
    Tree d = algotest::Build("mul(0.7)[widening(1);fdn4]", s, 2);
    // A single child that needs all channels, here widening, makes the whole group multi-channel,
    // fdn4 included.
    EXPECT_TRUE(c.root->IsMultiChannel());
    const auto xs = Stereo(5000);
    const auto separate = ringtest::RunChannels(*c.root, xs, 5000, false);
    const auto inPlace = ringtest::RunChannels(*d.root, xs, 5000, true);
    EXPECT_EQ(separate, inPlace);
    std::vector<float> l = xs[0], r = xs[1];
    float* outs[] = {l.data(), r.data()};
    // The same pointers serve as input and output, so this probes the in-place path.
    EXPECT_REALTIME_SAFE(c.root->Process(outs, outs, 4096, 2));
    EXPECT_REALTIME_SAFE(a.root->ProcessChannel(0, l.data(), l.data(), 4096));
}

TEST(ZAlgorithmStereoTest, RingWithAStereoLineProcessorRunsAllChannelsTogether)
{
    // widening(0) changes nothing, but makes the ring collect both channels in one joint block.
    const ZAlgorithmSettings s = RingSettings(3, 2.0, 2);
    Tree plain = algotest::Build("reverb", s, 2);
    Tree joint = algotest::Build("rp[widening(0)]", s, 2);
    EXPECT_TRUE(joint.root->IsMultiChannel());
    const auto x = Stereo(20000);
    const auto expected = ringtest::RunChannels(*plain.root, x, 20000);
    // 20000 is no multiple of 333: sixty pieces cover 19980 samples and the last one has 20. The
    // result must not depend on how the calls cut the signal into joint blocks.
    for (int32_t piece : {20000, 333})
    {
        Tree tree = algotest::Build("rp[widening(0)]", s, 2);
        const auto y = ringtest::RunChannels(*tree.root, x, piece);
        // Close rather than equal, because the joint path also passes through the arithmetic of
        // widening, which may round.
        EXPECT_LT(ringtest::MaxDifference(y[0], expected[0]), 1e-6) << piece;
        EXPECT_LT(ringtest::MaxDifference(y[1], expected[1]), 1e-6) << piece;
    }
    // An update in the middle of a joint block flushes it.
    ringtest::RunChannels(*joint.root, Stereo(100), 100);
    // 100 samples do not complete a joint block, so some are still waiting. Without this check the
    // flush below could pass on an empty block.
    EXPECT_GT(dynamic_cast<ZAlgorithmReverbRing&>(*joint.root).GetFillCount(0), 0);
    ZAutoValueCounts counts;
    // Called for its side effect on the ring, the flush; the counts themselves are not looked at.
    joint.root->CountAutoValues(s, counts);
    EXPECT_EQ(dynamic_cast<ZAlgorithmReverbRing&>(*joint.root).GetFillCount(0), 0);
    std::vector<float> l = x[0], r = x[1];
    float* outs[] = {l.data(), r.data()};
    EXPECT_REALTIME_SAFE(joint.root->Process(outs, outs, 4096, 2));
}
