#pragma once
// ZEnvelopeCurve: the compiled, evaluable form of a ZEnvelope. Build turns the points into segments (one per
// span, by the start point's type, plus the constants before the first and after the last point and the pieces
// that round smoothed corners); evaluation then reads only the segments.
//
// Build runs off the audio thread (it takes the envelope's lock, waiting, and may allocate beyond 8 points);
// Evaluate, Render and RenderDouble allocate nothing and take no lock. One owner thread per curve.

#include "library/core/containers/ZArray.h"
#include "library/io/envelope/ZEnvelope.h"
#include "library/io/envelope/ZEnvelopeSegment.h"

#include <cstdint>

class ZEnvelopeCurve
{
public:
    // One span whose type is solved after every other segment exists: its slopes come from its neighbours.
    struct SmoothRecord
    {
        int32_t SegmentIndex = 0;
        int32_t Type = 0;
        double P[4][2] = {};  // the point before the start, the start, the end, the point after the end: (x, y)
    };

    ZEnvelopeCurve() = default;
    ZEnvelopeCurve(const ZEnvelopeCurve&) = delete;
    ZEnvelopeCurve& operator=(const ZEnvelopeCurve&) = delete;

    // Compiles the envelope; true when it rebuilt, false when the compiled form was current (same envelope, same
    // counter, counter not 0, no force). useLivePoints false reads a bound envelope's first 32 points from its
    // snapshot. Throws "Invalid control point type." for a type outside 0 .. 12 (the curve must then be rebuilt
    // with force).
    bool Build(const ZEnvelope& envelope, bool useLivePoints, bool force);
    // Forgets the envelope and frees the arrays, so the next Build rebuilds.
    void Clear();
    // The segments and cursor of other; the next Build rebuilds.
    void CopyFrom(const ZEnvelopeCurve& other);

    // The value at x, seeking from the cursor (forward and backward). Needs a built curve. No allocation.
    double Evaluate(double x);
    // out[k] = value at x0 + k * dx, dx >= 0, through each segment's ramp kernel. No allocation.
    void Render(float* out, double x0, double dx, int32_t count);
    void RenderDouble(double* out, double x0, double dx, int32_t count);

    // The smoothing window of point copy i: (xa, xb).
    void GetSmoothingRange(int32_t index, double& xa, double& xb) const;
    ZEnvelopeSegment& AppendSegment();

    int32_t GetSegmentCount() const { return segments_.GetCount(); }
    const ZEnvelopeSegment& GetSegment(int32_t index) const { return segments_[index]; }
    int32_t GetCursor() const { return cursor_; }
    double GetCursorX() const { return cursorX_; }
    int32_t GetBuiltCounter() const { return builtCounter_; }
    const ZEnvelope* GetBuiltEnvelope() const { return builtEnvelope_; }
    double GetRangeMinX() const { return rangeMinX_; }
    double GetRangeMaxX() const { return rangeMaxX_; }
    bool SegmentsAreInline() const { return segments_.IsInline() || segments_.GetCapacity() == 0; }

    // count values of the envelope's curve at x = MinX + (MaxX - MinX) i / (count - 1), through a temporary curve
    // (allocates beyond 8 points: not for the audio thread); false, and nothing written, for fewer than two values
    // or points of an unknown type. The form the owners' installable shape compilers take.
    static bool CompileSamples(const ZEnvelope& envelope, float* values, int32_t count);

    // Item count of the multi-item types from a point's curvature and flags.
    static double ItemCount(double c, uint32_t flags);

private:
    void AddSpan(const ZEnvelopePoint& p, const ZEnvelopePoint& q, int32_t startIndex);
    void SolveSmoothRecords();
    void SmoothCorners();
    int32_t Seek(double x);

    template <typename Out>
    void RenderRun(Out* out, double x0, double dx, int32_t count);

    ZArray<ZEnvelopePoint, 8, ZHeapKind::Aligned32> pointCopies_;
    ZArray<SmoothRecord, 8, ZHeapKind::Aligned32> smoothRecords_;
    ZArray<ZEnvelopeSegment, 8, ZHeapKind::Aligned32> segments_;
    int32_t builtCounter_ = -1;
    const ZEnvelope* builtEnvelope_ = nullptr;
    double cursorX_ = 0;
    int32_t cursor_ = 0;
    double rangeMinX_ = 0, rangeMaxX_ = 1;
};
