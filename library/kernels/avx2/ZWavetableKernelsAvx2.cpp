// The 256-bit build of the wavetable readers, the 32-bit phase ramp and the table oscillators (8192-point
// single-cycle tables). Compiled for AVX2 and FMA (library/CMakeLists.txt).
//
// Every read masks its index with 8191, in the vector lanes and in the single elements alike, so no read leaves
// the table whether or not its owner keeps guard points.

#include "library/kernels/avx2/ZAvx2Support.h"
#include "library/kernels/avx2/ZAvx2TableReads.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"

#include <immintrin.h>

#include <cstdint>

namespace ZKernelsAVX2
{
using namespace support;

namespace
{
using tableread::CubicVector;
using tableread::kMask;
using tableread::LinearPoints;
constexpr double kPhaseScale = 2.3283064370807974e-10;  // the double nearest 1 / (2^32 - 1)

// Cycles to the 32-bit accumulator: the fraction times 2^32 - 1, truncated, low 32 bits (0 for a non-finite value).
inline uint32_t ToAccumulator(double p)
{
    if (!(p - p == 0.0))
        return 0;
    const double c = (p - __builtin_trunc(p)) * 4294967295.0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(c)));
}

inline int32_t TruncToInt32(double x) { return _mm_cvttsd_si32(_mm_set_sd(x)); }

// Index and fraction of a phase for the single elements: 8192 * phase in double.
inline void ScalarIndex(float phase, int32_t& k, float& f)
{
    const double x = 8192.0 * static_cast<double>(phase);
    k = TruncToInt32(x) & kMask;
    f = static_cast<float>(x - __builtin_trunc(x));
}

inline float CubicScalar(const float* t, int32_t k, float d)
{
    const float y0 = t[(k - 1) & kMask], y1 = t[k], y2 = t[(k + 1) & kMask], y3 = t[(k + 2) & kMask];
    const float d3 = FmaScalar(3.0f, y1 - y2, y3 - y0), s5 = FmaScalar(5.0f, y1, y3);
    const float t2 = FmaScalar(2.0f, y2, y0), h = 0.5f * (y2 - y0);
    // The lanes' grouping, so that a sample's value does not depend on where the call's block ends.
    const float b = FmaScalar(-0.5f, s5, t2);
    return FmaScalar(d, FmaScalar(d, FmaScalar(d3, 0.5f * d, b), h), y1);
}

inline __m128 CubicVector(const float* t, __m128i i, __m128 d, __m128 halfD)
{
    const __m128i mask = _mm_set1_epi32(kMask);
    const __m128 y0 = Gather4(t, _mm_and_si128(_mm_sub_epi32(i, _mm_set1_epi32(1)), mask));
    const __m128 y1 = Gather4(t, _mm_and_si128(i, mask));
    const __m128 y2 = Gather4(t, _mm_and_si128(_mm_add_epi32(i, _mm_set1_epi32(1)), mask));
    const __m128 y3 = Gather4(t, _mm_and_si128(_mm_add_epi32(i, _mm_set1_epi32(2)), mask));
    const __m128 d3 = _mm_fmadd_ps(_mm_set1_ps(3.0f), _mm_sub_ps(y1, y2), _mm_sub_ps(y3, y0));
    const __m128 s5 = _mm_fmadd_ps(_mm_set1_ps(5.0f), y1, y3);
    const __m128 t2 = _mm_fmadd_ps(_mm_set1_ps(2.0f), y2, y0);
    const __m128 h = _mm_mul_ps(_mm_set1_ps(0.5f), _mm_sub_ps(y2, y0));
    const __m128 b = _mm_fnmadd_ps(_mm_set1_ps(0.5f), s5, t2);
    return _mm_fmadd_ps(d, _mm_fmadd_ps(d, _mm_fmadd_ps(d3, halfD, b), h), y1);
}

inline __m256 LinearVector(const float* t, const float* phases)
{
    const __m256 x = _mm256_mul_ps(_mm256_set1_ps(8192.0f), Load(phases));
    const __m256i i = _mm256_cvttps_epi32(x);
    const __m256 f = _mm256_sub_ps(x, _mm256_cvtepi32_ps(i));
    __m256 a, b;
    LinearPoints(t, _mm256_and_si256(i, _mm256_set1_epi32(kMask)), a, b);
    return _mm256_fmadd_ps(f, _mm256_sub_ps(b, a), a);
}

// The 32-bit phases of eight lanes as doubles scaled to cycles, rounded to float.
inline __m256 PhaseFloats(__m256i p)
{
    // Unsigned to double: flip the sign bit, convert signed, add 2^31 back (exact).
    const __m256i biased = _mm256_xor_si256(p, _mm256_set1_epi32(INT32_MIN));
    const __m256d half = _mm256_set1_pd(2147483648.0), scale = _mm256_set1_pd(kPhaseScale);
    const __m256d low = _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(biased)), half);
    const __m256d high = _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(biased, 1)), half);
    return _mm256_set_m128(_mm256_cvtpd_ps(_mm256_mul_pd(high, scale)), _mm256_cvtpd_ps(_mm256_mul_pd(low, scale)));
}

inline __m256i LanePhases(uint32_t p, uint32_t inc)
{
    const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(p)),
                            _mm256_mullo_epi32(k, _mm256_set1_epi32(static_cast<int32_t>(inc))));
}

template <bool Cubic>
double Oscillator(const float* const* holder, float* dst, double start, double increment, int32_t n)
{
    const uint32_t p0 = ToAccumulator(start), inc = ToAccumulator(increment);
    if (n <= 0)
        return static_cast<double>(p0) * kPhaseScale;
    const float* t = *holder;
    uint32_t p = p0;
    int32_t i = 0;
    if (n >= 8)
    {
        __m256i lanes = LanePhases(p0, inc);
        const __m256i stride = _mm256_set1_epi32(static_cast<int32_t>(8u * inc));
        const __m256i fractionBits = _mm256_set1_epi32(0x7FFFF);
        for (; i + 8 <= n; i += 8)
        {
            const __m256i index = _mm256_srli_epi32(lanes, 19);
            const __m256 bits = _mm256_cvtepi32_ps(_mm256_and_si256(lanes, fractionBits));
            const __m256 f = _mm256_mul_ps(bits, _mm256_set1_ps(0x1p-19f));
            __m256 y;
            if constexpr (Cubic)
                y = CubicVector(t, index, f, _mm256_mul_ps(bits, _mm256_set1_ps(0x1p-20f)));
            else
            {
                __m256 a, b;
                LinearPoints(t, index, a, b);
                y = _mm256_fmadd_ps(f, _mm256_sub_ps(b, a), a);
            }
            Store(dst + i, y);
            lanes = _mm256_add_epi32(lanes, stride);
        }
        p = p0 + static_cast<uint32_t>(i) * inc;
    }
    for (; i < n; ++i, p += inc)
    {
        const int32_t k = static_cast<int32_t>(p >> 19);
        const float f = static_cast<float>(p & 0x7FFFFu) * 0x1p-19f;
        if constexpr (Cubic)
            dst[i] = CubicScalar(t, k, f);
        else
        {
            const float a = t[k], b = t[(k + 1) & kMask];
            dst[i] = FmaScalar(f, b - a, a);
        }
    }
    return static_cast<double>(p) * kPhaseScale;
}
}

void WavetableLookupLinear(const float* const* holder, float* dst, const float* phases, int32_t n)
{
    const float* t = *holder;
    int32_t i = 0;
    for (; i + 16 <= n; i += 16)
    {
        const __m256 y0 = LinearVector(t, phases + i), y1 = LinearVector(t, phases + i + 8);
        Store(dst + i, y0);
        Store(dst + i + 8, y1);
    }
    if (i + 8 <= n)
    {
        Store(dst + i, LinearVector(t, phases + i));
        i += 8;
    }
    if (i + 4 <= n)
    {
        const __m128 x = _mm_mul_ps(_mm_set1_ps(8192.0f), _mm_loadu_ps(phases + i));
        const __m128i k = _mm_cvttps_epi32(x);
        const __m128 f = _mm_sub_ps(x, _mm_cvtepi32_ps(k));
        const __m128i mask = _mm_set1_epi32(kMask);
        const __m128 a = Gather4(t, _mm_and_si128(k, mask));
        const __m128 b = Gather4(t, _mm_and_si128(_mm_add_epi32(k, _mm_set1_epi32(1)), mask));
        _mm_storeu_ps(dst + i, _mm_fmadd_ps(f, _mm_sub_ps(b, a), a));
        i += 4;
    }
    for (; i < n; ++i)
    {
        int32_t k;
        float f;
        ScalarIndex(phases[i], k, f);
        const float a = t[k], b = t[(k + 1) & kMask];
        dst[i] = FmaScalar(f, b - a, a);
    }
}

void WavetableLookupCubic(const float* const* holder, float* dst, const float* phases, int32_t n)
{
    const float* t = *holder;
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 x = _mm256_mul_ps(_mm256_set1_ps(8192.0f), Load(phases + i));
        const __m256i k = _mm256_cvttps_epi32(x);
        const __m256 d = _mm256_sub_ps(x, _mm256_cvtepi32_ps(k));
        Store(dst + i, CubicVector(t, k, d, _mm256_mul_ps(_mm256_set1_ps(0.5f), d)));
    }
    if (i + 4 <= n)
    {
        const __m128 x = _mm_mul_ps(_mm_set1_ps(8192.0f), _mm_loadu_ps(phases + i));
        const __m128i k = _mm_cvttps_epi32(x);
        const __m128 d = _mm_sub_ps(x, _mm_cvtepi32_ps(k));
        _mm_storeu_ps(dst + i, CubicVector(t, k, d, _mm_mul_ps(_mm_set1_ps(0.5f), d)));
        i += 4;
    }
    for (; i < n; ++i)
    {
        int32_t k;
        float d;
        ScalarIndex(phases[i], k, d);
        dst[i] = CubicScalar(t, k, d);
    }
}

double PhaseRamp(float* dst, double start, double increment, int32_t n)
{
    const uint32_t p0 = ToAccumulator(start), inc = ToAccumulator(increment);
    uint32_t p = p0;
    int32_t i = 0;
    if (n >= 32)
    {
        __m256i lanes = LanePhases(p0, inc);
        const __m256i stride = _mm256_set1_epi32(static_cast<int32_t>(8u * inc));
        for (; i + 32 <= n; i += 32)
            for (int32_t k = i; k < i + 32; k += 8)
            {
                Store(dst + k, PhaseFloats(lanes));
                lanes = _mm256_add_epi32(lanes, stride);
            }
        p = p0 + static_cast<uint32_t>(i) * inc;
    }
    for (; i < n; ++i, p += inc)
        dst[i] = static_cast<float>(static_cast<double>(p) * kPhaseScale);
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
