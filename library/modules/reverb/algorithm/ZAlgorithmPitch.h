#pragma once
// "pitch": shifts every channel by a spectral pitch shifter. Text: frame size at 48 kHz;semitones (or "c" for
// the build's default pitch);formant shift in semitones (drawn per channel when missing);formant preservation.
// The frame follows the sample rate (about frame / 48000 seconds) and stays a power of two.
// Set to no shift at all (0 semitones and a formant shift of 0), it passes its input through and its shifters
// rest; a shift set while it plays runs the shifters for two frames before their output fades in over one, and
// back at no shift it fades out over one frame before it rests again.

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
    // The memory it takes (for the tree's cost estimate).
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    // Restarts every shifter and releases its phase memory; the configuration that follows sizes it again.
    void Reset() override;
    // Reset, then each shifter configured again as its last configuration did (frame, rate, ratios and the draw).
    // A shifter that has not run since it was last cleared keeps its buffers: they still hold its zeros.
    bool ClearKeepingConfiguration() override;
    // Creates the channel's shifter when needed and sets its frame size, rate, ratio and formant controls.
    // Set-up path; allocates.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    // Unconfigured channels pass through. Input may equal output. Audio thread, no allocation.
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;
    ZAlgorithmPitch() { mayPass_ = true; }
    // A channel at no shift whose mix has faded out.
    bool PassThrough(int32_t channel, int32_t n) override;
    // The shifters' frames move on, and each mix as its samples would have moved it.
    void SkipSilence(int32_t n) override;
    // PassThrough without the virtual call (a series asks it of every channel and block).
    bool RestsChannel(int32_t channel, int32_t n)
    {
        if (n <= 0)
            return true;
        // A channel without a shifter passes; one with a shifter and without a mix runs it.
        const size_t at = size_t(channel);
        if (at >= shifters_.size())
            return true;
        if (!neutral_ || at >= mixes_.size())
            return false;
        ChannelMix& mix = mixes_[at];
        if (mix.shifted > 0.0f)
            return false;
        // As ProcessChannel at no shift: the shifter warms up again before it is heard next time.
        mix.warm = 0;
        return true;
    }

    const ZPitchShiftSettings& GetSettings() const { return settings_; }
    int32_t GetShifterCount() const { return int32_t(shifters_.size()); }
    const ZSpectralPitchShifter* GetShifter(int32_t channel) const
    {
        return channel >= 0 && channel < GetShifterCount() ? shifters_[size_t(channel)].get() : nullptr;
    }

    // While nothing sounds: the cross-fades stand where the shift wants them, with no warm-up left. Audio thread.
    void SettleWhileSilent();
    // True when the configured shift changes nothing (the input passes and no shifter runs).
    bool IsNeutral() const { return neutral_; }

private:
    // Where a channel's cross-fade from its input to its shifted sound stands.
    struct ChannelMix
    {
        float shifted = 0.0f;  // weight of the shifted sound, 0 .. 1
        int32_t warm = 0;  // samples the shifter ran since it last rested
        double rate = 0.0;  // the sample rate the shifter's frame storage was sized for
        bool ran = false;  // the shifter took audio since its buffers were last cleared
    };
    ChannelMix RestingMix() const;
    // Every channel's mix at rest, its rate kept.
    void ResetMixes();
    void ProcessMixed(ZSpectralPitchShifter& shifter, ChannelMix& mix, const float* input, float* output, int32_t n);

    std::vector<std::unique_ptr<ZSpectralPitchShifter>> shifters_;
    std::vector<ChannelMix> mixes_;
    // What each channel's last configuration handed its shifter: the pitch it stood for and the node seed then.
    struct ShifterInputs
    {
        double rate = 0.0;
        double defaultPitch = 0.0;
        uint64_t seed = 0;
        bool valid = false;
    };
    std::vector<ShifterInputs> inputs_;
    ZPitchShiftSettings settings_;
    bool neutral_ = false;
    int32_t warmLength_ = 1;
    int32_t fadeLength_ = 1;
};
