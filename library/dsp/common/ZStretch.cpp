#include "library/dsp/common/ZStretch.h"

#include "library/dsp/kernels/ZStretchKernels.h"

void StretchSamples(float* samples, int32_t oldCount, int32_t newCount)
{
    ZVectorKernels::Stretch(samples, oldCount, newCount);
}
