/*
 * Builds a dynamics curve as a short list of breakpoints in dB and hands it to a shape as linear
 * points. Build collects one breakpoint per stage between a start at the floor and an end at
 * topLevel, sorts them, then sets their output levels from the bottom up. The order of the steps
 * matters: BuildLines needs rising x, ApplyFloor needs finished y, and ApplyGate cuts into the
 * floored curve. They all edit the same list, so indices move as breakpoints are inserted and
 * removed.
 */
#include "library/dsp/dynamics/ZDynamicsTransferCurve.h"

#include "library/core/containers/ZArray.h"
#include "library/dsp/dynamics/ZCurveShape.h"

#include <algorithm>
#include <cmath>

namespace
{
// 20 / ln 10, which takes a natural logarithm to dB; kFromDb is its inverse, ln 10 / 20.
constexpr double kToDb = 8.685889638065037;
constexpr double kFromDb = 0.11512925464970228;
constexpr double kFloor = ZDynamicsTransferCurve::kFloorDb;

using BreakpointList = ZArray<ZCurveBreakpoint, 16>;

double ToDb(double level)
{
    // The negated test sends NaN to the floor along with zero and negative levels; infinity ends
    // there too.
    if (!(level > 0.0) || !std::isfinite(level))
        return kFloor;
    return std::log(level) * kToDb;
}

// The cut lies a hair above -140 dB, so a floor level with a small rounding error still becomes
// exactly 0.
double ToLinear(double db) { return db > -139.9999999999 ? std::exp(db * kFromDb) : 0.0; }

ZCurveBreakpoint Breakpoint(double x, double ratioBelow, double ratioAbove, double knee, double range, double y)
{
    ZCurveBreakpoint b;
    b.x = x;
    b.ratioBelow = ratioBelow;
    b.ratioAbove = ratioAbove;
    b.knee = knee;
    b.range = range;
    b.y = y;
    return b;
}

// Bottom-up merge sort by x (run width doubling from 1); the left element wins unless its x exceeds the right
// one's by more than 1e-10, so equal thresholds keep their order.
void SortByX(BreakpointList& list)
{
    const int32_t n = list.GetCount();
    BreakpointList scratch;
    scratch.SetCount(n);
    ZCurveBreakpoint* a = list.Items();
    ZCurveBreakpoint* b = scratch.Items();
    for (int32_t width = 1; width < n; width *= 2)
    {
        for (int32_t lo = 0; lo < n; lo += 2 * width)
        {
            const int32_t mid = std::min(lo + width, n);
            const int32_t hi = std::min(lo + 2 * width, n);
            int32_t i = lo;
            int32_t j = mid;
            int32_t k = lo;
            while (i < mid && j < hi)
                b[k++] = a[i].x > a[j].x + 1e-10 ? a[j++] : a[i++];
            while (i < mid)
                b[k++] = a[i++];
            while (j < hi)
                b[k++] = a[j++];
        }
        std::swap(a, b);
    }
    // After an odd number of passes the result is in scratch: five breakpoints take widths 1, 2
    // and 4, so they are copied back.
    if (a != list.Items())
        for (int32_t i = 0; i < n; ++i)
            list[i] = a[i];
}

void ShiftY(BreakpointList& list, int32_t end, double shift)
{
    if (shift == 0.0)
        return;
    for (int32_t i = 0; i < end; ++i)
        list[i].y += shift;
}

// Removes the breakpoints first .. last (inclusive; nothing when last < first).
void RemoveRange(BreakpointList& list, int32_t first, int32_t last)
{
    // Runs from the back, so that the indices still to be removed stay valid.
    for (int32_t i = last; i >= first; --i)
        list.RemoveAt(i);
}

// Visits each breakpoint q with its lower neighbour p, whose y is already set. An expander bends
// the curve below its threshold, so the part already built is shifted down to meet it or replaced
// by a point on the floor.
void BuildLines(BreakpointList& list)
{
    int32_t m = 1;
    while (m < list.GetCount())
    {
        const ZCurveBreakpoint p = list[m - 1];
        ZCurveBreakpoint& q = list[m];
        const double s = (q.x - p.x) / p.ratioAbove;
        q.y = p.y + s;
        if (q.ratioBelow > 0.0)
        {
            // An expander or gate at q.
            const double a = q.ratioBelow;
            const double x = q.x;
            const double y = q.y;
            const double rangeStart = std::fabs(q.range - 96.0) < 1e-10 ? kFloor : x - q.range;
            if (rangeStart - 1e-10 > p.x || std::fabs(p.ratioAbove - 1.0) >= 1e-10)
            {
                // The expander stops before p, or the line below it is not unity.
                const double xs = std::max(rangeStart, (p.x + x) / 2.0);
                const double ys = y + (xs - x) * a;
                if (ys > kFloor)
                {
                    q.ratioAbove = p.ratioAbove;
                    // With xs at the midpoint: p = (-40, -30) with ratio 2 and q at -20 give s =
                    // 10 and y = -20; an expander of 2 gives ys = -40, so the part below drops by
                    // 15 and its line meets ys.
                    const double shift = std::min(ys - p.y - s / 2.0, 0.0);
                    list.InsertAt(m, Breakpoint(xs, a, a, q.knee, 96.0, ys));
                    ShiftY(list, m, shift);
                    m += 2;
                }
                else
                {
                    // The expander line reaches the floor first.
                    const ZCurveBreakpoint floorPoint =
                        Breakpoint(x + (kFloor - y) / a, a, q.ratioAbove, q.knee, 96.0, kFloor);
                    // floorPoint was filled beforehand because q refers into the list. Only the
                    // start stays below it, which puts q at index 2 and the next breakpoint at 3.
                    RemoveRange(list, 1, m - 1);
                    list.InsertAt(1, floorPoint);
                    m = 3;
                }
            }
            else
            {
                const double y1 = y - (x - p.x) * a;  // the expander line at p
                if (y1 >= kFloor)
                {
                    list[m - 1].ratioAbove = a;
                    // For p = (-60, -60), q = (-20, -20) and a = 2, y1 is -100, so everything up
                    // to p moves down by 40.
                    ShiftY(list, m, y1 - p.y);
                    m += 1;
                }
                else
                {
                    // With q = (-20, -20) and a = 10 the line meets the floor at -20 - 120 / 10 =
                    // -32.
                    list.InsertAt(m, Breakpoint(x + (kFloor - y) / a, a, a, q.knee, q.range, kFloor));
                    RemoveRange(list, 1, m - 1);
                    m = 3;
                }
            }
        }
        else
        {
            // At threshold + range the ratio that was in force below the stage returns.
            if (q.ratioAbove > 0.0 && m < list.GetCount() - 1 && q.x + q.range < list[m + 1].x - 1e-10)
                list.InsertAt(m + 1, Breakpoint(q.x + q.range, -1.0, p.ratioAbove, q.knee, 96.0, q.y));
            // An inserted range end is visited next and gets its real y there: threshold -20,
            // ratio 4 and range 12 put it at x = -8, 3 dB above q.
            m += 1;
        }
    }
}

void ApplyFloor(BreakpointList& list)
{
    const int32_t n = list.GetCount();
    int32_t j = 0;
    while (j < n && !(list[j].y + 1e-10 >= kFloor))
        ++j;
    // No breakpoint reaches the floor: the curve stays below it and converts to silence.
    if (j == 0 || j == n)
        return;
    ZCurveBreakpoint& a = list[j - 1];
    const ZCurveBreakpoint& b = list[j];
    // Slides the last point below the floor along its line to the crossing: (-60, -180) before
    // (-20, -20) moves to x = -50.
    a.x = a.x + (b.x - a.x) * (kFloor - a.y) / (b.y - a.y);
    for (int32_t i = 0; i < j; ++i)
        list[i].y = kFloor;
}

void ApplyGate(BreakpointList& list, const ZDynamicsGate& gate)
{
    const double xg = ToDb(gate.threshold);
    const double xw = xg - gate.width;
    // The lower bound of 1e-40 is -800 dB, which ToLinear turns into silence.
    const double yg = ToDb(std::max(gate.floor, 1e-40));
    const int32_t n = list.GetCount();
    int32_t t = 1;
    if (n >= 3)
    {
        t = n - 1;
        for (int32_t i = 1; i <= n - 2; ++i)
            if (list[i].x + 1e-10 >= xg)
            {
                t = i;
                break;
            }
    }
    // Copies, since the removal below shifts the list; the curve's level at the gate threshold is
    // interpolated from them.
    const ZCurveBreakpoint b0 = list[t - 1];
    const ZCurveBreakpoint b1 = list[t];
    RemoveRange(list, 1, t - 1);
    const double dx = b1.x - b0.x;
    const double yAtThreshold = dx != 0.0 ? b0.y + (b1.y - b0.y) * (xg - b0.x) / dx : b1.y;
    list.InsertAt(1, Breakpoint(xg, -1.0, 1.0, gate.knee, 96.0, yAtThreshold));
    list.InsertAt(1, Breakpoint(xw, -1.0, 1.0, gate.knee, 96.0, yg));
    list[0].y = std::min(yg, list[0].y);
}
}

double ZDynamicsTransferCurve::Build(const ZDynamicsStage* stages, int32_t stageCount, const ZDynamicsGate* gate,
                                     ZCurveShape& shape, double topLevel, bool extendTo64)
{
    // Keeps the curve starting at zero even when ApplyFloor has moved the first breakpoint to the
    // right.
    ZCurveShapePoint& origin = shape.AddPoint(0.0, 0.0);
    origin.flags &= uint8_t(~(ZCurveShapePoint::kFixedX | ZCurveShapePoint::kFixedY));

    BreakpointList list;
    list.Add(Breakpoint(kFloor, -1.0, 1.0, 0.0, 96.0, kFloor));
    double smallest = kInfiniteRatio;
    for (int32_t i = 0; i < stageCount; ++i)
    {
        const ZDynamicsStage& stage = stages[i];
        double r = stage.ratio;
        if (std::fabs(r - 20.0) < 1e-10)
            r = kInfiniteRatio;
        else if (!(r > 0.0))
            r = 1.0;
        const double x = ToDb(stage.threshold);
        if (stage.downward)
            list.Add(Breakpoint(x, -1.0, r, stage.knee, stage.range, 0.0));
        else
            list.Add(Breakpoint(x, r, 1.0, stage.knee, stage.range, 0.0));
        // Takes the threshold as given: 0 returns 0 although its breakpoint sits at -140 dB, and
        // NaN leaves the minimum unchanged.
        smallest = std::min(smallest, stage.threshold);
    }
    list.Add(Breakpoint(topLevel, -1.0, 1.0, 0.0, 96.0, 0.0));

    SortByX(list);
    BuildLines(list);
    ApplyFloor(list);
    if (gate != nullptr)
        ApplyGate(list, *gate);

    for (const ZCurveBreakpoint& b : list)
    {
        ZCurveShapePoint& point = shape.AddPoint(ToLinear(b.x), ToLinear(b.y));
        point.smoothX1 = b.knee;
        point.smoothX2 = b.knee;
    }
    const int32_t n = list.GetCount();
    if (extendTo64 && n >= 2 && std::fabs(list[n - 1].x - list[n - 2].x) >= 1e-10)
    {
        const ZCurveBreakpoint& last = list[n - 1];
        const ZCurveBreakpoint& before = list[n - 2];
        // Continues in dB: (-20, -20) and (0, -15) have slope 0.25, which gives 1 dB at +64 dB,
        // linear x 10^(64 / 20).
        const double y64 = last.y + (64.0 - last.x) * (last.y - before.y) / (last.x - before.x);
        shape.AddPoint(1584.893192461113, std::exp(y64 * kFromDb));
    }

    shape.SortPoints();
    shape.RemoveDuplicates();
    // Set only after sorting and removal, which decide the points that end up first and last.
    shape.GetPoint(0).flags |= ZCurveShapePoint::kFixedX;
    shape.GetPoint(shape.GetPointCount() - 1).flags |= ZCurveShapePoint::kFixedX;
    shape.AdvanceChangeCounter();
    return smallest;
}
