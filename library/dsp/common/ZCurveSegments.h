#pragma once
// Set-ups of curve segments drawn by the envelope editor and the signal generator: a quadratic Bezier segment,
// a quartic shape fitted into a rectangle and a cubic through two points with given slopes. The evaluators
// that read them belong to the envelope shapes.

#include <cstdint>

struct ZCurvePoint
{
    double x = 0.0;
    double y = 0.0;
};

// y(t) = a t^2 + b t + c with x(t) quadratic as well. When x is linear in t (linear == 1), a, b and c hold y
// directly as a polynomial in x. Otherwise t follows from x as t = p +- sqrt(q + g x) / g, r = 1 / g.
struct ZQuadraticSegment
{
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    int32_t linear = 0;
    double p = 0.0;
    double q = 0.0;
    double g = 0.0;
    double r = 0.0;
};

// y = c0 + c1 u + c2 u^2 + c3 u^3 + c4 u^4 with u = x + offset.
struct ZQuarticSegment
{
    double offset = 0.0;
    double c4 = 0.0;
    double c3 = 0.0;
    double c2 = 0.0;
    double c1 = 0.0;
    double c0 = 0.0;
};

// The quadratic Bezier curve through control points p0, p1, p2.
void SetupQuadraticSegment(ZQuadraticSegment& segment, const ZCurvePoint& p0, const ZCurvePoint& p1,
                           const ZCurvePoint& p2);

// Maps the polynomial held in segment, drawn on the unit square, onto the rectangle from p to q: afterwards
// y(x) = p.y + (q.y - p.y) f((x - p.x) / w) with w = max(q.x - p.x, 1e-5). p.x becomes 0 and q.x the width.
void FitQuarticSegment(ZQuarticSegment& segment, ZCurvePoint& p, ZCurvePoint& q);

// The cubic through p0 and p1 with slopes m0 and m1 at them, in absolute x, highest power first:
// y = out[0] x^3 + out[1] x^2 + out[2] x + out[3]. x0 == x1 gives non-finite values.
void ComputeCubicSegment(double out[4], const ZCurvePoint& p0, double m0, const ZCurvePoint& p1, double m1);
