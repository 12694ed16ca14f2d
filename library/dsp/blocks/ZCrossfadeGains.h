#pragma once
// Gain curves of crossfades: the gain of the incoming and of the outgoing signal at position x of the fade.

#include <cstdint>

// x in [0, 1]. Types 0 to 7: 0 squares, 1 linear, 2 sine/cosine (equal power), 3 to 7 curves that hold both
// gains at 1 over a middle stretch (3, 4, 5 reach 1 at x = 0.5; 6 and 7 fade in over [0, 0.25] and out over
// [0.75, 1]). Any other type leaves both outputs unchanged.
void ComputeCrossfadeGains(int32_t type, double x, float& gainIn, float& gainOut);
