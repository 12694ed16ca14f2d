#pragma once
// The designed sections of an equaliser, one flat cascade, and the copies a response graph takes of them.

#include "library/core/containers/ZArray.h"
#include "library/kernels/ZFilterKernels.h"

#include <cstdint>

class ZEqBand;

// One section of the list: its record (which owns its fused pair record), the channels it applies to and the
// band it belongs to.
struct ZEqualizerSection
{
    ZFilterCoefficients coefficients;
    bool left = true;  // channel 0 (and every even channel)
    bool right = true;  // channel 1 (and every odd channel)
    ZEqBand* band = nullptr;  // not owned

    bool AppliesTo(int32_t channel) const { return (channel & 1) ? right : left; }
};

// Owns its sections. Not thread-safe: the equaliser's lock guards it.
class ZEqSectionList
{
public:
    ZEqSectionList() = default;
    ZEqSectionList(const ZEqSectionList&) = delete;
    ZEqSectionList& operator=(const ZEqSectionList&) = delete;
    ~ZEqSectionList() { Truncate(0, false); }

    // Grows to n sections (new ones zeroed, no band); with allowShrink also truncates to n. Allocates.
    void SetCount(int32_t n, bool allowShrink);
    // Nothing when n exceeds the count; otherwise removes the sections from max(n, 0) on (deleting them unless
    // detach) and fits the pointer storage.
    void Truncate(int32_t n, bool detach);

    int32_t GetCount() const { return items_.GetCount(); }
    ZEqualizerSection& operator[](int32_t index) { return *items_[index]; }
    const ZEqualizerSection& operator[](int32_t index) const { return *items_[index]; }
    // The section records' addresses, for the cascade kernels that reach sections through references.
    ZEqualizerSection* const* Items() const { return items_.Items(); }

private:
    ZPointerArray<ZEqualizerSection> items_;
};
