#include "library/kernels/ZStretchKernels.h"

#include "library/kernels/ZKernelDispatch.h"

#include <algorithm>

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
constexpr __mmask16 kAll16 = 0xFFFF;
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

// The cubic stretch: sixteen (or eight) positions' values by one permute of a window of old values each where the
// window holds them (scale below about 1.8, away from the last values), by gathers otherwise; the cubic in the
// scalar expression's order, every product and sum rounded alone.

// The cubic on whole vectors through GCC's vector operators (a scalar taken to every lane), written as the scalar
// expression is: the same operations in the same order at either width.
// (By reference: vectors passed by value to a function of the plain build would change the calling convention.)
template <typename V>
[[gnu::always_inline, gnu::optimize("fp-contract=off")]] inline void CatmullRomLanes(const V& a, const V& b, const V& c,
                                                                                     const V& d, const V& t, V& y)
{
    y = b + 0.5f * t * (c - a + t * (2.0f * a - 5.0f * b + 4.0f * c - d + t * (3.0f * (b - c) + d - a)));
}

// Eight positions from j: their reads k (held at last) and fractions, as the scalar loop takes them.
[[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] inline void CubicPositions8(int32_t j, __m512d scale,
                                                                                         __m256i last, __m256i& k,
                                                                                         __m256& t)
{
    const __m256i positions = _mm256_add_epi32(_mm256_set1_epi32(j), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    // max(0, x), not max(x, 0): the operand order of std::max(x, 0.0) for every x.
    const __m512d x =
        _mm512_maskz_max_pd(kAll, _mm512_setzero_pd(), _mm512_mul_pd(_mm512_maskz_cvtepi32_pd(kAll, positions), scale));
    k = _mm256_min_epi32(_mm512_maskz_cvttpd_epi32(kAll, x), last);
    t = _mm512_maskz_cvtpd_ps(kAll, _mm512_sub_pd(x, _mm512_maskz_cvtepi32_pd(kAll, k)));
}

[[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] int32_t CubicEven16(const float* old, int32_t last,
                                                                                 double s, int32_t from, int32_t count,
                                                                                 float* y)
{
    const __m512d scale = _mm512_set1_pd(s);
    const __m256i last8 = _mm256_set1_epi32(last);
    const __m512i last16 = _mm512_set1_epi32(last);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i one = _mm512_set1_epi32(1);
    const int32_t done = count / 16 * 16;
    for (int32_t i = 0; i < done; i += 16)
    {
        __m256i k0, k1;
        __m256 t0, t1;
        CubicPositions8(from + i, scale, last8, k0, t0);
        CubicPositions8(from + i + 8, scale, last8, k1, t1);
        const __m512i k = _mm512_maskz_inserti64x4(0xFF, _mm512_maskz_inserti64x4(0xFF, zero, k0, 0), k1, 1);
        const __m512 t = _mm512_castpd_ps(
            _mm512_maskz_insertf64x4(0xFF, _mm512_maskz_insertf64x4(0xFF, _mm512_setzero_pd(), _mm256_castps_pd(t0), 0),
                                     _mm256_castps_pd(t1), 1));
        // The positions go up: the first lane reads lowest, the last highest.
        const int32_t first = _mm256_cvtsi256_si32(k0);
        const int32_t top = _mm256_extract_epi32(k1, 7);
        __m512 a, b, c, d;
        if (first >= 1 && top - first <= 15 && first + 17 <= last)
        {
            // A gliding line's stretch, away from both ends: four windows one value apart, as the 256-bit build.
            const __m512i j = _mm512_sub_epi32(k, _mm512_set1_epi32(first));
            a = _mm512_maskz_permutexvar_ps(kAll16, j, _mm512_loadu_ps(old + first - 1));
            b = _mm512_maskz_permutexvar_ps(kAll16, j, _mm512_loadu_ps(old + first));
            c = _mm512_maskz_permutexvar_ps(kAll16, j, _mm512_loadu_ps(old + first + 1));
            d = _mm512_maskz_permutexvar_ps(kAll16, j, _mm512_loadu_ps(old + first + 2));
        }
        else
        {
            const __m512i ia = _mm512_maskz_max_epi32(kAll16, _mm512_sub_epi32(k, one), zero);
            const __m512i ic = _mm512_maskz_min_epi32(kAll16, _mm512_add_epi32(k, one), last16);
            const __m512i id = _mm512_maskz_min_epi32(kAll16, _mm512_add_epi32(k, _mm512_set1_epi32(2)), last16);
            const int32_t low = std::max(first - 1, 0);
            const int32_t high = std::min(top + 2, last);
            if (high - low < 32)
            {
                const int32_t room = last - low + 1;
                const __mmask16 lower = room >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << room) - 1u);
                const __mmask16 upper = room >= 32   ? __mmask16(0xFFFF)
                                        : room <= 16 ? __mmask16(0)
                                                     : __mmask16((1u << (room - 16)) - 1u);
                const __m512 w0 = _mm512_maskz_loadu_ps(lower, old + low);
                const __m512 w1 = _mm512_maskz_loadu_ps(upper, old + low + 16);
                const __m512i base = _mm512_set1_epi32(low);
                a = _mm512_permutex2var_ps(w0, _mm512_sub_epi32(ia, base), w1);
                b = _mm512_permutex2var_ps(w0, _mm512_sub_epi32(k, base), w1);
                c = _mm512_permutex2var_ps(w0, _mm512_sub_epi32(ic, base), w1);
                d = _mm512_permutex2var_ps(w0, _mm512_sub_epi32(id, base), w1);
            }
            else
            {
                a = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), kAll16, ia, old, 4);
                b = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), kAll16, k, old, 4);
                c = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), kAll16, ic, old, 4);
                d = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), kAll16, id, old, 4);
            }
        }
        __m512 v;
        CatmullRomLanes(a, b, c, d, t, v);
        _mm512_storeu_ps(y + i, v);
    }
    return done;
}

// The values at j (0 to 15) of two windows of eight: two in-lane permutes and a blend on j's fourth bit.
[[gnu::target("avx2")]] inline __m256 FromWindows(__m256 w0, __m256 w1, __m256i j)
{
    return _mm256_blendv_ps(_mm256_permutevar8x32_ps(w0, j), _mm256_permutevar8x32_ps(w1, j),
                            _mm256_castsi256_ps(_mm256_slli_epi32(j, 28)));
}

[[gnu::target("avx2"), gnu::optimize("fp-contract=off")]] int32_t CubicEven8(const float* old, int32_t last, double s,
                                                                             int32_t from, int32_t count, float* y)
{
    const __m256d scale = _mm256_set1_pd(s);
    const __m256i lastV = _mm256_set1_epi32(last);
    const __m256i one = _mm256_set1_epi32(1);
    const int32_t done = count / 8 * 8;
    for (int32_t i = 0; i < done; i += 8)
    {
        const __m128i j0 = _mm_add_epi32(_mm_set1_epi32(from + i), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i j1 = _mm_add_epi32(j0, _mm_set1_epi32(4));
        const __m256d x0 = _mm256_max_pd(_mm256_setzero_pd(), _mm256_mul_pd(_mm256_cvtepi32_pd(j0), scale));
        const __m256d x1 = _mm256_max_pd(_mm256_setzero_pd(), _mm256_mul_pd(_mm256_cvtepi32_pd(j1), scale));
        const __m256i k = _mm256_min_epi32(_mm256_set_m128i(_mm256_cvttpd_epi32(x1), _mm256_cvttpd_epi32(x0)), lastV);
        const __m128i k0 = _mm256_castsi256_si128(k);
        const __m128i k1 = _mm256_extracti128_si256(k, 1);
        const __m256 t = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(x1, _mm256_cvtepi32_pd(k1))),
                                         _mm256_cvtpd_ps(_mm256_sub_pd(x0, _mm256_cvtepi32_pd(k0))));
        const __m256i ia = _mm256_max_epi32(_mm256_sub_epi32(k, one), _mm256_setzero_si256());
        const __m256i ic = _mm256_min_epi32(_mm256_add_epi32(k, one), lastV);
        const __m256i id = _mm256_min_epi32(_mm256_add_epi32(k, _mm256_set1_epi32(2)), lastV);
        // The positions go up: the first lane reads lowest, the last highest.
        const int32_t first = _mm_cvtsi128_si32(k0);
        const int32_t top = _mm_extract_epi32(k1, 3);
        const int32_t low = std::max(first - 1, 0);
        const int32_t high = std::min(top + 2, last);
        __m256 a, b, c, d;
        if (first >= 1 && top - first <= 7 && first + 9 <= last)
        {
            // A gliding line's stretch (scale near 1), away from both ends: the four values of every position lie
            // at the same place in four windows one value apart (the last ending within the old values), no clamp
            // taking part.
            const __m256i j = _mm256_sub_epi32(k, _mm256_set1_epi32(first));
            a = _mm256_permutevar8x32_ps(_mm256_loadu_ps(old + first - 1), j);
            b = _mm256_permutevar8x32_ps(_mm256_loadu_ps(old + first), j);
            c = _mm256_permutevar8x32_ps(_mm256_loadu_ps(old + first + 1), j);
            d = _mm256_permutevar8x32_ps(_mm256_loadu_ps(old + first + 2), j);
        }
        else if (high - low < 16)
        {
            // Two windows of eight old values from low (gathers cost more than the permutes).
            const int32_t room = last - low + 1;
            const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
            const __m256 w0 = _mm256_maskload_ps(old + low, _mm256_cmpgt_epi32(_mm256_set1_epi32(room), lanes));
            const __m256 w1 = _mm256_maskload_ps(old + low + 8, _mm256_cmpgt_epi32(_mm256_set1_epi32(room - 8), lanes));
            const __m256i base = _mm256_set1_epi32(low);
            a = FromWindows(w0, w1, _mm256_sub_epi32(ia, base));
            b = FromWindows(w0, w1, _mm256_sub_epi32(k, base));
            c = FromWindows(w0, w1, _mm256_sub_epi32(ic, base));
            d = FromWindows(w0, w1, _mm256_sub_epi32(id, base));
        }
        else
        {
            a = _mm256_i32gather_ps(old, ia, 4);
            b = _mm256_i32gather_ps(old, k, 4);
            c = _mm256_i32gather_ps(old, ic, 4);
            d = _mm256_i32gather_ps(old, id, 4);
        }
        __m256 v;
        CatmullRomLanes(a, b, c, d, t, v);
        _mm256_storeu_ps(y + i, v);
    }
    return done;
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

int32_t CubicStretchEvenAtLevel(int32_t level, const float* old, int32_t last, double scale, int32_t from,
                                int32_t count, float* y)
{
#if defined(__GNUC__) && defined(__x86_64__)
    const int32_t own = GetCPUFeatureLevel();
    if (count > 0 && last >= 0)
    {
        if (level >= kLevelAvx512 && own >= kLevelAvx512)
            return CubicEven16(old, last, scale, from, count, y);
        if (level >= kLevelAvx2 && own >= kLevelAvx2)
            return CubicEven8(old, last, scale, from, count, y);
    }
#else
    (void)level, (void)old, (void)last, (void)scale, (void)from, (void)count, (void)y;
#endif
    return 0;
}

int32_t CubicStretchEven(const float* old, int32_t last, double scale, int32_t from, int32_t count, float* y)
{
    return CubicStretchEvenAtLevel(GetCPUFeatureLevel(), old, last, scale, from, count, y);
}
}  // namespace ZVectorKernels
