#include "library/kernels/ZStretchKernels.h"

#include "library/kernels/ZKernelDispatch.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
inline float Interpolated(const float* p, int32_t i, double scale)
{
    const double x = double(i) * scale;
    const int32_t k = int32_t(x);
    const double f = x - double(k);
    return float(double(p[k]) + (double(p[k + 1]) - double(p[k])) * f);
}

// Positions from .. to - 1 one at a time.
void ScalarRange(float* p, int32_t from, int32_t to, double scale, bool descending)
{
    if (!descending)
        for (int32_t i = from; i < to; ++i)
            p[i] = Interpolated(p, i, scale);
    else
        for (int32_t i = to - 1; i >= from; --i)
            p[i] = Interpolated(p, i, scale);
}

#if defined(__GNUC__) && defined(__x86_64__)
// A vector of positions reads its values from one window of old values, loaded and permuted before the vector is
// stored (gathers cost more than the scalar loop on some processors), and vectors go in the order of the scalar
// loop. That gives the scalar loop's bits while every read lies at or after its position going up (scale >= 1) or
// at or before it going down (scale < 1): values the loop has not yet overwritten either way. The window's lanes
// past the last old value read are masked off; those past a vector's own reads go unused. Contraction is off so
// that every product and sum rounds alone.

// The vectors of a walk over from .. to - 1 in the scalar loop's direction, and the positions left to the scalar
// loop after them (the top ones going up, the bottom ones going down).
struct VectorWalk
{
    VectorWalk(int32_t from, int32_t to, int32_t width, bool descending)
        : count((to - from) / width), step(descending ? -width : width), first(descending ? to - width : from),
          restFrom(descending ? from : from + count * width), restTo(descending ? to - count * width : to)
    {
    }
    int32_t count, step, first, restFrom, restTo;
};

// Where the window of Width positions from i starts, given the first one's first read k. Going down, the vector
// stored just before lies from i + Width on: a window reaching into it makes the load wait for that store to
// finish instead of taking its values from it (a growth by a few values, whose reads trail their positions by
// one, would do so on every vector). The window then ends at i + Width when it can start there and still hold
// k: every read of a growth lies below i + Width.
template <int32_t Width>
inline int32_t WindowStart(int32_t k, int32_t i, bool descending)
{
    const int32_t early = i - Width;
    return descending && early >= 0 && k >= early ? early : k;
}

// Four positions read within floor(3 * scale) + 3 values from the first one's, eight within floor(7 * scale) + 3:
// up to these scales (below 2, with room for rounding) that fits an eight- and a sixteen-value window.
constexpr double kWindowScale4 = 1.9;
constexpr double kWindowScale8 = 1.85;

// Four positions from i to a 256-bit vector of doubles; readable: values p may be read at.
[[gnu::target("avx2"), gnu::optimize("fp-contract=off")]] inline void Four(float* p, int32_t i, __m256d scale,
                                                                           bool descending, int32_t readable)
{
    const __m256d x =
        _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(i), _mm_setr_epi32(0, 1, 2, 3))), scale);
    const __m128i k = _mm256_cvttpd_epi32(x);
    const __m256d f = _mm256_sub_pd(x, _mm256_cvtepi32_pd(k));
    const int32_t k0 = WindowStart<4>(_mm_cvtsi128_si32(k), i, descending);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(readable - k0), lanes);
    const __m256 window = _mm256_maskload_ps(p + k0, inside);
    const __m256i at = _mm256_castsi128_si256(_mm_sub_epi32(k, _mm_set1_epi32(k0)));
    const __m256d a = _mm256_cvtps_pd(_mm256_castps256_ps128(_mm256_permutevar8x32_ps(window, at)));
    const __m256d b = _mm256_cvtps_pd(
        _mm256_castps256_ps128(_mm256_permutevar8x32_ps(window, _mm256_add_epi32(at, _mm256_set1_epi32(1)))));
    _mm_storeu_ps(p + i, _mm256_cvtpd_ps(_mm256_add_pd(a, _mm256_mul_pd(_mm256_sub_pd(b, a), f))));
}

[[gnu::target("avx2"), gnu::optimize("fp-contract=off")]] void Range4(float* p, int32_t from, int32_t to, double s,
                                                                      bool descending, int32_t readable)
{
    const __m256d scale = _mm256_set1_pd(s);
    const VectorWalk walk(from, to, 4, descending);
    for (int32_t v = 0, i = walk.first; v < walk.count; ++v, i += walk.step)
        Four(p, i, scale, descending, readable);
    ScalarRange(p, walk.restFrom, walk.restTo, s, descending);
}

// Eight positions from i to a 512-bit vector of doubles. The conversions take an all-lanes mask: their plain forms
// leave GCC 12 warning of an undefined source inside its own headers.
constexpr __mmask8 kAll = 0xFF;
// Lanes: how many of the eight positions are written (the rest of a walk: the others lie past its end, and each
// position's reads lie where no earlier position of the walk writes, so taking them together gives the loop's bits).
[[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] inline void Eight(float* p, int32_t i, __m512d scale,
                                                                               bool descending, int32_t readable,
                                                                               int32_t lanes = 8)
{
    const __m256i positions = _mm256_add_epi32(_mm256_set1_epi32(i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m512d x = _mm512_mul_pd(_mm512_maskz_cvtepi32_pd(kAll, positions), scale);
    const __m256i k = _mm512_maskz_cvttpd_epi32(kAll, x);
    const __m512d f = _mm512_sub_pd(x, _mm512_maskz_cvtepi32_pd(kAll, k));
    const int32_t k0 = WindowStart<8>(_mm256_cvtsi256_si32(k), i, descending);
    const int32_t room = readable - k0;
    const __mmask16 inside = room >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << room) - 1u);
    const __m512 window = _mm512_maskz_loadu_ps(inside, p + k0);
    // Lanes 0 to 7 take each position's first value, lanes 8 to 15 its second, in one permute.
    const __m256i first = _mm256_sub_epi32(k, _mm256_set1_epi32(k0));
    const __m512i at = _mm512_add_epi32(_mm512_maskz_broadcast_i64x4(0xFF, first),
                                        _mm512_setr_epi32(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
    const __m512d both = _mm512_castps_pd(_mm512_maskz_permutexvar_ps(__mmask16(0xFFFF), at, window));
    const __m512d a = _mm512_maskz_cvtps_pd(kAll, _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, both, 0)));
    const __m512d b = _mm512_maskz_cvtps_pd(kAll, _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, both, 1)));
    const __m256 y = _mm512_maskz_cvtpd_ps(kAll, _mm512_add_pd(a, _mm512_mul_pd(_mm512_sub_pd(b, a), f)));
    if (lanes >= 8)
        _mm256_storeu_ps(p + i, y);
    else
        _mm256_maskstore_ps(p + i,
                            _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)), y);
}

[[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] void Range8(float* p, int32_t from, int32_t to, double s,
                                                                         bool descending, int32_t readable)
{
    const __m512d scale = _mm512_set1_pd(s);
    const VectorWalk walk(from, to, 8, descending);
    for (int32_t v = 0, i = walk.first; v < walk.count; ++v, i += walk.step)
        Eight(p, i, scale, descending, readable);
    // The rest in one masked vector: the scalar loop costs ten times as much per position.
    if (walk.restTo > walk.restFrom)
        Eight(p, walk.restFrom, scale, descending, readable, walk.restTo - walk.restFrom);
}
#endif

// Positions 1 .. n - 1 in the build of level.
void Interior(int32_t level, float* p, int32_t n, double scale, bool descending)
{
#if defined(__GNUC__) && defined(__x86_64__)
    // A shrink by one value can round its scale just below 1: its reads then trail their positions, and only the
    // scalar loop sees the values it has just written there.
    const int32_t own = GetCPUFeatureLevel();
    if (descending ? scale < 1.0 : scale >= 1.0)
    {
        // One past the last old value the interior reads.
        const int32_t readable = int32_t(double(n - 1) * scale) + 2;
        if (level >= ZVectorKernels::kLevelAvx512 && own >= ZVectorKernels::kLevelAvx512 && scale <= kWindowScale8)
            return Range8(p, 1, n, scale, descending, readable);
        if (level >= ZVectorKernels::kLevelAvx2 && own >= ZVectorKernels::kLevelAvx2 && scale <= kWindowScale4)
            return Range4(p, 1, n, scale, descending, readable);
    }
#else
    (void)level;
#endif
    ScalarRange(p, 1, n, scale, descending);
}
}  // namespace

namespace ZVectorKernels
{
void StretchAtLevel(int32_t level, float* samples, int32_t oldCount, int32_t newCount)
{
    if (newCount < 2 || oldCount == newCount || oldCount <= 0)
        return;
    float* p = samples;
    if (oldCount == 1)
    {
        for (int32_t i = 1; i < newCount; ++i)
            p[i] = p[0];
        return;
    }
    const int32_t n = newCount - 1;
    const double scale = double(oldCount - 1) * (1.0 / double(n));
    if (oldCount > newCount)
    {
        // Up: position i reads old values at or after i, so the last one moves to its place after them.
        Interior(level, p, n, scale, false);
        p[n] = p[oldCount - 1];
    }
    else
    {
        // Down: position i reads old values at or before i; the last one's new place lies past them all.
        p[n] = p[oldCount - 1];
        Interior(level, p, n, scale, true);
    }
}

void Stretch(float* samples, int32_t oldCount, int32_t newCount)
{
    StretchAtLevel(GetCPUFeatureLevel(), samples, oldCount, newCount);
}
}  // namespace ZVectorKernels
