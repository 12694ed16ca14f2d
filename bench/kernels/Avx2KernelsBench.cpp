// The 256-bit build of each kernel beside the SSE2 build of the same slot, at 4096 elements in cache. The two
// builds of a slot run back to back (interleaved per slot), on the same buffers; the report's ratio is the SSE2
// time over the AVX2 time. Runs on a processor of level 8 or above only.
#include "bench/kernels/ZWideKernelBench.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace widekernelbench;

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

std::vector<Slot> Slots()
{
    // Kernels that grow or shrink their data in place get a reset through their own inverse or a bounded formula.
    std::vector<Slot> slots = {
        {"DirectConvolve/16taps",
         [](int32_t l, Buffers& b) { VK::DirectConvolve.KernelFor(l)(b.F(1), b.F(0), kN, b.F(2), 16); }},
        {"AnyAboveThreshold",
         [](int32_t l, Buffers& b) { benchmark::DoNotOptimize(VK::AnyAboveThreshold.KernelFor(l)(b.F(0), kN, 5.0f)); }},
        {"Negate", [](int32_t l, Buffers& b) { VK::Negate.KernelFor(l)(b.F(0), kN); }},
        {"Ramp", [](int32_t l, Buffers& b) { benchmark::DoNotOptimize(VK::Ramp.KernelFor(l)(b.F(0), kN, 0.1, 1e-4)); }},
        {"ModConst", [](int32_t l, Buffers& b) { VK::ModConst.KernelFor(l)(b.F(0), b.F(1), kN, 0.3f); }},
        {"Mod", [](int32_t l, Buffers& b) { VK::Mod.KernelFor(l)(b.F(0), b.F(1), b.F(2), kN); }},
        {"Frac", [](int32_t l, Buffers& b) { VK::Frac.KernelFor(l)(b.F(0), b.F(1), kN); }},
        {"SubFromConst", [](int32_t l, Buffers& b) { VK::SubFromConst.KernelFor(l)(b.F(0), b.F(1), kN, 1.0f); }},
        {"Clamp", [](int32_t l, Buffers& b) { VK::Clamp.KernelFor(l)(b.F(0), b.F(1), kN, -0.5f, 0.5f); }},
        {"Difference", [](int32_t l, Buffers& b)
         { benchmark::DoNotOptimize(VK::Difference.KernelFor(l)(b.F(0), b.F(1), kN, 0.0f)); }},
        {"SecondDifference",
         [](int32_t l, Buffers& b)
         {
             float s = 0, p = 0;
             VK::SecondDifference.KernelFor(l)(b.F(0), b.F(1), kN, s, p);
         }},
        {"Deinterleave", [](int32_t l, Buffers& b) { VK::Deinterleave.KernelFor(l)(b.F(0), b.F(1), b.F(2), kN); }},
        {"GatherStrided/2",
         [](int32_t l, Buffers& b) { VK::GatherStrided.KernelFor(l)(b.F(0), b.wide.data(), kN, 2); }},
        {"GatherStrided/3",
         [](int32_t l, Buffers& b) { VK::GatherStrided.KernelFor(l)(b.F(0), b.wide.data(), kN, 3); }},
        {"AccumulateStrided/2",
         [](int32_t l, Buffers& b) { VK::AccumulateStrided.KernelFor(l)(b.F(0), b.wide.data(), kN, 2); }},
        {"AccumulateStrided/4",
         [](int32_t l, Buffers& b) { VK::AccumulateStrided.KernelFor(l)(b.F(0), b.wide.data(), kN, 4); }},
        {"MulRamp", [](int32_t l, Buffers& b)
         { benchmark::DoNotOptimize(VK::MulRamp.KernelFor(l)(b.F(0), b.F(1), kN, 1.0, -1e-5)); }},
        {"MulConstAdd", [](int32_t l, Buffers& b) { VK::MulConstAdd.KernelFor(l)(b.F(3), b.F(1), kN, 1e-3f); }},
        {"MulRampAdd", [](int32_t l, Buffers& b) { VK::MulRampAdd.KernelFor(l)(b.F(3), b.F(1), kN, 1e-3, 1e-8); }},
        {"AddConstMulConst",
         [](int32_t l, Buffers& b) { VK::AddConstMulConst.KernelFor(l)(b.F(0), b.F(1), kN, 0.1f, 0.9f); }},
        {"AddMulClamp",
         [](int32_t l, Buffers& b) { VK::AddMulClamp.KernelFor(l)(b.F(0), b.F(1), kN, 0.1f, 0.9f, -0.5f, 0.5f); }},
        {"MulConstAddConst",
         [](int32_t l, Buffers& b) { VK::MulConstAddConst.KernelFor(l)(b.F(0), b.F(1), kN, 0.9f, 0.1f); }},
        {"ScaleToTwo", [](int32_t l, Buffers& b) { VK::ScaleToTwo.KernelFor(l)(b.F(0), b.F(3), b.F(1), kN, 0.5f); }},
        {"ScaleAccumulateTwo",
         [](int32_t l, Buffers& b) { VK::ScaleAccumulateTwo.KernelFor(l)(b.F(4), b.F(5), b.F(1), kN, 1e-4f); }},
        {"MulToTwo", [](int32_t l, Buffers& b) { VK::MulToTwo.KernelFor(l)(b.F(0), b.F(3), b.F(1), b.F(2), kN); }},
        {"MulAccumulateTwo",
         [](int32_t l, Buffers& b) { VK::MulAccumulateTwo.KernelFor(l)(b.F(4), b.F(5), b.F(1), b.F(2), kN); }},
        {"MulMulConst", [](int32_t l, Buffers& b) { VK::MulMulConst.KernelFor(l)(b.F(0), b.F(1), b.F(2), kN, 0.5f); }},
        {"MulMulConstAdd",
         [](int32_t l, Buffers& b) { VK::MulMulConstAdd.KernelFor(l)(b.F(3), b.F(1), b.F(2), kN, 1e-4f); }},
        {"MixTwo", [](int32_t l, Buffers& b) { VK::MixTwo.KernelFor(l)(b.F(0), b.F(1), b.F(2), kN, 0.3f, 0.7f); }},
        {"MixInPlace", [](int32_t l, Buffers& b) { VK::MixInPlace.KernelFor(l)(b.F(0), b.F(1), kN, 0.3f, 0.7f); }},
        {"MixTwoVar",
         [](int32_t l, Buffers& b) { VK::MixTwoVar.KernelFor(l)(b.F(0), b.F(1), b.F(2), kN, b.F(4), b.F(5)); }},
        {"MixInPlaceVar",
         [](int32_t l, Buffers& b) { VK::MixInPlaceVar.KernelFor(l)(b.F(0), b.F(1), kN, b.F(4), b.F(5)); }},
        {"MixTwoRamp",
         [](int32_t l, Buffers& b) { VK::MixTwoRamp.KernelFor(l)(b.F(0), b.F(1), b.F(2), kN, 1.0, -1e-5, 0.0, 1e-5); }},
        {"Lerp", [](int32_t l, Buffers& b) { VK::Lerp.KernelFor(l)(b.F(0), b.F(1), b.F(2), kN, b.F(4)); }},
        {"ComplexMulConj", [](int32_t l, Buffers& b) { VK::ComplexMulConj.KernelFor(l)(b.F(0), b.F(1), b.F(2), kN); }},
        {"Pow4", [](int32_t l, Buffers& b) { VK::Pow4.KernelFor(l)(b.F(0), b.F(1), kN); }},
        {"Add", [](int32_t l, Buffers& b) { VK::Add.KernelFor(l)(b.F(3), b.F(5), kN); }},
        {"Swap", [](int32_t l, Buffers& b) { VK::Swap.KernelFor(l)(b.F(0), b.F(3), kN); }},
        {"MulGeometric", [](int32_t l, Buffers& b) { VK::MulGeometric.KernelFor(l)(b.F(0), b.F(1), kN, 0.9999); }},
        {"AddConstDepth", [](int32_t l, Buffers& b) { VK::AddConstDepth.KernelFor(l)(b.F(0), kN, 1e-6f, 0.5f); }},
        {"SubConstDepth", [](int32_t l, Buffers& b) { VK::SubConstDepth.KernelFor(l)(b.F(0), kN, 1e-6f, 0.5f); }},
        {"MaxConstDepth", [](int32_t l, Buffers& b) { VK::MaxConstDepth.KernelFor(l)(b.F(0), kN, 0.2f, 0.5f); }},
        {"MinConstDepth", [](int32_t l, Buffers& b) { VK::MinConstDepth.KernelFor(l)(b.F(0), kN, 0.2f, 0.5f); }},
        {"MulDepth", [](int32_t l, Buffers& b) { VK::MulDepth.KernelFor(l)(b.F(0), b.F(1), kN, 0.01f); }},
        {"AddDepth", [](int32_t l, Buffers& b) { VK::AddDepth.KernelFor(l)(b.F(0), b.F(1), kN, 1e-6f); }},
        {"SubDepth", [](int32_t l, Buffers& b) { VK::SubDepth.KernelFor(l)(b.F(0), b.F(1), kN, 1e-6f); }},
        {"MaxDepth", [](int32_t l, Buffers& b) { VK::MaxDepth.KernelFor(l)(b.F(0), b.F(1), kN, 0.5f); }},
        {"MinDepth", [](int32_t l, Buffers& b) { VK::MinDepth.KernelFor(l)(b.F(0), b.F(1), kN, 0.5f); }},
        {"LRToMidSideHalf",
         [](int32_t l, Buffers& b) { VK::LRToMidSideHalf.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), kN); }},
        {"MidSideToLR",
         [](int32_t l, Buffers& b) { VK::MidSideToLR.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), kN); }},
        {"PanStereo", [](int32_t l, Buffers& b)
         { VK::PanStereo.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), kN, 0.9f, 0.3f, false, nullptr); }},
        {"PanStereo/mod+acc", [](int32_t l, Buffers& b)
         { VK::PanStereo.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), kN, 1e-4f, 0.3f, true, b.F(5)); }},
        {"PanStereoRamp",
         [](int32_t l, Buffers& b) {
             VK::PanStereoRamp.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), kN, 0.9f, 1e-5f, -0.3f, 1e-4f, false,
                                            nullptr);
         }},
        {"PanStereoMatrix", [](int32_t l, Buffers& b)
         { VK::PanStereoMatrix.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), kN, 0.9f, 0.3f, 1.4f, false, nullptr); }},
        {"PanStereoMatrixRamp",
         [](int32_t l, Buffers& b)
         {
             VK::PanStereoMatrixRamp.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), kN, 0.9f, 1e-5f, -0.3f, 1e-4f, 1.4f,
                                                  0.0f, false, nullptr);
         }},
        {"PanToStereo", [](int32_t l, Buffers& b)
         { VK::PanToStereo.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), kN, 0.9f, 0.3f, 0.6f, false, nullptr); }},
        {"StereoCrossMix", [](int32_t l, Buffers& b)
         { VK::StereoCrossMix.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), kN, 0.6f, true); }},
        {"StereoCrossMixRamp", [](int32_t l, Buffers& b)
         { VK::StereoCrossMixRamp.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), kN, 0.6, 1e-5, true); }},
        {"ChannelPowerSum/2",
         [](int32_t l, Buffers& b)
         {
             const float* c[] = {b.F(1), b.F(2)};
             VK::ChannelPowerSum.KernelFor(l)(b.F(0), c, 2, kN);
         }},
        {"ChannelPowerSum/4",
         [](int32_t l, Buffers& b)
         {
             const float* c[] = {b.F(1), b.F(2), b.F(4), b.F(5)};
             VK::ChannelPowerSum.KernelFor(l)(b.F(0), c, 4, kN);
         }},
        {"ChannelReduce/2",
         [](int32_t l, Buffers& b)
         {
             const float* c[] = {b.F(1), b.F(2)};
             VK::ChannelReduce.KernelFor(l)(b.F(0), c, 2, kN, 0.5f);
         }},
        {"StridedDotRows/64",
         [](int32_t l, Buffers& b) { VK::StridedDotRows.KernelFor(l)(b.F(0), b.F(1), b.F(2), 64); }},
        {"RunningSum/9", [](int32_t l, Buffers& b) { VK::RunningSum.KernelFor(l)(b.F(0), b.F(1), kN, 9, true); }},
        {"WavetableLookupLinear",
         [](int32_t l, Buffers& b) { VK::WavetableLookupLinear.KernelFor(l)(&b.tablePointer, b.F(0), b.F(4), kN); }},
        {"WavetableLookupCubic",
         [](int32_t l, Buffers& b) { VK::WavetableLookupCubic.KernelFor(l)(&b.tablePointer, b.F(0), b.F(4), kN); }},
    // Waveform types 1 to 29 over the table, per-sample modulation in [0, 1) (F(5)) at phases F(4).
#define WAVEFORM(type)                                                                                                 \
    {                                                                                                                  \
        "WaveformType" #type, [](int32_t l, Buffers& b)                                                                \
        { VK::WaveformType##type.KernelFor(l)(&b.tablePointer, b.F(0), b.F(4), b.F(5), 0, kN, false); }                \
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
         { VK::WaveformType6.KernelFor(l)(&b.tablePointer, b.F(0), b.F(4), b.F(5), 0, kN, true); }},
        {"PhaseRamp",
         [](int32_t l, Buffers& b) { benchmark::DoNotOptimize(VK::PhaseRamp.KernelFor(l)(b.F(0), 0.1, 0.0013, kN)); }},
        {"WavetableLinear", [](int32_t l, Buffers& b)
         { benchmark::DoNotOptimize(VK::WavetableLinear.KernelFor(l)(&b.tablePointer, b.F(0), 0.1, 0.0013, kN)); }},
        {"WavetableCubic", [](int32_t l, Buffers& b)
         { benchmark::DoNotOptimize(VK::WavetableCubic.KernelFor(l)(&b.tablePointer, b.F(0), 0.1, 0.0013, kN)); }},
        {"PhaseBlockGenerate/1.0",
         [](int32_t l, Buffers& b) { VK::PhaseBlockGenerate.KernelFor(l)(b.F(0), kN, b.F(1), kN, 1.25, 1.0); }},
        {"PhaseBlockGenerate/0.73",
         [](int32_t l, Buffers& b) { VK::PhaseBlockGenerate.KernelFor(l)(b.F(0), kN, b.F(1), kN, 1.25, 0.73); }},
        {"PowerCurveBlocks",
         [](int32_t l, Buffers& b) { VK::PowerCurveBlocks.KernelFor(l)(b.F(0), b.F(1), kN, 3.0, 44100.0); }},
        {"NegateDouble", [](int32_t l, Buffers& b) { VK::NegateDouble.KernelFor(l)(b.D(0), kN); }},
        {"RampDouble",
         [](int32_t l, Buffers& b) { benchmark::DoNotOptimize(VK::RampDouble.KernelFor(l)(b.D(1), kN, 0.1, 1e-4)); }},
        {"ClampDouble", [](int32_t l, Buffers& b) { VK::ClampDouble.KernelFor(l)(b.D(1), b.D(0), kN, -0.5, 0.5); }},
        {"AddConstMulConstDouble",
         [](int32_t l, Buffers& b) { VK::AddConstMulConstDouble.KernelFor(l)(b.D(1), b.D(0), kN, 0.1, 0.9); }},
        {"MulConstAddConstDouble",
         [](int32_t l, Buffers& b) { VK::MulConstAddConstDouble.KernelFor(l)(b.D(1), b.D(0), kN, 0.9, 0.1); }},
        {"ComplexNormalizeDouble",
         [](int32_t l, Buffers& b) { VK::ComplexNormalizeDouble.KernelFor(l)(b.D(1), b.D(0), kN / 2); }},
        {"ComplexMulJDouble",
         [](int32_t l, Buffers& b) { VK::ComplexMulJDouble.KernelFor(l)(b.D(1), b.D(0), kN / 2); }},
        {"CubeDouble", [](int32_t l, Buffers& b) { VK::CubeDouble.KernelFor(l)(b.D(1), b.D(0), kN); }},
        {"Pow4Double", [](int32_t l, Buffers& b) { VK::Pow4Double.KernelFor(l)(b.D(1), b.D(0), kN); }},
        {"SwapDouble", [](int32_t l, Buffers& b) { VK::SwapDouble.KernelFor(l)(b.D(0), b.D(1), kN); }},
        // Recursive filters (the common ones follow the list): a section's look-ahead table and the cascades.
        {"ResetSectionState",
         [](int32_t l, Buffers&)
         {
             FilterRig& r = Rig<1, false>(l);
             VK::ResetSectionState.KernelFor(l)(&r.c[0]);
             benchmark::DoNotOptimize(r.c[0].lookAheadStorage[7]);
         }},
        {"BiquadCascade/4",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<4, false>(l);
             VK::BiquadCascade.KernelFor(l)(r.c.data(), r.s.data(), 4, b.F(1), b.F(0), kN, true);
         }},
        {"BiquadCascade/4paired",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<4, true>(l);
             VK::BiquadCascade.KernelFor(l)(r.c.data(), r.s.data(), 4, b.F(1), b.F(0), kN, true);
         }},
        {"BiquadCascade/10paired",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<10, true>(l);
             VK::BiquadCascade.KernelFor(l)(r.c.data(), r.s.data(), 10, b.F(1), b.F(0), kN, true);
         }},
        {"BiquadCascade/2",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<2, false>(l);
             VK::BiquadCascade.KernelFor(l)(r.c.data(), r.s.data(), 2, b.F(1), b.F(0), kN, true);
         }},
        {"BiquadCascade/8",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<8, false>(l);
             VK::BiquadCascade.KernelFor(l)(r.c.data(), r.s.data(), 8, b.F(1), b.F(0), kN, true);
         }},
        {"BiquadCascade/1",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<1, false>(l);
             VK::BiquadCascade.KernelFor(l)(r.c.data(), r.s.data(), 1, b.F(1), b.F(0), kN, true);
         }},
        {"BiquadCascadeMulti/4",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<4, false>(l);
             VK::BiquadCascadeMulti.KernelFor(l)(r.cp.data(), r.sp.data(), 4, b.F(1), b.F(0), kN, true);
         }},
        {"BiquadCascadeMulti/4paired",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<4, true>(l);
             VK::BiquadCascadeMulti.KernelFor(l)(r.cp.data(), r.sp.data(), 4, b.F(1), b.F(0), kN, true);
         }},
        {"BiquadCascadeDouble/4paired",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<4, true>(l);
             VK::BiquadCascadeDouble.KernelFor(l)(r.c.data(), r.s.data(), 4, b.D(0), b.D(1), kN, true);
         }},
        {"BiquadCascadeMultiDouble/4",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<4, false>(l);
             VK::BiquadCascadeMultiDouble.KernelFor(l)(r.cp.data(), r.sp.data(), 4, b.D(0), b.D(1), kN, true);
         }},
    // Curve shapes: ramps over [-1, 1), maps read F(1) and write F(0).
#define SHAPE_RAMP(name, record)                                                                                       \
    {                                                                                                                  \
#name, [](int32_t l, Buffers & b) { VK::name.KernelFor(l)(record, b.F(0), -1.0, 2.0 / kN, kN); }               \
    }
#define SHAPE_MAP(name, record)                                                                                        \
    {                                                                                                                  \
#name, [](int32_t l, Buffers & b) { VK::name.KernelFor(l)(record, b.F(0), b.F(1), kN); }                       \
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
#name, [](int32_t l, Buffers & b) { VK::name.KernelFor(l)(record, b.D(1), -1.0, 2.0 / kN, kN); }               \
    }
#define SHAPE_MAP_DOUBLE(name, record)                                                                                 \
    {                                                                                                                  \
#name, [](int32_t l, Buffers & b) { VK::name.KernelFor(l)(record, b.D(1), b.D(0), kN); }                       \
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

void Register() { widekernelbench::Register(Slots(), {"SSE2", 0}, {"AVX2", VK::kLevelAvx2}); }

const bool kRegistered = (Register(), true);
}

BENCHMARK_MAIN();
