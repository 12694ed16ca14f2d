#include "library/params/parameters/ZRampHorizon.h"

thread_local int32_t ZRampHorizon::horizon_ = 0;

int32_t ZRampHorizon::Get() { return horizon_; }

void ZRampHorizon::Set(int32_t samples) { horizon_ = samples > 0 ? samples : 0; }

double ZRampHorizon::Reach(double from, double to, int32_t n)
{
    const int32_t h = horizon_;
    if (h <= n || n <= 0)
        return to;
    return from + (to - from) * (double(n) / double(h));
}
