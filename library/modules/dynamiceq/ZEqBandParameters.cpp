/*
 * Turns the fields of each equaliser band into host parameters with readable text.
 * DefineParameters builds one group per band, RegisterParameters hands the groups to the plug-in,
 * and BindBands points each group at its band. An edit raises the equaliser's update flag through
 * OnBandEdited, while OnBandCommitted copies targets to applied values. The text methods convert
 * between a host position, the value behind it and its display unit. The owner's band count must
 * be set before groups are defined, and groups must exist before they are registered or bound.
 */
#include "library/modules/dynamiceq/ZEqBandParameters.h"

#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZValueText.h"
#include "library/modules/dynamiceq/ZDynamicEqualizer.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kLogMin = ZEqPointList::kMinX;
constexpr double kLogMax = ZEqPointList::kMaxX;

void RequestUpdate(ZDynamicEqualizer* owner)
{
    // A parameter has no owner until SetOwner runs, so a null owner is accepted and the edit then
    // only changes the value.
    if (owner != nullptr)
        owner->updatePending.store(true, std::memory_order_relaxed);
}

// Every band's targets become its applied values.
void CommitBands(ZDynamicEqualizer* owner)
{
    if (owner == nullptr)
        return;
    // Commits every band, not just the one whose parameter called. Only these four fields have a
    // separate applied copy; Bind gives the other value parameters the same field for both roles.
    for (auto& band : owner->points.bands)
    {
        band->AppliedX = band->X;
        band->AppliedY = band->Y;
        band->AppliedQ = band->Q;
        band->AppliedDepth = band->Dynamics.Depth;
    }
}

std::unique_ptr<ZBoundDouble> Plain(double minimum, double maximum, double defaultValue)
{
    auto value = std::make_unique<ZBoundDouble>(ZValueBinding<double>(defaultValue), minimum, maximum);
    // The small and large steps are 1/4000 and 1/400 of the range.
    value->SetSteps((maximum - minimum) * 0.00025, (maximum - minimum) * 0.0025);
    return value;
}

// T sets how a position maps to a value. The result is returned as the base type, so that calls
// with different T can meet in one conditional expression.
template <class T>
std::unique_ptr<ZBoundDouble> Shaped(double minimum, double maximum, double defaultValue)
{
    auto value = std::make_unique<T>(ZValueBinding<double>(defaultValue), minimum, maximum);
    value->SetSteps((maximum - minimum) * 0.00025, (maximum - minimum) * 0.0025);
    return value;
}
}  // namespace

// ---- ZEqBandValueParameter ----

void ZEqBandValueParameter::OnBandEdited() { RequestUpdate(owner); }

void ZEqBandValueParameter::OnBandCommitted() { CommitBands(owner); }

// ---- The value classes ----

ZEqBandFrequencyParameter::ZEqBandFrequencyParameter()
    : ZEqBandValueParameter(Plain(kLogMin, kLogMax, 2.6434526764861874))
{
}

ZString ZEqBandFrequencyParameter::NormalizedToText(double x) const { return LogFrequencyText(x); }

double ZEqBandFrequencyParameter::TextToNormalized(const ZString& text) const { return LogFrequencyPosition(text); }

ZEqBandGainParameter::ZEqBandGainParameter(double minimum, double maximum, double defaultValue)
    : ZEqBandValueParameter(ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(defaultValue), minimum, maximum))
{
    // The decibel factory returns a finished object, so the steps are set here: a range of -24 to
    // 24 gives 0.012 and 0.12.
    value_->SetSteps((maximum - minimum) * 0.00025, (maximum - minimum) * 0.0025);
}

ZEqWidthValue::ZEqWidthValue() : ZBoundDouble(ZValueBinding<double>(ZEqQPosition::kDefault), 0.0, 1.0)
{
    SetSteps(0.00025, 0.0025);
}

ZString ZEqWidthValue::FormatWidth(double x) const
{
    // The text follows the band's current type, so the same x reads differently after a type
    // change. Without a band it is treated as a peak, which shows a Q: x = 0 reads as 20 and x = 1
    // as 0.05, so a larger x means a lower Q.
    const int32_t type = band != nullptr ? band->Type : ZDynamicEqBand::kPeak;
    if (ZDynamicEqBand::WidthIsPercent(type))
        return FormatPercent(x);
    return ZFormatter("{0;.2}").AppendDouble(ZEqQPosition::ToQ(x)).GetText();
}

ZEqWidthParameter::ZEqWidthParameter() : ZEqBandValueParameter(std::make_unique<ZEqWidthValue>()) {}

ZString ZEqWidthParameter::NormalizedToText(double x) const { return value_->FormatPosition(x); }

double ZEqWidthParameter::TextToNormalized(const ZString& text) const
{
    const ZEqWidthValue& width = static_cast<const ZEqWidthValue&>(*value_);
    // Must choose the unit by the same test as FormatWidth, or displayed text would be read back
    // in the wrong unit. For percentage types "150" is held at 1.
    const int32_t type = width.band != nullptr ? width.band->Type : ZDynamicEqBand::kPeak;
    if (ZDynamicEqBand::WidthIsPercent(type))
        return std::clamp(text.ToDouble() / 100.0, 0.0, 1.0);
    return ZEqQPosition::FromQ(text.ToDouble());
}

ZEqBandPercentParameter::ZEqBandPercentParameter(double minimum, double maximum, double defaultValue)
    : ZEqBandValueParameter(Shaped<ZBoundPercent>(minimum, maximum, defaultValue))
{
}

ZString ZEqBandPercentParameter::NormalizedToText(double x) const { return FormatPercent(value_->PositionToValue(x)); }

double ZEqBandPercentParameter::TextToNormalized(const ZString& text) const
{
    // Text is in percent and the value a fraction: "-50" becomes -0.5, which is then placed within
    // the parameter's own range.
    return value_->ValueToPosition(text.ToDouble() / 100.0);
}

ZEqBandPlainParameter::ZEqBandPlainParameter(double minimum, double maximum, double defaultValue)
    : ZEqBandValueParameter(Plain(minimum, maximum, defaultValue))
{
    value_->SetFormat("{0.2}");
}

ZEqBandTimeParameter::ZEqBandTimeParameter(double minimum, double maximum)
    : ZEqBandValueParameter(Shaped<ZBoundTime>(minimum, maximum, minimum))
{
}

ZString ZEqBandTimeParameter::NormalizedToText(double x) const
{
    // A small tolerance instead of a test for exact zero, so a position that rounding left just
    // above the minimum still reads "Auto".
    if (x <= 1e-10)
        return "Auto";
    return FormatMilliseconds(value_->PositionToValue(x));
}

double ZEqBandTimeParameter::TextToNormalized(const ZString& text) const
{
    // Text is in milliseconds and the value in seconds: "5" becomes 0.005.
    return value_->ValueToPosition(text.ToDouble() * 0.001);
}

// In the band group only the detector delay asks for the linear mapping; the RMS length and peak
// hold use the quartic one.
ZEqBandDurationParameter::ZEqBandDurationParameter(double minimum, double maximum, double defaultValue, bool quartic)
    : ZEqBandValueParameter(quartic ? Shaped<ZBoundTime>(minimum, maximum, defaultValue)
                                    : Shaped<ZBoundTimeLinear>(minimum, maximum, defaultValue))
{
}

ZString ZEqBandDurationParameter::NormalizedToText(double x) const
{
    return FormatMilliseconds(value_->PositionToValue(x));
}

double ZEqBandDurationParameter::TextToNormalized(const ZString& text) const
{
    return value_->ValueToPosition(text.ToDouble() * 0.001);
}

ZEqBandThresholdParameter::ZEqBandThresholdParameter() : ZEqBandValueParameter(Shaped<ZBoundGain>(0.0, 1.0, 0.0)) {}

ZString ZEqBandThresholdParameter::NormalizedToText(double x) const
{
    const double v = value_->PositionToValue(x);
    // The value is the square root of the amplitude, so it is squared first: 0.5 is amplitude
    // 0.25, about -12 dB.
    return FormatDecibels(v * v);
}

double ZEqBandThresholdParameter::TextToNormalized(const ZString& text) const
{
    // The inverse of the display: "-20" gives amplitude 0.1, whose square root, about 0.316, is
    // the value.
    return value_->ValueToPosition(std::sqrt(std::pow(10.0, text.ToDouble() / 20.0)));
}

// ---- Switch and type ----

void ZEqBandSwitchParameter::OnBandEdited() { RequestUpdate(owner); }

void ZEqBandSwitchParameter::OnBandCommitted() { CommitBands(owner); }

ZEqBandTypeParameter::ZEqBandTypeParameter()
    : ZBandListParameter(ZDynamicEqBand::kTypeNames, ZDynamicEqBand::kTypeCount, 0)
{
}

void ZEqBandTypeParameter::OnBandEdited() { RequestUpdate(owner); }

void ZEqBandTypeParameter::OnBandCommitted() { CommitBands(owner); }

ZString ZEqBandTypeParameter::NormalizedToText(double x) const
{
    return ZDynamicEqBand::kTypeNames[IndexOfPosition(x)];
}

// ---- The group ----

ZEqBandPanelParameters::ZEqBandPanelParameters()
    : parameters_{&members_.enable,
                  &members_.frequency,
                  &members_.gain,
                  &members_.q,
                  &members_.type,
                  &members_.harmonics,
                  &members_.harmonicsSemitones,
                  &members_.dynamics,
                  &members_.attack,
                  &members_.release,
                  &members_.rmsLength,
                  &members_.peakHold,
                  &members_.threshold,
                  &members_.levelGain,
                  &members_.linkChannels,
                  &members_.detectorDelay,
                  &members_.transient}
{
}

// The switch, type and value classes each declare their own owner field and share no base that has
// it. Each parameter must therefore be cast to its real class; the casts are unchecked, which is
// why the loop skips the switch and the type.
void ZEqBandPanelParameters::SetOwner(ZDynamicEqualizer* owner)
{
    static_cast<ZEqBandSwitchParameter&>(*parameters_[kEnable]).owner = owner;
    static_cast<ZEqBandTypeParameter&>(*parameters_[kType]).owner = owner;
    for (int32_t i = 0; i < kCount; ++i)
        if (i != kEnable && i != kType)
            static_cast<ZEqBandValueParameter&>(*parameters_[size_t(i)]).owner = owner;
}

void ZEqBandPanelParameters::Bind(ZDynamicEqBand* band)
{
    // Valid only for indices other than kEnable and kType, whose parameters are not value
    // parameters.
    auto value = [this](int32_t i) -> ZEqBandValueParameter&
    { return static_cast<ZEqBandValueParameter&>(*parameters_[size_t(i)]); };
    static_cast<ZEqBandSwitchParameter&>(*parameters_[kEnable]).Bind(band != nullptr ? &band->Enabled : nullptr);
    static_cast<ZEqBandTypeParameter&>(*parameters_[kType]).Bind(band != nullptr ? &band->Type : nullptr);
    // Set before the early return, so unbinding also clears the width text's pointer to the old
    // band.
    static_cast<ZEqWidthParameter&>(value(kQ)).GetWidthValue().band = band;
    if (band == nullptr)
    {
        for (int32_t i = 0; i < kCount; ++i)
            if (i != kEnable && i != kType)
                value(i).Bind(nullptr, nullptr);
        return;
    }
    ZBandDynamics& d = band->Dynamics;
    // Frequency, gain, Q and dynamics get a target and an applied field, the same four pairs that
    // CommitBands copies.
    value(kFrequency).Bind(&band->X, &band->AppliedX);
    value(kGain).Bind(&band->Y, &band->AppliedY);
    value(kQ).Bind(&band->Q, &band->AppliedQ);
    // From here, apart from dynamics, the same field serves as value and effective value, so an
    // edit needs no commit to take hold.
    value(kHarmonics).Bind(&band->HarmonicsDepth, &band->HarmonicsDepth);
    value(kHarmonicsSemitones).Bind(&band->HarmonicsSemitones, &band->HarmonicsSemitones);
    value(kDynamics).Bind(&d.Depth, &band->AppliedDepth);
    value(kAttack).Bind(&d.Attack, &d.Attack);
    value(kRelease).Bind(&d.Release, &d.Release);
    value(kRMSLength).Bind(&d.RMSLength, &d.RMSLength);
    value(kPeakHold).Bind(&d.PeakHold, &d.PeakHold);
    value(kThreshold).Bind(&d.Threshold, &d.Threshold);
    value(kLevelGain).Bind(&d.LevelGain, &d.LevelGain);
    value(kLinkChannels).Bind(&d.LinkChannels, &d.LinkChannels);
    value(kDetectorDelay).Bind(&d.DetectorDelay, &d.DetectorDelay);
    value(kTransient).Bind(&d.Transient, &d.Transient);
}

// ---- The registry ----

void ZEqBandParameterRegistry::DefineParameters(ZDynamicEqualizer* equalizer, const ZString& name)
{
    // Rows are matched to parameters by position, so their order must stay that of the enum and of
    // parameters_.
    static const ZBandParameterRow kRows[ZEqBandPanelParameters::kCount] = {
        {"Enable", "Enable", true},
        {"Frequency", "Frequency", false},
        {"Gain", "Gain", false},
        {"Q", "Q", false},
        {"Type", "Type", true},
        {"Harmonics", "Harmonics", true},
        {"Harmonics semitones", "Semitones", true},
        {"Dynamics", "Dynamics", false},
        {"Attack", "Attack", true},
        {"Release", "Release", true},
        {"RMS Length", "RMS Length", true},
        {"Peak hold", "Peak hold", true},
        {"Threshold", "Threshold", true},
        {"Level gain", "Level gain", true},
        {"Link channels", "Link channels", true},
        {"Detector delay", "Detector delay", true},
        {"Transient", "Transient", true},
    };
    owner = equalizer;
    if (!name.IsEmpty())
        groupName = name;
    // The owner must not be null here, and a band count of 0 would define no groups.
    const int32_t n = owner->bandCount;
    for (int32_t i = 1; i <= n; ++i)
    {
        auto group = std::make_unique<ZEqBandPanelParameters>();
        group->SetOwner(owner);
        NameBandParameters(group->GetParameters(), kRows, ZEqBandPanelParameters::kCount, i, hidden);
        auto& frequency = static_cast<ZEqBandFrequencyParameter&>((*group)[ZEqBandPanelParameters::kFrequency]);
        // Spaces the defaults evenly on the logarithmic axis, clear of both ends: three bands sit
        // at 1/4, 1/2 and 3/4 of the range, and a single band in the middle.
        const double defaultX = kLogMin + (kLogMax - kLogMin) * i / (n + 1);
        frequency.GetValue().SetSteps(0.00075, 0.0075);
        // Default, value, effective and previous effective value all get the same position, so the
        // parameter starts out consistent.
        frequency.GetValue().SetDefault(defaultX);
        frequency.GetValue().Set(defaultX);
        frequency.StoreEffective(defaultX);
        frequency.SetPreviousEffective(defaultX);
        // Groups are held by pointer, so the parameter addresses given to the plug-in stay valid
        // when the vector grows.
        groups.push_back(std::move(group));
    }
}

void ZEqBandParameterRegistry::RegisterParameters(ZAudioPluginBase& plugin)
{
    for (size_t i = 0; i < groups.size(); ++i)
    {
        // Labels count from 1, so group 0 becomes "EQ 1".
        const ZString label = ZString::AppendWithDash(groupName, ZString("EQ ") + ZString::FromInteger(int32_t(i) + 1));
        for (int32_t k = 0; k < ZEqBandPanelParameters::kCount; ++k)
            plugin.AddParameter(&(*groups[i])[k], label);
    }
}

// Groups keep raw pointers into their bands, so this must run again whenever the band list
// changes. Groups beyond the list are unbound: with eight groups and three bands, groups 0 to 2
// are bound and 3 to 7 fall back to their own storage.
void ZEqBandParameterRegistry::BindBands()
{
    for (size_t i = 0; i < groups.size(); ++i)
        groups[i]->Bind(owner != nullptr && int32_t(i) < owner->points.GetCount() ? owner->points.bands[i].get()
                                                                                  : nullptr);
}
