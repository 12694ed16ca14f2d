#pragma once
// The analog (recursive) crossover: per crossover point a low-pass, a high-pass and an all-pass cascade designed
// for one of eight slopes, and the per-channel filter state that splits a block into bands with them. Slopes
// "6dB/oct A" and "6dB/oct B" are complementary first-order trees whose bands add up to the input exactly; the
// others are Linkwitz-Riley crossovers (each Butterworth cascade run twice, or the second-order "12dB/oct" with
// alternating band signs) whose bands add up to the product of the points' all-passes. Used by the multiband
// plug-in and the crossover module.
//
// Design allocates only when the band count outgrows what Reserve prepared; redesigning the same band count is
// safe on the audio thread. ProcessBand and ProcessAllPass allocate nothing once the bank is laid out for the
// band count and its work buffer prepared for the block length.

#include "library/core/containers/ZArray.h"
#include "library/kernels/ZFilterKernels.h"

#include <cstdint>
#include <memory>
#include <vector>

// Slope codes, the indexes of the "Crossover analog mode" list.
enum class ZCrossoverSlope : int32_t
{
    FirstOrderA = 0,  // "6dB/oct A"
    FirstOrderB = 1,  // "6dB/oct B"
    Slope12 = 2,
    Slope24 = 3,
    Slope48 = 4,
    Slope72 = 5,
    Slope96 = 6,
    Slope120 = 7,
};

constexpr int32_t kCrossoverSlopeCount = 8;
constexpr int32_t kCrossoverCascadeSections = 5;
// The band masks of the band plug-ins are 32 bits wide.
constexpr int32_t kMaxCrossoverBands = 32;

// Up to five sections of one role at one crossover point.
struct ZFilterCascade
{
    ZFilterCoefficients sections[kCrossoverCascadeSections];
    int32_t count = kCrossoverCascadeSections;
};

// The states of one (band, point, role, pass) stage: one per section.
struct ZCrossoverStage
{
    ZFilterSectionState sections[kCrossoverCascadeSections];
};

// One channel's filter history for a band count n: 4 n^2 stages (inline up to six bands) and a work buffer
// that carries the running all-pass (or high-pass) chain from one band to the next within a block.
class ZCrossoverBank
{
public:
    static constexpr int32_t kInlineStages = 144;

    ZCrossoverBank() = default;
    ZCrossoverBank(const ZCrossoverBank&) = delete;
    ZCrossoverBank& operator=(const ZCrossoverBank&) = delete;

    // Lays out and zeroes 4 n^2 stages; nothing when n is unchanged. Allocates above six bands.
    void SetBandCount(int32_t n)
    {
        if (n != bandCount_ || stageCount_ <= 0)
            LayOut(n);
    }
    int32_t GetBandCount() const { return bandCount_; }
    // Grows the work buffer to at least length samples (a power of two from 3 on); never shrinks.
    void PrepareWork(int32_t length);
    // Drops every stage state and the work buffer; the next SetBandCount zeroes them again.
    void Drop();
    // Zeroes every stage state, keeping the layout.
    void Clear();

    ZCrossoverStage& Stage(int32_t index) { return stages_[index]; }
    float* Work() { return work_.Items(); }
    int32_t GetWorkCapacity() const { return work_.GetCount(); }
    int32_t GetStageCount() const { return stageCount_; }

private:
    void LayOut(int32_t n);

    ZCrossoverStage inline_[kInlineStages];
    std::unique_ptr<ZCrossoverStage[]> heap_;
    ZCrossoverStage* stages_ = inline_;
    int32_t stageCount_ = 0;
    int32_t bandCount_ = 0;
    ZFloatArray work_;
};

class ZAnalogCrossover
{
public:
    ZAnalogCrossover() = default;
    ZAnalogCrossover(const ZAnalogCrossover&) = delete;
    ZAnalogCrossover& operator=(const ZAnalogCrossover&) = delete;

    // Prepares room for up to bands bands, so that a later Design of at most that many allocates nothing.
    void Reserve(int32_t bands);
    // n bands with n - 1 crossover frequencies (Hz, clamped to 20 .. 20000 and below the Nyquist frequency) for
    // a slope code 0 .. 7 (clamped).
    void Design(int32_t n, const double* limitsHz, double sampleRateHz, int32_t slope);

    // Band v (0 .. n - 1) of one channel into output. Call bands 0, 1, ..., n - 1 in order for one block with
    // the same bank and the same, unchanged input. output may not be input. A band outside 0 .. n - 1 is silent
    // (here and in RunBandChain).
    void ProcessBand(ZCrossoverBank& bank, int32_t band, const float* input, float* output, int32_t length) const;
    // Band v of two channels, each with its bank, input and output: what ProcessBand gives each. Where the band
    // is one cascade of two sections (slopes 3 and up, the lowest two bands of two), both channels run in one pass.
    // An output may be its own channel's input, never the other's.
    void ProcessBandPair(ZCrossoverBank& bankA, ZCrossoverBank& bankB, int32_t band, const float* inputA,
                         const float* inputB, float* outputA, float* outputB, int32_t length) const;
    // The band's high-pass and low-pass chain without all-pass compensation (slopes 2 to 7), for impulse
    // responses; input may be output.
    void RunBandChain(ZCrossoverBank& bank, int32_t band, const float* input, float* output, int32_t length) const;
    // Every crossover point's all-pass once, in point order, on the bank's stages of the channel index (below n):
    // the phase the summed bands carry. Slopes 0 and 1 copy.
    void ProcessAllPass(ZCrossoverBank& bank, int32_t channel, const float* source, float* destination,
                        int32_t length) const;

    // Block-split invariance: the SSE2 sections step two samples at a time (four in longer cascades) and a block
    // ending inside such a step takes the one-sample path for it, which rounds differently; with this on the SSE2
    // cascades get one sample per call, so the output does not depend on how the signal is cut into blocks
    // (slower). The 256-bit cascades step every sample alike and run as they are.
    void SetSplitInvariant(bool on) { splitInvariant_ = on; }
    bool IsSplitInvariant() const { return splitInvariant_; }

    int32_t GetBandCount() const { return bandCount_; }
    int32_t GetSlope() const { return slope_; }
    const ZFilterCascade& GetLowPass(int32_t point) const { return lowPass_[size_t(point)]; }
    const ZFilterCascade& GetHighPass(int32_t point) const { return highPass_[size_t(point)]; }
    const ZFilterCascade& GetAllPass(int32_t point) const { return allPass_[size_t(point)]; }

private:
    // Appends the sections of a cascade (passes times) with their stages to the lists.
    int32_t Gather(ZCrossoverBank& bank, int32_t band, ZFilterCoefficients** sections, ZFilterSectionState** states,
                   int32_t count) const;
    // The cascade kernels, in pieces short enough for their one-sample path when split-invariant.
    void Cascade(ZFilterCoefficients* sections, ZFilterSectionState* states, int32_t count, const float* src,
                 float* dst, int32_t length) const;
    void CascadeMulti(ZFilterCoefficients* const* sections, ZFilterSectionState* const* states, int32_t count,
                      const float* src, float* dst, int32_t length) const;

    // Gather's lists of the first bands as Design leaves them: the sections, and where each state sits in a bank
    // (stage and section), so that a block copies them instead of walking the design. count -1: not kept.
    static constexpr int32_t kKeptBands = 4;
    static constexpr int32_t kKeptEntries = 4 * kCrossoverCascadeSections;
    struct KeptList
    {
        int32_t count = -1;
        ZFilterCoefficients* sections[kKeptEntries];
        int32_t stages[kKeptEntries];
        int32_t slots[kKeptEntries];
    };
    void KeepLists();
    int32_t Gathered(ZCrossoverBank& bank, int32_t band, ZFilterCoefficients** sections,
                     ZFilterSectionState** states) const;

    KeptList kept_[kKeptBands];
    int32_t bandCount_ = 1;
    int32_t slope_ = 3;
    bool splitInvariant_ = false;
    // Mutable: the kernels take non-const sections (they keep look-ahead tables in them).
    mutable std::vector<ZFilterCascade> highPass_;
    mutable std::vector<ZFilterCascade> lowPass_;
    mutable std::vector<ZFilterCascade> allPass_;
};
