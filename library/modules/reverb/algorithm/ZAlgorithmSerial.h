#pragma once
// The plain container of the algorithm language ("serial", "s", every anonymous "[...]") and the group that a
// configuration may replace by a straight wire ("bypass", "b").

#include "library/modules/reverb/algorithm/ZAlgorithmNode.h"

class ZAlgorithmSerial : public ZAlgorithmNode
{
public:
    bool AddChild(std::unique_ptr<ZAlgorithmNode>& node) override;
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    void Reset() override;
    // The plain series only: the kinds built on it keep state of their own and answer for themselves.
    bool ClearKeepingConfiguration() override;
    int32_t GetDelay(int32_t channel) const override;
    double GetOutputPower(int32_t channel) const override { return children_.SumOfOutputPowers(channel); }
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;
    void Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels) override;
    void SkipSilence(int32_t n) override { children_.SkipAll(n); }
    void WalkUnwrittenRoom(ZUnwrittenRoomWalk& walk) override { children_.WalkAll(walk); }
    bool IsNonlinear() const override { return children_.HoldsNonlinear(); }

    int32_t GetChildCount() const { return children_.Count(); }
    ZAlgorithmNode& GetChild(int32_t i) const { return children_[i]; }

protected:
    ZAlgorithmChildren children_;
};

// A serial group that each configuration bypasses with a probability: one text, different networks per seed.
class ZAlgorithmBypass : public ZAlgorithmSerial
{
public:
    // The probability, clamped to [0, 1].
    void SetParameters(ZString text) override;
    // The children's delays also while bypassed (kept from the configuration that reset them), so that loops
    // around the group keep the decay they were configured for.
    int32_t GetDelay(int32_t channel) const override;
    // Children, then on channel 0 the draw: bypassed when the unit draw is at most the probability.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;
    void Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels) override;
    // Bypassed, the children do not run.
    void SkipSilence(int32_t n) override
    {
        if (!bypassed_)
            ZAlgorithmSerial::SkipSilence(n);
    }

    float GetProbability() const { return probability_; }
    bool IsBypassed() const { return bypassed_; }

private:
    float probability_ = 0.5f;
    bool bypassed_ = false;
    std::vector<int32_t> configuredDelay_;
};
