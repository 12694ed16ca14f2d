#include "library/modules/saturator/ZSaturatorPlugin.h"

#include "library/runtime/ZModule.h"

using namespace ZModuleValues;

namespace
{
const char* const kModeNames[] = {"Soft", "Hard", "Tube", "Tape"};

const ZModuleParameterName kNames[ZSaturatorPlugin::kParameterCount] = {
    {"Gain", "Gain"},
    {"Output gain", "OutputGain"},
    {"Dry/Wet", "DryWet"},
    {"Threshold", "Threshold"},
    {"Even harmonics", "Analog"},
    {"Mode", "Mode"},
    {"Enable clipping", "Clipping"},
    {"Clipping at the end", "ClippingAtEnd"},
    {"Antialiasing", "Antialiasing"},
    {"Harmonics", "Harmonics"},
    {"Harmonics gain", "HarmonicsGain"},
    {"2nd", "Harmonic2"},
    {"3rd", "Harmonic3"},
    {"4th", "Harmonic4"},
    {"5th", "Harmonic5"},
    {"Compander", "Compander"},
    {"Compander dry/wet", "CompanderDryWet"},
    {"Compander output", "CompanderOutput"},
    {"Compander threshold", "CompanderThreshold"},
    {"Compander ratio", "CompanderRatio"},
    {"Compander attack", "CompanderAttack"},
    {"Compander release", "CompanderRelease"},
};
}  // namespace

ZSaturatorPlugin::ZSaturatorPlugin(ZModule& module)
    : ZModulePlugin(module, ZString("ZSaturator"), ZString("Distortion")), gain(Decibel()), outputGain(Decibel()),
      dryWet(UnitPercent(1.0)), threshold(UnitGain(1.0)), evenHarmonics(UnitPercent()), mode(kModeNames, 4, 0),
      harmonicsGain(Decibel()), second(UnitPercent()), third(UnitPercent()), fourth(UnitPercent()),
      fifth(UnitPercent()), companderDryWet(UnitPercent()), companderOutput(Decibel()),
      companderThreshold(UnitGain(1.0)), companderRatio(UnitRatio()), companderAttack(UnitTime()),
      companderRelease(UnitTime()), members_{&gain,
                                             &outputGain,
                                             &dryWet,
                                             &threshold,
                                             &evenHarmonics,
                                             &mode,
                                             &enableClipping,
                                             &clippingAtEnd,
                                             &antialiasing,
                                             &harmonics,
                                             &harmonicsGain,
                                             &second,
                                             &third,
                                             &fourth,
                                             &fifth,
                                             &compander,
                                             &companderDryWet,
                                             &companderOutput,
                                             &companderThreshold,
                                             &companderRatio,
                                             &companderAttack,
                                             &companderRelease}
{
    SetNameText(2, ZString("ZLimiter"));
    SetNameText(3, GetNameText(2));
    drumHost_ = module.GetName().FindNoCase(ZString("ZBeatforge"), 0) >= 0;
    moduleSettings_.multiParameterCount = 0;
    moduleSettings_.parameterLock = false;
    moduleSettings_.meterFeed = true;
    settings_.auditionStored = true;
    settings_.outputCeiling = true;
}

void ZSaturatorPlugin::DefineParameters()
{
    ZModulePlugin::DefineParameters();
    NameMembers(members_, kNames, kParameterCount);
    if (drumHost_)
        outputGain.SetNames(nullptr, ZString("Ceiling"), ZString("OutputGain"), outputGain.GetHelpText());
}

ZSaturatorMBPlugin::ZSaturatorMBPlugin(ZModule& module)
    : ZModuleBandHost(module, ZString("ZSaturatorMB"), ZString("Distortion"))
{
    CreateBands(kBands, false);
    moduleSettings_.modulatorCount = 4;
    moduleSettings_.partCount = 16;
    moduleSettings_.secondMultiParameterCount = 64;
    SetNameText(2, ZString("ZMultiBandSaturator"));
    SetNameText(3, GetNameText(2));
}

void ZSaturatorMBPlugin::CreateBands(int32_t count, bool multiParametersOnly)
{
    for (int32_t i = 0; i < count; ++i)
    {
        auto band = std::make_unique<ZSaturatorPlugin>(module_);
        band->GetModuleSettings().noMIDIControllers = true;
        band->GetModuleSettings().multiParametersOnly = multiParametersOnly;
        AppendBand(std::move(band));
    }
    if (count > 0)
        GetClassSettings().sleepCapable = GetBand(0).GetClassSettings().sleepCapable;
}

ZAudioPlugin* CreateSaturatorModule(ZModule& module) { return CreateModuleOf<ZSaturatorPlugin>(module, true); }
ZAudioPlugin* CreateSaturatorMBModule(ZModule& module) { return CreateModuleOf<ZSaturatorMBPlugin>(module, false); }
