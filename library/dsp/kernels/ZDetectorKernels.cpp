#include "library/dsp/kernels/ZDetectorKernels.h"

#include "library/dsp/kernels/ZKernelSimd.h"

#include <cmath>

namespace simd = ZKernelsSSE2::simd;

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
