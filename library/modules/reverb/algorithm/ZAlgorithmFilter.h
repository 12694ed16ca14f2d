#pragma once
// One filter section per channel inside an algorithm: "filter" ("f", a chosen equaliser section), "filterl" and
// "filterh" ("fl", "fh": the low and high dampening shelves with a random spread), "filtera" ("fa": an all-pass
// at a given or random frequency) and "filteramod" ("fam": an all-pass swept by a slow sine).

#include "library/kernels/ZFilterKernels.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNode.h"

#include <vector>

class ZAlgorithmFilterBase : public ZAlgorithmNode
{
public:
    // Zeroes every channel's filter state.
    void Reset() override;
    // The channel's section when enabled; unconfigured channels and a disabled node pass through. Audio thread.
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;

    bool IsEnabled() const { return enabled_; }
    // The channel's designed section, or null before its first design.
    const ZFilterCoefficients* GetSection(int32_t channel) const;

protected:
    // Grows the arrays to the channel (new states zero) and marks the channel designed. Set-up; allocates.
    ZFilterCoefficients& Section(int32_t channel);

    bool enabled_ = true;
    std::vector<ZFilterCoefficients> sections_;
    std::vector<ZFilterSectionState> states_;
    std::vector<uint8_t> designed_;
};

class ZAlgorithmFilter : public ZAlgorithmFilterBase
{
public:
    // frequency;type name;Q;gain dB. Frequency at least 1 Hz; an empty or unknown name selects Peak.
    void SetParameters(ZString text) override;
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;

    double GetFrequency() const { return frequencyHz_; }
    double GetQ() const { return q_; }
    double GetGain() const { return gainDb_; }
    int32_t GetFilterType() const { return filterType_; }

private:
    double frequencyHz_ = 8000.0;
    double q_ = 0.7071067811865476;
    double gainDb_ = -6.0;
    int32_t filterType_ = 6;
};

// "filterl" and "filterh": the dampening shelf of one side with a random spread of frequency and Q in octaves.
class ZAlgorithmFilterShelf : public ZAlgorithmFilterBase
{
public:
    explicit ZAlgorithmFilterShelf(bool high) : high_(high) {}
    // frequency spread;Q spread (octaves; a given frequency spread is at least 1, the Q spread 0.01 .. 100).
    void SetParameters(ZString text) override;
    // Draws the spreads (also when the side is off), then designs the shelf when the side is on.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;

    double GetFrequencySpread() const { return frequencySpread_; }
    double GetQSpread() const { return qSpread_; }

private:
    bool high_;
    double frequencySpread_ = 0.0;
    double qSpread_ = 0.0;
};

class ZAlgorithmFilterL : public ZAlgorithmFilterShelf
{
public:
    ZAlgorithmFilterL() : ZAlgorithmFilterShelf(false) {}
};

class ZAlgorithmFilterH : public ZAlgorithmFilterShelf
{
public:
    ZAlgorithmFilterH() : ZAlgorithmFilterShelf(true) {}
};

class ZAlgorithmFilterA : public ZAlgorithmFilterBase
{
public:
    // frequency (0: random);largest Q.
    void SetParameters(ZString text) override;
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;

    double GetFrequency() const { return frequencyHz_; }
    double GetMaxQ() const { return maxQ_; }

protected:
    // The shared frequency-and-Q reader of the all-pass nodes.
    void ReadFrequencyAndQ(ZString text);

    double frequencyHz_ = 0.0;
    double maxQ_ = 1.0;
};

class ZAlgorithmFilterAMod : public ZAlgorithmFilterA
{
public:
    // frequency depth;Q depth (octaves, -10 .. 10);rate Hz;frequency;largest Q.
    void SetParameters(ZString text) override;
    // Zeroes the filter states and the phases.
    void Reset() override;
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    // Redesigns the all-pass every 32 samples from the channel's sine. Audio thread, no allocation.
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;
    void SkipSilence(int32_t n) override;

    double GetRate() const { return rateHz_; }
    bool IsRateGiven() const { return rateGiven_; }
    double GetFrequencyDepth() const { return frequencyDepth_; }
    double GetQDepth() const { return qDepth_; }
    double GetBaseFrequency(int32_t channel) const { return baseFrequencies_[size_t(channel)]; }
    double GetBaseQ(int32_t channel) const { return qValues_[size_t(channel)]; }
    double GetPhase(int32_t channel) const { return phases_[size_t(channel)]; }
    double GetPhaseIncrement(int32_t channel) const { return phaseIncrements_[size_t(channel)]; }

private:
    bool rateGiven_ = false;
    double rateHz_ = 0.2;
    double frequencyDepth_ = 1.0;
    double qDepth_ = 0.0;
    double sampleRate_ = 48000.0;
    std::vector<double> baseFrequencies_;
    std::vector<double> qValues_;
    std::vector<double> phases_;
    std::vector<double> phaseIncrements_;
};
