#pragma once
// Zero-latency partitioned convolution of one channel with a long impulse response.
//
// The impulse is cut into a direct head (taps 0 .. 255, convolved sample by sample) and L levels of partitions
// of P(k) = 128 * 4^k samples, each level convolved in the frequency domain with FFTs of 2 P(k) points. Level 0
// runs on the processing thread; every larger level runs as a task on the shared worker pool and has one block
// period of its level to finish. Levels start in the impulse at 2 P(k) plus the delay of their input chain, so
// every tap lands at its exact output time: no latency.
//
// A ZConvolution holds the impulse side (plan, head, partition spectra, FFT set-ups) and is read-only while
// states process; a ZConvolution::State holds the running side of one channel. Order of use: Initialize, then
// InitializeState for the channel's state, then Process block after block. After every Initialize the state
// must be initialised again; until then Process passes its input through. ClearState (or InitializeState) must
// run before a state or its convolution goes away, so that no stage task is still queued or running (both
// destructors do it too).
//
// Two builds: L = 6 (partitions up to 131072 samples; impulses from audio files) and L = 3 (up to 2048;
// generated noise impulses).

#include "library/core/containers/ZArray.h"
#include "library/core/threads/ZWorkerPool.h"
#include "platform/signal/ZSignalFFT.h"

#include <cstdint>

template <int32_t L>
class ZConvolution
{
    static_assert(L >= 1 && L <= 6);

public:
    static constexpr int32_t kLevels = L;
    static constexpr int32_t kBlock = 128;  // P(0): the hand-over grid of the processing thread
    static constexpr int32_t kHeadTaps = 256;  // taps convolved directly
    static constexpr int32_t kHistory = 384;  // input kept for the head: 256 earlier samples and one block
    // Longer impulses are refused (the convolution stays empty): 46 minutes at 48 kHz keeps every index in range.
    static constexpr int32_t kMaxImpulseSamples = 1 << 27;

    static constexpr int32_t PartitionSize(int32_t level) { return kBlock << (2 * level); }

    class State;

    // One level of one channel's running side: a worker-pool task that turns the level's newest input block
    // into its share of the output. Owned by a State.
    class FFTStage final : public ZTask
    {
    public:
        FFTStage(const ZConvolution& owner, int32_t level);
        // Stops the task first (StopThread).
        ~FFTStage() override;

        void Execute(ZWorkerPool& pool, ZWorkerThread& worker) override;
        // Forward transform of the newest block, spectral multiply-accumulate against the level's partitions,
        // inverse transform and overlap-add into the output ring.
        void ComputeBlock();
        // Removes a queued run, waits out a running one. Not on the audio thread.
        void StopThread();

        int32_t GetLevel() const { return level_; }

    private:
        friend class ZConvolution;

        float* Slot(int32_t index) const { return slots_[index]; }

        const ZConvolution& owner_;
        const int32_t level_;
        const int32_t partition_;  // P
        const int32_t points_;  // N = 2 P
        const int32_t partitionCount_;  // K
        ZFloatArray storage_;  // K + 1 buffers of N floats: the input slots and the gather buffer
        ZArray<float*> slots_;  // K input slots; after ComputeBlock each holds a spectrum
        float* gather_ = nullptr;  // collects the next block (levels above 0)
        int32_t gatheredCount_ = 0;
        int32_t ringIndex_ = 0;  // slot of the newest block
        ZFloatArray accumulator_;  // N floats
        ZFloatArray fftWork_;
        ZFloatArray delayRing_;  // x(k) blocks of P(k - 1) floats delaying this level's input
        int32_t delayBlocks_ = 0;
        int32_t delayIndex_ = 0;
        ZFloatArray outputRing_;  // 3 P floats
        int32_t readPosition_ = 0;
        int32_t writePosition_ = 0;
    };

    // The running side of one channel.
    class State
    {
    public:
        State();
        // Stops and deletes the stages.
        ~State();
        State(const State&) = delete;
        State& operator=(const State&) = delete;

        int32_t GetStageCount() const { return stages_.GetCount(); }
        const FFTStage& GetStage(int32_t level) const { return *stages_[level]; }

    private:
        friend class ZConvolution;

        alignas(32) float history_[kHistory];
        int32_t fillPosition_ = 0;
        ZOwnedPtrArray<FFTStage> stages_;
        uint64_t plan_ = 0;  // the plan the stages were built for; 0: none
    };

    // Empty: Process passes its input through. Starts the shared worker pool (default count) when it has no workers.
    ZConvolution();
    ~ZConvolution();
    ZConvolution(const ZConvolution&) = delete;
    ZConvolution& operator=(const ZConvolution&) = delete;

    // Plans the levels for n impulse samples, fills the head and computes every partition spectrum. n <= 0
    // empties the convolution. A failure (allocation, or n above kMaxImpulseSamples) also leaves it empty, never
    // half-built. Not on the audio thread; no state of this convolution may be processing.
    void Initialize(const float* samples, int32_t n);
    // Stops the state's stages, zeroes its history and builds one stage per level of the current plan. On an
    // allocation failure the state is left without stages and passes its input through. Not on the audio thread.
    void InitializeState(State& state) const;
    // Stops and deletes the state's stages; the history is kept. Not on the audio thread.
    void ClearState(State& state) const;
    // Convolves count samples (any count; 0 does nothing) of one channel; output is written, not added to, and
    // may be the input buffer. A state not initialised for the current plan passes its input through.
    // Processing thread: no allocation and no blocking lock; it spins only when a worker is late.
    void Process(State& state, const float* input, float* output, int32_t count) const;

    // The plan, for inspection.
    int32_t GetLevelCount() const { return levelCount_; }
    int32_t GetHeadLength() const { return headLength_; }
    int32_t GetLargestPartition() const { return largestPartition_; }
    int32_t GetPartitionCount(int32_t level) const { return levels_[level].count; }
    int32_t GetExtraBlocks(int32_t level) const { return extraBlocks_[level]; }
    // Impulse samples that partition index of level holds (P, fewer in the last one of the impulse).
    int32_t GetPartitionSamples(int32_t level, int32_t index) const { return levels_[level].samples[index]; }
    bool IsEmpty() const { return headLength_ == 0; }

private:
    struct Level
    {
        ZFloatArray spectra;  // count partitions of N floats, forward transforms in the packed order
        ZArray<int32_t> samples;  // impulse samples per partition
        int32_t count = 0;
        platform::signal::RealFFTSetup32 fft;  // N points, inverse divided by N; shared by the stages (const use)
    };

    void MakeEmpty();
    void Build(const float* samples, int32_t n);
    void CompleteBlock(State& state) const;

    int32_t levelCount_ = 0;
    int32_t partitionSize_[L] = {};
    int32_t extraBlocks_[L] = {};  // x(k): extra level-(k - 1) blocks delaying level k
    int32_t largestPartition_ = 0;
    alignas(32) float head_[kHistory] = {};
    int32_t headLength_ = 0;  // a multiple of 16; 0: no impulse
    Level levels_[L];
    uint64_t plan_ = 0;  // changes with every Initialize
};

extern template class ZConvolution<3>;
extern template class ZConvolution<6>;

// The build for impulses from audio files (levels up to 131072 samples).
using ZConvolution6 = ZConvolution<6>;
// The build for generated noise impulses (levels up to 2048 samples).
using ZConvolution3 = ZConvolution<3>;
