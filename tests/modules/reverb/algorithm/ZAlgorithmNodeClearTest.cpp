// A tree cleared in place (ClearKeepingConfiguration) runs as the same tree reset and configured again from its
// settings; the kinds that cannot say so.

#include "library/modules/reverb/algorithm/ZAlgorithmNode.h"
#include "tests/modules/reverb/algorithm/ZAlgorithmTestSupport.h"
#include "tests/modules/reverb/algorithm/ZRingTestSupport.h"

#include <gtest/gtest.h>

namespace nodecleartest
{
ZAlgorithmSettings ClearSettings(bool damped, int32_t channels)
{
    ZAlgorithmSettings s = ringtest::RingSettings(4, 2.0, channels);
    if (damped)
    {
        ringtest::DampShelves(s);
        s.nodeFilterModes[0] = 3;
        s.nodeFilterModes[1] = 2;
    }
    return s;
}

// Both channels together in pieces, then each channel alone in other pieces (the ring's joint and single paths).
std::vector<std::vector<float>> RunBoth(ZAlgorithmNode& node, uint32_t seed, size_t n)
{
    std::vector<std::vector<float>> x = {ringtest::Noise(n, seed), ringtest::Noise(n, seed + 1)};
    std::vector<std::vector<float>> y = ringtest::RunChannels(node, x, 300);
    for (int32_t c = 0; c < 2; ++c)
        y.push_back(ringtest::RunSplit(node, ringtest::Noise(n / 2, seed + 2), {97, 512, 33}, false, c));
    return y;
}

TEST(ZAlgorithmNodeClear, ATreeClearedInPlaceRunsAsOneResetAndConfiguredAgain)
{
    const struct
    {
        const char* text;
        bool damped;
    } cases[] = {
        {"reverb", false},
        {"reverb", true},
        {"reverbd", true},
        {"a(0.7;4.7);a(0.7;3.6);a(0.6;2.3);reverb", true},
        {"pitch(2048;c;0;0);a(0.7;4.7);a(0.6;1.1);reverb", true},
        {"pitch(1024;c;0);a(0.7;4.7);reverb", false},
        {"pitch(1024;7;0;0)", false},
        {"allpass(-0.5;5);allpass(0.5;3)", false},
        {"fdn4;fdn4d", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.text << (c.damped ? " damped" : ""));
        const ZAlgorithmSettings s = ClearSettings(c.damped, 2);
        algotest::Tree cleared = algotest::Build(c.text, s, 2);
        algotest::Tree reset = algotest::Build(c.text, s, 2);
        // Long enough for every line to wrap, twice over with a clear between.
        for (int32_t round = 0; round < 2; ++round)
        {
            SCOPED_TRACE(round);
            RunBoth(*cleared.root, 11 + uint32_t(round), 24000);
            RunBoth(*reset.root, 11 + uint32_t(round), 24000);
            // A set-up step (the pitch shifters size their phase memory again), not the audio thread's.
            ASSERT_TRUE(cleared.root->ClearKeepingConfiguration());
            reset.root->Reset();
            reset.Configure(s, 2);
            EXPECT_EQ(RunBoth(*cleared.root, 40, 12000), RunBoth(*reset.root, 40, 12000));
        }
    }
}

// A ring whose lines shrank holds old audio past their new ends; a clear in place after a long run leaves it
// (nothing reads it), and a reset after that clears it, so that lines growing from a reset start silent.
TEST(ZAlgorithmNodeClear, OldAudioPastTheLinesStaysUnreadAndAResetClearsIt)
{
    const auto at = [](double size)
    {
        ZAlgorithmSettings s = ClearSettings(true, 2);
        s.size = size;
        return s;
    };
    for (const char* text : {"reverb", "reverbd"})
    {
        SCOPED_TRACE(text);
        algotest::Tree cleared = algotest::Build(text, at(0.8), 2);
        algotest::Tree reset = algotest::Build(text, at(0.8), 2);
        for (algotest::Tree* tree : {&cleared, &reset})
        {
            RunBoth(*tree->root, 5, 24000);
            tree->Configure(at(0.2), 2);
            RunBoth(*tree->root, 6, 24000);
        }
        ASSERT_TRUE(cleared.root->ClearKeepingConfiguration());
        reset.root->Reset();
        reset.Configure(at(0.2), 2);
        EXPECT_EQ(RunBoth(*cleared.root, 7, 3000), RunBoth(*reset.root, 7, 3000));
        for (algotest::Tree* tree : {&cleared, &reset})
        {
            tree->root->Reset();
            tree->Configure(at(0.9), 2);
        }
        EXPECT_EQ(RunBoth(*cleared.root, 8, 24000), RunBoth(*reset.root, 8, 24000));
        // And a growth while configured: the lines zero what they take on.
        for (algotest::Tree* tree : {&cleared, &reset})
        {
            RunBoth(*tree->root, 9, 24000);
            tree->Configure(at(0.2), 2);
            RunBoth(*tree->root, 10, 24000);
        }
        ASSERT_TRUE(cleared.root->ClearKeepingConfiguration());
        reset.root->Reset();
        reset.Configure(at(0.2), 2);
        for (algotest::Tree* tree : {&cleared, &reset})
            tree->Configure(at(1.0), 2);
        EXPECT_EQ(RunBoth(*cleared.root, 11, 24000), RunBoth(*reset.root, 11, 24000));
    }
}

// Kinds with state of their own beyond those that clear in place refuse, anywhere in the tree; a reset and a
// configuration still serve them.
TEST(ZAlgorithmNodeClear, KindsThatKeepOtherStateRefuse)
{
    for (const char* text : {"comb(0.5;0)", "a(0.7;2);comb(0.5;0)", "parallel[delay(10);delay(21)]",
                             "bypass(0)[delay(10)]", "combn(0.5;20)[allpass(0.5;5)]", "rp[l(0);l(-3)]"})
    {
        SCOPED_TRACE(text);
        algotest::Tree tree = algotest::Build(text, ClearSettings(false, 1), 1);
        ringtest::RunSplit(*tree.root, ringtest::Noise(4000, 3), {256});
        EXPECT_FALSE(tree.root->ClearKeepingConfiguration());
    }
}
}  // namespace nodecleartest
