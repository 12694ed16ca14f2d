#pragma once
// ZDynamicsMB: the multiband dynamics module (registry types "DynamicsMB" and "DynMB"): the multiband base with
// six dynamics bands (ZDynamics). A positive temporary gain that drives the bands' compressors is given back only
// in proportion to their mean ratio.
//
// Threads: as the multiband base; the compensation factor is computed on the audio thread at each block.

#include "library/plugin/multiband/ZAudioPluginMB.h"

#include <cstdint>

class ZModule;
class ZDynamics;

class ZDynamicsMB : public ZAudioPluginMB
{
public:
    static constexpr int32_t kBands = 6;

    explicit ZDynamicsMB(ZModule& module);
    ~ZDynamicsMB() override;

    // count dynamics bands appended to the band list (before DefineParameters); lean, with this module as their
    // parent; multiParametersOnly switches their multiparameters-only setting on.
    void CreateBands(int32_t count, bool multiParametersOnly);
    ZDynamics& GetBand(int32_t index) const;

    // The temporary-gain compensation factor, then the base's block.
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;
    // 1 / max(mean of "Ratio 1" over the active bands whose Processor 1 is on, 1); 1 for a negative temporary
    // gain or without such bands.
    double ComputeCompensationFactor() const;

private:
    ZModule& module_;
};

ZAudioPlugin* CreateDynamicsMBModule(ZModule& module);
