#pragma once
// ZSaturatorMBPlugin: the multiband saturator (registry types "SaturatorMB" and "SatMB"): the multiband base with six
// saturator bands (ZSaturatorPlugin). Its plug-in name is "ZSaturatorMB", the name saved states carry.

#include "library/plugin/multiband/ZAudioPluginMB.h"

#include <cstdint>

class ZModule;
class ZSaturatorPlugin;

class ZSaturatorMBPlugin : public ZAudioPluginMB
{
public:
    static constexpr int32_t kBands = 6;

    explicit ZSaturatorMBPlugin(ZModule& module);
    ~ZSaturatorMBPlugin() override;

    // count saturator bands appended to the band list (before DefineParameters), lean; multiParametersOnly
    // switches their multiparameters-only setting on.
    void CreateBands(int32_t count, bool multiParametersOnly);
    ZSaturatorPlugin& GetBand(int32_t index) const;

private:
    ZModule& module_;
};

ZAudioPlugin* CreateSaturatorMBModule(ZModule& module);
