#include "library/dsp/analysis/ZOverlapFFT.h"

#include "library/dsp/common/ZBufferSizing.h"
#include "platform/signal/ZSignal.h"

#include <cmath>

namespace
{
constexpr int32_t kHannType = 2;

void SizeAndZero(ZFloatArray& array, int32_t n) { SizeBufferZeroed(array, n, n); }
}

ZOverlapFFTBase::ZOverlapFFTBase() { window.kaiserAttenuation = 170.0; }

void ZOverlapFFTBase::ComputeOverlap()
{
    const int32_t n = frameSize;
    const double product = overlap * double(n);
    int32_t count = product >= 2147483647.0 ? 2147483647 : (product > -2147483648.0 ? int32_t(product) : 0);
    if (std::isnan(product))
        count = 0;
    if (count > n - 1)
        count = n - 1;
    if (count < 0)
        count = 0;
    overlapSamples = count;
    overlapFraction = double(count) / double(n);
    hopFraction = 1.0 - overlap;
}

void ZOverlapFFTBase::SetFrameSize()
{
    if (frameSize <= 0)
        return;
    const int32_t old = overlapSamples;
    ComputeOverlap();
    if (window.GetCount() != frameSize)
    {
        window.Set(frameSize, kHannType, true);
        Reset();
    }
    else if (overlapSamples != old)
    {
        Reset();
    }
}

void ZOverlapFFTBase::Reset()
{
    if (frameSize <= 0)
        return;
    ComputeOverlap();
    fill = overlapSamples;
    outputPosition = 0;
}

void ZOverlapFFTProcessor::Reset()
{
    if (frameSize <= 0)
        return;
    ZOverlapFFTBase::Reset();
    const int32_t n = frameSize;
    // The first frame is the overlap's zeros and then new input, and the work frame is written whole before each
    // use: only the overlap and the accumulator need zeros.
    SizeBufferZeroed(input_, n, fill);
    SizeAndZero(output_, 2 * n);
    SizeBufferForOverwrite(work_, n);
    fft.divideInverse = false;
    fft.SetSize(n);
}

void ZOverlapFFTProcessor::Process(const float* input, float* output, int32_t count)
{
    const int32_t n = frameSize;
    // Frame size 0: the frame would never fill, so nothing is written at all.
    if (count <= 0 || n <= 0)
        return;
    if (input_.GetCount() < n || output_.GetCount() < 2 * n || work_.GetCount() < n || fft.GetSize() != n)
    {
        // Not set up for this frame size: silence rather than whatever the caller's buffer held.
        platform::signal::Zero(output, count);
        return;
    }
    const double sum = synthesisWindow ? window.GetSumOfSquares() : window.GetSum();
    fft.outputScale = float(hopFraction / sum);
    const float scale = fft.outputScale;
    const int32_t g = overlapSamples;
    const int32_t hop = n - g;
    float* in = input_.Items();
    float* acc = output_.Items();
    float* work = work_.Items();
    const float* w = window.Points();

    int32_t consumed = 0;
    int32_t delivered = 0;
    while (consumed < count)
    {
        const int32_t k = count - consumed < n - fill ? count - consumed : n - fill;
        platform::signal::Copy(in + fill, input + consumed, k);
        fill += k;
        consumed += k;
        if (fill < n)
            break;

        OnFrame(n, in);
        for (int32_t i = 0; i < n; ++i)
            work[i] = in[i] * w[i];
        OnWindowedFrame(n, work);
        fft.Forward(work);
        OnSpectrum(n, work);
        fft.Inverse(work);
        if (std::fabs(double(scale) - 1.0) >= 1e-10)
            platform::signal::MulC(work, work, n, scale);
        if (synthesisWindow)
            for (int32_t i = 0; i < n; ++i)
                work[i] *= w[i];
        for (int32_t i = 0; i < n; ++i)
            acc[hop + i] += work[i];

        // The rest of this hop's samples are final now: they answer the input taken since the hop began.
        const int32_t d = hop - outputPosition;
        platform::signal::Copy(output + delivered, acc + outputPosition, d);
        delivered += d;
        outputPosition = 0;
        platform::signal::Move(acc, acc + hop, 2 * n - hop);
        platform::signal::Zero(acc + 2 * n - hop, hop);
        platform::signal::Move(in, in + hop, g);
        fill = g;
    }
    const int32_t rest = count - delivered;
    platform::signal::Copy(output + delivered, acc + outputPosition, rest);
    outputPosition += rest;
}

void ZOverlapFFTProcessor::SkipSilence(int32_t count)
{
    const int32_t hop = frameSize - overlapSamples;
    if (count <= 0 || frameSize <= 0 || hop <= 0)
        return;
    // Between frames fill runs from g up to N, and the output position with it from 0.
    const int32_t into = int32_t((int64_t(fill - overlapSamples) + int64_t(count)) % hop);
    fill = overlapSamples + into;
    outputPosition = into;
}

void ZOverlapFFTAnalyzer::SetFrameSize()
{
    const int32_t n = frameSize;
    if (n <= 0)
        return;
    if (fill > n)
        fill = n;
    window.Set(n, kHannType, false);
    ComputeOverlap();
    SizeBuffer(frame_, n);
    SizeBuffer(work_, n);
    fft.SetSize(n);
}

void ZOverlapFFTAnalyzer::Reset()
{
    if (frameSize <= 0)
        return;
    fill = 0;
    platform::signal::Zero(frame_.Items(), frame_.GetCount());
    platform::signal::Zero(work_.Items(), work_.GetCount());
}

void ZOverlapFFTAnalyzer::Process(const float* input, int32_t count)
{
    const int32_t n = frameSize;
    if (n <= 0 || count < 1 || frame_.GetCount() < n || work_.GetCount() < n || fft.GetSize() != n)
        return;
    const int32_t g = overlapSamples;
    float* frame = frame_.Items();
    float* work = work_.Items();
    const float* w = window.Points();
    int32_t consumed = 0;
    while (consumed < count)
    {
        const int32_t k = count - consumed < n - fill ? count - consumed : n - fill;
        platform::signal::Copy(frame + fill, input + consumed, k);
        fill += k;
        consumed += k;
        if (fill < n)
            break;
        OnFrame(n, frame);
        for (int32_t i = 0; i < n; ++i)
            work[i] = frame[i] * w[i];
        OnWindowedFrame(n, work);
        fft.Forward(work);
        OnSpectrum(n, work);
        platform::signal::Move(frame, frame + (n - g), g);
        fill = g;
    }
}
