#pragma once
// ZRatioMB: the multiband ratio module (registry type "RatioMB"): the multiband base with six ratio modules as its
// band processors, so that main input and side-chain are mixed per frequency band. Its factory leaves it a
// stand-alone plug-in inside the graph: it defines its own multiparameters and modulators and stores the
// plug-in-level sections of its state.

#include "library/modules/ratio/ZRatio.h"
#include "library/plugin/multiband/ZAudioPluginMB.h"

#include <cstdint>

class ZModule;

class ZRatioMB : public ZAudioPluginMB
{
public:
    static constexpr int32_t kBandModules = 6;

    explicit ZRatioMB(ZModule& module);

    int32_t GetBandModuleCount() const { return kBandModules; }
    ZRatio& GetBandModule(int32_t index) const { return *bands_[size_t(index)]; }

private:
    ZRatio* bands_[kBandModules] = {};
};

// "RatioMB": not lean.
ZAudioPlugin* CreateRatioMBModule(ZModule& module);
