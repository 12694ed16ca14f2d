#pragma once
// "crossoverlp" ("crosslp"): the linear-phase twin of the crossover. Every band is a symmetric FIR kernel of N
// taps whose magnitude is that of the IIR crossover's band; bands are filtered by FFT convolution and share
// one latency of 3N/2 samples. Text: slope (12 .. 120);kernel length at 48 kHz (64 .. 8192);frequencies.

#include "library/modules/reverb/algorithm/ZAlgorithmCrossover.h"
#include "library/modules/reverb/algorithm/ZFFTFilterDouble.h"

#include <memory>
#include <vector>

// The band kernels of one design.
class ZLinearPhaseBands
{
public:
    // B kernels of N taps (N a power of two) from the IIR crossover's bands. Set-up; allocates.
    void Design(int32_t bands, ZCrossoverFilters& filters, int32_t taps);

    int32_t GetBandCount() const { return bandCount_; }
    ZFFTFilterDouble& Filter(int32_t band) { return *filters_[size_t(band)]; }
    const ZFFTFilterDouble& Filter(int32_t band) const { return *filters_[size_t(band)]; }
    int32_t GetFilterCount() const { return int32_t(filters_.size()); }

private:
    int32_t bandCount_ = 0;
    std::vector<std::unique_ptr<ZFFTFilterDouble>> filters_;
    ZFFTSetup fft_;
};

class ZAlgorithmCrossoverLP : public ZAlgorithmCrossover
{
public:
    // The kernel length for a rate: kernelAt48k scaled to the rate, to the nearer power of two (the smaller on
    // a tie).
    static int32_t KernelLengthFor(int32_t kernelAt48k, double sampleRate);

    void SetParameters(ZString text) override;
    // The memory it takes (for the tree's cost estimate).
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    // Resets the children and restarts every channel's stages: the bands again output N zeros first.
    void Reset() override;
    // 3N/2 once designed; 0 with fewer than two bands.
    int32_t GetDelay(int32_t channel) const override;
    // Children, the IIR design, the band kernels and the channel's stages. Set-up; allocates.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;

    int32_t GetKernelLength() const { return kernelAt48k_; }
    const ZLinearPhaseBands& GetBands() const { return bands_; }

protected:
    bool IsChannelReady(int32_t channel) const override;
    void MakeBand(int32_t channel, int32_t band, const double* x, double* y, int32_t n) override;

private:
    int32_t kernelAt48k_ = 512;
    ZLinearPhaseBands bands_;
    std::vector<std::vector<std::unique_ptr<ZFilterStage>>> stages_;
};
