// The 512-bit build of each slot beside the 256-bit build of the same slot (ZWideKernelBench.h: three sizes, hot
// and cold buffers, the two builds interleaved in one benchmark; its ratio is the AVX2 time over the AVX-512
// time). Registers nothing on a processor below level 9.
#include "bench/kernels/ZWideKernelBench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
using namespace widekernelbench;

// Every slot, then the strides, cascades and waveform variants that take other paths in the 512-bit build.
std::vector<Slot> Slots()
{
    std::vector<Slot> slots = AllSlots();
    const std::vector<Slot> more = {
        {"GatherStrided/4", VK::GatherStrided, [](auto k, Buffers& b) { k(b.F(0), b.W(), b.n, 4); }},
        {"GatherStrided/8", VK::GatherStrided, [](auto k, Buffers& b) { k(b.F(0), b.W(), b.n, 8); }},
        {"AccumulateStrided/8", VK::AccumulateStrided, [](auto k, Buffers& b) { k(b.F(3), b.W(), b.n, 8); }},
        {"WaveformType5/cubic", VK::WaveformType5,
         [](auto k, Buffers& b) { k(&b.tablePointer, b.F(0), b.F(4), b.F(5), 0, b.n, true); }},
        {"WaveformType7/shift30", VK::WaveformType7,
         [](auto k, Buffers& b) { k(&b.tablePointer, b.F(0), b.F(4), b.F(5), 30, b.n, false); }},
        {"WaveformType29/cubic", VK::WaveformType29,
         [](auto k, Buffers& b) { k(&b.tablePointer, b.F(0), b.F(4), b.F(5), 0, b.n, true); }},
        {"BiquadCascade/16", VK::BiquadCascade,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<16, false>(b.level);
             k(r.c.data(), r.s.data(), 16, b.F(1), b.F(0), b.n, true);
         }},
        {"BiquadCascadeMulti/10paired", VK::BiquadCascadeMulti,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<10, true>(b.level);
             k(r.cp.data(), r.sp.data(), 10, b.F(1), b.F(0), b.n, true);
         }},
        {"BiquadCascadeDouble/10paired", VK::BiquadCascadeDouble,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<10, true>(b.level);
             k(r.c.data(), r.s.data(), 10, b.D(0), b.D(1), b.n, true);
         }},
        {"BiquadCascadeMultiDouble/8", VK::BiquadCascadeMultiDouble,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<8, false>(b.level);
             k(r.cp.data(), r.sp.data(), 8, b.D(0), b.D(1), b.n, true);
         }},
    };
    slots.insert(slots.end(), more.begin(), more.end());
    return slots;
}

void Register() { widekernelbench::Register(Slots(), {"AVX2", VK::kLevelAvx2}, {"AVX512", VK::kLevelAvx512}); }

const bool kRegistered = (Register(), true);
}

BENCHMARK_MAIN();
