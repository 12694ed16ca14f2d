#pragma once
// ZADSR: the modulators' envelope generator: delay, attack, hold, decay, sustain and release with curved
// stages, an optional hold level, a tremolo on the envelope's level and quantisation of the stage times to the
// host tempo. Its settings live twice: the stored block (what the store writes and the parameters show) and the
// effective block (what the shape is built from; host automation writes it). ZADSRState is one running
// envelope, advanced once per processing sub-block.
//
// Threads: Store and Rebuild run on the control thread under the owner's locks; Trigger, Release, Advance and
// UpdateTremolo run on the audio thread and allocate nothing (the state holds its breakpoints inline).

#include "library/io/xml/ZStoreContext.h"
#include "library/params/generator/ZSignalGenerator.h"
#include "library/params/host/ZAudioPluginBase.h"
#include "library/params/parameters/ZStandardParameters.h"

#include <atomic>
#include <cstdint>
#include <memory>

// One running envelope: the shape part (copied from the master at every trigger) and the run part.
struct ZADSRState
{
    static constexpr int32_t kMaxPoints = 8;
    static constexpr double kNever = -1e50;

    struct Point
    {
        double x = 0;
        double y = 0;
        double c = 0;  // curvature of the segment that starts here
    };

    // Shape part.
    double delayEnd = kNever;
    double attackEnd = kNever;
    double holdEnd = kNever;
    double decayEnd = kNever;
    double sustainEnd = kNever;
    double releaseEnd = kNever;
    double fadeInCoefficient = kNever;
    double releaseCoefficient = kNever;
    double tremoloIncrement = 0;
    double tremoloDepth = 0;
    Point points[kMaxPoints];
    int32_t pointCount = 0;
    int32_t segment = 0;  // cached segment index of the curve
    bool tremoloActive = false;

    // Run part.
    bool releasing = false;
    bool releasePending = false;
    bool finished = false;
    bool fadeIn = true;
    double position = kNever;
    double releaseCountdown = 1e50;
    double releaseScale = 1;
    double tremoloPhase = 0;
    double tremoloFade = 0;

    // The compiled curve at x: quadratic segments y0 + (y1 - y0)((1 - c)t + c t^2), held beyond the ends.
    double Evaluate(double x);
    // The run part to its start (a hard restart).
    void ResetRun();
    // Shape part from another state.
    void CopyShape(const ZADSRState& master);
};

class ZADSR
{
public:
    enum Setting : int32_t
    {
        kDelay = 0,
        kAttack,
        kHold,
        kDecay,
        kRelease,
        kTremoloFadeIn,
        kSustain,
        kSmoothing,
        kHoldLevel,
        kTremolo,
        kAttackShape,
        kDecayShape,
        kReleaseShape,
        kTremoloRate,
        kSettingCount
    };
    static constexpr int32_t kTempoSyncCount = 25;
    static constexpr int32_t kADSRTempoSyncCount = 8;

    ZADSR();
    ~ZADSR();
    ZADSR(const ZADSR&) = delete;
    ZADSR& operator=(const ZADSR&) = delete;

    // The setting's name, which is also its store key ("Delay" .. "TremoloRate").
    static const char* SettingName(int32_t setting);
    static double InitialValue(int32_t setting);
    static double Minimum(int32_t setting);
    static double Maximum(int32_t setting);
    static const char* TempoSyncName(int32_t index);
    static const char* ADSRTempoSyncName(int32_t index);

    // The stage-time quantisation by ADSRTempoSync at the envelope's tempo (none at a tempo of 0 or below).
    double Quantize(double seconds) const;
    // Stage ends and breakpoints of state from the effective block.
    void BuildShape(ZADSRState& state);
    // The master shape from the effective block, then the tremolo values. Control or audio thread (between
    // blocks); no allocation.
    void Rebuild();
    // Records the tempo (a change rebuilds while quantisation is on) and sets the state's tremolo values.
    void UpdateTremolo(ZADSRState& state, double tempo);
    void Trigger(ZADSRState& state, int32_t offset);
    void Release(ZADSRState& state, int32_t offset);
    // Advances by step samples; the level at the start of the step.
    double Advance(ZADSRState& state, double step);

    // The settings on the context's element (saving writes what differs from its default); a load copies the
    // stored block into the effective block and rebuilds. Control thread.
    void Store(ZStoreContext& context);
    // The tremolo waveform's generator, created off the audio thread (by the owner's set-up or a store).
    void EnsureTremoloGenerator();
    ZSignalGenerator* GetTremoloGenerator() const { return tremolo_.get(); }

    // The two blocks; the envelope parameters bind their value and effective value to them.
    std::atomic<double> stored[kSettingCount];
    std::atomic<double> effective[kSettingCount];
    void CopyStoredToEffective();
    bool CustomShape = false;  // stored; the drawn shapes come with the graph editors
    bool ImmediateRelease = true;
    bool TremoloInDecayStage = false;
    bool TremoloInReleaseStage = false;
    bool TremoloRandomPhase = false;
    bool TremoloBySustain = false;
    int32_t TempoSync = 0;
    int32_t ADSRTempoSync = 0;
    double sampleRate = 0;
    double tempo = 120;
    ZADSRState master;
    std::atomic<bool> rebuildPending{false};

private:
    double TremoloWave(double phase) const;
    void ReadEffective(double* e) const;

    std::unique_ptr<ZSignalGenerator> tremolo_;
};

// The envelope's fourteen settings as parameters: each parameter's value is the setting's slot in the stored
// block and its effective value the slot in the effective block, so parameter edits, host automation and the
// store act on the same numbers. Setting an effective value asks for a rebuild; committing one copies the whole
// stored block into the effective block.
class ZADSRParameters
{
public:
    static constexpr uint8_t kOptionTremolo = 0x01;  // the tremolo group is exposed as parameters

    ZADSRParameters();
    ~ZADSRParameters();
    ZADSRParameters(const ZADSRParameters&) = delete;
    ZADSRParameters& operator=(const ZADSRParameters&) = delete;

    // Binds the set to adsr: names, ranges and defaults (the ranged settings take their defaults from the
    // stored block); writes nothing into the blocks. Control thread.
    void Setup(ZADSR& adsr);
    // Enters the parameters under prefix in the table order. Control thread, under the parameter lock.
    void RegisterParameters(ZAudioPluginBase& plugin, const ZString& prefix);
    ZValueParameter& Get(int32_t setting) { return *parameters_[size_t(setting)]; }

    uint8_t options = kOptionTremolo;

private:
    std::unique_ptr<ZValueParameter> parameters_[ZADSR::kSettingCount];
};
