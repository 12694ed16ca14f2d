#pragma once
// An analysis or kernel window of one of nine types, built once and reused while its type, length,
// complement flag and Kaiser attenuation stay the same.

#include "library/core/containers/ZArray.h"

#include <cstdint>
#include <memory>

enum class ZWindowType : int32_t
{
    Rectangle = 0,
    Hamming = 1,
    Hann = 2,
    Blackman = 3,  // alpha -0.16
    Sine = 4,
    Sinc = 5,  // sin(x) / x over [-1, 1]
    Bartlett = 6,
    Gaussian = 7,
    Kaiser = 8,  // beta from kaiserAttenuation
};

class ZWindowTable
{
public:
    ZWindowTable() = default;
    ZWindowTable(const ZWindowTable&) = delete;
    ZWindowTable& operator=(const ZWindowTable&) = delete;

    // Builds unconditionally. Types 2, 3 and 6 come from the signal primitives (all ones below 3 points).
    // With complement, the first half becomes one minus the second half, so that two copies overlapped by
    // N / 2 add up to exactly 1. A type outside 0 .. 8 throws "Unknown signal window type." before anything
    // changes (a length below 1 leaves an empty table whatever the type). Allocates: set-up only.
    void Build(int32_t n, int32_t type, bool complement);
    // Build only when type, length, complement flag or attenuation differ from the table's.
    void Set(int32_t n, int32_t type, bool complement);

    const float* Points() const { return view_; }
    int32_t GetCount() const { return count_; }
    int32_t GetType() const { return type_; }
    bool IsComplement() const { return complement_; }
    float GetSum() const { return sum_; }
    float GetSumOfSquares() const { return sumOfSquares_; }
    // Releases the points; the next Set builds again.
    void Free();

    // Kaiser beta = 0.1102 (A - 8.7) from A = 20 dB up, 0 below. Owners set 170.
    static double KaiserBeta(double attenuationDb);
    // The modified Bessel function of the first kind, order 0, by its power series (at most 25 terms).
    static double BesselI0(double x);

    double kaiserAttenuation = 170.0;  // dB
    // Set takes a window this process built before for the same length, type, complement and attenuation (its
    // points shared read-only, and its sums) and keeps the ones it builds, under a lock: for owners that set their
    // window at set-up only.
    bool keepBuilt = false;

private:
    int32_t PointCount() const { return shared_ ? shared_->GetCount() : points_.GetCount(); }

    ZFloatArray points_;  // built here
    std::shared_ptr<const ZFloatArray> shared_;  // or a kept window's, never written
    const float* view_ = nullptr;  // whichever of the two holds the points
    int32_t type_ = 2;
    int32_t count_ = 0;
    float sum_ = 0.0f;
    float sumOfSquares_ = 0.0f;
    bool complement_ = false;
    double builtAttenuation_ = 170.0;
};
