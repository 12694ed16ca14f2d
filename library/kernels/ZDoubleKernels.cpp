/*
 * Runs element-wise arithmetic, ramps and a swap over blocks of 64-bit values, and publishes each
 * operation as a dispatch entry of the same name. An entry lists its ZKernelsSSE2 kernel first,
 * then whatever the ZAVX2 and ZAVX512 macros add. Apart from RampInt64Bounded, the base kernels
 * take whole groups of elements in an SSE2 loop, and a scalar loop continues from the same index
 * to finish the block; without SSE2 the scalar loop does it all. The kernels keep no state between
 * calls, so a ramp hands its next position back to the caller.
 */
#include "library/kernels/ZDoubleKernels.h"

#include "library/kernels/ZKernelDispatch.h"
#include "library/kernels/ZKernelSimd.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZVectorKernels
{
// constinit makes the compiler reject an entry that would need run-time initialisation, so static
// constructors elsewhere can already use it. The macros follow the base kernel without a comma, so
// a non-empty expansion has to bring its own.
constinit decltype(NegateDouble) NegateDouble{
    ZKernelSlot<NegateDouble, ZKernelsSSE2::NegateDouble ZAVX2(NegateDouble) ZAVX512(NegateDouble)>{}};
constinit decltype(RampDouble) RampDouble{
    ZKernelSlot<RampDouble, ZKernelsSSE2::RampDouble ZAVX2(RampDouble) ZAVX512(RampDouble)>{}};
constinit decltype(ClampDouble) ClampDouble{
    ZKernelSlot<ClampDouble, ZKernelsSSE2::ClampDouble ZAVX2(ClampDouble) ZAVX512(ClampDouble)>{}};
constinit decltype(AddConstMulConstDouble) AddConstMulConstDouble{
    ZKernelSlot<AddConstMulConstDouble,
                ZKernelsSSE2::AddConstMulConstDouble ZAVX2(AddConstMulConstDouble) ZAVX512(AddConstMulConstDouble)>{}};
constinit decltype(MulConstAddConstDouble) MulConstAddConstDouble{
    ZKernelSlot<MulConstAddConstDouble,
                ZKernelsSSE2::MulConstAddConstDouble ZAVX2(MulConstAddConstDouble) ZAVX512(MulConstAddConstDouble)>{}};
constinit decltype(ComplexNormalizeDouble) ComplexNormalizeDouble{
    ZKernelSlot<ComplexNormalizeDouble,
                ZKernelsSSE2::ComplexNormalizeDouble ZAVX2(ComplexNormalizeDouble) ZAVX512(ComplexNormalizeDouble)>{}};
constinit decltype(ComplexMulJDouble) ComplexMulJDouble{
    ZKernelSlot<ComplexMulJDouble,
                ZKernelsSSE2::ComplexMulJDouble ZAVX2(ComplexMulJDouble) ZAVX512(ComplexMulJDouble)>{}};
constinit decltype(CubeDouble) CubeDouble{
    ZKernelSlot<CubeDouble, ZKernelsSSE2::CubeDouble ZAVX2(CubeDouble) ZAVX512(CubeDouble)>{}};
constinit decltype(Pow4Double) Pow4Double{
    ZKernelSlot<Pow4Double, ZKernelsSSE2::Pow4Double ZAVX2(Pow4Double) ZAVX512(Pow4Double)>{}};
constinit decltype(SwapDouble) SwapDouble{
    ZKernelSlot<SwapDouble, ZKernelsSSE2::SwapDouble ZAVX2(SwapDouble) ZAVX512(SwapDouble)>{}};
// Only the base kernel is listed here; the ZKernelsAVX2::table function of this name forwards to
// this entry, so listing it as a variant would make it call itself.
constinit decltype(RampInt64Bounded) RampInt64Bounded{ZKernelSlot<RampInt64Bounded, ZKernelsSSE2::RampInt64Bounded>{}};
}

namespace ZKernelsSSE2
{
namespace
{
using namespace simd;

// Element-wise double kernel: four values per step as two 2-lane vectors, then a scalar tail. f takes the lane
// type (D2 or double), so the vector body and the tail are the same formula.
template <typename F>
void MapDouble(double* dst, const double* src, int32_t n, F f)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
    {
        // Both halves are loaded before either is stored, and each result goes back to the index
        // it came from, so dst may be src. NegateDouble relies on this.
        const D2 x0 = D2::Load(src + i);
        const D2 x1 = D2::Load(src + i + 2);
        f(x0).Store(dst + i);
        f(x1).Store(dst + i + 2);
    }
#endif
    for (; i < n; ++i)
        dst[i] = f(src[i]);
}
}

void NegateDouble(double* x, int32_t n)
{
    MapDouble(x, x, n, [](auto v) { return -v; });
}

// Returns the value that follows the block, so passing it as the next start continues the ramp:
// start 1, step 0.5 and n 5 write 1, 1.5, 2, 2.5 and 3, and return 3.5. An empty block returns
// start unchanged.
double RampDouble(double* dst, int32_t n, double start, double step)
{
    if (n <= 0)
        return start;
    // start + i*step from the index, so long ramps do not drift by repeated addition.
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128d vStart = _mm_set1_pd(start);
    const __m128d vStep = _mm_set1_pd(step);
    const __m128d four = _mm_set1_pd(4.0);
    // Lane indices are kept as doubles, which hold every int32_t exactly, so adding four per round
    // brings no rounding and the vector lanes use the same index values as the tail.
    __m128d index0 = _mm_setr_pd(0.0, 1.0);
    __m128d index1 = _mm_setr_pd(2.0, 3.0);
    for (; i + 4 <= n; i += 4)
    {
        _mm_storeu_pd(dst + i, _mm_add_pd(vStart, _mm_mul_pd(index0, vStep)));
        _mm_storeu_pd(dst + i + 2, _mm_add_pd(vStart, _mm_mul_pd(index1, vStep)));
        index0 = _mm_add_pd(index0, four);
        index1 = _mm_add_pd(index1, four);
    }
#endif
    for (; i < n; ++i)
        dst[i] = start + static_cast<double>(i) * step;
    return start + static_cast<double>(n) * step;
}

void ClampDouble(double* dst, const double* src, int32_t n, double lo, double hi)
{
    // The minimum with hi comes first: lo > hi yields lo, and NaN yields hi (the second operand of minpd).
    MapDouble(dst, src, n,
              [=](auto v)
              {
                  using V = decltype(v);
                  return Max(Min(v, V(hi)), V(lo));
              });
}

void AddConstMulConstDouble(double* dst, const double* src, int32_t n, double a, double b)
{
    // The offset is applied before the factor: v = 2, a = 3, b = 4 gives 20, where
    // MulConstAddConstDouble gives 2 * 3 + 4 = 10.
    MapDouble(dst, src, n,
              [=](auto v)
              {
                  using V = decltype(v);
                  return (v + V(a)) * V(b);
              });
}

void MulConstAddConstDouble(double* dst, const double* src, int32_t n, double a, double b)
{
    MapDouble(dst, src, n,
              [=](auto v)
              {
                  using V = decltype(v);
                  return v * V(a) + V(b);
              });
}

// Scales each (x, y) pair to unit length; n counts pairs, so 2n doubles are read and written. (3,
// 4) has squared length 25 and factor 0.2, giving (0.6, 0.8).
void ComplexNormalizeDouble(double* dst, const double* src, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    // The floor applies to the squared length, so pairs shorter than 1e-5 are multiplied by 1e5
    // and do not reach unit length: (1e-6, 0) becomes (0.1, 0), and (0, 0) stays zero without a
    // division by zero.
    const __m128d floor = _mm_set1_pd(1e-10);
    const __m128d one = _mm_set1_pd(1.0);
    for (; i + 2 <= n; i += 2)
    {
        const __m128d p0 = _mm_loadu_pd(src + 2 * i);
        const __m128d p1 = _mm_loadu_pd(src + 2 * i + 2);
        const __m128d sq0 = _mm_mul_pd(p0, p0);
        const __m128d sq1 = _mm_mul_pd(p1, p1);
        // (y0*y0 + x0*x0, y1*y1 + x1*x1)
        const __m128d len = _mm_add_pd(_mm_unpackhi_pd(sq0, sq1), _mm_unpacklo_pd(sq0, sq1));
        // The operand order matters: maxpd returns its second operand when len is NaN, so the
        // floor is taken, just as the tail's comparison does.
        const __m128d f = _mm_div_pd(one, _mm_sqrt_pd(_mm_max_pd(len, floor)));
        // Each lane of f belongs to one pair and is duplicated to scale both its x and its y.
        _mm_storeu_pd(dst + 2 * i, _mm_mul_pd(p0, _mm_unpacklo_pd(f, f)));
        _mm_storeu_pd(dst + 2 * i + 2, _mm_mul_pd(p1, _mm_unpackhi_pd(f, f)));
    }
#endif
    for (; i < n; ++i)
    {
        const double x = src[2 * i];
        const double y = src[2 * i + 1];
        const double len = y * y + x * x;
        const double f = 1.0 / std::sqrt(len > 1e-10 ? len : 1e-10);
        dst[2 * i] = x * f;
        dst[2 * i + 1] = y * f;
    }
}

// Multiplies n complex numbers, stored as (real, imaginary) pairs, by the imaginary unit: (3, 4)
// becomes (-4, 3).
void ComplexMulJDouble(double* dst, const double* src, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    // Only the sign bit of the low lane is set, so the XOR after the lane swap negates the new
    // real part and leaves the imaginary part's bits alone.
    const __m128d negLow = _mm_setr_pd(-0.0, 0.0);
    for (; i + 2 <= n; i += 2)
    {
        const __m128d p0 = _mm_loadu_pd(src + 2 * i);
        const __m128d p1 = _mm_loadu_pd(src + 2 * i + 2);
        _mm_storeu_pd(dst + 2 * i, _mm_xor_pd(_mm_shuffle_pd(p0, p0, 1), negLow));
        _mm_storeu_pd(dst + 2 * i + 2, _mm_xor_pd(_mm_shuffle_pd(p1, p1, 1), negLow));
    }
#endif
    for (; i < n; ++i)
    {
        // Both parts are read before either is written; otherwise an in-place call would lose x.
        const double x = src[2 * i];
        const double y = src[2 * i + 1];
        dst[2 * i] = -y;
        dst[2 * i + 1] = x;
    }
}

void CubeDouble(double* dst, const double* src, int32_t n)
{
    MapDouble(dst, src, n, [](auto s) { return (s * s) * s; });
}

void Pow4Double(double* dst, const double* src, int32_t n)
{
    MapDouble(dst, src, n,
              [](auto s)
              {
                  // Squaring the square takes two multiplications; the intermediate overflows to
                  // infinity only where the fourth power would too.
                  const auto sq = s * s;
                  return sq * sq;
              });
}

void SwapDouble(double* a, double* b, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    // Integer moves, so every bit pattern (signalling NaNs included) is exchanged unchanged.
    for (; i + 4 <= n; i += 4)
    {
        auto* pa = reinterpret_cast<__m128i*>(a + i);
        auto* pb = reinterpret_cast<__m128i*>(b + i);
        // All four vectors are loaded before the first store, since each store overwrites values
        // the other array still needs.
        const __m128i a0 = _mm_loadu_si128(pa);
        const __m128i a1 = _mm_loadu_si128(pa + 1);
        const __m128i b0 = _mm_loadu_si128(pb);
        const __m128i b1 = _mm_loadu_si128(pb + 1);
        _mm_storeu_si128(pa, b0);
        _mm_storeu_si128(pa + 1, b1);
        _mm_storeu_si128(pb, a0);
        _mm_storeu_si128(pb + 1, a1);
    }
#endif
    for (; i < n; ++i)
    {
        uint64_t x;
        uint64_t y;
        // Copying through integers keeps the tail as bit-exact as the vector loop, without reading
        // the values as doubles.
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        std::memcpy(a + i, &y, sizeof y);
        std::memcpy(b + i, &x, sizeof x);
    }
}

// Stores positions from start in steps of step until the next one would exceed limit. The test
// follows the store, so v[0] is written even when start is already past limit, and a position
// equal to limit does not stop the loop.
int64_t RampInt64Bounded(int64_t* v, int32_t n, int64_t start, int64_t step, int64_t limit, int32_t* count)
{
    if (n <= 0)
    {
        *count = n;
        return start;
    }
    // Wrapping addition: positions stay far from the 64-bit range, but a hostile step must not be undefined.
    uint64_t p = static_cast<uint64_t>(start);
    for (int32_t i = 0; i < n; ++i)
    {
        v[i] = static_cast<int64_t>(p);
        p += static_cast<uint64_t>(step);
        if (static_cast<int64_t>(p) > limit)
        {
            *count = i;
            // The position returned is the first one beyond limit and is not stored: start 0, step
            // 4 and limit 10 store 0, 4 and 8, then return 12.
            return static_cast<int64_t>(p);
        }
    }
    *count = n;
    return static_cast<int64_t>(p);
}
}

namespace ZKernelsAVX2::table
{
int64_t RampInt64Bounded(int64_t* v, int32_t n, int64_t start, int64_t step, int64_t limit, int32_t* written)
{
    return ZVectorKernels::RampInt64Bounded(v, n, start, step, limit, written);
}
}
