#pragma once
// ZModulePlugin: what the module classes of the product's graph share. Each module is a complete ZAudioPlugin;
// this layer adds its identity texts, the counts and switches a modular host reads from it, the value objects
// the module constructors build their parameters around, and the explicit pass-through used until a module's
// own processing lands. ZModuleBandHost adds the band plug-ins of the multiband modules.
//
// Threads: construction, DefineParameters and the factories run on the control thread; ProcessBasicPlugin runs
// on the audio thread and allocates nothing.

#include "library/core/containers/ZArray.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "library/params/values/ZBoundUnits.h"
#include "library/plugin/ZAudioPlugin.h"

#include <climits>
#include <cstdint>
#include <memory>

class ZModule;

// Value objects of the module constructors. Every one starts with the key "value".
namespace ZModuleValues
{
// 0 .. 1, steps 0.00025 and 0.0025.
std::unique_ptr<ZBoundDouble> Unit(double value = 0.0);
std::unique_ptr<ZBoundPercent> UnitPercent(double value = 0.0);
std::unique_ptr<ZBoundTime> UnitTime(double value = 0.0);
std::unique_ptr<ZBoundGain> UnitGain(double value = 0.0);
std::unique_ptr<ZBoundRatio> UnitRatio(double value = 0.0);
// -24 .. +24 dB, steps 0.012 and 0.12 dB, format "{+0.2} dB", at 0 dB.
std::unique_ptr<ZBoundDouble> Decibel();
// -1 .. 1, steps 0.0005 and 0.005, at 0.
std::unique_ptr<ZBoundPanorama> Panorama();
// -1 .. 2, "Mono" at the minimum, at 0.
std::unique_ptr<ZStereoWidthValue> StereoWidth();
}  // namespace ZModuleValues

// A member's display name and storage key.
struct ZModuleParameterName
{
    const char* name;
    const char* key;
};

class ZModulePlugin : public ZAudioPlugin
{
public:
    // Counts and switches of a module that its modular host and the multiparameter layer read.
    struct ModuleSettings
    {
        int32_t multiParameterCount = 8;
        int32_t secondMultiParameterCount = 0;
        int32_t modulatorCount = 0;
        // Modulators from this index on receive the parameter-id offset 90000.
        int32_t modulatorOffsetFrom = INT32_MAX;
        // Parts the module may add below its own parameters (panels, graph items).
        int32_t partCount = 0;
        bool parameterLock = true;
        bool meterFeed = false;
        bool noMIDIControllers = false;
        bool multiParametersOnly = false;
    };

    ZModulePlugin(ZModule& module, const ZString& name, const ZString& category);

    ZModule& GetModuleObject() const { return module_; }
    // The five name texts (0: GetName) and the category.
    void SetIdentity(const ZString& name, const ZString& category);
    const ZString& GetNameText(int32_t index) const { return names_[index]; }
    void SetNameText(int32_t index, const ZString& text) { names_[index] = text; }
    ModuleSettings& GetModuleSettings() { return moduleSettings_; }
    const ModuleSettings& GetModuleSettings() const { return moduleSettings_; }
    bool IsLean() const { return settings_.lean; }
    // Whether the plug-in this module is attached to is of that class name (its second name text, which the
    // "Large" variants leave alone; ASCII case ignored).
    bool IsHostedBy(const char* name) const;

    // Copies every input channel of the first port to the same output channel (absent inputs give silence).
    // Audio thread.
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;

protected:
    // Gives count members their names and keys (a short help text naming them) by their kind: panels as panel
    // headers, lists and switches at their current state, values with their value object's default.
    void NameMembers(ZParameter* const* members, const ZModuleParameterName* names, int32_t count);

    ZModule& module_;
    ModuleSettings moduleSettings_;
};

// A multiband module: owns its band plug-ins (each attached to it as its parent) and one optional extra
// sub-plug-in (the multiband limiter's saturation stage).
class ZModuleBandHost : public ZModulePlugin
{
public:
    using ZModulePlugin::ZModulePlugin;
    ~ZModuleBandHost() override;

    int32_t GetBandCount() const { return bands_.GetCount(); }
    ZModulePlugin& GetBand(int32_t index) const { return *bands_.At(index); }
    ZModulePlugin* GetExtraPlugin() const { return extra_.get(); }

protected:
    // Takes ownership of band, makes it lean and this module its parent.
    void AppendBand(std::unique_ptr<ZModulePlugin> band);
    // Replaces (and deletes) an earlier extra sub-plug-in.
    void SetExtraPlugin(std::unique_ptr<ZModulePlugin> plugin);

    ZOwnedPtrArray<ZModulePlugin> bands_;
    std::unique_ptr<ZModulePlugin> extra_;
};

// The factory of a registry type: builds the module for the module object; the caller owns the result. When
// construction throws nothing leaks and the exception passes on.
using ZModuleFactoryFunction = ZAudioPlugin* (*)(ZModule& module);

template <class T>
ZAudioPlugin* CreateModuleOf(ZModule& module, bool lean)
{
    auto plugin = std::make_unique<T>(module);
    plugin->GetClassSettings().lean = lean;
    return plugin.release();
}
