#include "library/modules/reverb/ZDeepverbPlugin.h"

#include "library/modules/reverb/panels/ZReverbParameterSetup.h"
#include "library/params/presets/ZGroupPresetManager.h"

#include <cmath>

using namespace ZReverbSetup;

namespace
{
constexpr uint32_t kGlobalsColour = 0xFF007F7D;
}  // namespace

ZDeepverbPlugin::ZDeepverbPlugin()
    : ZAudioPlugin(ZString("ZDeepverb"), ZString("Reverb")),
      dryWet(std::make_unique<ZBoundPercent>(ZValueBinding<double>(0.5), 0.0, 1.0)),
      predelay(std::make_unique<ZBoundTime>(ZValueBinding<double>(0.0), 0.0, 1.0)),
      earlyLate(std::make_unique<ZBoundPercent>(ZValueBinding<double>(0.5), 0.0, 1.0)),
      widening(std::make_unique<ZStereoWidthValue>(ZValueBinding<double>(0.0), -1.0, 2.0)),
      gain(ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(0.0), -24.0, 24.0)),
      volume(std::make_unique<ZBoundGain>(ZValueBinding<double>(1.0), 0.0, 2.0), true),
      panorama(std::make_unique<ZBoundPanorama>(ZValueBinding<double>(0.0), -1.0, 1.0)),
      rightDelay(std::make_unique<ZBipolarTimeValue>(ZValueBinding<double>(0.0), -0.1, 0.1)), dynamics(this)
{
    gain.GetValue().SetOriginFraction(0.5);
    panorama.GetValue().SetSteps(0.0005, 0.005);
    panorama.GetValue().SetOriginFraction(0.5);
    SetNameAndCategory(ZString("ZDeepverb"), ZString("Reverb"));
    // The main input and the side-chain input of the dynamics and equaliser sections.
    SetPortLayout(2, 2, 1);
    settings_.maxChannels = 64;
    settings_.midiControllerCount = 128;
    // Its parameters are plain values: a host that committed them as its rows need not have them committed again.
    SetCommitsPlain(true);
    for (int32_t k = 0; k < kLateCount; ++k)
        buildTasks_[size_t(k)] = std::make_unique<ZLateBuildTask>(*this, k);
}

void ZDeepverbPlugin::Setup_Locked()
{
    ZAudioPlugin::Setup_Locked();
    // The sleeping stages' memory is held once in the process, written, for whichever instance wakes its stages.
    // The modules of one instance may wake theirs in one block: their claims add up.
    ZContainExceptions("ZDeepverbPlugin::Setup_Locked",
                       [this]
                       {
                           const ZAudioPluginBase* top = this;
                           while (top->GetHostPlugin() != nullptr)
                               top = top->GetHostPlugin();
                           if (!roomClaim_ || &roomClaim_->GetReserve() != reserve_)
                           {
                               roomClaim_.reset();
                               roomClaim_.emplace(*reserve_);
                           }
                           roomClaim_->Set(ListUnwrittenRoom(), top);
                       });
    // Live processing builds new late trees on the shared pool; an offline render builds them in place, and an
    // instance that is only created (a host's scan) starts no thread.
    if (backgroundBuilds_ && !IsOffline())
        ZContainExceptions("ZDeepverbPlugin::Setup_Locked", [] { ZWorkerPool::GetDefault().EnsureThreads(); });
}

ZDeepverbPlugin::~ZDeepverbPlugin()
{
    CancelBuilds();
    ReleaseRetiredTrees();
    // The host's count outlives the module (its slots go first): the trees' bytes go back to it.
    for (int32_t k = 0; k < kLateCount; ++k)
        KeepTreeBytes(k, 0);
}

void ZDeepverbPlugin::RetireTree(std::unique_ptr<ZAlgorithmNode> tree)
{
    if (!tree)
        return;
    ZAlgorithmNode* raw = tree.release();
    for (auto& slot : retired_)
    {
        ZAlgorithmNode* expected = nullptr;
        if (slot.compare_exchange_strong(expected, raw, std::memory_order_acq_rel))
            return;
    }
    // Every slot taken (no release for a long time): freed here rather than leaked.
    delete raw;
}

void ZDeepverbPlugin::ReleaseRetiredTrees()
{
    for (auto& slot : retired_)
        delete slot.exchange(nullptr, std::memory_order_acq_rel);
}

int32_t ZDeepverbPlugin::CountRetiredTrees() const
{
    int32_t count = 0;
    for (const auto& slot : retired_)
        count += slot.load(std::memory_order_acquire) != nullptr ? 1 : 0;
    return count;
}

ZAudioPlugin* CreateDeepverbModule(ZModule*) { return new ZDeepverbPlugin(); }

void ZDeepverbPlugin::DefineParameters()
{
    ZAudioPlugin::DefineParameters();
    globals.InitPanel(this, ZString("Globals"), ZString("Globals"),
                      ZString("<name>Globals panel</name> contains basic audio processing features."), false);
    // The globals keep their plain names ("Deepverb 1 - Dry/Wet"); the generator, dynamics and equaliser
    // panels that follow each open a top-level name group.
    globals.SetPanelFlags(
        uint8_t(globals.GetPanelFlags() | ZPanelParameter::kPanelTopLevel | ZPanelParameter::kPanelEndOfGroup));
    Real(this, dryWet, 0.0, 1.0, 0.5, ZString("Dry/Wet"), ZString("DryWet"), Help("Reverb_DryWet"), false);
    Real(this, predelay, 0.0, 1.0, 0.0, ZString("Predelay"), ZString("Predelay"), Help("Reverb_Predelay"), false);
    Real(this, earlyLate, 0.0, 1.0, 0.5, ZString("Early/late"), ZString("Reverbation"), Help("Reverb_EarlyLate"),
         false);
    Real(this, gain, -24.0, 24.0, 0.0, ZString("Gain"), ZString("Gain"),
         ZString("<name>Output gain</name> defines the gain performed on the reverberation signal. It matches the "
                 "input level, so that <reference>Dry/Wet</reference> does not change the loudness."),
         false);
    gain.SetShortName(ZString("Output"));
    gain.GetValue().SetOriginFraction(0.5);
    Real(this, volume, 0.0, 2.0, 1.0, ZString("Volume"), ZString("Volume"),
         ZString("<name>Volume</name> defines the gain performed on the reverberation signal. It works like "
                 "<reference>Output gain</reference> but has the range of the Volume parameters of the early and "
                 "late modules, which allows loudness compensation in multiparameter banks."),
         false);
    Real(this, widening, -1.0, 2.0, 0.0, ZString("Widening"), ZString("Widening"),
         Help("P_Widening", "<p>Please note that this algorithm is applied to the reverberation signal only. Lower "
                            "values push the sound further away, higher values bring it closer, while the width of "
                            "the input signal stays unchanged."),
         false);
    widening.GetValue().SetOriginFraction(1.0 / 3.0);
    widening.displayColour = kGlobalsColour;
    Real(this, panorama, -1.0, 1.0, 0.0, ZString("Panorama"), ZString("Panorama"),
         ZString("<name>Panorama</name> defines the panorama applied to the reverberation signal."), false);
    panorama.GetValue().SetSteps(0.0005, 0.005);
    panorama.GetValue().SetOriginFraction(0.5);
    panorama.displayColour = kGlobalsColour;
    Real(this, rightDelay, -0.1, 0.1, 0.0, ZString("Right delay"), ZString("RightDelay"),
         ZString("<name>Right delay</name> lets you delay the right channel reverberation signal against the left "
                 "channel or vice versa. Positive values delay the right channel, negative values the left one."),
         false);
    Switch(this, mid, false, ZString("Mid"), ZString("Mid"),
           ZString("<name>Mid</name> button lets you audition the mid (mono) from the reverberation signal only, that "
                   "is the mono part of the output. Use it to check for phase cancellations."),
           false);
    Switch(this, side, false, ZString("Side"), ZString("Side"),
           ZString("<name>Side</name> button lets you audition the side from the reverberation signal only, that is "
                   "the stereo part of the output."),
           false);
    Switch(this, swapLR, false, ZString("Swap L/R"), ZString("SwapLR"),
           ZString("<name>Swap L/R</name> button swaps the left and right output channels in the reverberation "
                   "signal, so it lets you check for stereo field correctness."),
           false);
    Switch(this, invert, false, ZString("Invert"), ZString("Invert"),
           ZString("<name>Invert</name> switch inverts the phase of the final reverberation signal. Use it against "
                   "phase cancellation when mixing with the input through <reference>Dry/Wet</reference>."),
           false);
    Switch(this, parallel, false, ZString("Parallel"), ZString("Topology"),
           ZString("<name>Parallel</name> switch defines how the reverb processes individual ER and LR modules and "
                   "creates the output signal from them. When it is off (the default) each module takes its signal "
                   "from the previous ones through its <reference>Input</reference> and "
                   "<reference>Output</reference> parameters, a hybrid of serial and parallel processing; when it is "
                   "on all modules process the dry input and are mixed together."),
           true);
    Switch(this, gainCompensation, true, ZString("Gain compensation"), ZString("GainCompensation"),
           ZString("<name>Gain compensation</name> switch activates the gain compensation, which reduces the level "
                   "when multiple modules are used to maintain approximately constant level. It is on by default; "
                   "without it the levels must be handled by hand."),
           true);

    mid.GetEffectiveChangedEvent().Connect(this, &ZDeepverbPlugin::OnMidChanged);
    side.GetEffectiveChangedEvent().Connect(this, &ZDeepverbPlugin::OnSideChanged);

    DefineEarlyParameters();
    DefineLateParameters();
    DefineDynamicsParameters();
    DefineEqParameters(0);
    DefineEqParameters(1);
}

void ZDeepverbPlugin::OnMidChanged(ZParameterEventPayload*)
{
    int32_t expected = 0;
    if (!auditionGuard_.compare_exchange_strong(expected, 1))
        return;
    if (side.GetState())
    {
        side.SetNormalized(0.0);
        side.SetValueNotify(true, false, true);
    }
    auditionGuard_.store(0);
}

void ZDeepverbPlugin::OnSideChanged(ZParameterEventPayload*)
{
    int32_t expected = 0;
    if (!auditionGuard_.compare_exchange_strong(expected, 1))
        return;
    if (mid.GetState())
    {
        mid.SetNormalized(0.0);
        mid.SetValueNotify(true, false, true);
    }
    auditionGuard_.store(0);
}

void ZDeepverbPlugin::OnEqSettingChanged(ZParameterEventPayload*)
{
    for (ZReverbEqSection& s : eq)
        s.changed.store(true, std::memory_order_relaxed);
}

void ZDeepverbPlugin::OnTapLayoutChanged(ZParameterEventPayload*) { UpdateTapVisibility(); }

void ZDeepverbPlugin::OnTapChanged(ZParameterEventPayload*)
{
    for (ZEarlyReflections& e : early)
        if (e.graphView != nullptr)
            e.graphView->Invalidate();
}

void ZDeepverbPlugin::OnLateAlgorithmChanged(ZParameterEventPayload*)
{
    for (ZAudioPluginBase* p = this; p != nullptr; p = p->GetHostPlugin())
        if (auto* plugin = dynamic_cast<ZAudioPlugin*>(p))
            plugin->WakeUp();
}

int32_t ZDeepverbPlugin::GetLengthSum() const
{
    double seconds = predelay.GetEffectiveValue();
    for (const ZLateReflections& l : late)
        if (l.base.active)
            seconds += l.predelay.GetEffectiveValue();
    const double samples = std::ceil(seconds * GetSampleRate());
    if (!(samples < 2147483647.0))
        return 2147483647;
    return samples > 0 ? int32_t(samples) : 0;
}

void ZDeepverbPlugin::ResetState()
{
    if (!uninitializing_)
    {
        Reset();
        return;
    }
    CancelBuilds();
    settleAt_ = -1;
    ReleaseRetiredTrees();
}

void ZDeepverbPlugin::Uninitialize()
{
    uninitializing_ = true;
    try
    {
        ZAudioPlugin::Uninitialize();
    }
    catch (...)
    {
        uninitializing_ = false;
        throw;
    }
    uninitializing_ = false;
}

void ZDeepverbPlugin::DefineDynamicsParameters()
{
    ZReverbDynamics& d = dynamics;
    constexpr uint32_t kColour = 0xFF7F5D00;
    d.tab.RegisterWithoutKey(this, ZString("Dynamics"));
    PanelSwitch(this, d.dynamics, false, ZString("Dynamics"), ZString(), Help("Reverb_Dynamics"), true, kColour);
    d.dynamics.SetPanelFlags(uint8_t(d.dynamics.GetPanelFlags() | ZPanelParameter::kPanelTopLevel));
    ZGroupPresetManager::Attach(d.dynamics, ZString("ZDeepverbDynamics"), 39);
    d.globals.InitPanel(this, ZString("Globals"), ZString("~"), ZString(), false);
    d.globals.displayColour = kColour;
    Switch(this, d.pre, true, ZString("Pre"), ZString("DPre"),
           ZString("<name>Pre</name> switch places the dynamics before the reverb generators, so that they process "
                   "the input; when it is off they process the reverberation."),
           true);
    Switch(this, d.sideChain, false, ZString("Side-chain"), ZString("DSideChain"),
           ZString("<name>Side-chain</name> switch makes the dynamics listen to the side-chain input."), true);
    Switch(this, d.drySideChain, false, ZString("Dry as side-chain"), ZString("DDrySideChain"),
           ZString("<name>Dry as side-chain</name> makes the dynamics listen to the dry signal. While that makes no "
                   "difference when <reference>Pre</reference> is enabled, when it is disabled, the dynamics will be "
                   "processing the reverbation signal, but listening to the dry input."),
           true);
    Real(this, d.dryWet, 0.0, 1.0, 1.0, ZString("Dry/Wet"), ZString("DDepth"), Help("D_DryWet"), true);
    Real(this, d.rmsLength, 0.0, 1.0, 0.001, ZString("RMS length"), ZString("DRMSLength"), Help("D_RMSLength"), true);
    Real(this, d.gainIn, -24.0, 24.0, 0.0, ZString("Input gain"), ZString("DGainIn"),
         ZString("<name>Input gain</name> defines gain applied to the incoming signal."), true);
    d.gainIn.SetShortName(ZString("Input"));
    Real(this, d.gainOut, -24.0, 24.0, 0.0, ZString("Output gain"), ZString("DGainOut"), ZString(), true);
    d.gainOut.SetShortName(ZString("Output"));
    Real(this, d.attack, 0.0, 10.0, 0.01, ZString("Attack"), ZString("DAttack"), Help("D_Attack"), true);
    Real(this, d.release, 0.0, 10.0, 0.1, ZString("Release"), ZString("DRelease"), Help("D_Release"), true);
    Choice(this, d.releaseMode, 0, ZString("Release mode"), ZString("DReleaseMode"), Help("D_ReleaseMode"), true);
    Real(this, d.peakHold, 0.0, 1.0, 0.0, ZString("Peak hold"), ZString("DPeakHold"), Help("D_PeakHold"), true);
    Real(this, d.lookAhead, 0.0, 1.0, 0.0, ZString("Look-ahead"), ZString("DLookAhead"), Help("D_LookAhead"), true);
    Real(this, d.frequencyMin, 20.0, 20000.0, 20.0, ZString("Frequency min"), ZString("DBandPassMin"),
         ZString("<name>Frequency min</name> defines the cut-off frequency for the detector's high pass filter - "
                 "minimal frequency."),
         true);
    Real(this, d.frequencyMax, 20.0, 20000.0, 20000.0, ZString("Frequency max"), ZString("DBandPassMax"),
         ZString("<name>Frequency max</name> defines the cut-off frequency for the detector's low pass filter - "
                 "maximal frequency."),
         true);
    PanelSwitch(this, d.gate, true, ZString("Gate"), ZString("DGate"),
                ZString("<name>Gate panel</name> contains the controls of the gate processor."), true, kColour);
    Real(this, d.gateThreshold, 0.01, 1.0, 0.4, ZString("Threshold"), ZString("DGateThreshold"),
         Help("D_GateThreshold"), true);
    Real(this, d.gateRatio, 1.0, 20.0, 8.0, ZString("Ratio"), ZString("DGateRatio"), Help("D_GateRatio"), true);
    Real(this, d.gateKnee, 0.0, 1.0, 0.5, ZString("Knee size"), ZString("DGateKnee"),
         ZString("<name>Knee size</name> defines size of the knee."), true);
    Real(this, d.gateRange, 1.0, 96.0, 96.0, ZString("Range"), ZString("DGateRange"),
         ZString("<name>Range</name> defines size of the interval above the threshold after which the original "
                 "signal ratio is restored."),
         true);
    PanelSwitch(this, d.compressor, false, ZString("Compressor"), ZString("DCompressor"),
                ZString("<name>Processor 2 panel</name> contains parameters of the secondary processor, which can "
                        "behave like a compressor or expander."),
                true, kColour);
    Real(this, d.compThreshold, 0.01, 1.0, 0.5, ZString("Threshold"), ZString("DCompThreshold"), Help("D_Threshold"),
         true);
    Real(this, d.compRatio, 1.0, 20.0, 2.0, ZString("Ratio"), ZString("DComprRatio"), Help("D_Ratio"), true);
    Real(this, d.compKnee, 0.0, 1.0, 0.5, ZString("Knee size"), ZString("DCompKnee"),
         ZString("<name>Knee size</name> defines size of the knee."), true);
    Real(this, d.compRange, 1.0, 96.0, 96.0, ZString("Range"), ZString("DCompRange"),
         ZString("<name>Range</name> defines size of the interval above the threshold after which the original "
                 "signal ratio is restored."),
         true);
}

void ZDeepverbPlugin::DefineEqParameters(int32_t index)
{
    ZReverbEqSection& s = eq[size_t(index)];
    const bool ms = index == 1;
    // Five bands; the band panel's host names carry the section's panel name, so the two sections differ.
    s.DefineBands(*this, 5, ZString(ms ? "Equalizer M/S" : "Equalizer"));
    s.keySuffix = ZString(ms ? "EQMS" : "EQ");
    s.tab.RegisterWithoutKey(this, ZString(ms ? "EQ M/S" : "EQ"));
    s.tab.SetHelpText(ZString("<name>EQ tab</name> contains the integrated dynamic equalizer you can use to "
                              "post-process the reverberation signal."));
    PanelSwitch(this, s.panel, false, ZString(ms ? "Equalizer M/S" : "Equalizer"), ZString(ms ? "EqMS" : "Eq"),
                ZString("<name>Equalizer panel</name> contains the integrated dynamic equalizer you can use to "
                        "pre-process the input or post-process the output. There are 2 independent equalizers, one "
                        "for the standard input channels and one for the mid/side channels transformed from the left "
                        "and right channels."),
                false, 0xFF007F1B);
    s.panel.SetPanelFlags(uint8_t(s.panel.GetPanelFlags() | ZPanelParameter::kPanelTopLevel));
    Real(this, s.dryWet, 0.0, 1.0, 1.0, ZString("Dry/Wet"), ZString("Depth") + s.keySuffix,
         ZString("<name>Dry/Wet</name> defines ratio between dry and wet signals. 100% means fully processed, 0% means "
                 "no processing at all. In normal mode only peak and shelf filters are affected correctly, other "
                 "filters are left at 100% unless the ratio is set to 0%, in which case the equalizer is bypassed."),
         true);
    s.dryWet.GetEffectiveChangedEvent().Connect(this, &ZDeepverbPlugin::OnEqSettingChanged);
    Real(this, s.shift, -24.0, 24.0, 0.0, ZString("Shift"), ZString("Shift") + s.keySuffix,
         ZString("<name>Shift</name> lets you pitch shift all bands by specified number of semitones. It doesn't "
                 "change the actual band points, but changes the resulting EQ shape appropriately."),
         true);
    s.shift.GetEffectiveChangedEvent().Connect(this, &ZDeepverbPlugin::OnEqSettingChanged);
    s.shift.displayInteger = 150200;
    Real(this, s.softSaturation, 0.0, 1.0, 0.0, ZString("Soft saturation"), ZString("SoftSaturation") + s.keySuffix,
         ZString("<name>Soft saturation</name> defines amount of saturation simulating analog equalizers."), false);
    s.softSaturation.SetShortName(ZString("Saturation"));
    s.softSaturation.displayColour = 0xFF7F0000;
    Choice(this, s.location, int32_t(ZReverbEqSection::Location::Reverb), ZString("Location"),
           ZString(ms ? "EqLocationMS" : "EqLocation"), Help("Reverb_EQ_Location"), false);
    s.DefineHighPass(this, s.keySuffix);
    s.DefineLowPass(this, s.keySuffix);
    s.shaper.Setup(0, 0.0, true, false);
    s.registered = true;
}
