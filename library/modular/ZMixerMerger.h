#pragma once
// ZMixerMerger: how the mixer module combines one of its inputs (the modulator x, after its gain stage) with the
// mix of the inputs before it (the carrier y): the mode forms a merged signal m from both and Dry/Wet blends m
// into y (0 keeps y, 1 adds m, 2 replaces y by m, negative values subtract it).
//
//   1 "Frequency modulation"        y through a delay swept by x (depth x 10 ms)
//   2 "Frequency modulation (abs)"  the same, swept by |x|
//   3 "Ring modulation"             x * y
//   4 "Frequency shift"             the single-sideband product of x and y (90-degree all-pass network)
//   5 "Maximization"                max(x, y)
//   6 "Convolution"                 the sum of |x| * y over a window of up to 200 ms at depth 1
//   7 "Sync"                        x played from its last rising zero crossing at each rising crossing of y
//
// Everything a mode needs is sized by Prepare (set-up, allocates); Configure switches modes and clears the new
// mode's history without allocating, so the audio thread may change modes. The delay modes read their line 2
// samples behind the newest sample (19 with the windowed-sinc read), which GetDelay reports.
//
// Threads: Prepare on the control thread under the owner's locks; Configure and Process on the audio thread, no
// allocation, no lock.

#include "library/core/containers/ZArray.h"
#include "library/dsp/delay/ZDelayLine.h"
#include "library/kernels/ZFilterKernels.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZMixerMerger
{
public:
    static constexpr int32_t kChunk = 1024;  // samples per merged chunk (stack scratch)
    static constexpr int32_t kModes = 8;
    static constexpr int32_t kRecomputePeriod = 4096;  // the convolution sum is summed afresh this often
    // 200 / 44100: the convolution window in seconds per unit of depth.
    static constexpr double kWindowPerDepth = 0.0045351473922902496;

    ZMixerMerger() = default;
    ZMixerMerger(const ZMixerMerger&) = delete;
    ZMixerMerger& operator=(const ZMixerMerger&) = delete;

    // Sizes the state of every mode for the channels and the rate and leaves the merger in mode 0. The
    // convolution windows keep their content when their size stays. Allocates.
    void Prepare(int32_t channels, double sampleRate, bool sinc);
    // Switches to mode (outside 1..7: nothing to merge) and clears that mode's history; the convolution
    // windows keep theirs. Audio thread.
    void Configure(int32_t mode);
    // Merges x into y over n samples in chunks of at most kChunk; Dry/Wet w and Depth d run linearly from their
    // starts by their steps when their flags are set. x is clamped in place by modes 1 and 2. Audio thread.
    void Process(float* const* x, float* const* y, int32_t n, double dryWetStart, double dryWetStep, bool dryWetRamping,
                 double depthStart, double depthStep, bool depthRamping);
    // y[o..o+c) := blend of m into y by w (ramped from start by step when ramping).
    static void MixWet(const float* m, float* y, int32_t c, double start, double step, bool ramping);

    int32_t GetMode() const { return mode_; }
    int32_t GetChannels() const { return channels_; }
    bool IsSinc() const { return sinc_; }
    // The samples the delay-line modes (1, 2, 7) hold the signal back at offset 0.
    static int32_t GetDelay(bool sinc) { return sinc ? 19 : 2; }
    // 10 ms in samples: ceil(fs x 0.01).
    int32_t GetTenMsLength() const { return tenMs_; }
    // The longest convolution window (depth 1).
    int32_t GetWindowLimit() const { return windowLimit_; }
    // The convolution sum of channel c as a direct sum over its window (tests).
    double DirectWindowSum(int32_t channel) const;
    double RunningWindowSum(int32_t channel) const { return state_[size_t(channel)]->sum; }

    // The (centre frequency in Hz at 44.1 kHz, Q) of the eight all-pass sections; the even ones make one chain,
    // the odd ones the other.
    static const double kSections[8][2];
    // Designs the eight sections for the sample rate: the same analog network as at 44.1 kHz, so that its
    // 90-degree band lies at the same frequencies in Hz.
    static void DesignAllPass(ZFilterCoefficients* sections, double sampleRate);

private:
    struct Channel
    {
        // Modes 1, 2 and 7: the history line (its storage is the ring; the write index is ours).
        ZDelayLine line;
        int32_t write = 0;
        // Mode 4: the section states of the carrier and of the modulator.
        ZFilterSectionState carrier[8] = {};
        ZFilterSectionState modulator[8] = {};
        // Mode 6: the products |x| y of the last samples, their running sum over the window and its length.
        std::vector<double> products;
        int64_t count = 0;
        double sum = 0.0;
        int32_t window = 1;
        // Mode 7.
        float previousModulator = 0.0f;
        float previousCarrier = 0.0f;
        double counter = 0.0;
        double readDelay = 0.0;
    };

    float Read(const Channel& channel, double offset, bool sinc) const;
    void Merge(Channel& channel, float* x, const float* y, float* m, int32_t c, double depth, double depthStep,
               bool depthRamping);
    void SetWindow(Channel& channel, int32_t window);
    static void SumWindow(Channel& channel);

    int32_t channels_ = 0;
    double sampleRate_ = 0.0;
    int32_t tenMs_ = 0;
    bool sinc_ = false;
    int32_t mode_ = 0;
    int32_t ringLength_ = 1;
    double readBase_ = 0.0;
    int32_t windowLimit_ = 1;
    int32_t productMask_ = 0;
    ZFilterCoefficients sections_[8];
    std::vector<std::unique_ptr<Channel>> state_;
};
