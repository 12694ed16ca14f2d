#pragma once
// Combs with a chain of child processors inside their feedback loop: "combn" ("cn"), "combnb" ("cnb"),
// "xcombn" ("xn"), "xcombnb" ("xnb"), "combni" ("cni"), "xcombni" ("xni"). The loop gain covers the ring and
// every child's delay, so the whole round trip decays with the reverb.

#include "library/modules/reverb/algorithm/ZAlgorithmComb.h"

// Where a nested comb takes its output.
enum class ZCombTap
{
    Delayed,  // the delayed signal, before the children
    LoopValue,  // the new loop value, before the delay
    AfterFirst,  // the delayed signal after the first child
};

class ZAlgorithmCombChain : public ZAlgorithmComb
{
public:
    ZAlgorithmCombChain() : ZAlgorithmCombChain(ZCombTap::Delayed, false) {}

    bool AddChild(std::unique_ptr<ZAlgorithmNode>& node) override;
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    // Releases the rings, then resets every child.
    void Reset() override;
    // Ring length plus the children's delays.
    int32_t GetDelay(int32_t channel) const override;
    // Children first, then the node's own ring and gains.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;
    void Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels) override;
    void SkipSilence(int32_t n) override { children_.SkipAll(n); }
    void WalkUnwrittenRoom(ZUnwrittenRoomWalk& walk) override { children_.WalkAll(walk); }
    bool IsNonlinear() const override { return children_.HoldsNonlinear(); }

    int32_t GetChildCount() const { return children_.Count(); }
    ZAlgorithmNode& GetChild(int32_t i) const { return children_[i]; }

protected:
    ZAlgorithmCombChain(ZCombTap tap, bool linearLaw) : ZAlgorithmComb(tap == ZCombTap::LoopValue, linearLaw), tap_(tap)
    {
    }

    // Channels 0 .. result - 1 are configured (at most the scratch's channel count).
    int32_t ConfiguredChannels(int32_t channels) const;

    const ZCombTap tap_;
    ZAlgorithmChildren children_;

private:
    // The children on the delayed piece a; b receives what is fed back (may be a).
    void RunChildren(int32_t channel, float* a, float* b, int32_t m);
    void RunChildren(float* const* a, float* const* b, int32_t m, int32_t channels);
    // Feedback, write-back and output of one piece.
    void Combine(int32_t channel, const float* a, float* b, const float* x, float* y, int32_t m);
};

class ZAlgorithmCombN : public ZAlgorithmCombChain
{
public:
    ZAlgorithmCombN() : ZAlgorithmCombChain(ZCombTap::Delayed, false) {}
};

class ZAlgorithmCombNB : public ZAlgorithmCombChain
{
public:
    ZAlgorithmCombNB() : ZAlgorithmCombChain(ZCombTap::LoopValue, false) {}
};

class ZAlgorithmXCombN : public ZAlgorithmCombChain
{
public:
    ZAlgorithmXCombN() : ZAlgorithmCombChain(ZCombTap::Delayed, true) {}
};

class ZAlgorithmXCombNB : public ZAlgorithmCombChain
{
public:
    ZAlgorithmXCombNB() : ZAlgorithmCombChain(ZCombTap::LoopValue, true) {}
};

class ZAlgorithmCombNI : public ZAlgorithmCombChain
{
public:
    ZAlgorithmCombNI() : ZAlgorithmCombChain(ZCombTap::AfterFirst, false) {}
};

class ZAlgorithmXCombNI : public ZAlgorithmCombChain
{
public:
    ZAlgorithmXCombNI() : ZAlgorithmCombChain(ZCombTap::AfterFirst, true) {}
};
