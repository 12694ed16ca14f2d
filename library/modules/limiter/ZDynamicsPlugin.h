#pragma once
// ZDynamicsPlugin: the limiter module (registry types "Limiter", lean, and "LimiterEx"): thresholds, gains,
// the ceiling, timing and a saturation panel. ZLimiterMBPlugin: the multiband limiter ("LimiterMB") whose six
// lean limiter bands and saturation stage are created when its parameters are defined. Both pass audio through
// until their processing lands.

#include "library/modules/common/ZModulePlugin.h"

class ZDynamicsPlugin : public ZModulePlugin
{
public:
    static constexpr int32_t kParameterCount = 17;

    explicit ZDynamicsPlugin(ZModule& module);

    void DefineParameters() override;
    ZParameter& GetMember(int32_t index) const { return *members_[index]; }
    // The multiband limiter's shared band factor (null outside a multiband limiter).
    void SetSharedBandFactor(const double* factor) { bandFactor_ = factor; }
    const double* GetSharedBandFactor() const { return bandFactor_; }

    ZValueParameter bandThreshold;
    ZValueParameter outputGain;
    ZValueParameter inputGain;
    ZValueParameter ceiling;
    ZGainParameter threshold;
    ZPercentParameter kneeSize;
    ZPanelParameter advanced;
    ZListParameter mode;
    ZTimeParameter attack;
    ZTimeParameter release;
    ZTimeParameter peakHold;
    ZPercentParameter lookAhead;
    ZListParameter character;
    ZPanelParameter saturation;
    ZPercentParameter saturationDryWet;
    ZGainParameter saturationThreshold;
    ZListParameter saturationMode;

private:
    ZParameter* members_[kParameterCount];
    const double* bandFactor_ = nullptr;
};

class ZLimiterMBPlugin : public ZModuleBandHost
{
public:
    static constexpr int32_t kDefaultBands = 6;

    explicit ZLimiterMBPlugin(ZModule& module);

    // Creates the bands (each given the shared band factor) and the saturation stage, then names "Slope"
    // (-12 .. +12 dB, default -3 dB).
    void DefineParameters() override;
    // Stores the mode under "LimiterMode" and the slope under "LimiterSlope" besides the base's keys.
    void Store(ZStoreContext& context) override;

    int32_t GetConfiguredBandCount() const { return bandCount_; }
    uint32_t GetBaseField() const { return baseField_; }
    const ZString& GetExtraParameterPrefix() const { return extraPrefix_; }

    // "Manual", "Automatic output gain compensation", "Automatic threshold compensation"; a position x selects
    // rint(3x - 0.5) clamped to 0 .. 2.
    static const char* const kLimiterModeNames[3];
    ZBoundList limiterMode;
    ZValueParameter slope;

private:
    int32_t bandCount_ = kDefaultBands;
    double sharedBandFactor_ = 1.0;
    uint32_t baseField_ = 0xFF7F0000u;
    ZString extraPrefix_;
};

// "Limiter": lean; "LimiterEx": the same class, not lean; "LimiterMB": not lean.
ZAudioPlugin* CreateLimiterModule(ZModule& module);
ZAudioPlugin* CreateLimiterExModule(ZModule& module);
ZAudioPlugin* CreateLimiterMBModule(ZModule& module);
