// The 512-bit build of the kernels whose outputs gather several inputs (convolution head, strided copies, channel
// power, matrix product, running window) and of the modulation-depth kernels. Compiled for AVX-512
// (library/CMakeLists.txt); reached only through the table on processors of level 9.

#include "library/kernels/avx512/ZAvx512Support.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ZKernelsAVX512
{
using namespace support;

namespace
{
// B outputs from acc + j, taps t0 to t0 + B - 1: the odd taps fused into the output, the even taps into their
// own sum that starts with a rounded product, then the two sums added.
template <int32_t B, typename T>
inline void ConvolveGroup(const float* x, float* acc, const float* h, int32_t j, int32_t t0)
{
    T e = Get(T{}, acc + j);
    T o = Mul(Splat(T{}, h[t0]), Get(T{}, x + j - t0));
    for (int32_t k = 1; k < B; k += 2)
    {
        e = Fused(Splat(T{}, h[t0 + k]), Get(T{}, x + j - t0 - k), e);
        if (k + 1 < B)
            o = Fused(Splat(T{}, h[t0 + k + 1]), Get(T{}, x + j - t0 - k - 1), o);
    }
    Put(acc + j, Plus(e, o));
}

// One tap over one vector of outputs.
template <typename T>
inline void ConvolveTap(const float* x, float* acc, const float* h, int32_t j, int32_t t)
{
    Put(acc + j, Fused(Splat(T{}, h[t]), Get(T{}, x + j - t), Get(T{}, acc + j)));
}

// Row times the columns from j of b (n by n), one column per lane of the tag's width: 64 partial sums, term k into
// sum k mod 64, the four groups of sixteen added pairwise, then halved (16 to 8 to 4 to 2 to 1); then eight partial
// sums over the next whole eights, the first holding the sum so far, halved; then the last terms one by one. A
// column's terms are contiguous loads from the rows of b, so no lane gathers.
template <typename T>
[[gnu::noinline]] T SixtyFourSums(const float* row, const float* column, ptrdiff_t w, int32_t m64)
{
    T sums[4][16];
    for (int32_t q = 0; q < 4; ++q)
    {
        T* g = sums[q];
        for (int32_t r = 0; r < 16; ++r)
            g[r] = Splat(T{}, 0.0f);
        for (int32_t k = 16 * q; k < m64; k += 64)
            for (int32_t r = 0; r < 16; ++r)
                g[r] = Fused(Splat(T{}, row[k + r]), Get(T{}, column + (k + r) * w), g[r]);
    }
    T h[16];
    for (int32_t r = 0; r < 16; ++r)
        h[r] = Plus(Plus(sums[0][r], sums[1][r]), Plus(sums[2][r], sums[3][r]));
    for (int32_t half = 8; half >= 1; half /= 2)
        for (int32_t r = 0; r < half; ++r)
            h[r] = Plus(h[r], h[r + half]);
    return h[0];
}

template <typename T>
inline void DotColumns(float* out, const float* row, const float* b, int32_t n, int32_t j, T)
{
    const ptrdiff_t w = n;
    const int32_t m64 = n - n % 64, m8 = n - n % 8;
    const float* column = b + j;
    // (Out of line: its sums' room stays off the short rows' path.)
    const T s = m64 > 0 ? SixtyFourSums<T>(row, column, w, m64) : Splat(T{}, 0.0f);
    T sum = s;
    if (m8 > m64)
    {
        T e[8];
        e[0] = sum;
        for (int32_t r = 1; r < 8; ++r)
            e[r] = Splat(T{}, 0.0f);
        for (int32_t k = m64; k < m8; k += 8)
            for (int32_t r = 0; r < 8; ++r)
                e[r] = Fused(Splat(T{}, row[k + r]), Get(T{}, column + (k + r) * w), e[r]);
        for (int32_t half = 4; half >= 1; half /= 2)
            for (int32_t r = 0; r < half; ++r)
                e[r] = Plus(e[r], e[r + half]);
        sum = e[0];
    }
    for (int32_t k = m8; k < n; ++k)
        sum = Fused(Splat(T{}, row[k]), Get(T{}, column + k * w), sum);
    Put(out + j, sum);
}

// The sum of the squares of the channels in channel order, one rounding per channel, times scale when Scaled.
// One or two channels (Few) run from copies of their pointers, which the stores cannot reach: a loop over the
// channels' array would read the pointers again for every vector.
template <bool Scaled, int32_t Few>
void ChannelPowerOf(float* dst, const float* const* channels, int32_t count, int32_t n, float scale)
{
    const float* few[Few > 0 ? Few : 1] = {channels[0]};
    for (int32_t k = 1; k < Few; ++k)
        few[k] = channels[k];
    const int32_t c = Few > 0 ? Few : count;
    Widths<64>(n,
               [&](int32_t i, auto t)
               {
                   const auto x = Get(t, few[0] + i);
                   auto s = Mul(x, x);
                   for (int32_t k = 1; k < c; ++k)
                   {
                       const auto y = Get(t, (Few > 0 ? few[k] : channels[k]) + i);
                       s = Fused(y, y, s);
                   }
                   if constexpr (Scaled)
                       s = Mul(s, Splat(t, scale));
                   Put(dst + i, s);
               });
}

template <bool Scaled>
void ChannelPower(float* dst, const float* const* channels, int32_t count, int32_t n, float scale)
{
    if (n <= 0)
        return;
    if (count <= 1)
        return ChannelPowerOf<Scaled, 1>(dst, channels, 1, n, scale);
    if (count == 2)
        return ChannelPowerOf<Scaled, 2>(dst, channels, 2, n, scale);
    ChannelPowerOf<Scaled, 0>(dst, channels, count, n, scale);
}

// Calls shorter than this of the in-place depth kernels whose vectors make one short chain (a load, one or two
// operations, the store) run in 256-bit steps: called again and again on one block of 64, each call's loads wait on
// the previous call's stores, and the 512-bit steps ran at 0.92-0.93x the 256-bit ones.
constexpr int32_t kShortInPlace = 128;

template <typename F>
inline void InPlace(int32_t n, F&& f)
{
    if (n < kShortInPlace)
        Eights(n, f);
    else
        Widths<64>(n, f);
}

// x moved toward the target by the fraction depth: fma(target - x, depth, x).
template <typename T>
inline T Toward(T target, T x, float depth)
{
    return Fused(Minus(target, x), Splat(T{}, depth), x);
}
}

void DirectConvolve(const float* x, float* acc, int32_t n, const float* h, int32_t taps)
{
    if (n <= 0 || taps <= 0)
        return;
    const int32_t m16 = n - n % 16;
    // One group of sixteen taps at a time over every block of sixteen outputs; the taps past the last whole group
    // still count, one at a time.
    int32_t t0 = 0;
    for (; t0 + 16 <= taps; t0 += 16)
        for (int32_t j = 0; j < m16; j += 16)
            ConvolveGroup<16, __m512>(x, acc, h, j, t0);
    for (; t0 < taps; ++t0)
        for (int32_t j = 0; j < m16; j += 16)
            ConvolveTap<__m512>(x, acc, h, j, t0);
    int32_t j = m16;
    if (n - j >= 8)
    {
        for (t0 = 0; t0 + 8 <= taps; t0 += 8)
            ConvolveGroup<8, __m256>(x, acc, h, j, t0);
        for (; t0 < taps; ++t0)
            ConvolveTap<__m256>(x, acc, h, j, t0);
        j += 8;
    }
    if (n - j >= 4)
    {
        for (t0 = 0; t0 + 4 <= taps; t0 += 4)
            ConvolveGroup<4, __m128>(x, acc, h, j, t0);
        for (; t0 < taps; ++t0)
            ConvolveTap<__m128>(x, acc, h, j, t0);
        j += 4;
    }
    for (; j < n; ++j)
    {
        float s = acc[j];
        for (int32_t t = 0; t < taps; ++t)
            s = FmaScalar(h[t], x[j - t], s);
        acc[j] = s;
    }
}

namespace
{
// Sixteen elements at stride 2, 4 or 8 picked from whole vectors by permutes, bit for bit and without a gather (a
// sixteen-lane gather is microcoded on some processors: about five times slower there; other strides up to 16
// take one masked permute per vector, wider ones one load per lane). A group's whole vectors reach up to
// Stride - 1 floats past its last element: the last group of a call reads its last vector under a mask of the
// floats it needs (masked-off floats are not read, so nothing past the source is touched).
template <int32_t Stride>
inline __m512 StridedGroup(const float* s, bool last = false)
{
    // The group's last vector holds 17 - Stride of its floats.
    const auto final = [&](const float* at) { return last ? LoadFirst(at, 17 - Stride) : Load(at); };
    // Every Stride-th lane of two vectors (the first 32 / Stride lanes of the result).
    const __m512i every =
        _mm512_setr_epi32(0, Stride, 2 * Stride, 3 * Stride, 4 * Stride % 32, 5 * Stride % 32, 6 * Stride % 32,
                          7 * Stride % 32, 8 * Stride % 32, 9 * Stride % 32, 10 * Stride % 32, 11 * Stride % 32,
                          12 * Stride % 32, 13 * Stride % 32, 14 * Stride % 32, 15 * Stride % 32);
    const auto pair = [&](const float* at, bool end = false)
    { return _mm512_permutex2var_ps(Load(at), every, end ? final(at + 16) : Load(at + 16)); };
    // The first half of each of two vectors, then the first quarters.
    const __m512i halves = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    const __m512i quarters = _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 18, 19, 0, 1, 2, 3, 16, 17, 18, 19);
    if constexpr (Stride == 2)
        return pair(s, true);
    else if constexpr (Stride == 4)
        return _mm512_permutex2var_ps(pair(s), halves, pair(s + 32, true));
    else
    {
        static_assert(Stride == 8);
        const __m512 low = _mm512_permutex2var_ps(pair(s), quarters, pair(s + 32));
        const __m512 high = _mm512_permutex2var_ps(pair(s + 64), quarters, pair(s + 96, true));
        return _mm512_permutex2var_ps(low, halves, high);
    }
}

// dst[i] = src[i * stride] (plus dst[i] when Accumulate) for the whole groups of sixteen; returns where the single
// elements start.
template <bool Accumulate>
int32_t StridedGroups(float* dst, const float* src, int32_t n, int32_t stride)
{
    const auto put = [&](int32_t at, __m512 v)
    {
        if constexpr (Accumulate)
            v = _mm512_add_ps(Load(dst + at), v);
        Store(dst + at, v);
    };
    int32_t i = 0;
    if (stride == 2)
        for (; i + 16 <= n; i += 16)
            put(i, StridedGroup<2>(src + ptrdiff_t(i) * 2, i + 16 == n));
    else if (stride == 4)
        for (; i + 16 <= n; i += 16)
            put(i, StridedGroup<4>(src + ptrdiff_t(i) * 4, i + 16 == n));
    else if (stride == 8)
        for (; i + 16 <= n; i += 16)
            put(i, StridedGroup<8>(src + ptrdiff_t(i) * 8, i + 16 == n));
    else if (stride >= 3 && stride <= 16)
    {
        // Lane l lies in vector (l * stride) / 16 of the group's stride vectors, at (l * stride) mod 16.
        alignas(64) int32_t at[16];
        __mmask16 from[16] = {};
        for (int32_t l = 0; l < 16; ++l)
        {
            at[l] = (l * stride) % 16;
            from[(l * stride) / 16] = static_cast<__mmask16>(from[(l * stride) / 16] | (1u << l));
        }
        const __m512i index = _mm512_load_si512(at);
        for (; i + 16 <= n; i += 16)
        {
            const float* g = src + ptrdiff_t(i) * stride;
            __m512 v = _mm512_setzero_ps();
            for (int32_t q = 0; q + 1 < stride; ++q)
                v = _mm512_mask_permutexvar_ps(v, from[q], index, Load(g + 16 * q));
            const float* tail = g + 16 * (stride - 1);
            const __m512 end = i + 16 == n ? LoadFirst(tail, 17 - stride) : Load(tail);
            put(i, _mm512_mask_permutexvar_ps(v, from[stride - 1], index, end));
        }
    }
    else if (stride > 16 && stride <= (1 << 26))
    {
        // Lines apart: one load per lane.
        const ptrdiff_t s = stride;
        for (; i + 16 <= n; i += 16)
        {
            alignas(64) float lane[16];
            for (int32_t k = 0; k < 16; ++k)
                lane[k] = src[(i + k) * s];
            put(i, _mm512_load_ps(lane));
        }
    }
    return i;
}
}

void GatherStrided(float* dst, const float* src, int32_t n, int32_t stride)
{
    if (n <= 0)
        return;
    if (stride == 1)
    {
        std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(float));
        return;
    }
    const ptrdiff_t s = stride;
    for (int32_t i = StridedGroups<false>(dst, src, n, stride); i < n; ++i)
        std::memcpy(dst + i, src + i * s, 4);
}

void AccumulateStrided(float* dst, const float* src, int32_t n, int32_t stride)
{
    if (n <= 0)
        return;
    const ptrdiff_t s = stride;
    int32_t i = 0;
    if (stride == 1)
        for (; i + 16 <= n; i += 16)
            Store(dst + i, _mm512_add_ps(Load(dst + i), Load(src + i)));
    else
        i = StridedGroups<true>(dst, src, n, stride);
    for (; i < n; ++i)
        dst[i] = dst[i] + src[i * s];
}

void ChannelPowerSum(float* dst, const float* const* channels, int32_t count, int32_t n)
{
    ChannelPower<false>(dst, channels, count, n, 1.0f);
}

void ChannelReduce(float* dst, const float* const* channels, int32_t count, int32_t n, float scale)
{
    ChannelPower<true>(dst, channels, count, n, scale);
}

void StridedDotRows(float* out, const float* a, const float* b, int32_t n)
{
    if (n <= 0)
        return;
    if (n < 16)
    {
        // Small matrices on a short path of their own (the general one's set-up costs more than their sums).
        const ptrdiff_t w = n;
        for (int32_t i = 0; i < n; ++i)
        {
            const float* row = a + i * w;
            float* dst = out + i * w;
            int32_t j = 0;
            if (n >= 8)
            {
                __m256 s = _mm256_setzero_ps();
                for (int32_t k = 0; k < n; ++k)
                    s = _mm256_fmadd_ps(_mm256_set1_ps(row[k]), Load8(b + k * w), s);
                Store8(dst, s);
                j = 8;
            }
            for (; j < n; ++j)
            {
                float s = 0.0f;
                for (int32_t k = 0; k < n; ++k)
                    s = FmaScalar(row[k], b[k * w + j], s);
                dst[j] = s;
            }
        }
        return;
    }
    // Sixteen, then eight columns side by side, then single columns; each lane sums exactly as its column alone.
    for (int32_t i = 0; i < n; ++i)
        Widths<16>(n, [&](int32_t j, auto t) { DotColumns(out + ptrdiff_t(i) * n, a + ptrdiff_t(i) * n, b, n, j, t); });
}

void RunningSum(float* dst, const float* src, int32_t n, int32_t length, bool clampNegative)
{
    if (n <= 0)
        return;
    const int32_t L = length < 1 ? 1 : length;
    const int32_t half = L / 2, ahead = L - half;
    // The window ahead of the first sample, summed in double and rounded to float.
    double first = 0.0;
    for (int32_t i = 0; i < ahead && i < n; ++i)
        first += src[i];
    double A = static_cast<float>(first), B = 0.0;
    if (L <= n)
    {
        int32_t i = 0;
        for (; i < half; ++i)
        {
            dst[i] = static_cast<float>(B + A);
            B = B + src[i];
            A = A + static_cast<double>(src[i + ahead] - src[i]);
        }
        for (; i < n - ahead; ++i)
        {
            dst[i] = static_cast<float>(B + A);
            B = B + static_cast<double>(src[i] - src[i - half]);
            A = A + static_cast<double>(src[i + ahead] - src[i]);
        }
        for (; i < n; ++i)
        {
            dst[i] = static_cast<float>(B + A);
            B = B + static_cast<double>(src[i] - src[i - half]);
            A = A - src[i];
        }
    }
    else
        for (int32_t i = 0; i < n; ++i)
        {
            dst[i] = static_cast<float>(B + A);
            B = B + src[i];
            if (i - half >= 0)
                B = B - src[i - half];
            A = A - src[i];
            if (i + ahead < n)
                A = A + src[i + ahead];
        }
    const float scale = static_cast<float>(1.0 / L);
    Widths<64>(n,
               [&](int32_t i, auto t)
               {
                   auto v = Mul(Get(t, dst + i), Splat(t, scale));
                   // Raised to zero below zero; NaN stays.
                   if (clampNegative)
                       v = Max(Splat(t, 0.0f), v);
                   Put(dst + i, v);
               });
}

void MulGeometric(float* dst, const float* src, int32_t n, double ratio)
{
    // Each gain depends on the previous one: element by element.
    double g = 1.0;
    for (int32_t i = 0; i < n; ++i)
    {
        dst[i] = static_cast<float>(static_cast<double>(src[i]) * g);
        g *= ratio;
    }
}

void AddConstDepth(float* x, int32_t n, float a, float depth)
{
    const float c = depth * a;
    InPlace(n, [&](int32_t i, auto t) { Put(x + i, Plus(Get(t, x + i), Splat(t, c))); });
}

void SubConstDepth(float* x, int32_t n, float a, float depth)
{
    const float c = depth * a;
    InPlace(n, [&](int32_t i, auto t) { Put(x + i, Minus(Get(t, x + i), Splat(t, c))); });
}

// max(a, x) and min(a, x) answer x when either is NaN: a NaN constant leaves x unchanged.
void MaxConstDepth(float* x, int32_t n, float a, float depth)
{
    Widths<64>(n,
               [&](int32_t i, auto t)
               {
                   const auto v = Held(Get(t, x + i));
                   Put(x + i, Toward(Max(Splat(t, a), v), v, depth));
               });
}

void MinConstDepth(float* x, int32_t n, float a, float depth)
{
    Widths<64>(n,
               [&](int32_t i, auto t)
               {
                   const auto v = Held(Get(t, x + i));
                   Put(x + i, Toward(Min(Splat(t, a), v), v, depth));
               });
}

void MulDepth(float* x, const float* m, int32_t n, float depth)
{
    InPlace(n,
            [&](int32_t i, auto t)
            {
                const auto v = Held(Get(t, x + i));
                const auto u = FusedNeg(Get(t, m + i), v, v);
                Put(x + i, FusedNeg(Splat(t, depth), u, v));
            });
}

void SubDepth(float* x, const float* m, int32_t n, float depth)
{
    Widths<64>(n, [&](int32_t i, auto t) { Put(x + i, FusedNeg(Get(t, m + i), Splat(t, depth), Get(t, x + i))); });
}

// max(x, m) and min(x, m) answer m when either is NaN: a NaN modulation value gives NaN.
void MaxDepth(float* x, const float* m, int32_t n, float depth)
{
    Widths<64>(n,
               [&](int32_t i, auto t)
               {
                   const auto v = Held(Get(t, x + i));
                   Put(x + i, Toward(Max(v, Get(t, m + i)), v, depth));
               });
}

void MinDepth(float* x, const float* m, int32_t n, float depth)
{
    Widths<64>(n,
               [&](int32_t i, auto t)
               {
                   const auto v = Held(Get(t, x + i));
                   Put(x + i, Toward(Min(v, Get(t, m + i)), v, depth));
               });
}
}
