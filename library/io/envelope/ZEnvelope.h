#pragma once
// ZEnvelope: the breakpoint curve behind every editable shape (graph editors, envelope generator,
// signal generator, dynamics transfer curves), and ZEnvelopePoint, its control point.
//
// This is the data model only: the points, the ranges, the lock that editors take around changes, the
// change counter and event, and the snapshot that processing reads without the lock. Editing,
// validation, curve compilation and storage belong to the graph editors.

#include "library/core/containers/ZArray.h"
#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZLock.h"

#include <atomic>
#include <cstdint>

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

    // Editors and point writers hold this around changes of the points.
    ZLock& GetLock() { return lock_; }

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
    ZLock lock_;
    std::atomic<uint32_t> flags_{0};
    std::atomic<int32_t> changeCounter_{0};
    ZEvent24 changeEvent_;
    // Odd while TakeSnapshot writes.
    std::atomic<uint32_t> snapshotSequence_{0};
    std::atomic<int32_t> snapshotCount_{0};
    AtomicRecord snapshot_[kSnapshotPoints];
};
