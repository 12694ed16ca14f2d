#pragma once
// The "Level" band split: the whole signal crossfades across the bands by a control level in dB. Around each
// threshold t_j the bands up to j fall by s dB per dB above t_j + 6 / s and the bands above fall by s dB per dB
// below t_j - 6 / s, so at the threshold both neighbours are 6 dB down. Also the split engine's band curve.

#include "library/core/containers/ZArray.h"

#include <cstdint>

// A band position x in 0 .. 1 on the threshold scale: 20 log10(max(x^2, 0.0001)) dB (0 dB at the top, -80 dB at
// and below 0.01).
double CrossoverThresholdDb(double position);

class ZLevelSplitCurve
{
public:
    // Prepares room for bands bands so that a later Set of at most that many allocates nothing.
    void Reserve(int32_t bands);
    // n bands, n - 1 thresholds in dB; the slope is |argument|.
    void Set(int32_t n, const double* thresholdsDb, double argument);

    // The gain in dB of band k at control level levelDb.
    double BandGainDb(int32_t band, double levelDb) const;
    // output[i] = input[i] times the band's gain at levels[i] (dB); input may be output.
    void ApplyBand(int32_t band, const float* input, float* output, int32_t count, const float* levels) const;

    int32_t GetBandCount() const { return bandCount_; }
    double GetSlope() const { return slope_; }
    double GetUpper(int32_t point) const { return upper_[point]; }
    double GetLower(int32_t point) const { return lower_[point]; }

private:
    int32_t bandCount_ = 1;
    ZAlignedArray<double> upper_;
    ZAlignedArray<double> lower_;
    double slope_ = 1.0;
};
