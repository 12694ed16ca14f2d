#include "library/dsp/common/ZStretch.h"

#include "library/kernels/ZStretchKernels.h"

#include <algorithm>
#include <cstring>

void StretchSamples(float* samples, int32_t oldCount, int32_t newCount)
{
    ZVectorKernels::Stretch(samples, oldCount, newCount);
}

void RotateSamples(float* samples, int32_t first, int32_t count)
{
    // The shorter side waits on the stack while the longer one moves in one block copy, a fraction of the cost of
    // std::rotate's element swaps; sides too long for the stack take those.
    constexpr int32_t kKept = 1024;
    if (first <= 0 || first >= count)
        return;
    float* s = samples;
    const int32_t k = first;
    const int32_t rest = count - k;
    float kept[kKept];
    if (k <= rest && k <= kKept)
    {
        std::memcpy(kept, s, sizeof(float) * size_t(k));
        std::memmove(s, s + k, sizeof(float) * size_t(rest));
        std::memcpy(s + rest, kept, sizeof(float) * size_t(k));
    }
    else if (rest < k && rest <= kKept)
    {
        std::memcpy(kept, s + k, sizeof(float) * size_t(rest));
        std::memmove(s + rest, s, sizeof(float) * size_t(k));
        std::memcpy(s, kept, sizeof(float) * size_t(rest));
    }
    else
        std::rotate(s, s + k, s + count);
}
