#pragma once
// "transient": a transient shaper inside an algorithm. A detector measures how fast the short-term level rises;
// the gain moves towards the amount while it rises and back to unity otherwise. By default every channel follows
// channel 0's gain. Text: amount (x 20 dB, held to +-100 dB);release s;window s (0.001 .. 10);link (a text starting
// with "0" unlinks).

#include "library/dsp/blocks/ZTwoBufferState.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNode.h"

#include <memory>
#include <vector>

class ZAlgorithmTransient : public ZAlgorithmNode
{
public:
    // Gains kept for the linked channels: blocks longer than this give linked channels unity gain beyond the
    // part of channel 0's block whose gains are kept.
    static constexpr int32_t kGainCapacity = 16384;

    // The longest detector window a text may set, in seconds.
    static constexpr double kMaxWindowSeconds = 10.0;

    // The detector's largest rise for a window of t seconds.
    static double Ceiling(double windowSeconds);

    void SetParameters(ZString text) override;
    // The memory it takes (for the tree's cost estimate).
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    // Clears both windows of every detector (the held output stays).
    void Reset() override;
    // Channel 0, or every channel when unlinked: the detector for the rate, window and release. Set-up; allocates.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    // Audio thread, no allocation. Linked channels after 0 use the gains channel 0 computed for this block.
    // A raised output stops at kAlgorithmLevelLimit, as a raising level's does.
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;
    // A raising amount follows the signal.
    bool IsNonlinear() const override { return amountDb_ > 0.0; }

    double GetAmount() const { return amountDb_; }
    double GetWindow() const { return windowSeconds_; }
    double GetRelease() const { return releaseSeconds_; }
    bool IsLinked() const { return linked_; }
    const ZTwoBufferState* GetDetector(int32_t channel) const
    {
        return channel >= 0 && channel < int32_t(detectors_.size()) ? detectors_[size_t(channel)].get() : nullptr;
    }

private:
    // The gain law (1 + D)^k of a block's rises into gains_, in place.
    void GainsFor(ZTwoBufferState& detector, const float* input, float* gains, int32_t n) const;
    // output = input x gains.
    void ApplyGains(const float* input, const float* gains, float* output, int32_t n) const;

    std::vector<std::unique_ptr<ZTwoBufferState>> detectors_;
    std::vector<uint8_t> configured_;
    double amountDb_ = -6.0;
    double windowSeconds_ = 0.05;
    double releaseSeconds_ = 0.0;
    bool linked_ = true;
    std::vector<float> gains_;  // channel 0's gains of samples gainStart_ .. gainStart_ + gainCount_ of its block
    int32_t gainStart_ = 0;
    int32_t gainCount_ = 0;
};
