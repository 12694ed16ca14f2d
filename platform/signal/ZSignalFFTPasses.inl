// The vector passes of the real FFT, written once over a lane type V that holds V::K complex values as
// interleaved (re, im) pairs. Included by ZSignalFFT.cpp (SSE2 lane types) and ZSignalFFTAvx2.cpp (AVX2 lane
// types, built with other compiler flags). Everything here has internal linkage and uses no standard-library
// template, so that no copy compiled for one instruction set can stand in for the other at link time.
//
// Table layout of the vector kernels, in T elements (fftpass::Layout gives the offsets):
//   first radix-4 pass (span M, stride 1), per block of K consecutive p: for t = 1, 2, 3 the K values w^(t p)
//   as (re, im), w = e^(-2 pi i / M);
//   every later radix-4 pass (span n = M/4, M/16, … down to 4), per p: w^p, w^2p, w^3p as (re, im), w = e^(-2 pi i /
//   n); the real pass: e^(-2 pi i k / N) as (re, im) for k = 0 … M/2.

#include <cstdint>

namespace platform::signal::fftpass
{
struct Layout
{
    int32_t m = 0;  // complex points of the inner transform, N/2
    int32_t passes = 0;  // radix-4 passes
    bool radix2 = false;  // one radix-2 pass last
    int32_t lanes = 0;  // complex values per vector of the kernel; 0 for the portable code
    int64_t laterPasses = 0;  // offset of the later passes' twiddles
    int64_t realTwiddles = 0;  // offset of the real pass's table
    int64_t tableElements = 0;
};
}

namespace platform::signal
{
namespace
{
using fftpass::Layout;

template <class V, bool Inverse>
inline void Butterfly4(V a, V b, V c, V d, V& r0, V& r1, V& r2, V& r3)
{
    const V apc = V::Add(a, c), amc = V::Sub(a, c), bpd = V::Add(b, d), bmd = V::Sub(b, d);
    const V jbmd = Inverse ? V::MulPlusI(bmd) : V::MulMinusI(bmd);
    r0 = V::Add(apc, bpd);
    r1 = V::Add(amc, jbmd);
    r2 = V::Sub(apc, bpd);
    r3 = V::Sub(amc, jbmd);
}

template <class V, bool Inverse>
inline V Twiddle(V x, V re, V im)
{
    return Inverse ? V::MulConj(x, re, im) : V::Mul(x, re, im);
}

// Span M, stride 1: vectors run over p, so the four results of a lane are transposed into place.
template <class V, bool Inverse>
void FirstPass(const typename V::T* x, typename V::T* y, const typename V::T* w, int32_t m)
{
    constexpr int32_t K = V::K;
    const int32_t q4 = m / 4;
    for (int32_t p = 0; p < q4; p += K, w += 6 * K)
    {
        V r0, r1, r2, r3;
        Butterfly4<V, Inverse>(V::Load(x + 2 * p), V::Load(x + 2 * (p + q4)), V::Load(x + 2 * (p + 2 * q4)),
                               V::Load(x + 2 * (p + 3 * q4)), r0, r1, r2, r3);
        V w1r, w1i, w2r, w2i, w3r, w3i;
        V::Expand(w, w1r, w1i);
        V::Expand(w + 2 * K, w2r, w2i);
        V::Expand(w + 4 * K, w3r, w3i);
        r1 = Twiddle<V, Inverse>(r1, w1r, w1i);
        r2 = Twiddle<V, Inverse>(r2, w2r, w2i);
        r3 = Twiddle<V, Inverse>(r3, w3r, w3i);
        V::StoreTransposed4(y + 8 * p, r0, r1, r2, r3);
    }
}

// Span n, stride s >= K: vectors run over q with one twiddle per p.
template <class V, bool Inverse>
void LaterPass(const typename V::T* x, typename V::T* y, const typename V::T* w, int32_t n, int32_t s)
{
    using T = typename V::T;
    constexpr int32_t K = V::K;
    const int32_t q4 = n / 4;
    const int64_t step = 2 * static_cast<int64_t>(s) * q4;  // between the four inputs
    for (int32_t p = 0; p < q4; ++p)
    {
        V w1r, w1i, w2r, w2i, w3r, w3i;
        V::Broadcast(w + 6 * p, w1r, w1i);
        V::Broadcast(w + 6 * p + 2, w2r, w2i);
        V::Broadcast(w + 6 * p + 4, w3r, w3i);
        const T* xp = x + 2 * static_cast<int64_t>(s) * p;
        T* yp = y + 8 * static_cast<int64_t>(s) * p;
        for (int32_t q = 0; q < s; q += K)
        {
            V r0, r1, r2, r3;
            Butterfly4<V, Inverse>(V::Load(xp + 2 * q), V::Load(xp + 2 * q + step), V::Load(xp + 2 * q + 2 * step),
                                   V::Load(xp + 2 * q + 3 * step), r0, r1, r2, r3);
            V::Store(yp + 2 * q, r0);
            V::Store(yp + 2 * (q + s), Twiddle<V, Inverse>(r1, w1r, w1i));
            V::Store(yp + 2 * (q + 2 * s), Twiddle<V, Inverse>(r2, w2r, w2i));
            V::Store(yp + 2 * (q + 3 * s), Twiddle<V, Inverse>(r3, w3r, w3i));
        }
    }
}

// Span 4, the last radix-4 pass: every twiddle is 1.
template <class V, bool Inverse>
void LastRadix4Pass(const typename V::T* x, typename V::T* y, int32_t s)
{
    constexpr int32_t K = V::K;
    for (int32_t q = 0; q < s; q += K)
    {
        V r0, r1, r2, r3;
        Butterfly4<V, Inverse>(V::Load(x + 2 * q), V::Load(x + 2 * (q + s)), V::Load(x + 2 * (q + 2 * s)),
                               V::Load(x + 2 * (q + 3 * s)), r0, r1, r2, r3);
        V::Store(y + 2 * q, r0);
        V::Store(y + 2 * (q + s), r1);
        V::Store(y + 2 * (q + 2 * s), r2);
        V::Store(y + 2 * (q + 3 * s), r3);
    }
}

// Span 8, the last pass when log2 M is odd: a radix-8 butterfly whose only twiddles are the eighth roots of 1.
// It replaces a radix-4 and a radix-2 pass: one trip through memory fewer.
template <class V, bool Inverse>
void LastRadix8Pass(const typename V::T* x, typename V::T* y, int32_t s)
{
    using T = typename V::T;
    constexpr int32_t K = V::K;
    const V r = V::Splat(static_cast<T>(0.70710678118654752440));
    for (int32_t q = 0; q < s; q += K)
    {
        V x0 = V::Load(x + 2 * q), x1 = V::Load(x + 2 * (q + s)), x2 = V::Load(x + 2 * (q + 2 * s)),
          x3 = V::Load(x + 2 * (q + 3 * s));
        V x4 = V::Load(x + 2 * (q + 4 * s)), x5 = V::Load(x + 2 * (q + 5 * s)), x6 = V::Load(x + 2 * (q + 6 * s)),
          x7 = V::Load(x + 2 * (q + 7 * s));
        // Even outputs: the 4-point transform of a_j = x_j + x_(j+4); odd ones: of b_j = (x_j - x_(j+4)) w8^j.
        const V a0 = V::Add(x0, x4), a1 = V::Add(x1, x5), a2 = V::Add(x2, x6), a3 = V::Add(x3, x7);
        const V d1 = V::Sub(x1, x5), d3 = V::Sub(x3, x7);
        const V b0 = V::Sub(x0, x4);
        const V b2 = Inverse ? V::MulPlusI(V::Sub(x2, x6)) : V::MulMinusI(V::Sub(x2, x6));
        // w8 z = (z - i z) / sqrt 2, w8^3 z = (-i z - z) / sqrt 2; conjugated for the inverse.
        const V j1 = Inverse ? V::MulPlusI(d1) : V::MulMinusI(d1);
        const V j3 = Inverse ? V::MulPlusI(d3) : V::MulMinusI(d3);
        const V b1 = V::Scale(V::Add(d1, j1), r);
        const V b3 = V::Scale(V::Sub(j3, d3), r);
        V e0, e1, e2, e3, o0, o1, o2, o3;
        Butterfly4<V, Inverse>(a0, a1, a2, a3, e0, e1, e2, e3);
        Butterfly4<V, Inverse>(b0, b1, b2, b3, o0, o1, o2, o3);
        V::Store(y + 2 * q, e0);
        V::Store(y + 2 * (q + s), o0);
        V::Store(y + 2 * (q + 2 * s), e1);
        V::Store(y + 2 * (q + 3 * s), o1);
        V::Store(y + 2 * (q + 4 * s), e2);
        V::Store(y + 2 * (q + 5 * s), o2);
        V::Store(y + 2 * (q + 6 * s), e3);
        V::Store(y + 2 * (q + 7 * s), o3);
    }
}

// Runs the complex passes from `from`; returns the buffer holding the result.
template <class V, bool Inverse>
typename V::T* ComplexPasses(const typename V::T* tables, const Layout& l, typename V::T* from, typename V::T* other)
{
    using T = typename V::T;
    T* x = from;
    T* y = other;
    FirstPass<V, Inverse>(x, y, tables, l.m);
    T* t = x;
    x = y;
    y = t;
    const T* w = tables + l.laterPasses;
    int32_t s = 4;
    int32_t n = l.m / 4;
    // The last pass (span 4, or span 8 when log2 M is odd) has no twiddles between its butterflies.
    const int32_t last = l.radix2 ? 8 : 4;
    for (; n > last; n /= 4, s *= 4)
    {
        LaterPass<V, Inverse>(x, y, w, n, s);
        w += 6 * (n / 4);
        t = x;
        x = y;
        y = t;
    }
    if (l.radix2)
        LastRadix8Pass<V, Inverse>(x, y, s);
    else
        LastRadix4Pass<V, Inverse>(x, y, s);
    t = x;
    x = y;
    y = t;
    return x;
}

// Forward split of the pairs' spectrum z into the packed real spectrum; dst may be z.
template <class V>
void SplitSpectrum(const typename V::T* z, typename V::T* dst, const typename V::T* w, int32_t m)
{
    using T = typename V::T;
    constexpr int32_t K = V::K;
    const T z0re = z[0], z0im = z[1];
    const V half = V::Splat(T(0.5));
    for (int32_t k = 1, j = m - K; k <= m / 2; k += K, j -= K)
    {
        // Lane i: a = z[k + i], b = conj(z[m - k - i]).
        const V a = V::Load(z + 2 * k), b = V::Conj(V::Reverse(V::Load(z + 2 * j)));
        const V e = V::Scale(V::Add(a, b), half);
        const V o = V::Scale(V::MulMinusI(V::Sub(a, b)), half);  // (a - b) / 2i
        V wr, wi;
        V::Expand(w + 2 * k, wr, wi);
        const V wo = V::Mul(o, wr, wi);
        V::Store(dst + 2 * k, V::Add(e, wo));
        V::Store(dst + 2 * j, V::Reverse(V::Conj(V::Sub(e, wo))));
    }
    dst[0] = z0re + z0im;
    dst[1] = z0re - z0im;
}

// Inverse join of the packed real spectrum into the pairs' spectrum, times c; dst may be x.
template <class V>
void JoinSpectrum(const typename V::T* x, typename V::T* dst, const typename V::T* w, int32_t m, typename V::T c)
{
    using T = typename V::T;
    constexpr int32_t K = V::K;
    const T x0 = x[0], xh = x[1];
    const V scale = V::Splat(c);
    for (int32_t k = 1, j = m - K; k <= m / 2; k += K, j -= K)
    {
        const V a = V::Load(x + 2 * k), b = V::Conj(V::Reverse(V::Load(x + 2 * j)));
        const V e = V::Add(a, b);
        V wr, wi;
        V::Expand(w + 2 * k, wr, wi);
        const V io = V::MulPlusI(V::MulConj(V::Sub(a, b), wr, wi));
        V::Store(dst + 2 * k, V::Scale(V::Add(e, io), scale));
        V::Store(dst + 2 * j, V::Reverse(V::Conj(V::Scale(V::Sub(e, io), scale))));
    }
    dst[0] = (x0 + xh) * c;
    dst[1] = (x0 - xh) * c;
}

template <class V>
void ForwardPasses(const typename V::T* tables, const Layout& l, typename V::T* data, typename V::T* work)
{
    typename V::T* z = ComplexPasses<V, false>(tables, l, data, work);
    SplitSpectrum<V>(z, data, tables + l.realTwiddles, l.m);
}

template <class V>
void InversePasses(const typename V::T* tables, const Layout& l, typename V::T* data, typename V::T* work,
                   typename V::T c)
{
    // An odd pass count ends in the other buffer from where it starts: start in the scratch then. With a radix-8
    // pass last there are l.passes passes in all, as without one.
    const bool odd = (l.passes & 1) != 0;
    typename V::T* start = odd ? work : data;
    JoinSpectrum<V>(data, start, tables + l.realTwiddles, l.m, c);
    ComplexPasses<V, true>(tables, l, start, odd ? data : work);
}
}
}
