#pragma once
// "spectral": a spectral reverberation. Every channel runs through an overlap-add FFT processor; in every frame
// each bin's magnitude follows the input with an attack and a release and gets a random phase, so a sound leaves
// a diffuse tail in which every bin falls by 60 dB over the decay length (scaled per bin by the dampening
// shelves). Text: frame size at 48 kHz;attack (x 10 s);hold (x 10 s).

#include "library/dsp/analysis/ZOverlapFFT.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNode.h"

#include <memory>
#include <vector>

// Per-bin frame coefficients, shared by the channels.
struct ZSpectralBin
{
    double attack = 0.0;
    double release = 0.0;
    double hold = 0.0;
};

// One bin's running values of one channel.
struct ZSpectralBinState
{
    double peak = 0.0;  // power
    double envelope = 0.0;  // magnitude
};

class ZSpectralDecayProcessor final : public ZOverlapFFTProcessor
{
public:
    // The bin table and the channel's states; the work arrays for frames of up to frameSize. Set-up; allocates.
    void Bind(const std::vector<ZSpectralBin>* bins, std::vector<ZSpectralBinState>* states);

protected:
    // Magnitudes follow the envelopes, phases come from the process-wide generator. Audio thread, no allocation.
    void OnSpectrum(int32_t n, float* spectrum) override;

private:
    const std::vector<ZSpectralBin>* bins_ = nullptr;
    std::vector<ZSpectralBinState>* states_ = nullptr;
    std::vector<float> magnitudes_;
    std::vector<float> phases_;
};

class ZAlgorithmSpectral : public ZAlgorithmNode
{
public:
    // The frame size for a rate: frameAt48k scaled to the rate, to the nearer power of two (the smaller on a tie).
    static int32_t FrameSizeFor(int32_t frameAt48k, double sampleRate);

    void SetParameters(ZString text) override;
    // The memory it takes (for the tree's cost estimate).
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    // Clears every processor's buffers and every envelope.
    void Reset() override;
    // The channel's processor for the rate's frame size; channel 0 computes the bin table. Set-up; allocates.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    // Audio thread, no allocation; unconfigured channels pass through. Input may equal output.
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;
    void SkipSilence(int32_t n) override;

    int32_t GetFrameSizeAt48k() const { return frameAt48k_; }
    double GetAttack() const { return attackSeconds_; }
    double GetHold() const { return holdSeconds_; }
    int32_t GetFrameSize(int32_t channel) const { return processors_[size_t(channel)]->frameSize; }
    const std::vector<ZSpectralBin>& GetBins() const { return bins_; }

private:
    std::vector<ZSpectralBin> bins_;
    std::vector<std::unique_ptr<std::vector<ZSpectralBinState>>> states_;
    std::vector<std::unique_ptr<ZSpectralDecayProcessor>> processors_;
    double attackSeconds_ = 0.1;
    double holdSeconds_ = 0.0;
    int32_t frameAt48k_ = 1024;
};
