#pragma once
// The frequency analysis extended by the peak buffers that the tuner's string analysis and the reverb
// language's spectral and pitch nodes fill: a weighted spectrum, three float and one double work arrays, the
// peak count, the peak bins and the bounds between neighbouring peaks, each N / 2 entries.

#include "library/core/containers/ZArray.h"
#include "library/dsp/analysis/ZFrequencyAnalysis.h"

#include <cstdint>

class ZPitchDetectorCore : public ZFrequencyAnalysis
{
public:
    // The analysis set-up, then the seven arrays sized to n / 2 (the peak count is kept; the float work arrays'
    // new values unset, the others' zero). Allocates: set-up only.
    void Prepare(double overlapFraction, double sampleRateHz, int32_t n);

    ZFloatArray weightedSpectrum;
    ZFloatArray work1;
    ZFloatArray work2;
    ZFloatArray work3;
    ZAlignedArray<double> workDouble;
    int32_t peakCount = 0;
    ZAlignedArray<int32_t> peaks;
    ZAlignedArray<int32_t> peakBounds;
    // Switches of the owners' frame analysis (which gives the last two their meaning): the first turns the
    // peak search on.
    uint8_t peakMode = 0;
    uint8_t modeFlags[2] = {1, 0};
};
