#pragma once
// Parameter classes with layouts of their own (tab groups, exponents of two, 32-bit float percentages,
// the modulators' group of three).

#include "library/params/parameters/ZShapePointList.h"
#include "library/params/parameters/ZStandardParameters.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Remembers the selected tab of an editor panel; stored under the store key + "Tab".
class ZTabParameter : public ZParameter
{
public:
    Kind GetKind() const override { return Kind::Tab; }
    // Saves the selected tab when it is 1 or more (or with the common key); an absent attribute selects 0.
    // Nothing for an empty key or "~".
    void LoadStoreState(ZStoreContext& context, bool commonKey) override;
    void DetachControl() override;
    // Pushes nothing to its controls.
    int32_t UpdateControlState() override { return 0; }

    // A tab group that is never stored: key "~", a header, style bits 0x3A, option 4, tab 0.
    void RegisterWithoutKey(ZAudioPluginRoot* owner, const ZString& name);

    int32_t GetSelectedTab() const { return selectedTab_.load(std::memory_order_relaxed); }
    void SetSelectedTab(int32_t tab) { selectedTab_.store(tab, std::memory_order_relaxed); }
    uint8_t GetTabStyle() const { return tabStyle_; }
    int32_t GetOption() const { return option_; }
    void AttachSecondControl(ZParameterView* control) { secondControl_ = control; }

private:
    uint8_t tabStyle_ = 0;
    ZParameterView* secondControl_ = nullptr;
    int32_t option_ = 0;
    std::atomic<int32_t> selectedTab_{0};
};

// An integer parameter whose value is an exponent: shown as 2^e, typed as a number.
class ZPowerOfTwoParameter : public ZIntegerParameter
{
public:
    using ZIntegerParameter::ZIntegerParameter;

    // e = the nearest integer of min + (max - min) x; 2^(e mod 32) in decimal, or through the format text.
    ZString NormalizedToText(double x) const override;
    ZString GetValueText() const override { return NormalizedToText(GetNormalized()); }
    // n >= 1 gives floor(log2 n), smaller numbers themselves.
    double TextToNormalized(const ZString& text) const override;
};

// A percentage over a 32-bit float (the step values of the shape section's sequences).
class ZFloatPercentParameter : public ZParameterOwned
{
public:
    // 0 .. 1, default 0.
    ZFloatPercentParameter();
    explicit ZFloatPercentParameter(std::unique_ptr<ZBoundFloat> value);

    ZBoundValue* GetValueObject() override { return value_.get(); }
    void SetEffectiveNormalized(double x) override;
    bool SetNormalized(double x) override;
    double GetEffectiveNormalized() const override { return value_->ValueToPosition(GetEffectiveValue()); }
    double GetNormalized() const override { return value_->GetPosition(); }
    void CommitEffective() override;
    void ResetRampOrigin() override { previousEffective_.store(value_->Get(), std::memory_order_relaxed); }
    double GetDefaultNormalized() const override { return value_->ValueToPosition(value_->GetDefault()); }
    void Clamp() override { value_->Clamp(); }
    ZString GetValueText() const override { return NormalizedToText(GetNormalized()); }
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;
    void LoadStoreState(ZStoreContext& context, bool commonKey) override;

    ZBoundFloat& GetValue() { return *value_; }
    float GetEffectiveValue() const { return effective_.load(std::memory_order_relaxed); }
    float GetPreviousEffective() const { return previousEffective_.load(std::memory_order_relaxed); }

private:
    std::unique_ptr<ZBoundFloat> value_;
    std::atomic<float> previousEffective_{0};
    std::atomic<float> effective_{0};
    std::atomic<bool> effectiveChanged_{false};
};

// The modulators' group of three: two integers (0 .. 1, "{+0}") and a signed value over -12 .. 12
// ("{0;+.02}"). Destroyed signed value first.
class ZModulatorParameterGroup
{
public:
    ZModulatorParameterGroup();

    ZIntegerParameter first;
    ZIntegerParameter second;
    ZSignedValueParameter offset;
};
