/*
 * Sets up the parameters of the dynamics module and assembles the multiband variant from six
 * instances of it. The constructor gives each parameter its range and default and records its
 * address in a table; DefineParameters then walks that table together with a table of names, so
 * both have to keep the same order. The multiband constructor sets its own names first, then
 * appends the bands with itself as their parent, and the factories at the end choose class and
 * leanness.
 */
#include "library/modules/dynamics/ZDynamicsModulePlugin.h"

#include "library/runtime/ZModule.h"

using namespace ZModuleValues;

namespace
{
const char* const kModeNames[] = {"Compressor", "Expander", "Custom"};
const char* const kReleaseModeNames[] = {"Normal", "Logarithmic", "Automatic"};

// The default lies on the lower bound here and on the upper bound for the maximal frequency, so
// the side-chain range starts at its widest, 20 to 20000.
std::unique_ptr<ZBoundLogFrequencyOff> MinimalFrequency()
{
    return std::make_unique<ZBoundLogFrequencyOff>(ZValueBinding<double>(20.0), 20.0, 20000.0);
}

std::unique_ptr<ZBoundLogFrequencyMaxText> MaximalFrequency()
{
    return std::make_unique<ZBoundLogFrequencyMaxText>(ZValueBinding<double>(20000.0), 20.0, 20000.0);
}

std::unique_ptr<ZBoundTimeOffQuartic> LookAheadTime()
{
    auto v = std::make_unique<ZBoundTimeOffQuartic>(ZValueBinding<double>(0.0), 0.0, 1.0);
    v->SetSteps(0.00025, 0.0025);
    return v;
}

std::unique_ptr<ZBoundMaxText> RangeOff()
{
    auto v = std::make_unique<ZBoundMaxText>(ZValueBinding<double>(0.0), 0.0, 1.0);
    v->SetSteps(0.00025, 0.0025);
    return v;
}

// Construction order.
const ZModuleParameterName kNames[ZDynamicsModulePlugin::kParameterCount] = {
    {"General", "General"},
    {"Input gain", "InputGain"},
    {"Output gain", "OutputGain"},
    {"Temp gain", "TempGain"},
    {"Dry/Wet", "DryWet"},
    {"Mode", "Mode"},
    {"Invert", "Invert"},
    {"Link channels", "LinkChannels"},
    {"Maximize", "Maximize"},
    {"Dynamic detection", "Detection"},
    {"Attack", "Attack"},
    {"Release", "Release"},
    {"Release mode", "ReleaseMode"},
    {"Auto speed", "AutoSpeed"},
    {"Peak hold", "PeakHold"},
    {"RMS length", "RMSLength"},
    {"Look-ahead", "LookAhead"},
    {"Side-chain", "SideChain"},
    {"Minimal", "SideChainHP"},
    {"Maximal", "SideChainLP"},
    {"Resonance", "SideChainResonance"},
    {"Side-chain gain", "SideChainGain"},
    {"Use secondary input channel", "SecondaryInput"},
    {"Gate", "Gate"},
    {"Gate threshold", "GateThreshold"},
    {"Gate size", "GateSize"},
    {"Gate knee", "GateKnee"},
    {"Gate bottom", "GateBottom"},
    {"Processor 1", "Processor1"},
    {"Threshold 1", "Threshold1"},
    {"Ratio 1", "Ratio1"},
    {"Knee size 1", "Knee1"},
    {"Range 1", "Range1"},
    {"Processor 2", "Processor2"},
    {"Threshold 2", "Threshold2"},
    {"Ratio 2", "Ratio2"},
    {"Knee size 2", "Knee2"},
    {"Range 2", "Range2"},
};
}  // namespace

// The member table holds addresses inside this object, so an instance must not be copied or moved
// bytewise. A new parameter needs an entry at the same index in this table and in kNames, and
// kParameterCount has to grow with them.
ZDynamicsModulePlugin::ZDynamicsModulePlugin(ZModule& module, ZAudioPluginBase* parent)
    : ZModulePlugin(module, ZString("ZDynamics"), ZString("Dynamics")), inputGain(Decibel()), outputGain(Decibel()),
      tempGain(Decibel()), dryWet(UnitPercent(1.0)), mode(kModeNames, 3, 0), linkChannels(UnitPercent(1.0)),
      maximize(UnitPercent()), attack(UnitTime(0.01)), release(UnitTime(0.1)), releaseMode(kReleaseModeNames, 3, 0),
      autoSpeed(std::make_unique<ZBoundTime>(ZValueBinding<double>(0.5), 0.0, 1.0)), peakHold(UnitTime()), rmsLength(),
      lookAhead(LookAheadTime()), minimal(MinimalFrequency()), maximal(MaximalFrequency()), resonance(UnitPercent()),
      sideChainGain(Decibel()), gateThreshold(UnitGain()), gateSize(Decibel()), gateKnee(UnitPercent()),
      gateBottom(UnitGain()), threshold1(UnitGain(1.0)), ratio1(UnitRatio()), knee1(UnitPercent()), range1(RangeOff()),
      threshold2(UnitGain(1.0)), ratio2(UnitRatio()), knee2(UnitPercent()),
      range2(RangeOff()), members_{&general,   &inputGain,     &outputGain,     &tempGain,   &dryWet,
                                   &mode,      &invert,        &linkChannels,   &maximize,   &detection,
                                   &attack,    &release,       &releaseMode,    &autoSpeed,  &peakHold,
                                   &rmsLength, &lookAhead,     &sideChain,      &minimal,    &maximal,
                                   &resonance, &sideChainGain, &secondaryInput, &gate,       &gateThreshold,
                                   &gateSize,  &gateKnee,      &gateBottom,     &processor1, &threshold1,
                                   &ratio1,    &knee1,         &range1,         &processor2, &threshold2,
                                   &ratio2,    &knee2,         &range2}
{
    settings_.auditionStored = true;
    moduleSettings_.modulatorCount = 4;
    moduleSettings_.modulatorOffsetFrom = 0;
    moduleSettings_.secondMultiParameterCount = 64;
    moduleSettings_.partCount = 32;
    // The port count is fixed here from the parent's module name, compared without regard to case.
    // No parent, or a parent of another name, gives two input ports.
    const bool band = parent != nullptr && parent->GetModuleName().EqualsNoCase(ZString("ZDynamicsMB"));
    SetPortLayout(GetChannelsPerPort(), band ? 1 : 2, 1);
}

void ZDynamicsModulePlugin::DefineParameters()
{
    ZModulePlugin::DefineParameters();
    // Pairs both tables by index: members_[16] is lookAhead and kNames[16] is "Look-ahead". A
    // swapped pair would still compile, but would put a parameter under another one's name and
    // key.
    NameMembers(members_, kNames, kParameterCount);
}

ZDynamicsMBPlugin::ZDynamicsMBPlugin(ZModule& module)
    : ZModuleBandHost(module, ZString("ZDynamicsMB"), ZString("Dynamics"))
{
    if (module.GetName().EqualsNoCase(ZString("ZDynamicsMBLarge")))
        SetNameText(0, ZString("ZDynamicsMBLarge"));
    SetNameText(3, ZString("ZMultiBandDynamics"));
    for (int32_t i = 0; i < kBands; ++i)
        AppendBand(std::make_unique<ZDynamicsModulePlugin>(module, this));
    // Reads band 0, so it has to follow the loop that appends the bands. The bands are constructed
    // alike, which lets one of them answer for the rest.
    GetClassSettings().sleepCapable = GetBand(0).GetClassSettings().sleepCapable;
    moduleSettings_.modulatorCount = 4;
    moduleSettings_.modulatorOffsetFrom = 0;
    moduleSettings_.secondMultiParameterCount = 64;
    moduleSettings_.partCount = 32;
}

// The second argument is the lean flag. "Dynamics" and "DynamicsEx" share one class and differ in
// this flag alone.
ZAudioPlugin* CreateDynamicsModule(ZModule& module) { return CreateModuleOf<ZDynamicsModulePlugin>(module, true); }
ZAudioPlugin* CreateDynamicsExModule(ZModule& module) { return CreateModuleOf<ZDynamicsModulePlugin>(module, false); }
ZAudioPlugin* CreateDynamicsMBModule(ZModule& module) { return CreateModuleOf<ZDynamicsMBPlugin>(module, false); }
