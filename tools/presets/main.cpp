// Stores the factory presets (ZFactoryPresets.inc) into a preset document through the product's own preset manager.
// Usage: aurovane-presets OUTPUT.presets
#include "library/core/ZException.h"
#include "product/CustomPlugin.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{
struct Setting
{
    const char* control;
    const char* shown;
};

struct FactoryPreset
{
    const char* name;
    std::vector<Setting> settings;
};

const FactoryPreset kPresets[] = {
#include "tools/presets/ZFactoryPresets.inc"
};

ZMultiParameter* FindControl(CustomPlugin& plugin, const char* name)
{
    ZMultiParameterHost& mps = plugin.GetProductMultiParameters();
    for (int32_t i = 0; i < plugin.GetPublicMultiCount(); ++i)
        if (mps.Get(i).Name.ToUTF8String() == name)
            return &mps.Get(i);
    return nullptr;
}

void Store(CustomPlugin& plugin, const std::vector<double>& defaults, const FactoryPreset& preset)
{
    ZMultiParameterHost& mps = plugin.GetProductMultiParameters();
    for (size_t i = 0; i < defaults.size(); ++i)
        mps.Get(int32_t(i)).GetValueParameter().SetNormalized(defaults[i]);
    std::printf("%s:", preset.name);
    for (const Setting& setting : preset.settings)
    {
        ZMultiParameter* control = FindControl(plugin, setting.control);
        if (control == nullptr)
            throw ZException(ZString("No control named ") + ZString(setting.control) + ZString("."));
        const double x = control->TextToValue(ZString(setting.shown));
        // A text the control does not read would store a value nobody chose.
        if (!std::isfinite(x) || x < 0.0 || x > 1.0)
            throw ZException(ZString(setting.control) + ZString(" does not take \"") + ZString(setting.shown) +
                             ZString("\"."));
        control->GetValueParameter().SetNormalized(x);
        std::printf(" %s=%s", setting.control, control->ValueToText(x).ToUTF8String().c_str());
    }
    std::printf("\n");
    plugin.GetPresetManager().CreatePreset(nullptr, ZString(preset.name));
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: aurovane-presets OUTPUT.presets\n");
        return 2;
    }
    try
    {
        std::filesystem::remove(argv[1]);
        auto plugin = std::make_unique<CustomPlugin>(ZPluginCreateInfo{nullptr, ZString("Aurovane"), ZString()});
        plugin->Initialize();
        std::vector<double> defaults;
        for (int32_t i = 0; i < plugin->GetPublicMultiCount(); ++i)
            defaults.push_back(plugin->GetProductMultiParameters().Get(i).GetValueParameter().GetNormalized());
        plugin->GetPresetManager().SetTarget(plugin.get(), nullptr, ZString("Aurovane"), ZString(argv[1]));
        for (const FactoryPreset& preset : kPresets)
            Store(*plugin, defaults, preset);
        if (!std::filesystem::exists(argv[1]))
            throw ZException("The preset document was not written.");
    }
    catch (const ZException& e)
    {
        std::fprintf(stderr, "aurovane-presets: %s\n", e.what());
        return 1;
    }
    return 0;
}
