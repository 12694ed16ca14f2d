#pragma once
// "pitch": shifts every channel by a spectral pitch shifter. Text: frame size at 48 kHz;semitones (or "c" for
// the build's default pitch);formant shift in semitones (drawn per channel when missing);formant preservation.
// The frame follows the sample rate (about frame / 48000 seconds) and stays a power of two.

#include "library/dsp/pitch/ZPitchShiftProcessor.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNode.h"
#include "library/modules/reverb/algorithm/ZSpectralPitchShifter.h"

#include <memory>
#include <vector>

class ZAlgorithmPitch : public ZAlgorithmNode
{
public:
    // Frame size: leading '-' and digits only, raised to a power of two above 2 and clamped to 64 .. 16384;
    // semitones and formant shift clamped to -24 .. 24, preservation to 0 .. 1. Missing items keep their values.
    void SetParameters(ZString text) override;
    // Restarts every shifter and releases its phase memory; the configuration that follows sizes it again.
    void Reset() override;
    // Creates the channel's shifter when needed and sets its frame size, rate, ratio and formant controls.
    // Set-up path; allocates.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    // Unconfigured channels pass through. Input may equal output. Audio thread, no allocation.
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;

    const ZPitchShiftSettings& GetSettings() const { return settings_; }
    int32_t GetShifterCount() const { return int32_t(shifters_.size()); }
    const ZSpectralPitchShifter* GetShifter(int32_t channel) const
    {
        return channel >= 0 && channel < GetShifterCount() ? shifters_[size_t(channel)].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<ZSpectralPitchShifter>> shifters_;
    ZPitchShiftSettings settings_;
};
