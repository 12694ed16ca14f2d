#pragma once
// Groups that mix their children's outputs into one normalised sum: the parallel groups feed every child with
// the group's input, the tap groups chain their children and add every stage's output. The weighted forms give
// each child a weight per channel (given, from the in-gain pool with the option "c", or drawn). The sum is
// divided by the root of the weights' total power.

#include "library/modules/reverb/algorithm/ZAlgorithmSerial.h"

class ZAlgorithmParallel : public ZAlgorithmSerial
{
public:
    ZAlgorithmParallel() : ZAlgorithmParallel(false, false) {}

    void SetParameters(ZString text) override;
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    // Parallel: the children's average, remainder dropped; tap: their sum.
    int32_t GetDelay(int32_t channel) const override;
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;
    void Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels) override;

    bool HasAutomaticWeights() const { return automaticWeights_; }
    const std::vector<float>& GetGivenWeights() const { return givenWeights_; }
    // Configured values of a channel (0 / empty before).
    float GetGain(int32_t channel) const;
    float GetWeight(int32_t channel, int32_t child) const;

protected:
    ZAlgorithmParallel(bool tap, bool weighted) : tap_(tap), weighted_(weighted) {}

private:
    // One piece (n <= kAlgorithmPiece) of one channel.
    void MixPiece(int32_t channel, const float* input, float* output, int32_t n);
    void MixPiece(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels);
    float WeightOf(int32_t channel, int32_t child) const;

    const bool tap_;
    const bool weighted_;
    bool automaticWeights_ = false;
    std::vector<float> givenWeights_;
    std::vector<float> gain_;
    std::vector<std::vector<float>> weights_;
};

class ZAlgorithmSerialTap : public ZAlgorithmParallel
{
public:
    ZAlgorithmSerialTap() : ZAlgorithmParallel(true, false) {}
};

class ZAlgorithmParallelW : public ZAlgorithmParallel
{
public:
    ZAlgorithmParallelW() : ZAlgorithmParallel(false, true) {}

protected:
    ZAlgorithmParallelW(bool tap) : ZAlgorithmParallel(tap, true) {}
};

class ZAlgorithmSerialTapW : public ZAlgorithmParallelW
{
public:
    ZAlgorithmSerialTapW() : ZAlgorithmParallelW(true) {}
};

// Reads given weights of a weighted group: each ";"-separated value clamped to [-100, 100].
void ReadGivenWeights(const ZString& text, std::vector<float>& weights);
