// The 256-bit build of the channel power, matrix product and running-window kernels. Compiled for AVX2 and FMA
// (library/CMakeLists.txt).

#include "library/kernels/avx2/ZAvx2Support.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace ZKernelsAVX2
{
using namespace support;

namespace
{
// dst starts inside the first 32 floats after ch (a partial overlap the vector loop must not see).
inline bool StartsJustAfter(const float* dst, const float* ch)
{
    // The distance in bytes decides: 128 bytes is one block of 32 floats. With dst = ch + 1 the
    // element loop reads back each value it has just written, while a vector load would still hold
    // the old ones. Equal pointers give 0 and pass as no overlap.
    const ptrdiff_t bytes = reinterpret_cast<const char*>(dst) - reinterpret_cast<const char*>(ch);
    return bytes > 0 && bytes < 128;
}

// The sum of squares of one or two channels, times scale when Scaled.
template <int32_t C, bool Scaled>
void PowerOfFew(float* dst, const float* const* channels, int32_t n, float scale)
{
    const float* a = channels[0];
    // With one channel b merely repeats a, so channels[1] is never read and need not exist.
    const float* b = C == 2 ? channels[1] : channels[0];
    const auto one = [&](int32_t i)
    {
        float s = a[i] * a[i];
        if constexpr (C == 2)
            s = FmaScalar(b[i], b[i], s);
        if constexpr (Scaled)
            s = s * scale;
        dst[i] = s;
    };
    const bool overlap = StartsJustAfter(dst, a) || (C == 2 && StartsJustAfter(dst, b));
    // The element loop defines the result for a partial overlap; short inputs take it too, as they
    // hold no whole block.
    if (n < 32 || overlap)
    {
        for (int32_t i = 0; i < n; ++i)
            one(i);
        return;
    }
    const __m256 k = _mm256_set1_ps(scale);
    Blocks<32>(
        n,
        [&](int32_t i)
        {
            const __m256 x = Load(a + i);
            __m256 s = _mm256_mul_ps(x, x);
            if constexpr (C == 2)
            {
                const __m256 y = Load(b + i);
                s = _mm256_fmadd_ps(y, y, s);
            }
            if constexpr (Scaled)
                s = _mm256_mul_ps(s, k);
            Store(dst + i, s);
        },
        one);
}

// Three channels or more: the squares of the first, then each further channel's squares added in channel order
// with one rounding each. Up to four channels go in one pass (the same operations in the same order per element).
template <int32_t C, bool First>
void PowerPass(float* dst, const float* const* ch, int32_t n)
{
    Blocks<32>(
        n,
        [&](int32_t i)
        {
            __m256 s;
            // The first pass starts from plain squares and ignores what dst held; later passes
            // take dst as the sum so far, so the passes must run in order over the same n.
            if constexpr (First)
            {
                const __m256 x = Load(ch[0] + i);
                s = _mm256_mul_ps(x, x);
            }
            else
            {
                const __m256 x = Load(ch[0] + i);
                s = _mm256_fmadd_ps(x, x, Load(dst + i));
            }
            for (int32_t c = 1; c < C; ++c)
            {
                const __m256 x = Load(ch[c] + i);
                s = _mm256_fmadd_ps(x, x, s);
            }
            Store(dst + i, s);
        },
        [&](int32_t i)
        {
            float s = First ? ch[0][i] * ch[0][i] : FmaScalar(ch[0][i], ch[0][i], dst[i]);
            for (int32_t c = 1; c < C; ++c)
                s = FmaScalar(ch[c][i], ch[c][i], s);
            dst[i] = s;
        });
}

// Six channels take PowerPass<4, true> and then PowerPass<2, false>. dst may be the buffer of one
// of the first four channels, but a later channel would be overwritten by the first pass before it
// is read.
void PowerOfMany(float* dst, const float* const* channels, int32_t count, int32_t n)
{
    // In place on the first channel stays exact: each element reads its channels before it is written.
    for (int32_t c = 0; c < count; c += 4)
    {
        const int32_t m = count - c < 4 ? count - c : 4;
        const bool first = c == 0;
        if (m == 4)
            first ? PowerPass<4, true>(dst, channels + c, n) : PowerPass<4, false>(dst, channels + c, n);
        else if (m == 3)
            first ? PowerPass<3, true>(dst, channels + c, n) : PowerPass<3, false>(dst, channels + c, n);
        else if (m == 2)
            PowerPass<2, false>(dst, channels + c, n);
        else
            PowerPass<1, false>(dst, channels + c, n);
    }
}
}

// A count of zero or less is handled as one channel, so channels[0] must be valid whenever n is
// positive.
void ChannelPowerSum(float* dst, const float* const* channels, int32_t channelCount, int32_t n)
{
    if (n <= 0)
        return;
    if (channelCount <= 1)
        return PowerOfFew<1, false>(dst, channels, n, 1.0f);
    if (channelCount == 2)
        return PowerOfFew<2, false>(dst, channels, n, 1.0f);
    PowerOfMany(dst, channels, channelCount, n);
}

// One and two channels are scaled within the summing loop; three or more are summed into dst first
// and scaled in a second pass.
void ChannelReduce(float* dst, const float* const* channels, int32_t channelCount, int32_t n, float scale)
{
    if (n <= 0)
        return;
    if (channelCount <= 1)
        return PowerOfFew<1, true>(dst, channels, n, scale);
    if (channelCount == 2)
        return PowerOfFew<2, true>(dst, channels, n, scale);
    PowerOfMany(dst, channels, channelCount, n);
    // The scaling leaves a unit scale alone and fills with zero for a zero scale.
    if (scale == 1.0f)
        return;
    const __m256 k = _mm256_set1_ps(scale);
    // Filling instead of multiplying gives zero even where the sum is infinite or NaN. The one and
    // two channel path does multiply, so there such a sum times zero gives NaN.
    if (scale == 0.0f)
        Blocks<32>(
            n, [&](int32_t i) { Store(dst + i, _mm256_setzero_ps()); }, [&](int32_t i) { dst[i] = 0.0f; });
    else
        Blocks<32>(
            n, [&](int32_t i) { Store(dst + i, _mm256_mul_ps(Load(dst + i), k)); },
            [&](int32_t i) { dst[i] = dst[i] * scale; });
}

// Writes the product of two n by n row-major matrices: out[i * n + j] is the sum over k of a[i * n
// + k] * b[k * n + j]. out must not overlap a or b, since both are read again after the first
// results are stored.
void StridedDotRows(float* out, const float* a, const float* b, int32_t n)
{
    if (n <= 0)
        return;
    // The pointer-sized width keeps products such as i * w from overflowing 32 bits.
    const ptrdiff_t w = n;
    const int32_t blocks = n >= 32 ? n / 32 : 0;
    // The number of terms that go through the 32 accumulators. For n = 70 this is 64, and the last
    // 6 terms are added one by one; below 32 there are no accumulators at all.
    const int32_t rest = 32 * blocks;
    for (int32_t i = 0; i < n; ++i)
    {
        const float* row = a + i * w;
        float* dst = out + i * w;
        // Eight columns at a time, one lane per column; each lane follows the per-column summation order.
        int32_t j = 0;
        for (; j + 8 <= n; j += 8)
        {
            __m256 s;
            if (blocks == 0)
            {
                s = _mm256_setzero_ps();
                for (int32_t k = 0; k < n; ++k)
                    s = _mm256_fmadd_ps(Load(b + k * w + j), _mm256_set1_ps(row[k]), s);
            }
            else
            {
                // acc[c] holds, for each of the eight columns, lane c of the four eight-lane accumulators.
                __m256 acc[32];
                for (__m256& v : acc)
                    v = _mm256_setzero_ps();
                // Term k goes to accumulator k % 32, so term 37 joins term 5 and later reaches
                // t[1] through sum[5].
                for (int32_t k = 0; k < rest; ++k)
                    acc[k % 32] = _mm256_fmadd_ps(_mm256_set1_ps(row[k]), Load(b + k * w + j), acc[k % 32]);
                __m256 sum[8];
                for (int32_t l = 0; l < 8; ++l)
                    sum[l] = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(acc[l], acc[8 + l]), acc[16 + l]), acc[24 + l]);
                __m256 t[4];
                for (int32_t l = 0; l < 4; ++l)
                    t[l] = _mm256_add_ps(sum[l], sum[l + 4]);
                // Float addition is not associative, so this folding order must stay the same as
                // in the scalar columns below; otherwise a column's result would depend on whether
                // it fell into a group of eight.
                s = _mm256_add_ps(_mm256_add_ps(t[0], t[2]), _mm256_add_ps(t[1], t[3]));
                for (int32_t k = rest; k < n; ++k)
                    s = _mm256_fmadd_ps(Load(b + k * w + j), _mm256_set1_ps(row[k]), s);
            }
            Store(dst + j, s);
        }
        // The last n % 8 columns, with the accumulators as plain floats and the same steps.
        for (; j < n; ++j)
        {
            float s;
            if (blocks == 0)
            {
                s = 0.0f;
                for (int32_t k = 0; k < n; ++k)
                    s = FmaScalar(b[k * w + j], row[k], s);
            }
            else
            {
                float acc[32] = {};
                for (int32_t k = 0; k < rest; ++k)
                    acc[k % 32] = FmaScalar(row[k], b[k * w + j], acc[k % 32]);
                float sum[8];
                for (int32_t l = 0; l < 8; ++l)
                    sum[l] = ((acc[l] + acc[8 + l]) + acc[16 + l]) + acc[24 + l];
                float t[4];
                for (int32_t l = 0; l < 4; ++l)
                    t[l] = sum[l] + sum[l + 4];
                s = (t[0] + t[2]) + (t[1] + t[3]);
                for (int32_t k = rest; k < n; ++k)
                    s = FmaScalar(b[k * w + j], row[k], s);
            }
            dst[j] = s;
        }
    }
}

// Averages src[i - g] to src[i + h - 1], with samples outside the array counted as zero and the
// divisor fixed at L. For ones and a length of 5, the first outputs are 0.6, 0.8 and 1. dst must
// not overlap src, because input is read after output at the same or a later index has been
// written.
void RunningSum(float* dst, const float* src, int32_t n, int32_t length, bool clampNegative)
{
    if (n <= 0)
        return;
    const int32_t L = length < 1 ? 1 : length;
    // The current sample belongs to the part ahead, which gets the extra one for odd lengths: 5
    // splits into 2 and 3, 4 into 2 and 2.
    const int32_t g = L / 2, h = L - g;
    // The first window ahead: summed in double, rounded to float.
    double first = 0.0;
    for (int32_t i = 0; i < h && i < n; ++i)
        first += src[i];
    // From here on, behind holds the g samples before i and ahead the h samples from i on; each
    // loop stores their sum before moving both to i + 1.
    double ahead = static_cast<float>(first), behind = 0.0;
    // L <= n means g <= n - h, so the three loops meet without overlap: nothing to drop behind
    // yet, the full window, then nothing left to take in ahead.
    if (L <= n)
    {
        int32_t i = 0;
        for (; i < g; ++i)
        {
            dst[i] = static_cast<float>(behind + ahead);
            behind = behind + src[i];
            ahead = ahead + static_cast<double>(src[i + h] - src[i]);
        }
        for (; i < n - h; ++i)
        {
            dst[i] = static_cast<float>(behind + ahead);
            // The difference is formed and rounded in float before it enters the double sum, so
            // splitting it into two double steps would change the results.
            behind = behind + static_cast<double>(src[i] - src[i - g]);
            ahead = ahead + static_cast<double>(src[i + h] - src[i]);
        }
        for (; i < n; ++i)
        {
            dst[i] = static_cast<float>(behind + ahead);
            behind = behind + static_cast<double>(src[i] - src[i - g]);
            ahead = ahead - src[i];
        }
    }
    else
        for (int32_t i = 0; i < n; ++i)
        {
            dst[i] = static_cast<float>(behind + ahead);
            behind = behind + src[i];
            if (i >= g)
                behind = behind - src[i - g];
            ahead = ahead - src[i];
            if (i + h < n)
                ahead = ahead + src[i + h];
        }
    const float scale = static_cast<float>(1.0 / L);
    const __m256 k = _mm256_set1_ps(scale), zero = _mm256_setzero_ps();
    Blocks<32>(
        n,
        [&](int32_t i)
        {
            __m256 v = _mm256_mul_ps(Load(dst + i), k);
            // Adding and subtracting leaves rounding residue, so even non-negative input can end
            // slightly below zero. The ordered comparison is false for a NaN, which therefore
            // stays, as in the scalar branch.
            if (clampNegative)
                v = _mm256_blendv_ps(v, zero, _mm256_cmp_ps(v, zero, _CMP_LT_OQ));
            Store(dst + i, v);
        },
        [&](int32_t i)
        {
            float v = dst[i] * scale;
            if (clampNegative && v < 0.0f)
                v = 0.0f;
            dst[i] = v;
        });
}
}
