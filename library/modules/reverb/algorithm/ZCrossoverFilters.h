#pragma once
// The IIR band split behind the crossover nodes: per crossover frequency a high-pass, a low-pass and an all-pass
// cascade, arranged so that unchanged bands sum to the input (first order) or to an all-pass of it
// (Linkwitz-Riley, 12 to 120 dB per octave). Bands are made in double precision, one channel's running state
// in a ZBandFilterBank.

#include "library/kernels/ZFilterKernels.h"

#include <array>
#include <cstdint>
#include <vector>

// One channel's filter states: one block of up to five section states per cascade run of every band, and the
// work buffer that carries the all-pass chain from band to band.
class ZBandFilterBank
{
public:
    static constexpr int32_t kSectionsPerBlock = 5;
    using StateBlock = std::array<ZFilterSectionState, kSectionsPerBlock>;

    // 4 B^2 zeroed blocks when the band count changes, and the work buffer for blocks of up to maxBlock samples.
    // Set-up; allocates.
    void Prepare(int32_t bands, int32_t maxBlock);
    // Zeroes every state; the storage stays.
    void Clear();

    int32_t GetBandCount() const { return bandCount_; }
    StateBlock& Block(int32_t index) { return blocks_[size_t(index)]; }
    double* Work() { return work_.data(); }
    int32_t GetWorkSize() const { return int32_t(work_.size()); }

private:
    std::vector<StateBlock> blocks_;
    std::vector<double> work_;
    int32_t bandCount_ = 0;
};

class ZCrossoverFilters
{
public:
    static constexpr int32_t kMaxBands = 32;

    // 0 below 12 dB per octave (first order), 2 below 24 (Linkwitz-Riley 12 dB, odd bands inverted), else
    // slope / 24 + 2 (Butterworth order 2 (code - 2) squared).
    static int32_t OrderCode(int32_t slope);

    // Designs the cascades of bands - 1 crossovers at the given frequencies (in the order given). Set-up; no
    // allocation beyond the cascade arrays.
    void Design(int32_t bands, const double* frequenciesHz, double sampleRateHz, int32_t orderCode);

    // Band v of n samples from source into destination (distinct buffers, neither the bank's work buffer). The
    // bands of one block must come in the order 0, 1, ..., B - 1 with the same source. The bank must be
    // prepared for this band count and n; otherwise the destination is cleared. Audio thread, no allocation.
    void ProcessBand(ZBandFilterBank& bank, int32_t band, const double* source, double* destination, int32_t n);
    // The same band without the all-pass chain (its magnitude only matters). Codes 2 and above.
    void ProcessBandWithoutAllpass(ZBandFilterBank& bank, int32_t band, const double* source, double* destination,
                                   int32_t n);

    int32_t GetBandCount() const { return bands_; }
    int32_t GetOrderCode() const { return orderCode_; }

private:
    using Cascade = std::array<ZFilterCoefficients, ZBandFilterBank::kSectionsPerBlock>;

    void Run(Cascade& cascade, ZBandFilterBank::StateBlock& states, const double* source, double* destination,
             int32_t n);
    void RunList(ZBandFilterBank& bank, int32_t band, const double* source, double* destination, int32_t n);

    int32_t bands_ = 0;
    int32_t orderCode_ = 0;
    int32_t sections_ = 1;  // per cascade
    std::vector<Cascade> highPass_;
    std::vector<Cascade> lowPass_;
    std::vector<Cascade> allPass_;
};
