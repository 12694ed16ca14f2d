/*
 * Runs a waveshaping saturator with an optional compander around it and an optional harmonics
 * generator after the shaper. DefineParameters works out from the hosting plug-in which features
 * exist, and the flags it sets steer the other methods. UpdateProcessing turns parameter values
 * into compander settings and the display curve, while ProcessBlock sets up the audio shaper
 * itself and ramps dry/wet, input gain and even harmonics from the values last used.
 * ProcessBasicPlugin adds the output gain. ResetState has to size the channel records first,
 * because a state without channels is handed to the base class.
 */
#include "library/modules/saturator/ZSaturatorPlugin.h"

#include "library/kernels/ZArrayKernels.h"
#include "library/modules/reverb/panels/ZReverbParameterSetup.h"
#include "library/runtime/ZModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace ZReverbSetup;

// The position in this list is the mode index. "Disabled" has index 9, which UpdateProcessing
// tests as a plain number, and the clamps to kModeCount - 2 rely on it being the last entry.
const char* const ZSaturatorPlugin::kModeNames[kModeCount] = {"Soft 1", "Soft 2", "Soft 3",   "Soft 4",   "Clip 1",
                                                              "Clip 2", "Clip 3", "Folder 1", "Folder 2", "Disabled"};

namespace
{
// The compander's division floor: a gain of 0 never divides.
constexpr double kGainFloor = 1e-10;
// The shaper sample by sample: its block kernels round their vector body and their tail differently, which
// would make the output depend on the host's block sizes.
constexpr bool kSampleBySample = true;

// The factor is ln(10) / 20, so 20 dB gives 10, 0 dB gives 1 and -20 dB gives 0.1.
double DbToGain(double db) { return std::exp(db * 0.11512925464970228); }

std::unique_ptr<ZBoundDouble> Decibels(double minimum, double maximum)
{
    return ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(0.0), minimum, maximum);
}

template <class T>
std::unique_ptr<T> Ranged(double value, double minimum, double maximum)
{
    return std::make_unique<T>(ZValueBinding<double>(value), minimum, maximum);
}
}  // namespace

// A negative count is treated as 0. Records that existed before are put back to their starting
// state too, so a call with an unchanged count still clears the shaper's history.
void ZSaturatorState::SetChannelCount(int32_t count)
{
    count = std::max(count, 0);
    shaperRecords.SetCount(count);
    for (ZWaveshaperState& r : shaperRecords)
        r = ZWaveshaperState();
    companderChannels.SetCount(count, false);
    companderChannels.SetCapacity(count);
    // Append runs only while the list is short of count, so a list that already has enough
    // channels gets no more.
    while (companderChannels.GetCount() < count)
        companderChannels.Append();
}

ZSaturatorPlugin::ZSaturatorPlugin(ZModule& module)
    : ZModulePlugin(module, ZString("ZSaturator"), ZString("Distortion")), inputGain(Decibels(-24.0, 24.0)),
      outputGain(Decibels(-24.0, 24.0)), dryWet(Ranged<ZBoundPercent>(1.0, 0.0, 1.0)),
      threshold(Ranged<ZBoundGain>(1.0, 1e-40, 1.0)), evenHarmonics(Ranged<ZBoundPercent>(0.5, 0.0, 5.0)),
      mode(kModeNames, kModeCount, 0), enableClipping(true), clippingAtEnd(false), antialiasing(true),
      harmonicsGain(Decibels(-24.0, 24.0)), second(Ranged<ZBoundPercent>(0.0, -1.0, 1.0)),
      third(Ranged<ZBoundPercent>(0.0, -1.0, 1.0)), fourth(Ranged<ZBoundPercent>(0.0, -1.0, 1.0)),
      fifth(Ranged<ZBoundPercent>(0.0, -1.0, 1.0)), companderDryWet(Ranged<ZBoundPercent>(1.0, 0.0, 1.0)),
      companderOutput(Decibels(-20.0, 20.0)), companderThreshold(Ranged<ZBoundGain>(0.1, double(0.01f), 1.0)),
      companderRatio(Ranged<ZBoundRatio>(20.0, 1.0, 20.0)), companderAttack(Ranged<ZBoundTime>(0.01, 0.0, 1.0)),
      companderRelease(Ranged<ZBoundTime>(0.1, 0.001, 10.0)), members_{&inputGain,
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
    // A match anywhere in the module's name counts, in upper or lower case.
    drumHost_ = module.GetName().FindNoCase(ZString("ZBeatforge"), 0) >= 0;
    moduleSettings_.multiParameterCount = 0;
    moduleSettings_.parameterLock = false;
    moduleSettings_.meterFeed = true;
    settings_.auditionStored = true;
    // GetOutputCeiling reports the clip level: none (negative) until a limiter band's ceiling sets one.
    settings_.outputCeiling = true;
    // Both shapers get a first set-up with mode 0 and threshold 0, so they hold a defined curve
    // before any parameter has been read.
    DisplayShaper.Setup(0, 0.0, true, false);
    state_.shaper.Setup(0, 0.0, true, false);
}

// The compander channels are dropped in the destructor body, which runs while the other members,
// Compander included, still exist.
ZSaturatorPlugin::~ZSaturatorPlugin() { state_.companderChannels.SetCount(0, false); }

// The host flags are worked out first because the ranges, keys and presence of the parameters
// below depend on them. This has to run before ResetState and UpdateProcessing, which test
// CompanderAvailable and LimiterBand.
void ZSaturatorPlugin::DefineParameters()
{
    ZModulePlugin::DefineParameters();
    SatMB = IsHostedBy("ZSaturatorMB");
    LimiterBand = IsHostedBy("ZLimiterMB");
    StandAlone = !SatMB && !LimiterBand && HasTypeName("ZSaturator");
    CurveDisplay = StandAlone;
    // The host's meter and wide-range bits belong to the hosts that set them; none here does.
    const bool meterBit = false;
    const bool wideBit = false;
    ClipOptions = SatMB || StandAlone || meterBit;
    NewKeys = StandAlone || meterBit;
    // A limiter band has no compander, so its compander parameters are not registered and
    // UpdateProcessing leaves CompanderActive false.
    CompanderAvailable = (SatMB || StandAlone) && !LimiterBand;
    GainRange = wideBit ? 48.0 : 24.0;
    const double r = GainRange;

    if (LimiterBand)
    {
        // The output gain doubles as the ceiling here. Its upper end is 0 dB, so it can only lower
        // the level, from a gain of 1.0 down to about 0.063 at -24 dB.
        Real(this, outputGain, -r, 0.0, 0.0, ZString("Ceiling"), ZString("OutputGain"),
             ZString("<name>Ceiling</name> defines the gain applied to the output after the saturation, hence this "
                     "is the maximal level that the output can reach."),
             true);
        CeilingMode = true;
    }
    else
    {
        // The key "Gain" means the input gain when NewKeys is set and the harmonics gain
        // otherwise. The two choices have to change together, or both parameters would end up with
        // the same key.
        Real(this, inputGain, -r, r, 0.0, ZString("Input gain"), ZString(NewKeys ? "Gain" : "GainIn"),
             ZString("<name>Input gain</name> defines the input gain."), true);
        Real(this, outputGain, -r, r, 0.0, ZString("Output gain"), ZString("OutputGain"),
             ZString("<name>Output gain</name> defines the gain applied to the output."), true);
        CeilingMode = false;
    }
    Real(this, dryWet, 0.0, 1.0, LimiterBand ? 0.2 : 1.0, ZString("Dry/Wet"), ZString("depth"),
         ZString("<name>Dry/Wet</name> defines ratio between dry and wet signals. 100% means fully processed, 0% "
                 "means no processing at all."),
         true);
    // The default is the lower limit. The shapers receive the square, 1e-80, which a double still
    // holds but a float would turn into 0.
    Real(this, threshold, 1e-40, 1.0, 1e-40, ZString("Threshold"), ZString("threshold"),
         ZString("<name>Threshold</name> determines the minimal signal level above which the effect starts to "
                 "apply. By lowering the threshold you increase loudness and also distortion."),
         true);
    Real(this, evenHarmonics, 0.0, 5.0, 0.5, ZString("Even harmonics"), ZString("evenharmonics"),
         ZString("<name>Analog</name> determines the amount of even harmonics added to the signal in addition to the "
                 "main saturation, which is typical for analogue saturation. The amount of the harmonics is dependent "
                 "on the saturation signal, unlike the full harmonic control in the <reference>Harmonics</reference> "
                 "panel, which is completely independent of the actual saturation processing."),
         true);
    // A limiter band's list still contains "Disabled", although its help does not mention it.
    // Choosing it there gives index 8, because both places that read the mode clamp it.
    Choice(this, mode, 0, ZString("Mode"), ZString("mode"),
           ZString(LimiterBand
                       ? "<name>Mode</name> defines the limiting shape."
                       : "<name>Mode</name> defines the limiting shape. When disabled the whole saturation unit "
                         "is disabled leaving only the harmonics processor."),
           true);
    if (ClipOptions)
    {
        Switch(this, enableClipping, true, ZString("Enable clipping"), ZString("Clip"),
               ZString("<name>Enable clipping</name> activates the clipper performed after the saturation and before "
                       "the harmonics generator."),
               true);
        Switch(this, clippingAtEnd, false, ZString("Clipping at the end"), ZString("ClipAtEnd"),
               ZString("<name>Clipping at the end</name> makes the optional clipping performed at the end of the "
                       "signal chain as opposed to after saturation."),
               true);
    }
    // In a limiter band the antialiasing switch keeps its constructor state of true and the
    // harmonics panel is left out. ProcessBlock tests LimiterBand beside both.
    if (!LimiterBand)
    {
        Switch(this, antialiasing, true, ZString("Antialiasing"), ZString("Antialiasing"),
               ZString("<name>Antialiasing</name> activates the integrated antialiasing system which lowers the level "
                       "of aliasing without the need for oversampling."),
               true);
        PanelSwitch(this, harmonics, false, ZString("Harmonics"), ZString("Harmonics"),
                    ZString("<name>Harmonics panel</name> provides a generator of additional harmonics. This "
                            "processing is applied after the saturation. It is well-known phenomenon, that "
                            "transistors and digital shaping devices generate only odd harmonics (3rd, 5th), while "
                            "tubes, tapes and other nonlinear analog devices create even harmonics (2nd, 4th) too."),
                    true, 0);
        Real(this, harmonicsGain, -r, r, 0.0, ZString("Gain"), ZString(NewKeys ? "HGain" : "Gain"),
             ZString("<name>Gain</name> defines the input gain when the harmonics control is enabled. It may come in "
                     "handy as the character of each harmonic depends on the input level and also the clipper being "
                     "the last module in the plugin could cause hard digital distortion if overdriven by generated "
                     "harmonics."),
             true);
        Real(this, second, -1.0, 1.0, 0.0, ZString("2nd"), ZString("H2"),
             ZString("<name>2nd</name> controls the amount of 2nd harmonic typical for tubes."), true);
        Real(this, third, -1.0, 1.0, 0.0, ZString("3rd"), ZString("H3"),
             ZString("<name>3rd</name> controls the amount of 3rd harmonic typical for transistors."), true);
        Real(this, fourth, -1.0, 1.0, 0.0, ZString("4th"), ZString("H4"),
             ZString("<name>4th</name> controls the amount of 4th harmonic typical for tubes."), true);
        Real(this, fifth, -1.0, 1.0, 0.0, ZString("5th"), ZString("H5"),
             ZString("<name>5th</name> controls the amount of 5th harmonic typical for transistors."), true);
    }
    if (CompanderAvailable)
    {
        PanelSwitch(this, compander, false, ZString("Compander"), ZString("EnableCompander"),
                    ZString("<name>Compander panel</name> controls the integrated compander dynamics section, which "
                            "works like this: a compressor processes the input so that the levels are more stable "
                            "for the saturation section and afterwards the compressor effect is undone. This feature "
                            "greatly improves the saturation stability and produces sort of analogue behaviour, which "
                            "is generally dynamic."),
                    true, 0);
        Real(this, companderDryWet, 0.0, 1.0, 1.0, ZString("Dry/Wet"), ZString("CompanderDryWet"), Help("Comp_DryWet"),
             true);
        Real(this, companderOutput, -20.0, 20.0, 0.0, ZString("Output"), ZString("CompanderOutput"),
             ZString("<name>Output gain</name> defines the power modification applied to the output signal. The "
                     "compressor generally lowers the level, it is reasonable to amplify the output, so that the "
                     "saturator can produce the desired effect. Since the gain is undone by the compander output, it "
                     "mostly controls the amount of saturation actually."),
             true);
        // The lower limit is the float 0.01 widened to double, slightly below 0.01, and matches
        // the constructor. A value that has passed through a float therefore does not fall under
        // the limit.
        Real(this, companderThreshold, double(0.01f), 1.0, 0.1, ZString("Threshold"), ZString("CompanderThreshold"),
             Help("D_Threshold"), true);
        Real(this, companderRatio, 1.0, 20.0, 20.0, ZString("Ratio"), ZString("CompanderRatio"), Help("D_Ratio"), true);
        Real(this, companderAttack, 0.0, 1.0, 0.01, ZString("Attack"), ZString("CompanderAttack"), Help("D_Attack"),
             true);
        Real(this, companderRelease, 0.001, 10.0, 0.1, ZString("Release"), ZString("CompanderRelease"),
             Help("D_Release"), true);
    }
    // Matches the default ceiling of 0 dB, a gain of 1.0, until ProcessBasicPlugin reports the
    // actual one.
    if (CeilingMode)
        SetOutputCeiling(1.0);
    SaturationEnabled = true;
    // The ramp memory starts at the current values, so a first block with unchanged parameters
    // does not glide.
    previousDryWet_ = dryWet.GetEffectiveValue();
    previousGain_ = inputGain.GetEffectiveValue();
    previousEven_ = evenHarmonics.GetEffectiveValue();
}

// Needs CompanderAvailable from DefineParameters, since the curve room is reserved only when the
// compander exists. Without that room, the later set-up in UpdateProcessing could not count on
// working without allocation.
void ZSaturatorPlugin::ResetState()
{
    if (CompanderAvailable)
    {
        Compander.ownerLock = &GetProcessingLock();
        // The compander's single-stage curve compiles into this room: its set-up allocates nothing.
        Compander.ReserveCurves(ZShapeCurve::kMostPointsInPlace);
        companderSettings_.transferCurve.Reserve(ZShapeCurve::kMostPointsInPlace);
    }
    state_.SetChannelCount(GetChannelCount());
    // The channels may have just been replaced, so the next UpdateProcessing has to set the
    // compander up and bind them again even if no parameter moved.
    companderPrepared_ = false;
    for (int32_t c = 0; c < state_.companderChannels.GetCount(); ++c)
        Compander.ZLevelDetector::ResetChannel(state_.companderChannels[c]);
    // Forgets any unfinished change, so processing resumes at the current values instead of
    // ramping from those used before the reset.
    previousDryWet_ = dryWet.GetEffectiveValue();
    previousGain_ = inputGain.GetEffectiveValue();
    previousEven_ = evenHarmonics.GetEffectiveValue();
}

void ZSaturatorPlugin::UpdateProcessing()
{
    // A limiter band stops at index 8, so it cannot be disabled; other hosts may reach 9.
    const int32_t m = std::clamp(mode.GetIndex(), 0, LimiterBand ? kModeCount - 2 : kModeCount - 1);
    const double e = evenHarmonics.GetEffectiveValue();
    // Antialiasing is requested only when the even harmonics are practically zero. At the default
    // amount of 0.5 it is therefore off, whatever the switch says.
    bool aa = e < 1e-5;
    if (!LimiterBand)
    {
        SaturationEnabled = m < 9;
        aa = aa && antialiasing.GetState();
    }
    const double x = threshold.GetEffectiveValue();
    // The threshold is an amplitude and the shaper takes its square: 0.5 is passed as 0.25.
    DisplayShaper.Setup(m, x * x, true, aa);

    // ProcessBlock reads this flag, not the panel switch, so switching the compander takes effect
    // at the next call of this method.
    CompanderActive = CompanderAvailable && compander.GetState();
    // The compander is set up again when one of its values moved (into the curves' reserved room, so without
    // allocating), also while switched off, so that it is ready when switched on.
    const double key[kCompanderKeySize] = {GetSampleRate(),
                                           companderThreshold.GetEffectiveValue(),
                                           companderRatio.GetEffectiveValue(),
                                           companderAttack.GetEffectiveValue(),
                                           companderRelease.GetEffectiveValue(),
                                           companderDryWet.GetEffectiveValue(),
                                           companderOutput.GetEffectiveValue()};
    // The comparison is exact, so the smallest change in any of the seven values triggers a new
    // set-up. A value that affects the settings below has to be in the key as well, or moving it
    // would change nothing.
    if (CompanderAvailable && (!companderPrepared_ || !std::equal(key, key + kCompanderKeySize, companderKey_)))
    {
        std::copy(key, key + kCompanderKeySize, companderKey_);
        companderPrepared_ = true;
        ZDynamicsSettings& s = companderSettings_;
        // The cast limits the reset to the detector part of the settings. It comes first because
        // it would otherwise overwrite detector values assigned below.
        static_cast<ZDetectorSettings&>(s).SetDefaults();
        const double t = companderThreshold.GetEffectiveValue();
        s.sampleRate = GetSampleRate();
        s.attack = companderAttack.GetEffectiveValue();
        s.release = companderRelease.GetEffectiveValue();
        // ProcessBlock feeds the compander squared samples, so the threshold is squared to match:
        // the default 0.1 becomes 0.01.
        s.threshold = t * t;
        s.mix = companderDryWet.GetEffectiveValue();
        s.inputGain = 1.0;
        s.outputGain = DbToGain(companderOutput.GetEffectiveValue());
        s.outputScale = 1.0;
        s.autoMakeup = 0.5;
        s.invert = false;
        s.curveDomain = 1;
        s.useSecondCurve = false;
        s.transferCurve.RemoveAllPoints();
        s.secondCurve.RemoveAllPoints();
        const double r = companderRatio.GetEffectiveValue();
        // The top ratio of 20 is replaced by a practically infinite one, so the compander's
        // default setting holds the level at the threshold. A ratio of 10 is passed on unchanged.
        const ZDynamicsStage stage{t * t, std::fabs(r - 20.0) < 1e-10 ? 1.7e308 : r, 0.0, 96.0, true};
        ZDynamicsProcessor::BuildTransferCurve(&stage, 1, nullptr, s.transferCurve, 20.0, false);
        Compander.Setup(s);
        // Binding follows Setup so that the channels attach to the detector in its new
        // configuration.
        for (int32_t c = 0; c < state_.companderChannels.GetCount(); ++c)
            Compander.ZLevelDetector::BindChannel(state_.companderChannels[c]);
    }
}

// The caller supplies the shaper and the channel records, but the ramp memory and the compander
// settings are members. A second call for the same block would find the ramps already finished,
// even with a different state. Inputs and outputs may be the same buffers.
void ZSaturatorPlugin::ProcessBlock(ZSaturatorState& state, float* const* inputs, float* const* outputs, int32_t n)
{
    // Channels beyond the smaller of the two counts are left untouched.
    const int32_t k = std::min(GetChannelCount(), state.GetChannelCount());
    if (n <= 0 || k <= 0)
        return;
    const bool a = antialiasing.GetState();
    const bool ce = ClipOptions && clippingAtEnd.GetState();

    // Ramps over the block from the values last used.
    bool ramping = false;
    double d0 = dryWet.GetEffectiveValue();
    double ds = 0.0;
    // Going from 0.2 to 1.0 over 400 samples starts at 0.2 and adds 0.002 per sample. The memory
    // takes the target right away, so the next block runs at a constant 1.0.
    if (std::fabs(d0 - previousDryWet_) >= 1e-10)
    {
        ds = (d0 - previousDryWet_) / n;
        d0 = previousDryWet_;
        previousDryWet_ = dryWet.GetEffectiveValue();
        ramping = true;
    }
    double g0 = 1.0;
    double gs = 0.0;
    if (!LimiterBand)
    {
        const double v = inputGain.GetEffectiveValue();
        if (std::fabs(v - previousGain_) >= 1e-10)
        {
            // The ramp is linear in gain, not in decibels: from 0 dB to 20 dB over 90 samples it
            // starts at 1.0 and adds 0.1 per sample.
            g0 = DbToGain(previousGain_);
            gs = (DbToGain(v) - g0) / n;
            previousGain_ = v;
        }
        else
            g0 = DbToGain(v);
    }

    const bool saturate = LimiterBand || SaturationEnabled;
    double e0 = evenHarmonics.GetEffectiveValue();
    double es = 0.0;
    if (saturate)
    {
        bool evenRamping = false;
        if (std::fabs(e0 - previousEven_) >= 1e-10)
        {
            es = (e0 - previousEven_) / n;
            e0 = previousEven_;
            previousEven_ = evenHarmonics.GetEffectiveValue();
            evenRamping = true;
            ramping = true;
        }
        // Index 9 has no shape of its own, so it is held at 8. This matters for a limiter band,
        // which saturates whatever the mode says.
        const int32_t m = std::clamp(mode.GetIndex(), 0, kModeCount - 2);
        const double x = threshold.GetEffectiveValue();
        // A ramp from 0 up to 0.5 starts with e0 at 0, which alone would look like no even
        // harmonics. The evenRamping test keeps antialiasing off for such a block. A limiter band
        // has no switch, so it counts as switched on.
        state.shaper.Setup(m, x * x, true, !evenRamping && e0 < 1e-5 && (a || LimiterBand));
    }
    // A fully wet signal without even harmonics skips the clamp. Where the clip options do not
    // exist, as in a limiter band, the user cannot switch it off.
    const bool clip =
        saturate && (std::fabs(d0 - 1.0) >= 1e-10 || e0 > 1e-5) && !ce && !(ClipOptions && !enableClipping.GetState());
    const bool harmonicsOn = !LimiterBand && harmonics.GetState();
    ZChebyshevShaper cheb;
    if (harmonicsOn)
    {
        cheb.inputGain = DbToGain(harmonicsGain.GetEffectiveValue());
        cheb.c1 = 1.0;
        // The four harmonic amounts follow dry/wet, so 0.5 at a dry/wet of 0.4 becomes 0.2, while
        // c1 stays 1.0. During a ramp d0 is the starting value, and the amounts stay fixed for the
        // whole block.
        cheb.c2 = second.GetEffectiveValue() * d0;
        cheb.c3 = third.GetEffectiveValue() * d0;
        cheb.c4 = fourth.GetEffectiveValue() * d0;
        cheb.c5 = fifth.GetEffectiveValue() * d0;
    }

    // The gains live in a fixed buffer on the stack, which is why the block is cut into pieces of
    // at most kPiece samples.
    alignas(32) float gain[kPiece];
    for (int32_t offset = 0; offset < n; offset += kPiece)
    {
        const int32_t m = std::min(kPiece, n - offset);
        for (int32_t c = 0; c < k; ++c)
        {
            const float* x = inputs[c] + offset;
            float* y = outputs[c] + offset;
            if (CompanderActive)
            {
                for (int32_t i = 0; i < m; ++i)
                    gain[i] = x[i] * x[i];
                // The buffer goes in holding squared samples and comes back holding the gains.
                // They are needed again at the end of this piece, so nothing in between may
                // overwrite them.
                Compander.ComputeGain(state.companderChannels[c], gain, m);
                for (int32_t i = 0; i < m; ++i)
                    y[i] = x[i] * gain[i];
            }
            else if (x != y)
                std::memcpy(y, x, sizeof(float) * size_t(m));
            if (saturate)
            {
                float* const io[1] = {y};
                // Each ramp's start is computed from the offset instead of being advanced, so
                // every channel gets the same curve and pieces join without a step. With ds at
                // 0.002, a piece at offset 100 starts 0.2 above d0.
                state.shaper.ProcessChannels(&state.shaperRecords[c], io, io, m, 1, ramping || kSampleBySample,
                                             d0 + ds * offset, ds, g0 + gs * offset, gs, e0 + es * offset, es);
            }
            if (clip)
                ZVectorKernels::Clamp(y, y, m, -1.0f, 1.0f);
            // The harmonics are generated while the compander's gain is still applied, so their
            // level is scaled back together with the signal.
            if (harmonicsOn)
                cheb.Process(y, m);
            if (CompanderActive)
                for (int32_t i = 0; i < m; ++i)
                    y[i] = float(double(y[i]) / std::max(double(gain[i]), kGainFloor));
        }
    }
}

void ZSaturatorPlugin::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    // Without inputs, or before ResetState has created channels, the base class handles the block.
    if (inputs == nullptr || state_.GetChannelCount() == 0)
    {
        ZModulePlugin::ProcessBasicPlugin(inputs, outputs, n);
        return;
    }
    ProcessBlock(state_, inputs, outputs, n);
    ApplyGainRampInPlace(outputGain, outputs, n, 1.0);
    // The ceiling is reported as a linear gain after each processed block, so -6 dB gives about
    // 0.5.
    if (CeilingMode)
        SetOutputCeiling(DbToGain(outputGain.GetEffectiveValue()));
}

ZAudioPlugin* CreateSaturatorModule(ZModule& module) { return CreateModuleOf<ZSaturatorPlugin>(module, true); }
