#include "library/gui/binding/ZParameterDisplayValue.h"

#include "library/params/parameters/ZParameter.h"

#include <algorithm>
#include <cmath>

namespace
{
// The value object of a parameter whose steps and range the display follows, when it is a double.
const ZBoundNumber<double>* NumberOf(ZParameter& parameter)
{
    return dynamic_cast<const ZBoundNumber<double>*>(parameter.GetValueObject());
}
}  // namespace

ZParameterDisplayValue::ZParameterDisplayValue(ZParameter& parameter)
    : parameter_(parameter), position_(parameter.GetNormalized())
{
}

void ZParameterDisplayValue::Show(double position) { position_ = std::clamp(position, 0.0, 1.0); }

ZString ZParameterDisplayValue::GetText() const { return ZString::FormatDouble(position_, 10); }

void ZParameterDisplayValue::SetText(const ZString& text) { SetPosition(text.ToDouble()); }

bool ZParameterDisplayValue::ResetToDefault() { return SetPosition(GetDefaultPosition()); }

bool ZParameterDisplayValue::IsDefault() const { return std::fabs(position_ - GetDefaultPosition()) < 1e-12; }

const ZEditFilter& ZParameterDisplayValue::GetTextFilter() const
{
    const ZBoundValue* value = parameter_.GetValueObject();
    return value != nullptr ? value->GetTextFilter() : ZEditFilter::Decimal();
}

bool ZParameterDisplayValue::ParseValue(const ZString& text) { return SetPosition(ParsePosition(text)); }

void ZParameterDisplayValue::Clamp() { position_ = std::clamp(position_, 0.0, 1.0); }

bool ZParameterDisplayValue::StepBy(int32_t count, int32_t shift)
{
    const int32_t steps = GetStepCount();
    if (steps >= 2)
    {
        const int64_t size = std::min<int64_t>(shift >= 0 && shift < 31 ? int64_t(1) << shift : 1, 10);
        const int64_t index =
            std::clamp<int64_t>(std::llrint(position_ * (steps - 1)) + int64_t(count) * size, 0, steps - 1);
        return SetPosition(double(index) / double(steps - 1));
    }
    if (const ZBoundNumber<double>* number = NumberOf(parameter_))
    {
        const double minimum = number->GetMinimum(), maximum = number->GetMaximum();
        if (!(maximum > minimum))
            return false;
        const double step = std::min(std::ldexp(number->GetStep(), shift), number->GetCoarseStep());
        const double value = std::clamp(number->PositionToValue(position_) + count * step, minimum, maximum);
        return SetPosition(number->ValueToPosition(value));
    }
    const double step = std::min(std::ldexp(0.00025, shift), 0.0025);
    return SetPosition(position_ + count * step);
}

double ZParameterDisplayValue::ValueToPosition(double value) const
{
    const ZBoundValue* object = parameter_.GetValueObject();
    return object != nullptr ? object->ValueToPosition(value) : value;
}

double ZParameterDisplayValue::PositionToValue(double position) const
{
    const ZBoundValue* object = parameter_.GetValueObject();
    return object != nullptr ? object->PositionToValue(position) : position;
}

// Without a value object positions are the values.
void ZParameterDisplayValue::PositionsToValues(double* positions, int32_t count) const
{
    if (const ZBoundValue* object = parameter_.GetValueObject())
        object->PositionsToValues(positions, count);
}

void ZParameterDisplayValue::PositionsToValues(float* positions, int32_t count) const
{
    if (const ZBoundValue* object = parameter_.GetValueObject())
        object->PositionsToValues(positions, count);
}

double ZParameterDisplayValue::GetSteppedPosition() const
{
    const int32_t steps = GetStepCount();
    return steps >= 2 ? std::nearbyint(position_ * (steps - 1)) / (steps - 1) : position_;
}

bool ZParameterDisplayValue::SetPosition(double position)
{
    if (std::isnan(position))
        return false;
    const double clamped = std::clamp(position, 0.0, 1.0);
    const bool changed = clamped != position_;
    position_ = clamped;
    return changed;
}

ZString ZParameterDisplayValue::FormatPosition(double position) const { return parameter_.NormalizedToText(position); }

double ZParameterDisplayValue::ParsePosition(const ZString& text) const { return parameter_.TextToNormalized(text); }

double ZParameterDisplayValue::GetDefaultPosition() const { return parameter_.GetDefaultNormalized(); }

int32_t ZParameterDisplayValue::GetStepCount() const { return parameter_.GetStepCount(); }

ZCaptionText ZParameterDisplayValue::GetStepCaption(int32_t index) const
{
    const int32_t steps = GetStepCount();
    return ZCaptionText{FormatPosition(steps >= 2 ? double(index) / double(steps - 1) : 0.0)};
}
