#pragma once
// A module of the product graph driven as its modular host drives it: set up from a host plug-in, then processed
// block by block through its host-block entry with its input ports and output ports laid out port after port.
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/plugin/host/ZPluginTransport.h"
#include "library/runtime/ZModule.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace moduletest
{
using Signal = std::vector<std::vector<float>>;

// Value and effective value as the host's automation leaves them: the previous effective value stays, so the
// module ramps from it.
inline void Automate(ZValueParameter& p, double value)
{
    p.GetValue().Set(value);
    p.GetValue().Clamp();
    p.StoreEffective(p.GetValue().Get());
    p.FireValueChanged();
}
// Value, effective and previous value at once: no ramp.
inline void Jump(ZValueParameter& p, double value)
{
    p.GetValue().Set(value);
    p.GetValue().Clamp();
    p.CommitEffective();
    p.FireValueChanged();
}
inline void Choose(ZListParameter& p, int32_t index)
{
    p.GetValue().Set(index);
    p.FireValueChanged();
}
inline void Switch(ZSwitchParameter& p, bool on) { p.SetNormalized(on ? 1.0 : 0.0); }

template <class Module>
struct ModuleRig
{
    ModuleRig(ZAudioPlugin* (*factory)(ZModule&), double rate = 48000, int32_t maxBlock = 4096)
        : host(ZString("Host"), 0), adapter(host)
    {
        host.Initialize();
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(rate);
        adapter.SetMaxBlockSize(maxBlock);
        adapter.ApplyProcessingSetup(false);
        module.reset(dynamic_cast<Module*>(factory(moduleObject)));
        module->SetHostPlugin(&host);
        module->Initialize();
        host.CopySettingsToChild(*module, true);
    }
    ~ModuleRig() { module->Uninitialize(); }

    // Runs port-major signals (ports x 2 channels) through in blocks; outPorts output ports of 2 channels.
    Signal Run(const Signal& input, int32_t block, int32_t outPorts = 1,
               const std::function<void(int32_t)>& beforeBlock = nullptr)
    {
        const int32_t total = int32_t(input[0].size());
        Signal in = input;
        Signal out(size_t(2 * outPorts), std::vector<float>(size_t(total), 0.0f));
        std::vector<float*> ip(in.size());
        std::vector<float*> op(out.size());
        int32_t index = 0;
        for (int32_t done = 0; done < total; done += block, ++index)
        {
            if (beforeBlock)
                beforeBlock(index);
            const int32_t m = std::min(block, total - done);
            for (size_t c = 0; c < in.size(); ++c)
                ip[c] = in[c].data() + done;
            for (size_t c = 0; c < out.size(); ++c)
                op[c] = out[c].data() + done;
            module->ProcessBlock(ip.data(), op.data(), m, transport);
        }
        return out;
    }

    // The module's stored state, and its bytes as the document writer gives them.
    void Save(ZXMLNode& root) const
    {
        ZStoreContext save{ZStoreContext::kSaving, &root};
        module->StoreLock(save);
    }
    ZString SavedBytes() const
    {
        ZXMLNode root(ZString("PluginSettings"));
        Save(root);
        return ZXMLDocument::SaveToBinaryText(root);
    }
    void Load(ZXMLNode& root)
    {
        ZStoreContext load{0, &root};
        module->StoreLock(load);
    }

    ZModule moduleObject;
    testsupport::GainPlugin host;
    testsupport::TestAdapter adapter;
    std::unique_ptr<Module> module;
    ZPluginTransport transport;
};

// Main and side-chain (or a single port) of n samples each.
inline Signal Ports(const Signal& main, const Signal& side)
{
    Signal s = main;
    s.insert(s.end(), side.begin(), side.end());
    return s;
}

inline Signal Scaled(Signal s, float k)
{
    for (auto& c : s)
        for (float& v : c)
            v *= k;
    return s;
}
}  // namespace moduletest
