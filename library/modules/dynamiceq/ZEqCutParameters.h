#pragma once
// The high-pass and low-pass parameters of a dynamic equaliser: frequencies as log10 Hz over 20 Hz .. 20 kHz
// with "Off" at the end that disables the filter, and the slope lists. Every change sets the equaliser's
// update-pending flag; the cut design reads the effective frequencies and the slope indices.

#include "library/params/parameters/ZStandardParameters.h"

#include <cstdint>

class ZDynamicEqualizer;

// log10 Hz; "Off" at the minimum (high-pass) or at the maximum (low-pass).
class ZCutFrequencyValue : public ZBoundDouble
{
public:
    ZCutFrequencyValue(bool highPass, double defaultValue);
    ZString FormatValue() const override;
    ZString FormatPosition(double position) const override;
    // The text of log10 Hz v.
    ZString FormatLogFrequency(double v) const;

private:
    bool highPass_;
};

class ZHighPassValue : public ZCutFrequencyValue
{
public:
    ZHighPassValue();
};

class ZLowPassValue : public ZCutFrequencyValue
{
public:
    ZLowPassValue();
};

class ZCutFrequencyParameter : public ZLogFrequencyParameter
{
public:
    explicit ZCutFrequencyParameter(std::unique_ptr<ZCutFrequencyValue> value)
        : ZLogFrequencyParameter(std::move(value))
    {
    }
    ZString NormalizedToText(double x) const override { return value_->FormatPosition(x); }
    ZString GetValueText() const override { return value_->FormatValue(); }
    bool SetNormalized(double x) override;
    void SetEffectiveNormalized(double x) override;
    void CommitEffective() override;

    ZDynamicEqualizer* owner = nullptr;
};

class ZHighPassParameter : public ZCutFrequencyParameter
{
public:
    ZHighPassParameter() : ZCutFrequencyParameter(std::make_unique<ZHighPassValue>()) {}
};

class ZLowPassParameter : public ZCutFrequencyParameter
{
public:
    ZLowPassParameter() : ZCutFrequencyParameter(std::make_unique<ZLowPassValue>()) {}
};

// A slope list ("Off", then 6 .. 120 dB per octave).
class ZCutSlopeParameter : public ZListParameter
{
public:
    ZCutSlopeParameter(const char* const* names, int32_t defaultIndex) : ZListParameter(names, 12, defaultIndex) {}
    bool SetNormalized(double x) override;

    ZDynamicEqualizer* owner = nullptr;
};
