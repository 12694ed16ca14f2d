/*
 * Holds a per-thread stretch length and uses it to scale linear ramps, so a piece shorter than the
 * stretch covers only its share.
 */
#include "library/params/parameters/ZRampHorizon.h"

#include "library/params/parameters/ZParameter.h"

#include <cmath>

thread_local int32_t ZRampHorizon::horizon_ = 0;

int32_t ZRampHorizon::Get() { return horizon_; }

void ZRampHorizon::Set(int32_t samples) { horizon_ = samples > 0 ? samples : 0; }

double ZRampHorizon::Reach(double from, double to, int32_t n)
{
    const int32_t h = horizon_;
    if (h <= n || n <= 0)
        return to;
    // With 64 of 256 samples, a ramp from 0 to 1 reaches 0.25.
    return from + (to - from) * (double(n) / double(h));
}

bool ZRampHorizon::Take(ZValueParameter& parameter, int32_t n, double& start, double& step)
{
    const double v = parameter.GetEffectiveValue();
    const double from = parameter.GetPreviousEffective();
    // The previous value stays put here, so tiny changes add up until they pass the threshold.
    if (std::fabs(v - from) < 1e-10)
    {
        start = v;
        step = 0.0;
        return false;
    }
    const double reached = Reach(from, v, n);
    start = from;
    step = n > 0 ? (reached - from) / n : 0.0;
    parameter.SetPreviousEffective(reached);
    return true;
}
