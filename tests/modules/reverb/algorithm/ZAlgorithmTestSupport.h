/*
 * Turns algorithm text into a configured node tree and a node tree back into short text, so tests
 * can state both in one line. Build parses the text and hands the root to Tree::Configure, which
 * fills one context per channel, in channel order, and configures the root with it. Shape walks a
 * tree recursively and needs no configuration.
 */
#pragma once
// Shared helpers of the algorithm-language tests: tree shapes as text and configured trees.

#include "library/modules/reverb/algorithm/ZAlgorithmAllpass.h"
#include "library/modules/reverb/algorithm/ZAlgorithmCombChain.h"
#include "library/modules/reverb/algorithm/ZAlgorithmLevel.h"
#include "library/modules/reverb/algorithm/ZAlgorithmParallel.h"
#include "library/modules/reverb/algorithm/ZAlgorithmParser.h"
#include "library/modules/reverb/algorithm/ZAlgorithmSerialTapFB.h"
#include "library/modules/reverb/algorithm/ZAlgorithmVibrato.h"

#include <memory>
#include <string>
#include <vector>

namespace algotest
{
// "serial[comb,allpass]": class names without the prefix, children in brackets.
inline std::string Shape(const ZAlgorithmNode* node)
{
    // A missing node gets a name of its own, so a comparison fails with readable text instead of a
    // crash.
    if (node == nullptr)
        return "null";
    std::string name;
    const ZAlgorithmNode* const n = node;
    // Generic because the serial, comb chain and allpass groups are passed as different types. A
    // group without children gets no brackets, so an empty serial reads "serial".
    auto children = [&](auto* group)
    {
        if (group->GetChildCount() == 0)
            return;
        name += "[";
        for (int32_t i = 0; i < group->GetChildCount(); ++i)
            name += (i ? "," : "") + Shape(&group->GetChild(i));
        name += "]";
    };
    // A dynamic_cast also matches classes derived from its target. Derived classes therefore have
    // to be tested before their bases, here and in the tests below, or they would be reported
    // under the base's name.
    if (dynamic_cast<const ZAlgorithmSerialTapW*>(n))
        name = "serialtapw";
    else if (dynamic_cast<const ZAlgorithmParallelW*>(n))
        name = "parallelw";
    else if (dynamic_cast<const ZAlgorithmSerialTap*>(n))
        name = "serialtap";
    else if (dynamic_cast<const ZAlgorithmParallel*>(n))
        name = "parallel";
    else if (dynamic_cast<const ZAlgorithmBypass*>(n))
        name = "bypass";
    else if (dynamic_cast<const ZAlgorithmSerial*>(n))
        name = "serial";
    // The name chosen above is returned only through this branch; a node that is no
    // ZAlgorithmSerial goes on to the tests below.
    if (auto* group = dynamic_cast<const ZAlgorithmSerial*>(n))
    {
        children(group);
        return name;
    }
    if (auto* chain = dynamic_cast<const ZAlgorithmCombChain*>(n))
    {
        name = dynamic_cast<const ZAlgorithmSerialTapFB*>(n) ? "stfb"
               : dynamic_cast<const ZAlgorithmCombNI*>(n)    ? "combni"
               : dynamic_cast<const ZAlgorithmXCombNI*>(n)   ? "xcombni"
               : dynamic_cast<const ZAlgorithmCombNB*>(n)    ? "combnb"
               : dynamic_cast<const ZAlgorithmXCombNB*>(n)   ? "xcombnb"
               : dynamic_cast<const ZAlgorithmXCombN*>(n)    ? "xcombn"
                                                             : "combn";
        children(chain);
        return name;
    }
    if (auto* nested = dynamic_cast<const ZAlgorithmAllpassN*>(n))
    {
        name = "allpassn";
        children(nested);
        return name;
    }
    if (dynamic_cast<const ZAlgorithmAllpass*>(n))
        return "allpass";
    if (dynamic_cast<const ZAlgorithmCombB*>(n))
        return "combb";
    if (dynamic_cast<const ZAlgorithmXCombA*>(n))
        return "xcomba";
    if (dynamic_cast<const ZAlgorithmXCombB*>(n))
        return "xcombb";
    if (dynamic_cast<const ZAlgorithmComb*>(n))
        return "comb";
    if (dynamic_cast<const ZAlgorithmDelay*>(n))
        return "delay";
    if (dynamic_cast<const ZAlgorithmLevelC*>(n))
        return "levelc";
    if (dynamic_cast<const ZAlgorithmLevel*>(n))
        return "level";
    if (dynamic_cast<const ZAlgorithmVibrato*>(n))
        return "vibrato";
    // A node class without a test above ends here, unless it derives from a listed one and takes
    // that name.
    return "?";
}

// The fixed seed makes drawn values repeat from run to run. The channel count set here does not
// configure channels by itself: Build and Tree::Configure take their own count, which has to be
// passed along.
inline ZAlgorithmSettings Settings(double rate = 48000.0, double decay = 2.0, int32_t channels = 1)
{
    ZAlgorithmSettings s;
    s.sampleRate = rate;
    s.decayTime = decay;
    s.instanceCount = channels;
    s.seed = 7;
    s.seedPerInstance = true;
    return s;
}

// A parsed tree with one filled context per channel, configured.
struct Tree
{
    std::unique_ptr<ZAlgorithmNode> root;
    // Held by pointer so that a context keeps its address while the vector grows; the next
    // channel's Update receives that address.
    std::vector<std::unique_ptr<ZAlgorithmBuildContext>> contexts;

    // Fills every channel's context and configures the root; before is called on each context after its fill.
    template <class Before>
    void Configure(const ZAlgorithmSettings& settings, int32_t channels, Before before)
    {
        // Needs a root, and counts the tree as it is now, so children are added before this call.
        ZAlgorithmTreeCounter counter(*root);
        contexts.clear();
        for (int32_t c = 0; c < channels; ++c)
        {
            contexts.push_back(std::make_unique<ZAlgorithmBuildContext>());
            // Channel 0 has no predecessor and gets null. Later channels see the previous context
            // as before left it, with any values a test put in. The third argument grows by 1024
            // per channel: 0, 1024, 2048.
            contexts.back()->Update(&counter, settings, 1024 * c, c == 0 ? nullptr : contexts[size_t(c) - 1].get());
            before(*contexts.back());
            // Comes after before, so that values a test replaces in the context reach the nodes.
            root->Configure(c, *contexts.back());
        }
    }
    void Configure(const ZAlgorithmSettings& settings, int32_t channels)
    {
        Configure(settings, channels, [](ZAlgorithmBuildContext&) {});
    }
};

inline Tree Build(const char* text, const ZAlgorithmSettings& settings, int32_t channels = 1)
{
    Tree tree;
    tree.root = ParseAlgorithmText(ZString::FromCString(text), 4);
    tree.Configure(settings, channels);
    return tree;
}
}
