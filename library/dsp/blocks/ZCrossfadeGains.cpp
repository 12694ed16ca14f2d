/*
 * Turns a crossfade position into two gains that mirror each other, out(x) = in(1 - x), for each
 * curve type. x is expected within 0 to 1 and is not clamped; an unknown type leaves both gains as
 * they were.
 */
#include "library/dsp/blocks/ZCrossfadeGains.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void ComputeCrossfadeGains(int32_t type, double x, float& gainIn, float& gainOut)
{
    constexpr double pi = std::numbers::pi;
    constexpr double halfPi = pi / 2.0;
    double in = 0.0;
    double out = 0.0;
    switch (type)
    {
    case 0:
        in = x * x;
        out = (1.0 - x) * (1.0 - x);
        break;
    case 1:
        in = x;
        out = 1.0 - x;
        break;
    case 2:
        in = std::sin(halfPi * x);
        out = std::cos(halfPi * x);
        break;
    // Both sides overlap at full gain in the middle: x = 0.25 gives 0.5 and 1, x = 0.5 gives 1 and
    // 1.
    case 3:
        in = std::min(2.0 * x, 1.0);
        out = std::min(2.0 - 2.0 * x, 1.0);
        break;
    case 4:
        in = std::sin(std::min(pi * x, halfPi));
        out = std::sin(std::min(pi - pi * x, halfPi));
        break;
    case 5:
        in = 0.5 + 0.5 * std::sin(std::min(2.0 * pi * x - halfPi, halfPi));
        out = 0.5 + 0.5 * std::sin(std::min(1.5 * pi - 2.0 * pi * x, halfPi));
        break;
    case 6:
        in = std::sin(std::min(2.0 * pi * x, halfPi));
        out = std::sin(std::min(2.0 * pi - 2.0 * pi * x, halfPi));
        break;
    // The incoming side already reaches 1 at x = 0.25, and the outgoing side starts to fall at
    // 0.75.
    case 7:
        in = 0.5 + 0.5 * std::sin(std::min(4.0 * pi * x - halfPi, halfPi));
        out = 0.5 + 0.5 * std::sin(std::min(3.5 * pi - 4.0 * pi * x, halfPi));
        break;
    default:
        return;
    }
    gainIn = float(in);
    gainOut = float(out);
}
