#pragma once
// What the plug-in benchmarks share: an adapter whose host calls do nothing, and a stereo signal with its channel
// pointers ready for a process call.
#include "library/plugin/ZAudioPlugin.h"
#include "library/plugin/host/ZAudioPluginAdapter.h"

#include <cstdint>
#include <vector>

namespace benchplugin
{
class Adapter : public ZAudioPluginAdapter
{
public:
    explicit Adapter(ZAudioPlugin& plugin) : ZAudioPluginAdapter(plugin) {}
    void BeginEdit(int32_t) override {}
    int32_t SetParameterAutomated(int32_t, double) override { return 1; }
    void EndEdit(int32_t) override {}
    void GenerateMIDIEvent(int32_t, const uint8_t*) override {}
};

// A sawtooth-like ramp of period 97 in both channels, peak 48 / divisor.
struct StereoSignal
{
    StereoSignal(int32_t n, float divisor) : in(2, std::vector<float>(size_t(n))), out(2, std::vector<float>(size_t(n)))
    {
        for (int32_t i = 0; i < n; ++i)
            in[0][size_t(i)] = in[1][size_t(i)] = float((i % 97) - 48) / divisor;
        ip[0] = in[0].data();
        ip[1] = in[1].data();
        op[0] = out[0].data();
        op[1] = out[1].data();
    }
    std::vector<std::vector<float>> in, out;
    float* ip[2];
    float* op[2];
};
}  // namespace benchplugin
