#pragma once
// ZDynamicGainHandle: how an equaliser graph shows and edits a band's dynamic gain (the gain the band's detector
// adds or takes at full level, -24 dB .. +24 dB). The gain is drawn as bars reaching up and down from the band's
// point, from the near length at 0 dB to the far length at 24 dB, and dragged by a handle in a zone above or below
// the point. Shared by the graphs of the parametric and the dynamic equaliser; pure arithmetic, any thread.

#include "library/core/strings/ZString.h"

#include <cstdint>

class ZDynamicGainHandle
{
public:
    // Display option bits of an equaliser graph.
    enum Option : uint8_t
    {
        kShown = 0x01,  // bars and handles shown and hit-tested, the gain line in the drag text
        kZoneAbove = 0x02,  // the handle zone lies above the point
        kZoneBelow = 0x04,  // ... below it (both: either side)
        kBipolar = 0x40  // one bar, up for a boost and down for a cut; dragging up always raises the gain
    };
    static constexpr double kMaxGain = 24.0;  // dB either way
    static constexpr double kStep = 0.005;  // normalised gain per pixel
    static constexpr double kFineStep = 0.0005;  // with Ctrl

    // The gain as 0 .. 1 (0.5 at 0 dB) and back; both clamp.
    static double Normalise(double gainDb);
    static double GainOf(double normalised);
    // The gain after the pointer moved dy pixels down (negative: up). Upward motion raises the gain unless
    // reversed (a handle pressed below the point of a graph that is not bipolar).
    static double Drag(double gainDb, int32_t dy, bool fine, bool reversed = false);

    // The bars' lengths in pixels from the point's centre, 0 for a side without a bar.
    struct Bars
    {
        int32_t up = 0;
        int32_t down = 0;
    };
    static Bars BarsOf(double gainDb, uint8_t options, int32_t nearLength, int32_t farLength);
    // Whether a pointer offset (dx, dy) from the point's centre lies on the handle: within radius across and
    // within reach up or down as the zone bits say (neither bit: both sides).
    static bool Hits(int32_t dx, int32_t dy, uint8_t options, int32_t radius, int32_t reach);
    // "Dynamic gain +3.50 dB".
    static ZString Text(double gainDb);
};
