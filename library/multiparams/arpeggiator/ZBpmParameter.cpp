/*
 * Implements a tempo value that reads "Off" at its minimum, and the parameter around it. The
 * parameter starts with the range 0 to 1, so SetRange has to run before real tempos fit.
 */
#include "library/multiparams/arpeggiator/ZBpmParameter.h"

#include "library/multiparams/links/ZValueStore.h"

#include <algorithm>

ZBpmValue::ZBpmValue(const ZValueBinding<double>& binding, double minimum, double maximum)
    : ZBoundDouble(binding, minimum, maximum)
{
    SetFormat(ZString("{0} bpm"));
}

ZString ZBpmValue::FormatValue() const
{
    return Get() <= GetMinimum() + 1e-10 ? ZString("Off") : ZBoundDouble::FormatValue();
}

ZString ZBpmValue::FormatPosition(double position) const
{
    return position <= 1e-10 ? ZString("Off") : ZBoundDouble::FormatPosition(position);
}

bool ZBpmValue::SetFromDuration(double seconds)
{
    // Durations under one second count as one, which also keeps zero out of the division: 2 s
    // gives 30 bpm, 0.5 s gives 60.
    Set(60.0 / std::max(seconds, 1.0));
    MarkSet();
    return true;
}

ZBpmParameter::ZBpmParameter() : ZValueParameter(std::make_unique<ZBpmValue>(ZValueBinding<double>(0.0), 0.0, 1.0)) {}

ZString ZBpmParameter::NormalizedToText(double x) const
{
    return x <= 1e-10 ? ZString("Off") : value_->FormatPosition(x);
}

void ZBpmParameter::SetRange(double minimum, double maximum, double defaultValue)
{
    value_->SetRange(minimum, maximum);
    value_->SetDefault(defaultValue);
    // The value, the effective value and the previous effective value all take the default, so
    // they agree after a range change.
    value_->Set(value_->GetDefault());
    StoreEffective(value_->GetDefault());
    SetPreviousEffective(value_->GetDefault());
}

void ZBpmParameter::StoreUnderOwnKey(ZStoreContext& context)
{
    ZString key = GetKey().ToString();
    if (key.IsEmpty())
        key = GetRawName().ToString();
    ZValueStore::LoadStoreXML(context, *this, key, value_->GetDefault());
}
