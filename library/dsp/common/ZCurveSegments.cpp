#include "library/dsp/common/ZCurveSegments.h"

#include <cmath>

void SetupQuadraticSegment(ZQuadraticSegment& segment, const ZCurvePoint& p0, const ZCurvePoint& p1,
                           const ZCurvePoint& p2)
{
    const double a = p0.y - 2.0 * p1.y + p2.y;
    const double b = 2.0 * (p1.y - p0.y);
    const double c = p0.y;
    const double g = p0.x - 2.0 * p1.x + p2.x;
    if (std::fabs(g) >= 1e-10)
    {
        segment.a = a;
        segment.b = b;
        segment.c = c;
        segment.p = (p0.x - p1.x) / g;
        segment.q = p1.x * p1.x - p0.x * p2.x;
        segment.g = g;
        segment.r = 1.0 / g;
        segment.linear = 0;
        return;
    }
    // x runs linearly with t: t = (x - x0) f.
    const double f = 1.0 / (p2.x - p0.x);
    const double x0 = p0.x;
    segment.a = a * f * f;
    segment.b = b * f - 2.0 * a * f * f * x0;
    segment.c = p0.y + a * f * f * x0 * x0 - b * f * x0;
    segment.linear = 1;
}

void FitQuarticSegment(ZQuarticSegment& segment, ZCurvePoint& p, ZCurvePoint& q)
{
    segment.offset = -p.x;
    q.x -= p.x;
    p.x = 0.0;
    const double w = q.x > 1e-5 ? q.x : 1e-5;
    const double r = 1.0 / w;
    const double dy = q.y - p.y;
    const double r2 = r * r;
    segment.c4 = segment.c4 * dy * r2 * r2;
    segment.c3 = segment.c3 * dy * r2 * r;
    segment.c2 = segment.c2 * dy * r2;
    segment.c1 = segment.c1 * dy * r;
    segment.c0 = p.y + dy * segment.c0;
}

void ComputeCubicSegment(double out[4], const ZCurvePoint& p0, double m0, const ZCurvePoint& p1, double m1)
{
    const double x0 = p0.x;
    const double h = p1.x - x0;
    const double dy = p1.y - p0.y;
    const double d = (3.0 * dy - (2.0 * m0 + m1) * h) / (h * h);
    const double e = (dy - (d * h * h + m0 * h)) / (h * h * h);
    out[0] = e;
    out[1] = d - 3.0 * e * x0;
    out[2] = 3.0 * e * x0 * x0 - 2.0 * d * x0 + m0;
    out[3] = d * x0 * x0 + p0.y - (e * x0 * x0 + m0) * x0;
}
