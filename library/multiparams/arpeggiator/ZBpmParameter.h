#pragma once
// ZBpmParameter: a tempo in beats per minute whose minimum reads "Off" (the arpeggiator's Tempo: at the
// minimum it follows the host). ZBpmValue is its value object, formatted "{0} bpm". Same thread rules as the
// other value parameters.

#include "library/params/parameters/ZStandardParameters.h"

#include <memory>

class ZBpmValue : public ZBoundDouble
{
public:
    // Value and set flag from the binding, clamped into minimum .. maximum and taken as the default; steps from
    // the range; format "{0} bpm".
    ZBpmValue(const ZValueBinding<double>& binding, double minimum, double maximum);

    // "Off" at the minimum (within 1e-10), else the formatted value.
    ZString FormatValue() const override;
    // "Off" at position 0 (within 1e-10).
    ZString FormatPosition(double position) const override;
    // A duration in seconds becomes the tempo of one beat that long (at least 1 s).
    bool SetFromDuration(double seconds) override;
};

class ZBpmParameter : public ZValueParameter
{
public:
    // Range 0 .. 1 until the owner widens it (SetRange).
    ZBpmParameter();
    ZString NormalizedToText(double x) const override;
    // Sets the range and the default, and the value to the default.
    void SetRange(double minimum, double maximum, double defaultValue);
    // Loads or saves the value under the key (the name when the key is empty), the default as comparison and
    // fallback; a loaded value is clamped into the range.
    void StoreUnderOwnKey(ZStoreContext& context);
};
