#pragma once
// Gain stages: "level" ("l") in decibels or an automatic gain from the in- or out-gain pool ("in", "out"), and
// "levelc" ("lc") with a linear coefficient. One gain serves every channel.

#include "library/modules/reverb/algorithm/ZAlgorithmNode.h"

class ZAlgorithmLevel : public ZAlgorithmNode
{
public:
    enum Mode : int32_t
    {
        kFixed = 0,
        kInGain = 1,
        kOutGain = 2,
    };

    // "in" or "out" (case and accents ignored) choose a pool; otherwise decibels clamped to [-100, 100].
    void SetParameters(ZString text) override;
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    // Takes the automatic gain; the last configured channel's value serves all channels.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;

    float GetGain() const { return gain_; }
    int32_t GetMode() const { return mode_; }

protected:
    float gain_ = 1.0f;
    int32_t mode_ = kFixed;
};

class ZAlgorithmLevelC : public ZAlgorithmLevel
{
public:
    // A linear coefficient clamped to [-1, 1]; never automatic.
    void SetParameters(ZString text) override;
};
