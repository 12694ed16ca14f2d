/*
 * Turns cut frequencies into text, with "Off" at the disabling end, and passes parameter changes
 * to the base classes before flagging the owning equaliser. The setters only raise the flag; no
 * filter is designed here.
 */
#include "library/modules/dynamiceq/ZEqCutParameters.h"

#include "library/core/strings/ZValueText.h"
#include "library/modules/dynamiceq/ZDynamicEqualizer.h"

#include <cmath>

namespace
{
// Tolerance for both log10 Hz values and 0 .. 1 positions: a high-pass position of 5e-11 still
// reads "Off".
constexpr double kEdge = 1e-10;

void RequestUpdate(ZDynamicEqualizer* owner)
{
    // Without an owner the request is dropped. Relaxed order makes the store atomic but does not
    // order the parameter writes before it for another thread.
    if (owner != nullptr)
        owner->updatePending.store(true, std::memory_order_relaxed);
}
}  // namespace

ZCutFrequencyValue::ZCutFrequencyValue(bool highPass, double defaultValue)
    : ZBoundDouble(ZValueBinding<double>(defaultValue), ZEqPointList::kMinX, ZEqPointList::kMaxX), highPass_(highPass)
{
    SetSteps(0.00075, 0.0075);
}

ZString ZCutFrequencyValue::FormatLogFrequency(double v) const
{
    if (highPass_ ? v <= GetMinimum() + kEdge : v >= GetMaximum() - kEdge)
        return "Off";
    // The :: is needed: unqualified, the name finds this member and recurses.
    return ::FormatLogFrequency(v);
}

ZString ZCutFrequencyValue::FormatValue() const { return FormatLogFrequency(Get()); }

ZString ZCutFrequencyValue::FormatPosition(double p) const
{
    if (highPass_ ? p <= kEdge : p + kEdge >= 1.0)
        return "Off";
    return ::FormatLogFrequency(PositionToValue(p));
}

ZHighPassValue::ZHighPassValue() : ZCutFrequencyValue(true, ZEqPointList::kMinX) {}

ZLowPassValue::ZLowPassValue() : ZCutFrequencyValue(false, ZEqPointList::kMaxX) {}

bool ZCutFrequencyParameter::SetNormalized(double x)
{
    const bool changed = ZLogFrequencyParameter::SetNormalized(x);
    // Raised whatever the base call returned, so an unchanged value also requests an update.
    RequestUpdate(owner);
    return changed;
}

void ZCutFrequencyParameter::SetEffectiveNormalized(double x)
{
    ZLogFrequencyParameter::SetEffectiveNormalized(x);
    RequestUpdate(owner);
}

void ZCutFrequencyParameter::CommitEffective()
{
    ZLogFrequencyParameter::CommitEffective();
    RequestUpdate(owner);
}

bool ZCutSlopeParameter::SetNormalized(double x)
{
    const bool changed = ZListParameter::SetNormalized(x);
    RequestUpdate(owner);
    return changed;
}
