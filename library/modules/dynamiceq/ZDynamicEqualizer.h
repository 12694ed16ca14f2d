#pragma once
// The dynamic equaliser core: the band list, the high-pass and low-pass filters, the listen state and the
// processing units that the bands become (ZDynamicEqualizer), with one level detector per unit and the
// dynamics-aware update (ZDynamicEqualizerProcessor). The engine that runs it is ZDynamicEqEngine.
//
// Threads: bands and settings are edited on the GUI thread (or by host automation on the audio thread, which
// only sets the update-pending flag); Update runs under the owner's processing lock; Reset and the channel
// state operations run on the set-up thread while processing is stopped.

#include "library/core/threads/ZLock.h"
#include "library/dsp/dynamics/ZLevelDetector.h"
#include "library/dsp/eq/ZGraphSettings.h"
#include "library/dsp/filters/ZFilterStateBlock.h"
#include "library/modules/dynamiceq/ZDynamicEqBand.h"
#include "library/modules/dynamiceq/ZDynamicEqUnit.h"
#include "library/modules/dynamiceq/ZEqBandParameters.h"
#include "library/modules/dynamiceq/ZEqCutParameters.h"
#include "library/params/values/ZGuiSeams.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct ZStoreContext;
class ZAudioPluginRoot;

// The running state of one unit's detector on one channel.
struct ZEqDetectorState
{
    ZDetectorChannel channel;
    ZEqStateList contribution;  // states of the unit's contribution set
    ZFilterSectionState bandPass[2];  // detector high-pass, low-pass
    ZDelayBuffer delay;
    ZMovingSum transient[2];  // recent and lagging mean power of the transient detection
    bool idle = false;  // skipped while the first channel's detection served every channel
    ZEqUnitKey served;  // the unit it last served
};

// Per audio channel: one state list per unit, the cut filters' states and one detector state per unit.
struct ZEqChannelState
{
    std::vector<ZEqStateList> units;
    ZFilterSectionState highPass[10] = {};
    ZFilterSectionState lowPass[10] = {};
    std::vector<std::unique_ptr<ZEqDetectorState>> detectors;
};

class ZDynamicEqualizer
{
public:
    static constexpr int32_t kMaxBands = 32;
    static constexpr double kDefaultQ = ZEqQPosition::kDefault;

    ZDynamicEqualizer();
    ZDynamicEqualizer(const ZDynamicEqualizer&) = delete;
    ZDynamicEqualizer& operator=(const ZDynamicEqualizer&) = delete;
    virtual ~ZDynamicEqualizer() = default;

    // Set-up thread, processing stopped: rate and channels, link grids to n x n (n = channels, at least 2),
    // applied values from the targets, update pending.
    virtual void Reset(int32_t channelCount, double sampleRateHz);
    // The high-pass and low-pass design (the base routine).
    virtual void Update();
    virtual void ResetChannelState(ZEqChannelState& state);

    // Makes the band list hold bandCount bands and lays them out (always when force, else only when the count
    // differs); then syncs the applied values. bandCount is taken as 1 .. 32 (the constructor's list: one band).
    void SetBandCount(bool force);
    // Saves or loads the equaliser state on the owner's element ("Graph", "Areas", the auto-listen switch and
    // the cut filters). Saving changes nothing.
    void StoreState(const ZStoreContext& context);
    // The graph's frequency areas and their rows, stored under "Areas".
    ZGraphSettings graphSettings;

    // Appends the units of one band; returns whether the band is dynamic. Under the processing lock.
    virtual bool SetupBandUnits(ZDynamicEqBand& band, double amount);
    // Whether the listen state replaces the bands by one band or the listen filter.
    bool ListenApplies() const { return listening || ((autoListenEnabled || listenWhileDragging) && currentBand >= 0); }
    static double ButterworthQ(int32_t sections, int32_t i);

    ZEqPointList points;
    // The host parameters of the bands; rebound to the band list by SetBandCount.
    ZEqBandParameterRegistry bandParameters;
    int32_t bandCount = 0;  // 1 .. 32, set once by the owner
    bool autoListenEnabled = false;
    bool listenWhileDragging = false;
    int32_t currentBand = -1;
    bool listening = false;
    double listenFrequency = 0.0;  // Hz
    double listenWidth = 0.0;  // 0 .. 1
    double frequencyFactor = 1.0;
    ZLockable* processingLock = nullptr;  // the owner's; null: no locking
    // Switched by the automatic equaliser's capture on its own thread; the block reads it.
    std::atomic<bool> bandsProcessed{true};
    // The graph's band curves shown (stored by the module as "BandsShapeGraphEnabled").
    bool bandCurvesShown = true;
    double sampleRate = 0.0;
    int32_t channelCount = 1;
    std::vector<std::unique_ptr<ZDynamicEqUnit>> units;
    int32_t unitsInUse = 0;
    std::vector<std::vector<double>> gainHistory;  // per unit, per channel: effective gain in dB
    std::vector<ZEqUnitKey> gainHistoryOwners;  // the unit each entry belongs to
    int32_t gainHistoryChannels = 0;
    bool runningGainsValid = false;
    float amount = 1.0f;
    float gainCurve = 0.0f;  // -1 .. 1; reshapes the band gains
    bool highPassActive = false;
    bool lowPassActive = false;
    ZFilterStateBlock10 highPassSections;
    ZFilterStateBlock10 lowPassSections;
    int32_t bandMarkA = -1, bandMarkAUnit = -1;
    int32_t bandMarkB = -1, bandMarkBUnit = -1;
    // Set by updates on the audio thread, cleared by the display refresh on another.
    std::atomic<bool> displayChanged{false};
    // The editor's graph items of this equaliser (its band graph, response curves and axes), made at the first call
    // by the editor layer's factory and kept; null without one. GUI thread.
    ZModelGraphItems* GetGraphItems();
    // When the display changed, clears the flag and repaints the graph items. GUI thread.
    void RefreshDisplay();
    std::atomic<bool> updatePending{true};

    // The cut filters: frequency as log10 Hz and slope index 0 .. 11 (0 off, 1 first order, s >= 2 s - 1
    // second-order Butterworth sections). "Attached" once the owner defined the side's parameters; only then
    // are they designed and stored.
    bool highPassAttached = false;
    bool lowPassAttached = false;
    double highPassFrequency = ZEqPointList::kMinX;
    double lowPassFrequency = ZEqPointList::kMaxX;
    int32_t highPassSlope = 2;
    int32_t lowPassSlope = 2;

    // Set-up path, after the owner's other parameters: build (replacing earlier ones) and define the
    // frequency and slope parameters of one side, joined to owner's parameter list (null: none), with
    // keySuffix appended to their keys; the side becomes attached. The low-pass slope has the key "LPType".
    void DefineHighPass(ZAudioPluginRoot* owner, const ZString& keySuffix);
    void DefineLowPass(ZAudioPluginRoot* owner, const ZString& keySuffix);
    std::unique_ptr<ZHighPassParameter> highPassParameter;
    std::unique_ptr<ZLowPassParameter> lowPassParameter;
    std::unique_ptr<ZCutSlopeParameter> highPassSlopeParameter;
    std::unique_ptr<ZCutSlopeParameter> lowPassSlopeParameter;

protected:
    // The cut fields from the parameters (effective: the design; else the values) and back (after a load).
    void PullCutParameters(bool effective);
    void PushCutParameters();
    ZDynamicEqUnit& AppendUnit();
    void EnsureGainHistory(int32_t unitCount);
    // The running gains a band's copy wrote at the last layout, wherever that put it; null when it had none.
    const std::vector<double>* FindGainHistory(const ZEqUnitKey& unit) const;
    // Once the units are laid out: each unit's history entry moved to its index (a band before it came or went)
    // and recorded there as its own.
    void FollowGainHistory();
    virtual void EnsureDetector(int32_t unitIndex, const ZDetectorSettings& settings);

    ZDetectorSettings pendingDetector_;  // the detector settings of the band being set up

private:
    // Declared last: goes first, while the bands it shows are still there.
    std::unique_ptr<ZModelGraphItems> graphItems_;
};

class ZDynamicEqualizerProcessor : public ZDynamicEqualizer
{
public:
    // Rebuilds the cut filters and every band's units under the processing lock (waiting for it). Does nothing
    // before the first Reset.
    void Update() override;
    // Without taking the lock: for callers that hold it (the engine's block).
    void UpdateLocked();
    // Clears a channel's filter and detector states and sizes its detector list. Set-up.
    virtual void ResetDetectors(ZEqChannelState& state);
    // Sizes the state lists for the units in use and binds every detector state. A unit's filter and detector
    // states follow it to its new index when a band before it came or went; states left to another unit start
    // from silence. Set-up (allocates when an index's lists grow).
    virtual void BindDetectors(ZEqChannelState& state);
    // A new detector state with room for the longest windows its band can ask for at the running rate, so that
    // automating them allocates nothing. Allocates.
    std::unique_ptr<ZEqDetectorState> NewDetectorState() const;

    std::vector<std::unique_ptr<ZLevelDetector>> detectors;  // detector i serves unit i
    bool anyBandDynamic = true;
    bool inputMeasured = false;
    double saturationAmount = 0.0;
    bool channelsDiffer = false;

protected:
    void EnsureDetector(int32_t unitIndex, const ZDetectorSettings& settings) override;

private:
    // A detector state's filters, delay and transient windows back to silence (the level detector's channel is the
    // caller's).
    static void ResetDetectorRecords(ZEqDetectorState& d);
};
