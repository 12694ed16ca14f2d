#include "library/dsp/resampling/ZResampler.h"

#include "library/core/ZException.h"
#include "library/dsp/kernels/ZVectorKernels.h"
#include "library/dsp/resampling/ZSincTable.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "platform/signal/ZSignal.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
constexpr int32_t kHistory = 18;  // taps on either side of the centre
constexpr int32_t kBlock = 1024;  // source samples consumed per window
constexpr int32_t kWindow = kBlock + kHistory + 1;  // 1043: the block plus the right-hand taps
constexpr int32_t kFastPiece = 1024;

inline double KernelAt(int32_t t, double fraction)
{
    return kSincTable[t] + (kSincTable[t + 1] - kSincTable[t]) * fraction;
}
}

int32_t ComputeResampledLength(int32_t length, double oldRate, double newRate)
{
    const double exact = double(length) * newRate / oldRate;
    if (!(exact >= 0.0 && exact < double(std::numeric_limits<int32_t>::max()) + 1.0))
        throw ZException("The converted sample length is out of range.", kErrorGeneral);
    return int32_t(int64_t(exact));
}

void ResampleChannelHighQuality(float* dst, int32_t newLength, const float* src, int32_t length, double step)
{
    // x[k] for k in j - 18 .. j + 1042 lives at samples[k - j + 18].
    double samples[kHistory + kWindow];
    std::fill_n(samples, kHistory, 0.0);
    double p = 0.0;
    int32_t i = 0;
    for (int64_t j = 0; j < length && i < newLength; j += kBlock)
    {
        const int64_t available = std::min<int64_t>(kWindow, length - j);
        for (int64_t k = 0; k < kWindow; ++k)
            samples[kHistory + k] = k < available ? double(src[j + k]) : 0.0;
        const double end = double(j + std::min<int64_t>(kBlock, length - j));
        while (p < end && i < newLength)
        {
            const int64_t n = int64_t(p);
            const double r = p - double(n);
            const double d = 128.0 * r;
            const double e = 128.0 - d;
            const int32_t D = int32_t(d);
            const int32_t E = int32_t(e);
            const double dFraction = d - D;
            const double eFraction = e - E;
            const double* x = samples + kHistory + (n - j);
            double sum = KernelAt(D, dFraction) * x[0];
            for (int32_t m = 0; m < kHistory; ++m)
                sum += KernelAt(D + 128 * (m + 1), dFraction) * x[-1 - m] + KernelAt(E + 128 * m, eFraction) * x[1 + m];
            dst[i++] = float(sum);
            p += step;
        }
        std::memcpy(samples, samples + kHistory + kBlock - kHistory, sizeof(double) * kHistory);
    }
    if (i < newLength)
        platform::signal::Zero(dst + i, newLength - i);
}

void ResampleChannelFast(float* dst, int32_t newLength, const float* src, int32_t length, double step)
{
    double p = 0.0;
    for (int32_t o = 0; o < newLength; o += kFastPiece)
    {
        const int32_t count = std::min(kFastPiece, newLength - o);
        const double room = (double(float(length)) - 1.0 - p) / step;
        const int32_t valid = room <= 0.0 ? 0 : (room >= double(count) ? count : int32_t(room));
        ZVectorKernels::PhaseBlockGenerate(dst + o, valid, src, length - 2, p, step);
        platform::signal::Zero(dst + o + valid, count - valid);
        p += step * valid;
    }
}

void ZSampleBuffer::ChangeSampleRate(double sampleRate, bool highQuality)
{
    if (std::llround(sampleRate) == std::llround(GetSampleRate()))
        return;
    if (GetLength() <= 0)
        return;
    Resample(ComputeResampledLength(GetLength(), GetSampleRate(), sampleRate), highQuality);
    SetSampleRate(sampleRate);
}

void ZSampleBuffer::Resample(int32_t newLength, bool highQuality)
{
    if (newLength == GetLength())
        return;
    if (newLength < 0)
        newLength = 0;
    const int32_t length = GetLength();
    const double step = newLength > 0 ? double(length) / double(newLength) : 0.0;
    const int32_t sourceChannels = length > 0 ? GetChannelArrayCount() : 0;

    ZSampleBuffer converted;
    converted.SetSampleRate(GetSampleRate());
    converted.Allocate(uint32_t(GetChannelCount()), newLength);

    // A borrowed source has no guard samples of its own, and the cubic read needs them.
    std::unique_ptr<float[]> guarded;
    if (!highQuality && IsBorrowed() && length > 0)
        guarded = std::make_unique<float[]>(size_t(length) + 4);

    for (int32_t c = 0; c < GetChannelCount(); ++c)
    {
        float* out = converted.GetChannel(c);
        if (c >= sourceChannels || GetChannel(c) == nullptr)
        {
            platform::signal::Zero(out, newLength);
            continue;
        }
        const float* in = GetChannel(c);
        if (highQuality)
        {
            ResampleChannelHighQuality(out, newLength, in, length, step);
            continue;
        }
        if (guarded)
        {
            guarded[0] = 0.0f;
            platform::signal::Copy(guarded.get() + 1, in, length);
            std::fill_n(guarded.get() + 1 + length, 3, 0.0f);
            in = guarded.get() + 1;
        }
        ResampleChannelFast(out, newLength, in, length, step);
    }
    // The converted channels' memory becomes this buffer's; the old channels and the chunk list go.
    TakeChannels(converted);
}
