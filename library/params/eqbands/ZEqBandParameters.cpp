/*
 * Connects an equaliser's bands to host parameters. An edit writes the band's field, raises the
 * bandsChanged flag and, off the audio thread, queues an event; the list's handler takes the flag
 * and updates the equaliser. Commits take another path and copy the bands' edited values to their
 * effective ones. The list creates and names the groups first and binds them to bands separately,
 * so a group without a band works on its own storage.
 */
#include "library/params/eqbands/ZEqBandParameters.h"

#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZValueText.h"
#include "library/core/threads/ZLock.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kLogMin = ZEqualizer::kMinX;
constexpr double kLogMax = ZEqualizer::kMaxX;

// Every band's edited position, gain and width become its effective values (a commit on any band's parameter
// refreshes them all).
void CommitBands(ZEqualizer* owner)
{
    // Groups can exist before SetOwner has given them an equaliser.
    if (owner == nullptr)
        return;
    for (auto& band : owner->Bands())
        band->CopyToEffective();
}

std::unique_ptr<ZBoundDouble> Plain(double minimum, double maximum, double defaultValue)
{
    auto value = std::make_unique<ZBoundDouble>(ZValueBinding<double>(defaultValue), minimum, maximum);
    // Steps are 1/4000 and 1/400 of the range: 1 to 48 gives 0.01175 and 0.1175.
    value->SetSteps((maximum - minimum) * 0.00025, (maximum - minimum) * 0.0025);
    return value;
}
}  // namespace

void NotifyEqBandsChanged(ZEqualizer* owner, ZParameter* sender)
{
    if (owner == nullptr)
        return;
    // Raised before the pending check: when an event is already waiting, no second one is queued,
    // and its handler has to find this edit in the flag.
    owner->bandsChanged.store(true, std::memory_order_release);
    // The audio thread takes no lock: the flag alone carries its changes to the next notification or repaint.
    if (ZAudioPluginBase::IsAudioThread())
        return;
    // Held over the check and the queuing together, so that two threads cannot both find nothing
    // pending. Many edits in a quick drag thus share one event.
    ZLibraryLockGuard guard;
    ZEvent24& event = owner->GetBandChangeEvent();
    if (event.GetListenerCount() > 0 && event.GetPendingCount() == 0)
        event.QueuePayload({nullptr, sender, {0}});
}

// ---- ZEqBandFieldParameter ----

void ZEqBandFieldParameter::OnBandEdited() { NotifyEqBandsChanged(owner, this); }

void ZEqBandFieldParameter::OnBandCommitted() { CommitBands(owner); }

// The default is log10 of 440 Hz; CreateForBands replaces it with a value spread by band number.
ZEqBandFrequencyField::ZEqBandFrequencyField() : ZEqBandFieldParameter(Plain(kLogMin, kLogMax, 2.6434526764861874)) {}

ZString ZEqBandFrequencyField::NormalizedToText(double x) const { return LogFrequencyText(x); }

double ZEqBandFrequencyField::TextToNormalized(const ZString& text) const { return LogFrequencyPosition(text); }

ZEqBandQParameter::ZEqBandQParameter() : ZEqBandFieldParameter(Plain(0.0, 1.0, ZEqWidth::kDefault)) {}

ZString ZEqBandQParameter::NormalizedToText(double x) const
{
    return ZFormatter("{0;.2}").AppendDouble(ZEqWidth::ToQuality(value_->PositionToValue(x))).GetText();
}

double ZEqBandQParameter::TextToNormalized(const ZString& text) const
{
    ZString decimal = text;
    // Replaced in a copy, so that "0,71" reads as 0.71.
    decimal.ReplaceCharAll(u',', ZString("."));
    const double q = decimal.ToDouble();
    // Inverts Q = 20 - 19.95 x^(1/4); the factors are 1/19.95 and 20/19.95. Q = 10 gives root
    // -0.501 and x about 0.063; the fourth power drops the sign. Q = 0 gives slightly more than 1
    // and is limited to 1, which shows as 0.05.
    const double root = q * 0.050125313283208024 - 1.0025062656641606;
    const double x = std::clamp(root * root * root * root, 0.0, 1.0);
    return value_->ValueToPosition(x);
}

// ---- Type ----

const char* const ZEqBandListParameter::kTypeNames[kTypeCount] = {
    "Peak", "PeakAnalog", "LowShelf", "HighShelf", "LowPass", "HighPass", "LowPass6", "HighPass6", "BandPass", "Notch"};

void ZEqBandListParameter::OnBandEdited() { NotifyEqBandsChanged(owner, this); }

void ZEqBandListParameter::OnBandCommitted() { CommitBands(owner); }

// ---- The group ----

ZEqBandParameters::ZEqBandParameters()
    : ZBandSwitchParameter(false), gain_(ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(0.0), -24.0, 24.0)),
      harmonics_(std::make_unique<ZBoundPercent>(ZValueBinding<double>(0.0), -1.0, 1.0)),
      harmonicsSemitones_(Plain(1.0, 48.0, 12.0)), parameters_{this,        &frequency_,         &gain_, &q_, &type_,
                                                               &harmonics_, &harmonicsSemitones_}
{
    // Gain and harmonics are not built by Plain, so their steps are set here in the same
    // proportion: a range of 48 dB gives 0.012 and 0.12, a range of 2 gives 0.0005 and 0.005.
    gain_.GetValue().SetSteps(0.012, 0.12);
    harmonics_.GetValue().SetSteps(0.0005, 0.005);
    harmonicsSemitones_.GetValue().SetFormat("{0.2}");
}

void ZEqBandParameters::OnBandEdited() { NotifyEqBandsChanged(owner, this); }

void ZEqBandParameters::OnBandCommitted() { CommitBands(owner); }

void ZEqBandParameters::SetOwner(ZEqualizer* equalizer)
{
    owner = equalizer;
    type_.owner = equalizer;
    // Field casts without a check, so the loop must avoid the entries that are not field
    // parameters: kEnable, which is the group itself, and kType, which is a list. Both get their
    // owner above.
    for (int32_t i = kFrequency; i < kCount; ++i)
        if (i != kType)
            Field(i).owner = equalizer;
}

void ZEqBandParameters::Bind(ZEqBand* band)
{
    ZBandSwitchParameter::Bind(band != nullptr ? &band->enabled : nullptr);
    // The list index is stored directly in band->type, so the order of kTypeNames has to agree
    // with the equaliser's type numbers.
    type_.Bind(band != nullptr ? &band->type : nullptr);
    q_.band = band;
    // The field parameters drop both pointers, so none is left pointing into a band that may go
    // away.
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
    // The two harmonics values have no separate effective copy; the field serves as both, so
    // setting the effective value changes the field itself.
    harmonics_.Bind(&band->harmonicsDepth, &band->harmonicsDepth);
    harmonicsSemitones_.Bind(&band->harmonicsSemitones, &band->harmonicsSemitones);
}

// ---- The list ----

ZEqBandParameterList::~ZEqBandParameterList()
{
    NotifyDestroyed();
    // Clears the binder only while it is still this list, since another list may have taken its
    // place. The equaliser is accessed here, so it must outlive the list.
    if (owner_ != nullptr && owner_->bandBinder == this)
        owner_->bandBinder = nullptr;
}

void ZEqBandParameterList::CreateForBands(ZEqualizer& equalizer, const ZString& newPrefix)
{
    // Rows are matched to parameters by index, so their order must follow the group's enum. The
    // flag makes the switch, the type and both harmonics values immediate, and the rest smoothed.
    static const ZBandParameterRow kRows[ZEqBandParameters::kCount] = {
        {"Enable", "Enable", true},
        {"Frequency", "Frequency", false},
        {"Gain", "Gain", false},
        {"Q", "Q", false},
        {"Type", "Type", true},
        {"Harmonics", "Harmonics", true},
        {"Harmonics semitones", "Semitones", true},
    };
    // Calling again for the same equaliser must not connect the handler a second time.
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
        auto group = std::make_unique<ZEqBandParameters>();
        group->SetOwner(&equalizer);
        // Reads hidden at this moment, so it has to be set before the groups are created.
        NameBandParameters(group->GetParameters(), kRows, ZEqBandParameters::kCount, n, hidden);
        ZBoundDouble& frequency = group->Field(ZEqBandParameters::kFrequency).GetValue();
        // Evenly spaced in log10 Hz with both ends left free: five bands over 20 Hz to 20 kHz lie
        // 0.5 apart, at about 63, 200, 632, 2000 and 6325 Hz.
        const double defaultX = kLogMin + (kLogMax - kLogMin) * n / (equalizer.bandCount + 1);
        frequency.SetDefault(defaultX);
        // Set on the value object and not through the parameter, so no change notification goes
        // out during set-up.
        frequency.Set(defaultX);
        groups_.push_back(std::move(group));
    }
}

void ZEqBandParameterList::BindToBands()
{
    // Groups beyond the band list are unbound rather than left on old addresses. The groups hold
    // pointers into the bands, so this must run again whenever the bands are set up anew.
    for (size_t i = 0; i < groups_.size(); ++i)
        groups_[i]->Bind(owner_ != nullptr && int32_t(i) < owner_->GetBandListLength() ? &owner_->GetBand(int32_t(i))
                                                                                       : nullptr);
}

void ZEqBandParameterList::RegisterParameters(ZAudioPluginBase& plugin)
{
    // Band n's parameters under "EQ n", after the prefix and a dash when there is one ("Input - EQ 2").
    for (size_t i = 0; i < groups_.size(); ++i)
    {
        // The label counts from 1 like the parameter names, so group 0 goes under "EQ 1".
        const ZString label = ZString::AppendWithDash(prefix, ZString("EQ ") + ZString::FromInteger(int32_t(i) + 1));
        // The plugin receives plain pointers; each group is a separate heap object, so they stay
        // valid when groups_ grows.
        for (int32_t k = 0; k < ZEqBandParameters::kCount; ++k)
            plugin.AddParameter(&(*groups_[i])[k], label);
    }
}

void ZEqBandParameterList::OnBandsChanged(ZEvent24::PayloadType* /*payload*/)
{
    // The flag is taken and cleared in one step before Update, so an edit arriving during the
    // update raises it again instead of being wiped out. An event that finds the flag already
    // cleared does nothing.
    if (owner_ != nullptr && owner_->bandsChanged.exchange(false, std::memory_order_acq_rel))
        owner_->Update();
}
