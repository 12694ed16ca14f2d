#pragma once
// The two small settings the product definition embeds: ZBoundBool, an 8-bit setting used as a boolean (the
// A and B switches), and ZBoundPowerOfTwo, an exponent shown and typed as its power of two (the oversampling
// choice: exponent 3 reads "8").
//
// Threads: the editor thread and the state thread; the values are plain bytes and integers of the definition.

#include "library/params/values/ZBoundValue.h"

#include <cstdint>

class ZBoundBool : public ZBoundValue
{
public:
    // Bound to its own storage; min 0, max 1, inc 1, maxinc 10, default 0, value 0.
    ZBoundBool();

    bool Get() const { return *variable_ != 0; }
    uint8_t GetRaw() const { return *variable_; }
    // Writes the value (0 or 1), marks it changed and clamps.
    void Set(bool on);
    // Points the setting at an outside byte (null: its own storage).
    void Bind(uint8_t* variable) { variable_ = variable != nullptr ? variable : &own_; }
    bool IsChanged() const { return changed_; }
    void ClearChanged() { changed_ = false; }
    int8_t GetMinimum() const { return minimum_; }
    int8_t GetMaximum() const { return maximum_; }
    int8_t GetDefault() const { return default_; }
    int8_t GetInc() const { return inc_; }
    int8_t GetMaxInc() const { return maxInc_; }

    // Empty text gives false, any other text (first character is not '0'); then Clamp.
    void SetText(const ZString& text) override;
    ZString GetText() const override;
    bool ResetToDefault() override;
    bool IsDefault() const override { return (GetRaw() != 0) == (default_ != 0); }

    void LoadDescription(ZXMLNode& node) override;
    const ZEditFilter& GetTextFilter() const override;
    ZString FormatValue() const override;
    bool ParseValue(const ZString& text) override;
    void Clamp() override;
    bool StepBy(int32_t count, int32_t shift) override;
    bool StepFine(int32_t count) override;
    double ValueToPosition(double value) const override;
    double GetPosition() const override;
    bool SetPosition(double position) override;
    ZString FormatPosition(double position) const override;
    double ParsePosition(const ZString& text) const override;
    int32_t GetStepCount() const override { return maximum_ - minimum_ + 1; }
    void RangeChanged() override;
    double PositionToValue(double position) const override;
    void PositionsToValues(double* positions, int32_t count) const override;
    void PositionsToValues(float* positions, int32_t count) const override;
    double GetValueAsDouble() const override { return GetRaw(); }
    bool IsSet() const override { return changed_; }
    void MarkSet() override { changed_ = true; }

private:
    // min + trunc((max - min) x position + 0.5).
    int32_t FromPosition(double position) const;
    bool Store(int32_t value);

    uint8_t own_ = 0;
    uint8_t* variable_ = &own_;
    bool changed_ = true;
    int8_t minimum_ = 0;
    int8_t maximum_ = 1;
    int8_t inc_ = 1;
    int8_t maxInc_ = 10;
    int8_t default_ = 0;
    ZTinyString format_;
};

class ZBoundPowerOfTwo : public ZBoundInt
{
public:
    // Own storage; min 0, max 3, inc 1, maxinc 10, default 0, value 0.
    ZBoundPowerOfTwo();

    // The exponent that a typed number n means: 0 below 2, else the halvings until n is 3 or less, plus one
    // (2 and 3 give 1, 4 to 7 give 2, 8 gives 3).
    static int32_t ExponentOf(const ZString& text);

    ZString FormatValue() const override;
    bool ParseValue(const ZString& text) override;
    ZString FormatPosition(double position) const override;
    double ParsePosition(const ZString& text) const override;
};
