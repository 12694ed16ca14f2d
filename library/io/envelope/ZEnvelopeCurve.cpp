/*
 * Compiles an envelope's points into a list of segments ordered by their End and evaluates that
 * list at single positions or in runs. Build copies the points under the envelope's lock, adds one
 * segment per span between two constants, then solves the spans whose slopes depend on neighbours,
 * and finally inserts rounded corners. That order matters, because each pass reads the segments
 * the previous one left. Evaluation shares a cursor that Seek moves, so nearby positions are found
 * in a few steps, but even reading a value changes the curve object.
 */
#include "library/io/envelope/ZEnvelopeCurve.h"

#include "library/core/ZException.h"
#include "library/core/threads/ZLock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr double kFar = ZEnvelopeSegment::kFar;
// End of a span that waits for SolveSmoothRecords; it tells a neighbouring record that this
// segment has no slope to offer yet.
constexpr double kPlaceholderEnd = -kFar;
constexpr double kPi = std::numbers::pi;

const char* const kInvalidType = "Invalid control point type.";

// Normalised quartic weights (w4, w3, w2, w1) of "Mode 2", mapped onto the rectangle from (x0, y0) to (x1, y1).
void QuarticSet(double set[6], double x0, double y0, double x1, double y1, double c)
{
    const double r = 1.0 / std::max(x1 - x0, 1e-5);
    const double dy = y1 - y0;
    // In both cases the weights sum to 1, so the curve gains the full dy at the far edge. Halfway
    // along, c = 0.5 has risen 0.28125 of dy and c = -0.5 has risen 0.71875, its mirror image.
    const bool positive = c > 0;
    const double w4 = c;
    const double w3 = positive ? 0.0 : -4.0 * c;
    const double w2 = positive ? 0.0 : 6.0 * c;
    const double w1 = positive ? 1.0 - c : 1.0 - 3.0 * c;
    set[0] = -x0;
    set[1] = w4 * dy * r * r * r * r;
    set[2] = w3 * dy * r * r * r;
    set[3] = w2 * dy * r * r;
    set[4] = w1 * dy * r;
    set[5] = y0;
}

// p must not be 0, since its reciprocal is stored as well; the exponents passed here come from exp
// and HalfPowerExponent, which give positive values.
void PowerSet(double set[6], double offset, double scale, double base, double range, double p)
{
    set[0] = offset;
    set[1] = scale;
    set[2] = base;
    set[3] = range;
    set[4] = p;
    set[5] = 1.0 / p;
}

// The exponent p for which g^p = 0.5, so a power curve passes half its height at the fraction g of
// its width: g = 0.25 gives 0.5, g = 0.5 gives 1, a straight line. The two floors keep g = 0 and g
// = 1 from dividing by zero or taking the logarithm of infinity.
double HalfPowerExponent(double g) { return std::numbers::ln2 / std::max(std::log(1.0 / std::max(g, 1e-10)), 1e-10); }

// "Smooth 2": the mean of the two chord slopes at b, 0 at a peak-free corner or a span too narrow.
double MeanChordSlope(const double a[2], const double b[2], const double c[2])
{
    // For (0,0), (1,1), (2,3) the slope is (2 + 1) / 2 = 1.5. At the envelope's ends the missing
    // neighbour is a copy of the point itself, so the width test fails and the slope is 0.
    if (std::fabs(a[0] - b[0]) >= 1e-6 && std::fabs(b[0] - c[0]) >= 1e-6 && b[1] - 1e-10 > std::min(a[1], c[1]))
        return ((c[1] - b[1]) / (c[0] - b[0]) + (b[1] - a[1]) / (b[0] - a[0])) / 2.0;
    return 0.0;
}
}

// Squaring drops the sign: c = 0.25 and c = -0.25 both give 4 items, c = 1 gives 64. With the
// integral flag c = 0.2 gives 3 instead of 2.56.
double ZEnvelopeCurve::ItemCount(double c, uint32_t flags)
{
    const double t = c * c * 64.0;
    if ((flags & ZEnvelopePoint::kIntegralCurvature) != 0)
        return std::max(1.0, std::floor(t + 0.5));
    return std::max(0.5, t);
}

ZEnvelopeSegment& ZEnvelopeCurve::AppendSegment() { return segments_.Add(ZEnvelopeSegment()); }

void ZEnvelopeCurve::Clear()
{
    builtEnvelope_ = nullptr;
    builtCounter_ = -1;
    pointCopies_.Free();
    smoothRecords_.Free();
    segments_.Free();
    cursor_ = 0;
}

void ZEnvelopeCurve::CopyFrom(const ZEnvelopeCurve& other)
{
    if (&other == this)
        return;
    cursorX_ = other.cursorX_;
    cursor_ = other.cursor_;
    rangeMinX_ = other.rangeMinX_;
    rangeMaxX_ = other.rangeMaxX_;
    segments_ = other.segments_;
    // The point copies are not taken over, so GetSmoothingRange keeps answering from this curve's
    // own last build.
    builtCounter_ = -1;
    builtEnvelope_ = nullptr;
}

bool ZEnvelopeCurve::Build(const ZEnvelope& envelope, bool useLivePoints, bool force)
{
    const ZLockGuard guard = ZLockGuard::Wait(envelope.GetLock());
    // The cursor and range are reset even when the segments turn out to be current and false is
    // returned.
    cursor_ = 0;
    cursorX_ = envelope.MinX;
    rangeMinX_ = envelope.MinX;
    rangeMaxX_ = envelope.MaxX;
    const int32_t counter = envelope.GetChangeCounter();
    if (!force && counter != 0 && counter == builtCounter_ && builtEnvelope_ == &envelope)
        return false;
    // Recorded before compiling. If AddSpan throws, an unforced Build with the same nonzero
    // counter would accept the partial segment list as current, hence the need for force.
    builtCounter_ = counter;
    builtEnvelope_ = &envelope;
    segments_.RemoveAll();
    smoothRecords_.RemoveAll();
    const int32_t count = envelope.GetPointCount();
    smoothRecords_.Reserve(2 * count);

    if (count < 2)
    {
        ZEnvelopeSegment& only = AppendSegment();
        // With no points the value is the middle of the y range, 0.5 for 0 to 1.
        only.SetConstant(count == 0 ? (envelope.MinY + envelope.MaxY) / 2.0 : envelope.GetPoint(0).y);
        only.End = kFar;
        return true;
    }

    // Later steps work on these copies, so snapshot values and re-sorting leave the envelope's own
    // points alone.
    pointCopies_.SetCount(count);
    for (int32_t i = 0; i < count; ++i)
        pointCopies_[i] = envelope.GetPoint(i);
    if (!useLivePoints && (envelope.GetFlags() & ZEnvelope::kExposedAsParameters) != 0)
    {
        // Automation writes the snapshot; the audio side compiles from it.
        bool broken = false;
        double largest = -kFar;
        const int32_t bound = std::min(count, ZEnvelope::kSnapshotPoints);
        for (int32_t i = 0; i < bound; ++i)
        {
            ZEnvelopePointRecord record;
            ZEnvelopePoint& copy = pointCopies_[i];
            if (envelope.ReadSnapshot(i, record))
            {
                copy.x = record.x;
                copy.y = record.y;
                copy.c = record.shape[1];
                copy.SmoothX1 = record.shape[2];
                copy.SmoothX2 = record.shape[3];
            }
            // Snapshot positions can overtake each other, while spans need ascending x. Equal
            // positions do not count as broken.
            broken = broken || copy.x < largest;
            largest = std::max(largest, copy.x);
        }
        // Comparing with the last snapshot point is enough: if it were not the largest so far,
        // broken would already be set.
        if (count > bound && pointCopies_[bound].x < pointCopies_[bound - 1].x)
            broken = true;
        if (broken)
            ZEnvelope::SortPointArray(pointCopies_.Items(), count);
    }

    const ZEnvelopePoint* copies = pointCopies_.Items();
    // This leading constant fixes the numbering the later passes rely on: segment i ends at point
    // i, and segment i + 1 starts there.
    ZEnvelopeSegment& first = AppendSegment();
    first.SetConstant(copies[0].y);
    first.End = copies[0].x;
    for (int32_t i = 0; i + 1 < count; ++i)
        AddSpan(copies[i], copies[i + 1], i);
    ZEnvelopeSegment& last = AppendSegment();
    last.SetConstant(copies[count - 1].y);
    last.End = kFar;

    // Must run before SmoothCorners, whose insertions would shift the segment indices stored in
    // the records.
    SolveSmoothRecords();
    SmoothCorners();
    return true;
}

void ZEnvelopeCurve::AddSpan(const ZEnvelopePoint& p, const ZEnvelopePoint& q, int32_t startIndex)
{
    const double dx = q.x - p.x;
    const double dy = q.y - p.y;
    ZEnvelopeSegment segment;
    segment.End = q.x;
    const double n = ItemCount(p.c, p.FlagsB);
    // Negative curvature swaps the two levels for the saw, triangle and sine shapes, so they start
    // from the end point's y.
    const bool downwards = p.c < -1e-10;
    const double start = downwards ? q.y : p.y;
    const double other = downwards ? p.y : q.y;
    // Written as a negated test so a NaN width also ends up here. A jump this narrow holds the
    // start value and avoids the divisions by dx below.
    if (!(dx > 1e-8))
    {
        segment.SetConstant(p.y);
        segments_.Add(segment);
        return;
    }
    switch (p.Type)
    {
    case 8:
        if (n <= 1)
            segment.SetConstant(p.y);
        else
            segment.SetSteps(p.x, p.y, dx * (1.0 / n), dy * (1.0 / n));
        break;
    case 9:
        // The curvature's sign picks which level comes first. Each level lasts half an item: n = 4
        // over a width of 1 gives 0.125.
        if (p.c > 1e-10)
            segment.SetPulses(p.x, q.y, p.y, dx / (2.0 * n));
        else
            segment.SetPulses(p.x, p.y, q.y, dx / (2.0 * n));
        break;
    case 10:
        segment.SetSaw(p.x, start, other - start, n / dx);
        break;
    case 11:
        // Half a cycle less than n, so a whole n covers an odd number of half cycles: n = 3 gives
        // 2.5 cycles. The sines below use the same count, as (2n - 1) pi.
        segment.SetTriangles(p.x, start, other - start, (n - 0.5) / dx);
        break;
    case 12:
        segment.SetSines(p.x, start + (other - start) / 2.0, (other - start) / 2.0, (2.0 * kPi * n - kPi) / dx);
        break;
    case 6:
    case 7:
    {
        SmoothRecord record;
        // The index this segment receives from the Add at the end of the function; nothing may be
        // added in between.
        record.SegmentIndex = segments_.GetCount();
        record.Type = p.Type;
        const int32_t count = pointCopies_.GetCount();
        const ZEnvelopePoint& before = pointCopies_[std::max(startIndex - 1, 0)];
        const ZEnvelopePoint& after = pointCopies_[std::min(startIndex + 2, count - 1)];
        const ZEnvelopePoint* four[4] = {&before, &p, &q, &after};
        for (int32_t k = 0; k < 4; ++k)
        {
            record.P[k][0] = four[k]->x;
            record.P[k][1] = four[k]->y;
        }
        smoothRecords_.Add(record);
        segment.End = kPlaceholderEnd;
        break;
    }
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    {
        const bool usesCx = p.Type == 3;
        if (std::fabs(dy) < 1e-10)
        {
            segment.SetConstant(p.y);
            break;
        }
        // Type 3 bends through cx as well, so it is straight only when both values are zero.
        if (std::fabs(p.c) < 1e-10 && (!usesCx || std::fabs(p.cx) < 1e-10))
        {
            const double slope = dy / dx;
            segment.SetLinear(p.y - slope * p.x, slope);
            break;
        }
        const double c = p.c;
        switch (p.Type)
        {
        case 0:
        {
            // s is the slope at the start and k2 the bend that still reaches q.y; the call expands
            // them into powers of x. For c = 0.5 on a unit span both are 0.5, and the value
            // halfway is 0.375.
            const double s = (1.0 - c) * dy / dx;
            const double k2 = (q.y - (s * dx + p.y)) / (dx * dx);
            segment.SetQuadratic(k2, s - 2.0 * k2 * p.x, p.y - (s - k2 * p.x) * p.x);
            break;
        }
        case 1:
        {
            double set[6];
            QuarticSet(set, p.x, p.y, q.x, q.y, c);
            segment.SetQuartic(set);
            break;
        }
        case 4:
        {
            const double mx = (p.x + q.x) / 2.0;
            const double my = (p.y + q.y) / 2.0;
            double a[6], b[6];
            QuarticSet(a, p.x, p.y, mx, my, c);
            // Negating c for the second half makes it the first half turned about the midpoint,
            // giving an S shape.
            QuarticSet(b, mx, my, q.x, q.y, -c);
            segment.SetDoubleQuartic(a, b, mx);
            break;
        }
        case 2:
        {
            double set[6];
            // The exponent is 1 at c = 0, about 4.48 at c = 0.5 and the reciprocal, about 0.22, at
            // c = -0.5.
            PowerSet(set, -p.x, 1.0 / dx, p.y, dy, std::exp(3.0 * c));
            segment.SetPower(set);
            break;
        }
        case 5:
        {
            const double split = (p.x + q.x) / 2.0;
            const double mid = (p.y + q.y) / 2.0;
            // Maps c from -1..1 to 0..1. For c = 0.5 the first half reaches its mid height at 0.75
            // of its width, the second at 0.25.
            const double g = c / 2.0 + 0.5;
            double a[6], b[6];
            PowerSet(a, -p.x, 1.0 / (split - p.x), p.y, mid - p.y, HalfPowerExponent(g));
            PowerSet(b, -split, 1.0 / (q.x - split), mid, q.y - mid, HalfPowerExponent(1.0 - g));
            segment.SetDoublePower(a, b, split);
            break;
        }
        default:
            // cx and c place the control point in the span's rectangle: 0, 0 is the centre, while
            // cx = -1, c = 1 is the corner (p.x, q.y).
            segment.SetQuadraticBezier(p.x, p.y, p.x + (p.cx + 1.0) / 2.0 * dx, p.y + (c + 1.0) / 2.0 * dy, q.x, q.y);
            break;
        }
        break;
    }
    default:
        throw ZException(kInvalidType);
    }
    segments_.Add(segment);
}

void ZEnvelopeCurve::SolveSmoothRecords()
{
    for (int32_t r = 0; r < smoothRecords_.GetCount(); ++r)
    {
        const SmoothRecord& record = smoothRecords_[r];
        const int32_t index = record.SegmentIndex;
        double d1 = 0.0;
        double d2 = 0.0;
        if (record.Type == 6)
        {
            // Both neighbours exist, because constants bracket the spans. Records run in ascending
            // order, so a smooth span on the left is already solved, while one on the right still
            // carries the placeholder and counts as slope 0.
            d1 = segments_[index - 1].SlopeBefore(record.P[1][0]);
            const ZEnvelopeSegment& after = segments_[index + 1];
            d2 = after.End == kPlaceholderEnd ? 0.0 : after.SlopeAfter(record.P[2][0]);
        }
        else if (record.Type == 7)
        {
            d1 = MeanChordSlope(record.P[0], record.P[1], record.P[2]);
            d2 = MeanChordSlope(record.P[1], record.P[2], record.P[3]);
        }
        else
        {
            throw ZException(kInvalidType);
        }
        ZEnvelopeSegment& segment = segments_[index];
        segment.SetHermite(record.P[1][0], record.P[1][1], d1, record.P[2][0], record.P[2][1], d2);
        // Replaces the placeholder; Seek and RenderRun need ascending ends.
        segment.End = record.P[2][0];
    }
}

void ZEnvelopeCurve::GetSmoothingRange(int32_t index, double& xa, double& xb) const
{
    const int32_t count = pointCopies_.GetCount();
    const ZEnvelopePoint& p = pointCopies_[index];
    const double x = p.x;
    const bool hasPrevious = index > 0;
    const bool hasNext = index + 1 < count;
    double left = 0.0;
    double right = 0.0;
    if ((p.FlagsB & ZEnvelopePoint::kProportional) != 0)
    {
        // The nearer neighbour limits both sides. With points at 0, 0.4 and 1, the middle one gets
        // h = 0.2 and a window of 0.2 to 0.6; without the flag it is 0.2 to 0.7.
        const double h = std::min(hasPrevious ? (x - pointCopies_[index - 1].x) / 2.0 : kFar,
                                  hasNext ? (pointCopies_[index + 1].x - x) / 2.0 : kFar);
        left = x - h;
        right = x + h;
    }
    else
    {
        left = hasPrevious ? (pointCopies_[index - 1].x + x) / 2.0 : x;
        right = hasNext ? (x + pointCopies_[index + 1].x) / 2.0 : x;
        // An end point has no neighbour on one side, so that side mirrors the other.
        if (!hasPrevious)
            left = 2.0 * x - right;
        if (!hasNext)
            right = 2.0 * x - left;
    }
    const double s2 = (p.FlagsB & ZEnvelopePoint::kLockSides) != 0 ? p.SmoothX1 : p.SmoothX2;
    xa = x + (left - x) * p.SmoothX1;
    xb = x + (right - x) * s2;
}

void ZEnvelopeCurve::SmoothCorners()
{
    const int32_t count = pointCopies_.GetCount();
    // From the last point down, so the segments still to visit keep their indices.
    for (int32_t i = count - 1; i >= 0; --i)
    {
        const ZEnvelopePoint& p = pointCopies_[i];
        // Beside a vertical jump there is no width on one side to round.
        if ((i > 0 && std::fabs(p.x - pointCopies_[i - 1].x) <= 1e-8) ||
            (i + 1 < count && std::fabs(pointCopies_[i + 1].x - p.x) <= 1e-8))
            continue;
        if (std::fabs(p.SmoothX1) < 1e-5 && std::fabs(p.SmoothX2) < 1e-5)
            continue;
        double xa = 0.0;
        double xb = 0.0;
        GetSmoothingRange(i, xa, xb);
        const double ya = segments_[i].Evaluate(xa);
        const double yb = segments_[i + 1].Evaluate(xb);
        // The curve already runs level through the point, so a corner segment would change
        // nothing.
        if (std::fabs(ya - yb) < 1e-10 && std::fabs(ya - p.y) < 1e-10)
            continue;
        const double da = segments_[i].SlopeBefore(xa);
        const double db = segments_[i + 1].SlopeAfter(xb);
        ZEnvelopeSegment corner;
        corner.End = xb;
        if (p.SmoothingType == 1)
        {
            corner.SetHermite(xa, ya, da, xb, yb, db);
        }
        else if (p.SmoothingType == 0)
        {
            // Stays in place as the fallback when the tangents are parallel or cross outside the
            // window.
            corner.SetHermite(xa, ya, da, xb, yb, db);
            if (std::fabs(da - db) >= 1e-10)
            {
                // Where the tangents cross, from xa: the Bezier's control point.
                const double t = ((ya - yb) + (xb - xa) * db) / (db - da);
                if (t >= 1e-10 && t <= (xb - 1e-10) - xa)
                    corner.SetQuadraticBezier(xa, ya, xa + t, ya + da * t, xb, yb);
            }
        }
        else
        {
            continue;
        }
        // Segments store only where they end, so shortening segment i to xa and ending the corner
        // at xb also moves the start of the segment after it.
        segments_.InsertAt(i + 1, corner);
        segments_[i].End = xa;
    }
}

// Needs at least one segment. A position equal to an End belongs to the next segment, so at a jump
// the later value wins. The clamp covers a cursor left from a longer list.
int32_t ZEnvelopeCurve::Seek(double x)
{
    const int32_t last = segments_.GetCount() - 1;
    int32_t k = std::clamp(cursor_, 0, last);
    while (k < last && x >= segments_[k].End)
        ++k;
    while (k > 0 && x < segments_[k - 1].End)
        --k;
    cursor_ = k;
    cursorX_ = x;
    return k;
}

double ZEnvelopeCurve::Evaluate(double x) { return segments_[Seek(x)].Evaluate(x); }

// Cuts the run into one ramp call per segment and must agree with Seek about which segment owns
// each sample.
template <typename Out>
void ZEnvelopeCurve::RenderRun(Out* out, double x0, double dx, int32_t count)
{
    if (count <= 0 || segments_.IsEmpty())
        return;
    // A backward or NaN step cannot walk the segments forward, so each sample is sought
    // separately.
    if (!(dx >= 0.0))
    {
        for (int32_t k = 0; k < count; ++k)
            out[k] = Out(Evaluate(x0 + k * dx));
        return;
    }
    const int32_t last = segments_.GetCount() - 1;
    int32_t k = Seek(x0);
    int32_t done = 0;
    while (done < count)
    {
        int32_t end = count;
        if (k < last && dx > 0.0)
        {
            // The samples before this segment's End, exact on the side of each position.
            const double limit = std::ceil((segments_[k].End - x0) / dx);
            // With End = 0.5, x0 = 0 and dx = 0.1 the limit is 5: samples 0 to 4 belong here and
            // sample 5 to the next segment. The loops below correct a rounding error in the
            // division. Comparing as double first keeps a limit beyond the int32 range out of the
            // cast.
            end = limit < double(count) ? std::max(int32_t(limit), done) : count;
            while (end > done && x0 + (end - 1) * dx >= segments_[k].End)
                --end;
            while (end < count && x0 + end * dx < segments_[k].End)
                ++end;
        }
        const double start = x0 + done * dx;
        if constexpr (sizeof(Out) == sizeof(float))
            segments_[k].RenderRamp(out + done, start, dx, end - done);
        else
            segments_[k].RenderRampDouble(out + done, start, dx, end - done);
        done = end;
        // A segment too short to hold a sample renders zero values and is passed over here.
        if (done < count && k < last)
            ++k;
    }
    // Leaves the cursor where the run ended, so a following block starts its search there.
    cursor_ = k;
    cursorX_ = x0 + (count - 1) * dx;
}

void ZEnvelopeCurve::Render(float* out, double x0, double dx, int32_t count) { RenderRun(out, x0, dx, count); }

void ZEnvelopeCurve::RenderDouble(double* out, double x0, double dx, int32_t count) { RenderRun(out, x0, dx, count); }

bool ZEnvelopeCurve::CompileSamples(const ZEnvelope& envelope, float* values, int32_t count)
{
    if (count < 2 || values == nullptr)
        return false;
    ZEnvelopeCurve curve;
    try
    {
        curve.Build(envelope, true, true);
    }
    catch (const ZException&)
    {
        return false;
    }
    // Build throws before this point, so a failure leaves values untouched. Five values over 0 to
    // 1 are 0.25 apart.
    curve.Render(values, envelope.MinX, (envelope.MaxX - envelope.MinX) / (count - 1), count);
    return true;
}
