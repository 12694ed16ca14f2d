/*
 * Builds a plugin together with an adapter that feeds it audio in blocks, and supplies input
 * signals, level measures and state helpers around it. Rig creates the plugin on a module shared
 * by the whole test program, initialises it and applies a two-channel setup, so a test can call
 * Run at once. Band settings written through SetBand reach the engine by way of its pending-update
 * flag. SaveState and LoadState both go through StoreLock and differ in the mode of the context
 * they pass.
 */
#pragma once
// A dynamic equaliser module behind a test adapter, signals and measures for its tests.
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/modules/dynamiceq/ZDynamicEqPlugin.h"
#include "library/runtime/ZModule.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dyneqtest
{
using Channels = std::vector<std::vector<float>>;
constexpr double kPi = 3.141592653589793;

inline ZModule& SharedModule()
{
    // Created on first use and never deleted, so plugins that refer to it can be torn down late,
    // even during program exit.
    static ZModule* const module = new ZModule();
    return *module;
}

inline std::string Text(const ZString& s) { return s.ToUTF8String(); }

// Value and effective value at once, as a host's change reaches a parameter.
inline void Set(ZValueParameter& p, double value)
{
    // Clamp comes right after Set, so a request outside the range is already limited when it is
    // committed and announced.
    p.GetValue().Set(value);
    p.GetValue().Clamp();
    p.CommitEffective();
    p.FireValueChanged();
}

struct Rig
{
    explicit Rig(bool lean = false, double rate = 48000, int32_t maxBlock = 4096)
        : plugin(static_cast<ZDynamicEqPlugin*>(lean ? ZDynamicEqPlugin::CreateDynamicEq(SharedModule())
                                                     : ZDynamicEqPlugin::CreateDynamicEqEx(SharedModule()))),
          adapter(*plugin)
    {
        plugin->Initialize();
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(rate);
        adapter.SetMaxBlockSize(maxBlock);
        adapter.ApplyProcessingSetup(false);
    }
    // The body runs before the members go, and they go in reverse order of declaration: adapter
    // first, then plugin. The adapter is built from *plugin, so plugin must stay declared above
    // it.
    ~Rig() { plugin->Uninitialize(); }
    Channels Run(const Channels& input, int32_t block) { return testsupport::RunInBlocks(adapter, input, block); }
    ZDynamicEqBand& Band(int32_t i) { return plugin->engine.points[i]; }
    // A band's fields as an editor sets them, the processing told.
    void SetBand(int32_t i, int32_t type, double hz, double gainDb, double q)
    {
        ZDynamicEqBand& b = Band(i);
        b.Enabled = true;
        b.Type = type;
        b.X = std::log10(hz);
        b.Y = gainDb;
        b.Q = ZEqQPosition::FromQ(q);
        // The fields must be complete before this call, and the flag is raised last, so the next
        // update sees the whole new band.
        b.SyncApplied();
        plugin->engine.updatePending.store(true);
    }

    std::unique_ptr<ZDynamicEqPlugin> plugin;
    testsupport::TestAdapter adapter;
};

inline std::vector<float> Tone(double f, double amplitude, int32_t n, double fs)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j)
        v[size_t(j)] = float(amplitude * std::sin(2 * kPi * f * j / fs));
    return v;
}

// White noise from a fixed sequence.
inline std::vector<float> Noise(int32_t n, uint64_t seed, double amplitude = 0.3)
{
    std::vector<float> v(static_cast<size_t>(n));
    uint64_t x = seed;
    for (auto& s : v)
    {
        // Unsigned overflow wraps modulo 2^64, so one seed gives the same sequence everywhere. The
        // upper 53 bits become a fraction in [0, 1), which is then stretched to the range from
        // -amplitude to amplitude.
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        s = float(amplitude * (double((x >> 11) & ((1ull << 53) - 1)) / double(1ull << 53) * 2.0 - 1.0));
    }
    return v;
}

// Pink noise (Paul Kellet's filter over white noise).
inline std::vector<float> PinkNoise(int32_t n, uint64_t seed)
{
    std::vector<float> w = Noise(n, seed, 1.0);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (auto& s : w)
    {
        const double white = s;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        s = float(0.05 * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362));
        // Set after the output is formed, so this term enters one sample late.
        b6 = white * 0.115926;
    }
    return w;
}

inline double Rms(const std::vector<float>& v, size_t from = 0)
{
    double s = 0;
    for (size_t j = from; j < v.size(); ++j)
        s += double(v[j]) * v[j];
    return std::sqrt(s / double(std::max<size_t>(v.size() - from, 1)));
}

inline double Db(double ratio) { return 20.0 * std::log10(ratio); }

inline void SaveState(ZDynamicEqPlugin& p, ZXMLNode& root)
{
    ZStoreContext save{ZStoreContext::kSaving, &root};
    p.StoreLock(save);
}

// The bytes of a document as a state chunk holds them.
inline std::string Bytes(const ZXMLNode& root)
{
    ZMemoryStream stream;
    ZXMLDocument::Save(root, stream, true);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
}

inline std::string StateBytes(ZDynamicEqPlugin& p)
{
    ZXMLNode root(ZString("ZDynamicEqsettings"));
    SaveState(p, root);
    return Bytes(root);
}

inline void LoadState(ZDynamicEqPlugin& p, ZXMLNode& root)
{
    ZStoreContext load{0, &root};
    p.StoreLock(load);
}
}  // namespace dyneqtest
