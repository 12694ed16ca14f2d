/*
 * Builds the six ratio modules, hands them to the multiband base as band processors and keeps
 * plain pointers for access by index.
 */
#include "library/modules/ratio/ZRatioMB.h"

#include "library/modules/common/ZModulePlugin.h"

#include <memory>

ZRatioMB::ZRatioMB(ZModule& module) : ZAudioPluginMB(ZString("ZRatioMB"), ZString("Tools"))
{
    SetNameAndCategory(ZString("ZRatioMB"), ZString("Tools"));
    for (int32_t b = 0; b < kBandModules; ++b)
    {
        auto band = std::make_unique<ZRatio>(module);
        band->GetClassSettings().lean = true;
        // The pointer is taken before the move below, which leaves band empty; bands_ itself owns
        // nothing.
        bands_[b] = band.get();
        AddBandPlugin(std::move(band));
    }
    SetPortLayout(GetChannelsPerPort(), 2, 1);
    settings_.oversamplingPublic = false;
}

ZAudioPlugin* CreateRatioMBModule(ZModule& module)
{
    auto plugin = std::make_unique<ZRatioMB>(module);
    plugin->GetClassSettings().lean = false;
    return plugin.release();
}
