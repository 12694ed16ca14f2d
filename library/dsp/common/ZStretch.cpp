#include "library/dsp/common/ZStretch.h"

namespace
{
// Value at position i of the old values spread over n + 1 new positions.
inline float Interpolated(const float* p, int32_t i, double scale)
{
    const double x = double(i) * scale;
    const int32_t k = int32_t(x);
    const double f = x - double(k);
    return float(double(p[k]) + (double(p[k + 1]) - double(p[k])) * f);
}
}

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
        // Ascending: position i reads old values at or after i only, none of them overwritten yet.
        for (int32_t i = 1; i < n; ++i)
            p[i] = Interpolated(p, i, scale);
        p[n] = p[oldCount - 1];
    }
    else
    {
        // Descending: position i reads old values at or before i only.
        p[n] = p[oldCount - 1];
        for (int32_t i = newCount - 2; i >= 1; --i)
            p[i] = Interpolated(p, i, scale);
    }
}
