#pragma once
// The host parameters of an equaliser's bands (ZEqualizer): one group per band, the group itself the band's
// "Enable" switch, with its frequency, gain, Q, type, harmonics and semitone spacing. Once bound, a group keeps
// no value of its own: it reads and writes the fields of its band, and every change marks the equaliser's bands
// changed and (off the audio thread) queues one band-change notification, on which the list redesigns the
// equaliser, so a knob, a drag, automation or a loaded value all reach the filters the same way.
//
// Threads: changes arrive from host automation (audio thread) or the editor (GUI thread); they write the band
// field, its effective copy and the bands-changed flag only. Creation and binding run on the set-up path.

#include "library/core/threads/ZWatchList.h"
#include "library/dsp/eq/ZEqualizer.h"
#include "library/params/host/ZAudioPluginBase.h"
#include "library/params/parameters/ZStandardParameters.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Marks the owner's bands changed; off the audio thread also queues its band-change event unless one is pending.
void NotifyEqBandsChanged(ZEqualizer* owner, ZParameter* sender);

// A value parameter over one double field of a band (the value) and its effective copy. Unbound it keeps both in
// its own storage.
class ZEqBandFieldParameter : public ZValueParameter
{
public:
    explicit ZEqBandFieldParameter(std::unique_ptr<ZBoundDouble> value) : ZValueParameter(std::move(value)) {}

    // field and effective must outlive the binding; effective may be the field itself. Null: own storage.
    void Bind(double* field, double* effective);

    bool SetNormalized(double x) override;
    void SetEffectiveNormalized(double x) override;
    void CommitEffective() override;
    double GetNormalized() const override;
    double GetEffectiveNormalized() const override;
    ZString GetValueText() const override { return NormalizedToText(GetNormalized()); }

    ZEqualizer* owner = nullptr;

protected:
    double* field_ = nullptr;
    double* effective_ = nullptr;
};

// log10 Hz over 20 Hz .. 20 kHz, shown and read in Hz.
class ZEqBandFrequencyField : public ZEqBandFieldParameter
{
public:
    ZEqBandFrequencyField();
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;
};

// The Q position x (Q = 20 - 19.95 x^(1/4)), shown and read as Q.
class ZEqBandQParameter : public ZEqBandFieldParameter
{
public:
    ZEqBandQParameter();
    ZString NormalizedToText(double x) const override;
    // A ',' reads as the decimal point; x = (Q / 19.95 - 20 / 19.95)^4 clamped into [0, 1], so a Q above 20 is not
    // held at 20 (30 gives 10.00) and every Q from 39.95 on gives x = 1.
    double TextToNormalized(const ZString& text) const override;

    const ZEqBand* band = nullptr;
};

// The band's filter type: the ten gain and cut types ("Peak" .. "Notch"); the all-pass is not offered.
class ZEqBandListParameter : public ZListParameter
{
public:
    static constexpr int32_t kTypeCount = 10;
    static const char* const kTypeNames[kTypeCount];

    ZEqBandListParameter();
    void Bind(int32_t* field) { field_ = field; }
    // index = nearest integer to count x - 0.5 (ties to even), clamped into 0 .. count - 1.
    bool SetNormalized(double x) override;
    void SetEffectiveNormalized(double x) override;
    void CommitEffective() override;
    double GetNormalized() const override;
    ZString GetValueText() const override { return NormalizedToText(GetNormalized()); }
    static int32_t IndexOf(double x);

    ZEqualizer* owner = nullptr;

private:
    int32_t* field_ = nullptr;
};

// One band's group: itself the "Enable" switch.
class ZEqBandParameters : public ZSwitchParameter
{
public:
    enum : int32_t
    {
        kEnable,
        kFrequency,
        kGain,
        kQ,
        kType,
        kHarmonics,
        kHarmonicsSemitones,
        kCount
    };

    ZEqBandParameters();
    ZEqBandParameters(const ZEqBandParameters&) = delete;
    ZEqBandParameters& operator=(const ZEqBandParameters&) = delete;

    bool SetNormalized(double x) override;
    void SetEffectiveNormalized(double x) override;
    void CommitEffective() override;
    double GetNormalized() const override;
    ZString GetValueText() const override { return NormalizedToText(GetNormalized()); }

    ZParameter& operator[](int32_t i) { return *parameters_[size_t(i)]; }
    ZEqBandFieldParameter& Field(int32_t i) { return static_cast<ZEqBandFieldParameter&>(*parameters_[size_t(i)]); }
    void SetOwner(ZEqualizer* equalizer);
    // Points every parameter at the band's fields (null: back to their own storage).
    void Bind(ZEqBand* band);

    ZEqualizer* owner = nullptr;

private:
    bool* field_ = nullptr;
    ZEqBandFrequencyField frequency_;
    ZEqBandFieldParameter gain_;
    ZEqBandQParameter q_;
    ZEqBandListParameter type_;
    ZEqBandFieldParameter harmonics_;
    ZEqBandFieldParameter harmonicsSemitones_;
    std::array<ZParameter*, kCount> parameters_;
};

// The groups of one equaliser, in band order; re-binds them whenever the equaliser sets its bands up, and redesigns
// the equaliser on the GUI thread after band edits.
class ZEqBandParameterList : public ZWatchList, public ZEqBandBinder, public ZParameterProvider
{
public:
    ZEqBandParameterList() = default;
    ZEqBandParameterList(const ZEqBandParameterList&) = delete;
    ZEqBandParameterList& operator=(const ZEqBandParameterList&) = delete;
    ~ZEqBandParameterList() override;

    // One named group per band of owner (its band count set before): "Frequency 3" for the third band's frequency,
    // key "~" (the band stores its values), the frequency defaults spread as the bands are. A non-empty prefix
    // replaces the list's. Becomes the owner's band binder and listens to its band-change event. Set-up.
    void CreateForBands(ZEqualizer& equalizer, const ZString& prefix);
    // Group i edits band i.
    void BindToBands() override;
    // Enters every group's parameters in the host table, after the prefix and a dash when there is one.
    void RegisterParameters(ZAudioPluginBase& plugin) override;
    // The band-change notification: redesigns the equaliser when its bands changed. GUI thread.
    void OnBandsChanged(ZEvent24::PayloadType* payload);

    int32_t GetCount() const { return int32_t(groups_.size()); }
    ZEqBandParameters& operator[](int32_t i) { return *groups_[size_t(i)]; }

    int32_t groupNumber = 0;
    bool hidden = false;
    ZString prefix;

private:
    ZEqualizer* owner_ = nullptr;
    std::vector<std::unique_ptr<ZEqBandParameters>> groups_;
};
