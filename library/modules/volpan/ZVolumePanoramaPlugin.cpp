/*
 * Applies gain and volume to a block, then left and right trims, panning and stereo widening. The
 * first stage carries the sources into the outputs; the later ones work in place there, so their
 * order shapes the result. Stages resting at a neutral value are skipped, except volume, which
 * does the copying when gain is skipped. The parameters get their ranges and defaults in
 * DefineParameters, and TakeRampOrigins resets the previous values kept beside their current ones.
 */
#include "library/modules/volpan/ZVolumePanoramaPlugin.h"

#include "library/core/containers/ZNamedRegistry.h"
#include "library/params/host/ZGainRamps.h"
#include "library/runtime/ZLibraryGlobals.h"

#include <algorithm>
#include <cstring>

using namespace ZModuleValues;

namespace
{
// Sets the limits first, then gives the default and the current value the same number, so a
// parameter starts at its default: panoramaLaw gets -12 to 12 and starts at 6.
void DefineVolPanValue(ZValueParameter& parameter, double minimum, double maximum, double value)
{
    ZBoundDouble& v = parameter.GetValue();
    v.SetRange(minimum, maximum);
    v.SetDefault(value);
    v.Set(value);
}

// A named text of the resource library; the literal text when the library has none.
ZString VolPanHelpText(const char* resource, const char* fallback)
{
    const ZString text = ExpandTextResource(ZLibraryGlobals::Get().GetTextTable(), ZString(resource));
    // Only emptiness is tested, so an entry that exists but holds no text also gives the fallback.
    return text.IsEmpty() ? ZString(fallback) : text;
}
}  // namespace

ZVolumePanoramaPlugin::ZVolumePanoramaPlugin(ZModule& module)
    : ZModulePlugin(module, ZString("ZSFVolumePanorama"), ZString("Filter")), volume(UnitGain(1.0), true),
      gain(Decibel()), panorama(Panorama()), panoramaLaw(Decibel()), gainLeft(Decibel()), gainRight(Decibel()),
      widening(StereoWidth())
{
    // Keeps the plug-in defaults: one input port, one output port.
}

void ZVolumePanoramaPlugin::DefineParameters()
{
    ZModulePlugin::DefineParameters();
    // Volume starts at the top of its range and can only attenuate; boost comes from the decibel
    // gains, where +24 dB is a factor of about 15.8.
    DefineVolPanValue(volume, 0.0, 1.0, 1.0);
    volume.InitReal(this, ZString("Volume"), ZString("Volume"),
                    ZString("<name>Volume</name> controls the output level."));
    DefineVolPanValue(gain, -24.0, 24.0, 0.0);
    gain.InitReal(this, ZString("Gain"), ZString("Gain"), ZString("<name>Output gain</name> defines the output gain."));
    gain.SetShortName(ZString("Output"));
    DefineVolPanValue(panorama, -1.0, 1.0, 0.0);
    panorama.InitReal(this, ZString("Panorama"), ZString("Panorama"),
                      ZString("<name>Panorama</name> defines the output panorama."));
    DefineVolPanValue(panoramaLaw, -12.0, 12.0, 6.0);
    panoramaLaw.InitReal(
        this, ZString("Panorama law"), ZString("PanoramaLaw"),
        VolPanHelpText("P_PanLaw", "<name>Panorama law</name> defines the level of a panned signal at the extremes: "
                                   "at 6 dB the near channel carries the sum of both channels."));
    DefineVolPanValue(gainLeft, -24.0, 24.0, 0.0);
    gainLeft.InitReal(this, ZString("Gain left"), ZString("GainLeft"),
                      ZString("<name>Gain left</name> defines the output volume adjustment for the left channel."));
    DefineVolPanValue(gainRight, -24.0, 24.0, 0.0);
    gainRight.InitReal(this, ZString("Gain right"), ZString("GainRight"),
                       ZString("<name>Gain right</name> defines the output volume adjustment for the right channel."));
    // The value is an offset to the side signal's factor of 1: -1 gives 0 (mono), 0 leaves the
    // image alone and 2 gives 3.
    DefineVolPanValue(widening, -1.0, 2.0, 0.0);
    widening.InitReal(this, ZString("Widening"), ZString("Widening"),
                      VolPanHelpText("P_Widening",
                                     "<name>Widening</name> narrows the stereo image down to mono or widens it up to "
                                     "three times the side signal, keeping the level."));
}

void ZVolumePanoramaPlugin::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    const int32_t channels = GetChannelCount();
    // An empty block returns before any output or ramp is touched.
    if (n <= 0 || channels <= 0)
        return;
    // The gain stage writes the outputs (a copy at unity); an absent input is silence.
    float* sources[ZAudioPlugin::kMaxChannels];
    const int32_t count = std::min(channels, int32_t(ZAudioPlugin::kMaxChannels));
    for (int32_t c = 0; c < count; ++c)
    {
        sources[c] = inputs != nullptr ? inputs[c] : nullptr;
        if (sources[c] == nullptr)
        {
            std::memset(outputs[c], 0, sizeof(float) * size_t(n));
            // The source now aliases the zeroed output, so the first stage runs in place on
            // silence and needs no null test.
            sources[c] = outputs[c];
        }
    }
    // The stages at rest at their neutral values (most blocks) are skipped without their calls. A gain at unity
    // would only copy: the volume then reads the sources itself, one pass instead of two.
    using namespace ZGainRamps;
    if (RestsAtUnity(gain, 1.0))
        ApplyGainRamp(volume, sources, outputs, n, 1.0, false);
    else
    {
        ApplyGainRamp(gain, sources, outputs, n, 1.0, false);
        // Volume must read the outputs here, since the sources do not carry the gain yet.
        ApplyGainRampInPlace(volume, outputs, n, 1.0);
    }
    if (!RestsAtUnity(gainLeft, 1.0))
        ApplyGainRampSingle(gainLeft, outputs[0], outputs[0], n, 1.0, false);
    // Mono ends here with gain, volume and the left trim applied; everything below needs
    // outputs[1].
    if (channels < 2)
        return;
    if (!RestsAtUnity(gainRight, 1.0))
        ApplyGainRampSingle(gainRight, outputs[1], outputs[1], n, 1.0, false);
    // Only the panorama decides whether this stage runs: at centre, a changed law has no effect.
    // The trims come earlier, so they alter the balance before panning.
    if (!RestsCentred(panorama))
        ApplyPanLawRamped(panorama, panoramaLaw, outputs[0], outputs[1], outputs[0], outputs[1], n, false);
    if (!RestsAtZero(widening))
        ApplyStereoAmountRamped(widening, outputs[0], outputs[1], n, true);
}

// Makes each previous value equal the current one, so a gain that went from 0 to 6 dB has 6 as its
// origin. A parameter added to this class must join the list too.
void ZVolumePanoramaPlugin::TakeRampOrigins()
{
    ZModulePlugin::TakeRampOrigins();
    // A lean module has no parameter table of its own for the base to walk.
    for (ZValueParameter* p :
         {static_cast<ZValueParameter*>(&volume), static_cast<ZValueParameter*>(&gain),
          static_cast<ZValueParameter*>(&panorama), &panoramaLaw, static_cast<ZValueParameter*>(&gainLeft),
          static_cast<ZValueParameter*>(&gainRight), &widening})
        p->SetPreviousEffective(p->GetEffectiveValue());
}

ZAudioPlugin* CreateVolumePanoramaModule(ZModule& module)
{
    return CreateModuleOf<ZVolumePanoramaPlugin>(module, true);
}
