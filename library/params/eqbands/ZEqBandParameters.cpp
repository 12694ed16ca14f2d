#include "library/params/eqbands/ZEqBandParameters.h"

#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZValueText.h"
#include "library/core/threads/ZLock.h"
#include "library/params/parameters/ZKeptNameTexts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace
{
constexpr double kLogMin = ZEqualizer::kMinX;
constexpr double kLogMax = ZEqualizer::kMaxX;

// Every band's edited position, gain and width become its effective values (a commit on any band's parameter
// refreshes them all).
void CommitBands(ZEqualizer* owner)
{
    if (owner == nullptr)
        return;
    for (auto& band : owner->Bands())
        band->CopyToEffective();
}

std::unique_ptr<ZBoundDouble> Plain(double minimum, double maximum, double defaultValue)
{
    auto value = std::make_unique<ZBoundDouble>(ZValueBinding<double>(defaultValue), minimum, maximum);
    value->SetSteps((maximum - minimum) * 0.00025, (maximum - minimum) * 0.0025);
    return value;
}
}  // namespace

void NotifyEqBandsChanged(ZEqualizer* owner, ZParameter* sender)
{
    if (owner == nullptr)
        return;
    owner->bandsChanged.store(true, std::memory_order_release);
    // The audio thread takes no lock: the flag alone carries its changes to the next notification or repaint.
    if (ZAudioPluginBase::IsAudioThread())
        return;
    ZLibraryLockGuard guard;
    ZEvent24& event = owner->GetBandChangeEvent();
    if (event.GetListenerCount() > 0 && event.GetPendingCount() == 0)
        event.QueuePayload({nullptr, sender, {0}});
}

// ---- ZEqBandFieldParameter ----

void ZEqBandFieldParameter::Bind(double* field, double* effective)
{
    field_ = field;
    effective_ = effective;
    if (field_ != nullptr)
        value_->Set(*field_);
}

bool ZEqBandFieldParameter::SetNormalized(double x)
{
    if (field_ != nullptr)
        value_->Set(*field_);
    const bool changed = ZValueParameter::SetNormalized(x);
    if (field_ != nullptr)
        *field_ = value_->Get();
    NotifyEqBandsChanged(owner, this);
    return changed;
}

void ZEqBandFieldParameter::SetEffectiveNormalized(double x)
{
    ZValueParameter::SetEffectiveNormalized(x);
    if (effective_ != nullptr)
        *effective_ = GetEffectiveValue();
    NotifyEqBandsChanged(owner, this);
}

void ZEqBandFieldParameter::CommitEffective()
{
    if (field_ != nullptr)
        value_->Set(*field_);
    ZValueParameter::CommitEffective();
    if (effective_ != nullptr)
        *effective_ = value_->Get();
    CommitBands(owner);
}

double ZEqBandFieldParameter::GetNormalized() const
{
    return field_ != nullptr ? value_->ValueToPosition(*field_) : ZValueParameter::GetNormalized();
}

double ZEqBandFieldParameter::GetEffectiveNormalized() const
{
    return effective_ != nullptr ? value_->ValueToPosition(*effective_) : ZValueParameter::GetEffectiveNormalized();
}

ZEqBandFrequencyField::ZEqBandFrequencyField() : ZEqBandFieldParameter(Plain(kLogMin, kLogMax, 2.6434526764861874)) {}

ZString ZEqBandFrequencyField::NormalizedToText(double x) const
{
    return FormatFrequency(std::pow(10.0, value_->PositionToValue(x)));
}

double ZEqBandFrequencyField::TextToNormalized(const ZString& text) const
{
    const double hertz = ParseFrequency(text);
    return hertz > 0 ? value_->ValueToPosition(std::log10(hertz)) : 0.0;
}

ZEqBandQParameter::ZEqBandQParameter() : ZEqBandFieldParameter(Plain(0.0, 1.0, ZEqWidth::kDefault)) {}

ZString ZEqBandQParameter::NormalizedToText(double x) const
{
    return ZFormatter("{0;.2}").AppendDouble(ZEqWidth::ToQuality(value_->PositionToValue(x))).GetText();
}

double ZEqBandQParameter::TextToNormalized(const ZString& text) const
{
    ZString decimal = text;
    decimal.ReplaceCharAll(u',', ZString("."));
    const double q = decimal.ToDouble();
    const double root = q * 0.050125313283208024 - 1.0025062656641606;
    const double x = std::clamp(root * root * root * root, 0.0, 1.0);
    return value_->ValueToPosition(x);
}

// ---- Type ----

const char* const ZEqBandListParameter::kTypeNames[kTypeCount] = {
    "Peak", "PeakAnalog", "LowShelf", "HighShelf", "LowPass", "HighPass", "LowPass6", "HighPass6", "BandPass", "Notch"};

ZEqBandListParameter::ZEqBandListParameter() : ZListParameter(kTypeNames, kTypeCount, 0) {}

int32_t ZEqBandListParameter::IndexOf(double x)
{
    const double i = std::nearbyint(kTypeCount * x - 0.5);
    return int32_t(std::clamp(i, 0.0, double(kTypeCount - 1)));
}

bool ZEqBandListParameter::SetNormalized(double x)
{
    const int32_t before = field_ != nullptr ? *field_ : value_.Get();
    const int32_t index = IndexOf(x);
    value_.Set(index);
    if (field_ != nullptr)
        *field_ = index;
    if (index != before)
        PostValueChanged();
    NotifyEqBandsChanged(owner, this);
    return index != before;
}

void ZEqBandListParameter::SetEffectiveNormalized(double x)
{
    ZListParameter::SetEffectiveNormalized(x);
    NotifyEqBandsChanged(owner, this);
}

void ZEqBandListParameter::CommitEffective()
{
    ZListParameter::CommitEffective();
    CommitBands(owner);
}

double ZEqBandListParameter::GetNormalized() const
{
    const int32_t index = std::clamp(field_ != nullptr ? *field_ : value_.Get(), 0, kTypeCount - 1);
    return double(index) / double(kTypeCount - 1);
}

// ---- The group ----

ZEqBandParameters::ZEqBandParameters()
    : ZSwitchParameter(false), gain_(ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(0.0), -24.0, 24.0)),
      harmonics_(std::make_unique<ZBoundPercent>(ZValueBinding<double>(0.0), -1.0, 1.0)),
      harmonicsSemitones_(Plain(1.0, 48.0, 12.0)), parameters_{this,        &frequency_,         &gain_, &q_, &type_,
                                                               &harmonics_, &harmonicsSemitones_}
{
    gain_.GetValue().SetSteps(0.012, 0.12);
    harmonics_.GetValue().SetSteps(0.0005, 0.005);
    harmonicsSemitones_.GetValue().SetFormat("{0.2}");
}

bool ZEqBandParameters::SetNormalized(double x)
{
    if (field_ != nullptr)
        WriteState(*field_);
    const bool changed = ZSwitchParameter::SetNormalized(x);
    if (field_ != nullptr)
        *field_ = GetState();
    NotifyEqBandsChanged(owner, this);
    return changed;
}

void ZEqBandParameters::SetEffectiveNormalized(double x)
{
    ZSwitchParameter::SetEffectiveNormalized(x);
    NotifyEqBandsChanged(owner, this);
}

void ZEqBandParameters::CommitEffective()
{
    ZSwitchParameter::CommitEffective();
    CommitBands(owner);
}

double ZEqBandParameters::GetNormalized() const
{
    return field_ != nullptr ? (*field_ ? 1.0 : 0.0) : ZSwitchParameter::GetNormalized();
}

void ZEqBandParameters::SetOwner(ZEqualizer* equalizer)
{
    owner = equalizer;
    type_.owner = equalizer;
    for (int32_t i = kFrequency; i < kCount; ++i)
        if (i != kType)
            Field(i).owner = equalizer;
}

void ZEqBandParameters::Bind(ZEqBand* band)
{
    field_ = band != nullptr ? &band->enabled : nullptr;
    if (field_ != nullptr)
        WriteState(*field_);
    type_.Bind(band != nullptr ? &band->type : nullptr);
    q_.band = band;
    if (band == nullptr)
    {
        for (int32_t i = kFrequency; i < kCount; ++i)
            if (i != kType)
                Field(i).Bind(nullptr, nullptr);
        return;
    }
    frequency_.Bind(&band->x, &band->effectiveX);
    gain_.Bind(&band->y, &band->effectiveY);
    q_.Bind(&band->width, &band->effectiveWidth);
    harmonics_.Bind(&band->harmonicsDepth, &band->harmonicsDepth);
    harmonicsSemitones_.Bind(&band->harmonicsSemitones, &band->harmonicsSemitones);
}

// ---- The list ----

ZEqBandParameterList::~ZEqBandParameterList()
{
    NotifyDestroyed();
    if (owner_ != nullptr && owner_->bandBinder == this)
        owner_->bandBinder = nullptr;
}

void ZEqBandParameterList::CreateForBands(ZEqualizer& equalizer, const ZString& newPrefix)
{
    struct Row
    {
        const char* name;
        const char* shortName;
        bool immediate;
    };
    static const Row kRows[ZEqBandParameters::kCount] = {
        {"Enable", "Enable", true},
        {"Frequency", "Frequency", false},
        {"Gain", "Gain", false},
        {"Q", "Q", false},
        {"Type", "Type", true},
        {"Harmonics", "Harmonics", true},
        {"Harmonics semitones", "Semitones", true},
    };
    if (owner_ != &equalizer)
    {
        owner_ = &equalizer;
        equalizer.bandBinder = this;
        equalizer.GetBandChangeEvent().Connect(this, &ZEqBandParameterList::OnBandsChanged);
    }
    if (!newPrefix.IsEmpty())
        prefix = newPrefix;
    for (int32_t n = 1; n <= equalizer.bandCount; ++n)
    {
        // " 12": the band's number after each row's name.
        char suffix[16] = {' '};
        const int32_t suffixLength = int32_t(std::to_chars(suffix + 1, suffix + sizeof(suffix), n).ptr - suffix);
        auto group = std::make_unique<ZEqBandParameters>();
        group->SetOwner(&equalizer);
        for (int32_t k = 0; k < ZEqBandParameters::kCount; ++k)
        {
            ZParameter& p = (*group)[k];
            char text[48];
            const int32_t nameLength = int32_t(std::strlen(kRows[k].name));
            std::memcpy(text, kRows[k].name, size_t(nameLength));
            std::memcpy(text + nameLength, suffix, size_t(suffixLength));
            p.SetNames(nullptr, zkepttexts::KeepBytes(text, nameLength + suffixLength), "~", ZString());
            p.SetShortName(ZString::Literal(kRows[k].shortName, int32_t(std::strlen(kRows[k].shortName))));
            p.SetFlagBits(ZParameter::kFlagImmediate, kRows[k].immediate);
            p.SetFlagBits(ZParameter::kFlagSmooth, !kRows[k].immediate);
            if (hidden)
                p.SetFlags2(uint8_t(p.GetFlags2() & ~ZParameter::kFlags2Visible));
        }
        ZBoundDouble& frequency = group->Field(ZEqBandParameters::kFrequency).GetValue();
        const double defaultX = kLogMin + (kLogMax - kLogMin) * n / (equalizer.bandCount + 1);
        frequency.SetDefault(defaultX);
        frequency.Set(defaultX);
        groups_.push_back(std::move(group));
    }
}

void ZEqBandParameterList::BindToBands()
{
    for (size_t i = 0; i < groups_.size(); ++i)
        groups_[i]->Bind(owner_ != nullptr && int32_t(i) < owner_->GetBandListLength() ? &owner_->GetBand(int32_t(i))
                                                                                       : nullptr);
}

void ZEqBandParameterList::RegisterParameters(ZAudioPluginBase& plugin)
{
    for (auto& group : groups_)
        for (int32_t k = 0; k < ZEqBandParameters::kCount; ++k)
            plugin.AddParameter(&(*group)[k], prefix);
}

void ZEqBandParameterList::OnBandsChanged(ZEvent24::PayloadType* /*payload*/)
{
    if (owner_ != nullptr && owner_->bandsChanged.exchange(false, std::memory_order_acq_rel))
        owner_->Update();
}
