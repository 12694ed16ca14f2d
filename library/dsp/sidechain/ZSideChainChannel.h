#pragma once
// The side-chain filter history of one detector channel, kept in the dynamics processor's channel record.

#include "library/dsp/filters/ZOversamplerChannel.h"
#include "library/kernels/ZFilterKernels.h"

#include <memory>

struct ZSideChainChannel
{
    static constexpr int32_t kPrefilterSections = 4;
    static constexpr int32_t kKWeightingSections = 2;
    static constexpr int32_t kPhaseSplitterSections = 8;

    ZSideChainChannel() = default;
    ZSideChainChannel(const ZSideChainChannel&) = delete;
    ZSideChainChannel& operator=(const ZSideChainChannel&) = delete;

    ZFilterSectionState lowPassState;
    ZFilterSectionState highPassState;
    // The side-chain equaliser's memory: one state per designed section and its two cut cascades. Created by
    // the owner's set-up when the equaliser is on; null otherwise.
    std::unique_ptr<ZOversamplerChannel> equaliserState;
    ZFilterSectionState prefilterStates[kPrefilterSections];
    ZFilterSectionState kWeightingStates[kKWeightingSections];
    ZFilterSectionState phaseSplitterStates[kPhaseSplitterSections];  // alternating chain A and chain B
};
