#pragma once
// The FIR engine of the linear-phase crossover: one band's kernel convolved with blocks of any length by FFT
// overlap-add in double precision. Each channel keeps its running state in a ZFilterStage whose two queues turn
// the caller's blocks into fixed rounds of N samples (N half the FFT length); the output is the input convolved
// with the kernel and delayed by exactly N samples.

#include "library/dsp/analysis/ZRealFFT.h"

#include <cstdint>
#include <vector>

// A first-in first-out queue of doubles in a ring that grows but never shrinks.
class ZDoubleFifo
{
public:
    // Makes room for n samples in total without growing later. Set-up; allocates.
    void Reserve(int32_t n);
    // Appends n samples (or n copies of a value); grows the ring when they do not fit (allocates then).
    void Write(const double* source, int32_t n);
    void WriteValue(double value, int32_t n);
    // Removes the n oldest samples into destination; n must not exceed the count.
    void Read(double* destination, int32_t n);
    void Clear() { count_ = read_ = 0; }

    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return int32_t(ring_.size()); }

private:
    template <class Fill>
    void Append(int32_t n, Fill fill);
    // The stored samples in order at the start of a ring of at least n samples.
    void Unwrap(int32_t n);

    std::vector<double> ring_;
    int32_t count_ = 0;
    int32_t read_ = 0;
};

// One channel of one band.
class ZFilterStage
{
public:
    // Empty queues, zero overlap, unprimed: the next block starts again from silence with the same delay.
    void Restart();

    ZDoubleFifo input;
    ZDoubleFifo output;
    std::vector<double> overlap;  // N values
    bool unprimed = true;
    int32_t preparedLength = 0;  // the FFT length the queues were sized for
};

class ZFFTFilterDouble
{
public:
    // The kernel becomes n doubles long; added values are zero. Set-up.
    void ResizeKernel(int32_t n);
    double* Kernel() { return kernel_.data(); }
    const double* Kernel() const { return kernel_.data(); }
    int32_t GetKernelLength() const { return int32_t(kernel_.size()); }
    // F = the smallest power of two not below 2L - 2 (2L - 2 below 3); the kernel zero-padded to F and
    // transformed. Set-up; allocates.
    void PrepareSpectrum();
    int32_t GetFFTLength() const { return fftLength_; }
    // (L + F) / 2: the round delay N plus the kernel's centre for a symmetric kernel of L = N taps.
    int32_t GetLatency() const { return (GetKernelLength() + fftLength_) / 2; }

    // Sizes the stage's queues and overlap for blocks of up to maxBlock samples (restarting it when the FFT
    // length changed), so that processing allocates nothing. Set-up.
    void PrepareStage(ZFilterStage& stage, int32_t maxBlock) const;
    // Filters n samples through the stage; source may be destination. One stage at a time per filter (the
    // transform's work block is the filter's). Audio thread; allocates nothing once the stage is prepared.
    void Process(ZFilterStage& stage, const double* source, double* destination, int32_t n);

private:
    std::vector<double> kernel_;
    std::vector<double> spectrum_;
    std::vector<double> block_;
    int32_t fftLength_ = 0;
    ZFFTSetup fft_;
};
