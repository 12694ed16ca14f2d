#pragma once
// "serialtapfb" ("stfb"): a ring delay feeds a chain of children whose last output, scaled by the loop gain,
// returns into the ring with the input; the outputs of every stage but the last are weighted and summed, as in
// the weighted serial tap. The loop gain covers the ring and all children.

#include "library/modules/reverb/algorithm/ZAlgorithmCombChain.h"

class ZAlgorithmSerialTapFB : public ZAlgorithmCombChain
{
public:
    // Option "c", then the comb text; the same values are also the given weights.
    void SetParameters(ZString text) override;
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    // Children, ring and loop gain, then the tap weights.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;
    void Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels) override;

    bool HasAutomaticWeights() const { return automaticWeights_; }
    const std::vector<float>& GetGivenWeights() const { return givenWeights_; }
    float GetTapGain(int32_t channel) const;
    float GetWeight(int32_t channel, int32_t child) const;

private:
    bool IsReady(int32_t channel) const;
    // Taps of one piece of a channel: acc (stage 0) or acc += (later stages).
    void Tap(int32_t channel, int32_t child, const float* a, float* acc, int32_t m) const;
    void Close(int32_t channel, float* a, const float* acc, const float* x, float* y, int32_t m);

    bool automaticWeights_ = false;
    std::vector<float> givenWeights_;
    std::vector<float> tapGain_;
    std::vector<std::vector<float>> weights_;
};
