#pragma once
// Slow sine modulation inside an algorithm: "tremolo" modulates the level of every channel with an oscillator per
// channel; "autopan" moves part of the first channel into the second and back with one oscillator for the pair.
// Text of both: depth 0 .. 1;rate Hz (0.00001 .. 20000); missing values are drawn per configuration.

#include "library/modules/reverb/algorithm/ZAlgorithmNodeValues.h"

#include <vector>

// The text and the draws the two nodes share.
struct ZAlgorithmModulationSettings
{
    bool rateGiven = false;
    bool depthGiven = false;
    double rateHz = 0.2;
    double givenDepth = 0.5;

    void Read(const ZString& text);
    // The given rate, else 0.1 + 10 u^2 Hz from a draw.
    double Rate(ZAlgorithmBuildContext& context) const;
    // The given depth, else u from a draw.
    float Depth(ZAlgorithmBuildContext& context) const;
};

class ZAlgorithmTremolo : public ZAlgorithmNode
{
public:
    void SetParameters(ZString text) override;
    // Zeroes every channel's phase.
    void Reset() override;
    // Rate, then depth (one for the node: the last configured channel's draw holds); the phase continues.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    // Gain (1 + sin) / 2 x depth + 1 - depth. Audio thread, no allocation; unconfigured channels pass through.
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;
    void SkipSilence(int32_t n) override;

    const ZAlgorithmModulationSettings& GetSettings() const { return settings_; }
    float GetDepth() const { return depth_; }
    double GetPhase(int32_t channel) const { return phases_[size_t(channel)]; }
    double GetPhaseIncrement(int32_t channel) const { return phaseIncrements_[size_t(channel)]; }

private:
    ZAlgorithmModulationSettings settings_;
    float depth_ = 0.0f;
    std::vector<double> phases_;
    std::vector<double> phaseIncrements_;
};

class ZAlgorithmAutopan : public ZAlgorithmAllChannelNode
{
public:
    void SetParameters(ZString text) override;
    void Reset() override;
    // Channel 0 only: rate, then depth.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    // Channels 0 and 1 exchange part of their signal (their sum stays); further channels pass. Audio thread.
    void Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels) override;
    void SkipSilence(int32_t n) override { phase_ = ZAlgorithmValues::SkipPhase(phase_, phaseIncrement_, n); }

    const ZAlgorithmModulationSettings& GetSettings() const { return settings_; }
    float GetDepth() const { return depth_; }
    double GetPhase() const { return phase_; }
    double GetPhaseIncrement() const { return phaseIncrement_; }

private:
    ZAlgorithmModulationSettings settings_;
    float depth_ = 0.0f;
    double phase_ = 0.0;
    double phaseIncrement_ = 0.0;
};
