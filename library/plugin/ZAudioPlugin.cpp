/*
 * Runs the shared side of an audio plug-in: building its parts, set-up for a sample rate and
 * channel mode, oversampling, latency compensation, preset stepping and MIDI routing. Initialize
 * builds the parts, then Setup takes the processing and block locks and lets Setup_Locked derive
 * everything that depends on rate, factor and channels. That derivation is ordered: the
 * oversampling factor comes first, then channel counts, oversampler, delay lines and scratch
 * buffers, each reading what the earlier ones stored. Latency changes run Setup again before the
 * new total goes to the host adapter. MIDI passes through a processor that can divert notes to an
 * arpeggiator and forwards the messages to the controller set.
 */
#include "library/plugin/ZAudioPlugin.h"

#include "library/core/ZException.h"
#include "library/plugin/config/ZPluginConfiguration.h"
#include "library/plugin/definition/ZPluginDefinition.h"
#include "library/plugin/host/ZAudioPluginAdapter.h"
#include "library/plugin/presets/ZPluginPresets.h"
#include "platform/ZVirtualMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const char* const ZAudioPlugin::kFactorNames[kFactorCount] = {"1x",  "2x",  "3x",  "4x",   "5x",   "6x",   "7x",   "8x",
                                                              "16x", "32x", "64x", "128x", "256x", "512x", "1024x"};

namespace
{
std::atomic<bool> globalSleepOnSilence{true};

// Per mode: processing channel limit, effective channel count, mid/side flag.
constexpr int32_t kModeLimit[ZAudioPlugin::kModeCount] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 8, 64};
// Columns are mode indices. Mode 1 has a limit of 2 but an effective count of 1, so two channels
// come in and one is active. Setup_Locked replaces the last two columns' values for modules and
// for modes 11 and 12.
constexpr int32_t kModeEffective[ZAudioPlugin::kModeCount] = {2, 1, 1, 1, 1, 2, 2, 1, 1, 1, 1, 8, 64};
}  // namespace

// Relaxed order is enough because the flag stands alone: no other data is published through it.
void ZAudioPlugin::SetGlobalSleepOnSilence(bool on) { globalSleepOnSilence.store(on, std::memory_order_relaxed); }
bool ZAudioPlugin::GetGlobalSleepOnSilence() { return globalSleepOnSilence.load(std::memory_order_relaxed); }

// ---- Rings ----

void ZAudioPlugin::Ring::Reset(int32_t length)
{
    // A length of zero or less becomes 1, so the modulo in Process and Write never divides by
    // zero. The shortest ring therefore still delays by one sample.
    data.SetCount(std::max(length, 1));
    std::fill(data.begin(), data.end(), 0.0f);
    position = 0;
}

// Delays by exactly the ring's length: each slot gives out its old sample before it takes the new
// one. The work is split where the ring wraps. With length 4, position 3 and n = 6 the runs are 1,
// 4 and 1, and position ends at 1.
void ZAudioPlugin::Ring::Process(const float* input, float* output, int32_t n)
{
    const int32_t length = data.GetCount();
    float* ring = data.Items();
    int32_t done = 0;
    while (done < n)
    {
        const int32_t run = std::min(n - done, length - position);
        for (int32_t i = 0; i < run; ++i)
        {
            // The input is read before the output is written, so input and output may be the same
            // buffer.
            const float x = input[done + i];
            output[done + i] = ring[position + i];
            ring[position + i] = x;
        }
        done += run;
        position = (position + run) % length;
    }
}

// Stores a block without reading anything out, leaving the ring as Process would have left it in
// content, so that a later Process call gives out the latest samples.
void ZAudioPlugin::Ring::Write(const float* input, int32_t n)
{
    const int32_t length = data.GetCount();
    float* ring = data.Items();
    if (length > n)
    {
        // Copies up to the end of the ring, then the rest to its start. Length 8, position 6 and n
        // = 5 give copies of 2 and 3 samples and a new position of 3.
        const int32_t first = std::min(n, length - position);
        std::memcpy(ring + position, input, size_t(first) * sizeof(float));
        std::memcpy(ring, input + first, size_t(n - first) * sizeof(float));
        position = (position + n) % length;
    }
    else
    {
        // The block fills the whole ring, so just its last length samples matter. The oldest of
        // them lands at index 0, which is why position goes back to 0.
        std::memcpy(ring, input + (n - length), size_t(length) * sizeof(float));
        position = 0;
    }
}

// ---- Construction ----

ZAudioPlugin::ZAudioPlugin(const ZString& name, const ZString& category)
    : ZAudioPluginBase(name, category), oversamplingNormal_(kFactorNames, kFactorCount, 0),
      oversamplingOffline_(kFactorNames, kFactorCount, 0)
{
    oversamplingNormal_.InitChoice(this, ZString("Oversampling (normal)"), ZString("Upsampling"), ZString(), 0);
    oversamplingOffline_.InitChoice(this, ZString("Oversampling (offline)"), ZString("UpsamplingOffline"), ZString(),
                                    0);
    hqOversampling_.InitSwitch(this, ZString("HQ oversampling"), ZString("HQUpsampling"), ZString(), true, 0, false);
    bypass_.InitSwitch(this, ZString("Bypass"), ZString("Bypass"), ZString(), false, 0, false);
    // The store keeps these under their own keys (StoreGlobal), and none of them is offered to the host.
    for (ZParameter* p :
         {static_cast<ZParameter*>(&oversamplingNormal_), static_cast<ZParameter*>(&oversamplingOffline_),
          static_cast<ZParameter*>(&hqOversampling_), static_cast<ZParameter*>(&bypass_)})
        p->SetFlagBits(ZParameter::kFlagStored | ZParameter::kFlagHostVisible, false);
    const int32_t controllers[16] = {1, 2, 11, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135};
    std::memcpy(mainControllers_, controllers, sizeof(mainControllers_));
    midi_.SetOutputSink(&outputSink_);
    ZPluginConfiguration::ReadPluginConfiguration();
}

ZAudioPlugin::~ZAudioPlugin()
{
    // The lists own their objects.
    oversamplerStates_.SetCount(0, false);
    extraLines_.SetCount(0, false);
    bypassLines_.SetCount(0, false);
    dryLines_.SetCount(0, false);
    differenceLines_.SetCount(0, false);
}

void ZAudioPlugin::DefineParameters()
{
    // Widens to the full channel count only for a plug-in that already allows more than two
    // channels. A stereo class stays stereo whatever the configuration says.
    if (settings_.maxChannels > 2 && ZPluginConfiguration::ReadPluginConfiguration().ambisonics != 0)
        settings_.maxChannels = kMaxChannels;
}

void ZAudioPlugin::CreateParts()
{
    // Sized from maxChannels, which DefineParameters may have raised, so it has to run after that.
    // A lean plug-in gets this part and no arpeggiator or controllers.
    surround_.Resize(settings_.maxChannels);
    if (settings_.lean)
        return;
    if (settings_.arpeggiator)
    {
        // The raw pointer is cleared before the object it points to is freed, so it never refers
        // to a destroyed arpeggiator. It is set again once the new one exists, and stays null if
        // none was created.
        arpeggiatorRun_ = nullptr;
        arpeggiator_.reset();
        arpeggiator_ = CreateArpeggiator();
        arpeggiatorRun_ = arpeggiator_.get();
        if (arpeggiator_)
            midiFlags_ = uint8_t(midiFlags_ | kMIDIFlagInput | kMIDIFlagOutput);
    }
    if (!IsModule() && settings_.midiControllerCount > 0)
    {
        // The callback puts the bytes straight into midiQueue_, so these events skip the MIDI thru
        // step in ScheduleMIDIEvent.
        controllers_ = std::make_unique<ZMIDIControllerSet>(*this, settings_.midiControllerCount, mainControllers_,
                                                            [this](int32_t offset, const uint8_t* bytes)
                                                            { midiQueue_.Schedule(offset, bytes); });
        // Each controller and each note controller moves one row on the audio thread.
        SetAudioEditedRows(2 * settings_.midiControllerCount);
    }
}

void ZAudioPlugin::NameParameters()
{
    ZAudioPluginBase::NameParameters();
    if (controllers_)
        controllers_->RegisterParameters(*this);
    if (arpeggiator_)
        arpeggiator_->AddNoteParameters(*this, GetName() == ZString("Modrack") ? 91100 : 0);
}

void ZAudioPlugin::ResolveParameterLinks()
{
    if (controllers_)
        controllers_->RelinkAll();
}

void ZAudioPlugin::StoreModulation(ZStoreContext& context)
{
    if (controllers_)
        controllers_->Store(context);
}

void ZAudioPlugin::ClearModulationForLoad(ZStoreContext& context)
{
    if (controllers_)
        controllers_->ResetForLoad(IsPresetTree(context.Node()));
}

// Order matters: DefineParameters settles the settings that CreateParts reads, and the controllers
// and arpeggiator must exist before the base class starts, since NameParameters registers their
// parameters. A lean plug-in skips both the base initialization and AfterInitialize.
void ZAudioPlugin::Initialize()
{
    DefineParameters();
    CreateParts();
    if (!settings_.lean)
    {
        // A child whose state follows later leaves its rows unbuilt here; BuildDeferredRows makes
        // up for it.
        if (!rowsAwaitLoad_)
            ZAudioPluginBase::Initialize();
        AfterInitialize();
    }
    UpdateMaxBlockSize();
    // A module leaves the count alone, so the 1 that AttachChild stored stays in force for it.
    if (!IsModule())
        GetUndoSuppression().store(0, std::memory_order_relaxed);
    initialized_ = true;
}

void ZAudioPlugin::SetDefinition(std::unique_ptr<ZPluginDefinition> definition) { definition_ = std::move(definition); }

// The window goes first, while the parameters and state it may show still exist.
void ZAudioPlugin::Uninitialize()
{
    DestroyPluginWindow();
    ResetState();
    ZAudioPluginBase::Uninitialize();
    initialized_ = false;
}

// ---- Modules ----

void ZAudioPlugin::AttachChild(ZAudioPlugin& child, bool stateFollows)
{
    child.rowsAwaitLoad_ = stateFollows;
    child.SetHostPlugin(this);
    child.ShareContextOf(*this);
    child.featureOptions_ = featureOptions_;
    child.GetUndoSuppression().store(1, std::memory_order_relaxed);
    child.settings_.synchronizePhaseNotStored = settings_.synchronizePhaseNotStored;
    // For a module, modes from 11 up make Setup_Locked take the channel count handed down by the
    // parent instead of the table's limit.
    child.requestedMode_ = 11;
    child.Initialize();
    child.AfterInitialize();
    midi_.AddListener(&child.midi_);
}

// Does the base initialization that Initialize put off. The flag is cleared first, so a second
// call does nothing.
void ZAudioPlugin::BuildDeferredRows()
{
    if (!rowsAwaitLoad_)
        return;
    rowsAwaitLoad_ = false;
    if (!settings_.lean)
        ZAudioPluginBase::Initialize();
}

void ZAudioPlugin::DetachChild(ZAudioPlugin& child)
{
    midi_.RemoveListener(&child.midi_);
    child.SetHostPlugin(nullptr);
    // Back to the child's own options, so it no longer points into the parent.
    child.featureOptions_ = &child.ownFeatureOptions_;
}

// Makes the child run inside the parent's processing, so the parent must have been set up first.
// The parent's oversampled rate becomes the child's host rate: a 48000 Hz host at factor 2 gives
// the child 96000 Hz.
void ZAudioPlugin::CopySettingsToChild(ZAudioPlugin& child, bool runSetup)
{
    // The limit can only shrink: a child never gets more channels than its parent allows, nor more
    // than it allowed itself.
    child.settings_.maxChannels = std::min(child.settings_.maxChannels, settings_.maxChannels);
    child.SetPortLayout(GetChannelsPerPort(), child.GetInputPortCount(), child.GetOutputPortCount());
    const int32_t channels = std::max(activeChannels_, child.settings_.minChannels);
    child.channelCount_ = channels;
    child.processingChannels_ = channels;
    child.activeChannels_ = channels;
    child.SetChannelCount(channels);
    child.hostSampleRate_ = GetSampleRate();
    child.SetSampleRate(GetSampleRate());
    child.SetOffline(IsOffline());
    // The child sees blocks after upsampling, so its largest host block is the parent's chunk
    // times the factor: 256 at factor 4 gives 1024. The floor of 1 keeps the later clamp in
    // UpdateOversampler valid.
    child.maxHostBlock_ = std::max(1, hostChunk_ * GetOversamplingFactor());
    if (runSetup)
        child.Setup();
}

// Messages from any depth collect in the topmost plug-in. The first one sets the title; later ones
// are added after a blank line and their titles are dropped.
void ZAudioPlugin::AppendPendingMessage(const ZString& text, const ZString& title)
{
    ZAudioPlugin* top = GetTopmost();
    if (top->pendingMessage_.IsEmpty())
        top->pendingTitle_ = title;
    else
        top->pendingMessage_ += ZString("\n\n");
    top->pendingMessage_ += text;
}

// Hands over the collected text and clears it, so each message is delivered once. Both strings
// come back empty when nothing was pending.
void ZAudioPlugin::TakePendingMessage(ZString& text, ZString& title)
{
    ZAudioPlugin* top = GetTopmost();
    text = top->pendingMessage_;
    title = top->pendingTitle_;
    top->pendingMessage_ = ZString();
    top->pendingTitle_ = ZString();
}

// ---- Set-up ----

void ZAudioPlugin::SetHostSampleRate(double rate)
{
    if (std::fabs(rate - hostSampleRate_) >= 1e-10)
        hostSampleRate_ = rate;
}

void ZAudioPlugin::Setup()
{
    // Until the host has given a rate there is nothing to derive, so set-up is left for a later
    // call.
    if (hostSampleRate_ < 1)
        return;
    ZContainExceptions("ZAudioPlugin::Setup",
                       [&]
                       {
                           // The processing lock is taken before the block lock, as in
                           // UpdateLatency; keep that order everywhere to avoid a deadlock.
                           // UpdateLatency also calls Setup while holding both, so the locks must
                           // admit a thread that already owns them.
                           const ZLockGuard processing = ZLockGuard::Wait(GetProcessingLock());
                           const ZLockGuard block = ZLockGuard::Wait(GetBlockLock());
                           Setup_Locked();
                           PrepareEditorAnalysis(false);
                       });
}

// Offline rendering can raise the factor but never lower it. Normal index 3 (4x) with offline
// index 1 (2x) stays at 4x offline.
int32_t ZAudioPlugin::GetChosenOversamplingFactor() const
{
    int32_t index = oversamplingNormal_.GetIndex();
    if (IsOffline())
        index = std::max(index, oversamplingOffline_.GetIndex());
    return kFactors[std::clamp(index, 0, kFactorCount - 1)];
}

void ZAudioPlugin::UpdateOversamplingFactor() { SetOversamplingFactor(GetChosenOversamplingFactor()); }

// The more channels are active, the smaller the internal block may be. A configured 1024 becomes
// 256 with 16 channels, while a configured 64 stays 64. The result depends on activeChannels_, so
// it must be worked out again when that changes.
void ZAudioPlugin::UpdateMaxBlockSize()
{
    const int32_t b = std::max(1, settings_.configuredMaxBlock);
    const int32_t active = activeChannels_;
    if (active >= 32)
        internalMaxBlock_ = std::min(b, 128);
    else if (active >= 16)
        internalMaxBlock_ = std::min(b, 256);
    else if (active >= 8)
        internalMaxBlock_ = std::min(b, 512);
    else
        internalMaxBlock_ = b;
}

// Expects both locks to be held, as Setup does. The steps read each other's results, so moving one
// can leave a later step working with values from the previous set-up.
void ZAudioPlugin::Setup_Locked()
{
    ZContainExceptions("ZAudioPlugin::Setup_Locked",
                       [&]
                       {
                           // The factor comes first because the sample rate, the host chunk and
                           // the event offset mapping are all built on it.
                           UpdateOversamplingFactor();
                           const int32_t factor = GetOversamplingFactor();
                           SetSampleRate(factor * hostSampleRate_);
                           blockLength_ = 0;
                           lastBeatPosition_ = -1;

                           // Channel mode and counts.
                           const int32_t n = std::clamp(channelCount_, 0, kMaxChannels);
                           int32_t mode = std::clamp(requestedMode_, 0, kModeCount - 1);
                           // A plug-in limited to one or two channels cannot run a surround mode,
                           // so it falls back to left/right.
                           if (mode >= int32_t(ZChannelMode::Surround) && settings_.maxChannels < 3)
                               mode = int32_t(ZChannelMode::LeftRight);
                           effectiveMode_ = mode;
                           effectiveChannels_ = kModeEffective[mode];
                           // The mode's limit caps the host's count: six channels in mode 0 give
                           // two processed ones. The remaining four are delayed by the extra lines
                           // in RebuildLatencyLines.
                           processingChannels_ = std::min(n, kModeLimit[mode]);
                           int32_t stride = GetChannelsPerPort();
                           if (IsModule())
                           {
                               // A module follows its parent's layout, so the fixed limits of 8
                               // and 64 do not apply.
                               if (mode >= 11)
                                   processingChannels_ = effectiveChannels_ = n;
                           }
                           else
                           {
                               if (mode == 12)
                               {
                                   effectiveChannels_ = std::min(surround_.GetAmbisonicsChannelCount(), kMaxChannels);
                                   processingChannels_ = std::min(n, effectiveChannels_);
                               }
                               else if (mode == 11)
                               {
                                   effectiveChannels_ = 8;
                                   processingChannels_ = std::min(n, 8);
                               }
                               // A top-level port has room for at least two channels, even when
                               // the host uses one.
                               stride = n >= 3 ? n : 2;
                           }
                           if (mode >= 11)
                           {
                               const int32_t count = surround_.GetChannelCount();
                               // At least kMaxChannels entries, all cleared first, so the count
                               // below can read past the surround layout's own channels and find
                               // them disabled.
                               workingEnabled_.SetCount(std::max(count, kMaxChannels));
                               std::fill(workingEnabled_.begin(), workingEnabled_.end(), uint8_t(0));
                               for (int32_t i = 0; i < count; ++i)
                                   workingEnabled_[i] = surround_.enabled[i];
                               const int32_t considered = IsModule() ? n : GetProcessingChannelCount();
                               enabledCount_ = 0;
                               for (int32_t i = 0; i < considered; ++i)
                                   enabledCount_ += workingEnabled_[i] != 0 ? 1 : 0;
                               // At least one channel is kept enabled, so enabledCount_ is never 0
                               // in these modes and channel 0 is processed when everything is
                               // switched off.
                               if (enabledCount_ == 0)
                               {
                                   workingEnabled_[0] = 1;
                                   enabledCount_ = 1;
                               }
                               // Disabled channels lower the effective count: six considered
                               // channels with one off give min(8, 5) = 5.
                               effectiveChannels_ = std::min(effectiveChannels_, enabledCount_);
                           }
                           else
                               enabledCount_ = processingChannels_;
                           // Set before UpdateOversampler, which counts its states by port and
                           // channel.
                           SetPortLayout(std::min(stride, kMaxChannels), GetInputPortCount(), GetOutputPortCount());
                           activeChannels_ = std::min(GetProcessingChannelCount(), effectiveChannels_);
                           SetChannelCount(activeChannels_);

                           UpdateOversampler();
                           UpdateModulationFlags();

                           // Safety limiter.
                           limiterActive_ = options_.limiter;
                           // Decay per host-rate sample for a time constant of 10 ms: at 48000 Hz,
                           // exp(-100 / 48000) is about 0.9979. The guard avoids dividing by a
                           // zero rate.
                           limiterRelease_ =
                               std::fabs(0.01 * hostSampleRate_) < 1e-10 ? 0.0 : std::exp(-100.0 / hostSampleRate_);
                           // Two values per processed channel, restarted from zero so no gain
                           // state survives from the previous layout.
                           limiterState_.SetCount(2 * processingChannels_);
                           std::fill(limiterState_.begin(), limiterState_.end(), 0.0);

                           // MIDI: the processor counts under the block lock; queued events are dropped.
                           // Set once: the audio thread reads it (a program change) without a lock.
                           if (midi_.GetLock() != &GetBlockLock())
                               midi_.SetLock(&GetBlockLock());
                           // The arpeggiator's owed note-offs reach the receivers before they are reset.
                           subBlockOffset_ = 0;
                           if (arpeggiator_)
                               arpeggiator_->ResetNotes();
                           midi_.Reset();
                           // Uses the oversampled rate set above.
                           midi_.SetTransport(120, 0, GetSampleRate());
                           midiQueue_.Clear();

                           ResetState();
                           UpdateProcessing();
                           // The update has just run, so a request still pending is dropped here.
                           // The check at the end then fires only for one raised during the
                           // remaining steps.
                           TakeProcessingUpdatePending();
                           RebuildLatencyLines();
                           if (!IsModule())
                               UpdateSleepCapability();
                           silenceCountdown_.store(kSleepPermitted, std::memory_order_relaxed);
                           tailRequested_.store(true, std::memory_order_relaxed);
                           // Repeated because activeChannels_ was settled further up, after
                           // Initialize made its first estimate.
                           UpdateMaxBlockSize();
                           UpdateModulationFlags();
                           PrepareBuffers();
                           transport_ = ZPluginTransport();
                           ZAudioPluginBase::Setup_Locked();
                           SetSampleAccurateEvents(options_.sampleAccurateEvents);
                           // Takes over the mapping that UpdateOversampler gave the MIDI queue, so
                           // parameter events and MIDI are shifted alike.
                           SetEventTimeMapping(midiQueue_.GetOffsetFactor(), midiQueue_.GetOffsetCompensation());
                           ReserveEventNodesForTable();
                           if (TakeProcessingUpdatePending())
                               UpdateProcessing();
                       });
}

void ZAudioPlugin::UpdateOversampler()
{
    const int32_t factor = GetOversamplingFactor();
    // Keeps the oversampled chunk within kInternalBudget by shrinking the host chunk as the factor
    // grows. A factor above the budget divides to 0 and is raised to 1. The clamp needs
    // maxHostBlock_ to be at least 1.
    hostChunk_ = std::clamp(kInternalBudget / factor, 1, maxHostBlock_);
    if (factor <= 1)
    {
        midiQueue_.SetOffsetMapping(1, 0);
        return;
    }
    if (!oversampler_)
        oversampler_ = std::make_unique<ZOversampler>();
    oversampler_->Configure(hostSampleRate_, factor, hqOversampling_.GetState());
    // Events are scaled to the oversampled rate and moved by half the oversampler's latency.
    // Multiplying first keeps the half sample: factor 4 and latency 5 give 10, where halving first
    // would give 8.
    midiQueue_.SetOffsetMapping(factor, factor * oversampler_->GetLatency() / 2);
    const int32_t states = std::max(GetInputPortCount(), GetOutputPortCount()) * GetProcessingChannelCount();
    // Existing states are reused: the list grows when short, and SetCount then trims it when a
    // smaller layout leaves too many.
    while (oversamplerStates_.GetCount() < states)
        oversamplerStates_.Add(new ZOversamplerChannelState());
    oversamplerStates_.SetCount(states, false);
    for (int32_t i = 0; i < oversamplerStates_.GetCount(); ++i)
    {
        // Every state is reserved for the current chunk and reset, including reused ones, so no
        // filter history crosses a set-up.
        oversampler_->Reserve(*oversamplerStates_[i], hostChunk_);
        oversampler_->ResetChannel(*oversamplerStates_[i]);
    }
}

// Depends on hostChunk_ and the channel counts, so it follows UpdateOversampler and the port
// layout. Contents are undefined afterwards; whoever uses a buffer must write it first.
void ZAudioPlugin::PrepareBuffers()
{
    const int32_t factor = GetOversamplingFactor();
    const int32_t internal = hostChunk_ * factor;
    const int32_t ports = std::max(GetInputPortCount(), GetOutputPortCount());
    // Copies written before they are read: not cleared, but one write per page, so that the audio thread takes no
    // page fault on them.
    auto sizeScratch = [](ZFloatArray& scratch, int32_t count)
    {
        scratch.SetCountForOverwrite(count);
        platform::TouchPages(scratch.Items(), sizeof(float) * size_t(scratch.GetCount()));
    };
    sizeScratch(workInputs_, std::max(1, ports * std::max(GetProcessingChannelCount(), 1) * GetPreparedHostChunk()));
    sizeScratch(modeCopy_, 2 * internal);
    sizeScratch(differenceScratch_, internal);
    // At the host rate only (an oversampled class stands still through a bypass, as before).
    if (!IsModule() && factor <= 1)
        sizeScratch(bypassTail_, (1 + std::max(GetOutputPortCount(), 1) * std::max(GetProcessingChannelCount(), 1)) *
                                     GetPreparedHostChunk());
    else
        bypassTail_.Free();
    // The buffer's old contents are gone, so a tail that was running cannot go on.
    bypassTailRunning_ = false;
}

// ---- Latency ----

int32_t ZAudioPlugin::GetOversamplerLatency()
{
    if (GetOversamplingFactor() < 2)
        return 0;
    if (!oversampler_)
        oversampler_ = std::make_unique<ZOversampler>();
    oversampler_->Configure(hostSampleRate_, GetOversamplingFactor(), hqOversampling_.GetState());
    return oversampler_->GetLatency();
}

int32_t ZAudioPlugin::GetReportedLatency() { return IsLatencyReporting() ? GetTotalLatency() : 0; }

// In host samples, with -1 passed on for any negative class tail. The class reports at the
// oversampled rate, so 1000 samples at factor 4 count as 250, plus the oversampler's own tail.
int32_t ZAudioPlugin::GetTotalTailLength()
{
    const int32_t tail = GetTailLength();
    if (tail < 0)
        return -1;
    const int32_t factor = GetOversamplingFactor();
    if (factor < 2)
        return tail;
    return tail / factor + (oversampler_ ? oversampler_->GetTailLength() : 0);
}

// Builds the delays that keep undelayed paths in step with the processed signal. Paths around the
// whole plug-in wait for the total latency; the dry and difference paths wait for the class
// latency alone.
void ZAudioPlugin::RebuildLatencyLines()
{
    classLatency_ = GetLatency();
    const int32_t total = GetTotalLatency();
    const int32_t inputs = GetInputPortCount();
    const int32_t outputs = GetOutputPortCount();
    const int32_t pairs = std::min(inputs, outputs);
    const int32_t ports = std::max(inputs, outputs);
    const int32_t p = GetProcessingChannelCount();
    auto resize = [](ZPointerArray<ZDelayLine>& list, int32_t count, int32_t delay)
    {
        while (list.GetCount() > count)
            list.RemoveAt(list.GetCount() - 1, false, false);
        while (list.GetCount() < count)
            list.Add(new ZDelayLine());
        for (int32_t i = 0; i < list.GetCount(); ++i)
        {
            // A rebuild starts every delayed path from silence.
            list[i]->Free();
            list[i]->SetDelay(delay);
            std::fill(list[i]->GetStorage(), list[i]->GetStorage() + list[i]->GetSize(), 0.0f);
        }
    };
    // One line for each channel the host passes but the mode does not process, per input/output
    // pair: six host channels, two processed and one pair need four lines.
    resize(extraLines_, total != 0 ? (std::max(channelCount_ - p, 0)) * pairs : 0, total);
    int32_t dryCount = 0;
    if (inputs > 0 && classLatency_ != 0)
    {
        // With one effective channel a single dry line is enough. Surround modes need a line per
        // port and channel, but only while some channel is disabled.
        if (effectiveChannels_ <= 1)
            dryCount = 1;
        else if (effectiveMode_ >= int32_t(ZChannelMode::Surround) && p != enabledCount_)
            dryCount = ports * p;
    }
    resize(dryLines_, dryCount, classLatency_);
    resize(differenceLines_, options_.auditionDifference && classLatency_ != 0 ? ports * p : 0, classLatency_);
    // No rings without latency: Ring::Reset raises a length of 0 to 1, so a ring would delay the
    // bypassed signal by a sample.
    const int32_t rings = total >= 1 ? p * pairs : 0;
    while (bypassLines_.GetCount() > rings)
        bypassLines_.RemoveAt(bypassLines_.GetCount() - 1, false, false);
    while (bypassLines_.GetCount() < rings)
        bypassLines_.Add(new Ring());
    for (int32_t i = 0; i < bypassLines_.GetCount(); ++i)
        bypassLines_[i]->Reset(total);
    if (options_.agc && autoGain_ != nullptr)
        autoGain_->Setup(p, hostSampleRate_, total);
}

void ZAudioPlugin::ReportLatencyChange()
{
    // Setup comes first, so the delay lines already match the latency that is then stored and
    // reported.
    Setup();
    const int32_t total = GetTotalLatency();
    SetReportedTotalLatency(total);
    if (GetAdapter() != nullptr)
        GetAdapter()->ReportLatency(IsLatencyReporting() ? total : 0);
    OnLatencyChanged();
    if (GetAdapter() != nullptr)
        GetAdapter()->RequestLatencyCheck(1);
    // A module's owner re-runs its latency at the end of its next block.
    if (auto* owner = dynamic_cast<ZAudioPlugin*>(GetHostPlugin()))
        owner->GetLatencyCountdown().store(0, std::memory_order_relaxed);
}

// Unlike ReportLatencyChange it holds both locks until the end, marks an event flush as pending,
// and neither asks the adapter for a latency check nor notifies an owner.
void ZAudioPlugin::UpdateLatency()
{
    const ZLockGuard processing = ZLockGuard::Wait(GetProcessingLock());
    const ZLockGuard block = ZLockGuard::Wait(GetBlockLock());
    Setup();
    const int32_t total = GetTotalLatency();
    SetReportedTotalLatency(total);
    if (GetAdapter() != nullptr)
        GetAdapter()->ReportLatency(IsLatencyReporting() ? total : 0);
    OnLatencyChanged();
    SetEventFlagBits(kEventFlushPending, true);
}

// Rounds up to the next factor in the table: 10 gives index 8, which is 16x. Values below 2 or
// above 1024 give index 0, so 2000 means no oversampling rather than the maximum.
int32_t ZAudioPlugin::FactorToIndex(int32_t factor)
{
    if (factor < 2 || factor > 1024)
        return 0;
    for (int32_t i = 1; i < kFactorCount; ++i)
        if (kFactors[i] >= factor)
            return i;
    return 0;
}

void ZAudioPlugin::OnBypassButton()
{
    if (GetAdapter() != nullptr)
        GetAdapter()->SendBypassAutomation();
}

// Changes the normal choice only; offline, a higher offline choice still wins. ReportLatencyChange
// then applies it with a full set-up.
void ZAudioPlugin::SetOversamplingFactorRequest(int32_t factor)
{
    const int32_t index = FactorToIndex(factor);
    oversamplingNormal_.GetValue().Set(index);
    oversamplingNormal_.GetValue().Clamp();
    ReportLatencyChange();
}

ZString ZAudioPlugin::GetPresetFolder(const ZString&)
{
    // StepPreset and LoadPresetFileAsCurrent go through these preset calls, so with these versions
    // they throw too.
    throw ZException(ZString("This plug-in keeps no preset files."));
}

void ZAudioPlugin::SavePresetFile(const ZString&, const ZString&, const ZString&)
{
    throw ZException(ZString("This plug-in keeps no preset files."));
}

void ZAudioPlugin::LoadPresetFile(const ZString&) { throw ZException(ZString("This plug-in keeps no preset files.")); }

namespace
{
// The preset ID's entry of the definition's current folders or names in the active slot.
ZString& CurrentPresetText(ZPluginDefinition* definition, const ZString& presetID, bool folder)
{
    if (definition == nullptr)
        throw ZException(ZString("Unknown preset ID."));
    const int32_t k = definition->GetPresetByID(presetID);
    const int32_t slot = definition->GetActiveSlot();
    // A reference into the definition's own array, so assigning through the result changes the
    // active slot's folder or name.
    ZStringArray& texts = folder ? definition->GetPresetFolders(slot) : definition->GetPresetNames(slot);
    if (k >= texts.GetCount())
        throw ZException(ZString("Internal preset system failure."));
    return texts[k];
}
}  // namespace

ZString ZAudioPlugin::GetCurrentPresetFolder(const ZString& presetID) const
{
    return CurrentPresetText(definition_.get(), presetID, true);
}

ZString ZAudioPlugin::GetCurrentPresetName(const ZString& presetID) const
{
    return CurrentPresetText(definition_.get(), presetID, false);
}

void ZAudioPlugin::LoadPresetFileAsCurrent(const ZString& folder, const ZString& name, const ZString& presetID)
{
    ZString& currentFolder = CurrentPresetText(definition_.get(), presetID, true);
    ZString& currentName = CurrentPresetText(definition_.get(), presetID, false);
    // The file is read as the set's current one.
    const ZString previousFolder = currentFolder, previousName = currentName;
    // The new folder and name are written before loading because LoadPresetFile receives just the
    // preset ID and takes the rest from the current entries.
    currentFolder = folder;
    currentName = name;
    try
    {
        LoadPresetFile(presetID);
    }
    catch (...)
    {
        // Looked up again instead of using the earlier references, which a partly done load may
        // have left stale. The exception goes on to the caller once the old entries are back.
        CurrentPresetText(definition_.get(), presetID, true) = previousFolder;
        CurrentPresetText(definition_.get(), presetID, false) = previousName;
        throw;
    }
}

// Returns false and changes nothing when no preset is found to step to. A failing load throws
// instead, with the previous folder and name restored.
bool ZAudioPlugin::StepPreset(int32_t step, const ZString& presetID)
{
    ZString chosenFolder, chosenName;
    if (!ZPluginPresets::FindSteppedPreset(GetPresetFolder(presetID), presetID.IsEmpty(),
                                           GetCurrentPresetFolder(presetID), GetCurrentPresetName(presetID), step,
                                           chosenFolder, chosenName))
        return false;
    LoadPresetFileAsCurrent(chosenFolder, chosenName, presetID);
    return true;
}

void ZAudioPlugin::ApplyOversamplingChoice(bool report)
{
    if (definition_ == nullptr)
        return;
    // The definition's choice is an exponent: factor 2^e, the factor table ending at 1024.
    const int32_t exponent = std::clamp(definition_->GetOversampling().Get(), 0, 10);
    // Exponent 3 gives factor 8, which is index 7, so an exponent is not itself a table index.
    oversamplingNormal_.GetValue().Set(FactorToIndex(1 << exponent));
    oversamplingNormal_.GetValue().Clamp();
    UpdateOversamplingFactor();
    // Without the report just the factor is changed; the sample rate, buffers and delay lines keep
    // their old values until the next Setup.
    if (report)
        ReportLatencyChange();
}

// ---- MIDI ----

void ZAudioPlugin::OutputSink::SendMIDI(int32_t offset, const uint8_t bytes[4])
{
    if (plugin_.hostAdapter_ != nullptr)
    {
        // Turns an oversampled offset within a sub-block into a host offset. Offset 100, sub-block
        // offset 28, factor 4 and piece start 512 give 128 / 4 + 512 = 544.
        const int32_t factor = std::max(plugin_.midiOutputFactor_, 1);
        plugin_.hostAdapter_->GenerateMIDIEvent((offset + plugin_.subBlockOffset_) / factor + plugin_.pieceStart_,
                                                bytes);
    }
}

void ZAudioPlugin::PluginMIDIProcessor::ProcessNote(ZMIDINoteMessage& message) { plugin_.ProcessNote(message); }

void ZAudioPlugin::PluginMIDIProcessor::ProcessNotePerform(ZMIDINoteMessage& message, bool notify)
{
    // While the arpeggiator captures notes it gets its own copy, so its handling cannot alter the
    // message. Unless it passes notes on, the base class never sees the note and the receivers
    // hear only what the arpeggiator plays. The guard covers the hand-over, not the base call.
    ZNoteGenerator* arp = plugin_.arpeggiator_.get();
    if (arp != nullptr && arp->CapturesNotes())
    {
        auto guard = Guard();
        ZMIDINoteMessage copy = message;
        arp->GetNoteInput().ProcessNotePerformCore(copy, true);
        if (!arp->PassesNotesOn())
            return;
    }
    ZMIDIProcessor::ProcessNotePerform(message, notify);
}

void ZAudioPlugin::PluginMIDIProcessor::OnSustainPedal(int32_t offset, double position, int8_t channel, bool down,
                                                       double value)
{
    ZNoteGenerator* arp = plugin_.arpeggiator_.get();
    if (arp != nullptr && arp->CapturesNotes())
    {
        auto guard = Guard();
        arp->GetNoteInput().ProcessSustain(offset, position, channel, down, value);
    }
    // Unlike a captured note, the pedal goes on to the base class in every case, as does
    // all-notes-off below, so notes held there can end too.
    ZMIDIProcessor::OnSustainPedal(offset, position, channel, down, value);
}

void ZAudioPlugin::PluginMIDIProcessor::ProcessAllNotesOff(int32_t offset, double position)
{
    ZNoteGenerator* arp = plugin_.arpeggiator_.get();
    if (arp != nullptr && arp->CapturesNotes())
    {
        auto guard = Guard();
        arp->GetNoteInput().ProcessAllNotesOff(offset, position);
    }
    ZMIDIProcessor::ProcessAllNotesOff(offset, position);
}

void ZAudioPlugin::PluginMIDIProcessor::ProcessAftertouch(ZMIDINoteMessage& message)
{
    // The base class updates its own state first; the plug-in's handler then sees the result.
    // Controllers run the other way round.
    ZMIDIProcessor::ProcessAftertouch(message);
    plugin_.ProcessAftertouch(message);
}

void ZAudioPlugin::PluginMIDIProcessor::ProcessPitchBend(int32_t offset, double position, int8_t channel, double bend)
{
    ZMIDIProcessor::ProcessPitchBend(offset, position, channel, bend);
    plugin_.ProcessPitchBend(offset, position, channel, bend);
}

bool ZAudioPlugin::PluginMIDIProcessor::ProcessMIDIController(int32_t offset, double position, int8_t channel,
                                                              int8_t controller, double value)
{
    const bool used = plugin_.ProcessMIDIController(offset, position, channel, controller, value);
    // The base call stands on the left of the || so that it runs even when the plug-in has already
    // used the controller.
    return ZMIDIProcessor::ProcessMIDIController(offset, position, channel, controller, value) || used;
}

void ZAudioPlugin::ProcessNote(ZMIDINoteMessage& message)
{
    ZContainExceptions("ZAudioPlugin::ProcessNote",
                       [&]
                       {
                           if (controllers_)
                               controllers_->OnNote(message);
                       });
}

void ZAudioPlugin::ProcessAftertouch(ZMIDINoteMessage& message)
{
    ZContainExceptions("ZAudioPlugin::ProcessAftertouch",
                       [&]
                       {
                           if (controllers_)
                               controllers_->OnAftertouch(message.channel, message.value);
                       });
}

void ZAudioPlugin::ProcessPitchBend(int32_t, double, int8_t channel, double bend)
{
    ZContainExceptions("ZAudioPlugin::ProcessPitchBend",
                       [&]
                       {
                           if (controllers_)
                               controllers_->OnPitchBend(channel, bend);
                       });
}

bool ZAudioPlugin::ProcessMIDIController(int32_t, double, int8_t channel, int8_t controller, double value)
{
    ZContainExceptions("ZAudioPlugin::ProcessMIDIController",
                       [&]
                       {
                           // The enable flag applies to controllers only; notes, aftertouch and
                           // pitch bend reach the set regardless.
                           if (controllers_ && controllers_->controllersEnabled)
                               controllers_->OnController(channel, controller, value);
                       });
    // Reported as used even when there is no controller set or it is disabled.
    return true;
}

void ZAudioPlugin::ScheduleMIDIEvent(int32_t offset, const uint8_t bytes[4])
{
    // Thru sends the event out at once, before the queue hands it to the plug-in's own processing,
    // and the event is queued either way.
    if (options_.midiThru)
        outputSink_.SendMIDI(offset, bytes);
    midiQueue_.Schedule(offset, bytes);
}
