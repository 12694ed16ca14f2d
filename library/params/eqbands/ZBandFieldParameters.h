#pragma once
// Parameters over the fields of a filter band (an equaliser's or a dynamic equaliser's): once bound they keep no
// value of their own but read and write the band's field and its effective copy, and tell their owner of every
// edit and every commit through two hooks, so that the owner redesigns (or marks an update) however it does.
// Unbound they keep their values in their own storage.
//
// Threads: edits come from host automation (audio thread) or the editor (GUI thread); the hooks run on that thread.

#include "library/params/parameters/ZStandardParameters.h"

#include <cstdint>
#include <memory>

// A value parameter over one double field (the value) and its effective copy.
class ZBandFieldParameter : public ZValueParameter
{
public:
    explicit ZBandFieldParameter(std::unique_ptr<ZBoundDouble> value) : ZValueParameter(std::move(value)) {}

    // field and effective must outlive the binding; effective may be the field itself. Null: own storage.
    void Bind(double* field, double* effective);

    bool SetNormalized(double x) override;
    void SetEffectiveNormalized(double x) override;
    void CommitEffective() override;
    double GetNormalized() const override;
    double GetEffectiveNormalized() const override;
    ZString GetValueText() const override { return NormalizedToText(GetNormalized()); }
    // The value: the band field when bound.
    double GetBoundValue() const { return field_ != nullptr ? *field_ : value_->Get(); }

protected:
    // The texts of a frequency kept as log10 Hz: shown and read in Hz; a text that reads as no frequency gives
    // the lowest position.
    ZString LogFrequencyText(double x) const;
    double LogFrequencyPosition(const ZString& text) const;
    // After every set of the value or the effective value.
    virtual void OnBandEdited() {}
    // After a commit of the effective value.
    virtual void OnBandCommitted() {}

    double* field_ = nullptr;
    double* effective_ = nullptr;
};

// A band's on/off switch over a bool field.
class ZBandSwitchParameter : public ZSwitchParameter
{
public:
    explicit ZBandSwitchParameter(bool defaultState) : ZSwitchParameter(defaultState) {}

    // Null: own storage.
    void Bind(bool* field) { field_ = field; }
    bool SetNormalized(double x) override;
    void SetEffectiveNormalized(double x) override;
    void CommitEffective() override;
    double GetNormalized() const override;
    ZString GetValueText() const override { return NormalizedToText(GetNormalized()); }
    // The bound field once bound (the switch's own state is then left behind).
    bool GetState() const { return GetNormalized() >= 0.5; }

protected:
    virtual void OnBandEdited() {}
    virtual void OnBandCommitted() {}

    bool* field_ = nullptr;
};

// A band's list choice (its filter type) over an int32 field.
class ZBandListParameter : public ZListParameter
{
public:
    ZBandListParameter(const char* const* names, int32_t count, int32_t defaultIndex)
        : ZListParameter(names, count, defaultIndex)
    {
    }

    void Bind(int32_t* field) { field_ = field; }
    // index = nearest integer to count x - 0.5 (ties to even), clamped into 0 .. count - 1.
    bool SetNormalized(double x) override;
    void SetEffectiveNormalized(double x) override;
    void CommitEffective() override;
    double GetNormalized() const override;
    ZString GetValueText() const override { return NormalizedToText(GetNormalized()); }
    int32_t IndexOfPosition(double x) const;

protected:
    virtual void OnBandEdited() {}
    virtual void OnBandCommitted() {}

    int32_t* field_ = nullptr;
};

// A band parameter's row of a group: its name (the band's number follows it), its short name, and whether host
// changes take effect at once (else they are smoothed).
struct ZBandParameterRow
{
    const char* name;
    const char* shortName;
    bool immediate;
};

// Names the count parameters of band number band (from 1) after their rows: "Frequency 3", key "~" (the band stores
// its values), no help, the short name, the row's flags and, when hidden, out of the host's view. The names are kept
// once per process (every instance names its bands alike).
void NameBandParameters(ZParameter* const* parameters, const ZBandParameterRow* rows, int32_t count, int32_t band,
                        bool hidden);
