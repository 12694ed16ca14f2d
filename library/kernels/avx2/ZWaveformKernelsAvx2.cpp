// The 256-bit waveform kernels of types 1 to 29: a warp stage over the block, the table read through the 256-bit
// readers, then a window, a sine ring, a crossfade or a shaping of the values read. The bends and the signed power
// raise to their exponents as exp(k log x) by the vector routines.
// Whole vectors run warp, read and shape in one pass; every element takes the lanes' formula (the last ones in
// one padded vector), so a sample's value does not depend on where the block ends; vector sine and cosine are the
// routines of ZAvx2Math.h.

#include "library/kernels/avx2/ZAvx2Math.h"
#include "library/kernels/avx2/ZAvx2Support.h"
#include "library/kernels/avx2/ZAvx2TableReads.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

namespace ZKernelsAVX2
{
namespace
{
using support::Load;
using support::Store;

// m_i = mod[i >> (shift & 31)] (mod[i] when the shift is 0).
inline __m256 ModulationLanes(const float* mod, int32_t i, int32_t shift)
{
    if (shift == 0)
        return Load(mod + i);
    return _mm256_setr_ps(mod[i >> shift], mod[(i + 1) >> shift], mod[(i + 2) >> shift], mod[(i + 3) >> shift],
                          mod[(i + 4) >> shift], mod[(i + 5) >> shift], mod[(i + 6) >> shift], mod[(i + 7) >> shift]);
}

// fn(out lanes, phase lanes, modulation lanes) over n elements whose modulation index starts at first: whole
// vectors, then the rest in one vector padded with zeros (the padding lanes are computed and dropped).
template <typename Fn>
inline void EachLane(float* out, const float* phase, const float* mod, int32_t shift, int32_t n, int32_t first, Fn fn)
{
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
        Store(out + i, fn(Load(out + i), Load(phase + i), ModulationLanes(mod, first + i, shift)));
    if (i < n)
    {
        alignas(32) float o[8] = {}, p[8] = {}, m[8] = {};
        for (int32_t k = 0; i + k < n; ++k)
        {
            o[k] = out[i + k];
            p[k] = phase[i + k];
            m[k] = mod[(first + i + k) >> shift];
        }
        _mm256_store_ps(o, fn(_mm256_load_ps(o), _mm256_load_ps(p), _mm256_load_ps(m)));
        for (int32_t k = 0; i + k < n; ++k)
            out[i + k] = o[k];
    }
}

// phase * (1 + 15 m) as fma(phase, 15 m, phase).
inline __m256 MultiplyPhaseLanes(__m256, __m256 p, __m256 m)
{
    return _mm256_fmadd_ps(p, _mm256_mul_ps(_mm256_set1_ps(15.0f), m), p);
}

// phase + 15 m phase^2 as fma((15 phase) m, phase, phase).
inline __m256 ChirpPhaseLanes(__m256, __m256 p, __m256 m)
{
    return _mm256_fmadd_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(15.0f), p), m), p, p);
}

// 1 for |p - 0.5| <= 0.25, else 0.5 - 0.5 cos(4 pi p): the fades over the first and last quarter.
inline __m256 TaperLanes(__m256 out, __m256 p, __m256)
{
    const __m256 fade = _mm256_fmadd_ps(_mm256_set1_ps(-0.5f), math::Cos(_mm256_mul_ps(p, _mm256_set1_ps(12.566371f))),
                                        _mm256_set1_ps(0.5f));
    const __m256 distance = _mm256_and_ps(_mm256_sub_ps(p, _mm256_set1_ps(0.5f)), math::Bits(0x7FFFFFFFu));
    const __m256 outside = _mm256_cmp_ps(_mm256_set1_ps(0.25f), distance, _CMP_LT_OQ);
    return _mm256_mul_ps(out, math::Choose(outside, fade, _mm256_set1_ps(1.0f)));
}

// 0.5 - 0.5 cos(2 pi p).
inline __m256 HannLanes(__m256 out, __m256 p, __m256)
{
    const __m256 cosine = math::Cos(_mm256_mul_ps(_mm256_set1_ps(6.2831855f), p));
    return _mm256_mul_ps(out, _mm256_fmadd_ps(_mm256_set1_ps(-0.5f), cosine, _mm256_set1_ps(0.5f)));
}

// out * sin(a (1 + 15 m)) with a = 2 pi p.
inline __m256 SineRingLanes(__m256 out, __m256 p, __m256 m)
{
    const __m256 a = _mm256_mul_ps(_mm256_set1_ps(6.2831855f), p);
    return _mm256_mul_ps(out, math::Sin(_mm256_fmadd_ps(a, _mm256_mul_ps(_mm256_set1_ps(15.0f), m), a)));
}

// The split point fma(0.98, m, 0.01) of the skews and the split cycle.
inline __m256 SplitPoint(__m256 m) { return _mm256_fmadd_ps(_mm256_set1_ps(0.98f), m, _mm256_set1_ps(0.01f)); }

// Skew: [0, b] onto [0, 0.5] as 0.5 x / b, [b, 1] onto [0.5, 1] as 0.5 (x - b) / (1 - b) + 0.5, the quotient by
// the refined reciprocal. Each lane divides once: numerator and divisor are chosen before the division.
inline __m256 SkewLanes(__m256 x, __m256 b)
{
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 low = _mm256_cmp_ps(x, b, _CMP_LE_OQ);
    const __m256 q = math::Quotient(math::Choose(low, _mm256_mul_ps(half, x), _mm256_mul_ps(half, _mm256_sub_ps(x, b))),
                                    math::Choose(low, b, _mm256_sub_ps(_mm256_set1_ps(1.0f), b)));
    return math::Choose(low, q, _mm256_add_ps(q, half));
}

inline __m256 SkewPhaseLanes(__m256, __m256 p, __m256 m) { return SkewLanes(p, SplitPoint(m)); }

// |fma(2, p, -1)| skewed.
inline __m256 FoldedSkewPhaseLanes(__m256, __m256 p, __m256 m)
{
    const __m256 x =
        _mm256_and_ps(_mm256_fmadd_ps(_mm256_set1_ps(2.0f), p, _mm256_set1_ps(-1.0f)), math::Bits(0x7FFFFFFFu));
    return SkewLanes(x, SplitPoint(m));
}

// p / g up to g = fma(0.99, m, 0.01), then 0.
inline __m256 SqueezePhaseLanes(__m256, __m256 p, __m256 m)
{
    const __m256 g = _mm256_fmadd_ps(_mm256_set1_ps(0.99f), m, _mm256_set1_ps(0.01f));
    return _mm256_and_ps(_mm256_cmp_ps(p, g, _CMP_LE_OQ), math::Quotient(p, g));
}

// Two cycles: p / b below b, else (p - 1) / (1 - b) + 1; one division per lane.
inline __m256 SplitCyclePhaseLanes(__m256, __m256 p, __m256 m)
{
    const __m256 b = SplitPoint(m), one = _mm256_set1_ps(1.0f);
    const __m256 first = _mm256_cmp_ps(p, b, _CMP_LT_OQ);
    const __m256 q =
        math::Quotient(math::Choose(first, p, _mm256_sub_ps(p, one)), math::Choose(first, b, _mm256_sub_ps(one, b)));
    return math::Choose(first, q, _mm256_add_ps(q, one));
}

// phase + m.
inline __m256 OffsetPhaseLanes(__m256, __m256 p, __m256 m) { return _mm256_add_ps(p, m); }

// p below m, else max(1 - p, 0): forwards up to m, then backwards.
inline __m256 ReflectPhaseLanes(__m256, __m256 p, __m256 m)
{
    const __m256 back = _mm256_max_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), p), _mm256_setzero_ps());
    return math::Choose(_mm256_cmp_ps(p, m, _CMP_LT_OQ), p, back);
}

// The sign flipped wherever m >= p does not hold.
inline __m256 SignFlipLanes(__m256 out, __m256 p, __m256 m)
{
    const __m256 keep = _mm256_cmp_ps(m, p, _CMP_GE_OQ);
    return _mm256_xor_ps(out, _mm256_andnot_ps(keep, math::Bits(0x80000000u)));
}

// With t = fma(2, m, -1): values from t up turned about m, as (1 - v) + t.
inline __m256 ReflectAboveLevelLanes(__m256 v, __m256, __m256 m)
{
    const __m256 t = _mm256_fmadd_ps(_mm256_set1_ps(2.0f), m, _mm256_set1_ps(-1.0f));
    const __m256 turned = _mm256_add_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), v), t);
    return math::Choose(_mm256_cmp_ps(v, t, _CMP_GE_OQ), turned, v);
}

// max(t, v) with t = fma(2, m, -1).
inline __m256 FloorLanes(__m256 v, __m256, __m256 m)
{
    return _mm256_max_ps(_mm256_fmadd_ps(_mm256_set1_ps(2.0f), m, _mm256_set1_ps(-1.0f)), v);
}

// 0 where |v| < m.
inline __m256 GateLanes(__m256 v, __m256, __m256 m)
{
    const __m256 quiet = _mm256_cmp_ps(_mm256_and_ps(v, math::Bits(0x7FFFFFFFu)), m, _CMP_LT_OQ);
    return _mm256_andnot_ps(quiet, v);
}

// The bend exponents 2^(3c) = e^(c ln 8) and 20^t = e^(t ln 20), the exponential's integer taken as round(3c) and
// round(t log2 20).
inline __m256 PowerOfEight(__m256 c)
{
    const __m256 r =
        _mm256_round_ps(_mm256_mul_ps(c, _mm256_set1_ps(3.0f)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    return math::ExpWithReduction(_mm256_mul_ps(c, _mm256_set1_ps(2.0794415f)), r);
}
inline __m256 PowerOfTwenty(__m256 t)
{
    const __m256 r =
        _mm256_round_ps(_mm256_mul_ps(t, _mm256_set1_ps(4.321928f)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    return math::ExpWithReduction(_mm256_mul_ps(t, _mm256_set1_ps(2.9957323f)), r);
}

// x^k from m >= 0.5 (k = 2^(6m - 3)), else max(1 - (1 - x)^k, 0) with k = 2^(3 - 6m); upper limits x^k to 1 first
// when clampUpper (the folded bend).
template <bool ClampUpper>
inline __m256 BendLanes(__m256 x, __m256 m)
{
    const __m256 one = _mm256_set1_ps(1.0f), twice = _mm256_add_ps(m, m);
    const __m256 upper = _mm256_cmp_ps(m, _mm256_set1_ps(0.5f), _CMP_GE_OQ);
    const __m256 k = PowerOfEight(math::Choose(upper, _mm256_sub_ps(twice, one), _mm256_sub_ps(one, twice)));
    const __m256 y = math::Pow(math::Choose(upper, x, _mm256_sub_ps(one, x)), k);
    const __m256 low = _mm256_max_ps(_mm256_sub_ps(one, y), _mm256_setzero_ps());
    return math::Choose(upper, ClampUpper ? _mm256_min_ps(y, one) : y, low);
}

// Bend (type 2).
inline __m256 BendPhaseLanes(__m256, __m256 p, __m256 m) { return BendLanes<false>(p, m); }

// Folded bend (type 15) of x = |fma(2, p, -1)|.
inline __m256 FoldedBendPhaseLanes(__m256, __m256 p, __m256 m)
{
    const __m256 x =
        _mm256_and_ps(_mm256_fmadd_ps(_mm256_set1_ps(2.0f), p, _mm256_set1_ps(-1.0f)), math::Bits(0x7FFFFFFFu));
    return BendLanes<true>(x, m);
}

// Symmetric bend (type 11), e = exp(fma(8, m, -4)): 0.5 (2p)^e up to p = 0.5, then min(1, 1 - 0.5 (2 - 2p)^e),
// 2p as p + p and the last step fused.
inline __m256 SymmetricBendPhaseLanes(__m256, __m256 p, __m256 m)
{
    const __m256 e = math::Exp(_mm256_fmadd_ps(_mm256_set1_ps(8.0f), m, _mm256_set1_ps(-4.0f)));
    const __m256 twice = _mm256_add_ps(p, p);
    const __m256 low = _mm256_cmp_ps(p, _mm256_set1_ps(0.5f), _CMP_LE_OQ);
    const __m256 y = math::Pow(math::Choose(low, twice, _mm256_sub_ps(_mm256_set1_ps(2.0f), twice)), e);
    const __m256 high =
        _mm256_min_ps(_mm256_fmadd_ps(_mm256_set1_ps(-0.5f), y, _mm256_set1_ps(1.0f)), _mm256_set1_ps(1.0f));
    return math::Choose(low, _mm256_mul_ps(_mm256_set1_ps(0.5f), y), high);
}

// Signed power (type 22) of the values read: |v|^k with v's sign, k = 20^(fma(2, m, -1)), |v| as max(v, -v).
inline __m256 SignedPowerLanes(__m256 v, __m256, __m256 m)
{
    const __m256 k = PowerOfTwenty(_mm256_fmadd_ps(_mm256_set1_ps(2.0f), m, _mm256_set1_ps(-1.0f)));
    const __m256 y = math::Pow(_mm256_max_ps(v, _mm256_sub_ps(_mm256_setzero_ps(), v)), k);
    const __m256 negative = _mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_LT_OQ);
    return _mm256_xor_ps(y, _mm256_and_ps(negative, math::Bits(0x80000000u)));
}

// Stepped phase (type 23): floor(L p) / L with L = fma(100, m m, 2), the quotient by the refined reciprocal.
inline __m256 StepPhaseLanes(__m256, __m256 p, __m256 m)
{
    const __m256 levels = _mm256_fmadd_ps(_mm256_set1_ps(100.0f), _mm256_mul_ps(m, m), _mm256_set1_ps(2.0f));
    return math::Quotient(_mm256_floor_ps(_mm256_mul_ps(levels, p)), levels);
}

// clamp01(fma(0.5, v, 0.5)), the minimum first: the phase at which the table reads a value of itself.
inline __m256 SelfPhaseLanes(__m256 v)
{
    const __m256 half = _mm256_set1_ps(0.5f);
    return _mm256_max_ps(_mm256_min_ps(_mm256_fmadd_ps(half, v, half), _mm256_set1_ps(1.0f)), _mm256_setzero_ps());
}
inline float SelfPhaseScalar(float v)
{
    return support::MaxScalar(support::MinScalar(support::FmaScalar(0.5f, v, 0.5f), 1.0f), 0.0f);
}

inline void ReadInPlace(const float* const* holder, float* out, const float* from, int32_t n, bool cubic)
{
    if (cubic)
        WavetableLookupCubic(holder, out, from, n);
    else
        WavetableLookupLinear(holder, out, from, n);
}

struct NoStage
{
};

// Warp (NoStage: the read takes the phase), table read and shape (NoStage: none) of whole vectors in one pass;
// the last elements (fewer than eight) stage by stage, so that their last count mod 4 take the readers' rule for
// single elements, as in the readers themselves.
template <bool Cubic, typename Warp, typename Shape>
inline void WarpReadShapeOf(const float* const* holder, float* out, const float* phase, const float* mod, int32_t shift,
                            int32_t n, Warp warp, Shape shape)
{
    if (n <= 0)
        return;
    const int32_t s = shift & 31;
    const float* t = *holder;
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 p = Load(phase + i), m = ModulationLanes(mod, i, s);
        __m256 w = p;
        if constexpr (!std::is_same_v<Warp, NoStage>)
            w = warp(p, p, m);
        __m256 v = Cubic ? tableread::CubicLanes(t, w) : tableread::LinearLanes(t, w);
        if constexpr (!std::is_same_v<Shape, NoStage>)
            v = shape(v, p, m);
        Store(out + i, v);
    }
    const int32_t rest = n - i;
    if (rest == 0)
        return;
    if constexpr (!std::is_same_v<Warp, NoStage>)
    {
        EachLane(out + i, phase + i, mod, s, rest, i, warp);
        ReadInPlace(holder, out + i, out + i, rest, Cubic);
    }
    else
        ReadInPlace(holder, out + i, phase + i, rest, Cubic);
    if constexpr (!std::is_same_v<Shape, NoStage>)
        EachLane(out + i, phase + i, mod, s, rest, i, shape);
}

template <typename Warp, typename Shape>
inline void WarpReadShape(const float* const* holder, float* out, const float* phase, const float* mod, int32_t shift,
                          int32_t n, bool cubic, Warp warp, Shape shape)
{
    if (cubic)
        WarpReadShapeOf<true>(holder, out, phase, mod, shift, n, warp, shape);
    else
        WarpReadShapeOf<false>(holder, out, phase, mod, shift, n, warp, shape);
}
}

void WaveformType4(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                   int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, MultiplyPhaseLanes, NoStage{});
}

void WaveformType5(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                   int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, MultiplyPhaseLanes, TaperLanes);
}

void WaveformType6(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                   int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, MultiplyPhaseLanes, HannLanes);
}

void WaveformType7(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                   int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, NoStage{}, SineRingLanes);
}

void WaveformType8(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                   int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, ChirpPhaseLanes, NoStage{});
}

void WaveformType9(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                   int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, ChirpPhaseLanes, TaperLanes);
}

void WaveformType10(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, ChirpPhaseLanes, HannLanes);
}

void WaveformType12(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, OffsetPhaseLanes, NoStage{});
}

void WaveformType16(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, ReflectPhaseLanes, NoStage{});
}

void WaveformType17(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    constexpr int32_t kBlock = 256;
    const int32_t s = shift & 31;
    alignas(32) float back[kBlock];
    alignas(32) float reversed[kBlock];
    for (int32_t first = 0; first < n; first += kBlock)
    {
        const int32_t len = n - first < kBlock ? n - first : kBlock;
        const float* p = phases + first;
        int32_t j = 0;
        for (; j + 8 <= len; j += 8)
            Store(back + j, _mm256_max_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), Load(p + j)), _mm256_setzero_ps()));
        for (; j < len; ++j)
            back[j] = support::MaxScalar(1.0f - p[j], 0.0f);
        ReadInPlace(holder, dst + first, p, len, cubic);
        ReadInPlace(holder, reversed, back, len, cubic);
        // out = fma(reversed - out, m, out), m at the block's own sample indices.
        int32_t k = 0;
        for (; k + 8 <= len; k += 8)
        {
            const __m256 o = Load(dst + first + k);
            Store(dst + first + k,
                  _mm256_fmadd_ps(_mm256_sub_ps(Load(reversed + k), o), ModulationLanes(params, first + k, s), o));
        }
        for (; k < len; ++k)
        {
            const float o = dst[first + k];
            dst[first + k] = support::FmaScalar(reversed[k] - o, params[(first + k) >> s], o);
        }
    }
}

void WaveformType18(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, NoStage{}, SignFlipLanes);
}

void WaveformType19(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, NoStage{}, ReflectAboveLevelLanes);
}

void WaveformType20(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, NoStage{}, FloorLanes);
}

void WaveformType21(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, NoStage{}, GateLanes);
}

void WaveformType1(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                   int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, SkewPhaseLanes, NoStage{});
}

void WaveformType3(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                   int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, SqueezePhaseLanes, NoStage{});
}

void WaveformType13(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, SplitCyclePhaseLanes, NoStage{});
}

void WaveformType14(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, FoldedSkewPhaseLanes, NoStage{});
}

void WaveformType2(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                   int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, BendPhaseLanes, NoStage{});
}

void WaveformType11(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, SymmetricBendPhaseLanes, NoStage{});
}

void WaveformType15(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, FoldedBendPhaseLanes, NoStage{});
}

void WaveformType22(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, NoStage{}, SignedPowerLanes);
}

void WaveformType23(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    WarpReadShape(holder, dst, phases, params, shift, n, cubic, StepPhaseLanes, NoStage{});
}

namespace
{
constexpr int32_t kWaveformBlock = 256;

// Types 24 to 27 in blocks of 256 from the first sample: mix(out, block's first sample, its length, first stack
// array, second stack array) after the caller's whole-array steps. The modulation index runs on across blocks.
template <typename Mix>
inline void EachWaveformBlock(int32_t n, Mix mix)
{
    alignas(32) float first[kWaveformBlock];
    alignas(32) float second[kWaveformBlock];
    for (int32_t s = 0; s < n; s += kWaveformBlock)
        mix(s, n - s < kWaveformBlock ? n - s : kWaveformBlock, first, second);
}

// out = fma(w - out, m, out) over a block: groups of eight, then single samples.
inline void CrossfadeBlock(float* out, const float* w, const float* mod, int32_t first, int32_t shift, int32_t len)
{
    int32_t k = 0;
    for (; k + 8 <= len; k += 8)
    {
        const __m256 o = Load(out + k);
        Store(out + k, _mm256_fmadd_ps(_mm256_sub_ps(Load(w + k), o), ModulationLanes(mod, first + k, shift), o));
    }
    for (; k < len; ++k)
        out[k] = support::FmaScalar(w[k] - out[k], mod[(first + k) >> shift], out[k]);
}

// Types 26 and 27: the table read at its own value, once or twice, crossfaded by m.
inline void SelfLookup(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                       int32_t n, bool cubic, int32_t times)
{
    if (n <= 0)
        return;
    const int32_t s = shift & 31;
    ReadInPlace(holder, dst, phases, n, cubic);
    EachWaveformBlock(n,
                      [&](int32_t first, int32_t len, float* q, float* w)
                      {
                          const float* from = dst + first;
                          for (int32_t pass = 0; pass < times; ++pass)
                          {
                              int32_t j = 0;
                              for (; j + 8 <= len; j += 8)
                                  Store(q + j, SelfPhaseLanes(Load(from + j)));
                              for (; j < len; ++j)
                                  q[j] = SelfPhaseScalar(from[j]);
                              ReadInPlace(holder, w, q, len, cubic);
                              from = w;
                          }
                          CrossfadeBlock(dst + first, w, params, first, s, len);
                      });
}

// Types 28 and 29: out = fma(k, clamp11(out), k) with k = fma(scale, m m, 0.5), then read in place; groups of
// eight, then single samples.
inline void SelfPhaseModulation(const float* const* holder, float* dst, const float* phases, const float* params,
                                int32_t shift, int32_t n, bool cubic, float scale, int32_t times)
{
    if (n <= 0)
        return;
    const int32_t s = shift & 31;
    ReadInPlace(holder, dst, phases, n, cubic);
    for (int32_t pass = 0; pass < times; ++pass)
    {
        int32_t i = 0;
        for (; i + 8 <= n; i += 8)
        {
            const __m256 m = ModulationLanes(params, i, s);
            const __m256 k = _mm256_fmadd_ps(_mm256_set1_ps(scale), _mm256_mul_ps(m, m), _mm256_set1_ps(0.5f));
            const __m256 c = _mm256_max_ps(_mm256_min_ps(Load(dst + i), _mm256_set1_ps(1.0f)), _mm256_set1_ps(-1.0f));
            Store(dst + i, _mm256_fmadd_ps(k, c, k));
        }
        for (; i < n; ++i)
        {
            const float m = params[i >> s];
            const float k = support::FmaScalar(scale, m * m, 0.5f);
            const float c = support::MaxScalar(support::MinScalar(dst[i], 1.0f), -1.0f);
            dst[i] = support::FmaScalar(k, c, k);
        }
        ReadInPlace(holder, dst, dst, n, cubic);
    }
}
}

// v(p) v(p + m) per block of 256.
void WaveformType24(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    const int32_t s = shift & 31;
    EachWaveformBlock(n,
                      [&](int32_t first, int32_t len, float* offset, float* second)
                      {
                          const float* p = phases + first;
                          int32_t j = 0;
                          for (; j + 8 <= len; j += 8)
                              Store(offset + j, _mm256_add_ps(Load(p + j), ModulationLanes(params, first + j, s)));
                          for (; j < len; ++j)
                              offset[j] = p[j] + params[(first + j) >> s];
                          ReadInPlace(holder, dst + first, p, len, cubic);
                          ReadInPlace(holder, second, offset, len, cubic);
                          float* out = dst + first;
                          for (j = 0; j + 8 <= len; j += 8)
                              Store(out + j, _mm256_mul_ps(Load(out + j), Load(second + j)));
                          for (; j < len; ++j)
                              out[j] *= second[j];
                      });
}

// v (1 - m + m v_rev) per block of 256: t = fma(-rev, out, out), out = fma(-t, m, out).
void WaveformType25(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    const int32_t s = shift & 31;
    EachWaveformBlock(
        n,
        [&](int32_t first, int32_t len, float* back, float* reversed)
        {
            const float* p = phases + first;
            int32_t j = 0;
            for (; j + 8 <= len; j += 8)
                Store(back + j, _mm256_max_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), Load(p + j)), _mm256_setzero_ps()));
            for (; j < len; ++j)
                back[j] = support::MaxScalar(1.0f - p[j], 0.0f);
            ReadInPlace(holder, dst + first, p, len, cubic);
            ReadInPlace(holder, reversed, back, len, cubic);
            float* out = dst + first;
            for (j = 0; j + 8 <= len; j += 8)
            {
                const __m256 o = Load(out + j);
                const __m256 t = _mm256_fnmadd_ps(Load(reversed + j), o, o);
                Store(out + j, _mm256_fnmadd_ps(t, ModulationLanes(params, first + j, s), o));
            }
            for (; j < len; ++j)
            {
                const float t = support::FmaScalar(-reversed[j], out[j], out[j]);
                out[j] = support::FmaScalar(-t, params[(first + j) >> s], out[j]);
            }
        });
}

void WaveformType26(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    SelfLookup(holder, dst, phases, params, shift, n, cubic, 1);
}

void WaveformType27(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    SelfLookup(holder, dst, phases, params, shift, n, cubic, 2);
}

void WaveformType28(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    SelfPhaseModulation(holder, dst, phases, params, shift, n, cubic, 8.0f, 1);
}

void WaveformType29(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic)
{
    SelfPhaseModulation(holder, dst, phases, params, shift, n, cubic, 2.0f, 2);
}
}
