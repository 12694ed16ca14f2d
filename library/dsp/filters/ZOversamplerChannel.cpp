/*
 * Clears one channel's filter memory; the destructor also zeroes the cascade states, which Free
 * leaves as they are.
 */
#include "library/dsp/filters/ZOversamplerChannel.h"

ZOversamplerChannel::~ZOversamplerChannel()
{
    Free();
    for (ZFilterSectionState& s : cascadeStates)
        s = ZFilterSectionState{};
}

void ZOversamplerChannel::Free()
{
    for (ZFilterSectionState& s : sectionStates)
        s = ZFilterSectionState{};
    sectionStates.Free();
    for (ZDelayLine& line : delayLines)
        line.Free();
}
