#pragma once
// A finite impulse response filter run by fast convolution (overlap-add with hop N/2): the oversampler's
// linear-phase mode and the linear-phase crossovers of the multiband plug-in. One filter serves any number of
// channels; each channel keeps a ZFFTFilterState.

#include "library/core/containers/ZArray.h"
#include "library/dsp/analysis/ZRealFFT.h"
#include "library/dsp/analysis/ZWindowTable.h"
#include "library/dsp/common/ZSampleFifo.h"

#include <cstdint>

class ZFFTFilter;

// One channel's queues, overlap and scratch.
class ZFFTFilterState
{
public:
    ZFFTFilterState() = default;
    ZFFTFilterState(const ZFFTFilterState&) = delete;
    ZFFTFilterState& operator=(const ZFFTFilterState&) = delete;

    // Sizes queues, overlap and scratch for the filter's FFT size and blocks of up to maxBlock samples, so
    // that processing allocates nothing. Set-up only.
    void Prepare(const ZFFTFilter& filter, int32_t maxBlock);
    // The first block is delayed again (N/2 zeros primed), the queues emptied, the overlap zeroed; the storage
    // stays.
    void Reset();
    void Free();

    ZSampleFifo input;
    ZSampleFifo output;
    ZFloatArray overlap;  // N/2
    bool firstBlock = true;
    ZFloatArray work;  // N samples, then the transform's scratch
};

class ZFFTFilter
{
public:
    ZFFTFilter();
    ZFFTFilter(const ZFFTFilter&) = delete;
    ZFFTFilter& operator=(const ZFFTFilter&) = delete;

    // Resizes the kernel to length taps, new taps zero.
    void SetKernelLength(int32_t length);
    // N = the smallest power of two at or above 2L - 2 (2L - 2 itself below 3); the kernel zero-padded to N
    // and transformed into the spectrum. Allocates: set-up only.
    void UpdateSpectrum();
    // A windowed-sinc low-pass of L = half | 1 taps centred at L / 2; a hybridFrequency above 0 limits the
    // designed taps to about 12.5 of its periods; window applies a Kaiser window (attenuation 170 dB) over
    // them. Does not update the spectrum.
    void DesignLowPass(double cutoffHz, double sampleRateHz, int32_t half, double hybridFrequencyHz, bool window);
    // Replaces the low-pass by its complement (a unit impulse at the centre minus the low-pass).
    void InvertToHighPass();
    // Multiplies this filter's spectrum by the spectrum of other's complement; the kernel stays.
    void MultiplyByComplement(const ZFFTFilter& other);

    // Filters count samples of one channel; input may be output. The output lags by N/2 plus the kernel's
    // own delay. Audio thread; allocates nothing once the state is prepared for the block size.
    void Process(ZFFTFilterState& state, const float* input, float* output, int32_t count) const;

    void Free();

    const float* Kernel() const { return kernel_.Items(); }
    // The taps, for designs written tap by tap; UpdateSpectrum makes them take effect.
    float* MutableKernel() { return kernel_.Items(); }
    int32_t GetKernelLength() const { return kernel_.GetCount(); }
    int32_t GetWindowedLength() const { return windowedLength_; }
    int32_t GetFFTSize() const { return fftSize_; }
    const float* Spectrum() const { return spectrum_.Items(); }
    // Scratch the transforms need beyond the N-sample frame.
    int32_t GetWorkSize() const { return fft_.GetWorkSize(); }
    // (L + N) / 2: the block delay N/2 plus the kernel's centre delay.
    int32_t GetLatency() const { return (GetKernelLength() + fftSize_) / 2; }

private:
    ZFloatArray kernel_;
    int32_t windowedLength_ = 0;
    ZWindowTable window_;
    ZFloatArray spectrum_;
    int32_t fftSize_ = 0;
    ZRealFFT fft_;
};
