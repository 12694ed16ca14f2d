#include "library/params/parameters/ZModulationSettings.h"

#include "library/core/strings/ZFormatter.h"
#include "library/params/host/ZAudioPluginBase.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const kDepthHelp = "<name>Depth</name> controls the overall modulation depth. You may think of it as "
                               "the output volume for the modulator. It is processing the overall output after "
                               "all sources and output transformation.";
const char* const kDriftHelp =
    "<name>Analog drift</name> controls the analog drift amount applied to this parameter. This feature randomly "
    "modulates the target parameter, each voice differently, making things unpredictable and moving, the same way "
    "the analog devices work. It's controlled mainly by the global amount available directly from the main plugin, "
    "but each parameter has it's own depth as well. Note that this feature will require additional CPU power.";

std::unique_ptr<ZBoundDouble> Percent(double minimum, double maximum, double value)
{
    auto v = std::make_unique<ZBoundPercent>(ZValueBinding<double>(value), minimum, maximum);
    v->SetSteps((maximum - minimum) * 0.00025, (maximum - minimum) * 0.0025);
    return v;
}

std::unique_ptr<ZBoundDouble> SquarePercent(double minimum, double maximum, double value)
{
    auto v = std::make_unique<ZBoundPercentQuadratic>(ZValueBinding<double>(value), minimum, maximum);
    v->SetSteps((maximum - minimum) * 0.00025, (maximum - minimum) * 0.0025);
    return v;
}

// Neither a host row nor part of the owner's generic store.
void Hide(ZParameter& p)
{
    p.SetFlagBits(ZParameter::kFlagHostVisible, false);
    p.SetFlagBits(ZParameter::kFlagStored, false);
}
}  // namespace

// ---- Source amounts ----

ZModulationAmountValue::ZModulationAmountValue(double minimum, double maximum)
    : ZBoundPercent(ZValueBinding<double>(1.0), minimum, maximum, ZValueShape::kLinear, ZWheelStep::kPosition)
{
    SetSteps((maximum - minimum) * 0.00025, (maximum - minimum) * 0.0025);
}

double ZModulationAmountValue::ShapePosition(double fraction) const
{
    const double u = 2.0 * fraction - 1.0;
    return 0.5 + 0.5 * (u < 0 ? -std::sqrt(-u) : std::sqrt(u));
}

double ZModulationAmountValue::UnshapePosition(double position) const
{
    const double u = 2.0 * position - 1.0;
    return 0.5 + 0.5 * u * std::fabs(u);
}

void ZModulationAmountValue::UnshapePositions(double* positions, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i)
        positions[i] = UnshapePosition(positions[i]);
}

void ZModulationAmountValue::UnshapePositions(float* positions, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i)
        positions[i] = float(UnshapePosition(positions[i]));
}

ZModulationSource::ZModulationSource() : amount(std::make_unique<ZModulationAmountValue>(0.0, 1.0)) {}

// ---- Depth ----

ZModulationDepthParameter::ZModulationDepthParameter() : ZValueParameter(Percent(-1.0, 1.0, 0.0)) {}

ZString ZModulationDepthParameter::NormalizedToText(double x) const
{
    const double depth = GetValue().PositionToValue(x);
    ZFormatter text(ZString("{0.2}% , max {1}"));
    text.AppendDouble(depth * 100.0);
    if (target_ == nullptr)
        return text.AppendString(ZString()).GetText();
    double t = target_->GetNormalized() + depth;
    if (settings_ != nullptr && settings_->circular)
        t -= std::floor(t);
    else
        t = std::clamp(t, 0.0, 1.0);
    return text.AppendString(target_->NormalizedToText(t)).GetText();
}

double ZModulationDepthParameter::TextToNormalized(const ZString& text) const
{
    return std::clamp(0.005 * text.ToDouble() + 0.5, 0.0, 1.0);
}

// ---- Parameter block ----

ZModulationParameters::ZModulationParameters() : analogDrift(SquarePercent(0.0, 1.0, 0.0))
{
    // A slot's first amount reaches down to -1, the other three start at 0.
    for (ZModulationSlot& slot : slots)
        slot.sources[0].amount.GetValue().SetRange(-1.0, 1.0);
}

// ---- Settings ----

ZModulationSettings::ZModulationSettings(ZModulationSourceBank* bank, ZParameter& target, ZAudioPluginRoot* owner)
    : bank_(bank), target_(target), parameters_(std::make_unique<ZModulationParameters>())
{
    const ZString prefix = target.GetRawName().ToString() + ZString(" mod  - ");
    ZModulationParameters& p = *parameters_;

    p.depth.InitReal(owner, ZString("Depth"), ZString(), ZString(kDepthHelp));
    p.depth.Attach(target, *this);
    p.depth.PrefixName(prefix);
    Hide(p.depth);

    p.analogDrift.InitReal(owner, ZString("Analog drift"), ZString("Analog"), ZString(kDriftHelp));
    p.analogDrift.PrefixName(prefix);
    Hide(p.analogDrift);

    for (int32_t s = 0; s < kSlots; ++s)
    {
        slotCounts[s] = 0;
        for (int32_t i = 0; i < kSources; ++i)
        {
            ZValueParameter& amount = p.slots[s].sources[i].amount;
            const double minimum = i == 0 ? -1.0 : 0.0;
            amount.GetValue().SetRange(minimum, 1.0);
            amount.GetValue().SetSteps((1.0 - minimum) * 0.00025, (1.0 - minimum) * 0.0025);
            amount.GetValue().SetDefault(1.0);
            amount.GetValue().Set(1.0);
            char letter[2] = {char('A' + s), '\0'};
            const ZString name = prefix + ZString(letter) + ZString::FromInteger(i + 1);
            amount.InitReal(owner, name, ZString("~"), ZString());
            Hide(amount);
        }
    }
    transformation_.MinX = 0.0;
    transformation_.MaxX = 1.0;
    transformation_.MinY = -1.0;
    transformation_.MaxY = 1.0;
    transformation_.ClearPoints();
    transformation_.AddPoint(new ZEnvelopePoint(0.0, 0.0, 0.0));
    transformation_.AddPoint(new ZEnvelopePoint(1.0, 1.0, 0.0));
    // Compiled here so that rendering compiles only after an edit.
    transformationCurve_.Refresh(transformation_);
}

ZModulationSettings::~ZModulationSettings() = default;

void ZModulationSettings::RegisterParameters(ZAudioPluginBase& plugin, const ZString& prefix)
{
    ZModulationParameters& p = *parameters_;
    plugin.AddParameter(&p.depth, prefix);
    plugin.AddParameter(&p.analogDrift, prefix);
    for (ZModulationSlot& slot : p.slots)
        for (ZModulationSource& source : slot.sources)
            plugin.AddParameter(&source.amount, prefix);
}

void ZModulationSettings::SetAnalogDriftDefault(double x)
{
    ZBoundDouble& v = parameters_->analogDrift.GetValue();
    const double clamped = std::clamp(x, v.GetMinimum(), v.GetMaximum());
    v.Set(clamped);
    parameters_->analogDrift.SetEffectiveNormalized(v.GetPosition());
    v.SetDefault(clamped);
    analogDriftNeutral_ = x;
}

ZModulationSettings& EnsureModulatorOutput(ZValueParameter& parameter, ZModulationSourceBank* bank)
{
    if (auto* existing = dynamic_cast<ZModulationSettings*>(parameter.GetModulation()))
        return *existing;
    auto settings = std::make_unique<ZModulationSettings>(bank, parameter, parameter.GetOwner());
    ZModulationSettings& result = *settings;
    parameter.AttachModulation(std::move(settings));
    return result;
}

void RegisterWithModulation(ZParameter& parameter, ZAudioPluginBase& plugin, const ZString& prefix)
{
    plugin.AddParameter(&parameter, prefix);
    if (auto* settings = dynamic_cast<ZModulationSettings*>(parameter.GetModulation()))
        settings->RegisterParameters(plugin, prefix);
}
