#pragma once
// ZDynamicEqPlugin: the dynamic equaliser as a module of the modular host (types "DynamicsEq", lean, and
// "DynamicsEqEx"; saved states naming "AutoDynamicEq" resolve to the first). It runs the equaliser engine with
// its section parameters, feeds its analyser and a running capture of the automatic equaliser, and drives the
// automatic equaliser through four action switches.
//
// Threads. ProcessBasicPlugin runs on the audio thread under the processing lock and allocates nothing; it only
// hands captured blocks over. Switch changes that arrive on the audio thread (host automation) are carried out
// later by ProcessUpdate or ServicePendingActions on another thread; from any other thread they act at once.
// Equalize and FindResonances rewrite the bands under the processing lock, never on the audio thread.

#include "library/dsp/shaping/ZWaveshaperStage.h"
#include "library/modules/common/ZModulePlugin.h"
#include "library/modules/dynamiceq/ZAutoEqualizer.h"
#include "library/modules/dynamiceq/ZDynamicEqEngine.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ZDynamicEqPlugin : public ZModulePlugin
{
public:
    static constexpr int32_t kPlainBands = 5;
    static constexpr int32_t kAutomaticBands = 7;
    enum Action : int32_t
    {
        kAnalyseSource = 0,
        kAnalyseSourceSideChain,
        kAnalyseTarget,
        kEqualize,
        kActionCount
    };

    // The plain construction (5 bands, no automatic equaliser); InitAutomatic makes it the automatic one.
    explicit ZDynamicEqPlugin(ZModule& module);
    ~ZDynamicEqPlugin() override;
    void InitAutomatic();

    // The registry factories: "DynamicsEq" builds a lean (basic) module, "DynamicsEqEx" a full one.
    static ZAudioPlugin* CreateDynamicEq(ZModule& module);
    static ZAudioPlugin* CreateDynamicEqEx(ZModule& module);

    void DefineParameters() override;
    // A load that fails (a damaged element) restores the state from before it and passes the ZException on.
    void Store(ZStoreContext& context) override;
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;
    void ResetState() override;
    int32_t GetTailLength() const override { return 1024 * (engine.unitsInUse + 1); }

    // Editor or host thread: the actions the audio thread deferred, the capture drained into the analyser.
    void ProcessUpdate();
    void ServicePendingActions();

    bool IsAutomatic = false;
    int32_t BandCount = kPlainBands;
    bool CollapsedBandsPanel = true;
    bool CollapsedAutoEqPanel = false;

    ZDynamicEqEngine engine;
    ZAutoEqualizer autoEq;
    ZPercentParameter dryWet;
    ZValueParameter shift;
    ZPercentParameter softSaturation;
    ZSwitchParameter actionSwitches[kActionCount];

private:
    void StoreState(ZStoreContext& context);
    // The band amount and shift of the engine from their parameters; marks an update when they moved.
    void ApplyAmountAndShift();
    void OnAnalyseSource(ZParameterEventPayload*) { OnAction(kAnalyseSource); }
    void OnAnalyseSourceSideChain(ZParameterEventPayload*) { OnAction(kAnalyseSourceSideChain); }
    void OnAnalyseTarget(ZParameterEventPayload*) { OnAction(kAnalyseTarget); }
    void OnEqualize(ZParameterEventPayload*) { OnAction(kEqualize); }
    void OnSmoothness(ZParameterEventPayload*);
    void OnAction(int32_t action);
    void RunAction(int32_t action, bool on);

    uint8_t lastSeen_[kActionCount] = {};
    // Deferred from the audio thread: bit a pending, bit 8 + a the value it had.
    std::atomic<uint32_t> pending_{0};
    std::atomic<bool> smoothnessPending_{false};
    ZWaveshaperStage shaper_;
    std::vector<ZWaveshaperState> shaperStates_;
    static constexpr int32_t kSaturationRamp = 256;
    double previousSaturation_ = 0.0;  // where the ramp stands
    double saturationTarget_ = 0.0;
    double saturationStep_ = 0.0;
    int32_t saturationRemaining_ = 0;
};
