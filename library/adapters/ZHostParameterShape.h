#pragma once
// What hosts read of a parameter beyond its texts, for the formats' flags: a switch (two values), steps (three or
// more, named choices or numbers) or a continuous value, and the unit its value texts share. Hosts draw toggles,
// lists and stepped knobs from these and never parse the texts.
//
// Read on the host's control thread under the plug-in's parameter lock, as every other table read.

#include "library/core/strings/ZString.h"

#include <cstdint>
#include <vector>

class ZParameter;

struct ZHostParameterShape
{
    // 0: continuous; 2: a switch; 3 or more: that many steps.
    int32_t valueCount = 0;
    // The steps are named choices ("Direct", "Diffuser"), not numbers.
    bool isList = false;
    // The unit every value text with a number carries ("dB", "s", "Hz", "%"); texts that switch between a unit and
    // its multiple ("500 Hz", "2.0 kHz") give the plain unit. Empty where the texts carry none, or disagree.
    ZString unit;

    bool IsSwitch() const { return valueCount == 2; }
    bool IsStepped() const { return valueCount >= 3; }

    // The parameter's step count and the texts of nine positions over its range (each step of a stepped one).
    static ZHostParameterShape Of(const ZParameter& parameter);
    // The unit the texts agree on (as above); texts without a number ("Off", "Diffuser") are left out.
    static ZString UnitOfTexts(const std::vector<ZString>& texts);
    // True when no text begins with a number.
    static bool AreNames(const std::vector<ZString>& texts);
};
