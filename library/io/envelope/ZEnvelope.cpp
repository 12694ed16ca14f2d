#include "library/io/envelope/ZEnvelope.h"

#include <algorithm>
#include <memory>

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

void ZEnvelopePoint::CopyShapeSettings(const ZEnvelopePoint& source)
{
    Type = source.Type;
    SmoothingType = source.SmoothingType;
    FlagsB = (FlagsB & ~kShapeBits) | (source.FlagsB & kShapeBits);
}

ZEnvelope& ZEnvelope::CopyPoints(const ZEnvelope& source)
{
    if (&source == this)
        return *this;
    const int32_t n = source.GetPointCount();
    // The copies are made first, so a failed allocation leaves the envelope as it was.
    ZPointerArray<ZEnvelopePoint, 8> copies;
    try
    {
        copies.SetCapacity(n <= 8 ? n : zarray_detail::PowerOfTwoAtOrAbove(n));
        for (int32_t i = 0; i < n; ++i)
            copies.Add(new ZEnvelopePoint(source.GetPoint(i)));
    }
    catch (...)
    {
        copies.Clear(false, true);
        throw;
    }
    points_.Clear(false, true);
    points_ = std::move(copies);
    return *this;
}

void ZEnvelope::AdvanceChangeCounter()
{
    int32_t next = changeCounter_.load(std::memory_order_relaxed) + 1;
    if (next < -1)
        next = 0;
    changeCounter_.store(next, std::memory_order_relaxed);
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
    snapshotSequence_.store(sequence + 2, std::memory_order_release);
}

bool ZEnvelope::WriteSnapshotCoordinate(int32_t index, int32_t coordinate, double value)
{
    if (index < 0 || index >= kSnapshotPoints || coordinate < kX || coordinate > kSmoothing)
        return false;
    if (index >= snapshotCount_.load(std::memory_order_relaxed))
        TakeSnapshot();
    const uint32_t sequence = snapshotSequence_.load(std::memory_order_relaxed);
    snapshotSequence_.store(sequence + 1, std::memory_order_relaxed);
    constexpr auto kOrder = std::memory_order_release;
    AtomicRecord& record = snapshot_[index];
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
    default:
        record.shape[2].store(value, kOrder);
        record.shape[3].store(value, kOrder);
        break;
    }
    snapshotSequence_.store(sequence + 2, std::memory_order_release);
    return true;
}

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
