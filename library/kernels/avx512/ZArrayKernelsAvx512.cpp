// The 512-bit build of the elementary array, gain and mid/side kernels. Compiled for AVX-512 (library/CMakeLists.txt);
// reached only through the table on processors of level 9.

#include "library/kernels/avx512/ZAvx512Support.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"

#include <immintrin.h>
#include <math.h>

#include <cstdint>
#include <cstring>

namespace ZKernelsAVX512
{
using namespace support;

namespace
{
// Exact single-precision remainders of eight lanes through doubles, valid while every truncated quotient is below
// 2^24 in magnitude (then x - q*c needs no rounding). False leaves the lanes to fmodf.
inline bool Remainder8(__m256 x, __m256 c, float* dst)
{
    const __m512d xd = Widen(x), cd = Widen(c);
    __m512d q = _mm512_div_pd(xd, cd);
    if (_mm512_cmp_pd_mask(_mm512_abs_pd(q), _mm512_set1_pd(16777216.0), _CMP_LT_OQ) != 0xFF)
        return false;  // NaN, infinity, zero divisor or a huge quotient
    q = _mm512_roundscale_pd(q, _MM_FROUND_TO_ZERO);
    const __m256 r = Narrow(_mm512_fnmadd_pd(q, cd, xd));
    // The remainder carries the dividend's sign, also when it is zero.
    const __m256 sign = _mm256_set1_ps(-0.0f);
    Store8(dst, _mm256_or_ps(_mm256_andnot_ps(sign, r), _mm256_and_ps(sign, x)));
    return true;
}

template <typename Lanes, typename Single>
inline void Remainders(int32_t n, Lanes&& lanes, Single&& single)
{
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
        if (!lanes(i))
            for (int32_t k = i; k < i + 8; ++k)
                single(k);
    for (; i < n; ++i)
        single(i);
}

// The vector minimum and maximum answer their second operand when either is NaN.
inline float MinScalar(float a, float b) { return a < b ? a : b; }
inline float MaxScalar(float a, float b) { return a > b ? a : b; }
}

bool AnyAboveThreshold(const float* x, int32_t n, float threshold)
{
    // The answer does not depend on the grouping: the first qualifying element ends the scan. NaN never counts.
    if (!(threshold == threshold))
        return false;
    // A threshold of zero or below passes every number, as zero does. The blocks compare once per 64 elements:
    // distance = bits(inf) - bits(|x|) is 0 for infinity, grows as |x| falls and wraps past 2^31 for NaN, so its
    // unsigned minimum over the block reaches bits(inf) - bits(t) exactly when some number is at least t.
    const float t = threshold > 0.0f ? threshold : 0.0f;
    uint32_t tBits;
    std::memcpy(&tBits, &t, 4);
    const __m512i infBits = _mm512_set1_epi32(0x7f800000), magnitude = _mm512_set1_epi32(0x7fffffff);
    const __m512i reach = _mm512_set1_epi32(int32_t(0x7f800000u - tBits));
    const auto distance = [&](int32_t at)
    { return _mm512_sub_epi32(infBits, _mm512_and_si512(_mm512_loadu_si512(x + at), magnitude)); };
    // A loud first sample (as at an onset) answers before any block is loaded.
    if (n > 0 && __builtin_fabsf(x[0]) >= threshold)
        return true;
    int32_t i = 0;
    for (; i + 64 <= n; i += 64)
    {
        const __m512i nearest = _mm512_min_epu32(_mm512_min_epu32(distance(i), distance(i + 16)),
                                                 _mm512_min_epu32(distance(i + 32), distance(i + 48)));
        if (_mm512_cmple_epu32_mask(nearest, reach) != 0)
            return true;
    }
    for (; i < n; ++i)
        if (__builtin_fabsf(x[i]) >= threshold)
            return true;
    return false;
}

void Negate(float* x, int32_t n)
{
    const __m512i sign = _mm512_set1_epi32(int32_t(0x80000000u));
    Blocks64(
        n,
        [&](int32_t i) { Store(x + i, _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(Load(x + i)), sign))); },
        [&](int32_t i) { Store8(x + i, _mm256_xor_ps(Load8(x + i), _mm256_set1_ps(-0.0f))); },
        [&](int32_t i)
        {
            uint32_t bits;
            std::memcpy(&bits, x + i, 4);
            bits ^= 0x80000000u;
            std::memcpy(x + i, &bits, 4);
        });
}

double Ramp(float* dst, int32_t n, double start, double step)
{
    return RampBlocks64<false>(
        n, start, step, [&](int32_t i, __m512 g) { Store(dst + i, g); }, [](int32_t, __m256) {},
        [&](int32_t i, float g) { dst[i] = g; });
}

void ModConst(float* dst, const float* src, int32_t n, float c)
{
    const __m256 cv = _mm256_set1_ps(c);
    Remainders(
        n, [&](int32_t i) { return Remainder8(Load8(src + i), cv, dst + i); },
        [&](int32_t i) { dst[i] = fmodf(src[i], c); });
}

void Mod(float* dst, const float* a, const float* b, int32_t n)
{
    Remainders(
        n, [&](int32_t i) { return Remainder8(Load8(a + i), Load8(b + i), dst + i); },
        [&](int32_t i) { dst[i] = fmodf(a[i], b[i]); });
}

void Frac(float* dst, const float* src, int32_t n)
{
    Blocks64(
        n,
        [&](int32_t i)
        {
            const __m512 x = Load(src + i);
            Store(dst + i, _mm512_sub_ps(x, _mm512_roundscale_ps(x, _MM_FROUND_TO_NEG_INF)));
        },
        [&](int32_t i)
        {
            const __m256 x = Load8(src + i);
            Store8(dst + i, _mm256_sub_ps(x, _mm256_floor_ps(x)));
        },
        [&](int32_t i) { dst[i] = src[i] - floorf(src[i]); });
}

void SubFromConst(float* dst, const float* src, int32_t n, float c)
{
    const __m512 cv = _mm512_set1_ps(c);
    Blocks64(
        n, [&](int32_t i) { Store(dst + i, _mm512_sub_ps(cv, Load(src + i))); },
        [&](int32_t i) { Store8(dst + i, _mm256_sub_ps(_mm256_set1_ps(c), Load8(src + i))); },
        [&](int32_t i) { dst[i] = c - src[i]; });
}

// min with hi, then max with lo, each bound the first operand: the instructions answer the second operand when
// either is NaN, so a NaN input comes out as it went in (at every width); with lo > hi every other element becomes
// lo.
void Clamp(float* dst, const float* src, int32_t n, float lo, float hi)
{
    const __m512 l = _mm512_set1_ps(lo), h = _mm512_set1_ps(hi);
    Blocks64(
        n, [&](int32_t i) { Store(dst + i, _mm512_max_ps(l, _mm512_min_ps(h, Load(src + i)))); },
        [&](int32_t i)
        { Store8(dst + i, _mm256_max_ps(_mm256_set1_ps(lo), _mm256_min_ps(_mm256_set1_ps(hi), Load8(src + i)))); },
        [&](int32_t i) { dst[i] = MaxScalar(lo, MinScalar(hi, src[i])); });
}

float Difference(float* dst, const float* src, int32_t n, float previous)
{
    float prev = previous;
    int32_t i = 0;
    if (n >= 64)
    {
        __m512 p = _mm512_set1_ps(previous);
        for (; i + 64 <= n; i += 64)
        {
            const __m512 c0 = Load(src + i), c1 = Load(src + i + 16), c2 = Load(src + i + 32), c3 = Load(src + i + 48);
            Store(dst + i, _mm512_sub_ps(c0, ShiftIn(c0, p)));
            Store(dst + i + 16, _mm512_sub_ps(c1, ShiftIn(c1, c0)));
            Store(dst + i + 32, _mm512_sub_ps(c2, ShiftIn(c2, c1)));
            Store(dst + i + 48, _mm512_sub_ps(c3, ShiftIn(c3, c2)));
            p = c3;
        }
        prev = LastLane(p);  // src may already be overwritten
    }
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
    if (n >= 64)
    {
        __m512 sv = _mm512_set1_ps(s), pv = _mm512_set1_ps(p);
        for (; i + 64 <= n; i += 64)
            for (int32_t k = i; k < i + 64; k += 16)
            {
                const __m512 x = Load(src + k);
                const __m512 d = _mm512_sub_ps(x, ShiftIn(x, sv));
                Store(dst + k, _mm512_sub_ps(d, ShiftIn(d, pv)));
                sv = x;
                pv = d;
            }
        s = LastLane(sv);
        p = LastLane(pv);
    }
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

// The last pairs one by one, as written: vectorised by the compiler they made the function save and realign its
// stack at every call.
[[gnu::optimize("no-tree-vectorize")]] void Deinterleave(float* a, float* b, const float* src, int32_t count)
{
    const int32_t pairs = count / 2;
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd = _mm512_add_epi32(even, _mm512_set1_epi32(1));
    int32_t i = 0;
    for (; i + 32 <= pairs; i += 32)
        for (int32_t k = i; k < i + 32; k += 16)
        {
            const __m512 v0 = Load(src + 2 * k), v1 = Load(src + 2 * k + 16);
            Store(a + k, _mm512_permutex2var_ps(v0, even, v1));
            Store(b + k, _mm512_permutex2var_ps(v0, odd, v1));
        }
    for (; i < pairs; ++i)
    {
        a[i] = src[2 * i];
        b[i] = src[2 * i + 1];
    }
}

double MulRamp(float* dst, const float* src, int32_t n, double gain, double step)
{
    return RampBlocks64<false>(
        n, gain, step, [&](int32_t i, __m512 g) { Store(dst + i, _mm512_mul_ps(g, Load(src + i))); },
        [](int32_t, __m256) {}, [&](int32_t i, float g) { dst[i] = g * src[i]; });
}

void MulConstAdd(float* dst, const float* src, int32_t n, float k)
{
    const __m512 kv = _mm512_set1_ps(k);
    Blocks64(
        n, [&](int32_t i) { Store(dst + i, _mm512_fmadd_ps(Load(src + i), kv, Load(dst + i))); },
        [&](int32_t i) { Store8(dst + i, _mm256_fmadd_ps(Load8(src + i), _mm256_set1_ps(k), Load8(dst + i))); },
        [&](int32_t i) { dst[i] = FmaScalar(src[i], k, dst[i]); });
}

void MulRampAdd(float* dst, const float* src, int32_t n, double gain, double step)
{
    RampBlocks64<true>(
        n, gain, step, [&](int32_t i, __m512 g) { Store(dst + i, _mm512_fmadd_ps(Load(src + i), g, Load(dst + i))); },
        [&](int32_t i, __m256 g) { Store8(dst + i, _mm256_fmadd_ps(Load8(src + i), g, Load8(dst + i))); },
        [&](int32_t i, float g) { dst[i] = FmaScalar(src[i], g, dst[i]); });
}

void AddConstMulConst(float* dst, const float* src, int32_t n, float a, float b)
{
    const __m512 av = _mm512_set1_ps(a), bv = _mm512_set1_ps(b);
    Blocks64(
        n, [&](int32_t i) { Store(dst + i, _mm512_mul_ps(_mm512_add_ps(Load(src + i), av), bv)); },
        [&](int32_t i)
        { Store8(dst + i, _mm256_mul_ps(_mm256_add_ps(Load8(src + i), _mm256_set1_ps(a)), _mm256_set1_ps(b))); },
        [&](int32_t i) { dst[i] = (src[i] + a) * b; });
}

void AddMulClamp(float* dst, const float* src, int32_t n, float a, float b, float lo, float hi)
{
    // The blocks and the single elements let a NaN through (the bound is the first operand); the steps of eight
    // keep the 256-bit order and write hi (lo when lo > hi) for it.
    const __m512 av = _mm512_set1_ps(a), bv = _mm512_set1_ps(b), l = _mm512_set1_ps(lo), h = _mm512_set1_ps(hi);
    Blocks64(
        n,
        [&](int32_t i)
        {
            const __m512 v = _mm512_mul_ps(_mm512_add_ps(Load(src + i), av), bv);
            Store(dst + i, _mm512_max_ps(l, _mm512_min_ps(h, v)));
        },
        [&](int32_t i)
        {
            const __m256 v = _mm256_mul_ps(_mm256_add_ps(Load8(src + i), _mm256_set1_ps(a)), _mm256_set1_ps(b));
            Store8(dst + i, _mm256_max_ps(_mm256_min_ps(v, _mm256_set1_ps(hi)), _mm256_set1_ps(lo)));
        },
        [&](int32_t i) { dst[i] = MaxScalar(lo, MinScalar(hi, (src[i] + a) * b)); });
}

void MulConstAddConst(float* dst, const float* src, int32_t n, float a, float b)
{
    const __m512 av = _mm512_set1_ps(a), bv = _mm512_set1_ps(b);
    Blocks64(
        n, [&](int32_t i) { Store(dst + i, _mm512_fmadd_ps(Load(src + i), av, bv)); },
        [&](int32_t i) { Store8(dst + i, _mm256_fmadd_ps(Load8(src + i), _mm256_set1_ps(a), _mm256_set1_ps(b))); },
        [&](int32_t i) { dst[i] = FmaScalar(src[i], a, b); });
}

void Add(float* dst, const float* src, int32_t n)
{
    Blocks64(
        n, [&](int32_t i) { Store(dst + i, _mm512_add_ps(Load(dst + i), Load(src + i))); },
        [&](int32_t i) { Store8(dst + i, _mm256_add_ps(Load8(dst + i), Load8(src + i))); },
        [&](int32_t i) { dst[i] = dst[i] + src[i]; });
}

namespace
{
// Vectors of sixteen one at a time (cold calls of 64 ran 0.84x the 256-bit build in blocks of two vectors), then
// steps of 8, then single elements.
template <typename Wide, typename Eight, typename Single>
inline void Vectors16(int32_t n, Wide&& wide, Eight&& eight, Single&& single)
{
    int32_t i = 0;
    for (; i + 16 <= n; i += 16)
        wide(i);
    for (; i + 8 <= n; i += 8)
        eight(i);
    for (; i < n; ++i)
        single(i);
}
}

void LRToMidSideHalf(float* mid, float* side, const float* left, const float* right, int32_t n)
{
    // Both inputs are read before either output is written: the pair may run in place.
    const __m512 half = _mm512_set1_ps(0.5f);
    Vectors16(
        n,
        [&](int32_t i)
        {
            const __m512 l = Load(left + i), r = Load(right + i);
            Store(mid + i, _mm512_mul_ps(_mm512_add_ps(l, r), half));
            Store(side + i, _mm512_mul_ps(_mm512_sub_ps(l, r), half));
        },
        [&](int32_t i)
        {
            const __m256 l = Load8(left + i), r = Load8(right + i), h = _mm256_set1_ps(0.5f);
            Store8(mid + i, _mm256_mul_ps(_mm256_add_ps(l, r), h));
            Store8(side + i, _mm256_mul_ps(_mm256_sub_ps(l, r), h));
        },
        [&](int32_t i)
        {
            const float l = left[i], r = right[i];
            mid[i] = (l + r) * 0.5f;
            side[i] = (l - r) * 0.5f;
        });
}

void MidSideToLR(float* left, float* right, const float* mid, const float* side, int32_t n)
{
    Vectors16(
        n,
        [&](int32_t i)
        {
            const __m512 m = Load(mid + i), s = Load(side + i);
            Store(left + i, _mm512_add_ps(m, s));
            Store(right + i, _mm512_sub_ps(m, s));
        },
        [&](int32_t i)
        {
            const __m256 m = Load8(mid + i), s = Load8(side + i);
            Store8(left + i, _mm256_add_ps(m, s));
            Store8(right + i, _mm256_sub_ps(m, s));
        },
        [&](int32_t i)
        {
            const float m = mid[i], s = side[i];
            left[i] = m + s;
            right[i] = m - s;
        });
}
}
