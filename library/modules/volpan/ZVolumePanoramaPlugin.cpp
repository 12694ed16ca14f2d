#include "library/modules/volpan/ZVolumePanoramaPlugin.h"

using namespace ZModuleValues;

ZVolumePanoramaPlugin::ZVolumePanoramaPlugin(ZModule& module)
    : ZModulePlugin(module, ZString("ZSFVolumePanorama"), ZString("Filter")), volume(UnitGain(1.0)), gain(Decibel()),
      panorama(Panorama()), panoramaLaw(Decibel()), gainLeft(Decibel()), gainRight(Decibel()), widening(StereoWidth())
{
    // Keeps the plug-in defaults: one input port, one output port.
}

void ZVolumePanoramaPlugin::DefineParameters()
{
    ZModulePlugin::DefineParameters();
    volume.InitReal(this, ZString("Volume"), ZString("Volume"),
                    ZString("<name>Volume</name> sets the level of the signal."));
    gain.InitReal(this, ZString("Gain"), ZString("Gain"),
                  ZString("<name>Gain</name> amplifies the signal in decibels."));
    panorama.InitReal(this, ZString("Panorama"), ZString("Panorama"),
                      ZString("<name>Panorama</name> moves the signal between the left and the right channel."));
    panoramaLaw.InitReal(this, ZString("Panorama law"), ZString("PanoramaLaw"),
                         ZString("<name>Panorama law</name> sets the level of the centre position against the sides."));
    gainLeft.InitReal(this, ZString("Gain left"), ZString("GainLeft"),
                      ZString("<name>Gain left</name> amplifies the left channel."));
    gainRight.InitReal(this, ZString("Gain right"), ZString("GainRight"),
                       ZString("<name>Gain right</name> amplifies the right channel."));
    widening.InitReal(this, ZString("Widening"), ZString("Widening"),
                      ZString("<name>Widening</name> narrows or widens the stereo image."));
}

ZAudioPlugin* CreateVolumePanoramaModule(ZModule& module)
{
    return CreateModuleOf<ZVolumePanoramaPlugin>(module, true);
}
