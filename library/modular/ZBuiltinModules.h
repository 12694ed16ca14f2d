#pragma once
// The building block the modular host brings itself for graphs and benchmarks that need a module doing nothing:
// a pass-through (input pin j to output pin j), a complete plug-in object, as every module is. The host's own
// mixer is ZMixer, its crossover ZCrossover.

#include "library/plugin/ZAudioPlugin.h"

#include <cstdint>

class ZModule;

class ZPassThroughModule : public ZAudioPlugin
{
public:
    enum class Kind
    {
        PassThrough,
    };

    ZPassThroughModule(const ZString& name, const ZString& category, Kind kind, int32_t inputPorts,
                       int32_t outputPorts);

    // Audio thread, no allocation.
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;
    Kind GetKind() const { return kind_; }

private:
    Kind kind_;
};

// Builds a ZCrossover (ZCrossover.cpp).
ZAudioPlugin* CreateCrossoverModule(ZModule* module);
