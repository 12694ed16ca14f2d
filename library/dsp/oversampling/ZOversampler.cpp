/*
 * Stretches a block to the high rate and filters it, then filters the processed block and thins it
 * back to the host's rate. Configure designs the filter of one mode; Reserve and ResetChannel
 * belong after it, since they prepare or clear filter state for the current mode alone. Per block,
 * Upsample fills the channel's up buffer and zeroes the high one, the caller writes its result
 * into high, and Downsample consumes that in place. Channels share the designs, while filter
 * memory and buffers live in each channel's state.
 */
#include "library/dsp/oversampling/ZOversampler.h"

#include "library/dsp/common/ZBufferSizing.h"
#include "library/dsp/filters/ZButterworth.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/kernels/ZBlockKernels.h"
#include "platform/signal/ZSignal.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr double kCutoffRatio = 20000.0 / 44100.0;  // 20 kHz at 44.1 kHz
constexpr double kTapsPerHertz = 0.005333333333333333;  // FIR length c = factor x rate / 187.5

// The power of two nearest to c; a tie takes the lower one; below 3, c itself.
int32_t NearestPowerOfTwo(int32_t c)
{
    if (c < 3)
        return c;
    const int32_t p = zarray_detail::PowerOfTwoAtOrAbove(c);
    // On a tie the strict comparison picks the lower power: 6 lies 2 from both 8 and 4 and gives
    // 4. An exact power is its own p, at distance 0, and is kept.
    return std::abs(p - c) < std::abs(p / 2 - c) ? p : p / 2;
}
}

ZOversampler::ZOversampler() { Design(); }

bool ZOversampler::Configure(double sampleRateHz, int32_t factor, bool linearPhase)
{
    if (std::fabs(sampleRateHz - sampleRate_) < 1e-10 && factor == factor_ && linearPhase == linearPhase_)
        return false;
    sampleRate_ = sampleRateHz;
    factor_ = factor;
    linearPhase_ = linearPhase;
    Design();
    return true;
}

void ZOversampler::Design()
{
    if (factor_ < 2)
        return;
    const double highRate = double(factor_) * sampleRate_;
    if (!linearPhase_)
    {
        const double* q = ButterworthQualities(kSectionCount);
        // The cutoff follows the base rate: at 48 kHz it is about 21769 Hz, still under the base
        // rate's Nyquist frequency of 24 kHz.
        for (int32_t k = 0; k < kSectionCount; ++k)
            ZFilterDesign::Design(sections_[k], ZFilterType::LowPass, 0.0, sampleRate_ * kCutoffRatio, highRate, q[k]);
        sectionCount_ = kSectionCount;
        sections_.count = kSectionCount;
        sections_[0].pairing = 1;
        // The fused pair records are made here, off the audio thread.
        ZVectorKernels::PrepareCascade(sections_.records, nullptr, sectionCount_);
        return;
    }
    // Twice 44.1 kHz gives 88200 / 187.5, rounded to 470, whose nearest power of two is 512.
    const int32_t c = int32_t(std::nearbyint(highRate * kTapsPerHertz));
    const int32_t n = NearestPowerOfTwo(c);
    fir_.DesignLowPass(0.49 * sampleRate_, highRate, n, -1.0, true);
    fir_.UpdateSpectrum();
}

void ZOversampler::Reserve(ZOversamplerChannelState& state, int32_t maxBlock) const
{
    const int32_t m = (maxBlock > 0 ? maxBlock : 1) * (factor_ > 1 ? factor_ : 1);
    SizeBuffer(state.up, m);
    SizeBuffer(state.high, m);
    if (factor_ >= 2 && linearPhase_)
    {
        state.firUp.Prepare(fir_, m);
        state.firDown.Prepare(fir_, m);
    }
}

void ZOversampler::ResetChannel(ZOversamplerChannelState& state) const
{
    if (factor_ < 2)
        return;
    if (!linearPhase_)
    {
        for (ZFilterSectionState& s : state.iirUp)
            s = ZFilterSectionState{};
        for (ZFilterSectionState& s : state.iirDown)
            s = ZFilterSectionState{};
        return;
    }
    state.firUp.Reset();
    state.firDown.Reset();
}

int32_t ZOversampler::GetLatency() const
{
    if (factor_ < 2 || !linearPhase_)
        return 0;
    // Two group delays of (L - 1) / 2 and two pre-rolls of B / 2 at the high rate. Decimation keeps every
    // factor-th sample, so the impulse peaks at the base-rate sample nearest to that delay (for the factors
    // that do not divide it, one above the quotient as often as not).
    const int32_t delay = fir_.GetKernelLength() - 1 + fir_.GetFFTSize();
    // Adding half the factor rounds to the nearest sample: a delay of 1538 at factor 5 gives 1540
    // / 5 = 308, for 307.6.
    return (delay + factor_ / 2) / factor_;
}

int32_t ZOversampler::GetTailLength() const
{
    if (factor_ < 2)
        return 0;
    return linearPhase_ ? fir_.GetKernelLength() / factor_ : kIirTail;
}

void ZOversampler::Filter(ZFFTFilterState& fir, ZFilterSectionState* iir, float* samples, int32_t m)
{
    if (linearPhase_)
        fir_.Process(fir, samples, samples, m);
    else
        ZVectorKernels::BiquadCascade(sections_.records, iir, sectionCount_, samples, samples, m, true);
}

void ZOversampler::Upsample(ZOversamplerChannelState& state, const float* input, int32_t n)
{
    const int32_t factor = factor_ > 1 ? factor_ : 1;
    const int32_t m = n * factor;
    if (m <= 0)
        return;
    SizeBuffer(state.up, m);
    SizeBuffer(state.high, m);
    float* up = state.up.Items();
    platform::signal::Zero(up, m);
    // The filter does not run here, so its memory stays as the last filtered block left it.
    if (!input)
    {
        platform::signal::Zero(state.high.Items(), m);
        return;
    }
    // At factor 4 an input of 0.5 becomes 2, 0, 0, 0, whose mean is 0.5 again; without the gain
    // the low-pass would return a quarter of the level.
    const float gain = float(factor);
    for (int32_t i = 0; i < n; ++i)
        up[i * factor] = input[i] * gain;
    if (factor_ >= 2)
        Filter(state.firUp, state.iirUp, up, m);
    platform::signal::Zero(state.high.Items(), m);
}

void ZOversampler::PrepareChannel(ZOversamplerChannelState& state, int32_t n)
{
    const int32_t m = n * (factor_ > 1 ? factor_ : 1);
    if (m <= 0)
        return;
    SizeBuffer(state.high, m);
    platform::signal::Zero(state.high.Items(), m);
}

void ZOversampler::Downsample(ZOversamplerChannelState& state, float* output, int32_t n, bool accumulate)
{
    const int32_t factor = factor_ > 1 ? factor_ : 1;
    const int32_t m = n * factor;
    // With fewer than m samples in the high buffer the call ends with output as it was, not
    // zeroed.
    if (m <= 0 || state.high.GetCount() < m)
        return;
    float* high = state.high.Items();
    // The low-pass must run before the thinning, or content above half the base rate would fold
    // back into the result.
    if (factor_ >= 2)
        Filter(state.firDown, state.iirDown, high, m);
    if (accumulate)
        ZVectorKernels::AccumulateStrided(output, high, n, factor);
    else
        ZVectorKernels::GatherStrided(output, high, n, factor);
}
