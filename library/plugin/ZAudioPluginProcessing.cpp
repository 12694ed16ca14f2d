// The block processing chain of ZAudioPlugin: audio thread, no allocation, no blocking lock.
#include "library/core/ZException.h"
#include "library/core/threads/ZLock.h"
#include "library/kernels/ZArrayKernels.h"
#include "library/kernels/ZStereoKernels.h"
#include "library/params/host/ZAudioPluginInterface.h"
#include "library/params/parameters/ZRampHorizon.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/plugin/definition/ZPluginDefinition.h"
#include "library/plugin/host/ZHostTempo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
void Copy(float* destination, const float* source, int32_t n)
{
    if (destination != source)
        std::memmove(destination, source, size_t(n) * sizeof(float));
}

void Zero(float* destination, int32_t n) { std::memset(destination, 0, size_t(n) * sizeof(float)); }

// The block's two locks, tried in order and released in reverse when the block leaves, as two ZLockGuard::Try
// would: without the general guard's checks of which lock it holds and how (every module takes the pair). The
// first (the processing lock) is tried through a brief hold.
class [[nodiscard]] BlockLocks
{
public:
    BlockLocks(ZLock& first, ZLock& second) noexcept
        : first_(first), second_(second), firstHeld_(first.TryLockThroughBriefHold()),
          secondHeld_(second.TryLockInline())
    {
    }
    BlockLocks(const BlockLocks&) = delete;
    BlockLocks& operator=(const BlockLocks&) = delete;
    ~BlockLocks()
    {
        if (secondHeld_)
            second_.UnlockInline();
        if (firstHeld_)
            first_.UnlockInline();
    }
    bool BothHeld() const { return firstHeld_ && secondHeld_; }

private:
    ZLock& first_;
    ZLock& second_;
    const bool firstHeld_;
    const bool secondHeld_;
};

}  // namespace

// ---- Host-block entry ----

void ZAudioPlugin::MarkAwake()
{
    if (asleep_.load(std::memory_order_relaxed))
        stateChanged_.store(true, std::memory_order_relaxed);
    asleep_.store(false, std::memory_order_relaxed);
    silenceCountdown_.store(2 * int32_t(std::lround(hostSampleRate_)), std::memory_order_relaxed);
    tailRequested_.store(false, std::memory_order_relaxed);
}

void ZAudioPlugin::WakeUp()
{
    for (ZAudioPlugin* p = this; p != nullptr; p = dynamic_cast<ZAudioPlugin*>(p->GetHostPlugin()))
        p->MarkAwake();
}

void ZAudioPlugin::ProcessInChunks(float* const* inputs, float* const* outputs, int32_t n, int32_t chunk,
                                   const ZPluginTransport& transport)
{
    const int32_t slots =
        std::min(kPointerSlots, std::max(GetInputPortCount(), GetOutputPortCount()) * GetPortStride());
    Pointers in;
    Pointers out;
    ZPluginTransport t = transport;
    const int32_t start = pieceStart_;
    for (int32_t done = 0; done < n; done += chunk)
    {
        pieceStart_ = start + done;
        const int32_t m = std::min(chunk, n - done);
        for (int32_t i = 0; i < slots; ++i)
        {
            in.slot[i] = inputs != nullptr && inputs[i] != nullptr ? inputs[i] + done : nullptr;
            out.slot[i] = outputs[i] != nullptr ? outputs[i] + done : nullptr;
        }
        ProcessChunk(inputs != nullptr ? in.slot : nullptr, out.slot, m, t);
        // Later chunks continue the host's position; the plug-in derives it from the previous chunk.
        t.position = -1;
        t.barStart = -1;
        t.samplePosition = -1;
        t.flags = uint8_t(t.flags & ZPluginTransport::kPlaying);
    }
    pieceStart_ = start;
}

// Here, where the block entry asks it (inline).
inline bool ZAudioPlugin::IsPlainBlock() const
{
    const ZChannelMode mode = ZChannelMode(effectiveMode_);
    return !appliedBypass_ && !bypass_.GetState() && crossfade_ >= 0.9999999999f && bypassLines_.GetCount() == 0 &&
           !limiterActive_ && channelCount_ <= GetProcessingChannelCount() && !(options_.agc && autoGain_ != nullptr) &&
           !(GetOversamplingFactor() >= 2 && oversampler_) && !options_.auditionDifference &&
           (mode == ZChannelMode::LeftRight || (mode >= ZChannelMode::Surround && enabledCount_ >= GetPortStride()));
}

void ZAudioPlugin::ProcessChunk(float* const* inputs, float* const* outputs, int32_t n,
                                const ZPluginTransport& transport)
{
    const int32_t inPorts = inputs != nullptr ? GetInputPortCount() : 0;
    const int32_t outPorts = GetOutputPortCount();
    const int32_t stride = GetPortStride();
    const int32_t p = GetProcessingChannelCount();
    // Read before the try-locks, while a load may store it. A module never sleeps by itself (asked first: the
    // process-wide switch is a call).
    const bool maySleep = !IsModule() && GetGlobalSleepOnSilence() &&
                          std::atomic_ref<bool>(options_.sleepOnSilence).load(std::memory_order_relaxed) &&
                          sleepCapable_.load(std::memory_order_relaxed);
    bool sleeping = false;

    if (maySleep && asleep_.load(std::memory_order_relaxed) && midiQueue_.GetCount() == 0)
        sleeping = !AnyAboveSilence(inputs, inPorts, stride, p, n);
    if (sleeping)
        ProcessSleepingChunk(outputs, n, transport);
    else
    {
        if (asleep_.load(std::memory_order_relaxed))
            MarkAwake();
        // The silent blocks left the ramp origins: they start where the values stand now.
        if (asleepOriginsOwed_)
            UpdateAsleep();
        const BlockLocks locks(GetProcessingLock(), GetBlockLock());
        if (!locks.BothHeld())
        {
            // A load, a preset change or a set-up holds the plug-in: the block passes unprocessed (the processed
            // channels through a bypass crossfade under way).
            if (inPorts == 0)
                PassInputThrough(inputs, outputs, n, 0);
            else
            {
                ProcessAudio_Dry(inputs, outputs, n, false);
                PassInputThrough(inputs, outputs, n, GetProcessingChannelCount());
            }
        }
        else
        {
            try
            {
                // Host changes a brief hold kept from the last blocks land before this one.
                if (HasDeferredHostChanges())
                    ApplyDeferredHostChanges();
                MarkBlockProcessed();
                if (IsPlainBlock())
                    ProcessPlainBlock(inputs, outputs, n, transport);
                else
                    ProcessAudio_Outer(inputs, outputs, n, transport);
            }
            catch (...)
            {
                // A stage that fails outputs the dry input of this block, never what its buffers held.
                PassInputThrough(inputs, outputs, n, 0);
            }
            // Ports whose processed channels fill their slots (a splitting module's two stereo outputs) in one
            // call, the others one call each.
            if (p == stride)
                ZVectorKernels::ClampChannels(outputs, outPorts * p, n, -kAbsurdLevel, kAbsurdLevel);
            else
                for (int32_t port = 0; port < outPorts; ++port)
                    ZVectorKernels::ClampChannels(outputs + port * stride, p, n, -kAbsurdLevel, kAbsurdLevel);
            // The class's sound dying away unheard in a bypass keeps it awake.
            if (maySleep && !bypassTailRunning_)
                UpdateSleepState(inputs, outputs, n);
            // Asked here: only the product's editor reads the audio, and every module's block passes this point.
            if (const ZPluginDefinition* definition = definition_.get();
                definition != nullptr && definition->IsFeedPresent())
                FeedEditorAnalysis(inputs, outputs, n);
        }
    }

    AfterChunk();

    // Deferred latency update: the control thread's interface timer finishes it (it allocates and waits).
    std::atomic<int32_t>& countdown = GetLatencyCountdown();
    int32_t left = countdown.load(std::memory_order_relaxed);
    if (left >= 0)
    {
        left -= n;
        countdown.store(left < 0 ? -1 : left, std::memory_order_relaxed);
        if (left < 0 && GetAdapter() != nullptr)
            GetAdapter()->RequestLatencyCheck(1);
    }
}

void ZAudioPlugin::FeedEditorAnalysis(const float* const* inputs, const float* const* outputs, int32_t n)
{
    ZPluginDefinition* definition = definition_.get();
    if (definition == nullptr || !definition->IsFeedPresent() || n <= 0 || GetOutputPortCount() == 0)
        return;
    const ZLockGuard guard = ZLockGuard::Try(definition->GetFeedLock());
    if (!guard.IsHeld())
        return;
    // The first port's processed channels.
    const int32_t channels = std::min(GetProcessingChannelCount(), GetPortStride());
    const float* const* in = inputs != nullptr && GetInputPortCount() > 0 ? inputs : nullptr;
    definition->ForEachFeedObject([&](ZEditorFeedObject& object) { object.FeedAudio(in, outputs, n, channels); });
}

void ZAudioPlugin::PassInputThrough(float* const* inputs, float* const* outputs, int32_t n, int32_t firstChannel)
{
    // Up to the port's last slot, as a sleeping block zeroes them, not to the set-up's channel count, which a
    // running set-up may be writing: a block that is not processed keeps no host buffer's leftovers anywhere.
    const int32_t inPorts = inputs != nullptr ? GetInputPortCount() : 0;
    const int32_t outPorts = GetOutputPortCount();
    const int32_t stride = GetPortStride();
    for (int32_t port = 0; port < outPorts; ++port)
        for (int32_t c = firstChannel; c < stride; ++c)
            if (float* y = outputs[port * stride + c])
            {
                const float* x = port < inPorts ? inputs[port * stride + c] : nullptr;
                if (x != nullptr)
                    Copy(y, x, n);
                else
                    Zero(y, n);
            }
}

// A sleeping block, out of the processed block's way (a module never sleeps): silence out, the host's changes and
// the arpeggiator moved on.
void ZAudioPlugin::ProcessSleepingChunk(float* const* outputs, int32_t n, const ZPluginTransport& transport)
{
    const int32_t outPorts = GetOutputPortCount();
    const int32_t stride = GetPortStride();
    const int32_t p = GetProcessingChannelCount();
    for (int32_t port = 0; port < outPorts; ++port)
        for (int32_t c = 0; c < std::max(p, stride); ++c)
            if (float* y = outputs[port * stride + c])
                Zero(y, n);
    const ZLockGuard processing = ZLockGuard::Try(GetProcessingLock());
    if (processing.IsHeld())
    {
        if (HasDeferredHostChanges())
            ApplyDeferredHostChanges();
        UpdateTransportInfo(transport);
        blockLength_ = n;
        // The host's changes of this block land and their curves move on, as in a processed block: in its pieces,
        // cut at their points, along their ramps and at the controls' glide turns, so that what moves on asleep
        // (the glides) moves as awake, whatever the host's blocks (a point inside a block is a VST 3 host's). A
        // silent block without them is one piece.
        const int32_t factor = std::max(GetOversamplingFactor(), 1);
        const ZLockGuard block = ZLockGuard::Try(GetBlockLock());
        if (block.IsHeld())
        {
            int32_t limit = subBlockLimit_;
            int32_t current = std::max(1, InterpolationPrepare(n, limit, modulationBlockLimit_));
            for (int32_t done = 0; done < n;)
            {
                const int32_t len = std::max(1, std::min({current, n - done, GetMotionLimit()}));
                ProcessAsleep(len * factor);
                current = InterpolationProcess(len, limit);
                done += len;
            }
            InterpolationFinish();
        }
        else
            ProcessAsleep(n * factor);
        if (arpeggiator_)
        {
            subBlockOffset_ = 0;
            midiOutputFactor_ = std::max(GetOversamplingFactor(), 1);
            arpeggiator_->ProcessNotes(n * midiOutputFactor_);
            midiOutputFactor_ = 1;
        }
        // Nothing sounds to cross-fade: a bypass switched meanwhile is complete when sound comes.
        const bool bypassed = bypass_.GetState();
        if (bypassed != appliedBypass_)
        {
            appliedBypass_ = bypassed;
            crossfade_ = 1.0f;
        }
    }
}

bool ZAudioPlugin::AnyAboveSilence(const float* const* channels, int32_t ports, int32_t stride, int32_t perPort,
                                   int32_t n)
{
    for (int32_t port = 0; port < ports; ++port)
        for (int32_t c = 0; c < perPort; ++c)
            if (const float* x = channels[port * stride + c];
                x != nullptr && ZVectorKernels::AnyAboveThreshold(x, n, kSilence))
                return true;
    return false;
}

bool ZAudioPlugin::UpdateSleepState(float* const* inputs, float* const* outputs, int32_t n)
{
    const int32_t stride = GetPortStride();
    const int32_t p = GetProcessingChannelCount();
    const int32_t inPorts = inputs != nullptr ? GetInputPortCount() : 0;
    if (AnyAboveSilence(outputs, GetOutputPortCount(), stride, p, n) || AnyAboveSilence(inputs, inPorts, stride, p, n))
    {
        MarkAwake();
        return false;
    }
    int32_t countdown = silenceCountdown_.load(std::memory_order_relaxed);
    bool tail = tailRequested_.load(std::memory_order_relaxed);
    if (countdown > 0)
        countdown -= n;
    if (!tail && countdown <= 0)
    {
        tail = true;
        countdown = GetSleepTail();
    }
    if (tail && countdown <= 0 && CanSleep())
        countdown = kSleepPermitted;
    silenceCountdown_.store(countdown, std::memory_order_relaxed);
    tailRequested_.store(tail, std::memory_order_relaxed);
    if (tail && countdown == kSleepPermitted)
    {
        if (!asleep_.load(std::memory_order_relaxed))
            stateChanged_.store(true, std::memory_order_relaxed);
        asleep_.store(true, std::memory_order_relaxed);
        return true;
    }
    return false;
}

// ---- Transport ----

[[gnu::always_inline]] inline void ZAudioPlugin::UpdateTransportInfo(const ZPluginTransport& t)
{
    ZPluginTransport& s = transport_;
    double tempo;
    int64_t samplePosition;
    double beat;
    // A host's own transport carries its mark: its blocks only move the positions on (ProcessPieces) after.
    const bool complete = t.complete.on || t.IsComplete();
    // Only a host's own transport says a tempo: a module's is its host's worked out, 120 where the host said none.
    if (!IsModule())
        RecordHostTempo(t.tempo);
    if (complete)
    {
        // Everything said (a module's block: its host's transport, worked out already): taken as it is.
        tempo = t.tempo;
        samplePosition = t.samplePosition;
        beat = t.position;
        s.numerator = t.numerator;
        s.denominator = t.denominator;
        s.barStart = t.barStart;
    }
    else
    {
        const int32_t previousLength = blockLength_;
        tempo = t.tempo >= 0 ? t.tempo : s.tempo;
        if (tempo < 0)
            tempo = 120;
        samplePosition =
            t.samplePosition >= 0 ? t.samplePosition : (s.samplePosition < 1 ? 0 : s.samplePosition) + previousLength;
        beat = t.position;
        if (beat < 0)
            beat = (hostSampleRate_ > 0 ? tempo * previousLength / (hostSampleRate_ * 60) : 0) +
                   (lastBeatPosition_ < 0 ? 0 : lastBeatPosition_);
        if (t.numerator > 0)
            s.numerator = t.numerator;
        if (s.numerator < 1)
            s.numerator = 4;
        if (t.denominator > 0)
            s.denominator = t.denominator;
        s.barStart = t.barStart >= 0 ? t.barStart : double(int64_t(beat) - int64_t(beat) % s.numerator);
    }
    s.loopStart = t.loopStart;
    s.loopEnd = t.loopEnd;
    const bool playing = (t.flags & ZPluginTransport::kPlaying) != 0;
    const bool wasPlaying = (s.flags & ZPluginTransport::kPlaying) != 0;
    uint8_t flags = 0;
    if ((t.flags & ZPluginTransport::kPlayStateChanged) != 0 || playing != wasPlaying)
        flags |= ZPluginTransport::kPlayStateChanged;
    if (playing)
        flags |= ZPluginTransport::kPlaying;
    if ((t.flags & ZPluginTransport::kPositionJumped) != 0 ||
        (lastBeatPosition_ >= 0 && std::fabs(beat - lastBeatPosition_) > 2))
        flags |= ZPluginTransport::kPositionJumped;
    s.flags = flags;
    s.tempo = tempo;
    s.samplePosition = samplePosition;
    s.position = beat;
    s.complete.on = complete || s.IsComplete();
    lastBeatPosition_ = beat;
    midiTransport_ = ZMIDIProcessor::Transport{tempo, beat, GetSampleRate()};
}

// ---- Outer block ----

void ZAudioPlugin::ProcessAudio_Outer(float* const* inputs, float* const* outputs, int32_t n,
                                      const ZPluginTransport& transport)
{
    UpdateTransportInfo(transport);
    blockLength_ = n;
    const int32_t inPorts = inputs != nullptr ? GetInputPortCount() : 0;
    const int32_t outPorts = GetOutputPortCount();
    const int32_t pairs = std::min(inPorts, outPorts);
    const int32_t stride = GetPortStride();
    const int32_t p = GetProcessingChannelCount();
    const int32_t total = channelCount_;

    const bool bypassed = bypass_.GetState();
    if (bypassed != appliedBypass_)
    {
        appliedBypass_ = bypassed;
        // Nothing has sounded since the set-up (RequestFirstBlockSettle): a bypass the host set before playing is
        // complete from the first sample. A switch back while the cross-fade runs turns it where it stands
        // (started over from the far end, it stepped the output by the part already faded).
        if (settleRampsPending_.load(std::memory_order_relaxed))
            crossfade_ = 1.0f;
        else
            crossfade_ = crossfade_ < 1.0f ? 1.0f - crossfade_ : 0.0f;
        // A bypass complete from the first sample follows no sound.
        bypassTailRunning_ = bypassed && options_.smartBypass && crossfade_ < 1.0f && !bypassTail_.IsEmpty();
        bypassTailQuiet_ = 0;
    }
    if (!options_.smartBypass)
        crossfade_ = 1.0f;

    // Channels above the processed ones pass through, latency-aligned.
    if (total > p)
    {
        int32_t line = 0;
        for (int32_t port = 0; port < pairs; ++port)
            for (int32_t c = p; c < std::min(total, stride); ++c)
            {
                const float* x = inputs[port * stride + c];
                float* y = outputs[port * stride + c];
                if (y == nullptr || x == nullptr)
                    continue;
                if (line < extraLines_.GetCount())
                    extraLines_[line++]->Process(x, y, n);
                else
                    Copy(y, x, n);
            }
        for (int32_t port = inPorts; port < outPorts; ++port)
            for (int32_t c = p; c < std::min(total, stride); ++c)
                if (float* y = outputs[port * stride + c])
                    Zero(y, n);
    }

    if ((bypassed && !options_.smartBypass) ||
        (bypassed && bypassLines_.GetCount() == 0 && crossfade_ >= 0.9999999999f))
    {
        if (bypassTailRunning_)
            bypassTailRunning_ = RunBypassTail(n);
        ProcessAudio_Dry(inputs, outputs, n, true);
        return;
    }
    UpdateModulationFlags();
    if (options_.agc && autoGain_ != nullptr && inPorts > 0)
        autoGain_->ProcessInput(inputs, n, p);

    // Working inputs: a copy whenever the chain changes them or the host processes in place.
    Pointers work;
    float* const* working = inputs;
    if (inPorts > 0 && (inputs[0] == outputs[0] || ZChannelMode(effectiveMode_) != ZChannelMode::LeftRight))
    {
        for (int32_t i = 0; i < inPorts * stride && i < kPointerSlots; ++i)
            work.slot[i] = inputs[i];
        CopyWorkingInputs(inputs, inPorts, n, work.slot, kPointerSlots);
        working = work.slot;
    }

    const int32_t factor = GetOversamplingFactor();
    if (factor >= 2 && oversampler_)
    {
        Pointers upIn;
        Pointers upOut;
        const int32_t ports = std::max(inPorts, outPorts);
        int32_t state = 0;
        for (int32_t port = 0; port < ports; ++port)
            for (int32_t c = 0; c < p; ++c)
            {
                ZOversamplerChannelState& s = *oversamplerStates_[state++];
                if (inPorts > 0)
                {
                    oversampler_->Upsample(s, port < inPorts ? working[port * stride + c] : nullptr, n);
                    upIn.slot[port * stride + c] = s.UpBuffer();
                }
                else
                {
                    oversampler_->PrepareChannel(s, n);
                    upIn.slot[port * stride + c] = nullptr;
                }
                upOut.slot[port * stride + c] = s.HighRateBuffer();
            }
        midiOutputFactor_ = factor;
        ProcessAudio_Inner(inPorts > 0 ? upIn.slot : nullptr, upOut.slot, factor * n);
        midiOutputFactor_ = 1;
        state = 0;
        for (int32_t port = 0; port < ports; ++port)
            for (int32_t c = 0; c < p; ++c)
            {
                ZOversamplerChannelState& s = *oversamplerStates_[state++];
                if (port < outPorts && outputs[port * stride + c] != nullptr)
                    oversampler_->Downsample(s, outputs[port * stride + c], n, false);
            }
        const double ceiling = GetOutputCeiling();
        if (ceiling >= 0 && outPorts > 0)
            for (int32_t c = 0; c < p; ++c)
                if (float* y = outputs[c])
                    ZVectorKernels::Clamp(y, y, n, -float(ceiling), float(ceiling));
    }
    else
        ProcessAudio_Inner(inPorts > 0 ? working : nullptr, outputs, n);

    if (options_.agc && autoGain_ != nullptr)
        autoGain_->ProcessOutput(outputs, n, p);
    if (limiterActive_ && p > 0 && n > 0 && outPorts > 0)
        ApplySafetyLimiter(outputs, n);

    if (bypassed || crossfade_ < 0.9999999999f)
        ProcessAudio_Dry(working, outputs, n, true);
    else if (bypassLines_.GetCount() > 0)
    {
        int32_t line = 0;
        for (int32_t port = 0; port < pairs; ++port)
            for (int32_t c = 0; c < p; ++c)
            {
                const float* x = working[port * stride + c];
                Ring& ring = *bypassLines_[line++];
                if (x != nullptr)
                    ring.Write(x, n);
            }
    }
}

bool ZAudioPlugin::RunBypassTail(int32_t n)
{
    const int32_t outPorts = std::max(GetOutputPortCount(), 1);
    const int32_t stride = GetPortStride();
    const int32_t p = std::max(GetProcessingChannelCount(), 1);
    const int32_t chunk = GetPreparedHostChunk();
    if (n > chunk || bypassTail_.GetCount() < (1 + outPorts * p) * chunk || p > stride)
        return false;
    float* const silence = bypassTail_.Items();
    Zero(silence, n);
    Pointers in;
    Pointers out;
    std::fill(std::begin(in.slot), std::end(in.slot), nullptr);
    std::fill(std::begin(out.slot), std::end(out.slot), nullptr);
    const int32_t inPorts = GetInputPortCount();
    for (int32_t port = 0; port < inPorts; ++port)
        for (int32_t c = 0; c < p; ++c)
            in.slot[port * stride + c] = silence;
    for (int32_t port = 0; port < outPorts; ++port)
        for (int32_t c = 0; c < p; ++c)
            out.slot[port * stride + c] = silence + (1 + port * p + c) * chunk;
    UpdateModulationFlags();
    ProcessAudio_Inner(inPorts > 0 ? in.slot : nullptr, out.slot, n);
    bypassTailQuiet_ = AnyAboveSilence(out.slot, outPorts, stride, p, n) ? 0 : bypassTailQuiet_ + n;
    return bypassTailQuiet_ < GetQuietToStop();
}

void ZAudioPlugin::ApplySafetyLimiter(float* const* outputs, int32_t n)
{
    const double release = limiterRelease_;
    for (int32_t c = 0, p = GetProcessingChannelCount(); c < p; ++c)
    {
        float* y = outputs[c];
        if (y == nullptr)
            continue;
        double e = limiterState_[2 * c];
        double g = limiterState_[2 * c + 1];
        for (int32_t i = 0; i < n; ++i)
        {
            const double x = y[i];
            // Envelope weight and decay are 0 after set-up: e is the instantaneous power.
            e = x * x;
            const double s = std::sqrt(e);
            g = s > g ? s : s + (g - s) * release;
            if (g >= kSafetyCeiling)
                y[i] = float(x * kSafetyCeiling / g);
        }
        limiterState_[2 * c] = e;
        limiterState_[2 * c + 1] = g;
    }
}

// ---- Dry path and crossfade ----

void ZAudioPlugin::ProcessAudio_Dry(float* const* inputs, float* const* outputs, int32_t n, bool useDelayLines)
{
    const int32_t inPorts = inputs != nullptr ? GetInputPortCount() : 0;
    const int32_t outPorts = GetOutputPortCount();
    const int32_t pairs = std::min(inPorts, outPorts);
    const int32_t stride = GetPortStride();
    const int32_t p = GetProcessingChannelCount();
    const bool lines = useDelayLines && bypassLines_.GetCount() > 0;
    const bool bypassed = appliedBypass_;
    if (crossfade_ >= 0.9999999999f)
    {
        int32_t line = 0;
        for (int32_t port = 0; port < pairs; ++port)
            for (int32_t c = 0; c < p; ++c)
            {
                const float* x = inputs[port * stride + c];
                float* y = outputs[port * stride + c];
                Ring* ring = lines ? bypassLines_[line++] : nullptr;
                if (x == nullptr || y == nullptr)
                    continue;
                if (ring != nullptr)
                    ring->Process(x, y, n);
                else
                    Copy(y, x, n);
            }
    }
    else if (n > 0)
    {
        const float step = hostSampleRate_ > 0 ? float(20.0 / hostSampleRate_) : 1.0f;
        const float start = bypassed ? 1.0f - crossfade_ : crossfade_;
        const float delta = bypassed ? -step : step;
        float reached = 1.0f;
        bool mixed = false;
        // Without delay lines (the busy path) the output buffer holds no processed signal: it counts as dry.
        const bool processedIsDry = !useDelayLines;
        int32_t line = 0;
        for (int32_t port = 0; port < pairs; ++port)
            for (int32_t c = 0; c < p; ++c)
            {
                const float* x = inputs[port * stride + c];
                float* y = outputs[port * stride + c];
                Ring* ring = lines ? bypassLines_[line++] : nullptr;
                if (x == nullptr || y == nullptr)
                    continue;
                float t = start;
                const int32_t length = ring != nullptr ? ring->data.GetCount() : 0;
                float* data = ring != nullptr ? ring->data.Items() : nullptr;
                int32_t position = ring != nullptr ? ring->position : 0;
                for (int32_t i = 0; i < n; ++i)
                {
                    float dry = x[i];
                    if (data != nullptr)
                    {
                        dry = data[position];
                        data[position] = x[i];
                        if (++position == length)
                            position = 0;
                    }
                    const float processed = processedIsDry ? dry : y[i];
                    y[i] = (processed - dry) * t + dry;
                    t = std::clamp(t + delta, 0.0f, 1.0f);
                }
                if (ring != nullptr)
                    ring->position = position;
                reached = t;
                mixed = true;
            }
        if (!mixed)
            reached = 1.0f;
        crossfade_ = bypassed ? (mixed ? 1.0f - reached : 0.0f) : reached;
        if (!mixed && bypassed)
            crossfade_ = 0.0f;
    }
    for (int32_t port = inPorts; port < outPorts; ++port)
        for (int32_t c = 0; c < p; ++c)
            if (float* y = outputs[port * stride + c])
                Zero(y, n);
}

// ---- Sleeping ----

void ZAudioPlugin::UpdateAsleep(bool origins)
{
    const ZLockGuard processing = ZLockGuard::Try(GetProcessingLock());
    const ZLockGuard block = ZLockGuard::Try(GetBlockLock());
    if (!processing.IsHeld() || !block.IsHeld())
        return;
    asleepOrigins_ = origins;
    UpdateAsleepLocked();
    asleepOrigins_ = true;
    asleepOriginsOwed_ = !origins;
}

void ZAudioPlugin::PassAsleep(int32_t n)
{
    if (!KeepsTimeAsleep())
        return;
    const ZLockGuard processing = ZLockGuard::Try(GetProcessingLock());
    const ZLockGuard block = ZLockGuard::Try(GetBlockLock());
    if (processing.IsHeld() && block.IsHeld())
        ProcessAsleep(n);
}

void ZAudioPlugin::UpdateAsleepLocked()
{
    if (TakeProcessingUpdatePending())
        UpdateProcessing();
    // Nothing sounds to cross-fade (asleep, or before the first block a host's settle reaches its modules): a
    // bypass switched meanwhile is complete when sound comes, so a module a state leaves bypassed passes its
    // input from the first sample.
    const bool bypassed = bypass_.GetState();
    if (bypassed != appliedBypass_)
    {
        appliedBypass_ = bypassed;
        crossfade_ = 1.0f;
    }
    if (asleepOrigins_)
        TakeRampOrigins();
}

void ZAudioPlugin::TakeRampOrigins()
{
    for (int32_t row = 0; row < GetParameterCount(); ++row)
        if (ZParameter* parameter = GetParameter(row))
            parameter->ResetRampOrigin();
}

void ZAudioPlugin::UpdateRampOrigins()
{
    const ZLockGuard processing = ZLockGuard::Try(GetProcessingLock());
    const ZLockGuard block = ZLockGuard::Try(GetBlockLock());
    if (processing.IsHeld() && block.IsHeld())
        TakeRampOrigins();
}

// ---- Inner block ----

namespace
{
bool IsStereoChannelMode(ZChannelMode mode)
{
    return mode >= ZChannelMode::Left && mode <= ZChannelMode::StereoZeroMono;
}
// The modes that take the mid and side of the input prepare them in a copy.
bool CopiesChannelModeInput(ZChannelMode mode)
{
    return mode >= ZChannelMode::Mono && mode <= ZChannelMode::StereoZeroMono;
}
bool IsSurroundChannelMode(ZChannelMode mode) { return mode >= ZChannelMode::Surround; }
// The modes that process the right channel (or the side) in the left's place.
bool SwapsChannelModeOutputs(ZChannelMode mode)
{
    return mode == ZChannelMode::Right || mode == ZChannelMode::Stereo || mode == ZChannelMode::RightZeroLeft ||
           mode == ZChannelMode::StereoZeroMono;
}
}  // namespace

void ZAudioPlugin::ProcessAudio_Inner(float* const* inputs, float* const* outputs, int32_t n)
{
    InnerBlock block;
    block.inPorts = inputs != nullptr ? GetInputPortCount() : 0;
    block.outPorts = GetOutputPortCount();
    block.pairs = std::min(block.inPorts, block.outPorts);
    block.stride = GetPortStride();
    block.channels = GetProcessingChannelCount();
    block.mode = ZChannelMode(effectiveMode_);
    block.slots = std::max(block.inPorts, block.outPorts) * block.stride;
    // Each side's pointers, the slots beyond its ports null.
    const int32_t used = std::min(block.slots, kPointerSlots);
    const int32_t inUsed = std::min(block.inPorts * block.stride, used);
    const int32_t outUsed = std::min(block.outPorts * block.stride, used);
    for (int32_t i = 0; i < used; ++i)
    {
        block.in.slot[i] = i < inUsed ? inputs[i] : nullptr;
        block.out.slot[i] = i < outUsed ? outputs[i] : nullptr;
    }
    const bool stereoMode = block.channels == 2 && IsStereoChannelMode(block.mode);
    if (block.inPorts > 0 && block.channels == 2 && CopiesChannelModeInput(block.mode))
        CopyChannelModeInput(block, n);
    PreProcessBlock(block.inPorts > 0 ? block.in.slot : nullptr, block.out.slot, n);
    if (stereoMode)
        PrepareStereoChannelMode(block, n);
    else if (IsSurroundChannelMode(block.mode) && enabledCount_ < block.stride)
        PackEnabledChannels(block, n);
    ProcessSubBlocks(block.in.slot, block.out.slot, block.inPorts, block.slots, n);
    if (IsSurroundChannelMode(block.mode))
    {
        if (block.packed)
            block.out = block.fullOut;
        ApplySurroundVolumes(block.out.slot, block.outPorts, block.channels, block.stride, n);
    }
    else if (stereoMode)
        for (int32_t port = 0; port < block.outPorts; ++port)
            CompleteStereoChannelMode(block, port, n);
    if (options_.auditionDifference && block.inPorts > 0)
        ApplyDifferenceSignal(inputs, outputs, block, n);
}

[[gnu::always_inline]] inline void ZAudioPlugin::ProcessPlainBlock(float* const* inputs, float* const* outputs,
                                                                   int32_t n, const ZPluginTransport& transport)
{
    // The outer block's steps that apply.
    UpdateTransportInfo(transport);
    blockLength_ = n;
    const int32_t inPorts = inputs != nullptr ? GetInputPortCount() : 0;
    const int32_t outPorts = GetOutputPortCount();
    const int32_t stride = GetPortStride();
    const int32_t p = GetProcessingChannelCount();
    const ZChannelMode mode = ZChannelMode(effectiveMode_);
    if (!options_.smartBypass)
        crossfade_ = 1.0f;
    UpdateModulationFlags();
    // The inner block's pointers: each side's ports, the slots beyond them up to the other side's null; the
    // inputs copied whenever the host processes in place or the mode is not the plain one.
    const int32_t slots = std::min(std::max(inPorts, outPorts) * stride, kPointerSlots);
    const int32_t inSlots = std::min(inPorts * stride, slots);
    const int32_t outSlots = std::min(outPorts * stride, slots);
    const bool copyInputs = inPorts > 0 && (inputs[0] == outputs[0] || mode != ZChannelMode::LeftRight);
    // A side whose ports fill every slot serves as given (a module's usual block: the side-chain port makes the
    // inputs the wider side); only the other side is copied and padded with nulls.
    Pointers in;
    Pointers out;
    float* const* inner = inputs;
    float* const* outer = outputs;
    if (inputs != nullptr && (copyInputs || inSlots < slots))
    {
        for (int32_t i = 0; i < slots; ++i)
            in.slot[i] = i < inSlots ? inputs[i] : nullptr;
        if (copyInputs)
            CopyWorkingInputs(inputs, inPorts, n, in.slot, slots);
        inner = in.slot;
    }
    if (outSlots < slots)
    {
        if (outSlots == 2 && slots == 4)
        {
            // A side-chain module's single stereo output port (most of them): its pair, then the nulls, without
            // the loops' set-up.
            out.slot[0] = outputs[0];
            out.slot[1] = outputs[1];
            out.slot[2] = nullptr;
            out.slot[3] = nullptr;
        }
        else
        {
            int32_t i = 0;
            for (; i + 1 < outSlots; i += 2)
            {
                out.slot[i] = outputs[i];
                out.slot[i + 1] = outputs[i + 1];
            }
            for (; i < outSlots; ++i)
                out.slot[i] = outputs[i];
            for (; i + 1 < slots; i += 2)
                out.slot[i] = out.slot[i + 1] = nullptr;
            for (; i < slots; ++i)
                out.slot[i] = nullptr;
        }
        outer = out.slot;
    }
    // The inner block's steps that apply.
    PreProcessBlock(inPorts > 0 ? inner : nullptr, outer, n);
    ProcessSubBlocks(inPorts > 0 ? inner : nullptr, outer, inPorts, slots, n);
    if (IsSurroundChannelMode(mode))
        ApplySurroundVolumes(outer, outPorts, p, stride, n);
}

void ZAudioPlugin::CopyWorkingInputs(float* const* inputs, int32_t inPorts, int32_t n, float** slots, int32_t count)
{
    const int32_t p = GetProcessingChannelCount();
    const int32_t stride = GetPortStride();
    float* block = workInputs_.Items();
    for (int32_t port = 0; port < inPorts; ++port)
        for (int32_t c = 0; c < p; ++c)
        {
            float* copy = block + (size_t(port) * p + c) * n;
            const float* x = inputs[port * stride + c];
            if (x != nullptr)
                Copy(copy, x, n);
            else
                Zero(copy, n);
            if (port * stride + c < count)
                slots[port * stride + c] = copy;
        }
}

// The first port's left and right go to a copy that the mode's preparation may change.
void ZAudioPlugin::CopyChannelModeInput(InnerBlock& block, int32_t n)
{
    float* copy = modeCopy_.Items();
    Copy(copy, block.in.slot[0], n);
    Copy(copy + n, block.in.slot[1], n);
    block.in.slot[0] = copy;
    block.in.slot[1] = copy + n;
}

// Modes 1 to 10 before processing: each input port's pair rearranged, and the output pointers exchanged where
// the right channel (or the side) is processed in the left's place.
void ZAudioPlugin::PrepareStereoChannelMode(InnerBlock& block, int32_t n)
{
    const int32_t stride = block.stride;
    for (int32_t port = 0; port < block.inPorts; ++port)
    {
        float*& left = block.in.slot[port * stride];
        float*& right = block.in.slot[port * stride + 1];
        switch (block.mode)
        {
        case ZChannelMode::Right:
            std::swap(left, right);
            break;
        case ZChannelMode::Mono:
        case ZChannelMode::MonoStereo:
        case ZChannelMode::MonoZeroStereo:
            ZVectorKernels::LRToMidSideHalf(left, right, left, right, n);
            break;
        case ZChannelMode::Stereo:
        case ZChannelMode::StereoZeroMono:
            ZVectorKernels::LRToMidSideHalf(left, right, left, right, n);
            std::swap(left, right);
            break;
        case ZChannelMode::LeftRightNegated:
            ZVectorKernels::Negate(right, n);
            break;
        case ZChannelMode::LeftZeroRight:
            Zero(right, n);
            break;
        case ZChannelMode::RightZeroLeft:
            std::swap(left, right);
            Zero(right, n);
            break;
        default:
            break;
        }
    }
    if (SwapsChannelModeOutputs(block.mode))
        for (int32_t port = 0; port < block.outPorts; ++port)
            std::swap(block.out.slot[port * stride], block.out.slot[port * stride + 1]);
}

// Surround and ambisonics with channels switched off: the enabled channels run packed at the start of each
// port's row, the others pass through their dry-channel delay lines.
void ZAudioPlugin::PackEnabledChannels(InnerBlock& block, int32_t n)
{
    const int32_t stride = block.stride;
    block.fullOut = block.out;
    block.packed = true;
    Pointers packedIn;
    Pointers packedOut;
    for (int32_t i = 0; i < block.slots; ++i)
        packedIn.slot[i] = packedOut.slot[i] = nullptr;
    const bool haveLines = dryLines_.GetCount() > 0;
    for (int32_t port = 0; port < std::max(block.inPorts, block.outPorts); ++port)
    {
        int32_t packedChannel = 0;
        for (int32_t c = 0; c < block.channels; ++c)
        {
            if (workingEnabled_[c] != 0)
            {
                if (port < block.inPorts)
                    packedIn.slot[port * stride + packedChannel] = block.in.slot[port * stride + c];
                if (port < block.outPorts)
                    packedOut.slot[port * stride + packedChannel] = block.out.slot[port * stride + c];
                ++packedChannel;
            }
            else if (port < block.pairs)
            {
                const float* source = block.in.slot[port * stride + c];
                float* destination = block.out.slot[port * stride + c];
                if (source == nullptr || destination == nullptr)
                    continue;
                if (haveLines)
                    dryLines_[port * block.channels + c]->Process(source, destination, n);
                else
                    Copy(destination, source, n);
            }
        }
    }
    block.in = packedIn;
    block.out = packedOut;
}

namespace
{
// Puts the ramp horizon's slot back (when a piece set it) and ends the plug-in's own note of it, however the
// pieces end.
struct ZPieceHorizonRestore
{
    ZAudioPluginBase& plugin;
    int32_t outer;
    bool set = false;
    ~ZPieceHorizonRestore()
    {
        if (set)
            ZRampHorizon::Set(outer);
        plugin.SetPieceHorizon(-1);
    }
};
}  // namespace

// Sub-blocks at MIDI offsets and parameter-ramp ends. Inline: every module's block runs it, mostly as one piece
// (the pieces are out of line).
[[gnu::always_inline]] inline void ZAudioPlugin::ProcessSubBlocks(float* const* in, float* const* out, int32_t inPorts,
                                                                  int32_t slots, int32_t n)
{
    int32_t limit = subBlockLimit_;
    const int32_t first = std::max(1, InterpolationPrepare(n, limit, modulationBlockLimit_));
    // Most blocks of most modules bring no event: the queue's calls are skipped then.
    const bool queued = midiQueue_.GetCount() > 0;
    if (midiQueue_.GetCount() >= 2)
        midiQueue_.Sort();
    const int32_t midiCut = queued ? midiQueue_.FirstPositiveOffset() : -1;
    const int32_t motionLimit = GetMotionLimit();
    const int32_t firstLength = std::min(midiCut > 0 ? std::min(first, midiCut) : first, std::max(1, motionLimit));
    subBlockOffset_ = 0;
    // Each piece runs with the values at its first sample; the curves move on to its end after it. (Moved on
    // before it, a change would sound from the start of the piece that ends on its sample.)
    // Ramps started in a piece may reach to the next glide turn (this plug-in's, or its host's stretch). A module
    // inside its host's piece takes the horizon that piece set (what the slot holds then).
    const ZAudioPluginBase* host = GetHostPlugin();
    const int32_t outerHorizon =
        host != nullptr && host->GetPieceHorizon() >= 0 ? host->GetPieceHorizon() : ZRampHorizon::Get();
    if (firstLength < n)
    {
        ProcessPieces(in, out, inPorts, slots, n, firstLength, limit, outerHorizon);
        return;
    }
    ZPieceHorizonRestore restore{*this, outerHorizon};
    // Only an event (a controller that moves a control) can move the next turn between here and the piece.
    if (queued)
        DispatchMIDIEvents(n, false);
    const int32_t own = queued ? GetMotionLimit() : motionLimit;
    const int32_t outer = outerHorizon > 0 ? outerHorizon : INT32_MAX;
    const int32_t h = std::min(own, outer);
    // The horizon is a thread-local slot: set only when this piece changes it (a module mostly inherits its
    // host's), and put back only then.
    const int32_t horizon = h == INT32_MAX ? 0 : h;
    if (horizon != outerHorizon)
    {
        ZRampHorizon::Set(horizon);
        restore.set = true;
    }
    SetPieceHorizon(horizon > 0 ? horizon : 0);
    ProcessAudio(inPorts > 0 ? in : nullptr, out, n);
    InterpolationProcess(n, n);
    if (midiQueue_.GetCount() > 0)
        midiQueue_.Advance(n);
    InterpolationFinish();
}

// A block of several pieces, the first firstLength samples long.
void ZAudioPlugin::ProcessPieces(float* const* in, float* const* out, int32_t inPorts, int32_t slots, int32_t n,
                                 int32_t firstLength, int32_t limit, int32_t outerHorizon)
{
    ZPieceHorizonRestore restore{*this, outerHorizon, true};
    const auto horizonAt = [this, outerHorizon](int32_t offset)
    {
        const int32_t own = GetMotionLimit();
        const int32_t outer = outerHorizon > 0 ? outerHorizon - offset : INT32_MAX;
        const int32_t h = std::min(own, outer);
        return h == INT32_MAX ? 0 : h;
    };
    const int32_t used = std::min(slots, kPointerSlots);
    Pointers subIn;
    Pointers subOut;
    for (int32_t i = 0; i < used; ++i)
    {
        subIn.slot[i] = in != nullptr ? in[i] : nullptr;
        subOut.slot[i] = out[i];
    }
    int32_t remaining = n;
    int32_t current = firstLength;
    while (remaining > 0)
    {
        int32_t len = std::max(1, std::min({current, remaining, GetMotionLimit()}));
        len = DispatchMIDIEvents(len, true);
        const int32_t horizon = horizonAt(n - remaining);
        ZRampHorizon::Set(horizon);
        SetPieceHorizon(horizon > 0 ? horizon : 0);
        ProcessAudio(inPorts > 0 ? subIn.slot : nullptr, subOut.slot, len);
        current = InterpolationProcess(len, limit);
        midiQueue_.Advance(len);
        remaining -= len;
        if (remaining > 0)
        {
            subBlockOffset_ += len;
            transport_.samplePosition += len;
            const double rate = GetSampleRate();
            if (rate > 0)
                transport_.position += len * transport_.tempo / (60 * rate);
            midiTransport_ = ZMIDIProcessor::Transport{transport_.tempo, transport_.position, rate};
            for (int32_t i = 0; i < used; ++i)
            {
                if (subIn.slot[i] != nullptr)
                    subIn.slot[i] += len;
                if (subOut.slot[i] != nullptr)
                    subOut.slot[i] += len;
            }
            current = std::max(1, current);
        }
    }
    InterpolationFinish();
}

// Surround and ambisonics after processing: each channel by its surround volume.
void ZAudioPlugin::ApplySurroundVolumes(float* const* out, int32_t outPorts, int32_t channels, int32_t stride,
                                        int32_t n)
{
    for (int32_t port = 0; port < outPorts; ++port)
        for (int32_t c = 0; c < channels; ++c)
        {
            float* y = out[port * stride + c];
            const float gain = c < surround_.volumes.GetCount() ? float(surround_.volumes[c]) : 1.0f;
            if (y != nullptr && gain != 1.0f)
                for (int32_t i = 0; i < n; ++i)
                    y[i] *= gain;
        }
}

// Modes 1 to 10 after processing, on one output port: the untouched side passed through (or silenced), the
// pointers exchanged back and the mid/side decoded.
void ZAudioPlugin::CompleteStereoChannelMode(InnerBlock& block, int32_t port, int32_t n)
{
    const int32_t stride = block.stride;
    float*& outLeft = block.out.slot[port * stride];
    float*& outRight = block.out.slot[port * stride + 1];
    const bool hasInput = port < block.inPorts;
    const auto dryRight = [&]
    {
        if (hasInput)
        {
            if (dryLines_.GetCount() > 0)
                dryLines_[0]->Process(block.in.slot[port * stride + 1], outRight, n);
            else
                Copy(outRight, block.in.slot[port * stride + 1], n);
        }
        else
            Zero(outRight, n);
        ProcessBypassed(outRight, n, 1);
    };
    const auto silenceRight = [&]
    {
        Zero(outRight, n);
        ProcessBypassed(outRight, n, 1);
    };
    const auto swapBack = [&]
    {
        if (hasInput)
            std::swap(block.in.slot[port * stride], block.in.slot[port * stride + 1]);
        std::swap(outLeft, outRight);
    };
    const auto decode = [&] { ZVectorKernels::MidSideToLR(outLeft, outRight, outLeft, outRight, n); };
    switch (block.mode)
    {
    case ZChannelMode::Left:
    case ZChannelMode::LeftZeroRight:
        dryRight();
        break;
    case ZChannelMode::Right:
    case ZChannelMode::RightZeroLeft:
        dryRight();
        swapBack();
        break;
    case ZChannelMode::Mono:
        dryRight();
        decode();
        break;
    case ZChannelMode::Stereo:
        dryRight();
        swapBack();
        decode();
        break;
    case ZChannelMode::MonoStereo:
        decode();
        break;
    case ZChannelMode::MonoZeroStereo:
        silenceRight();
        decode();
        break;
    case ZChannelMode::StereoZeroMono:
        silenceRight();
        swapBack();
        decode();
        break;
    default:
        break;
    }
}

// Difference signal: the outputs minus the inputs, the inputs through their latency lines when there are any.
void ZAudioPlugin::ApplyDifferenceSignal(float* const* inputs, float* const* outputs, const InnerBlock& block,
                                         int32_t n)
{
    int32_t line = 0;
    float* scratch = differenceScratch_.Items();
    for (int32_t port = 0; port < block.pairs; ++port)
        for (int32_t c = 0; c < block.channels; ++c)
        {
            const float* x = inputs[port * block.stride + c];
            float* y = outputs[port * block.stride + c];
            if (x == nullptr || y == nullptr)
                continue;
            if (differenceLines_.GetCount() > 0)
            {
                differenceLines_[line++]->Process(x, scratch, n);
                x = scratch;
            }
            for (int32_t i = 0; i < n; ++i)
                y[i] -= x[i];
        }
}

int32_t ZAudioPlugin::DispatchMIDIEvents(int32_t length, bool)
{
    // Ramp ends are already part of the length the interpolation gave.
    return midiQueue_.DispatchDue(midi_, length);
}

// ---- Class block ----

[[gnu::always_inline]] inline void ZAudioPlugin::ProcessAudio(float* const* inputs, float* const* outputs, int32_t n)
{
    ZContainExceptions("ZAudioPlugin::ProcessAudio_Prepare", [&] { ProcessModulation(inputs, n); });
    // The arpeggiator follows the modulators and the multiparameters' motion of this sub-block.
    if (arpeggiatorRun_ != nullptr)
        arpeggiatorRun_->ProcessNotes(n);
    // VST 3 hands every change over with the audio, an offline render its automation's first values with the
    // first block: gliding to them from the defaults would fade the render's start. As when asleep, ramps and
    // moves end where the values stand.
    if (settleRampsPending_.load(std::memory_order_relaxed) &&
        settleRampsPending_.exchange(false, std::memory_order_relaxed))
        UpdateAsleep();
    if (TakeProcessingUpdatePending())
        UpdateProcessing();
    ProcessBasicPlugin(inputs, outputs, n);
}
