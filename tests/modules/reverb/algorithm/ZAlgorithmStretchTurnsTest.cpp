#include "library/modules/reverb/algorithm/ZAlgorithmCircular.h"
#include "library/modules/reverb/algorithm/ZAlgorithmFdn.h"
#include "library/modules/reverb/algorithm/ZAlgorithmFdn4.h"
#include "tests/modules/reverb/algorithm/ZRingTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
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
// length it has; configured again with the same values it ends, within four configures, as a node configured once.
TEST(ZAlgorithmStretchTurnsTest, SpreadConfiguresMoveALineInFourAndEndAsAFreshNode)
{
    struct Case
    {
        const char* text;
        int32_t lines;
    };
    for (const Case c : {Case{"fdn4", 4}, Case{"xfdn4d", 4}, Case{"fdn(6)", 6}, Case{"cc[10s]", 5}})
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
        int32_t configures = 0;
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
            EXPECT_EQ(kept.contexts[0]->deferredLines, left) << "configure " << configures;
            Tree same;
            same.root = ParseAlgorithmText(ZString::FromCString(c.text), 1);
            Configure(same, lengths, in, out, false);
            const LineView fresh = View(same);
            for (int32_t k = 0; k < c.lines; ++k)
            {
                EXPECT_EQ(now.gain(k), fresh.gain(k)) << k;
                EXPECT_EQ(now.in(k), fresh.in(k)) << k;
                EXPECT_EQ(now.out(k), fresh.out(k)) << k;
            }
            if (left == 0)
                break;
            ASSERT_LT(configures, 4);
        }
        EXPECT_EQ(lengths, to);
    }
}
