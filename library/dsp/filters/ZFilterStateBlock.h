#pragma once
// Inline blocks of filter section records that DSP objects embed: the side-chain band-pass, prefilter and phase
// splitter, the equaliser's cut filter cascades, the oversampler's low-pass and many module filters.

#include "library/kernels/ZFilterKernels.h"

#include <cstdint>

// N section records followed by the count of records in use. Copies take the designs, not the fused pair
// records (each section owns its own).
template <int32_t N>
struct ZFilterStateBlock
{
    static_assert(N >= 1);
    static constexpr int32_t kCapacity = N;

    ZFilterCoefficients records[N];
    int32_t count = N;

    // Releases each record's fused pair record, last to first; the designs and the count stay, so the block can
    // be designed again. Harmless when called twice. Not on the audio thread.
    void Free()
    {
        for (int32_t i = N - 1; i >= 0; --i)
            records[i].ReleaseFusedPair();
    }

    ZFilterCoefficients& operator[](int32_t index) { return records[index]; }
    const ZFilterCoefficients& operator[](int32_t index) const { return records[index]; }
};

using ZFilterBuffers = ZFilterStateBlock<2>;
using ZFilterStateBlock4 = ZFilterStateBlock<4>;
using ZFilterStateBlock8 = ZFilterStateBlock<8>;
using ZFilterStateBlock10 = ZFilterStateBlock<10>;
