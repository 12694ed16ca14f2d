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
    // Seqlock writer: odd while writing; readers retry when they saw an odd or a changed sequence.
    const uint32_t sequence = snapshotSequence_.load(std::memory_order_relaxed);
    snapshotSequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int32_t i = 0; i < n; ++i)
    {
        const ZEnvelopePoint& point = GetPoint(i);
        AtomicRecord& record = snapshot_[i];
        record.x.store(point.x, std::memory_order_relaxed);
        record.y.store(point.y, std::memory_order_relaxed);
        record.type.store(point.Type, std::memory_order_relaxed);
        record.shape[0].store(point.cx, std::memory_order_relaxed);
        record.shape[1].store(point.c, std::memory_order_relaxed);
        record.shape[2].store(point.SmoothX1, std::memory_order_relaxed);
        record.shape[3].store(point.SmoothX2, std::memory_order_relaxed);
        record.smoothingType.store(point.SmoothingType, std::memory_order_relaxed);
    }
    snapshotCount_.store(n, std::memory_order_relaxed);
    snapshotSequence_.store(sequence + 2, std::memory_order_release);
}

bool ZEnvelope::ReadSnapshot(int32_t index, ZEnvelopePointRecord& record) const
{
    for (;;)
    {
        const uint32_t before = snapshotSequence_.load(std::memory_order_acquire);
        if ((before & 1) != 0)
            continue;
        const int32_t count = snapshotCount_.load(std::memory_order_relaxed);
        ZEnvelopePointRecord read;
        const bool inside = index >= 0 && index < count;
        if (inside)
        {
            const AtomicRecord& source = snapshot_[index];
            read.x = source.x.load(std::memory_order_relaxed);
            read.y = source.y.load(std::memory_order_relaxed);
            read.type = source.type.load(std::memory_order_relaxed);
            for (int32_t k = 0; k < 4; ++k)
                read.shape[k] = source.shape[k].load(std::memory_order_relaxed);
            read.smoothingType = source.smoothingType.load(std::memory_order_relaxed);
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        if (snapshotSequence_.load(std::memory_order_relaxed) != before)
            continue;
        record = read;
        return inside;
    }
}
