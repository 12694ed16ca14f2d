/*
 * Keeps parameters and a signal generator's settings in step through raw pointers that Bind
 * stores. Values flow both ways: SetNormalized pushes a parameter's value into the setting it
 * points to, and Refresh pulls the setting back. For settings kept twice, effective sets and
 * commits write the active copy and mark the generator, but only when the number differs. Until
 * Bind has run the pointers are null and the methods work on the parameter's own value alone.
 */
#include "library/params/generator/ZBoundGeneratorParameter.h"

#include "library/core/strings/ZValueText.h"
#include "library/dsp/generator/ZShapeCatalogue.h"
#include "library/params/values/ZBoundUnits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace
{
// The list items as the value class takes them: UTF-8 texts that live for the process.
const char* const* BoundStepCurveNames()
{
    static const auto* const table = []
    {
        auto* names = new std::array<std::string, ZShapeCatalogue::kStepCurveCount>();
        for (int32_t i = 0; i < ZShapeCatalogue::kStepCurveCount; ++i)
            (*names)[size_t(i)] = ZShapeCatalogue::Get().StepCurveName(i).ToUTF8String();
        return names;
    }();
    // Built after the names, because it holds c_str() pointers into them. Neither array is freed
    // or resized, so the pointers stay valid even during static destruction.
    static const auto* const pointers = []
    {
        auto* p = new std::array<const char*, ZShapeCatalogue::kStepCurveCount>();
        for (size_t i = 0; i < p->size(); ++i)
            (*p)[i] = (*table)[i].c_str();
        return p;
    }();
    return pointers->data();
}
}  // namespace

// ---- ZBoundGeneratorParameter ----

ZBoundGeneratorParameter::ZBoundGeneratorParameter()
    : ZBoundGeneratorParameter(std::make_unique<ZBoundPercent>(ZValueBinding<double>(0.0), 0, 1), true)
{
    value_->SetSteps(0.00025, 0.0025);
}

ZBoundGeneratorParameter::ZBoundGeneratorParameter(std::unique_ptr<ZBoundDouble> value, bool percentText)
    : ZValueParameter(std::move(value)), percentText_(percentText)
{
}

void ZBoundGeneratorParameter::Bind(ZSignalGenerator* generator, double* pending, double* active,
                                    bool regenerateHarmonics)
{
    generator_ = generator;
    pending_ = pending;
    active_ = active;
    regenerateHarmonics_ = regenerateHarmonics;
    // Refresh comes before TakeActive, which falls back on the value object when the active
    // setting is null or not finite.
    Refresh();
    // Binding changes no setting.
    TakeActive();
}

void ZBoundGeneratorParameter::TakeActive()
{
    // The finite test has to come first, as std::clamp passes NaN through. On a range of 0 .. 1 an
    // active 1.4 gives 1.0, while NaN gives the value already held.
    const double effective = active_ != nullptr && std::isfinite(*active_)
                                 ? std::clamp(*active_, value_->GetMinimum(), value_->GetMaximum())
                                 : value_->Get();
    StoreEffective(effective);
    SetPreviousEffective(effective);
}

void ZBoundGeneratorParameter::SetBoundRange(double minimum, double maximum)
{
    if (maximum < minimum)
        std::swap(minimum, maximum);
    value_->SetRange(minimum, maximum);
    // For -1 .. 1 the steps are 0.0005 and 0.005.
    const double step = (maximum - minimum) * 0.00025;
    value_->SetSteps(step, step * 10.0);
    // If unbound or not finite, the minimum becomes the default, so call this after Bind to get
    // the setting's value.
    const double current = pending_ != nullptr && std::isfinite(*pending_) ? *pending_ : minimum;
    value_->SetDefault(std::clamp(current, minimum, maximum));
    // Needs the new range and default in place, since it clamps to the one and falls back on the
    // other. The effective value is not touched; a further Bind or TakeActive brings it into the
    // range.
    Refresh();
}

bool ZBoundGeneratorParameter::SetNormalized(double x)
{
    const bool changed = ZValueParameter::SetNormalized(x);
    // Written even when nothing changed: Refresh may have clamped the value without correcting the
    // setting, for example a pending 3.0 held as 1.0, and this write brings both together.
    if (pending_ != nullptr)
    {
        *pending_ = value_->Get();
        // The harmonic generator's magnitudes and phases follow their settings at once.
        if (regenerateHarmonics_ && generator_ != nullptr)
            generator_->GenerateHarmonics(generator_->PendingHarmonics);
    }
    return changed;
}

void ZBoundGeneratorParameter::WriteActive(double value)
{
    if (active_ == nullptr)
        return;
    // Clamping before the comparison lets repeated overshoots end early: on 0 .. 1, 1.2 and then
    // 1.3 both become 1.0, and only the first can mark the generator.
    const double v = std::clamp(value, value_->GetMinimum(), value_->GetMaximum());
    // The same value again (a host resending automation, a commit of every parameter) costs no new render.
    if (v == *active_)
        return;
    *active_ = v;
    if (generator_ != nullptr)
        generator_->MarkChanged(regenerateHarmonics_);
}

void ZBoundGeneratorParameter::SetEffectiveNormalized(double x)
{
    // Modulation may push a position past the range; the setting stays inside it.
    ZValueParameter::SetEffectiveNormalized(std::clamp(x, 0.0, 1.0));
    WriteActive(GetEffectiveValue());
}

void ZBoundGeneratorParameter::CommitEffective()
{
    ZValueParameter::CommitEffective();
    WriteActive(GetEffectiveValue());
}

ZString ZBoundGeneratorParameter::NormalizedToText(double x) const
{
    return percentText_ ? FormatPercent(value_->PositionToValue(x)) : value_->FormatPosition(x);
}

double ZBoundGeneratorParameter::TextToNormalized(const ZString& text) const
{
    // The percentage refers to the value, not the position: "25" becomes 0.25, which the value
    // object then maps to a position.
    return percentText_ ? value_->ValueToPosition(text.ToDouble() * 0.01) : value_->ParsePosition(text);
}

void ZBoundGeneratorParameter::Refresh()
{
    if (pending_ == nullptr)
        return;
    const double v = *pending_;
    value_->Set(std::isfinite(v) ? v : value_->GetDefault());
    value_->Clamp();
}

// ---- ZBoundGeneratorFloatParameter ----

void ZBoundGeneratorFloatParameter::Bind(ZSignalGenerator* generator, float* pending, float* active)
{
    generator_ = generator;
    pending_ = pending;
    active_ = active;
    Refresh();
    // The qualified call skips this class's own CommitEffective, which would write the active
    // setting and mark the generator changed.
    ZFloatPercentParameter::CommitEffective();
}

bool ZBoundGeneratorFloatParameter::SetNormalized(double x)
{
    const bool changed = ZFloatPercentParameter::SetNormalized(x);
    if (pending_ != nullptr)
        *pending_ = GetValue().Get();
    return changed;
}

void ZBoundGeneratorFloatParameter::SetEffectiveNormalized(double x)
{
    ZFloatPercentParameter::SetEffectiveNormalized(std::clamp(x, 0.0, 1.0));
    if (active_ == nullptr)
        return;
    const float v = std::clamp(GetEffectiveValue(), GetValue().GetMinimum(), GetValue().GetMaximum());
    if (v == *active_)
        return;
    *active_ = v;
    if (generator_ != nullptr)
        generator_->MarkChanged(false);
}

void ZBoundGeneratorFloatParameter::CommitEffective()
{
    ZFloatPercentParameter::CommitEffective();
    if (active_ == nullptr || *active_ == GetEffectiveValue())
        return;
    *active_ = GetEffectiveValue();
    if (generator_ != nullptr)
        generator_->MarkChanged(false);
}

void ZBoundGeneratorFloatParameter::Refresh()
{
    if (pending_ == nullptr)
        return;
    const float v = *pending_;
    GetValue().Set(std::isfinite(v) ? v : GetValue().GetDefault());
    GetValue().Clamp();
}

// ---- ZBoundGeneratorSwitch ----

void ZBoundGeneratorSwitch::Bind(ZSignalGenerator* generator, bool* setting)
{
    generator_ = generator;
    setting_ = setting;
    Refresh();
}

bool ZBoundGeneratorSwitch::SetNormalized(double x)
{
    const bool changed = ZSwitchParameter::SetNormalized(x);
    // There is no active copy, so the normal set marks the generator itself.
    if (changed && setting_ != nullptr)
    {
        *setting_ = GetState();
        if (generator_ != nullptr)
            generator_->MarkChanged(false);
    }
    return changed;
}

void ZBoundGeneratorSwitch::Refresh()
{
    if (setting_ == nullptr)
        return;
    WriteState(*setting_);
}

// ---- ZBoundGeneratorList ----

ZBoundGeneratorList::ZBoundGeneratorList() : ZListParameter(BoundStepCurveNames(), ZShapeCatalogue::kStepCurveCount, 0)
{
}

void ZBoundGeneratorList::Bind(ZSignalGenerator* generator, int32_t* setting)
{
    generator_ = generator;
    setting_ = setting;
    Refresh();
}

bool ZBoundGeneratorList::SetNormalized(double x)
{
    const bool changed = ZListParameter::SetNormalized(x);
    if (setting_ != nullptr)
    {
        *setting_ = value_.Get();
        if (changed && generator_ != nullptr)
            generator_->MarkChanged(false);
    }
    return changed;
}

void ZBoundGeneratorList::Refresh()
{
    if (setting_ == nullptr)
        return;
    // An index outside the list is held as its nearest end: with 37 items, 40 becomes 36 and -1
    // becomes 0. The setting keeps its number until the next normal set.
    value_.Set(std::clamp(*setting_, 0, value_.GetCount() - 1));
}
