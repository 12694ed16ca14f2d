#include "library/dsp/kernels/ZDetectorKernels.h"

#include "library/dsp/kernels/ZKernelSimd.h"

#include <cmath>

namespace simd = ZKernelsSSE2::simd;

namespace
{
// Four floats and their bit patterns, in the compiler's vector extensions (one SSE2 register each).
using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));

F4 LoadF4(const float* p)
{
    F4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

void StoreF4(float* p, F4 v) { __builtin_memcpy(p, &v, sizeof v); }

// ln x for positive normal x: x = m 2^k with m in [sqrt(1/2), sqrt(2)), ln m from a polynomial in m - 1
// (Cephes' single-precision coefficients), k ln 2 added in two parts.
[[gnu::always_inline]] inline F4 LnNormal(F4 x)
{
    const I4 bits = (I4)x;
    I4 k = ((bits >> 23) & 0xff) - 126;
    F4 m = (F4)((bits & 0x007fffff) | 0x3f000000);  // in [0.5, 1)
    const I4 small = m < 0.70710678118654752f;
    k += small;  // -1 where m doubles
    m = (small ? m + m : m) - 1.0f;
    const F4 z = m * m;
    F4 y = m * 7.0376836292e-2f - 1.1514610310e-1f;
    y = y * m + 1.1676998740e-1f;
    y = y * m - 1.2420140846e-1f;
    y = y * m + 1.4249322787e-1f;
    y = y * m - 1.6668057665e-1f;
    y = y * m + 2.0000714765e-1f;
    y = y * m - 2.4999993993e-1f;
    y = y * m + 3.3333331174e-1f;
    y = y * m * z;
    const F4 kf = __builtin_convertvector(k, F4);
    y += kf * -2.12194440e-4f;
    y += z * -0.5f;
    return (m + y) + kf * 0.693359375f;
}
}

void ZDetectorKernels::Sqrt(float* v, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(v + i, _mm_sqrt_ps(_mm_loadu_ps(v + i)));
#endif
    for (; i < n; ++i)
        v[i] = std::sqrt(v[i]);
}

void ZDetectorKernels::ScaledRoot(double* out, const float* in, int32_t n, double scale)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const simd::D2 s(scale), zero(0.0);
    for (; i + 2 <= n; i += 2)
    {
        const simd::D2 x = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i))));
        // max(x, 0) as the vector unit takes it: 0 for NaN.
        Sqrt(Max(x * s, zero)).Store(out + i);
    }
#endif
    for (; i < n; ++i)
        out[i] = simd::Sqrt(simd::Max(double(in[i]) * scale, 0.0));
}

void ZDetectorKernels::LnOffset(float* out, const float* in, int32_t n, float offset)
{
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const F4 x = LoadF4(in + i) + offset;
        const I4 normal = (x >= 1.17549435e-38f) & (x <= 3.40282347e38f);
        F4 y = LnNormal(x);
        if (!(normal[0] & normal[1] & normal[2] & normal[3]))
            for (int32_t k = 0; k < 4; ++k)
                if (!normal[k])
                    y[k] = std::log(x[k]);
        StoreF4(out + i, y);
    }
    for (; i < n; ++i)
    {
        const float x = in[i] + offset;
        if (x >= 1.17549435e-38f && x <= 3.40282347e38f)
        {
            F4 v = {x, 1.0f, 1.0f, 1.0f};
            out[i] = LnNormal(v)[0];
        }
        else
            out[i] = std::log(x);
    }
}
