#pragma once
// The finite impulse response crossovers run by FFT convolution: "Linear-phase" (windowed-sinc bands),
// "Hybrid" (windowed sincs that shorten for higher crossover frequencies) and "Analog LP" (the magnitudes of
// the analog crossover's bands with linear phase). Every band kernel is a symmetric FIR of a taps centred at
// a / 2 and filtered with an FFT of 2a, so all bands share the latency 3a / 2.
//
// The designs allocate (kernels, spectra, FFT set-ups): set-up code or a background build, never the audio thread.

#include "library/core/containers/ZArray.h"
#include "library/dsp/analysis/ZRealFFT.h"
#include "library/dsp/crossover/ZAnalogCrossover.h"
#include "library/dsp/filters/ZFFTFilter.h"

#include <cstdint>

// The power of two nearest to value: P the smallest power of two at or above it, P when |value - P| is below
// |P / 2 - value|, else P / 2 (a tie takes the lower); values below 3 are used as they are.
int32_t RoundToPowerOfTwo(double value);

class ZLinearPhaseCrossover
{
public:
    // Crossover type codes that use this engine.
    static constexpr int32_t kAnalogLP = 1;
    static constexpr int32_t kLinearPhase = 2;
    static constexpr int32_t kHybrid = 3;

    ZLinearPhaseCrossover() = default;
    ZLinearPhaseCrossover(const ZLinearPhaseCrossover&) = delete;
    ZLinearPhaseCrossover& operator=(const ZLinearPhaseCrossover&) = delete;

    // The FIR size a for a crossover type (1 to 3), slope code and sample rate: for "Linear-phase" and
    // "Hybrid" the power of two nearest to round(fs 2048 / 48000), for "Analog LP" the one nearest to
    // round((max(slope, 4) 2048 - 6144) fs / 48000).
    static int32_t FIRSize(int32_t type, int32_t slope, double sampleRateHz);

    // n windowed-sinc bands for n - 1 limits in Hz; hybrid shortens each low-pass to about 12.5 periods of
    // its crossover frequency.
    void DesignSinc(int32_t n, const double* limitsHz, double sampleRateHz, int32_t a, bool hybrid);
    // n bands whose magnitudes are those of the analog crossover's bands (slopes 2 to 7, designed just before).
    void DesignFromAnalog(int32_t n, const ZAnalogCrossover& analog, int32_t a);

    int32_t GetBandCount() const { return filters_.GetCount(); }
    const ZFFTFilter& GetFilter(int32_t band) const { return *filters_[band]; }
    // (L + N) / 2 of band 0's filter.
    int32_t GetLatency() const { return filters_.GetCount() > 0 ? filters_[0]->GetLatency() : 0; }
    void Free() { filters_.Clear(); }

private:
    void SetBandCount(int32_t n);
    // Moves the taps count places later within the kernel, zeroing the first count.
    static void DelayKernel(ZFFTFilter& filter, int32_t count);

    ZOwnedPtrArray<ZFFTFilter> filters_;
    ZRealFFT auxiliary_;
    ZFloatArray response_;
};
