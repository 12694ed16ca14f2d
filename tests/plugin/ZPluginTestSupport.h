#pragma once
// Test doubles of the plug-in layer: a plug-in whose class processing is a gain with a known latency, and an
// adapter that records what the plug-in asks of the host. Signals are stereo, non-interleaved.
#include "library/core/ZException.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/plugin/host/ZAudioPluginAdapter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport
{
// out = gain x input delayed by latency internal samples; records the lengths it is called with.
class GainPlugin : public ZAudioPlugin
{
public:
    explicit GainPlugin(const ZString& name = ZString("Test Gain"), int32_t latencySamples = 0)
        : ZAudioPlugin(name), latency(latencySamples), level(0, 4, 1)
    {
        level.InitReal(this, ZString("Level"), ZString("Level"), ZString());
        lengths.reserve(1 << 16);
    }

    int32_t GetLatency() const override
    {
        if (onLatencyAsked)
            std::exchange(onLatencyAsked, nullptr)();
        return latency;
    }
    // Runs once, the next time the latency is asked: a test's step in the middle of a graph's build.
    mutable std::function<void()> onLatencyAsked;
    void Setup_Locked() override
    {
        ++setups;
        ZAudioPlugin::Setup_Locked();
    }
    void ResetState() override
    {
        if (resetCounter != nullptr)
            ++*resetCounter;
        for (auto& h : history)
            std::fill(h.begin(), h.end(), 0.0f);
        positions[0] = positions[1] = 0;
    }
    void UpdateProcessing() override
    {
        // Runs on the audio thread too (a pending update): allocates only when the latency changed.
        for (auto& h : history)
            if (h.size() != size_t(std::max(latency, 1)))
                h.assign(size_t(std::max(latency, 1)), 0.0f);
    }
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override
    {
        if (recordLengths && lengths.size() < lengths.capacity())
            lengths.push_back(n);
        ++calls;
        if (throwInProcess)
        {
            // Half-written output first: the chain must not let it through.
            outputs[0][0] = 123.0f;
            throw ZException(ZString("processing failed"));
        }
        const float g = float(gain * level.GetCurrentValue());
        for (int32_t c = 0; c < std::min(GetChannelCount(), 2); ++c)
        {
            const float* x = inputs != nullptr ? inputs[c] : nullptr;
            float* y = outputs[c];
            for (int32_t i = 0; i < n; ++i)
            {
                const float in = x != nullptr ? x[i] : 0.0f;
                float v = in;
                if (latency > 0)
                {
                    float& slot = history[c][size_t(positions[c])];
                    v = slot;
                    slot = in;
                    positions[c] = (positions[c] + 1) % latency;
                }
                y[i] = overrideOutput ? constantOutput : v * g;
            }
        }
    }

    int32_t latency;
    int32_t setups = 0;
    // Counts the resets where the test can read it after the plug-in is gone.
    int32_t* resetCounter = nullptr;
    double gain = 1.0;
    bool overrideOutput = false;
    float constantOutput = 0;
    bool recordLengths = false;
    bool throwInProcess = false;
    std::vector<int32_t> lengths;
    int64_t calls = 0;
    ZValueParameter level;
    std::vector<float> history[2];
    int32_t positions[2] = {0, 0};
};

class TestAdapter : public ZAudioPluginAdapter
{
public:
    explicit TestAdapter(ZAudioPlugin& plugin) : ZAudioPluginAdapter(plugin) {}
    void BeginEdit(int32_t row) override { edits.push_back("begin " + std::to_string(row)); }
    int32_t SetParameterAutomated(int32_t row, double) override
    {
        automatedRows.push_back(row);
        edits.push_back("set " + std::to_string(row));
        return 1;
    }
    void EndEdit(int32_t row) override { edits.push_back("end " + std::to_string(row)); }
    void ReportLatency(int32_t samples) override
    {
        ZAudioPluginInterface::ReportLatency(samples);
        latencies.push_back(samples);
    }
    void GenerateMIDIEvent(int32_t offset, const uint8_t bytes[4]) override
    {
        if (midiOut.size() < midiOut.capacity())
            midiOut.push_back({offset, bytes[0]});
    }
    void SendBypassAutomation() override { ++bypassSends; }
    int32_t ChangeEditorSize(int32_t width, int32_t height) override
    {
        editorSizes.push_back({width, height});
        return 1;
    }

    int32_t bypassSends = 0;
    std::vector<std::pair<int32_t, int32_t>> editorSizes;
    std::vector<int32_t> latencies;
    std::vector<int32_t> automatedRows;
    std::vector<std::string> edits;  // "begin ROW", "set ROW", "end ROW" in call order
    std::vector<std::pair<int32_t, uint8_t>> midiOut = std::vector<std::pair<int32_t, uint8_t>>();
};

// Runs the signal through the adapter in blocks of the given size; returns the output channels.
inline std::vector<std::vector<float>> RunInBlocks(ZAudioPluginAdapter& adapter,
                                                   const std::vector<std::vector<float>>& input, int32_t block)
{
    const size_t channels = input.size();
    const int32_t total = int32_t(input[0].size());
    std::vector<std::vector<float>> in = input;
    std::vector<std::vector<float>> out(channels, std::vector<float>(size_t(total), 0.0f));
    std::vector<float*> ip(channels);
    std::vector<float*> op(channels);
    for (int32_t done = 0; done < total; done += block)
    {
        const int32_t m = std::min(block, total - done);
        for (size_t c = 0; c < channels; ++c)
        {
            ip[c] = in[c].data() + done;
            op[c] = out[c].data() + done;
        }
        adapter.ProcessAudio(ip.data(), op.data(), m);
    }
    return out;
}

// A set-up stereo plug-in with its adapter.
struct Rig
{
    explicit Rig(int32_t latency = 0, double rate = 48000, int32_t maxBlock = 8192, int32_t channels = 2)
        : plugin(ZString("Test Gain"), latency), adapter(plugin)
    {
        plugin.Initialize();
        adapter.SetHostChannelCounts(channels, channels);
        adapter.SetSampleRate(rate);
        adapter.SetMaxBlockSize(maxBlock);
        adapter.ApplyProcessingSetup(false);
        adapter.midiOut.reserve(64);
    }

    // Runs the signal through in blocks of the given size; returns the output channels.
    std::vector<std::vector<float>> Run(const std::vector<std::vector<float>>& input, int32_t block)
    {
        return RunInBlocks(adapter, input, block);
    }

    GainPlugin plugin;
    TestAdapter adapter;
};

inline std::vector<std::vector<float>> Noise(size_t channels, size_t n, uint32_t seed)
{
    std::vector<std::vector<float>> s(channels, std::vector<float>(n));
    uint32_t x = seed;
    for (auto& c : s)
        for (float& v : c)
        {
            x = x * 1664525u + 1013904223u;
            v = float(int32_t(x >> 8) - (1 << 23)) / float(1 << 24);
        }
    return s;
}

// The first sample at which a channel differs from the expected one (the expected length when none does).
inline size_t FirstDifference(const std::vector<float>& out, const std::vector<float>& expected)
{
    size_t first = 0;
    while (first < expected.size() && first < out.size() && out[first] == expected[first])
        ++first;
    return first;
}
}  // namespace testsupport
