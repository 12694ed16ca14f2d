#pragma once
// "crossover" ("cross"): splits the signal into frequency bands with IIR crossovers, runs band i through child i
// and sums what the children return; band 0 is the lowest, up to 32 bands. Text: slope in dB per octave (6 ..
// 120);frequency;frequency;... Missing frequencies are spread evenly on a logarithmic axis up to 20 kHz. Adds no
// latency.

#include "library/modules/reverb/algorithm/ZAlgorithmSerial.h"
#include "library/modules/reverb/algorithm/ZCrossoverFilters.h"

#include <vector>

class ZAlgorithmCrossover : public ZAlgorithmSerial
{
public:
    ZAlgorithmCrossover();

    void SetParameters(ZString text) override;
    // The memory it takes (for the tree's cost estimate).
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    // Resets the children and zeroes every channel's filter states.
    void Reset() override;
    // The children's delays are not reported: the bands run in parallel.
    int32_t GetDelay(int32_t channel) const override;
    // Children, then the missing frequencies, the filters and the channel's bank. Set-up; allocates.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    // Audio thread, no allocation; channels without a bank pass through.
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;
    void Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels) override;

    int32_t GetSlope() const { return slope_; }
    double GetFrequency(int32_t i) const { return frequencies_[size_t(i)]; }
    const ZCrossoverFilters& GetFilters() const { return filters_; }

protected:
    // Bands the node splits into: the child count, at most 32.
    int32_t BandCount() const { return std::min(GetChildCount(), ZCrossoverFilters::kMaxBands); }
    // The ";frequency;frequency;..." that follows the leading value(s) in text (consumed), each clamped to
    // 20 Hz .. 20 kHz (not a number: 20 Hz), at most 32.
    void ReadFrequencies(ZString& text);
    // Completes the frequencies and designs the filters for B bands.
    void DesignFilters(int32_t bands, double sampleRate);
    // Whether the channel is prepared for the current band count.
    virtual bool IsChannelReady(int32_t channel) const;
    // Band b of one channel's piece (x, the input in double precision) into y; bands come in order 0 .. B-1.
    virtual void MakeBand(int32_t channel, int32_t band, const double* x, double* y, int32_t n);

    int32_t slope_ = 24;
    std::vector<double> frequencies_;
    ZCrossoverFilters filters_;
    std::vector<ZBandFilterBank> banks_;
};
