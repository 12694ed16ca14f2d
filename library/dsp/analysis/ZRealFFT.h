#pragma once
// The power-of-two real FFT set-up every FFT user shares. Spectra are in the packed order: element 0 the real
// value of bin 0, element 1 the real value of bin N/2, then re and im of bins 1 .. N/2 - 1.

#include "platform/signal/ZSignalFFT.h"

#include <cstdint>

template <class T>
class ZRealFFTOf
{
public:
    ZRealFFTOf() = default;
    ZRealFFTOf(const ZRealFFTOf&) = delete;
    ZRealFFTOf& operator=(const ZRealFFTOf&) = delete;

    // Builds the set-up for n points (a power of two, 1 .. 2^23) with the scaling divideInverse asks for;
    // nothing when size and scaling are unchanged. Returns false for any other n (the set-up is then empty
    // and the transforms do nothing). Allocates the tables and the scratch: set-up only.
    bool SetSize(int32_t n);
    void Free();

    int32_t GetSize() const { return size_; }
    int32_t GetOrder() const { return order_; }
    // Elements of scratch that the transforms with a caller's work buffer need.
    int32_t GetWorkSize() const { return setup_.WorkSize(); }

    // In place; the set-up's own scratch (one thread at a time). Audio thread, no allocation.
    void Forward(T* data) { setup_.Forward(data); }
    void Inverse(T* data) { setup_.Inverse(data); }
    // In place with the caller's scratch of GetWorkSize() elements; the set-up is only read.
    void Forward(T* data, T* work) const { setup_.Forward(data, work); }
    void Inverse(T* data, T* work) const { setup_.Inverse(data, work); }

    // When set (default), the inverse divides by N; when clear, neither direction scales. Read by SetSize.
    bool divideInverse = true;
    // The factor processing classes apply after the inverse transform.
    T outputScale = T(1);

private:
    platform::signal::RealFFTSetup<T> setup_;
    int32_t size_ = 0;
    int32_t order_ = 0;
    bool builtDivided_ = true;
};

using ZRealFFT = ZRealFFTOf<float>;
using ZFFTSetup = ZRealFFTOf<double>;

extern template class ZRealFFTOf<float>;
extern template class ZRealFFTOf<double>;
