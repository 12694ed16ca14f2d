#pragma once
// The product's default state in a test adapter at a given rate, with its reverb engines reachable and an impulse
// rendered in 512-sample blocks.
#include "library/modular/ZModuleSlot.h"
#include "library/modules/reverb/ZDeepverbPlugin.h"
#include "product/CustomPlugin.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace producttest
{
using Channels = std::vector<std::vector<float>>;

struct Product
{
    // Offline by default: renders are reproducible; online, structure changes build on the worker threads.
    explicit Product(double rate, bool offline = true)
        : plugin(new CustomPlugin(ZPluginCreateInfo{nullptr, ZString("Aurovane"), ZString()})), adapter(Init(*plugin))
    {
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(rate);
        adapter.SetMaxBlockSize(1024);
        adapter.SetOfflineAndSetup(offline);
        adapter.ApplyProcessingSetup(false);
    }
    ~Product() { plugin->Uninitialize(); }
    static CustomPlugin& Init(CustomPlugin& p)
    {
        p.Initialize();
        return p;
    }

    ZDeepverbPlugin& Engine(int32_t k) const
    {
        auto& modular = dynamic_cast<ZAudioPluginModular&>(plugin->FindModuleByID(ZString("Modular 1")).GetModule());
        return dynamic_cast<ZDeepverbPlugin&>(
            modular.FindModuleByID(ZString("Deepverb ") + ZString::FromInteger(k)).GetModule());
    }

    // The host row of the product control with this name; -1 when there is none.
    int32_t ControlRow(const char* name) const
    {
        ZMultiParameterHost& controls = plugin->GetProductMultiParameters();
        for (int32_t i = 0; i < plugin->GetHostParameterCount(); ++i)
            if (controls.Get(i).Name == ZString(name))
                return i;
        return -1;
    }

    void SetControl(int32_t index, double value)
    {
        ZMultiParameter& mp = plugin->GetProductMultiParameters().Get(index);
        mp.GetValueParameter().SetBoth(value);
        mp.UpdateTargets(false, true);
    }

    Channels RenderImpulse(double seconds)
    {
        const int32_t total = int32_t(seconds * plugin->GetSampleRate());
        Channels in(2, std::vector<float>(size_t(total), 0.0f));
        in[0][0] = in[1][0] = 1.0f;
        return Render(in);
    }

    // A stereo input through the plug-in in 512-sample blocks.
    Channels Render(Channels& in)
    {
        const int32_t total = int32_t(in[0].size());
        Channels out(2, std::vector<float>(size_t(total), 0.0f));
        for (int32_t at = 0; at < total; at += 512)
        {
            const int32_t n = std::min(512, total - at);
            float* ip[2] = {in[0].data() + at, in[1].data() + at};
            float* op[2] = {out[0].data() + at, out[1].data() + at};
            adapter.ProcessAudio(ip, op, n);
        }
        return out;
    }

    std::unique_ptr<CustomPlugin> plugin;
    testsupport::TestAdapter adapter;
};

// Every module of the graph, the nested host's included, with its path of instance names.
inline std::vector<std::pair<std::string, ZAudioPlugin*>> GraphModules(ZAudioPluginModular& top)
{
    std::vector<std::pair<std::string, ZAudioPlugin*>> modules;
    std::vector<std::pair<std::string, ZAudioPluginModular*>> hosts{{"", &top}};
    for (size_t h = 0; h < hosts.size(); ++h)
    {
        ZAudioPluginModular& host = *hosts[h].second;
        for (int32_t row = 0; row < host.GetRowCount(); ++row)
            for (int32_t bus = 0; bus < host.GetBusCount(); ++bus)
                if (ZModuleSlot* slot = host.GetCell(bus, row))
                {
                    const std::string path = hosts[h].first + "/" + slot->GetInstanceName().ToUTF8String();
                    modules.emplace_back(path, &slot->GetModule());
                    if (auto* nested = dynamic_cast<ZAudioPluginModular*>(&slot->GetModule()))
                        hosts.emplace_back(path, nested);
                }
    }
    return modules;
}
}  // namespace producttest
