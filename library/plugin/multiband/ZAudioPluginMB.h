#pragma once
// ZAudioPluginMB: the base of every multiband module. It splits its input into 1 to m bands with a crossover (or
// routes the whole input to every band, in parallel or in series), runs one band plug-in per band (a complete
// ZAudioPlugin of the derived module's band class, attached as a child), optionally a master plug-in over the
// sum, and mixes the bands back with per-band gain, panorama, mute, bypass and dry/wet, a dry/wet mix and input,
// output and temporary gains; the bands are aligned for latency.
//
// A derived module creates its m band plug-ins (AddBandPlugin) before DefineParameters runs, optionally its
// master plug-in (SetMasterPlugin) in its own DefineParameters before calling this class's, and adjusts
// Features, Features2, DefaultBandCount, MasterParameterPrefix and OutputGainVersion in its constructor.
//
// Threads. Construction, DefineParameters, Setup, Store and the crossover choice listener's deferred part run on
// the control thread. ProcessBasicPlugin runs on the audio thread and allocates nothing and takes no blocking
// lock: a crossover change that needs no allocation is applied in place at the start of a block; any other is
// built on the shared worker pool (or under the processing lock by the control thread) and handed over whole at
// a block boundary, keeping the filter history where the layout allows.

#include "library/core/containers/ZArray.h"
#include "library/core/threads/ZWorkerPool.h"
#include "library/dsp/analysis/ZAnalyzer.h"
#include "library/dsp/crossover/ZCrossoverEngine.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/plugin/multiband/ZBandDelayLines.h"
#include "library/plugin/multiband/ZBandLimitParameter.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

class ZAudioPluginMB;

// Builds a crossover engine off the audio thread; the audio thread takes the result at a block boundary.
class ZCrossoverBuildTask : public ZTask
{
public:
    void Execute(ZWorkerPool& pool, ZWorkerThread& worker) override;

    ZCrossoverRequest request;
    int32_t generation = 0;
    // The built engine, or (after a hand-over) the one it replaced, freed by the next build.
    std::unique_ptr<ZCrossoverEngine> result;
    std::atomic<bool> ready{false};
};

// The gains and dry/wet of one block.
struct ZMultibandRamps
{
    double inputGainStart = 1.0;
    double inputGainEnd = 1.0;
    float wetStart = 1.0f;
    float wetStep = 0.0f;
    float wetEnd = 1.0f;
    float dryStart = 0.0f;
    float dryStep = 0.0f;
    bool wetRamping = false;
    bool dryRamping = false;
};

class ZAudioPluginMB : public ZAudioPlugin
{
public:
    // Features bits.
    static constexpr uint8_t kFixedBands = 0x01;
    static constexpr uint8_t kFeatureDryWet = 0x08;
    static constexpr uint8_t kFeatureDry = 0x10;
    static constexpr uint8_t kFeatureInputGain = 0x20;
    static constexpr uint8_t kFeatureOutputGain = 0x40;
    static constexpr uint8_t kFeatureTempGain = 0x80;
    // Features2 bits.
    static constexpr uint8_t kInputGainAffectedDefault = 0x02;
    static constexpr uint8_t kOutputGainAffectedDefault = 0x04;
    static constexpr uint8_t kLatencyCompensation = 0x08;
    static constexpr uint8_t kSwitchableMaster = 0x40;

    static constexpr int32_t kTypeNameCount = 14;
    static constexpr int32_t kModeNameCount = 8;
    static const char* const kCrossoverTypeNames[kTypeNameCount];
    static const char* const kCrossoverModeNames[kModeNameCount];
    // Default crossover frequencies (Hz) by band count 1 .. 6.
    static const double kDefaultLimits[7][5];

    explicit ZAudioPluginMB(const ZString& name, const ZString& category = ZString("Dynamics"));
    ~ZAudioPluginMB() override;

    // ================= Life cycle =================
    void Uninitialize() override;
    // The multiband parameters, the band defaults, then the children attached.
    void DefineParameters() override;
    void NameParameters() override;
    void Setup_Locked() override;
    void UpdateMaxBlockSize() override;
    // The adapter's timer: a pending crossover choice is rebuilt here before the latency check.
    bool PrepareDeferredUpdate() override;

    // ================= Host answers =================
    int32_t GetLatency() const override;
    int32_t GetTailLength() const override;
    // The extra samples after silence before the plug-in may sleep.
    int32_t GetSleepTail() const override;

    // ================= Processing (audio thread) =================
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;
    // A channel the channel mode leaves unprocessed gets the analog crossover's all-pass phase.
    void ProcessBypassed(float* buffer, int32_t n, int32_t channel) override;

    // ================= Store =================
    void Store(ZStoreContext& context) override;
    // The analyser's transforms of what the audio thread handed over.
    void ProcessUpdate() override;

    // ================= Crossover =================
    // Takes the processing lock (waiting) and rebuilds the crossover for the current settings. Control thread.
    void ReInitializeCrossover(bool reset);
    // The rebuild itself, under the processing lock: the engine, the band masks and the band limits' display
    // forms.
    void RebuildCrossover(int32_t type, bool reset);
    // Band defaults for count bands (1 .. 6); BandCount becomes count.
    void ResetBands(int32_t count);
    // Follows the bands' latencies and bypass switches with the alignment and dry delays. Audio thread after
    // every block (allocation-free within what the set-up prepared), and the set-up.
    void InitMultiBandLatencyCompensation();
    // After every block: the latency alignment and the side-chain use.
    void UpdateActiveFlag();
    // Whether the master, an active band or a modulator consumes the side-chain bus.
    void UpdateSideChainUse();
    // The deferred part of a "Crossover type" or "Crossover analog mode" change: a rebuild, then a latency
    // report. Control thread; the listener only flags it (it may fire on the audio thread).
    bool FlushCrossoverChoice();
    // Whether the editor's band-link modifier (Alt) is held; the editor layers answer it.
    virtual bool IsLinkModifierHeld() const { return false; }
    // Whether an active modulator analyses the side-chain input; the modulator layers answer it.
    virtual bool UsesSideChainModulation() const { return false; }

    // ================= Fields =================
    int32_t DefaultBandCount = 3;
    uint8_t Features = 0x68;
    uint8_t Features2 = 0x41;
    bool DryWetAffectsInputGain = true;
    bool DryWetAffectsInputPan = true;
    bool MBDryWetAffectsInputGain = false;
    bool MBDryWetAffectsOutputGain = true;
    float OutputScale = 1.0f;
    bool FilterSideChain = true;
    bool MasterEnabled = true;
    ZString MasterParameterPrefix;
    int32_t OutputGainVersion = 0;
    bool DryWet0 = false;
    bool DryWet100 = false;
    bool DryWet20 = false;
    bool DryWet2100 = false;
    double TempGainOutputFactor = 1.0;
    bool Link = false;
    bool CollapsedBandEditor = false;
    bool CollapsedMultiBandMeters = true;

    int32_t GetBandCount() const { return bandCount_; }
    void SetBandCount(int32_t n);
    int32_t GetBandPluginCount() const { return bandPlugins_.GetCount(); }
    ZAudioPlugin& GetBandPlugin(int32_t band) const { return *bandPlugins_[band]; }
    ZAudioPlugin* GetMasterPlugin() const { return master_.get(); }
    int32_t GetCrossoverKind() const { return crossoverKind_.load(std::memory_order_acquire); }
    int32_t GetCrossoverLatency() const { return crossoverLatency_.load(std::memory_order_acquire); }
    // Whether the next block rebuilds the crossover: a setting differs from the last rebuild's.
    bool IsCrossoverDirty() const;
    bool UsesSideChain() const { return usesSideChain_; }
    // The band mask written at every crossover rebuild (bit b for band b, all bits from m up; all bits with one band).
    uint32_t GetBandMask(int32_t band) const { return bandMasks_[band]; }
    // The band index of a child: its position, -1 for the master, -2 for a plug-in that is none.
    int32_t GetBandIndexOf(const ZAudioPlugin& child) const;
    ZCrossoverEngine& GetCrossoverEngine() { return *engine_; }
    ZBandDelayLines& GetBandAlignDelays() { return alignDelays_; }
    ZBandDelayLines& GetBandDryDelays() { return dryDelays_; }
    // Whether the processing runs the bands through their alignment and dry delays.
    bool IsAlignActive() const { return alignActive_; }
    bool IsDryActive() const { return dryActive_; }
    // Hand-overs the audio thread took from background builds.
    int32_t GetHandOverCount() const { return handOvers_.load(std::memory_order_relaxed); }
    // True while a background build is queued, running or waiting to be taken.
    bool IsBuildPending() const;

    // ================= Parameters =================
    ZPercentParameter dryWet;
    ZPercentParameter dry;
    ZDecibelParameter inputGain;
    ZDecibelParameter outputGain;
    ZDecibelParameter tempGain;
    ZListParameter crossoverType;
    ZListParameter crossoverMode;
    ZPercentParameter levelSlope;
    ZGainParameter levelValue;
    ZDecibelParameter tone;
    ZPercentParameter smoothing;
    ZPercentParameter spectralResolution;
    ZTimeParameter transientResolution;
    ZTimeParameter transientRelease;
    ZOwnedPtrArray<ZDecibelParameter> BandGains;
    ZOwnedPtrArray<ZValueParameter> BandPanoramas;
    ZOwnedPtrArray<ZSwitchParameter> BandMutes;
    ZOwnedPtrArray<ZSwitchParameter> BandBypasses;
    ZOwnedPtrArray<ZBandLimitParameter> BandLimits;

    // The input and output spectrum analyser (fed while an editor is open or its EnableWhenHidden is on, analysed
    // at the editor's tick).
    ZAnalyzer Analyzer;

    // The band limits' display forms.
    ZGainParameter decibelForm;
    ZPercentParameter percentForm;
    ZPanParameter panForm;

protected:
    // The derived module's band plug-ins (before DefineParameters) and master plug-in, this module their parent.
    void AddBandPlugin(std::unique_ptr<ZAudioPlugin> band);
    void SetMasterPlugin(std::unique_ptr<ZAudioPlugin> master);

    // The band link on every host-table change.
    void OnParameterChanged(int32_t row, double value) override;
    // The band links follow every change.
    bool HearsParameterChanges() const override { return true; }

private:
    struct Ramp
    {
        double current = 0.0;
        // Start and end of this block by the ramp convention; the current value becomes the target.
        void Next(double target, double& start, double& end)
        {
            start = current;
            end = target;
            if (std::fabs(target - current) < 1e-10)
                start = target;
            current = target;
        }
    };

    bool IsActiveBand(int32_t band) const { return band < bandCount_; }
    ZCrossoverRequest MakeRequest(int32_t type, bool reset) const;
    int32_t CurrentType() const;
    // Whether the settings differ from the last rebuild's; choice: type or slope; spectral: the resolution.
    bool CompareSettings(const ZCrossoverRequest& now, bool& choice, bool& spectral) const;
    // Start of a block: flags a rebuild when a setting moved.
    void DetectChanges();
    void WriteBandMasks();
    void AttachDelegates(int32_t kind);
    // Publishes the kind and latency of the engine in use and writes masks and display forms.
    void PublishEngine();
    // Set-up: the delay sets fitted to the layout in use, with room for every band's latency.
    void PrepareLatencyCompensation();
    // Start of a block: takes a finished background build and applies a pending rebuild.
    void ApplyPendingCrossover();
    bool QueueBuild(const ZCrossoverRequest& request);
    void CancelBuild();
    int32_t BandLatency(int32_t band) const;

    // Processing pieces (ZAudioPluginMBProcessing.cpp).
    void ProcessBlockOfBands(float* const* inputs, float* const* outputs, int32_t n);
    void SplitBand(const ZMultibandRamps& ramps, int32_t band, float* const* source, float* const* bandInput, int32_t n,
                   const float* levels);
    void RunBand(const ZMultibandRamps& ramps, int32_t band, float* const* input, float* const* output,
                 float* const* sum, int32_t n);
    void ApplyBandDryWet(const ZMultibandRamps& ramps, int32_t band, float* const* input, float* const* output,
                         int32_t n);
    void PrepareWork();
    // Store pieces (ZAudioPluginMBStore.cpp).
    void StoreBands(ZStoreContext& context);
    // The analyser's settings in their own element.
    void StoreAnalyzer(ZStoreContext& context);

    ZOwnedPtrArray<ZAudioPlugin> bandPlugins_;
    std::unique_ptr<ZAudioPlugin> master_;
    int32_t bandCount_ = 1;
    bool usesSideChain_ = false;
    std::atomic<int32_t> linkGuard_{0};
    std::atomic<bool> crossoverDirty_{false};
    std::atomic<bool> choicePending_{false};
    ZArray<uint32_t> bandMasks_;

    // The engine in use (audio thread, or any thread under the processing lock) and its background builds.
    std::unique_ptr<ZCrossoverEngine> engine_;
    ZCrossoverBuildTask buildTask_;
    std::atomic<int32_t> generation_{0};
    bool buildWaiting_ = false;
    ZCrossoverRequest waitingRequest_;
    ZCrossoverRequest lastRequest_;  // of the engine in use or the build under way
    std::atomic<int32_t> handOvers_{0};

    std::atomic<int32_t> crossoverKind_{0};
    std::atomic<int32_t> crossoverLatency_{0};

    ZBandDelayLines alignDelays_;
    ZBandDelayLines dryDelays_;
    bool alignActive_ = false;
    bool dryActive_ = false;

    // Ramps of the continuous parameters.
    Ramp inputGainRamp_;
    Ramp outputGainRamp_;
    Ramp tempGainRamp_;
    Ramp wetRamp_;
    Ramp dryRamp_;
    Ramp levelRamp_;
    ZArray<Ramp> bandGainRamps_;
    ZArray<Ramp> bandPanRamps_;

    // Work buffers sized by the set-up: band sums, band inputs, band outputs, the level signal and a dry scratch.
    ZFloatArray work_;
    int32_t workLength_ = 0;
    float* levelSignal_ = nullptr;
    float* dryScratch_ = nullptr;
};
