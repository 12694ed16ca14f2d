#pragma once
// "freqshift": moves every frequency of a channel by a constant number of hertz (single-sideband modulation).
// A fixed 90-degree phase splitter gives two signals that the cosine and sine of a running phase mix; shifts
// beyond 20 Hz first pass an eighth-order low-pass (up) or high-pass (down) so that nothing crosses the Nyquist
// frequency or zero. Text: range Hz;shift Hz;range factor.

#include "library/dsp/split/ZHilbertAllpass.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNodeValues.h"

#include <array>
#include <vector>

class ZAlgorithmFreqShift : public ZAlgorithmNode
{
public:
    // The lowest corner the upward band limit is designed at: shifts at or beyond half the rate keep a valid
    // (nearly closed) low-pass instead of a design at zero or negative frequency.
    static constexpr double kMinBandLimitHz = 1.0;

    // Range and shift clamped to -10000 .. 10000 Hz; the factor is not clamped.
    void SetParameters(ZString text) override;
    // The memory it takes (for the tree's cost estimate).
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    // Zeroes every filter state and phase.
    void Reset() override;
    // Shift: range x factor when a factor is given, else the given shift, else r^4 x range from a draw. Zeroes
    // the filter states of all channels configured so far; phases continue. Set-up; allocates.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    // Audio thread, no allocation; unconfigured channels pass through.
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;
    void SkipSilence(int32_t n) override;

    double GetShift(int32_t channel) const { return shifts_[size_t(channel)]; }
    double GetPhaseIncrement(int32_t channel) const { return phaseIncrements_[size_t(channel)]; }
    double GetPhase(int32_t channel) const { return phases_[size_t(channel)]; }
    bool IsBandLimited(int32_t channel) const { return bandLimited_[size_t(channel)] != 0; }
    const ZFilterCoefficients& GetBandLimit(int32_t channel) const { return bandLimits_[size_t(channel)]; }
    double GetShiftRange() const { return shiftRange_; }
    double GetShiftFrequency() const { return shiftFrequency_; }
    double GetRangeFactor() const { return rangeFactor_; }
    int32_t GetConfiguredCount() const { return int32_t(phases_.size()); }

private:
    using SplitterStates = std::array<ZFilterSectionState, ZHilbertAllpass::kSections>;
    using BandLimitStates = std::array<ZFilterSectionState, 4>;

    ZFilterCoefficients splitter_[ZHilbertAllpass::kSections];
    std::vector<SplitterStates> splitterStates_;
    std::vector<double> phases_;
    std::vector<double> phaseIncrements_;
    std::vector<double> shifts_;
    std::vector<ZFilterCoefficients> bandLimits_;
    std::vector<BandLimitStates> bandLimitStates_;
    std::vector<uint8_t> bandLimited_;
    bool shiftFrequencyGiven_ = false;
    bool rangeFactorGiven_ = false;
    double shiftFrequency_ = 0.0;
    double shiftRange_ = 1000.0;
    double rangeFactor_ = 0.0;
};
