/*
 * Lets an equaliser graph read and change a ZEqualizer's bands in the graph's own terms. Get
 * copies one band into a snapshot; ParameterOf finds the host parameter behind a field, and Write
 * serves the fields that have none. Write changes the band under the equaliser's exclusive lock
 * and then tells the listeners. The indices given to Get, Write and PrepareBrought go straight to
 * GetBand, so callers keep them in range.
 */
#include "library/editors/eq/ZEqGraphBands.h"

#include "library/core/threads/ZLock.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/params/eqbands/ZEqBandParameters.h"

#include <algorithm>
#include <iterator>

ZEqualizerGraphBands::ZEqualizerGraphBands(ZEqualizer& equalizer, ZEqBandParameterList* parameters)
    : equalizer_(equalizer), parameters_(parameters)
{
}

ZEqGraphBands::Band ZEqualizerGraphBands::Get(int32_t index) const
{
    const ZEqBand& band = equalizer_.GetBand(index);
    Band b;
    b.x = band.x;
    b.y = band.y;
    b.width = band.width;
    b.dynamicGain = band.dynamics.dynamicGain;
    b.enabled = band.enabled;
    b.selected = band.selected;
    // The cut types of the first order have no width.
    b.hasWidth = band.type != int32_t(ZFilterType::LowPass6) && band.type != int32_t(ZFilterType::HighPass6) &&
                 band.type != int32_t(ZFilterType::AllPass6);
    // All three must hold: a band that is off, or whose type has no gain, shows no dynamic gain
    // even with its dynamics active.
    b.dynamic = band.enabled && band.IsGainType() && band.dynamics.active;
    return b;
}

ZParameter* ZEqualizerGraphBands::ParameterOf(int32_t band, Field field) const
{
    // The parameters are optional, and a band past their list has none either; null sends the edit
    // to Write.
    if (parameters_ == nullptr || band < 0 || band >= parameters_->GetCount())
        return nullptr;
    ZEqBandParameters& group = (*parameters_)[band];
    switch (field)
    {
    case kFrequencyField:
        return &group[ZEqBandParameters::kFrequency];
    case kGainField:
        return &group[ZEqBandParameters::kGain];
    case kWidthField:
        return &group[ZEqBandParameters::kQ];
    case kEnableField:
        // The band's group is itself the on/off parameter.
        return &group;
    case kTypeField:
        return &group[ZEqBandParameters::kType];
    case kHarmonicsField:
        return &group[ZEqBandParameters::kHarmonics];
    case kDynamicGainField:
        return nullptr;  // the band list has no dynamic-gain parameter: edits write the field
    }
    return nullptr;
}

int32_t ZEqualizerGraphBands::GetTypeCount() const { return ZEqBandListParameter::kTypeCount; }

void ZEqualizerGraphBands::Write(int32_t index, Field field, double value)
{
    ZEqBand& band = equalizer_.GetBand(index);
    {
        // The guard lives only in this inner block, so the notification below runs after it is
        // gone.
        const ZLockGuard guard = ZLockGuard::ZLockGuardOptional(equalizer_.lock, kLockWait | kLockExclusive);
        switch (field)
        {
        case kFrequencyField:
            band.x = value;
            break;
        case kGainField:
            band.y = value;
            break;
        case kWidthField:
            band.width = value;
            break;
        case kEnableField:
            band.enabled = value >= 0.5;
            break;
        case kTypeField:
            band.type = int32_t(value);
            break;
        case kHarmonicsField:
            band.harmonicsDepth = value;
            break;
        case kDynamicGainField:
            band.dynamics.dynamicGain = value;
            break;
        }
        // Done in the same locked section, so no other holder of the lock finds the new value
        // without its effective copy.
        band.CopyToEffective();
    }
    NotifyEqBandsChanged(&equalizer_, nullptr);
}

// Only sets the fields. The effective values are left to SyncEffective, which the graph calls
// after its last edit of the band.
void ZEqualizerGraphBands::PrepareBrought(int32_t index)
{
    ZEqBand& band = equalizer_.GetBand(index);
    const ZLockGuard guard = ZLockGuard::ZLockGuardOptional(equalizer_.lock, kLockWait | kLockExclusive);
    band.order = 0;
    band.left = band.right = true;
    band.mute = false;
    band.harmonicsMaxCount = 16;
    band.harmonicsSemitones = 12.0;
    std::fill(std::begin(band.sectionSwitches), std::end(band.sectionSwitches), true);
    band.harmonicsLinear = false;
}

ZString ZEqualizerGraphBands::WidthText(int32_t index) const
{
    return ZString("Q ") + ZString::FormatDouble(ZEqWidth::ToQuality(equalizer_.GetBand(index).width), 2);
}
