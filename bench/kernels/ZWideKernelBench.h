#pragma once
// What both wide builds' kernel benchmarks share: the buffers, the filter sections, every slot's run and the
// registration of two builds of each slot side by side.
//
// Each slot runs at 64, 512 and 4096 elements, once on buffers that stay in the first-level cache ("hot") and
// once on buffers that move on through 56 MB with every call ("cold": every call reads lines that left the
// first- and second-level caches). Both builds of a slot run in one benchmark, in alternating batches of calls on the
// same buffers; its counters are the time per call of each build and their ratio (narrower over wider, the median of
// the batches): above 1 the wider build is faster.
#include "library/kernels/ZFilterKernels.h"
#include "library/kernels/ZVectorKernels.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace widekernelbench
{
namespace VK = ZVectorKernels;
constexpr int32_t kSizes[] = {64, 512, 4096};
constexpr int32_t kLargestN = 4096;

// An array of T aligned to 64 bytes.
template <typename T>
struct AlignedArray
{
    struct Free
    {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T, Free> data;
    size_t size = 0;
    explicit AlignedArray(size_t n)
        : data(static_cast<T*>(std::aligned_alloc(64, (n * sizeof(T) + 63) / 64 * 64))), size(n)
    {
    }
    T& operator[](size_t i) { return data.get()[i]; }
};

struct Buffers
{
    // Each array holds its region of cold places after a margin of 64 elements before the first (the convolution
    // reads back from its input).
    static constexpr size_t kRegion = size_t(1) << 20;  // floats (doubles) per array
    static constexpr size_t kWideRegion = size_t(1) << 22;
    static constexpr size_t kMargin = 64;
    std::vector<AlignedArray<float>> f;
    std::vector<AlignedArray<double>> d;
    AlignedArray<float> wide{kWideRegion + 16 * kLargestN + 2 * kMargin};
    std::vector<float> table = std::vector<float>(8195);
    const float* tablePointer = table.data() + 1;
    int32_t n = kLargestN;
    bool cold = false;
    size_t place = 0;  // element offset of the current cold place (a multiple of 16)

    Buffers()
    {
        platform::SetFlushToZero();
        for (int k = 0; k < 6; ++k)
        {
            f.emplace_back(kRegion + 4 * kLargestN + 2 * kMargin);
            for (size_t i = 0; i < f[k].size; ++i)
                f[k][i] = 0.9f * std::sin(0.01f * float(i % 65536) * float(k + 1)) + 0.05f;
        }
        for (int k = 0; k < 2; ++k)
        {
            d.emplace_back(kRegion + 4 * kLargestN + 2 * kMargin);
            for (size_t i = 0; i < d[k].size; ++i)
                d[k][i] = 0.7 * std::sin(0.002 * double(i % 65536)) + 0.1;
        }
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = std::sin(6.2831853f * float(i) / 8192.0f);
        for (int k = 4; k < 6; ++k)
            for (size_t i = 0; i < f[k].size; ++i)
                f[k][i] = std::fabs(f[k][i]);  // phases and gains in [0, 1)
        for (size_t i = 0; i < wide.size; ++i)
            wide[i] = std::cos(0.003f * float(i % 65536));
    }
    float* F(int k) { return f[size_t(k)].data.get() + kMargin + (cold ? place : 0); }
    double* D(int k) { return d[size_t(k)].data.get() + kMargin + (cold ? place : 0); }
    float* W() { return wide.data.get() + kMargin + (cold ? 4 * place : 0); }
    // The side of a square matrix of about n elements.
    int32_t Side() const { return n <= 64 ? 8 : n <= 512 ? 23 : 64; }
    // The next cold place: far enough on that no call finds the previous calls' lines.
    void Next()
    {
        if (!cold)
            return;
        place += (size_t(2 * n) + 64 + 15) / 16 * 16;
        if (place + size_t(4 * n) > kRegion)
            place = 0;
    }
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
    bool sized = true;  // false: one call whatever the count (the set-up kernels), run once
};

// The recursive filters both builds have: the one-pole follower, the double sections, the saturating section, the
// pair set-up kernels (one call each) and a fused pair in place.
inline void AddFilterSlots(std::vector<Slot>& slots)
{
    const std::vector<Slot> filters = {
        {"OnePole", [](int32_t l, Buffers& b)
         { benchmark::DoNotOptimize(VK::OnePole.KernelFor(l)(b.F(0), b.F(1), b.n, 0.01, 0.99, 0.0)); }},
        {"BiquadPairDouble",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<1, false>(l);
             VK::BiquadPairDouble.KernelFor(l)(&r.c[0], &r.s[0], b.D(0), b.D(1), b.n);
         }},
        {"BiquadPairDoubleAlias",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<1, false>(l);
             VK::BiquadPairDoubleAlias.KernelFor(l)(&r.c[0], &r.s[0], b.D(0), b.D(1), b.n);
         }},
        {"BiquadSoftClip",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<1, false>(l);
             VK::BiquadSoftClip.KernelFor(l)(&r.c[0], &r.s[0], b.F(1), b.F(0), b.n, 0.5);
         }},
        {"MultiplySections",
         [](int32_t l, Buffers&)
         {
             FilterRig& r = Rig<2, false>(l);
             VK::MultiplySections.KernelFor(l)(&r.pair, &r.c[0], &r.c[1]);
             benchmark::DoNotOptimize(r.pair.b2);
         },
         false},
        {"DesignSectionCoefficients",
         [](int32_t l, Buffers&)
         {
             FilterRig& r = Rig<2, false>(l);
             VK::DesignSectionCoefficients.KernelFor(l)(&r.pair);
             benchmark::DoNotOptimize(r.pair.lookAheadStorage[7]);
         },
         false},
        {"BiquadInPlaceDouble",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<2, false>(l);
             VK::BiquadInPlaceDouble.KernelFor(l)(&r.pair, r.history, b.D(1), b.n);
         }},
    };
    slots.insert(slots.end(), filters.begin(), filters.end());
}

// Curve shape records (linear and periodic ones begin at the segment end).
constexpr double kLinearShape[] = {9.0, 0.3, -1.7};
constexpr double kQuadraticShape[] = {0.7, -1.3, 0.2};
constexpr double kSqrtQuadraticShape[] = {0.5, -0.4, 0.1, 0.0, 0.0, 0.3, 0.2, 1.1, 0.9};
constexpr double kCubicShape[] = {0.3, -0.6, 1.2, -0.1};
constexpr double kOffsetQuarticShape[] = {0.25, 0.2, -0.5, 0.7, -1.1, 0.3};
constexpr double kTwoSidedShape[] = {0.25, 0.2, -0.5, 0.7, -1.1, 0.3, -0.4, -0.3, 0.6, 0.1, 0.9, -0.2, 0.1};
constexpr double kSquareShape[] = {9.0, 0.1, -0.5, 0.8, 0.0, 3.3};
constexpr double kSawShape[] = {9.0, 0.1, -0.5, 1.5, 2.7};
constexpr double kTriangleShape[] = {9.0, 0.1, -0.5, 1.5, 0.0, 2.7};
constexpr double kStepsShape[] = {9.0, 0.1, -0.5, 0.0, 3.3, 0.4};
constexpr double kPowerShape[] = {2.0, 0.25, -0.5, 1.5, 1.7, 1.6};
constexpr double kTwoSidedPowerShape[] = {2.0, 0.25, -0.5, 1.5, 1.7, 1.6, 2.0, 0.2, 0.1, 0.8, 0.7, 2.2, 0.3};
constexpr double kSineShape[] = {9.0, 0.1, -0.5, 1.5, 0.0, 2.7};

inline std::vector<Slot> AllSlots()
{
    // Kernels that grow or shrink their data in place get a reset through their own inverse or a bounded formula.
    std::vector<Slot> slots = {
        {"DirectConvolve/16taps",
         [](int32_t l, Buffers& b) { VK::DirectConvolve.KernelFor(l)(b.F(1), b.F(0), b.n, b.F(2), 16); }},
        {"AnyAboveThreshold",
         // The strided kernels' source, which no slot writes: every call scans the whole block.
         [](int32_t l, Buffers& b) { benchmark::DoNotOptimize(VK::AnyAboveThreshold.KernelFor(l)(b.W(), b.n, 5.0f)); }},
        {"Negate", [](int32_t l, Buffers& b) { VK::Negate.KernelFor(l)(b.F(0), b.n); }},
        {"Ramp", [](int32_t l, Buffers& b) { benchmark::DoNotOptimize(VK::Ramp.KernelFor(l)(b.F(0), b.n, 0.1, 1e-4)); }},
        {"ModConst", [](int32_t l, Buffers& b) { VK::ModConst.KernelFor(l)(b.F(0), b.F(1), b.n, 0.3f); }},
        {"Mod", [](int32_t l, Buffers& b) { VK::Mod.KernelFor(l)(b.F(0), b.F(1), b.F(2), b.n); }},
        {"Frac", [](int32_t l, Buffers& b) { VK::Frac.KernelFor(l)(b.F(0), b.F(1), b.n); }},
        {"SubFromConst", [](int32_t l, Buffers& b) { VK::SubFromConst.KernelFor(l)(b.F(0), b.F(1), b.n, 1.0f); }},
        {"Clamp", [](int32_t l, Buffers& b) { VK::Clamp.KernelFor(l)(b.F(0), b.F(1), b.n, -0.5f, 0.5f); }},
        {"Difference", [](int32_t l, Buffers& b)
         { benchmark::DoNotOptimize(VK::Difference.KernelFor(l)(b.F(0), b.F(1), b.n, 0.0f)); }},
        {"SecondDifference",
         [](int32_t l, Buffers& b)
         {
             float s = 0, p = 0;
             VK::SecondDifference.KernelFor(l)(b.F(0), b.F(1), b.n, s, p);
         }},
        {"Deinterleave", [](int32_t l, Buffers& b) { VK::Deinterleave.KernelFor(l)(b.F(0), b.F(1), b.F(2), b.n); }},
        {"GatherStrided/2",
         [](int32_t l, Buffers& b) { VK::GatherStrided.KernelFor(l)(b.F(0), b.W(), b.n, 2); }},
        {"GatherStrided/3",
         [](int32_t l, Buffers& b) { VK::GatherStrided.KernelFor(l)(b.F(0), b.W(), b.n, 3); }},
        {"AccumulateStrided/2",
         [](int32_t l, Buffers& b) { VK::AccumulateStrided.KernelFor(l)(b.F(0), b.W(), b.n, 2); }},
        {"AccumulateStrided/4",
         [](int32_t l, Buffers& b) { VK::AccumulateStrided.KernelFor(l)(b.F(0), b.W(), b.n, 4); }},
        {"MulRamp", [](int32_t l, Buffers& b)
         { benchmark::DoNotOptimize(VK::MulRamp.KernelFor(l)(b.F(0), b.F(1), b.n, 1.0, -1e-5)); }},
        {"MulConstAdd", [](int32_t l, Buffers& b) { VK::MulConstAdd.KernelFor(l)(b.F(3), b.F(1), b.n, 1e-3f); }},
        {"MulRampAdd", [](int32_t l, Buffers& b) { VK::MulRampAdd.KernelFor(l)(b.F(3), b.F(1), b.n, 1e-3, 1e-8); }},
        {"AddConstMulConst",
         [](int32_t l, Buffers& b) { VK::AddConstMulConst.KernelFor(l)(b.F(0), b.F(1), b.n, 0.1f, 0.9f); }},
        {"AddMulClamp",
         [](int32_t l, Buffers& b) { VK::AddMulClamp.KernelFor(l)(b.F(0), b.F(1), b.n, 0.1f, 0.9f, -0.5f, 0.5f); }},
        {"MulConstAddConst",
         [](int32_t l, Buffers& b) { VK::MulConstAddConst.KernelFor(l)(b.F(0), b.F(1), b.n, 0.9f, 0.1f); }},
        {"ScaleToTwo", [](int32_t l, Buffers& b) { VK::ScaleToTwo.KernelFor(l)(b.F(0), b.F(3), b.F(1), b.n, 0.5f); }},
        {"ScaleAccumulateTwo",
         [](int32_t l, Buffers& b) { VK::ScaleAccumulateTwo.KernelFor(l)(b.F(4), b.F(5), b.F(1), b.n, 1e-4f); }},
        {"MulToTwo", [](int32_t l, Buffers& b) { VK::MulToTwo.KernelFor(l)(b.F(0), b.F(3), b.F(1), b.F(2), b.n); }},
        {"MulAccumulateTwo",
         [](int32_t l, Buffers& b) { VK::MulAccumulateTwo.KernelFor(l)(b.F(4), b.F(5), b.F(1), b.F(2), b.n); }},
        {"MulMulConst", [](int32_t l, Buffers& b) { VK::MulMulConst.KernelFor(l)(b.F(0), b.F(1), b.F(2), b.n, 0.5f); }},
        {"MulMulConstAdd",
         [](int32_t l, Buffers& b) { VK::MulMulConstAdd.KernelFor(l)(b.F(3), b.F(1), b.F(2), b.n, 1e-4f); }},
        {"MixTwo", [](int32_t l, Buffers& b) { VK::MixTwo.KernelFor(l)(b.F(0), b.F(1), b.F(2), b.n, 0.3f, 0.7f); }},
        {"MixInPlace", [](int32_t l, Buffers& b) { VK::MixInPlace.KernelFor(l)(b.F(0), b.F(1), b.n, 0.3f, 0.7f); }},
        {"MixTwoVar",
         [](int32_t l, Buffers& b) { VK::MixTwoVar.KernelFor(l)(b.F(0), b.F(1), b.F(2), b.n, b.F(4), b.F(5)); }},
        {"MixInPlaceVar",
         [](int32_t l, Buffers& b) { VK::MixInPlaceVar.KernelFor(l)(b.F(0), b.F(1), b.n, b.F(4), b.F(5)); }},
        {"MixTwoRamp",
         [](int32_t l, Buffers& b) { VK::MixTwoRamp.KernelFor(l)(b.F(0), b.F(1), b.F(2), b.n, 1.0, -1e-5, 0.0, 1e-5); }},
        {"Lerp", [](int32_t l, Buffers& b) { VK::Lerp.KernelFor(l)(b.F(0), b.F(1), b.F(2), b.n, b.F(4)); }},
        {"ComplexMulConj", [](int32_t l, Buffers& b) { VK::ComplexMulConj.KernelFor(l)(b.F(0), b.F(1), b.F(2), b.n); }},
        {"Pow4", [](int32_t l, Buffers& b) { VK::Pow4.KernelFor(l)(b.F(0), b.F(1), b.n); }},
        {"Add", [](int32_t l, Buffers& b) { VK::Add.KernelFor(l)(b.F(3), b.F(5), b.n); }},
        {"Swap", [](int32_t l, Buffers& b) { VK::Swap.KernelFor(l)(b.F(0), b.F(3), b.n); }},
        {"MulGeometric", [](int32_t l, Buffers& b) { VK::MulGeometric.KernelFor(l)(b.F(0), b.F(1), b.n, 0.9999); }},
        {"AddConstDepth", [](int32_t l, Buffers& b) { VK::AddConstDepth.KernelFor(l)(b.F(0), b.n, 1e-6f, 0.5f); }},
        {"SubConstDepth", [](int32_t l, Buffers& b) { VK::SubConstDepth.KernelFor(l)(b.F(0), b.n, 1e-6f, 0.5f); }},
        {"MaxConstDepth", [](int32_t l, Buffers& b) { VK::MaxConstDepth.KernelFor(l)(b.F(0), b.n, 0.2f, 0.5f); }},
        {"MinConstDepth", [](int32_t l, Buffers& b) { VK::MinConstDepth.KernelFor(l)(b.F(0), b.n, 0.2f, 0.5f); }},
        {"MulDepth", [](int32_t l, Buffers& b) { VK::MulDepth.KernelFor(l)(b.F(0), b.F(1), b.n, 0.01f); }},
        {"AddDepth", [](int32_t l, Buffers& b) { VK::AddDepth.KernelFor(l)(b.F(0), b.F(1), b.n, 1e-6f); }},
        {"SubDepth", [](int32_t l, Buffers& b) { VK::SubDepth.KernelFor(l)(b.F(0), b.F(1), b.n, 1e-6f); }},
        {"MaxDepth", [](int32_t l, Buffers& b) { VK::MaxDepth.KernelFor(l)(b.F(0), b.F(1), b.n, 0.5f); }},
        {"MinDepth", [](int32_t l, Buffers& b) { VK::MinDepth.KernelFor(l)(b.F(0), b.F(1), b.n, 0.5f); }},
        {"LRToMidSideHalf",
         [](int32_t l, Buffers& b) { VK::LRToMidSideHalf.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), b.n); }},
        {"MidSideToLR",
         [](int32_t l, Buffers& b) { VK::MidSideToLR.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), b.n); }},
        {"PanStereo", [](int32_t l, Buffers& b)
         { VK::PanStereo.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), b.n, 0.9f, 0.3f, false, nullptr); }},
        {"PanStereo/mod+acc", [](int32_t l, Buffers& b)
         { VK::PanStereo.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), b.n, 1e-4f, 0.3f, true, b.F(5)); }},
        {"PanStereoRamp",
         [](int32_t l, Buffers& b) {
             VK::PanStereoRamp.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), b.n, 0.9f, 1e-5f, -0.3f, 1e-4f, false,
                                            nullptr);
         }},
        {"PanStereoMatrix", [](int32_t l, Buffers& b)
         { VK::PanStereoMatrix.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), b.n, 0.9f, 0.3f, 1.4f, false, nullptr); }},
        {"PanStereoMatrixRamp",
         [](int32_t l, Buffers& b)
         {
             VK::PanStereoMatrixRamp.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), b.n, 0.9f, 1e-5f, -0.3f, 1e-4f, 1.4f,
                                                  0.0f, false, nullptr);
         }},
        {"PanToStereo", [](int32_t l, Buffers& b)
         { VK::PanToStereo.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), b.n, 0.9f, 0.3f, 0.6f, false, nullptr); }},
        {"StereoCrossMix", [](int32_t l, Buffers& b)
         { VK::StereoCrossMix.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), b.n, 0.6f, true); }},
        {"StereoCrossMixRamp", [](int32_t l, Buffers& b)
         { VK::StereoCrossMixRamp.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), b.n, 0.6, 1e-5, true); }},
        {"ChannelPowerSum/2",
         [](int32_t l, Buffers& b)
         {
             const float* c[] = {b.F(1), b.F(2)};
             VK::ChannelPowerSum.KernelFor(l)(b.F(0), c, 2, b.n);
         }},
        {"ChannelPowerSum/4",
         [](int32_t l, Buffers& b)
         {
             const float* c[] = {b.F(1), b.F(2), b.F(4), b.F(5)};
             VK::ChannelPowerSum.KernelFor(l)(b.F(0), c, 4, b.n);
         }},
        {"ChannelReduce/2",
         [](int32_t l, Buffers& b)
         {
             const float* c[] = {b.F(1), b.F(2)};
             VK::ChannelReduce.KernelFor(l)(b.F(0), c, 2, b.n, 0.5f);
         }},
        // Square matrices of about n elements (8, 23 and 64 rows).
        {"StridedDotRows",
         [](int32_t l, Buffers& b) { VK::StridedDotRows.KernelFor(l)(b.F(0), b.F(1), b.F(2), b.Side()); }},
        {"RunningSum/9", [](int32_t l, Buffers& b) { VK::RunningSum.KernelFor(l)(b.F(0), b.F(1), b.n, 9, true); }},
        {"WavetableLookupLinear",
         [](int32_t l, Buffers& b) { VK::WavetableLookupLinear.KernelFor(l)(&b.tablePointer, b.F(0), b.F(4), b.n); }},
        {"WavetableLookupCubic",
         [](int32_t l, Buffers& b) { VK::WavetableLookupCubic.KernelFor(l)(&b.tablePointer, b.F(0), b.F(4), b.n); }},
    // Waveform types 1 to 29 over the table, per-sample modulation in [0, 1) (F(5)) at phases F(4).
#define WAVEFORM(type)                                                                                                 \
    {                                                                                                                  \
        "WaveformType" #type, [](int32_t l, Buffers& b)                                                                \
        { VK::WaveformType##type.KernelFor(l)(&b.tablePointer, b.F(0), b.F(4), b.F(5), 0, b.n, false); }               \
    }
        WAVEFORM(1),
        WAVEFORM(2),
        WAVEFORM(3),
        WAVEFORM(4),
        WAVEFORM(5),
        WAVEFORM(6),
        WAVEFORM(7),
        WAVEFORM(8),
        WAVEFORM(9),
        WAVEFORM(10),
        WAVEFORM(11),
        WAVEFORM(12),
        WAVEFORM(13),
        WAVEFORM(14),
        WAVEFORM(15),
        WAVEFORM(16),
        WAVEFORM(17),
        WAVEFORM(18),
        WAVEFORM(19),
        WAVEFORM(20),
        WAVEFORM(21),
        WAVEFORM(22),
        WAVEFORM(23),
        WAVEFORM(24),
        WAVEFORM(25),
        WAVEFORM(26),
        WAVEFORM(27),
        WAVEFORM(28),
        WAVEFORM(29),
#undef WAVEFORM
        {"WaveformType6/cubic", [](int32_t l, Buffers& b)
         { VK::WaveformType6.KernelFor(l)(&b.tablePointer, b.F(0), b.F(4), b.F(5), 0, b.n, true); }},
        {"PhaseRamp",
         [](int32_t l, Buffers& b) { benchmark::DoNotOptimize(VK::PhaseRamp.KernelFor(l)(b.F(0), 0.1, 0.0013, b.n)); }},
        {"WavetableLinear", [](int32_t l, Buffers& b)
         { benchmark::DoNotOptimize(VK::WavetableLinear.KernelFor(l)(&b.tablePointer, b.F(0), 0.1, 0.0013, b.n)); }},
        {"WavetableCubic", [](int32_t l, Buffers& b)
         { benchmark::DoNotOptimize(VK::WavetableCubic.KernelFor(l)(&b.tablePointer, b.F(0), 0.1, 0.0013, b.n)); }},
        {"PhaseBlockGenerate/1.0",
         [](int32_t l, Buffers& b) { VK::PhaseBlockGenerate.KernelFor(l)(b.F(0), b.n, b.F(1), b.n, 1.25, 1.0); }},
        {"PhaseBlockGenerate/0.73",
         [](int32_t l, Buffers& b) { VK::PhaseBlockGenerate.KernelFor(l)(b.F(0), b.n, b.F(1), b.n, 1.25, 0.73); }},
        {"ScrambleBytes",
         [](int32_t l, Buffers& b)
         {
             uint8_t key = 0x5A;
             VK::ScrambleBytes.KernelFor(l)(reinterpret_cast<uint8_t*>(b.F(0)), 4 * b.n, key);
         }},
        {"PowerCurveBlocks",
         [](int32_t l, Buffers& b) { VK::PowerCurveBlocks.KernelFor(l)(b.F(0), b.F(1), b.n, 3.0, 44100.0); }},
        {"NegateDouble", [](int32_t l, Buffers& b) { VK::NegateDouble.KernelFor(l)(b.D(0), b.n); }},
        {"RampDouble",
         [](int32_t l, Buffers& b) { benchmark::DoNotOptimize(VK::RampDouble.KernelFor(l)(b.D(1), b.n, 0.1, 1e-4)); }},
        {"ClampDouble", [](int32_t l, Buffers& b) { VK::ClampDouble.KernelFor(l)(b.D(1), b.D(0), b.n, -0.5, 0.5); }},
        {"AddConstMulConstDouble",
         [](int32_t l, Buffers& b) { VK::AddConstMulConstDouble.KernelFor(l)(b.D(1), b.D(0), b.n, 0.1, 0.9); }},
        {"MulConstAddConstDouble",
         [](int32_t l, Buffers& b) { VK::MulConstAddConstDouble.KernelFor(l)(b.D(1), b.D(0), b.n, 0.9, 0.1); }},
        {"ComplexNormalizeDouble",
         [](int32_t l, Buffers& b) { VK::ComplexNormalizeDouble.KernelFor(l)(b.D(1), b.D(0), b.n / 2); }},
        {"ComplexMulJDouble",
         [](int32_t l, Buffers& b) { VK::ComplexMulJDouble.KernelFor(l)(b.D(1), b.D(0), b.n / 2); }},
        {"CubeDouble", [](int32_t l, Buffers& b) { VK::CubeDouble.KernelFor(l)(b.D(1), b.D(0), b.n); }},
        {"Pow4Double", [](int32_t l, Buffers& b) { VK::Pow4Double.KernelFor(l)(b.D(1), b.D(0), b.n); }},
        {"SwapDouble", [](int32_t l, Buffers& b) { VK::SwapDouble.KernelFor(l)(b.D(0), b.D(1), b.n); }},
        // Recursive filters (the common ones follow the list): a section's look-ahead table and the cascades.
        {"ResetSectionState",
         [](int32_t l, Buffers&)
         {
             FilterRig& r = Rig<1, false>(l);
             VK::ResetSectionState.KernelFor(l)(&r.c[0]);
             benchmark::DoNotOptimize(r.c[0].lookAheadStorage[7]);
         },
         false},
        {"BiquadCascade/4",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<4, false>(l);
             VK::BiquadCascade.KernelFor(l)(r.c.data(), r.s.data(), 4, b.F(1), b.F(0), b.n, true);
         }},
        {"BiquadCascade/4paired",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<4, true>(l);
             VK::BiquadCascade.KernelFor(l)(r.c.data(), r.s.data(), 4, b.F(1), b.F(0), b.n, true);
         }},
        {"BiquadCascade/10paired",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<10, true>(l);
             VK::BiquadCascade.KernelFor(l)(r.c.data(), r.s.data(), 10, b.F(1), b.F(0), b.n, true);
         }},
        {"BiquadCascade/2",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<2, false>(l);
             VK::BiquadCascade.KernelFor(l)(r.c.data(), r.s.data(), 2, b.F(1), b.F(0), b.n, true);
         }},
        {"BiquadCascade/8",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<8, false>(l);
             VK::BiquadCascade.KernelFor(l)(r.c.data(), r.s.data(), 8, b.F(1), b.F(0), b.n, true);
         }},
        {"BiquadCascade/1",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<1, false>(l);
             VK::BiquadCascade.KernelFor(l)(r.c.data(), r.s.data(), 1, b.F(1), b.F(0), b.n, true);
         }},
        {"BiquadCascadeMulti/4",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<4, false>(l);
             VK::BiquadCascadeMulti.KernelFor(l)(r.cp.data(), r.sp.data(), 4, b.F(1), b.F(0), b.n, true);
         }},
        {"BiquadCascadeMulti/4paired",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<4, true>(l);
             VK::BiquadCascadeMulti.KernelFor(l)(r.cp.data(), r.sp.data(), 4, b.F(1), b.F(0), b.n, true);
         }},
        {"BiquadCascadeDouble/4paired",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<4, true>(l);
             VK::BiquadCascadeDouble.KernelFor(l)(r.c.data(), r.s.data(), 4, b.D(0), b.D(1), b.n, true);
         }},
        {"BiquadCascadeMultiDouble/4",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<4, false>(l);
             VK::BiquadCascadeMultiDouble.KernelFor(l)(r.cp.data(), r.sp.data(), 4, b.D(0), b.D(1), b.n, true);
         }},
    // Curve shapes: ramps over [-1, 1), maps read F(1) and write F(0).
#define SHAPE_RAMP(name, record)                                                                                       \
    {                                                                                                                  \
#name, [](int32_t l, Buffers & b) { VK::name.KernelFor(l)(record, b.F(0), -1.0, 2.0 / b.n, b.n); }             \
    }
#define SHAPE_MAP(name, record)                                                                                        \
    {                                                                                                                  \
#name, [](int32_t l, Buffers & b) { VK::name.KernelFor(l)(record, b.F(0), b.F(1), b.n); }                      \
    }
        SHAPE_RAMP(ShapeLinearRamp, kLinearShape),
        SHAPE_MAP(ShapeLinearMap, kLinearShape),
        SHAPE_RAMP(ShapeQuadraticRamp, kQuadraticShape),
        SHAPE_MAP(ShapeQuadraticMap, kQuadraticShape),
        SHAPE_RAMP(ShapeSqrtQuadraticRamp, kSqrtQuadraticShape),
        SHAPE_MAP(ShapeSqrtQuadraticMap, kSqrtQuadraticShape),
        SHAPE_RAMP(ShapeCubicRamp, kCubicShape),
        SHAPE_MAP(ShapeCubicMap, kCubicShape),
        SHAPE_RAMP(ShapeOffsetQuarticRamp, kOffsetQuarticShape),
        SHAPE_MAP(ShapeOffsetQuarticMap, kOffsetQuarticShape),
        SHAPE_MAP(ShapeTwoSidedQuadraticMap, kTwoSidedShape),
        SHAPE_RAMP(ShapePowerRamp, kPowerShape),
        SHAPE_MAP(ShapePowerMap, kPowerShape),
        SHAPE_MAP(ShapeTwoSidedPowerMap, kTwoSidedPowerShape),
        SHAPE_RAMP(ShapeStepsRamp, kStepsShape),
        SHAPE_MAP(ShapeStepsMap, kStepsShape),
        SHAPE_RAMP(ShapeSquareRamp, kSquareShape),
        SHAPE_MAP(ShapeSquareMap, kSquareShape),
        SHAPE_RAMP(ShapeSawRamp, kSawShape),
        SHAPE_MAP(ShapeSawMap, kSawShape),
        SHAPE_RAMP(ShapeTriangleRamp, kTriangleShape),
        SHAPE_MAP(ShapeTriangleMap, kTriangleShape),
        SHAPE_RAMP(ShapeSineRamp, kSineShape),
        SHAPE_MAP(ShapeSineMap, kSineShape),
    // Their double twins: ramps write D(1), maps read D(0).
#define SHAPE_RAMP_DOUBLE(name, record)                                                                                \
    {                                                                                                                  \
#name, [](int32_t l, Buffers & b) { VK::name.KernelFor(l)(record, b.D(1), -1.0, 2.0 / b.n, b.n); }             \
    }
#define SHAPE_MAP_DOUBLE(name, record)                                                                                 \
    {                                                                                                                  \
#name, [](int32_t l, Buffers & b) { VK::name.KernelFor(l)(record, b.D(1), b.D(0), b.n); }                      \
    }
        SHAPE_RAMP_DOUBLE(ShapeLinearRampDouble, kLinearShape),
        SHAPE_MAP_DOUBLE(ShapeLinearMapDouble, kLinearShape),
        SHAPE_RAMP_DOUBLE(ShapeQuadraticRampDouble, kQuadraticShape),
        SHAPE_MAP_DOUBLE(ShapeQuadraticMapDouble, kQuadraticShape),
        SHAPE_RAMP_DOUBLE(ShapeSqrtQuadraticRampDouble, kSqrtQuadraticShape),
        SHAPE_MAP_DOUBLE(ShapeSqrtQuadraticMapDouble, kSqrtQuadraticShape),
        SHAPE_RAMP_DOUBLE(ShapeCubicRampDouble, kCubicShape),
        SHAPE_MAP_DOUBLE(ShapeCubicMapDouble, kCubicShape),
        SHAPE_RAMP_DOUBLE(ShapeOffsetQuarticRampDouble, kOffsetQuarticShape),
        SHAPE_MAP_DOUBLE(ShapeOffsetQuarticMapDouble, kOffsetQuarticShape),
        SHAPE_MAP_DOUBLE(ShapeTwoSidedQuadraticMapDouble, kTwoSidedShape),
        SHAPE_RAMP_DOUBLE(ShapePowerRampDouble, kPowerShape),
        SHAPE_MAP_DOUBLE(ShapePowerMapDouble, kPowerShape),
        SHAPE_MAP_DOUBLE(ShapeTwoSidedPowerMapDouble, kTwoSidedPowerShape),
        SHAPE_RAMP_DOUBLE(ShapeStepsRampDouble, kStepsShape),
        SHAPE_MAP_DOUBLE(ShapeStepsMapDouble, kStepsShape),
        SHAPE_RAMP_DOUBLE(ShapeSquareRampDouble, kSquareShape),
        SHAPE_MAP_DOUBLE(ShapeSquareMapDouble, kSquareShape),
        SHAPE_RAMP_DOUBLE(ShapeSawRampDouble, kSawShape),
        SHAPE_MAP_DOUBLE(ShapeSawMapDouble, kSawShape),
        SHAPE_RAMP_DOUBLE(ShapeTriangleRampDouble, kTriangleShape),
        SHAPE_MAP_DOUBLE(ShapeTriangleMapDouble, kTriangleShape),
        SHAPE_RAMP_DOUBLE(ShapeSineRampDouble, kSineShape),
        SHAPE_MAP_DOUBLE(ShapeSineMapDouble, kSineShape),
#undef SHAPE_RAMP
#undef SHAPE_MAP
#undef SHAPE_RAMP_DOUBLE
#undef SHAPE_MAP_DOUBLE
    };
    AddFilterSlots(slots);
    return slots;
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

// Calls of one build over the current buffers, in seconds.
inline double TimeCalls(const Slot& slot, int32_t level, Buffers& b, int32_t calls)
{
    const auto start = std::chrono::steady_clock::now();
    for (int32_t k = 0; k < calls; ++k)
    {
        slot.run(level, b);
        b.Next();
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every slot at every size, hot and cold, both builds in one benchmark; nothing below the wider level.
inline void Register(const std::vector<Slot>& slots, Build narrower, Build wider)
{
    if (GetCPUFeatureLevel() < wider.level)
        return;
    for (const Slot& slot : slots)
        for (const int32_t n : kSizes)
        {
            if (!slot.sized && n != kSizes[0])
                continue;
            for (const bool cold : {false, true})
            {
                const std::string name =
                    std::string(slot.name) + (slot.sized ? "/n:" + std::to_string(n) : "") + (cold ? "/cold" : "/hot");
                benchmark::RegisterBenchmark(
                    name.c_str(),
                    [slot, n, cold, narrower, wider](benchmark::State& state)
                    {
                        Buffers& b = Shared();
                        b.n = n;
                        b.cold = cold;
                        b.place = 0;
                        // First runs make each build's filter records; then a batch of calls takes about 20 us.
                        TimeCalls(slot, narrower.level, b, 2);
                        const double once = TimeCalls(slot, wider.level, b, 2) / 2.0;
                        const int32_t calls = int32_t(std::clamp(20e-6 / std::max(once, 1e-9), 1.0, 4096.0));
                        std::vector<double> ratios;
                        double narrowSeconds = 0.0, wideSeconds = 0.0;
                        bool narrowFirst = true;
                        for (auto _ : state)
                        {
                            double tn, tw;
                            if (narrowFirst)
                            {
                                tn = TimeCalls(slot, narrower.level, b, calls);
                                tw = TimeCalls(slot, wider.level, b, calls);
                            }
                            else
                            {
                                tw = TimeCalls(slot, wider.level, b, calls);
                                tn = TimeCalls(slot, narrower.level, b, calls);
                            }
                            narrowFirst = !narrowFirst;
                            narrowSeconds += tn;
                            wideSeconds += tw;
                            ratios.push_back(tn / tw);
                        }
                        std::nth_element(ratios.begin(), ratios.begin() + ptrdiff_t(ratios.size() / 2), ratios.end());
                        const double perCall = 1e9 / (double(state.iterations()) * calls);
                        state.counters[std::string(narrower.name) + "_ns"] = narrowSeconds * perCall;
                        state.counters[std::string(wider.name) + "_ns"] = wideSeconds * perCall;
                        state.counters["ratio"] = ratios[ratios.size() / 2];
                    });
            }
        }
}
}
