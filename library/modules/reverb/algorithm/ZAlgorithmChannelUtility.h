#pragma once
// Channel utilities of the algorithm language: "swap" exchanges the channels of each pair, "mono" gives every
// channel the average of all, "saturation" ("sat") shapes every channel with a waveshaping curve mixed with the
// dry signal, 1.5 dB down.

#include "library/dsp/shaping/ZWaveshaperStage.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNodeValues.h"

#include <vector>

class ZAlgorithmSwap : public ZAlgorithmAllChannelNode
{
public:
    // Pairs (0, 1), (2, 3), ...; a last channel without a partner passes. Audio thread.
    void Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels) override;
};

class ZAlgorithmMono : public ZAlgorithmAllChannelNode
{
public:
    // Every output is the mean of all inputs. Audio thread.
    void Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels) override;
};

class ZAlgorithmSaturation : public ZAlgorithmNode
{
public:
    // The output level: the 32-bit float nearest to -1.5 dB.
    static constexpr float kOutputGain = 0.8413951396942139f;

    ZAlgorithmSaturation();
    // amount (negative: random);curve 0 .. 8.
    void SetParameters(ZString text) override;
    void Reset() override;
    // Channel 0 sets up the curve and the wet amount (drawn when negative) and clears every channel's state;
    // later channels only make sure they have a state.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    // Audio thread, no allocation; channels beyond the configured count pass through.
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;

    int32_t GetCurveType() const { return curveType_; }
    double GetAmount() const { return amount_; }
    float GetWetAmount() const { return shaper_.mix; }

private:
    int32_t curveType_ = 0;
    double amount_ = -1.0;
    ZWaveshaperStage shaper_;
    std::vector<ZWaveshaperState> states_;
};
