// The large delay memories of one plug-in instance at 48 kHz taken and given back, as an instance's life does:
// ten ring slabs of 880 000 bytes and two 2 MiB windows, each page written once when taken (as their owners do,
// so that the audio thread never takes a page's first touch), a few pages written as one block would, then all
// given back. Argument 0: no chunk is kept (each instance maps, the system zeroes at first touch, and unmaps
// its chunks, as every instance did before chunks were kept); 1: the chunks the last instance emptied are kept
// for the next. Reports ms per instance.
#include "library/dsp/common/ZLargePageArena.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr size_t kPageFloats = 4096 / sizeof(float);

void Instance(std::vector<ZLargePageFloats>& pieces)
{
    for (int32_t i = 0; i < 10; ++i)
        pieces.emplace_back(880000 / sizeof(float));
    for (int32_t i = 0; i < 2; ++i)
        pieces.emplace_back(size_t(1) << 19);
    for (ZLargePageFloats& p : pieces)
    {
        for (size_t at = 0; at < p.size(); at += kPageFloats)
            p.data()[at] = 0.0f;
        // A block's writes: one page in three of a slab.
        for (size_t at = 0; p.size() < (size_t(1) << 19) && at < p.size(); at += 3 * kPageFloats)
            p.data()[at + 17] = 0.5f;
    }
    benchmark::DoNotOptimize(pieces.front().data()[17]);
    pieces.clear();
}

void BM_InstanceMemory(benchmark::State& state)
{
    const bool keep = state.range(0) != 0;
    std::vector<ZLargePageFloats> pieces;
    pieces.reserve(16);
    // Without keeping, every emptied chunk goes back to the system at once.
    ZLargePageArena::ReleaseKept(keep);
    for (auto _ : state)
        Instance(pieces);
    ZLargePageArena::ReleaseKept(true);
}
BENCHMARK(BM_InstanceMemory)->ArgName("keep")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}  // namespace
