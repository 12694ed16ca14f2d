#pragma once
// Table reads of eight lanes for the 256-bit kernels (8192-point tables, every index masked with 8191). Included
// only by files compiled for AVX2 and FMA; like ZAvx2Support.h it pulls in no header with out-of-line code.

#include "library/kernels/avx2/ZAvx2Support.h"

#include <immintrin.h>

#include <cstdint>

namespace ZKernelsAVX2::tableread
{
using support::Columns8x2;
using support::Columns8x4;
using support::Gather8;

constexpr int32_t kMask = 8191;

// The vector grouping of the cubic, with halfD = d / 2 given. Lanes away from the table's ends read their four
// points with one load each; a group that touches an end wraps lane by lane.
inline __m256 CubicVector(const float* t, __m256i i, __m256 d, __m256 halfD)
{
    const __m256i mask = _mm256_set1_epi32(kMask);
    const __m256i k = _mm256_and_si256(i, mask);
    const __m256i edge = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(1), k),
                                         _mm256_cmpgt_epi32(k, _mm256_set1_epi32(kMask - 2)));
    __m256 y0, y1, y2, y3;
    if (_mm256_movemask_epi8(edge) == 0)
    {
        alignas(32) int32_t at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), k);
        const float* p[8];
        for (int l = 0; l < 8; ++l)
            p[l] = t + at[l] - 1;
        Columns8x4(p, y0, y1, y2, y3);
    }
    else
    {
        y0 = Gather8(t, _mm256_and_si256(_mm256_sub_epi32(i, _mm256_set1_epi32(1)), mask));
        y1 = Gather8(t, k);
        y2 = Gather8(t, _mm256_and_si256(_mm256_add_epi32(i, _mm256_set1_epi32(1)), mask));
        y3 = Gather8(t, _mm256_and_si256(_mm256_add_epi32(i, _mm256_set1_epi32(2)), mask));
    }
    const __m256 d3 = _mm256_fmadd_ps(_mm256_set1_ps(3.0f), _mm256_sub_ps(y1, y2), _mm256_sub_ps(y3, y0));
    const __m256 s5 = _mm256_fmadd_ps(_mm256_set1_ps(5.0f), y1, y3);
    const __m256 t2 = _mm256_fmadd_ps(_mm256_set1_ps(2.0f), y2, y0);
    const __m256 h = _mm256_mul_ps(_mm256_set1_ps(0.5f), _mm256_sub_ps(y2, y0));
    const __m256 b = _mm256_fnmadd_ps(_mm256_set1_ps(0.5f), s5, t2);
    return _mm256_fmadd_ps(d, _mm256_fmadd_ps(d, _mm256_fmadd_ps(d3, halfD, b), h), y1);
}

// Points k and k + 1 (wrapped) of eight lanes.
inline void LinearPoints(const float* t, __m256i k, __m256& a, __m256& b)
{
    if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(k, _mm256_set1_epi32(kMask - 1))) == 0)
    {
        alignas(32) int32_t at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), k);
        const float* p[8];
        for (int l = 0; l < 8; ++l)
            p[l] = t + at[l];
        Columns8x2(p, a, b);
        return;
    }
    a = Gather8(t, k);
    b = Gather8(t, _mm256_and_si256(_mm256_add_epi32(k, _mm256_set1_epi32(1)), _mm256_set1_epi32(kMask)));
}

// The linear read at eight phases: x = 8192 phase, truncated index, fraction; as WavetableLookupLinear.
inline __m256 LinearLanes(const float* t, __m256 phase)
{
    const __m256 x = _mm256_mul_ps(_mm256_set1_ps(8192.0f), phase);
    const __m256i i = _mm256_cvttps_epi32(x);
    const __m256 f = _mm256_sub_ps(x, _mm256_cvtepi32_ps(i));
    __m256 a, b;
    LinearPoints(t, _mm256_and_si256(i, _mm256_set1_epi32(kMask)), a, b);
    return _mm256_fmadd_ps(f, _mm256_sub_ps(b, a), a);
}

// The cubic read at eight phases, as WavetableLookupCubic.
inline __m256 CubicLanes(const float* t, __m256 phase)
{
    const __m256 x = _mm256_mul_ps(_mm256_set1_ps(8192.0f), phase);
    const __m256i k = _mm256_cvttps_epi32(x);
    const __m256 d = _mm256_sub_ps(x, _mm256_cvtepi32_ps(k));
    return CubicVector(t, k, d, _mm256_mul_ps(_mm256_set1_ps(0.5f), d));
}
}
