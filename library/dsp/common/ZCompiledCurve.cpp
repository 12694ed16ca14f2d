#include "library/dsp/common/ZCompiledCurve.h"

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
        const int32_t k = Locate(double(input[i]));
        const double lower = k > 0 ? segments_[size_t(k - 1)]->GetEndX() : 0.0;
        const double upper = segments_[size_t(k)]->GetEndX();
        int32_t end = i + 1;
        while (end < count)
        {
            const double x = double(input[end]);
            if ((k > 0 && x < lower) || (k < last && x >= upper))
                break;
            ++end;
        }
        // Read before the run is written: output may be input.
        lastX_ = double(input[end - 1]);
        segments_[size_t(k)]->EvaluateBlock(output + i, input + i, end - i);
        i = end;
    }
}
