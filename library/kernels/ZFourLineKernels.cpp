#include "library/kernels/ZFourLineKernels.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "library/kernels/ZKernelDispatch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
inline float FlushScalar(float v) { return std::fabs(v) > 1e-25f ? v : 0.0f; }

// Moves a ring node's pointers on by n.
inline void FourLineAdvanceNode(const ZVectorKernels::ZFourLineNode& node, int32_t n)
{
    for (int32_t k = 0; k < 4; ++k)
    {
        node.r[k] += n;
        node.b[k] += n;
    }
}

template <bool Neighbour>
inline void ScalarSample(const float* const* r, const float* input, float* output, bool add, float* const* b,
                         const ZVectorKernels::ZFourLineCoefficients& c, int32_t t)
{
    const float r0 = r[0][t], r1 = r[1][t], r2 = r[2][t], r3 = r[3][t];
    const float x = input[t];
    const float y = (r0 * c.output[0] + r1 * c.output[1]) + (r2 * c.output[2] + r3 * c.output[3]);
    output[t] = add ? output[t] + y : y;
    const float u0 = c.feedback[0] * r0, u1 = c.feedback[1] * r1, u2 = c.feedback[2] * r2, u3 = c.feedback[3] * r3;
    if constexpr (Neighbour)
    {
        b[0][t] = FlushScalar(u1 - (u0 + u2 + u3) + c.input[0] * x);
        b[1][t] = FlushScalar(u2 - (u0 + u1 + u3) + c.input[1] * x);
        b[2][t] = FlushScalar(u3 - (u0 + u1 + u2) + c.input[2] * x);
        b[3][t] = FlushScalar(u0 - (u1 + u2 + u3) + c.input[3] * x);
    }
    else
    {
        b[0][t] = FlushScalar(u1 + u2 + c.input[0] * x);
        b[1][t] = FlushScalar(-u0 - u3 + c.input[1] * x);
        b[2][t] = FlushScalar(u0 - u3 + c.input[2] * x);
        b[3][t] = FlushScalar(u1 - u2 + c.input[3] * x);
    }
}

#if defined(__SSE2__)
// The pair matrix's b1 = -u0 - u3 + a1 x is taken as a1 x - (u0 + u3): rounding is symmetric, so the two differ at
// most in a zero's sign, which the flush drops (both zeros come out +0). No sign constant, one operation fewer.
inline __m128 FlushVector(__m128 v, __m128 absMask, __m128 floor)
{
    return _mm_and_ps(v, _mm_cmpgt_ps(_mm_and_ps(v, absMask), floor));
}

template <bool Neighbour, bool Add>
int32_t VectorRun(const float* const* r, const float* input, float* output, float* const* b,
                  const ZVectorKernels::ZFourLineCoefficients& c, int32_t n)
{
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 floor = _mm_set1_ps(1e-25f);
    const __m128 o0 = _mm_set1_ps(c.output[0]), o1 = _mm_set1_ps(c.output[1]), o2 = _mm_set1_ps(c.output[2]),
                 o3 = _mm_set1_ps(c.output[3]);
    const __m128 f0 = _mm_set1_ps(c.feedback[0]), f1 = _mm_set1_ps(c.feedback[1]), f2 = _mm_set1_ps(c.feedback[2]),
                 f3 = _mm_set1_ps(c.feedback[3]);
    const __m128 a0 = _mm_set1_ps(c.input[0]), a1 = _mm_set1_ps(c.input[1]), a2 = _mm_set1_ps(c.input[2]),
                 a3 = _mm_set1_ps(c.input[3]);
    const float* r0 = r[0];
    const float* r1 = r[1];
    const float* r2 = r[2];
    const float* r3 = r[3];
    float* b0 = b[0];
    float* b1 = b[1];
    float* b2 = b[2];
    float* b3 = b[3];
    int32_t t = 0;
    for (; t + 4 <= n; t += 4)
    {
        const __m128 v0 = _mm_loadu_ps(r0 + t), v1 = _mm_loadu_ps(r1 + t), v2 = _mm_loadu_ps(r2 + t),
                     v3 = _mm_loadu_ps(r3 + t);
        const __m128 x = _mm_loadu_ps(input + t);
        __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(v0, o0), _mm_mul_ps(v1, o1)),
                              _mm_add_ps(_mm_mul_ps(v2, o2), _mm_mul_ps(v3, o3)));
        if constexpr (Add)
            y = _mm_add_ps(_mm_loadu_ps(output + t), y);
        const __m128 u0 = _mm_mul_ps(f0, v0), u1 = _mm_mul_ps(f1, v1), u2 = _mm_mul_ps(f2, v2), u3 = _mm_mul_ps(f3, v3);
        __m128 w0, w1, w2, w3;
        if constexpr (Neighbour)
        {
            w0 = _mm_sub_ps(u1, _mm_add_ps(_mm_add_ps(u0, u2), u3));
            w1 = _mm_sub_ps(u2, _mm_add_ps(_mm_add_ps(u0, u1), u3));
            w2 = _mm_sub_ps(u3, _mm_add_ps(_mm_add_ps(u0, u1), u2));
            w3 = _mm_sub_ps(u0, _mm_add_ps(_mm_add_ps(u1, u2), u3));
        }
        else
        {
            w0 = _mm_add_ps(u1, u2);
            w1 = _mm_add_ps(u0, u3);  // negated below
            w2 = _mm_sub_ps(u0, u3);
            w3 = _mm_sub_ps(u1, u2);
        }
        // The output first: it may be the input, which the mix has already read.
        _mm_storeu_ps(output + t, y);
        _mm_storeu_ps(b0 + t, FlushVector(_mm_add_ps(w0, _mm_mul_ps(a0, x)), absMask, floor));
        _mm_storeu_ps(b1 + t,
                      FlushVector(Neighbour ? _mm_add_ps(w1, _mm_mul_ps(a1, x)) : _mm_sub_ps(_mm_mul_ps(a1, x), w1),
                                  absMask, floor));
        _mm_storeu_ps(b2 + t, FlushVector(_mm_add_ps(w2, _mm_mul_ps(a2, x)), absMask, floor));
        _mm_storeu_ps(b3 + t, FlushVector(_mm_add_ps(w3, _mm_mul_ps(a3, x)), absMask, floor));
    }
    return t;
}
#endif

#if defined(__GNUC__) && defined(__x86_64__)
// Eight samples to a 256-bit vector. Built for AVX2 (the level these builds run at) without FMA, so that every
// operation rounds as above.
[[gnu::target("avx2")]] inline __m256 FlushVector8(__m256 v, __m256 absMask, __m256 floor)
{
    return _mm256_and_ps(v, _mm256_cmp_ps(_mm256_and_ps(v, absMask), floor, _CMP_GT_OQ));
}

struct WideCoefficients
{
    __m256 absMask, floor, o0, o1, o2, o3, f0, f1, f2, f3, a0, a1, a2, a3;
};

template <bool Masked>
[[gnu::target("avx2")]] inline __m256 Load8(const float* p, __m256i mask)
{
    if constexpr (Masked)
        return _mm256_maskload_ps(p, mask);
    else
        return _mm256_loadu_ps(p);
}

// The first count lanes (below eight) of each of five vectors into its own array, the rest not written: in pieces
// of four, two and one, each size tested once for all five. Not masked stores: on some processors (AMD's before
// AVX-512) those are microcoded and cost more than the rest of a short run.
[[gnu::target("avx2")]] inline void StoreFirst(int32_t count, float* const* p, const __m256* v)
{
    __m128 part[5];
    float* at[5];
#pragma GCC unroll 5
    for (int32_t j = 0; j < 5; ++j)
    {
        part[j] = _mm256_castps256_ps128(v[j]);
        at[j] = p[j];
    }
    if (count & 4)
    {
#pragma GCC unroll 5
        for (int32_t j = 0; j < 5; ++j)
        {
            _mm_storeu_ps(at[j], part[j]);
            part[j] = _mm256_extractf128_ps(v[j], 1);
            at[j] += 4;
        }
    }
    if (count & 2)
    {
#pragma GCC unroll 5
        for (int32_t j = 0; j < 5; ++j)
        {
            _mm_storel_pi(reinterpret_cast<__m64*>(at[j]), part[j]);
            part[j] = _mm_movehl_ps(part[j], part[j]);
            at[j] += 2;
        }
    }
    if (count & 1)
    {
#pragma GCC unroll 5
        for (int32_t j = 0; j < 5; ++j)
            _mm_store_ss(at[j], part[j]);
    }
}

// How a run of eight samples ends: whole (every lane its own), masked (the first count lanes, the rest neither read
// nor written) or overlapping (the run's last eight samples, the lanes below 8 - count already done by the vector
// before: their mixes come out the same bits again and are stored again, their output is kept as it stands).
enum class EightKind
{
    Whole,
    Masked,
    Overlap
};

// Samples t .. t + 7, as the kind says (mask: the lanes read when masked, the lanes not yet done when overlapping).
template <bool Neighbour, bool Add, EightKind Kind>
[[gnu::target("avx2")]] inline void Eight(const float* r0, const float* r1, const float* r2, const float* r3,
                                          const float* input, float* output, float* b0, float* b1, float* b2, float* b3,
                                          const WideCoefficients& k, int32_t t, __m256i mask, int32_t count)
{
    constexpr bool kMasked = Kind == EightKind::Masked;
    const __m256 v0 = Load8<kMasked>(r0 + t, mask), v1 = Load8<kMasked>(r1 + t, mask),
                 v2 = Load8<kMasked>(r2 + t, mask), v3 = Load8<kMasked>(r3 + t, mask);
    const __m256 x = Load8<kMasked>(input + t, mask);
    __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(v0, k.o0), _mm256_mul_ps(v1, k.o1)),
                             _mm256_add_ps(_mm256_mul_ps(v2, k.o2), _mm256_mul_ps(v3, k.o3)));
    if constexpr (Add && Kind == EightKind::Overlap)
    {
        // The lanes already done hold their sum: only the others take this node's mix.
        const __m256 before = _mm256_loadu_ps(output + t);
        y = _mm256_blendv_ps(before, _mm256_add_ps(before, y), _mm256_castsi256_ps(mask));
    }
    else if constexpr (Add)
        y = _mm256_add_ps(Load8<kMasked>(output + t, mask), y);
    const __m256 u0 = _mm256_mul_ps(k.f0, v0), u1 = _mm256_mul_ps(k.f1, v1), u2 = _mm256_mul_ps(k.f2, v2),
                 u3 = _mm256_mul_ps(k.f3, v3);
    __m256 w0, w1, w2, w3;
    if constexpr (Neighbour)
    {
        w0 = _mm256_sub_ps(u1, _mm256_add_ps(_mm256_add_ps(u0, u2), u3));
        w1 = _mm256_sub_ps(u2, _mm256_add_ps(_mm256_add_ps(u0, u1), u3));
        w2 = _mm256_sub_ps(u3, _mm256_add_ps(_mm256_add_ps(u0, u1), u2));
        w3 = _mm256_sub_ps(u0, _mm256_add_ps(_mm256_add_ps(u1, u2), u3));
    }
    else
    {
        w0 = _mm256_add_ps(u1, u2);
        w1 = _mm256_add_ps(u0, u3);  // negated below
        w2 = _mm256_sub_ps(u0, u3);
        w3 = _mm256_sub_ps(u1, u2);
    }
    const __m256 b1Sum =
        Neighbour ? _mm256_add_ps(w1, _mm256_mul_ps(k.a1, x)) : _mm256_sub_ps(_mm256_mul_ps(k.a1, x), w1);
    const __m256 results[5] = {y, FlushVector8(_mm256_add_ps(w0, _mm256_mul_ps(k.a0, x)), k.absMask, k.floor),
                               FlushVector8(b1Sum, k.absMask, k.floor),
                               FlushVector8(_mm256_add_ps(w2, _mm256_mul_ps(k.a2, x)), k.absMask, k.floor),
                               FlushVector8(_mm256_add_ps(w3, _mm256_mul_ps(k.a3, x)), k.absMask, k.floor)};
    if constexpr (kMasked)
    {
        // The output first, as below.
        float* const to[5] = {output + t, b0 + t, b1 + t, b2 + t, b3 + t};
        StoreFirst(count, to, results);
    }
    else
    {
        // The output first: it may be the input, which the mix has already read.
        _mm256_storeu_ps(output + t, results[0]);
        _mm256_storeu_ps(b0 + t, results[1]);
        _mm256_storeu_ps(b1 + t, results[2]);
        _mm256_storeu_ps(b2 + t, results[3]);
        _mm256_storeu_ps(b3 + t, results[4]);
    }
}

// Every sample: whole vectors, then one vector for the rest: masked, or with Overlap (a ring's runs, whose blocks
// and output never overlap and whose input is not the output) the run's last eight samples again when the run has
// eight: five plain stores instead of fifteen pieces. The pointers are held in locals, so that the stores need not
// make the loop load them again. Whole: n is a positive multiple of eight, so neither the first vector's test nor
// the rest's is made.
template <bool Neighbour, bool Add, bool Overlap = false, bool Whole = false>
[[gnu::target("avx2")]] int32_t WideRun(const float* const* r, const float* input, float* output, float* const* b,
                                        const ZVectorKernels::ZFourLineCoefficients& c, int32_t n)
{
    WideCoefficients k;
    k.absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    k.floor = _mm256_set1_ps(1e-25f);
    k.o0 = _mm256_set1_ps(c.output[0]), k.o1 = _mm256_set1_ps(c.output[1]);
    k.o2 = _mm256_set1_ps(c.output[2]), k.o3 = _mm256_set1_ps(c.output[3]);
    k.f0 = _mm256_set1_ps(c.feedback[0]), k.f1 = _mm256_set1_ps(c.feedback[1]);
    k.f2 = _mm256_set1_ps(c.feedback[2]), k.f3 = _mm256_set1_ps(c.feedback[3]);
    k.a0 = _mm256_set1_ps(c.input[0]), k.a1 = _mm256_set1_ps(c.input[1]);
    k.a2 = _mm256_set1_ps(c.input[2]), k.a3 = _mm256_set1_ps(c.input[3]);
    const float* const r0 = r[0];
    const float* const r1 = r[1];
    const float* const r2 = r[2];
    const float* const r3 = r[3];
    float* const b0 = b[0];
    float* const b1 = b[1];
    float* const b2 = b[2];
    float* const b3 = b[3];
    const __m256i all = _mm256_set1_epi32(-1);
    int32_t t = 0;
    if constexpr (Whole)
    {
        do
        {
            Eight<Neighbour, Add, EightKind::Whole>(r0, r1, r2, r3, input, output, b0, b1, b2, b3, k, t, all, 8);
            t += 8;
        } while (t < n);
        return n;
    }
    for (; t + 8 <= n; t += 8)
        Eight<Neighbour, Add, EightKind::Whole>(r0, r1, r2, r3, input, output, b0, b1, b2, b3, k, t, all, 8);
    if (t < n)
    {
        // Lanes selected: the sign bit of each 32-bit mask lane; below n - t from the first row, from 8 - (n - t) on
        // from the second.
        static constexpr int32_t kMasks[24] = {-1, -1, -1, -1, -1, -1, -1, -1, 0,  0,  0,  0,
                                               0,  0,  0,  0,  -1, -1, -1, -1, -1, -1, -1, -1};
        const int32_t left = n - t;
        if (Overlap && n >= 8)
        {
            const __m256i fresh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMasks + 8 + left));
            Eight<Neighbour, Add, EightKind::Overlap>(r0, r1, r2, r3, input, output, b0, b1, b2, b3, k, n - 8, fresh,
                                                      8);
        }
        else
        {
            const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMasks + 8 - left));
            Eight<Neighbour, Add, EightKind::Masked>(r0, r1, r2, r3, input, output, b0, b1, b2, b3, k, t, mask, left);
        }
    }
    return n;
}

// Sixteen samples to a 512-bit vector, the same operations in the same order. The 512-bit build brings FMA with
// it: contraction is turned off so that every product and sum rounds as above.
struct WideCoefficients16
{
    __m512i absMask;
    __m512 floor, o0, o1, o2, o3, f0, f1, f2, f3, a0, a1, a2, a3;
};

[[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] inline __m512 FlushVector16(__m512 v,
                                                                                         const WideCoefficients16& k)
{
    const __m512 magnitude = _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(v), k.absMask));
    return _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(magnitude, k.floor, _CMP_GT_OQ), v);
}

// Samples t .. t + 15 (those the mask selects: lanes it leaves out are neither read nor written).
template <bool Neighbour, bool Add>
[[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] inline void Sixteen(
    const float* r0, const float* r1, const float* r2, const float* r3, const float* input, float* output, float* b0,
    float* b1, float* b2, float* b3, const WideCoefficients16& k, int32_t t, __mmask16 m)
{
    const __m512 v0 = _mm512_maskz_loadu_ps(m, r0 + t), v1 = _mm512_maskz_loadu_ps(m, r1 + t),
                 v2 = _mm512_maskz_loadu_ps(m, r2 + t), v3 = _mm512_maskz_loadu_ps(m, r3 + t);
    const __m512 x = _mm512_maskz_loadu_ps(m, input + t);
    __m512 y = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(v0, k.o0), _mm512_mul_ps(v1, k.o1)),
                             _mm512_add_ps(_mm512_mul_ps(v2, k.o2), _mm512_mul_ps(v3, k.o3)));
    if constexpr (Add)
        y = _mm512_add_ps(_mm512_maskz_loadu_ps(m, output + t), y);
    const __m512 u0 = _mm512_mul_ps(k.f0, v0), u1 = _mm512_mul_ps(k.f1, v1), u2 = _mm512_mul_ps(k.f2, v2),
                 u3 = _mm512_mul_ps(k.f3, v3);
    __m512 w0, w1, w2, w3;
    if constexpr (Neighbour)
    {
        w0 = _mm512_sub_ps(u1, _mm512_add_ps(_mm512_add_ps(u0, u2), u3));
        w1 = _mm512_sub_ps(u2, _mm512_add_ps(_mm512_add_ps(u0, u1), u3));
        w2 = _mm512_sub_ps(u3, _mm512_add_ps(_mm512_add_ps(u0, u1), u2));
        w3 = _mm512_sub_ps(u0, _mm512_add_ps(_mm512_add_ps(u1, u2), u3));
    }
    else
    {
        w0 = _mm512_add_ps(u1, u2);
        w1 = _mm512_add_ps(u0, u3);  // negated below
        w2 = _mm512_sub_ps(u0, u3);
        w3 = _mm512_sub_ps(u1, u2);
    }
    const __m512 b1Sum =
        Neighbour ? _mm512_add_ps(w1, _mm512_mul_ps(k.a1, x)) : _mm512_sub_ps(_mm512_mul_ps(k.a1, x), w1);
    _mm512_mask_storeu_ps(output + t, m, y);
    _mm512_mask_storeu_ps(b0 + t, m, FlushVector16(_mm512_add_ps(w0, _mm512_mul_ps(k.a0, x)), k));
    _mm512_mask_storeu_ps(b1 + t, m, FlushVector16(b1Sum, k));
    _mm512_mask_storeu_ps(b2 + t, m, FlushVector16(_mm512_add_ps(w2, _mm512_mul_ps(k.a2, x)), k));
    _mm512_mask_storeu_ps(b3 + t, m, FlushVector16(_mm512_add_ps(w3, _mm512_mul_ps(k.a3, x)), k));
}

// Every sample: whole vectors, then one masked vector for the rest. The pointers are held in locals, so that the
// stores need not make the loop load them again.
template <bool Neighbour, bool Add>
[[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] void WideRun16(
    const float* const* r, const float* input, float* output, float* const* b,
    const ZVectorKernels::ZFourLineCoefficients& c, int32_t n)
{
    WideCoefficients16 k;
    k.absMask = _mm512_set1_epi32(0x7fffffff);
    k.floor = _mm512_set1_ps(1e-25f);
    k.o0 = _mm512_set1_ps(c.output[0]), k.o1 = _mm512_set1_ps(c.output[1]);
    k.o2 = _mm512_set1_ps(c.output[2]), k.o3 = _mm512_set1_ps(c.output[3]);
    k.f0 = _mm512_set1_ps(c.feedback[0]), k.f1 = _mm512_set1_ps(c.feedback[1]);
    k.f2 = _mm512_set1_ps(c.feedback[2]), k.f3 = _mm512_set1_ps(c.feedback[3]);
    k.a0 = _mm512_set1_ps(c.input[0]), k.a1 = _mm512_set1_ps(c.input[1]);
    k.a2 = _mm512_set1_ps(c.input[2]), k.a3 = _mm512_set1_ps(c.input[3]);
    const float* const r0 = r[0];
    const float* const r1 = r[1];
    const float* const r2 = r[2];
    const float* const r3 = r[3];
    float* const b0 = b[0];
    float* const b1 = b[1];
    float* const b2 = b[2];
    float* const b3 = b[3];
    int32_t t = 0;
    for (; t + 16 <= n; t += 16)
        Sixteen<Neighbour, Add>(r0, r1, r2, r3, input, output, b0, b1, b2, b3, k, t, __mmask16(0xFFFF));
    if (t < n)
        Sixteen<Neighbour, Add>(r0, r1, r2, r3, input, output, b0, b1, b2, b3, k, t, __mmask16((1u << (n - t)) - 1u));
}

// FourLineAdvanceNode with each node's four reads and four writes moved on as two vectors of pointers.
static_assert(sizeof(float*) == sizeof(int64_t), "four pointers to a 256-bit vector");
[[gnu::target("avx2")]] inline void WideAdvanceNode(const ZVectorKernels::ZFourLineNode& node, __m256i step)
{
    __m256i* const r = reinterpret_cast<__m256i*>(node.r);
    __m256i* const b = reinterpret_cast<__m256i*>(node.b);
    _mm256_storeu_si256(r, _mm256_add_epi64(_mm256_loadu_si256(r), step));
    _mm256_storeu_si256(b, _mm256_add_epi64(_mm256_loadu_si256(b), step));
}

// A ring node's reads over the next n samples asked for, a node ahead of its run: at a host block of 64 each node's
// four streams are a few cache lines from memory, which the hardware does not see coming. Each stream's first line
// and the Lines - 1 after it, without a loop (those past the run cost no more than their hint), and its last line.
template <int32_t Lines>
[[gnu::target("avx2"), gnu::always_inline]] inline void PrefetchLines(const ZVectorKernels::ZFourLineNode& node,
                                                                      ptrdiff_t last)
{
#pragma GCC unroll 4
    for (int32_t k = 0; k < 4; ++k)
    {
        const char* const p = reinterpret_cast<const char*>(node.r[k]);
#pragma GCC unroll 8
        for (int32_t line = 0; line < Lines; ++line)
            _mm_prefetch(p + 64 * line, _MM_HINT_T0);
        _mm_prefetch(p + last, _MM_HINT_T0);
    }
}

// Long pieces ask for nothing: their streams the hardware follows, and hints only cost there.
[[gnu::target("avx2"), gnu::always_inline]] inline void PrefetchReads(const ZVectorKernels::ZFourLineNode& node,
                                                                      int32_t n)
{
    const ptrdiff_t last = ptrdiff_t(n) * ptrdiff_t(sizeof(float)) - 1;
    if (n <= 64)
        PrefetchLines<4>(node, last);
    else if (n <= 128)
        PrefetchLines<8>(node, last);
}

// RootWeights' vectors of four and of eight lines (the same steps as its two-line loop); each returns the count
// done.
[[gnu::target("avx2")]] int32_t RootWeightsAvx2(const float* b, const float* g, float* out, int32_t n)
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d least = _mm256_set1_pd(0.01);
    int32_t k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const __m256d gd = _mm256_cvtps_pd(_mm_loadu_ps(g + k));
        const __m256d bd = _mm256_cvtps_pd(_mm_loadu_ps(b + k));
        const __m256d m = _mm256_max_pd(least, _mm256_div_pd(one, _mm256_sub_pd(one, _mm256_mul_pd(gd, gd))));
        _mm_storeu_ps(out + k, _mm256_cvtpd_ps(_mm256_div_pd(bd, _mm256_sqrt_pd(m))));
    }
    return k;
}

[[gnu::target("avx512f")]] int32_t RootWeightsAvx512(const float* b, const float* g, float* out, int32_t n)
{
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d least = _mm512_set1_pd(0.01);
    constexpr __mmask8 kAll = 0xFF;
    int32_t k = 0;
    for (; k + 8 <= n; k += 8)
    {
        const __m512d gd = _mm512_maskz_cvtps_pd(kAll, _mm256_loadu_ps(g + k));
        const __m512d bd = _mm512_maskz_cvtps_pd(kAll, _mm256_loadu_ps(b + k));
        const __m512d m = _mm512_maskz_max_pd(
            kAll, least,
            _mm512_maskz_div_pd(kAll, one, _mm512_maskz_sub_pd(kAll, one, _mm512_maskz_mul_pd(kAll, gd, gd))));
        _mm256_storeu_ps(out + k,
                         _mm512_maskz_cvtpd_ps(kAll, _mm512_maskz_div_pd(kAll, bd, _mm512_maskz_sqrt_pd(kAll, m))));
    }
    // The last four or fewer in the 256-bit build's steps.
    return k + RootWeightsAvx2(b + k, g + k, out + k, n - k);
}

// exp(x) of four x in [-88, 0], within a few units in the last place: x = n ln 2 + r, n whole (n ln 2's high part
// exact), the Taylor series of e^r to the 13th power (|r| <= ln 2 / 2: its rest lies below 1e-17), 2^n through the
// exponent field.
[[gnu::target("avx2,fma")]] inline __m256d ExpOfNonPositive(__m256d x)
{
    const __m256d n = _mm256_round_pd(_mm256_mul_pd(x, _mm256_set1_pd(1.4426950408889634)),
                                      _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256d r = _mm256_fnmadd_pd(n, _mm256_set1_pd(6.93147180369123816490e-01), x);
    r = _mm256_fnmadd_pd(n, _mm256_set1_pd(1.90821492927058770002e-10), r);
    constexpr double kInverseFactorials[] = {1.0 / 6227020800.0,
                                             1.0 / 479001600.0,
                                             1.0 / 39916800.0,
                                             1.0 / 3628800.0,
                                             1.0 / 362880.0,
                                             1.0 / 40320.0,
                                             1.0 / 5040.0,
                                             1.0 / 720.0,
                                             1.0 / 120.0,
                                             1.0 / 24.0,
                                             1.0 / 6.0,
                                             0.5,
                                             1.0,
                                             1.0};
    __m256d p = _mm256_set1_pd(kInverseFactorials[0]);
    for (size_t i = 1; i < std::size(kInverseFactorials); ++i)
        p = _mm256_fmadd_pd(p, r, _mm256_set1_pd(kInverseFactorials[i]));
    const __m256i biased = _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_cvtpd_epi32(n)), _mm256_set1_epi64x(1023));
    return _mm256_mul_pd(p, _mm256_castsi256_pd(_mm256_slli_epi64(biased, 52)));
}

// DecayGains' vectors of four; returns the count done. A lane keeps its vector's gain only where the float of a
// value 2^-46 of it below and above agree (the library's exponential and this one lie far closer together), the
// exponent lies where the floats are normal and the product is a number; the others take the library's.
[[gnu::target("avx2,fma")]] int32_t DecayGainsAvx2(const int32_t* delays, double decay, float* gains, int32_t n)
{
    const __m256d k = _mm256_set1_pd(decay);
    const __m256d least = _mm256_set1_pd(-87.0);
    const __m256d zero = _mm256_setzero_pd();
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m256d x =
            _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(delays + i))), k);
        const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(x, least, _CMP_GE_OQ), _mm256_cmp_pd(x, zero, _CMP_LE_OQ));
        const __m256d v = ExpOfNonPositive(_mm256_and_pd(x, inside));
        const __m128 low = _mm256_cvtpd_ps(_mm256_mul_pd(v, _mm256_set1_pd(1.0 - 0x1p-46)));
        const __m128 high = _mm256_cvtpd_ps(_mm256_mul_pd(v, _mm256_set1_pd(1.0 + 0x1p-46)));
        const __m128 g = _mm256_cvtpd_ps(v);
        const int sure =
            _mm256_movemask_pd(inside) &
            _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(low), _mm_castps_si128(high))));
        // min(g, 1) as std::min(g, 1.0f) takes it: g unless 1 lies below.
        const __m128 one = _mm_set1_ps(1.0f);
        _mm_storeu_ps(gains + i, _mm_blendv_ps(g, one, _mm_cmplt_ps(one, g)));
        if (sure != 0xF)
            for (int32_t j = 0; j < 4; ++j)
                if (((sure >> j) & 1) == 0)
                    gains[i + j] = ZVectorKernels::DecayGain(delays[i + j], decay);
    }
    return i;
}

// FourLineRingRun's entries at the 256-bit and 512-bit levels: each node's run inlined (flatten), without a call,
// a stack frame and a register save per node.
template <bool Neighbour, bool Whole>
[[gnu::target("avx2"), gnu::always_inline]] inline void WideRingNodes(const ZVectorKernels::ZFourLineNode* nodes,
                                                                      int32_t count, const float* input, float* output,
                                                                      int32_t n)
{
    // The first node apart, the rest by pointer: no index or first-node test held across the runs, whose
    // coefficients take every register.
    const __m256i step = _mm256_set1_epi64x(int64_t(n) * int64_t(sizeof(float)));
    const ZVectorKernels::ZFourLineNode* const end = nodes + count;
    if (count > 1)
        PrefetchReads(nodes[1], n);
    WideRun<Neighbour, false, true, Whole>(nodes->r, input, output, nodes->b, *nodes->c, n);
    WideAdvanceNode(*nodes, step);
    for (const ZVectorKernels::ZFourLineNode* node = nodes + 1; node != end; ++node)
    {
        if (node + 1 != end)
            PrefetchReads(node[1], n);
        WideRun<Neighbour, true, true, Whole>(node->r, input, output, node->b, *node->c, n);
        WideAdvanceNode(*node, step);
    }
}

template <bool Neighbour>
[[gnu::target("avx2"), gnu::flatten]] void WideRing(const ZVectorKernels::ZFourLineNode* nodes, int32_t count,
                                                    const float* input, float* output, int32_t n)
{
    if (count <= 0)
        return;
    // A piece of whole vectors (every piece of a block of eights) asked once, not once per node.
    if (n > 0 && n % 8 == 0)
        WideRingNodes<Neighbour, true>(nodes, count, input, output, n);
    else
        WideRingNodes<Neighbour, false>(nodes, count, input, output, n);
}

template <bool Neighbour>
[[gnu::target("avx512f"), gnu::optimize("fp-contract=off"), gnu::flatten]] void WideRing16(
    const ZVectorKernels::ZFourLineNode* nodes, int32_t count, const float* input, float* output, int32_t n)
{
    if (count <= 0)
        return;
    // As WideRing, the next node's reads asked for ahead of it: a short piece's streams the hardware does not see.
    const ZVectorKernels::ZFourLineNode* const end = nodes + count;
    if (count > 1)
        PrefetchReads(nodes[1], n);
    WideRun16<Neighbour, false>(nodes->r, input, output, nodes->b, *nodes->c, n);
    FourLineAdvanceNode(*nodes, n);
    for (const ZVectorKernels::ZFourLineNode* node = nodes + 1; node != end; ++node)
    {
        if (node + 1 != end)
            PrefetchReads(node[1], n);
        WideRun16<Neighbour, true>(node->r, input, output, node->b, *node->c, n);
        FourLineAdvanceNode(*node, n);
    }
}

// FourLineMixRun's entry at the 256-bit level: WideRun does every sample, so the level need not be asked on every
// call (a ring calls per node and piece).
template <bool Neighbour, bool Add>
[[gnu::target("avx2")]] void WideRunEntry(const float* const* r, const float* input, float* output, float* const* b,
                                          const ZVectorKernels::ZFourLineCoefficients& c, int32_t n)
{
    WideRun<Neighbour, Add>(r, input, output, b, c, n);
}

template <bool Neighbour>
int32_t RunWide(int32_t level, const float* const* r, const float* input, float* output, bool add, float* const* b,
                const ZVectorKernels::ZFourLineCoefficients& c, int32_t n)
{
    if (level < ZVectorKernels::kLevelAvx2 || GetCPUFeatureLevel() < ZVectorKernels::kLevelAvx2)
        return 0;
    if (level >= ZVectorKernels::kLevelAvx512 && GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx512)
    {
        if (add)
            WideRun16<Neighbour, true>(r, input, output, b, c, n);
        else
            WideRun16<Neighbour, false>(r, input, output, b, c, n);
        return n;
    }
    return add ? WideRun<Neighbour, true>(r, input, output, b, c, n)
               : WideRun<Neighbour, false>(r, input, output, b, c, n);
}
#else
template <bool Neighbour>
int32_t RunWide(int32_t, const float* const*, const float*, float*, bool, float* const*,
                const ZVectorKernels::ZFourLineCoefficients&, int32_t)
{
    return 0;
}
#endif

template <bool Neighbour>
void Run(int32_t level, const float* const* r, const float* input, float* output, bool add, float* const* b,
         const ZVectorKernels::ZFourLineCoefficients& c, int32_t n)
{
    int32_t t = RunWide<Neighbour>(level, r, input, output, add, b, c, n);
    if (t == n)
        return;  // the wide builds do every sample: no narrow set-up for nothing
#if defined(__SSE2__)
    const float* const rt[4] = {r[0] + t, r[1] + t, r[2] + t, r[3] + t};
    float* const bt[4] = {b[0] + t, b[1] + t, b[2] + t, b[3] + t};
    t += add ? VectorRun<Neighbour, true>(rt, input + t, output + t, bt, c, n - t)
             : VectorRun<Neighbour, false>(rt, input + t, output + t, bt, c, n - t);
#endif
    for (; t < n; ++t)
        ScalarSample<Neighbour>(r, input, output, add, b, c, t);
}
// FourLineMixRun's entry below the 512-bit build: the level's choice on every call.
template <bool Neighbour, bool Add>
void RunAtOwnLevel(const float* const* r, const float* input, float* output, float* const* b,
                   const ZVectorKernels::ZFourLineCoefficients& c, int32_t n)
{
    if (n > 0)
        Run<Neighbour>(GetCPUFeatureLevel(), r, input, output, Add, b, c, n);
}

// A ring's nodes at a level, node by node.
template <bool Neighbour>
void RingAtLevel(int32_t level, const ZVectorKernels::ZFourLineNode* nodes, int32_t count, const float* input,
                 float* output, int32_t n)
{
    for (int32_t i = 0; i < count; ++i)
    {
        Run<Neighbour>(level, nodes[i].r, input, output, i > 0, nodes[i].b, *nodes[i].c, n);
        FourLineAdvanceNode(nodes[i], n);
    }
}

template <bool Neighbour>
void RingAtOwnLevel(const ZVectorKernels::ZFourLineNode* nodes, int32_t count, const float* input, float* output,
                    int32_t n)
{
    if (n > 0)
        RingAtLevel<Neighbour>(GetCPUFeatureLevel(), nodes, count, input, output, n);
}
}  // namespace

namespace ZVectorKernels
{
ZFourLineRun FourLineMixRun(bool neighbour, bool add)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (GetCPUFeatureLevel() >= kLevelAvx512)
    {
        if (neighbour)
            return add ? &WideRun16<true, true> : &WideRun16<true, false>;
        return add ? &WideRun16<false, true> : &WideRun16<false, false>;
    }
    if (GetCPUFeatureLevel() >= kLevelAvx2)
    {
        if (neighbour)
            return add ? &WideRunEntry<true, true> : &WideRunEntry<true, false>;
        return add ? &WideRunEntry<false, true> : &WideRunEntry<false, false>;
    }
#endif
    if (neighbour)
        return add ? &RunAtOwnLevel<true, true> : &RunAtOwnLevel<true, false>;
    return add ? &RunAtOwnLevel<false, true> : &RunAtOwnLevel<false, false>;
}

ZFourLineRingRun FourLineRingRun(bool neighbour)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (GetCPUFeatureLevel() >= kLevelAvx512)
        return neighbour ? &WideRing16<true> : &WideRing16<false>;
    if (GetCPUFeatureLevel() >= kLevelAvx2)
        return neighbour ? &WideRing<true> : &WideRing<false>;
#endif
    return neighbour ? &RingAtOwnLevel<true> : &RingAtOwnLevel<false>;
}

void FourLineRingAtLevel(int32_t level, bool neighbour, const ZFourLineNode* nodes, int32_t count, const float* input,
                         float* output, int32_t n)
{
    if (n <= 0)
        return;
#if defined(__GNUC__) && defined(__x86_64__)
    if (level >= kLevelAvx512 && GetCPUFeatureLevel() >= kLevelAvx512)
    {
        (neighbour ? &WideRing16<true> : &WideRing16<false>)(nodes, count, input, output, n);
        return;
    }
    if (level >= kLevelAvx2 && GetCPUFeatureLevel() >= kLevelAvx2)
    {
        (neighbour ? &WideRing<true> : &WideRing<false>)(nodes, count, input, output, n);
        return;
    }
#endif
    if (neighbour)
        RingAtLevel<true>(level, nodes, count, input, output, n);
    else
        RingAtLevel<false>(level, nodes, count, input, output, n);
}

void FourLineMix(const float* const* r, const float* input, float* output, bool add, float* const* b,
                 const ZFourLineCoefficients& c, bool neighbour, int32_t n)
{
    const int32_t level = GetCPUFeatureLevel();
#if defined(__GNUC__) && defined(__x86_64__)
    // The widest build straight away: a ring calls this per node and piece, with pieces as short as a host block.
    if (level >= kLevelAvx512 && n > 0)
    {
        if (neighbour && add)
            WideRun16<true, true>(r, input, output, b, c, n);
        else if (neighbour)
            WideRun16<true, false>(r, input, output, b, c, n);
        else if (add)
            WideRun16<false, true>(r, input, output, b, c, n);
        else
            WideRun16<false, false>(r, input, output, b, c, n);
        return;
    }
#endif
    FourLineMixAtLevel(level, r, input, output, add, b, c, neighbour, n);
}

void FourLineMixAtLevel(int32_t level, const float* const* r, const float* input, float* output, bool add,
                        float* const* b, const ZFourLineCoefficients& c, bool neighbour, int32_t n)
{
    if (n <= 0)
        return;
    if (neighbour)
        Run<true>(level, r, input, output, add, b, c, n);
    else
        Run<false>(level, r, input, output, add, b, c, n);
}

void DecayGains(const int32_t* delays, double decay, float* gains, int32_t n)
{
    DecayGainsAtLevel(GetCPUFeatureLevel(), delays, decay, gains, n);
}

void DecayGainsAtLevel(int32_t level, const int32_t* delays, double decay, float* gains, int32_t n)
{
    int32_t k = 0;
#if defined(__GNUC__) && defined(__x86_64__)
    if (std::min(level, GetCPUFeatureLevel()) >= kLevelAvx2)
        k = DecayGainsAvx2(delays, decay, gains, n);
#else
    (void)level;
#endif
    for (; k < n; ++k)
        gains[k] = DecayGain(delays[k], decay);
}

void RootWeights(const float* b, const float* g, float* out, int32_t n)
{
    RootWeightsAtLevel(GetCPUFeatureLevel(), b, g, out, n);
}

void RootWeightsAtLevel(int32_t level, const float* b, const float* g, float* out, int32_t n)
{
    int32_t k = 0;
#if defined(__GNUC__) && defined(__x86_64__)
    level = std::min(level, GetCPUFeatureLevel());
    if (level >= kLevelAvx512)
        k = RootWeightsAvx512(b, g, out, n);
    else if (level >= kLevelAvx2)
        k = RootWeightsAvx2(b, g, out, n);
#else
    (void)level;
#endif
#if defined(__SSE2__)
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d least = _mm_set1_pd(0.01);
    for (; k + 2 <= n; k += 2)
    {
        const __m128d gd = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(g + k))));
        const __m128d bd = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + k))));
        // max(least, x) is std::max(x, least): x unless it lies below (a NaN passes).
        const __m128d m = _mm_max_pd(least, _mm_div_pd(one, _mm_sub_pd(one, _mm_mul_pd(gd, gd))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k),
                         _mm_castps_si128(_mm_cvtpd_ps(_mm_div_pd(bd, _mm_sqrt_pd(m)))));
    }
#endif
    for (; k < n; ++k)
    {
        const double gg = double(g[k]) * double(g[k]);
        out[k] = float(double(b[k]) / std::sqrt(std::max(1.0 / (1.0 - gg), 0.01)));
    }
}
}  // namespace ZVectorKernels
