/*
 * Copies each input pin to the output pin of the same port and channel, and writes silence where
 * that input does not exist.
 */
#include "library/modular/ZBuiltinModules.h"

#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <memory>

namespace signal = platform::signal;

ZPassThroughModule::ZPassThroughModule(const ZString& name, const ZString& category, Kind kind, int32_t inputPorts,
                                       int32_t outputPorts)
    : ZAudioPlugin(name, category), kind_(kind)
{
    SetNameAndCategory(name, category);
    SetPortLayout(2, inputPorts, outputPorts);
    settings_.lean = true;
}

void ZPassThroughModule::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    const int32_t stride = GetChannelsPerPort();
    const int32_t channels = GetChannelCount();
    const int32_t inPorts = inputs != nullptr ? GetInputPortCount() : 0;
    const int32_t outPorts = GetOutputPortCount();
    for (int32_t port = 0; port < outPorts; ++port)
        for (int32_t c = 0; c < channels; ++c)
        {
            // Pins lie port by port: at a stride of 2, channel 0 of port 1 is pin 2.
            float* y = outputs[port * stride + c];
            if (y == nullptr)
                continue;
            // With one input port and two output ports, port 1 has no source and is zeroed; null
            // inputs zero every port.
            const float* x = port < inPorts ? inputs[port * stride + c] : nullptr;
            if (x == nullptr)
                signal::Zero(y, n);
            else
                signal::Move(y, x, n);
        }
}
