#pragma once
// The filter memory of one channel: one section state per designed section, the states of two ten-section
// cascades and three delay lines. Level detectors keep one per channel, and an equaliser resets one.

#include "library/core/containers/ZArray.h"
#include "library/dsp/delay/ZDelayLine.h"
#include "library/kernels/ZFilterKernels.h"

#include <cstdint>

class ZOversamplerChannel
{
public:
    static constexpr int32_t kCascadeSections = 10;

    ZOversamplerChannel() = default;
    ZOversamplerChannel(const ZOversamplerChannel&) = delete;
    ZOversamplerChannel& operator=(const ZOversamplerChannel&) = delete;
    ~ZOversamplerChannel();

    // Zeroes and releases the section states (count 0) and empties the three delay lines. Set-up only.
    void Free();

    // One state per section of a section list; up to 4 live inside the object.
    ZArray<ZFilterSectionState, 4> sectionStates;
    // The high-pass cascade's states, then the low-pass cascade's (640 bytes).
    ZFilterSectionState cascadeStates[2 * kCascadeSections];
    ZDelayLine delayLines[3];
};
