#pragma once
// The delay and feedback-comb leaves of the algorithm language: "delay" ("d"), "comb" ("c"), "combb" ("cb"),
// "xcomba" ("x") and "xcombb" ("xb"). A comb's loop gain follows the reverb's decay over its loop length, so
// every comb decays at the same rate; lengths and gains not written in the text come from the context's pools.

#include "library/dsp/delay/ZDelayLine.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNode.h"
#include "library/modules/reverb/algorithm/ZDelayRing.h"

#include <vector>

// An explicit delay in seconds read from milliseconds, or none (the delay pool gives it).
struct ZExplicitDelay
{
    bool hasDelay = false;
    float delay = -1.0f;  // seconds

    // milliseconds x 0.001 in float, at most 60 s; present when above 1e-10 s.
    void ReadMilliseconds(double ms);
    // The channel's delay in samples: the explicit one at 48 kHz or the sample rate, else the next pool delay.
    // longest (optional): the bound on that delay over every room size (the explicit one itself).
    int32_t Samples(ZAlgorithmBuildContext& context, int32_t* longest = nullptr) const;
};

// Gain (and delay) text of the combs and all-passes: "gain;milliseconds", both optional.
struct ZGainText
{
    float gain = 0.0f;  // [-1, 1]
    bool gainExplicit = false;  // |gain| >= 1e-10

    // Reads the gain and, when ";" is followed by text, the delay.
    void Read(const ZString& text, ZExplicitDelay& delay);
};

class ZAlgorithmDelay : public ZAlgorithmNode
{
public:
    ZAlgorithmDelay() = default;
    ZAlgorithmDelay(const ZAlgorithmDelay&) = delete;
    ZAlgorithmDelay& operator=(const ZAlgorithmDelay&) = delete;

    void SetParameters(ZString text) override;
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    void Reset() override;
    int32_t GetDelay(int32_t channel) const override;
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;

    const ZExplicitDelay& GetExplicitDelay() const { return delay_; }

private:
    ZExplicitDelay delay_;
    std::vector<std::unique_ptr<ZDelayLine>> lines_;
};

// Feedback comb over one ring per channel: w[t] = x[t] + g w[t - D], output o w[t - D] (tap after the delay) or
// o w[t] (tap before). Root law o = sqrt(1 - g^2), linear law o = 1 - |g|.
class ZAlgorithmComb : public ZAlgorithmNode
{
public:
    ZAlgorithmComb() : ZAlgorithmComb(false, false) {}

    void SetParameters(ZString text) override;
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    // Releases the rings; the gains stay.
    void Reset() override;
    int32_t GetDelay(int32_t channel) const override;
    // Its output gain's square (root law; the linear law none).
    double GetOutputPower(int32_t channel) const override;
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;

    float GetFeedback(int32_t channel) const;
    float GetOutputGain(int32_t channel) const;
    int32_t GetRingLength(int32_t channel) const;
    bool HasGainText() const { return hasGainText_; }
    const ZGainText& GetGainText() const { return gain_; }
    const ZExplicitDelay& GetExplicitDelay() const { return delay_; }

protected:
    ZAlgorithmComb(bool tapBefore, bool linearLaw) : tapBefore_(tapBefore), linearLaw_(linearLaw) {}

    // The comb's own counts (delay and in gain).
    void CountOwnValues(ZAutoValueCounts& counts) const;
    // Ring length from the text or the pool, then loop and output gain for the loop length GetDelay.
    void ConfigureOwn(int32_t channel, ZAlgorithmBuildContext& context);
    bool IsConfigured(int32_t channel) const;

    const bool tapBefore_;
    const bool linearLaw_;
    bool hasGainText_ = false;
    ZGainText gain_;
    ZExplicitDelay delay_;
    std::vector<ZDelayRing> rings_;
    std::vector<float> feedback_;
    std::vector<float> outputGain_;
};

class ZAlgorithmCombB : public ZAlgorithmComb
{
public:
    ZAlgorithmCombB() : ZAlgorithmComb(true, false) {}
};

class ZAlgorithmXCombA : public ZAlgorithmComb
{
public:
    ZAlgorithmXCombA() : ZAlgorithmComb(false, true) {}
};

class ZAlgorithmXCombB : public ZAlgorithmComb
{
public:
    ZAlgorithmXCombB() : ZAlgorithmComb(true, true) {}
};
