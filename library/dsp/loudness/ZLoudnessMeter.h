#pragma once
// The loudness of a programme after ITU-R BS.1770 and EBU R 128: K-weighted mean squares of the channels, weighted
// by channel (1 for left, right and centre, 1.41 for the two surrounds), as LUFS. Momentary over the last 0.4 s,
// short-term over the last 3 s (both counting not yet heard time as silence), integrated over every 0.4 s gating
// block (one per 0.1 s) above -70 LUFS and above 10 LU under their own loudness.
//
// The integrated figure keeps no list of blocks: the blocks land in bins of 0.001 LU that hold their count and their
// summed energy (as a binary indexed tree, so that the sum above the relative gate takes a logarithmic number of
// steps), a programme of any length takes the same memory, and only the blocks within the relative gate's own bin
// are decided by the bin's middle rather than one by one.
//
// Threads. Process runs on the audio thread (no allocation, no lock, no system call); the three readings may be
// taken on any thread meanwhile (atomics, each the value after some whole block). Setup and Reset are set-up.

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

class ZLoudnessMeter
{
public:
    static constexpr int32_t kMaxChannels = 8;
    // The loudness of silence.
    static constexpr double kSilence = -std::numeric_limits<double>::infinity();

    ZLoudnessMeter() = default;
    ZLoudnessMeter(const ZLoudnessMeter&) = delete;
    ZLoudnessMeter& operator=(const ZLoudnessMeter&) = delete;

    // Designs the K-weighting for the rate and empties every window. channels 1 .. kMaxChannels. Allocates.
    void Setup(int32_t channels, double sampleRateHz);
    // Every window and the integrated figure start again from silence.
    void Reset();
    // One block of per-channel samples; missing channels (beyond channelCount, or null) count as silent.
    void Process(const float* const* channels, int32_t count, int32_t channelCount);

    double GetMomentary() const { return momentary_.load(std::memory_order_relaxed); }
    double GetShortTerm() const { return shortTerm_.load(std::memory_order_relaxed); }
    double GetIntegrated() const { return integrated_.load(std::memory_order_relaxed); }

    // The weight of a channel in the sum (set-up; Setup restores the standard's).
    void SetChannelWeight(int32_t channel, double weight);
    int32_t GetChannels() const { return channels_; }
    // Samples per 0.1 s step; the momentary window is 4 steps, the short-term 30.
    int32_t GetStepSamples() const { return step_; }

    // Loudness of a mean square energy (already channel-weighted): -0.691 + 10 log10(energy).
    static double ToLoudness(double energy);

private:
    struct Section
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    struct ChannelState
    {
        double z[2][2] = {{0, 0}, {0, 0}};
    };
    static constexpr double kBinsPerLU = 1000.0;
    static constexpr double kAbsoluteGate = -70.0;  // LUFS
    static constexpr double kTopBin = 20.0;  // LUFS; louder blocks share the top bin
    static constexpr int32_t kBins = int32_t((kTopBin - kAbsoluteGate) * kBinsPerLU);
    static constexpr double kRelativeGate = -10.0;  // LU under the absolutely gated loudness

    void EndStep();
    void UpdateIntegrated();
    void RecomputeSums();

    int32_t channels_ = 0;
    double sampleRate_ = 0.0;
    int32_t step_ = 0;
    Section sections_[2];
    ChannelState states_[kMaxChannels];
    double weights_[kMaxChannels] = {};

    // The channel-weighted K-weighted square of every sample of the last 3 s, oldest at position_.
    std::vector<float> ring_;
    int32_t position_ = 0;
    double momentarySum_ = 0.0;
    double shortTermSum_ = 0.0;
    int32_t stepFill_ = 0;
    int32_t stepsUntilBlock_ = 4;

    // Binary indexed trees over the bins (entry i + 1 holds bin i's share).
    std::vector<int64_t> binCounts_;
    std::vector<double> binEnergies_;
    int64_t gatedCount_ = 0;
    double gatedEnergy_ = 0.0;

    std::atomic<double> momentary_{kSilence};
    std::atomic<double> shortTerm_{kSilence};
    std::atomic<double> integrated_{kSilence};
};
