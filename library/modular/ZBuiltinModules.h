#pragma once
// The building blocks the modular host brings itself until their own processing lands: a pass-through module
// (input pin j to output pin j), a plain sum of the input pins and the crossover (its input on both output pins).
// Each is a complete plug-in object, as every module is. The mixer module itself is ZMixer.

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

ZAudioPlugin* CreateCrossoverModule(ZModule* module);
