// The AVX2 + FMA build of the FFT's vector passes. This file alone is compiled with -mavx2 -mfma; ZSignalFFT.cpp
// calls it only when the processor and the operating system offer AVX2 and FMA.
#include "platform/signal/ZSignalFFTAvx2.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>

namespace platform::signal
{
namespace
{
// Four complex floats.
struct AvxF
{
    using T = float;
    static constexpr int32_t K = 4;
    __m256 v;

    static AvxF Load(const float* p) { return {_mm256_loadu_ps(p)}; }
    static void Store(float* p, AvxF a) { _mm256_storeu_ps(p, a.v); }
    static AvxF Splat(float x) { return {_mm256_set1_ps(x)}; }
    static __m256 SignRe() { return _mm256_castsi256_ps(_mm256_set1_epi64x(0x80000000LL)); }
    static __m256 SignIm()
    {
        return _mm256_castsi256_ps(_mm256_set1_epi64x(static_cast<long long>(0x8000000000000000ULL)));
    }
    static __m256 Swap(__m256 a) { return _mm256_permute_ps(a, _MM_SHUFFLE(2, 3, 0, 1)); }
    static AvxF Add(AvxF a, AvxF b) { return {_mm256_add_ps(a.v, b.v)}; }
    static AvxF Sub(AvxF a, AvxF b) { return {_mm256_sub_ps(a.v, b.v)}; }
    static AvxF Scale(AvxF a, AvxF s) { return {_mm256_mul_ps(a.v, s.v)}; }
    static AvxF MulMinusI(AvxF a) { return {_mm256_xor_ps(Swap(a.v), SignIm())}; }
    static AvxF MulPlusI(AvxF a) { return {_mm256_xor_ps(Swap(a.v), SignRe())}; }
    static AvxF Conj(AvxF a) { return {_mm256_xor_ps(a.v, SignIm())}; }
    static AvxF Mul(AvxF x, AvxF re, AvxF im) { return {_mm256_fmadd_ps(Swap(x.v), im.v, _mm256_mul_ps(x.v, re.v))}; }
    static AvxF MulConj(AvxF x, AvxF re, AvxF im)
    {
        return {_mm256_fnmadd_ps(Swap(x.v), im.v, _mm256_mul_ps(x.v, re.v))};
    }
    static void Broadcast(const float* w, AvxF& re, AvxF& im)
    {
        re.v = _mm256_broadcast_ss(w);
        im.v = _mm256_xor_ps(_mm256_broadcast_ss(w + 1), SignRe());
    }
    static void Expand(const float* w, AvxF& re, AvxF& im)
    {
        const __m256 v = _mm256_loadu_ps(w);
        re.v = _mm256_moveldup_ps(v);
        im.v = _mm256_xor_ps(_mm256_movehdup_ps(v), SignRe());
    }
    static AvxF Reverse(AvxF a)
    {
        return {_mm256_permute_ps(_mm256_permute2f128_ps(a.v, a.v, 1), _MM_SHUFFLE(1, 0, 3, 2))};
    }
    static void StoreTransposed4(float* y, AvxF r0, AvxF r1, AvxF r2, AvxF r3)
    {
        const __m256d a = _mm256_castps_pd(r0.v), b = _mm256_castps_pd(r1.v);
        const __m256d c = _mm256_castps_pd(r2.v), d = _mm256_castps_pd(r3.v);
        const __m256d t0 = _mm256_unpacklo_pd(a, b), t1 = _mm256_unpackhi_pd(a, b);
        const __m256d t2 = _mm256_unpacklo_pd(c, d), t3 = _mm256_unpackhi_pd(c, d);
        _mm256_storeu_pd(reinterpret_cast<double*>(y), _mm256_permute2f128_pd(t0, t2, 0x20));
        _mm256_storeu_pd(reinterpret_cast<double*>(y + 8), _mm256_permute2f128_pd(t1, t3, 0x20));
        _mm256_storeu_pd(reinterpret_cast<double*>(y + 16), _mm256_permute2f128_pd(t0, t2, 0x31));
        _mm256_storeu_pd(reinterpret_cast<double*>(y + 24), _mm256_permute2f128_pd(t1, t3, 0x31));
    }
};

// Two complex doubles.
struct AvxD
{
    using T = double;
    static constexpr int32_t K = 2;
    __m256d v;

    static AvxD Load(const double* p) { return {_mm256_loadu_pd(p)}; }
    static void Store(double* p, AvxD a) { _mm256_storeu_pd(p, a.v); }
    static AvxD Splat(double x) { return {_mm256_set1_pd(x)}; }
    static __m256d SignRe() { return _mm256_set_pd(0.0, -0.0, 0.0, -0.0); }
    static __m256d SignIm() { return _mm256_set_pd(-0.0, 0.0, -0.0, 0.0); }
    static __m256d Swap(__m256d a) { return _mm256_permute_pd(a, 0x5); }
    static AvxD Add(AvxD a, AvxD b) { return {_mm256_add_pd(a.v, b.v)}; }
    static AvxD Sub(AvxD a, AvxD b) { return {_mm256_sub_pd(a.v, b.v)}; }
    static AvxD Scale(AvxD a, AvxD s) { return {_mm256_mul_pd(a.v, s.v)}; }
    static AvxD MulMinusI(AvxD a) { return {_mm256_xor_pd(Swap(a.v), SignIm())}; }
    static AvxD MulPlusI(AvxD a) { return {_mm256_xor_pd(Swap(a.v), SignRe())}; }
    static AvxD Conj(AvxD a) { return {_mm256_xor_pd(a.v, SignIm())}; }
    static AvxD Mul(AvxD x, AvxD re, AvxD im) { return {_mm256_fmadd_pd(Swap(x.v), im.v, _mm256_mul_pd(x.v, re.v))}; }
    static AvxD MulConj(AvxD x, AvxD re, AvxD im)
    {
        return {_mm256_fnmadd_pd(Swap(x.v), im.v, _mm256_mul_pd(x.v, re.v))};
    }
    static void Broadcast(const double* w, AvxD& re, AvxD& im)
    {
        re.v = _mm256_broadcast_sd(w);
        im.v = _mm256_xor_pd(_mm256_broadcast_sd(w + 1), SignRe());
    }
    static void Expand(const double* w, AvxD& re, AvxD& im)
    {
        const __m256d v = _mm256_loadu_pd(w);
        re.v = _mm256_movedup_pd(v);
        im.v = _mm256_xor_pd(_mm256_permute_pd(v, 0xF), SignRe());
    }
    static AvxD Reverse(AvxD a) { return {_mm256_permute2f128_pd(a.v, a.v, 1)}; }
    static void StoreTransposed4(double* y, AvxD r0, AvxD r1, AvxD r2, AvxD r3)
    {
        _mm256_storeu_pd(y, _mm256_permute2f128_pd(r0.v, r1.v, 0x20));
        _mm256_storeu_pd(y + 4, _mm256_permute2f128_pd(r2.v, r3.v, 0x20));
        _mm256_storeu_pd(y + 8, _mm256_permute2f128_pd(r0.v, r1.v, 0x31));
        _mm256_storeu_pd(y + 12, _mm256_permute2f128_pd(r2.v, r3.v, 0x31));
    }
};
}
}

#include "platform/signal/ZSignalFFTPasses.inl"

namespace platform::signal::fftpass
{
bool Avx2Built() { return true; }
void ForwardAvx2(const float* tables, const Layout& l, float* data, float* work)
{
    ForwardPasses<AvxF>(tables, l, data, work);
}
void ForwardAvx2(const double* tables, const Layout& l, double* data, double* work)
{
    ForwardPasses<AvxD>(tables, l, data, work);
}
void InverseAvx2(const float* tables, const Layout& l, float* data, float* work, float c)
{
    InversePasses<AvxF>(tables, l, data, work, c);
}
void InverseAvx2(const double* tables, const Layout& l, double* data, double* work, double c)
{
    InversePasses<AvxD>(tables, l, data, work, c);
}
}
#else
namespace platform::signal::fftpass
{
bool Avx2Built() { return false; }
void ForwardAvx2(const float*, const Layout&, float*, float*) {}
void ForwardAvx2(const double*, const Layout&, double*, double*) {}
void InverseAvx2(const float*, const Layout&, float*, float*, float) {}
void InverseAvx2(const double*, const Layout&, double*, double*, double) {}
}
#endif
