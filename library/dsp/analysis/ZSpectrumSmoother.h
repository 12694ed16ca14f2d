#pragma once
// Smoothing of the analyser's 1024-point display curves across frequency with a width that varies along the
// axis. ZSmoothingKernel is one normalised Gaussian of 2 ceil(width) + 1 taps (blended towards a box when asked),
// applied as a weighted mean (directly, or through an FFT for wide kernels) or as a weighted maximum that keeps a
// lone peak at its height. ZSpectrumSmoother holds a set of kernels of growing width and the SmoothnessEnv
// envelope: every kernel smooths the whole curve and each point takes its value between the two kernels that
// bracket the smoothing the envelope asks for there (its square, so that most of the axis stays narrow).
//
// Threads: a kernel's builds and passes allocate only while its sizes grow, so a kernel reserved for its largest
// width and length (Reserve) may run on the audio thread; the smoother's passes over several kernels and a change
// of the set hold its lock and stay off the audio thread. A single kernel takes no lock.

#include "library/core/containers/ZArray.h"
#include "library/core/threads/ZLock.h"
#include "library/dsp/analysis/ZRealFFT.h"
#include "library/io/envelope/ZEnvelope.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZSmoothingKernel
{
public:
    // Widths below 31 taps per side convolve directly; wider ones through the FFT (when allowed).
    static constexpr int32_t kFFTHalfWidth = 31;

    explicit ZSmoothingKernel(double width = 1.0) { Build(width, 0.0); }
    ZSmoothingKernel(const ZSmoothingKernel&) = delete;
    ZSmoothingKernel& operator=(const ZSmoothingKernel&) = delete;

    // Weights exp(-(2k / width)^2) for k = -h .. h, h = ceil(width), blended towards 1 by boxBlend, normalised to
    // sum 1; nothing when width and blend are unchanged (within 1e-10), weights kept when h < 1.
    void Build(double width, double boxBlend);
    // Releases every buffer; the object stays.
    void Free();

    // dst = the weighted mean of src, its ends extended by copies of the end values. src and dst may be one array.
    void ApplyAverage(const float* src, float* dst, int32_t n, bool allowFFT);
    // dst[j] = B max_t (w[t] padded[j + t]): each neighbour weighted relative to a centre weight of 1.
    void ApplyMaximum(const float* src, float* dst, int32_t n);
    // Readies the work buffer (and the kernel spectrum for the FFT) for n points; returns the padded length.
    int32_t PrepareBuffers(int32_t n, bool useFFT);
    // Sizes the weights, the work buffer, the spectrum and the FFT for kernels up to maxHalfWidth taps per side
    // and blocks up to maxLength, so that later builds and passes within them allocate nothing. Set-up thread.
    void Reserve(int32_t maxHalfWidth, int32_t maxLength, bool useFFT);

    // ---- One period of a periodic signal (a waveform cycle) ----
    // dst = src smoothed as one period: through the FFT when allowFFT and the half-width is kFFTHalfWidth or
    // more, else directly; a kernel of one tap per side copies. src and dst may be one array. L >= half-width.
    void ApplyPeriodic(const float* src, float* dst, int32_t L, bool allowFFT);
    // work[0 .. W) = the end of the period (n samples), the period, then its start again (W - L - n samples,
    // at most L). The block must hold at least n samples.
    void GatherInput(const float* input, float* work, int32_t L, int32_t W) const;
    // output[k] = sum over i of c[i] work[k + i], k < L: the kernel centred on input sample k. output and work
    // differ.
    void ConvolveDirect(float* output, const float* work, int32_t L) const;
    // The same through the real FFT of size M (work is M long, prepared by PrepareBuffers, and is overwritten).
    void ConvolveFFT(float* output, float* work, int32_t L, int32_t M);

    int32_t GetHalfWidth() const { return halfWidth_; }
    double GetWidth() const { return width_; }
    const float* GetWeights() const { return weights_.Items(); }
    // Below one tap per side the last kernel built stays (its taps).
    int32_t GetTapCount() const { return halfWidth_ < 1 ? builtTaps_ : 2 * halfWidth_ + 1; }
    double GetNormaliser() const { return normaliser_; }

private:
    void Pad(const float* src, int32_t n, int32_t length);
    // A kernel of one tap either side (or an empty curve) leaves the curve as it is: copied, true.
    bool PassesThrough(const float* src, float* dst, int32_t n) const;

    int32_t halfWidth_ = 0;
    double width_ = -1.0;
    double boxBlend_ = 0.0;
    ZFloatArray weights_;  // grown, never shrunk: its count may exceed the taps
    int32_t builtTaps_ = 0;
    ZFloatArray work_;
    int32_t fftSize_ = 0;
    ZRealFFT fft_;
    ZFloatArray spectrum_;
    double normaliser_ = 1.0;
};

class ZSpectrumSmoother
{
public:
    // SmoothnessEnv with ranges 0 .. 1 and a straight line from (0, 1) to (1, 0); no kernel.
    ZSpectrumSmoother();
    ZSpectrumSmoother(const ZSpectrumSmoother&) = delete;
    ZSpectrumSmoother& operator=(const ZSpectrumSmoother&) = delete;

    // Kernels from lo = max(a, 1) to hi = max(b, lo): g = ceil(log2(hi / lo)) + 1 of them with widths
    // lo + (hi - lo) i^2 / g^2, one of width lo when hi = lo > 1, none at 1. Nothing when lo and hi are unchanged.
    void SetRange(double a, double b);
    // Grows the set with kernels of width 1, or (deleteRemoved) shrinks it.
    void ResizeKernels(int32_t count, bool deleteRemoved);
    // Shrinks the set to max(count, 0) kernels (detach only forgets them); a larger count changes nothing.
    void SetKernelCount(int32_t count, bool detach);
    void ClearKernels() { SetKernelCount(0, false); }

    // The multi-kernel passes: weighted mean and weighted maximum. src and dst may be one array.
    void ProcessAverage(const float* src, float* dst, int32_t n);
    void ProcessMaximum(const float* src, float* dst, int32_t n);

    int32_t GetKernelCount() const { return int32_t(kernels_.size()); }
    ZSmoothingKernel& GetKernel(int32_t index) { return *kernels_[size_t(index)]; }
    double GetMinimumWidth() const { return minimumWidth_; }
    double GetMaximumWidth() const { return maximumWidth_; }
    // The fractional kernel index of each point of the last pass.
    const float* GetPositions() const { return positions_.Items(); }
    int32_t GetPositionCount() const { return positions_.GetCount(); }
    ZLock& GetLock() { return lock_; }

    // x: display position 0 .. 1, y: smoothing amount 0 .. 1.
    ZEnvelope SmoothnessEnv;

private:
    void Process(const float* src, float* dst, int32_t n, bool maximum);
    // Whether the envelope's points changed since the positions were last computed (taking the new ones).
    bool EnvelopeChanged();
    double EvaluateEnvelope(double x) const;

    std::vector<std::unique_ptr<ZSmoothingKernel>> kernels_;
    double maximumWidth_ = 0.0;
    double minimumWidth_ = 0.0;
    // The envelope's points the positions were computed from; cleared when the kernel set changes.
    std::vector<double> compiled_;
    bool compiledValid_ = false;
    ZFloatArray positions_;
    ZFloatArray temporaries_;
    ZLock lock_;
};
