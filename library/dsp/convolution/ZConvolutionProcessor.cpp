/*
 * Runs two engines so that an impulse can be swapped under running audio: current_ is heard while
 * next_ is filled by the loader. Process drives the cycle: a reload request queues RunLoader,
 * PrepareEngine fills next_, nextReady_ hands it back, BeginCrossfade and CrossfadePiece blend,
 * and the final swap makes the old engine the target of the next load. At each moment next_
 * belongs to one side: the loader from queueing until nextReady_ is set, the audio thread from
 * then until the swap. Setup takes the same PrepareEngine path synchronously, with the loader
 * stopped first.
 */
#include "library/dsp/convolution/ZConvolutionProcessor.h"

#include "library/core/ZException.h"
#include "library/kernels/ZArrayKernels.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <utility>

namespace sig = platform::signal;

// ---- ZConvolutionEngine ----

template <int32_t L>
void ZConvolutionEngine<L>::SetChannelCount(int32_t n)
{
    n = std::max(n, 0);
    // States first: their stages read the convolutions.
    while (states.GetCount() > n)
    {
        // Removing from the end keeps states[i] paired with convolutions[i] for the channels that
        // stay.
        const int32_t last = states.GetCount() - 1;
        if (last < convolutions.GetCount())
            convolutions[last]->ClearState(*states[last]);
        states.RemoveAt(last, false, false);
    }
    while (convolutions.GetCount() > n)
    {
        const int32_t last = convolutions.GetCount() - 1;
        convolutions[last]->Initialize(nullptr, 0);
        convolutions.RemoveAt(last, false, false);
    }
    while (convolutions.GetCount() < n)
    {
        auto convolution = std::make_unique<Convolution>();
        // Reserve comes before release, so an allocation that throws here still finds the new
        // object owned by the unique_ptr.
        convolutions.Reserve(convolutions.GetCount() + 1);
        convolutions.Add(convolution.release());
    }
    while (states.GetCount() < n)
    {
        auto state = std::make_unique<State>();
        states.Reserve(states.GetCount() + 1);
        states.Add(state.release());
    }
}

template <int32_t L>
void ZConvolutionEngine<L>::Clear()
{
    // The double bound covers unequal arrays, as left when an allocation throws between adding
    // convolutions and adding states.
    for (int32_t i = 0; i < states.GetCount() && i < convolutions.GetCount(); ++i)
        convolutions[i]->ClearState(*states[i]);
    states.Clear();
    convolutions.Clear();
}

// ---- ZConvolutionProcessor ----

template <int32_t L>
ZConvolutionProcessor<L>::ZConvolutionProcessor() = default;

template <int32_t L>
ZConvolutionProcessor<L>::~ZConvolutionProcessor()
{
    StopLoader();
    engines_[0].Clear();
    engines_[1].Clear();
}

template <int32_t L>
void ZConvolutionProcessor<L>::StopLoader()
{
    ZWorkerPool::GetDefault().CancelTask(&loaderTask_, INT32_MAX);
    loaderTask_.WaitWhileState(false);
}

template <int32_t L>
ZString ZConvolutionProcessor<L>::GetLoadError() const
{
    // The lock is held while the return value is constructed, so a loader storing a new message
    // cannot change the string halfway through the copy.
    const ZLockGuard guard = ZLockGuard::Wait(errorLock_);
    return loadError_;
}

template <int32_t L>
void ZConvolutionProcessor<L>::SetLoadError(const ZString& text)
{
    const ZLockGuard guard = ZLockGuard::Wait(errorLock_);
    loadError_ = text;
}

template <int32_t L>
void ZConvolutionProcessor<L>::Setup(int32_t channelCount, double sampleRate)
{
    // Written as a negated comparison so that NaN is rejected too; it comes first so that a throw
    // leaves every member untouched.
    if (!(sampleRate >= kMinSampleRate))
        throw ZException(ZString::FromCString("The convolution needs a sample rate of at least 20 Hz."),
                         kErrorInvalidArgument);
    channelCount = std::max(channelCount, 0);
    if (!offline_)
        ZWorkerPool::GetDefault().EnsureThreads();
    // Must precede the flag resets and PrepareEngine: a load still running could set nextReady_
    // again or write to next_ at the same time.
    StopLoader();
    loaderQueued_.store(false, std::memory_order_relaxed);
    nextReady_.store(false, std::memory_order_relaxed);
    reloadRequested_.store(false, std::memory_order_relaxed);
    fadeGain_ = 0.0f;
    fadeStep_ = 0.0f;
    fadeRemaining_ = 0;
    crossfading_ = false;

    // Everything the audio thread needs for a crossfade is sized here.
    fadeScratch_.SetCount(channelCount * kPiece);
    pieceInputs_.SetCount(channelCount);
    pieceOutputs_.SetCount(channelCount);
    pieceScratch_.SetCount(channelCount);
    // The pointers are taken after the scratch has its final size, as resizing may move it.
    // Channel 2 starts at float 2048.
    for (int32_t c = 0; c < channelCount; ++c)
        pieceScratch_[c] = fadeScratch_.Items() + size_t(c) * kPiece;

    channelCount_ = channelCount;
    sampleRate_ = sampleRate;
    // The swap follows only if this returns; an exception leaves current_ where it was.
    PrepareEngine(*next_);
    std::swap(current_, next_);
}

template <int32_t L>
void ZConvolutionProcessor<L>::PrepareEngine(Engine& engine)
{
    engine.SetChannelCount(channelCount_);
    // Stage tasks of this engine's last processed blocks may still run: stop them before the spectra change.
    for (int32_t i = 0; i < engine.states.GetCount(); ++i)
        engine.convolutions[i]->ClearState(*engine.states[i]);
    LoadImpulses(engine);
    // LoadImpulses receives a mutable engine and may change its channel count; sizing again
    // restores one state per convolution before the indexed loop below.
    engine.SetChannelCount(channelCount_);
    for (int32_t i = 0; i < engine.states.GetCount(); ++i)
        engine.convolutions[i]->InitializeState(*engine.states[i]);
}

template <int32_t L>
void ZConvolutionProcessor<L>::RunLoader()
{
    try
    {
        PrepareEngine(*next_);
        SetLoadError(ZString());
        // The release store publishes the engine's contents to the acquire load in Process.
        // loaderQueued_ stays set on success, so no second load can start on next_ before the fade
        // begins.
        nextReady_.store(true, std::memory_order_release);
        return;
    }
    catch (const ZException& e)
    {
        SetLoadError(e.GetMessage());
    }
    catch (...)
    {
        LogSystemException("ZConvolutionProcessor::PrepareEngine");
        SetLoadError(ZString::FromCString("SYSTEM EXCEPTION! ZConvolutionProcessor::PrepareEngine"));
    }
    // The current engine plays on; a later request starts a new load.
    loaderQueued_.store(false, std::memory_order_release);
}

template <int32_t L>
void ZConvolutionProcessor<L>::ProcessEngine(Engine& engine, const float* const* inputs, float* const* outputs,
                                             int32_t count, int32_t channelCount)
{
    // Channels from this index on lack a convolution or a state and are copied through, or left
    // alone when processed in place.
    const int32_t ready = std::min(engine.convolutions.GetCount(), engine.states.GetCount());
    for (int32_t i = 0; i < channelCount; ++i)
    {
        if (i < ready)
            engine.convolutions[i]->Process(*engine.states[i], inputs[i], outputs[i], count);
        else if (inputs[i] != outputs[i])
            sig::Move(outputs[i], inputs[i], count);
    }
}

template <int32_t L>
void ZConvolutionProcessor<L>::BeginCrossfade()
{
    // Truncated to whole samples: 48000 Hz gives 2400, 22050 Hz gives 1102.
    const int32_t g = GetFadeLength();
    fadeGain_ = 1.0f;
    fadeStep_ = float(1.0 / double(g));
    fadeRemaining_ = g;
    // From here crossfading_ keeps a new load away from next_, taking over from loaderQueued_,
    // which is cleared below.
    crossfading_ = true;
    nextReady_.store(false, std::memory_order_relaxed);
    loaderQueued_.store(false, std::memory_order_relaxed);
}

template <int32_t L>
void ZConvolutionProcessor<L>::Process(const float* const* inputs, float* const* outputs, int32_t count)
{
    if (count <= 0)
        return;
    if (nextReady_.load(std::memory_order_acquire))
        BeginCrossfade();
    // The exchange stands last, so a request is consumed only when a load can really start;
    // otherwise it stays pending for a later block.
    if (!crossfading_ && !loaderQueued_.load(std::memory_order_acquire) &&
        reloadRequested_.exchange(false, std::memory_order_acq_rel))
    {
        // Set before the task is queued: a load that fails quickly clears the flag, and setting it
        // afterwards would overwrite that and block later reloads.
        loaderQueued_.store(true, std::memory_order_relaxed);
        ZWorkerPool& pool = ZWorkerPool::GetDefault();
        if (offline_ && !pool.IsRunning())
        {
            // Loads synchronously, so a successful load starts its fade at the first sample of
            // this same block.
            RunLoader();
            if (nextReady_.load(std::memory_order_acquire))
                BeginCrossfade();
        }
        else
            pool.AddTask(&loaderTask_, 2, true);
    }

    int32_t offset = 0;
    // At 48 kHz a 4096-sample block takes three pieces of 1024; the fade's 2400 samples end 352
    // into the third, and the last 1024 samples go to the plain path below.
    while (crossfading_ && offset < count)
    {
        const int32_t piece = std::min(count - offset, kPiece);
        CrossfadePiece(inputs, outputs, offset, piece);
        offset += piece;
    }
    if (offset == 0)
    {
        ProcessEngine(*current_, inputs, outputs, count, channelCount_);
    }
    else if (offset < count)
    {
        for (int32_t c = 0; c < channelCount_; ++c)
        {
            pieceInputs_[c] = inputs[c] + offset;
            pieceOutputs_[c] = outputs[c] + offset;
        }
        // The fade has ended by now, so current_ is already the new engine.
        ProcessEngine(*current_, pieceInputs_.Items(), pieceOutputs_.Items(), count - offset, channelCount_);
    }
}

template <int32_t L>
void ZConvolutionProcessor<L>::CrossfadePiece(const float* const* inputs, float* const* outputs, int32_t offset,
                                              int32_t count)
{
    // Samples of this piece that still belong to the fade.
    const int32_t m = std::clamp(fadeRemaining_, 0, count);
    for (int32_t c = 0; c < channelCount_; ++c)
    {
        pieceInputs_[c] = inputs[c] + offset;
        pieceOutputs_[c] = outputs[c] + offset;
    }
    // The next engine first: it must read the input before the current engine may overwrite it in place.
    ProcessEngine(*next_, pieceInputs_.Items(), pieceScratch_.Items(), count, channelCount_);
    ProcessEngine(*current_, pieceInputs_.Items(), pieceOutputs_.Items(), count, channelCount_);

    for (int32_t c = 0; c < channelCount_; ++c)
    {
        float* out = pieceOutputs_[c];
        const float* incoming = pieceScratch_[c];
        if (std::abs(fadeStep_) >= 1e-10f)
        {
            // Linear fade: the two start gains add up to 1 and the steps cancel. The old signal
            // must be scaled first, because the second call adds to the same buffer.
            ZVectorKernels::MulRamp(out, out, m, fadeGain_, -double(fadeStep_));
            ZVectorKernels::MulRampAdd(out, incoming, m, 1.0 - double(fadeGain_), double(fadeStep_));
        }
        else
        {
            if (std::abs(fadeGain_ - 1.0f) >= 1e-10f)
                sig::MulC(out, out, m, fadeGain_);
            if (std::abs(1.0f - fadeGain_) >= 1e-10f)
                ZVectorKernels::MulConstAdd(out, incoming, m, 1.0f - fadeGain_);
        }
        // After the fade only the next engine is heard.
        if (m < count)
            sig::Copy(out + m, incoming + m, count - m);
    }
    // From the count rather than by repeated subtraction, so that the gains do not depend on the block sizes.
    fadeRemaining_ -= m;
    // With 2400 samples and 1024 done, 1376 remain and the gain is about 0.573. Updated after the
    // channel loop so that all channels use the same ramp.
    fadeGain_ = float(double(fadeRemaining_) * double(fadeStep_));
    if (fadeRemaining_ <= 0)
    {
        // The replaced engine may still have stage tasks running; the next PrepareEngine stops
        // them before loading.
        std::swap(current_, next_);
        crossfading_ = false;
    }
}

// The template bodies live in this file, so another level count needs its own instantiations here.
template class ZConvolutionEngine<3>;
template class ZConvolutionEngine<6>;
template class ZConvolutionProcessor<3>;
template class ZConvolutionProcessor<6>;
