// The 512-bit build of the wavetable readers, the 32-bit phase ramp, the table oscillators (8192-point
// single-cycle tables) and the waveform kernels of types 1 to 29 (a warp of the phase, the table read, a window,
// sine product, crossfade, shaping or re-read of the value read). Compiled for AVX-512
// (library/CMakeLists.txt); reached only through the table on processors of level 9.
//
// Every read masks its index with 8191 and every element takes the lanes' formula, in the vectors and in the
// single elements alike: a sample's value does not depend on where the call's block ends, and no read leaves the
// table whether or not its owner keeps guard points (as in the 256-bit build, whose results these equal).

#include "library/kernels/avx512/ZAvx512Math.h"
#include "library/kernels/avx512/ZAvx512Support.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"

#include <immintrin.h>
#include <math.h>

#include <cstdint>
#include <type_traits>

namespace ZKernelsAVX512
{
using namespace support;

namespace
{
constexpr int32_t kTableMask = 8191;
constexpr double kAccumulatorToCycles = 2.3283064370807974e-10;  // the double nearest 1 / (2^32 - 1)

// Cycles to the 32-bit accumulator: the fraction times 2^32 - 1, truncated toward zero and wrapped, so a
// negative phase names the same point of the cycle as its positive twin; NaN and infinities give 0 (as the
// other builds do).
inline uint32_t Accumulator(double p)
{
    if (!(p - p == 0.0))
        return 0;
    const double c = (p - __builtin_trunc(p)) * 4294967295.0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(c)));
}

inline __m512i Masked(__m512i i) { return _mm512_and_si512(i, _mm512_set1_epi32(kTableMask)); }
inline int32_t Masked(int32_t i) { return i & kTableMask; }
inline __m512 Read(const float* t, __m512i i) { return Gather16(t, i); }
inline float Read(const float* t, int32_t i) { return t[i]; }
inline __m512i Offset(__m512i i, int32_t k) { return _mm512_add_epi32(i, _mm512_set1_epi32(k)); }
// Wrapping as the vector lanes do: a NaN or huge phase truncates to the lowest integer, which the neighbours'
// offsets must not overflow.
inline int32_t Offset(int32_t i, int32_t k)
{
    return static_cast<int32_t>(static_cast<uint32_t>(i) + static_cast<uint32_t>(k));
}

// The linear read between points i and i + 1 (both wrapped), fraction f.
template <typename T, typename I>
inline T LinearAt(const float* t, I i, T f)
{
    const T a = Read(t, Masked(i)), b = Read(t, Masked(Offset(i, 1)));
    return Fused(f, Minus(b, a), a);
}

// The Catmull-Rom cubic around point i (neighbours wrapped), fraction f and half fraction h.
template <typename T>
inline T CubicOf(T y0, T y1, T y2, T y3, T f, T h)
{
    const T a = Fused(Splat(T{}, 3.0f), Minus(y1, y2), Minus(y3, y0));
    const T s5 = Fused(Splat(T{}, 5.0f), y1, y3), t2 = Fused(Splat(T{}, 2.0f), y2, y0);
    const T g = Mul(Splat(T{}, 0.5f), Minus(y2, y0));
    const T b = FusedNeg(Splat(T{}, 0.5f), s5, t2);
    return Fused(f, Fused(f, Fused(a, h, b), g), y1);
}

template <typename T, typename I>
inline T CubicAt(const float* t, I i, T f, T h)
{
    return CubicOf(Read(t, Masked(Offset(i, -1))), Read(t, Masked(i)), Read(t, Masked(Offset(i, 1))),
                   Read(t, Masked(Offset(i, 2))), f, h);
}

// The four 128-bit lanes of a vector from four quarters.
inline __m512 Quarters(__m128 q0, __m128 q1, __m128 q2, __m128 q3)
{
    return _mm512_insertf32x8(_mm512_castps256_ps512(_mm256_set_m128(q1, q0)), _mm256_set_m128(q3, q2), 1);
}

// The sixteen lanes' table places, for loads from them.
struct Places
{
    alignas(64) int32_t at[16];
    explicit Places(__m512i k) { _mm512_store_si512(at, k); }
};

// The vector reads below take the points of sixteen places with one narrow load per place and shuffles within
// 128-bit lanes instead of sixteen-lane gathers (slow on some processors), where no lane's points wrap past the
// table's end; otherwise they gather. The points, and so the values, are the same either way.

// Points k and k + 1 (wrapped) of sixteen lanes, always inlined: called, it costs the caller's loop a reload of
// every constant it keeps in registers (the cubic read is left to the compiler: inlined, the table readers ran slower).
[[gnu::always_inline]] inline __m512 LinearAt(const float* t, __m512i i, __m512 f)
{
    const __m512i k = Masked(i);
    __m512 a, b;
    if (_mm512_cmpgt_epi32_mask(k, _mm512_set1_epi32(kTableMask - 1)) == 0)
    {
        const Places p(k);
        const auto pair = [&](int l, int m)
        {
            return _mm_castsi128_ps(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + p.at[l])),
                                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + p.at[m]))));
        };
        // Quarter q of low holds the pairs of places 4q and 4q + 1, of high those of 4q + 2 and 4q + 3.
        const __m512 low = Quarters(pair(0, 1), pair(4, 5), pair(8, 9), pair(12, 13));
        const __m512 high = Quarters(pair(2, 3), pair(6, 7), pair(10, 11), pair(14, 15));
        a = _mm512_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
        b = _mm512_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    }
    else
    {
        a = Read(t, k);
        b = Read(t, Masked(Offset(i, 1)));
    }
    return Fused(f, Minus(b, a), a);
}

// The cubic of sixteen lanes.
inline __m512 CubicAt(const float* t, __m512i i, __m512 f, __m512 h)
{
    const __m512i k = Masked(i);
    const __mmask16 edge = _mm512_cmpgt_epi32_mask(_mm512_set1_epi32(1), k) |
                           _mm512_cmpgt_epi32_mask(k, _mm512_set1_epi32(kTableMask - 2));
    __m512 y0, y1, y2, y3;
    if (edge == 0)
    {
        const Places p(k);
        const auto row = [&](int l) { return _mm_loadu_ps(t + p.at[l] - 1); };
        // Quarter q of row r holds the four points around place 4q + r; two rounds of unpacking turn them.
        const __m512 r0 = Quarters(row(0), row(4), row(8), row(12)), r1 = Quarters(row(1), row(5), row(9), row(13));
        const __m512 r2 = Quarters(row(2), row(6), row(10), row(14)), r3 = Quarters(row(3), row(7), row(11), row(15));
        const __m512d t0 = _mm512_castps_pd(_mm512_unpacklo_ps(r0, r1)),
                      t1 = _mm512_castps_pd(_mm512_unpackhi_ps(r0, r1));
        const __m512d t2 = _mm512_castps_pd(_mm512_unpacklo_ps(r2, r3)),
                      t3 = _mm512_castps_pd(_mm512_unpackhi_ps(r2, r3));
        y0 = _mm512_castpd_ps(_mm512_unpacklo_pd(t0, t2));
        y1 = _mm512_castpd_ps(_mm512_unpackhi_pd(t0, t2));
        y2 = _mm512_castpd_ps(_mm512_unpacklo_pd(t1, t3));
        y3 = _mm512_castpd_ps(_mm512_unpackhi_pd(t1, t3));
    }
    else
    {
        y0 = Read(t, Masked(Offset(i, -1)));
        y1 = Read(t, k);
        y2 = Read(t, Masked(Offset(i, 1)));
        y3 = Read(t, Masked(Offset(i, 2)));
    }
    return CubicOf(y0, y1, y2, y3, f, h);
}

// Index and fraction of float phases: x = 8192 phase, truncated.
inline void PhaseIndex(__m512 phase, __m512i& i, __m512& f)
{
    const __m512 x = _mm512_mul_ps(_mm512_set1_ps(8192.0f), phase);
    i = TruncateToInt32(x);
    f = _mm512_sub_ps(x, Int32ToFloat(i));
}
inline void PhaseIndex(float phase, int32_t& i, float& f)
{
    const float x = 8192.0f * phase;
    i = _mm_cvtt_ss2si(_mm_set_ss(x));
    f = x - static_cast<float>(i);
}

// Index, fraction and half fraction of accumulator phases.
inline void AccumulatorIndex(__m512i p, __m512i& i, __m512& f, __m512& h)
{
    i = _mm512_srli_epi32(p, 19);
    const __m512 bits = Int32ToFloat(_mm512_and_si512(p, _mm512_set1_epi32(0x7FFFF)));
    f = _mm512_mul_ps(bits, _mm512_set1_ps(0x1p-19f));
    h = _mm512_mul_ps(bits, _mm512_set1_ps(0x1p-20f));
}
inline void AccumulatorIndex(uint32_t p, int32_t& i, float& f, float& h)
{
    i = static_cast<int32_t>(p >> 19);
    const float bits = static_cast<float>(p & 0x7FFFFu);
    f = bits * 0x1p-19f;
    h = bits * 0x1p-20f;
}

// Lane k at p + k * inc, wrapping modulo 2^32.
inline __m512i LanePhases(uint32_t p, uint32_t inc)
{
    alignas(64) uint32_t lane[16];
    for (uint32_t k = 0; k < 16; ++k)
        lane[k] = p + k * inc;
    return _mm512_load_si512(lane);
}

// Sixteen accumulator phases as cycles in double, rounded to float. Unsigned to double: the sign bit flipped,
// converted signed, 2^31 added back (exact).
inline __m512 PhaseFloats(__m512i p)
{
    const __m512i biased = _mm512_xor_si512(p, _mm512_set1_epi32(INT32_MIN));
    const __m512d half = _mm512_set1_pd(2147483648.0), scale = _mm512_set1_pd(kAccumulatorToCycles);
    const __m512d low = _mm512_add_pd(Int32ToDouble(_mm512_castsi512_si256(biased)), half);
    const __m512d high = _mm512_add_pd(Int32ToDouble(_mm512_extracti64x4_epi64(biased, 1)), half);
    return _mm512_insertf32x8(_mm512_castps256_ps512(Narrow(_mm512_mul_pd(low, scale))),
                              Narrow(_mm512_mul_pd(high, scale)), 1);
}

// Sixteen lanes while sixteen remain, then single elements, every element with the same formula.
template <typename Lanes, typename Single>
inline void Sixteens(int32_t n, Lanes&& lanes, Single&& single)
{
    int32_t i = 0;
    for (; i + 16 <= n; i += 16)
        lanes(i);
    for (; i < n; ++i)
        single(i);
}

template <bool Cubic>
double Oscillator(const float* const* holder, float* dst, double start, double increment, int32_t n)
{
    const uint32_t p0 = Accumulator(start), inc = Accumulator(increment);
    if (n <= 0)
        return static_cast<double>(p0) * kAccumulatorToCycles;
    const float* t = *holder;
    __m512i lanes = LanePhases(p0, inc);
    const __m512i stride = _mm512_set1_epi32(static_cast<int32_t>(16u * inc));
    const auto value = [&](auto i, auto f, auto h)
    {
        if constexpr (Cubic)
            return CubicAt(t, i, f, h);
        else
            return LinearAt(t, i, f);
    };
    Sixteens(
        n,
        [&](int32_t k)
        {
            __m512i i;
            __m512 f, h;
            AccumulatorIndex(lanes, i, f, h);
            Store(dst + k, value(i, f, h));
            lanes = _mm512_add_epi32(lanes, stride);
        },
        [&](int32_t k)
        {
            int32_t i;
            float f, h;
            AccumulatorIndex(p0 + static_cast<uint32_t>(k) * inc, i, f, h);
            dst[k] = value(i, f, h);
        });
    return static_cast<double>(p0 + static_cast<uint32_t>(n) * inc) * kAccumulatorToCycles;
}

// The waveform kernels, sixteen samples per pass, the last ones in one padded vector: warp, read and product
// of every sample by the lanes' formula. Quotients take the 14-bit reciprocal estimate of the 512-bit
// instructions and one Newton step, sine and cosine the Cephes polynomials, in every lane.
inline __m512 Quotient(__m512 a, __m512 b)
{
#ifdef AUROVANE_AVX512_EMULATED
    // The portable rendering has no 14-bit estimate: the 12-bit one of each half.
    const __m256 low = _mm256_rcp_ps(_mm512_castps512_ps256(b));
    const __m256 high = _mm256_rcp_ps(UpperHalf(b));
    const __m512 r = _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
#else
    const __m512 r = _mm512_rcp14_ps(b);
#endif
    const __m512 q = _mm512_mul_ps(a, r);
    return _mm512_fnmadd_ps(r, _mm512_fmsub_ps(b, q, a), q);
}

inline __m512 Choose(__mmask16 m, __m512 ifSet, __m512 ifClear) { return _mm512_mask_blend_ps(m, ifClear, ifSet); }

// Sine (Cosine false) or cosine of t: reduction by the multiple of pi/4 rounded up to even, the polynomials in
// z = r^2 evaluated from the highest coefficient down.
template <bool Cosine>
inline __m512 CephesLanes(__m512 t)
{
    const __m512 a = _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(t), _mm512_set1_epi32(0x7fffffff)));
    __m512i j = TruncateToInt32(_mm512_mul_ps(a, _mm512_set1_ps(1.2732395f)));
    j = _mm512_and_si512(_mm512_add_epi32(j, _mm512_set1_epi32(1)), _mm512_set1_epi32(~1));
    const __m512 jf = Int32ToFloat(j);
    __m512 r = _mm512_fnmadd_ps(jf, _mm512_set1_ps(0.78515625f), a);
    r = _mm512_fnmadd_ps(jf, _mm512_set1_ps(2.4187564849853516e-4f), r);
    r = _mm512_fnmadd_ps(jf, _mm512_set1_ps(3.774895063202166e-8f), r);
    const __m512 z = _mm512_mul_ps(r, r);
    const __m512 ps =
        _mm512_fmadd_ps(z, _mm512_fmadd_ps(z, _mm512_set1_ps(-0.00019515296f), _mm512_set1_ps(0.008332161f)),
                        _mm512_set1_ps(-0.16666655f));
    const __m512 sine = _mm512_fmadd_ps(_mm512_mul_ps(r, z), ps, r);
    const __m512 pc =
        _mm512_fmadd_ps(z, _mm512_fmadd_ps(z, _mm512_set1_ps(2.4433157e-5f), _mm512_set1_ps(-0.0013887316f)),
                        _mm512_set1_ps(0.041666646f));
    const __m512 cosine =
        _mm512_fmadd_ps(_mm512_mul_ps(z, z), pc, _mm512_fmadd_ps(_mm512_set1_ps(-0.5f), z, _mm512_set1_ps(1.0f)));
    // The quadrant: bit 1 of j picks the other polynomial, bit 2 (and, for the sine, the argument's sign) the sign.
    const __mmask16 other = _mm512_test_epi32_mask(j, _mm512_set1_epi32(2));
    __m512i sign;
    if constexpr (Cosine)
        sign = _mm512_slli_epi32(_mm512_and_si512(_mm512_add_epi32(j, _mm512_set1_epi32(2)), _mm512_set1_epi32(4)), 29);
    else
        sign = _mm512_xor_si512(_mm512_slli_epi32(_mm512_and_si512(j, _mm512_set1_epi32(4)), 29),
                                _mm512_and_si512(_mm512_castps_si512(t), _mm512_set1_epi32(int32_t(0x80000000u))));
    const __m512 v = Cosine ? Choose(other, sine, cosine) : Choose(other, cosine, sine);
    return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(v), sign));
}

// The split point fma(0.98, s, 0.01) and the skew of [0, g] onto [0, 0.5] and of [g, 1] onto [0.5, 1].
inline __m512 SkewWarp(__m512 x, __m512 s)
{
    const __m512 g = _mm512_fmadd_ps(_mm512_set1_ps(0.98f), s, _mm512_set1_ps(0.01f));
    const __m512 half = _mm512_set1_ps(0.5f);
    const __mmask16 lower = _mm512_cmp_ps_mask(x, g, _CMP_LE_OQ);
    const __m512 q = Quotient(Choose(lower, _mm512_mul_ps(half, x), _mm512_mul_ps(half, _mm512_sub_ps(x, g))),
                              Choose(lower, g, _mm512_sub_ps(_mm512_set1_ps(1.0f), g)));
    return Choose(lower, q, _mm512_add_ps(q, half));
}

// x / m up to m = fma(s, 0.99, 0.01), then 0.
inline __m512 CompressWarp(__m512 x, __m512 s)
{
    const __m512 m = _mm512_fmadd_ps(s, _mm512_set1_ps(0.99f), _mm512_set1_ps(0.01f));
    return _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(x, m, _CMP_LE_OQ), Quotient(x, m));
}

// x + x (15 s), and x + ((15 x) s) x.
inline __m512 ScaleWarp(__m512 x, __m512 s) { return _mm512_fmadd_ps(x, _mm512_mul_ps(_mm512_set1_ps(15.0f), s), x); }
inline __m512 QuadraticWarp(__m512 x, __m512 s)
{
    return _mm512_fmadd_ps(_mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(15.0f), x), s), x, x);
}

// Fades over the first and the last quarter of the cycle: 0.5 - 0.5 cos(4 pi a), a = x or x - 0.5.
inline __m512 QuarterFade(__m512 v, __m512 x, __m512)
{
    const __m512 half = _mm512_set1_ps(0.5f);
    const __m512 a = _mm512_mask_sub_ps(x, _mm512_cmp_ps_mask(x, half, _CMP_NLT_UQ), x, half);
    const __m512 c = CephesLanes<true>(_mm512_mul_ps(a, _mm512_set1_ps(12.566371f)));
    const __m512 distance = _mm512_castsi512_ps(
        _mm512_and_si512(_mm512_castps_si512(_mm512_sub_ps(x, half)), _mm512_set1_epi32(0x7fffffff)));
    const __mmask16 fading = _mm512_cmp_ps_mask(distance, _mm512_set1_ps(0.25f), _CMP_GT_OQ);
    return _mm512_mask_mul_ps(v, fading, v, _mm512_fnmadd_ps(half, c, half));
}

inline __m512 Hann(__m512 v, __m512 x, __m512)
{
    const __m512 c = CephesLanes<true>(_mm512_mul_ps(_mm512_set1_ps(6.2831855f), x));
    return _mm512_mul_ps(v, _mm512_fnmadd_ps(_mm512_set1_ps(0.5f), c, _mm512_set1_ps(0.5f)));
}

// v sin(t), t = w + w (15 s), w = 2 pi x.
inline __m512 SineProduct(__m512 v, __m512 x, __m512 s)
{
    const __m512 w = _mm512_mul_ps(_mm512_set1_ps(6.2831855f), x);
    return _mm512_mul_ps(v, CephesLanes<false>(_mm512_fmadd_ps(w, _mm512_mul_ps(_mm512_set1_ps(15.0f), s), w)));
}

// Type 12: x + s. Type 13: x / g below g, else 1 + (x - 1) / (1 - g). Type 14: the skew of |2x - 1|. Type 16:
// forwards up to s, then backwards from 1 - s.
inline __m512 OffsetWarp(__m512 x, __m512 s) { return _mm512_add_ps(x, s); }
inline __m512 RestartWarp(__m512 x, __m512 s)
{
    const __m512 g = _mm512_fmadd_ps(_mm512_set1_ps(0.98f), s, _mm512_set1_ps(0.01f)), one = _mm512_set1_ps(1.0f);
    const __mmask16 first = _mm512_cmp_ps_mask(x, g, _CMP_LT_OQ);
    const __m512 q = Quotient(Choose(first, x, _mm512_sub_ps(x, one)), Choose(first, g, _mm512_sub_ps(one, g)));
    return Choose(first, q, _mm512_add_ps(q, one));
}
inline __m512 FoldedSkewWarp(__m512 x, __m512 s)
{
    const __m512 folded = _mm512_fmadd_ps(_mm512_set1_ps(2.0f), x, _mm512_set1_ps(-1.0f));
    return SkewWarp(_mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(folded), _mm512_set1_epi32(0x7fffffff))),
                    s);
}
inline __m512 ReverseWarp(__m512 x, __m512 s)
{
    const __m512 back = _mm512_max_ps(_mm512_sub_ps(_mm512_set1_ps(1.0f), x), _mm512_setzero_ps());
    return Choose(_mm512_cmp_ps_mask(x, s, _CMP_LT_OQ), x, back);
}

// Type 18: v negated where s >= x does not hold. Type 19: from t = 2s - 1 up turned about the level, (1 - v) + t.
// Type 20: max(t, v). Type 21: 0 where |v| < s.
inline __m512 FlipAfter(__m512 v, __m512 x, __m512 s)
{
    const __mmask16 keep = _mm512_cmp_ps_mask(s, x, _CMP_GE_OQ);
    return _mm512_mask_xor_ps(v, static_cast<__mmask16>(~keep), v, _mm512_set1_ps(-0.0f));
}
inline __m512 TurnAboveLevel(__m512 v, __m512, __m512 s)
{
    const __m512 t = _mm512_fmadd_ps(_mm512_set1_ps(2.0f), s, _mm512_set1_ps(-1.0f));
    const __m512 turned = _mm512_add_ps(_mm512_sub_ps(_mm512_set1_ps(1.0f), v), t);
    return Choose(_mm512_cmp_ps_mask(v, t, _CMP_GE_OQ), turned, v);
}
inline __m512 FloorAtLevel(__m512 v, __m512, __m512 s)
{
    return _mm512_max_ps(_mm512_fmadd_ps(_mm512_set1_ps(2.0f), s, _mm512_set1_ps(-1.0f)), v);
}
inline __m512 DeadZone(__m512 v, __m512, __m512 s)
{
    const __m512 magnitude =
        _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(v), _mm512_set1_epi32(0x7fffffff)));
    return _mm512_maskz_mov_ps(static_cast<__mmask16>(~_mm512_cmp_ps_mask(magnitude, s, _CMP_LT_OQ)), v);
}

struct NoStage
{
};

// A stage function as a type of its own, so that each waveform's loop inlines it (handed over as a pointer, it
// was called for every vector, and every call made the loop reload its constants).
template <auto F>
struct StageOf
{
    template <typename... A>
    __m512 operator()(A... a) const
    {
        return F(a...);
    }
};

// shape[(i + k) >> shift] for the sixteen samples from i (shape[i + k] for shift 0).
inline __m512 ShapeLanes(const float* shape, int32_t i, int32_t shift)
{
    if (shift == 0)
        return Load(shape + i);
    alignas(64) float s[16];
    for (int32_t k = 0; k < 16; ++k)
        s[k] = shape[(i + k) >> shift];
    return _mm512_load_ps(s);
}

template <bool Cubic, typename Warp, typename Post>
void WaveformOf(const float* const* holder, float* out, const float* phase, const float* shape, int32_t shift,
                int32_t n, Warp warp, Post post)
{
    const float* t = *holder;
    const int32_t s = shift & 31;
    const auto lanes = [&](__m512 x, __m512 m) __attribute__((always_inline))
    {
        __m512 y = x;
        if constexpr (!std::is_same_v<Warp, NoStage>)
            y = warp(x, m);
        __m512i i;
        __m512 f;
        PhaseIndex(y, i, f);
        __m512 v = Cubic ? CubicAt(t, i, f, _mm512_mul_ps(_mm512_set1_ps(0.5f), f)) : LinearAt(t, i, f);
        if constexpr (!std::is_same_v<Post, NoStage>)
            v = post(v, x, m);
        return v;
    };
    int32_t i = 0;
    for (; i + 16 <= n; i += 16)
        Store(out + i, lanes(Load(phase + i), ShapeLanes(shape, i, s)));
    if (i < n)
    {
        // The padding lanes repeat the first sample and are dropped.
        alignas(64) float x[16], m[16];
        for (int32_t k = 0; k < 16; ++k)
        {
            const int32_t at = i + k < n ? i + k : i;
            x[k] = phase[at];
            m[k] = shape[at >> s];
        }
        _mm512_store_ps(x, lanes(_mm512_load_ps(x), _mm512_load_ps(m)));
        for (int32_t k = 0; i + k < n; ++k)
            out[i + k] = x[k];
    }
}

template <typename Warp, typename Post>
inline void Waveform(const float* const* holder, float* out, const float* phase, const float* shape, int32_t shift,
                     int32_t n, bool cubic, Warp warp, Post post)
{
    if (cubic)
        WaveformOf<true>(holder, out, phase, shape, shift, n, warp, post);
    else
        WaveformOf<false>(holder, out, phase, shape, shift, n, warp, post);
}

template <bool Cubic>
void Lookup(const float* const* holder, float* dst, const float* phases, int32_t n)
{
    const float* t = *holder;
    Sixteens(
        n,
        [&](int32_t k)
        {
            __m512i i;
            __m512 f;
            PhaseIndex(Load(phases + k), i, f);
            if constexpr (Cubic)
                Store(dst + k, CubicAt(t, i, f, _mm512_mul_ps(_mm512_set1_ps(0.5f), f)));
            else
                Store(dst + k, LinearAt(t, i, f));
        },
        [&](int32_t k)
        {
            int32_t i;
            float f;
            PhaseIndex(phases[k], i, f);
            dst[k] = Cubic ? CubicAt(t, i, f, 0.5f * f) : LinearAt(t, i, f);
        });
}
}

void WavetableLookupLinear(const float* const* holder, float* dst, const float* phases, int32_t n)
{
    Lookup<false>(holder, dst, phases, n);
}

void WavetableLookupCubic(const float* const* holder, float* dst, const float* phases, int32_t n)
{
    Lookup<true>(holder, dst, phases, n);
}

double PhaseRamp(float* dst, double start, double increment, int32_t n)
{
    const uint32_t p0 = Accumulator(start), inc = Accumulator(increment);
    if (n > 0)
    {
        __m512i lanes = LanePhases(p0, inc);
        const __m512i stride = _mm512_set1_epi32(static_cast<int32_t>(16u * inc));
        Sixteens(
            n,
            [&](int32_t k)
            {
                Store(dst + k, PhaseFloats(lanes));
                lanes = _mm512_add_epi32(lanes, stride);
            },
            [&](int32_t k)
            {
                const uint32_t p = p0 + static_cast<uint32_t>(k) * inc;
                dst[k] = static_cast<float>(static_cast<double>(p) * kAccumulatorToCycles);
            });
    }
    const uint32_t end = n > 0 ? p0 + static_cast<uint32_t>(n) * inc : p0;
    return static_cast<double>(static_cast<float>(end) * 0x1p-32f);
}

double WavetableLinear(const float* const* holder, float* dst, double start, double increment, int32_t n)
{
    return Oscillator<false>(holder, dst, start, increment, n);
}

double WavetableCubic(const float* const* holder, float* dst, double start, double increment, int32_t n)
{
    return Oscillator<true>(holder, dst, start, increment, n);
}

#define ZWAVEFORM(type, warp, post)                                                                                    \
    void WaveformType##type(const float* const* holder, float* dst, const float* phases, const float* shape,           \
                            int32_t shift, int32_t n, bool cubic)                                                      \
    {                                                                                                                  \
        Waveform(holder, dst, phases, shape, shift, n, cubic, warp, post);                                             \
    }
ZWAVEFORM(1, StageOf<SkewWarp>{}, NoStage{})
ZWAVEFORM(3, StageOf<CompressWarp>{}, NoStage{})
ZWAVEFORM(4, StageOf<ScaleWarp>{}, NoStage{})
ZWAVEFORM(5, StageOf<ScaleWarp>{}, StageOf<QuarterFade>{})
ZWAVEFORM(6, StageOf<ScaleWarp>{}, StageOf<Hann>{})
ZWAVEFORM(7, NoStage{}, StageOf<SineProduct>{})
ZWAVEFORM(8, StageOf<QuadraticWarp>{}, NoStage{})
ZWAVEFORM(9, StageOf<QuadraticWarp>{}, StageOf<QuarterFade>{})
ZWAVEFORM(10, StageOf<QuadraticWarp>{}, StageOf<Hann>{})
ZWAVEFORM(12, StageOf<OffsetWarp>{}, NoStage{})
ZWAVEFORM(13, StageOf<RestartWarp>{}, NoStage{})
ZWAVEFORM(14, StageOf<FoldedSkewWarp>{}, NoStage{})
ZWAVEFORM(16, StageOf<ReverseWarp>{}, NoStage{})
ZWAVEFORM(18, NoStage{}, StageOf<FlipAfter>{})
ZWAVEFORM(19, NoStage{}, StageOf<TurnAboveLevel>{})
ZWAVEFORM(20, NoStage{}, StageOf<FloorAtLevel>{})
ZWAVEFORM(21, NoStage{}, StageOf<DeadZone>{})
#undef ZWAVEFORM

namespace
{
// The power-curve waveforms: groups of 16 while 16 remain, then one of 8 and one of 4 (padded copies), with the
// build's vector logarithm and exponential; the last count mod 4 samples with the standard functions. vector(x,
// s) and single(x, s) give the bent phase (or the shaped value) of one sample.
template <typename Vector, typename Single>
void ApproximatedGroups(float* out, const float* x, const float* shape, int32_t shift, int32_t n, Vector&& vector,
                        Single&& single)
{
    const int32_t s = shift & 31;
    int32_t i = 0;
    for (; i + 16 <= n; i += 16)
        Store(out + i, vector(Load(x + i), ShapeLanes(shape, i, s)));
    for (const int32_t w : {8, 4})
        if (n - i >= w)
        {
            alignas(64) float xl[16], ml[16];
            for (int32_t k = 0; k < 16; ++k)
            {
                const int32_t at = i + (k < w ? k : 0);
                xl[k] = x[at];
                ml[k] = shape[at >> s];
            }
            _mm512_store_ps(xl, vector(_mm512_load_ps(xl), _mm512_load_ps(ml)));
            for (int32_t k = 0; k < w; ++k)
                out[i + k] = xl[k];
            i += w;
        }
    for (; i < n; ++i)
        out[i] = single(x[i], shape[i >> s]);
}

// base^k as e^(k ln base).
inline __m512 PowerLanes(__m512 base, __m512 k) { return math::Exp(_mm512_mul_ps(k, math::Log(base))); }

// Type 2: s >= 0.5 gives x^k, k = 2^(6s - 3); below, max(0, 1 - (1 - x)^k'), k' = 2^(3 - 6s).
inline __m512 PowerBendLanes(__m512 x, __m512 s)
{
    const __m512 one = _mm512_set1_ps(1.0f);
    const __mmask16 upper = _mm512_cmp_ps_mask(s, _mm512_set1_ps(0.5f), _CMP_GE_OQ);
    const __m512 d = _mm512_fmadd_ps(_mm512_set1_ps(2.0f), s, _mm512_set1_ps(-1.0f));
    const __m512 k =
        math::Exp(_mm512_mul_ps(_mm512_set1_ps(2.0794415f), Choose(upper, d, _mm512_sub_ps(_mm512_setzero_ps(), d))));
    const __m512 p = PowerLanes(Choose(upper, x, _mm512_sub_ps(one, x)), k);
    return Choose(upper, p, _mm512_max_ps(_mm512_sub_ps(one, p), _mm512_setzero_ps()));
}
inline float PowerBendSample(float x, float s)
{
    if (s < 0.5f)
    {
        const float y = 1.0f - powf(1.0f - x, exp2f(3.0f - 6.0f * s));
        return y < 0.0f ? 0.0f : y;
    }
    return powf(x, exp2f(6.0f * s - 3.0f));
}

// Type 11: k = e^(8s - 4); x <= 0.5 gives 0.5 (2x)^k, otherwise min(1, 1 - 0.5 (2 - 2x)^k).
inline __m512 SCurveLanes(__m512 x, __m512 s)
{
    const __m512 half = _mm512_set1_ps(0.5f), two = _mm512_set1_ps(2.0f);
    const __m512 k = math::Exp(_mm512_fmadd_ps(_mm512_set1_ps(8.0f), s, _mm512_set1_ps(-4.0f)));
    const __mmask16 lower = _mm512_cmp_ps_mask(x, half, _CMP_LE_OQ);
    const __m512 p = PowerLanes(Choose(lower, _mm512_mul_ps(two, x), _mm512_sub_ps(two, _mm512_mul_ps(two, x))), k);
    const __m512 upper = _mm512_min_ps(_mm512_fnmadd_ps(half, p, _mm512_set1_ps(1.0f)), _mm512_set1_ps(1.0f));
    return Choose(lower, _mm512_mul_ps(half, p), upper);
}
inline float SCurveSample(float x, float s)
{
    const float k = expf(FmaScalar(8.0f, s, -4.0f));
    if (x <= 0.5f)
        return 0.5f * powf(2.0f * x, k);
    const float y = FmaScalar(-0.5f, powf(2.0f - 2.0f * x, k), 1.0f);
    return y < 1.0f ? y : 1.0f;
}

// Type 15: f = |2x - 1|; s >= 0.5 gives min(1, f^k), otherwise max(0, 1 - (1 - f)^k), k = 2^(3 |2s - 1|).
inline __m512 FoldedPowerLanes(__m512 x, __m512 s)
{
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 f = math::AbsBits(_mm512_fmadd_ps(_mm512_set1_ps(2.0f), x, _mm512_set1_ps(-1.0f)));
    const __m512 d = math::AbsBits(_mm512_fmadd_ps(_mm512_set1_ps(2.0f), s, _mm512_set1_ps(-1.0f)));
    const __m512 k = math::Exp(_mm512_mul_ps(_mm512_set1_ps(2.0794415f), d));
    const __mmask16 upper = _mm512_cmp_ps_mask(s, _mm512_set1_ps(0.5f), _CMP_GE_OQ);
    const __m512 p = PowerLanes(Choose(upper, f, _mm512_sub_ps(one, f)), k);
    return Choose(upper, _mm512_min_ps(p, one), _mm512_max_ps(_mm512_sub_ps(one, p), _mm512_setzero_ps()));
}
inline float FoldedPowerSample(float x, float s)
{
    const float f = __builtin_fabsf(FmaScalar(2.0f, x, -1.0f));
    if (s >= 0.5f)
    {
        const float y = powf(f, exp2f(6.0f * s - 3.0f));
        return y < 1.0f ? y : 1.0f;
    }
    const float y = 1.0f - powf(1.0f - f, exp2f(3.0f - 6.0f * s));
    return y > 0.0f ? y : 0.0f;
}

// Type 22, on the value read: sign(v) |v|^k, k = 20^(2s - 1).
inline __m512 OddPowerLanes(__m512 v, __m512 s)
{
    const __m512 k = math::Exp(
        _mm512_mul_ps(_mm512_set1_ps(2.9957323f), _mm512_fmadd_ps(_mm512_set1_ps(2.0f), s, _mm512_set1_ps(-1.0f))));
    const __m512i sign = _mm512_and_si512(_mm512_castps_si512(v), _mm512_set1_epi32(int32_t(0x80000000u)));
    return _mm512_castsi512_ps(_mm512_or_si512(_mm512_castps_si512(PowerLanes(math::AbsBits(v), k)), sign));
}
inline float OddPowerSample(float v, float s)
{
    const float k = exp2f(FmaScalar(8.643856f, s, -4.321928f));
    return v < 0.0f ? -powf(-v, k) : powf(v, k);
}

template <typename Vector, typename Single>
void BendThenRead(const float* const* holder, float* out, const float* phases, const float* shape, int32_t shift,
                  int32_t n, bool cubic, Vector&& vector, Single&& single)
{
    if (n <= 0)
        return;
    ApproximatedGroups(out, phases, shape, shift, n, vector, single);
    cubic ? Lookup<true>(holder, out, out, n) : Lookup<false>(holder, out, out, n);
}
}

void WaveformType2(const float* const* holder, float* dst, const float* phases, const float* shape, int32_t shift,
                   int32_t n, bool cubic)
{
    BendThenRead(holder, dst, phases, shape, shift, n, cubic, PowerBendLanes, PowerBendSample);
}

void WaveformType11(const float* const* holder, float* dst, const float* phases, const float* shape, int32_t shift,
                    int32_t n, bool cubic)
{
    BendThenRead(holder, dst, phases, shape, shift, n, cubic, SCurveLanes, SCurveSample);
}

void WaveformType15(const float* const* holder, float* dst, const float* phases, const float* shape, int32_t shift,
                    int32_t n, bool cubic)
{
    BendThenRead(holder, dst, phases, shape, shift, n, cubic, FoldedPowerLanes, FoldedPowerSample);
}

void WaveformType22(const float* const* holder, float* dst, const float* phases, const float* shape, int32_t shift,
                    int32_t n, bool cubic)
{
    if (n <= 0)
        return;
    cubic ? Lookup<true>(holder, dst, phases, n) : Lookup<false>(holder, dst, phases, n);
    ApproximatedGroups(dst, dst, shape, shift, n, OddPowerLanes, OddPowerSample);
}

namespace
{
// The table read of sixteen phases, linear or cubic.
inline __m512 ReadLanes(const float* t, __m512 phase, bool cubic)
{
    __m512i i;
    __m512 f;
    PhaseIndex(phase, i, f);
    return cubic ? CubicAt(t, i, f, _mm512_mul_ps(_mm512_set1_ps(0.5f), f)) : LinearAt(t, i, f);
}

// Type 23: floor(x m) / m with m = 100 s^2 + 2.
inline __m512 QuantizeWarp(__m512 x, __m512 s)
{
    const __m512 m = _mm512_fmadd_ps(_mm512_set1_ps(100.0f), _mm512_mul_ps(s, s), _mm512_set1_ps(2.0f));
    const __m512 y = _mm512_roundscale_ps(_mm512_mul_ps(x, m), (_MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    return Quotient(y, m);
}

}

void WaveformType23(const float* const* holder, float* dst, const float* phases, const float* shape, int32_t shift,
                    int32_t n, bool cubic)
{
    Waveform(holder, dst, phases, shape, shift, n, cubic, StageOf<QuantizeWarp>{}, NoStage{});
}

// Type 24: T(x) T(x + s).
void WaveformType24(const float* const* holder, float* dst, const float* phases, const float* shape, int32_t shift,
                    int32_t n, bool cubic)
{
    const float* t = *holder;
    Waveform(holder, dst, phases, shape, shift, n, cubic, NoStage{},
             [&](__m512 v, __m512 x, __m512 s) { return _mm512_mul_ps(v, ReadLanes(t, _mm512_add_ps(x, s), cubic)); });
}

// Type 25: a - s (a - a w), w = T(max(1 - x, 0)), two fused steps.
void WaveformType25(const float* const* holder, float* dst, const float* phases, const float* shape, int32_t shift,
                    int32_t n, bool cubic)
{
    const float* t = *holder;
    Waveform(holder, dst, phases, shape, shift, n, cubic, NoStage{},
             [&](__m512 a, __m512 x, __m512 s)
             {
                 const __m512 back = _mm512_max_ps(_mm512_sub_ps(_mm512_set1_ps(1.0f), x), _mm512_setzero_ps());
                 const __m512 d = _mm512_fnmadd_ps(a, ReadLanes(t, back, cubic), a);
                 return _mm512_fnmadd_ps(s, d, a);
             });
}

// The shape values at the samples from i, at each width (shape[(i + k) >> shift]).
inline __m512 ShapeAt(__m512, const float* shape, int32_t i, int32_t shift) { return ShapeLanes(shape, i, shift); }
inline __m256 ShapeAt(__m256, const float* shape, int32_t i, int32_t shift)
{
    if (shift == 0)
        return Load8(shape + i);
    alignas(32) float m[8];
    for (int32_t k = 0; k < 8; ++k)
        m[k] = shape[(i + k) >> shift];
    return _mm256_load_ps(m);
}
inline float ShapeAt(float, const float* shape, int32_t i, int32_t shift) { return shape[i >> shift]; }

// u(v) = max(min(v / 2 + 1 / 2, 1), 0) and c(v) = max(min(v, 1), -1): a value read as a phase.
template <typename T>
inline T UnitPhase(T v)
{
    const T half = Splat(T{}, 0.5f);
    return Max(Min(Fused(half, v, half), Splat(T{}, 1.0f)), Splat(T{}, 0.0f));
}
template <typename T>
inline T ClampUnit(T v)
{
    return Max(Min(v, Splat(T{}, 1.0f)), Splat(T{}, -1.0f));
}

inline void ReadAll(const float* const* holder, float* dst, const float* phases, int32_t n, bool cubic)
{
    cubic ? Lookup<true>(holder, dst, phases, n) : Lookup<false>(holder, dst, phases, n);
}

// The re-reading waveforms run stage by stage over the whole block (or pieces of 256 samples), each stage in
// vectors: a sample's chain of dependent table reads does not hold up the next samples' reads. Every element
// takes the lanes' formula, so the values are those of one pass per sample.

// Types 26 and 27: a + s (w - a), w the table re-read at u(a) once or twice.
template <int32_t Rereads>
void RereadBlend(const float* const* holder, float* dst, const float* phases, const float* shape, int32_t shift,
                 int32_t n, bool cubic)
{
    constexpr int32_t kPiece = 256;
    const int32_t s = shift & 31;
    alignas(64) float w[kPiece];
    for (int32_t first = 0; first < n; first += kPiece)
    {
        const int32_t len = n - first < kPiece ? n - first : kPiece;
        float* a = dst + first;
        ReadAll(holder, a, phases + first, len, cubic);
        const float* from = a;
        for (int32_t k = 0; k < Rereads; ++k)
        {
            Widths<64>(len, [&](int32_t j, auto t) { Put(w + j, UnitPhase(Get(t, from + j))); });
            ReadAll(holder, w, w, len, cubic);
            from = w;
        }
        Widths<64>(len,
                   [&](int32_t j, auto t)
                   {
                       const auto v = Get(t, a + j);
                       Put(a + j, Fused(Minus(Get(t, w + j), v), ShapeAt(t, shape, first + j, s), v));
                   });
    }
}

void WaveformType26(const float* const* holder, float* dst, const float* phases, const float* shape, int32_t shift,
                    int32_t n, bool cubic)
{
    RereadBlend<1>(holder, dst, phases, shape, shift, n, cubic);
}

void WaveformType27(const float* const* holder, float* dst, const float* phases, const float* shape, int32_t shift,
                    int32_t n, bool cubic)
{
    RereadBlend<2>(holder, dst, phases, shape, shift, n, cubic);
}

// Types 28 and 29: T(k c(a) + k), k = Scale s^2 + 0.5, once or twice.
template <int32_t Rereads>
void ScaledReread(const float* const* holder, float* dst, const float* phases, const float* shape, int32_t shift,
                  int32_t n, bool cubic, float scale)
{
    const int32_t s = shift & 31;
    ReadAll(holder, dst, phases, n, cubic);
    for (int32_t r = 0; r < Rereads; ++r)
    {
        Widths<64>(n,
                   [&](int32_t j, auto t)
                   {
                       const auto m = ShapeAt(t, shape, j, s);
                       const auto k = Fused(Splat(t, scale), Mul(m, m), Splat(t, 0.5f));
                       Put(dst + j, Fused(k, ClampUnit(Get(t, dst + j)), k));
                   });
        ReadAll(holder, dst, dst, n, cubic);
    }
}

void WaveformType28(const float* const* holder, float* dst, const float* phases, const float* shape, int32_t shift,
                    int32_t n, bool cubic)
{
    ScaledReread<1>(holder, dst, phases, shape, shift, n, cubic, 8.0f);
}

void WaveformType29(const float* const* holder, float* dst, const float* phases, const float* shape, int32_t shift,
                    int32_t n, bool cubic)
{
    ScaledReread<2>(holder, dst, phases, shape, shift, n, cubic, 2.0f);
}

// Type 17: the table read forwards and at the reversed phase max(1 - x, 0), mixed as A + (B - A) s, in pieces of
// 256 samples (the shape indexed from the block's start).
void WaveformType17(const float* const* holder, float* dst, const float* phases, const float* shape, int32_t shift,
                    int32_t n, bool cubic)
{
    constexpr int32_t kPiece = 256;
    const int32_t s = shift & 31;
    alignas(64) float reversed[kPiece];
    alignas(64) float back[kPiece];
    for (int32_t first = 0; first < n; first += kPiece)
    {
        const int32_t len = n - first < kPiece ? n - first : kPiece;
        const float* p = phases + first;
        Widths<64>(len, [&](int32_t j, auto t)
                   { Put(reversed + j, Max(Minus(Splat(t, 1.0f), Get(t, p + j)), Splat(t, 0.0f))); });
        if (cubic)
        {
            Lookup<true>(holder, dst + first, p, len);
            Lookup<true>(holder, back, reversed, len);
        }
        else
        {
            Lookup<false>(holder, dst + first, p, len);
            Lookup<false>(holder, back, reversed, len);
        }
        float* out = dst + first;
        Widths<64>(len,
                   [&](int32_t j, auto t)
                   {
                       const auto a = Get(t, out + j);
                       Put(out + j, Fused(Minus(Get(t, back + j), a), ShapeAt(t, shape, first + j, s), a));
                   });
    }
}
}
