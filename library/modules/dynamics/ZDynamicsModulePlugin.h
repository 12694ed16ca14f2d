#pragma once
// ZDynamicsModulePlugin: the dynamics module (registry types "Dynamics", lean, and "DynamicsEx"): input and
// output gains, detection, side-chain filter, a gate and two processors. ZDynamicsMBPlugin: the multiband
// dynamics module ("DynamicsMB") with six lean dynamics bands. Both pass audio through until their processing
// lands.

#include "library/modules/common/ZModulePlugin.h"

class ZDynamicsModulePlugin : public ZModulePlugin
{
public:
    static constexpr int32_t kParameterCount = 38;

    // parent: the plug-in the module will be attached to (the multiband dynamics module for its bands), which
    // decides the input ports: one under "ZDynamicsMB", else two (the signal and the side-chain).
    explicit ZDynamicsModulePlugin(ZModule& module, ZAudioPluginBase* parent = nullptr);

    // Names the 38 members in construction order, "General" to "Range 2"; the gate and processor members carry
    // their panel in the name ("Gate threshold", "Threshold 1") so every full name is unique.
    void DefineParameters() override;
    // The members in construction order.
    ZParameter& GetMember(int32_t index) const { return *members_[index]; }

    ZPanelParameter general;
    ZValueParameter inputGain;
    ZValueParameter outputGain;
    ZValueParameter tempGain;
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
    ZValueParameter sideChainGain;
    ZSwitchParameter secondaryInput;
    ZPanelParameter gate;
    ZGainParameter gateThreshold;
    ZValueParameter gateSize;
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

private:
    ZParameter* members_[kParameterCount];
};

class ZDynamicsMBPlugin : public ZModuleBandHost
{
public:
    static constexpr int32_t kBands = 6;
    explicit ZDynamicsMBPlugin(ZModule& module);
};

// "Dynamics": lean; "DynamicsEx": the same class, not lean; "DynamicsMB": not lean.
ZAudioPlugin* CreateDynamicsModule(ZModule& module);
ZAudioPlugin* CreateDynamicsExModule(ZModule& module);
ZAudioPlugin* CreateDynamicsMBModule(ZModule& module);
