#pragma once
// Raises a plug-in's internal sample rate by an integer factor and brings it back down: zero stuffing with gain
// compensation and an anti-aliasing low-pass on the way up, the same low-pass and decimation on the way down.
// IIR mode: a 20th-order Butterworth low-pass of ten sections (no latency, a tail of 1024 base-rate samples).
// Linear-phase mode: a Kaiser-windowed sinc applied by FFT overlap-add (latency reported to the host).

#include "library/core/containers/ZArray.h"
#include "library/dsp/filters/ZFFTFilter.h"
#include "library/dsp/filters/ZFilterStateBlock.h"
#include "library/kernels/ZFilterKernels.h"

#include <cstdint>

// One channel's filter memory and buffers; the oversampler keeps none of its own.
class ZOversamplerChannelState
{
public:
    ZOversamplerChannelState() = default;
    ZOversamplerChannelState(const ZOversamplerChannelState&) = delete;
    ZOversamplerChannelState& operator=(const ZOversamplerChannelState&) = delete;

    const float* UpBuffer() const { return up.Items(); }
    float* UpBuffer() { return up.Items(); }
    const float* HighRateBuffer() const { return high.Items(); }
    float* HighRateBuffer() { return high.Items(); }

    ZFFTFilterState firUp;
    ZFFTFilterState firDown;
    ZFilterSectionState iirUp[10];
    ZFilterSectionState iirDown[10];
    ZFloatArray up;  // the up-sampled input, n x factor samples
    ZFloatArray high;  // what the inner processing writes and Downsample reads, n x factor samples
};

class ZOversampler
{
public:
    static constexpr int32_t kSectionCount = 10;
    static constexpr int32_t kIirTail = 1024;

    // Factor 1, no sample rate, linear-phase mode.
    ZOversampler();
    ZOversampler(const ZOversampler&) = delete;
    ZOversampler& operator=(const ZOversampler&) = delete;

    // False and nothing changed when rate (within 1e-10), factor and mode are the same; otherwise stores them
    // and redesigns. The owner then resets every channel. Set-up only (allocates).
    bool Configure(double sampleRateHz, int32_t factor, bool linearPhase);
    // Designs the filters of the current mode; nothing below factor 2.
    void Design();

    // Sizes a channel's buffers and filter queues for host blocks of up to maxBlock base-rate samples, so that
    // Upsample, PrepareChannel and Downsample allocate nothing. Set-up only.
    void Reserve(ZOversamplerChannelState& state, int32_t maxBlock) const;
    // Clears a channel's filter memory (keeping its storage). Nothing below factor 2.
    void ResetChannel(ZOversamplerChannelState& state) const;

    // Base-rate samples: ((L + B) rounded down to even) / factor in linear-phase mode, else 0.
    int32_t GetLatency() const;
    // Base-rate samples: 1024 in IIR mode, L / factor in linear-phase mode, 0 below factor 2.
    int32_t GetTailLength() const;

    // Up-samples n base-rate samples into the channel's up buffer and zeroes its high-rate buffer. A null input
    // leaves both silent without running the filter. Audio thread; no allocation within the reserved size.
    void Upsample(ZOversamplerChannelState& state, const float* input, int32_t n);
    // Instead of Upsample when the plug-in has no inputs: a zeroed high-rate buffer of n x factor samples.
    void PrepareChannel(ZOversamplerChannelState& state, int32_t n);
    // Filters the high-rate buffer in place and decimates it into n output samples (added when accumulate).
    void Downsample(ZOversamplerChannelState& state, float* output, int32_t n, bool accumulate);

    double GetSampleRate() const { return sampleRate_; }
    int32_t GetFactor() const { return factor_; }
    bool IsLinearPhase() const { return linearPhase_; }
    const ZFFTFilter& GetFIR() const { return fir_; }
    const ZFilterStateBlock10& GetSections() const { return sections_; }

private:
    void Filter(ZFFTFilterState& fir, ZFilterSectionState* iir, float* samples, int32_t m);

    ZFFTFilter fir_;
    ZFilterStateBlock10 sections_;
    int32_t sectionCount_ = kSectionCount;
    double sampleRate_ = 0.0;
    int32_t factor_ = 1;
    bool linearPhase_ = true;
};
