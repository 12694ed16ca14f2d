/*
 * Smooths a curve with a strength that varies along it. SetRange builds a row of bell-shaped
 * kernels from narrow to wide; Process runs each of them over the whole input and then, point by
 * point, mixes the two neighbouring results that SmoothnessEnv asks for. A kernel works either as
 * a weighted average, directly or by FFT, or as a weighted maximum. Each pass first copies the
 * input with its margins into the kernel's work_, so a kernel serves one pass at a time.
 */
#include "library/dsp/analysis/ZSpectrumSmoother.h"

#include "library/kernels/ZVectorKernels.h"
#include "platform/signal/ZSignal.h"
#include "platform/signal/ZSignalComplex.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
// Grows an array to at least n elements; never shrinks (a pass repeats with the same sizes).
void Grow(ZFloatArray& array, int32_t n)
{
    // A longer array keeps its old length and tail, so callers go by their own lengths and not by
    // GetCount.
    if (array.GetCount() < n)
        array.SetCountForOverwrite(n);
}
}  // namespace

// ---- One kernel ----

void ZSmoothingKernel::Build(double width, double boxBlend)
{
    if (std::fabs(width - width_) < 1e-10 && std::fabs(boxBlend - boxBlend_) < 1e-10)
        return;
    width_ = width;
    boxBlend_ = boxBlend;
    const double ceiling = std::ceil(width);
    // The cap keeps the conversion to an integer and the tap count in range. A width that is zero,
    // negative or not a number fails the comparison and gives 0, which PassesThrough treats as no
    // smoothing.
    halfWidth_ = ceiling >= 1.0 ? int32_t(std::min(ceiling, 1e6)) : 0;
    if (halfWidth_ < 1)
        return;
    const int32_t h = halfWidth_;
    // Grown, never shrunk: a narrower kernel after a wide one must not reallocate on the audio thread.
    Grow(weights_, 2 * h + 1);
    builtTaps_ = 2 * h + 1;
    // The kernel's stored transform belongs to the old weights; 0 makes PrepareBuffers work it out
    // again.
    fftSize_ = 0;
    float* w = weights_.Items();
    w[h] = 1.0f;
    // The left half in single precision from the double exponents, as the vector exponential gives them.
    for (int32_t k = 1; k <= h; ++k)
    {
        // The weight falls to 1/e at half the width and to e^-4 at the full width. Width 2 gives h
        // = 2 and a left half of 0.018, 0.368 beside the centre 1.
        const double e = 2.0 * double(k) / width;
        w[h - k] = std::exp(-float(e * e));
    }
    // Lifts the side taps towards 1; a blend of 1 makes all taps equal, a plain mean over 2h + 1
    // points.
    if (std::fabs(boxBlend) >= 1e-10)
        for (int32_t k = 0; k < h; ++k)
            w[k] = float(double(w[k]) * (1.0 - boxBlend) + boxBlend);
    const double sum = platform::signal::SumAccurate(w, h);
    for (int32_t k = 1; k <= h; ++k)
        w[h + k] = w[h - k];
    // The sum of all taps before scaling. Dividing by it leaves a constant curve unchanged, and
    // ApplyMaximum multiplies by it to undo the division. For width 2 it is 2 * 0.386 + 1 = 1.772.
    normaliser_ = 2.0 * sum + 1.0;
    // The centre of a box blend is 1 as well: the blend leaves it alone.
    platform::signal::MulC(w, w, 2 * h + 1, float(1.0 / normaliser_));
}

void ZSmoothingKernel::Free()
{
    weights_.Free();
    work_.Free();
    spectrum_.Free();
    fft_.Free();
    fftSize_ = 0;
    builtTaps_ = 0;
}

// Returns the length the caller must fill in work_: the signal with h points on either side, for
// the FFT rounded up to a power of two. 1024 points with h = 64 need 1152 directly and 2048 by
// FFT. The kernel's transform is kept for as long as that length stays the same.
int32_t ZSmoothingKernel::PrepareBuffers(int32_t n, bool useFFT)
{
    const int32_t c = n + 2 * halfWidth_;
    if (!useFFT)
    {
        Grow(work_, c);
        return c;
    }
    const int32_t m = c < 3 ? c : int32_t(std::bit_ceil(uint32_t(c)));
    Grow(work_, m);
    if (m != fftSize_)
    {
        Grow(spectrum_, m);
        platform::signal::Zero(spectrum_.Items(), m);
        platform::signal::Copy(spectrum_.Items(), weights_.Items(), 2 * halfWidth_ + 1);
        fft_.SetSize(m);
        fft_.Forward(spectrum_.Items());
        fftSize_ = m;
    }
    return m;
}

// Uses the same length rule as PrepareBuffers; the two have to change together, or the reserved
// sizes no longer fit the passes.
void ZSmoothingKernel::Reserve(int32_t maxHalfWidth, int32_t maxLength, bool useFFT)
{
    const int32_t c = maxLength + 2 * maxHalfWidth;
    weights_.Reserve(2 * maxHalfWidth + 1);
    if (!useFFT)
    {
        work_.Reserve(c);
        return;
    }
    const int32_t m = c < 3 ? c : int32_t(std::bit_ceil(uint32_t(c)));
    work_.Reserve(m);
    spectrum_.Reserve(m);
    fft_.SetSize(m);
}

// Wraps the period around both ends. With L = 8, a half width of 2 and W = 12, work holds points
// 6, 7, then 0 to 7, then 0, 1. The half width must not exceed L, as the lead is read back from
// the end.
void ZSmoothingKernel::GatherInput(const float* input, float* work, int32_t L, int32_t W) const
{
    const int32_t n = halfWidth_;
    platform::signal::Copy(work, input + L - n, n);
    platform::signal::Copy(work + n, input, L);
    platform::signal::Copy(work + n + L, input, W - L - n);
}

void ZSmoothingKernel::ConvolveDirect(float* output, const float* work, int32_t L) const
{
    const float* c = weights_.Items();
    // The first tap overwrites output and the others add to it, one tap over all points at a time.
    // The kernel is symmetric, so sliding it unreversed is still a convolution.
    ZVectorKernels::MulConstAddConst(output, work, L, c[0], 0.0f);
    for (int32_t i = 1; i <= 2 * halfWidth_; ++i)
        ZVectorKernels::MulConstAdd(output, work + i, L, c[i]);
}

void ZSmoothingKernel::ConvolveFFT(float* output, float* work, int32_t L, int32_t M)
{
    // Set again because Reserve can leave the transform at another size than the stored kernel
    // spectrum has.
    fft_.SetSize(M);
    fft_.Forward(work);
    platform::signal::MulPerm(work, work, spectrum_.Items(), M);
    fft_.Inverse(work);
    if (std::fabs(double(fft_.outputScale) - 1.0) >= 1e-10)
        platform::signal::MulC(work, work, M, fft_.outputScale);
    // The circular convolution with the causal kernel lags by 2n: this is the centred result.
    platform::signal::Copy(output, work + 2 * halfWidth_, L);
}

// Smooths a closed curve, whose end runs on into its beginning, where ApplyAverage repeats the end
// values instead.
void ZSmoothingKernel::ApplyPeriodic(const float* src, float* dst, int32_t L, bool allowFFT)
{
    if (PassesThrough(src, dst, L))
        return;
    const bool useFFT = allowFFT && halfWidth_ >= kFFTHalfWidth;
    const int32_t w = PrepareBuffers(L, useFFT);
    // The period is read whole before dst is written, so src and dst may be one array.
    GatherInput(src, work_.Items(), L, w);
    if (useFFT)
        ConvolveFFT(dst, work_.Items(), L, w);
    else
        ConvolveDirect(dst, work_.Items(), L);
}

// Repeats the first and last values outwards, so the ends are not drawn towards zero. The right
// side is filled to the full length, because work_ still holds earlier passes beyond the margin.
// Needs n of at least 1.
void ZSmoothingKernel::Pad(const float* src, int32_t n, int32_t length)
{
    float* p = work_.Items();
    const int32_t h = halfWidth_;
    platform::signal::Set(p, h, src[0]);
    platform::signal::Move(p + h, src, n);
    platform::signal::Set(p + h + n, length - h - n, src[n - 1]);
}

// Does the copying itself when it answers true. A half width of 1 or less, hence any width up to
// 1, leaves the curve as it is; an n of 0 or less writes nothing.
bool ZSmoothingKernel::PassesThrough(const float* src, float* dst, int32_t n) const
{
    if (n > 0 && halfWidth_ <= 1)
        platform::signal::Move(dst, src, n);
    return n <= 0 || halfWidth_ <= 1;
}

void ZSmoothingKernel::ApplyAverage(const float* src, float* dst, int32_t n, bool allowFFT)
{
    if (PassesThrough(src, dst, n))
        return;
    const int32_t h = halfWidth_;
    const bool useFFT = h >= kFFTHalfWidth && allowFFT;
    const int32_t m = PrepareBuffers(n, useFFT);
    Pad(src, n, m);
    const float* p = work_.Items();
    const float* w = weights_.Items();
    if (!useFFT)
    {
        // The taps from p + j on are centred on p[j + h], which is src[j]. Reading from the padded
        // copy lets dst be src.
        for (int32_t j = 0; j < n; ++j)
            dst[j] = platform::signal::Dot(w, p + j, 2 * h + 1);
        return;
    }
    ConvolveFFT(dst, work_.Items(), n, m);
}

void ZSmoothingKernel::ApplyMaximum(const float* src, float* dst, int32_t n)
{
    if (PassesThrough(src, dst, n))
        return;
    const int32_t h = halfWidth_;
    const int32_t c = PrepareBuffers(n, false);
    Pad(src, n, c);
    const float* p = work_.Items();
    const float* w = weights_.Items();
    // Brings the centre weight back to 1, so a peak keeps its height and spreads as the bell: at
    // width 2 a lone 1.0 gives its neighbours 0.368. This relies on values of zero or more, since
    // small weights would pull negative ones up towards 0.
    const float b = float(normaliser_);
    for (int32_t j = 0; j < n; ++j)
    {
        float best = w[0] * p[j];
        for (int32_t t = 1; t <= 2 * h; ++t)
            best = std::max(best, w[t] * p[j + t]);
        dst[j] = b * best;
    }
}

// ---- The kernel set ----

ZSpectrumSmoother::ZSpectrumSmoother()
{
    // Strongest smoothing at the start of the curve, falling in a straight line to the weakest at
    // its end.
    SmoothnessEnv.AddPoint(new ZEnvelopePoint(0.0, 1.0, 0.0));
    SmoothnessEnv.AddPoint(new ZEnvelopePoint(1.0, 0.0, 0.0));
}

void ZSpectrumSmoother::SetRange(double a, double b)
{
    const double lo = std::max(a, 1.0);
    const double hi = std::max(b, lo);
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    if (std::fabs(hi - maximumWidth_) < 1e-10 && std::fabs(lo - minimumWidth_) < 1e-10)
        return;
    minimumWidth_ = lo;
    maximumWidth_ = hi;
    // The factor is 1 / ln 2, so g is the number of octaves from lo to hi, rounded up. Widths 1 to
    // 10 span 3.32 octaves: g = 4 and five kernels, spaced quadratically at 1, 1.5625, 3.25,
    // 6.0625 and 10.
    const int32_t g = int32_t(std::ceil(std::log(hi / lo) * 1.4426950408889634));
    if (g > 0)
    {
        ResizeKernels(g + 1, true);
        for (int32_t i = 0; i <= g; ++i)
            kernels_[size_t(i)]->Build(lo + (hi - lo) * double(i) * double(i) / (double(g) * double(g)), 0.0);
    }
    else if (lo > 1.0)
    {
        ResizeKernels(1, true);
        kernels_[0]->Build(lo, 0.0);
    }
    else
        SetKernelCount(0, false);
    // Process scales its positions by the number of kernels but does not compare that number.
    // Dropping the envelope's snapshot makes EnvelopeChanged answer true, which gets them worked
    // out afresh.
    compiled_.clear();
    compiledValid_ = false;
}

void ZSpectrumSmoother::ResizeKernels(int32_t count, bool deleteRemoved)
{
    if (count > GetKernelCount())
    {
        while (GetKernelCount() < count)
            kernels_.push_back(std::make_unique<ZSmoothingKernel>(1.0));
        return;
    }
    if (count < GetKernelCount() && deleteRemoved)
        SetKernelCount(count, false);
}

// Only ever shortens the row; a larger count is ignored. With detach the kernels are released
// before the resize, which would otherwise delete them, and their deletion falls to whoever holds
// them.
void ZSpectrumSmoother::SetKernelCount(int32_t count, bool detach)
{
    if (count > GetKernelCount())
        return;
    const size_t keep = size_t(std::max(count, 0));
    for (size_t i = keep; i < kernels_.size(); ++i)
    {
        if (detach)
            (void)kernels_[i].release();
        else
            kernels_[i]->Free();
    }
    kernels_.resize(keep);
    kernels_.shrink_to_fit();
}

void ZSpectrumSmoother::ProcessAverage(const float* src, float* dst, int32_t n) { Process(src, dst, n, false); }
void ZSpectrumSmoother::ProcessMaximum(const float* src, float* dst, int32_t n) { Process(src, dst, n, true); }

// Expects the points in ascending x. Where two share an x the curve steps, and that x itself takes
// the later point's value. Without points the answer is 0, the narrowest kernel.
double ZSpectrumSmoother::EvaluateEnvelope(double x) const
{
    // The points as straight segments between them, level beyond the ends.
    const size_t points = compiled_.size() / 2;
    if (points == 0)
        return 0.0;
    if (x <= compiled_[0])
        return compiled_[1];
    for (size_t i = 1; i < points; ++i)
    {
        const double x1 = compiled_[2 * i];
        if (x < x1)
        {
            const double x0 = compiled_[2 * i - 2], y0 = compiled_[2 * i - 1], y1 = compiled_[2 * i + 1];
            return x1 - x0 > 1e-300 ? y0 + (x - x0) * (y1 - y0) / (x1 - x0) : y1;
        }
    }
    return compiled_[2 * points - 1];
}

// Stores the new snapshot as it compares, so a change is reported once: the caller has to act on a
// true answer.
bool ZSpectrumSmoother::EnvelopeChanged()
{
    std::vector<double> points;
    points.reserve(size_t(2 * SmoothnessEnv.GetPointCount()));
    for (int32_t i = 0; i < SmoothnessEnv.GetPointCount(); ++i)
    {
        points.push_back(SmoothnessEnv.GetPoint(i).x);
        points.push_back(SmoothnessEnv.GetPoint(i).y);
    }
    if (compiledValid_ && points == compiled_)
        return false;
    compiled_.swap(points);
    compiledValid_ = true;
    return true;
}

void ZSpectrumSmoother::Process(const float* src, float* dst, int32_t n, bool maximum)
{
    if (n <= 0)
        return;
    const int32_t kernels = GetKernelCount();
    if (kernels == 0)
    {
        platform::signal::Move(dst, src, n);
        return;
    }
    // A single kernel applies evenly to the whole curve; the envelope has no say.
    if (kernels == 1)
    {
        if (maximum)
            kernels_[0]->ApplyMaximum(src, dst, n);
        else
            kernels_[0]->ApplyAverage(src, dst, n, true);
        return;
    }
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    const bool resized = positions_.GetCount() != n;
    if (positions_.GetCount() < n)
        positions_.SetCountForOverwrite(n);
    Grow(temporaries_, kernels * n);
    const bool changed = EnvelopeChanged();
    if (resized || changed)
    {
        const double dx = 1.0 / double(std::max(n, 2) - 1);
        float* position = positions_.Items();
        for (int32_t j = 0; j < n; ++j)
        {
            const double y = EvaluateEnvelope(double(j) * dx);
            // A fractional kernel index. With five kernels y = 0.7 gives 0.49 * 4 = 1.96, so the
            // point takes 4% of kernel 1 and 96% of kernel 2.
            position[j] = float(y * y * double(kernels - 1));
        }
    }
    // One row of n results per kernel. All rows are finished before dst is written, so dst may be
    // src.
    for (int32_t k = 0; k < kernels; ++k)
    {
        float* t = temporaries_.Items() + size_t(k) * size_t(n);
        if (maximum)
            kernels_[size_t(k)]->ApplyMaximum(src, t, n);
        else
            kernels_[size_t(k)]->ApplyAverage(src, t, n, true);
    }
    const float* position = positions_.Items();
    const float* t = temporaries_.Items();
    for (int32_t j = 0; j < n; ++j)
    {
        const float f = position[j];
        const int32_t i = int32_t(f);
        if (i < 0)
            dst[j] = t[j];
        else if (i >= kernels - 1)
            dst[j] = t[size_t(kernels - 1) * size_t(n) + size_t(j)];
        else
        {
            const float a = t[size_t(i) * size_t(n) + size_t(j)];
            const float b = t[size_t(i + 1) * size_t(n) + size_t(j)];
            dst[j] = a + (f - float(i)) * (b - a);
        }
    }
}
