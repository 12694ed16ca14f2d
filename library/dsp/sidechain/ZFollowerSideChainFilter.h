#pragma once
// The detector object of the modulators' envelope follower: a side-chain filter with the level detector, its
// settings, one detector channel and the follower's delay and smoothing windows. The modulators set it up and run
// it; the members are declared in the order that makes destruction release them as the follower expects (buffer,
// windows, delay line, detector channel, detector, side-chain channel records, then the filter itself).

#include "library/core/containers/ZArray.h"
#include "library/dsp/blocks/ZMovingSum.h"
#include "library/dsp/delay/ZDelayLine.h"
#include "library/dsp/dynamics/ZLevelDetector.h"
#include "library/dsp/sidechain/ZSideChainFilter.h"

#include <memory>
#include <vector>

class ZFollowerSideChainFilter : public ZSideChainFilter
{
public:
    // The follower's timing record: a time and two moving averages.
    struct Smoothing
    {
        double seconds = 0.01;
        ZMovingSum first;
        ZMovingSum second;
    };

    ZFollowerSideChainFilter() = default;

    // One side-chain history per detector channel; records live on the heap and never move.
    std::vector<std::unique_ptr<ZSideChainChannel>> channels;
    ZLevelDetector detector;
    ZDetectorSettings settings;
    ZDetectorChannel channel;
    ZDelayLine delay;
    Smoothing smoothing;
    ZArray<float, 0, ZHeapKind::Aligned32> buffer;
};
