#pragma once
// Per band, one delay line per input bus and channel: the latency alignment of the bands of a multiband
// plug-in and the delay of their dry signals. Line index = bus * channels per bus + channel.

#include "library/core/containers/ZArray.h"
#include "library/dsp/delay/ZDelayLine.h"

#include <cstdint>

class ZBandDelayLines
{
public:
    ZBandDelayLines() = default;
    ZBandDelayLines(const ZBandDelayLines&) = delete;
    ZBandDelayLines& operator=(const ZBandDelayLines&) = delete;

    // Empties every entry and the outer array.
    void Clear();
    // n entries: truncates (freeing the surplus entries' lines) or appends empty ones.
    void SetBandCount(int32_t n);
    void Truncate(int32_t n);
    // Exactly lines delay lines in the entry of band (new ones zeroed, surplus ones freed).
    void SetLineCount(int32_t band, int32_t lines);
    // Storage for delays up to samples on every line, so that later delay changes within it need no
    // allocation (set-up).
    void Reserve(int32_t samples);
    // Zeroes the contents of every line; the delays stay.
    void Silence();

    int32_t GetBandCount() const { return bands_.GetCount(); }
    int32_t GetLineCount(int32_t band) const { return bands_[band]->GetCount(); }
    bool IsEmpty() const { return bands_.GetCount() == 0; }
    ZDelayLine& Line(int32_t band, int32_t line) { return *(*bands_[band])[line]; }

private:
    ZOwnedPtrArray<ZOwnedPtrArray<ZDelayLine>> bands_;
};
