#pragma once
// What both wide builds' kernel benchmarks share: the buffers, the filter sections, every slot's run and the
// registration of two builds of each slot side by side.
//
// Each slot runs at 64, 512 and 4096 elements, once on buffers that stay in the first-level cache ("hot") and
// once on buffers that move on through 56 MB with every call ("cold": every call reads lines that left the
// first- and second-level caches). Both builds of a slot run in one benchmark, in alternating batches of calls on the
// same buffers; its counters are the time per call of each build and their ratio (narrower over wider, the median of
// the batches): above 1 the wider build is faster. Each call goes through the build's function pointer from the
// table entry, as the product's calls do, and every benchmark starts from the buffers as first made.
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
    // Each array starts its own 576 bytes further on within its page: arrays of this size come from their own
    // mappings at one page offset, where the loads of a call of a few nanoseconds wait on the previous call's stores
    // to the other arrays (their addresses match in the bits below the page), a cost of the harness's layout alone.
    static constexpr size_t kStagger = 576;
    static constexpr size_t kStaggers = 9;
    template <typename T>
    static T* Staggered(T* p, int k)
    {
        return p + size_t(k) * kStagger / sizeof(T);
    }
    std::vector<AlignedArray<float>> f;
    std::vector<AlignedArray<double>> d;
    std::vector<std::vector<float>> firstF;
    std::vector<std::vector<double>> firstD;
    AlignedArray<float> wide{kWideRegion + 16 * kLargestN + 2 * kMargin + kStaggers * kStagger / sizeof(float)};
    std::vector<float> table = std::vector<float>(8195);
    const float* tablePointer = table.data() + 1;
    int32_t n = kLargestN;
    bool cold = false;
    int32_t level = 0;  // the build running now (its filter records are its own)
    size_t place = 0;  // element offset of the current cold place (a multiple of 16)

    Buffers()
    {
        platform::SetFlushToZero();
        for (int k = 0; k < 6; ++k)
        {
            f.emplace_back(kRegion + 4 * kLargestN + 2 * kMargin + kStaggers * kStagger / sizeof(float));
            for (size_t i = 0; i < f[k].size; ++i)
                f[k][i] = 0.9f * std::sin(0.01f * float(i % 65536) * float(k + 1)) + 0.05f;
        }
        for (int k = 0; k < 2; ++k)
        {
            d.emplace_back(kRegion + 4 * kLargestN + 2 * kMargin + kStaggers * kStagger / sizeof(float));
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
        for (const AlignedArray<float>& a : f)
            firstF.emplace_back(a.data.get(), a.data.get() + a.size);
        for (const AlignedArray<double>& a : d)
            firstD.emplace_back(a.data.get(), a.data.get() + a.size);
    }
    // The arrays as made, before any slot wrote them: every benchmark starts from them, so that no slot runs on
    // what the slots before it left (phases and gains out of [0, 1) send the table readers down their wrapping
    // paths, and an accumulated array grows without end).
    void Restore()
    {
        for (size_t k = 0; k < f.size(); ++k)
            std::copy(firstF[k].begin(), firstF[k].end(), f[k].data.get());
        for (size_t k = 0; k < d.size(); ++k)
            std::copy(firstD[k].begin(), firstD[k].end(), d[k].data.get());
    }
    float* F(int k) { return Staggered(f[size_t(k)].data.get() + kMargin, k) + (cold ? place : 0); }
    double* D(int k) { return Staggered(d[size_t(k)].data.get() + kMargin, 6 + k) + (cold ? place : 0); }
    float* W() { return Staggered(wide.data.get() + kMargin, 8) + (cold ? 4 * place : 0); }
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

// A slot's benchmark: a call of its kernel over the buffers, given the kernel as the product's callers hold it, a
// plain function pointer taken from the table entry. A batch takes the build's pointer once and calls through it
// (an indirect call per kernel call, as the product's blocks make; another call layer of the harness's own around
// each of them would add the same cost to both builds and hide their difference at short lengths).
struct Slot
{
    template <typename Entry, typename Call>
    Slot(const char* slotName, const Entry& entry, Call call, bool isSized = true) : name(slotName), sized(isSized)
    {
        run = [e = &entry, call](int32_t level, Buffers& b, int32_t calls)
        {
            const auto kernel = e->KernelFor(level);
            b.level = level;
            for (int32_t k = 0; k < calls; ++k)
            {
                call(kernel, b);
                b.Next();
                benchmark::ClobberMemory();
            }
        };
    }
    const char* name;
    std::function<void(int32_t level, Buffers&, int32_t calls)> run;  // a batch of calls of one build
    bool sized = true;  // false: one call whatever the count (the set-up kernels), run once
};

// The recursive filters both builds have: the one-pole follower, the double sections, the saturating section, the
// pair set-up kernels (one call each) and a fused pair in place.
inline void AddFilterSlots(std::vector<Slot>& slots)
{
    const std::vector<Slot> filters = {
        {"OnePole", VK::OnePole,
         [](auto k, Buffers& b) { benchmark::DoNotOptimize(k(b.F(0), b.F(1), b.n, 0.01, 0.99, 0.0)); }},
        {"BiquadPairDouble", VK::BiquadPairDouble,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<1, false>(b.level);
             k(&r.c[0], &r.s[0], b.D(0), b.D(1), b.n);
         }},
        {"BiquadPairDoubleAlias", VK::BiquadPairDoubleAlias,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<1, false>(b.level);
             k(&r.c[0], &r.s[0], b.D(0), b.D(1), b.n);
         }},
        {"BiquadSoftClip", VK::BiquadSoftClip,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<1, false>(b.level);
             k(&r.c[0], &r.s[0], b.F(1), b.F(0), b.n, 0.5);
         }},
        {"MultiplySections", VK::MultiplySections,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<2, false>(b.level);
             k(&r.pair, &r.c[0], &r.c[1]);
             benchmark::DoNotOptimize(r.pair.b2);
         },
         false},
        {"DesignSectionCoefficients", VK::DesignSectionCoefficients,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<2, false>(b.level);
             k(&r.pair);
             benchmark::DoNotOptimize(r.pair.lookAheadStorage[7]);
         },
         false},
        {"BiquadInPlaceDouble", VK::BiquadInPlaceDouble,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<2, false>(b.level);
             k(&r.pair, r.history, b.D(1), b.n);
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
        {"DirectConvolve/16taps", VK::DirectConvolve, [](auto k, Buffers& b) { k(b.F(1), b.F(0), b.n, b.F(2), 16); }},
        {"AnyAboveThreshold",
         // The strided kernels' source, which no slot writes: every call scans the whole block.
         VK::AnyAboveThreshold, [](auto k, Buffers& b) { benchmark::DoNotOptimize(k(b.W(), b.n, 5.0f)); }},
        {"Negate", VK::Negate, [](auto k, Buffers& b) { k(b.F(0), b.n); }},
        {"Ramp", VK::Ramp, [](auto k, Buffers& b) { benchmark::DoNotOptimize(k(b.F(0), b.n, 0.1, 1e-4)); }},
        {"ModConst", VK::ModConst, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.n, 0.3f); }},
        {"Mod", VK::Mod, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.F(2), b.n); }},
        {"Frac", VK::Frac, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.n); }},
        {"SubFromConst", VK::SubFromConst, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.n, 1.0f); }},
        {"Clamp", VK::Clamp, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.n, -0.5f, 0.5f); }},
        {"Difference", VK::Difference,
         [](auto k, Buffers& b) { benchmark::DoNotOptimize(k(b.F(0), b.F(1), b.n, 0.0f)); }},
        {"SecondDifference", VK::SecondDifference,
         [](auto k, Buffers& b)
         {
             float s = 0, p = 0;
             k(b.F(0), b.F(1), b.n, s, p);
         }},
        {"Deinterleave", VK::Deinterleave, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.F(2), b.n); }},
        {"GatherStrided/2", VK::GatherStrided, [](auto k, Buffers& b) { k(b.F(0), b.W(), b.n, 2); }},
        {"GatherStrided/3", VK::GatherStrided, [](auto k, Buffers& b) { k(b.F(0), b.W(), b.n, 3); }},
        {"AccumulateStrided/2", VK::AccumulateStrided, [](auto k, Buffers& b) { k(b.F(0), b.W(), b.n, 2); }},
        {"AccumulateStrided/4", VK::AccumulateStrided, [](auto k, Buffers& b) { k(b.F(0), b.W(), b.n, 4); }},
        {"MulRamp", VK::MulRamp,
         [](auto k, Buffers& b) { benchmark::DoNotOptimize(k(b.F(0), b.F(1), b.n, 1.0, -1e-5)); }},
        {"MulConstAdd", VK::MulConstAdd, [](auto k, Buffers& b) { k(b.F(3), b.F(1), b.n, 1e-3f); }},
        {"MulRampAdd", VK::MulRampAdd, [](auto k, Buffers& b) { k(b.F(3), b.F(1), b.n, 1e-3, 1e-8); }},
        {"AddConstMulConst", VK::AddConstMulConst, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.n, 0.1f, 0.9f); }},
        {"AddMulClamp", VK::AddMulClamp, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.n, 0.1f, 0.9f, -0.5f, 0.5f); }},
        {"MulConstAddConst", VK::MulConstAddConst, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.n, 0.9f, 0.1f); }},
        {"ScaleToTwo", VK::ScaleToTwo, [](auto k, Buffers& b) { k(b.F(0), b.F(3), b.F(1), b.n, 0.5f); }},
        {"ScaleAccumulateTwo", VK::ScaleAccumulateTwo,
         [](auto k, Buffers& b) { k(b.F(4), b.F(5), b.F(1), b.n, 1e-4f); }},
        {"MulToTwo", VK::MulToTwo, [](auto k, Buffers& b) { k(b.F(0), b.F(3), b.F(1), b.F(2), b.n); }},
        {"MulAccumulateTwo", VK::MulAccumulateTwo, [](auto k, Buffers& b) { k(b.F(4), b.F(5), b.F(1), b.F(2), b.n); }},
        {"MulMulConst", VK::MulMulConst, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.F(2), b.n, 0.5f); }},
        {"MulMulConstAdd", VK::MulMulConstAdd, [](auto k, Buffers& b) { k(b.F(3), b.F(1), b.F(2), b.n, 1e-4f); }},
        {"MixTwo", VK::MixTwo, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.F(2), b.n, 0.3f, 0.7f); }},
        {"MixInPlace", VK::MixInPlace, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.n, 0.3f, 0.7f); }},
        {"MixTwoVar", VK::MixTwoVar, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.F(2), b.n, b.F(4), b.F(5)); }},
        {"MixInPlaceVar", VK::MixInPlaceVar, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.n, b.F(4), b.F(5)); }},
        {"MixTwoRamp", VK::MixTwoRamp,
         [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.F(2), b.n, 1.0, -1e-5, 0.0, 1e-5); }},
        {"Lerp", VK::Lerp, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.F(2), b.n, b.F(4)); }},
        {"ComplexMulConj", VK::ComplexMulConj, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.F(2), b.n); }},
        {"Pow4", VK::Pow4, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.n); }},
        {"Add", VK::Add, [](auto k, Buffers& b) { k(b.F(3), b.F(5), b.n); }},
        {"Swap", VK::Swap, [](auto k, Buffers& b) { k(b.F(0), b.F(3), b.n); }},
        {"MulGeometric", VK::MulGeometric, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.n, 0.9999); }},
        {"AddConstDepth", VK::AddConstDepth, [](auto k, Buffers& b) { k(b.F(0), b.n, 1e-6f, 0.5f); }},
        {"SubConstDepth", VK::SubConstDepth, [](auto k, Buffers& b) { k(b.F(0), b.n, 1e-6f, 0.5f); }},
        {"MaxConstDepth", VK::MaxConstDepth, [](auto k, Buffers& b) { k(b.F(0), b.n, 0.2f, 0.5f); }},
        {"MinConstDepth", VK::MinConstDepth, [](auto k, Buffers& b) { k(b.F(0), b.n, 0.2f, 0.5f); }},
        {"MulDepth", VK::MulDepth, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.n, 0.01f); }},
        {"AddDepth", VK::AddDepth, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.n, 1e-6f); }},
        {"SubDepth", VK::SubDepth, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.n, 1e-6f); }},
        {"MaxDepth", VK::MaxDepth, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.n, 0.5f); }},
        {"MinDepth", VK::MinDepth, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.n, 0.5f); }},
        {"LRToMidSideHalf", VK::LRToMidSideHalf, [](auto k, Buffers& b) { k(b.F(3), b.F(4), b.F(1), b.F(2), b.n); }},
        {"MidSideToLR", VK::MidSideToLR, [](auto k, Buffers& b) { k(b.F(3), b.F(4), b.F(1), b.F(2), b.n); }},
        {"PanStereo", VK::PanStereo,
         [](auto k, Buffers& b) { k(b.F(3), b.F(4), b.F(1), b.F(2), b.n, 0.9f, 0.3f, false, nullptr); }},
        {"PanStereo/mod+acc", VK::PanStereo,
         [](auto k, Buffers& b) { k(b.F(3), b.F(4), b.F(1), b.F(2), b.n, 1e-4f, 0.3f, true, b.F(5)); }},
        {"PanStereoRamp", VK::PanStereoRamp,
         [](auto k, Buffers& b) { k(b.F(3), b.F(4), b.F(1), b.F(2), b.n, 0.9f, 1e-5f, -0.3f, 1e-4f, false, nullptr); }},
        {"PanStereoMatrix", VK::PanStereoMatrix,
         [](auto k, Buffers& b) { k(b.F(3), b.F(4), b.F(1), b.F(2), b.n, 0.9f, 0.3f, 1.4f, false, nullptr); }},
        {"PanStereoMatrixRamp", VK::PanStereoMatrixRamp,
         [](auto k, Buffers& b)
         { k(b.F(3), b.F(4), b.F(1), b.F(2), b.n, 0.9f, 1e-5f, -0.3f, 1e-4f, 1.4f, 0.0f, false, nullptr); }},
        {"PanToStereo", VK::PanToStereo,
         [](auto k, Buffers& b) { k(b.F(3), b.F(4), b.F(1), b.F(2), b.n, 0.9f, 0.3f, 0.6f, false, nullptr); }},
        {"StereoCrossMix", VK::StereoCrossMix,
         [](auto k, Buffers& b) { k(b.F(3), b.F(4), b.F(1), b.F(2), b.n, 0.6f, true); }},
        {"StereoCrossMixRamp", VK::StereoCrossMixRamp,
         [](auto k, Buffers& b) { k(b.F(3), b.F(4), b.F(1), b.F(2), b.n, 0.6, 1e-5, true); }},
        {"ChannelPowerSum/2", VK::ChannelPowerSum,
         [](auto k, Buffers& b)
         {
             const float* c[] = {b.F(1), b.F(2)};
             k(b.F(0), c, 2, b.n);
         }},
        {"ChannelPowerSum/4", VK::ChannelPowerSum,
         [](auto k, Buffers& b)
         {
             const float* c[] = {b.F(1), b.F(2), b.F(4), b.F(5)};
             k(b.F(0), c, 4, b.n);
         }},
        {"ChannelReduce/2", VK::ChannelReduce,
         [](auto k, Buffers& b)
         {
             const float* c[] = {b.F(1), b.F(2)};
             k(b.F(0), c, 2, b.n, 0.5f);
         }},
        // Square matrices of about n elements (8, 23 and 64 rows).
        {"StridedDotRows", VK::StridedDotRows, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.F(2), b.Side()); }},
        {"RunningSum/9", VK::RunningSum, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.n, 9, true); }},
        {"WavetableLookupLinear", VK::WavetableLookupLinear,
         [](auto k, Buffers& b) { k(&b.tablePointer, b.F(0), b.F(4), b.n); }},
        {"WavetableLookupCubic", VK::WavetableLookupCubic,
         [](auto k, Buffers& b) { k(&b.tablePointer, b.F(0), b.F(4), b.n); }},
    // Waveform types 1 to 29 over the table, per-sample modulation in [0, 1) (F(5)) at phases F(4).
#define WAVEFORM(type)                                                                                                 \
    {                                                                                                                  \
        "WaveformType" #type, VK::WaveformType##type,                                                                  \
            [](auto k, Buffers& b) { k(&b.tablePointer, b.F(0), b.F(4), b.F(5), 0, b.n, false); }                      \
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
        {"WaveformType6/cubic", VK::WaveformType6,
         [](auto k, Buffers& b) { k(&b.tablePointer, b.F(0), b.F(4), b.F(5), 0, b.n, true); }},
        {"PhaseRamp", VK::PhaseRamp, [](auto k, Buffers& b) { benchmark::DoNotOptimize(k(b.F(0), 0.1, 0.0013, b.n)); }},
        {"WavetableLinear", VK::WavetableLinear,
         [](auto k, Buffers& b) { benchmark::DoNotOptimize(k(&b.tablePointer, b.F(0), 0.1, 0.0013, b.n)); }},
        {"WavetableCubic", VK::WavetableCubic,
         [](auto k, Buffers& b) { benchmark::DoNotOptimize(k(&b.tablePointer, b.F(0), 0.1, 0.0013, b.n)); }},
        {"PhaseBlockGenerate/1.0", VK::PhaseBlockGenerate,
         [](auto k, Buffers& b) { k(b.F(0), b.n, b.F(1), b.n, 1.25, 1.0); }},
        {"PhaseBlockGenerate/0.73", VK::PhaseBlockGenerate,
         [](auto k, Buffers& b) { k(b.F(0), b.n, b.F(1), b.n, 1.25, 0.73); }},
        {"ScrambleBytes", VK::ScrambleBytes,
         [](auto k, Buffers& b)
         {
             uint8_t key = 0x5A;
             k(reinterpret_cast<uint8_t*>(b.F(0)), 4 * b.n, key);
         }},
        {"PowerCurveBlocks", VK::PowerCurveBlocks, [](auto k, Buffers& b) { k(b.F(0), b.F(1), b.n, 3.0, 44100.0); }},
        {"NegateDouble", VK::NegateDouble, [](auto k, Buffers& b) { k(b.D(0), b.n); }},
        {"RampDouble", VK::RampDouble, [](auto k, Buffers& b) { benchmark::DoNotOptimize(k(b.D(1), b.n, 0.1, 1e-4)); }},
        {"ClampDouble", VK::ClampDouble, [](auto k, Buffers& b) { k(b.D(1), b.D(0), b.n, -0.5, 0.5); }},
        {"AddConstMulConstDouble", VK::AddConstMulConstDouble,
         [](auto k, Buffers& b) { k(b.D(1), b.D(0), b.n, 0.1, 0.9); }},
        {"MulConstAddConstDouble", VK::MulConstAddConstDouble,
         [](auto k, Buffers& b) { k(b.D(1), b.D(0), b.n, 0.9, 0.1); }},
        {"ComplexNormalizeDouble", VK::ComplexNormalizeDouble, [](auto k, Buffers& b) { k(b.D(1), b.D(0), b.n / 2); }},
        {"ComplexMulJDouble", VK::ComplexMulJDouble, [](auto k, Buffers& b) { k(b.D(1), b.D(0), b.n / 2); }},
        {"CubeDouble", VK::CubeDouble, [](auto k, Buffers& b) { k(b.D(1), b.D(0), b.n); }},
        {"Pow4Double", VK::Pow4Double, [](auto k, Buffers& b) { k(b.D(1), b.D(0), b.n); }},
        {"SwapDouble", VK::SwapDouble, [](auto k, Buffers& b) { k(b.D(0), b.D(1), b.n); }},
        // Recursive filters (the common ones follow the list): a section's look-ahead table and the cascades.
        {"ResetSectionState", VK::ResetSectionState,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<1, false>(b.level);
             k(&r.c[0]);
             benchmark::DoNotOptimize(r.c[0].lookAheadStorage[7]);
         },
         false},
        {"BiquadCascade/4", VK::BiquadCascade,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<4, false>(b.level);
             k(r.c.data(), r.s.data(), 4, b.F(1), b.F(0), b.n, true);
         }},
        {"BiquadCascade/4paired", VK::BiquadCascade,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<4, true>(b.level);
             k(r.c.data(), r.s.data(), 4, b.F(1), b.F(0), b.n, true);
         }},
        {"BiquadCascade/10paired", VK::BiquadCascade,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<10, true>(b.level);
             k(r.c.data(), r.s.data(), 10, b.F(1), b.F(0), b.n, true);
         }},
        {"BiquadCascade/2", VK::BiquadCascade,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<2, false>(b.level);
             k(r.c.data(), r.s.data(), 2, b.F(1), b.F(0), b.n, true);
         }},
        {"BiquadCascade/8", VK::BiquadCascade,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<8, false>(b.level);
             k(r.c.data(), r.s.data(), 8, b.F(1), b.F(0), b.n, true);
         }},
        {"BiquadCascade/1", VK::BiquadCascade,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<1, false>(b.level);
             k(r.c.data(), r.s.data(), 1, b.F(1), b.F(0), b.n, true);
         }},
        {"BiquadCascadeMulti/4", VK::BiquadCascadeMulti,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<4, false>(b.level);
             k(r.cp.data(), r.sp.data(), 4, b.F(1), b.F(0), b.n, true);
         }},
        {"BiquadCascadeMulti/4paired", VK::BiquadCascadeMulti,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<4, true>(b.level);
             k(r.cp.data(), r.sp.data(), 4, b.F(1), b.F(0), b.n, true);
         }},
        {"BiquadCascadeDouble/4paired", VK::BiquadCascadeDouble,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<4, true>(b.level);
             k(r.c.data(), r.s.data(), 4, b.D(0), b.D(1), b.n, true);
         }},
        {"BiquadCascadeMultiDouble/4", VK::BiquadCascadeMultiDouble,
         [](auto k, Buffers& b)
         {
             FilterRig& r = Rig<4, false>(b.level);
             k(r.cp.data(), r.sp.data(), 4, b.D(0), b.D(1), b.n, true);
         }},
    // Curve shapes: ramps over [-1, 1), maps read F(1) and write F(0).
#define SHAPE_RAMP(name, record)                                                                                       \
    {                                                                                                                  \
#name, VK::name, [](auto k, Buffers& b) { k(record, b.F(0), -1.0, 2.0 / b.n, b.n); }                           \
    }
#define SHAPE_MAP(name, record)                                                                                        \
    {                                                                                                                  \
#name, VK::name, [](auto k, Buffers& b) { k(record, b.F(0), b.F(1), b.n); }                                    \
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
#name, VK::name, [](auto k, Buffers& b) { k(record, b.D(1), -1.0, 2.0 / b.n, b.n); }                           \
    }
#define SHAPE_MAP_DOUBLE(name, record)                                                                                 \
    {                                                                                                                  \
#name, VK::name, [](auto k, Buffers& b) { k(record, b.D(1), b.D(0), b.n); }                                    \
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
    slot.run(level, b, calls);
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
                        b.Restore();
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
