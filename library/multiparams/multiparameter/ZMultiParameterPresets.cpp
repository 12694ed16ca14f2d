// Multiparameter values in the product's presets: one attribute per multiparameter, named by its number.

#include "library/multiparams/multiparameter/ZMultiParameter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace
{
ZXMLKey PresetKey(int32_t index) { return ZXMLKey(ZString::FromInteger(index + 1)); }

// Fixed point with 10 decimals ("0.2500000000"), the stored form presets keep.
ZString FormatTenDecimals(double x)
{
    char buffer[64];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), x, std::chars_format::fixed, 10);
    return r.ec == std::errc() ? ZString(buffer, int32_t(r.ptr - buffer)) : ZString("0.0000000000");
}
}

double ZMultiParameter::GetStoredPosition() const
{
    const ZBoundDouble& range = value_.GetValue();
    return range.GetMaximum() > range.GetMinimum() ? value_.GetNormalized() : 0.0;
}

void ZMultiParameter::StorePresetValue(ZXMLNode& preset, bool inPresets)
{
    if (!(inPresets ? StorableInPresets : Storable))
        return;
    preset.SetAttribute(PresetKey(index_), ZVariant(FormatTenDecimals(GetStoredPosition())));
}

void ZMultiParameter::LoadPresetValue(ZXMLNode& preset, std::span<double> values, bool inPresets)
{
    if (PresetLockSource != nullptr && *PresetLockSource)
        return;
    if (!(inPresets ? StorableInPresets : Storable))
        return;
    if (const ZVariant* attribute = preset.FindAttribute(PresetKey(index_)))
    {
        // A text that is not a number, or one out of range, must not leave the value outside 0 .. 1.
        double v = attribute->ToDouble();
        v = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : std::clamp(DefaultValue, 0.0, 1.0);
        value_.SetEffectiveNormalized(v);
        value_.SetNormalized(v);
    }
    else
    {
        const ZBoundDouble& range = value_.GetValue();
        value_.SetBoth(std::clamp(DefaultValue, range.GetMinimum(), range.GetMaximum()));
    }
    if (index_ >= 0 && size_t(index_) < values.size())
        values[size_t(index_)] = GetStoredPosition();
    if (!IsRandomTrigger())
        UpdateTargets(false, true);
}

void ZMultiParameterHost::StorePresetValues(ZXMLNode& preset, int32_t count)
{
    const int32_t n = count < 0 ? GetCount() : std::min(count, GetCount());
    for (int32_t i = 0; i < n; ++i)
        Get(i).StorePresetValue(preset, true);
}

void ZMultiParameterHost::LoadPresetValues(ZXMLNode& preset, int32_t count, std::span<double> values)
{
    const int32_t n = count < 0 ? GetCount() : std::min(count, GetCount());
    for (int32_t i = 0; i < n; ++i)
        Get(i).LoadPresetValue(preset, values, true);
}

void ZMultiParameterHost::ApplyStoredValues(std::span<const double> values, bool onlyStorable, bool twice)
{
    const int32_t n = std::min(int32_t(values.size()), GetCount());
    auto wanted = [&](ZMultiParameter& mp) { return !onlyStorable || mp.Storable; };
    for (int32_t i = 0; i < n; ++i)
    {
        ZMultiParameter& mp = Get(i);
        if (!wanted(mp))
            continue;
        ZMultiParameterValue& value = mp.GetValueParameter();
        const double v = values[size_t(i)];
        value.SetBoth(std::isfinite(v) ? v : mp.DefaultValue);
        mp.Resume();
    }
    for (int32_t round = 0; round < (twice ? 2 : 1); ++round)
        for (int32_t i = 0; i < n; ++i)
        {
            ZMultiParameter& mp = Get(i);
            if (!wanted(mp) || mp.IsRandomTrigger() || mp.ControlsMPs)
                continue;
            mp.GetValueParameter().SetValueNotify(true, false, false);
            mp.UpdateTargets(false, true);
        }
}
