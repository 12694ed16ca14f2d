#include "library/dsp/common/ZStretch.h"

#include "library/dsp/kernels/ZStretchKernels.h"

void StretchSamples(float* samples, int32_t oldCount, int32_t newCount)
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
        ZVectorKernels::StretchInterior(p, n, scale, false);
        p[n] = p[oldCount - 1];
    }
    else
    {
        p[n] = p[oldCount - 1];
        ZVectorKernels::StretchInterior(p, n, scale, true);
    }
}
