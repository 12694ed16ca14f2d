#pragma once
// The building blocks the modular host brings itself until their own processing lands: a pass-through module
// (input pin j to output pin j), the mixer (the sum of its input pins) and a crossover stand-in (its input on
// every output pin) for graphs not yet wired for a real split. Each is a complete plug-in object, as every module
// is. The host's crossover is ZCrossover.

#include "library/plugin/ZAudioPlugin.h"

#include <cstdint>

class ZModule;

class ZPassThroughModule : public ZAudioPlugin
{
public:
    enum class Kind
    {
        PassThrough,
        Mixer,
        Crossover,
    };

    ZPassThroughModule(const ZString& name, const ZString& category, Kind kind, int32_t inputPorts,
                       int32_t outputPorts);

    // Audio thread, no allocation.
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;
    Kind GetKind() const { return kind_; }

private:
    Kind kind_;
};

ZAudioPlugin* CreateMixerModule(ZModule* module);
// Builds a ZCrossover (ZCrossover.cpp).
ZAudioPlugin* CreateCrossoverModule(ZModule* module);
