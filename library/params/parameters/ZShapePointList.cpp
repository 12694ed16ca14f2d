/*
 * Presents the points of an envelope as a flat row of parameters, four per point, where index / 4
 * gives the point and index % 4 the coordinate. A parameter keeps no point value of its own: plain
 * reads and writes go to the envelope's points under its lock, while effective values go to the
 * envelope's snapshot. A notifying write queues the envelope's change event, and the handler
 * connected in Attach then tells the affected parameters and refreshes the snapshot.
 * RegisterParameters walks only parameters that exist, so they must have been created first.
 */
#include "library/params/parameters/ZShapePointList.h"

#include "library/core/strings/ZValueText.h"

#include <algorithm>

namespace
{
const char* const kCoordinateNames[ZShapePointList::kCoordinates] = {"X", "Y", "curvature", "smoothness"};

// Position of v within the range, held to 0..1: 0.5 between -1 and 1 gives 0.75. An empty range
// gives 0 instead of dividing by zero.
double Fraction(double v, double minimum, double maximum)
{
    const double range = maximum - minimum;
    if (range == 0)
        return 0;
    return std::clamp((v - minimum) / range, 0.0, 1.0);
}
}

// ---- ZShapePointParameter ----

ZShapePointParameter::ZShapePointParameter(ZShapePointList& list, int32_t index) : list_(list), index_(index)
{
    SetFlagBits(kFlagImmediate);
    // The envelope stores the points; the parameter itself is never stored.
    SetFlagBits(kFlagStored, false);
    // Index 6 is point 1, coordinate 2, and is named "Point 2 curvature".
    const int32_t point = index / ZShapePointList::kCoordinates;
    SetNames(nullptr,
             ZString("Point ") + ZString::FromInteger(point + 1) + ZString(" ") +
                 ZString(kCoordinateNames[index % ZShapePointList::kCoordinates]),
             "~", ZString());
}

bool ZShapePointParameter::SetNormalized(double x)
{
    // The value is read back instead of compared with x, because clamping, neighbouring points or
    // a locked point can change or refuse what was asked for.
    const double before = list_.GetNormalized(index_);
    list_.SetNormalizedAndNotify(index_, x);
    return list_.GetNormalized(index_) != before;
}

double ZShapePointParameter::GetNormalized() const { return list_.GetNormalized(index_); }

void ZShapePointParameter::SetEffectiveNormalized(double x)
{
    // The getter reads the snapshot, so the value must be written there as well as in the base
    // class.
    list_.SetSnapshotNormalized(index_, x);
    ZParameter::SetEffectiveNormalized(x);
}

double ZShapePointParameter::GetEffectiveNormalized() const { return list_.GetSnapshotNormalized(index_); }

ZString ZShapePointParameter::GetValueText() const { return list_.GetValueText(index_); }

ZString ZShapePointParameter::NormalizedToText(double x) const { return ZShapePointList::NormalizedToText(index_, x); }

double ZShapePointParameter::TextToNormalized(const ZString& text) const
{
    return ZShapePointList::TextToNormalized(index_, text);
}

// ---- ZShapePointList ----

ZShapePointList::ZShapePointList(ZEnvelope* envelope, const ZString& name, int32_t pointCount)
{
    Setup(envelope, name, pointCount);
}

ZShapePointList::~ZShapePointList()
{
    // The parameters refer back to this list, so they are cleared while its members still exist.
    parameters_.Clear();
    NotifyDestroyed();
}

// Builds a fixed set of parameters, 12 for three points, and none without an envelope. Unlike
// Attach it neither sets the owner nor connects to the change event.
void ZShapePointList::Setup(ZEnvelope* envelope, const ZString& name, int32_t pointCount)
{
    parameters_.Clear();
    envelope_ = envelope;
    name_ = name;
    pointCount_ = envelope != nullptr ? std::clamp(pointCount, 0, int32_t(ZEnvelope::kSnapshotPoints)) : 0;
    for (int32_t i = 0; i < pointCount_ * kCoordinates; ++i)
        parameters_.Add(new ZShapePointParameter(*this, i));
}

void ZShapePointList::Attach(ZAudioPluginBase* owner, ZEnvelope* envelope, const ZString& name, bool enterInOwner,
                             bool acm)
{
    owner_ = owner;
    envelope_ = envelope;
    name_ = name;
    if (envelope_ != nullptr)
        envelope_->GetChangeEvent().ConnectUnique(this, &ZShapePointList::OnEnvelopeChanged);
    if (enterInOwner && owner_ != nullptr)
        owner_->GetProviders(0).Add(this);
    UpdatePointParameters(acm);
}

// Creates or drops the parameters to match the envelope's flag or acm. The result is false only
// when none are wanted and none existed; true does not mean that something changed.
bool ZShapePointList::UpdatePointParameters(bool acm)
{
    const bool wanted = envelope_ != nullptr && ((envelope_->GetFlags() & ZEnvelope::kAssignable) != 0 || acm);
    if (!wanted)
    {
        if (parameters_.GetCount() == 0)
            return false;
        parameters_.Clear();
        pointCount_ = 0;
        return true;
    }
    // An existing set is kept as it is, so pointers to its parameters stay good.
    if (parameters_.GetCount() > 0)
        return true;
    // The full maximum is created whatever the envelope holds now; parameters beyond its last
    // point read as 0 until such a point exists.
    pointCount_ = maximumPoints_;
    for (int32_t i = 0; i < kCoordinates * maximumPoints_; ++i)
    {
        auto* parameter = new ZShapePointParameter(*this, i);
        // With offer_ set and two offered points, indices 0 to 7 are visible to the host and the
        // rest are hidden.
        parameter->SetFlagBits(ZParameter::kFlagHostVisible, offer_ && i < kCoordinates * offeredPoints_);
        parameter->tag = tag_;
        parameters_.Add(parameter);
    }
    return true;
}

// Uses envelope_ unchecked, so the caller must have ruled out null. The counter advances under the
// same lock as the snapshot it announces.
void ZShapePointList::RefreshSnapshot()
{
    const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
    envelope_->TakeSnapshot();
    envelope_->AdvanceChangeCounter();
}

void ZShapePointList::OnEnvelopeChanged(ZEvent24::PayloadType* payload)
{
    if (envelope_ == nullptr)
        return;
    const int32_t count = parameters_.GetCount();
    if (count == 0)
    {
        // Without parameters the snapshot is refreshed whatever kNoSnapshotOnWrite says.
        RefreshSnapshot();
        return;
    }
    // The first payload word names the changed point; no payload or a negative number means all of
    // them. Point 2 covers parameters 8 to 11, and a point past the last parameter leaves the
    // range empty.
    const int64_t point = payload != nullptr ? int64_t(payload->words[0]) : -1;
    int32_t first = 0;
    int32_t last = 0;
    if (point < 0)
    {
        int32_t points = 0;
        {
            // The lock covers only the count. It is released before the parameters are notified,
            // since their getters take it themselves.
            const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
            points = envelope_->GetPointCount();
        }
        last = kCoordinates * std::min(maximumPoints_, points);
    }
    else if (point * kCoordinates < count)
    {
        first = int32_t(point) * kCoordinates;
        last = first + kCoordinates;
    }
    for (int32_t i = first; i < std::min(last, count); ++i)
        parameters_[i]->SetValueNotify(true, false, true);
    if ((envelope_->GetFlags() & ZEnvelope::kNoSnapshotOnWrite) == 0)
        RefreshSnapshot();
}

bool ZShapePointList::IsAnyPointModulated(ZAudioPluginBase& root)
{
    // The flag is tested even if parameters exist, so a set created through acm alone never counts
    // as modulated.
    if (envelope_ == nullptr || (envelope_->GetFlags() & ZEnvelope::kAssignable) == 0)
        return false;
    for (ZShapePointParameter* parameter : parameters_)
    {
        // A parameter that root does not list has a negative row and is skipped.
        const int32_t row = root.IndexOfParameter(parameter);
        if (row >= 0 && root.IsParameterModulated(row))
            return true;
    }
    return false;
}

void ZShapePointList::RegisterParameters(ZAudioPluginBase& plugin)
{
    if (envelope_ == nullptr)
        return;
    envelope_->SetFlagBits(ZEnvelope::kExposedAsParameters);
    const ZString name = name_;
    for (ZShapePointParameter* parameter : parameters_)
        plugin.AddParameter(parameter, name);
}

// Turns a 0..1 value into the coordinate's own range, or returns false if the point may not be
// moved that way. The caller holds the envelope's lock and has checked the point number, because
// the neighbours are read here too.
bool ZShapePointList::MapCoordinate(int32_t point, int32_t coordinate, double v, double& value) const
{
    const ZEnvelopePoint& p = envelope_->GetPoint(point);
    if ((p.FlagsB & ZEnvelopePoint::kLocked) != 0)
        return false;
    v = std::clamp(v, 0.0, 1.0);
    switch (coordinate)
    {
    case 0:
    {
        if ((p.FlagsB & ZEnvelopePoint::kFixedX) != 0)
            return false;
        // A point stays strictly between its neighbours. In a 0..1 envelope with neighbours at 0.2
        // and 0.5, a request for 0.9 ends just below 0.5.
        double x = envelope_->MinX + (envelope_->MaxX - envelope_->MinX) * v;
        if (point > 0)
            x = std::max(x, envelope_->GetPoint(point - 1).x + 1e-10);
        if (point + 1 < envelope_->GetPointCount())
            x = std::min(x, envelope_->GetPoint(point + 1).x - 1e-10);
        value = x;
        return true;
    }
    case 1:
        if ((p.FlagsB & ZEnvelopePoint::kFixedY) != 0)
            return false;
        value = envelope_->MinY + (envelope_->MaxY - envelope_->MinY) * v;
        return true;
    case 2:
        // Curvature runs from -1 to 1, so 0.75 becomes 0.5 and the middle, 0.5, means none.
        value = 2 * v - 1;
        return true;
    default:
        value = v;
        return true;
    }
}

// Stores a value already mapped by MapCoordinate; the caller holds the lock.
void ZShapePointList::WritePoint(int32_t point, int32_t coordinate, double value)
{
    ZEnvelopePoint& p = envelope_->GetPoint(point);
    switch (coordinate)
    {
    case 0:
        p.x = value;
        break;
    case 1:
        p.y = value;
        break;
    case 2:
        p.c = value;
        break;
    default:
        // Both smoothness values are set together, which is why reading back SmoothX1 alone is
        // enough after a write from here.
        p.SmoothX1 = p.SmoothX2 = value;
        break;
    }
}

// The quiet write: it takes no snapshot and queues no event, but advances the change counter even
// when the point refused the value.
void ZShapePointList::SetNormalized(int32_t index, double value)
{
    if (!IsActive() || index < 0)
        return;
    const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
    const int32_t point = index / kCoordinates;
    if (point >= envelope_->GetPointCount())
        return;
    double mapped = 0;
    if (MapCoordinate(point, index % kCoordinates, value, mapped))
        WritePoint(point, index % kCoordinates, mapped);
    envelope_->AdvanceChangeCounter();
}

// True means that the index named an existing point, not that its value changed.
bool ZShapePointList::SetNormalizedAndNotify(int32_t index, double value)
{
    if (!IsActive() || index < 0)
        return false;
    {
        const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
        const int32_t point = index / kCoordinates;
        if (point >= envelope_->GetPointCount())
            return false;
        double mapped = 0;
        if (MapCoordinate(point, index % kCoordinates, value, mapped))
            WritePoint(point, index % kCoordinates, mapped);
        // A locked point refreshes the snapshot and tells its listeners all the same.
        if ((envelope_->GetFlags() & ZEnvelope::kNoSnapshotOnWrite) == 0)
        {
            // Taken under the same lock as the write, so no other holder of the lock can alter the
            // points in between.
            envelope_->TakeSnapshot();
            envelope_->AdvanceChangeCounter();
        }
    }
    // The envelope's lock has been released by now, so this method never holds it together with
    // the library lock.
    ZEvent24& changed = envelope_->GetChangeEvent();
    if (changed.HasListeners())
    {
        ZLibraryLockGuard guard;
        if (changed.GetPendingCount() == 0)
            // Writes coalesce while one posting is pending: it names every point.
            changed.QueuePayload(ZEvent24::PayloadType{nullptr, envelope_, {uint64_t(int64_t(-1))}});
    }
    return true;
}

// Changes the snapshot alone and leaves the point as it is. The limits for x still come from the
// neighbouring points themselves, not from their snapshot values.
void ZShapePointList::SetSnapshotNormalized(int32_t index, double value)
{
    if (!IsActive() || index < 0)
        return;
    const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
    const int32_t point = index / kCoordinates;
    if (point >= envelope_->GetPointCount())
        return;
    double mapped = 0;
    if (MapCoordinate(point, index % kCoordinates, value, mapped))
        envelope_->WriteSnapshotCoordinate(point, index % kCoordinates, mapped);
    envelope_->AdvanceChangeCounter();
}

ZString ZShapePointList::GetValueText(int32_t index) const
{
    if (!IsActive() || index < 0)
        return ZString();
    const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
    const int32_t point = index / kCoordinates;
    if (point >= envelope_->GetPointCount())
        return ZString();
    const ZEnvelopePoint& p = envelope_->GetPoint(point);
    const int32_t coordinate = index % kCoordinates;
    // Curvature is shown with its sign, so it bypasses Normalised, which would turn 0 into 0.5.
    if (coordinate == 2)
        return FormatPercent(p.c);
    if (coordinate == 3)
        return FormatPercent(p.SmoothX1);
    return FormatPercent(Normalised(RecordOf(p), coordinate, *envelope_));
}

ZString ZShapePointList::NormalizedToText(int32_t index, double value)
{
    return FormatPercent(index % kCoordinates == 2 ? 2 * value - 1 : value);
}

// Reverses the percent scale: "50" gives 0.75 for curvature and 0.5 for the others. Nothing is
// clamped here; MapCoordinate does that when the value is written.
double ZShapePointList::TextToNormalized(int32_t index, const ZString& text)
{
    const double x = text.ToDouble();
    return index % kCoordinates == 2 ? 0.005 * x + 0.5 : 0.01 * x;
}

// The inverse of MapCoordinate, shared by live points and snapshot records. Only x and y are
// clamped.
double ZShapePointList::Normalised(const ZEnvelopePointRecord& point, int32_t coordinate, const ZEnvelope& envelope)
{
    switch (coordinate)
    {
    case 0:
        return Fraction(point.x, envelope.MinX, envelope.MaxX);
    case 1:
        return Fraction(point.y, envelope.MinY, envelope.MaxY);
    case 2:
        return 0.5 * point.shape[1] + 0.5;
    default:
        return point.shape[2];
    }
}

// The slot order matters: Normalised expects curvature in shape[1] and the first smoothness in
// shape[2].
ZEnvelopePointRecord ZShapePointList::RecordOf(const ZEnvelopePoint& point)
{
    ZEnvelopePointRecord record;
    record.x = point.x;
    record.y = point.y;
    record.type = point.Type;
    record.shape[0] = point.cx;
    record.shape[1] = point.c;
    record.shape[2] = point.SmoothX1;
    record.shape[3] = point.SmoothX2;
    record.smoothingType = point.SmoothingType;
    return record;
}

double ZShapePointList::GetSnapshotNormalized(int32_t index) const
{
    if (!IsActive() || index < 0)
        return 0;
    ZEnvelopePointRecord record;
    // Unlike GetNormalized, this takes no envelope lock itself; a failed read gives 0.
    if (!envelope_->ReadSnapshot(index / kCoordinates, record))
        return 0;
    return Normalised(record, index % kCoordinates, *envelope_);
}

double ZShapePointList::GetNormalized(int32_t index) const
{
    if (!IsActive() || index < 0)
        return 0;
    const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
    const int32_t point = index / kCoordinates;
    if (point >= envelope_->GetPointCount())
        return 0;
    return Normalised(RecordOf(envelope_->GetPoint(point)), index % kCoordinates, *envelope_);
}

// Leaves the change counter alone, unlike RefreshSnapshot, and does nothing without an envelope.
void ZShapePointList::TakeSnapshot()
{
    if (envelope_ == nullptr)
        return;
    const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
    envelope_->TakeSnapshot();
}
