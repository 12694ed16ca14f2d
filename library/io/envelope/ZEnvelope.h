#pragma once
// ZEnvelope: the breakpoint curve behind every editable shape (graph editors, envelope generator,
// signal generator, dynamics transfer curves), and ZEnvelopePoint, its control point.
//
// The data model: the points, the ranges, the lock that editors take around changes, the change counter and
// event, the snapshot that processing reads without the lock, and the passive edits that keep the points valid
// (ZEnvelopeCurve compiles and evaluates the curve through them).

#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZString.h"
#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZLock.h"

#include <atomic>
#include <cstdint>

struct ZStoreContext;

// One control point. The segment that starts here has the point's curvature, curve type and smoothing.
struct ZEnvelopePoint
{
    // FlagsB bits.
    static constexpr uint32_t kFixedX = 0x01;  // x cannot change (flips, validation, deletion)
    static constexpr uint32_t kFixedY = 0x02;  // y cannot change
    static constexpr uint32_t kLockSides = 0x04;  // SmoothX2 follows SmoothX1
    static constexpr uint32_t kProportional = 0x08;  // smoothing sized by the smaller side
    static constexpr uint32_t kSelected = 0x10;  // selected in the graph
    static constexpr uint32_t kLocked = 0x40;  // cannot be moved or changed
    static constexpr uint32_t kIntegralCurvature = 0x80;  // multi-item curve types keep whole items
    static constexpr uint32_t kShapeBits = kLockSides | kProportional | kIntegralCurvature;
    static constexpr uint32_t kNewPointFlags = kShapeBits;  // 0x8C

    // Curve type: "Mode 2", the default.
    static constexpr int32_t kDefaultType = 1;

    double x = 0;
    double y = 0;
    uint32_t FlagsB = kNewPointFlags;
    double cx = 0;  // second curvature value (type "Free 1"), -1 .. 1
    double c = 0;  // curvature, -1 .. 1; 0 is a straight segment
    double SmoothX1 = 0;  // smoothing length on one side; 0 = none
    double SmoothX2 = 0;  // the other side; equal to SmoothX1 while kLockSides is set
    int32_t Type = kDefaultType;  // 0 .. 12, names in ZKeywords::EnvelopePointType()
    int32_t SmoothingType = 0;  // 0 normal, 1 faster

    ZEnvelopePoint() = default;
    ZEnvelopePoint(double x, double y, double c) : x(x), y(y), c(c) {}

    // The default shape; x, y and the place bits (fixed, selected, bit 5, bits 8 to 31) stay, kLocked is cleared.
    void ResetShape();
    // Type, SmoothingType and the three shape bits from source; everything else stays.
    void CopyShapeSettings(const ZEnvelopePoint& source);

    // Saves or loads the point in the context's element: "x", "y", "c", "cx", "Type" (by name), "FlagsB" (always
    // saved; legacy "Flags" and "fixed" read), "SmoothingType", "SmoothX1" and, unless kLockSides, "SmoothX2".
    // Keys are written only away from their defaults; values that are not finite load as their defaults.
    void Store(const ZStoreContext& context);

    // The short curvature text editors show beside the point ("50%", "20% x -30%", "16 stairs"); empty for the
    // smooth types.
    ZString GetCurvatureText() const;
};

// Per point type: whether cx and c shape the segment, whether editors drag c relatively, and the description.
// The names are ZKeywords::EnvelopePointType(), the smoothing types' ZKeywords::SmoothingType().
struct ZEnvelopePointTypeInfo
{
    static constexpr uint32_t kUsesCurvatureX = 1;
    static constexpr uint32_t kUsesCurvature = 2;
    static constexpr uint32_t kRelativeCurvature = 4;
    static constexpr int32_t kTypeCount = 13;

    uint32_t Flags;
    const char* Description;

    // The entry of a type 0 .. 12, or null.
    static const ZEnvelopePointTypeInfo* Find(int32_t type);
};

// One point as processing reads it from the snapshot: x, y, the curve type, the four shape values
// {cx, c, SmoothX1, SmoothX2} and the smoothing type.
struct ZEnvelopePointRecord
{
    double x = 0;
    double y = 0;
    int32_t type = 0;
    double shape[4] = {};
    int64_t smoothingType = 0;
};

class ZEnvelope
{
public:
    // Flag bits.
    static constexpr uint32_t kExposedAsParameters = 1;  // bit 0: the points are host parameters
    static constexpr uint32_t kAssignable = 2;  // bit 1: the points may become parameters
    static constexpr uint32_t kStoreRanges = 4;  // bit 2: the ranges are part of the stored state
    static constexpr uint32_t kNoSnapshotOnWrite = 8;  // bit 3
    static constexpr int32_t kSnapshotPoints = 32;

    // Coordinates addressed by SetPointCoordinate.
    enum Coordinate : int32_t
    {
        kX = 0,
        kY = 1,
        kCurvature = 2,
        kSmoothing = 3,
    };

    // No points; X and Y ranges 0 .. 1.
    ZEnvelope() = default;
    ZEnvelope(const ZEnvelope&) = delete;
    ZEnvelope& operator=(const ZEnvelope&) = delete;
    ~ZEnvelope() { points_.Clear(false, true); }

    int32_t GetPointCount() const { return points_.GetCount(); }
    int32_t GetPointCapacity() const { return points_.GetCapacity(); }
    bool PointsAreInline() const { return points_.IsInline(); }
    ZEnvelopePoint& GetPoint(int32_t index) { return *points_.At(index); }
    const ZEnvelopePoint& GetPoint(int32_t index) const { return *points_.At(index); }
    // Appends a heap point; the envelope owns it from now on.
    ZEnvelopePoint& AddPoint(ZEnvelopePoint* point) { return *points_.Add(point); }
    // Deletes every point and frees the storage.
    void ClearPoints() { points_.Clear(false, true); }

    // Replaces the points by deep copies of the source's, in order (itself: nothing changes). The capacity
    // becomes the count up to 8, else the next power of two at or above it. On an allocation failure the
    // envelope keeps the points copied so far.
    ZEnvelope& CopyPoints(const ZEnvelope& source);

    double MinX = 0, MaxX = 1, MinY = 0, MaxY = 1;

    // Editors and point writers hold this around changes of the points; the curve compiler around reading them.
    ZLock& GetLock() const { return lock_; }

    // The passive edits. None of them takes the lock: the caller holds it where the envelope is shared.
    // Clamps the points into the ranges, keeps free points (neither kFixedX nor kLocked) between their
    // neighbours, 1e-10 away from fixed ones, and sorts when the order was broken. No counter change.
    void Validate();
    // Validate, refresh the snapshot, advance the counter: what editors call after changing points.
    void Update();
    // Two points (MinX, yStart) and (MaxX, yEnd), fixed in x; the snapshot refreshed.
    void SetLine(double yStart, double yEnd);
    // The points, ranges, BaseY, editor settings, the kStoreRanges and kNoSnapshotOnWrite bits and the snapshot
    // of other; not exposed, assignable, a fresh counter. The lock and the event stay.
    void Assign(const ZEnvelope& other);
    // Stable order by x: a before b when a.x < b.x - 1e-10; within 1e-10 a point fixed in x and y goes first.
    void SortPoints();
    static void SortPointArray(ZEnvelopePoint* points, int32_t count);
    // Removes the point at index ("Index out of range." outside), deleting it unless keepObject; shrink fits the
    // capacity (the count up to 8, else the next power of two). No counter change.
    void RemoveAt(int32_t index, bool keepObject, bool shrink);
    // Walking forward, deletes every point whose x and y lie within 1e-10 of its predecessor's.
    void RemoveDuplicates();
    // The last point with x at or below the value; -1 before the first; the count when none lies beyond.
    int32_t FindSegmentIndex(double x) const;
    int32_t CountSelected() const;
    void SelectAll();
    void DeselectAll();
    // Deletes the selected points that are neither kFixedX nor kFixedY. No counter change.
    void DeleteSelected();
    // Every y within 1e-10 of value (true without points).
    bool IsConstant(double value) const;
    // Stretches the y values over the Y range (keepFirst: all but the first point). No counter change.
    void NormalizeY(bool keepFirst);
    void ScaleX(double factor, bool alsoRange);
    void ScaleY(double factor, bool alsoRange);
    void Offset(double dx, double dy, bool alsoRange);
    // Saves or loads the envelope in the context's element, under the lock (loading exclusively): "Assignable",
    // the compact "ENVPRESET" form of a plain line, the editor settings, the ranges with kStoreRanges, the "Point"
    // children; a preset tree without kStoreRanges maps its points from the stored ranges onto the current ones.
    // Loading ends with Validate (when validate), a refreshed snapshot, merged duplicates (unless exposed as
    // parameters) and an advanced counter.
    void Store(const ZStoreContext& context, bool validate);
    // Store with validation: the form the owners' installable envelope stores take.
    static void StoreValidated(ZEnvelope& envelope, const ZStoreContext& context) { envelope.Store(context, true); }
    // Saving appends one child element name per point; loading (after deleting the points when clear) appends a
    // point for every child of that name, in document order, without ordering them.
    void StorePoints(const ZStoreContext& context, const ZString& name, bool clear);

    // The compiled curve at x, through a temporary curve: allocates beyond 8 points, not for the audio thread.
    double GetValueAt(double x) const;

    // Level down to which editors fill under the curve (copied by Assign, never stored).
    double BaseY = 0;
    // 3 .. 100: editors show that axis with so many integer units.
    int32_t OverrideUnitsX = 0, OverrideUnitsY = 0;
    bool SnapToGridX = false, SnapToGridY = false;
    bool DrawingMode = false;

    uint32_t GetFlags() const { return flags_.load(std::memory_order_relaxed); }
    void SetFlags(uint32_t flags) { flags_.store(flags, std::memory_order_relaxed); }
    void SetFlagBits(uint32_t bits) { flags_.fetch_or(bits, std::memory_order_relaxed); }

    // Counts changes; below -1 it restarts at 0.
    int32_t GetChangeCounter() const { return changeCounter_.load(std::memory_order_relaxed); }
    void AdvanceChangeCounter();

    // Posted (from any thread) when points changed.
    ZEvent24& GetChangeEvent() { return changeEvent_; }

    // Sets one coordinate of point `index` from a normalised value v (clamped to 0 .. 1): x and y are
    // mapped into the ranges (x kept between its neighbours), the curvature becomes 2v - 1, the smoothing
    // length v (both sides while kLockSides is set). False when the point does not exist. Caller holds the lock.
    bool SetPointCoordinate(int32_t index, int32_t coordinate, double v);

    // Copies the first min(count, 32) points into the snapshot. Caller holds the lock. One writer at a time.
    void TakeSnapshot();
    // Writes one coordinate of snapshot record `index` (0 .. 31): x, y, the curvature (shape[1]) or both smoothing
    // lengths (shape[2] and shape[3]); a record beyond the snapshot's count first takes the snapshot. Caller holds
    // the lock. False for an index or coordinate outside.
    bool WriteSnapshotCoordinate(int32_t index, int32_t coordinate, double value);
    // Reads snapshot record `index` without a lock and without tearing (a sequence counter: the read is
    // retried while a snapshot is being written). False, and a zero record, beyond the points snapshotted.
    // Any thread; allocates nothing.
    bool ReadSnapshot(int32_t index, ZEnvelopePointRecord& record) const;
    int32_t GetSnapshotCount() const { return snapshotCount_.load(std::memory_order_acquire); }

private:
    // x * scaleX + offsetX and y * scaleY + offsetY for every point (and the ranges); snapshot and counter follow.
    void MapPoints(double scaleX, double offsetX, double scaleY, double offsetY, bool alsoRange);

    // A snapshot record held as atomics, so a reader racing with TakeSnapshot reads whole values.
    struct AtomicRecord
    {
        std::atomic<double> x{0}, y{0};
        std::atomic<int32_t> type{0};
        std::atomic<double> shape[4] = {};
        std::atomic<int64_t> smoothingType{0};
    };

    // Owned points (deleted by the envelope), ascending x.
    ZPointerArray<ZEnvelopePoint, 8> points_;
    mutable ZLock lock_;
    std::atomic<uint32_t> flags_{0};
    std::atomic<int32_t> changeCounter_{0};
    ZEvent24 changeEvent_;
    // Odd while TakeSnapshot writes.
    std::atomic<uint32_t> snapshotSequence_{0};
    std::atomic<int32_t> snapshotCount_{0};
    AtomicRecord snapshot_[kSnapshotPoints];
};
