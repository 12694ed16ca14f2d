/*
 * Joins the input ports one after another into a single output. Input 0, or silence when it is not
 * heard, is written first; each later heard input is then added to that running result or merged
 * with it through its own merger. DefineParameters builds the panels and ResetState the mergers,
 * so both must have run before a block can be merged. ProcessBasicPlugin settles solo, modes and
 * merge ramps once per block, then hands short chunks to ProcessChunk, which does the work on the
 * samples. GetLatency applies the same mute and solo rule, so an input that is not heard adds no
 * delay.
 */
#include "library/modular/ZMixer.h"

#include "library/core/containers/ZNamedRegistry.h"
#include "library/core/strings/ZFormatter.h"
#include "library/modular/ZAudioPluginModular.h"
#include "library/params/host/ZGainRamps.h"
#include "library/params/parameters/ZRampHorizon.h"
#include "library/runtime/ZLibraryGlobals.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

namespace sig = platform::signal;

namespace
{
// The stack scratch of one chunk: the input's temporary channels.
constexpr int32_t kMixerScratchFloats = 8192;

// Whether any of the first channel pointers is one of the others'.
bool SharesChannel(float* const* a, float* const* b, int32_t channels)
{
    // Every pair is compared, not just equal indexes: if a[1] were b[0], writing output 0 could
    // change input 1 before it is read.
    for (int32_t c = 0; c < channels; ++c)
        for (int32_t d = 0; d < channels; ++d)
            if (a[c] == b[d])
                return true;
    return false;
}

// With n = 1, "Input " gives "Input 1" and "Mute" gives "Mute1"; the number keeps the same
// parameter of different inputs apart.
ZString MixerNumbered(const char* text, int32_t n) { return ZString(text) + ZString::FromInteger(n); }

void DefineMixerValue(ZValueParameter& parameter, double minimum, double maximum, double value)
{
    // The range goes first, so that default and value are set within their final limits. The value
    // is set too: running DefineParameters again puts a kept panel's volume, gain and the like
    // back to their defaults.
    ZBoundDouble& v = parameter.GetValue();
    v.SetRange(minimum, maximum);
    v.SetDefault(value);
    v.Set(value);
}

ZString MixerModeHelp()
{
    ZString text("<name>Mode</name> defines the way the input is combined with the previous one. ");
    // A text found in the library's table takes precedence; the English text below is used only
    // when the lookup comes back empty.
    const ZString resource = ExpandTextResource(ZLibraryGlobals::Get().GetTextTable(), ZString("P_SignalMergerMode"));
    if (!resource.IsEmpty())
        return text + resource;
    return text + ZString("<p>Mix adds the input. Frequency modulation reads the previous signal through a delay "
                          "swept by the input (by its magnitude in the abs variant); Depth sets the sweep. Ring "
                          "modulation multiplies both. Frequency shift shifts the previous signal by the input's "
                          "frequencies. Maximization keeps the larger sample. Convolution sums the product of both "
                          "over a window that Depth sets. Sync restarts the input at the previous signal's rising "
                          "zero crossings.</p>");
}
}  // namespace

// ---- Dry/Wet ----

ZMixerDryWetValue::ZMixerDryWetValue(const ZValueBinding<double>& binding, double minimum, double maximum)
    : ZBoundDouble(binding, minimum, maximum)
{
    RangeChanged();
}

ZString ZMixerDryWetValue::FormatNumber(double value) const
{
    // Up to 1 only the wet share grows, above 1 only the dry share falls: 0.25 shows "25% wet,
    // 100% dry" and 1.5 shows "100% wet, 50% dry".
    const double wet = std::nearbyint(std::min(value, 1.0) * 100.0);
    const double dry = std::nearbyint(std::min(2.0 - value, 1.0) * 100.0);
    return ZFormatter(ZString("{0}% wet, {1}% dry")).AppendInteger(int64_t(wet)).AppendInteger(int64_t(dry)).GetText();
}

ZParsedNumber<double> ZMixerDryWetValue::ParseNumber(const ZString& text) const
{
    // The typed number is the position w times 100, not the wet share shown: "150" gives w = 1.5,
    // which is then displayed as 100% wet, 50% dry. Every text is accepted, since ok is set
    // without looking at it.
    ZParsedNumber<double> r;
    r.value = text.ToDouble() / 100.0;
    r.ok = true;
    return r;
}

// ---- Panels ----

const char* const ZMixer::kModeNames[ZMixerMerger::kModes] = {"Mix",
                                                              "Frequency modulation",
                                                              "Frequency modulation (abs)",
                                                              "Ring modulation",
                                                              "Frequency shift",
                                                              "Maximization",
                                                              "Convolution",
                                                              "Sync"};

// Limits and start values here are the same as those DefineParameters sets later, so a change to
// one place needs the other as well. For the first input, Dry/Wet, Depth and Mode keep what they
// get here.
ZMixerInputPanel::ZMixerInputPanel()
    : volume(std::make_unique<ZBoundGainQuadratic>(ZValueBinding<double>(1.0), 0.0, 2.0), true),
      gain(ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(0.0), -48.0, 48.0)),
      panorama(std::make_unique<ZBoundPanorama>(ZValueBinding<double>(0.0), -1.0, 1.0)),
      dryWet(std::make_unique<ZMixerDryWetValue>(ZValueBinding<double>(1.0), -2.0, 2.0)),
      depth(std::make_unique<ZBoundPercent>(ZValueBinding<double>(0.5), 0.0, 1.0)),
      mode(ZMixer::kModeNames, ZMixerMerger::kModes, 0)
{
}

// ---- Mixer ----

ZMixer::ZMixer(ZModule*) : ZAudioPlugin(ZString("ZMixer"), ZString("Tools"))
{
    SetNameAndCategory(ZString("ZMixer"), ZString("Tools"));
    SetPortLayout(2, 2, 1);
    settings_.lean = true;
    // One chunk of zeros is enough to stand in for an absent channel, because ProcessChunk is not
    // given more than kChunk frames at a time.
    silence_.assign(size_t(ZMixerMerger::kChunk), 0.0f);
}

ZMixer::~ZMixer()
{
    mergers_.clear();
    panels_.clear();
}

int32_t ZMixer::GetHostPinCount() const
{
    // A host of another type, or none, fails the cast and gets the default count. A modular host
    // without buses still counts as one pin, so panel 0 exists once the parameters are defined.
    if (const auto* host = dynamic_cast<const ZAudioPluginModular*>(GetHostPlugin()))
        return std::max(host->GetBusCount(), 1);
    return kDefaultPins;
}

void ZMixer::DefineParameters()
{
    ZAudioPlugin::DefineParameters();
    const int32_t pins = GetHostPinCount();
    // Panels are removed and added at the end only. The kept ones stay the same objects at the
    // same addresses, while references to a removed panel end here.
    while (int32_t(panels_.size()) > pins)
        panels_.pop_back();
    while (int32_t(panels_.size()) < pins)
        panels_.push_back(std::make_unique<ZMixerInputPanel>());
    for (int32_t i = 0; i < pins; ++i)
    {
        ZMixerInputPanel& p = *panels_[size_t(i)];
        // Names count from 1 while the vector counts from 0: panels_[0] owns "Volume1".
        const int32_t n = i + 1;
        p.header.InitPanel(this, MixerNumbered("Input ", n), MixerNumbered("Input", n),
                           ZString("<name>Input panel</name> contains settings of a particular input."), false);
        p.header.displayStyle = 3;
        p.mute.InitSwitch(this, ZString("Mute"), MixerNumbered("Mute", n),
                          ZString("<name>Mute</name> button mutes this input."), false, 1, false);
        p.solo.InitSwitch(this, ZString("Solo"), MixerNumbered("Solo", n),
                          ZString("<name>Solo</name> button solos this input."), false, 1, false);
        DefineMixerValue(p.volume, 0.0, 2.0, 1.0);
        p.volume.InitReal(this, ZString("Volume"), MixerNumbered("Volume", n),
                          ZString("<name>Volume</name> defines the volume of the input."));
        DefineMixerValue(p.gain, -48.0, 48.0, 0.0);
        p.gain.InitReal(this, ZString("Gain"), MixerNumbered("Gain", n),
                        ZString("<name>Gain</name> defines the power amplification performed on the input."));
        DefineMixerValue(p.panorama, -1.0, 1.0, 0.0);
        p.panorama.InitReal(this, ZString("Panorama"), MixerNumbered("Panorama", n),
                            ZString("<name>Panorama</name> defines the panorama applied to the input."));
        // The first input has nothing before it to merge with, so its panel ends with Panorama.
        if (n < 2)
            continue;
        DefineMixerValue(p.dryWet, -2.0, 2.0, 1.0);
        p.dryWet.InitReal(this, ZString("Dry/Wet"), MixerNumbered("DryWet", n),
                          ZString("<name>Dry/Wet</name> defines the mix ratio for this input."));
        DefineMixerValue(p.depth, 0.0, 1.0, 0.5);
        p.depth.InitReal(this, ZString("Depth"), MixerNumbered("Depth", n),
                         ZString("<name>Depth</name> controls the amount of modulation. It is used in some modes "
                                 "only."));
        p.mode.InitChoice(this, ZString("Mode"), MixerNumbered("Mode", n), MixerModeHelp(), 0);
        p.mode.displayStyle = 1;
    }
}

void ZMixer::ResetState()
{
    ZAudioPlugin::ResetState();
    // Input 0 gets a merger too, although it is not merged, so that a merger and its panel share
    // the same index.
    const int32_t ports = std::max(GetInputPortCount(), 0);
    while (int32_t(mergers_.size()) > ports)
        mergers_.pop_back();
    while (int32_t(mergers_.size()) < ports)
        mergers_.push_back(std::make_unique<ZMixerMerger>());
    // Before the host has set a rate, the mergers are still sized for a usable one, as their
    // buffer lengths follow from it.
    const double rate = GetSampleRate() > 0 ? GetSampleRate() : 44100.0;
    // Prepare leaves a merger in mode 0. The first chunk that needs another mode therefore sees a
    // difference and calls Configure, which clears the old delay line or filter state.
    for (auto& merger : mergers_)
        merger->Prepare(std::max(GetChannelCount(), 1), rate, options_.sinc);
}

namespace
{
// A delay-line mode: the only modes with latency.
bool DelaysMerge(int32_t mode) { return mode == 1 || mode == 2 || mode == 7; }
}  // namespace

int32_t ZMixer::GetLatency() const
{
    // Asked before every block (the modular host's rebuild check): mostly no input merges through a delay line,
    // answered from the modes alone, without the panels' Mute and Solo.
    const int32_t inputs = std::min(GetInputPortCount(), int32_t(panels_.size()));
    // The scan starts at 1 because the first input's Mode is not used.
    bool delays = false;
    for (int32_t k = 1; k < inputs; ++k)
        delays = delays || DelaysMerge(panels_[size_t(k)]->mode.GetIndex());
    if (!delays)
        return 0;
    // Here input 0 counts as well: a solo on it silences the other inputs, and with them their
    // delay.
    bool solo = false;
    for (int32_t k = 0; k < inputs; ++k)
        solo = solo || panels_[size_t(k)]->solo.GetState();
    for (int32_t k = 1; k < inputs; ++k)
    {
        const ZMixerInputPanel& p = *panels_[size_t(k)];
        if (p.mute.GetState() || (solo && !p.solo.GetState()))
            continue;
        // The first heard delay mode settles the answer, since the delay depends on the Sinc
        // option alone and not on the input or the mode. Several such inputs do not add up.
        if (DelaysMerge(p.mode.GetIndex()))
            return ZMixerMerger::GetDelay(options_.sinc);
    }
    return 0;
}

void ZMixer::TakeRampOrigins()
{
    ZAudioPlugin::TakeRampOrigins();
    // With the previous value equal to the present one, the next ramp has no distance to cover.
    // Mute, Solo and Mode are missing from the list because they switch rather than glide.
    for (auto& panel : panels_)
        for (ZValueParameter* p :
             {static_cast<ZValueParameter*>(&panel->volume), static_cast<ZValueParameter*>(&panel->gain),
              static_cast<ZValueParameter*>(&panel->panorama), &panel->dryWet,
              static_cast<ZValueParameter*>(&panel->depth)})
            p->SetPreviousEffective(p->GetEffectiveValue());
}

// Inline: asked for every input of every block.
inline bool ZMixer::IsHeard(int32_t input, bool solo) const
{
    // Solo is a question about all inputs, so the caller works it out once and passes it in. An
    // input with both Mute and Solo set still raises that flag: it is silent itself and silences
    // every input without Solo.
    const ZMixerInputPanel& p = *panels_[size_t(input)];
    return !p.mute.GetState() && (!solo || p.solo.GetState());
}

void ZMixer::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    const int32_t channels = GetChannelCount();
    // A missing input table counts as no inputs and ends in the silent output below. The smaller
    // of ports and panels keeps each index within both.
    const int32_t inputCount = inputs != nullptr ? std::min(GetInputPortCount(), int32_t(panels_.size())) : 0;
    if (n <= 0 || channels <= 0)
        return;
    if (inputCount < 1)
    {
        for (int32_t c = 0; c < channels; ++c)
            if (outputs[c] != nullptr)
                sig::Zero(outputs[c], n);
        return;
    }
    bool solo = false;
    for (int32_t k = 0; k < inputCount; ++k)
        solo = solo || panels_[size_t(k)]->solo.GetState();
    // Dry/Wet and Depth run across the whole block, chunk after chunk.
    // Only the inputs' entries are written (and read): the table is kilobytes, the inputs a few.
    MergeRamps ramps[kMaxInputs];
    for (int32_t k = 1; k < std::min(inputCount, kMaxInputs); ++k)
    {
        ZMixerInputPanel& p = *panels_[size_t(k)];
        MergeRamps& r = ramps[k];
        // The array starts uninitialised, so an entry is cleared before use; an input that is
        // skipped below then still carries a valid mode and zero ramps.
        r = MergeRamps{};
        r.mode = std::clamp(p.mode.GetIndex(), 0, ZMixerMerger::kModes - 1);
        // Inputs that are silent or just added use neither Dry/Wet nor Depth, so no ramp is taken
        // for them.
        if (!IsHeard(k, solo) || r.mode == 0)
            continue;
        r.dryWetRamping = ZRampHorizon::Take(p.dryWet, n, r.dryWetStart, r.dryWetStep);
        r.depthRamping = ZRampHorizon::Take(p.depth, n, r.depthStart, r.depthStep);
    }
    alignas(32) float scratch[kMixerScratchFloats];
    // All temporary channels must fit into the scratch together: 2 channels would allow 4096
    // frames and are held to kChunk, 16 channels get 8192 / 16 = 512.
    const int32_t chunk = std::clamp(kMixerScratchFloats / channels, 1, int32_t(ZMixerMerger::kChunk));
    for (int32_t offset = 0; offset < n; offset += chunk)
        ProcessChunk(inputs, outputs, offset, std::min(chunk, n - offset), std::min(inputCount, kMaxInputs), solo,
                     ramps, scratch);
}

void ZMixer::ProcessChunk(float* const* inputs, float* const* outputs, int32_t offset, int32_t n, int32_t inputCount,
                          bool solo, const MergeRamps* ramps, float* scratch)
{
    // The pointer arrays below have a fixed size, so channels beyond kMaxChannels are left out.
    const int32_t channels = std::min(GetChannelCount(), int32_t(kMaxChannels));
    const int32_t stride = GetChannelsPerPort();
    float* out[kMaxChannels];
    float* temp[kMaxChannels];
    float* in[kMaxChannels];
    for (int32_t c = 0; c < channels; ++c)
    {
        out[c] = outputs[c] + offset;
        // Channels are packed by the length of this chunk, so a shorter last chunk just packs them
        // closer.
        temp[c] = scratch + size_t(c) * size_t(n);
    }
    // An absent input channel reads silence.
    auto gather = [&](int32_t port)
    {
        for (int32_t c = 0; c < channels; ++c)
        {
            float* x = inputs[port * stride + c];
            // The zeros are read without the offset, because silence_ is only one chunk long.
            in[c] = x != nullptr ? x + offset : silence_.data();
        }
    };

    ZMixerInputPanel& first = *panels_[0];
    // The output must be cleared when the first input is not heard: what follows adds to it or
    // reads it as the previous signal, and would otherwise pick up old content.
    if (!IsHeard(0, solo))
    {
        for (int32_t c = 0; c < channels; ++c)
            sig::Zero(out[c], n);
    }
    else
    {
        gather(0);
        ApplyVolumePanThenGain(first.volume, first.panorama, first.gain, in, out, n);
    }

    // The order of the inputs is part of the sound. Ring modulation on input 1 multiplies what
    // input 0 left in the output, while an input 2 in Mix is added afterwards and is not
    // modulated.
    for (int32_t k = 1; k < inputCount; ++k)
    {
        ZMixerInputPanel& p = *panels_[size_t(k)];
        if (!IsHeard(k, solo))
            continue;
        gather(k);
        const MergeRamps& r = ramps[k];
        const int32_t mode = r.mode;
        if (mode == 0)
        {
            // A gain at rest at unity would copy the input into the scratch unchanged: the input is added
            // straight from its own channels (unless one of them is an output, which the adding writes).
            if (ZGainRamps::RestsAtUnity(p.gain, 1.0) && !SharesChannel(in, out, channels))
            {
                ApplyGainPanRamped(p.volume, p.panorama, in, out, n, 1.0, 0.0, true);
                continue;
            }
            // At any other gain the scaled copy goes to the scratch first, which leaves the
            // input's own channels untouched, and is then added with volume and panorama.
            ApplyGainRamp(p.gain, in, temp, n, 1.0, false);
            ApplyGainPanRamped(p.volume, p.panorama, temp, out, n, 1.0, 0.0, true);
            continue;
        }
        // Without a merger a merging input is left out for this chunk. The test comes after the
        // Mix branch, which needs none.
        if (k >= int32_t(mergers_.size()))
            continue;
        // The merger gets a copy in the scratch because some modes write to their input: frequency
        // modulation limits it to -1 .. 1 in place.
        ApplyVolumePanThenGain(p.volume, p.panorama, p.gain, in, temp, n);
        ZMixerMerger& merger = *mergers_[size_t(k)];
        // Configure runs on a change of mode only; calling it for each chunk would wipe the delay
        // line or filter state that has to carry over.
        if (merger.GetMode() != mode)
            merger.Configure(mode);
        // The ramps belong to the whole block, so each chunk starts offset steps further on: for
        // Dry/Wet going from 0 to 1 over 2048 frames, the chunk at 1024 starts at 0.5.
        merger.Process(temp, out, n, r.dryWetStart + offset * r.dryWetStep, r.dryWetStep, r.dryWetRamping,
                       r.depthStart + offset * r.depthStep, r.depthStep, r.depthRamping);
    }
}

ZAudioPlugin* CreateMixerModule(ZModule* module)
{
    // The caller receives a plain pointer and becomes the owner of the mixer.
    auto mixer = std::make_unique<ZMixer>(module);
    return mixer.release();
}
