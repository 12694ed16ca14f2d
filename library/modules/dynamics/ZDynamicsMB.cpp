/*
 * Builds a multiband module out of lean dynamics bands and corrects how much of the temporary gain
 * is given back. The constructor fills the band list; at the start of each block the first ratios
 * of the bands are averaged into a factor, which is stored before the base processes the audio.
 */
#include "library/modules/dynamics/ZDynamicsMB.h"

#include "library/modules/dynamics/ZDynamics.h"
#include "library/runtime/ZModule.h"

#include <algorithm>
#include <memory>

ZDynamicsMB::ZDynamicsMB(ZModule& module) : ZAudioPluginMB(ZString("ZDynamicsMB"), ZString("Dynamics")), module_(module)
{
    if (module.GetName().EqualsNoCase(ZString("ZDynamicsMBLarge")))
        names_[0] = ZString("ZDynamicsMBLarge");
    names_[3] = ZString("ZMultiBandDynamics");
    Features = uint8_t(Features | kFeatureTempGain);
    CreateBands(kBands, false);
}

ZDynamicsMB::~ZDynamicsMB() = default;

void ZDynamicsMB::CreateBands(int32_t count, bool multiParametersOnly)
{
    for (int32_t i = 0; i < count; ++i)
    {
        auto band = std::make_unique<ZDynamics>(module_, this);
        band->GetClassSettings().lean = true;
        band->GetModuleSettings().multiParametersOnly = multiParametersOnly;
        AddBandPlugin(std::move(band));
    }
    // Requires at least one band, hence the count check; the first band stands for all, since they
    // are built alike.
    if (GetBandPluginCount() > 0)
        GetClassSettings().sleepCapable = GetBandPlugin(0).GetClassSettings().sleepCapable;
}

ZDynamics& ZDynamicsMB::GetBand(int32_t index) const { return static_cast<ZDynamics&>(GetBandPlugin(index)); }

double ZDynamicsMB::ComputeCompensationFactor() const
{
    if (tempGain.GetEffectiveValue() < 0.0)
        return 1.0;
    double sum = 0.0;
    int32_t count = 0;
    // The number of bands in use and the number of band plug-ins can differ, so the smaller one
    // bounds the index.
    const int32_t bands = std::min(GetBandCount(), GetBandPluginCount());
    for (int32_t b = 0; b < bands; ++b)
    {
        const ZDynamics& band = GetBand(b);
        if (band.processor1.GetState())
        {
            sum += band.ratio1.GetEffectiveValue();
            ++count;
        }
    }
    // Ratios 2 and 4 have a mean of 3 and give 1/3. A mean of 0.75 is raised to 1, so the factor
    // stays at or below 1; without a counted band the division is skipped.
    return count != 0 ? 1.0 / std::max(sum / count, 1.0) : 1.0;
}

void ZDynamicsMB::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    TempGainOutputFactor = ComputeCompensationFactor();
    ZAudioPluginMB::ProcessBasicPlugin(inputs, outputs, n);
}

ZAudioPlugin* CreateDynamicsMBModule(ZModule& module)
{
    auto plugin = std::make_unique<ZDynamicsMB>(module);
    plugin->GetClassSettings().lean = false;
    return plugin.release();
}
