// After preparation every slot of the table runs as the audio thread needs it: no allocation, no free, no blocking
// lock. Each slot is called through its entry inside the probe; the cases together cover all 170 slots.
#include "library/kernels/ZVectorKernels.h"
#include "tests/kernels/ZKernelTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace VK = ZVectorKernels;

// 64 is a multiple of 16 floats and of 8 doubles, the widest AVX-512 vectors. Cases that should
// reach the leftover samples as well pass kN + 3, which is 67.
constexpr int32_t kN = 64;  // samples per call: vector steps and no tail
// Strided calls need more than kN values: 64 elements at stride 3 reach index 189, well inside
// this room.
constexpr int32_t kRoom = 4096;  // floats or doubles per buffer
// Each vector holds kRoom + 2 * kGuard values and the buffer starts kGuard in, so negative indices
// down to -512 are valid and 4608 values remain from the start onwards.
constexpr int32_t kGuard = 512;  // readable values before every buffer start

// Every buffer a kernel reads or writes, prepared before any probe runs.
struct Work
{
    std::vector<float> floats[6];
    std::vector<double> doubles[4];
    std::vector<float> table = RandomValues<float>(kWavetableSize, 1, -1.0f, 1.0f);
    // The wavetable kernels take the address of a table pointer rather than the table itself, so
    // this pointer needs a place to live. It and the two reference lists point into this object's
    // own vectors, so a copied Work would still refer to the original.
    const float* tablePointer = nullptr;
    std::vector<float> phases = RandomValues<float>(kRoom, 2, 0.0f, 1.0f);
    // Five is odd: taken two by two, the sections leave a single one over. The vector must not
    // grow after construction, because sectionRefs holds the addresses of its elements.
    std::vector<ZFilterCoefficients> sections = std::vector<ZFilterCoefficients>(5);
    std::vector<ZFilterSectionState> states = std::vector<ZFilterSectionState>(5);
    std::vector<ZFilterCoefficients*> sectionRefs;
    std::vector<ZFilterSectionState*> stateRefs;
    ZSharedKernelState pair;
    // Filter memory for BiquadInPlaceDouble, kept here so that it lives as long as the pair it is
    // used with.
    double history[8] = {};
    int64_t integers[kN] = {};

    // Does all the allocating work up front: fills the buffers, collects the pointers and prepares
    // the cascade pairs. The kernels it calls go through their entries, outside any probe.
    Work()
    {
        for (int k = 0; k < 6; ++k)
            floats[k] = RandomValues<float>(kRoom + 2 * kGuard, 10 + k, -1.0f, 1.0f);
        for (int k = 0; k < 4; ++k)
            doubles[k] = RandomValues<double>(kRoom + 2 * kGuard, 20 + k, -1.0, 1.0);
        tablePointer = table.data();
        for (size_t k = 0; k < sections.size(); ++k)
        {
            ZFilterCoefficients& c = sections[k];
            // b1 falls from 0.3 to 0.1 over the five sections, so no two are alike. With a1 = 0.4
            // and a2 = -0.3 the poles lie inside the unit circle whichever sign convention the
            // feedback uses, so the recursion decays instead of growing from call to call.
            c.b0 = 0.2, c.b1 = 0.3 - 0.05 * double(k), c.b2 = 0.1, c.a1 = 0.4, c.a2 = -0.3;
            // Marks the coefficients as new, so that preparation takes them up. The pair lookup
            // test below shows the flag returning to 0 once a change has been absorbed.
            c.changed = 1;
            sectionRefs.push_back(&c);
            stateRefs.push_back(&states[k]);
        }
        sections[0].pairing = 1;
        // Must happen here and not in the cascade case, since whatever the pairs need has to exist
        // before allocation is counted. Pairing is set on the first section beforehand so that
        // preparation can see it.
        VK::PrepareCascade(sections.data(), states.data(), 5);
        VK::MultiplySections(&pair, &sections[0], &sections[1]);
    }
    float* F(int k) { return floats[k].data() + kGuard; }
    double* D(int k) { return doubles[k].data() + kGuard; }
    // 32-byte aligned, with two writable doubles in front (the cascades' work buffers for slot 157).
    double* AlignedD(int k)
    {
        // Rounds up to the next multiple of 32 and leaves an aligned address alone: one ending in
        // 0x10 moves to 0x20. Doubles are 8-byte aligned, so the start moves by three elements at
        // most, and the guard in front supplies the two writable doubles.
        auto address = reinterpret_cast<uintptr_t>(D(k));
        return reinterpret_cast<double*>((address + 31) & ~uintptr_t{31});
    }
};

// One probed call together with the slots it stands for. The cases run in order on one shared
// Work, so each finds the buffers and filter states as the cases before it left them. That is fine
// here because allocations and locks are counted, not sample values.
struct Case
{
    std::string name;
    // Written by hand next to the call. The coverage check at the end goes by this list, so a slot
    // named here must really be called below.
    std::vector<int32_t> slots;  // the slots the call runs
    std::function<void(Work&)> call;
};

template <auto&... Entries>
std::vector<int32_t> Slots()
{
    // An auto& template parameter has a reference type, and a static member can't be named through
    // a reference, so the reference is stripped first.
    return {std::remove_reference_t<decltype(Entries)>::kSlot...};
}

// The curve shapes: each map and ramp with a record of its shape (values from the curve kernel tests).
struct ShapeRow
{
    const char* name;
    // The numbers a shape's kernels read through a bare pointer, with no length passed. Each
    // record must therefore be as long as its shape expects.
    std::vector<double> record;
    int32_t mapSlot, mapDoubleSlot, rampSlot, rampDoubleSlot;  // ramp slots -1 for the two-sided shapes
    // Plain function pointers that go through the entries, so rows of different shapes can share
    // one type and one calling loop.
    VK::ShapeMapFn map;
    VK::ShapeMapDoubleFn mapDouble;
    VK::ShapeRampFn ramp;
    VK::ShapeRampDoubleFn rampDouble;
};

template <auto& Map, auto& MapDouble, auto& Ramp, auto& RampDouble>
ShapeRow Shape(const char* name, std::vector<double> record)
{
    // The fields are filled by position and the four slot numbers have the same type, so swapping
    // two of them would still compile and credit the wrong slot.
    return {name,           std::move(record),    Map.kSlot,       MapDouble.kSlot,      Ramp.kSlot, RampDouble.kSlot,
            EntryCall<Map>, EntryCall<MapDouble>, EntryCall<Ramp>, EntryCall<RampDouble>};
}

template <auto& Map, auto& MapDouble>
ShapeRow TwoSided(const char* name, std::vector<double> record)
{
    // The missing ramps show in two ways that must agree: slot numbers of -1 and null functions.
    // Cases() tests the function before it uses either.
    return {name,           std::move(record),    Map.kSlot, MapDouble.kSlot, -1, -1,
            EntryCall<Map>, EntryCall<MapDouble>, nullptr,   nullptr};
}

std::vector<ShapeRow> Shapes()
{
    using namespace ZVectorKernels;
    const std::vector<double> quartic = {0.25, 0.5, -1.0, 0.75, 2.0, -0.5};
    // The two-sided record starts with the six one-sided values and adds seven more, thirteen in
    // all.
    std::vector<double> twoSidedQuartic = quartic;
    for (double v : {-0.5, -0.25, 1.0, 0.5, -1.0, 0.125, 0.5})
        twoSidedQuartic.push_back(v);
    // The TwoSidedQuartic row runs the ShapeTwoSidedQuadratic entries with the thirteen-value
    // record; its label is just the name shown in failure messages.
    return {
        Shape<ShapeLinearMap, ShapeLinearMapDouble, ShapeLinearRamp, ShapeLinearRampDouble>("Linear",
                                                                                            {9.0, 0.25, -1.5}),
        Shape<ShapeQuadraticMap, ShapeQuadraticMapDouble, ShapeQuadraticRamp, ShapeQuadraticRampDouble>(
            "Quadratic", {0.3, -1.1, 0.2}),
        Shape<ShapeSqrtQuadraticMap, ShapeSqrtQuadraticMapDouble, ShapeSqrtQuadraticRamp, ShapeSqrtQuadraticRampDouble>(
            "SqrtQuadratic", {0.5, 0.25, -0.1, 1.0, 7.0, 0.2, 0.3, 0.9, 1.1}),
        Shape<ShapeCubicMap, ShapeCubicMapDouble, ShapeCubicRamp, ShapeCubicRampDouble>("Cubic",
                                                                                        {0.7, -0.2, 0.1, 0.05}),
        Shape<ShapeOffsetQuarticMap, ShapeOffsetQuarticMapDouble, ShapeOffsetQuarticRamp, ShapeOffsetQuarticRampDouble>(
            "OffsetQuartic", quartic),
        TwoSided<ShapeTwoSidedQuadraticMap, ShapeTwoSidedQuadraticMapDouble>("TwoSidedQuartic", twoSidedQuartic),
        Shape<ShapePowerMap, ShapePowerMapDouble, ShapePowerRamp, ShapePowerRampDouble>("Power",
                                                                                        {0.5, 0.8, 0.1, 0.9, 2.5, 1.5}),
        TwoSided<ShapeTwoSidedPowerMap, ShapeTwoSidedPowerMapDouble>(
            "TwoSidedPower", {1.5, 0.5, 0.1, 0.8, 2.0, 3.0, -0.5, 1.0, 0.9, -0.4, 0.5, 1.5, 0.5}),
        Shape<ShapeStepsMap, ShapeStepsMapDouble, ShapeStepsRamp, ShapeStepsRampDouble>(
            "Steps", {9.0, 0.25, 0.5, 9.0, 2.0, 0.125}),
        Shape<ShapeSquareMap, ShapeSquareMapDouble, ShapeSquareRamp, ShapeSquareRampDouble>(
            "Square", {9.0, 0.25, -0.5, 0.75, 9.0, 4.0}),
        Shape<ShapeSawMap, ShapeSawMapDouble, ShapeSawRamp, ShapeSawRampDouble>("Saw", {9.0, 0.25, -0.5, 2.0, 3.0}),
        Shape<ShapeTriangleMap, ShapeTriangleMapDouble, ShapeTriangleRamp, ShapeTriangleRampDouble>(
            "Triangle", {9.0, 0.25, -0.5, 2.0, 9.0, 1.5}),
        Shape<ShapeSineMap, ShapeSineMapDouble, ShapeSineRamp, ShapeSineRampDouble>("Sine",
                                                                                    {9.0, 0.25, 0.5, 0.4, 9.0, 5.0}),
    };
}

template <auto&... Types>
std::vector<Case> WaveformTypes()
{
    std::vector<Case> cases;
    // The comma fold runs from left to right, so the numbers in the names follow the order of the
    // template arguments. The first entry becomes WaveformType1.
    int type = 1;
    (cases.push_back({"WaveformType" + std::to_string(type++),
                      {Types.kSlot},
                      [](Work& w)
                      {
                          // Two calls per kernel, so that both values of the last flag run under
                          // the probe, along with a zero and a nonzero fifth argument.
                          Types(&w.tablePointer, w.F(0), w.phases.data(), w.F(1), 0, kN, true);
                          Types(&w.tablePointer, w.F(0), w.phases.data(), w.F(1), 30, kN, false);
                      }}),
     ...);
    return cases;
}

std::vector<Case> Cases()
{
    using namespace ZVectorKernels;
    // The lambdas capture nothing and get their memory from Work. Anything a kernel needs that has
    // to be allocated belongs in Work's constructor, because an allocation in one of these bodies
    // would be counted against the kernel.
    std::vector<Case> cases = {
        // Waveforms and wavetables.
        {"wavetable lookups", Slots<WavetableLookupLinear, WavetableLookupCubic>(),
         [](Work& w)
         {
             WavetableLookupLinear(&w.tablePointer, w.F(0), w.phases.data(), kN);
             WavetableLookupCubic(&w.tablePointer, w.F(0), w.phases.data(), kN);
         }},
        {"phase ramp and wavetables", Slots<PhaseRamp, WavetableLinear, WavetableCubic>(),
         [](Work& w)
         {
             PhaseRamp(w.F(0), 0.25, 0.001, kN);
             WavetableLinear(&w.tablePointer, w.F(0), 0.25, 0.001, kN);
             WavetableCubic(&w.tablePointer, w.F(0), 0.25, 0.001, kN);
         }},
        {"PhaseBlockGenerate", Slots<PhaseBlockGenerate>(),
         [](Work& w) { PhaseBlockGenerate(w.F(0), kN, w.F(1), kRoom - 4, 2.5, 0.37); }},
        // Array arithmetic and mixing.
        {"array arithmetic",
         Slots<AnyAboveThreshold, MaxAbs, Negate, Ramp, ModConst, Mod, Frac, SubFromConst, Clamp, ClampChannels>(),
         [](Work& w)
         {
             // These checks run inside the probe too. That works while they pass, but a failing
             // one builds its message on the heap and so may show up as an allocation as well.
             EXPECT_TRUE(AnyAboveThreshold(w.F(1), kN, 0.01f));
             EXPECT_GT(MaxAbs(w.F(1), kN), 0.0f);
             Negate(w.F(0), kN);
             Ramp(w.F(0), kN, 0.25, 0.1);
             ModConst(w.F(0), w.F(1), kN, 0.7f);
             Mod(w.F(0), w.F(1), w.F(2), kN);
             Frac(w.F(0), w.F(1), kN);
             SubFromConst(w.F(0), w.F(1), kN, 1.0f);
             Clamp(w.F(0), w.F(1), kN, -0.5f, 0.5f);
             // The null in the middle stands for an absent channel, which the kernel has to step
             // over to reach the third. The channels are clamped in place, so F(1) lies within
             // ±0.5 for the cases that follow.
             float* const channels[] = {w.F(0), nullptr, w.F(1)};
             ClampChannels(channels, 3, kN, -0.5f, 0.5f);
         }},
        {"differences and deinterleave", Slots<Difference, SecondDifference, Deinterleave>(),
         [](Work& w)
         {
             float sample = 0.0f, difference = 0.0f;
             Difference(w.F(0), w.F(1), kN, 0.0f);
             SecondDifference(w.F(0), w.F(1), kN, sample, difference);
             Deinterleave(w.F(0), w.F(2), w.F(1), 2 * kN);
         }},
        {"scaling", Slots<MulRamp, MulConstAdd, MulRampAdd, AddConstMulConst, AddMulClamp, MulConstAddConst>(),
         [](Work& w)
         {
             MulRamp(w.F(0), w.F(1), kN, 0.5, 1e-3);
             MulConstAdd(w.F(0), w.F(1), kN, 0.5f);
             MulRampAdd(w.F(0), w.F(1), kN, 0.5, 1e-3);
             AddConstMulConst(w.F(0), w.F(1), kN, 0.5f, 2.0f);
             AddMulClamp(w.F(0), w.F(1), kN, 0.5f, 2.0f, -1.0f, 1.0f);
             MulConstAddConst(w.F(0), w.F(1), kN, 0.5f, 2.0f);
         }},
        {"two outputs",
         Slots<ScaleToTwo, ScaleAccumulateTwo, MulToTwo, MulAccumulateTwo, MulMulConst, MulMulConstAdd>(),
         [](Work& w)
         {
             ScaleToTwo(w.F(0), w.F(3), w.F(1), kN, 0.5f);
             ScaleAccumulateTwo(w.F(0), w.F(3), w.F(1), kN, 0.5f);
             MulToTwo(w.F(0), w.F(3), w.F(1), w.F(2), kN);
             MulAccumulateTwo(w.F(0), w.F(3), w.F(1), w.F(2), kN);
             MulMulConst(w.F(0), w.F(1), w.F(2), kN, 0.5f);
             MulMulConstAdd(w.F(0), w.F(1), w.F(2), kN, 0.5f);
         }},
        {"mixing",
         Slots<MixTwo, MixInPlace, MixTwoVar, MixInPlaceVar, MixTwoRamp, Lerp, Pow4, Add, Swap, MulGeometric>(),
         [](Work& w)
         {
             MixTwo(w.F(0), w.F(1), w.F(2), kN, 0.3f, 0.6f);
             MixInPlace(w.F(0), w.F(1), kN, 0.3f, 0.6f);
             MixTwoVar(w.F(0), w.F(1), w.F(2), kN, w.F(3), w.F(4));
             MixInPlaceVar(w.F(0), w.F(1), kN, w.F(3), w.F(4));
             MixTwoRamp(w.F(0), w.F(1), w.F(2), kN, 0.3, 1e-3, 0.6, -1e-3);
             Lerp(w.F(0), w.F(1), w.F(2), kN, w.F(3));
             Pow4(w.F(0), w.F(1), kN);
             Add(w.F(0), w.F(1), kN);
             // F(5) is used nowhere else, so the exchange does not disturb the inputs that later
             // cases read from F(1) to F(4).
             Swap(w.F(0), w.F(5), kN);
             MulGeometric(w.F(0), w.F(1), kN, 0.999);
         }},
        // Stereo.
        {"stereo",
         Slots<LRToMidSideHalf, MidSideToLR, PanStereo, PanStereoRamp, PanStereoMatrix, PanStereoMatrixRamp,
               PanToStereo, StereoCrossMix, StereoCrossMixRamp>(),
         [](Work& w)
         {
             LRToMidSideHalf(w.F(0), w.F(3), w.F(1), w.F(2), kN);
             MidSideToLR(w.F(0), w.F(3), w.F(1), w.F(2), kN);
             // Runs each pan kernel both overwriting and accumulating. The last argument may be
             // null: PanStereo and PanStereoMatrixRamp get a buffer there and the other three get
             // none.
             for (bool accumulate : {false, true})
             {
                 PanStereo(w.F(0), w.F(3), w.F(1), w.F(2), kN, 0.8f, 0.3f, accumulate, w.F(4));
                 PanStereoRamp(w.F(0), w.F(3), w.F(1), w.F(2), kN, 0.8f, 1e-4f, -0.3f, 1e-4f, accumulate, nullptr);
                 PanStereoMatrix(w.F(0), w.F(3), w.F(1), w.F(2), kN, 0.8f, 0.3f, 0.5f, accumulate, nullptr);
                 PanStereoMatrixRamp(w.F(0), w.F(3), w.F(1), w.F(2), kN, 0.8f, 1e-4f, 0.3f, 1e-4f, 0.5f, 1e-4f,
                                     accumulate, w.F(4));
                 PanToStereo(w.F(0), w.F(3), w.F(1), w.F(2), kN, 0.8f, 0.3f, 0.7f, accumulate, nullptr);
             }
             StereoCrossMix(w.F(0), w.F(3), w.F(1), w.F(2), kN, 0.5f, true);
             StereoCrossMixRamp(w.F(0), w.F(3), w.F(1), w.F(2), kN, 0.5, 1e-4, false);
         }},
        // Modulation combine.
        {"modulation",
         Slots<AddConstDepth, SubConstDepth, MaxConstDepth, MinConstDepth, MulDepth, AddDepth, SubDepth, MaxDepth,
               MinDepth>(),
         [](Work& w)
         {
             // The modulation kernels work in place, each on the result of the one before. The
             // order does not matter for what is measured.
             AddConstDepth(w.F(0), kN, 0.25f, 0.5f);
             SubConstDepth(w.F(0), kN, 0.25f, 0.5f);
             MaxConstDepth(w.F(0), kN, 0.25f, 0.5f);
             MinConstDepth(w.F(0), kN, 0.25f, 0.5f);
             MulDepth(w.F(0), w.F(1), kN, 0.5f);
             AddDepth(w.F(0), w.F(1), kN, 0.5f);
             SubDepth(w.F(0), w.F(1), kN, 0.5f);
             MaxDepth(w.F(0), w.F(1), kN, 0.5f);
             MinDepth(w.F(0), w.F(1), kN, 0.5f);
         }},
        // Block, channel and spectral.
        {"block",
         Slots<DirectConvolve, GatherStrided, AccumulateStrided, ComplexMulConj, StridedDotRows, RunningSum,
               PowerCurveBlocks>(),
         [](Work& w)
         {
             DirectConvolve(w.F(1), w.F(0), kN, w.F(2), 16);
             GatherStrided(w.F(0), w.F(1), kN, 3);
             AccumulateStrided(w.F(0), w.F(1), kN, 3);
             ComplexMulConj(w.F(0), w.F(1), w.F(2), kN);
             StridedDotRows(w.F(0), w.F(1), w.F(2), 8);
             RunningSum(w.F(0), w.F(1), kN, 9, true);
             PowerCurveBlocks(w.F(0), w.F(1), kN, 3.0, 48000.0);
         }},
        {"channels", Slots<ChannelPowerSum, ChannelReduce>(),
         [](Work& w)
         {
             const float* channels[3] = {w.F(1), w.F(2), w.F(3)};
             ChannelPowerSum(w.F(0), channels, 3, kN);
             ChannelReduce(w.F(0), channels, 3, kN, 0.5f);
         }},
        // Double precision and integer.
        {"double",
         Slots<NegateDouble, RampDouble, ClampDouble, AddConstMulConstDouble, MulConstAddConstDouble,
               ComplexNormalizeDouble, ComplexMulJDouble, CubeDouble, Pow4Double, SwapDouble>(),
         [](Work& w)
         {
             NegateDouble(w.D(0), kN);
             RampDouble(w.D(0), kN, 0.25, 0.1);
             ClampDouble(w.D(0), w.D(1), kN, -0.5, 0.5);
             AddConstMulConstDouble(w.D(0), w.D(1), kN, 0.5, 2.0);
             MulConstAddConstDouble(w.D(0), w.D(1), kN, 0.5, 2.0);
             ComplexNormalizeDouble(w.D(0), w.D(1), kN);
             ComplexMulJDouble(w.D(0), w.D(1), kN);
             CubeDouble(w.D(0), w.D(1), kN);
             Pow4Double(w.D(0), w.D(1), kN);
             SwapDouble(w.D(0), w.D(2), kN);
         }},
        {"RampInt64Bounded", Slots<RampInt64Bounded>(),
         [](Work& w)
         {
             int32_t count = 0;
             RampInt64Bounded(w.integers, kN, 0, 3, 100, &count);
         }},
        {"ScrambleBytes", Slots<ScrambleBytes>(),
         [](Work& w)
         {
             // A local copy, because the kernel takes the key as something it can change and would
             // otherwise need the shared start key itself.
             uint8_t key = kScrambleStartKey;
             // 4 * kN is 256 bytes, the storage of 64 floats. Treated as raw bytes, F(0) can end
             // up with any bit pattern, NaN included, which does not affect the counts taken here.
             ScrambleBytes(reinterpret_cast<uint8_t*>(w.F(0)), 4 * kN, key);
         }},
        {"SelectShaper", Slots<SelectShaper>(),
         [](Work& w)
         {
             // Every function the selector returns, in place as the waveshaper runs them, tails included.
             ZWaveshaper shaper;
             shaper.mix = 0.8f;
             shaper.threshold = 0.3f;
             shaper.evenAmount = 0.2f;
             shaper.outputGain = 1.2f;
             shaper.clipLevel = 1.0f;
             shaper.inputScale = 1.5f;
             shaper.outputScale = 0.6f;
             shaper.foldScale = 1.4f;
             ZWaveshaperState state;
             // Turns form into the selector's three flags: 0 is all false, 1 sets the third, 2 the
             // second, 3 the second and third, and 4 the first alone. With ten types this asks for
             // 50 functions. The selector may have none for a combination, hence the null test.
             for (int32_t type = 0; type <= 9; ++type)
                 for (int form = 0; form < 5; ++form)
                     if (const auto shape =
                             SelectShaper(form == 4, form >= 2 && form < 4, form == 1 || form == 3, type))
                         shape(&shaper, &state, w.F(0), w.F(0), kN + 3);
         }},
        // Filter sections, their algebra and the cascades with prepared pairs.
        {"sections", Slots<BiquadPairDouble, BiquadPairDoubleAlias, Biquad, BiquadSoftClip, OnePole>(),
         [](Work& w)
         {
             BiquadPairDouble(&w.sections[2], &w.states[2], w.D(1), w.D(0), kN);
             // D(k) comes from an ordinary vector, which need not start on a 32-byte boundary, so
             // both buffers go through AlignedD here.
             BiquadPairDoubleAlias(&w.sections[2], &w.states[2], w.AlignedD(1), w.AlignedD(2), kN);
             Biquad(&w.sections[2], &w.states[2], w.F(1), w.F(0), kN);
             BiquadSoftClip(&w.sections[2], &w.states[2], w.F(1), w.F(0), kN, 0.5);
             OnePole(w.F(0), w.F(1), kN, 0.01, 0.99, 0.0);
         }},
        {"section algebra",
         Slots<BiquadInPlaceDouble, MultiplySections, ResetSectionState, DesignSectionCoefficients>(),
         [](Work& w)
         {
             // The order matters: section 4 is reset, the product of sections 3 and 4 then
             // replaces the pair built in the constructor, and the design step and the filter work
             // on that product. The cascade case later finds section 4 as this reset left it.
             ResetSectionState(&w.sections[4]);
             MultiplySections(&w.pair, &w.sections[3], &w.sections[4]);
             DesignSectionCoefficients(&w.pair);
             BiquadInPlaceDouble(&w.pair, w.history, w.D(0), kN);
         }},
        {"cascades", Slots<BiquadCascade, BiquadCascadeMulti, BiquadCascadeDouble, BiquadCascadeMultiDouble>(),
         [](Work& w)
         {
             // A design change between blocks refreshes the prepared pair records in place.
             w.sections[1].changed = 1;
             // 67 samples give whole vector steps and a remainder, while 5 is a very short block.
             // With pairs on and off this makes sixteen cascade calls, and they share the same
             // states, so each continues where the last stopped.
             for (int32_t n : {kN + 3, 5})
                 for (bool pairs : {true, false})
                 {
                     BiquadCascade(w.sections.data(), w.states.data(), 5, w.F(1), w.F(0), n, pairs);
                     // The Multi forms take arrays of pointers instead of contiguous records. The
                     // pointers lead to the same sections and states that the plain forms use.
                     BiquadCascadeMulti(w.sectionRefs.data(), w.stateRefs.data(), 5, w.F(1), w.F(0), n, pairs);
                     BiquadCascadeDouble(w.sections.data(), w.states.data(), 5, w.D(1), w.D(0), n, pairs);
                     BiquadCascadeMultiDouble(w.sectionRefs.data(), w.stateRefs.data(), 5, w.D(1), w.D(0), n, pairs);
                 }
         }},
    };
    for (Case& c :
         WaveformTypes<WaveformType1, WaveformType2, WaveformType3, WaveformType4, WaveformType5, WaveformType6,
                       WaveformType7, WaveformType8, WaveformType9, WaveformType10, WaveformType11, WaveformType12,
                       WaveformType13, WaveformType14, WaveformType15, WaveformType16, WaveformType17, WaveformType18,
                       WaveformType19, WaveformType20, WaveformType21, WaveformType22, WaveformType23, WaveformType24,
                       WaveformType25, WaveformType26, WaveformType27, WaveformType28, WaveformType29>())
        cases.push_back(std::move(c));
    // Shape cases are built from data, unlike the handwritten ones above. Each row becomes one
    // case that covers two slots, or four if the shape has ramps.
    for (const ShapeRow& shape : Shapes())
    {
        std::vector<int32_t> slots = {shape.mapSlot, shape.mapDoubleSlot};
        // The -1 placeholders must stay out of the list. A -1 among the covered slots would make
        // their number one too large and fail the final size check.
        if (shape.ramp != nullptr)
            slots.insert(slots.end(), {shape.rampSlot, shape.rampDoubleSlot});
        // Captures the row by value because the temporary list from Shapes() is gone when the case
        // runs. The record is copied while the cases are built, so the call itself only reads it.
        cases.push_back({std::string("shape ") + shape.name, slots,
                         [shape](Work& w)
                         {
                             shape.map(shape.record.data(), w.F(0), w.F(1), kN);
                             shape.mapDouble(shape.record.data(), w.D(0), w.D(1), kN);
                             if (shape.ramp != nullptr)
                             {
                                 // From -0.5 in steps of 1/16, 64 samples reach -0.5 + 63/16 =
                                 // 3.4375. The ramps therefore run below 0 and well above 1, while
                                 // the maps above are fed from buffers.
                                 shape.ramp(shape.record.data(), w.F(0), -0.5, 1.0 / 16, kN);
                                 shape.rampDouble(shape.record.data(), w.D(0), -0.5, 1.0 / 16, kN);
                             }
                         }});
    }
    return cases;
}
}

TEST(ZKernelRealtime, EverySlotAllocatesAndLocksNothingAfterPreparation)
{
    // Filters fed with quiet signals decay into denormal numbers, which are slow to compute with.
    // The mode belongs to the thread, so it is set on the one that makes the calls.
    platform::SetFlushToZero();
    // Comes before Work, whose constructor already calls kernels, and before the probes, so that
    // no probed call is the one that has to resolve its entry.
    VK::Prepare();
    Work work;
    const std::vector<Case> cases = Cases();
    std::set<int32_t> covered;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Stays outside the probe because inserting into a set allocates. The same goes for the
        // trace above, so that only the kernel calls are counted.
        covered.insert(c.slots.begin(), c.slots.end());
        const auto counts = testsupport::CountRealtimeViolations([&] { c.call(work); });
        EXPECT_TRUE(counts.Clean()) << counts;
    }
    // Looks up every number from 0 to kSlotCount - 1, so a slot added to the table without a case
    // is reported by number and name.
    for (int32_t slot = 0; slot < VK::kSlotCount; ++slot)
        EXPECT_EQ(covered.count(slot), 1u) << "slot " << slot << " (" << VK::SlotInfo(slot)->name << ") not called";
    // With each valid slot found, an equal size also rules out numbers beyond the table's range in
    // the case lists.
    EXPECT_EQ(covered.size(), size_t(VK::kSlotCount));
}

// The audio-thread pair lookup refreshes a prepared record in place; an unprepared pair has none and stays so.
TEST(ZKernelRealtime, PairLookupNeverAllocates)
{
    ZFilterCoefficients a, b;
    a.b0 = b.b0 = 0.5, a.a1 = b.a1 = 0.25, a.changed = b.changed = 1;
    // Get runs outside the probe and provides the record for this pair. Its address is kept to
    // show that the later lookup returns the same record and not a new one.
    ZSharedKernelState* found = &ZSharedKernelState::Get(a, b, nullptr, nullptr);
    // Changing b after the record exists gives Find something to refresh: the record's b0 should
    // go from 0.5 * 0.5 = 0.25 to 0.5 * 0.75 = 0.375.
    b.b0 = 0.75, b.changed = 1;
    ZSharedKernelState* again = nullptr;
    EXPECT_REALTIME_SAFE(again = ZSharedKernelState::Find(a, b));
    EXPECT_EQ(again, found);
    EXPECT_DOUBLE_EQ(found->b0, 0.5 * 0.75);
    // A cleared flag tells that the change has been taken into the record. It stays clear until a
    // caller changes the section and sets it again.
    EXPECT_EQ(b.changed, 0);

    // Get has not been called for these two, so the lookup has to answer with null instead of
    // creating a record on the audio thread.
    ZFilterCoefficients c, d;
    EXPECT_REALTIME_SAFE(again = ZSharedKernelState::Find(c, d));
    EXPECT_EQ(again, nullptr);
    // The failed lookup must also leave no link behind on the first section.
    EXPECT_EQ(c.fusedPair, nullptr);
}
