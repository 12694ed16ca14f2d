#pragma once
// The "Panorama" and "Mid/Side" band splits: each band takes a weighted share of the left and right (or mid and
// side) signals; the weights of every set add up to 1 ("Panorama") or 0.5 ("Mid/Side"), so the bands add up to
// the input. A new set of weights for the same band count ramps over the next block of each band.

#include "library/core/containers/ZArray.h"

#include <cstdint>

class ZStereoBandWeights
{
public:
    // Prepares room for bands bands so that a later Setup of at most that many allocates nothing.
    void Reserve(int32_t bands);
    // n bands from n - 1 positions in 0 .. 1. With the stored band count the next block ramps from the old
    // weights; otherwise the new ones apply at once.
    void Setup(int32_t n, const double* positions, bool midSide);
    // Forgets the stored band count and every pending ramp (a reset).
    void Forget();
    // One band of a stereo pair; the outputs may be the inputs.
    void ApplyBand(int32_t band, const float* left, const float* right, float* outLeft, float* outRight, int32_t count);

    int32_t GetBandCount() const { return bandCount_; }
    bool IsMidSide() const { return midSide_; }
    double GetFirst(int32_t band) const { return first_[band]; }
    double GetSecond(int32_t band) const { return second_[band]; }
    bool IsRampPending(int32_t band) const { return changed_[band] != 0; }

private:
    int32_t bandCount_ = 0;
    bool midSide_ = false;
    ZArray<uint8_t> changed_;
    ZAlignedArray<double> first_;
    ZAlignedArray<double> second_;
    ZAlignedArray<double> previousFirst_;
    ZAlignedArray<double> previousSecond_;
};
