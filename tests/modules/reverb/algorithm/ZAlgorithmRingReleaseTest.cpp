// A ring's slabs go back to the large-page arena as the next owner must find them: zero, whether the ring clears
// what its audio reached before saying so or leaves the clearing to the arena.

#include "library/dsp/common/ZLargePageArena.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNode.h"
#include "tests/modules/reverb/algorithm/ZAlgorithmTestSupport.h"
#include "tests/modules/reverb/algorithm/ZRingTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace ringreleasetest
{
// Every byte the arena keeps, taken in large pages and read: the first nonzero float's index, or -1.
int64_t FirstNonZeroKept()
{
    constexpr size_t kPageFloats = (size_t(2) << 20) / sizeof(float);
    const size_t pieces = ZLargePageArena::GetKeptBytes() / (kPageFloats * sizeof(float));
    std::vector<ZLargePageFloats> taken;
    int64_t at = 0;
    int64_t found = -1;
    for (size_t p = 0; p < pieces; ++p)
    {
        taken.emplace_back(kPageFloats);
        const ZLargePageFloats& piece = taken.back();
        for (size_t i = 0; i < piece.size() && found < 0; ++i)
        {
            uint32_t bits;
            std::memcpy(&bits, piece.data() + i, sizeof(bits));
            if (bits != 0)
                found = at + int64_t(i);
        }
        at += int64_t(piece.size());
    }
    return found;
}

ZAlgorithmSettings At(double size, bool damped, double rate = 0.0)
{
    ZAlgorithmSettings s = ringtest::RingSettings(4, 2.0, 2);
    s.size = size;
    if (rate > 0.0)
        s.sampleRate = rate;
    if (damped)
        ringtest::DampShelves(s);
    return s;
}

void Feed(algotest::Tree& tree, uint32_t seed, size_t n, int32_t piece)
{
    ringtest::RunChannels(*tree.root, {ringtest::Noise(n, seed), ringtest::Noise(n, seed + 1)}, piece);
}

TEST(ZAlgorithmRingRelease, SlabsComeBackZeroAfterEveryHistory)
{
    const struct
    {
        const char* name;
        std::function<void(algotest::Tree&)> history;
    } cases[] = {
        {"configured, no audio", [](algotest::Tree&) {}},
        {"one host block", [](algotest::Tree& t) { Feed(t, 1, 512, 512); }},
        {"short blocks", [](algotest::Tree& t) { Feed(t, 2, 700, 37); }},
        {"a block short of the shortest line", [](algotest::Tree& t) { Feed(t, 3, 2000, 64); }},
        {"every line wrapped", [](algotest::Tree& t) { Feed(t, 4, 48000, 512); }},
        {"resized while holding audio",
         [](algotest::Tree& t)
         {
             Feed(t, 5, 512, 512);
             t.Configure(At(0.3, true), 2);
             Feed(t, 6, 512, 128);
         }},
        // The block grows with the rate: the one audio wrote goes back, the one still zero goes back uncleared.
        {"a higher rate after audio",
         [](algotest::Tree& t)
         {
             Feed(t, 12, 512, 512);
             t.Configure(At(0.8, true, 96000.0), 2);
             Feed(t, 13, 512, 512);
         }},
        {"a lower rate after audio, then back",
         [](algotest::Tree& t)
         {
             t.Configure(At(0.8, true, 96000.0), 2);
             Feed(t, 16, 4000, 512);
             t.Configure(At(0.8, true, 44100.0), 2);
             Feed(t, 17, 300, 300);
             t.Configure(At(0.8, true, 96000.0), 2);
         }},
        {"reset after audio, then a block",
         [](algotest::Tree& t)
         {
             Feed(t, 7, 3000, 256);
             t.root->Reset();
             t.Configure(At(0.8, true), 2);
             Feed(t, 8, 512, 512);
         }},
        {"cleared in place after shrinking",
         [](algotest::Tree& t)
         {
             Feed(t, 9, 24000, 512);
             t.Configure(At(0.2, true), 2);
             Feed(t, 10, 24000, 512);
             ASSERT_TRUE(t.root->ClearKeepingConfiguration());
             Feed(t, 11, 512, 512);
         }},
    };
    for (const char* text : {"reverb", "reverbd", "a(0.7;4.7);reverb"})
        for (bool damped : {false, true})
            for (const auto& c : cases)
            {
                SCOPED_TRACE(testing::Message() << text << (damped ? " damped, " : ", ") << c.name);
                // Kept memory holding earlier tests' pieces is cleared by the arena as usual: start without any.
                ZLargePageArena::ReleaseKept();
                {
                    algotest::Tree tree = algotest::Build(text, At(0.8, damped), 2);
                    c.history(tree);
                }
                ASSERT_GT(ZLargePageArena::GetKeptBytes(), 0u);
                EXPECT_EQ(FirstNonZeroKept(), -1);
            }
    ZLargePageArena::ReleaseKept();
}

// What the releases are for: a ring built where another one ran sounds as the first one built.
TEST(ZAlgorithmRingRelease, ARingBuiltAfterAnotherSoundsAsTheFirst)
{
    ZLargePageArena::ReleaseKept();
    std::vector<std::vector<float>> first;
    for (int32_t round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        algotest::Tree tree = algotest::Build("reverb", At(0.8, true), 2);
        std::vector<std::vector<float>> y =
            ringtest::RunChannels(*tree.root, {ringtest::Noise(6000, 20), ringtest::Noise(6000, 21)}, 512);
        if (round == 0)
            first = y;
        else
            EXPECT_EQ(y, first);
    }
    ZLargePageArena::ReleaseKept();
}
}  // namespace ringreleasetest
