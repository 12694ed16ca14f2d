/*
 * Builds a dynamics module that follows the level of a reference signal and of a processed signal,
 * with an amp, a convolution and a compressor as optional effects. DefineParameters registers the
 * parameters and links the convolution to its file and resampling controls. ResetState then sizes
 * the per-channel state, sets up the effects and requests an update. UpdateProcessing turns the
 * parameter values into follower and compressor settings, and binds the channels held in state_
 * once prepared_ is set. The compressor's transfer curve is cached by sample rate, threshold and
 * ratio, so ResetState spoils that key to force a full preparation. Store also accepts older key
 * spellings for the two cut filters.
 */
#include "library/modules/thickbox/ZThickbox.h"

#include "library/dsp/dynamics/ZDynamicsTransferCurve.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZVariant.h"
#include "library/runtime/ZModule.h"

#include <algorithm>
#include <cmath>
#include <string_view>

// The order is part of the parameter's meaning, since a choice is an index here: the constructor
// and DefineParameters both pass 1 as the default, which is "Matching (no boost)".
const char* const ZThickbox::kModeNames[3] = {"Matching", "Matching (no boost)", "Ducking"};
const char* const ZThickbox::kAmpTypeNames[3] = {"Vintage 1", "Vintage 2", "Modern"};

namespace
{
// exp(kDbToLinear * dB) is the amplitude gain: 12 dB gives exp(1.3816), about 3.98, and 0 dB gives
// 1.
constexpr double kDbToLinear = 0.11512925464970228;  // ln 10 / 20
// The base-2 logarithm of 20, so that exp2(x * kLog2Of20) is 20 to the power x.
constexpr double kLog2Of20 = 4.321928094887363;

// Values with steps of 0.00025 and 0.0025 of their range.
template <class T>
std::unique_ptr<T> Ranged(double value, double minimum, double maximum)
{
    auto v = std::make_unique<T>(ZValueBinding<double>(value), minimum, maximum);
    // The steps scale with the span, not with the value: a range of -1 to 1 spans 2 and gets steps
    // of 0.0005 and 0.005.
    v->SetSteps((maximum - minimum) * 0.00025, (maximum - minimum) * 0.0025);
    return v;
}

// The decibel counterpart of Ranged: the value comes from a factory instead of a constructor, but
// the step rule is the same. A range of -24 to 24 dB gets steps of 0.012 and 0.12 dB.
std::unique_ptr<ZBoundDouble> Decibels(double value, double minimum, double maximum)
{
    auto v = ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(value), minimum, maximum);
    v->SetSteps((maximum - minimum) * 0.00025, (maximum - minimum) * 0.0025);
    return v;
}

// Per-channel arrays hold exactly n entries below 3, else the next power of two.
size_t ChannelCapacity(int32_t n)
{
    // Zero and negative counts give an empty capacity; 1 and 2 are returned as they are.
    if (n < 3)
        return size_t(std::max(n, 0));
    // Doubles from 1 until n fits: 3 gives 4, 5 gives 8, and 8 stays 8. Code that walks a whole
    // array therefore visits spare entries as well as the real channels.
    size_t c = 1;
    while (c < size_t(n))
        c <<= 1;
    return c;
}

// The texts carry inline tags. A reference tag quotes another parameter's title, such as Range or
// Mode, so renaming a title in DefineParameters means updating the texts that mention it.
const char* const kHelpGlobals = "<name>Globals panel</name> controls the main parameters of the plugin.";
const char* const kHelpSideChain =
    "<name>Side-chain</name> button selects the side-chain input of the plugin for processing. By default it is "
    "disabled and the original input (before processing by amp, convolution and compressor) is used. Therefore the "
    "plugin makes the processed signal dynamics match the original. However you may use the side-chain input to "
    "make the processed signal match the dynamics of any other signal.";
// Shared by the module's own Dry/Wet and the convolution's, so the wording has to suit both; the
// compressor's Dry/Wet has its own string.
const char* const kHelpDryWet = "<name>Dry/Wet</name> defines ratio between dry and wet signals. 100% means fully "
                                "processed, 0% means no processing at all.";
const char* const kHelpDynamics =
    "<name>Dynamics</name> controls the amount of dynamics processing. 100% means the dynamics processor fully "
    "matches (depending on the <reference>Mode</reference>) the dynamics to the original, 0% means there will be no "
    "dynamics matching at all and the plugin will serve just as an amp, convolution and compression multi-effect. If "
    "you don't use the integrated effects and use the side-chain feature, then this parameter serves the same "
    "purpose as <reference>Dry/Wet</reference>.";
const char* const kHelpMode =
    "<name>Mode</name> defines what kind of dynamics processing the plugin performs. Essentially the plugin measures "
    "the input level (either unprocessed input after the input gain, or the sidechain) and the output level "
    "processed by the amp, convolution and compressor and performs some operation on these levels.<p><value>Matching"
    "</value> makes the output dynamics match the input dynamics. That's the most typical operation. All the "
    "included processors - amp, convolution and compressor - generally lower the output dynamics and lengthen the "
    "signal envelopes. Matching then lets you restore some of the original dynamics back.<p><value>Matching (no "
    "boost)</value> works in the same way, but it never amplifies the output signal. This mode is the default.<p>"
    "<value>Ducking</value> does the opposite - it lowers the output level if the original level increases. While "
    "this might be useful for classic side-chain ducking, it seems very useful with integrated effects as well since "
    "it produces a sort of pumping, highlighting the prolonged signal envelopes. Ducking generally requires some sort "
    "of threshold, which is defined by the <reference>Range</reference> parameter, it is '-range' to be exact.";
const char* const kHelpDrive =
    "<name>Drive</name> defines the input gain, the power modification applied to the input signal. Please note "
    "that the input signal level (if the side-chain is not used) is measured after this input gain, hence it also "
    "affects the integrated processors, especially amp.";
const char* const kHelpRange =
    "<name>Range</name> controls the maximum gain that the plugin can perform. Please note that its effect is not "
    "the same as dry/wet nor as the dynamics parameters, since it only ensures the gain won't exceed a particular "
    "level, but otherwise there is no change in the dynamics processing.";
const char* const kHelpGainOut =
    "<name>Output gain</name> defines the power modification applied to the output signal. It is performed after "
    "the dynamics processing, hence its main purpose is to fix the output level so that the <reference>Dry/Wet"
    "</reference> parameter is easier to use.";
const char* const kHelpSpeed =
    "<name>Speed</name> defines the time response of the plugin. It essentially controls the attack, release and "
    "other characteristics of both level followers - the first one used on the original input / side-chain and the "
    "second used on the processed signal.";
const char* const kHelpAttack =
    "<name>Attack</name> controls the time response of the plugin in addition to the <reference>Speed</reference> "
    "parameters and its effect usually sounds as changing the level of the initial transient, the attack. Therefore "
    "it is a very effective way to manipulate the envelope of the sound, especially useful on drums.";
const char* const kHelpSustain =
    "<name>Sustain</name> controls the time response of the plugin in addition to the <reference>Speed</reference> "
    "parameters and its effect usually sounds as changing the length of the sustain. While the amp, convolution and "
    "compressor usually lower the dynamics eventually making the signal envelope longer, the processor is designed "
    "to restore the original dynamics, but using this sustain parameter you can actually make the envelope longer "
    "intentionally. That's very useful for phattening drums for example.";
const char* const kHelpEnableAmp = "<name>Amp panel</name> controls the integrated vintage amp simulator. The effect "
                                   "order is amp -> convolution -> compressor.";
const char* const kHelpAmpType = "<name>Type</name> defines the sound character, which basically controls the "
                                 "amount and dirtiness of the distortion.";
const char* const kHelpAmpDrive = "<name>Drive</name> controls the input gain resulting in the amount of distortion.";
const char* const kHelpAmpCharacter = "<name>Character</name> controls the distribution of higher harmonics, hence, "
                                      "again, sound character.";
const char* const kHelpEnableComp = "<name>Compressor panel</name> controls the integrated compressor. The effect "
                                    "order is amp -> convolution -> compressor.";
const char* const kHelpCompGainOut =
    "<name>Output gain</name> defines the power modification applied to the output signal. Since the compressor "
    "output is followed by the main dynamics processing, this can have a big impact on the output.";
const char* const kHelpMeasureInput =
    "<name>Measure input</name> switch makes the compressor measure the level of the original unprocessed input. "
    "That may be handy if you use heavy distortion in amp for example, so that the compressor input already doesn't "
    "have much dynamics.";
const char* const kHelpEnableConvolution = "<name>Convolution panel</name> controls the integrated convolution "
                                           "reverb. The effect order is amp -> convolution -> compressor.";
const char* const kHelpHighPass = "<name>High-pass</name> defines the high-pass filter cut-off frequency which may "
                                  "be used to remove part of the convolution spectrum.";
const char* const kHelpLowPass = "<name>Low-pass</name> defines the low-pass filter cut-off frequency which may be "
                                 "used to remove part of the convolution spectrum.";
const char* const kHelpFile =
    "<name>File</name> lets you choose an impulse response file to process. The Factory library installed with the "
    "plugin comes with lots of IRs from plates to rooms, halls, box simulations etc. Plates are often a good choice "
    "to start with.";
const char* const kHelpResampling = "<name>Resampling</name> activates automatic resampling to current sampling "
                                    "rate. It is disabled by default for sake of backwards compatibility.";
// The help resources of the resource library (not shipped yet): the parameter's title.
const char* const kHelpPrefiltering = "<name>Psycho-acoustic prefiltering</name>";
const char* const kHelpCompDryWet = "<name>Dry/Wet</name>";
const char* const kHelpThreshold = "<name>Threshold</name>";
const char* const kHelpRatio = "<name>Ratio</name>";
const char* const kHelpCompAttack = "<name>Attack</name>";
const char* const kHelpCompRelease = "<name>Release</name>";
const char* const kHelpWidening = "<name>Widening</name>";

// Older states name the cut filters by their display names.
struct KeyAlias
{
    // The key as registered in DefineParameters, without the prefix that Store puts in front of
    // it.
    const char* key;
    const char* alias;
};
// Store maps "HP" to highPass and every other key to lowPass, so a third entry here would load
// into lowPass unless that choice is extended too.
const KeyAlias kCutAliases[] = {{"HP", "High-pass"}, {"LP", "Low-pass"}};
}  // namespace

// ---- Processing state ----

void ZThickboxState::Prepare(ZThickbox& module)
{
    // At least one channel is prepared even if the module reports none, so the arrays below are
    // never empty.
    const int32_t n = std::max(module.GetChannelCount(), 1);
    const size_t capacity = ChannelCapacity(n);
    amplifier.assign(capacity, ZAmpSaturatorState{});
    // Whatever count the first two calls leave, the loop tops the array up to the full capacity,
    // which the indexing below relies on.
    compressorChannels.SetCount(int32_t(capacity), false);
    compressorChannels.SetCapacity(int32_t(capacity));
    while (compressorChannels.GetCount() < int32_t(capacity))
        compressorChannels.Append();
    // Raw pointers to the elements of compressorChannels, for calls that take a list of channels.
    // They are taken only once the array has its final size; resizing it later without refilling
    // this list could leave them dangling.
    compressorPointers.assign(capacity, nullptr);
    for (size_t c = 0; c < capacity; ++c)
        compressorPointers[c] = &compressorChannels[int32_t(c)];
    // Both signal paths get their own set of prefilter states, one per channel slot, because a
    // filter's memory must not be shared between two signals.
    for (auto* filters : {&referenceFilters, &processedFilters})
    {
        filters->resize(capacity);
        for (auto& f : *filters)
        {
            // A state from an earlier preparation is reused and only missing ones are allocated;
            // either way it is reset and prepared again below, so nothing from the previous run
            // carries over.
            if (!f)
                f = std::make_unique<ZSideChainChannel>();
            module.preprocessor.ResetState(*f);
            module.preprocessor.PrepareState(*f);
        }
    }
    for (size_t c = 0; c < capacity; ++c)
        module.compressor.ResetChannel(compressorChannels[int32_t(c)]);
    // Unlike the compressor channels, there is a single follower channel for each signal, whatever
    // the channel count.
    module.processedFollower.ResetChannel(processedFollower);
    module.referenceFollower.ResetChannel(referenceFollower);
    // One allocation holds two buffers per channel slot plus four more, each of kPiece samples.
    // Stereo needs 2 * 2 + 4 = 8 buffers; three channels round up to a capacity of 4 and need 12.
    scratch.SetCount(int32_t((2 * capacity + 4) * size_t(kPiece)));
    std::fill(scratch.begin(), scratch.end(), 0.0f);
    // Keeps the real channel count, not the rounded capacity: with three channels this is 3 while
    // the arrays hold 4 entries.
    channels_ = n;
}

// ---- Construction ----

ZThickbox::ZThickbox(ZModule& module)
    : ZModulePlugin(module, ZString("ZThickbox"), ZString("Dynamics")), dryWet(Ranged<ZBoundPercent>(1.0, 0.0, 1.0)),
      dynamics(Ranged<ZBoundPercent>(1.0, 0.0, 1.0)), mode(kModeNames, 3, 1), drive(Decibels(0.0, -24.0, 24.0)),
      range(Decibels(40.0, 0.0, 60.0)), gainOut(Decibels(0.0, -24.0, 24.0)),
      speed(Ranged<ZBoundTime>(0.04, 0.001, 1.0)), attack(Ranged<ZBoundPercent>(0.0, -1.0, 1.0)),
      sustain(Ranged<ZBoundPercent>(0.0, -1.0, 1.0)), ampType(kAmpTypeNames, 3, 0),
      ampDrive(Ranged<ZBoundPercent>(0.5, 0.0, 1.0)), ampCharacter(Ranged<ZBoundPercent>(0.5, 0.0, 1.0)),
      compDryWet(Ranged<ZBoundPercent>(0.5, 0.0, 1.0)), compGainOut(Decibels(12.0, 0.0, 40.0)),
      compThreshold(Ranged<ZBoundGain>(0.1, double(0.01f), 1.0)), compRatio(Ranged<ZBoundRatio>(20.0, 1.0, 20.0)),
      compAttack(Ranged<ZBoundTime>(0.01, 0.0, 1.0)), compRelease(Ranged<ZBoundTime>(0.1, 0.001, 10.0)),
      convolutionDryWet(Ranged<ZBoundPercent>(0.5, 0.0, 1.0)), convolutionWidth(ZModuleValues::StereoWidth()),
      highPass(std::make_unique<ZBoundLogFrequencyOff>(ZValueBinding<double>(20.0), 20.0, 20000.0)),
      lowPass(std::make_unique<ZBoundLogFrequencyMaxText>(ZValueBinding<double>(20000.0), 20.0, 20000.0)),
      members_{&globals,
               &sideChain,
               &dryWet,
               &dynamics,
               &mode,
               &drive,
               &range,
               &gainOut,
               &speed,
               &attack,
               &sustain,
               &psychoAcoustic,
               &enableAmp,
               &ampType,
               &ampDrive,
               &ampCharacter,
               &enableComp,
               &compDryWet,
               &compGainOut,
               &compThreshold,
               &compRatio,
               &compAttack,
               &compRelease,
               &compMeasureInput,
               &enableConvolution,
               &convolutionDryWet,
               &convolutionWidth,
               &highPass,
               &lowPass,
               &file,
               &resampling}
{
    amplifier.SetCharacter(0, 0.0, 0.0);
    // UpdateProcessing assigns only some fields of the two follower settings and does not restore
    // the defaults first, so the remaining fields keep the values set here.
    processedSettings.SetDefaults();
    referenceSettings.SetDefaults();
    // Main and side-chain input, one output.
    SetPortLayout(GetChannelsPerPort(), 2, 1);
    moduleSettings_.multiParameterCount = 64;
    moduleSettings_.modulatorCount = 4;
}

// A destructor's body runs before its members are destroyed, so the loader is stopped while the
// file and resampling parameters linked to the convolution still exist.
ZThickbox::~ZThickbox() { convolution.StopLoader(); }

// Each registration takes a title and then a key. Store looks up saved values by key, and the two
// can differ: the module's Drive has the key "GainIn". Titles repeat (Dry/Wet, Attack, Drive and
// Gain Out each appear more than once), so the key is what tells the parameters apart, and
// changing one cuts off the values saved under it.
void ZThickbox::DefineParameters()
{
    ZModulePlugin::DefineParameters();
    preprocessor.SetDefaults();
    compressor.SetDefaults();
    convolution.Link(file, resampling);

    const auto real = [this](ZValueParameter& p, const char* name, const char* key, const char* help)
    { p.InitReal(this, ZString(name), ZString(key), ZString(help)); };
    // The default comes from the parameter object itself, so a switch's default is kept in one
    // place instead of being repeated here.
    const auto toggle = [this](ZSwitchParameter& p, const char* name, const char* key, const char* help)
    { p.InitSwitch(this, ZString(name), ZString(key), ZString(help), p.GetDefaultState(), 0, false); };
    const auto panel = [this](ZPanelParameter& p, const char* name, const char* key, const char* help, uint32_t color)
    {
        p.InitPanelSwitch(this, ZString(name), ZString(key), ZString(help), false, true);
        p.displayColour = color;
    };

    // Globals is a plain panel, while the amp, compressor and convolution panels go through the
    // panel helper, which registers them as switches that also turn the effect on.
    globals.InitPanel(this, ZString("Globals"), ZString("Globals"), ZString(kHelpGlobals), false);
    toggle(sideChain, "Side-chain", "SideChain", kHelpSideChain);
    real(dryWet, "Dry/Wet", "DryWet", kHelpDryWet);
    real(dynamics, "Dynamics", "Dynamics", kHelpDynamics);
    // The default index is given here as well as in the constructor; the two must stay equal.
    mode.InitChoice(this, ZString("Mode"), ZString("Mode"), ZString(kHelpMode), 1);
    real(drive, "Drive", "GainIn", kHelpDrive);
    real(range, "Range", "Range", kHelpRange);
    real(gainOut, "Gain Out", "GainOut", kHelpGainOut);
    gainOut.SetShortName(ZString("Output"));
    speed.InitTime(this, ZString("Speed"), ZString("Speed"), ZString(kHelpSpeed));
    real(attack, "Attack", "Attack", kHelpAttack);
    real(sustain, "Sustain", "Sustain", kHelpSustain);
    toggle(psychoAcoustic, "Psycho-acoustic prefiltering", "PsychoAcousticPrefiltering", kHelpPrefiltering);

    panel(enableAmp, "Amp", "EnableAmp", kHelpEnableAmp, 0xFF7F0000u);
    ampType.InitChoice(this, ZString("Type"), ZString("AmpType"), ZString(kHelpAmpType), 0);
    real(ampDrive, "Drive", "AmpDrive", kHelpAmpDrive);
    real(ampCharacter, "Character", "AmpCharacter", kHelpAmpCharacter);

    panel(enableComp, "Compressor", "EnableComp", kHelpEnableComp, 0xFF7F5D00u);
    real(compDryWet, "Dry/Wet", "CompDryWet", kHelpCompDryWet);
    real(compGainOut, "Gain Out", "CompGainOut", kHelpCompGainOut);
    compGainOut.SetShortName(ZString("Output"));
    real(compThreshold, "Threshold", "CompThreshold", kHelpThreshold);
    real(compRatio, "Ratio", "CompRatio", kHelpRatio);
    compAttack.InitTime(this, ZString("Attack"), ZString("CompAttack"), ZString(kHelpCompAttack));
    compRelease.InitTime(this, ZString("Release"), ZString("CompRelease"), ZString(kHelpCompRelease));
    toggle(compMeasureInput, "Measure input", "CompMeasureInput", kHelpMeasureInput);

    panel(enableConvolution, "Convolution", "EnableConvolution", kHelpEnableConvolution, 0xFF727F00u);
    real(convolutionDryWet, "Dry/Wet", "ConvolutionDryWet", kHelpDryWet);
    convolutionWidth.InitTime(this, ZString("Widening"), ZString("ConvolutionWidth"), ZString(kHelpWidening));
    highPass.InitFrequency(this, ZString("High-pass"), ZString("HP"), ZString(kHelpHighPass));
    lowPass.InitFrequency(this, ZString("Low-pass"), ZString("LP"), ZString(kHelpLowPass));
    file.SetupWithType(this, ZString("File"), ZString("ConvolutionFile"), ZString(kHelpFile), ZString(kDefaultFile), 1,
                       0);
    toggle(resampling, "Resampling", "ConvolutionResampling", kHelpResampling);
}

// ---- Update ----

void ZThickbox::UpdateProcessing()
{
    const double fs = GetSampleRate();
    // Speed is the base time of both followers. The processed signal's follower uses it unchanged
    // for attack and release, so the Attack and Sustain controls shift only the reference
    // follower, and at 0 both followers have equal times.
    const double seconds = speed.GetEffectiveValue();
    processedSettings.sampleRate = fs;
    processedSettings.attack = seconds;
    processedSettings.release = seconds;
    referenceSettings.sampleRate = fs;
    // Speed times 10 to the power of minus Attack, so a positive Attack shortens the time. With
    // Speed at 0.04 s, +1 gives 0.004 s, 0 gives 0.04 s and -1 gives 0.4 s.
    referenceSettings.attack = seconds * std::exp(-std::log(10.0) * attack.GetEffectiveValue());
    // Speed times 20 to the power of Sustain, so here a positive value lengthens the time. With
    // Speed at 0.04 s, +1 gives 0.8 s and -1 gives 0.002 s.
    referenceSettings.release = seconds * std::exp2(sustain.GetEffectiveValue() * kLog2Of20);
    // Everything except the times is set alike for both followers, so that their levels can be
    // compared: a difference then comes from the signals or the chosen times, not from the way of
    // measuring.
    for (ZDetectorSettings* s : {&processedSettings, &referenceSettings})
    {
        s->trueRMS = true;
        s->trueHold = true;
        s->rmsLength = 0.0;
        s->peakHold = 0.0;
        s->releaseTimeMode = int32_t(ZReleaseTimeMode::Opto);
        s->attackMode = int32_t(ZDetectorCurve::Fast);
        s->releaseMode = int32_t(ZDetectorCurve::Fast);
    }
    processedFollower.Setup(processedSettings);
    referenceFollower.Setup(referenceSettings);

    ZDynamicsSettings& c = compressorSettings_;
    // The parameter is an amplitude and its square is a power: the default 0.1 becomes 0.01, which
    // is -20 dB either way. The curve, the cache key and the level floor below all use the squared
    // value.
    const double threshold = compThreshold.GetEffectiveValue() * compThreshold.GetEffectiveValue();
    const double ratio = compRatio.GetEffectiveValue();
    c.SetDefaults();
    c.sampleRate = fs;
    c.attack = compAttack.GetEffectiveValue();
    c.release = compRelease.GetEffectiveValue();
    c.releaseTimeMode = int32_t(ZReleaseTimeMode::Manual);
    c.attackMode = int32_t(ZDetectorCurve::Fast);
    c.releaseMode = int32_t(ZDetectorCurve::Fast);
    c.mix = compDryWet.GetEffectiveValue();
    c.inputGain = 1.0;
    c.outputGain = std::exp(kDbToLinear * compGainOut.GetEffectiveValue());
    c.outputScale = 1.0;
    c.autoMakeup = 0.0;
    c.invert = false;
    c.curveDomain = 2;
    c.useSecondCurve = false;
    c.threshold = threshold;
    // Taken from the processor, so that handing these settings back to it does not change its own
    // detection mode.
    c.trueRMS = compressor.trueRMS;
    compressor.linkChannels = 1.0;
    compressor.sideChainSecondaryChannel = true;
    compressor.maxBlockSize = ZThickboxState::kPiece;
    // The comparison is exact, so even a tiny move of threshold or ratio rebuilds the curve, and
    // so does a new sample rate. Changes to attack, release, mix or output gain alone take the
    // cheaper branch.
    if (fs != compressorRate_ || threshold != compressorThreshold_ || ratio != compressorRatio_)
    {
        // A new transfer curve: compiling it allocates, so it is rebuilt only when threshold or ratio moved.
        compressorRate_ = fs;
        compressorThreshold_ = threshold;
        compressorRatio_ = ratio;
        // The top of the ratio range is treated as a limiter: 20 is replaced by kInfiniteRatio,
        // within a tolerance of 1e-10, while 19.9 is used as it stands. The cache key keeps the
        // plain 20, so the comparison above still matches on the next update.
        const ZDynamicsStage stage{threshold,
                                   std::fabs(ratio - 20.0) < 1e-10 ? ZDynamicsTransferCurve::kInfiniteRatio : ratio,
                                   0.0, 96.0, true};
        // The settings object outlives this call, so both curves are emptied before the build and
        // hold no points from the previous threshold or ratio.
        c.transferCurve.RemoveAllPoints();
        c.secondCurve.RemoveAllPoints();
        ZDynamicsProcessor::BuildTransferCurve(&stage, 1, nullptr, c.transferCurve, 20.0, false);
        compressor.Prepare(c);
    }
    else
    {
        // The same curve: the detector times, the mix and the output gain only, as the processor's set-up
        // derives them.
        c.levelFloor = compressor.superFastAttack ? threshold : 0.0;
        // The qualified name calls the set-up of the detector base class alone, which leaves the
        // compiled curve untouched. The level floor has to be in the settings before this call.
        compressor.ZLevelDetector::Setup(c);
        // These fields are written by hand because Prepare is skipped in this branch. A setting
        // that is newly made adjustable during playback has to be added here too, or it would
        // change only when the curve is rebuilt.
        compressor.wet = c.mix;
        compressor.dry = 1.0 - c.mix;
        compressor.inputGain = c.inputGain;
        compressor.outputGain = c.outputGain;
        // With the default mix of 0.5 and 12 dB of output gain this is 0.5 * 1 * 1 * 3.98, about
        // 1.99, next to a dry gain of 0.5.
        compressor.wetGain = c.mix * c.inputGain * c.outputScale * c.outputGain;
    }

    // Before the first ResetState the channel state has not been sized, so only the settings are
    // computed. ResetState asks for another update, and that one reaches the binding below.
    if (!prepared_)
        return;
    // Binding is repeated on every full update and comes after the detectors' set-up, so the
    // channels are bound to detectors that already hold the new settings.
    processedFollower.BindChannel(state_.processedFollower);
    referenceFollower.BindChannel(state_.referenceFollower);
    // Walks the whole pointer list, spare slots included, so with three channels four are bound.
    for (ZDynamicsChannel* channel : state_.compressorPointers)
        compressor.BindChannel(*channel);
}

// ---- Reset ----

void ZThickbox::ResetState()
{
    ZModulePlugin::ResetState();
    const int32_t n = std::max(GetChannelCount(), 1);
    const double fs = GetSampleRate();
    amplifier.Setup(fs);
    // Below the convolution's minimum sample rate its set-up is skipped altogether, while the rest
    // of the module is still prepared.
    if (fs >= ZThickboxConvolution::kMinSampleRate)
    {
        // Rendering offline, an impulse change loads in the block: no worker threads are started for it.
        convolution.SetOffline(IsOffline());
        convolution.Setup(n, fs);
    }
    // Notes which file version and resampling choice were current at this set-up, giving later
    // changes something to be compared with.
    impulseVersion_ = file.GetVersion();
    impulseResampling_ = resampling.GetState();
    // The compressor receives the address of the module's processing lock, not a lock of its own,
    // so both work under the same one.
    compressor.ownerLock = &GetProcessingLock();
    compressorRate_ = -1.0;  // the next update prepares the compressor in full
    compressor.UpdateSideChainFilters(fs);
    preprocessor.UpdateFilters(fs);
    // The cut-offs range from 20 to 20000, so -1 equals no possible setting and marks the
    // high-pass as not designed yet; lowPassDesigned_ gets the same mark.
    highPassDesigned_ = -1.0;
    // The previous width starts at the current one, so the two do not differ right after a reset.
    widthPrevious_ = convolutionWidth.GetEffectiveValue();
    lowPassDesigned_ = -1.0;
    // New zeroed filter memories, sized by the same rounding rule as the arrays in state_.
    highPassStates.assign(ChannelCapacity(n), ZFilterSectionState{});
    lowPassStates.assign(ChannelCapacity(n), ZFilterSectionState{});
    // Comes after the filter updates of the compressor and the preprocessor, because Prepare uses
    // both objects to reset and prepare the channel states.
    state_.Prepare(*this);
    // Must be set before the requested update runs: UpdateProcessing returns early while it is
    // false and would leave the new channels unbound.
    prepared_ = true;
    SetProcessingUpdatePending();
}

bool ZThickbox::IsTailFinished()
{
    // With the compressor off there is no decay to wait for, and before the first set-up there are
    // no channels to ask; both cases count as finished.
    if (!enableComp.GetState() || !prepared_)
        return true;
    return compressor.HasDecayed(state_.GetChannelCount(), state_.compressorPointers.data());
}

// ---- Store ----

void ZThickbox::Store(ZStoreContext& context)
{
    // The base class loads or saves the parameters under their current keys first; the older
    // spellings are handled afterwards and only when loading.
    ZModulePlugin::Store(context);
    if (context.IsLoading())
    {
        ZXMLNode& node = context.Node();
        // The attribute name is the prefix followed by the key: "#HP" with short keys, otherwise
        // "parameterHP". The older form of the same value is "#High-pass" or "parameterHigh-pass".
        const ZString prefix = context.UsesShortKeys() ? ZString("#") : ZString("parameter");
        for (const KeyAlias& a : kCutAliases)
        {
            const ZXMLKey key(prefix + ZString(a.key));
            const ZXMLKey alias(prefix + ZString(a.alias));
            const ZVariant* older = node.FindAttribute(alias);
            // The current key wins: if a state holds both spellings, the older one is ignored, so
            // it cannot overwrite the value already loaded.
            if (older == nullptr || node.FindAttribute(key) != nullptr)
                continue;
            // The older spelling loads through the parameter's own store.
            ZXMLNode copy;
            // The value is put under its current key in a temporary node, so the parameter finds
            // it as usual and the loaded node itself is not modified.
            copy.SetAttribute(key, *older);
            ZStoreContext aliased = context.For(copy);
            (std::string_view(a.key) == "HP" ? static_cast<ZParameter&>(highPass) : lowPass)
                .LoadStoreState(aliased, false);
        }
    }
    // A state cannot point the convolution outside its impulse folder.
    if (context.IsLoading())
        ZThickboxConvolution::CheckFileText(file.GetValueText());
    // Passed along as a fallback for the child element. It is declared at this level so that it
    // lives until the preprocessor's store is done, since the reference taken next may refer to
    // it.
    ZXMLNode missing;
    ZXMLNode& element = StoreChildOf(context, context.Node(), ZString("Preprocessor"), missing);
    // Runs for both loading and saving, outside the loading checks above, so the preprocessor's
    // settings travel with the module's state in their own child element.
    preprocessor.Store(context.For(element), true);
}

ZAudioPlugin* CreateThickboxModule(ZModule& module) { return CreateModuleOf<ZThickbox>(module, false); }
