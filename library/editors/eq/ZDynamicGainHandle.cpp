/*
 * Converts a dynamic gain between dB and a 0 .. 1 scale, and derives from it the drag result, the
 * bar lengths, the hit zone and the text. Nothing is stored between calls, so the graph has to
 * keep the gain itself.
 */
#include "library/editors/eq/ZDynamicGainHandle.h"

#include "library/core/strings/ZFormatter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

double ZDynamicGainHandle::Normalise(double gainDb)
{
    const double n = gainDb / (2.0 * kMaxGain) + 0.5;
    // NaN passes through std::clamp unchanged, so it is caught first and read as 0 dB.
    return std::isnan(n) ? 0.5 : std::clamp(n, 0.0, 1.0);
}

double ZDynamicGainHandle::GainOf(double normalised)
{
    const double n = std::isnan(normalised) ? 0.5 : std::clamp(normalised, 0.0, 1.0);
    return 2.0 * kMaxGain * n - kMaxGain;
}

double ZDynamicGainHandle::Drag(double gainDb, int32_t dy, bool fine, bool reversed)
{
    const double step = (fine ? kFineStep : kStep) * (reversed ? -1.0 : 1.0);
    // Ten pixels up from 0 dB is dy = -10: 0.5 + 10 * 0.005 = 0.55, which is +2.4 dB, or +0.24 dB
    // finely.
    return GainOf(Normalise(gainDb) - dy * step);
}

ZDynamicGainHandle::Bars ZDynamicGainHandle::BarsOf(double gainDb, uint8_t options, int32_t nearLength,
                                                    int32_t farLength)
{
    // d runs from -0.5 to 0.5. With near 10 and far 30, +12 dB gives d = 0.25.
    const double d = std::clamp(gainDb, -kMaxGain, kMaxGain) / (2.0 * kMaxGain);
    const double span = farLength - nearLength;
    Bars bars;
    const bool above = (options & kZoneAbove) != 0;
    const bool below = (options & kZoneBelow) != 0;
    // Here the near length stands for -24 dB, not 0 dB: +12 dB gives 0.75 * 20 + 10 = 25.
    if ((options & kBipolar) == 0 || above != below)
    {
        // One length for every side drawn: the gain's place between near and far.
        const int32_t length = static_cast<int32_t>(std::lround((0.5 + d) * span + nearLength));
        const bool both = (options & kBipolar) == 0;
        bars.up = both || above ? length : 0;
        bars.down = both || below ? length : 0;
        return bars;
    }
    // Within about 0.05 dB of zero, both short bars show.
    if (std::fabs(d) < 0.001)
    {
        bars.up = bars.down = nearLength;
    }
    else if (d > 0.0)
    {
        bars.up = static_cast<int32_t>(std::lround(d * 2.0 * span + nearLength));
    }
    else
    {
        // Mirrors the boost: -12 dB gives 30 - 0.25 * 2 * 20 = 20, as +12 dB does upward.
        bars.down = static_cast<int32_t>(std::lround(farLength - (0.5 + d) * 2.0 * span));
    }
    return bars;
}

bool ZDynamicGainHandle::Hits(int32_t dx, int32_t dy, uint8_t options, int32_t radius, int32_t reach)
{
    if (std::abs(dx) > radius)
        return false;
    bool above = (options & kZoneAbove) != 0;
    bool below = (options & kZoneBelow) != 0;
    if (!above && !below)
        above = below = true;
    // dy = 0 belongs to both zones.
    return (above && dy <= 0 && dy >= -reach) || (below && dy >= 0 && dy <= reach);
}

ZString ZDynamicGainHandle::Text(double gainDb)
{
    return ZFormatter("Dynamic gain {0;+.2} dB").AppendDouble(gainDb).GetText();
}
