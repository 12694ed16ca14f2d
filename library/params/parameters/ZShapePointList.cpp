#include "library/params/parameters/ZShapePointList.h"

#include "library/core/strings/ZValueText.h"

#include <algorithm>

namespace
{
const char* const kCoordinateNames[ZShapePointList::kCoordinates] = {"X", "Y", "Curvature", "Smoothing"};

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
    const int32_t point = index / ZShapePointList::kCoordinates;
    SetNames(nullptr,
             ZString("Point ") + ZString::FromInteger(point + 1) + ZString(" ") +
                 ZString(kCoordinateNames[index % ZShapePointList::kCoordinates]),
             "~", ZString());
}

bool ZShapePointParameter::SetNormalized(double x)
{
    const double before = list_.GetNormalized(index_);
    list_.SetNormalizedAndNotify(index_, x);
    return list_.GetNormalized(index_) != before;
}

double ZShapePointParameter::GetNormalized() const { return list_.GetNormalized(index_); }

double ZShapePointParameter::GetEffectiveNormalized() const { return list_.GetSnapshotNormalized(index_); }

ZString ZShapePointParameter::NormalizedToText(double x) const { return FormatPercent(x); }

// ---- ZShapePointList ----

ZShapePointList::ZShapePointList(ZEnvelope* envelope, const ZString& name, int32_t pointCount)
{
    Setup(envelope, name, pointCount);
}

ZShapePointList::~ZShapePointList()
{
    parameters_.Clear();
    NotifyDestroyed();
}

void ZShapePointList::Setup(ZEnvelope* envelope, const ZString& name, int32_t pointCount)
{
    parameters_.Clear();
    envelope_ = envelope;
    name_ = name;
    pointCount_ = envelope != nullptr ? std::clamp(pointCount, 0, int32_t(ZEnvelope::kSnapshotPoints)) : 0;
    for (int32_t i = 0; i < pointCount_ * kCoordinates; ++i)
        parameters_.Add(new ZShapePointParameter(*this, i));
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

void ZShapePointList::SetNormalized(int32_t index, double value)
{
    if (!IsActive() || index < 0)
        return;
    ZLockGuard guard(envelope_->GetLock());
    if (envelope_->SetPointCoordinate(index / kCoordinates, index % kCoordinates, value))
        envelope_->AdvanceChangeCounter();
}

void ZShapePointList::SetNormalizedAndNotify(int32_t index, double value)
{
    if (!IsActive() || index < 0)
        return;
    {
        ZLockGuard guard(envelope_->GetLock());
        if (envelope_->SetPointCoordinate(index / kCoordinates, index % kCoordinates, value))
            envelope_->AdvanceChangeCounter();
        if ((envelope_->GetFlags() & ZEnvelope::kNoSnapshotOnWrite) == 0)
        {
            envelope_->TakeSnapshot();
            envelope_->AdvanceChangeCounter();
        }
    }
    ZEvent24& changed = envelope_->GetChangeEvent();
    if (changed.HasListeners())
    {
        ZLibraryLockGuard guard;
        if (changed.GetPendingCount() == 0)
            changed.QueuePayload(ZEvent24::PayloadType{nullptr, envelope_, {0}});
    }
}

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
    if (!envelope_->ReadSnapshot(index / kCoordinates, record))
        return 0;
    return Normalised(record, index % kCoordinates, *envelope_);
}

double ZShapePointList::GetNormalized(int32_t index) const
{
    if (!IsActive() || index < 0)
        return 0;
    ZLockGuard guard(envelope_->GetLock());
    const int32_t point = index / kCoordinates;
    if (point >= envelope_->GetPointCount())
        return 0;
    return Normalised(RecordOf(envelope_->GetPoint(point)), index % kCoordinates, *envelope_);
}

void ZShapePointList::TakeSnapshot()
{
    if (envelope_ == nullptr)
        return;
    ZLockGuard guard(envelope_->GetLock());
    envelope_->TakeSnapshot();
}
