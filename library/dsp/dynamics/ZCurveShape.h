#pragma once
// The breakpoint shapes of the dynamics blocks (transfer curves, custom attack and release curves) and their
// compiled form. A shape is a polyline through its points whose corners are rounded by the points' smoothing
// widths, compiled and evaluated exactly as the envelope curves of the graph editors compile straight segments.
// Curved point types are the graph editors' own: an owner with a user-drawn envelope converts or compiles it
// into these types itself.

#include "library/core/containers/ZArray.h"
#include "library/dsp/common/ZCompiledCurve.h"

#include <cstdint>

// One point. The corner at the point is rounded over a window whose sides are smoothX1 and smoothX2 (fractions
// 0 .. 1 of the half distances to the neighbours).
struct ZCurveShapePoint
{
    static constexpr uint8_t kFixedX = 0x01;
    static constexpr uint8_t kFixedY = 0x02;
    static constexpr uint8_t kLockSides = 0x04;  // smoothX2 follows smoothX1
    static constexpr uint8_t kProportional = 0x08;  // a symmetric window sized by the nearer neighbour
    static constexpr uint8_t kLocked = 0x40;
    static constexpr uint8_t kIntegralCurvature = 0x80;
    static constexpr uint8_t kNewPointFlags = kLockSides | kProportional | kIntegralCurvature;  // 0x8C

    double x = 0.0;
    double y = 0.0;
    double smoothX1 = 0.0;
    double smoothX2 = 0.0;
    uint8_t flags = kNewPointFlags;
};

class ZCurveShape
{
public:
    // No points; X and Y ranges 0 .. 1.
    ZCurveShape() = default;
    ZCurveShape(const ZCurveShape&) = delete;
    ZCurveShape& operator=(const ZCurveShape&) = delete;

    int32_t GetPointCount() const { return points_.GetCount(); }
    ZCurveShapePoint& GetPoint(int32_t index) { return points_.At(index); }
    const ZCurveShapePoint& GetPoint(int32_t index) const { return points_.At(index); }
    const ZCurveShapePoint* Points() const { return points_.Items(); }
    // Appends a point (x, y) with the new-point flags and no smoothing.
    ZCurveShapePoint& AddPoint(double x, double y);
    // Keeps the storage: points added again up to the count before allocate nothing.
    void RemoveAllPoints() { points_.RemoveAll(); }
    // Storage for n points. Allocates beyond eight: set-up only.
    void Reserve(int32_t n) { points_.Reserve(n); }

    // Stable order by x: a precedes b when a.x < b.x - 1e-10; within 1e-10 a point fixed in x and y goes first.
    void SortPoints();
    // Walking forward, removes every point whose x and y lie within 1e-10 of the point before it.
    void RemoveDuplicates();
    // Clamps the points into the ranges, keeps free points between their neighbours (1e-10 away from fixed
    // ones) and sorts when the order was broken.
    void Validate();
    // Two points (MinX, yStart) and (MaxX, yEnd), fixed in x; advances the change counter.
    void SetLine(double yStart, double yEnd);
    // Points and ranges of source; a new change counter.
    void Assign(const ZCurveShape& source);
    // The compiled shape's value at x. Compiles a temporary curve: allocates, set-up only.
    double GetValueAt(double x) const;

    // Version stamp of the points: compiled curves rebuild when it changed. Never -1; 0 always rebuilds.
    int32_t GetChangeCounter() const { return changeCounter_; }
    void AdvanceChangeCounter() { changeCounter_ = changeCounter_ >= -1 ? changeCounter_ + 1 : 0; }

    double minX = 0.0;
    double maxX = 1.0;
    double minY = 0.0;
    double maxY = 1.0;

private:
    ZArray<ZCurveShapePoint, 8> points_;
    int32_t changeCounter_ = NextStamp();

    static int32_t NextStamp();
};

// A shape compiled into segments: a constant before the first point, one straight (or constant) segment per
// pair of points, a constant after the last point, and a quadratic (or cubic) piece in place of every
// smoothed corner. Evaluation is the compiled curve's, with its remembered segment.
class ZShapeCurve : public ZCompiledCurve
{
public:
    // The most pieces a shape of n points compiles into, and the most points a build can take without
    // allocating (its pieces are gathered on the stack).
    static constexpr int32_t MostPieces(int32_t pointCount) { return pointCount < 2 ? 1 : 2 * pointCount + 2; }
    static constexpr int32_t kMostPointsInPlace = 31;

    // Compiles shape. Without force nothing happens when the curve was last built from this shape at its
    // present change counter (a counter of 0 always rebuilds). True when it rebuilt. A rebuild reuses the
    // segments of earlier builds: it allocates only when the shape needs more than the curve holds (see
    // Reserve and BuildsInPlace).
    bool Build(const ZCurveShape& shape, bool force);
    // Segments for shapes of up to pointCount points, so that building them later allocates nothing (audio
    // thread allowed). Allocates: set-up only.
    void Reserve(int32_t pointCount);
    // Whether Build(shape) would allocate nothing.
    bool BuildsInPlace(const ZCurveShape& shape) const;

private:
    friend struct ZShapeCurveStore;

    const ZCurveShape* builtShape_ = nullptr;
    int32_t builtCounter_ = -1;
    std::vector<std::unique_ptr<ZCurveSegment>> spare_;  // segments of earlier builds, kept for the next ones
};
