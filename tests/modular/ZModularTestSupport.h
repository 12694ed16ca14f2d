#pragma once
// Test doubles of the modular host: small modules installed as the factories of a few registry types, a set-up
// host with its adapter, and a catcher for warning boxes.
//
//   "VolPan"    (1 in, 1 out)  gain 1, no latency
//   "Saturator" (1 in, 1 out)  gain 0.5
//   "Limiter"   (1 in, 1 out)  gain 1, latency 100
//   "Ratio"     (2 in, 1 out)  throws in every block
//   "Transient" (2 in, 1 out)  gain 1, no latency
//   "Mixer", "Crossover"       the host's own building blocks

#include "library/core/ZSystem.h"
#include "library/modular/ZAudioPluginModular.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <string>
#include <vector>

namespace testsupport
{
inline ZAudioPlugin* MakeGain(const char* name, double gain, int32_t latency, bool throws)
{
    auto* module = new GainPlugin(ZString(name), latency);
    module->gain = gain;
    module->throwInProcess = throws;
    return module;
}

inline ZAudioPlugin* CreateUnityModule(ZModule*) { return MakeGain("Unity", 1.0, 0, false); }
inline ZAudioPlugin* CreateHalfModule(ZModule*) { return MakeGain("Half", 0.5, 0, false); }
inline ZAudioPlugin* CreateLatentModule(ZModule*) { return MakeGain("Latent", 1.0, 100, false); }
inline ZAudioPlugin* CreateThrowingModule(ZModule*) { return MakeGain("Throwing", 1.0, 0, true); }

// Installs the test factories for the life of the object (before any host is built).
class TestModuleTypes
{
public:
    TestModuleTypes()
    {
        Install("VolPan", CreateUnityModule);
        Install("Saturator", CreateHalfModule);
        Install("Limiter", CreateLatentModule);
        Install("Ratio", CreateThrowingModule);
        Install("Transient", CreateUnityModule);
    }
    ~TestModuleTypes()
    {
        for (const auto& id : installed_)
            ZModuleType::InstallFactory(ZString(id.c_str()), nullptr);
    }
    TestModuleTypes(const TestModuleTypes&) = delete;
    TestModuleTypes& operator=(const TestModuleTypes&) = delete;

private:
    void Install(const char* id, ZModuleTypeFactory factory)
    {
        ZModuleType::InstallFactory(ZString(id), factory);
        installed_.emplace_back(id);
    }
    std::vector<std::string> installed_;
};

// Collects warning boxes instead of showing them.
class WarningCatcher
{
public:
    WarningCatcher()
    {
        Messages().clear();
        SetWarningBoxHook([](const ZString& text) { Messages().push_back(text.ToUTF8String()); });
    }
    ~WarningCatcher() { SetWarningBoxHook(nullptr); }
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }
};

// A set-up stereo modular host (6 buses) with its adapter; sleep on silence off so that every block runs.
struct ModularRig
{
    explicit ModularRig(int32_t buses = 6, double rate = 48000, int32_t maxBlock = 512, int32_t channels = 2)
        : host(nullptr, buses), adapter(host)
    {
        host.GetOptions().sleepOnSilence = false;
        host.Initialize();
        adapter.SetHostChannelCounts(channels, channels);
        adapter.SetSampleRate(rate);
        adapter.SetMaxBlockSize(maxBlock);
        adapter.ApplyProcessingSetup(false);
    }

    const ZModuleType& Type(const char* id) { return *host.FindModuleType(ZString(id)); }
    ZModuleSlot& Add(const char* id, int32_t bus, int32_t row) { return host.AddModule(bus, row, Type(id), false); }
    // Rebuilds after direct edits of slots (as the editor does).
    void Rebuild() { host.RebuildGraphLocked(); }

    // Runs the signal through in blocks of the given size; returns the output channels.
    std::vector<std::vector<float>> Run(const std::vector<std::vector<float>>& input, int32_t block)
    {
        return RunInBlocks(adapter, input, block);
    }

    ZAudioPluginModularFX host;
    TestAdapter adapter;
};

inline std::vector<std::vector<float>> Impulse(size_t channels, size_t n, size_t at = 0)
{
    std::vector<std::vector<float>> s(channels, std::vector<float>(n, 0.0f));
    for (auto& c : s)
        c[at] = 1.0f;
    return s;
}
}  // namespace testsupport
