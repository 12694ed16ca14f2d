#include "library/kernels/ZArrayKernels.h"

#include "library/kernels/ZKernelSimd.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"

#include <cmath>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ZKernelsSSE2
{
using namespace simd;

namespace
{
#if defined(__SSE2__)
// (p[3], c[0], c[1], c[2]): the element before each lane of c, p being the previous group.
inline __m128 ShiftIn(__m128 c, __m128 p)
{
    const __m128 t = _mm_shuffle_ps(p, c, _MM_SHUFFLE(0, 0, 3, 3));
    return _mm_shuffle_ps(t, c, _MM_SHUFFLE(2, 1, 2, 0));
}

inline float LastLane(__m128 v) { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3))); }

// Exact fmod of four lanes through doubles, valid while |x / c| < 2^24 in every lane (then the truncated
// quotient is exact and x - q*c needs no rounding). Returns false to leave the group to the scalar fmod.
inline bool FmodGroup(__m128 x, __m128 c, float* dst)
{
    const __m128d xl = _mm_cvtps_pd(x), xh = _mm_cvtps_pd(_mm_movehl_ps(x, x));
    const __m128d cl = _mm_cvtps_pd(c), ch = _mm_cvtps_pd(_mm_movehl_ps(c, c));
    __m128d ql = _mm_div_pd(xl, cl), qh = _mm_div_pd(xh, ch);
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128d limit = _mm_set1_pd(16777216.0);
    const int ok = _mm_movemask_pd(_mm_cmplt_pd(_mm_and_pd(ql, absMask), limit)) &
                   _mm_movemask_pd(_mm_cmplt_pd(_mm_and_pd(qh, absMask), limit));
    if (ok != 3)
        return false;  // NaN, infinity, zero divisor or huge quotient
    ql = _mm_cvtepi32_pd(_mm_cvttpd_epi32(ql));
    qh = _mm_cvtepi32_pd(_mm_cvttpd_epi32(qh));
    const __m128d rl = _mm_sub_pd(xl, _mm_mul_pd(ql, cl)), rh = _mm_sub_pd(xh, _mm_mul_pd(qh, ch));
    __m128 r = _mm_movelh_ps(_mm_cvtpd_ps(rl), _mm_cvtpd_ps(rh));
    // The remainder carries the dividend's sign, also when it is zero.
    const __m128 sign = _mm_set1_ps(-0.0f);
    r = _mm_or_ps(_mm_andnot_ps(sign, r), _mm_and_ps(sign, x));
    _mm_storeu_ps(dst, r);
    return true;
}
#endif
}

bool AnyAboveThreshold(const float* x, int32_t n, float threshold)
{
    // A live block usually answers at its first sample, which is tested alone; a silent block is read to its end,
    // sixteen samples per step. cmpge is false for NaN like the scalar test.
    if (n <= 0)
        return false;
    if (std::fabs(x[0]) >= threshold)
        return true;
    int32_t i = 1;
#if defined(__SSE2__)
    const __m128 t = _mm_set1_ps(threshold);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const auto above = [&](int32_t at) { return _mm_cmpge_ps(_mm_and_ps(_mm_loadu_ps(x + at), magnitude), t); };
    for (; i + 16 <= n; i += 16)
    {
        const __m128 any = _mm_or_ps(_mm_or_ps(above(i), above(i + 4)), _mm_or_ps(above(i + 8), above(i + 12)));
        if (_mm_movemask_ps(any) != 0)
            return true;
    }
    for (; i + 4 <= n; i += 4)
        if (_mm_movemask_ps(above(i)) != 0)
            return true;
#endif
    for (; i < n; ++i)
        if (std::fabs(x[i]) >= threshold)
            return true;
    return false;
}

float MaxAbs(const float* x, int32_t n)
{
    // maxps answers its second operand when either is NaN, so a NaN sample leaves the running peak as it was,
    // like the scalar "a > m ? a : m".
    float m = 0.0f;
    int32_t i = 0;
#if defined(__SSE2__)
    if (n >= 16)
    {
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        __m128 m0 = _mm_setzero_ps(), m1 = m0, m2 = m0, m3 = m0;
        const auto abs = [&](int32_t at) { return _mm_and_ps(_mm_loadu_ps(x + at), magnitude); };
        for (; i + 16 <= n; i += 16)
        {
            m0 = _mm_max_ps(abs(i), m0);
            m1 = _mm_max_ps(abs(i + 4), m1);
            m2 = _mm_max_ps(abs(i + 8), m2);
            m3 = _mm_max_ps(abs(i + 12), m3);
        }
        for (; i + 4 <= n; i += 4)
            m0 = _mm_max_ps(abs(i), m0);
        m0 = _mm_max_ps(_mm_max_ps(m0, m1), _mm_max_ps(m2, m3));
        m0 = _mm_max_ps(m0, _mm_movehl_ps(m0, m0));
        m0 = _mm_max_ss(m0, _mm_shuffle_ps(m0, m0, _MM_SHUFFLE(1, 1, 1, 1)));
        m = _mm_cvtss_f32(m0);
    }
#endif
    for (; i < n; ++i)
    {
        const float a = std::fabs(x[i]);
        m = a > m ? a : m;
    }
    return m;
}

void Negate(float* x, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128 sign = _mm_set1_ps(-0.0f);
    for (; i + 8 <= n; i += 8)
    {
        _mm_storeu_ps(x + i, _mm_xor_ps(_mm_loadu_ps(x + i), sign));
        _mm_storeu_ps(x + i + 4, _mm_xor_ps(_mm_loadu_ps(x + i + 4), sign));
    }
#endif
    for (; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, x + i, 4);
        bits ^= 0x80000000u;
        std::memcpy(x + i, &bits, 4);
    }
}

double Ramp(float* dst, int32_t n, double start, double step)
{
    if (n <= 0)
        return start;
    int32_t i = 0;
#if defined(__SSE2__)
    if (n >= 8)
    {
        RampLanes g0(start, step, 0, 8), g1(start, step, 4, 8);
        for (; i + 8 <= n; i += 8)
        {
            g0.Floats().Store(dst + i);
            g1.Floats().Store(dst + i + 4);
            g0.Advance();
            g1.Advance();
        }
    }
#endif
    for (; i < n; ++i)
        dst[i] = static_cast<float>(start + i * step);
    return start + n * step;
}

void ModConst(float* dst, const float* src, int32_t n, float c)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128 cv = _mm_set1_ps(c);
    for (; i + 4 <= n; i += 4)
        if (!FmodGroup(_mm_loadu_ps(src + i), cv, dst + i))
            for (int32_t k = i; k < i + 4; ++k)
                dst[k] = std::fmod(src[k], c);
#endif
    for (; i < n; ++i)
        dst[i] = std::fmod(src[i], c);
}

void Mod(float* dst, const float* a, const float* b, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        if (!FmodGroup(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i), dst + i))
            for (int32_t k = i; k < i + 4; ++k)
                dst[k] = std::fmod(a[k], b[k]);
#endif
    for (; i < n; ++i)
        dst[i] = std::fmod(a[i], b[i]);
}

void Frac(float* dst, const float* src, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 integral = _mm_set1_ps(8388608.0f);  // 2^23: from here on every float is an integer
    for (; i + 4 <= n; i += 4)
    {
        const __m128 x = _mm_loadu_ps(src + i);
        __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
        t = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, x), one));
        const __m128 big = _mm_cmpge_ps(_mm_and_ps(x, absMask), integral);
        const __m128 fl = _mm_or_ps(_mm_and_ps(big, x), _mm_andnot_ps(big, t));
        // + 0 turns the -0 of x = -0 into the +0 that the scalar form gives.
        _mm_storeu_ps(dst + i, _mm_add_ps(_mm_sub_ps(x, fl), _mm_setzero_ps()));
    }
#endif
    for (; i < n; ++i)
        dst[i] = src[i] - std::floor(src[i]);
}

void SubFromConst(float* dst, const float* src, int32_t n, float c)
{
    Map(dst, src, n, [=](auto x) { return decltype(x)(c) - x; });
}

void Clamp(float* dst, const float* src, int32_t n, float lo, float hi)
{
    // A NaN counts as 0, as in the 256-bit build. The 512-bit build lets a NaN through (its min and max take the
    // bound first); the output clamp of every channel (ClampChannels) counts NaN as 0 in every build, so the host
    // never receives one.
    Map(dst, src, n, [=](auto x) { return Max(Min(NanToZero(x), hi), lo); });
}

void ClampChannels(float* const* channels, int32_t count, int32_t n, float lo, float hi)
{
    for (int32_t c = 0; c < count; ++c)
        if (float* y = channels[c])
            Clamp(y, y, n, lo, hi);
}

float Difference(float* dst, const float* src, int32_t n, float previous)
{
    float prev = previous;
    int32_t i = 0;
#if defined(__SSE2__)
    if (n >= 8)
    {
        __m128 p = _mm_set1_ps(previous);
        for (; i + 8 <= n; i += 8)
        {
            const __m128 c0 = _mm_loadu_ps(src + i), c1 = _mm_loadu_ps(src + i + 4);
            _mm_storeu_ps(dst + i, _mm_sub_ps(c0, ShiftIn(c0, p)));
            _mm_storeu_ps(dst + i + 4, _mm_sub_ps(c1, ShiftIn(c1, c0)));
            p = c1;
        }
        prev = LastLane(p);  // src may already be overwritten
    }
#endif
    for (; i < n; ++i)
    {
        const float x = src[i];
        dst[i] = x - prev;
        prev = x;
    }
    return prev;
}

void SecondDifference(float* dst, const float* src, int32_t n, float& previousSample, float& previousDifference)
{
    float s = previousSample, p = previousDifference;
    int32_t i = 0;
#if defined(__SSE2__)
    if (n >= 4)
    {
        __m128 sv = _mm_set1_ps(s), pv = _mm_set1_ps(p);
        for (; i + 4 <= n; i += 4)
        {
            const __m128 x = _mm_loadu_ps(src + i);
            const __m128 d = _mm_sub_ps(x, ShiftIn(x, sv));
            _mm_storeu_ps(dst + i, _mm_sub_ps(d, ShiftIn(d, pv)));
            sv = x;
            pv = d;
        }
        s = LastLane(sv);
        p = LastLane(pv);
    }
#endif
    for (; i < n; ++i)
    {
        const float x = src[i];
        const float d = x - s;
        dst[i] = d - p;
        s = x;
        p = d;
    }
    previousSample = s;
    previousDifference = p;
}

void Deinterleave(float* a, float* b, const float* src, int32_t count)
{
    const int32_t pairs = count / 2;
    int32_t i = 0;
#if defined(__SSE2__)
    // Four pairs per group; sixteen pairs per step keep short blocks ahead of the loop overhead.
    const auto group = [&](int32_t at, __m128& even, __m128& odd)
    {
        const __m128 v0 = _mm_loadu_ps(src + 2 * at), v1 = _mm_loadu_ps(src + 2 * at + 4);
        even = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
        odd = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
    };
    for (; i + 16 <= pairs; i += 16)
    {
        for (int32_t g = 0; g < 4; ++g)
        {
            __m128 e, o;
            group(i + 4 * g, e, o);
            _mm_storeu_ps(a + i + 4 * g, e);
            _mm_storeu_ps(b + i + 4 * g, o);
        }
    }
    for (; i + 4 <= pairs; i += 4)
    {
        __m128 e, o;
        group(i, e, o);
        _mm_storeu_ps(a + i, e);
        _mm_storeu_ps(b + i, o);
    }
#endif
    for (; i < pairs; ++i)
    {
        a[i] = src[2 * i];
        b[i] = src[2 * i + 1];
    }
}

double MulRamp(float* dst, const float* src, int32_t n, double gain, double step)
{
    if (n <= 0)
        return gain;
    int32_t i = 0;
#if defined(__SSE2__)
    if (n >= 8)
    {
        RampLanes g0(gain, step, 0, 8), g1(gain, step, 4, 8);
        for (; i + 8 <= n; i += 8)
        {
            const F4 r0 = g0.Floats() * F4::Load(src + i), r1 = g1.Floats() * F4::Load(src + i + 4);
            r0.Store(dst + i);
            r1.Store(dst + i + 4);
            g0.Advance();
            g1.Advance();
        }
    }
#endif
    for (; i < n; ++i)
        dst[i] = static_cast<float>(gain + i * step) * src[i];
    return gain + n * step;
}

void MulConstAdd(float* dst, const float* src, int32_t n, float k)
{
    Map2(dst, dst, src, n, [=](auto d, auto s) { return d + s * k; });
}

void MulRampAdd(float* dst, const float* src, int32_t n, double gain, double step)
{
    int32_t i = 0;
#if defined(__SSE2__)
    if (n >= 8)
    {
        RampLanes g0(gain, step, 0, 8), g1(gain, step, 4, 8);
        for (; i + 8 <= n; i += 8)
        {
            const F4 r0 = F4::Load(dst + i) + g0.Floats() * F4::Load(src + i);
            const F4 r1 = F4::Load(dst + i + 4) + g1.Floats() * F4::Load(src + i + 4);
            r0.Store(dst + i);
            r1.Store(dst + i + 4);
            g0.Advance();
            g1.Advance();
        }
    }
#endif
    for (; i < n; ++i)
        dst[i] = dst[i] + static_cast<float>(gain + i * step) * src[i];
}

void AddConstMulConst(float* dst, const float* src, int32_t n, float a, float b)
{
    Map(dst, src, n, [=](auto x) { return (x + a) * b; });
}

void AddMulClamp(float* dst, const float* src, int32_t n, float a, float b, float lo, float hi)
{
    // A NaN intermediate yields hi (Min returns its second operand).
    Map(dst, src, n, [=](auto x) { return Max(Min((x + a) * b, hi), lo); });
}

void MulConstAddConst(float* dst, const float* src, int32_t n, float a, float b)
{
    Map(dst, src, n, [=](auto x) { return x * a + b; });
}

void ScaleToTwo(float* d1, float* d2, const float* src, int32_t n, float k)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const F4 kv(k);
    for (; i + 8 <= n; i += 8)
    {
        const F4 v0 = F4::Load(src + i) * kv, v1 = F4::Load(src + i + 4) * kv;
        v0.Store(d2 + i);
        v1.Store(d2 + i + 4);
        v0.Store(d1 + i);
        v1.Store(d1 + i + 4);
    }
#endif
    for (; i < n; ++i)
    {
        const float v = src[i] * k;
        d2[i] = v;
        d1[i] = v;
    }
}

void ScaleAccumulateTwo(float* d1, float* d2, const float* src, int32_t n, float k)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const F4 kv(k);
    for (; i + 4 <= n; i += 4)
    {
        const F4 v = F4::Load(src + i) * kv;
        (F4::Load(d1 + i) + v).Store(d1 + i);
        (F4::Load(d2 + i) + v).Store(d2 + i);
    }
#endif
    for (; i < n; ++i)
    {
        const float v = src[i] * k;
        d1[i] += v;
        d2[i] += v;
    }
}

void MulToTwo(float* d1, float* d2, const float* a, const float* b, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8)
    {
        const F4 v0 = F4::Load(a + i) * F4::Load(b + i), v1 = F4::Load(a + i + 4) * F4::Load(b + i + 4);
        v0.Store(d2 + i);
        v1.Store(d2 + i + 4);
        v0.Store(d1 + i);
        v1.Store(d1 + i + 4);
    }
#endif
    for (; i < n; ++i)
    {
        const float v = a[i] * b[i];
        d2[i] = v;
        d1[i] = v;
    }
}

void MulAccumulateTwo(float* d1, float* d2, const float* a, const float* b, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
    {
        const F4 v = F4::Load(a + i) * F4::Load(b + i);
        (F4::Load(d1 + i) + v).Store(d1 + i);
        (F4::Load(d2 + i) + v).Store(d2 + i);
    }
#endif
    for (; i < n; ++i)
    {
        const float v = a[i] * b[i];
        d1[i] += v;
        d2[i] += v;
    }
}

void MulMulConst(float* dst, const float* a, const float* b, int32_t n, float k)
{
    Map2(dst, a, b, n, [=](auto x, auto y) { return (x * k) * y; });
}

void MulMulConstAdd(float* dst, const float* a, const float* b, int32_t n, float k)
{
    Map3(dst, dst, a, b, n, [=](auto d, auto x, auto y) { return d + (x * k) * y; });
}

void MixTwo(float* dst, const float* a, const float* b, int32_t n, float ka, float kb)
{
    Map2(dst, a, b, n, [=](auto x, auto y) { return x * ka + y * kb; });
}

void MixInPlace(float* dst, const float* src, int32_t n, float kd, float ks)
{
    Map2(dst, dst, src, n, [=](auto d, auto s) { return d * kd + s * ks; });
}

void MixTwoVar(float* dst, const float* a, const float* b, int32_t n, const float* ga, const float* gb)
{
    Map4(dst, a, b, ga, gb, n, [](auto x, auto y, auto gx, auto gy) { return x * gx + y * gy; });
}

void MixInPlaceVar(float* dst, const float* src, int32_t n, const float* gd, const float* gs)
{
    Map4(dst, dst, src, gd, gs, n, [](auto d, auto s, auto gx, auto gy) { return d * gx + s * gy; });
}

void MixTwoRamp(float* dst, const float* a, const float* b, int32_t n, double ga, double stepA, double gb, double stepB)
{
    int32_t i = 0;
#if defined(__SSE2__)
    if (n >= 4)
    {
        RampLanes gA(ga, stepA, 0, 4), gB(gb, stepB, 0, 4);
        for (; i + 4 <= n; i += 4)
        {
            (gA.Floats() * F4::Load(a + i) + gB.Floats() * F4::Load(b + i)).Store(dst + i);
            gA.Advance();
            gB.Advance();
        }
    }
#endif
    for (; i < n; ++i)
        dst[i] = static_cast<float>(ga + i * stepA) * a[i] + static_cast<float>(gb + i * stepB) * b[i];
}

void Lerp(float* dst, const float* a, const float* b, int32_t n, const float* t)
{
    Map3(dst, a, b, t, n, [](auto x, auto y, auto f) { return (y - x) * f + x; });
}

void Pow4(float* dst, const float* src, int32_t n)
{
    Map(dst, src, n, [](auto x) { return (x * x) * (x * x); });
}

void Add(float* dst, const float* src, int32_t n)
{
    Map2(dst, dst, src, n, [](auto d, auto s) { return d + s; });
}

void Swap(float* a, float* b, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8)
    {
        const __m128 a0 = _mm_loadu_ps(a + i), a1 = _mm_loadu_ps(a + i + 4);
        const __m128 b0 = _mm_loadu_ps(b + i), b1 = _mm_loadu_ps(b + i + 4);
        _mm_storeu_ps(a + i, b0);
        _mm_storeu_ps(a + i + 4, b1);
        _mm_storeu_ps(b + i, a0);
        _mm_storeu_ps(b + i + 4, a1);
    }
#endif
    for (; i < n; ++i)
    {
        // Through integers, so a signalling NaN keeps its bits.
        uint32_t x, y;
        std::memcpy(&x, a + i, 4);
        std::memcpy(&y, b + i, 4);
        std::memcpy(a + i, &y, 4);
        std::memcpy(b + i, &x, 4);
    }
}

void MulGeometric(float* dst, const float* src, int32_t n, double ratio)
{
    // Each factor depends on the previous one, so this runs element by element.
    double g = 1.0;
    for (int32_t i = 0; i < n; ++i)
    {
        dst[i] = static_cast<float>(src[i] * g);
        g *= ratio;
    }
}
}

#if defined(__GNUC__) && defined(__x86_64__)
// The 512-bit build of the peak every module's level meters run on its outputs each block: the same operations in
// the same operand order, so the values are the SSE2 build's.
namespace ZKernelsAVX512
{
namespace
{
[[gnu::target("avx512f")]] inline __mmask16 ArrayLanes16(int32_t count)
{
    return count >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << count) - 1u);
}
}

[[gnu::target("avx512f")]] float MaxAbs(const float* x, int32_t n)
{
    // maxps answers its second operand when either is NaN: a NaN sample leaves the running peak as it was. The
    // lanes a short last step leaves out read as 0, which no peak is below. (The zero-masked forms of max and min
    // keep this compiler from warning about the plain forms' undefined pass-through.)
    constexpr __mmask16 all = 0xFFFF;
    __m512 m0 = _mm512_setzero_ps(), m1 = m0;
    int32_t i = 0;
    for (; i + 32 <= n; i += 32)
    {
        m0 = _mm512_maskz_max_ps(all, _mm512_abs_ps(_mm512_loadu_ps(x + i)), m0);
        m1 = _mm512_maskz_max_ps(all, _mm512_abs_ps(_mm512_loadu_ps(x + i + 16)), m1);
    }
    for (; i < n; i += 16)
        m0 = _mm512_maskz_max_ps(all, _mm512_abs_ps(_mm512_maskz_loadu_ps(ArrayLanes16(n - i), x + i)), m0);
    alignas(64) float lanes[16];
    _mm512_store_ps(lanes, _mm512_maskz_max_ps(all, m0, m1));
    float m = 0.0f;
    for (float v : lanes)
        m = v > m ? v : m;
    return m;
}
}
#endif

namespace ZVectorKernels
{
constinit decltype(AnyAboveThreshold) AnyAboveThreshold{
    ZKernelSlot<AnyAboveThreshold,
                ZKernelsSSE2::AnyAboveThreshold ZAVX2(AnyAboveThreshold) ZAVX512(AnyAboveThreshold)>{}};
#if defined(__GNUC__) && defined(__x86_64__)
constinit decltype(MaxAbs) MaxAbs{
    ZKernelSlot<MaxAbs, ZKernelsSSE2::MaxAbs, ZKernelsSSE2::MaxAbs, ZKernelsAVX512::MaxAbs>{}};
#else
constinit decltype(MaxAbs) MaxAbs{ZKernelSlot<MaxAbs, ZKernelsSSE2::MaxAbs>{}};
#endif
constinit decltype(Negate) Negate{ZKernelSlot<Negate, ZKernelsSSE2::Negate ZAVX2(Negate) ZAVX512(Negate)>{}};
constinit decltype(Ramp) Ramp{ZKernelSlot<Ramp, ZKernelsSSE2::Ramp ZAVX2(Ramp) ZAVX512(Ramp)>{}};
constinit decltype(ModConst) ModConst{
    ZKernelSlot<ModConst, ZKernelsSSE2::ModConst ZAVX2(ModConst) ZAVX512(ModConst)>{}};
constinit decltype(Mod) Mod{ZKernelSlot<Mod, ZKernelsSSE2::Mod ZAVX2(Mod) ZAVX512(Mod)>{}};
constinit decltype(Frac) Frac{ZKernelSlot<Frac, ZKernelsSSE2::Frac ZAVX2(Frac) ZAVX512(Frac)>{}};
constinit decltype(SubFromConst) SubFromConst{
    ZKernelSlot<SubFromConst, ZKernelsSSE2::SubFromConst ZAVX2(SubFromConst) ZAVX512(SubFromConst)>{}};
#if defined(__GNUC__) && defined(__x86_64__)
constinit decltype(Clamp) Clamp{ZKernelSlot<Clamp, ZKernelsSSE2::Clamp, ZKernelsAVX2::Clamp, ZKernelsAVX512::Clamp>{}};
#else
constinit decltype(Clamp) Clamp{ZKernelSlot<Clamp, ZKernelsSSE2::Clamp>{}};
#endif
// Level 9 runs the 256-bit build, which counts NaN as 0 (the 512-bit clamp lets it through).
constinit decltype(ClampChannels) ClampChannels{
    ZKernelSlot<ClampChannels, ZKernelsSSE2::ClampChannels ZAVX2(ClampChannels)>{}};
constinit decltype(Difference) Difference{
    ZKernelSlot<Difference, ZKernelsSSE2::Difference ZAVX2(Difference) ZAVX512(Difference)>{}};
constinit decltype(SecondDifference) SecondDifference{
    ZKernelSlot<SecondDifference, ZKernelsSSE2::SecondDifference ZAVX2(SecondDifference) ZAVX512(SecondDifference)>{}};
constinit decltype(Deinterleave) Deinterleave{
    ZKernelSlot<Deinterleave, ZKernelsSSE2::Deinterleave ZAVX2(Deinterleave) ZAVX512(Deinterleave)>{}};
constinit decltype(MulRamp) MulRamp{ZKernelSlot<MulRamp, ZKernelsSSE2::MulRamp ZAVX2(MulRamp) ZAVX512(MulRamp)>{}};
constinit decltype(MulConstAdd) MulConstAdd{
    ZKernelSlot<MulConstAdd, ZKernelsSSE2::MulConstAdd ZAVX2(MulConstAdd) ZAVX512(MulConstAdd)>{}};
constinit decltype(MulRampAdd) MulRampAdd{
    ZKernelSlot<MulRampAdd, ZKernelsSSE2::MulRampAdd ZAVX2(MulRampAdd) ZAVX512(MulRampAdd)>{}};
constinit decltype(AddConstMulConst) AddConstMulConst{
    ZKernelSlot<AddConstMulConst, ZKernelsSSE2::AddConstMulConst ZAVX2(AddConstMulConst) ZAVX512(AddConstMulConst)>{}};
constinit decltype(AddMulClamp) AddMulClamp{
    ZKernelSlot<AddMulClamp, ZKernelsSSE2::AddMulClamp ZAVX2(AddMulClamp) ZAVX512(AddMulClamp)>{}};
constinit decltype(MulConstAddConst) MulConstAddConst{
    ZKernelSlot<MulConstAddConst, ZKernelsSSE2::MulConstAddConst ZAVX2(MulConstAddConst) ZAVX512(MulConstAddConst)>{}};
constinit decltype(ScaleToTwo) ScaleToTwo{
    ZKernelSlot<ScaleToTwo, ZKernelsSSE2::ScaleToTwo ZAVX2(ScaleToTwo) ZAVX512(ScaleToTwo)>{}};
constinit decltype(ScaleAccumulateTwo) ScaleAccumulateTwo{
    ZKernelSlot<ScaleAccumulateTwo,
                ZKernelsSSE2::ScaleAccumulateTwo ZAVX2(ScaleAccumulateTwo) ZAVX512(ScaleAccumulateTwo)>{}};
constinit decltype(MulToTwo) MulToTwo{
    ZKernelSlot<MulToTwo, ZKernelsSSE2::MulToTwo ZAVX2(MulToTwo) ZAVX512(MulToTwo)>{}};
constinit decltype(MulAccumulateTwo) MulAccumulateTwo{
    ZKernelSlot<MulAccumulateTwo, ZKernelsSSE2::MulAccumulateTwo ZAVX2(MulAccumulateTwo) ZAVX512(MulAccumulateTwo)>{}};
constinit decltype(MulMulConst) MulMulConst{
    ZKernelSlot<MulMulConst, ZKernelsSSE2::MulMulConst ZAVX2(MulMulConst) ZAVX512(MulMulConst)>{}};
constinit decltype(MulMulConstAdd) MulMulConstAdd{
    ZKernelSlot<MulMulConstAdd, ZKernelsSSE2::MulMulConstAdd ZAVX2(MulMulConstAdd) ZAVX512(MulMulConstAdd)>{}};
constinit decltype(MixTwo) MixTwo{ZKernelSlot<MixTwo, ZKernelsSSE2::MixTwo ZAVX2(MixTwo) ZAVX512(MixTwo)>{}};
constinit decltype(MixInPlace) MixInPlace{
    ZKernelSlot<MixInPlace, ZKernelsSSE2::MixInPlace ZAVX2(MixInPlace) ZAVX512(MixInPlace)>{}};
constinit decltype(MixTwoVar) MixTwoVar{
    ZKernelSlot<MixTwoVar, ZKernelsSSE2::MixTwoVar ZAVX2(MixTwoVar) ZAVX512(MixTwoVar)>{}};
constinit decltype(MixInPlaceVar) MixInPlaceVar{
    ZKernelSlot<MixInPlaceVar, ZKernelsSSE2::MixInPlaceVar ZAVX2(MixInPlaceVar) ZAVX512(MixInPlaceVar)>{}};
constinit decltype(MixTwoRamp) MixTwoRamp{
    ZKernelSlot<MixTwoRamp, ZKernelsSSE2::MixTwoRamp ZAVX2(MixTwoRamp) ZAVX512(MixTwoRamp)>{}};
constinit decltype(Lerp) Lerp{ZKernelSlot<Lerp, ZKernelsSSE2::Lerp ZAVX2(Lerp) ZAVX512(Lerp)>{}};
constinit decltype(Pow4) Pow4{ZKernelSlot<Pow4, ZKernelsSSE2::Pow4 ZAVX2(Pow4) ZAVX512(Pow4)>{}};
constinit decltype(Add) Add{ZKernelSlot<Add, ZKernelsSSE2::Add ZAVX2(Add) ZAVX512(Add)>{}};
constinit decltype(Swap) Swap{ZKernelSlot<Swap, ZKernelsSSE2::Swap ZAVX2(Swap) ZAVX512(Swap)>{}};
constinit decltype(MulGeometric) MulGeometric{
    ZKernelSlot<MulGeometric, ZKernelsSSE2::MulGeometric ZAVX2(MulGeometric) ZAVX512(MulGeometric)>{}};
}
