#pragma once
// ZSaturatorPlugin: the saturator module (registry type "Saturator", lean): gains, threshold, harmonics and a
// compander. ZSaturatorMBPlugin: the multiband saturator ("SaturatorMB", short name "SatMB") with six lean
// saturator bands. Both pass audio through until their processing lands.

#include "library/modules/common/ZModulePlugin.h"

class ZSaturatorPlugin : public ZModulePlugin
{
public:
    static constexpr int32_t kParameterCount = 22;

    explicit ZSaturatorPlugin(ZModule& module);

    // Names the members; the output gain reads "Ceiling" for a drum host.
    void DefineParameters() override;
    ZParameter& GetMember(int32_t index) const { return *members_[index]; }
    // Set when the module object's name contains "ZBeatforge" (any letter case).
    bool IsDrumHost() const { return drumHost_; }

    ZValueParameter gain;
    ZValueParameter outputGain;
    ZPercentParameter dryWet;
    ZGainParameter threshold;
    ZPercentParameter evenHarmonics;
    ZListParameter mode;
    ZSwitchParameter enableClipping;
    ZSwitchParameter clippingAtEnd;
    ZSwitchParameter antialiasing;
    ZPanelParameter harmonics;
    ZValueParameter harmonicsGain;
    ZPercentParameter second;
    ZPercentParameter third;
    ZPercentParameter fourth;
    ZPercentParameter fifth;
    ZPanelParameter compander;
    ZPercentParameter companderDryWet;
    ZValueParameter companderOutput;
    ZGainParameter companderThreshold;
    ZRatioParameter companderRatio;
    ZTimeParameter companderAttack;
    ZTimeParameter companderRelease;

private:
    ZParameter* members_[kParameterCount];
    bool drumHost_ = false;
};

class ZSaturatorMBPlugin : public ZModuleBandHost
{
public:
    static constexpr int32_t kBands = 6;
    explicit ZSaturatorMBPlugin(ZModule& module);

private:
    // The saturator's band set-up: count lean bands attached to this module; multiParametersOnly switches the
    // bands' multiparameters-only setting on.
    void CreateBands(int32_t count, bool multiParametersOnly);
};

// "Saturator": lean; "SaturatorMB": not lean.
ZAudioPlugin* CreateSaturatorModule(ZModule& module);
ZAudioPlugin* CreateSaturatorMBModule(ZModule& module);
