/*
 * Checks that each listed keyword or alias creates exactly its node class, that only the two
 * crossover kinds accept a child, and that a new node has a scale of 1. A second test builds many
 * of these nodes into one stereo tree, runs it for two consecutive blocks and puts the second
 * under the realtime probe. That output must be finite and not silent.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmChannelUtility.h"
#include "library/modules/reverb/algorithm/ZAlgorithmCrossoverLP.h"
#include "library/modules/reverb/algorithm/ZAlgorithmFilter.h"
#include "library/modules/reverb/algorithm/ZAlgorithmFreqShift.h"
#include "library/modules/reverb/algorithm/ZAlgorithmModulation.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNoise.h"
#include "library/modules/reverb/algorithm/ZAlgorithmSpectral.h"
#include "library/modules/reverb/algorithm/ZAlgorithmTransient.h"
#include "tests/modules/reverb/algorithm/ZAlgorithmNodeTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

namespace
{
// Compares the exact dynamic type, so an object of a class derived from T does not match. This
// matters for related kinds such as the filters, where a cast would also accept a subclass. A null
// node gives false, so an unknown keyword fails the check instead of crashing it.
template <class T>
bool Is(const ZAlgorithmNode* node)
{
    return node != nullptr && typeid(*node) == typeid(T);
}
}

TEST(ZAlgorithmNodeKeywordsTest, KeywordsAndAliasesCreateTheirNodes)
{
    // The upper-case F shows that keywords are matched without regard to case.
    const std::pair<const char*, std::function<bool(const ZAlgorithmNode*)>> cases[] = {
        {"filter", Is<ZAlgorithmFilter>},
        {"F", Is<ZAlgorithmFilter>},
        {"filterl", Is<ZAlgorithmFilterL>},
        {"fl", Is<ZAlgorithmFilterL>},
        {"filterh", Is<ZAlgorithmFilterH>},
        {"fh", Is<ZAlgorithmFilterH>},
        {"filtera", Is<ZAlgorithmFilterA>},
        {"fa", Is<ZAlgorithmFilterA>},
        {"filteramod", Is<ZAlgorithmFilterAMod>},
        {"fam", Is<ZAlgorithmFilterAMod>},
        {"swap", Is<ZAlgorithmSwap>},
        {"mono", Is<ZAlgorithmMono>},
        {"saturation", Is<ZAlgorithmSaturation>},
        {"sat", Is<ZAlgorithmSaturation>},
        {"crossover", Is<ZAlgorithmCrossover>},
        {"cross", Is<ZAlgorithmCrossover>},
        {"crossoverlp", Is<ZAlgorithmCrossoverLP>},
        {"crosslp", Is<ZAlgorithmCrossoverLP>},
        {"tremolo", Is<ZAlgorithmTremolo>},
        {"autopan", Is<ZAlgorithmAutopan>},
        {"freqshift", Is<ZAlgorithmFreqShift>},
        {"noise", Is<ZAlgorithmNoise>},
        {"convonoise", Is<ZAlgorithmConvoNoise>},
        {"spectral", Is<ZAlgorithmSpectral>},
        {"transient", Is<ZAlgorithmTransient>},
    };
    for (const auto& [name, check] : cases)
    {
        std::unique_ptr<ZAlgorithmNode> node = CreateAlgorithmNode(ZString::FromCString(name));
        EXPECT_TRUE(check(node.get())) << name;
        // A fresh child is made for each node, because a container may take it over through the
        // reference.
        std::unique_ptr<ZAlgorithmNode> child = std::make_unique<ZAlgorithmLevel>();
        // AddChild reports whether the child was accepted, so for all the other kinds in the table
        // it must return false.
        const bool container = Is<ZAlgorithmCrossover>(node.get()) || Is<ZAlgorithmCrossoverLP>(node.get());
        EXPECT_EQ(node->AddChild(child), container) << name;
        EXPECT_EQ(node->GetScale(), 1.0) << name;
    }
}

TEST(ZAlgorithmNodeKeywordsTest, AStereoTreeOfTheNewNodesRunsWithoutAllocating)
{
    const ZAlgorithmSettings stereo = algotest::Settings(48000.0, 1.0, 2);
    // The tail is checked in the second block: the convolution's impulse is built at once here.
    ZNoiseConvolver::SetFirstBuildsInBackground(false);
    // Semicolons chain the nodes, and square brackets hold the branches of the two crossovers.
    // Both channels pass through the whole chain.
    algotest::Tree tree =
        algotest::Build("f(3000;lowpass);fl;fh;fa;fam;swap;sat(0.3;2);tremolo(0.3;3);autopan(0.5;0.5);freqshift(500;5);"
                        "crossover(24;500)[transient;spectral(256)];crossoverlp(24;256)[mono;l(0)];convonoise(0;0.1)",
                        stereo, 2);
    // The switch is static and outlives this test, so it is set back as soon as the tree has been
    // built.
    ZNoiseConvolver::SetFirstBuildsInBackground(true);
    std::vector<float> l = nodetest::Sine(220.0, 4096), r = nodetest::Sine(330.0, 4096);
    float* io[2] = {l.data(), r.data()};
    // The first block runs outside the probe, so the check applies to a tree that is already
    // running.
    tree.root->Process(io, io, 2048, 2);
    // Continues where the first block ended, so the sines go on without a jump.
    float* later[2] = {l.data() + 2048, r.data() + 2048};
    EXPECT_REALTIME_SAFE(tree.root->Process(later, later, 2048, 2));
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(l[i]));
        ASSERT_TRUE(std::isfinite(r[i]));
    }
    // Finite output alone would also be true of silence, so the second block must carry some level
    // too.
    EXPECT_GT(nodetest::Rms(l.data() + 2048, 2048), 1e-4);
}
