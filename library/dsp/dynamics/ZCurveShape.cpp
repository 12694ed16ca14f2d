/*
 * Turns a breakpoint shape into a list of pieces, each a formula for y up to an end x, and stores
 * them as the segments of a ZShapeCurve. Compile lays one straight piece between neighbouring
 * points and a constant outside them, then puts a curved piece over each corner that has
 * smoothing. Build decides by shape address and change counter whether that work is needed, and
 * the store recycles segments so that repeated builds can avoid allocation. Editing methods such
 * as AddPoint or Validate leave the counter alone: whoever edits points must advance it, or an
 * unforced Build keeps the old curve.
 */
#include "library/dsp/dynamics/ZCurveShape.h"

#include "library/kernels/ZCurveKernels.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Close to the largest finite double, so a piece ending here covers the rest of the axis while
// arithmetic on it can still stay finite.
constexpr double kFar = 1.7e308;

// Needs both bits: a point fixed in x alone gets no priority in Precedes.
bool FixedInBoth(const ZCurveShapePoint& p)
{
    const uint8_t both = ZCurveShapePoint::kFixedX | ZCurveShapePoint::kFixedY;
    return (p.flags & both) == both;
}

// One of the two bits is enough. Validate moves such a point by clamping to the range, not to make
// room for a neighbour.
bool KeepsX(const ZCurveShapePoint& p)
{
    return (p.flags & (ZCurveShapePoint::kFixedX | ZCurveShapePoint::kLocked)) != 0;
}

// a goes before b.
bool Precedes(const ZCurveShapePoint& a, const ZCurveShapePoint& b)
{
    // The 1e-10 margin makes nearly equal positions count as ties. At x = 0.5 a point fixed in
    // both axes then goes before a free one, and two free points keep the order they had.
    if (a.x < b.x - 1e-10)
        return true;
    return std::fabs(a.x - b.x) <= 1e-10 && FixedInBoth(a) && !FixedInBoth(b);
}

// The segment records of a build before they become curve segments. The record layouts are those the curve
// kernels read.
enum class Kind
{
    Constant,
    Linear,  // shape[1] intercept, shape[2] slope
    Quadratic,  // shape[0..2]: (a x + b) x + c
    SqrtQuadratic,  // u = sqrt(max(g x + o, 0)) s + t; (a u + b) u + c: a, b, c, -, -, t, o, g, s
    Cubic,  // ((a x + b) x + c) x + d
};

// Holds no start: it begins where the piece before it ends, so a list has to be in rising order of
// end.
struct Piece
{
    Kind kind = Kind::Constant;
    double end = kFar;
    double shape[9] = {};

    double Evaluate(double x) const
    {
        const double* s = shape;
        switch (kind)
        {
        case Kind::Constant:
            return s[0];
        case Kind::Linear:
            return x * s[2] + s[1];
        case Kind::Quadratic:
            return (s[0] * x + s[1]) * x + s[2];
        case Kind::SqrtQuadratic:
        {
            // u is the Bezier parameter that belongs to x, from the quadratic formula with the
            // root that grows with x. The max keeps rounding at the window's edge from giving the
            // root a negative argument.
            const double u = std::sqrt(std::max(s[7] * x + s[6], 0.0)) * s[8] + s[5];
            return (s[0] * u + s[1]) * u + s[2];
        }
        case Kind::Cubic:
            return ((s[0] * x + s[1]) * x + s[2]) * x + s[3];
        }
        return 0.0;
    }

    // Smoothing only meets the straight pieces, whose slope is the same from both sides.
    double Slope() const { return kind == Kind::Linear ? shape[2] : 0.0; }
};

Piece Constant(double value, double end)
{
    Piece p;
    p.kind = Kind::Constant;
    p.end = end;
    p.shape[0] = value;
    return p;
}

// y = ya + da t + b2 t^2 + b3 t^3 in t = x - xa, expanded in x.
Piece Hermite(double xa, double ya, double da, double xb, double yb, double db)
{
    // b2 and b3 follow from requiring value yb and slope db at t = h, while ya and da fix the
    // start. h is a divisor, so xa and xb must differ. With da = db = delta / h both become 0 and
    // the piece is a straight line.
    const double h = xb - xa;
    const double delta = yb - ya;
    const double b2 = (3.0 * delta - (2.0 * da + db) * h) / (h * h);
    const double b3 = (delta - (b2 * h * h + h * da)) / (h * h * h);
    Piece p;
    p.kind = Kind::Cubic;
    p.end = xb;
    p.shape[0] = b3;
    p.shape[1] = b2 - 3.0 * b3 * xa;
    p.shape[2] = 3.0 * b3 * xa * xa - 2.0 * b2 * xa + da;
    p.shape[3] = (b2 * xa * xa + ya) - (b3 * xa * xa + da) * xa;
    return p;
}

// The quadratic Bezier from (xa, ya) through control (xi, yi) to (xb, yb), as a function of x.
Piece Bezier(double xa, double ya, double xi, double yi, double xb, double yb)
{
    const double b2 = ya - 2.0 * yi + yb;
    const double b1 = 2.0 * (yi - ya);
    // g is the t^2 coefficient of x(t) = xa + 2 (xi - xa) t + g t^2. It vanishes when the control
    // point lies midway between the ends, as at a corner with a symmetric window.
    const double g = xa - 2.0 * xi + xb;
    Piece p;
    p.end = xb;
    if (std::fabs(g) >= 1e-10)
    {
        p.kind = Kind::SqrtQuadratic;
        p.shape[0] = b2;
        p.shape[1] = b1;
        p.shape[2] = ya;
        // Solves x(t) for t. For xa = 0, xi = 0.25, xb = 1: g = 0.5, offset 0.0625, scale 2, shift
        // -0.5. So x = 1 gives sqrt(0.5625) * 2 - 0.5 = 1, and x = 0 gives 0.25 * 2 - 0.5 = 0.
        p.shape[5] = (xa - xi) / g;
        p.shape[6] = xi * xi - xa * xb;
        p.shape[7] = g;
        p.shape[8] = 1.0 / g;
    }
    else
    {
        // x is linear in the Bezier parameter.
        const double r = 1.0 / (xb - xa);
        p.kind = Kind::Quadratic;
        // Here t = (x - xa) r, put into b2 t^2 + b1 t + ya and multiplied out in powers of x.
        p.shape[0] = r * r * b2;
        p.shape[1] = r * b1 - 2.0 * xa * p.shape[0];
        p.shape[2] = ya - (r * b1 - xa * p.shape[0]) * xa;
    }
    return p;
}

// Wraps a piece as a curve segment. The end is held twice, in the base class and in the piece, so
// Assign has to replace both together.
class PieceSegment : public ZCurveSegment
{
public:
    explicit PieceSegment(const Piece& piece) : ZCurveSegment(piece.end), piece_(piece) {}

    void Assign(const Piece& piece)
    {
        SetEndX(piece.end);
        piece_ = piece;
    }

    double Evaluate(double x) const override { return piece_.Evaluate(x); }

    void EvaluateBlock(float* output, const float* input, int32_t count) const override
    {
        // The kernels read the coefficients straight from this array, so the layouts listed at
        // Kind must match what they expect.
        const double* s = piece_.shape;
        switch (piece_.kind)
        {
        case Kind::Constant:
            platform::signal::Set(output, count, float(s[0]));
            break;
        case Kind::Linear:
            ZVectorKernels::ShapeLinearMap(s, output, input, count);
            break;
        case Kind::Quadratic:
            ZVectorKernels::ShapeQuadraticMap(s, output, input, count);
            break;
        case Kind::SqrtQuadratic:
            ZVectorKernels::ShapeSqrtQuadraticMap(s, output, input, count);
            break;
        case Kind::Cubic:
            ZVectorKernels::ShapeCubicMap(s, output, input, count);
            break;
        }
    }

private:
    Piece piece_;
};

// The smoothing window of point i (xa, xb).
void SmoothingRange(const ZCurveShapePoint* points, int32_t count, int32_t i, double& xa, double& xb)
{
    const ZCurveShapePoint& p = points[i];
    const bool hasPrevious = i > 0;
    const bool hasNext = i + 1 < count;
    double left = 0.0;
    double right = 0.0;
    if ((p.flags & ZCurveShapePoint::kProportional) != 0)
    {
        // Takes half the distance to the nearer neighbour for both sides. Points at 0, 0.4 and 1
        // give the middle one h = min(0.2, 0.3) = 0.2; smoothing 0.5 on both sides then yields the
        // window 0.3 .. 0.5. At least one neighbour is needed to bring h down from kFar, which
        // Compile ensures by handling fewer than two points earlier.
        double h = kFar;
        if (hasPrevious)
            h = std::min(h, (p.x - points[i - 1].x) / 2.0);
        if (hasNext)
            h = std::min(h, (points[i + 1].x - p.x) / 2.0);
        left = p.x - h;
        right = p.x + h;
    }
    else
    {
        // Each side reaches halfway to its own neighbour: the same points give 0.2 .. 0.7, and
        // with smoothing 0.5 the window 0.3 .. 0.55. An end point mirrors the side it has. Because
        // windows stop at the halfway mark, those of neighbouring points do not overlap while the
        // smoothing fractions stay within 0 .. 1.
        if (hasPrevious)
            left = (points[i - 1].x + p.x) / 2.0;
        if (hasNext)
            right = (p.x + points[i + 1].x) / 2.0;
        if (!hasPrevious)
            left = 2.0 * p.x - right;
        if (!hasNext)
            right = 2.0 * p.x - left;
    }
    const double s2 = (p.flags & ZCurveShapePoint::kLockSides) != 0 ? p.smoothX1 : p.smoothX2;
    xa = p.x + (left - p.x) * p.smoothX1;
    xb = p.x + (right - p.x) * s2;
}

// The pieces of one build: on the stack up to kLocal of them, on the heap beyond.
class PieceList
{
public:
    static constexpr int32_t kLocal = ZShapeCurve::MostPieces(ZShapeCurve::kMostPointsInPlace);

    // capacity must cover whatever will be added: push_back and Insert do not check it. Copying is
    // deleted because items_ may point into the object's own local_ array.
    explicit PieceList(int32_t capacity)
    {
        if (capacity > kLocal)
        {
            heap_.resize(size_t(capacity));
            items_ = heap_.data();
        }
    }
    PieceList(const PieceList&) = delete;
    PieceList& operator=(const PieceList&) = delete;

    void push_back(const Piece& piece) { items_[count_++] = piece; }
    void Insert(int32_t at, const Piece& piece)
    {
        // Moves from the back so that no piece is overwritten before it has been copied.
        for (int32_t k = count_; k > at; --k)
            items_[k] = items_[k - 1];
        items_[at] = piece;
        ++count_;
    }
    Piece& operator[](size_t index) { return items_[index]; }
    const Piece* Items() const { return items_; }
    int32_t GetCount() const { return count_; }

private:
    Piece local_[kLocal];
    std::vector<Piece> heap_;
    Piece* items_ = local_;
    int32_t count_ = 0;
};
}  // namespace

// Writes a build's pieces into a shape curve, reusing the segments it holds or kept from earlier builds.
struct ZShapeCurveStore
{
    static void Store(ZShapeCurve& curve, const Piece* pieces, int32_t n)
    {
        // The remembered segment belongs to the pieces about to be replaced, so it is dropped
        // before the list changes.
        curve.ResetPlace();
        // Every segment of a shape curve is one of its own piece segments.
        while (curve.GetSegmentCount() > n)
            curve.spare_.push_back(curve.PopSegment());
        const int32_t kept = curve.GetSegmentCount();
        for (int32_t i = 0; i < kept; ++i)
            static_cast<PieceSegment&>(curve.SegmentForReuse(i)).Assign(pieces[i]);
        for (int32_t i = kept; i < n; ++i)
        {
            if (curve.spare_.empty())
            {
                curve.Add(std::make_unique<PieceSegment>(pieces[i]));
                continue;
            }
            // The pointer is moved out before pop_back, which then destroys an empty one and not
            // the segment.
            std::unique_ptr<ZCurveSegment> segment = std::move(curve.spare_.back());
            curve.spare_.pop_back();
            static_cast<PieceSegment&>(*segment).Assign(pieces[i]);
            curve.Add(std::move(segment));
        }
    }

    static void Reserve(ZShapeCurve& curve, int32_t pieces)
    {
        curve.ReserveSegments(pieces);
        // The spare list gets room for the full number as well, so that Store can later park
        // surplus segments there without growing the vector. Held and spare segments together are
        // then topped up to pieces.
        curve.spare_.reserve(size_t(pieces));
        while (curve.GetSegmentCount() + int32_t(curve.spare_.size()) < pieces)
            curve.spare_.push_back(std::make_unique<PieceSegment>(Constant(0.0, kFar)));
    }

    static bool InPlace(const ZShapeCurve& curve, int32_t pieces)
    {
        const int32_t held = curve.GetSegmentCount();
        const int32_t spare = int32_t(curve.spare_.size());
        if (pieces > PieceList::kLocal)
            return false;
        // A smaller build moves held - pieces segments to the spare list, which must have room for
        // them. A larger one takes the difference from the spares and needs room in the segment
        // list.
        if (pieces <= held)
            return int32_t(curve.spare_.capacity()) >= spare + (held - pieces);
        return pieces - held <= spare && curve.GetSegmentCapacity() >= pieces;
    }
};

namespace
{
void Compile(const ZCurveShape& shape, ZShapeCurve& curve)
{
    const int32_t count = shape.GetPointCount();
    if (count < 2)
    {
        // With no points the curve is the middle of the y range, 0.5 for 0 .. 1; with one point it
        // is that point's y everywhere.
        const double value = count == 0 ? (shape.minY + shape.maxY) / 2.0 : shape.GetPoint(0).y;
        const Piece constant = Constant(value, kFar);
        ZShapeCurveStore::Store(curve, &constant, 1);
        return;
    }

    const ZCurveShapePoint* points = shape.Points();
    // Piece k lies between points k - 1 and k.
    PieceList pieces(ZShapeCurve::MostPieces(count));
    pieces.push_back(Constant(points[0].y, points[0].x));
    for (int32_t i = 0; i + 1 < count; ++i)
    {
        const ZCurveShapePoint& p = points[i];
        const ZCurveShapePoint& q = points[i + 1];
        const double dx = q.x - p.x;
        const double dy = q.y - p.y;
        // Points at practically the same x form a step: dividing by dx would give a huge slope, so
        // a constant of nearly no width stands in, and the jump happens at q.x. Written as a
        // negation, the test also catches a NaN or points in falling order.
        if (!(dx > 1e-8) || std::fabs(dy) < 1e-10)
        {
            pieces.push_back(Constant(p.y, q.x));
            continue;
        }
        Piece line;
        line.kind = Kind::Linear;
        line.end = q.x;
        line.shape[2] = dy / dx;
        line.shape[1] = p.y - line.shape[2] * p.x;
        pieces.push_back(line);
    }
    pieces.push_back(Constant(points[count - 1].y, kFar));

    // Rounded corners, from the last point down, so the pieces still to visit keep their indices.
    for (int32_t i = count - 1; i >= 0; --i)
    {
        const ZCurveShapePoint& p = points[i];
        // A corner on a step stays sharp, since the piece on that side has almost no width and is
        // a constant that does not show the real slope.
        if ((i > 0 && std::fabs(p.x - points[i - 1].x) <= 1e-8) ||
            (i + 1 < count && std::fabs(points[i + 1].x - p.x) <= 1e-8))
            continue;
        if (std::fabs(p.smoothX1) < 1e-5 && std::fabs(p.smoothX2) < 1e-5)
            continue;
        double xa = 0.0;
        double xb = 0.0;
        SmoothingRange(points, count, i, xa, xb);
        // Piece i ends at point i and piece i + 1 starts there. Both are still straight at this
        // time: the corner done before this one shortened piece i + 1 at its far end but left its
        // formula alone.
        Piece& before = pieces[size_t(i)];
        const Piece& after = pieces[size_t(i) + 1];
        const double ya = before.Evaluate(xa);
        const double yb = after.Evaluate(xb);
        // Equal heights at both ends are not enough to call the corner flat. A symmetric peak of
        // height 1 may have ya = yb = 0.8, so the point's own y is compared too.
        if (std::fabs(ya - yb) < 1e-10 && std::fabs(ya - p.y) < 1e-10)
            continue;
        const double da = before.Slope();
        const double db = after.Slope();
        Piece corner = Hermite(xa, ya, da, xb, yb, db);
        if (std::fabs(da - db) >= 1e-10)
        {
            // Where the two tangents cross, measured from xa: the Bezier's control point.
            const double t = ((ya - yb) + (xb - xa) * db) / (db - da);
            // For the line y = x going flat at 0.4, with window 0.3 .. 0.5: ya = 0.3, yb = 0.4, da
            // = 1, db = 0, so t = -0.1 / -1 = 0.1 and the control point is the corner itself,
            // (0.4, 0.4). A crossing outside the window cannot serve as control point, and the
            // cubic stays.
            if (t >= 1e-10 && t <= (xb - 1e-10) - xa)
                corner = Bezier(xa, ya, xa + t, ya + da * t, xb, yb);
        }
        // Shortening comes first, then the insertion. Insert shifts the pieces from i + 1 upward,
        // after which the reference after names the new corner and no longer the straight piece.
        before.end = xa;
        pieces.Insert(i + 1, corner);
    }

    ZShapeCurveStore::Store(curve, pieces.Items(), pieces.GetCount());
}
}

int32_t ZCurveShape::NextStamp()
{
    // Distinct starting stamps, so a curve built from another shape at the same address still rebuilds.
    static std::atomic<int32_t> next{0x2F6A};
    // Relaxed order is enough, as only the uniqueness of the number matters and no other data is
    // published with it. 0 and -1 are replaced because 0 forces a rebuild in Build and -1 marks a
    // curve that was not built yet.
    int32_t stamp = next.fetch_add(0x10001, std::memory_order_relaxed);
    return stamp == 0 || stamp == -1 ? 1 : stamp;
}

ZCurveShapePoint& ZCurveShape::AddPoint(double x, double y)
{
    ZCurveShapePoint point;
    point.x = x;
    point.y = y;
    return points_.Add(point);
}

void ZCurveShape::SortPoints()
{
    // Insertion sort: stable, and the point counts are small.
    ZCurveShapePoint* p = points_.Items();
    const int32_t count = points_.GetCount();
    for (int32_t i = 1; i < count; ++i)
    {
        const ZCurveShapePoint item = p[i];
        int32_t j = i;
        while (j > 0 && Precedes(item, p[j - 1]))
        {
            p[j] = p[j - 1];
            --j;
        }
        p[j] = item;
    }
}

void ZCurveShape::RemoveDuplicates()
{
    // After a removal the index stays, so the next point is compared with the same survivor: three
    // equal points shrink to the first one.
    for (int32_t i = 1; i < points_.GetCount();)
    {
        const ZCurveShapePoint& a = points_[i - 1];
        const ZCurveShapePoint& b = points_[i];
        if (std::fabs(b.x - a.x) <= 1e-10 && std::fabs(b.y - a.y) <= 1e-10)
            points_.RemoveAt(i);
        else
            ++i;
    }
}

void ZCurveShape::Validate()
{
    ZCurveShapePoint* p = points_.Items();
    const int32_t count = points_.GetCount();
    bool broken = false;
    double previous = minX;
    for (int32_t i = 0; i < count; ++i)
    {
        p[i].x = std::max(std::min(p[i].x, maxX), minX);
        p[i].y = std::max(std::min(p[i].y, maxY), minY);
        // Notes disorder in the clamped positions before the passes below move anything. Those
        // passes leave fixed and locked points alone, so two of them in the wrong order can be put
        // right by the sort alone.
        if (p[i].x < previous)
            broken = true;
        previous = p[i].x;
    }
    if (count >= 2)
    {
        // Forward, free points are pushed up to their predecessor; backward, they are pulled down
        // to their successor. With x = 0, 0.6, 0.5 (fixed), 1 the forward pass changes nothing,
        // and the backward pass brings 0.6 to just under 0.5.
        for (int32_t i = 1; i < count; ++i)
            if (!KeepsX(p[i]))
                p[i].x = std::max(p[i].x, p[i - 1].x + (KeepsX(p[i - 1]) ? 1e-10 : 0.0));
        for (int32_t i = count - 2; i >= 0; --i)
            if (!KeepsX(p[i]))
                p[i].x = std::min(p[i].x, p[i + 1].x - (KeepsX(p[i + 1]) ? 1e-10 : 0.0));
    }
    if (broken)
        SortPoints();
}

void ZCurveShape::SetLine(double yStart, double yEnd)
{
    points_.SetCount(0);
    AdvanceChangeCounter();
    const uint8_t flags = ZCurveShapePoint::kNewPointFlags | ZCurveShapePoint::kFixedX;
    // The flags are written through the returned reference at once, before the next AddPoint can
    // move the storage.
    AddPoint(minX, yStart).flags = flags;
    AddPoint(maxX, yEnd).flags = flags;
    AdvanceChangeCounter();
}

void ZCurveShape::Assign(const ZCurveShape& source)
{
    if (&source == this)
        return;
    points_ = source.points_;
    minX = source.minX;
    maxX = source.maxX;
    minY = source.minY;
    maxY = source.maxY;
    // A fresh stamp, not the source's, makes curves built earlier from this shape rebuild.
    // Assigning a shape to itself returns above and keeps its stamp.
    changeCounter_ = NextStamp();
}

double ZCurveShape::GetValueAt(double x) const
{
    // The whole shape is compiled for a single value; to read many values, build one ZShapeCurve
    // and evaluate that.
    ZShapeCurve curve;
    curve.Build(*this, true);
    return curve.Evaluate(x);
}

bool ZShapeCurve::Build(const ZCurveShape& shape, bool force)
{
    const int32_t counter = shape.GetChangeCounter();
    if (!force && counter != 0 && counter == builtCounter_ && &shape == builtShape_)
        return false;
    builtCounter_ = counter;
    // The address serves only as an identity to compare with and is not followed here, so the
    // shape need not outlive the curve.
    builtShape_ = &shape;
    Compile(shape, *this);
    return true;
}

// Reserves for the upper bound: 3 points reserve 8 pieces, while they compile into 4 without
// smoothing and at most 7 with it.
void ZShapeCurve::Reserve(int32_t pointCount) { ZShapeCurveStore::Reserve(*this, MostPieces(pointCount)); }

bool ZShapeCurve::BuildsInPlace(const ZCurveShape& shape) const
{
    return ZShapeCurveStore::InPlace(*this, MostPieces(shape.GetPointCount()));
}
