#pragma once
// ZAudioPlugin: the framework's concrete plug-in object. The product and every module inside it are one. On top
// of the parameter base it adds the block processing chain (bypass with its crossfade through latency delay lines,
// channels above the processed ones, oversampling, channel modes, sub-blocks at MIDI offsets and parameter-ramp
// ends, the output ceiling, the safety limiter, sleep on silence), the processing set-up with its latency, the
// MIDI processor and queue, the settings store and the locked state load and save.
//
// Threads. Construction, Initialize, Setup, Store and StoreLock run on the host's control thread (or the thread
// that loads a state). ProcessBlock runs on the audio thread: it only try-locks the processing lock and the
// block lock, never allocates (every buffer is sized by Setup) and makes no system call. Lock order everywhere:
// parameter lock, processing lock, block lock (the block lock is the "state lock" of a store or set-up).

#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZStringArray.h"
#include "library/core/threads/ZLock.h"
#include "library/dsp/delay/ZDelayLine.h"
#include "library/dsp/oversampling/ZOversampler.h"
#include "library/params/host/ZAudioPluginBase.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "library/plugin/ZPluginEditorContents.h"
#include "library/plugin/definition/ZPluginFeatureOptions.h"
#include "library/plugin/host/ZPluginTransport.h"
#include "library/plugin/midi/ZMIDIControllers.h"
#include "library/plugin/midi/ZMIDIEventQueue.h"
#include "library/plugin/midi/ZMIDIProcessor.h"
#include "library/plugin/midi/ZNoteGenerator.h"
#include "library/plugin/state/ZSurroundSettings.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ZAudioPlugin;
class ZAudioPluginAdapter;

// The channel modes by their stored index ("ChannelMode" names them). 1 to 10 rearrange a stereo pair; 11 and 12
// select the enabled channels of a surround or ambisonics layout.
enum class ZChannelMode : int32_t
{
    LeftRight = 0,  // "Left + Right"
    Left = 1,
    Right = 2,
    Mono = 3,
    Stereo = 4,
    MonoStereo = 5,  // "Mono + Stereo"
    LeftRightNegated = 6,  // "Left + Right (neg)"
    LeftZeroRight = 7,  // "Left & zero Right"
    RightZeroLeft = 8,  // "Right & zero Left"
    MonoZeroStereo = 9,  // "Mono & zero Stereo"
    StereoZeroMono = 10,  // "Stereo & zero Mono"
    Surround = 11,
    Ambisonics = 12,
};
class ZPluginDefinition;
class ZPresetManager;

// One entry of a parameter's menu; a negative command makes a separator.
struct ZParameterMenuEntry
{
    ZString caption;
    ZString description;
    int32_t icon = 0;  // standard icon number
    int32_t command = 0;
};

// Automatic gain compensation of the chain (the DSP block is not built yet): measures the input before the
// class and corrects the output after it.
class ZAutoGainStage
{
public:
    virtual ~ZAutoGainStage() = default;
    virtual void Setup(int32_t channels, double sampleRate, int32_t latency) = 0;
    virtual void ProcessInput(float* const* inputs, int32_t n, int32_t channels) = 0;
    virtual void ProcessOutput(float* const* outputs, int32_t n, int32_t channels) = 0;
};

class ZAudioPlugin : public ZAudioPluginBase
{
public:
    static constexpr int32_t kMaxPorts = 4;
    static constexpr int32_t kMaxChannels = 64;
    static constexpr int32_t kPointerSlots = kMaxPorts * kMaxChannels;
    static constexpr int32_t kFactorCount = 15;
    static constexpr int32_t kFactors[kFactorCount] = {1, 2, 3, 4, 5, 6, 7, 8, 16, 32, 64, 128, 256, 512, 1024};
    static constexpr int32_t kModeCount = 13;
    static const char* const kFactorNames[kFactorCount];
    static constexpr int32_t kVersion = 133120;
    static constexpr float kSafetyCeiling = 0.9942600727081299f;  // -0.05 dB
    static constexpr float kAbsurdLevel = 100000.0f;
    static constexpr float kSilence = 1e-8f;
    static constexpr int32_t kSleepPermitted = -100000000;
    // Internal samples one host chunk may become; longer host blocks are processed in chunks.
    static constexpr int32_t kInternalBudget = 32768;

    // Processing options (plain bytes: written by the control thread, read by the chain; sleepOnSilence, which
    // a block reads before its try-locks, through std::atomic_ref where a load may write it).
    struct Options
    {
        bool agc = false;
        bool limiter = false;
        bool auditionDifference = false;
        bool smartBypass = true;
        bool randomizerCompensation = true;
        bool sleepOnSilence = true;
        bool sampleAccurateEvents = true;
        bool midiThru = false;
        bool sinc = false;
        bool synchronizePhase = false;
        bool parallelization = false;
        int32_t maxLFOBlockSize = 256;
        int32_t maxLFOBlockSizeOffline = 2048;
    };

    // Class settings: subclass constructors change them before Initialize.
    struct ClassSettings
    {
        int32_t minChannels = 1;
        int32_t maxChannels = 8;
        int32_t midiControllerCount = 32;
        int32_t configuredMaxBlock = 1024;
        bool lean = false;
        bool settingsOnly = false;
        bool agcStored = true;
        bool limiterStored = true;
        bool auditionStored = false;
        bool bypassOption = true;
        bool parallelizationOption = false;
        bool sincOption = false;
        bool synchronizePhaseOption = false;
        bool synchronizePhaseNotStored = false;
        bool controllerFlagsOption = false;
        bool oversamplingPublic = true;
        bool sleepCapable = true;
        bool outputCeiling = false;
        // The multiparameters are the only host-visible parameters (the layer that holds them applies it in
        // UpdateParameterOrder).
        bool multiParametersOnly = false;
        // The plug-in has an arpeggiator (CreateParts asks CreateArpeggiator for it).
        bool arpeggiator = false;
        // The plug-in offers feedback channels: blocks of its own that its modulators' followers may analyse
        // instead of the input (the class fills the table, SetFeedbackChannels).
        bool feedbackChannels = false;
    };

    // One feedback channel: a block the class leaves for the followers; a follower that reads it consumes it
    // (both counts become 0).
    struct FeedbackChannel
    {
        int32_t count = 0;
        int32_t counter = 0;
        float* channels[kMaxChannels] = {};
    };

    explicit ZAudioPlugin(const ZString& name, const ZString& category = ZString("Reverb"));
    ~ZAudioPlugin() override;

    // ================= Life cycle (control thread) =================
    // DefineParameters, CreateParts, the host parameter list, the internal maximum block size; undo starts.
    void Initialize() override;
    void Uninitialize() override;
    virtual void DefineParameters();
    virtual void CreateParts();
    virtual void AfterInitialize() {}
    bool IsInitialized() const { return initialized_; }

    // ================= Set-up and latency (control thread) =================
    // Host settings the adapter applies before Setup.
    void SetHostSampleRate(double rate);
    double GetHostSampleRate() const { return hostSampleRate_; }
    // Channels per port the host gives (after AdjustChannelCount).
    void SetHostChannelCount(int32_t channels) { channelCount_ = channels; }
    int32_t GetHostChannelCount() const { return channelCount_; }
    // The longest host block the adapter will pass; buffers are sized for it at Setup.
    void SetMaxHostBlock(int32_t samples) { maxHostBlock_ = samples < 1 ? 1 : samples; }
    virtual int32_t AdjustChannelCount(int32_t count) const
    {
        return count < settings_.minChannels ? settings_.minChannels : count;
    }
    // Takes the processing lock, then the block lock (both waiting), and runs Setup_Locked. Nothing below 1 Hz.
    virtual void Setup();
    void Setup_Locked() override;
    virtual void UpdateOversamplingFactor();
    // The factor the oversampling settings choose, which the next set-up applies.
    int32_t GetChosenOversamplingFactor() const;
    // The processing rate the settings choose: the host rate times that factor. A stored state derives its
    // sample counts from it, so that it holds what was set whether a set-up has applied it yet or not.
    double GetChosenSampleRate() const { return hostSampleRate_ * double(GetChosenOversamplingFactor()); }
    virtual void UpdateMaxBlockSize();
    virtual void UpdateSleepCapability() { sleepCapable_.store(settings_.sleepCapable, std::memory_order_relaxed); }
    void RebuildLatencyLines();
    // Oversampler latency V (host samples) + class latency / F.
    // The modular host asks it of every module before every block offline: without a call at factor 1.
    int32_t GetTotalLatency() { return GetOversamplingFactor() == 1 ? GetLatency() : ComputeTotalLatency(); }
    // 0 while latency reporting is off.
    int32_t GetReportedLatency();
    int32_t GetTotalTailLength();
    int32_t GetOversamplerLatency() override;
    void RebuildBypassDelays() override { RebuildLatencyLines(); }
    // Setup, then the latency goes to the adapter; used after an oversampling change.
    void ReportLatencyChange();
    void UpdateLatency() override;
    // Maps a factor to the normal choice index (9..16 -> 16x, above 1024 -> 1x) and reports the change.
    void SetOversamplingFactorRequest(int32_t factor);
    static int32_t FactorToIndex(int32_t factor);
    // The oversampling menu's choice (the definition's exponent e) takes effect: factor 2^e (the processing
    // follows at the next set-up); with report, set up again at once and the changed latency reported. Nothing
    // without a definition. Under the plug-in's locks or on the thread that sets it up.
    void ApplyOversamplingChoice(bool report);
    virtual bool SetBypass(bool on) { return bypass_.SetNormalized(on ? 1.0 : 0.0); }
    bool IsBypassed() const { return bypass_.GetState(); }
    // The editor's bypass button: the inverse of the current state; true.
    bool ToggleBypass()
    {
        SetBypass(!IsBypassed());
        return true;
    }
    // The bypass button's value is the bypass flag itself: its change only goes on to the host.
    void OnBypassButton();

    // ---- The editor's comparison and random buttons (GUI thread) ----
    // A plug-in with comparison slots and multiparameters overrides these; the base has neither.
    // The public values go to the current slot (the other one too, the first time), the other slot becomes the
    // current one and its values are applied; the A and B switches follow.
    virtual void ToggleCompareAB() {}
    // The current slot's values are copied into the other slot.
    virtual void CopyCompareSlot() {}
    // The folder of the preset files of a preset ID (empty: the main set), created when missing. The base keeps no
    // preset files and throws.
    virtual ZString GetPresetFolder(const ZString& presetID);
    // Writes the preset of a preset ID as folder/name in its folder and makes it that ID's current preset in the
    // active slot; loads and applies the ID's current preset. The base keeps no preset files and throws.
    virtual void SavePresetFile(const ZString& folder, const ZString& name, const ZString& presetID);
    virtual void LoadPresetFile(const ZString& presetID);
    // The current preset of a preset ID in the active slot. The definition keeps them, so they outlive the
    // editor. Throws "Unknown preset ID." (also without a definition).
    ZString GetCurrentPresetFolder(const ZString& presetID) const;
    ZString GetCurrentPresetName(const ZString& presetID) const;
    // Makes folder/name the ID's current preset and loads it; a file that fails leaves the current preset as it
    // was (and throws).
    void LoadPresetFileAsCurrent(const ZString& folder, const ZString& name, const ZString& presetID);
    // Loads the preset file step places away from the ID's current one in the order of its folder tree, wrapping
    // at both ends (ZPluginPresets::FindSteppedPreset); the current preset changes only once the file is applied.
    // False when the ID has no files.
    bool StepPreset(int32_t step, const ZString& presetID);
    // An undo step, then the multiparameters of a preset ID (empty: every public one) are randomised, by at most
    // 0.1 around their values with smallStep. Throws "Unknown preset ID.".
    virtual void RandomizeMultiParameters(const ZString& /*presetID*/, bool /*smallStep*/) {}
    virtual bool PrepareDeferredUpdate() { return true; }
    // The ceiling applied after down-sampling (negative: none).
    virtual double GetOutputCeiling() const { return settings_.outputCeiling ? outputCeiling_ : -1.0; }
    void SetOutputCeiling(double linear) { outputCeiling_ = linear; }
    // True when a block of it, as a module, touches nothing another module's block touches but its pins'
    // buffers: no state, parameter or meter of another module, nothing process-wide that a block changes. A
    // modular host may then run it before or after a sibling like it in the same row (asked when a graph is
    // built).
    virtual bool IsSelfContained() const { return false; }

    // ================= Processing (audio thread, no allocation, no blocking lock) =================
    // The host-block entry: sleep on silence, the try-locked chain or its busy path, the output clamp. Channel
    // arrays are arranged by port (ports x stride pointers); n at most the prepared host block.
    // Inline: a modular host's node calls it for every module and block.
    void ProcessBlock(float* const* inputs, float* const* outputs, int32_t n, const ZPluginTransport& transport)
    {
        // A module runs inside its host's block, on the thread that block has marked (a thread-local write is a
        // call of the dynamic loader from a shared object).
        if (!IsModule())
            MarkAudioThread();
        // Host blocks longer than the prepared chunk run as consecutive chunks; the result does not depend on it.
        const int32_t chunk = GetPreparedHostChunk();
        if (n > chunk && chunk > 0)
            ProcessInChunks(inputs, outputs, n, chunk, transport);
        else
            ProcessChunk(inputs, outputs, n, transport);
    }
    // Where the coming ProcessBlock starts in the host's block, when the adapter passes a long host block in
    // pieces: the plug-in's MIDI output keeps the host's offsets.
    void SetHostPieceStart(int32_t offset) { pieceStart_ = offset; }
    // Queues a MIDI event at a host-sample offset of the coming block.
    void ScheduleMIDIEvent(int32_t offset, const uint8_t bytes[4]);
    // The class's processing of one sub-block at the internal rate; GetChannelCount() channels are active.
    virtual void ProcessBasicPlugin(float* const* /*inputs*/, float* const* /*outputs*/, int32_t /*n*/) {}
    virtual void PreProcessBlock(float* const*, float* const*, int32_t) {}
    // After each chunk of a host block, its locks left (processed, asleep or passed dry). Audio thread, no
    // allocation, no lock waited for.
    virtual void AfterChunk() {}
    // The calls of every block (a module's too) declared together, so that they share a cache line of the class's
    // table of virtual functions.
    // Every block asks it: here, where the block's chain inlines it.
    virtual void UpdateModulationFlags()
    {
        // Without modulators the sub-blocks run up to the internal maximum block size.
        subBlockLimit_ = internalMaxBlock_;
        const int32_t b = IsOffline() ? std::min(options_.maxLFOBlockSize, options_.maxLFOBlockSizeOffline)
                                      : options_.maxLFOBlockSize;
        modulationBlockLimit_ = std::max(1, std::min(b, internalMaxBlock_));
    }
    // Subsequent layers hook modulators and multiparameters here (nothing in the base class): once per
    // sub-block the modulators, then the multiparameters' meters and motion; the arpeggiator follows it
    // (ProcessAudio).
    virtual void ProcessModulation(float* const*, int32_t) {}
    // The samples from here to where a value that moves by itself (a glide) turns, INT32_MAX when none does: the
    // block is cut there, so that the motion turns on the same sample whatever the host's block size.
    virtual int32_t GetMotionLimit() { return INT32_MAX; }
    virtual void ProcessBypassed(float*, int32_t, int32_t) {}
    virtual int32_t GetSleepTail() const { return 0; }
    // How long a class running on silence, unheard (through a bypass, or out of a live graph), must stay quiet
    // before it stops: its sleep tail, 2 s at least.
    int32_t GetQuietToStop() const { return std::max(GetSleepTail(), int32_t(2.0 * GetSampleRate())); }
    // Whether any of ports x perPort channels (ports x stride pointers, null ones skipped) reaches the silence
    // threshold within n samples. Audio thread.
    static bool AnyAboveSilence(const float* const* channels, int32_t ports, int32_t stride, int32_t perPort,
                                int32_t n);
    virtual bool CanSleep() const { return true; }
    // Whether the class's processing serves this sample rate (its filter designs stay stable there); adapters
    // refuse the others.
    virtual bool AcceptsSampleRate(double) const { return true; }
    // A block the plug-in sleeps through (n samples at the internal rate): the layers that glide values move them
    // on, so that a change made during silence has settled when sound comes (nothing in the base class). A module
    // of a sleeping plug-in hears of the samples that went by without it (PassAsleep): what runs with time alone
    // in it moves on, so that sound after the silence meets it as an unbroken run would.
    virtual void ProcessAsleep(int32_t) {}
    // For a module of a sleeping plug-in as well: its update runs without its processing, so that what a change
    // prepares (built on a worker) is in place when sound comes. Audio thread; only tries the plug-in's locks,
    // then runs UpdateAsleepLocked.
    // origins false: the rows' ramp origins are left as they are. A sleeping plug-in's blocks update so, and the
    // block that wakes it runs one whole update first: a walk over every row of every module at each silent block
    // cost more than a processed block, and a change made during the silence still has settled when sound comes.
    void UpdateAsleep(bool origins = true);
    // TakeRampOrigins alone, under the plug-in's locks (a modular host's wake, after its glides moved the values
    // the ramps start from). Audio thread; only tries the locks.
    void UpdateRampOrigins();
    // ProcessAsleep for a module of a sleeping plug-in, under the module's own locks as its processing runs;
    // nothing while a load or set-up holds it, or for a module that keeps no time (most: the locks are the cost of
    // a sleeping block). Audio thread; only tries the locks.
    void PassAsleep(int32_t n);
    // Whether ProcessAsleep moves something on in a module.
    virtual bool KeepsTimeAsleep() const { return false; }
    // The next piece processed first ends every ramp and move where the values stand (UpdateAsleep).
    void SettleAtNextPiece() { settleRampsPending_.store(true, std::memory_order_relaxed); }
    // The update, every parameter's next ramp starts where its value stands and a switched bypass is complete:
    // nothing sounds to glide or cross-fade.
    virtual void UpdateAsleepLocked();
    // Where the next ramps start: every parameter's from where its value stands; a module whose ramps keep origins
    // of their own sets those too. UpdateAsleepLocked runs it when it sets the origins.
    virtual void TakeRampOrigins();
    // Not while processing (the host's set-up or a load). A plug-in whose controls glide across blocks (a modular
    // host's multiparameters) takes the values a host hands over with its first block as set up front: nothing
    // has sounded since, and gliding to them from the defaults would fade a render's start. Others keep the
    // ramps their own tests and hosts rely on.
    virtual void RequestFirstBlockSettle() {}
    void WakeUp();

    // ================= MIDI (audio thread) =================
    ZMIDIProcessor& GetMIDIProcessor() { return midi_; }
    ZMIDIEventQueue& GetMIDIQueue() { return midiQueue_; }
    // The handlers drive the MIDI controllers and note controllers; subclasses that override them call these.
    virtual void ProcessNote(ZMIDINoteMessage& message);
    virtual void ProcessAftertouch(ZMIDINoteMessage& message);
    virtual void ProcessPitchBend(int32_t offset, double position, int8_t channel, double bend);
    // Returns whether a controller of the plug-in used it.
    virtual bool ProcessMIDIController(int32_t offset, double position, int8_t channel, int8_t controller,
                                       double value);
    // Null for modules and lean plug-ins.
    ZMIDIControllerSet* GetControllers() const { return controllers_.get(); }
    // The arpeggiator, null without one. The layer that has it makes it here (null in the base). Control thread.
    virtual std::unique_ptr<ZNoteGenerator> CreateArpeggiator() { return nullptr; }
    ZNoteGenerator* GetArpeggiator() const { return arpeggiator_.get(); }
    // The feedback-channel table (not owned; null: none). Set-up; the entries change on the audio thread.
    bool OffersFeedbackChannels() const { return settings_.feedbackChannels; }
    void SetFeedbackChannels(FeedbackChannel* table, int32_t count)
    {
        feedbackTable_ = count > 0 ? table : nullptr;
        feedbackCount_ = table != nullptr ? std::max(count, 0) : 0;
    }
    // Entry index (0-based) of the table, null without a table or outside it.
    FeedbackChannel* GetFeedbackChannel(int32_t index) const
    {
        return feedbackTable_ != nullptr && index >= 0 && index < feedbackCount_ ? feedbackTable_ + index : nullptr;
    }

    // ================= Store (every save and load goes through it; caller holds what it needs) =================
    void Store(ZStoreContext& context) override;
    virtual void StoreGlobal(ZStoreContext& context);
    void StoreProcessingSettings(ZStoreContext& context);
    void StoreControllerAssignments(ZStoreContext& context);
    void StoreSettingsOnly(ZStoreContext& context);
    virtual void StoreDispatch(ZStoreContext& context);
    // The modulation sections (multiparameters, modulators, controllers, arpeggiator, parameter locks) of
    // the layers above; nothing here.
    virtual void StoreModulation(ZStoreContext& context);
    // The multiparameters' part of Store, for the layer that holds them: the "MultiParameters" settings before
    // the modulators' settings, the links after them. Nothing here.
    virtual void StoreMultiParameterSettings(ZStoreContext& /*context*/) {}
    virtual void StoreMultiParameterLinks(ZStoreContext& /*context*/) {}
    // The modulators ("LFOs"): their count and, per modulator, its settings or (parameters) its links, for the
    // layer that holds them; the "LFOs" element and its "Enabled" attribute are this class's.
    virtual int32_t GetLFOCount() const { return 0; }
    virtual void StoreLFO(int32_t /*index*/, ZStoreContext& /*context*/, bool /*parameters*/) {}
    // A load whose "LFOs" element holds no element for the modulator: it returns to its defaults, links gone.
    virtual void ResetLFO(int32_t /*index*/) {}
    bool AreLFOsEnabled() const { return lfosEnabled_; }
    void SetLFOsEnabled(bool on) { lfosEnabled_ = on; }
    // The compact form's multiparameter values ("MP"), for the layer that holds them: the count, the current
    // values, and applying loaded ones (clamped, pushed to their targets). Nothing here.
    virtual int32_t GetMultiParameterValueCount() { return 0; }
    virtual double GetMultiParameterValue(int32_t /*index*/) { return 0.0; }
    virtual void ApplyMultiParameterValues(const double* /*values*/, int32_t /*count*/, bool /*preset*/) {}
    virtual void ClearModulationForLoad(ZStoreContext& context);
    // Empties the host parameter table and asks the modulation parts whether their own parameters changed (the
    // layers that hold them answer); true when any did.
    virtual bool ClearParametersAndQuery();
    // The parameter list between the modulators' settings and the links: a load empties the table, executes
    // the list-changing event when a part's parameters changed, builds the table again (the links then name
    // their targets in it) and executes the list-changed event; a save only builds a missing table.
    void StoreParameterList(ZStoreContext& context);
    // The "LFOs" element: each modulator's settings (parameters false) or links, then "Enabled" (written as 0
    // when the modulators are off, absent reads as on); an empty element is removed. Nothing without modulators.
    void StoreLFOs(ZStoreContext& context, bool parameters);
    // The "Arp" element of the arpeggiator (removed again when it stays empty). Nothing without one.
    void StoreArp(ZStoreContext& context);
    // The compact form's "MP" element. A stored value shorter than the multiparameter count throws "Value
    // doesn't have correct format." before anything is applied.
    void StoreCompactValues(ZStoreContext& context);
    void NameParameters() override;
    void ResolveParameterLinks() override;
    // A save or a load of the whole state. A load takes the parameter lock (the store builds the parameter table
    // again), the processing lock, then the block lock (waiting), runs the store and, when it fails, restores the
    // state the plug-in had before and passes the error on. Every load ends with a set-up. A save holds only the
    // block lock, for a consistent snapshot, and leaves the load bookkeeping (store flag, reports, automation
    // counter) alone: it may run beside a load on another thread.
    void StoreLock(ZStoreContext& context);
    // A load of the state the plug-in runs, under the locks of a load: everything a load does after its store
    // (MIDI reset, undo emptied, the state-loaded notification with its set-up), with nothing stored.
    void ReloadRunningState();
    // Plug-ins whose loads change the parameter table (the modular host) take the topmost plug-in's parameter
    // lock, then their own, before the processing lock when they load, so that every lock is taken in the one
    // order.
    virtual bool UsesSharedLocks() const { return false; }
    void OnStateLoaded() override;
    void OnStateLoadedGUI() override {}
    // The state-loaded notification of a child that its host sets up right after: everything but the set-up,
    // which would only be repeated.
    void OnStateLoadedBeforeHostSetup();
    // True when OnStateLoaded ends with a set-up of this plug-in (its own, or its host's right after).
    bool IsSetUpAfterStateLoad() const { return initialized_ && (setupByHost_ || hostSampleRate_ >= 1); }
    // Stores or loads a child plug-in (a module) with its own StoreLock: in full inside a preset document unless
    // the root asks for presets of children too (root flag bit 1).
    void StoreChild(ZAudioPlugin& child, ZStoreContext& context);

    // ---- Load reports ----
    // A resource a load could not find; reported once when the outermost load ends.
    void AddMissingResource(const ZString& name);
    // Shows the missing-resources text ("Errors" dialog of the editor layers; a warning box here).
    virtual void ShowMissingResources(const ZString& message);
    // The parameter-replacement log a load produced, already emptied: a host's state load passes force false (kept
    // to itself), a part preset loaded from the editor true (the editor layers show it; nothing here).
    virtual void ShowReplacementLog(const ZString& /*text*/, bool /*force*/) {}
    // Puts text in front of the log, hands a log that is not empty to ShowReplacementLog and empties it.
    void ShowParameterReplacementLog(bool force, const ZString& text = ZString());
    // Empties the host parameter list under the topmost plug-in's parameter, processing and block locks (each
    // waited for), between the list-changing and list-changed events, so that its next use builds it again. With
    // showLog the log is emptied first and shown after. GUI thread. Returns 0.
    int32_t ResetParameterList(bool showLog);

    // ---- Parameter menu (GUI thread) ----
    static constexpr int32_t kParameterMenuDefault = 1;
    static constexpr int32_t kParameterMenuHelp = 4;
    // "Default value", then "Help" unless the row's parameter has an empty help text (a row outside the table
    // gets both).
    void BuildParameterMenu(int32_t index, std::vector<ZParameterMenuEntry>& entries) const;
    // kParameterMenuDefault resets the row's parameter to its default as an edit of the editor would;
    // kParameterMenuHelp hands its help text ("0" outside the table) to ShowParameterHelp; anything else does
    // nothing.
    void ExecuteParameterMenuCommand(int32_t index, int32_t command, int32_t unused = 0);
    // Shows a parameter's help text in a "Help" box over the editor (the editor layers; nothing here).
    virtual void ShowParameterHelp(const ZString& /*helpText*/) {}
    // A parameter gesture's context menu: ShowHelp.
    bool ShowParameterMenu(int32_t row, void* control) override { return ShowHelp(row, control); }

    // ---- Editor life cycle (ZAudioPluginEditor.cpp; the host's GUI thread) ----
    // Builds the editor contents when there are none (LoadColors, CreateGUI, PrepareEditorContents, ResizeEditor);
    // true when contents exist afterwards. Never throws. Every adapter calls it before opening the editor and
    // from its size queries, so a size can be reported before the editor opens.
    bool CreateEditor();
    // The finishing step of CreateEditor, under the editor lock.
    void PrepareEditorContents();
    // Gives the contents a native window now; the adapters pass false (a tool window about to be embedded).
    void OpenEditorWindow(bool asApplicationWindow);
    // Records the state; on close the contents' native window is closed, detached and destroyed (the control
    // tree stays for the next opening).
    void SetEditorOpen(bool open);
    // Shows or hides the contents (nothing without contents).
    void SetEditorVisible(bool visible);
    // The window's size from the stored editor size and the GUI scale (with keepAtLeastCurrent never below the
    // current size), limited to the primary monitor's work area; nothing without a stored size.
    void ResizeEditor(bool keepAtLeastCurrent);
    // Under the editor lock: DestroyEditorContents, then the contents themselves.
    void DestroyPluginWindow();
    ZPluginEditorContents* GetEditorContents() const { return editorContents_.get(); }
    // Whether an editor of the plug-in tree is open. Any thread (the audio thread reads it), no allocation.
    bool IsEditorOpen() const;
    // Called at every GUI tick by an open editor: ProcessUpdate while the editor is open.
    void ProcessUpdateIfEditorOpen();
    // The GUI-thread work of a tick while the editor is open (the base has none).
    virtual void ProcessUpdate() {}
    // The stored editor size (key "EditorSize2"), in unscaled pixels; 0 x 0 until one is known.
    int32_t GetEditorWidth() const { return editorWidth_; }
    int32_t GetEditorHeight() const { return editorHeight_; }
    void SetEditorSize(int32_t width, int32_t height)
    {
        editorWidth_ = width;
        editorHeight_ = height;
    }
    // Whether the user may resize the editor (the definition's "resizable", on by default).
    bool IsResizable() const { return resizable_; }
    void SetResizable(bool resizable) { resizable_ = resizable; }
    // Re-entrant: taken by the editor's life cycle on the GUI thread; the audio thread never takes it.
    ZLock& GetEditorLock() { return editorLock_; }

    // ---- Editor seams (the editor layers implement them; GUI thread) ----
    // The editor contents for a new editor (the base makes none).
    virtual std::unique_ptr<ZPluginEditorContents> CreateGUI(const ZString& /*name*/) { return nullptr; }
    // The class's GUI preparation before an editor is built: false (the base) means the class has no editor.
    virtual bool LoadColors() { return false; }
    // Frees everything of the editor but the contents themselves (the base holds nothing more).
    virtual void DestroyEditorContents() {}
    virtual void ResizeEditorAfterLoad() {}
    // Lays the open editor out again and repaints it after controls were shown or hidden.
    virtual void RelayoutEditor() {}
    // The parameter menu of a row below the control (a ZControl* of the editor, or null) and its chosen command;
    // true when a menu was shown (the editor layers; the base has none).
    virtual bool ShowHelp(int32_t, void*) { return false; }

    // ---- Modules ----
    // Makes child a module of this plug-in: owner, context record, channel mode "Surround", no undo of its own,
    // initialised, and its MIDI processor listening to this plug-in's. With stateFollows the child's state is
    // loaded next: its parameter rows are named once, by that load, not also here.
    void AttachChild(ZAudioPlugin& child, bool stateFollows = false);
    // After the load that followed AttachChild(child, true): the rows it skipped, built unless the load built them.
    void BuildDeferredRows();
    void DetachChild(ZAudioPlugin& child);
    // Channel counts, stride, rates and offline flag for a child; with runSetup its Setup runs.
    void CopySettingsToChild(ZAudioPlugin& child, bool runSetup);
    ZAudioPlugin* GetTopmost();
    // The module's position in its host's module list (written by the host at every set-up; -1 outside one).
    int32_t GetModuleIndex() const { return moduleIndex_; }
    void SetModuleIndex(int32_t index) { moduleIndex_ = index; }
    // A module reports its gain reduction or its level detector to this plug-in, its host, which shows them in
    // the module's meters. Audio thread, no allocation; a plug-in that hosts nothing ignores them.
    virtual void UpdateGainReductionMeter(ZAudioPlugin& /*module*/, const float* const* /*buffers*/, int32_t /*n*/,
                                          int32_t /*channels*/)
    {
    }
    virtual void UpdateLevelMeter(ZAudioPlugin& /*module*/, const float* const* /*buffers*/, int32_t /*n*/,
                                  int32_t /*channels*/)
    {
    }
    // Collects a report for the user in the topmost plug-in of the tree: two line feeds between texts; the title
    // is kept when the collected text was empty. Control thread.
    void AppendPendingMessage(const ZString& text, const ZString& title);
    // Hands the collected report over and empties it.
    void TakePendingMessage(ZString& text, ZString& title);

    // ================= Product definition and feature options =================
    // The product definition (null until the product sets one); the plug-in owns it.
    ZPluginDefinition* GetDefinition() const { return definition_.get(); }
    // Installs definition, deleting any previous one.
    void SetDefinition(std::unique_ptr<ZPluginDefinition> definition);
    // The editor's analysers and tuners (the definition's feed tables) set up for the host rate: always with
    // force, else only while the feed-present flag is set. Takes the feed lock (waits); not the audio thread.
    void PrepareEditorAnalysis(bool force);
    // Editor tick: every analyser and tuner analyses what the audio thread handed over and repaints its views.
    // The editor's thread is the only one that replaces them, so no lock is taken.
    void UpdateEditorAnalysis();
    // The feature record of the plug-in tree: a module attached to a host reads its host's.
    ZPluginFeatureOptions& GetFeatureOptions() { return *featureOptions_; }

    // ================= Presets and A/B =================
    // Saves the preset-relevant state (root flag Preset) into root.
    void SavePreset(ZXMLNode& root);
    // Applies a preset document under the processing and block locks; an invalid one leaves the plug-in as it
    // was and throws the error. Records an undo snapshot first.
    void ApplyPreset(ZXMLNode& root);

    // ================= Fields read by the adapter and tests =================
    ClassSettings& GetClassSettings() { return settings_; }
    Options& GetOptions() { return options_; }
    ZSurroundSettings& GetSurroundSettings() { return surround_; }
    ZListParameter& GetOversamplingNormal() { return oversamplingNormal_; }
    ZListParameter& GetOversamplingOffline() { return oversamplingOffline_; }
    ZSwitchParameter& GetHQOversampling() { return hqOversampling_; }
    ZSwitchParameter& GetBypassParameter() { return bypass_; }
    int32_t GetRequestedChannelMode() const { return requestedMode_; }
    void SetRequestedChannelMode(int32_t mode) { requestedMode_ = mode; }
    int32_t GetEffectiveChannelMode() const { return effectiveMode_; }
    int32_t GetProcessingChannelCount() const { return processingChannels_.load(std::memory_order_relaxed); }
    int32_t GetEffectiveChannelCount() const { return effectiveChannels_; }
    int32_t GetEnabledChannelCount() const { return enabledCount_; }
    double GetInternalSampleRate() const { return GetSampleRate(); }
    int32_t GetInternalMaxBlockSize() const { return internalMaxBlock_; }
    int32_t GetSubBlockLimit() const { return subBlockLimit_; }
    int32_t GetPreparedHostChunk() const { return hostChunk_.load(std::memory_order_relaxed); }
    int32_t GetLoadedVersion() const { return loadedVersion_; }
    bool IsAsleep() const { return asleep_.load(std::memory_order_relaxed); }
    bool IsModule() const { return GetHostPlugin() != nullptr; }
    ZAudioPluginAdapter* GetHostAdapter() const { return hostAdapter_; }
    void SetHostAdapter(ZAudioPluginAdapter* adapter) { hostAdapter_ = adapter; }
    int32_t GetMainController(int32_t index) const { return mainControllers_[index]; }
    void SetMainController(int32_t index, int32_t number) { mainControllers_[index] = number; }
    const ZPluginTransport& GetTransport() const { return transport_; }
    int32_t GetSubBlockOffset() const { return subBlockOffset_; }
    void SetAutoGainStage(ZAutoGainStage* stage) { autoGain_ = stage; }
    // Process-wide switch PluginSleepOnSilence (kept by the GUI configuration; on by default).
    static void SetGlobalSleepOnSilence(bool on);
    static bool GetGlobalSleepOnSilence();

    // ---- What the host adapters report of the plug-in ----
    static constexpr uint8_t kMIDIFlagInput = 2;  // takes MIDI input
    static constexpr uint8_t kMIDIFlagOutput = 4;  // produces MIDI output
    uint8_t GetMIDIFlags() const { return midiFlags_; }
    void SetMIDIFlags(uint8_t flags) { midiFlags_ = flags; }
    // Whether a host format without surround settings may keep more than two channels per port.
    bool IsMultichannelAllowed() const { return multichannelAllowed_; }
    void SetMultichannelAllowed(bool on) { multichannelAllowed_ = on; }
    // The current program's name; no program names in the base. Control thread.
    virtual ZString GetCurrentProgramName() const { return ZString(); }
    // The presets the host's program calls list, load and rename; null (the base) for a plug-in without presets,
    // whose hosts see one program. Control thread.
    virtual ZPresetManager* GetHostPresets() { return nullptr; }
    // The name of a MIDI key (channel and key -1 ask whether there are names at all); none in the base.
    virtual bool GetMIDIKeyName(int32_t /*channel*/, int32_t /*key*/, ZString& /*name*/) const { return false; }

    // Channel pointers of one call, arranged by port.
    struct Pointers
    {
        float* slot[kPointerSlots];
    };

protected:
    // StoreLock's load (a null context: ReloadRunningState's, which stores nothing).
    void LoadUnderLocks(ZStoreContext* context);

    // The output sink: the plug-in's adapter receives outgoing MIDI with the sub-block start added, mapped from
    // the processing rate back to the host's samples.
    class OutputSink : public ZMIDIOutputSink
    {
    public:
        explicit OutputSink(ZAudioPlugin& plugin) : plugin_(plugin) {}
        void SendMIDI(int32_t offset, const uint8_t bytes[4]) override;

    private:
        ZAudioPlugin& plugin_;
    };

    // The plug-in's MIDI interface: the processor's handlers reach the plug-in's.
    class PluginMIDIProcessor : public ZMIDIProcessor
    {
    public:
        explicit PluginMIDIProcessor(ZAudioPlugin& plugin) : ZMIDIProcessor(plugin.midiTransport_), plugin_(plugin) {}
        void ProcessNote(ZMIDINoteMessage& message) override;
        // While the arpeggiator takes the notes they go to it, and on to the plug-in only when it passes them.
        void ProcessNotePerform(ZMIDINoteMessage& message, bool notify) override;
        void OnSustainPedal(int32_t offset, double position, int8_t channel, bool down, double value) override;
        // All notes off (and mono mode) release the arpeggiator's held notes too.
        void ProcessAllNotesOff(int32_t offset, double position) override;
        void ProcessAftertouch(ZMIDINoteMessage& message) override;
        void ProcessPitchBend(int32_t offset, double position, int8_t channel, double bend) override;
        bool ProcessMIDIController(int32_t offset, double position, int8_t channel, int8_t controller,
                                   double value) override;

    private:
        ZAudioPlugin& plugin_;
    };

    // Chain stages.
    void ProcessAudio_Outer(float* const* inputs, float* const* outputs, int32_t n, const ZPluginTransport& transport);
    void ProcessAudio_Inner(float* const* inputs, float* const* outputs, int32_t n);
    // The inner block's ports and channel pointers, as its channel mode rearranges them.
    struct InnerBlock
    {
        int32_t inPorts = 0;
        int32_t outPorts = 0;
        int32_t pairs = 0;  // ports with both an input and an output
        int32_t stride = 0;
        int32_t channels = 0;  // processing channels
        int32_t slots = 0;
        ZChannelMode mode = ZChannelMode::LeftRight;
        Pointers in;
        Pointers out;
        Pointers fullOut;  // the outputs while the enabled channels run packed
        bool packed = false;
    };
    // The steps of the inner block (audio thread, no allocation).
    void CopyChannelModeInput(InnerBlock& block, int32_t n);
    void PrepareStereoChannelMode(InnerBlock& block, int32_t n);
    void PackEnabledChannels(InnerBlock& block, int32_t n);
    // The pieces of a block, on in and out (ports x stride pointers, slots of them used; in null without inputs).
    void ProcessSubBlocks(float* const* in, float* const* out, int32_t inPorts, int32_t slots, int32_t n);
    void ProcessPieces(float* const* in, float* const* out, int32_t inPorts, int32_t slots, int32_t n,
                       int32_t firstLength, int32_t limit, int32_t outerHorizon);
    void ApplySurroundVolumes(float* const* out, int32_t outPorts, int32_t channels, int32_t stride, int32_t n);
    // A block that needs none of the outer and inner steps' options, and its processing: the same steps in the
    // same order without the set-up of those that do not apply (a module's usual block). Both locks held.
    bool IsPlainBlock() const;
    void ProcessPlainBlock(float* const* inputs, float* const* outputs, int32_t n, const ZPluginTransport& transport);
    // The copies of the inputs the chain works on: slot port x stride + c (below count) points at its copy.
    void CopyWorkingInputs(float* const* inputs, int32_t inPorts, int32_t n, float** slots, int32_t count);
    void CompleteStereoChannelMode(InnerBlock& block, int32_t port, int32_t n);
    void ApplyDifferenceSignal(float* const* inputs, float* const* outputs, const InnerBlock& block, int32_t n);
    void ProcessAudio_Dry(float* const* inputs, float* const* outputs, int32_t n, bool useDelayLines);
    // A settled bypass's block while the class's sound dies away: the class runs on silence, its output unheard,
    // until that output has stayed silent for the sleep tail (true while it still runs).
    bool RunBypassTail(int32_t n);
    void ProcessAudio(float* const* inputs, float* const* outputs, int32_t n);
    void UpdateTransportInfo(const ZPluginTransport& transport);
    int32_t DispatchMIDIEvents(int32_t length, bool limitByRamps);
    bool UpdateSleepState(float* const* inputs, float* const* outputs, int32_t n);
    [[gnu::noinline]] void ProcessSleepingChunk(float* const* outputs, int32_t n, const ZPluginTransport& transport);
    // Every output slot from firstChannel on of each port: its input without the latency lines, or silence. A
    // block that meets a busy plug-in (above the processed channels) or a failing stage (all of them).
    [[gnu::noinline]] void PassInputThrough(float* const* inputs, float* const* outputs, int32_t n,
                                            int32_t firstChannel);
    void ApplySafetyLimiter(float* const* outputs, int32_t n);
    // A processed block's main input and output to the editor's analysers and tuners, under a try of the feed
    // lock: a block that meets the editor replacing them is not shown. Audio thread.
    void FeedEditorAnalysis(const float* const* inputs, const float* const* outputs, int32_t n);
    void ProcessChunk(float* const* inputs, float* const* outputs, int32_t n, const ZPluginTransport& transport);
    // A host block longer than the prepared chunk, chunk by chunk.
    void ProcessInChunks(float* const* inputs, float* const* outputs, int32_t n, int32_t chunk,
                         const ZPluginTransport& transport);
    void MarkAwake();
    void UpdateOversampler();
    void PrepareBuffers();
    int32_t GetPortStride() const { return GetChannelsPerPort(); }

    ClassSettings settings_;

    // The editor (GUI thread; the open flag is read by the audio thread).
    std::unique_ptr<ZPluginEditorContents> editorContents_;
    std::atomic<bool> editorOpen_{false};
    int32_t editorWidth_ = 0;
    int32_t editorHeight_ = 0;
    bool resizable_ = true;
    ZLock editorLock_;

    // Standard parameters.
    ZListParameter oversamplingNormal_;
    ZListParameter oversamplingOffline_;
    ZSwitchParameter hqOversampling_{true};
    ZSwitchParameter bypass_{false};

    // A ring of the last L input samples, the oldest at position: read before write delays by L.
    struct Ring
    {
        ZFloatArray data;
        int32_t position = 0;
        void Reset(int32_t length);
        void Process(const float* input, float* output, int32_t n);
        void Write(const float* input, int32_t n);
    };

    // What every block reads (a module's too, some twenty-six times a host block), together with the transport
    // in as few cache lines as they fit, the first of them with the bypass switch's state.
    Options options_;
    double hostSampleRate_ = 0;
    int32_t channelCount_ = 0;  // N
    // P, the host chunk and the sleep capability are written again by every set-up (a load ends with one) and
    // read by the audio thread before its try-locks: atomics.
    std::atomic<int32_t> processingChannels_{0};  // P
    int32_t effectiveChannels_ = 0;
    int32_t activeChannels_ = 0;
    int32_t requestedMode_ = 0;
    int32_t effectiveMode_ = 0;
    int32_t enabledCount_ = 0;
    int32_t classLatency_ = 0;
    int32_t internalMaxBlock_ = 1024;
    int32_t subBlockLimit_ = 1024;
    int32_t modulationBlockLimit_ = 256;
    int32_t maxHostBlock_ = 8192;
    std::atomic<int32_t> hostChunk_{1024};
    int32_t blockLength_ = 0;
    std::atomic<bool> settleRampsPending_{false};  // SettleAtNextPiece
    // Audio thread. Whether the update running now sets the rows' ramp origins (UpdateAsleep's argument); whether
    // updates without them ran since the last whole one (the next block that wakes the plug-in runs one).
    bool asleepOrigins_ = true;
    bool asleepOriginsOwed_ = false;
    std::atomic<bool> sleepCapable_{true};
    // Bypass and its crossfade.
    bool appliedBypass_ = false;
    bool limiterActive_ = false;  // the safety limiter
    float crossfade_ = 1.0f;
    int32_t subBlockOffset_ = 0;
    int32_t pieceStart_ = 0;  // of the current chunk in the host's block
    // Samples of the processing rate per host sample while a block runs (the oversampling factor, 1 without):
    // outgoing MIDI offsets are divided by it.
    int32_t midiOutputFactor_ = 1;
    double lastBeatPosition_ = -1;
    // Sleep.
    std::atomic<bool> asleep_{true};
    std::atomic<bool> stateChanged_{false};
    std::atomic<bool> tailRequested_{false};
    // Written by a set-up too (a load ends with one) while the audio thread wakes the plug-in before its try-locks.
    std::atomic<int32_t> silenceCountdown_{0};
    ZPointerArray<Ring> bypassLines_;
    ZNoteGenerator* arpeggiatorRun_ = nullptr;  // arpeggiator_, which is declared after what it sends to
    ZPluginTransport transport_;
    // The MIDI processor's transport (midi_ stamps events with it), written with the plug-in's at every block:
    // in midi_, past its note tables, it took a cache line of its own.
    ZMIDIProcessor::Transport midiTransport_;
    // The queue's count and the arpeggiator share the transport's last cache lines: every block of every module
    // asks both, mostly to find neither (after the MIDI processor they took a line of their own).
    ZMIDIEventQueue midiQueue_;

    // Processing configuration (what every block reads is with the transport above).
    ZSurroundSettings surround_;
    ZArray<uint8_t> workingEnabled_;
    std::unique_ptr<ZOversampler> oversampler_;
    ZPointerArray<ZOversamplerChannelState> oversamplerStates_;
    double outputCeiling_ = -1;
    bool initialized_ = false;
    // Attached with its state to follow: no rows until that load (a save meanwhile builds none).
    bool rowsAwaitLoad_ = false;
    bool setupByHost_ = false;
    int32_t loadedVersion_ = 0;
    bool lfosEnabled_ = true;
    int32_t mainControllers_[16];
    bool controllerFlags_[16] = {};

    // Delay lines and scratch (sized by Setup; the bypass lines are with the transport above).
    ZPointerArray<ZDelayLine> extraLines_;
    ZPointerArray<ZDelayLine> dryLines_;
    ZPointerArray<ZDelayLine> differenceLines_;
    ZFloatArray workInputs_;  // inputs copied before the chain changes them (ports x P x host chunk)
    ZFloatArray modeCopy_;  // the first port's left and right, prepared for a channel mode (2 x internal chunk)
    ZFloatArray differenceScratch_;  // internal chunk
    // Stood still at a settled bypass, the class would keep what it last heard and bring it back when the bypass
    // ends, seconds after its time: it runs on silence until its sound has died away (the plug-in only; its
    // modules run inside it). Silence and the class's output, host chunk each (outputs x P); the silent output's
    // samples so far; whether it still runs (audio thread).
    ZFloatArray bypassTail_;
    int32_t bypassTailQuiet_ = 0;
    bool bypassTailRunning_ = false;

    // Safety limiter (whether it runs is with the transport below).
    double limiterRelease_ = 0;
    ZArray<double> limiterState_;  // {envelope, gain} per channel

    ZAutoGainStage* autoGain_ = nullptr;
    ZAudioPluginAdapter* hostAdapter_ = nullptr;
    OutputSink outputSink_{*this};
    PluginMIDIProcessor midi_{*this};
    std::unique_ptr<ZMIDIControllerSet> controllers_;
    // Declared after the MIDI processor and its sink, which it sends to: destroyed before them.
    std::unique_ptr<ZNoteGenerator> arpeggiator_;
    FeedbackChannel* feedbackTable_ = nullptr;
    int32_t feedbackCount_ = 0;
    std::unique_ptr<ZPluginDefinition> definition_;
    ZPluginFeatureOptions ownFeatureOptions_;
    ZPluginFeatureOptions* featureOptions_ = &ownFeatureOptions_;
    bool storing_ = false;
    int32_t loadDepth_ = 0;
    ZStringArray missingResources_;
    uint8_t midiFlags_ = 0;
    bool multichannelAllowed_ = true;
    int32_t moduleIndex_ = -1;
    ZString pendingMessage_;
    ZString pendingTitle_;
};
