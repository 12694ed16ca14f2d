#include "library/dsp/common/ZCompiledCurve.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// The end of the run from i + 1 on: the first index whose value lies below lo or at or above hi (a NaN bound never
// ends it), or count. Four values to a comparison while none ends the run.
int32_t CurveRunEnd(const float* input, int32_t i, int32_t count, float lo, float hi)
{
    int32_t end = i + 1;
#if defined(__GNUC__)
    using F4 = float __attribute__((vector_size(16)));
    using I4 = int32_t __attribute__((vector_size(16)));
    const F4 los = {lo, lo, lo, lo};
    const F4 his = {hi, hi, hi, hi};
    for (; end + 4 <= count; end += 4)
    {
        F4 x;
        std::memcpy(&x, input + end, sizeof x);
        const I4 out = (x < los) | (his <= x);
        if ((out[0] | out[1] | out[2] | out[3]) != 0)
            break;
    }
    if (end < count && end + 4 > count && count - 4 > i)
    {
        // The loop ran out short of the end: the last one to three values by the four that end the input (the
        // others among them lie after i and inside). The run reaches the end when none of them ends it.
        F4 x;
        std::memcpy(&x, input + (count - 4), sizeof x);
        const I4 out = (x < los) | (his <= x);
        if ((out[0] | out[1] | out[2] | out[3]) == 0)
            return count;
    }
#endif
    for (; end < count; ++end)
    {
        const float x = input[end];
        if (x < lo || hi <= x)
            break;
    }
    return end;
}
}  // namespace

float ZCurveSegment::FloatAtOrAbove(double x)
{
    if (std::isnan(x))
        return std::nanf("");
    if (x > double(FLT_MAX))
        return HUGE_VALF;
    if (x < -double(FLT_MAX))
        return x == -HUGE_VAL ? -HUGE_VALF : -FLT_MAX;
    const float f = float(x);
    return double(f) < x ? std::nextafter(f, HUGE_VALF) : f;
}

void ZCurveSegment::EvaluateBlock(float* output, const float* input, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i)
        output[i] = float(Evaluate(double(input[i])));
}

void ZCompiledCurve::Clear()
{
    segments_.clear();
    lastX_ = 0.0;
    current_ = 0;
}

int32_t ZCompiledCurve::Locate(double x)
{
    const int32_t last = int32_t(segments_.size()) - 1;
    int32_t i = current_ < last ? current_ : last;
    if (i < 0)
        i = 0;
    if (x < lastX_)
    {
        // The first segment below i whose end lies at or below x: x belongs to the one after it.
        int32_t k = i - 1;
        while (k >= 0 && !(segments_[size_t(k)]->GetEndX() <= x))
            --k;
        i = k + 1;
    }
    while (i < last && x >= segments_[size_t(i)]->GetEndX())
        ++i;
    current_ = i;
    lastX_ = x;
    return i;
}

double ZCompiledCurve::Evaluate(double x)
{
    if (segments_.empty())
        return 0.0;
    return segments_[size_t(Locate(x))]->Evaluate(x);
}

void ZCompiledCurve::EvaluateBlock(float* output, const float* input, int32_t count)
{
    if (segments_.empty())
    {
        for (int32_t i = 0; i < count; ++i)
            output[i] = 0.0f;
        return;
    }
    const int32_t last = int32_t(segments_.size()) - 1;
    int32_t i = 0;
    while (i < count)
    {
        // The first and the last segment are open below and above. A value inside the cached segment (by its float
        // ends, which decide as the ends do) stays there, as Locate would find: no search.
        int32_t k = current_ < last ? current_ : last;
        if (k < 0)
            k = 0;
        float lo = k > 0 ? segments_[size_t(k - 1)]->GetEndFloat() : std::nanf("");
        float hi = k < last ? segments_[size_t(k)]->GetEndFloat() : std::nanf("");
        const float x = input[i];
        // (A NaN end below: Locate searches past it, so it searches.)
        if (x < lo || hi <= x || (k > 0 && lo != lo))
        {
            k = Locate(double(x));
            lo = k > 0 ? segments_[size_t(k - 1)]->GetEndFloat() : std::nanf("");
            hi = k < last ? segments_[size_t(k)]->GetEndFloat() : std::nanf("");
        }
        else
            current_ = k;
        const int32_t end = CurveRunEnd(input, i, count, lo, hi);
        // Read before the run is written: output may be input.
        lastX_ = double(input[end - 1]);
        segments_[size_t(k)]->EvaluateBlock(output + i, input + i, end - i);
        i = end;
    }
}
