#include "library/dsp/resampling/ZResampler.h"

#include "library/core/ZException.h"
#include "library/dsp/resampling/ZSincTable.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "library/kernels/ZVectorKernels.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace
{
constexpr int32_t kSteps = kSincStepsPerSample;  // table entries per source sample
constexpr int32_t kSide = 18;  // taps either side of the centre when stretching
constexpr int32_t kTaps = 2 * kSide + 1;
constexpr int32_t kFastPiece = 1024;

// The stretching read takes, for the fraction r of a sample (d = 128 r, e = 128 - d, D and E their integer
// parts), entries D + 128 k behind the centre and E + 128 m ahead of it, each as value + slope * fraction
// with slope = table[t + 1] - table[t]. Arranged by phase so that one fraction's taps are contiguous, in
// the order of the source samples x[n - 18] .. x[n] and x[n + 1] .. x[n + 18].
struct ZPhaseTable
{
    double behindValue[kSteps][kSide + 1];  // [D][i]: entry D + 128 (18 - i)
    double behindSlope[kSteps][kSide + 1];
    double aheadValue[kSteps + 1][kSide];  // [E][m]: entry E + 128 m, E = 0 .. 128
    double aheadSlope[kSteps + 1][kSide];
};

double Slope(int32_t t) { return kSincTable[t + 1] - kSincTable[t]; }

const ZPhaseTable& PhaseTable()
{
    static const std::unique_ptr<ZPhaseTable> table = []
    {
        auto built = std::make_unique<ZPhaseTable>();
        for (int32_t d = 0; d < kSteps; ++d)
            for (int32_t i = 0; i <= kSide; ++i)
            {
                const int32_t t = d + kSteps * (kSide - i);
                built->behindValue[d][i] = kSincTable[t];
                built->behindSlope[d][i] = Slope(t);
            }
        for (int32_t e = 0; e <= kSteps; ++e)
            for (int32_t m = 0; m < kSide; ++m)
            {
                const int32_t t = e + kSteps * m;
                built->aheadValue[e][m] = kSincTable[t];
                built->aheadSlope[e][m] = Slope(t);
            }
        return built;
    }();
    return *table;
}

// Sum of (value[k] + slope[k] * fraction) * x[k]: the taps of one output, read and applied in one pass with
// four running sums (the products are independent, so they pipeline).
inline double TapSum(const double* value, const double* slope, double fraction, const float* x, int32_t count)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int32_t k = 0;
    for (; k + 4 <= count; k += 4)
    {
        s0 += (value[k] + slope[k] * fraction) * double(x[k]);
        s1 += (value[k + 1] + slope[k + 1] * fraction) * double(x[k + 1]);
        s2 += (value[k + 2] + slope[k + 2] * fraction) * double(x[k + 2]);
        s3 += (value[k + 3] + slope[k + 3] * fraction) * double(x[k + 3]);
    }
    for (; k < count; ++k)
        s0 += (value[k] + slope[k] * fraction) * double(x[k]);
    return (s0 + s1) + (s2 + s3);
}

// Source samples first .. first + count - 1, with 0 outside the source.
const float* Window(const float* src, int32_t length, int64_t first, int32_t count, float* edge)
{
    if (first >= 0 && first + count <= length)
        return src + first;
    for (int32_t k = 0; k < count; ++k)
    {
        const int64_t at = first + k;
        edge[k] = at >= 0 && at < length ? src[at] : 0.0f;
    }
    return edge;
}

// Stretching: the 37-tap read of the table, for every output whose position lies inside the source.
int32_t StretchHighQuality(float* dst, int32_t newLength, const float* src, int32_t length, double step)
{
    const ZPhaseTable& phases = PhaseTable();
    float edge[kTaps];
    double p = 0.0;
    int32_t i = 0;
    for (; i < newLength && p < double(length); ++i, p += step)
    {
        const int64_t n = int64_t(p);
        const double d = double(kSteps) * (p - double(n));
        const double e = double(kSteps) - d;
        const int32_t D = int32_t(d);
        const int32_t E = int32_t(e);
        const float* x = Window(src, length, n - kSide, kTaps, edge);
        const double behind = TapSum(phases.behindValue[D], phases.behindSlope[D], d - D, x, kSide + 1);
        const double ahead = TapSum(phases.aheadValue[E], phases.aheadSlope[E], e - E, x + kSide + 1, kSide);
        dst[i] = float(behind + ahead);
    }
    return i;
}

// Shrinking: the kernel stretched by step, so that its cut-off and support scale with the ratio. Output at
// position p = n + r takes x[n + m] with the weight K(|m - r| / step) / step for m = -reach .. reach, K the
// linearly read table. The weights are laid out once per call for phases r = j / P of a sample
// (P = ceil(128 / step), so that neighbouring phases lie at most one table entry apart), each phase scaled
// so that its weights sum to 1 (a constant keeps its level exactly), and read like the table itself: the
// phase's weights plus their slope to the next phase times the fraction in between.
class ZShrinkKernel
{
public:
    explicit ZShrinkKernel(double step)
    {
        const double perSample = double(kSteps) / step;  // table entries per source sample
        reach_ = int32_t(double(kSincLastEntry + 1) / perSample) + 1;
        taps_ = 2 * reach_ + 1;
        phases_ = int32_t(std::ceil(double(kSteps) / step));
        const size_t weights = size_t(phases_ + 1) * size_t(taps_);
        value_.reset(new (std::nothrow) double[weights]);
        slope_.reset(new (std::nothrow) double[weights]);
        edge_.reset(new (std::nothrow) float[size_t(taps_)]);
        if (!value_ || !slope_ || !edge_)
            throw ZException("Out of memory.", kErrorGeneral);
        for (int32_t j = 0; j <= phases_; ++j)
        {
            const double r = double(j) / double(phases_);
            double* row = value_.get() + size_t(j) * size_t(taps_);
            for (int32_t k = 0; k < taps_; ++k)
            {
                const double t = std::fabs(double(k - reach_) - r) * perSample;
                if (t >= double(kSincLastEntry + 1))
                {
                    row[k] = 0.0;
                    continue;
                }
                const int32_t at = int32_t(t);
                const double slope = at + 1 < kSincTableSize ? kSincTable[at + 1] - kSincTable[at] : 0.0;
                row[k] = kSincTable[at] + slope * (t - at);
            }
            double sum = 0.0;
            for (int32_t k = 0; k < taps_; ++k)
                sum += row[k];
            for (int32_t k = 0; k < taps_; ++k)
                row[k] /= sum;
        }
        for (int32_t j = 0; j < phases_; ++j)
            for (int32_t k = 0; k < taps_; ++k)
            {
                const size_t at = size_t(j) * size_t(taps_) + size_t(k);
                slope_[at] = value_[at + size_t(taps_)] - value_[at];
            }
        std::fill_n(slope_.get() + size_t(phases_) * size_t(taps_), taps_, 0.0);
    }

    int32_t Run(float* dst, int32_t newLength, const float* src, int32_t length, double step)
    {
        double p = 0.0;
        int32_t i = 0;
        for (; i < newLength && p < double(length); ++i, p += step)
        {
            const int64_t n = int64_t(p);
            const double position = (p - double(n)) * double(phases_);
            const int32_t phase = std::min(int32_t(position), phases_ - 1);
            const size_t row = size_t(phase) * size_t(taps_);
            const float* x = Window(src, length, n - reach_, taps_, edge_.get());
            dst[i] = float(TapSum(value_.get() + row, slope_.get() + row, position - phase, x, taps_));
        }
        return i;
    }

private:
    int32_t reach_ = 0;  // taps either side of the centre
    int32_t taps_ = 0;
    int32_t phases_ = 0;
    std::unique_ptr<double[]> value_;
    std::unique_ptr<double[]> slope_;
    std::unique_ptr<float[]> edge_;
};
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
    if (newLength <= 0)
        return;
    const int32_t done = length <= 0  ? 0
                         : step > 1.0 ? ZShrinkKernel(step).Run(dst, newLength, src, length, step)
                                      : StretchHighQuality(dst, newLength, src, length, step);
    platform::signal::Zero(dst + done, newLength - done);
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
    {
        guarded.reset(new (std::nothrow) float[size_t(length) + 4]);
        if (!guarded)
            throw ZException("Out of memory.", kErrorGeneral);
    }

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
