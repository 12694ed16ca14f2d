#pragma once
// What the render benchmarks share: the plug-in module under test and 60 s of stereo noise at 48 kHz.
#include "bench/ZBenchPeer.h"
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

constexpr const char* kPeer = benchpeer::kPath;

// The module under test; empty, with the benchmark skipped, when it or the peer is missing.
inline std::string ModuleBesidePeer(benchmark::State& state)
{
    const std::string ours = ModulePath();
    if (ours.empty() || !std::filesystem::exists(ours))
    {
        state.SkipWithError("no plug-in module (set AUROVANE_BENCH_PLUGIN)");
        return std::string();
    }
    return benchpeer::Installed(state) ? ours : std::string();
}

inline const ZChannels& Noise()
{
    static const ZChannels noise = MakeNoise(2, int64_t(kSeconds * kRate), 1, 0.5f);
    return noise;
}
}  // namespace benchrender
