// The 512-bit build of the block generators: cubic reads of a sample array at 32.32 fixed-point positions and the
// spectral tilt gain. Compiled for AVX-512 (library/CMakeLists.txt); reached only through the table on processors
// of level 9.

#include "library/kernels/avx2/ZKernelsAvx2.h"
#include "library/kernels/avx512/ZAvx512Math.h"
#include "library/kernels/avx512/ZAvx512Support.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"

#include <immintrin.h>
#include <math.h>

#include <cstddef>
#include <cstdint>

namespace ZKernelsAVX512
{
using namespace support;

namespace
{
// x * 2^32 truncated to a signed 64-bit integer, saturated (0 for NaN).
inline int64_t ToFixed(double x)
{
    const double v = x * 4294967296.0;
    if (v != v)
        return 0;
    if (v >= 9.2e18)
        return static_cast<int64_t>(9.2e18);
    if (v <= -9.2e18)
        return static_cast<int64_t>(-9.2e18);
    return static_cast<int64_t>(v);
}

// Unsigned 32-bit lanes to float with one rounding (two exact halves, one rounded sum), as the single positions
// convert them: a sample's value does not depend on whether it falls in a group.
inline __m256 FractionToFloat(__m256i u)
{
    const __m256 high = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(u, 16)), _mm256_set1_ps(65536.0f));
    return _mm256_add_ps(high, _mm256_cvtepi32_ps(_mm256_and_si256(u, _mm256_set1_epi32(0xFFFF))));
}

// The Catmull-Rom cubic through y0 = p1 and y1 = p2 at t (half = t / 2), from the inside out.
template <typename T>
inline T CatmullRom(T p0, T p1, T p2, T p3, T t, T half)
{
    const T w1 = Fused(Splat(T{}, 3.0f), Minus(p1, p2), Minus(p3, p0));
    const T w2 = FusedNeg(Splat(T{}, 0.5f), Fused(Splat(T{}, 5.0f), p1, p3), Fused(Splat(T{}, 2.0f), p2, p0));
    const T w3 = Fused(half, w1, w2);
    const T w4 = Fused(w3, t, Mul(Splat(T{}, 0.5f), Minus(p2, p0)));
    return Fused(w4, t, p1);
}

// The four samples of each lane of a group whose places run consecutively from b, as four vectors.
template <typename T>
inline void Consecutive(const float* b, T& p0, T& p1, T& p2, T& p3)
{
    p0 = Get(T{}, b);
    p1 = Get(T{}, b + 1);
    p2 = Get(T{}, b + 2);
    p3 = Get(T{}, b + 3);
}

// Reads base[k .. k + 3] (the samples k - 1 to k + 2) at n positions: groups of eight, one of four, then single
// positions. A group whose indices run consecutively loads its samples as vectors.
void TableReadFixedCubic(const float* base, float* dst, const int64_t* pos, int32_t n)
{
    int32_t j = 0;
    const __m512i pickFraction = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 0, 0, 0, 0, 0, 0, 0, 0);
    for (; j + 8 <= n; j += 8)
    {
        const __m512i v = _mm512_loadu_si512(pos + j);
        const __m256 f = FractionToFloat(_mm512_castsi512_si256(_mm512_permutexvar_epi32(pickFraction, v)));
        const __m256 t = _mm256_mul_ps(f, _mm256_set1_ps(0x1p-32f)), half = _mm256_mul_ps(f, _mm256_set1_ps(0x1p-33f));
        const int32_t first = static_cast<int32_t>(pos[j] >> 32), last = static_cast<int32_t>(pos[j + 7] >> 32);
        __m256 p0, p1, p2, p3;
        if (last == first + 7)
        {
            Consecutive(base + first, p0, p1, p2, p3);
        }
        else
        {
            // The four samples of each position with one load, turned into four vectors (no gathers); the places
            // come straight from the positions, not through a store of the index vector.
            const auto at = [&](int l) { return base + static_cast<ptrdiff_t>(pos[j + l] >> 32); };
            const auto rows = [&](int l) { return _mm256_set_m128(_mm_loadu_ps(at(l + 4)), _mm_loadu_ps(at(l))); };
            const __m256 r0 = rows(0), r1 = rows(1), r2 = rows(2), r3 = rows(3);
            const __m256d t0 = _mm256_castps_pd(_mm256_unpacklo_ps(r0, r1)),
                          t1 = _mm256_castps_pd(_mm256_unpackhi_ps(r0, r1));
            const __m256d t2 = _mm256_castps_pd(_mm256_unpacklo_ps(r2, r3)),
                          t3 = _mm256_castps_pd(_mm256_unpackhi_ps(r2, r3));
            p0 = _mm256_castpd_ps(_mm256_unpacklo_pd(t0, t2));
            p1 = _mm256_castpd_ps(_mm256_unpackhi_pd(t0, t2));
            p2 = _mm256_castpd_ps(_mm256_unpacklo_pd(t1, t3));
            p3 = _mm256_castpd_ps(_mm256_unpackhi_pd(t1, t3));
        }
        Store8(dst + j, CatmullRom(p0, p1, p2, p3, t, half));
    }
    // One group of four: single positions for up to seven left took as long as the groups before them.
    if (j + 4 <= n)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pos + j));
        const __m256i low = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0));
        const __m128 f = _mm256_castps256_ps128(FractionToFloat(low));
        const __m128 t = _mm_mul_ps(f, _mm_set1_ps(0x1p-32f)), half = _mm_mul_ps(f, _mm_set1_ps(0x1p-33f));
        const int32_t first = static_cast<int32_t>(pos[j] >> 32), last = static_cast<int32_t>(pos[j + 3] >> 32);
        __m128 p0, p1, p2, p3;
        if (last == first + 3)
        {
            Consecutive(base + first, p0, p1, p2, p3);
        }
        else
        {
            const auto row = [&](int l) { return _mm_loadu_ps(base + static_cast<ptrdiff_t>(pos[j + l] >> 32)); };
            const __m128 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
            const __m128 t0 = _mm_unpacklo_ps(r0, r1), t1 = _mm_unpackhi_ps(r0, r1);
            const __m128 t2 = _mm_unpacklo_ps(r2, r3), t3 = _mm_unpackhi_ps(r2, r3);
            p0 = _mm_movelh_ps(t0, t2);
            p1 = _mm_movehl_ps(t2, t0);
            p2 = _mm_movelh_ps(t1, t3);
            p3 = _mm_movehl_ps(t3, t1);
        }
        _mm_storeu_ps(dst + j, CatmullRom(p0, p1, p2, p3, t, half));
        j += 4;
    }
    for (; j < n; ++j)
    {
        // The group of four takes the single positions' formula, which is the same.
        const float* b = base + static_cast<ptrdiff_t>(pos[j] >> 32);
        const float f = static_cast<float>(static_cast<uint32_t>(pos[j]));
        dst[j] = CatmullRom(b[0], b[1], b[2], b[3], f * 0x1p-32f, f * 0x1p-33f);
    }
}
}

void PhaseBlockGenerate(float* dst, int32_t n, const float* src, int32_t limit, double start, double step)
{
    if (n <= 0)
        return;
    const int64_t fixedStep = ToFixed(step);
    const int64_t fixedLimit = ToFixed(static_cast<double>(limit));
    int64_t position = ToFixed(start);
    // Positions a stack piece at a time: no block length needs the heap, and every position gives the same value
    // in any piece.
    constexpr int32_t kPiece = 1024;
    alignas(64) int64_t positions[kPiece];
    int32_t done = 0;
    while (done < n)
    {
        const int32_t piece = n - done < kPiece ? n - done : kPiece;
        int32_t valid = 0;
        position = ZKernelsAVX2::table::RampInt64Bounded(positions, piece, position, fixedStep, fixedLimit, &valid);
        TableReadFixedCubic(src - 1, dst + done, positions, valid);
        done += valid;
        if (valid < piece)
            break;
    }
    Widths<64>(n - done, [&](int32_t i, auto t) { Put(dst + done + i, Splat(t, 0.0f)); });
}

void PowerCurveBlocks(float* dst, const float* gain, int32_t n, double x, double span)
{
    if (n <= 0)
        return;
    // 40 * n widened, so that huge blocks cannot overflow.
    const double c = 1.0 / static_cast<double>(int64_t{40} * n);
    const float e = static_cast<float>(x * 0.16609640474436813);
    const double factor = span * c;
    constexpr int32_t kPiece = 1024;
    alignas(64) float v[kPiece];
    for (int32_t base = 0; base < n; base += kPiece)
    {
        const int32_t count = n - base < kPiece ? n - base : kPiece;
        const int32_t grouped = count - count % 8;
        for (int32_t j = 0; j < grouped; ++j)
            v[j] = static_cast<float>(factor * static_cast<double>(base + j));
        for (int32_t j = grouped; j < count; ++j)
            v[j] = static_cast<float>((static_cast<double>(base + j) * span) * c);
        // max(v, 1)^e: the vector logarithm and exponential in the groups, logf and expf for the last count mod 4.
        math::FloatGroups(
            v, v, count,
            [&](__m512 y)
            {
                const __m512 u = _mm512_max_ps(y, _mm512_set1_ps(1.0f));
                return math::Exp(_mm512_mul_ps(_mm512_set1_ps(e), math::Log(u)));
            },
            [&](int32_t j)
            {
                const float u = v[j] > 1.0f ? v[j] : 1.0f;
                v[j] = expf(e * logf(u));
            });
        Widths<64>(count, [&](int32_t j, auto t) { Put(dst + base + j, Mul(Get(t, gain + base + j), Get(t, v + j))); });
    }
}
}
