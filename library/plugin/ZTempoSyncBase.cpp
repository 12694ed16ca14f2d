/*
 * Sets up the synchronization panel's switch; the suffix must be set beforehand, since name and
 * key take it in, and an empty one adds no trailing space.
 */
#include "library/plugin/ZTempoSyncBase.h"

void ZTempoSyncBase::DefinePanel(ZAudioPluginRoot* plugin)
{
    ZString name("Synchronization");
    if (suffix_.Length() > 0)
        name += ZString(" ") + suffix_;
    const ZString key = ZString("sync") + suffix_;
    const ZString help =
        ZString("<name>Synchronization panel</name> contains parameters for the to-host synchronization.");
    panel_.InitPanelSwitch(plugin, name, key, help, false, false);
    panel_.SetShortText(ZString("Sync"));
    panel_.displayColour = 0xFF4F6C7Fu;
}
