#pragma once
// What both wide builds' kernel benchmarks share: the buffers, the filter sections, the common recursive-filter
// slots and the registration of two builds of every slot back to back.
#include "library/kernels/ZFilterKernels.h"
#include "library/kernels/ZVectorKernels.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace widekernelbench
{
namespace VK = ZVectorKernels;
constexpr int32_t kN = 4096;

struct Buffers
{
    std::vector<float> f[6];
    std::vector<float> wide;
    std::vector<double> d[2];
    std::vector<float> table = std::vector<float>(8195);
    const float* tablePointer = table.data() + 1;
    Buffers()
    {
        platform::SetFlushToZero();
        for (int k = 0; k < 6; ++k)
        {
            f[k].resize(2 * kN + 128);
            for (size_t i = 0; i < f[k].size(); ++i)
                f[k][i] = 0.9f * std::sin(0.01f * float(i) * float(k + 1)) + 0.05f;
        }
        for (auto& v : d)
        {
            v.resize(2 * kN + 64);
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = 0.7 * std::sin(0.002 * double(i)) + 0.1;
        }
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = std::sin(6.2831853f * float(i) / 8192.0f);
        for (int k = 0; k < 2; ++k)
            for (size_t i = 0; i < f[k + 4].size(); ++i)
                f[k + 4][i] = std::fabs(f[k + 4][i]);  // phases and gains in [0, 1)
        wide.resize(size_t(kN) * 8 + 64);
        for (size_t i = 0; i < wide.size(); ++i)
            wide[i] = std::cos(0.003f * float(i));
    }
    float* F(int k) { return f[k].data() + 64; }
    double* D(int k) { return d[k].data() + 32; }
};

// Low-pass sections as the oversampler and the crossovers run them; the pairs' records made as set-up code makes
// them. Each build of a slot runs its own copy, so that neither inherits the other's states.
struct FilterRig
{
    std::vector<ZFilterCoefficients> c;
    std::vector<ZFilterSectionState> s;
    std::vector<ZFilterCoefficients*> cp;
    std::vector<ZFilterSectionState*> sp;
    ZSharedKernelState pair;
    double history[8] = {};
    FilterRig(int count, bool pairing) : c(size_t(count)), s(size_t(count))
    {
        for (int k = 0; k < count; ++k)
        {
            const double w = 0.3, q = 0.5 + 0.1 * k;
            const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q), a0 = 1.0 + alpha;
            c[k].b0 = (1.0 - cw) / 2.0 / a0;
            c[k].b1 = (1.0 - cw) / a0;
            c[k].b2 = c[k].b0;
            c[k].a1 = 2.0 * cw / a0;
            c[k].a2 = -(1.0 - alpha) / a0;
            c[k].changed = 1;
        }
        c[0].pairing = pairing ? 1 : 0;
        VK::PrepareCascade(c.data(), s.data(), count);
        for (int k = 0; k < count; ++k)
        {
            cp.push_back(&c[k]);
            sp.push_back(&s[k]);
        }
        if (count >= 2)
            VK::MultiplySections(&pair, &c[0], &c[1]);
    }
};

// One rig per build of a slot (by level), made at the slot's first run, before it is timed.
template <int Count, bool Pairing>
FilterRig& Rig(int32_t level)
{
    static std::array<std::unique_ptr<FilterRig>, 16> rigs;
    std::unique_ptr<FilterRig>& rig = rigs[size_t(level)];
    if (!rig)
        rig = std::make_unique<FilterRig>(Count, Pairing);
    return *rig;
}

struct Slot
{
    const char* name;
    std::function<void(int32_t level, Buffers&)> run;
};

// The recursive filters both builds have: the one-pole follower, the double sections, the saturating section, the
// pair set-up kernels (one call each) and a fused pair in place.
inline void AddFilterSlots(std::vector<Slot>& slots)
{
    const std::vector<Slot> filters = {
        {"OnePole", [](int32_t l, Buffers& b)
         { benchmark::DoNotOptimize(VK::OnePole.KernelFor(l)(b.F(0), b.F(1), kN, 0.01, 0.99, 0.0)); }},
        {"BiquadPairDouble",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<1, false>(l);
             VK::BiquadPairDouble.KernelFor(l)(&r.c[0], &r.s[0], b.D(0), b.D(1), kN);
         }},
        {"BiquadPairDoubleAlias",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<1, false>(l);
             VK::BiquadPairDoubleAlias.KernelFor(l)(&r.c[0], &r.s[0], b.D(0), b.D(1), kN);
         }},
        {"BiquadSoftClip",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<1, false>(l);
             VK::BiquadSoftClip.KernelFor(l)(&r.c[0], &r.s[0], b.F(1), b.F(0), kN, 0.5);
         }},
        {"MultiplySections",
         [](int32_t l, Buffers&)
         {
             FilterRig& r = Rig<2, false>(l);
             VK::MultiplySections.KernelFor(l)(&r.pair, &r.c[0], &r.c[1]);
             benchmark::DoNotOptimize(r.pair.b2);
         }},
        {"DesignSectionCoefficients",
         [](int32_t l, Buffers&)
         {
             FilterRig& r = Rig<2, false>(l);
             VK::DesignSectionCoefficients.KernelFor(l)(&r.pair);
             benchmark::DoNotOptimize(r.pair.lookAheadStorage[7]);
         }},
        {"BiquadInPlaceDouble",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<2, false>(l);
             VK::BiquadInPlaceDouble.KernelFor(l)(&r.pair, r.history, b.D(1), kN);
         }},
    };
    slots.insert(slots.end(), filters.begin(), filters.end());
}

inline Buffers& Shared()
{
    static Buffers buffers;
    return buffers;
}

// A build: its name in the benchmarks' names and its level.
struct Build
{
    const char* name;
    int32_t level;
};

// Every slot in the narrower build, then in the wider one, on the shared buffers; nothing below the wider level.
inline void Register(const std::vector<Slot>& slots, Build narrower, Build wider)
{
    if (GetCPUFeatureLevel() < wider.level)
        return;
    for (const Slot& slot : slots)
        for (const Build& build : {narrower, wider})
        {
            const auto run = slot.run;
            const int32_t l = build.level;
            benchmark::RegisterBenchmark((std::string(slot.name) + "/" + build.name).c_str(),
                                         [run, l](benchmark::State& state)
                                         {
                                             Buffers& b = Shared();
                                             run(l, b);
                                             for (auto _ : state)
                                             {
                                                 run(l, b);
                                                 benchmark::ClobberMemory();
                                             }
                                             state.SetItemsProcessed(state.iterations() * kN);
                                         });
        }
}
}
