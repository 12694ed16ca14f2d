#pragma once
// The building blocks the modular host brings itself until their own processing lands: a pass-through module
// (input pin j to output pin j), a plain sum of the input pins and a crossover stand-in (its input on every output
// pin) for graphs not yet wired for a real split. Each is a complete plug-in object, as every module is. The mixer
// module itself is ZMixer, the host's crossover ZCrossover.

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

// Builds a ZCrossover (ZCrossover.cpp).
ZAudioPlugin* CreateCrossoverModule(ZModule* module);
