#pragma once
// ZLFO: one modulator of a plug-in (the framework's ZAudioPlugin::ZLFO; it lives in the multiparameter layer
// because it drives its targets through links, which the plug-in layer cannot see). One object holds every
// kind of source and its mode chooses the one that runs: the LFO ("Normal"), the level follower ("Envelope"),
// the envelope generator triggered by MIDI, the input level or the "Trigger" button ("MIDI Envelope"), the
// random generator ("Random") and the pitch follower ("Pitch"). Once per processing sub-block ProcessBlock
// computes one value and hands it to every enabled link, which sets its target parameter.
//
// Threads: construction, Reset, FinishCreation, RegisterParameters, Setup and the stores run on the control
// thread under the plug-in's locks. ProcessBlock and ProcessNote run on the audio thread: no allocation, no
// blocking lock (the link list is only tried; a busy list skips one sub-block).

#include "library/dsp/blocks/ZMovingSum.h"
#include "library/dsp/delay/ZDelayLine.h"
#include "library/dsp/dynamics/ZLevelDetector.h"
#include "library/dsp/pitch/ZPitchDetector.h"
#include "library/dsp/sidechain/ZSideChainFilter.h"
#include "library/multiparams/modulators/ZADSR.h"
#include "library/multiparams/parts/ZModulationPart.h"
#include "library/params/generator/ZLFOShapeSection.h"
#include "library/params/generator/ZSignalGenerator.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "library/params/parameters/ZStepParameterBlock.h"
#include "library/plugin/ZTempoSync.h"
#include "library/plugin/midi/ZMIDIProcessor.h"

#include <cstdint>
#include <memory>

class ZAudioPlugin;
class ZModulatorHost;

class ZLFO : public ZModulationPart
{
public:
    enum Mode : int32_t
    {
        kNormal = 0,
        kEnvelope = 1,
        kMIDIEnvelope = 2,
        kRandom = 3,
        kPitch = 4,
    };
    static constexpr int32_t kModeCount = 5;
    static constexpr int32_t kRandomSlots = 64;
    // The largest sub-block the follower's work block holds (the plug-in cuts longer blocks).
    static constexpr int32_t kMaxFollowerBlock = 4096;
    // Channels the follower's band-pass keeps state for (more are analysed unfiltered).
    static constexpr int32_t kMaxBandChannels = 8;

    // host may be null (a free-standing modulator has no phase-sync groups).
    ZLFO(ZAudioPlugin& owner, ZModulatorHost* host);
    ~ZLFO() override;

    // ---- Life cycle (control thread) ----
    // Deletes every link and gives every member its default.
    void Reset();
    void ClearLinks() override;
    // The range proxies, then the shape parameter block (built while the generator is assignable or "ACM" is
    // set); true when either was created or deleted.
    bool UpdateRangeParameters() override;
    // Clears the generator's Assignable when the outermost plug-in modulates none of the shape block's
    // parameters, so that the next update deletes the block.
    void ReleaseUnusedShapeParameters();
    // After the index is set: the envelope generator's tremolo and the part's flags.
    void FinishCreation();
    // Enters the parameters in the plug-in's list under "Modulators - Mod <index + 1>".
    void RegisterParameters(ZAudioPluginBase& plugin);
    // Per sample rate: phase, follower, envelope and random state start again.
    void Setup();
    // The GUI timer's update while an editor is open: the shape editors hear of a rendered table (queued once).
    // The time graphs of the follower and envelope sections join with the editor layers. GUI thread; never
    // throws.
    void ProcessUpdate();

    // ---- Audio thread ----
    // One value for a sub-block of n samples (inputs: the plug-in's input pointers by port, may be null when
    // n is 0), handed to the links. No allocation, no blocking lock.
    void ProcessBlock(float* const* inputs, int32_t n, int32_t channels);
    // Note-on and note-off: the envelope's actions (MIDI Envelope) and a new random value (Random).
    void ProcessNote(const ZMIDINoteMessage& message);
    // Applies "ActionOn" (on) or "ActionOff" at offset 0.
    void ApplyEnvelopeAction(bool on);

    // ---- Stores (control thread, plug-in locks held) ----
    // Everything but the switch and the links (the settings pass).
    void StoreSettings(ZStoreContext& context);
    // "Enabled" and the links (the parameters pass).
    void StoreParameters(ZStoreContext& context);
    // Whether a save writes this modulator (a link with ParameterEnabled).
    bool HasStoredLinks();
    // The modulator group name, "Modulators - Mod <index + 1>".
    ZString GetGroupName() const;

    // ---- Fields ----
    int32_t index = 0;
    int32_t versionStamp = 0;

    ZSwitchParameter Enabled{false};
    ZSignalGenerator Signal;
    // "Shape", "Custom morph", "Step sequencer" and "Smoothness" bound to Signal (and, while it is assignable,
    // the rest of its settings). Destroyed before Signal.
    ZLFOShapeSection ShapeSection;
    ZValueParameter Frequency;
    ZSwitchParameter SideChain{false};
    int32_t feedbackChannel = 0;
    int32_t mode = kNormal;
    ZPercentParameter PitchModulation;
    ZPercentParameter TransientModulation;
    int32_t transientMode = 0;
    bool restoreWhenDisabled = false;
    int32_t phaseSyncGroup = 0;
    ZTempoSync Sync;
    ZSwitchParameter MIDIReset{false};

    // The MIDI (re)trigger of the LFO phase ("MIDI reset - (Re)Trigger"): a passing note sets the phase to its
    // "Phase"; with "SingleShot" the LFO runs one cycle and stays at its end.
    class PhaseTrigger : public ZMIDITriggerProcessor
    {
    public:
        explicit PhaseTrigger(ZLFO& owner) : owner_(owner) {}
        void Trigger() override { owner_.ResetPhaseFromMIDI(); }

    private:
        ZLFO& owner_;
    };
    PhaseTrigger midiTrigger{*this};
    // While "Enabled" is on, the LFO phase becomes the trigger's phase. Audio thread.
    void ResetPhaseFromMIDI();
    // The arpeggiator's sequence starts again at step 0: with "ArpReset" set, the phase restarts as a MIDI
    // (re)trigger would. Audio thread.
    void ResetPhaseFromArp();
    // "ArpReset": the arpeggiator's step 0 restarts the phase (stored only when the plug-in has one).
    bool arpReset = false;

    struct Follower
    {
        Follower();
        ZPercentParameter LFOModulation;
        ZTimeParameter Attack;
        ZTimeParameter Release;
        ZTimeParameter Hold;
        ZTimeParameter RMSLength;
        ZTimeParameter Delay;
        int32_t releaseTimeMode = 0;
        bool project = false;
        ZValueParameter Phase;
        ZValueParameter IntervalSize;
        bool maximize = false;
        int32_t followerMode = 2;
        ZValueParameter LevelMin;
        ZValueParameter LevelMax;
        ZValueParameter Threshold;
        ZValueParameter BandPassMin;
        ZValueParameter BandPassMax;
        ZValueParameter BandPassQ;
    } follower;

    struct Envelope
    {
        Envelope();
        ZPercentParameter LFOModulation;
        ZADSR adsr;
        ZADSRParameters parameters;
        ZADSRState state;
        bool project = false;
        ZValueParameter Phase;
        ZValueParameter IntervalSize;
        int32_t triggerSource = 0;
        int32_t actionOn = 0;
        int32_t actionOff = 4;
        ZSwitchParameter Trigger{false};
        int32_t midiChannel = 0;
        int32_t noteMin = 0;
        int32_t noteMax = 127;
        ZValueParameter ThresholdOn;
        ZValueParameter ThresholdOff;
        ZTimeParameter DetectorAttack;
        ZTimeParameter DetectorRelease;
        ZTimeParameter DetectorHold;
        ZTimeParameter RMSLength;
        int32_t releaseTimeMode = 0;
        ZValueParameter BandPassMin;
        ZValueParameter BandPassMax;
        ZValueParameter BandPassQ;
    } envelope;

    struct Randomizer
    {
        Randomizer();
        ZPercentParameter LFOModulation;
        ZValueParameter Speed;
        ZPercentParameter Smoothness;
        int32_t randomMode = 0;
        bool eachTargetDifferent = false;
        bool syncToLFO = false;
        bool project = false;
        ZValueParameter Phase;
        ZValueParameter IntervalSize;
        bool trueRandom = false;
    } randomizer;

    struct Pitch
    {
        Pitch();
        ZPercentParameter LFOModulation;
        ZValueParameter MinFrequency;
        ZValueParameter MaxFrequency;
        ZValueParameter MinFrequencyRec;
        ZValueParameter MaxFrequencyRec;
        ZListParameter DetectionMode;
        ZTimeParameter Stabilization;
        ZPercentParameter Speed;
        ZValueParameter Threshold;
        ZPercentParameter Accuracy;
        ZPowerOfTwoParameter FFTSize;  // the exponent; shown as the frame length, 2^e
        bool autoTune = false;
        ZPercentParameter AutoTuneSpeed;
        ZPercentParameter AutoTuneDepth;
        ZIntegerParameter ShiftOctaves;
        ZIntegerParameter ShiftSemitones;
        ZValueParameter ShiftCents;
    } pitch;

    // ---- Runtime (audio thread; read by tests and displays) ----
    double phase = 1;
    double displayedPhase = 0;
    double displayedIncrement = 0;
    double followerValue = 0;
    double envelopeValue = 0;
    double lastOutput = 0;
    double randomClock = 0;
    uint64_t lastStep = ~uint64_t(0);
    uint64_t seeds[4] = {};
    double randomValue = 0;
    double lastPitch = 0;
    int32_t levelTriggerState = 0;
    int32_t singleNoteCounter = 0;
    bool previousTrigger = false;
    bool previousMIDIReset = false;
    bool lastEnabled = false;
    std::atomic<bool> followerTimesChanged{false};
    std::atomic<bool> envelopeTimesChanged{false};

    // The LFO's shape read at x >= 0 (the fractional part of x, interpolated in the 8192-entry table).
    double ReadShape(double x) const;
    // The mode that runs: 1 and 4 run as 0 without audio input (the stored mode stays).
    int32_t GetRunningMode() const;
    bool HasAudioInput() const;
    // The longest follower delay the ring is kept for (the ring holds twice it, so that no change of the delay
    // up to it allocates); 2^20 samples at most.
    static constexpr int32_t kMaxFollowerDelay = 1 << 20;
    // The "Delay" of the follower (mode 1) in samples at the plug-in's rate; 0 in other modes.
    int32_t GetFollowerDelaySamples() const;
    // Grows the follower's delay ring for the current "Delay" (powers of two). Only while no block runs: set-up,
    // a load, or a control thread that got the processing lock.
    void ReserveFollowerDelay();
    // From a control thread: ReserveFollowerDelay when the processing lock is free or already held here.
    void TryReserveFollowerDelay();
    ZAudioPlugin& GetPlugin() const { return plugin_; }

private:
    void DefineParameters();
    // The raw follower value of m samples (the level block stays in the work block); the band-pass takes the
    // given section's edges and Q.
    double ProcessFollower(float* const* inputs, int32_t m, int32_t channels, bool direct, bool maximize,
                           const ZValueParameter& bandMin, const ZValueParameter& bandMax,
                           const ZValueParameter& bandQ);
    void UpdateBandPass(double lo, double hi, double q);
    // Blends the detected pitch and transients into the power block q of m values; true when a transient mode
    // ran (the detector's output is then squared). Audio thread.
    bool ApplyPitchAndTransients(float* const* inputs, int32_t m, float* q);
    // The transient signal of x into y: the ratio of the smoothed level to the one before it, both ways
    // (attackOnly: rises only), normalised; times x when enhanced.
    void DetectTransients(const float* x, float* y, int32_t m, bool attackOnly, bool enhanced);
    // The pitch of the first channel mapped onto -1 .. 1 (linear off) or 0 .. 1 (linear on); the last value
    // while no pitch of 20 Hz or more is found. Audio thread.
    double DetectPitch(float* const* inputs, int32_t m, bool linear);
    // Creates or resizes the pitch detector for the plug-in's rate and "FFT size". Set-up only (allocates).
    void SetupPitchDetector();
    void UpdateFollowerSettings();
    // Designs the follower's side-chain sections for the plug-in's rate (prefilters, K-weighting, equaliser,
    // band limits) and sizes the channels' equaliser memory. Off the audio thread: set-up and loads.
    void PrepareFollowerFilter();
    // With the plug-in's feedback channels and "FeedbackChannel" set: that channel's block becomes the source
    // and its length m (0 for an empty entry, which leaves the source alone); the entry is consumed.
    void SelectFeedbackInput(float* const*& source, int32_t& m);
    // The section's times into the detector settings: the stored values (saving) or the effective ones.
    void CopyDetectorTimes(bool stored);
    double MapFollower(double raw) const;
    double Project(double v, bool project, const ZValueParameter& phaseParameter,
                   const ZValueParameter& interval) const;
    void RunRandomizer(double lfo, int32_t n, int32_t count, double* values);
    void ApplyAction(int32_t action, int32_t offset);
    void OnEnabledChanged();
    void OnFollowerTimeChanged(ZParameterEventPayload* payload);
    void OnEnvelopeTimeChanged(ZParameterEventPayload* payload);
    void OnEnabledEvent(ZParameterEventPayload* payload);
    void ResetFollowerValues();
    void ResetEnvelopeValues();
    void ResetRandomValues();
    void ResetPitchValues();

    ZAudioPlugin& plugin_;
    ZModulatorHost* host_;
    ZLevelDetector detector_;
    ZDetectorSettings detectorSettings_;
    ZDetectorChannel detectorChannel_;
    ZSideChainFilter bandPass_;
    // The follower's "Delay" on the level block; the ring is reserved off the audio thread (a delay beyond the
    // reserve is held at it until the reserve grows).
    ZDelayLine followerDelay_;
    std::atomic<int32_t> followerDelayReserve_{0};
    std::unique_ptr<ZPitchDetector> pitchDetector_;
    // The transient detector: two moving sums over w = 0.05 s, the rate factor (rate / 44100) and N(w).
    ZMovingSum transientPower_;
    ZMovingSum transientLevel_;
    double transientPrevious_ = 0;
    double transientRate_ = 0;
    double transientNorm_ = 1;
    ZSideChainChannel bandStates_[kMaxBandChannels];
    float work_[kMaxFollowerBlock] = {};
    float filtered_[kMaxFollowerBlock] = {};
};
