#pragma once
// ZSaturatorPlugin: the saturator module (registry type "Saturator", lean): a waveshaping saturator with an optional
// compander around it (a compressor before the shaper whose gain is divided out after it), an even-harmonics
// control, an optional clipper, a Chebyshev harmonics generator and an output gain. Inside a multiband limiter
// it is a ceiling saturator with fewer controls; inside the multiband saturator (ZSaturatorMBPlugin) it is a band.
//
// Threads: construction and DefineParameters on the control thread; ResetState at the set-up; UpdateProcessing
// and ProcessBasicPlugin on the audio thread inside the processing lock. Neither allocates: the block works in
// pieces of at most kPiece frames with one gain buffer on the stack, and the compander's curve compiles into
// room reserved at the set-up.

#include "library/dsp/dynamics/ZDynamicsProcessor.h"
#include "library/dsp/shaping/ZAmpSaturator.h"
#include "library/dsp/shaping/ZWaveshaperStage.h"
#include "library/modules/common/ZModulePlugin.h"

#include <cstdint>

// The per-instance processing state: the shaper with one record per channel and the compander's channels.
class ZSaturatorState
{
public:
    ZSaturatorState() = default;
    ZSaturatorState(const ZSaturatorState&) = delete;
    ZSaturatorState& operator=(const ZSaturatorState&) = delete;

    // Records for count channels, every shaper record zeroed; new compander channels cleared. Allocates.
    void SetChannelCount(int32_t count);
    int32_t GetChannelCount() const { return shaperRecords.GetCount(); }

    ZWaveshaperStage shaper;
    ZArray<ZWaveshaperState, 2, ZHeapKind::Aligned32> shaperRecords;
    ZDetectorChannelArray companderChannels;
};

class ZSaturatorPlugin : public ZModulePlugin
{
public:
    static constexpr int32_t kParameterCount = 22;
    static constexpr int32_t kModeCount = 10;
    static constexpr int32_t kPiece = 1024;
    static const char* const kModeNames[kModeCount];

    explicit ZSaturatorPlugin(ZModule& module);
    ~ZSaturatorPlugin() override;

    void DefineParameters() override;
    void UpdateProcessing() override;
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;
    void ResetState() override;

    // The chain of one block with the given state: compander, saturation, clip, harmonics, expansion (no
    // output gain).
    void ProcessBlock(ZSaturatorState& state, float* const* inputs, float* const* outputs, int32_t n);

    ZParameter& GetMember(int32_t index) const { return *members_[index]; }
    // Whether the plug-in's type name is exactly name.
    bool HasTypeName(const char* name) const { return GetModuleName() == ZString(name); }
    // Set at construction when the module object's name contains "ZBeatforge" (any letter case): the drum
    // product's variant, whose keys and controls are not built here.
    bool IsDrumHost() const { return drumHost_; }

    // Role flags, fixed by DefineParameters.
    bool SatMB = false;
    bool LimiterBand = false;
    bool StandAlone = false;
    bool CurveDisplay = false;
    bool ClipOptions = false;
    bool NewKeys = false;
    bool CompanderAvailable = false;
    bool CeilingMode = false;
    double GainRange = 24.0;

    bool SaturationEnabled = true;
    bool CompanderActive = false;
    // The smoothed input peak of the curve display (written by the audio thread while an editor shows it).
    double InputLevel = 0.0;

    ZDecibelParameter inputGain;
    ZDecibelParameter outputGain;  // "Output gain", or "Ceiling" in a multiband limiter
    ZPercentParameter dryWet;
    ZGainParameter threshold;
    ZPercentParameter evenHarmonics;
    ZListParameter mode;
    ZSwitchParameter enableClipping;
    ZSwitchParameter clippingAtEnd;
    ZSwitchParameter antialiasing;
    ZPanelParameter harmonics;
    ZDecibelParameter harmonicsGain;
    ZPercentParameter second;
    ZPercentParameter third;
    ZPercentParameter fourth;
    ZPercentParameter fifth;
    ZPanelParameter compander;
    ZPercentParameter companderDryWet;
    ZDecibelParameter companderOutput;
    ZGainParameter companderThreshold;
    ZRatioParameter companderRatio;
    ZTimeParameter companderAttack;
    ZTimeParameter companderRelease;

    // The compander's gain computer (its settings, channel binding and gain block are used).
    ZDynamicsProcessor Compander;
    // The shaper the curve display evaluates.
    ZWaveshaperStage DisplayShaper;

private:
    ZParameter* members_[kParameterCount];
    bool drumHost_ = false;
    ZSaturatorState state_;
    ZDynamicsSettings companderSettings_;
    static constexpr int32_t kCompanderKeySize = 7;
    double companderKey_[kCompanderKeySize] = {};
    bool companderPrepared_ = false;
    // The values the ramps start from in the next block.
    double previousDryWet_ = 1.0;
    double previousGain_ = 0.0;
    double previousEven_ = 0.5;
};

// "Saturator": lean.
ZAudioPlugin* CreateSaturatorModule(ZModule& module);
