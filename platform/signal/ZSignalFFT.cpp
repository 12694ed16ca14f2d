#include "platform/signal/ZSignalFFT.h"

#include "platform/ZCpuFeatures.h"
#include "platform/signal/ZSignalFFTAvx2.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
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
// data. The vector passes (ZSignalFFTPasses.inl) run with SSE2 lane types here and with AVX2 lane types in
// ZSignalFFTAvx2.cpp; the portable passes below serve builds without SSE2 and sizes below 32.

#if defined(__SSE2__)
#include <emmintrin.h>

namespace platform::signal
{
namespace
{
// Two complex floats.
struct SseF
{
    using T = float;
    static constexpr int32_t K = 2;
    __m128 v;

    static SseF Load(const float* p) { return {_mm_loadu_ps(p)}; }
    static void Store(float* p, SseF a) { _mm_storeu_ps(p, a.v); }
    static SseF Splat(float x) { return {_mm_set1_ps(x)}; }
    static __m128 SignRe() { return _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN)); }
    static __m128 SignIm() { return _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0)); }
    static __m128 Swap(__m128 a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)); }
    static SseF Add(SseF a, SseF b) { return {_mm_add_ps(a.v, b.v)}; }
    static SseF Sub(SseF a, SseF b) { return {_mm_sub_ps(a.v, b.v)}; }
    static SseF Scale(SseF a, SseF s) { return {_mm_mul_ps(a.v, s.v)}; }
    static SseF MulMinusI(SseF a) { return {_mm_xor_ps(Swap(a.v), SignIm())}; }
    static SseF MulPlusI(SseF a) { return {_mm_xor_ps(Swap(a.v), SignRe())}; }
    static SseF Conj(SseF a) { return {_mm_xor_ps(a.v, SignIm())}; }
    // im holds (-wi, wi) pairs: x w = x re + swap(x) im.
    static SseF Mul(SseF x, SseF re, SseF im)
    {
        return {_mm_add_ps(_mm_mul_ps(x.v, re.v), _mm_mul_ps(Swap(x.v), im.v))};
    }
    static SseF MulConj(SseF x, SseF re, SseF im)
    {
        return {_mm_sub_ps(_mm_mul_ps(x.v, re.v), _mm_mul_ps(Swap(x.v), im.v))};
    }
    static void Broadcast(const float* w, SseF& re, SseF& im)
    {
        re.v = _mm_set1_ps(w[0]);
        im.v = _mm_xor_ps(_mm_set1_ps(w[1]), SignRe());
    }
    static void Expand(const float* w, SseF& re, SseF& im)
    {
        const __m128 v = _mm_loadu_ps(w);
        re.v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 0, 0));
        im.v = _mm_xor_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 1, 1)), SignRe());
    }
    static SseF Reverse(SseF a) { return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(1, 0, 3, 2))}; }
    static void StoreTransposed4(float* y, SseF r0, SseF r1, SseF r2, SseF r3)
    {
        _mm_storeu_ps(y, _mm_movelh_ps(r0.v, r1.v));
        _mm_storeu_ps(y + 4, _mm_movelh_ps(r2.v, r3.v));
        _mm_storeu_ps(y + 8, _mm_movehl_ps(r1.v, r0.v));
        _mm_storeu_ps(y + 12, _mm_movehl_ps(r3.v, r2.v));
    }
};

// One complex double.
struct SseD
{
    using T = double;
    static constexpr int32_t K = 1;
    __m128d v;

    static SseD Load(const double* p) { return {_mm_loadu_pd(p)}; }
    static void Store(double* p, SseD a) { _mm_storeu_pd(p, a.v); }
    static SseD Splat(double x) { return {_mm_set1_pd(x)}; }
    static __m128d SignRe() { return _mm_set_pd(0.0, -0.0); }
    static __m128d SignIm() { return _mm_set_pd(-0.0, 0.0); }
    static __m128d Swap(__m128d a) { return _mm_shuffle_pd(a, a, 1); }
    static SseD Add(SseD a, SseD b) { return {_mm_add_pd(a.v, b.v)}; }
    static SseD Sub(SseD a, SseD b) { return {_mm_sub_pd(a.v, b.v)}; }
    static SseD Scale(SseD a, SseD s) { return {_mm_mul_pd(a.v, s.v)}; }
    static SseD MulMinusI(SseD a) { return {_mm_xor_pd(Swap(a.v), SignIm())}; }
    static SseD MulPlusI(SseD a) { return {_mm_xor_pd(Swap(a.v), SignRe())}; }
    static SseD Conj(SseD a) { return {_mm_xor_pd(a.v, SignIm())}; }
    static SseD Mul(SseD x, SseD re, SseD im)
    {
        return {_mm_add_pd(_mm_mul_pd(x.v, re.v), _mm_mul_pd(Swap(x.v), im.v))};
    }
    static SseD MulConj(SseD x, SseD re, SseD im)
    {
        return {_mm_sub_pd(_mm_mul_pd(x.v, re.v), _mm_mul_pd(Swap(x.v), im.v))};
    }
    static void Broadcast(const double* w, SseD& re, SseD& im)
    {
        re.v = _mm_set1_pd(w[0]);
        im.v = _mm_set_pd(w[1], -w[1]);
    }
    static void Expand(const double* w, SseD& re, SseD& im) { Broadcast(w, re, im); }
    static SseD Reverse(SseD a) { return a; }
    static void StoreTransposed4(double* y, SseD r0, SseD r1, SseD r2, SseD r3)
    {
        _mm_storeu_pd(y, r0.v);
        _mm_storeu_pd(y + 2, r1.v);
        _mm_storeu_pd(y + 4, r2.v);
        _mm_storeu_pd(y + 6, r3.v);
    }
};
}
}
#endif

#include "platform/signal/ZSignalFFTPasses.inl"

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

// Complex values per vector of a kernel for T; 0 for the portable code.
template <typename T>
int32_t LanesOf(FFTKernel kernel)
{
    const bool isFloat = sizeof(T) == sizeof(float);
    switch (kernel)
    {
    case FFTKernel::Avx2:
        return isFloat ? 4 : 2;
    case FFTKernel::Sse2:
        return isFloat ? 2 : 1;
    default:
        return 0;
    }
}

bool Sse2Built()
{
#if defined(__SSE2__)
    return true;
#else
    return false;
#endif
}

bool HasAvx2()
{
    // AVX2 + FMA + BMI2 with the AVX register state enabled by the operating system.
    static const bool has = fftpass::Avx2Built() && DetectCpuFeatureLevel() >= 8;
    return has;
}

// The widest kernel at or below the requested one that this build and processor can run for m complex points.
template <typename T>
FFTKernel ChooseKernel(FFTKernel requested, int32_t m)
{
    FFTKernel k = requested == FFTKernel::Best ? FFTKernel::Avx2 : requested;
    if (k == FFTKernel::Avx2 && !HasAvx2())
        k = FFTKernel::Sse2;
    if (k == FFTKernel::Sse2 && !Sse2Built())
        k = FFTKernel::Portable;
    // The vector passes need a quarter of the inner transform to fill whole vectors (at most 4 lanes).
    return m < 16 ? FFTKernel::Portable : k;
}

// Portable table layout, in T elements: per radix-4 pass with span n (n = M, M/4, …, down to 4): w^p, then
// w^2p, then w^3p for p = 0 … n/4 - 1 as (re, im), w = e^(-2 pi i / n); then the real pass as in the vector
// layout (ZSignalFFTPasses.inl).
Layout MakeLayout(int32_t order, int32_t lanes)
{
    Layout l;
    const int32_t mOrder = order > 0 ? order - 1 : 0;
    l.m = 1 << mOrder;
    l.passes = mOrder / 2;
    l.radix2 = (mOrder & 1) != 0;
    l.lanes = lanes;
    int64_t offset = 0;
    for (int32_t n = l.m; n >= 4; n /= 4)
    {
        offset += 6 * static_cast<int64_t>(n / 4);
        if (n == l.m)
            l.laterPasses = offset;
    }
    l.realTwiddles = offset;
    l.tableElements = offset + (static_cast<int64_t>(l.m / 2) + 1) * 2;
    return l;
}

// e^(-2 pi i j / n) in double, j reduced modulo n: accurate to a few ulps of double.
void UnitRoot(int64_t j, int64_t n, double& re, double& im)
{
    j %= n;
    const double a = 2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n);
    re = std::cos(a);
    im = -std::sin(a);
}

template <typename T>
void FillTables(T* tables, const Layout& l)
{
    T* t = tables;
    for (int32_t n = l.m; n >= 4; n /= 4)
    {
        const int32_t q = n / 4;
        if (l.lanes != 0 && n == l.m)
        {
            const int32_t k = l.lanes;
            for (int32_t block = 0; block < q; block += k)
                for (int32_t f = 1; f <= 3; ++f)
                    for (int32_t p = block; p < block + k; ++p)
                    {
                        double re, im;
                        UnitRoot(int64_t(f) * p, n, re, im);
                        *t++ = static_cast<T>(re);
                        *t++ = static_cast<T>(im);
                    }
        }
        else if (l.lanes != 0)
        {
            for (int32_t p = 0; p < q; ++p)
                for (int32_t f = 1; f <= 3; ++f)
                {
                    double re, im;
                    UnitRoot(int64_t(f) * p, n, re, im);
                    *t++ = static_cast<T>(re);
                    *t++ = static_cast<T>(im);
                }
        }
        else
        {
            for (int32_t f = 1; f <= 3; ++f)
                for (int32_t p = 0; p < q; ++p)
                {
                    double re, im;
                    UnitRoot(int64_t(f) * p, n, re, im);
                    *t++ = static_cast<T>(re);
                    *t++ = static_cast<T>(im);
                }
        }
    }
    for (int32_t k = 0; k <= l.m / 2; ++k)
    {
        double re, im;
        UnitRoot(k, 2 * int64_t(l.m), re, im);
        *t++ = static_cast<T>(re);
        *t++ = static_cast<T>(im);
    }
}

// One portable radix-4 pass: span n, stride s (n * s = M), from x to y. Inverse passes use the conjugate
// twiddles.
template <typename T, bool Inverse>
void PortableRadix4Pass(const Cx<T>* x, Cx<T>* y, const Cx<T>* w, int32_t n, int32_t s)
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
void PortableRadix2Pass(const Cx<T>* x, Cx<T>* y, int32_t s)
{
    for (int32_t q = 0; q < s; ++q)
    {
        const Cx<T> a = x[q], b = x[q + s];
        y[q] = a + b;
        y[q + s] = a - b;
    }
}

template <typename T, bool Inverse>
Cx<T>* PortableComplexPasses(const T* tables, const Layout& l, Cx<T>* from, Cx<T>* other)
{
    const Cx<T>* w = reinterpret_cast<const Cx<T>*>(tables);
    Cx<T>* x = from;
    Cx<T>* y = other;
    int32_t s = 1;
    for (int32_t n = l.m; n >= 4; n /= 4, s *= 4)
    {
        PortableRadix4Pass<T, Inverse>(x, y, w, n, s);
        w += 3 * (n / 4);
        std::swap(x, y);
    }
    if (l.radix2)
    {
        PortableRadix2Pass(x, y, s);
        std::swap(x, y);
    }
    return x;
}

template <typename T>
void PortableSplit(const Cx<T>* z, Cx<T>* dst, const Cx<T>* w, int32_t m)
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

template <typename T>
void PortableJoin(const Cx<T>* x, Cx<T>* dst, const Cx<T>* w, int32_t m, T c)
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
void PortableForward(const T* tables, const Layout& l, T* data, T* work)
{
    Cx<T>* d = reinterpret_cast<Cx<T>*>(data);
    Cx<T>* z = PortableComplexPasses<T, false>(tables, l, d, reinterpret_cast<Cx<T>*>(work));
    PortableSplit(z, d, reinterpret_cast<const Cx<T>*>(tables + l.realTwiddles), l.m);
}

template <typename T>
void PortableInverse(const T* tables, const Layout& l, T* data, T* work, T c)
{
    Cx<T>* d = reinterpret_cast<Cx<T>*>(data);
    Cx<T>* w = reinterpret_cast<Cx<T>*>(work);
    const bool odd = ((l.passes + (l.radix2 ? 1 : 0)) & 1) != 0;
    Cx<T>* start = odd ? w : d;
    PortableJoin(d, start, reinterpret_cast<const Cx<T>*>(tables + l.realTwiddles), l.m, c);
    PortableComplexPasses<T, true>(tables, l, start, odd ? d : w);
}

template <typename T>
void RunForward(FFTKernel kernel, const T* tables, const Layout& l, T* data, T* work)
{
    switch (kernel)
    {
    case FFTKernel::Avx2:
        fftpass::ForwardAvx2(tables, l, data, work);
        return;
#if defined(__SSE2__)
    case FFTKernel::Sse2:
        if constexpr (sizeof(T) == sizeof(float))
            ForwardPasses<SseF>(tables, l, data, work);
        else
            ForwardPasses<SseD>(tables, l, data, work);
        return;
#endif
    default:
        PortableForward(tables, l, data, work);
    }
}

template <typename T>
void RunInverse(FFTKernel kernel, const T* tables, const Layout& l, T* data, T* work, T c)
{
    switch (kernel)
    {
    case FFTKernel::Avx2:
        fftpass::InverseAvx2(tables, l, data, work, c);
        return;
#if defined(__SSE2__)
    case FFTKernel::Sse2:
        if constexpr (sizeof(T) == sizeof(float))
            InversePasses<SseF>(tables, l, data, work, c);
        else
            InversePasses<SseD>(tables, l, data, work, c);
        return;
#endif
    default:
        PortableInverse(tables, l, data, work, c);
    }
}

// The tables depend on the order and the kernel's lanes alone, and an instance's pitch shifters set up the same
// few sizes again and again: each is worked out once per process and then only read, by every set-up of that
// order and lanes. Large orders are not kept: their tables would stay as long as the process.
constexpr int32_t kKeptTableMaxOrder = 16;

template <typename T>
struct KeptTables
{
    std::mutex lock;
    const T* tables[4][kKeptTableMaxOrder + 1] = {};  // [lanes 0, 1, 2, 4][order], null until worked out
};

template <typename T>
KeptTables<T>& TheKeptTables()
{
    // Never destroyed: a set-up may be made while static destructors run.
    static KeptTables<T>* kept = new KeptTables<T>;
    return *kept;
}

// The process's tables of the layout, worked out on first use; null for an order that is not kept or when memory
// for them runs out (the set-up then works out its own).
template <typename T>
const T* KeptTablesOf(const Layout& l, int32_t order)
{
    const size_t count = static_cast<size_t>(l.tableElements);
    const int32_t lanesIndex = l.lanes == 4 ? 3 : l.lanes;
    if (order < 0 || order > kKeptTableMaxOrder || lanesIndex < 0 || lanesIndex > 3 || count == 0)
        return nullptr;
    KeptTables<T>& kept = TheKeptTables<T>();
    const std::lock_guard<std::mutex> guard(kept.lock);
    const T*& slot = kept.tables[lanesIndex][order];
    if (slot == nullptr)
    {
        void* fresh = ::operator new(count * sizeof(T), std::align_val_t(kAlign), std::nothrow);
        if (fresh == nullptr)
            return nullptr;
        FillTables(static_cast<T*>(fresh), l);
        slot = static_cast<const T*>(fresh);
    }
    return slot;
}
}

template <typename T>
RealFFTSetup<T>::~RealFFTSetup()
{
    Release();
}

template <typename T>
RealFFTSetup<T>::RealFFTSetup(RealFFTSetup&& other) noexcept
{
    *this = std::move(other);
}

template <typename T>
RealFFTSetup<T>& RealFFTSetup<T>::operator=(RealFFTSetup&& other) noexcept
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
        kernel_ = std::exchange(other.kernel_, FFTKernel::Portable);
    }
    return *this;
}

template <typename T>
void RealFFTSetup<T>::Release()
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
    kernel_ = FFTKernel::Portable;
}

template <typename T>
void RealFFTSetup<T>::Clear()
{
    Release();
}

template <typename T>
bool RealFFTSetup<T>::Init(int32_t order, FFTScaling scaling, FFTKernel kernel)
{
    Release();
    if (order < kFFTMinOrder || order > kFFTMaxOrder)
        return false;
    const int32_t m = 1 << (order > 0 ? order - 1 : 0);
    const FFTKernel chosen = ChooseKernel<T>(kernel, m);
    const Layout l = MakeLayout(order, LanesOf<T>(chosen));
    const int32_t n = 1 << order;
    const int32_t work = 2 * l.m;
    auto roundUp = [](size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; };
    // Kept tables are shared, not held: the set-up's own block is then its scratch alone.
    const T* const kept = KeptTablesOf<T>(l, order);
    const size_t tableBytes = kept != nullptr ? 0 : roundUp(l.tableElements * sizeof(T));
    const size_t bytes = tableBytes + roundUp(static_cast<size_t>(work) * sizeof(T));
    void* memory = ::operator new(bytes, std::align_val_t(kAlign));
    if (kept == nullptr)
        FillTables(static_cast<T*>(memory), l);
    memory_ = memory;
    memoryBytes_ = bytes;
    tables_ = kept != nullptr ? kept : static_cast<const T*>(memory);
    scratch_ = reinterpret_cast<T*>(static_cast<char*>(memory) + tableBytes);
    order_ = order;
    size_ = n;
    scaling_ = scaling;
    workSize_ = work;
    kernel_ = chosen;
    return true;
}

template <typename T>
void RealFFTSetup<T>::Forward(T* data)
{
    Forward(data, scratch_);
}

template <typename T>
void RealFFTSetup<T>::Inverse(T* data)
{
    Inverse(data, scratch_);
}

template <typename T>
void RealFFTSetup<T>::Forward(T* data, T* work) const
{
    if (size_ == 0)
        return;
    if (size_ == 1)
        return;  // X[0] = x[0]
    RunForward(kernel_, tables_, MakeLayout(order_, LanesOf<T>(kernel_)), data, work);
}

template <typename T>
void RealFFTSetup<T>::Inverse(T* data, T* work) const
{
    if (size_ == 0)
        return;
    if (size_ == 1)
        return;  // x[0] = X[0], whether or not divided by N = 1
    const T c = scaling_ == FFTScaling::InverseByN ? T(1) / static_cast<T>(size_) : T(1);
    RunInverse(kernel_, tables_, MakeLayout(order_, LanesOf<T>(kernel_)), data, work, c);
}

template class RealFFTSetup<float>;
template class RealFFTSetup<double>;
}
