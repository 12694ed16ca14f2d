// The 512-bit build of the wavetable readers, the 32-bit phase ramp and the table oscillators (8192-point
// single-cycle tables). Compiled for AVX-512 (library/CMakeLists.txt); reached only through the table on
// processors of level 9.
//
// Every read masks its index with 8191 and every element takes the lanes' formula, in the vectors and in the
// single elements alike: a sample's value does not depend on where the call's block ends, and no read leaves the
// table whether or not its owner keeps guard points (as in the 256-bit build, whose results these equal).

#include "library/dsp/kernels/avx512/ZAvx512Support.h"
#include "library/dsp/kernels/avx512/ZKernelsAvx512.h"

#include <immintrin.h>

#include <cstdint>

namespace ZKernelsAVX512
{
using namespace support;

namespace
{
constexpr int32_t kTableMask = 8191;
constexpr double kAccumulatorToCycles = 2.3283064370807974e-10;  // the double nearest 1 / (2^32 - 1)

// Cycles to the 32-bit accumulator: the fraction times 2^32 - 1, truncated to unsigned; a negative value beyond
// -1 (or NaN) saturates to 0xFFFFFFFF, one in (-1, 0] gives 0.
inline uint32_t Accumulator(double p)
{
    const double c = (p - __builtin_trunc(p)) * 4294967295.0;
    if (!(c > -1.0))
        return 0xFFFFFFFFu;
    return c <= 0.0 ? 0u : static_cast<uint32_t>(c);
}

inline __m512i Masked(__m512i i) { return _mm512_and_si512(i, _mm512_set1_epi32(kTableMask)); }
inline int32_t Masked(int32_t i) { return i & kTableMask; }
inline __m512 Read(const float* t, __m512i i) { return Gather16(t, i); }
inline float Read(const float* t, int32_t i) { return t[i]; }
inline __m512i Offset(__m512i i, int32_t k) { return _mm512_add_epi32(i, _mm512_set1_epi32(k)); }
inline int32_t Offset(int32_t i, int32_t k) { return i + k; }

// The linear read between points i and i + 1 (both wrapped), fraction f.
template <typename T, typename I>
inline T LinearAt(const float* t, I i, T f)
{
    const T a = Read(t, Masked(i)), b = Read(t, Masked(Offset(i, 1)));
    return Fused(f, Minus(b, a), a);
}

// The Catmull-Rom cubic around point i (neighbours wrapped), fraction f and half fraction h.
template <typename T, typename I>
inline T CubicAt(const float* t, I i, T f, T h)
{
    const T y0 = Read(t, Masked(Offset(i, -1))), y1 = Read(t, Masked(i));
    const T y2 = Read(t, Masked(Offset(i, 1))), y3 = Read(t, Masked(Offset(i, 2)));
    const T a = Fused(Splat(T{}, 3.0f), Minus(y1, y2), Minus(y3, y0));
    const T s5 = Fused(Splat(T{}, 5.0f), y1, y3), t2 = Fused(Splat(T{}, 2.0f), y2, y0);
    const T g = Mul(Splat(T{}, 0.5f), Minus(y2, y0));
    const T b = FusedNeg(Splat(T{}, 0.5f), s5, t2);
    return Fused(f, Fused(f, Fused(a, h, b), g), y1);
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
}
