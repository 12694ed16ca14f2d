#pragma once
// One channel of the level-rise follower behind the transient emphasis of the reverb language and the split
// engine: how fast the RMS level rises, held and decaying.

#include "library/core/containers/ZArray.h"
#include "library/dsp/blocks/ZMovingSum.h"

#include <cstdint>

class ZTwoBufferState
{
public:
    ZTwoBufferState() = default;
    ZTwoBufferState(const ZTwoBufferState&) = delete;
    ZTwoBufferState& operator=(const ZTwoBufferState&) = delete;

    // Sets the rate-dependent fields the way every owner does: rate factor, both window lengths and the
    // release decay. Allocates for windows beyond 8 samples: set-up only.
    void Configure(double sampleRateHz, double windowTimeSeconds, double riseLimit, double releaseTimeSeconds);

    // x: the squared input sample. Returns the held rise value. Audio thread, no allocation.
    float Process(double x);

    // Releases both windows' heap storage.
    void Free();

    double windowTime = 0.01;  // seconds of the power window
    double sampleRate = 0.0;
    double rateFactor = 0.0;  // sampleRate / 44100
    double riseLimit = 0.0;
    double rms = 0.0;
    ZMovingSum power;  // moving average of the squared input
    ZMovingSum rmsAverage;  // moving average of the RMS
    double releaseTime = 0.0;
    double decay = 0.0;  // per-sample decay of the output
    double output = 0.0;
};

// The followers of a processor, one per channel, owned unless a call says otherwise.
class ZTwoBufferStateList
{
public:
    ZTwoBufferStateList() = default;
    ZTwoBufferStateList(const ZTwoBufferStateList&) = delete;
    ZTwoBufferStateList& operator=(const ZTwoBufferStateList&) = delete;
    ~ZTwoBufferStateList() { Free(false, true); }

    // Grows to n states (new ones with their defaults) or truncates, deleting the removed ones. Set-up only.
    void SetCount(int32_t n);
    int32_t GetCount() const { return items_.GetCount(); }
    ZTwoBufferState* operator[](int32_t index) const { return items_[index]; }

    // Unless itemsNotOwned, frees every state's windows and deletes it; clears the entries; frees the list's
    // storage when freeStorage. The count becomes 0.
    void Free(bool itemsNotOwned, bool freeStorage);

private:
    ZPointerArray<ZTwoBufferState> items_;
};
