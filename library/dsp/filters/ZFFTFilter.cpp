/*
 * Designs low-pass and high-pass kernels, turns them into spectra, and convolves streams of any
 * block size in hops of half the FFT size. A design call changes only the taps; UpdateSpectrum
 * carries them into the spectrum that Process reads. MultiplyByComplement works on that spectrum,
 * so it comes after UpdateSpectrum, and a later update discards its product. Process keeps what
 * changes in the channel's state, whose two queues turn the caller's blocks into hops.
 */
#include "library/dsp/filters/ZFFTFilter.h"

#include "library/dsp/common/ZBufferSizing.h"
#include "platform/signal/ZSignal.h"
#include "platform/signal/ZSignalComplex.h"

#include <cmath>
#include <numbers>

namespace
{
// 180 / (this * f) taps hold about 12.5 periods of f.
constexpr double kHybridPeriods = 14.357078426905355;
constexpr int32_t kKaiserType = 8;

// Keeps N/2 at or above L - 1, so a hop convolved with the kernel (N/2 + L - 1 samples) fits in N
// without wrapping round: L = 100 gives 198, raised to 256.
int32_t FFTSizeFor(int32_t kernelLength)
{
    const int32_t span = 2 * kernelLength - 2;
    return span < 3 ? span : zarray_detail::PowerOfTwoAtOrAbove(span);
}

}

void ZFFTFilterState::Prepare(const ZFFTFilter& filter, int32_t maxBlock)
{
    const int32_t n = filter.GetFFTSize();
    const int32_t h = n / 2;
    if (maxBlock < 1)
        maxBlock = 1;
    // Up to N/2 - 1 samples can still be waiting when a whole block arrives.
    input.Reserve(h + maxBlock);
    output.Reserve(2 * h + maxBlock);
    if (overlap.GetCount() < h)
    {
        const int32_t old = overlap.GetCount();
        SizeBuffer(overlap, h);
        platform::signal::Zero(overlap.Items() + old, h - old);
    }
    const int32_t workSize = n + filter.GetWorkSize();
    if (work.GetCount() < workSize)
        SizeBuffer(work, workSize);
}

void ZFFTFilterState::Reset()
{
    input.Clear();
    output.Clear();
    platform::signal::Zero(overlap.Items(), overlap.GetCount());
    // The next Process primes the output queue with N/2 zeros again; a state kept across a change
    // of N needs this, or its delay stays that of the old size.
    firstBlock = true;
}

void ZFFTFilterState::Free()
{
    input.Free();
    output.Free();
    overlap.Free();
    work.Free();
    firstBlock = true;
}

ZFFTFilter::ZFFTFilter()
{
    window_.kaiserAttenuation = 170.0;
    fft_.divideInverse = true;
}

void ZFFTFilter::SetKernelLength(int32_t length)
{
    kernel_.SetCount(length > 0 ? length : 0);  // keeps the taps, new ones zero
}

void ZFFTFilter::UpdateSpectrum()
{
    const int32_t length = kernel_.GetCount();
    const int32_t n = FFTSizeFor(length);
    fftSize_ = n;
    if (n <= 0)
    {
        spectrum_.Free();
        return;
    }
    SizeBuffer(spectrum_, n);
    float* s = spectrum_.Items();
    const int32_t copied = length < n ? length : n;
    platform::signal::Copy(s, kernel_.Items(), copied);
    platform::signal::Zero(s + copied, n - copied);
    fft_.SetSize(n);
    fft_.Forward(s);
}

void ZFFTFilter::DesignLowPass(double cutoffHz, double sampleRateHz, int32_t half, double hybridFrequencyHz,
                               bool applyWindow)
{
    const int32_t length = (half > 0 ? half : 0) | 1;
    int32_t e = length;
    if (hybridFrequencyHz > 0.0)
    {
        const double limit = 180.0 * sampleRateHz / (kHybridPeriods * hybridFrequencyHz);
        // Compared as doubles before the cast, so a very low frequency cannot overflow the
        // integer. At a rate of 48000 and a frequency of 1000 the limit is about 601.8, giving 601
        // taps; a 1025-tap kernel is then zero outside taps 212 to 812.
        const int32_t taps = (limit < double(length) ? int32_t(limit) : length) | 1;
        e = taps < length ? taps : length;
    }
    windowedLength_ = e;
    SizeBuffer(kernel_, length);
    float* h = kernel_.Items();
    platform::signal::Zero(h, length);
    const int32_t centre = length / 2;
    const double ratio = 2.0 * cutoffHz / sampleRateHz;
    // The limit of the expression below as k goes to 0, where it would divide by zero.
    h[centre] = float(ratio);
    for (int32_t k = 1; k <= e / 2; ++k)
    {
        const double v = std::sin(std::numbers::pi * ratio * double(k)) / (std::numbers::pi * double(k));
        h[centre + k] = float(v);
        h[centre - k] = float(v);
    }
    if (applyWindow)
    {
        window_.Set(e, kKaiserType, false);
        const float* w = window_.Points();
        const int32_t first = (length - e) / 2;
        for (int32_t i = 0; i < e; ++i)
            h[first + i] *= w[i];
    }
}

void ZFFTFilter::InvertToHighPass()
{
    const int32_t length = kernel_.GetCount();
    if (length <= 0)
        return;
    float* h = kernel_.Items();
    // SetKernelLength may have shortened the kernel since the design, so the range is held inside
    // it.
    const int32_t e = windowedLength_ < length ? windowedLength_ : length;
    for (int32_t i = (length - e) / 2; i < (length + e) / 2; ++i)
        h[i] = -h[i];
    h[length / 2] += 1.0f;
}

void ZFFTFilter::MultiplyByComplement(const ZFFTFilter& other)
{
    const int32_t n = fftSize_;
    if (n <= 0)
        return;
    ZFloatArray complement;
    SizeBuffer(complement, n);
    float* c = complement.Items();
    platform::signal::Zero(c, n);
    const int32_t la = other.GetKernelLength() < n ? other.GetKernelLength() : n;
    // Starts from other's taps, not its spectrum, because the product needs both transforms at
    // this filter's N.
    for (int32_t i = 0; i < la; ++i)
        c[i] = -other.Kernel()[i];
    if (other.GetKernelLength() / 2 < n)
        c[other.GetKernelLength() / 2] += 1.0f;
    fft_.SetSize(n);
    fft_.Forward(c);
    platform::signal::MulPerm(spectrum_.Items(), spectrum_.Items(), c, n);
}

void ZFFTFilter::Process(ZFFTFilterState& state, const float* input, float* output, int32_t count) const
{
    const int32_t n = fftSize_;
    const int32_t h = n / 2;
    if (h <= 0)
    {
        if (count > 0 && input != output)
            platform::signal::Copy(output, input, count);
        return;
    }
    if (state.overlap.GetCount() < h || state.work.GetCount() < n + fft_.GetWorkSize())
        state.Prepare(*this, count);  // not prepared for this filter: allocates once
    if (state.firstBlock)
    {
        state.firstBlock = false;
        // The zeros keep the final read from running short. With N/2 = 128 and blocks of 100, the
        // first call runs no hop and leaves 28 of them; the second runs one hop, holds 156 and
        // leaves 56.
        state.output.WriteConstant(0.0f, h);
    }
    if (count <= 0)
        return;
    // The input is queued before any output is written, which lets both be the same buffer.
    state.input.Write(input, count);
    float* frame = state.work.Items();
    float* scratch = frame + n;
    float* overlap = state.overlap.Items();
    const float* spectrum = spectrum_.Items();
    const float scale = fft_.outputScale;
    while (state.input.GetFill() >= h)
    {
        state.input.Read(frame, h);
        platform::signal::Zero(frame + h, h);
        fft_.Forward(frame, scratch);
        platform::signal::MulPerm(frame, frame, spectrum, n);
        fft_.Inverse(frame, scratch);
        if (std::fabs(double(scale) - 1.0) >= 1e-10)
            platform::signal::MulC(frame, frame, n, scale);
        // A hop's tail is at most L - 1 samples, so it ends within the next hop and one saved half
        // is enough.
        for (int32_t i = 0; i < h; ++i)
            frame[i] += overlap[i];
        state.output.Write(frame, h);
        platform::signal::Copy(overlap, frame + h, h);
    }
    state.output.Read(output, count);
}

void ZFFTFilter::Free()
{
    kernel_.Free();
    window_.Free();
    spectrum_.Free();
    fft_.Free();
    fftSize_ = 0;
    windowedLength_ = 0;
}
