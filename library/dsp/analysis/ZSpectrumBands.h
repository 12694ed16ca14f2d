#pragma once
// Logarithmic frequency tables of the spectrum analyser: count points from fmin to fmax evenly spaced in log10,
// and for a given FFT size and rate each point's fractional FFT bin, so that a spectrum of N/2 bins maps onto the
// display points.

#include "library/core/containers/ZArray.h"

#include <cstdint>

class ZSpectrumScale
{
public:
    // f_i = 10^(log10 fmin + i (log10 fmax - log10 fmin) / (count - 1)); nothing when count, fmin and fmax are
    // unchanged (within 1e-10).
    void Setup(int32_t count, double fmin, double fmax);

    int32_t GetCount() const { return frequencies_.GetCount(); }
    float Frequency(int32_t i) const { return frequencies_[i]; }
    double GetMinimum() const { return minimum_; }
    double GetMaximum() const { return maximum_; }
    double GetPointsPerDecade() const { return pointsPerDecade_; }

protected:
    ZFloatArray frequencies_;
    double minimum_ = 0.0;
    double maximum_ = 0.0;
    double logMinimum_ = 0.0;
    double logMaximum_ = 0.0;
    double pointsPerDecade_ = 0.0;
};

class ZSpectrumBands : public ZSpectrumScale
{
public:
    // The frequencies, then (unless FFT size and rate are unchanged) the bin position of every point,
    // min(f_i, rate / 2 - 1) N / rate, the dense count and the bin limit. Returns the bin limit, or 0 when FFT
    // size and rate were unchanged.
    int32_t Setup(int32_t fftSize, int32_t count, double rate, double fmin, double fmax);

    // The count display points from the linear bins of a spectrum of the set-up FFT size: the leading points
    // that lie closer than one bin interpolated in the logarithm (beside a peak a parabola through the peak
    // bin and its neighbours over the magnitudes' 0.23th powers, so that the peak is neither flattened nor lifted),
    // every later one the maximum (useMaximum) or the mean of its bins since the point before; an empty range ends the
    // map with zeros. inputIsLog: the input holds logarithms and so does the interpolated part. No allocation.
    void Map(const float* input, float* output, bool useMaximum, bool inputIsLog);

    float BinPosition(int32_t point) const { return positions_[point]; }
    // Leading points whose bin positions advance by at most one bin from point to point.
    int32_t GetDenseCount() const { return denseCount_; }
    int32_t GetBinLimit() const { return binLimit_; }

private:
    ZFloatArray work_;
    ZFloatArray positions_;
    int32_t denseCount_ = 0;
    int32_t binLimit_ = 0;
    int32_t fftSize_ = 0;
    double rate_ = 0.0;
};
