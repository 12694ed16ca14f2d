#pragma once
// Inline looks at the gain and pan ramps' resting cases, so that a caller can skip a ramp call (or a whole chain
// of them) whose work would be nothing or a plain copy. Each answers true only where the ramp function itself would
// take that path: false just means "ask the ramp".

#include "library/params/parameters/ZParameter.h"

#include <cmath>

namespace ZGainRamps
{
// The ramps' tolerance for "no change" and "unity".
inline constexpr double kTiny = 1e-10;

// The gain (times scale) rests at unity: ApplyGainRamp copies, ApplyGainRampInPlace does nothing, and
// ApplyGainRampSingle in place does nothing.
inline bool RestsAtUnity(const ZParameter& gain, double scale)
{
    double resting = 0;
    return gain.GetRestingGain(scale, resting) && std::fabs(resting - 1) < kTiny;
}

// The pan rests exactly centred: ApplyGainPanRamped (no offset) leaves the gain to ApplyGainRamp, and ApplyPanRamped
// and ApplyPanLawRamped in place do nothing.
inline bool RestsCentred(const ZValueParameter& pan)
{
    const double e = pan.GetEffectiveValue();
    return e == pan.GetPreviousEffective() && std::fabs(e) < kTiny;
}

// The stereo amount rests exactly at zero: ApplyStereoAmountRamped does nothing.
inline bool RestsAtZero(const ZValueParameter& amount)
{
    const double e = amount.GetEffectiveValue();
    return e == amount.GetPreviousEffective() && std::fabs(e) < kTiny;
}
}  // namespace ZGainRamps
