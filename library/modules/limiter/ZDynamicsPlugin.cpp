#include "library/modules/limiter/ZDynamicsPlugin.h"

#include "library/io/xml/ZStoreFields.h"
#include "library/modules/saturator/ZSaturatorPlugin.h"

using namespace ZModuleValues;

namespace
{
const char* const kShapeNames[] = {"Hard", "Soft", "Smooth"};
const char* const kCharacterNames[] = {"Transparent", "Punchy", "Warm"};
const char* const kSaturationShapeNames[] = {"Soft", "Hard", "Tube"};

const ZModuleParameterName kNames[ZDynamicsPlugin::kParameterCount] = {
    {"Band threshold", "BandThreshold"},
    {"Output gain", "OutputGain"},
    {"Input gain", "InputGain"},
    {"Ceiling", "Ceiling"},
    {"Threshold", "Threshold"},
    {"Knee size", "Knee"},
    {"Advanced", "Advanced"},
    {"Mode", "Mode"},
    {"Attack", "Attack"},
    {"Release", "Release"},
    {"Peak hold", "PeakHold"},
    {"Look-ahead", "LookAhead"},
    {"Character", "Character"},
    {"Saturation", "Saturation"},
    {"Saturation amount", "SaturationDryWet"},
    {"Saturation threshold", "SaturationThreshold"},
    {"Saturation mode", "SaturationMode"},
};
}  // namespace

ZDynamicsPlugin::ZDynamicsPlugin(ZModule& module)
    : ZModulePlugin(module, ZString("ZLimiter"), ZString("Dynamics")), bandThreshold(Decibel()), outputGain(Decibel()),
      inputGain(Decibel()), ceiling(Decibel()), threshold(UnitGain(1.0)), kneeSize(UnitPercent()),
      mode(kShapeNames, 3, 0), attack(UnitTime()), release(UnitTime(0.1)), peakHold(UnitTime()),
      lookAhead(UnitPercent()), character(kCharacterNames, 3, 0), saturationDryWet(UnitPercent()),
      saturationThreshold(UnitGain(1.0)),
      saturationMode(kSaturationShapeNames, 3, 0), members_{&bandThreshold,    &outputGain,
                                                            &inputGain,        &ceiling,
                                                            &threshold,        &kneeSize,
                                                            &advanced,         &mode,
                                                            &attack,           &release,
                                                            &peakHold,         &lookAhead,
                                                            &character,        &saturation,
                                                            &saturationDryWet, &saturationThreshold,
                                                            &saturationMode}
{
    SetNameText(1, ZString("ZLimiterX"));
    SetNameText(2, ZString("ZDynamicsLimiter"));
    SetNameText(3, ZString("ZDynamicsLimiter"));
    SetNameText(4, ZString("ZLimiterX"));
    settings_.limiterStored = false;
    settings_.auditionStored = true;
    settings_.outputCeiling = true;
    SetOutputCeiling(1.0);
    moduleSettings_.meterFeed = true;
    moduleSettings_.partCount = 8;
    moduleSettings_.secondMultiParameterCount = 64;
}

void ZDynamicsPlugin::DefineParameters()
{
    ZModulePlugin::DefineParameters();
    NameMembers(members_, kNames, kParameterCount);
}

const char* const ZLimiterMBPlugin::kLimiterModeNames[3] = {"Manual", "Automatic output gain compensation",
                                                            "Automatic threshold compensation"};

ZLimiterMBPlugin::ZLimiterMBPlugin(ZModule& module)
    : ZModuleBandHost(module, ZString("ZLimiterMB"), ZString("Dynamics")), limiterMode(kLimiterModeNames, 3, 0),
      slope(Decibel())
{
    settings_.limiterStored = false;
    settings_.outputCeiling = true;
    moduleSettings_.modulatorCount = 4;
    moduleSettings_.modulatorOffsetFrom = 0;
    moduleSettings_.secondMultiParameterCount = 64;
    SetNameText(2, ZString("ZMultiBandLimiter"));
    SetNameText(3, GetNameText(2));
    extraPrefix_ = ZString("Saturation");
}

void ZLimiterMBPlugin::DefineParameters()
{
    if (bands_.GetCount() == 0)
        for (int32_t i = 0; i < bandCount_; ++i)
        {
            auto band = std::make_unique<ZDynamicsPlugin>(module_);
            band->SetSharedBandFactor(&sharedBandFactor_);
            AppendBand(std::move(band));
        }
    SetExtraPlugin(std::make_unique<ZSaturatorPlugin>(module_));
    ZModuleBandHost::DefineParameters();
    slope.GetValue().SetRange(-12.0, 12.0);
    slope.GetValue().SetDefault(-3.0);
    slope.GetValue().Set(-3.0);
    slope.InitReal(this, ZString("Slope"), ZString("Slope"), ZString("<name>Slope</name>"));
}

void ZLimiterMBPlugin::Store(ZStoreContext& context)
{
    ZModuleBandHost::Store(context);
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (limiterMode.Get() != 0)
            node.SetAttribute("LimiterMode", ZVariant(limiterMode.FormatValue()));
    }
    else
    {
        const int32_t found =
            node.HasAttribute("LimiterMode") ? limiterMode.FindItem(node.GetCachedAttribute().ToString()) : -1;
        limiterMode.Set(found < 0 ? 0 : found);
    }
    double db = slope.GetCurrentValue();
    zstore::Double(context, "LimiterSlope", db, -3.0);
    if (context.IsLoading())
    {
        slope.GetValue().Set(db);
        slope.GetValue().Clamp();
    }
}

ZAudioPlugin* CreateLimiterModule(ZModule& module) { return CreateModuleOf<ZDynamicsPlugin>(module, true); }
ZAudioPlugin* CreateLimiterExModule(ZModule& module) { return CreateModuleOf<ZDynamicsPlugin>(module, false); }
ZAudioPlugin* CreateLimiterMBModule(ZModule& module) { return CreateModuleOf<ZLimiterMBPlugin>(module, false); }
