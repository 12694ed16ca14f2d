#pragma once
// Real power-of-two FFT of 32-bit and 64-bit floats, in place, with spectra in the packed "Perm" order:
// element 0 is the real value of bin 0, element 1 the real value of bin N/2, then re and im of bins 1 … N/2 - 1.
// The forward transform is unscaled (X[k] = sum x[n] e^(-2 pi i k n / N)); the inverse is either unscaled (it
// then returns N times the original) or divided by N, chosen when the set-up is built.
//
// A set-up reads the twiddle tables of one size and holds its own scratch, both made by Init (allocates: never on
// the audio path). The tables of sizes up to 2^16 are worked out once per process and shared read-only by every
// set-up of that size and kernel; larger ones are the set-up's own. Transforms allocate nothing, take no lock and
// make no system call.

#include <cstddef>
#include <cstdint>

namespace platform::signal
{
enum class FFTScaling : int32_t
{
    Unscaled = 0,  // neither direction scales
    InverseByN = 1,  // the inverse divides by N
};

// Instruction set of the transform bodies. Best picks the widest the processor offers; a requested one the
// processor or the build lacks falls back to the next narrower. Sizes below 32 always run the portable code.
// Results of different kernels agree to rounding, not bit for bit (the AVX2 kernel fuses multiply and add); one
// kernel on one processor always gives the same bits.
enum class FFTKernel : int32_t
{
    Best = 0,
    Portable = 1,  // plain C++
    Sse2 = 2,
    Avx2 = 3,  // AVX2 and FMA, chosen at run time
};

constexpr int32_t kFFTMinOrder = 0;  // N = 1
constexpr int32_t kFFTMaxOrder = 23;  // N = 8388608

template <typename T>
class RealFFTSetup
{
public:
    RealFFTSetup() = default;  // empty: Size() 0, transforms do nothing
    RealFFTSetup(int32_t order, FFTScaling scaling, FFTKernel kernel = FFTKernel::Best)
    {
        Init(order, scaling, kernel);
    }
    ~RealFFTSetup();
    RealFFTSetup(const RealFFTSetup&) = delete;
    RealFFTSetup& operator=(const RealFFTSetup&) = delete;
    RealFFTSetup(RealFFTSetup&& other) noexcept;
    RealFFTSetup& operator=(RealFFTSetup&& other) noexcept;

    // Builds the set-up for N = 2^order. An order outside kFFTMinOrder … kFFTMaxOrder returns false and leaves the
    // object empty. Allocates (std::bad_alloc leaves it empty too); not on the audio path.
    bool Init(int32_t order, FFTScaling scaling, FFTKernel kernel = FFTKernel::Best);
    void Clear();  // frees the tables; the object is empty again

    bool IsEmpty() const { return size_ == 0; }
    int32_t Order() const { return order_; }
    int32_t Size() const { return size_; }  // N, 0 while empty
    FFTScaling Scaling() const { return scaling_; }
    FFTKernel Kernel() const { return kernel_; }  // the one chosen (Portable while empty)
    // Elements of T that the transforms taking a work buffer need (0 while empty).
    int32_t WorkSize() const { return workSize_; }
    // Bytes held by the set-up: its own scratch, and the tables where they are not shared.
    size_t MemoryBytes() const { return memoryBytes_; }

    // In place: N real values in, packed spectrum out. Uses the set-up's own scratch, so one thread at a time.
    void Forward(T* data);
    // In place: packed spectrum in, N real values out (divided by N when the set-up says so).
    void Inverse(T* data);
    // The same with the caller's scratch of WorkSize() elements; these leave the set-up untouched, so several
    // threads may share one set-up. data and work need no particular alignment and must not overlap.
    void Forward(T* data, T* work) const;
    void Inverse(T* data, T* work) const;

private:
    void Release();

    int32_t order_ = 0;
    int32_t size_ = 0;
    FFTScaling scaling_ = FFTScaling::Unscaled;
    int32_t workSize_ = 0;
    size_t memoryBytes_ = 0;
    void* memory_ = nullptr;  // one block: tables, then the own scratch
    const T* tables_ = nullptr;
    T* scratch_ = nullptr;
    FFTKernel kernel_ = FFTKernel::Portable;
};

using RealFFTSetup32 = RealFFTSetup<float>;
using RealFFTSetup64 = RealFFTSetup<double>;

extern template class RealFFTSetup<float>;
extern template class RealFFTSetup<double>;
}
