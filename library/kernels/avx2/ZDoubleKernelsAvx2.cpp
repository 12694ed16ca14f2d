// The 256-bit build of the double-precision array kernels: four doubles per vector, blocks of sixteen unless
// noted. Compiled for AVX2 and FMA (library/CMakeLists.txt).

#include "library/kernels/avx2/ZAvx2Support.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace ZKernelsAVX2
{
using namespace support;

namespace
{
// Unaligned loads and stores, so callers may pass arrays at any double boundary.
inline __m256d LoadD(const double* p) { return _mm256_loadu_pd(p); }
inline void StoreD(double* p, __m256d v) { _mm256_storeu_pd(p, v); }
}

// Negates in place by flipping the sign bit alone. Subtracting from zero would turn 0.0 into 0.0,
// while this gives -0.0, and a NaN keeps its payload.
void NegateDouble(double* x, int32_t n)
{
    // -0.0 has only its top bit set, which makes it the XOR mask; the tail's integer constant is
    // the same bit.
    const __m256d sign = _mm256_set1_pd(-0.0);
    Blocks<16, 4>(
        n, [&](int32_t i) { StoreD(x + i, _mm256_xor_pd(LoadD(x + i), sign)); },
        [&](int32_t i)
        {
            // The tail works on the bits through memcpy, which avoids reading a double through an
            // integer pointer.
            uint64_t bits;
            std::memcpy(&bits, x + i, 8);
            bits ^= 0x8000000000000000ull;
            std::memcpy(x + i, &bits, 8);
        });
}

// Writes start + i * step and returns the value that would follow the last one written, so a
// caller can continue the ramp with it. With n = 18, start = 1 and step = 0.5, the block writes 1
// to 8.5, the tail writes 9 and 9.5, and 10 is returned.
double RampDouble(double* x, int32_t n, double start, double step)
{
    // Nothing is written, and the next value is still start.
    if (n <= 0)
        return start;
    int32_t i = 0;
    if (n >= 16)
    {
        // The four lanes hold elements 0 to 3; each later vector is the one before plus four
        // steps.
        __m256d v = _mm256_fmadd_pd(_mm256_setr_pd(0, 1, 2, 3), _mm256_set1_pd(step), _mm256_set1_pd(start));
        const __m256d stride = _mm256_set1_pd(4.0 * step);
        for (; i + 16 <= n; i += 16)
            for (int32_t k = i; k < i + 16; k += 4)
            {
                StoreD(x + k, v);
                v = _mm256_add_pd(v, stride);
            }
    }
    // With no tail, the return value comes from n directly, not from the running sum in v, whose
    // additions each round.
    if (i == n)
        return FmaScalar(static_cast<double>(n), step, start);
    // The tail restarts from the index for the same reason; within it g accumulates by addition.
    double g = FmaScalar(static_cast<double>(i), step, start);
    for (; i < n; ++i)
    {
        x[i] = g;
        g += step;
    }
    return g;
}

void ClampDouble(double* dst, const double* src, int32_t n, double lo, double hi)
{
    // The upper bound first, then the lower one: a NaN gives hi, and lo wins when lo > hi.
    const __m256d l = _mm256_set1_pd(lo), h = _mm256_set1_pd(hi);
    // Operand order matters: the vector minimum returns its second operand when either is NaN, so
    // the source must come first for hi to result.
    Blocks<16, 4>(
        n, [&](int32_t i) { StoreD(dst + i, _mm256_max_pd(_mm256_min_pd(LoadD(src + i), h), l)); },
        [&](int32_t i) { dst[i] = MaxScalar(MinScalar(src[i], hi), lo); });
}

// Computes (x + a) * b with the sum rounded before the product: x = 3, a = 1, b = 2 gives 8.
void AddConstMulConstDouble(double* dst, const double* src, int32_t n, double a, double b)
{
    const __m256d av = _mm256_set1_pd(a), bv = _mm256_set1_pd(b);
    Blocks<16, 4>(
        n, [&](int32_t i) { StoreD(dst + i, _mm256_mul_pd(_mm256_add_pd(LoadD(src + i), av), bv)); },
        [&](int32_t i) { dst[i] = (src[i] + a) * b; });
}

// Computes x * a + b with a single rounding: x = 3, a = 4, b = 2 gives 14. The tail uses FmaScalar
// rather than a plain expression to match the vector path.
void MulConstAddConstDouble(double* dst, const double* src, int32_t n, double a, double b)
{
    const __m256d av = _mm256_set1_pd(a), bv = _mm256_set1_pd(b);
    Blocks<16, 4>(
        n, [&](int32_t i) { StoreD(dst + i, _mm256_fmadd_pd(LoadD(src + i), av, bv)); },
        [&](int32_t i) { dst[i] = FmaScalar(src[i], a, b); });
}

// Here n counts (re, im) pairs, so both arrays hold 2 * n doubles. The pair (3, 4) has p = 25 and
// becomes (0.6, 0.8); (3e-6, 4e-6) has p = 2.5e-11, is held at the floor and becomes (0.3, 0.4).
void ComplexNormalizeDouble(double* dst, const double* src, int32_t n)
{
    // Pairs shorter than 1e-5 are scaled by 1e5 rather than normalised; a zero pair stays zero.
    const __m256d floor = _mm256_set1_pd(1e-10), one = _mm256_set1_pd(1.0);
    Blocks<4, 4>(
        n,
        [&](int32_t i)
        {
            // All four pairs are read before either store, so dst may equal src.
            const __m256d p0 = LoadD(src + 2 * i), p1 = LoadD(src + 2 * i + 4);
            // (re0, re2 | re1, re3) and (im0, im2 | im1, im3): the unpacks below restore the order.
            const __m256d re = _mm256_unpacklo_pd(p0, p1), im = _mm256_unpackhi_pd(p0, p1);
            const __m256d p = _mm256_fmadd_pd(im, im, _mm256_mul_pd(re, re));
            const __m256d s = _mm256_div_pd(one, _mm256_sqrt_pd(_mm256_max_pd(p, floor)));
            const __m256d x = _mm256_mul_pd(s, re), y = _mm256_mul_pd(s, im);
            StoreD(dst + 2 * i, _mm256_unpacklo_pd(x, y));
            StoreD(dst + 2 * i + 4, _mm256_unpackhi_pd(x, y));
        },
        [&](int32_t i)
        {
            const double re = src[2 * i], im = src[2 * i + 1];
            const double p = FmaScalar(im, im, re * re);
            const double s = 1.0 / __builtin_sqrt(MaxScalar(p, 1e-10));
            dst[2 * i] = s * re;
            dst[2 * i + 1] = s * im;
        });
}

void ComplexMulJDouble(double* dst, const double* src, int32_t n)
{
    // (re, im) to (-im, re): moves and a sign flip, exact.
    const __m256d negLow = _mm256_setr_pd(-0.0, 0.0, -0.0, 0.0);
    // The permute swaps the two doubles inside each 128-bit half, then the mask negates the new
    // first one: (3, 4) becomes (-4, 3). One vector holds two pairs, hence the step of 2.
    Blocks<8, 2>(
        n, [&](int32_t i) { StoreD(dst + 2 * i, _mm256_xor_pd(_mm256_permute_pd(LoadD(src + 2 * i), 0x5), negLow)); },
        [&](int32_t i)
        {
            // Both parts are read first, since in place the first store overwrites re.
            const double re = src[2 * i], im = src[2 * i + 1];
            dst[2 * i] = -im;
            dst[2 * i + 1] = re;
        });
}

// The product is grouped as (x * x) * x in both paths, so they round alike.
void CubeDouble(double* dst, const double* src, int32_t n)
{
    Blocks<16, 4>(
        n,
        [&](int32_t i)
        {
            const __m256d x = LoadD(src + i);
            StoreD(dst + i, _mm256_mul_pd(_mm256_mul_pd(x, x), x));
        },
        [&](int32_t i) { dst[i] = (src[i] * src[i]) * src[i]; });
}

// Squares the square, two multiplications instead of three; the tail keeps the same grouping.
void Pow4Double(double* dst, const double* src, int32_t n)
{
    Blocks<16, 4>(
        n,
        [&](int32_t i)
        {
            const __m256d x = LoadD(src + i);
            const __m256d s = _mm256_mul_pd(x, x);
            StoreD(dst + i, _mm256_mul_pd(s, s));
        },
        [&](int32_t i)
        {
            const double s = src[i] * src[i];
            dst[i] = s * s;
        });
}

void SwapDouble(double* a, double* b, int32_t n)
{
    Blocks<8, 4>(
        n,
        [&](int32_t i)
        {
            // Both vectors are loaded before either is stored, otherwise one side's values would
            // be lost.
            const __m256d x = LoadD(a + i), y = LoadD(b + i);
            StoreD(a + i, y);
            StoreD(b + i, x);
        },
        [&](int32_t i)
        {
            // The tail moves raw bits, so NaN payloads and signed zeros pass unchanged.
            uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            std::memcpy(a + i, &y, 8);
            std::memcpy(b + i, &x, 8);
        });
}
}
