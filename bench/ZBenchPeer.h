#pragma once
// The peer reverb the reverb benchmarks run beside ours: Debian's dragonfly-reverb-vst, Dragonfly Hall Reverb.
#include <benchmark/benchmark.h>

#include <filesystem>

namespace benchpeer
{
constexpr const char* kPath = "/usr/lib/lxvst/DragonflyHallReverb-vst.so";

// False, with the benchmark skipped, when the peer is not installed.
inline bool Installed(benchmark::State& state)
{
    if (std::filesystem::exists(kPath))
        return true;
    state.SkipWithError("the peer (dragonfly-reverb-vst) is not installed");
    return false;
}
}  // namespace benchpeer
