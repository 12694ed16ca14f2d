#pragma once
// ZCountParameter: an integer count whose minimum reads as a special text ("Off" for a step count of
// 1); above the minimum it shows plain integers. ZCountValue is its value object. Randomising follows
// ZIntegerParameter (only when allowed). Same thread rules as the other parameters.

#include "library/params/parameters/ZStandardParameters.h"

class ZCountValue : public ZBoundInt
{
public:
    explicit ZCountValue(ZString special) : special_(std::move(special)) { SetFormat(ZString()); }

    // The integer text above the minimum, else the special text.
    ZString FormatValue() const override;
    // The special text at position 0 (within 1e-10), else the integer of the position.
    ZString FormatPosition(double position) const override;
    double ParsePosition(const ZString& text) const override;
    // The special text (ASCII case ignored) stands for the minimum.
    bool ParseValue(const ZString& text) override;
    const ZString& GetSpecialText() const { return special_; }

private:
    ZString special_;
};

class ZCountParameter : public ZIntegerParameter
{
public:
    ZCountParameter(int32_t minimum, int32_t maximum, int32_t defaultValue, const ZString& special);
    ZCountValue& GetCountValue() { return static_cast<ZCountValue&>(*value_); }
};
