// Pool delays of 0 or less make lines of one sample: every network still advances (no empty chunk, no endless
// loop) and stays a proper delay network.
#include "library/modules/reverb/algorithm/ZAlgorithmCircular.h"
#include "library/modules/reverb/algorithm/ZAlgorithmFdn.h"
#include "library/modules/reverb/algorithm/ZAlgorithmReverb.h"
#include "tests/modules/reverb/algorithm/ZRingTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using algotest::Tree;

// The settings hook runs while each network is built and overwrites its line lengths, so the test
// reaches values that algorithm text may never give. Even indices get -7 and odd ones 0, mixing
// both kinds of bad length in a network with several lines.
TEST(ZAlgorithmRingEdgeTest, DelaysOfZeroOrLessGiveOneSampleLines)
{
    for (const char* text : {"fdn4", "xfdn4d", "reverb", "reverbd", "fdn(4)", "cc[8s]", "ca[8s]"})
    {
        Tree tree;
        tree.root = ParseAlgorithmText(ZString::FromCString(text), 1);
        tree.Configure(ringtest::RingSettings(1), 1,
                       [](ZAlgorithmBuildContext& c)
                       {
                           for (int32_t i = 0; i < c.delays.GetCount(); ++i)
                               c.delays[i] = i % 2 ? 0 : -7;
                       });
        const auto x = ringtest::Noise(5000, 3);
        // The piece sizes pair a single sample and a 3-sample piece with one of 4096, far longer
        // than a one-sample line, so a large block must still be cut into steps the lines can
        // serve.
        const auto y = ringtest::RunSplit(*tree.root, x, {1, 4096, 3});
        for (float v : y)
            ASSERT_TRUE(std::isfinite(v)) << text;
        EXPECT_EQ(tree.root->GetDelay(0), 1) << text;
        // Processing here is in place, so it works on a copy.
        std::vector<float> z = x;
        EXPECT_REALTIME_SAFE(tree.root->ProcessChannel(0, z.data(), z.data(), int32_t(z.size())));
    }
    Tree ring;
    ring.root = ParseAlgorithmText("reverb", 1);
    ring.Configure(ringtest::RingSettings(2), 1,
                   [](ZAlgorithmBuildContext& c)
                   {
                       for (int32_t i = 0; i < c.delays.GetCount(); ++i)
                           c.delays[i] = 0;
                   });
    // The cast is to a reference: if the text built another node type, it throws and fails the
    // test instead of yielding null.
    EXPECT_EQ(dynamic_cast<ZAlgorithmReverbRing&>(*ring.root).GetBlockLength(0), 1);
}
