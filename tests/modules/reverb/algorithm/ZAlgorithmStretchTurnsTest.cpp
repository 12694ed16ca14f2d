#include "library/modules/reverb/algorithm/ZAlgorithmCircular.h"
#include "library/modules/reverb/algorithm/ZAlgorithmFdn.h"
#include "library/modules/reverb/algorithm/ZAlgorithmFdn4.h"
#include "tests/modules/reverb/algorithm/ZRingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

using algotest::Tree;

namespace
{
// What the test reads of a node with lines, whichever kind it is.
struct LineView
{
    int32_t lines = 0;
    std::function<int32_t(int32_t)> length;
    std::function<float(int32_t)> gain, in, out;
};

template <class Node>
LineView ViewOf(const Node& node, int32_t lines)
{
    return {lines, [&node](int32_t k) { return node.GetLine(0, k).GetLength(); },
            [&node](int32_t k) { return node.GetFeedbackGain(0, k); },
            [&node](int32_t k) { return node.GetInputCoefficient(0, k); },
            [&node](int32_t k) { return node.GetOutputCoefficient(0, k); }};
}

LineView View(const Tree& tree)
{
    if (const auto* n = dynamic_cast<const ZAlgorithmFdn4*>(tree.root.get()))
        return ViewOf(*n, 4);
    if (const auto* n = dynamic_cast<const ZAlgorithmFdn*>(tree.root.get()))
        return ViewOf(*n, n->GetLineCount());
    const auto& n = dynamic_cast<const ZAlgorithmCircularComb&>(*tree.root);
    return ViewOf(n, n.GetStageCount());
}

void Configure(Tree& tree, const std::vector<int32_t>& delays, const std::vector<float>& in,
               const std::vector<float>& out, bool spread)
{
    tree.Configure(ringtest::RingSettings(1, 2.0), 1,
                   [&](ZAlgorithmBuildContext& c)
                   {
                       ringtest::SetPools(c, delays, in, out);
                       c.spreadStretches = spread;
                   });
}
}

// A running node's spread configures (a Size glide) move one line in four at a time, each with the gains of the
// length it has; configured again with the same values it ends as a node configured once. The four-line nodes'
// output weights follow a moved length in steps of at most a 512th of themselves (in one step they would click),
// the line counted as left behind until its weight arrives; a configure that is not spread takes them at once.
TEST(ZAlgorithmStretchTurnsTest, SpreadConfiguresMoveALineInFourAndEndAsAFreshNode)
{
    struct Case
    {
        const char* text;
        int32_t lines;
        bool weightsGlide;
    };
    for (const Case c :
         {Case{"fdn4", 4, true}, Case{"xfdn4d", 4, true}, Case{"fdn(6)", 6, false}, Case{"cc[10s]", 5, false}})
    {
        SCOPED_TRACE(c.text);
        std::vector<int32_t> from, to;
        std::vector<float> in, out;
        // Line 2 keeps its length; the others move both ways, by a few samples and by many.
        const int32_t moves[] = {3, -3, 0, 90, 7, -11};
        for (int32_t k = 0; k < c.lines; ++k)
        {
            from.push_back(1000 + 211 * k);
            to.push_back(from.back() + moves[k]);
            in.push_back(0.3f - 0.2f * float(k));
            out.push_back(0.9f - 0.35f * float(k));
        }
        Tree kept;
        kept.root = ParseAlgorithmText(ZString::FromCString(c.text), 1);
        Configure(kept, from, in, out, false);
        ASSERT_EQ(View(kept).lines, c.lines);
        std::vector<int32_t> lengths = from;
        std::vector<float> weights;
        for (int32_t k = 0; k < c.lines; ++k)
            weights.push_back(View(kept).out(k));
        int32_t configures = 0;
        bool glided = false;
        for (;;)
        {
            Configure(kept, to, in, out, true);
            ++configures;
            const LineView now = View(kept);
            int32_t moved = 0;
            int32_t left = 0;
            for (int32_t k = 0; k < c.lines; ++k)
            {
                const int32_t length = now.length(k);
                EXPECT_TRUE(length == lengths[size_t(k)] || length == to[size_t(k)]) << k;
                moved += length != lengths[size_t(k)];
                left += length != to[size_t(k)];
                lengths[size_t(k)] = length;
            }
            EXPECT_LE(moved, (c.lines + 3) / 4) << "configure " << configures;
            Tree same;
            same.root = ParseAlgorithmText(ZString::FromCString(c.text), 1);
            Configure(same, lengths, in, out, false);
            const LineView fresh = View(same);
            int32_t gliding = 0;
            for (int32_t k = 0; k < c.lines; ++k)
            {
                EXPECT_EQ(now.gain(k), fresh.gain(k)) << k;
                EXPECT_EQ(now.in(k), fresh.in(k)) << k;
                const float before = weights[size_t(k)];
                weights[size_t(k)] = now.out(k);
                if (!c.weightsGlide)
                {
                    EXPECT_EQ(now.out(k), fresh.out(k)) << k;
                    continue;
                }
                // Toward the fresh node's weight, by at most a 512th (and a rounding) of the larger of the two.
                const float most = std::max(std::fabs(before), std::fabs(fresh.out(k))) / 512.0f * 1.0001f;
                EXPECT_LE(std::fabs(now.out(k) - before), most) << k << ", configure " << configures;
                EXPECT_LE(std::fabs(fresh.out(k) - now.out(k)), std::fabs(fresh.out(k) - before)) << k;
                if (now.out(k) != fresh.out(k) && now.length(k) == to[size_t(k)])
                    ++gliding;
            }
            glided = glided || gliding > 0;
            EXPECT_EQ(kept.contexts[0]->deferredLines, left + gliding) << "configure " << configures;
            if (left + gliding == 0)
                break;
            ASSERT_LT(configures, 128);
        }
        EXPECT_EQ(lengths, to);
        EXPECT_EQ(glided, c.weightsGlide);
    }
}

// A configure that is not spread (a set-up, or the engine at rest) gives a node whose weights are still gliding
// those of a fresh node at once.
TEST(ZAlgorithmStretchTurnsTest, AConfigureAtRestEndsTheWeightsGlide)
{
    const std::vector<int32_t> from = {1000, 1211, 1422, 1633}, to = {1003, 1208, 1422, 1723};
    const std::vector<float> in = {0.3f, 0.1f, -0.1f, -0.3f}, out = {0.9f, 0.55f, 0.2f, -0.15f};
    Tree kept;
    kept.root = ParseAlgorithmText(ZString::FromCString("fdn4"), 1);
    Configure(kept, from, in, out, false);
    for (int32_t i = 0; i < 4; ++i)
        Configure(kept, to, in, out, true);
    ASSERT_GT(kept.contexts[0]->deferredLines, 0);
    Configure(kept, to, in, out, false);
    EXPECT_EQ(kept.contexts[0]->deferredLines, 0);
    Tree same;
    same.root = ParseAlgorithmText(ZString::FromCString("fdn4"), 1);
    Configure(same, to, in, out, false);
    for (int32_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(View(kept).length(k), to[size_t(k)]);
        EXPECT_EQ(View(kept).out(k), View(same).out(k)) << k;
        EXPECT_EQ(View(kept).gain(k), View(same).gain(k)) << k;
    }
}

// Spread configures that move no line (a Time step, the same values again) take no turn: a Size move after them
// stretches the same lines first, whatever number of them came before it (the host's values landing with its first
// block were one more, and a format that hands them over there sounded apart from one that sets them up front).
TEST(ZAlgorithmStretchTurnsTest, ConfiguresThatMoveNoLineLeaveTheTurnsAlone)
{
    for (const auto& [text, lines] : {std::pair{"fdn4", 4}, std::pair{"fdn(6)", 6}, std::pair{"cc[10s]", 5}})
    {
        SCOPED_TRACE(text);
        std::vector<int32_t> from, to;
        std::vector<float> in, out;
        for (int32_t k = 0; k < lines; ++k)
        {
            from.push_back(1000 + 211 * k);
            to.push_back(from.back() + 40 + 3 * k);
            in.push_back(0.3f - 0.2f * float(k));
            out.push_back(0.9f - 0.35f * float(k));
        }
        // A set-up, repeats spread configures of the same lengths, then the first configure of a move.
        std::vector<std::vector<int32_t>> firstMoved;
        for (int32_t repeats = 0; repeats < 4; ++repeats)
        {
            Tree tree;
            tree.root = ParseAlgorithmText(ZString::FromCString(text), 1);
            Configure(tree, from, in, out, false);
            for (int32_t i = 0; i < repeats; ++i)
                Configure(tree, from, in, out, true);
            Configure(tree, to, in, out, true);
            ASSERT_EQ(View(tree).lines, lines);
            std::vector<int32_t> lengths;
            for (int32_t k = 0; k < lines; ++k)
                lengths.push_back(View(tree).length(k));
            firstMoved.push_back(lengths);
        }
        for (size_t i = 1; i < firstMoved.size(); ++i)
            EXPECT_EQ(firstMoved[i], firstMoved[0]) << i << " configures before the move";
    }
}
