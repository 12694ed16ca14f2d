/*
 * Edits the owned points of a breakpoint curve and publishes the first 32 of them as atomics for
 * readers that take no lock. Update validates the points, refreshes the snapshot and advances the
 * change counter, while SetLine, Assign and the scale and offset calls publish by themselves.
 * Edits such as RemoveAt, NormalizeY or SetPointCoordinate touch only the points, so they need a
 * following Update before snapshot readers see them. A sequence number that is odd during a write
 * lets ReadSnapshot notice an overlap with a writer. None of the edits takes the lock, so callers
 * must serialise them.
 */
#include "library/io/envelope/ZEnvelope.h"

#include "library/core/ZException.h"
#include "library/core/ZRandomState.h"
#include "library/io/envelope/ZEnvelopeCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

// Flag example: 0x51 (locked, selected, fixed in x) gains the shape bits 0x8C to become 0xDD, then
// loses 0x40 and ends as 0x9D, still selected and fixed.
void ZEnvelopePoint::ResetShape()
{
    cx = 0;
    c = 0;
    SmoothX1 = 0;
    SmoothX2 = 0;
    Type = kDefaultType;
    SmoothingType = 0;
    FlagsB = (FlagsB | kShapeBits) & ~kLocked;
}

// The curvature and smoothing lengths are not copied. Only the bits in kShapeBits cross over: a
// target of 0x11 and a source of 0x44 give 0x15, so the source's lock stays behind.
void ZEnvelopePoint::CopyShapeSettings(const ZEnvelopePoint& source)
{
    Type = source.Type;
    SmoothingType = source.SmoothingType;
    FlagsB = (FlagsB & ~kShapeBits) | (source.FlagsB & kShapeBits);
}

ZEnvelope& ZEnvelope::CopyPoints(const ZEnvelope& source)
{
    // Without this return, the old points would be replaced by copies of themselves for nothing,
    // and every reference to them would dangle.
    if (&source == this)
        return *this;
    const int32_t n = source.GetPointCount();
    // The copies are made first, so a failed allocation leaves the envelope as it was.
    ZPointerArray<ZEnvelopePoint, 8> copies;
    try
    {
        // Reserves the final capacity up front: 5 points reserve 5, 9 points reserve 16.
        copies.SetCapacity(n <= 8 ? n : zarray_detail::PowerOfTwoAtOrAbove(n));
        for (int32_t i = 0; i < n; ++i)
            copies.Add(new ZEnvelopePoint(source.GetPoint(i)));
    }
    catch (...)
    {
        copies.Clear(false, true);
        throw;
    }
    // The old points are deleted only once all copies exist. References obtained from GetPoint
    // before this line are invalid afterwards. Snapshot and counter are left to the caller, as in
    // Assign.
    points_.Clear(false, true);
    points_ = std::move(copies);
    return *this;
}

void ZEnvelope::AdvanceChangeCounter()
{
    // Past the largest value the count wraps (in unsigned arithmetic: no overflow) and then restarts at 0.
    const int32_t current = changeCounter_.load(std::memory_order_relaxed);
    // Example: 2147483647 is followed by -2147483648, and the next call, finding a value below -1,
    // stores 0. From -1 the sum is 0 as well.
    changeCounter_.store(current >= -1 ? int32_t(uint32_t(current) + 1u) : 0, std::memory_order_relaxed);
}

bool ZEnvelope::SetPointCoordinate(int32_t index, int32_t coordinate, double v)
{
    if (index < 0 || index >= GetPointCount())
        return false;
    v = std::clamp(v, 0.0, 1.0);
    ZEnvelopePoint& point = GetPoint(index);
    switch (coordinate)
    {
    case kX:
    {
        // Maps v into the range, then limits it by the neighbours, the following one last. With a
        // range of 0 to 4, v = 0.5 gives 2, but a next point at 1.5 holds it at 1.5. This keeps
        // the points ascending without a sort.
        double x = MinX + v * (MaxX - MinX);
        if (index > 0)
            x = std::max(x, GetPoint(index - 1).x);
        if (index + 1 < GetPointCount())
            x = std::min(x, GetPoint(index + 1).x);
        point.x = x;
        break;
    }
    case kY:
        point.y = MinY + v * (MaxY - MinY);
        break;
    case kCurvature:
        // Maps 0 to 1 onto -1 to 1, so v = 0.5 is a straight segment and v = 0.75 a curvature of
        // 0.5.
        point.c = 2 * v - 1;
        break;
    case kSmoothing:
        point.SmoothX1 = v;
        if ((point.FlagsB & ZEnvelopePoint::kLockSides) != 0)
            point.SmoothX2 = v;
        break;
    default:
        return false;
    }
    return true;
}

void ZEnvelope::TakeSnapshot()
{
    // Points past the fixed record array are left out of the snapshot, although the envelope
    // itself may hold more.
    const int32_t n = std::min(GetPointCount(), kSnapshotPoints);
    // Seqlock writer: odd while writing; readers retry when they saw an odd or a changed sequence. Every field is
    // stored with release order instead of behind a fence (the same plain stores on x86, and a form that thread
    // checkers model): a reader whose acquire load meets a new field also meets the odd sequence after it.
    const uint32_t sequence = snapshotSequence_.load(std::memory_order_relaxed);
    snapshotSequence_.store(sequence + 1, std::memory_order_relaxed);
    constexpr auto kOrder = std::memory_order_release;
    for (int32_t i = 0; i < n; ++i)
    {
        const ZEnvelopePoint& point = GetPoint(i);
        AtomicRecord& record = snapshot_[i];
        record.x.store(point.x, kOrder);
        record.y.store(point.y, kOrder);
        record.type.store(point.Type, kOrder);
        record.shape[0].store(point.cx, kOrder);
        record.shape[1].store(point.c, kOrder);
        record.shape[2].store(point.SmoothX1, kOrder);
        record.shape[3].store(point.SmoothX2, kOrder);
        record.smoothingType.store(point.SmoothingType, kOrder);
    }
    snapshotCount_.store(n, kOrder);
    // Adding 2 to the value loaded at the start makes the sequence even again and different from
    // before, so a reader that began before this write retries. The release order makes the
    // records visible to whoever acquires the new value.
    snapshotSequence_.store(sequence + 2, std::memory_order_release);
}

bool ZEnvelope::WriteSnapshotCoordinate(int32_t index, int32_t coordinate, double value)
{
    if (index < 0 || index >= kSnapshotPoints || coordinate < kX || coordinate > kSmoothing)
        return false;
    // This must come before the sequence is loaded below, because TakeSnapshot advances it by 2.
    // If the envelope has no such point, the write still lands in the record, but ReadSnapshot
    // keeps reporting it as outside the count.
    if (index >= snapshotCount_.load(std::memory_order_relaxed))
        TakeSnapshot();
    const uint32_t sequence = snapshotSequence_.load(std::memory_order_relaxed);
    snapshotSequence_.store(sequence + 1, std::memory_order_relaxed);
    constexpr auto kOrder = std::memory_order_release;
    AtomicRecord& record = snapshot_[index];
    // Values are stored as given, without the mapping from 0 to 1 that SetPointCoordinate applies.
    // The points stay unchanged, so the next TakeSnapshot overwrites a value that was written only
    // here.
    switch (coordinate)
    {
    case kX:
        record.x.store(value, kOrder);
        break;
    case kY:
        record.y.store(value, kOrder);
        break;
    case kCurvature:
        record.shape[1].store(value, kOrder);
        break;
    // The range check above leaves only kSmoothing for this branch. Both sides are written
    // whatever the point's kLockSides flag says.
    default:
        record.shape[2].store(value, kOrder);
        record.shape[3].store(value, kOrder);
        break;
    }
    snapshotSequence_.store(sequence + 2, std::memory_order_release);
    return true;
}

// Fills a local record and hands it over only when the sequence was even and unchanged around all
// loads, so the caller never gets a mix of two snapshots. The loop has no retry limit: it spins
// for as long as writers keep overlapping it.
bool ZEnvelope::ReadSnapshot(int32_t index, ZEnvelopePointRecord& record) const
{
    for (;;)
    {
        const uint32_t before = snapshotSequence_.load(std::memory_order_acquire);
        if ((before & 1) != 0)
            continue;
        // Acquire loads instead of a fence before the second sequence load: that load cannot move above them.
        constexpr auto kOrder = std::memory_order_acquire;
        const int32_t count = snapshotCount_.load(kOrder);
        ZEnvelopePointRecord read;
        const bool inside = index >= 0 && index < count;
        if (inside)
        {
            const AtomicRecord& source = snapshot_[index];
            read.x = source.x.load(kOrder);
            read.y = source.y.load(kOrder);
            read.type = source.type.load(kOrder);
            for (int32_t k = 0; k < 4; ++k)
                read.shape[k] = source.shape[k].load(kOrder);
            read.smoothingType = source.smoothingType.load(kOrder);
        }
        if (snapshotSequence_.load(std::memory_order_relaxed) != before)
            continue;
        record = read;
        return inside;
    }
}

namespace
{
constexpr double kEqual = 1e-10;
constexpr uint32_t kFixedBoth = ZEnvelopePoint::kFixedX | ZEnvelopePoint::kFixedY;

// True for points that Validate must not shift to restore the order: those fixed in x and those
// locked.
bool KeepsPlace(const ZEnvelopePoint& p)
{
    return (p.FlagsB & (ZEnvelopePoint::kFixedX | ZEnvelopePoint::kLocked)) != 0;
}

// The sort order: a before b.
bool Precedes(const ZEnvelopePoint& a, const ZEnvelopePoint& b)
{
    if (a.x < b.x - kEqual)
        return true;
    if (std::fabs(a.x - b.x) > kEqual)
        return false;
    // For points at practically the same x, one fixed in both axes goes before one that is not.
    // Two of the same kind precede neither way, which lets the stable sort keep their order.
    return (a.FlagsB & kFixedBoth) == kFixedBoth && (b.FlagsB & kFixedBoth) != kFixedBoth;
}

// Stable insertion sort: point counts are small and often nearly in order. Over records or pointers.
template <typename T, typename Point>
void InsertionSort(T* items, int32_t count, Point point)
{
    for (int32_t i = 1; i < count; ++i)
    {
        T item = items[i];
        int32_t j = i;
        // Shifts only past items that the new one strictly precedes, so ties keep their order.
        // Input already in order costs one comparison per item.
        while (j > 0 && Precedes(point(item), point(items[j - 1])))
        {
            items[j] = items[j - 1];
            --j;
        }
        items[j] = item;
    }
}

// Rounds to the nearest integer, ties to even.
int64_t RoundEven(double v) { return int64_t(std::nearbyint(v)); }
}

const ZEnvelopePointTypeInfo* ZEnvelopePointTypeInfo::Find(int32_t type)
{
    static constexpr const char* kSmooth =
        "Fast, no curvature, provides smooth connection between neighbouring segments.";
    // The index is the point type, so the row order must match the cases in GetCurvatureText. The
    // first number combines the flag constants: 6 is curvature with relative dragging, 3 is both
    // curvature axes, 2 is curvature alone, and 4 marks the smooth types, which use neither
    // curvature.
    static constexpr ZEnvelopePointTypeInfo kTable[kTypeCount] = {
        {6, "Fastest, minimal curvature freedom."},
        {6, "Fast, average curvature freedom."},
        {6, "Very slow, very high curvature freedom."},
        {3, "Normal speed, curvature adjustable in both axes."},
        {6, "Double curved shape."},
        {6, "Double curved shape with high curvature."},
        {4, kSmooth},
        {4, kSmooth},
        {2, "Stairs-like image, curvature controls the number of stairs."},
        {2, "Pulses, curvature controls the number of pulses."},
        {2, "Saw, curvature controls the number of saw teeth."},
        {2, "Triangles, curvature controls the number of triangles."},
        {2, "Sines, curvature controls the number of waves."},
    };
    return type >= 0 && type < kTypeCount ? &kTable[type] : nullptr;
}

ZString ZEnvelopePoint::GetCurvatureText() const
{
    char text[64] = {};
    switch (Type)
    {
    case 0:
    case 1:
    case 2:
    case 4:
    case 5:
        // The value is a fraction shown in percent: c = 0.5 gives "50%". Exact halves go to the
        // even neighbour, so 12.5 is shown as 12.
        ZCString::Format(text, sizeof(text), "%lld%%", (long long)RoundEven(c * 100.0));
        break;
    case 3:
        ZCString::Format(text, sizeof(text), "%lld%% x %lld%%", (long long)RoundEven(cx * 100.0),
                         (long long)RoundEven(c * 100.0));
        break;
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    {
        static constexpr const char* kOne[] = {"1 stair", "1 pulse", "1 tooth", "1 triangle", "1 wave"};
        static constexpr const char* kMany[] = {" stairs", " pulses", " teeth", " triangles", " waves"};
        const int64_t n = RoundEven(ZEnvelopeCurve::ItemCount(c, FlagsB));
        // Counts below 2 take the singular text, a rounded 0 included. Type - 8 indexes both
        // tables, so their order must follow types 8 to 12.
        if (n < 2)
            return ZString::FromCString(kOne[Type - 8]);
        ZCString::Format(text, sizeof(text), "%lld%s", (long long)n, kMany[Type - 8]);
        break;
    }
    default:
        return ZString();
    }
    return ZString::FromCString(text);
}

void ZEnvelope::SortPointArray(ZEnvelopePoint* points, int32_t count)
{
    InsertionSort(points, count, [](const ZEnvelopePoint& p) -> const ZEnvelopePoint& { return p; });
}

// Moves only the pointers, so references to points stay valid while their indices may change.
void ZEnvelope::SortPoints()
{
    InsertionSort(points_.Items(), GetPointCount(),
                  [](const ZEnvelopePoint* p) -> const ZEnvelopePoint& { return *p; });
}

void ZEnvelope::Validate()
{
    const int32_t count = GetPointCount();
    bool broken = false;
    double previous = MinX;
    for (int32_t i = 0; i < count; ++i)
    {
        ZEnvelopePoint& p = GetPoint(i);
        // The clamp applies to fixed and locked points too; only the neighbour passes below spare
        // them.
        p.x = std::max(std::min(p.x, MaxX), MinX);
        p.y = std::max(std::min(p.y, MaxY), MinY);
        if (p.x < previous)
            broken = true;
        previous = p.x;
    }
    if (count >= 2)
    {
        // The forward pass lifts each free point to at least its predecessor. For free points at
        // 0.7 and 0.4, the second moves to 0.7 instead of changing places with the first. A
        // predecessor that keeps its place is cleared by 1e-10, so the two do not coincide.
        for (int32_t i = 1; i < count; ++i)
        {
            ZEnvelopePoint& p = GetPoint(i);
            const ZEnvelopePoint& before = GetPoint(i - 1);
            if (!KeepsPlace(p))
                p.x = std::max(p.x, before.x + (KeepsPlace(before) ? kEqual : 0.0));
        }
        // The backward pass lowers free points to their successor. A free point at 0.7 before a
        // fixed one at 0.5 ends at 0.5 - 1e-10. Running second, this limit wins where a point has
        // no room between its neighbours.
        for (int32_t i = count - 2; i >= 0; --i)
        {
            ZEnvelopePoint& p = GetPoint(i);
            const ZEnvelopePoint& after = GetPoint(i + 1);
            if (!KeepsPlace(p))
                p.x = std::min(p.x, after.x - (KeepsPlace(after) ? kEqual : 0.0));
        }
    }
    // Points that keep their place are skipped by both passes and can still be out of order among
    // themselves, which only sorting resolves.
    if (broken)
        SortPoints();
}

void ZEnvelope::Update()
{
    // Validation comes first so that the snapshot is taken from clamped points.
    Validate();
    TakeSnapshot();
    AdvanceChangeCounter();
}

// Replaces all existing points. The two new ones are added in ascending x, so no sort is needed,
// and the y values are stored as given, without clamping to MinY and MaxY.
void ZEnvelope::SetLine(double yStart, double yEnd)
{
    ClearPoints();
    AdvanceChangeCounter();
    for (const auto& [x, y] : {std::pair{MinX, yStart}, std::pair{MaxX, yEnd}})
    {
        auto* point = new ZEnvelopePoint(x, y, 0);
        point->FlagsB = ZEnvelopePoint::kNewPointFlags | ZEnvelopePoint::kFixedX;
        AddPoint(point);
    }
    TakeSnapshot();
    AdvanceChangeCounter();
}

void ZEnvelope::Assign(const ZEnvelope& other)
{
    if (&other == this)
        return;
    CopyPoints(other);
    MinX = other.MinX;
    MaxX = other.MaxX;
    MinY = other.MinY;
    MaxY = other.MaxY;
    BaseY = other.BaseY;
    OverrideUnitsX = other.OverrideUnitsX;
    OverrideUnitsY = other.OverrideUnitsY;
    DrawingMode = other.DrawingMode;
    SnapToGridX = other.SnapToGridX;
    SnapToGridY = other.SnapToGridY;
    constexpr uint32_t kCopied = kStoreRanges | kNoSnapshotOnWrite;
    // Takes the two kCopied bits from other, always clears kExposedAsParameters and always sets
    // kAssignable; the remaining bits keep this envelope's values.
    SetFlags(((GetFlags() & ~(kCopied | kExposedAsParameters)) | (other.GetFlags() & kCopied)) | kAssignable);
    TakeSnapshot();
    // A fresh stamp from the shared generator: bits 16 to 47 of the new state; -1 is never a stamp.
    const uint32_t stamp = uint32_t(ZRandomState::Draw() >> 16);
    changeCounter_.store(stamp == 0xFFFFFFFFu ? 0 : int32_t(stamp), std::memory_order_relaxed);
}

void ZEnvelope::RemoveAt(int32_t index, bool keepObject, bool shrink)
{
    if (index < 0 || index >= GetPointCount())
        throw ZException("Index out of range.");
    points_.RemoveAt(index, keepObject, false);
    if (shrink)
    {
        const int32_t n = GetPointCount();
        points_.SetCapacity(n <= 8 ? n : zarray_detail::PowerOfTwoAtOrAbove(n));
    }
}

// After a removal i stays put, so the next point is compared with the same survivor and a run of
// equal points shrinks to its first. Only neighbours are compared, so equal points that are not
// adjacent both stay. The capacity is not reduced.
void ZEnvelope::RemoveDuplicates()
{
    for (int32_t i = 1; i < GetPointCount();)
    {
        const ZEnvelopePoint& a = GetPoint(i - 1);
        const ZEnvelopePoint& b = GetPoint(i);
        if (std::fabs(b.x - a.x) <= kEqual && std::fabs(b.y - a.y) <= kEqual)
            points_.RemoveAt(i, false, false);
        else
            ++i;
    }
}

// Relies on ascending x. With points at 0, 0.5 and 1, a value of 0.5 gives 1, -0.1 gives -1, and 1
// gives 3, which is not a valid point index.
int32_t ZEnvelope::FindSegmentIndex(double x) const
{
    const int32_t count = GetPointCount();
    for (int32_t i = 0; i < count; ++i)
        if (GetPoint(i).x > x)
            return i - 1;
    return count;
}

int32_t ZEnvelope::CountSelected() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < GetPointCount(); ++i)
        n += (GetPoint(i).FlagsB & ZEnvelopePoint::kSelected) != 0 ? 1 : 0;
    return n;
}

void ZEnvelope::SelectAll()
{
    for (int32_t i = 0; i < GetPointCount(); ++i)
        GetPoint(i).FlagsB |= ZEnvelopePoint::kSelected;
}

void ZEnvelope::DeselectAll()
{
    for (int32_t i = 0; i < GetPointCount(); ++i)
        GetPoint(i).FlagsB &= ~ZEnvelopePoint::kSelected;
}

void ZEnvelope::DeleteSelected()
{
    constexpr uint32_t kMask = ZEnvelopePoint::kSelected | kFixedBoth;
    // Goes backwards so that a removal does not shift the points still to be visited. The mask
    // comparison holds only when kSelected is set and both fixed bits are clear.
    for (int32_t i = GetPointCount() - 1; i >= 0; --i)
        if ((GetPoint(i).FlagsB & kMask) == ZEnvelopePoint::kSelected)
            RemoveAt(i, false, true);
}

bool ZEnvelope::IsConstant(double value) const
{
    // The negated comparison makes a NaN y count as different.
    for (int32_t i = 0; i < GetPointCount(); ++i)
        if (!(std::fabs(GetPoint(i).y - value) <= kEqual))
            return false;
    return true;
}

void ZEnvelope::NormalizeY(bool keepFirst)
{
    const int32_t count = GetPointCount();
    if (count < 2)
        return;
    double lo = GetPoint(0).y;
    double hi = lo;
    for (int32_t i = 1; i < count; ++i)
    {
        lo = std::min(lo, GetPoint(i).y);
        hi = std::max(hi, GetPoint(i).y);
    }
    // A flat curve is left alone, since the division below would be by zero or by a tiny span.
    if (!(hi - kEqual > lo))
        return;
    const double s = (MaxY - MinY) / (hi - lo);
    for (int32_t i = keepFirst ? 1 : 0; i < count; ++i)
    {
        // Without keepFirst, the values 0.2, 0.4 and 0.6 in a range of 0 to 1 give s = 2.5 and
        // become 0, 0.5 and 1.
        double& y = GetPoint(i).y;
        y = keepFirst ? (y + (MinY - lo)) * s : (y - lo) * s + MinY;
    }
}

void ZEnvelope::MapPoints(double scaleX, double offsetX, double scaleY, double offsetY, bool alsoRange)
{
    for (int32_t i = 0; i < GetPointCount(); ++i)
    {
        ZEnvelopePoint& p = GetPoint(i);
        p.x = p.x * scaleX + offsetX;
        p.y = p.y * scaleY + offsetY;
    }
    // Mapping the ranges along keeps each point's relative place: with scale 2 and offset 1, x =
    // 0.5 in 0 to 1 becomes 2 in 1 to 3. Without it, points may leave the range until Validate
    // clamps them.
    if (alsoRange)
    {
        MinX = MinX * scaleX + offsetX;
        MaxX = MaxX * scaleX + offsetX;
        MinY = MinY * scaleY + offsetY;
        MaxY = MaxY * scaleY + offsetY;
    }
    if (GetPointCount() > 0)
        TakeSnapshot();
    AdvanceChangeCounter();
}

// Scales around zero, not around MinX, so a range starting at 1 starts at 2 after a factor of 2
// with alsoRange.
void ZEnvelope::ScaleX(double factor, bool alsoRange) { MapPoints(factor, 0.0, 1.0, 0.0, alsoRange); }

void ZEnvelope::ScaleY(double factor, bool alsoRange) { MapPoints(1.0, 0.0, factor, 0.0, alsoRange); }

void ZEnvelope::Offset(double dx, double dy, bool alsoRange) { MapPoints(1.0, dx, 1.0, dy, alsoRange); }

double ZEnvelope::GetValueAt(double x) const
{
    // The curve is built anew on each call, so evaluating many positions this way repeats that
    // work for every one.
    ZEnvelopeCurve curve;
    curve.Build(*this, false, true);
    return curve.Evaluate(x);
}
