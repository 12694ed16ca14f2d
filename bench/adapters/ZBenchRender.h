#pragma once
// What the render benchmarks share: the plug-in module under test and 60 s of stereo noise at 48 kHz.
#include "tools/host/ZRenderSession.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchrender
{
constexpr double kSeconds = 60.0;
constexpr double kRate = 48000.0;

// AUROVANE_BENCH_PLUGIN in the environment, else the module the build names.
inline std::string ModulePath()
{
    if (const char* path = std::getenv("AUROVANE_BENCH_PLUGIN"))
        return path;
#ifdef AUROVANE_BENCH_PLUGIN
    return AUROVANE_BENCH_PLUGIN;
#else
    return std::string();
#endif
}

// The peer reverb of the render benchmarks (Debian's dragonfly-reverb-vst).
constexpr const char* kPeer = "/usr/lib/lxvst/DragonflyHallReverb-vst.so";

// The module under test; empty, with the benchmark skipped, when it or the peer is missing.
inline std::string ModuleBesidePeer(benchmark::State& state)
{
    const std::string ours = ModulePath();
    if (ours.empty() || !std::filesystem::exists(ours))
    {
        state.SkipWithError("no plug-in module (set AUROVANE_BENCH_PLUGIN)");
        return std::string();
    }
    if (!std::filesystem::exists(kPeer))
    {
        state.SkipWithError("the peer (dragonfly-reverb-vst) is not installed");
        return std::string();
    }
    return ours;
}

inline const ZChannels& Noise()
{
    static const ZChannels noise = MakeNoise(2, int64_t(kSeconds * kRate), 1, 0.5f);
    return noise;
}
}  // namespace benchrender
