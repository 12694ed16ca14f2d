#pragma once
// A multi-channel convolution whose impulse can change while audio runs. Two complete sets of per-channel
// convolutions (engines) are kept: the current one is processed; a new impulse is loaded into the other one by a
// worker-pool task, and once it is ready the processor crossfades to it over 50 ms and swaps the two. The audio
// thread never loads, plans or transforms an impulse.
//
// A subclass supplies the impulses (LoadImpulses). The two threads share only atomic flags: the audio thread
// queues the loader and starts the crossfade when the loader says the next engine is ready; the loader touches
// the next engine only before saying so, the audio thread only after.

#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZString.h"
#include "library/core/threads/ZLock.h"
#include "library/core/threads/ZWorkerPool.h"
#include "library/dsp/convolution/ZConvolution.h"

#include <atomic>
#include <cstdint>

// One complete set: a convolution and a running state per channel.
template <int32_t L>
class ZConvolutionEngine
{
public:
    using Convolution = ZConvolution<L>;
    using State = typename Convolution::State;

    ZConvolutionEngine() = default;
    ~ZConvolutionEngine() { Clear(); }
    ZConvolutionEngine(const ZConvolutionEngine&) = delete;
    ZConvolutionEngine& operator=(const ZConvolutionEngine&) = delete;

    // States beyond n are stopped and deleted, then convolutions beyond n; missing ones are appended empty
    // (pass-through until initialised). Not on the audio thread.
    void SetChannelCount(int32_t n);
    // Stops and deletes every state, then every convolution.
    void Clear();

    int32_t GetChannelCount() const { return convolutions.GetCount(); }

    ZOwnedPtrArray<Convolution, 2> convolutions;
    ZOwnedPtrArray<State, 2> states;
};

template <int32_t L>
class ZConvolutionProcessor
{
public:
    using Engine = ZConvolutionEngine<L>;

    static constexpr double kMinSampleRate = 20.0;  // the crossfade lasts at least one sample
    static constexpr double kFadeSeconds = 0.05;

    // Both engines empty, no channels. The shared worker pool is started by the first Setup that asks for it.
    ZConvolutionProcessor();
    // Stops the loader (a subclass must already have done so: see StopLoader), then clears both engines.
    virtual ~ZConvolutionProcessor();
    ZConvolutionProcessor(const ZConvolutionProcessor&) = delete;
    ZConvolutionProcessor& operator=(const ZConvolutionProcessor&) = delete;

    // Set-up path, never during Process: stops the loader, clears every flag, prepares the next engine for
    // channelCount channels on the calling thread and makes it current without a crossfade. A sample rate below
    // 20 Hz throws a ZException and changes nothing; an exception of LoadImpulses propagates and keeps the
    // current engine. Unless told it runs offline (SetOffline), it starts the shared worker pool (default count)
    // when the pool has no workers.
    virtual void Setup(int32_t channelCount, double sampleRate);
    // Offline the loader needs no worker threads: while the pool has none, a requested reload is loaded inside
    // the next Process (a render may take its time) and crossfades in as usual. Set-up thread.
    void SetOffline(bool offline) { offline_ = offline; }
    // Convolves every channel of the engine; channels the engine lacks pass their input through. Audio thread.
    virtual void ProcessEngine(Engine& engine, const float* const* inputs, float* const* outputs, int32_t count,
                               int32_t channelCount);
    // Sizes the engine, stops its stage tasks (they read the spectra about to change), loads the impulses and
    // initialises every channel's state. Loader task or set-up; allocates.
    virtual void PrepareEngine(Engine& engine);
    // One block of channelCount channels; inputs and outputs may be the same buffers. Starts a requested reload,
    // crossfades to a loaded engine. Audio thread: no allocation, no blocking lock.
    virtual void Process(const float* const* inputs, float* const* outputs, int32_t count);
    // Calls Initialize on every channel's convolution of the engine. Runs on a worker thread (or in Setup) and
    // may take as long as it needs; a ZException it throws fails the load (see GetLoadError).
    virtual void LoadImpulses(Engine& engine) = 0;

    // Asks for a new impulse; the next Process starts loading it unless a load or a crossfade is under way, in
    // which case it waits. Several requests in that time give one reload. Any thread.
    void RequestReload() { reloadRequested_.store(true, std::memory_order_release); }
    // Cancels a queued load and waits out a running one. Subclasses call it first in their destructor, since
    // the loader runs their LoadImpulses. Not on the audio thread.
    void StopLoader();

    // The message of the last failed load (empty after a load that succeeded). Any thread but the audio thread.
    ZString GetLoadError() const;
    int32_t GetChannelCount() const { return channelCount_; }
    double GetSampleRate() const { return sampleRate_; }
    // Samples of a crossfade at the current rate.
    int32_t GetFadeLength() const { return int32_t(sampleRate_ * kFadeSeconds); }
    // Audio-thread views of the reload state.
    bool IsCrossfading() const { return crossfading_; }
    bool IsLoaderQueued() const { return loaderQueued_.load(std::memory_order_acquire); }
    // The loader has prepared the next engine; the next Process starts the crossfade. Any thread.
    bool IsNextReady() const { return nextReady_.load(std::memory_order_acquire); }
    Engine& GetCurrentEngine() { return *current_; }

private:
    static constexpr int32_t kPiece = 1024;  // crossfade scratch per channel

    class LoaderTask final : public ZTask
    {
    public:
        explicit LoaderTask(ZConvolutionProcessor& owner) : owner_(owner) {}
        void Execute(ZWorkerPool&, ZWorkerThread&) override { owner_.RunLoader(); }

    private:
        ZConvolutionProcessor& owner_;
    };

    void RunLoader();
    // The loaded next engine fades in from the current one. Audio thread.
    void BeginCrossfade();
    void SetLoadError(const ZString& text);
    void CrossfadePiece(const float* const* inputs, float* const* outputs, int32_t offset, int32_t count);

    LoaderTask loaderTask_{*this};
    bool offline_ = false;
    Engine engines_[2];
    Engine* current_ = &engines_[0];
    Engine* next_ = &engines_[1];
    float fadeGain_ = 0.0f;
    float fadeStep_ = 0.0f;
    int32_t fadeRemaining_ = 0;
    std::atomic<bool> reloadRequested_{false};
    bool crossfading_ = false;
    int32_t channelCount_ = 0;
    double sampleRate_ = 0.0;
    std::atomic<bool> loaderQueued_{false};  // cleared by the audio thread when the fade starts, by a failed load
    std::atomic<bool> nextReady_{false};

    // Prepared in Setup: the next engine's output during a crossfade, and the per-piece channel pointers.
    ZFloatArray fadeScratch_;
    ZArray<const float*> pieceInputs_;
    ZArray<float*> pieceOutputs_;
    ZArray<float*> pieceScratch_;

    mutable ZLock errorLock_;  // guards loadError_; never taken by the audio thread
    ZString loadError_;
};

extern template class ZConvolutionEngine<3>;
extern template class ZConvolutionEngine<6>;
extern template class ZConvolutionProcessor<3>;
extern template class ZConvolutionProcessor<6>;
