#pragma once
// What a waveform viewer's curve should show: the period read linearly at each column's phase, and the value a
// curve point stands for.
#include "library/gui/generators/ZWaveformViewer.h"

#include <cmath>
#include <cstdint>

namespace generatorview
{
// Column i of n: the 8192-sample period read linearly at phase i / n.
inline double TableAt(const float* table, int32_t i, int32_t n)
{
    const double at = double(i) * 8192.0 / double(n);
    const int32_t k = int32_t(std::floor(at));
    const double f = at - double(k);
    return double(table[k]) * (1.0 - f) + double(table[(k + 1) % 8192]) * f;
}

// The table value a point of the viewer's curve is drawn for.
inline double CurveValue(const ZWaveformViewer& viewer, const ZPointF& point)
{
    const ZRect r = viewer.GetClientRect();
    const int32_t g = (r.bottom - r.top - 1 - 8) / 2;
    const int32_t y0 = r.bottom - g - ZWaveformViewer::kMargin;
    return (double(y0) - point.y) / double(g);
}

// The reader's fixed-point phase moves a steep shape (the noise) by a little.
inline constexpr double kCurveTolerance = 2e-3;
}  // namespace generatorview
