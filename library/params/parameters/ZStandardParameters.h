#pragma once
// The ready parameter classes modules declare: decibel, percent, time, frequency, gain, ratio, pan and
// other value parameters over the value variants, and the integer, list, switch and panel parameters.
// Each maps the normalised value to its value and back, shows it as text and reads typed text back.
//
// Twins: the ramped gain and decibel classes answer GetInterpolationRamp (modules that apply a gain per
// sample ask for it); the log-stored frequency classes save log10 of the frequency.

#include "library/params/parameters/ZParameter.h"
#include "library/params/values/ZBoundList.h"
#include "library/params/values/ZBoundUnits.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ZPresetManager;

// Decibels over a ZBoundDouble; ScaleByFactor adds 20 log10 f dB; the ramp is linear in linear gain.
class ZDecibelParameter : public ZDecibelRestParameter
{
public:
    explicit ZDecibelParameter(std::unique_ptr<ZBoundDouble> value) : ZDecibelRestParameter(std::move(value))
    {
        restingGainKind_ = RestingGainKind::Decibel;
    }
    explicit ZDecibelParameter(LentValue lent) : ZDecibelRestParameter(lent)
    {
        restingGainKind_ = RestingGainKind::Decibel;
    }
    bool ScaleByFactor(double factor) override;
    bool GetInterpolationRamp(int32_t samples, double& start, double& step, double scale) override;
};

class ZPercentParameter : public ZValueParameter
{
public:
    // A percentage over 0 .. 1 starting at 0.
    ZPercentParameter();
    explicit ZPercentParameter(std::unique_ptr<ZBoundDouble> value) : ZValueParameter(std::move(value)) {}
    explicit ZPercentParameter(LentValue lent) : ZValueParameter(lent) {}
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;
};

class ZTimeParameter : public ZValueParameter
{
public:
    explicit ZTimeParameter(std::unique_ptr<ZBoundDouble> value) : ZValueParameter(std::move(value)) {}
    explicit ZTimeParameter(LentValue lent) : ZValueParameter(lent) {}
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;
};

// A time with an end caption at the minimum ("Peak" by default, over 0 .. 1 s, quadratic).
class ZTimeOffParameter : public ZTimeParameter
{
public:
    ZTimeOffParameter();
    explicit ZTimeOffParameter(std::unique_ptr<ZBoundTimeOff> value) : ZTimeParameter(std::move(value)) {}
    ZString NormalizedToText(double x) const override;
};

// The same over a quartic time.
class ZTimeOffParameterB : public ZTimeOffParameter
{
public:
    explicit ZTimeOffParameterB(std::unique_ptr<ZBoundTimeOffQuartic> value) : ZTimeOffParameter(std::move(value)) {}
};

// Logarithmic frequencies (the value object keeps ln min and ln max).
class ZFrequencyParameter : public ZValueParameter
{
public:
    // logStored: save log10 of the frequency (the twin).
    explicit ZFrequencyParameter(std::unique_ptr<ZBoundLogFrequency> value, bool logStored = false)
        : ZValueParameter(std::move(value)), logStored_(logStored)
    {
    }
    // The lent value is a ZBoundLogFrequency too.
    explicit ZFrequencyParameter(ZBoundLogFrequency& lent, bool logStored = false)
        : ZValueParameter(LentValue{lent}), logStored_(logStored)
    {
    }
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;
    // log10, when log-stored.
    double ToStoredValue(double value) const override;
    // 10^s snapped to the range ends within 0.0001, when log-stored.
    double FromStoredValue(double stored) const override;
    bool IsLogStored() const { return logStored_; }

protected:
    bool logStored_;
};

// With a caption at the minimum.
class ZFrequencyOffParameter : public ZFrequencyParameter
{
public:
    explicit ZFrequencyOffParameter(std::unique_ptr<ZBoundLogFrequencyOff> value, bool logStored = false)
        : ZFrequencyParameter(std::move(value), logStored)
    {
    }
    ZString NormalizedToText(double x) const override;
};

// With a caption at the maximum.
class ZFrequencyMaxTextParameter : public ZFrequencyParameter
{
public:
    explicit ZFrequencyMaxTextParameter(std::unique_ptr<ZBoundLogFrequencyMaxText> value, bool logStored = false)
        : ZFrequencyParameter(std::move(value), logStored)
    {
    }
    ZString NormalizedToText(double x) const override;
};

// A ZBoundDouble holding log10 of the frequency in hertz.
class ZLogFrequencyParameter : public ZValueParameter
{
public:
    explicit ZLogFrequencyParameter(std::unique_ptr<ZBoundDouble> value) : ZValueParameter(std::move(value)) {}
    explicit ZLogFrequencyParameter(LentValue lent) : ZValueParameter(lent) {}
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;
};

// A gain whose value is the square root of the linear gain.
class ZGainParameter : public ZValueParameter
{
public:
    // ramped: the twin that answers GetInterpolationRamp.
    explicit ZGainParameter(std::unique_ptr<ZBoundGain> value, bool ramped = false)
        : ZValueParameter(std::move(value)), ramped_(ramped)
    {
        if (ramped)
            restingGainKind_ = RestingGainKind::Square;
    }
    explicit ZGainParameter(ZBoundGain& lent, bool ramped = false) : ZValueParameter(LentValue{lent}), ramped_(ramped)
    {
        if (ramped)
            restingGainKind_ = RestingGainKind::Square;
    }
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;
    // v' = clamp(sqrt(f) |v|) for value and effective value.
    bool ScaleByFactor(double factor) override;
    // Linear gain from the previous effective value squared to the effective value squared.
    bool GetInterpolationRamp(int32_t samples, double& start, double& step, double scale) override;

private:
    bool ramped_;
};

class ZRatioParameter : public ZValueParameter
{
public:
    explicit ZRatioParameter(std::unique_ptr<ZBoundRatio> value) : ZValueParameter(std::move(value)) {}
};

// Decibels with a caption at the maximum.
class ZValueParameterB : public ZDecibelRestParameter
{
public:
    explicit ZValueParameterB(std::unique_ptr<ZBoundMaxText> value, bool ramped = false)
        : ZDecibelRestParameter(std::move(value)), ramped_(ramped)
    {
        if (ramped)
            restingGainKind_ = RestingGainKind::Decibel;
    }
    ZString NormalizedToText(double x) const override;
    bool ScaleByFactor(double factor) override;
    bool GetInterpolationRamp(int32_t samples, double& start, double& step, double scale) override;

private:
    bool ramped_;
};

// A quality position shown as 20 - 19.95 x^(1/4).
class ZRootScaledParameter : public ZValueParameter
{
public:
    ZRootScaledParameter() : ZValueParameter(0, 1, 0) {}
    explicit ZRootScaledParameter(std::unique_ptr<ZBoundDouble> value) : ZValueParameter(std::move(value)) {}
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;
};

// A signed value: "0" at zero, else its format.
class ZSignedValueParameter : public ZValueParameter
{
public:
    explicit ZSignedValueParameter(std::unique_ptr<ZBoundDouble> value) : ZValueParameter(std::move(value)) {}
    explicit ZSignedValueParameter(LentValue lent) : ZValueParameter(lent) {}
    ZString NormalizedToText(double x) const override;
};

// A pan position -1 (left) .. 1 (right).
class ZPanParameter : public ZValueParameter
{
public:
    explicit ZPanParameter(std::unique_ptr<ZBoundDouble> value) : ZValueParameter(std::move(value)) {}
    explicit ZPanParameter(LentValue lent) : ZValueParameter(lent) {}
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;
};

// The parameter as a value parameter when it is of one of the classes above that read their normalised value as
// their value object's position and commit as ZValueParameter does (ZValueParameter itself and the standard classes
// that override neither; a class derived from one of them is not taken), else null. A host table's walks over
// thousands of rows then make neither call through the parameter's table of virtual functions, whose line at the
// object's head is one more to fetch for every row.
ZValueParameter* ZPlainValueParameter(ZParameter& parameter);

// True when the parameter is an integer, list, switch or panel parameter of exactly those classes, whose commit is
// the root's, which does nothing: a host table's commit walk leaves it out.
bool ZCommitsNothing(const ZParameter& parameter);

// An integer over a ZBoundInt; one value serves as value and effective value.
class ZIntegerParameter : public ZParameter
{
public:
    // 0 .. 1, default 0, format "{+0}".
    ZIntegerParameter();
    explicit ZIntegerParameter(std::unique_ptr<ZBoundInt> value);

    Kind GetKind() const override { return Kind::Integer; }
    ZBoundValue* GetValueObject() override { return value_.get(); }
    // The nearest integer (ties to even) of min + (max - min) x, clamped.
    bool SetNormalized(double x) override;
    double GetNormalized() const override;
    double GetEffectiveNormalized() const override { return GetNormalized(); }
    double GetDefaultNormalized() const override;
    int32_t GetStepCount() const override;
    void Clamp() override { value_->Clamp(); }
    // min + (drawn 32 bits mod range) from the shared generator, when randomising is allowed.
    void Randomize() override;
    ZString GetValueText() const override { return value_->FormatValue(); }
    ZString NormalizedToText(double x) const override { return value_->FormatPosition(x); }
    double TextToNormalized(const ZString& text) const override { return value_->ParsePosition(text); }
    void LoadStoreState(ZStoreContext& context, bool commonKey) override;

    ZBoundInt& GetValue() { return *value_; }
    int32_t GetCurrentValue() const { return value_->Get(); }
    void SetRandomizable(bool allowed) { randomizable_ = allowed; }

protected:
    std::unique_ptr<ZBoundInt> value_;
    bool randomizable_ = false;
};

// An item of a list, stored by item text (or index).
class ZListParameter : public ZParameter
{
public:
    ZListParameter() = default;
    ZListParameter(const char* const* names, int32_t count, int32_t defaultIndex);

    Kind GetKind() const override { return Kind::List; }
    ZBoundValue* GetValueObject() override { return &value_; }
    bool SetNormalized(double x) override;
    // index / (count - 1); 0 for lists of fewer than two items.
    double GetNormalized() const override;
    double GetEffectiveNormalized() const override { return GetNormalized(); }
    double GetDefaultNormalized() const override;
    int32_t GetStepCount() const override { return value_.GetCount(); }
    void Clamp() override { value_.Clamp(); }
    ZString NormalizedToText(double x) const override { return value_.FormatPosition(x); }
    double TextToNormalized(const ZString& text) const override { return value_.ParsePosition(text); }
    void LoadStoreState(ZStoreContext& context, bool commonKey) override;

    // Immediate; index (clamped) and default index; stores by item text.
    void InitChoice(ZAudioPluginRoot* owner, const ZString& name, const ZString& key, const ZString& helpText,
                    int32_t index);

    ZBoundList& GetValue() { return value_; }
    int32_t GetIndex() const { return value_.Get(); }

protected:
    ZBoundList value_;
};

// On or off.
class ZSwitchParameter : public ZParameter
{
public:
    explicit ZSwitchParameter(bool defaultState = false);

    Kind GetKind() const override { return Kind::Switch; }
    // x >= 0.5 is on; a change fires the effective-changed event at once.
    bool SetNormalized(double x) override;
    double GetNormalized() const override { return GetState() ? 1.0 : 0.0; }
    double GetDefaultNormalized() const override { return defaultState_ ? 1.0 : 0.0; }
    int32_t GetStepCount() const override { return 2; }
    ZString GetValueText() const override { return GetState() ? ZString("On") : ZString("Off"); }
    ZString NormalizedToText(double x) const override { return x >= 0.5 ? ZString("On") : ZString("Off"); }
    // "0" and "Off" (any case, blanks around ignored) switch off; any other text switches on.
    double TextToNormalized(const ZString& text) const override;
    void LoadStoreState(ZStoreContext& context, bool commonKey) override;

    // Immediate; default = state = defaultState; the style byte and the option integer.
    void InitSwitch(ZAudioPluginRoot* owner, const ZString& name, const ZString& key, const ZString& helpText,
                    bool defaultState, int32_t option, bool styleFlag);

    bool GetState() const { return state_->load(std::memory_order_relaxed); }
    bool GetDefaultState() const { return defaultState_; }
    // Set by every write of the state, loads included.
    bool HasChanged() const { return changed_.load(std::memory_order_relaxed); }
    // Processing may keep the state in a variable of its own (null: the parameter's storage).
    void BindState(std::atomic<bool>* variable);
    uint8_t GetStyle() const { return style_; }
    int32_t GetOption() const { return option_; }

protected:
    // Writes the state; true when it changed.
    bool WriteState(bool on);

    std::atomic<bool> ownState_{false};
    std::atomic<bool>* state_ = &ownState_;
    std::atomic<bool> changed_{false};
    bool defaultState_ = false;
    uint8_t style_ = 0;
    int32_t option_ = 0;
};

// A section header of an editor panel, or an on/off toggle inside another object.
class ZPanelParameter : public ZSwitchParameter
{
public:
    // Panel flags bits.
    static constexpr uint8_t kPanelTopLevel = 0x01;  // starts a top-level group in AddParameterGroup
    static constexpr uint8_t kPanelEndOfGroup = 0x02;  // ends the current group
    static constexpr uint8_t kPanelSwitchable = 0x10;
    static constexpr uint8_t kPanelStyleFlag = 0x20;
    // Panel style bits.
    static constexpr uint8_t kStyleCollapsible = 0x04;
    static constexpr uint8_t kStyleCollapsedByDefault = 0x08;

    ZPanelParameter();
    ~ZPanelParameter() override;

    Kind GetKind() const override { return Kind::Panel; }
    // As the switch, without firing the effective-changed event.
    bool SetNormalized(double x) override;
    // Hands over to the preset manager, when there is one.
    void PresetHook() override;
    // A setting mixed from the group's presets, when the panel has a preset manager.
    void Randomize() override;
    void DetachControl() override;
    int32_t UpdateControlState() override;
    void RefreshControl() override;
    void LoadStoreState(ZStoreContext& context, bool commonKey) override;

    // A panel with an on/off state.
    void InitPanelSwitch(ZAudioPluginRoot* owner, const ZString& name, const ZString& key, const ZString& helpText,
                         bool styleFlag, bool defaultState);
    // A section title (a header, never on).
    void InitPanel(ZAudioPluginRoot* owner, const ZString& name, const ZString& key, const ZString& helpText,
                   bool styleFlag);

    uint8_t GetPanelFlags() const { return panelFlags_; }
    void SetPanelFlags(uint8_t flags) { panelFlags_ = flags; }
    uint8_t GetPanelStyle() const { return panelStyle_; }
    void SetPanelStyle(uint8_t style) { panelStyle_ = style; }
    bool IsCollapsed() const { return collapsed_; }
    void SetCollapsed(bool collapsed) { collapsed_ = collapsed; }
    // The panel owns its preset manager (null: none).
    void SetPresetManager(std::unique_ptr<ZPresetManager> manager);
    ZPresetManager* GetPresetManager() const { return presetManager_.get(); }
    void AttachSecondControl(ZParameterView* control) { secondControl_ = control; }
    ZParameterView* GetSecondControl() const { return secondControl_; }

private:
    void InitPanelCommon(ZAudioPluginRoot* owner, const ZString& name, const ZString& key, const ZString& helpText);

    uint8_t panelStyle_ = 0;
    uint8_t panelFlags_ = 0;
    bool collapsed_ = false;
    std::unique_ptr<ZPresetManager> presetManager_;
    ZParameterView* secondControl_ = nullptr;
};
