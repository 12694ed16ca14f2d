#pragma once
// ZVolumePanoramaPlugin: the volume and panorama module (registry type "VolPan"): output gain, a volume fader,
// gains for the left and the right channel, a panorama with an adjustable pan law and a stereo widening, in that
// order. A gain that moved since the previous block runs linearly across the block; a stage at its neutral value
// costs nothing in place.
//
// Threads: construction and DefineParameters on the control thread; ProcessBasicPlugin on the audio thread,
// allocating nothing and taking no lock.

#include "library/modules/common/ZModulePlugin.h"

class ZVolumePanoramaPlugin : public ZModulePlugin
{
public:
    explicit ZVolumePanoramaPlugin(ZModule& module);

    // Names the members "Volume", "Gain", "Panorama", "Panorama law", "Gain left", "Gain right", "Widening" and
    // gives them their final ranges and defaults.
    void DefineParameters() override;
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;
    int32_t GetTailLength() const override { return 0; }
    // Asleep, nothing sounds to glide: every ramp starts where its value stands when sound comes.
    void TakeRampOrigins() override;

    ZGainParameter volume;
    ZDecibelParameter gain;
    ZPanParameter panorama;
    ZValueParameter panoramaLaw;
    ZDecibelParameter gainLeft;
    ZDecibelParameter gainRight;
    ZValueParameter widening;
};

// "VolPan": lean.
ZAudioPlugin* CreateVolumePanoramaModule(ZModule& module);
