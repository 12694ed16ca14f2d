/*
 * Wraps the equaliser engine as a module: a block is copied to the outputs, then input gain, the
 * bands, soft saturation and output gain run on it in place. InitAutomatic has to come before
 * DefineParameters, which reads the band count and the automatic flag it sets, and ResetState has
 * to come before processing, because it sizes the per-channel saturation states. Switch changes go
 * through OnAction, which either runs them at once or leaves them in an atomic word that
 * ServicePendingActions empties on another thread. Saving and loading share one routine, and a
 * load first takes a snapshot it can fall back on.
 */
#include "library/modules/dynamiceq/ZDynamicEqPlugin.h"

#include "library/core/ZException.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// Indexed by Action, like the keys below and the listener table in DefineParameters. A new action
// needs its entry at the same position in all three, since a missing initialiser would leave a
// null pointer there.
const char* const kActionNames[ZDynamicEqPlugin::kActionCount] = {
    "Perform analyse source", "Perform analyse source from sidechain", "Perform analyse target", "Perform equalize"};
const char* const kActionKeys[ZDynamicEqPlugin::kActionCount] = {"AnalyseSource", "AnalyseSourceSideChain",
                                                                 "AnalyseTarget", "Equalize"};

// Sets range, steps, default and value before registering the parameter, and so replaces the
// bounds given in the constructor. The steps scale with the range: Shift, from -24 to 24, spans 48
// and gets steps of 0.012 and 0.12.
void Real(ZAudioPluginRoot* owner, ZValueParameter& p, double minimum, double maximum, double defaultValue,
          const char* name, const char* key, const char* help)
{
    ZBoundDouble& v = p.GetValue();
    v.SetRange(minimum, maximum);
    v.SetSteps((maximum - minimum) * 0.00025, (maximum - minimum) * 0.0025);
    v.SetDefault(defaultValue);
    v.Set(defaultValue);
    p.InitReal(owner, ZString(name), ZString(key), ZString(help));
}
}  // namespace

ZDynamicEqPlugin::ZDynamicEqPlugin(ZModule& module)
    : ZModulePlugin(module, ZString("ZDynamicEq"), ZString("EQ")),
      dryWet(std::make_unique<ZBoundPercent>(ZValueBinding<double>(1.0), 0.0, 1.0)),
      shift(std::make_unique<ZBoundDouble>(ZValueBinding<double>(0.0), -24.0, 24.0)),
      softSaturation(std::make_unique<ZBoundPercent>(ZValueBinding<double>(0.0), 0.0, 1.0))
{
    // The audio input and the side-chain.
    SetPortLayout(2, 2, 1);
    shift.GetValue().SetFormat(ZString("{0;+.02}"));
    shaper_.Setup(0, 0.0, true, false);
}

ZDynamicEqPlugin::~ZDynamicEqPlugin() = default;

// Only sets fields that DefineParameters reads later, so calling it after the parameters are
// defined would add neither the two extra bands nor the action switches.
void ZDynamicEqPlugin::InitAutomatic()
{
    SetIdentity(ZString("ZAutoDynamicEq"), ZString("EQ"));
    IsAutomatic = true;
    BandCount = kAutomaticBands;
    SetNameText(2, ZString("ZDynamicEq"));
}

// The unique_ptr frees the plug-in if the set-up throws; on success release hands ownership to the
// caller. The lean flag is the one difference from CreateDynamicEqEx, and both build the automatic
// variant.
ZAudioPlugin* ZDynamicEqPlugin::CreateDynamicEq(ZModule& module)
{
    auto plugin = std::make_unique<ZDynamicEqPlugin>(module);
    plugin->InitAutomatic();
    plugin->GetClassSettings().lean = true;
    return plugin.release();
}

ZAudioPlugin* ZDynamicEqPlugin::CreateDynamicEqEx(ZModule& module)
{
    auto plugin = std::make_unique<ZDynamicEqPlugin>(module);
    plugin->InitAutomatic();
    return plugin.release();
}

void ZDynamicEqPlugin::DefineParameters()
{
    ZModulePlugin::DefineParameters();
    engine.bandParameters.hidden = true;
    engine.DefineBands(*this, BandCount, ZString());
    autoEq.DisablePassNotch = true;
    autoEq.DisablePassNotchNotStored = true;
    autoEq.engine = &engine;
    autoEq.Setup(this, IsAutomatic);
    Real(this, dryWet, 0.0, 1.0, 1.0, "Dry/Wet", "Depth",
         "<name>Dry/Wet</name> defines ratio between dry and wet signals. 100% means fully processed, 0% means no "
         "processing at all. In normal mode only peak and shelf filters are affected correctly, other filters are "
         "left at 100% unless the ratio is set to 0%, in which case the equalizer is bypassed.");
    Real(this, shift, -24.0, 24.0, 0.0, "Shift", "Shift",
         "<name>Shift</name> lets you pitch shift all bands by specified number of semitones. It doesn't change the "
         "actual band points, but changes the resulting EQ shape appropriately.");
    shift.displayInteger = 150200;
    engine.DefineInputGain(this, ZString());
    engine.DefineOutputGain(this, ZString());
    Real(this, softSaturation, 0.0, 1.0, 0.0, "Soft saturation", "SoftSaturation",
         "<name>Soft saturation</name> defines amount of saturation simulating analog equalizers.");
    softSaturation.SetShortName(ZString("Saturation"));
    softSaturation.displayColour = 0xFF7F0000;
    engine.DefineAnalog(this, ZString());
    autoEq.DefineSmoothness(this);
    autoEq.smoothness.GetEffectiveChangedEvent().Connect(this, &ZDynamicEqPlugin::OnSmoothness);
    // The plain variant still defines the smoothness parameter and its listener; only the visible
    // bit is cleared, leaving the other flags as they were.
    if (!IsAutomatic)
        autoEq.smoothness.SetFlags2(uint8_t(autoEq.smoothness.GetFlags2() & ~ZParameter::kFlags2Visible));
    engine.DefineNonlinearGain(this, ZString());
    engine.DefineHighPass(this, ZString());
    engine.DefineLowPass(this, ZString());
    if (IsAutomatic)
    {
        using Listener = void (ZDynamicEqPlugin::*)(ZParameterEventPayload*);
        static constexpr Listener kListeners[kActionCount] = {
            &ZDynamicEqPlugin::OnAnalyseSource, &ZDynamicEqPlugin::OnAnalyseSourceSideChain,
            &ZDynamicEqPlugin::OnAnalyseTarget, &ZDynamicEqPlugin::OnEqualize};
        for (int32_t a = 0; a < kActionCount; ++a)
        {
            ZSwitchParameter& s = actionSwitches[a];
            s.InitSwitch(this, ZString(kActionNames[a]), ZString(kActionKeys[a]),
                         ZString("<name>") + ZString(kActionNames[a]) + ZString("</name>"), false, 0, false);
            // An action, not a setting: a state never starts a capture.
            s.SetFlagBits(ZParameter::kFlagStored | ZParameter::kFlagInPresets, false);
            s.GetEffectiveChangedEvent().Connect(this, kListeners[a]);
        }
    }
    CollapsedBandsPanel = true;
    CollapsedAutoEqPanel = true;
}

// ---- Actions ----

void ZDynamicEqPlugin::OnAction(int32_t action)
{
    const uint8_t value = actionSwitches[action].GetState() ? 1 : 0;
    // An event that repeats the value already handled is dropped, so one switch movement runs its
    // action once. The stored values start at 0, so an initial "off" does nothing either.
    if (value == lastSeen_[action])
        return;
    lastSeen_[action] = value;
    if (IsAudioThread())
    {
        // The capture and the fit lock and allocate: another thread carries them out.
        const uint32_t bit = 1u << action, valueBit = 1u << (8 + action);
        // Records that the action is due and which value it had, in one atomic step. Equalize (3)
        // switched on sets bits 3 and 11, giving 2056. The old value bit is cleared first, so a
        // later change before the next service replaces the earlier one. On failure the exchange
        // reloads old and the new word is computed again.
        uint32_t old = pending_.load(std::memory_order_relaxed);
        while (!pending_.compare_exchange_weak(old, ((old | bit) & ~valueBit) | (value ? valueBit : 0u),
                                               std::memory_order_acq_rel))
        {
        }
        return;
    }
    RunAction(action, value != 0);
}

void ZDynamicEqPlugin::RunAction(int32_t action, bool on)
{
    if (action == kEqualize)
    {
        // Equalize acts as a button: only switching on starts a fit, and switching off is ignored.
        if (on)
            autoEq.PerformEqualize(false);
        return;
    }
    // The capture's room comes with the first capture (off the audio thread), before the audio thread may see
    // Capturing set.
    autoEq.PrepareCapture();
    autoEq.Capturing.store(!on, std::memory_order_release);
    if (action == kAnalyseTarget)
        autoEq.ToggleTargetCapture();
    else
        autoEq.ToggleSourceCapture(action == kAnalyseSourceSideChain);
}

void ZDynamicEqPlugin::OnSmoothness(ZParameterEventPayload*)
{
    if (IsAudioThread())
    {
        smoothnessPending_.store(true, std::memory_order_release);
        return;
    }
    autoEq.OnSmoothnessChanged();
}

void ZDynamicEqPlugin::ServicePendingActions()
{
    // Takes and clears all deferred actions at once, so a change arriving during the loop waits
    // for the next call. With 2056 only action 3 matches, and bit 11 passes it on as true. Actions
    // run in enum order, whatever order they arrived in.
    const uint32_t pending = pending_.exchange(0, std::memory_order_acq_rel);
    for (int32_t a = 0; a < kActionCount; ++a)
        if ((pending >> a) & 1u)
            RunAction(a, ((pending >> (8 + a)) & 1u) != 0);
    if (smoothnessPending_.exchange(false, std::memory_order_acq_rel))
        autoEq.OnSmoothnessChanged();
}

void ZDynamicEqPlugin::ProcessUpdate()
{
    ZContainExceptions("ZDynamicEqPlugin::ProcessUpdate",
                       [&]
                       {
                           ServicePendingActions();
                           if (autoEq.Capturing.load(std::memory_order_relaxed))
                               autoEq.DrainCapture();
                           autoEq.UpdatePanel();
                           // The analyser displays refresh here too once the editor has them.
                           engine.RefreshDisplay();
                       });
}

// ---- Set-up and processing ----

void ZDynamicEqPlugin::ApplyAmountAndShift()
{
    const double amount = dryWet.GetEffectiveValue();
    // Semitones to a frequency ratio: the constant is ln 2 / 12, so a shift of 12 gives 2 and -12
    // gives 0.5. An unchanged shift yields the identical number, which is why the exact comparison
    // below does not request an update for every block.
    const double factor = double(float(std::exp(shift.GetEffectiveValue() * 0.057762265046662105)));
    if (amount != engine.baseAmount || factor != engine.frequencyFactor)
    {
        engine.baseAmount = amount;
        engine.frequencyFactor = factor;
        engine.updatePending.store(true, std::memory_order_relaxed);
    }
    engine.ApplySectionParameters();
}

void ZDynamicEqPlugin::ResetState()
{
    ZModulePlugin::ResetState();
    const int32_t channels = std::max(GetChannelCount(), 1);
    const double rate = GetSampleRate();
    engine.processingLock = &GetProcessingLock();
    // Comes before the engine's Reset so that the first set-up already uses the current amount and
    // shift.
    ApplyAmountAndShift();
    engine.Reset(channels, rate > 0.0 ? rate : 44100.0);
    shaperStates_.assign(size_t(channels), ZWaveshaperState{});
    // The ramp starts out finished at the parameter's present value, so processing does not glide
    // in from an older amount after a reset.
    previousSaturation_ = saturationTarget_ = softSaturation.GetEffectiveValue();
    saturationRemaining_ = 0;
    autoEq.analyzer.SetLock(&GetProcessingLock());
    if (rate > 0.0)
        autoEq.SetSampleRate(rate, true);
}

void ZDynamicEqPlugin::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    // Bounded by the states ResetState allocated, so a channel never indexes past them. Before the
    // first reset the count is 0 and the call returns with the outputs untouched.
    const int32_t k = std::min(GetChannelCount(), int32_t(shaperStates_.size()));
    if (k <= 0 || n <= 0)
        return;
    // The side-chain's channel pointers follow those of the main input in the same array, one port
    // stride further on.
    const float* const* sideChain = GetInputPortCount() > 1 ? inputs + GetPortStride() : nullptr;
    for (int32_t c = 0; c < k; ++c)
    {
        const float* x = inputs[c];
        float* y = outputs[c];
        // A missing input is processed as silence. When input and output are the same buffer no
        // copy is needed.
        if (x == nullptr)
            std::memset(y, 0, sizeof(float) * size_t(n));
        else if (x != y)
            std::memmove(y, x, sizeof(float) * size_t(n));
    }
    // Must precede the engine's Process, which runs a pending update first, so a moved parameter
    // takes effect within this block. Dry/Wet acts through the band amount; no dry signal is mixed
    // in here.
    ApplyAmountAndShift();
    if (engine.inputGainDefined)
        ApplyGainRampInPlace(engine.inputGain, outputs, n, 1.0);
    engine.Process(outputs, sideChain, outputs, n, k);
    // Soft saturation moves to a new amount over a fixed number of samples, whatever the blocks.
    const double saturation = softSaturation.GetEffectiveValue();
    // A new target restarts the full ramp from wherever the old one stands, so the amount does not
    // jump. From 0 to 0.5 the step is 0.5 / 256, about 0.00195 per sample.
    if (std::fabs(saturation - saturationTarget_) >= 1e-10)
    {
        saturationTarget_ = saturation;
        saturationStep_ = (saturation - previousSaturation_) / double(kSaturationRamp);
        saturationRemaining_ = kSaturationRamp;
    }
    // Splits the block where the ramp ends: with 300 samples and a fresh ramp the first pass
    // covers 256 and the second the remaining 44 at a constant amount.
    for (int32_t done = 0; done < n;)
    {
        const bool ramping = saturationRemaining_ > 0;
        const int32_t m = ramping ? std::min(n - done, saturationRemaining_) : n - done;
        const double step = ramping ? saturationStep_ : 0.0;
        // The ramping test is needed because a ramp up from 0 begins with an amount below the
        // threshold. At a steady 0 the shaper is skipped.
        if (ramping || previousSaturation_ > 1e-10)
            for (int32_t c = 0; c < k; ++c)
                shaper_.ProcessRamp(shaperStates_[size_t(c)], outputs[c] + done, outputs[c] + done, m,
                                    previousSaturation_, step);
        if (ramping)
        {
            saturationRemaining_ -= m;
            // The last piece lands exactly on the target instead of on the accumulated sum, so a
            // ramp down to 0 really ends at 0 and the shaper can be skipped afterwards.
            previousSaturation_ = saturationRemaining_ > 0 ? previousSaturation_ + step * m : saturationTarget_;
        }
        done += m;
    }
    // The gain is raised to the band amount, so at Dry/Wet 50% a setting of +12 dB acts as +6 dB,
    // and at 0% it has no effect.
    if (engine.outputGainDefined)
        ApplyGainRampPowerInPlace(engine.outputGain, outputs, n, 1.0, engine.baseAmount);
    if (autoEq.analyzer.EnableWhenHidden)
    {
        autoEq.analyzer.FeedInputs(inputs, sideChain, n, k);
        autoEq.analyzer.FeedOutputs(outputs, n, k);
    }
    if (autoEq.Capturing.load(std::memory_order_relaxed))
    {
        // Falls back to the main input when the side-chain port is absent or its first channel is
        // not connected.
        const bool side = autoEq.CaptureFromSideChain.load(std::memory_order_relaxed) && sideChain != nullptr &&
                          sideChain[0] != nullptr;
        autoEq.FeedCapture(side ? sideChain : inputs, n, k);
    }
}

// ---- State ----

void ZDynamicEqPlugin::StoreState(ZStoreContext& context)
{
    ZModulePlugin::Store(context);
    engine.StoreState(context);
    ZXMLNode& node = context.Node();
    ZXMLNode missingAnalyzer;
    ZStoreContext analyzer = context.For(StoreChildOf(context, node, ZString("Analyzer13"), missingAnalyzer));
    autoEq.analyzer.Store(analyzer);
    if (IsAutomatic)
    {
        ZXMLNode missingAutoEq;
        ZStoreContext child = context.For(StoreChildOf(context, node, ZString("AutoEqualizer"), missingAutoEq));
        autoEq.Store(child);
    }
    const ZXMLKey bandsKey("CollapsedBandsPanel"), graphKey("BandsShapeGraphEnabled"), autoKey("CollapsedAutoEqPanel");
    if (context.IsSaving())
    {
        // Attributes are written only when they differ from what loading assumes for a missing
        // one: bands panel collapsed, curves shown, automatic panel open. Both sides must change
        // together. DefineParameters starts the automatic panel collapsed, so that state has to be
        // written out.
        if (!CollapsedBandsPanel)
            node.SetAttribute(bandsKey, ZVariant(false));
        if (!engine.bandCurvesShown)
            node.SetAttribute(graphKey, ZVariant(false));
        if (IsAutomatic && CollapsedAutoEqPanel)
            node.SetAttribute(autoKey, ZVariant(true));
        return;
    }
    const ZVariant* bandsPanel = node.FindAttribute(bandsKey);
    CollapsedBandsPanel = bandsPanel == nullptr || bandsPanel->ToBool();
    const ZVariant* curvesShown = node.FindAttribute(graphKey);
    engine.bandCurvesShown = curvesShown == nullptr || curvesShown->ToBool();
    if (IsAutomatic)
    {
        const ZVariant* autoPanel = node.FindAttribute(autoKey);
        CollapsedAutoEqPanel = autoPanel != nullptr && autoPanel->ToBool();
    }
}

void ZDynamicEqPlugin::Store(ZStoreContext& context)
{
    if (context.IsSaving())
    {
        StoreState(context);
        return;
    }
    // The state before the load, to come back to when the stored one is damaged.
    ZXMLNode before(context.Node().GetName());
    // The snapshot is taken through the same StoreState, so a failed load can roll back only what
    // that routine writes and reads.
    ZStoreContext save{ZStoreContext::kSaving, &before};
    StoreState(save);
    try
    {
        StoreState(context);
    }
    catch (const ZException&)
    {
        ZStoreContext restore{0, &before};
        StoreState(restore);
        throw;
    }
}
