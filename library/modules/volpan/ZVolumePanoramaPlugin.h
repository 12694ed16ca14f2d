#pragma once
// ZVolumePanoramaPlugin: the volume and panorama module (registry type "VolPan"): volume, gain, panorama with
// its law, per-side gains and stereo widening. Its processing is a pass-through until its own processing lands.

#include "library/modules/common/ZModulePlugin.h"

class ZVolumePanoramaPlugin : public ZModulePlugin
{
public:
    explicit ZVolumePanoramaPlugin(ZModule& module);

    // Names the members "Volume", "Gain", "Panorama", "Panorama law", "Gain left", "Gain right", "Widening".
    void DefineParameters() override;

    ZGainParameter volume;
    ZValueParameter gain;
    ZPanParameter panorama;
    ZValueParameter panoramaLaw;
    ZValueParameter gainLeft;
    ZValueParameter gainRight;
    ZValueParameter widening;
};

// "VolPan": lean.
ZAudioPlugin* CreateVolumePanoramaModule(ZModule& module);
