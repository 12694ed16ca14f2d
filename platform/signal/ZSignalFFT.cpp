#include "platform/signal/ZSignalFFT.h"

#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <utility>

// A real transform of N points runs as a complex transform of M = N/2 points over the even/odd pairs
// z[n] = x[2n] + i x[2n+1], followed (forward) or preceded (inverse) by one pass that splits or joins the even
// and odd spectra. The packed order falls out of that pass: Z[0] yields bins 0 and N/2, which take the slot of
// Z[0], and every other bin k keeps the slot of Z[k].
//
// The complex transform is a Stockham radix-4 decimation in frequency (a radix-2 pass last when log2 M is odd):
// each pass reads one buffer and writes the other in natural order, so no bit reversal is needed. The passes
// alternate between data and the scratch; the real pass is placed in or out of place so that the result ends in
// data.

namespace platform::signal
{
namespace
{
constexpr size_t kAlign = 64;

template <typename T>
struct Cx
{
    T re, im;
};

template <typename T>
inline Cx<T> operator+(Cx<T> a, Cx<T> b)
{
    return {a.re + b.re, a.im + b.im};
}
template <typename T>
inline Cx<T> operator-(Cx<T> a, Cx<T> b)
{
    return {a.re - b.re, a.im - b.im};
}
template <typename T>
inline Cx<T> operator*(Cx<T> a, Cx<T> b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
template <typename T>
inline Cx<T> Conj(Cx<T> a)
{
    return {a.re, -a.im};
}

// Table layout, in T elements from the start:
//   per radix-4 pass with span n (n = M, M/4, …, down to 4): w^p, then w^2p, then w^3p for p = 0 … n/4 - 1,
//   as (re, im) pairs, w = e^(-2 pi i / n);
//   then the real pass: e^(-2 pi i k / N) for k = 0 … N/4.
struct Layout
{
    int32_t m = 0;  // complex points
    int32_t passes = 0;  // radix-4 passes
    bool radix2 = false;  // one radix-2 pass last
    size_t realTwiddles = 0;  // offset of the real pass's table
    size_t tableElements = 0;
};

Layout MakeLayout(int32_t order)
{
    Layout l;
    const int32_t mOrder = order > 0 ? order - 1 : 0;
    l.m = 1 << mOrder;
    l.passes = mOrder / 2;
    l.radix2 = (mOrder & 1) != 0;
    size_t offset = 0;
    for (int32_t n = l.m; n >= 4; n /= 4)
        offset += 3 * static_cast<size_t>(n / 4) * 2;
    l.realTwiddles = offset;
    l.tableElements = offset + (static_cast<size_t>(l.m / 2) + 1) * 2;
    return l;
}

template <typename T>
void FillTables(T* tables, const Layout& l)
{
    // Angles in double, reduced by symmetry is not needed: cos/sin of 2 pi p / n are accurate to an ulp.
    T* t = tables;
    for (int32_t n = l.m; n >= 4; n /= 4)
    {
        const int32_t q = n / 4;
        for (int32_t k = 1; k <= 3; ++k)
            for (int32_t p = 0; p < q; ++p)
            {
                const double a = -2.0 * std::numbers::pi * static_cast<double>(k * static_cast<int64_t>(p)) / n;
                *t++ = static_cast<T>(std::cos(a));
                *t++ = static_cast<T>(std::sin(a));
            }
    }
    const double nReal = 2.0 * l.m;
    for (int32_t k = 0; k <= l.m / 2; ++k)
    {
        const double a = -2.0 * std::numbers::pi * k / nReal;
        *t++ = static_cast<T>(std::cos(a));
        *t++ = static_cast<T>(std::sin(a));
    }
}

// One radix-4 pass: span n, stride s (n * s = M), from x to y. Inverse passes use the conjugate twiddles.
template <typename T, bool Inverse>
void Radix4Pass(const Cx<T>* x, Cx<T>* y, const Cx<T>* w, int32_t n, int32_t s)
{
    const int32_t q4 = n / 4;
    const Cx<T>* w1 = w;
    const Cx<T>* w2 = w + q4;
    const Cx<T>* w3 = w + 2 * q4;
    for (int32_t p = 0; p < q4; ++p)
    {
        const Cx<T> t1 = Inverse ? Conj(w1[p]) : w1[p];
        const Cx<T> t2 = Inverse ? Conj(w2[p]) : w2[p];
        const Cx<T> t3 = Inverse ? Conj(w3[p]) : w3[p];
        for (int32_t q = 0; q < s; ++q)
        {
            const Cx<T> a = x[q + s * p], b = x[q + s * (p + q4)];
            const Cx<T> c = x[q + s * (p + 2 * q4)], d = x[q + s * (p + 3 * q4)];
            const Cx<T> apc = a + c, amc = a - c, bpd = b + d, bmd = b - d;
            // Forward: -i (b - d); inverse: +i (b - d).
            const Cx<T> jbmd = Inverse ? Cx<T>{-bmd.im, bmd.re} : Cx<T>{bmd.im, -bmd.re};
            y[q + s * (4 * p + 0)] = apc + bpd;
            y[q + s * (4 * p + 1)] = t1 * (amc + jbmd);
            y[q + s * (4 * p + 2)] = t2 * (apc - bpd);
            y[q + s * (4 * p + 3)] = t3 * (amc - jbmd);
        }
    }
}

template <typename T>
void Radix2Pass(const Cx<T>* x, Cx<T>* y, int32_t s)
{
    for (int32_t q = 0; q < s; ++q)
    {
        const Cx<T> a = x[q], b = x[q + s];
        y[q] = a + b;
        y[q + s] = a - b;
    }
}

// Runs the complex passes starting in `from`; returns the buffer holding the result.
template <typename T, bool Inverse>
Cx<T>* ComplexTransform(const T* tables, const Layout& l, Cx<T>* from, Cx<T>* other)
{
    const Cx<T>* w = reinterpret_cast<const Cx<T>*>(tables);
    Cx<T>* x = from;
    Cx<T>* y = other;
    int32_t s = 1;
    for (int32_t n = l.m; n >= 4; n /= 4, s *= 4)
    {
        Radix4Pass<T, Inverse>(x, y, w, n, s);
        w += 3 * (n / 4);
        std::swap(x, y);
    }
    if (l.radix2)
    {
        Radix2Pass(x, y, s);
        std::swap(x, y);
    }
    return x;
}

// Forward split: Z (complex spectrum of the pairs, in src) to the packed real spectrum in dst; dst may be src.
template <typename T>
void SplitSpectrum(const Cx<T>* z, Cx<T>* dst, const Cx<T>* w, int32_t m)
{
    const Cx<T> z0 = z[0];
    for (int32_t k = 1, j = m - 1; k <= j; ++k, --j)
    {
        const Cx<T> a = z[k], b = Conj(z[j]);
        const Cx<T> e = {(a.re + b.re) * T(0.5), (a.im + b.im) * T(0.5)};
        // (a - b) / (2i) = ((a - b).im, -(a - b).re) / 2
        const Cx<T> o = {(a.im - b.im) * T(0.5), (b.re - a.re) * T(0.5)};
        const Cx<T> wo = w[k] * o;
        dst[k] = e + wo;
        dst[j] = Conj(e - wo);
    }
    dst[0] = {z0.re + z0.im, z0.re - z0.im};
}

// Inverse join: packed real spectrum in src to the complex spectrum of the pairs in dst, times c; dst may be src.
template <typename T>
void JoinSpectrum(const Cx<T>* x, Cx<T>* dst, const Cx<T>* w, int32_t m, T c)
{
    const Cx<T> x0 = x[0];  // (X[0], X[N/2])
    for (int32_t k = 1, j = m - 1; k <= j; ++k, --j)
    {
        const Cx<T> a = x[k], b = Conj(x[j]);
        const Cx<T> e = a + b;
        const Cx<T> o = (a - b) * Conj(w[k]);
        // Z[k] = e + i o, Z[j] = conj(e - i o)
        dst[k] = {(e.re - o.im) * c, (e.im + o.re) * c};
        dst[j] = {(e.re + o.im) * c, (o.re - e.im) * c};
    }
    dst[0] = {(x0.re + x0.im) * c, (x0.re - x0.im) * c};
}

template <typename T>
void ForwardT(const T* tables, const Layout& l, T* data, T* work)
{
    Cx<T>* d = reinterpret_cast<Cx<T>*>(data);
    Cx<T>* z = ComplexTransform<T, false>(tables, l, d, reinterpret_cast<Cx<T>*>(work));
    SplitSpectrum(z, d, reinterpret_cast<const Cx<T>*>(tables + l.realTwiddles), l.m);
}

template <typename T>
void InverseT(const T* tables, const Layout& l, T* data, T* work, T c)
{
    Cx<T>* d = reinterpret_cast<Cx<T>*>(data);
    Cx<T>* w = reinterpret_cast<Cx<T>*>(work);
    // An odd pass count ends in the other buffer from where it starts: start in the scratch then.
    const bool odd = ((l.passes + (l.radix2 ? 1 : 0)) & 1) != 0;
    Cx<T>* start = odd ? w : d;
    JoinSpectrum(d, start, reinterpret_cast<const Cx<T>*>(tables + l.realTwiddles), l.m, c);
    ComplexTransform<T, true>(tables, l, start, odd ? d : w);
}
}

template <typename T>
RealFFTSpec<T>::~RealFFTSpec()
{
    Release();
}

template <typename T>
RealFFTSpec<T>::RealFFTSpec(RealFFTSpec&& other) noexcept
{
    *this = std::move(other);
}

template <typename T>
RealFFTSpec<T>& RealFFTSpec<T>::operator=(RealFFTSpec&& other) noexcept
{
    if (this != &other)
    {
        Release();
        order_ = std::exchange(other.order_, 0);
        size_ = std::exchange(other.size_, 0);
        scaling_ = std::exchange(other.scaling_, FFTScaling::Unscaled);
        workSize_ = std::exchange(other.workSize_, 0);
        memoryBytes_ = std::exchange(other.memoryBytes_, 0);
        memory_ = std::exchange(other.memory_, nullptr);
        tables_ = std::exchange(other.tables_, nullptr);
        scratch_ = std::exchange(other.scratch_, nullptr);
        kernel_ = std::exchange(other.kernel_, 0);
    }
    return *this;
}

template <typename T>
void RealFFTSpec<T>::Release()
{
    if (memory_ != nullptr)
        ::operator delete(memory_, std::align_val_t(kAlign));
    order_ = 0;
    size_ = 0;
    scaling_ = FFTScaling::Unscaled;
    workSize_ = 0;
    memoryBytes_ = 0;
    memory_ = nullptr;
    tables_ = nullptr;
    scratch_ = nullptr;
    kernel_ = 0;
}

template <typename T>
void RealFFTSpec<T>::Clear()
{
    Release();
}

template <typename T>
bool RealFFTSpec<T>::Init(int32_t order, FFTScaling scaling)
{
    Release();
    if (order < kFFTMinOrder || order > kFFTMaxOrder)
        return false;
    const Layout l = MakeLayout(order);
    const int32_t n = 1 << order;
    const int32_t work = 2 * l.m;
    auto roundUp = [](size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; };
    const size_t tableBytes = roundUp(l.tableElements * sizeof(T));
    const size_t bytes = tableBytes + roundUp(static_cast<size_t>(work) * sizeof(T));
    void* memory = ::operator new(bytes, std::align_val_t(kAlign));
    T* tables = static_cast<T*>(memory);
    FillTables(tables, l);
    memory_ = memory;
    memoryBytes_ = bytes;
    tables_ = tables;
    scratch_ = reinterpret_cast<T*>(static_cast<char*>(memory) + tableBytes);
    order_ = order;
    size_ = n;
    scaling_ = scaling;
    workSize_ = work;
    return true;
}

template <typename T>
void RealFFTSpec<T>::Forward(T* data)
{
    Forward(data, scratch_);
}

template <typename T>
void RealFFTSpec<T>::Inverse(T* data)
{
    Inverse(data, scratch_);
}

template <typename T>
void RealFFTSpec<T>::Forward(T* data, T* work) const
{
    if (size_ == 0)
        return;
    if (size_ == 1)
        return;  // X[0] = x[0]
    ForwardT(tables_, MakeLayout(order_), data, work);
}

template <typename T>
void RealFFTSpec<T>::Inverse(T* data, T* work) const
{
    if (size_ == 0)
        return;
    if (size_ == 1)
        return;  // x[0] = X[0], whether or not divided by N = 1
    const T c = scaling_ == FFTScaling::InverseByN ? T(1) / static_cast<T>(size_) : T(1);
    InverseT(tables_, MakeLayout(order_), data, work, c);
}

template class RealFFTSpec<float>;
template class RealFFTSpec<double>;
}
