// The 512-bit build of each slot that has one beside the 256-bit build of the same slot, at 4096 elements in
// cache. The two builds of a slot run back to back (interleaved per slot) on the same buffers; the report's ratio
// is the AVX2 time over the AVX-512 time. Registers nothing on a processor below level 9.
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

// Curve segment records (the layouts of the curve slots).
constexpr double kQuadratic[] = {0.7, -1.3, 0.2};
constexpr double kCubic[] = {0.3, -0.6, 1.2, -0.1};
constexpr double kQuartic[] = {-0.4, 0.2, -0.5, 0.3, 1.1, -0.2};
constexpr double kPower[] = {-0.2, 1.25, 0.3, 0.9, 1.8, 1.0 / 1.8};
constexpr double kSteps[] = {9.0, 0.1, -0.5, 0.0, 3.3, 0.25};
constexpr double kSquare[] = {9.0, 0.1, -0.5, 0.8, 0.0, 3.3};
constexpr double kTriangle[] = {9.0, 0.1, -0.5, 1.5, 0.0, 2.7};
constexpr double kSine[] = {9.0, 0.1, 0.2, 0.6, 0.0, 7.0};

std::vector<Slot> Slots()
{
    // Accumulating kernels add small amounts, so the buffers stay bounded over the iterations.
    std::vector<Slot> slots = {
        {"AnyAboveThreshold",
         [](int32_t l, Buffers& b) { benchmark::DoNotOptimize(VK::AnyAboveThreshold.KernelFor(l)(b.F(0), kN, 5.0f)); }},
        {"Negate", [](int32_t l, Buffers& b) { VK::Negate.KernelFor(l)(b.F(0), kN); }},
        {"Ramp", [](int32_t l, Buffers& b) { benchmark::DoNotOptimize(VK::Ramp.KernelFor(l)(b.F(0), kN, 0.1, 1e-4)); }},
        {"ModConst", [](int32_t l, Buffers& b) { VK::ModConst.KernelFor(l)(b.F(0), b.F(1), kN, 0.3f); }},
        {"Mod", [](int32_t l, Buffers& b) { VK::Mod.KernelFor(l)(b.F(0), b.F(1), b.F(2), kN); }},
        {"Frac", [](int32_t l, Buffers& b) { VK::Frac.KernelFor(l)(b.F(0), b.F(1), kN); }},
        {"SubFromConst", [](int32_t l, Buffers& b) { VK::SubFromConst.KernelFor(l)(b.F(0), b.F(1), kN, 1.0f); }},
        {"Difference", [](int32_t l, Buffers& b)
         { benchmark::DoNotOptimize(VK::Difference.KernelFor(l)(b.F(0), b.F(1), kN, 0.0f)); }},
        {"SecondDifference",
         [](int32_t l, Buffers& b)
         {
             float s = 0, p = 0;
             VK::SecondDifference.KernelFor(l)(b.F(0), b.F(1), kN, s, p);
         }},
        {"Deinterleave", [](int32_t l, Buffers& b) { VK::Deinterleave.KernelFor(l)(b.F(3), b.F(4), b.F(1), kN); }},
        {"MulRamp", [](int32_t l, Buffers& b)
         { benchmark::DoNotOptimize(VK::MulRamp.KernelFor(l)(b.F(0), b.F(1), kN, 1.0, -1e-5)); }},
        {"MulConstAdd", [](int32_t l, Buffers& b) { VK::MulConstAdd.KernelFor(l)(b.F(3), b.F(1), kN, 1e-4f); }},
        {"MulRampAdd", [](int32_t l, Buffers& b) { VK::MulRampAdd.KernelFor(l)(b.F(3), b.F(1), kN, 1e-4, 1e-9); }},
        {"AddConstMulConst",
         [](int32_t l, Buffers& b) { VK::AddConstMulConst.KernelFor(l)(b.F(0), b.F(1), kN, 0.1f, 0.9f); }},
        {"AddMulClamp",
         [](int32_t l, Buffers& b) { VK::AddMulClamp.KernelFor(l)(b.F(0), b.F(1), kN, 0.1f, 0.9f, -0.5f, 0.5f); }},
        {"MulConstAddConst",
         [](int32_t l, Buffers& b) { VK::MulConstAddConst.KernelFor(l)(b.F(0), b.F(1), kN, 0.9f, 0.1f); }},
        {"Add", [](int32_t l, Buffers& b) { VK::Add.KernelFor(l)(b.F(3), b.F(1), kN); }},
        {"LRToMidSideHalf",
         [](int32_t l, Buffers& b) { VK::LRToMidSideHalf.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), kN); }},
        {"MidSideToLR",
         [](int32_t l, Buffers& b) { VK::MidSideToLR.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), kN); }},
        {"ScaleToTwo", [](int32_t l, Buffers& b) { VK::ScaleToTwo.KernelFor(l)(b.F(3), b.F(4), b.F(1), kN, 0.5f); }},
        {"ScaleAccumulateTwo",
         [](int32_t l, Buffers& b) { VK::ScaleAccumulateTwo.KernelFor(l)(b.F(4), b.F(5), b.F(1), kN, 1e-4f); }},
        {"MulToTwo", [](int32_t l, Buffers& b) { VK::MulToTwo.KernelFor(l)(b.F(3), b.F(4), b.F(1), b.F(2), kN); }},
        {"MulAccumulateTwo",
         [](int32_t l, Buffers& b) { VK::MulAccumulateTwo.KernelFor(l)(b.F(4), b.F(5), b.F(1), b.F(2), kN); }},
        {"MulMulConst", [](int32_t l, Buffers& b) { VK::MulMulConst.KernelFor(l)(b.F(0), b.F(1), b.F(2), kN, 0.5f); }},
        {"MulMulConstAdd",
         [](int32_t l, Buffers& b) { VK::MulMulConstAdd.KernelFor(l)(b.F(3), b.F(1), b.F(2), kN, 1e-4f); }},
        {"MixTwo", [](int32_t l, Buffers& b) { VK::MixTwo.KernelFor(l)(b.F(0), b.F(1), b.F(2), kN, 0.4f, 0.6f); }},
        {"MixInPlace", [](int32_t l, Buffers& b) { VK::MixInPlace.KernelFor(l)(b.F(0), b.F(1), kN, 0.5f, 0.5f); }},
        {"MixTwoVar",
         [](int32_t l, Buffers& b) { VK::MixTwoVar.KernelFor(l)(b.F(0), b.F(1), b.F(2), kN, b.F(4), b.F(5)); }},
        {"MixInPlaceVar",
         [](int32_t l, Buffers& b) { VK::MixInPlaceVar.KernelFor(l)(b.F(0), b.F(1), kN, b.F(4), b.F(5)); }},
        {"MixTwoRamp",
         [](int32_t l, Buffers& b) { VK::MixTwoRamp.KernelFor(l)(b.F(0), b.F(1), b.F(2), kN, 1.0, -1e-5, 0.0, 1e-5); }},
        {"Lerp", [](int32_t l, Buffers& b) { VK::Lerp.KernelFor(l)(b.F(0), b.F(1), b.F(2), kN, b.F(4)); }},
        {"ComplexMulConj",
         [](int32_t l, Buffers& b) { VK::ComplexMulConj.KernelFor(l)(b.F(0), b.F(1), b.F(2), kN / 2); }},
        {"Pow4", [](int32_t l, Buffers& b) { VK::Pow4.KernelFor(l)(b.F(0), b.F(1), kN); }},
        // Stereo and panorama.
        {"PanStereo", [](int32_t l, Buffers& b)
         { VK::PanStereo.KernelFor(l)(b.F(0), b.F(3), b.F(1), b.F(2), kN, 0.8f, -0.3f, false, nullptr); }},
        {"PanStereoRamp",
         [](int32_t l, Buffers& b) {
             VK::PanStereoRamp.KernelFor(l)(b.F(0), b.F(3), b.F(1), b.F(2), kN, 0.8f, 1e-5f, -0.3f, 1e-4f, false,
                                            nullptr);
         }},
        {"PanStereoMatrix", [](int32_t l, Buffers& b)
         { VK::PanStereoMatrix.KernelFor(l)(b.F(0), b.F(3), b.F(1), b.F(2), kN, 0.8f, 0.3f, 1.2f, false, b.F(4)); }},
        {"PanStereoMatrixRamp",
         [](int32_t l, Buffers& b)
         {
             VK::PanStereoMatrixRamp.KernelFor(l)(b.F(0), b.F(3), b.F(1), b.F(2), kN, 0.8f, 1e-5f, -0.3f, 1e-4f, 1.2f,
                                                  -1e-5f, false, nullptr);
         }},
        {"PanToStereo", [](int32_t l, Buffers& b)
         { VK::PanToStereo.KernelFor(l)(b.F(0), b.F(3), b.F(1), b.F(2), kN, 0.8f, 0.2f, 0.5f, false, nullptr); }},
        {"StereoCrossMix", [](int32_t l, Buffers& b)
         { VK::StereoCrossMix.KernelFor(l)(b.F(0), b.F(3), b.F(1), b.F(2), kN, 1.5f, true); }},
        {"StereoCrossMixRamp", [](int32_t l, Buffers& b)
         { VK::StereoCrossMixRamp.KernelFor(l)(b.F(0), b.F(3), b.F(1), b.F(2), kN, 1.2, 1e-5, true); }},
        {"Swap", [](int32_t l, Buffers& b) { VK::Swap.KernelFor(l)(b.F(0), b.F(3), kN); }},
        // Double arrays.
        {"NegateDouble", [](int32_t l, Buffers& b) { VK::NegateDouble.KernelFor(l)(b.D(0), kN); }},
        {"RampDouble",
         [](int32_t l, Buffers& b) { benchmark::DoNotOptimize(VK::RampDouble.KernelFor(l)(b.D(0), kN, 0.1, 1e-4)); }},
        {"ClampDouble", [](int32_t l, Buffers& b) { VK::ClampDouble.KernelFor(l)(b.D(0), b.D(1), kN, -0.5, 0.5); }},
        {"AddConstMulConstDouble",
         [](int32_t l, Buffers& b) { VK::AddConstMulConstDouble.KernelFor(l)(b.D(0), b.D(1), kN, 0.1, 0.9); }},
        {"MulConstAddConstDouble",
         [](int32_t l, Buffers& b) { VK::MulConstAddConstDouble.KernelFor(l)(b.D(0), b.D(1), kN, 0.9, 0.1); }},
        {"ComplexNormalizeDouble",
         [](int32_t l, Buffers& b) { VK::ComplexNormalizeDouble.KernelFor(l)(b.D(0), b.D(1), kN / 2); }},
        {"ComplexMulJDouble",
         [](int32_t l, Buffers& b) { VK::ComplexMulJDouble.KernelFor(l)(b.D(0), b.D(1), kN / 2); }},
        {"CubeDouble", [](int32_t l, Buffers& b) { VK::CubeDouble.KernelFor(l)(b.D(0), b.D(1), kN); }},
        {"Pow4Double", [](int32_t l, Buffers& b) { VK::Pow4Double.KernelFor(l)(b.D(0), b.D(1), kN); }},
        {"SwapDouble", [](int32_t l, Buffers& b) { VK::SwapDouble.KernelFor(l)(b.D(0), b.D(1), kN); }},
        // Convolution head, strided copies, channel power, matrix product (64 by 64) and running window.
        {"DirectConvolve",
         [](int32_t l, Buffers& b) { VK::DirectConvolve.KernelFor(l)(b.F(1) + 64, b.F(3), kN - 64, b.F(2), 64); }},
        {"GatherStrided2", [](int32_t l, Buffers& b) { VK::GatherStrided.KernelFor(l)(b.F(0), b.wide.data(), kN, 2); }},
        {"GatherStrided4", [](int32_t l, Buffers& b) { VK::GatherStrided.KernelFor(l)(b.F(0), b.wide.data(), kN, 4); }},
        {"GatherStrided8", [](int32_t l, Buffers& b) { VK::GatherStrided.KernelFor(l)(b.F(0), b.wide.data(), kN, 8); }},
        {"GatherStrided3", [](int32_t l, Buffers& b) { VK::GatherStrided.KernelFor(l)(b.F(0), b.wide.data(), kN, 3); }},
        {"AccumulateStrided2",
         [](int32_t l, Buffers& b) { VK::AccumulateStrided.KernelFor(l)(b.F(3), b.wide.data(), kN, 2); }},
        {"AccumulateStrided4",
         [](int32_t l, Buffers& b) { VK::AccumulateStrided.KernelFor(l)(b.F(3), b.wide.data(), kN, 4); }},
        {"AccumulateStrided8",
         [](int32_t l, Buffers& b) { VK::AccumulateStrided.KernelFor(l)(b.F(3), b.wide.data(), kN, 8); }},
        {"ChannelPowerSum2",
         [](int32_t l, Buffers& b)
         {
             const float* ch[] = {b.F(1), b.F(2)};
             VK::ChannelPowerSum.KernelFor(l)(b.F(0), ch, 2, kN);
         }},
        {"ChannelReduce4",
         [](int32_t l, Buffers& b)
         {
             const float* ch[] = {b.F(1), b.F(2), b.F(4), b.F(5)};
             VK::ChannelReduce.KernelFor(l)(b.F(0), ch, 4, kN, 0.25f);
         }},
        {"StridedDotRows", [](int32_t l, Buffers& b) { VK::StridedDotRows.KernelFor(l)(b.F(0), b.F(1), b.F(2), 64); }},
        {"RunningSum", [](int32_t l, Buffers& b) { VK::RunningSum.KernelFor(l)(b.F(0), b.F(4), kN, 33, true); }},
        // Modulation depths.
        {"MulGeometric", [](int32_t l, Buffers& b) { VK::MulGeometric.KernelFor(l)(b.F(0), b.F(1), kN, 0.9999); }},
        {"AddConstDepth", [](int32_t l, Buffers& b) { VK::AddConstDepth.KernelFor(l)(b.F(0), kN, 0.0f, 0.5f); }},
        {"MaxConstDepth", [](int32_t l, Buffers& b) { VK::MaxConstDepth.KernelFor(l)(b.F(0), kN, 0.2f, 0.5f); }},
        {"MulDepth", [](int32_t l, Buffers& b) { VK::MulDepth.KernelFor(l)(b.F(0), b.F(4), kN, 1e-4f); }},
        {"SubDepth", [](int32_t l, Buffers& b) { VK::SubDepth.KernelFor(l)(b.F(3), b.F(4), kN, 0.0f); }},
        {"MinDepth", [](int32_t l, Buffers& b) { VK::MinDepth.KernelFor(l)(b.F(0), b.F(4), kN, 0.5f); }},
        // Curve shapes (float and double).
        {"ShapeQuadraticMap",
         [](int32_t l, Buffers& b) { VK::ShapeQuadraticMap.KernelFor(l)(kQuadratic, b.F(0), b.F(4), kN); }},
        {"ShapeCubicRamp",
         [](int32_t l, Buffers& b) { VK::ShapeCubicRamp.KernelFor(l)(kCubic, b.F(0), 0.1, 1e-4, kN); }},
        {"ShapeOffsetQuarticMap",
         [](int32_t l, Buffers& b) { VK::ShapeOffsetQuarticMap.KernelFor(l)(kQuartic, b.F(0), b.F(4), kN); }},
        {"ShapePowerMap", [](int32_t l, Buffers& b) { VK::ShapePowerMap.KernelFor(l)(kPower, b.F(0), b.F(4), kN); }},
        {"ShapePowerRamp",
         [](int32_t l, Buffers& b) { VK::ShapePowerRamp.KernelFor(l)(kPower, b.F(0), 0.25, 1e-4, kN); }},
        {"ShapeStepsMap", [](int32_t l, Buffers& b) { VK::ShapeStepsMap.KernelFor(l)(kSteps, b.F(0), b.F(4), kN); }},
        {"ShapeSquareRamp",
         [](int32_t l, Buffers& b) { VK::ShapeSquareRamp.KernelFor(l)(kSquare, b.F(0), 0.1, 1e-3, kN); }},
        {"ShapeTriangleMap",
         [](int32_t l, Buffers& b) { VK::ShapeTriangleMap.KernelFor(l)(kTriangle, b.F(0), b.F(4), kN); }},
        {"ShapeSineMap", [](int32_t l, Buffers& b) { VK::ShapeSineMap.KernelFor(l)(kSine, b.F(0), b.F(4), kN); }},
        {"ShapeCubicMapDouble",
         [](int32_t l, Buffers& b) { VK::ShapeCubicMapDouble.KernelFor(l)(kCubic, b.D(0), b.D(1), kN); }},
        {"ShapePowerMapDouble",
         [](int32_t l, Buffers& b) { VK::ShapePowerMapDouble.KernelFor(l)(kPower, b.D(0), b.D(1), kN); }},
        {"ShapeSineMapDouble",
         [](int32_t l, Buffers& b) { VK::ShapeSineMapDouble.KernelFor(l)(kSine, b.D(0), b.D(1), kN); }},
        // Block generators: sample playback at about one sample per element, the spectral tilt.
        {"PhaseBlockGenerate", [](int32_t l, Buffers& b)
         { VK::PhaseBlockGenerate.KernelFor(l)(b.F(0), 1024, b.wide.data() + 1, 4 * kN, 3.25, 1.01); }},
        {"PowerCurveBlocks",
         [](int32_t l, Buffers& b) { VK::PowerCurveBlocks.KernelFor(l)(b.F(0), b.F(4), kN, 3.0, 20000.0); }},
        // Wavetable readers, phase ramp and table oscillators.
        {"WavetableLookupLinear",
         [](int32_t l, Buffers& b) { VK::WavetableLookupLinear.KernelFor(l)(&b.tablePointer, b.F(0), b.F(4), kN); }},
        {"WavetableLookupCubic",
         [](int32_t l, Buffers& b) { VK::WavetableLookupCubic.KernelFor(l)(&b.tablePointer, b.F(0), b.F(4), kN); }},
        {"WaveformType1", [](int32_t l, Buffers& b)
         { VK::WaveformType1.KernelFor(l)(&b.tablePointer, b.F(0), b.F(4), b.F(5), 0, kN, false); }},
        {"WaveformType5", [](int32_t l, Buffers& b)
         { VK::WaveformType5.KernelFor(l)(&b.tablePointer, b.F(0), b.F(4), b.F(5), 0, kN, true); }},
        {"WaveformType7", [](int32_t l, Buffers& b)
         { VK::WaveformType7.KernelFor(l)(&b.tablePointer, b.F(0), b.F(4), b.F(5), 30, kN, false); }},
        {"WaveformType10", [](int32_t l, Buffers& b)
         { VK::WaveformType10.KernelFor(l)(&b.tablePointer, b.F(0), b.F(4), b.F(5), 0, kN, true); }},
        {"WaveformType11", [](int32_t l, Buffers& b)
         { VK::WaveformType11.KernelFor(l)(&b.tablePointer, b.F(0), b.F(4), b.F(5), 0, kN, false); }},
        {"WaveformType17", [](int32_t l, Buffers& b)
         { VK::WaveformType17.KernelFor(l)(&b.tablePointer, b.F(0), b.F(4), b.F(5), 0, kN, false); }},
        {"WaveformType23", [](int32_t l, Buffers& b)
         { VK::WaveformType23.KernelFor(l)(&b.tablePointer, b.F(0), b.F(4), b.F(5), 0, kN, false); }},
        {"WaveformType29", [](int32_t l, Buffers& b)
         { VK::WaveformType29.KernelFor(l)(&b.tablePointer, b.F(0), b.F(4), b.F(5), 0, kN, true); }},
        {"PhaseRamp",
         [](int32_t l, Buffers& b) { benchmark::DoNotOptimize(VK::PhaseRamp.KernelFor(l)(b.F(0), 0.1, 1e-3, kN)); }},
        {"WavetableLinear", [](int32_t l, Buffers& b)
         { benchmark::DoNotOptimize(VK::WavetableLinear.KernelFor(l)(&b.tablePointer, b.F(0), 0.1, 1e-3, kN)); }},
        {"WavetableCubic", [](int32_t l, Buffers& b)
         { benchmark::DoNotOptimize(VK::WavetableCubic.KernelFor(l)(&b.tablePointer, b.F(0), 0.1, 1e-3, kN)); }},
        // Recursive filters (the common ones follow the list): the cascades below and above four stages.
        {"BiquadCascade/4",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<4, false>(l);
             VK::BiquadCascade.KernelFor(l)(r.c.data(), r.s.data(), 4, b.F(1), b.F(0), kN, true);
         }},
        {"BiquadCascade/8",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<8, false>(l);
             VK::BiquadCascade.KernelFor(l)(r.c.data(), r.s.data(), 8, b.F(1), b.F(0), kN, true);
         }},
        {"BiquadCascade/16",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<16, false>(l);
             VK::BiquadCascade.KernelFor(l)(r.c.data(), r.s.data(), 16, b.F(1), b.F(0), kN, true);
         }},
        {"BiquadCascade/10paired",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<10, true>(l);
             VK::BiquadCascade.KernelFor(l)(r.c.data(), r.s.data(), 10, b.F(1), b.F(0), kN, true);
         }},
        {"BiquadCascadeMulti/10paired",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<10, true>(l);
             VK::BiquadCascadeMulti.KernelFor(l)(r.cp.data(), r.sp.data(), 10, b.F(1), b.F(0), kN, true);
         }},
        {"BiquadCascadeDouble/10paired",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<10, true>(l);
             VK::BiquadCascadeDouble.KernelFor(l)(r.c.data(), r.s.data(), 10, b.D(0), b.D(1), kN, true);
         }},
        {"BiquadCascadeMultiDouble/8",
         [](int32_t l, Buffers& b)
         {
             FilterRig& r = Rig<8, false>(l);
             VK::BiquadCascadeMultiDouble.KernelFor(l)(r.cp.data(), r.sp.data(), 8, b.D(0), b.D(1), kN, true);
         }},
    };
    AddFilterSlots(slots);
    return slots;
}

void Register() { widekernelbench::Register(Slots(), {"AVX2", VK::kLevelAvx2}, {"AVX512", VK::kLevelAvx512}); }

const bool kRegistered = (Register(), true);
}

BENCHMARK_MAIN();
