// The 256-bit build of the block generators: cubic reads of a sample array at 32.32 fixed-point positions and the
// spectral tilt gain. Compiled for AVX2 and FMA (library/CMakeLists.txt).

#include "library/kernels/avx2/ZAvx2Math.h"
#include "library/kernels/avx2/ZAvx2Support.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"

#include <immintrin.h>
#include <math.h>

#include <cstddef>
#include <cstdint>

namespace ZKernelsAVX2
{
using namespace support;

namespace
{
// Scales by 2^32 and cuts toward zero, so 1.5 becomes 6442450944. For -0.25 the result is
// -1073741824: shifted right by 32 it gives -1 and its low half stands for 0.75, so integer part
// and fraction still add up for negative positions.
inline int64_t ToFixed32(double x)
{
    const double v = x * 4294967296.0;
    // A NaN would fail both range tests below and reach the cast, which has no defined result for
    // it.
    if (v != v)
        return 0;
    // The bounds lie just inside the 64-bit range (2^63 is about 9.223e18), because casting a
    // double beyond that range is undefined. Infinities saturate here as well.
    if (v >= 9.2e18)
        return static_cast<int64_t>(9.2e18);
    if (v <= -9.2e18)
        return static_cast<int64_t>(-9.2e18);
    return static_cast<int64_t>(v);
}

// Unsigned 32-bit lanes to float, rounded once (two exact halves, one rounding sum).
inline __m256 UnsignedToFloat(__m256i u)
{
    // The conversion instruction reads lanes as signed, so a value of 0x80000000 or more must not
    // be converted whole. For 0xFFFFFFFF the halves give 4294901760 and 65535, and their sum
    // rounds up to 2^32.
    const __m256 high = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(u, 16)), _mm256_set1_ps(65536.0f));
    const __m256 low = _mm256_cvtepi32_ps(_mm256_and_si256(u, _mm256_set1_epi32(0xFFFF)));
    return _mm256_add_ps(high, low);
}

// The Catmull-Rom value through p1 and p2 at t, with half = t / 2, in the grouped form.
inline __m256 CatmullRom(__m256 p0, __m256 p1, __m256 p2, __m256 p3, __m256 t, __m256 half)
{
    // w1 is twice the cubic coefficient, hence the product with half; w2 is the quadratic one.
    // Points 0, 0, 1, 0 at t = 0.5 give w1 = -3, w2 = 2, w3 = 1.25, w4 = 1.125 and the result
    // 0.5625.
    const __m256 w1 = _mm256_fmadd_ps(_mm256_set1_ps(3.0f), _mm256_sub_ps(p1, p2), _mm256_sub_ps(p3, p0));
    const __m256 w2 = _mm256_fnmadd_ps(_mm256_set1_ps(0.5f), _mm256_fmadd_ps(_mm256_set1_ps(5.0f), p1, p3),
                                       _mm256_fmadd_ps(_mm256_set1_ps(2.0f), p2, p0));
    const __m256 w3 = _mm256_fmadd_ps(half, w1, w2);
    const __m256 w4 = _mm256_fmadd_ps(w3, t, _mm256_mul_ps(_mm256_set1_ps(0.5f), _mm256_sub_ps(p2, p0)));
    return _mm256_fmadd_ps(w4, t, p1);
}

// Keeps the operations and their order of the eight-lane form, so a position rounds the same way
// in a group of four as in a group of eight.
inline __m128 CatmullRom(__m128 p0, __m128 p1, __m128 p2, __m128 p3, __m128 t, __m128 half)
{
    const __m128 w1 = _mm_fmadd_ps(_mm_set1_ps(3.0f), _mm_sub_ps(p1, p2), _mm_sub_ps(p3, p0));
    const __m128 w2 = _mm_fnmadd_ps(_mm_set1_ps(0.5f), _mm_fmadd_ps(_mm_set1_ps(5.0f), p1, p3),
                                    _mm_fmadd_ps(_mm_set1_ps(2.0f), p2, p0));
    const __m128 w3 = _mm_fmadd_ps(half, w1, w2);
    const __m128 w4 = _mm_fmadd_ps(w3, t, _mm_mul_ps(_mm_set1_ps(0.5f), _mm_sub_ps(p2, p0)));
    return _mm_fmadd_ps(w4, t, p1);
}

// Reads base[k..k+3] (s[k-1] to s[k+2]) at n positions: groups of eight, one of four, then single positions.
void CubicReader(float* dst, const int64_t* pos, int32_t n, const float* base)
{
    int32_t j = 0;
    const __m256i pickHigh = _mm256_setr_epi32(1, 3, 5, 7, 0, 0, 0, 0);
    const __m256i pickLow = _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0);
    // Splits four positions into integer parts and fractions: in little-endian order the odd
    // 32-bit elements are the high halves and the even ones the low halves.
    const auto halves = [&](const int64_t* p, __m128i& k, __m128i& f)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        k = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, pickHigh));
        f = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, pickLow));
    };
    for (; j + 8 <= n; j += 8)
    {
        __m128i k0, f0, k1, f1;
        halves(pos + j, k0, f0);
        halves(pos + j + 4, k1, f1);
        const __m256i f = _mm256_set_m128i(f1, f0);
        const __m256 uf = UnsignedToFloat(f);
        // Both factors are powers of two, so the scaling adds no rounding. t can be exactly 1 when
        // the fraction rounded up to 2^32; the cubic then ends at p2, where the next interval
        // begins.
        const __m256 t = _mm256_mul_ps(uf, _mm256_set1_ps(0x1p-32f)),
                     half = _mm256_mul_ps(uf, _mm256_set1_ps(0x1p-33f));
        const int32_t first = static_cast<int32_t>(pos[j] >> 32), last = static_cast<int32_t>(pos[j + 7] >> 32);
        __m256 p0, p1, p2, p3;
        // Only the end lanes are compared. For evenly spaced positions a difference of 7 means
        // that the integer parts rise by one per lane, even when the step is not exactly 1 (0.9,
        // 1.8, ... 7.2 gives 0 to 7). Four overlapping loads then supply all lanes.
        if (last == first + 7)
        {
            const float* b = base + first;
            p0 = Load(b);
            p1 = Load(b + 1);
            p2 = Load(b + 2);
            p3 = Load(b + 3);
        }
        else
        {
            // Each lane's four samples with one load.
            const float* at[8];
            for (int l = 0; l < 8; ++l)
                at[l] = base + static_cast<ptrdiff_t>(pos[j + l] >> 32);
            Columns8x4(at, p0, p1, p2, p3);
        }
        Store(dst + j, CatmullRom(p0, p1, p2, p3, t, half));
    }
    if (j + 4 <= n)
    {
        __m128i k, f;
        halves(pos + j, k, f);
        // The upper lanes are undefined after the widening cast; only the low half of the
        // converted result is used.
        const __m128 uf = _mm256_castps256_ps128(UnsignedToFloat(_mm256_castsi128_si256(f)));
        const __m128 t = _mm_mul_ps(uf, _mm_set1_ps(0x1p-32f)), half = _mm_mul_ps(uf, _mm_set1_ps(0x1p-33f));
        const int32_t first = static_cast<int32_t>(pos[j] >> 32), last = static_cast<int32_t>(pos[j + 3] >> 32);
        __m128 p0, p1, p2, p3;
        if (last == first + 3)
        {
            const float* b = base + first;
            p0 = _mm_loadu_ps(b);
            p1 = _mm_loadu_ps(b + 1);
            p2 = _mm_loadu_ps(b + 2);
            p3 = _mm_loadu_ps(b + 3);
        }
        else
        {
            const __m128i one = _mm_set1_epi32(1);
            p0 = Gather4(base, k);
            p1 = Gather4(base, _mm_add_epi32(k, one));
            p2 = Gather4(base, _mm_add_epi32(k, _mm_add_epi32(one, one)));
            p3 = Gather4(base, _mm_add_epi32(k, _mm_set1_epi32(3)));
        }
        _mm_storeu_ps(dst + j, CatmullRom(p0, p1, p2, p3, t, half));
        j += 4;
    }
    for (; j < n; ++j)
    {
        const float* b = base + static_cast<ptrdiff_t>(pos[j] >> 32);
        const float p0 = b[0], p1 = b[1], p2 = b[2], p3 = b[3];
        // The cast to uint32_t keeps the low half of the position, which is the fraction for
        // negative positions too.
        const float t = static_cast<float>(static_cast<uint32_t>(pos[j])) * 0x1p-32f;
        // The factor one half comes after the product with t here.
        const float w1 = FmaScalar(3.0f, p1 - p2, p3 - p0);
        // Algebraically equal to w3 in CatmullRom, but grouped differently, so the last bits may
        // differ from those of a vector lane.
        const float w3 = FmaScalar(0.5f, FmaScalar(t, w1, -FmaScalar(5.0f, p1, p3)), FmaScalar(2.0f, p2, p0));
        const float w4 = FmaScalar(w3, t, 0.5f * (p2 - p0));
        dst[j] = FmaScalar(w4, t, p1);
    }
}
}

// A position with integer part k reads src[k - 1] to src[k + 2], so the caller must keep one
// sample before and two after each position's sample readable.
void PhaseBlockGenerate(float* dst, int32_t n, const float* src, int32_t limit, double start, double step)
{
    if (n <= 0)
        return;
    const int64_t fixedStep = ToFixed32(step);
    const int64_t fixedLimit = static_cast<int64_t>(limit) * 4294967296LL;
    int64_t position = ToFixed32(start);
    // Positions a stack piece at a time: no block length needs the heap, and the pieces give the same values as
    // one long run (they hold whole groups of eight).
    constexpr int32_t kPiece = 1024;
    alignas(32) int64_t positions[kPiece];
    int32_t done = 0;
    while (done < n)
    {
        const int32_t piece = n - done < kPiece ? n - done : kPiece;
        int32_t valid = 0;
        // The returned position starts the next piece, which lets the ramp continue across pieces;
        // valid receives how many positions may be read.
        position = table::RampInt64Bounded(positions, piece, position, fixedStep, fixedLimit, &valid);
        CubicReader(dst + done, positions, valid, src - 1);
        done += valid;
        // A short piece means the limit was reached, and what is left becomes silence. With n =
        // 2500 and 100 valid positions in the second piece, done is 1124 and 1376 zeros follow.
        if (valid < piece)
            break;
    }
    Blocks<32>(
        n - done, [&](int32_t i) { Store(dst + done + i, _mm256_setzero_ps()); },
        [&](int32_t i) { dst[done + i] = 0.0f; });
}

// Multiplies src[i] by max(1, x)^e with x = rate * i / (40 * n). For n = 1000 and rate = 48000, x
// is 1.2 * i, so index 0 is clamped to 1 and index 100 gives 120.
void PowerCurveBlocks(float* dst, const float* src, int32_t n, double slope, double rate)
{
    if (n <= 0)
        return;
    // 40 * n widened, so that huge blocks cannot overflow.
    const double scale = 1.0 / static_cast<double>(int64_t{40} * n);
    const float e = static_cast<float>(slope * 0.16609640474436813);
    const double factor = rate * scale;
    constexpr int32_t kPiece = 1024;
    alignas(32) float v[kPiece];
    const __m256 ev = _mm256_set1_ps(e), one = _mm256_set1_ps(1.0f);
    for (int32_t base = 0; base < n; base += kPiece)
    {
        const int32_t count = n - base < kPiece ? n - base : kPiece;
        // The last count % 4 values use another order of multiplication, which can round
        // differently. They are the same elements that the scalar loop below handles: a count of
        // 14 has 12 filled here, then 2.
        const int32_t filled = count - count % 4;
        for (int32_t i = 0; i < filled; ++i)
            v[i] = static_cast<float>(factor * static_cast<double>(base + i));
        for (int32_t i = filled; i < count; ++i)
            v[i] = static_cast<float>(scale * (static_cast<double>(base + i) * rate));
        int32_t i = 0;
        for (; i + 8 <= count; i += 8)
        {
            // The clamp keeps zero away from the logarithm. A NaN in the first operand yields the
            // second, so it becomes 1, as in the scalar test below.
            const __m256 x = _mm256_max_ps(Load(v + i), one);
            Store(dst + base + i, _mm256_mul_ps(math::Exp(_mm256_mul_ps(ev, math::Log(x))), Load(src + base + i)));
        }
        if (i + 4 <= count)
        {
            // Four lanes of the eight-lane routines; the upper lanes hold ones.
            const __m256 x = _mm256_max_ps(_mm256_set_m128(_mm_set1_ps(1.0f), _mm_loadu_ps(v + i)), one);
            const __m256 g = math::Exp(_mm256_mul_ps(ev, math::Log(x)));
            _mm_storeu_ps(dst + base + i, _mm_mul_ps(_mm256_castps256_ps128(g), _mm_loadu_ps(src + base + i)));
            i += 4;
        }
        for (; i < count; ++i)
        {
            const float x = v[i] > 1.0f ? v[i] : 1.0f;
            dst[base + i] = expf(e * logf(x)) * src[base + i];
        }
    }
}
}
