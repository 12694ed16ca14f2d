// The 256-bit build of the elementary array, gain, mix and modulation-depth kernels. Compiled for AVX2 and FMA
// (library/CMakeLists.txt); reached only through the table on processors that have both.

#include "library/kernels/avx2/ZAvx2Math.h"
#include "library/kernels/avx2/ZAvx2Support.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"

#include <immintrin.h>
#include <math.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ZKernelsAVX2
{
using namespace support;

// Covers whole groups of eight only: with n = 20 it writes elements 0 to 15 and leaves dst[16] to
// dst[19] as they were. The same holds for the sine, cosine, logarithm, exponential and power
// loops that follow, so n below 8 writes nothing.
void VectorQuotient(float* dst, const float* a, const float* b, int32_t n)
{
    for (int32_t i = 0; i + 8 <= n; i += 8)
        Store(dst + i, math::Quotient(Load(a + i), Load(b + i)));
}

void VectorSin(float* dst, const float* x, int32_t n)
{
    for (int32_t i = 0; i + 8 <= n; i += 8)
        Store(dst + i, math::Sin(Load(x + i)));
}

void VectorCos(float* dst, const float* x, int32_t n)
{
    for (int32_t i = 0; i + 8 <= n; i += 8)
        Store(dst + i, math::Cos(Load(x + i)));
}

void VectorLog(float* dst, const float* x, int32_t n)
{
    for (int32_t i = 0; i + 8 <= n; i += 8)
        Store(dst + i, math::Log(Load(x + i)));
}

void VectorExp(float* dst, const float* x, int32_t n)
{
    for (int32_t i = 0; i + 8 <= n; i += 8)
        Store(dst + i, math::Exp(Load(x + i)));
}

// Raises base[i] to the exponent e[i], lane by lane. Both inputs are loaded before the store, so
// dst may be the same array as either one.
void VectorPow(float* dst, const float* base, const float* e, int32_t n)
{
    for (int32_t i = 0; i + 8 <= n; i += 8)
        Store(dst + i, math::Pow(Load(base + i), Load(e + i)));
}

namespace
{
// Exact single-precision remainders of eight lanes through doubles, valid while every truncated quotient is
// below 2^24 in magnitude (then x - q*c needs no rounding). False leaves the group to fmodf.
inline bool RemainderGroup(__m256 x, __m256 c, float* dst)
{
    // Widens each half of eight floats to four doubles. A float has 24 significant bits and the
    // truncated quotient at most 24, so their product fits in the 53 bits of a double.
    const __m256d xl = _mm256_cvtps_pd(_mm256_castps256_ps128(x)), xh = _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1));
    const __m256d cl = _mm256_cvtps_pd(_mm256_castps256_ps128(c)), ch = _mm256_cvtps_pd(_mm256_extractf128_ps(c, 1));
    // The double quotient cannot round up to the next integer. Below 2^24 it lies at least about
    // 2^-25 from an integer it does not equal, while doubles there are spaced 2^-29 apart or
    // closer.
    __m256d ql = _mm256_div_pd(xl, cl), qh = _mm256_div_pd(xh, ch);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    const __m256d limit = _mm256_set1_pd(16777216.0);
    // Each mask has four bits, one per lane, and the AND is 15 only when all eight quotients pass.
    // The ordered comparison is false for a NaN, so a NaN quotient fails here too.
    const int ok = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_and_pd(ql, magnitude), limit, _CMP_LT_OQ)) &
                   _mm256_movemask_pd(_mm256_cmp_pd(_mm256_and_pd(qh, magnitude), limit, _CMP_LT_OQ));
    // Leaving before the store matters when dst is also the dividend or the divisor array: the
    // caller's fmodf loop must still find the original values there.
    if (ok != 15)
        return false;  // NaN, infinity, zero divisor or a huge quotient
    // Truncation toward zero, not floor, is what fmodf uses. For -7 and 3 the quotient -2.33
    // becomes -2 and the remainder is -7 + 6 = -1; floor would give -3 and a remainder of 2.
    ql = _mm256_round_pd(ql, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    qh = _mm256_round_pd(qh, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d rl = _mm256_fnmadd_pd(ql, cl, xl), rh = _mm256_fnmadd_pd(qh, ch, xh);
    __m256 r = _mm256_set_m128(_mm256_cvtpd_ps(rh), _mm256_cvtpd_ps(rl));
    // The remainder carries the dividend's sign, also when it is zero.
    const __m256 sign = _mm256_set1_ps(-0.0f);
    // For -6 and 3 the subtraction gives +0, while fmodf answers -0. Clearing the sign of r and
    // taking that of x makes the two agree.
    r = _mm256_or_ps(_mm256_andnot_ps(sign, r), _mm256_and_ps(sign, x));
    Store(dst, r);
    return true;
}

// Elements i to n - 1 of a strided read, one at a time.
template <bool Accumulate>
inline void StridedSingles(float* dst, const float* src, int32_t i, int32_t n, int32_t stride)
{
    for (; i < n; ++i)
    {
        // The index is widened before the multiplication, since i * stride can exceed 32 bits:
        // 70000 * 40000 is 2.8 billion.
        const float v = src[static_cast<ptrdiff_t>(i) * stride];
        dst[i] = Accumulate ? dst[i] + v : v;
    }
}

// Passes of PerPass elements, each vector built from eight strided loads, then single elements.
template <int32_t PerPass, bool Accumulate>
inline void StridedPasses(float* dst, const float* src, int32_t n, int32_t stride)
{
    // PerPass changes only how the work is grouped, not the result. With PerPass 32 and n = 40,
    // one pass covers elements 0 to 31 and the single-element loop the last eight.
    int32_t i = 0;
    for (; i + PerPass <= n; i += PerPass)
        for (int32_t k = i; k < i + PerPass; k += 8)
        {
            const float* s = src + static_cast<ptrdiff_t>(k) * stride;
            const ptrdiff_t t = stride;
            // Reads exactly the eight source elements needed and nothing between them, so no
            // margin past the last one is required. Any stride works here, zero and negative ones
            // included.
            __m256 v = _mm256_setr_ps(s[0], s[t], s[2 * t], s[3 * t], s[4 * t], s[5 * t], s[6 * t], s[7 * t]);
            if constexpr (Accumulate)
                v = _mm256_add_ps(Load(dst + k), v);
            Store(dst + k, v);
        }
    StridedSingles<Accumulate>(dst, src, i, n, stride);
}

// Strides 2 and 4 read whole vectors and pick lanes. A group of eight reads up to Stride - 1 floats past its last
// source element, so groups run only while a later element exists; the rest goes one at a time, and nothing past
// src[(n - 1) * Stride] is read.
template <int32_t Stride, bool Accumulate>
inline void StridedLanes(float* dst, const float* src, int32_t n)
{
    const auto group = [](const float* s)
    {
        // Keeps the even positions of 16 floats. Shuffles work inside 128-bit halves, so the
        // result is s[0], s[2], s[8], s[10] and then s[4], s[6], s[12], s[14].
        const __m256 even = _mm256_shuffle_ps(Load(s), Load(s + 8), _MM_SHUFFLE(2, 0, 2, 0));
        // For stride 2 the lanes are already the right ones and only the two middle 64-bit pairs
        // need to change places.
        if constexpr (Stride == 2)
            return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(even), _MM_SHUFFLE(3, 1, 2, 0)));
        const __m256 next = _mm256_shuffle_ps(Load(s + 16), Load(s + 24), _MM_SHUFFLE(2, 0, 2, 0));
        // Taking the even positions once more leaves every fourth float, in the order s[0], s[8],
        // s[16], s[24], then s[4], s[12], s[20], s[28]. The permute below interleaves the halves
        // into ascending order.
        const __m256 picked = _mm256_shuffle_ps(even, next, _MM_SHUFFLE(2, 0, 2, 0));
        return _mm256_permutevar8x32_ps(picked, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    };
    int32_t i = 0;
    const auto put = [&](int32_t at)
    {
        __m256 v = group(src + static_cast<ptrdiff_t>(at) * Stride);
        if constexpr (Accumulate)
            v = _mm256_add_ps(Load(dst + at), v);
        Store(dst + at, v);
    };
    // The comparison is < and not <=: a group starting at i reads up to src[(i + 8) * Stride - 1],
    // which is inside the source only if element i + 8 exists. With n = 32 this loop is skipped,
    // three groups of eight follow and the last eight elements go singly.
    for (; i + 32 < n; i += 32)
        for (int32_t k = i; k < i + 32; k += 8)
            put(k);
    for (; i + 8 < n; i += 8)
        put(i);
    StridedSingles<Accumulate>(dst, src, i, n, Stride);
}

// Chooses the cheapest way to read a stride. Strides 1, 2 and 4 load whole vectors, stride 8
// builds vectors from single floats in passes of 32, and other strides do so in passes of 8. The
// result for an element does not depend on the path.
template <bool Accumulate>
void Strided(float* dst, const float* src, int32_t n, int32_t stride)
{
    if (n <= 0)
        return;
    if (stride == 1)
    {
        // Blocks takes two steps: one for eight elements starting at i and one for a single
        // element. The two must compute the same formula, or an element's value would depend on
        // where it falls in the array. The functions below use the same pairing.
        Blocks<32>(
            n,
            [&](int32_t i)
            {
                __m256 v = Load(src + i);
                if constexpr (Accumulate)
                    v = _mm256_add_ps(Load(dst + i), v);
                Store(dst + i, v);
            },
            [&](int32_t i) { dst[i] = Accumulate ? dst[i] + src[i] : src[i]; });
        return;
    }
    if (stride == 2)
        return StridedLanes<2, Accumulate>(dst, src, n);
    if (stride == 4)
        return StridedLanes<4, Accumulate>(dst, src, n);
    if (stride == 8)
        return StridedPasses<32, Accumulate>(dst, src, n, stride);
    StridedPasses<8, Accumulate>(dst, src, n, stride);
}
}

// Adds the convolution of x with the m taps of h to y: y[j] += h[0] * x[j] + h[1] * x[j - 1] and
// so on. The caller must provide m - 1 readable samples before x[0], as y[0] reaches back to x[-(m
// - 1)]. y must not overlap the part of x that is read, because x is read again for later taps
// after y has been written.
void DirectConvolve(const float* x, float* y, int32_t n, const float* h, int32_t m)
{
    if (n <= 0 || m <= 0)
        return;
    int32_t j0 = 0;
    // Eight outputs at a time, taps in groups of eight (two accumulators).
    if (n >= 8 && m >= 8)
    {
        // Outputs 0 to e - 1 are completed for all taps here. With n = 14 and m = 10, e is 8: taps
        // 0 to 7 run as one group, then taps 8 and 9 singly, and outputs 8 to 13 are left to the
        // code below.
        const int32_t e = n - n % 8;
        int32_t c = 0;
        for (; c + 8 <= m; c += 8)
        {
            __m256 hv[8];
            // The eight taps are broadcast once per group and reused for all outputs. The tap loop
            // is therefore the outer one, and y carries the partial sums between groups.
            for (int32_t k = 0; k < 8; ++k)
                hv[k] = _mm256_set1_ps(h[c + k]);
            for (int32_t j = 0; j < e; j += 8)
            {
                // xb points at the sample that meets tap c for output j; tap c + k meets the
                // sample k places earlier, hence the negative offsets below.
                const float* xb = x + j - c;
                // The odd taps collect in p, which starts from the old y, and the even taps in q.
                // Two independent chains let the processor overlap the multiply-adds instead of
                // waiting for each result.
                __m256 p = _mm256_fmadd_ps(Load(xb - 1), hv[1], Load(y + j));
                __m256 q = _mm256_mul_ps(hv[0], Load(xb));
                q = _mm256_fmadd_ps(Load(xb - 2), hv[2], q);
                p = _mm256_fmadd_ps(Load(xb - 3), hv[3], p);
                q = _mm256_fmadd_ps(Load(xb - 4), hv[4], q);
                p = _mm256_fmadd_ps(Load(xb - 5), hv[5], p);
                q = _mm256_fmadd_ps(Load(xb - 6), hv[6], q);
                p = _mm256_fmadd_ps(Load(xb - 7), hv[7], p);
                Store(y + j, _mm256_add_ps(p, q));
            }
        }
        // Taps past the last whole group of eight still count, one at a time.
        for (; c < m; ++c)
        {
            const __m256 hc = _mm256_set1_ps(h[c]);
            for (int32_t j = 0; j < e; j += 8)
                Store(y + j, _mm256_fmadd_ps(hc, Load(x + j - c), Load(y + j)));
        }
        j0 = e;
    }
    // Four outputs with four-float vectors, taps in groups of four.
    if (n - j0 >= 4 && m >= 4)
    {
        // The four outputs stay in a register across all taps and are written back once, after the
        // last tap.
        __m128 acc = _mm_loadu_ps(y + j0);
        int32_t c = 0;
        for (; c + 4 <= m; c += 4)
        {
            const float* xb = x + j0 - c;
            __m128 p = _mm_fmadd_ps(_mm_loadu_ps(xb - 1), _mm_set1_ps(h[c + 1]), acc);
            __m128 q = _mm_mul_ps(_mm_set1_ps(h[c]), _mm_loadu_ps(xb));
            q = _mm_fmadd_ps(_mm_loadu_ps(xb - 2), _mm_set1_ps(h[c + 2]), q);
            p = _mm_fmadd_ps(_mm_loadu_ps(xb - 3), _mm_set1_ps(h[c + 3]), p);
            acc = _mm_add_ps(p, q);
        }
        for (; c < m; ++c)
            acc = _mm_fmadd_ps(_mm_set1_ps(h[c]), _mm_loadu_ps(x + j0 - c), acc);
        _mm_storeu_ps(y + j0, acc);
        j0 += 4;
    }
    // The last outputs tap by tap.
    for (int32_t c = 0; c < m; ++c)
        for (int32_t j = j0; j < n; ++j)
            y[j] = FmaScalar(h[c], x[j - c], y[j]);
}

// Tells whether some magnitude reaches the threshold; a value equal to it counts, as the
// comparison is >=. An empty array answers false.
bool AnyAboveThreshold(const float* x, int32_t n, float threshold)
{
    // The answer is the same whatever the grouping: the first qualifying element ends the scan. NaN never counts.
    int32_t i = 0;
    const __m256 t = _mm256_set1_ps(threshold);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const auto above = [&](int32_t at) { return _mm256_cmp_ps(_mm256_and_ps(Load(x + at), magnitude), t, _CMP_GE_OQ); };
    // A cheap way out when the first element already qualifies. It saves time but cannot change
    // the answer, because element 0 is scanned below as well.
    if (n > 0 && __builtin_fabsf(x[0]) >= threshold)
        return true;
    for (; i + 32 <= n; i += 32)
    {
        // Merges four comparisons so that 32 elements need one branch. Which lane qualified does
        // not matter, only that one did.
        const __m256 any =
            _mm256_or_ps(_mm256_or_ps(above(i), above(i + 8)), _mm256_or_ps(above(i + 16), above(i + 24)));
        if (_mm256_movemask_ps(any) != 0)
            return true;
    }
    for (; i < n; ++i)
        if (__builtin_fabsf(x[i]) >= threshold)
            return true;
    return false;
}

void Negate(float* x, int32_t n)
{
    // Flipping the sign bit turns +0 into -0, which subtracting from zero would not do. It needs
    // no arithmetic, so a NaN keeps its payload.
    const __m256 sign = _mm256_set1_ps(-0.0f);
    Blocks<32>(
        n, [&](int32_t i) { Store(x + i, _mm256_xor_ps(Load(x + i), sign)); },
        [&](int32_t i)
        {
            // The single-element step works on the bits as well, to match the vector step for
            // zeros and NaNs.
            uint32_t bits;
            std::memcpy(&bits, x + i, 4);
            bits ^= 0x80000000u;
            std::memcpy(x + i, &bits, 4);
        });
}

// Writes start, start + step, start + 2 * step and so on. The ramp is handed over in doubles and
// reaches the two store steps as floats; the double that RampBlocks returns is passed on to the
// caller.
double Ramp(float* dst, int32_t n, double start, double step)
{
    return RampBlocks<32>(
        n, start, step, [&](int32_t i, __m256 g) { Store(dst + i, g); }, [&](int32_t i, float g) { dst[i] = g; });
}

void ModConst(float* dst, const float* src, int32_t n, float c)
{
    const __m256 cv = _mm256_set1_ps(c);
    Blocks<8>(
        n,
        [&](int32_t i)
        {
            // One lane that fails the test sends all eight through fmodf. A huge quotient in lane
            // 3, for instance, costs time for its neighbours but does not alter their results.
            if (!RemainderGroup(Load(src + i), cv, dst + i))
                for (int32_t k = i; k < i + 8; ++k)
                    dst[k] = fmodf(src[k], c);
        },
        [&](int32_t i) { dst[i] = fmodf(src[i], c); });
}

void Mod(float* dst, const float* a, const float* b, int32_t n)
{
    Blocks<8>(
        n,
        [&](int32_t i)
        {
            // Here the divisor differs per lane, so a single zero in b is enough to take the fmodf
            // path for its group.
            if (!RemainderGroup(Load(a + i), Load(b + i), dst + i))
                for (int32_t k = i; k < i + 8; ++k)
                    dst[k] = fmodf(a[k], b[k]);
        },
        [&](int32_t i) { dst[i] = fmodf(a[i], b[i]); });
}

// Subtracts the floor, so negative input wraps upward: -1.25 gives -1.25 + 2 = 0.75. A tiny
// negative value such as -1e-9 rounds to exactly 1, so the result is not strictly below 1.
// Infinite input gives NaN.
void Frac(float* dst, const float* src, int32_t n)
{
    Blocks<32>(
        n,
        [&](int32_t i)
        {
            const __m256 x = Load(src + i);
            Store(dst + i, _mm256_sub_ps(x, _mm256_floor_ps(x)));
        },
        [&](int32_t i) { dst[i] = src[i] - floorf(src[i]); });
}

void SubFromConst(float* dst, const float* src, int32_t n, float c)
{
    const __m256 cv = _mm256_set1_ps(c);
    Blocks<32>(
        n, [&](int32_t i) { Store(dst + i, _mm256_sub_ps(cv, Load(src + i))); },
        [&](int32_t i) { dst[i] = c - src[i]; });
}

void Clamp(float* dst, const float* src, int32_t n, float lo, float hi)
{
    // A NaN counts as 0: this is the last safety net before the host, as in every build.
    const __m256 l = _mm256_set1_ps(lo), h = _mm256_set1_ps(hi);
    Blocks<32>(
        n,
        [&](int32_t i)
        {
            const __m256 x = Load(src + i);
            // The mask is all zeros for a NaN lane, which turns it into 0; infinities pass and are
            // cut by the limits. The limits still apply to the replaced value, so with lo = 0.5 a
            // NaN ends up as 0.5.
            const __m256 finite = _mm256_and_ps(x, _mm256_cmp_ps(x, x, _CMP_ORD_Q));
            // The minimum comes first and the maximum last, so lo wins if lo is greater than hi.
            Store(dst + i, _mm256_max_ps(_mm256_min_ps(finite, h), l));
        },
        [&](int32_t i)
        {
            const float x = src[i] != src[i] ? 0.0f : src[i];
            dst[i] = MaxScalar(MinScalar(x, hi), lo);
        });
}

// Clamp's steps on each channel: blocks of 32, then eights, then the last few under a lane mask (an element's
// result is the one Clamp gives it). A block's outputs are a few short channels: what this call saves is the
// set-up of each.
void ClampChannels(float* const* channels, int32_t count, int32_t n, float lo, float hi)
{
    const __m256 l = _mm256_set1_ps(lo), h = _mm256_set1_ps(hi);
    const auto clamp = [&](__m256 x)
    { return _mm256_max_ps(_mm256_min_ps(_mm256_and_ps(x, _mm256_cmp_ps(x, x, _CMP_ORD_Q)), h), l); };
    // A stereo pair of whole blocks (most blocks' outputs): both channels in one loop.
    if (count == 2 && (n & 31) == 0 && channels[0] != nullptr && channels[1] != nullptr)
    {
        float* const a = channels[0];
        float* const b = channels[1];
        for (int32_t i = 0; i < n; i += 32)
            for (int32_t k = 0; k < 32; k += 8)
            {
                Store(a + i + k, clamp(Load(a + i + k)));
                Store(b + i + k, clamp(Load(b + i + k)));
            }
        return;
    }
    // Rounds n down to a multiple of 32. With n = 45, whole is 32: elements 32 to 39 go as one
    // eight and the last five under the mask.
    const int32_t whole = n & ~31;
    for (int32_t c = 0; c < count; ++c)
    {
        float* const y = channels[c];
        if (y == nullptr)
            continue;
        int32_t i = 0;
        for (; i < whole; i += 32)
            for (int32_t k = 0; k < 32; k += 8)
                Store(y + i + k, clamp(Load(y + i + k)));
        if (i < n)
        {
            for (; i + 8 <= n; i += 8)
                Store(y + i, clamp(Load(y + i)));
            if (i < n)
            {
                // Lane k is on when n - i is greater than k, so three remaining elements switch on
                // lanes 0, 1 and 2.
                const __m256i lanes =
                    _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
                // Lanes that are off are neither read from memory nor written back, so the floats
                // after the channel's end stay untouched.
                _mm256_maskstore_ps(y + i, lanes, clamp(_mm256_maskload_ps(y + i, lanes)));
            }
        }
    }
}

// Writes src[i] - src[i - 1], with previous standing in for the sample before the first. It
// returns the last source sample, to be passed as previous for the next block; with n = 0 that is
// previous itself. For previous = 1 and input 3, 6, 10 it writes 2, 3, 4 and returns 10.
float Difference(float* dst, const float* src, int32_t n, float previous)
{
    float prev = previous;
    int32_t i = 0;
    if (n >= 32)
    {
        __m256 p = _mm256_set1_ps(previous);
        for (; i + 32 <= n; i += 32)
        {
            // The neighbour of each vector's first lane comes from the vector held in a register,
            // not from a load at src + i - 1. When dst is src, that position already holds a
            // difference.
            const __m256 c0 = Load(src + i), c1 = Load(src + i + 8), c2 = Load(src + i + 16), c3 = Load(src + i + 24);
            Store(dst + i, _mm256_sub_ps(c0, ShiftIn(c0, p)));
            Store(dst + i + 8, _mm256_sub_ps(c1, ShiftIn(c1, c0)));
            Store(dst + i + 16, _mm256_sub_ps(c2, ShiftIn(c2, c1)));
            Store(dst + i + 24, _mm256_sub_ps(c3, ShiftIn(c3, c2)));
            p = c3;
        }
        prev = LastLane(p);  // src may already be overwritten
    }
    for (; i < n; ++i)
    {
        const float x = src[i];
        dst[i] = x - prev;
        prev = x;
    }
    return prev;
}

// Differences the input twice, carrying the last sample and the last first difference between
// calls. From 0 and 0, the input 1, 4, 9 has first differences 1, 3, 5 and yields 1, 2, 2; the
// carried values become 9 and 5. With n = 0 both stay as they are.
void SecondDifference(float* dst, const float* src, int32_t n, float& previousSample, float& previousDifference)
{
    float s = previousSample, p = previousDifference;
    int32_t i = 0;
    if (n >= 32)
    {
        __m256 sv = _mm256_set1_ps(s), pv = _mm256_set1_ps(p);
        for (; i + 32 <= n; i += 32)
            for (int32_t k = i; k < i + 32; k += 8)
            {
                const __m256 x = Load(src + k);
                const __m256 d = _mm256_sub_ps(x, ShiftIn(x, sv));
                // The first differences live only in registers, since dst receives the second
                // ones. pv therefore has to carry d, not the stored result, to the next vector.
                Store(dst + k, _mm256_sub_ps(d, ShiftIn(d, pv)));
                sv = x;
                pv = d;
            }
        s = LastLane(sv);
        p = LastLane(pv);
    }
    for (; i < n; ++i)
    {
        const float x = src[i];
        const float d = x - s;
        dst[i] = d - p;
        s = x;
        p = d;
    }
    // Both values are written back together after the last element; updating one without the other
    // would put a false step into the next block.
    previousSample = s;
    previousDifference = p;
}

void Deinterleave(float* a, float* b, const float* src, int32_t count)
{
    // count is the number of floats in src, not of pairs. An odd last float is ignored: count = 7
    // gives three pairs and src[6] is not read.
    const int32_t pairs = count / 2;
    int32_t i = 0;
    for (; i + 16 <= pairs; i += 16)
        for (int32_t k = i; k < i + 16; k += 8)
        {
            const __m256 v0 = Load(src + 2 * k), v1 = Load(src + 2 * k + 8);
            // Lane order (0, 1, 4, 5 | 2, 3, 6, 7) after the shuffle; the 64-bit permute restores it.
            const __m256 even = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
            const __m256 odd = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
            Store(a + k, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(even), _MM_SHUFFLE(3, 1, 2, 0))));
            Store(b + k, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(odd), _MM_SHUFFLE(3, 1, 2, 0))));
        }
    for (; i < pairs; ++i)
    {
        a[i] = src[2 * i];
        b[i] = src[2 * i + 1];
    }
}

void GatherStrided(float* dst, const float* src, int32_t n, int32_t stride) { Strided<false>(dst, src, n, stride); }

// Adds to dst instead of replacing it, so dst must hold valid values beforehand.
void AccumulateStrided(float* dst, const float* src, int32_t n, int32_t stride) { Strided<true>(dst, src, n, stride); }

double MulRamp(float* dst, const float* src, int32_t n, double gain, double step)
{
    return RampBlocks<32>(
        n, gain, step, [&](int32_t i, __m256 g) { Store(dst + i, _mm256_mul_ps(g, Load(src + i))); },
        [&](int32_t i, float g) { dst[i] = g * src[i]; });
}

// Adds k * src to dst with a single rounding. The single-element step uses FmaScalar for the same
// reason as the vector step uses a fused operation: a plain product and sum would round twice and
// could differ in the last bit.
void MulConstAdd(float* dst, const float* src, int32_t n, float k)
{
    const __m256 kv = _mm256_set1_ps(k);
    Blocks<32>(
        n, [&](int32_t i) { Store(dst + i, _mm256_fmadd_ps(Load(src + i), kv, Load(dst + i))); },
        [&](int32_t i) { dst[i] = FmaScalar(src[i], k, dst[i]); });
}

// Unlike MulRamp this does not hand back the value that RampBlocks returns, so a caller that
// continues the ramp must work out the next gain itself.
void MulRampAdd(float* dst, const float* src, int32_t n, double gain, double step)
{
    RampBlocks<32>(
        n, gain, step, [&](int32_t i, __m256 g) { Store(dst + i, _mm256_fmadd_ps(Load(src + i), g, Load(dst + i))); },
        [&](int32_t i, float g) { dst[i] = FmaScalar(src[i], g, dst[i]); });
}

// The addition comes first: src = 2, a = 1, b = 3 gives (2 + 1) * 3 = 9. MulConstAddConst with the
// same numbers gives 2 * 1 + 3 = 5.
void AddConstMulConst(float* dst, const float* src, int32_t n, float a, float b)
{
    const __m256 av = _mm256_set1_ps(a), bv = _mm256_set1_ps(b);
    Blocks<32>(
        n, [&](int32_t i) { Store(dst + i, _mm256_mul_ps(_mm256_add_ps(Load(src + i), av), bv)); },
        [&](int32_t i) { dst[i] = (src[i] + a) * b; });
}

void AddMulClamp(float* dst, const float* src, int32_t n, float a, float b, float lo, float hi)
{
    // A NaN intermediate yields hi (the minimum answers its second operand).
    const __m256 av = _mm256_set1_ps(a), bv = _mm256_set1_ps(b), l = _mm256_set1_ps(lo), h = _mm256_set1_ps(hi);
    Blocks<32>(
        n,
        [&](int32_t i)
        {
            const __m256 v = _mm256_mul_ps(_mm256_add_ps(Load(src + i), av), bv);
            // The operand order decides the NaN case. With h first, the minimum would pass the NaN
            // on, and the maximum would then answer lo instead of hi.
            Store(dst + i, _mm256_max_ps(_mm256_min_ps(v, h), l));
        },
        [&](int32_t i) { dst[i] = MaxScalar(MinScalar((src[i] + a) * b, hi), lo); });
}

void MulConstAddConst(float* dst, const float* src, int32_t n, float a, float b)
{
    const __m256 av = _mm256_set1_ps(a), bv = _mm256_set1_ps(b);
    Blocks<32>(
        n, [&](int32_t i) { Store(dst + i, _mm256_fmadd_ps(Load(src + i), av, bv)); },
        [&](int32_t i) { dst[i] = FmaScalar(src[i], a, b); });
}

void ScaleToTwo(float* d1, float* d2, const float* src, int32_t n, float k)
{
    const __m256 kv = _mm256_set1_ps(k);
    Blocks<32>(
        n,
        [&](int32_t i)
        {
            // The product is formed before either store, so src may be the same array as d1 or d2.
            const __m256 c = _mm256_mul_ps(kv, Load(src + i));
            Store(d2 + i, c);
            Store(d1 + i, c);
        },
        [&](int32_t i)
        {
            const float c = k * src[i];
            d2[i] = c;
            d1[i] = c;
        });
}

void ScaleAccumulateTwo(float* d1, float* d2, const float* src, int32_t n, float k)
{
    const __m256 kv = _mm256_set1_ps(k);
    Blocks<16>(
        n,
        [&](int32_t i)
        {
            const __m256 c = _mm256_mul_ps(kv, Load(src + i));
            Store(d1 + i, _mm256_add_ps(c, Load(d1 + i)));
            // d2 is loaded after d1 has been stored. If both name the same array, it therefore
            // receives the product twice.
            Store(d2 + i, _mm256_add_ps(c, Load(d2 + i)));
        },
        [&](int32_t i)
        {
            const float c = k * src[i];
            d1[i] = c + d1[i];
            d2[i] = c + d2[i];
        });
}

void MulToTwo(float* d1, float* d2, const float* a, const float* b, int32_t n)
{
    Blocks<16>(
        n,
        [&](int32_t i)
        {
            const __m256 c = _mm256_mul_ps(Load(b + i), Load(a + i));
            Store(d2 + i, c);
            Store(d1 + i, c);
        },
        [&](int32_t i)
        {
            const float c = b[i] * a[i];
            d2[i] = c;
            d1[i] = c;
        });
}

void MulAccumulateTwo(float* d1, float* d2, const float* a, const float* b, int32_t n)
{
    Blocks<16>(
        n,
        [&](int32_t i)
        {
            // Both products are finished before the first store, so a or b may share an array with
            // a destination.
            const __m256 c = _mm256_mul_ps(Load(b + i), Load(a + i));
            Store(d1 + i, _mm256_add_ps(c, Load(d1 + i)));
            Store(d2 + i, _mm256_add_ps(c, Load(d2 + i)));
        },
        [&](int32_t i)
        {
            const float c = b[i] * a[i];
            d1[i] = c + d1[i];
            d2[i] = c + d2[i];
        });
}

void MulMulConst(float* dst, const float* a, const float* b, int32_t n, float k)
{
    const __m256 kv = _mm256_set1_ps(k);
    // k is applied to a before b comes in, in both steps. Regrouping as k * (a * b) could change
    // the last bit, or overflow where this order does not.
    Blocks<32>(
        n, [&](int32_t i) { Store(dst + i, _mm256_mul_ps(_mm256_mul_ps(kv, Load(a + i)), Load(b + i))); },
        [&](int32_t i) { dst[i] = (k * a[i]) * b[i]; });
}

void MulMulConstAdd(float* dst, const float* a, const float* b, int32_t n, float k)
{
    const __m256 kv = _mm256_set1_ps(k);
    Blocks<32>(
        n,
        [&](int32_t i) { Store(dst + i, _mm256_fmadd_ps(Load(b + i), _mm256_mul_ps(kv, Load(a + i)), Load(dst + i))); },
        [&](int32_t i) { dst[i] = FmaScalar(b[i], k * a[i], dst[i]); });
}

// ka * a is rounded first and kb * b is then fused onto it. The two inputs are not quite
// interchangeable: swapping them together with their gains can change the last bit.
void MixTwo(float* dst, const float* a, const float* b, int32_t n, float ka, float kb)
{
    const __m256 kav = _mm256_set1_ps(ka), kbv = _mm256_set1_ps(kb);
    Blocks<32>(
        n, [&](int32_t i) { Store(dst + i, _mm256_fmadd_ps(kbv, Load(b + i), _mm256_mul_ps(kav, Load(a + i)))); },
        [&](int32_t i) { dst[i] = FmaScalar(kb, b[i], ka * a[i]); });
}

// The old dst is scaled by kd and src by ks: dst = 2, src = 4, kd = 0.5, ks = 0.25 gives 1 + 1 =
// 2.
void MixInPlace(float* dst, const float* src, int32_t n, float kd, float ks)
{
    const __m256 kdv = _mm256_set1_ps(kd), ksv = _mm256_set1_ps(ks);
    Blocks<32>(
        n, [&](int32_t i) { Store(dst + i, _mm256_fmadd_ps(ksv, Load(src + i), _mm256_mul_ps(kdv, Load(dst + i)))); },
        [&](int32_t i) { dst[i] = FmaScalar(ks, src[i], kd * dst[i]); });
}

void MixTwoVar(float* dst, const float* a, const float* b, int32_t n, const float* ga, const float* gb)
{
    Blocks<32>(
        n,
        [&](int32_t i)
        { Store(dst + i, _mm256_fmadd_ps(Load(gb + i), Load(b + i), _mm256_mul_ps(Load(ga + i), Load(a + i)))); },
        [&](int32_t i) { dst[i] = FmaScalar(gb[i], b[i], ga[i] * a[i]); });
}

// Like MixInPlace but with a gain per element: gd belongs to what dst holds already, gs to src.
void MixInPlaceVar(float* dst, const float* src, int32_t n, const float* gd, const float* gs)
{
    Blocks<32>(
        n,
        [&](int32_t i)
        { Store(dst + i, _mm256_fmadd_ps(Load(gs + i), Load(src + i), _mm256_mul_ps(Load(gd + i), Load(dst + i)))); },
        [&](int32_t i) { dst[i] = FmaScalar(gs[i], src[i], gd[i] * dst[i]); });
}

void MixTwoRamp(float* dst, const float* a, const float* b, int32_t n, double ga, double stepA, double gb, double stepB)
{
    if (n <= 0)
        return;
    int32_t i = 0;
    if (n >= 16)
    {
        // Each ramp keeps its lanes in its own object. Floats gives the current eight gains and
        // Advance moves on, so both must advance once per vector to stay in step with k.
        RampLanes8 rampA(ga, stepA), rampB(gb, stepB);
        for (; i + 16 <= n; i += 16)
            for (int32_t k = i; k < i + 16; k += 8)
            {
                const __m256 va = _mm256_mul_ps(rampA.Floats(), Load(a + k));
                Store(dst + k, _mm256_fmadd_ps(rampB.Floats(), Load(b + k), va));
                rampA.Advance();
                rampB.Advance();
            }
    }
    // Computes the gains at element i afresh from the start values instead of taking them from the
    // lanes. With n = 20 the tail begins at ga + 16 * stepA; with n below 16, i is 0 and it begins
    // at ga itself.
    double gA = FmaScalar(static_cast<double>(i), stepA, ga), gB = FmaScalar(static_cast<double>(i), stepB, gb);
    for (; i < n; ++i)
    {
        // The gains run on in double and are narrowed only for the multiplication, so float
        // rounding does not build up along the ramp.
        dst[i] = FmaScalar(static_cast<float>(gB), b[i], static_cast<float>(gA) * a[i]);
        gA += stepA;
        gB += stepB;
    }
}

void Lerp(float* dst, const float* a, const float* b, int32_t n, const float* t)
{
    Blocks<32>(
        n,
        [&](int32_t i)
        {
            const __m256 x = Load(a + i);
            // t = 0 gives a for finite inputs. t = 1 gives b only up to rounding, since b - a may
            // itself have been rounded.
            Store(dst + i, _mm256_fmadd_ps(_mm256_sub_ps(Load(b + i), x), Load(t + i), x));
        },
        [&](int32_t i) { dst[i] = FmaScalar(b[i] - a[i], t[i], a[i]); });
}

// Multiplies a by the conjugate of b, for n complex values stored as real, imaginary pairs, so the
// arrays hold 2 * n floats. For a = 1 + 2i and b = 3 + 4i the result is 11 + 2i.
void ComplexMulConj(float* dst, const float* a, const float* b, int32_t n)
{
    // The shuffles leave the values in the order (0, 1, 4, 5 | 2, 3, 6, 7); the unpacks put them back.
    Blocks<8>(
        n,
        [&](int32_t i)
        {
            const __m256 a0 = Load(a + 2 * i), a1 = Load(a + 2 * i + 8);
            const __m256 b0 = Load(b + 2 * i), b1 = Load(b + 2 * i + 8);
            const __m256 ar = _mm256_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0));
            const __m256 ai = _mm256_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1));
            const __m256 br = _mm256_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0));
            const __m256 bi = _mm256_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1));
            const __m256 re = _mm256_fmadd_ps(bi, ai, _mm256_mul_ps(br, ar));
            const __m256 im = _mm256_fmsub_ps(br, ai, _mm256_mul_ps(bi, ar));
            Store(dst + 2 * i, _mm256_unpacklo_ps(re, im));
            Store(dst + 2 * i + 8, _mm256_unpackhi_ps(re, im));
        },
        [&](int32_t i)
        {
            // All four parts are read before the first write, so dst may be the same array as a or
            // b; otherwise the imaginary part would use an overwritten real part.
            const float ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
            dst[2 * i] = FmaScalar(bi, ai, br * ar);
            dst[2 * i + 1] = FmaScalar(br, ai, -(bi * ar));
        });
}

void Pow4(float* dst, const float* src, int32_t n)
{
    Blocks<32>(
        n,
        [&](int32_t i)
        {
            const __m256 x = Load(src + i);
            // Squaring twice needs two multiplications instead of three: 3 becomes 9 and then 81.
            const __m256 s = _mm256_mul_ps(x, x);
            Store(dst + i, _mm256_mul_ps(s, s));
        },
        [&](int32_t i)
        {
            const float s = src[i] * src[i];
            dst[i] = s * s;
        });
}

void Add(float* dst, const float* src, int32_t n)
{
    Blocks<32>(
        n, [&](int32_t i) { Store(dst + i, _mm256_add_ps(Load(dst + i), Load(src + i))); },
        [&](int32_t i) { dst[i] = dst[i] + src[i]; });
}

void Swap(float* a, float* b, int32_t n)
{
    Blocks<16>(
        n,
        [&](int32_t i)
        {
            // Both vectors are in registers before the first store, so no temporary array is
            // needed.
            const __m256 x = Load(a + i), y = Load(b + i);
            Store(a + i, y);
            Store(b + i, x);
        },
        [&](int32_t i)
        {
            // Through integers, so a signalling NaN keeps its bits.
            uint32_t x, y;
            std::memcpy(&x, a + i, 4);
            std::memcpy(&y, b + i, 4);
            std::memcpy(a + i, &y, 4);
            std::memcpy(b + i, &x, 4);
        });
}

void MulGeometric(float* dst, const float* src, int32_t n, double ratio)
{
    // Each factor depends on the previous one, so this runs element by element.
    double g = 1.0;
    for (int32_t i = 0; i < n; ++i)
    {
        dst[i] = static_cast<float>(static_cast<double>(src[i]) * g);
        g *= ratio;
    }
}

void AddConstDepth(float* x, int32_t n, float a, float depth)
{
    // The scaled offset is rounded to float once and shared by both steps, so all elements receive
    // the same amount.
    const float c = depth * a;
    const __m256 cv = _mm256_set1_ps(c);
    Blocks<32>(
        n, [&](int32_t i) { Store(x + i, _mm256_add_ps(Load(x + i), cv)); }, [&](int32_t i) { x[i] = x[i] + c; });
}

void SubConstDepth(float* x, int32_t n, float a, float depth)
{
    const float c = depth * a;
    const __m256 cv = _mm256_set1_ps(c);
    Blocks<32>(
        n, [&](int32_t i) { Store(x + i, _mm256_sub_ps(Load(x + i), cv)); }, [&](int32_t i) { x[i] = x[i] - c; });
}

namespace
{
// x moved toward the target t by the fraction depth: fma(t - x, depth, x).
inline __m256 Toward(__m256 t, __m256 x, __m256 depth) { return _mm256_fmadd_ps(_mm256_sub_ps(t, x), depth, x); }
// With x = 2, t = 6 and depth = 0.25 this gives 3. Depth 0 leaves x in place for a finite target,
// and depth 1 reaches the target up to rounding.
inline float Toward(float t, float x, float depth) { return FmaScalar(t - x, depth, x); }
}

// The maxima and minima answer x when either operand is NaN, so a NaN source leaves x unchanged.
void MaxConstDepth(float* x, int32_t n, float a, float depth)
{
    const __m256 av = _mm256_set1_ps(a), dv = _mm256_set1_ps(depth);
    Blocks<32>(
        n,
        [&](int32_t i)
        {
            const __m256 v = Load(x + i);
            Store(x + i, Toward(_mm256_max_ps(av, v), v, dv));
        },
        [&](int32_t i) { x[i] = Toward(MaxScalar(a, x[i]), x[i], depth); });
}

// The mirror image of MaxConstDepth: values above a are drawn down toward it and lower ones stay.
void MinConstDepth(float* x, int32_t n, float a, float depth)
{
    const __m256 av = _mm256_set1_ps(a), dv = _mm256_set1_ps(depth);
    Blocks<32>(
        n,
        [&](int32_t i)
        {
            const __m256 v = Load(x + i);
            Store(x + i, Toward(_mm256_min_ps(av, v), v, dv));
        },
        [&](int32_t i) { x[i] = Toward(MinScalar(a, x[i]), x[i], depth); });
}

// Moves x toward x * m by depth. t is x - m * x, the amount a full-depth multiplication would take
// away, and depth times that is subtracted. For x = 4, m = 0.5 and depth = 0.5, t is 2 and the
// result 3. A NaN in m does reach x here, unlike in the maximum and minimum forms.
void MulDepth(float* x, const float* m, int32_t n, float depth)
{
    const __m256 dv = _mm256_set1_ps(depth);
    Blocks<32>(
        n,
        [&](int32_t i)
        {
            const __m256 v = Load(x + i);
            const __m256 t = _mm256_fnmadd_ps(Load(m + i), v, v);
            Store(x + i, _mm256_fnmadd_ps(dv, t, v));
        },
        [&](int32_t i)
        {
            // Negating m or depth inside FmaScalar gives the same single rounding as the negated
            // fused operation of the vector step.
            const float t = FmaScalar(-m[i], x[i], x[i]);
            x[i] = FmaScalar(-depth, t, x[i]);
        });
}

// Subtracts m * depth with one rounding: x = 1, m = 0.5, depth = 0.5 gives 0.75. SubConstDepth
// differs in that it rounds the product before subtracting.
void SubDepth(float* x, const float* m, int32_t n, float depth)
{
    const __m256 dv = _mm256_set1_ps(depth);
    Blocks<32>(
        n, [&](int32_t i) { Store(x + i, _mm256_fnmadd_ps(Load(m + i), dv, Load(x + i))); },
        [&](int32_t i) { x[i] = FmaScalar(-m[i], depth, x[i]); });
}

// The target is chosen per element from m, so one block may hold lifted and untouched values side
// by side.
void MaxDepth(float* x, const float* m, int32_t n, float depth)
{
    const __m256 dv = _mm256_set1_ps(depth);
    Blocks<32>(
        n,
        [&](int32_t i)
        {
            const __m256 v = Load(x + i);
            Store(x + i, Toward(_mm256_max_ps(Load(m + i), v), v, dv));
        },
        [&](int32_t i) { x[i] = Toward(MaxScalar(m[i], x[i]), x[i], depth); });
}

// Pulls x down toward m where m is lower. With depth 0.5 and m = 0.5, x = 0.9 becomes 0.7 and x =
// 0.3 stays.
void MinDepth(float* x, const float* m, int32_t n, float depth)
{
    const __m256 dv = _mm256_set1_ps(depth);
    Blocks<32>(
        n,
        [&](int32_t i)
        {
            const __m256 v = Load(x + i);
            Store(x + i, Toward(_mm256_min_ps(Load(m + i), v), v, dv));
        },
        [&](int32_t i) { x[i] = Toward(MinScalar(m[i], x[i]), x[i], depth); });
}
}
