#pragma once
// ZDynamics: the dynamics module (registry types "Dynamics", lean, and "DynamicsEx"): compressor, expander,
// gate and transfer-shape processor over one look-ahead dynamics processor, with a side-chain filter and an
// editable shape graph. It is also the band module of the multiband dynamics (ZDynamicsMB).
//
// The module only translates its parameters into the processor's settings and transfer curve (UpdateProcessing,
// whenever a parameter or the graph changed); the processor does the per-sample work.
//
// Threads: construction, DefineParameters and Store on the control thread; UpdateProcessing, ProcessBasicPlugin
// and IsTailFinished on the audio thread inside the processing lock. They allocate nothing: the detector
// windows and look-ahead lines are sized for the parameters' largest values at the set-up, and curves compile
// into reserved room (longer custom shapes on the worker pool). The graph is edited under its own lock; an edit
// only marks the module for an update.

#include "library/core/threads/ZWorkerPool.h"
#include "library/dsp/dynamics/ZDynamicsProcessor.h"
#include "library/io/envelope/ZEnvelope.h"
#include "library/modules/common/ZModulePlugin.h"
#include "library/params/eqbands/ZEqBandParameters.h"

#include <atomic>
#include <cstdint>

// Compiles a transfer curve too long for the room the module reserves (ZShapeCurve::kMostPointsInPlace points)
// off the audio thread; the audio thread swaps the result in at a block boundary.
class ZDynamicsCurveTask : public ZTask
{
public:
    void Execute(ZWorkerPool& pool, ZWorkerThread& worker) override;

    ZCurveShape shape;  // in the curve domain, written by the audio thread while the task is idle
    ZCurveShape linear;  // the same curve in linear levels, for the make-up value
    int32_t domain = 1;
    ZShapeCurve transfer;
    ZShapeCurve second;
    ZShapeCurve makeup;
    double makeupValue = 1.0;  // the linear curve at full scale
    std::atomic<bool> ready{false};
    int32_t generation = 0;  // the owner's set-up count the curve belongs to
};

// Redesigns the side-chain equaliser after band changes that arrived on the audio thread (automation), which may
// only set the bands-changed flag: the design allocates and waits for the processing lock.
class ZSideChainEqTask : public ZTask
{
public:
    void Execute(ZWorkerPool& pool, ZWorkerThread& worker) override;

    ZEqualizer* equalizer = nullptr;
};

class ZDynamics : public ZModulePlugin
{
public:
    static constexpr int32_t kParameterCount = 38;
    static constexpr int32_t kShapeModeCount = 3;
    static constexpr int32_t kReleaseModeCount = 6;
    static const char* const kShapeModeNames[kShapeModeCount];
    static const char* const kReleaseModeNames[kReleaseModeCount];
    // The detector-shape list of "AttackMode" and "ReleaseMode".
    static const char* const kDetectorShapeNames[ZDetectorSettings::kCurveCount];

    // parent: the plug-in the module will be attached to (the multiband dynamics for its bands), which decides
    // the input ports: one under "ZDynamicsMB", else two (the signal and the side-chain).
    explicit ZDynamics(ZModule& module, ZAudioPluginBase* parent = nullptr);
    ~ZDynamics() override;

    void DefineParameters() override;
    void UpdateProcessing() override;
    void Store(ZStoreContext& context) override;
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;
    int32_t GetLatency() const override;
    // The look-ahead at its largest.
    int32_t GetLargestLatency() const override;
    void ResetState() override;
    // Live processing compiles changed curves on the shared pool: its workers start here (not offline).
    void Setup_Locked() override;
    // True when the processor is bypassed or every channel's detector has decayed below 1e-5.
    bool IsTailFinished();
    bool CanSleep() const override;

    // The members in definition order.
    ZParameter& GetMember(int32_t index) const { return *members_[index]; }
    // The shape graph: square-root level scale on both axes (a point (x, y) stands for input x² and output y²).
    ZEnvelope& GetGraph() { return graph_; }
    // The graph becomes the identity line from (0, 0) to (1, 1). Waits for the graph's lock.
    void ResetGraph();
    // Brings the graph up to the processor's curve when the audio thread could not (a curve of another point
    // count). Editor or control thread; waits for the graph's lock.
    void RefreshGraph();
    // Marks the module for an update after an edit of the graph (the editors call it with the graph's lock).
    void OnGraphChanged();
    ZDynamicsProcessor& GetProcessor() { return processor_; }
    // The side-chain equaliser's six band groups, registered after the members as "EQ n - Gain n" and so on.
    // They keep no storage key: the bands are stored with the equaliser ("SideChainEq").
    ZEqBandParameterList& GetSideChainBands() { return sideChainBands_; }
    // Band changes that the block's automation made reach the side-chain equaliser's design: at once offline,
    // through a worker online. Audio thread, no allocation, no lock waited for.
    void AfterChunk() override;
    // Waits until a redesign handed to a worker has run. Control thread, never while holding the processing lock.
    void WaitForSideChainDesign() const { sideChainEqTask_.WaitWhileState(false); }
    ZDetectorChannelArray& GetChannels() { return channels_; }
    // The processor's transfer curve as last built (linear levels).
    const ZCurveShape& GetTransferCurve() const { return transferCurve_; }

    bool DoNotLimitAbove0dB = false;
    bool Expander1 = false;
    bool Expander2 = false;
    bool EnabledCustomShape = false;
    bool TrueHold = true;
    int32_t AttackMode = 3;
    int32_t ReleaseMode = 3;
    // The graph's visible range ("Zoom"): x0, y0, x1, y1.
    double GraphZoom[4] = {0.0, 0.0, 1.0, 1.0};

    ZPanelParameter general;
    ZDecibelParameter inputGain;
    ZDecibelParameter outputGain;
    ZDecibelParameter tempGain;
    ZPercentParameter dryWet;
    ZListParameter mode;
    ZSwitchParameter invert;
    ZPercentParameter linkChannels;
    ZPercentParameter maximize;
    ZPanelParameter detection;
    ZTimeParameter attack;
    ZTimeParameter release;
    ZListParameter releaseMode;
    ZTimeParameter autoSpeed;
    ZTimeParameter peakHold;
    ZTimeOffParameter rmsLength;
    ZTimeOffParameterB lookAhead;
    ZPanelParameter sideChain;
    ZFrequencyOffParameter minimal;
    ZFrequencyMaxTextParameter maximal;
    ZPercentParameter resonance;
    ZDecibelParameter sideChainGain;
    ZSwitchParameter secondaryInput;
    ZPanelParameter gate;
    ZGainParameter gateThreshold;
    ZDecibelParameter gateSize;
    ZPercentParameter gateKnee;
    ZGainParameter gateBottom;
    ZPanelParameter processor1;
    ZGainParameter threshold1;
    ZRatioParameter ratio1;
    ZPercentParameter knee1;
    ZValueParameterB range1;
    ZPanelParameter processor2;
    ZGainParameter threshold2;
    ZRatioParameter ratio2;
    ZPercentParameter knee2;
    ZValueParameterB range2;

    // The ratio of a "Ratio" value: 20 is infinite, below 1 an expansion 1 : (2 - r).
    static double MapRatio(double r);

private:
    void UpdateSettings(double sampleRate, double latencyRate);
    void StoreSettings(ZStoreContext& context);
    void StoreGraph(ZStoreContext& context);
    void BindChannels();
    // The stages' transfer curve from the parameters (linear levels): their stored values, or the values the
    // processing uses. Returns the lowest stage threshold, 1.7e308 without stages. Allocates only beyond eight
    // points.
    double BuildStageCurve(ZCurveShape& curve, bool stored) const;
    // The graph's points for a curve: both coordinates on the square-root scale, Maximize applied.
    static void DisplayPoints(const ZCurveShape& curve, double maximizeAmount, ZArray<ZEnvelopePoint>& points);
    // The graph's points as a curve shape (straight segments with their smoothing).
    void GraphToShape(ZCurveShape& shape);
    void WriteDisplayCurve(double maximizeAmount);

    // The settings of the last set-up: what only a full set-up changes (structure: the rate, the detector modes
    // and shapes), the detector's times and windows, the side chain and the look-ahead (detector), and the curve
    // with its domain and the detector threshold it sets (curve).
    static constexpr int32_t kPreparedKeySize = 64;
    int32_t StructureKey(double* key) const;
    int32_t DetectorKey(double* key) const;
    int32_t CurveKey(double* key) const;
    // Whether curves may be compiled where the update runs: offline, off the audio thread, or without workers.
    bool CompilesInPlace() const;
    // Detector windows and look-ahead lines sized for the parameters' largest values at the running rate.
    void ReserveChannels();
    // A change of the detector's times, windows, side chain or look-ahead: no allocation.
    void ApplyDetectorChange();
    // A curve-only change: the detector and the gains at once, the compiled curves in the block (offline, or off
    // the audio thread) or from the worker pool (online).
    void ApplyCurveChange();
    // Start of a block: a curve the worker compiled goes in.
    void TakeCompiledCurve();

    ZParameter* members_[kParameterCount];
    ZEnvelope graph_;
    ZDynamicsProcessor processor_;
    // After the processor: the groups unbind from its equaliser before it goes.
    ZEqBandParameterList sideChainBands_;
    ZSideChainEqTask sideChainEqTask_;
    ZDetectorChannelArray channels_;
    ZDynamicsSettings dynamicsSettings_;
    ZCurveShape transferCurve_;
    // The display the audio thread left for RefreshGraph (under the graph's lock).
    ZCurveShape pendingDisplay_;
    double pendingMaximize_ = 0.0;
    std::atomic<bool> displayPending_{false};
    ZShapeCurve makeupCurve_;
    double makeupValue_ = 1.0;  // the Maximize rule's curve value at full scale
    bool makeupFresh_ = false;  // makeupValue_ belongs to the curve in use
    bool fullyLinked_ = true;
    bool prepared_ = false;
    double preparedKey_[kPreparedKeySize] = {};
    int32_t preparedKeyCount_ = 0;
    double detectorKey_[kPreparedKeySize] = {};
    int32_t detectorKeyCount_ = 0;
    double curveKey_[kPreparedKeySize] = {};
    int32_t curveKeyCount_ = 0;
    ZDynamicsCurveTask curveTask_;
    bool curveWaiting_ = false;  // a change arrived while the task was busy
    int32_t curveGeneration_ = 0;  // counts full set-ups: a curve compiled before one is stale
};

// "Dynamics": lean; "DynamicsEx": the same class, not lean.
ZAudioPlugin* CreateDynamicsModule(ZModule& module);
ZAudioPlugin* CreateDynamicsExModule(ZModule& module);
