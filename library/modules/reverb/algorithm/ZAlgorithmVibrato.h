#pragma once
// "vibrato" ("v"): a sinusoidally modulated delay read with a four-point cubic; the delay swings between 3 and
// 3 + 2D samples around 3 + D. Without a written rate each channel draws its own slow rate (0.1 to 1.1 Hz).

#include "library/core/containers/ZArray.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNode.h"

class ZAlgorithmVibrato : public ZAlgorithmNode
{
public:
    // Depth in milliseconds (0.01 to 10), then ";" and the rate in Hz (1e-5 to 20000).
    void SetParameters(ZString text) override;
    // Releases the rings and restarts every phase at 0.
    void Reset() override;
    // The nominal depth D of the channel.
    int32_t GetDelay(int32_t channel) const override;
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;
    void SkipSilence(int32_t n) override;

    double GetDepthSeconds() const { return depth_; }
    double GetRate() const { return rate_; }
    int32_t GetRingSize(int32_t channel) const;
    double GetPhaseStep(int32_t channel) const;

private:
    struct Ring
    {
        ZFloatArray samples;
        int32_t size = 0;
        int32_t writeIndex = 0;
        double baseOffset = 0.0;
    };

    std::vector<std::unique_ptr<Ring>> rings_;
    std::vector<int32_t> depthSamples_;
    std::vector<double> phase_;
    std::vector<double> phaseStep_;
    bool rateExplicit_ = false;
    double rate_ = 0.2;
    double depth_ = 0.001;
};
