/*
 * Builds the multiband saturator by giving its base class a row of single saturators that share
 * one module reference.
 */
#include "library/modules/saturator/ZSaturatorMBPlugin.h"

#include "library/modules/saturator/ZSaturatorPlugin.h"
#include "library/runtime/ZModule.h"

#include <memory>

ZSaturatorMBPlugin::ZSaturatorMBPlugin(ZModule& module)
    : ZAudioPluginMB(ZString("ZSaturatorMB"), ZString("Distortion")), module_(module)
{
    names_[2] = ZString("ZMultiBandSaturator");
    names_[3] = names_[2];
    CreateBands(kBands, false);
}

ZSaturatorMBPlugin::~ZSaturatorMBPlugin() = default;

void ZSaturatorMBPlugin::CreateBands(int32_t count, bool multiParametersOnly)
{
    for (int32_t i = 0; i < count; ++i)
    {
        auto band = std::make_unique<ZSaturatorPlugin>(module_);
        // The settings are written before the move below, which leaves band empty.
        band->GetClassSettings().lean = true;
        band->GetModuleSettings().noMIDIControllers = true;
        band->GetModuleSettings().multiParametersOnly = multiParametersOnly;
        AddBandPlugin(std::move(band));
    }
    // The whole follows its first band; with no bands the setting stays as it was.
    if (GetBandPluginCount() > 0)
        GetClassSettings().sleepCapable = GetBandPlugin(0).GetClassSettings().sleepCapable;
}

ZSaturatorPlugin& ZSaturatorMBPlugin::GetBand(int32_t index) const
{
    // The cast is unchecked and relies on the bands being ZSaturatorPlugin objects, as CreateBands
    // adds them.
    return static_cast<ZSaturatorPlugin&>(GetBandPlugin(index));
}

ZAudioPlugin* CreateSaturatorMBModule(ZModule& module)
{
    auto plugin = std::make_unique<ZSaturatorMBPlugin>(module);
    plugin->GetClassSettings().lean = false;
    // Ownership passes to the caller.
    return plugin.release();
}
