#include "library/modules/reverb/algorithm/ZAlgorithmReverb.h"
#include "library/dsp/analysis/ZImpulseResponseAnalysis.h"
#include "tests/modules/reverb/algorithm/ZRingTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

using algotest::Tree;
using ringtest::CountingNode;
using ringtest::JointPass;
using ringtest::RingSettings;

namespace
{
ZAlgorithmReverbRing& Ring(Tree& tree) { return dynamic_cast<ZAlgorithmReverbRing&>(*tree.root); }

Tree BuildRing(const char* text, const ZAlgorithmSettings& s, int32_t channels = 1)
{
    return algotest::Build(text, s, channels);
}

double MatrixSign(bool neighbour, int32_t k, int32_t m)
{
    if (neighbour)
        return m == (k + 1) % 4 ? 1.0 : -1.0;
    static const double pair[4][4] = {{0, 1, 1, 0}, {-1, 0, 0, -1}, {1, 0, 0, -1}, {0, 1, -1, 0}};
    return pair[k][m];
}

// The ring as one network of 4N lines: line (i, k) receives node i + 1's mixed signal k.
ringtest::ReferenceNetwork ReferenceOf(const ZAlgorithmReverbRing& ring, int32_t channel = 0)
{
    const int32_t n = ring.GetNodeCount();
    ringtest::ReferenceNetwork ref;
    ref.feedback.assign(size_t(4 * n), std::vector<double>(size_t(4 * n), 0.0));
    for (int32_t i = 0; i < n; ++i)
    {
        const ZAlgorithmFdn4& node = ring.GetNode(i);
        const int32_t j = (i + 1) % n;
        const ZAlgorithmFdn4& next = ring.GetNode(j);
        for (int32_t k = 0; k < 4; ++k)
        {
            ref.length.push_back(node.GetLineLength(channel, k));
            ref.output.push_back(node.GetOutputCoefficient(channel, k));
            ref.input.push_back(next.GetInputCoefficient(channel, k));
            for (int32_t m = 0; m < 4; ++m)
                ref.feedback[size_t(4 * i + k)][size_t(4 * j + m)] =
                    MatrixSign(ring.UsesNeighbourMatrix(), k, m) * double(next.GetFeedbackGain(channel, m));
        }
    }
    return ref;
}

std::vector<float> ImpulseResponse(ZAlgorithmNode& node, size_t n)
{
    return ringtest::RunSplit(node, ringtest::Impulse(n), {512});
}
}

TEST(ZAlgorithmReverbTest, KeywordsAndAliasesMakeTheirRings)
{
    struct Case
    {
        const char* text;
        bool neighbour;
        bool perLine;
    };
    for (const Case c : {Case{"reverb", false, false}, Case{"r", false, false}, Case{"reverbd", true, false},
                         Case{"rd", true, false}, Case{"reverbp", false, true}, Case{"rp[l(-3)]", false, true},
                         Case{"reverbpd", true, true}, Case{"rpd(5)", true, true}, Case{"reverb(2;x)", false, false}})
    {
        Tree tree = BuildRing(c.text, RingSettings(3));
        auto& ring = Ring(tree);
        EXPECT_EQ(ring.UsesNeighbourMatrix(), c.neighbour) << c.text;
        EXPECT_EQ(ring.TakesLineProcessors(), c.perLine) << c.text;
        EXPECT_EQ(ring.GetNodeCount(), 3) << c.text;
        EXPECT_EQ(ring.GetNode(0).UsesNeighbourMatrix(), c.neighbour) << c.text;
        EXPECT_EQ(tree.contexts[0]->delayCount, 12 + (std::string(c.text) == "rp[l(-3)]" ? 0 : 0)) << c.text;
    }
    // Complexity below 1 counts as 1.
    Tree one = BuildRing("reverb", RingSettings(0));
    EXPECT_EQ(Ring(one).GetNodeCount(), 1);
    EXPECT_GT(Ring(one).GetBlockLength(0), 0);
}

TEST(ZAlgorithmReverbTest, OneNodeRingEqualsAStandaloneFourLineNetwork)
{
    for (const auto& pair : {std::pair<const char*, const char*>{"reverb", "fdn4"}, {"reverbd", "fdn4d"}})
    {
        Tree ring = BuildRing(pair.first, RingSettings(1));
        Tree plain = BuildRing(pair.second, RingSettings(1));
        const auto x = ringtest::Noise(30000, 11);
        const auto a = ringtest::RunSplit(*ring.root, x, {4000});
        const auto b = ringtest::RunSplit(*plain.root, x, {4000});
        EXPECT_LT(ringtest::MaxDifference(a, b), 1e-6) << pair.first;
        EXPECT_GT(ringtest::Energy(a.data(), a.size()), 1.0);
    }
}

// A one-node ring and the standalone network go on alike through size and decay moves: lines that audio ran
// through stretch their history to the new lengths, lines none ran through (the ring's silent ones) take them as
// the silence they hold, lines cleared after audio count as silent again, and a move of the decay alone (the
// lines where they lay) takes the new gains.
TEST(ZAlgorithmReverbTest, SizeAndDecayMovesGoOnAsTheStandaloneNetwork)
{
    enum class Before
    {
        Nothing,
        Audio,
        AudioThenClear
    };
    for (const auto& pair : {std::pair<const char*, const char*>{"reverb", "fdn4"}, {"reverbd", "fdn4d"}})
        for (const Before before : {Before::Nothing, Before::Audio, Before::AudioThenClear})
        {
            SCOPED_TRACE(testing::Message() << pair.first << " " << int(before));
            ZAlgorithmSettings s = RingSettings(1);
            s.size = 0.5;
            Tree trees[2] = {BuildRing(pair.first, s), BuildRing(pair.second, s)};
            std::vector<float> outputs[2];
            for (int32_t t = 0; t < 2; ++t)
            {
                ZAlgorithmNode& root = *trees[t].root;
                if (before != Before::Nothing)
                    outputs[t] = ringtest::RunSplit(root, ringtest::Noise(6000, 5), {1000});
                if (before == Before::AudioThenClear)
                {
                    ASSERT_TRUE(root.ClearKeepingConfiguration());
                    outputs[t].clear();
                }
                ZAlgorithmTreeCounter counter(root);
                for (const auto& [size, decay] : {std::pair{0.9, 2.0}, {0.9, 3.5}, {0.2, 3.5}, {0.2, 0.8}, {0.6, 1.5}})
                {
                    s.size = size;
                    s.decayTime = decay;
                    trees[t].contexts[0]->Update(&counter, s, 0, nullptr);
                    root.Configure(0, *trees[t].contexts[0]);
                    const auto more = ringtest::RunSplit(root, ringtest::Noise(6000, 6), {700});
                    outputs[t].insert(outputs[t].end(), more.begin(), more.end());
                }
            }
            EXPECT_LT(ringtest::MaxDifference(outputs[0], outputs[1]), 1e-6);
            EXPECT_GT(ringtest::Energy(outputs[0].data(), outputs[0].size()), 1.0);
        }
}

TEST(ZAlgorithmReverbTest, RingFeedsEachNodeFromItsNeighbour)
{
    for (const char* text : {"reverb", "reverbd"})
        for (int32_t n : {2, 3, 5})
        {
            Tree tree = BuildRing(text, RingSettings(n));
            auto& ring = Ring(tree);
            int32_t shortest = INT32_MAX;
            for (int32_t i = 0; i < n; ++i)
                for (int32_t k = 0; k < 4; ++k)
                    shortest = std::min(shortest, ring.GetNode(i).GetLineLength(0, k));
            EXPECT_EQ(ring.GetBlockLength(0), shortest);
            // The ring scales every node's inputs by 1 / sqrt(N): total input energy 1.
            double inputEnergy = 0.0;
            for (int32_t i = 0; i < n; ++i)
                for (int32_t k = 0; k < 4; ++k)
                    inputEnergy += std::pow(double(ring.GetNode(i).GetInputCoefficient(0, k)), 2.0);
            EXPECT_NEAR(inputEnergy, 1.0, 1e-5);
            const auto x = ringtest::Noise(25000, 3);
            const auto expected = ReferenceOf(ring).Run(x);
            EXPECT_LT(ringtest::MaxDifference(ringtest::RunSplit(ring, x, {3001}), expected), 2e-5) << text << n;
        }
}

TEST(ZAlgorithmReverbTest, SplitsInPlaceAndUpdatesMidBlockGiveTheSameSamples)
{
    const ZAlgorithmSettings s = RingSettings(4);
    const auto x = ringtest::Noise(40000, 8);
    Tree a = BuildRing("reverb", s);
    const auto whole = ringtest::RunSplit(*a.root, x, {40000});
    Tree b = BuildRing("reverb", s);
    EXPECT_EQ(ringtest::RunSplit(*b.root, x, {1, 3, 1024, 77, 5000}), whole);
    Tree c = BuildRing("reverb", s);
    EXPECT_EQ(ringtest::RunSplit(*c.root, x, {700}, true), whole);
    // An update in the middle of a block writes the partial block into the lines: nothing is lost or repeated.
    Tree d = BuildRing("reverb", s);
    std::vector<float> y(x.size());
    d.root->ProcessChannel(0, x.data(), y.data(), 300);
    EXPECT_EQ(Ring(d).GetFillCount(0), 300);
    ZAutoValueCounts counts;
    d.root->CountAutoValues(s, counts);
    EXPECT_EQ(Ring(d).GetFillCount(0), 0);
    d.Configure(s, 1);
    d.root->ProcessChannel(0, x.data() + 300, y.data() + 300, int32_t(x.size()) - 300);
    EXPECT_LT(ringtest::MaxDifference(y, whole), 1e-6);
}

namespace
{
// A ring with both shelves on (300 Hz low, 6 kHz high), every lowSparse-th and highSparse-th line filtered.
ZAlgorithmSettings DampedRingSettings(int32_t complexity, int32_t lowSparse, int32_t highSparse)
{
    ZAlgorithmSettings s = RingSettings(complexity);
    ringtest::DampShelves(s);
    s.nodeFilterModes[0] = lowSparse;
    s.nodeFilterModes[1] = highSparse;
    return s;
}
}

// Lines that pass neither shelf nor child take their input as it is computed, the others at the block's end:
// with both kinds in one ring (shelves on every 3rd and 2nd line, a child on line 5), any split, in-place runs
// and an update in the middle of a block still give the samples of whole-block runs.
TEST(ZAlgorithmReverbTest, DampedRingGivesTheSameSamplesInAnySplit)
{
    const ZAlgorithmSettings s = DampedRingSettings(5, 3, 2);
    for (const char* text : {"reverb", "reverbd", "rp[l(0);l(0);l(0);l(0);l(0);l(-3)]"})
    {
        const auto x = ringtest::Noise(30000, 4);
        Tree a = BuildRing(text, s);
        const int32_t block = Ring(a).GetBlockLength(0);
        const auto whole = ringtest::RunSplit(*a.root, x, {block});
        Tree b = BuildRing(text, s);
        EXPECT_EQ(ringtest::RunSplit(*b.root, x, {1, 3, 1024, 77, 5000}), whole) << text;
        Tree c = BuildRing(text, s);
        EXPECT_EQ(ringtest::RunSplit(*c.root, x, {700}, true), whole) << text;
        Tree d = BuildRing(text, s);
        std::vector<float> y(x.size());
        d.root->ProcessChannel(0, x.data(), y.data(), block / 2 + 1);
        ZAutoValueCounts counts;
        d.root->CountAutoValues(s, counts);
        d.Configure(s, 1);
        d.root->ProcessChannel(0, x.data() + block / 2 + 1, y.data() + block / 2 + 1,
                               int32_t(x.size()) - block / 2 - 1);
        // The shelves restart their sample pairs at the flush: the last decimals may differ.
        EXPECT_LT(ringtest::MaxDifference(y, whole), 1e-6) << text;
        float peak = 0.0f;
        for (float v : whole)
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.01f) << text;
    }
    // Lines through unity children wait in the block, the others go straight in unless a shelf holds them: the
    // same samples as the plain ring, whatever the mix of the two, with the shelves off and on.
    ZAlgorithmSettings damped = s;
    damped.mode = 3;
    for (const ZAlgorithmSettings& settings : {RingSettings(3), damped})
    {
        const auto x = ringtest::Noise(20000, 6);
        Tree reference = BuildRing("reverb", settings);
        const auto expected = ringtest::RunSplit(*reference.root, x, {512});
        for (const char* text : {"rp[l(0)]", "rp[l(0);l(0);l(0);l(0);l(0);l(0);l(0)]", "rp[12l(0)]"})
        {
            Tree t = BuildRing(text, settings);
            EXPECT_EQ(ringtest::RunSplit(*t.root, x, {512}), expected) << text;
        }
    }
}

// The plain rings write every mixed signal of nodes 1 .. N - 1 into its line at once and shelve it there when the
// block is complete (through the room past the line's end where the block wraps); the "p" rings hold the block
// and write it after. With a unity child both compute the same network: every sparse choice, split (odd ones
// too), in-place run and an update in the middle of a block gives the block scheme's samples.
TEST(ZAlgorithmReverbTest, LinesShelvedInPlaceGiveTheBlockSchemeSamples)
{
    struct Case
    {
        const char* inPlace;
        const char* blocked;
        int32_t complexity;
        int32_t lowSparse;
        int32_t highSparse;
        std::vector<int32_t> splits;
        bool sameBuffer;
    };
    const Case cases[] = {
        {"reverb", "rp[l(0)]", 6, 1, 1, {512}, false}, {"reverb", "rp[l(0)]", 6, 4, 2, {1, 3, 1024, 77, 5000}, false},
        {"reverbd", "rpd[l(0)]", 5, 2, 3, {63}, true}, {"reverb", "rp[l(0)]", 7, 3, 1, {255, 2, 257}, false},
        {"reverbd", "rpd[l(0)]", 3, 8, 8, {1}, false}, {"reverb", "rp[l(0)]", 2, 1, 1, {4097, 31}, true},
    };
    for (const Case& c : cases)
    {
        const ZAlgorithmSettings s = DampedRingSettings(c.complexity, c.lowSparse, c.highSparse);
        const auto x = ringtest::Noise(24000, 9);
        Tree blocked = BuildRing(c.blocked, s);
        const int32_t block = Ring(blocked).GetBlockLength(0);
        const auto expected = ringtest::RunSplit(*blocked.root, x, {block});
        Tree shelved = BuildRing(c.inPlace, s);
        ASSERT_EQ(Ring(shelved).GetBlockLength(0), block) << c.inPlace;
        EXPECT_EQ(ringtest::RunSplit(*shelved.root, x, c.splits, c.sameBuffer), expected) << c.inPlace << " " << block;
        // An update after an odd part of a block: both schemes end the partial block alike.
        Tree a = BuildRing(c.inPlace, s);
        Tree b = BuildRing(c.blocked, s);
        std::vector<float> ya(x.size()), yb(x.size());
        const int32_t first = (block / 2) | 1;
        for (auto [tree, y] : {std::pair<Tree*, float*>{&a, ya.data()}, {&b, yb.data()}})
        {
            tree->root->ProcessChannel(0, x.data(), y, first);
            ZAutoValueCounts counts;
            tree->root->CountAutoValues(s, counts);
            tree->Configure(s, 1);
            tree->root->ProcessChannel(0, x.data() + first, y + first, int32_t(x.size()) - first);
        }
        EXPECT_EQ(ya, yb) << c.inPlace;
    }
}

TEST(ZAlgorithmReverbTest, ShelvesFilterEverySparseLine)
{
    ZAlgorithmSettings s = RingSettings(4);
    s.nodeFilterFlags[0] = true;
    s.nodeFilterValues[0] = 500.0;
    s.nodeFilterValues[2] = 0.7;
    s.nodeFilterValues[4] = -12.0;
    for (int32_t sparse : {1, 3, 8})
    {
        s.nodeFilterModes[0] = sparse;
        Tree tree = BuildRing("reverb", s);
        for (int32_t line = 0; line < 16; ++line)
        {
            std::vector<float> dc(256, 1.0f);
            Ring(tree).FilterLine(0, line, dc.data(), 256);
            const bool filtered = line % sparse == 0;
            EXPECT_EQ(dc.back() < 0.5f, filtered) << sparse << " " << line;
        }
    }
    // Dampening off: the block passes unchanged.
    Tree plain = BuildRing("reverb", RingSettings(2));
    std::vector<float> dc(64, 1.0f);
    Ring(plain).FilterLine(0, 0, dc.data(), 64);
    EXPECT_EQ(dc, std::vector<float>(64, 1.0f));
}

TEST(ZAlgorithmReverbTest, LineProcessorsSeeTheirRingLines)
{
    Tree tree;
    tree.root = std::make_unique<ZAlgorithmReverbP>();
    std::vector<CountingNode*> children;
    for (int32_t i = 0; i < 3; ++i)
    {
        auto child = std::make_unique<CountingNode>();
        children.push_back(child.get());
        std::unique_ptr<ZAlgorithmNode> node = std::move(child);
        ASSERT_TRUE(tree.root->AddChild(node));
    }
    tree.Configure(RingSettings(2), 1);
    const int32_t block = Ring(tree).GetBlockLength(0);
    ringtest::RunSplit(*tree.root, ringtest::Noise(size_t(block) * 3, 2), {1000});
    for (CountingNode* child : children)
        EXPECT_EQ(child->samples, int64_t(block) * 3);
    // Children beyond the ring's lines are configured but never run.
    Tree many = BuildRing("rp[9l(-1)]", RingSettings(2));
    ringtest::RunSplit(*many.root, ringtest::Noise(20000, 2), {1000});
    EXPECT_EQ(dynamic_cast<ZAlgorithmSerial&>(*many.root).GetChildCount(), 9);
}

TEST(ZAlgorithmReverbTest, ImpulseResponseDecaysAtTheSetTime)
{
    const double rate = 48000.0;
    for (int32_t complexity = 1; complexity <= 8; ++complexity)
        for (double decay : {0.6, 1.5})
        {
            Tree tree = BuildRing("reverb", RingSettings(complexity, decay));
            const auto y = ImpulseResponse(*tree.root, size_t(rate * decay * 1.2));
            const float* channels[] = {y.data()};
            const ZImpulseResponseReport report =
                ZImpulseResponseAnalysis::Analyse(channels, 1, int64_t(y.size()), rate);
            EXPECT_NEAR(report.reverbTimeSeconds, decay, 0.1 * decay) << complexity << " " << decay;
            // No DC build-up: the response's mean is small beside its energy.
            EXPECT_LT(std::abs(report.dcLevel[0]), 1e-3) << complexity;
        }
}

TEST(ZAlgorithmReverbTest, EchoDensityGrowsToASmoothTail)
{
    // A larger ring mixes faster: the tail is Gaussian-like (density near 1) after 1.2 s at Complexity 4 and
    // after 0.7 s at Complexity 8, from sparse echoes at the start.
    const double rate = 48000.0;
    for (const auto& [complexity, smoothFrom] : {std::pair<int32_t, double>{4, 1.2}, {8, 0.7}})
    {
        Tree tree = BuildRing("reverb", RingSettings(complexity, 3.0));
        const auto y = ImpulseResponse(*tree.root, size_t(rate * 2.0));
        const std::vector<double> signal(y.begin(), y.end());
        const auto density = ZImpulseResponseAnalysis::EchoDensity(signal, 0, rate);
        double early = 0.0, late = 0.0;
        int32_t earlyCount = 0, lateCount = 0;
        for (const auto& p : density)
        {
            if (p.timeSeconds < 0.1)
            {
                early += p.density;
                ++earlyCount;
            }
            if (p.timeSeconds > smoothFrom)
            {
                late += p.density;
                ++lateCount;
            }
        }
        early /= std::max(earlyCount, 1);
        late /= std::max(lateCount, 1);
        EXPECT_LT(early, 0.3) << complexity;
        EXPECT_GT(late, 0.9) << complexity;
    }
}

TEST(ZAlgorithmReverbTest, LosslessRingWithDampeningStaysStable)
{
    ZAlgorithmSettings s = RingSettings(4, 1e12);
    s.nodeFilterFlags[1] = true;
    s.nodeFilterValues[1] = 4000.0;
    s.nodeFilterValues[3] = 0.7;
    s.nodeFilterValues[5] = -3.0;
    s.nodeFilterModes[1] = 2;
    Tree tree = BuildRing("reverb", s);
    auto x = ringtest::Noise(48000, 6, 0.5f);
    x.resize(48000 * 20, 0.0f);
    const auto y = ringtest::RunSplit(*tree.root, x, {512});
    auto rms = [&](size_t from) { return std::sqrt(ringtest::Energy(y.data() + from, 48000) / 48000.0); };
    // Output weights are 0 at g = 1; the lines keep circulating: look at the lines instead.
    double lineEnergy = 0.0;
    auto& ring = Ring(tree);
    for (int32_t i = 0; i < ring.GetNodeCount(); ++i)
        for (int32_t k = 0; k < 4; ++k)
        {
            const ZDelayRing& line = ring.GetNode(i).GetLine(0, k);
            for (int32_t t = 0; t < line.GetLength(); ++t)
                ASSERT_TRUE(std::isfinite(line.GetSamples()[t]));
            lineEnergy += ringtest::Energy(line.GetSamples(), size_t(line.GetLength()));
        }
    EXPECT_LT(lineEnergy, ringtest::Energy(x.data(), 48000));
    EXPECT_GT(lineEnergy, 0.0);
    EXPECT_EQ(rms(48000 * 19), 0.0);
    // With a finite decay and dampening the tail dies out and never grows.
    ZAlgorithmSettings d = RingSettings(4, 2.0);
    d.nodeFilterFlags[1] = true;
    d.nodeFilterValues[1] = 4000.0;
    d.nodeFilterValues[3] = 0.7;
    d.nodeFilterValues[5] = -3.0;
    d.nodeFilterModes[1] = 2;
    Tree damped = BuildRing("reverb", d);
    const auto z = ringtest::RunSplit(*damped.root, x, {512});
    double previous = 1e30;
    for (size_t second = 1; second < 20; ++second)
    {
        const double e = ringtest::Energy(z.data() + second * 48000, 48000);
        ASSERT_LE(e, previous) << second;
        previous = e;
    }
}

TEST(ZAlgorithmReverbTest, ResetRestartsFromSilenceAndUnconfiguredChannelsPass)
{
    ZAlgorithmSettings s = RingSettings(3, 2.0, 2);
    Tree tree = BuildRing("reverbpd[l(-1)]", s, 1);
    const auto x = ringtest::Noise(5000, 1);
    EXPECT_EQ(ringtest::RunSplit(*tree.root, x, {5000}, false, 1), x);
    ringtest::RunSplit(*tree.root, x, {5000});
    tree.root->Reset();
    EXPECT_EQ(ringtest::RunSplit(*tree.root, x, {5000}), x) << "not configured since the reset";
    tree.Configure(s, 1);
    for (float v : ringtest::RunSplit(*tree.root, std::vector<float>(3000, 0.0f), {1000}))
        ASSERT_EQ(v, 0.0f);
}

// Every channel's lines lie in one block of memory, node by node and line by line, each from a 64-byte boundary;
// a configuration that keeps the lengths keeps every line's samples; a reset empties the lines, freeing nothing,
// and the next configuration at the same settings takes the same memory again, cleared, allocating nothing.
TEST(ZAlgorithmReverbTest, LinesLieInOneBlockInTheOrderTheRingVisitsThem)
{
    const ZAlgorithmSettings s = DampedRingSettings(5, 4, 2);
    Tree tree = BuildRing("reverb", s, 2);
    ZAlgorithmReverbRing& ring = Ring(tree);
    std::vector<float> l = ringtest::Noise(3000, 1), r = ringtest::Noise(3000, 2);
    float* outs[] = {l.data(), r.data()};
    tree.root->Process(outs, outs, 3000, 2);
    // Up to a block's end, so that no pending block enters the lines when they are configured again.
    for (int32_t c = 0; c < 2; ++c)
    {
        const int32_t rest = ring.GetBlockLength(c) - ring.GetFillCount(c);
        tree.root->ProcessChannel(c, outs[c], outs[c], rest);
        ASSERT_EQ(ring.GetFillCount(c), 0);
    }
    const auto lines = [&](int32_t channel)
    {
        std::vector<const ZDelayRing*> all;
        for (int32_t i = 0; i < ring.GetNodeCount(); ++i)
            for (int32_t k = 0; k < 4; ++k)
                all.push_back(&ring.GetNode(i).GetLine(channel, k));
        return all;
    };
    std::vector<std::vector<float>> before;
    for (int32_t c = 0; c < 2; ++c)
    {
        const auto all = lines(c);
        for (size_t j = 0; j < all.size(); ++j)
        {
            ASSERT_TRUE(all[j]->IsExternal()) << c << " " << j;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(all[j]->GetSamples()) % 64, 0u) << c << " " << j;
            if (j > 0)
            {
                EXPECT_GE(all[j]->GetSamples(), all[j - 1]->GetSamples() + all[j - 1]->GetCapacity()) << c << " " << j;
            }
            before.emplace_back(all[j]->GetSamples(), all[j]->GetSamples() + all[j]->GetLength());
        }
    }
    tree.Configure(s, 2);
    size_t index = 0;
    for (int32_t c = 0; c < 2; ++c)
        for (const ZDelayRing* line : lines(c))
        {
            EXPECT_TRUE(line->IsExternal());
            EXPECT_EQ(std::vector<float>(line->GetSamples(), line->GetSamples() + line->GetLength()), before[index++]);
        }
    std::vector<const float*> places;
    for (int32_t c = 0; c < 2; ++c)
        for (const ZDelayRing* line : lines(c))
            places.push_back(line->GetSamples());
    EXPECT_REALTIME_SAFE(tree.root->Reset());
    for (int32_t c = 0; c < 2; ++c)
        for (const ZDelayRing* line : lines(c))
            EXPECT_EQ(line->GetLength(), 0);
    ZAlgorithmTreeCounter counter(*tree.root);
    for (int32_t c = 0; c < 2; ++c)
    {
        tree.contexts[size_t(c)]->Update(&counter, s, 1024 * c, c == 0 ? nullptr : tree.contexts[0].get());
        EXPECT_REALTIME_SAFE(tree.root->Configure(c, *tree.contexts[size_t(c)]));
    }
    index = 0;
    for (int32_t c = 0; c < 2; ++c)
        for (const ZDelayRing* line : lines(c))
        {
            EXPECT_EQ(line->GetSamples(), places[index++]);
            EXPECT_TRUE(std::all_of(line->GetSamples(), line->GetSamples() + line->GetCapacity(),
                                    [](float v) { return v == 0.0f; }));
        }
}

// A reset clears whatever audio reached of the lines, however little or much ran, in one channel's runs or in
// joint ones, and after a room size that moved while audio ran.
TEST(ZAlgorithmReverbTest, AResetLeavesEveryLineCleared)
{
    for (const char* text : {"reverb", "reverbd"})
        for (const int32_t frames : {1, 37, 300, 1500, 9000, 40000})
            for (const bool joint : {false, true})
                for (const bool moveSize : {false, true})
                {
                    SCOPED_TRACE(testing::Message() << text << " " << frames << (joint ? " joint" : " channel")
                                                    << (moveSize ? " size moved" : ""));
                    ZAlgorithmSettings s = DampedRingSettings(5, 3, 2);
                    s.instanceCount = 2;
                    Tree tree = BuildRing(text, s, 2);
                    ZAlgorithmReverbRing& ring = Ring(tree);
                    const auto run = [&](int32_t n)
                    {
                        const std::vector<std::vector<float>> x = {ringtest::Noise(size_t(n), 5),
                                                                   ringtest::Noise(size_t(n), 6)};
                        if (joint)
                            ringtest::RunChannels(*tree.root, x, 256);
                        else
                            for (int32_t c = 0; c < 2; ++c)
                                ringtest::RunSplit(*tree.root, x[size_t(c)], {101}, false, c);
                    };
                    run(frames);
                    if (moveSize)
                    {
                        s.size = 0.8;
                        tree.Configure(s, 2);
                        run(frames / 2 + 1);
                    }
                    tree.root->Reset();
                    for (int32_t c = 0; c < 2; ++c)
                        for (int32_t i = 0; i < ring.GetNodeCount(); ++i)
                            for (int32_t k = 0; k < 4; ++k)
                            {
                                const ZDelayRing& line = ring.GetNode(i).GetLine(c, k);
                                ASSERT_TRUE(std::all_of(line.GetSamples(), line.GetSamples() + line.GetRoom(),
                                                        [](float v) { return v == 0.0f; }))
                                    << c << " " << i << " " << k;
                            }
                }
}

// A ring reset after audio ran and configured again, at its old settings or at others (rate, size, damping, node
// count), runs sample for sample as a ring built fresh at those settings: whether it takes its memory again or
// lays its lines out anew.
TEST(ZAlgorithmReverbTest, AResetRingRunsAsAFreshOne)
{
    struct Case
    {
        const char* name;
        double rate;
        double size;
        bool damped;
        int32_t nodes;
    };
    const Case cases[] = {{"same", 48000.0, 0.5, true, 5},       {"rate", 96000.0, 0.5, true, 5},
                          {"lower rate", 44100.0, 0.5, true, 5}, {"size", 48000.0, 0.2, true, 5},
                          {"undamped", 48000.0, 0.5, false, 5},  {"nodes", 48000.0, 0.5, true, 3}};
    for (const char* text : {"reverb", "reverbd", "rp[l(0);l(-3)]"})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << text << " " << c.name);
            ZAlgorithmSettings s = DampedRingSettings(5, 3, 2);
            s.instanceCount = 2;
            ZAlgorithmSettings next = s;
            next.sampleRate = c.rate;
            next.size = c.size;
            next.nodeFilterFlags[0] = next.nodeFilterFlags[1] = c.damped;
            next.mode = c.nodes;
            Tree used = BuildRing(text, s, 2);
            ringtest::RunChannels(*used.root, {ringtest::Noise(4000, 1), ringtest::Noise(4000, 2)}, 300);
            ringtest::RunSplit(*used.root, ringtest::Noise(77, 7), {77}, false, 1);
            used.root->Reset();
            used.Configure(next, 2);
            Tree fresh = BuildRing(text, next, 2);
            const std::vector<std::vector<float>> x = {ringtest::Noise(6000, 3), ringtest::Noise(6000, 4)};
            EXPECT_EQ(ringtest::RunChannels(*used.root, x, 256), ringtest::RunChannels(*fresh.root, x, 256));
            for (int32_t k = 0; k < 2; ++k)
                EXPECT_EQ(ringtest::RunSplit(*used.root, x[size_t(k)], {97}, false, k),
                          ringtest::RunSplit(*fresh.root, x[size_t(k)], {97}, false, k));
        }
}

// The room size moves while audio runs: lines keep storage for the largest size, so a new configuration stretches
// them where they lie (a ring's lines stay in its block), allocating nothing, in every node whose lines take the
// table's delays, and in the ring with the shelves' overhang or without.
TEST(ZAlgorithmReverbTest, MovingTheRoomSizeReconfiguresInPlace)
{
    struct Case
    {
        const char* text;
        bool damped;
    };
    for (const Case c : {Case{"reverb", false}, Case{"reverb", true}, Case{"reverbp[2l(-1)]", false},
                         Case{"comb", false}, Case{"allpass", false}, Case{"circularcomb", false},
                         Case{"circularallpass", false}, Case{"fdn", false}, Case{"fdn4", false}})
    {
        SCOPED_TRACE(testing::Message() << c.text << (c.damped ? " damped" : ""));
        ZAlgorithmSettings s = c.damped ? DampedRingSettings(5, 4, 2) : RingSettings(5, 2.0, 2);
        s.instanceCount = 2;
        s.size = 0.5;
        Tree tree = BuildRing(c.text, s, 2);
        const auto* ring = dynamic_cast<const ZAlgorithmReverbRing*>(tree.root.get());
        std::vector<float> l = ringtest::Noise(2048, 1), r = ringtest::Noise(2048, 2);
        float* outs[] = {l.data(), r.data()};
        tree.root->Process(outs, outs, 2048, 2);
        const float* first = ring != nullptr ? ring->GetNode(0).GetLine(0, 0).GetSamples() : nullptr;
        ZAlgorithmTreeCounter counter(*tree.root);
        for (const double size : {1.0, 0.0, 0.61, 0.99, 0.3, 1.0})
        {
            SCOPED_TRACE(size);
            s.size = size;
            for (int32_t k = 0; k < 2; ++k)
                tree.contexts[size_t(k)]->Update(&counter, s, 1024 * k, k == 0 ? nullptr : tree.contexts[0].get());
            for (int32_t k = 0; k < 2; ++k)
                EXPECT_REALTIME_SAFE(tree.root->Configure(k, *tree.contexts[size_t(k)]));
            if (ring != nullptr)
            {
                EXPECT_EQ(ring->GetNode(0).GetLine(0, 0).GetSamples(), first);
                EXPECT_EQ(ring->GetNode(0).GetLineLength(0, 0), tree.contexts[0]->delays[0]);
            }
            EXPECT_REALTIME_SAFE(tree.root->Process(outs, outs, 2048, 2));
            for (const float* channel : {l.data(), r.data()})
                EXPECT_TRUE(std::all_of(channel, channel + 2048, [](float v) { return std::isfinite(v); }));
        }
    }
}

// A room size gliding in small steps moves only the lines' lengths and the block (the layout stands): the lines
// shelved in place, which spill past their ends while their room holds a block, and the block scheme's lines give
// the same samples at every step, in splits that wrap the lines, as they do at a fixed size.
TEST(ZAlgorithmReverbTest, SizeStepsKeepTheInPlaceAndBlockSchemesAlike)
{
    for (const int32_t lowSparse : {3, 1})
    {
        SCOPED_TRACE(lowSparse);
        ZAlgorithmSettings s = DampedRingSettings(5, lowSparse, 2);
        s.mode = 3;
        s.size = 0.5;
        Tree trees[2] = {BuildRing("reverb", s), BuildRing("rp[12l(0)]", s)};
        std::vector<float> outputs[2];
        int32_t blocks[2] = {0, 0};
        for (int32_t t = 0; t < 2; ++t)
        {
            ZAlgorithmNode& root = *trees[t].root;
            outputs[t] = ringtest::RunSplit(root, ringtest::Noise(4000, 3), {512});
            ZAlgorithmTreeCounter counter(root);
            ZAlgorithmSettings moving = s;
            int32_t step = 0;
            for (const double size : {0.502, 0.507, 0.515, 0.53, 0.49, 0.45, 0.452, 0.3, 0.31, 0.6})
            {
                moving.size = size;
                ZAutoValueCounts counts;
                root.CountAutoValues(moving, counts);
                trees[t].contexts[0]->Update(&counter, moving, 0, nullptr);
                EXPECT_REALTIME_SAFE(root.Configure(0, *trees[t].contexts[0]));
                blocks[t] += Ring(trees[t]).GetBlockLength(0);
                const auto more = ringtest::RunSplit(root, ringtest::Noise(1500, 10 + step++), {333, 64, 1100});
                outputs[t].insert(outputs[t].end(), more.begin(), more.end());
            }
        }
        EXPECT_EQ(outputs[0], outputs[1]);
        EXPECT_EQ(blocks[0], blocks[1]);
        EXPECT_GT(ringtest::Energy(outputs[0].data(), outputs[0].size()), 1.0);
    }
}

// A configure that finds the values its nodes take as the last one took them leaves the nodes as they stand (a
// Damp glide moves the shelves alone), or takes the new decay alone (a Time glide); any value that changed under
// the same settings is taken as a freshly configured ring takes it. Each step changes one thing in the running
// ring's context, with audio between.
TEST(ZAlgorithmReverbTest, AConfigureTakesEveryValueThatMovedAndKeepsTheRest)
{
    const ZAlgorithmSettings s = DampedRingSettings(3, 2, 1);
    Tree running = BuildRing("reverb", s);
    ZAlgorithmBuildContext& context = *running.contexts[0];
    ringtest::RunSplit(*running.root, ringtest::Noise(3000, 7), {512});
    const std::pair<const char*, std::function<void(ZAlgorithmBuildContext&)>> steps[] = {
        {"nothing", [](ZAlgorithmBuildContext&) {}},
        {"a shelf", [](ZAlgorithmBuildContext& c) { c.settings.nodeFilterValues[5] = -2.0; }},
        {"a delay", [](ZAlgorithmBuildContext& c) { c.delays[5] += 6; }},
        {"a bound", [](ZAlgorithmBuildContext& c) { c.longestDelays[2] += 3000; }},
        {"pool A", [](ZAlgorithmBuildContext& c) { c.poolA[6] = -c.poolA[6]; }},
        {"pool B", [](ZAlgorithmBuildContext& c) { c.poolB[9] *= 0.5f; }},
        {"the decay", [](ZAlgorithmBuildContext& c) { c.decayPerSample *= 1.25; }},
        {"the decay again", [](ZAlgorithmBuildContext& c) { c.decayPerSample *= 0.9; }},
        {"the last delay", [](ZAlgorithmBuildContext& c) { c.delays[11] -= 4; }},
        {"nothing again", [](ZAlgorithmBuildContext&) {}},
    };
    for (const auto& [what, change] : steps)
    {
        SCOPED_TRACE(what);
        change(context);
        context.delayCursor = context.poolACursor = context.poolBCursor = 0;
        // (A larger bound grows the line's storage: the set-up's work, never a glide's.)
        if (std::string_view(what) == "a bound")
            running.root->Configure(0, context);
        else
            EXPECT_REALTIME_SAFE(running.root->Configure(0, context));
        ringtest::RunSplit(*running.root, ringtest::Noise(1500, 8), {700});
        // Configured once, with the values as they are now.
        Tree fresh;
        fresh.root = ParseAlgorithmText("reverb", 4);
        fresh.Configure(s, 1,
                        [&context](ZAlgorithmBuildContext& c)
                        {
                            c.settings = context.settings;
                            std::copy(context.delays.begin(), context.delays.end(), c.delays.begin());
                            std::copy(context.longestDelays.begin(), context.longestDelays.end(),
                                      c.longestDelays.begin());
                            std::copy(context.poolA.begin(), context.poolA.end(), c.poolA.begin());
                            std::copy(context.poolB.begin(), context.poolB.end(), c.poolB.begin());
                            c.decayPerSample = context.decayPerSample;
                        });
        const auto a = ReferenceOf(Ring(running));
        const auto b = ReferenceOf(Ring(fresh));
        EXPECT_EQ(a.length, b.length);
        EXPECT_EQ(a.input, b.input);
        EXPECT_EQ(a.output, b.output);
        EXPECT_EQ(a.feedback, b.feedback);
        for (int32_t i = 0; i < Ring(fresh).GetNodeCount(); ++i)
            for (int32_t k = 0; k < 4; ++k)
                EXPECT_EQ(Ring(running).GetNode(i).GetLongestLength(0, k),
                          Ring(fresh).GetNode(i).GetLongestLength(0, k));
        EXPECT_EQ(Ring(running).GetBlockLength(0), Ring(fresh).GetBlockLength(0));
    }
}

TEST(ZAlgorithmReverbTest, StereoProcessingIsRealtimeSafe)
{
    for (const char* text : {"reverb", "reverbp[2l(-1)]"})
    {
        Tree tree = BuildRing(text, RingSettings(8, 2.0, 2), 2);
        std::vector<float> l = ringtest::Noise(4096, 1), r = ringtest::Noise(4096, 2);
        float* outs[] = {l.data(), r.data()};
        EXPECT_REALTIME_SAFE(tree.root->Process(outs, outs, 4096, 2));
        EXPECT_REALTIME_SAFE(tree.root->ProcessChannel(0, l.data(), r.data(), 4096));
    }
}

// While the ring runs channel by channel it keeps the lines' positions itself and hands them back whenever it
// flushes for good: runs that switch between all channels at once (a multi-channel stage) and one channel at a
// time, with an update in the middle of a block, give the samples of runs one channel at a time throughout.
TEST(ZAlgorithmReverbTest, JointAndChannelRunsHandTheLinePositionsOver)
{
    struct Case
    {
        ZAlgorithmSettings settings;
        int32_t channels;
    };
    // Two channels without shelves (the joint block is the shorter channel's, which changes no sample), one with
    // them (the same flush points in both modes).
    const Case cases[] = {{RingSettings(3, 2.0, 2), 2}, {DampedRingSettings(3, 2, 2), 1}};
    for (const Case& c : cases)
    {
        const int32_t channels = c.channels;
        const auto build = [&]
        {
            Tree t;
            t.root = ParseAlgorithmText(ZString::FromCString("rp[l(0)]"), 1);
            ringtest::AddTo<JointPass>(*t.root);
            t.Configure(c.settings, channels);
            return t;
        };
        std::vector<std::vector<float>> x;
        for (int32_t ch = 0; ch < channels; ++ch)
            x.push_back(ringtest::Noise(12000, uint32_t(5 + ch)));
        constexpr int32_t kPiece = 700;
        constexpr int32_t kUpdateAt = 5 * kPiece + 333;  // inside a block
        // Pieces of kPiece; the piece index picks the mode (every piece one channel at a time for the reference).
        const auto run = [&](Tree& t, bool alternate)
        {
            std::vector<std::vector<float>> y = x;
            for (int32_t done = 0, piece = 0; done < 12000; ++piece)
            {
                int32_t n = std::min(kPiece, 12000 - done);
                if (done < kUpdateAt && done + n > kUpdateAt)
                    n = kUpdateAt - done;
                if (alternate && piece % 2 == 0)
                {
                    float* outs[2] = {y[0].data() + done, channels > 1 ? y[1].data() + done : nullptr};
                    t.root->Process(outs, outs, n, channels);
                }
                else
                    for (int32_t ch = 0; ch < channels; ++ch)
                        t.root->ProcessChannel(ch, y[size_t(ch)].data() + done, y[size_t(ch)].data() + done, n);
                done += n;
                if (done == kUpdateAt)
                {
                    ZAutoValueCounts counts;
                    t.root->CountAutoValues(c.settings, counts);
                    t.Configure(c.settings, channels);
                }
            }
            return y;
        };
        Tree reference = build();
        ASSERT_TRUE(reference.root->IsMultiChannel());
        const auto expected = run(reference, false);
        Tree mixed = build();
        const auto y = run(mixed, true);
        for (int32_t ch = 0; ch < channels; ++ch)
        {
            EXPECT_EQ(y[size_t(ch)], expected[size_t(ch)]) << channels << " " << ch;
            EXPECT_GT(ringtest::Energy(expected[size_t(ch)].data() + 6000, 6000), 1.0) << ch;
        }
        // Both hand-overs on the audio thread.
        std::vector<float> l = x[0], r = channels > 1 ? x[1] : x[0];
        float* outs[] = {l.data(), r.data()};
        EXPECT_REALTIME_SAFE(mixed.root->ProcessChannel(0, l.data(), l.data(), 999));
        EXPECT_REALTIME_SAFE(mixed.root->Process(outs, outs, 999, channels));
        EXPECT_REALTIME_SAFE(mixed.root->ProcessChannel(0, l.data(), l.data(), 999));
    }
}

TEST(ZAlgorithmReverbTest, ConstantInputSettlesWithoutDcBuildUp)
{
    Tree tree = BuildRing("reverb", RingSettings(8, 2.0));
    const auto y = ringtest::RunSplit(*tree.root, std::vector<float>(48000 * 10, 0.5f), {480});
    auto mean = [&](size_t second)
    {
        double sum = 0.0;
        for (size_t t = second * 48000; t < (second + 1) * 48000; ++t)
            sum += y[t];
        return sum / 48000.0;
    };
    // The network's DC gain is finite: after several decay times the mean no longer moves.
    EXPECT_LT(std::abs(mean(9)), 50.0);
    EXPECT_NEAR(mean(9), mean(8), 1e-3 * std::max(1.0, std::abs(mean(8))));
}
