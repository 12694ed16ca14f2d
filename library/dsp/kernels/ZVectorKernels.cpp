/*
 * Builds one read-only table that describes the kernel slots by number, so that code can inspect
 * or rebind them without knowing each kernel's signature. A row is made from the same template
 * arguments as the slot's own definition and erases its types: entry, resolver and kernels become
 * untyped pointers, and two small function templates carry the slot type behind one common
 * signature. The table is created on the first valid lookup and then shared by all callers.
 * Lookups go through SlotInfo, which checks the range, and SlotEntry builds on it. Building or
 * reading the table binds nothing; a slot changes only when it is first called or when its row's
 * bind function runs.
 */
#include "library/dsp/kernels/ZVectorKernels.h"

namespace ZVectorKernels
{
namespace
{
// Answers which kernel a level would select, without storing it, so it can be asked for any level,
// even one the processor lacks, as long as the result is not run there. Slots have different
// function types, but each instance of this template has the same signature, which lets a row hold
// it as an ordinary function pointer. Level 9 and above gives the third build, exactly 8 the
// second and anything lower, negative values included, the first.
template <typename Slot>
void* KernelAt(int32_t level)
{
    // The cast drops the signature, so the result is good for comparing addresses; to call it, a
    // caller must first cast it back to the slot's exact function type. For a row that names one
    // kernel, the wider builds default to that kernel, so levels 0, 8 and 9 all return the same
    // address here.
    return reinterpret_cast<void*>(Slot::KernelFor(level));
}

// Forces a slot to the build of the given level, the counterpart of KernelAt that does change
// state. The entry is one variable for the whole process, so the choice affects every later caller
// on every thread until something binds the slot again. The level is not compared with what the
// processor supports; the caller must not pass a higher one once a row has wider builds, or the
// next call through the entry could execute instructions the processor does not have.
template <typename Slot>
void BindAt(int32_t level)
{
    // Bind also returns the kernel, which is dropped here because only the store matters. The
    // store is atomic but relaxed: other threads see either the old or the new pointer, never a
    // mix, yet it orders no other memory. A thread that is already inside the slot's Resolve may
    // store its own choice afterwards and replace this one, so a forced binding is dependable only
    // when no first call is in progress.
    Slot::Bind(level);
}

// Each row names the slot's kernels exactly as its family defines the entry; a family that adds a wider
// build or shares a kernel changes its row here too (the binding test catches a row that disagrees).
template <auto& Entry, auto Sse2, auto... Wider>
ZKernelSlotInfo Row(int32_t slot, const char* name)
{
    using Slot = ZKernelSlot<Entry, Sse2, Wider...>;
    // The values are matched to the fields by position, so their order must follow the declaration
    // of ZKernelSlotInfo. The third is the address of the live entry variable, not a copy of its
    // content, so reading through it shows the current binding. The fourth is the address that the
    // entry holds until it is bound; comparing the two tells whether a slot is still unbound. That
    // works because equal template arguments name the same type and hence the same Resolve:
    // ScrambleBytes is defined with its one kernel written three times, and the defaults expand
    // its shorter row to exactly that.
    return {
        slot,         name, reinterpret_cast<void**>(&Entry), reinterpret_cast<void*>(&Slot::Resolve), &KernelAt<Slot>,
        &BindAt<Slot>};
}

// Gives access to the table through a function instead of a global, so it is ready whenever it is
// first asked for, even from another file's static initialisation. It does no range check; the
// caller must keep its index below kSlotCount.
const ZKernelSlotInfo* Index()
{
    // A local static is initialised once, and threads that arrive during that first pass wait for
    // it, so the first lookup may block while later ones only read. Lookup goes by position in the
    // array, not by the number written in the row, so the two must agree: WaveformType7 carries 11
    // and has to be the twelfth row. A row inserted or removed in the middle shifts all those
    // after it, and SlotInfo would then return the wrong slot without any compile error. Only
    // addresses of entries are taken here, so the result is the same whether or not slots have
    // already been bound.
    static const ZKernelSlotInfo table[kSlotCount] = {
        Row<ZVectorKernels::WavetableLookupLinear, ZKernelsSSE2::WavetableLookupLinear>(0, "WavetableLookupLinear"),
        Row<ZVectorKernels::WavetableLookupCubic, ZKernelsSSE2::WavetableLookupCubic>(1, "WavetableLookupCubic"),
        Row<ZVectorKernels::PhaseRamp, ZKernelsSSE2::PhaseRamp>(2, "PhaseRamp"),
        Row<ZVectorKernels::WavetableLinear, ZKernelsSSE2::WavetableLinear>(3, "WavetableLinear"),
        Row<ZVectorKernels::WavetableCubic, ZKernelsSSE2::WavetableCubic>(4, "WavetableCubic"),
        Row<ZVectorKernels::WaveformType1, ZKernelsSSE2::WaveformType<1>>(5, "WaveformType1"),
        Row<ZVectorKernels::WaveformType2, ZKernelsSSE2::WaveformType<2>>(6, "WaveformType2"),
        Row<ZVectorKernels::WaveformType3, ZKernelsSSE2::WaveformType<3>>(7, "WaveformType3"),
        Row<ZVectorKernels::WaveformType4, ZKernelsSSE2::WaveformType<4>>(8, "WaveformType4"),
        Row<ZVectorKernels::WaveformType5, ZKernelsSSE2::WaveformType<5>>(9, "WaveformType5"),
        Row<ZVectorKernels::WaveformType6, ZKernelsSSE2::WaveformType<6>>(10, "WaveformType6"),
        Row<ZVectorKernels::WaveformType7, ZKernelsSSE2::WaveformType<7>>(11, "WaveformType7"),
        Row<ZVectorKernels::WaveformType8, ZKernelsSSE2::WaveformType<8>>(12, "WaveformType8"),
        Row<ZVectorKernels::WaveformType9, ZKernelsSSE2::WaveformType<9>>(13, "WaveformType9"),
        Row<ZVectorKernels::WaveformType10, ZKernelsSSE2::WaveformType<10>>(14, "WaveformType10"),
        Row<ZVectorKernels::WaveformType11, ZKernelsSSE2::WaveformType<11>>(15, "WaveformType11"),
        Row<ZVectorKernels::WaveformType12, ZKernelsSSE2::WaveformType<12>>(16, "WaveformType12"),
        Row<ZVectorKernels::WaveformType13, ZKernelsSSE2::WaveformType<13>>(17, "WaveformType13"),
        Row<ZVectorKernels::WaveformType14, ZKernelsSSE2::WaveformType<14>>(18, "WaveformType14"),
        Row<ZVectorKernels::WaveformType15, ZKernelsSSE2::WaveformType<15>>(19, "WaveformType15"),
        Row<ZVectorKernels::WaveformType16, ZKernelsSSE2::WaveformType<16>>(20, "WaveformType16"),
        Row<ZVectorKernels::WaveformType17, ZKernelsSSE2::WaveformType<17>>(21, "WaveformType17"),
        Row<ZVectorKernels::WaveformType18, ZKernelsSSE2::WaveformType<18>>(22, "WaveformType18"),
        Row<ZVectorKernels::WaveformType19, ZKernelsSSE2::WaveformType<19>>(23, "WaveformType19"),
        Row<ZVectorKernels::WaveformType20, ZKernelsSSE2::WaveformType<20>>(24, "WaveformType20"),
        Row<ZVectorKernels::WaveformType21, ZKernelsSSE2::WaveformType<21>>(25, "WaveformType21"),
        Row<ZVectorKernels::WaveformType22, ZKernelsSSE2::WaveformType<22>>(26, "WaveformType22"),
        Row<ZVectorKernels::WaveformType23, ZKernelsSSE2::WaveformType<23>>(27, "WaveformType23"),
        Row<ZVectorKernels::WaveformType24, ZKernelsSSE2::WaveformType<24>>(28, "WaveformType24"),
        Row<ZVectorKernels::WaveformType25, ZKernelsSSE2::WaveformType<25>>(29, "WaveformType25"),
        Row<ZVectorKernels::WaveformType26, ZKernelsSSE2::WaveformType<26>>(30, "WaveformType26"),
        Row<ZVectorKernels::WaveformType27, ZKernelsSSE2::WaveformType<27>>(31, "WaveformType27"),
        Row<ZVectorKernels::WaveformType28, ZKernelsSSE2::WaveformType<28>>(32, "WaveformType28"),
        Row<ZVectorKernels::WaveformType29, ZKernelsSSE2::WaveformType<29>>(33, "WaveformType29"),
        Row<ZVectorKernels::DirectConvolve, ZKernelsSSE2::DirectConvolve>(34, "DirectConvolve"),
        Row<ZVectorKernels::AnyAboveThreshold, ZKernelsSSE2::AnyAboveThreshold>(35, "AnyAboveThreshold"),
        Row<ZVectorKernels::Negate, ZKernelsSSE2::Negate>(36, "Negate"),
        Row<ZVectorKernels::Ramp, ZKernelsSSE2::Ramp>(37, "Ramp"),
        Row<ZVectorKernels::ModConst, ZKernelsSSE2::ModConst>(38, "ModConst"),
        Row<ZVectorKernels::Mod, ZKernelsSSE2::Mod>(39, "Mod"),
        Row<ZVectorKernels::Frac, ZKernelsSSE2::Frac>(40, "Frac"),
        Row<ZVectorKernels::SubFromConst, ZKernelsSSE2::SubFromConst>(41, "SubFromConst"),
        Row<ZVectorKernels::Clamp, ZKernelsSSE2::Clamp>(42, "Clamp"),
        Row<ZVectorKernels::Difference, ZKernelsSSE2::Difference>(43, "Difference"),
        Row<ZVectorKernels::SecondDifference, ZKernelsSSE2::SecondDifference>(44, "SecondDifference"),
        Row<ZVectorKernels::Deinterleave, ZKernelsSSE2::Deinterleave>(45, "Deinterleave"),
        Row<ZVectorKernels::GatherStrided, ZKernelsSSE2::GatherStrided>(46, "GatherStrided"),
        Row<ZVectorKernels::AccumulateStrided, ZKernelsSSE2::AccumulateStrided>(47, "AccumulateStrided"),
        Row<ZVectorKernels::MulRamp, ZKernelsSSE2::MulRamp>(48, "MulRamp"),
        Row<ZVectorKernels::MulConstAdd, ZKernelsSSE2::MulConstAdd>(49, "MulConstAdd"),
        Row<ZVectorKernels::MulRampAdd, ZKernelsSSE2::MulRampAdd>(50, "MulRampAdd"),
        Row<ZVectorKernels::AddConstMulConst, ZKernelsSSE2::AddConstMulConst>(51, "AddConstMulConst"),
        Row<ZVectorKernels::AddMulClamp, ZKernelsSSE2::AddMulClamp>(52, "AddMulClamp"),
        Row<ZVectorKernels::MulConstAddConst, ZKernelsSSE2::MulConstAddConst>(53, "MulConstAddConst"),
        Row<ZVectorKernels::ScaleToTwo, ZKernelsSSE2::ScaleToTwo>(54, "ScaleToTwo"),
        Row<ZVectorKernels::ScaleAccumulateTwo, ZKernelsSSE2::ScaleAccumulateTwo>(55, "ScaleAccumulateTwo"),
        Row<ZVectorKernels::MulToTwo, ZKernelsSSE2::MulToTwo>(56, "MulToTwo"),
        Row<ZVectorKernels::MulAccumulateTwo, ZKernelsSSE2::MulAccumulateTwo>(57, "MulAccumulateTwo"),
        Row<ZVectorKernels::MulMulConst, ZKernelsSSE2::MulMulConst>(58, "MulMulConst"),
        Row<ZVectorKernels::MulMulConstAdd, ZKernelsSSE2::MulMulConstAdd>(59, "MulMulConstAdd"),
        Row<ZVectorKernels::MixTwo, ZKernelsSSE2::MixTwo>(60, "MixTwo"),
        Row<ZVectorKernels::MixInPlace, ZKernelsSSE2::MixInPlace>(61, "MixInPlace"),
        Row<ZVectorKernels::MixTwoVar, ZKernelsSSE2::MixTwoVar>(62, "MixTwoVar"),
        Row<ZVectorKernels::MixInPlaceVar, ZKernelsSSE2::MixInPlaceVar>(63, "MixInPlaceVar"),
        Row<ZVectorKernels::MixTwoRamp, ZKernelsSSE2::MixTwoRamp>(64, "MixTwoRamp"),
        Row<ZVectorKernels::Lerp, ZKernelsSSE2::Lerp>(65, "Lerp"),
        Row<ZVectorKernels::ComplexMulConj, ZKernelsSSE2::ComplexMulConj>(66, "ComplexMulConj"),
        Row<ZVectorKernels::Pow4, ZKernelsSSE2::Pow4>(67, "Pow4"),
        Row<ZVectorKernels::ChannelPowerSum, ZKernelsSSE2::ChannelPowerSum>(68, "ChannelPowerSum"),
        Row<ZVectorKernels::ChannelReduce, ZKernelsSSE2::ChannelReduce>(69, "ChannelReduce"),
        Row<ZVectorKernels::Add, ZKernelsSSE2::Add>(70, "Add"),
        Row<ZVectorKernels::LRToMidSideHalf, ZKernelsSSE2::LRToMidSideHalf>(71, "LRToMidSideHalf"),
        Row<ZVectorKernels::MidSideToLR, ZKernelsSSE2::MidSideToLR>(72, "MidSideToLR"),
        Row<ZVectorKernels::PanStereo, ZKernelsSSE2::PanStereo>(73, "PanStereo"),
        Row<ZVectorKernels::PanStereoRamp, ZKernelsSSE2::PanStereoRamp>(74, "PanStereoRamp"),
        Row<ZVectorKernels::PanStereoMatrix, ZKernelsSSE2::PanStereoMatrix>(75, "PanStereoMatrix"),
        Row<ZVectorKernels::PanStereoMatrixRamp, ZKernelsSSE2::PanStereoMatrixRamp>(76, "PanStereoMatrixRamp"),
        Row<ZVectorKernels::PanToStereo, ZKernelsSSE2::PanToStereo>(77, "PanToStereo"),
        Row<ZVectorKernels::StereoCrossMix, ZKernelsSSE2::StereoCrossMix>(78, "StereoCrossMix"),
        Row<ZVectorKernels::StereoCrossMixRamp, ZKernelsSSE2::StereoCrossMixRamp>(79, "StereoCrossMixRamp"),
        Row<ZVectorKernels::Swap, ZKernelsSSE2::Swap>(80, "Swap"),
        Row<ZVectorKernels::StridedDotRows, ZKernelsSSE2::StridedDotRows>(81, "StridedDotRows"),
        Row<ZVectorKernels::RunningSum, ZKernelsSSE2::RunningSum>(82, "RunningSum"),
        Row<ZVectorKernels::MulGeometric, ZKernelsSSE2::MulGeometric>(83, "MulGeometric"),
        Row<ZVectorKernels::AddConstDepth, ZKernelsSSE2::AddConstDepth>(84, "AddConstDepth"),
        Row<ZVectorKernels::SubConstDepth, ZKernelsSSE2::SubConstDepth>(85, "SubConstDepth"),
        Row<ZVectorKernels::MaxConstDepth, ZKernelsSSE2::MaxConstDepth>(86, "MaxConstDepth"),
        Row<ZVectorKernels::MinConstDepth, ZKernelsSSE2::MinConstDepth>(87, "MinConstDepth"),
        Row<ZVectorKernels::MulDepth, ZKernelsSSE2::MulDepth>(88, "MulDepth"),
        Row<ZVectorKernels::AddDepth, ZKernelsSSE2::AddDepth>(89, "AddDepth"),
        Row<ZVectorKernels::SubDepth, ZKernelsSSE2::SubDepth>(90, "SubDepth"),
        Row<ZVectorKernels::MaxDepth, ZKernelsSSE2::MaxDepth>(91, "MaxDepth"),
        Row<ZVectorKernels::MinDepth, ZKernelsSSE2::MinDepth>(92, "MinDepth"),
        Row<ZVectorKernels::ShapeLinearRamp, ZKernelsSSE2::ShapeLinearRamp>(93, "ShapeLinearRamp"),
        Row<ZVectorKernels::ShapeLinearMap, ZKernelsSSE2::ShapeLinearMap>(94, "ShapeLinearMap"),
        Row<ZVectorKernels::ShapeQuadraticRamp, ZKernelsSSE2::ShapeQuadraticRamp>(95, "ShapeQuadraticRamp"),
        Row<ZVectorKernels::ShapeQuadraticMap, ZKernelsSSE2::ShapeQuadraticMap>(96, "ShapeQuadraticMap"),
        Row<ZVectorKernels::ShapeSqrtQuadraticRamp, ZKernelsSSE2::ShapeSqrtQuadraticRamp>(97, "ShapeSqrtQuadraticRamp"),
        Row<ZVectorKernels::ShapeSqrtQuadraticMap, ZKernelsSSE2::ShapeSqrtQuadraticMap>(98, "ShapeSqrtQuadraticMap"),
        Row<ZVectorKernels::ShapeCubicRamp, ZKernelsSSE2::ShapeCubicRamp>(99, "ShapeCubicRamp"),
        Row<ZVectorKernels::ShapeCubicMap, ZKernelsSSE2::ShapeCubicMap>(100, "ShapeCubicMap"),
        Row<ZVectorKernels::ShapeOffsetQuarticRamp, ZKernelsSSE2::ShapeOffsetQuarticRamp>(101,
                                                                                          "ShapeOffsetQuarticRamp"),
        Row<ZVectorKernels::ShapeOffsetQuarticMap, ZKernelsSSE2::ShapeOffsetQuarticMap>(102, "ShapeOffsetQuarticMap"),
        Row<ZVectorKernels::ShapeTwoSidedQuadraticMap, ZKernelsSSE2::ShapeTwoSidedQuadraticMap>(
            103, "ShapeTwoSidedQuadraticMap"),
        Row<ZVectorKernels::ShapePowerRamp, ZKernelsSSE2::ShapePowerRamp>(104, "ShapePowerRamp"),
        Row<ZVectorKernels::ShapePowerMap, ZKernelsSSE2::ShapePowerMap>(105, "ShapePowerMap"),
        Row<ZVectorKernels::ShapeTwoSidedPowerMap, ZKernelsSSE2::ShapeTwoSidedPowerMap>(106, "ShapeTwoSidedPowerMap"),
        Row<ZVectorKernels::ShapeStepsRamp, ZKernelsSSE2::ShapeStepsRamp>(107, "ShapeStepsRamp"),
        Row<ZVectorKernels::ShapeStepsMap, ZKernelsSSE2::ShapeStepsMap>(108, "ShapeStepsMap"),
        Row<ZVectorKernels::ShapeSquareRamp, ZKernelsSSE2::ShapeSquareRamp>(109, "ShapeSquareRamp"),
        Row<ZVectorKernels::ShapeSquareMap, ZKernelsSSE2::ShapeSquareMap>(110, "ShapeSquareMap"),
        Row<ZVectorKernels::ShapeSawRamp, ZKernelsSSE2::ShapeSawRamp>(111, "ShapeSawRamp"),
        Row<ZVectorKernels::ShapeSawMap, ZKernelsSSE2::ShapeSawMap>(112, "ShapeSawMap"),
        Row<ZVectorKernels::ShapeTriangleRamp, ZKernelsSSE2::ShapeTriangleRamp>(113, "ShapeTriangleRamp"),
        Row<ZVectorKernels::ShapeTriangleMap, ZKernelsSSE2::ShapeTriangleMap>(114, "ShapeTriangleMap"),
        Row<ZVectorKernels::ShapeSineRamp, ZKernelsSSE2::ShapeSineRamp>(115, "ShapeSineRamp"),
        Row<ZVectorKernels::ShapeSineMap, ZKernelsSSE2::ShapeSineMap>(116, "ShapeSineMap"),
        Row<ZVectorKernels::NegateDouble, ZKernelsSSE2::NegateDouble>(117, "NegateDouble"),
        Row<ZVectorKernels::RampDouble, ZKernelsSSE2::RampDouble>(118, "RampDouble"),
        Row<ZVectorKernels::ClampDouble, ZKernelsSSE2::ClampDouble>(119, "ClampDouble"),
        Row<ZVectorKernels::AddConstMulConstDouble, ZKernelsSSE2::AddConstMulConstDouble>(120,
                                                                                          "AddConstMulConstDouble"),
        Row<ZVectorKernels::MulConstAddConstDouble, ZKernelsSSE2::MulConstAddConstDouble>(121,
                                                                                          "MulConstAddConstDouble"),
        Row<ZVectorKernels::ComplexNormalizeDouble, ZKernelsSSE2::ComplexNormalizeDouble>(122,
                                                                                          "ComplexNormalizeDouble"),
        Row<ZVectorKernels::ComplexMulJDouble, ZKernelsSSE2::ComplexMulJDouble>(123, "ComplexMulJDouble"),
        Row<ZVectorKernels::CubeDouble, ZKernelsSSE2::CubeDouble>(124, "CubeDouble"),
        Row<ZVectorKernels::Pow4Double, ZKernelsSSE2::Pow4Double>(125, "Pow4Double"),
        Row<ZVectorKernels::SwapDouble, ZKernelsSSE2::SwapDouble>(126, "SwapDouble"),
        Row<ZVectorKernels::ShapeLinearRampDouble, ZKernelsSSE2::ShapeLinearRampDouble>(127, "ShapeLinearRampDouble"),
        Row<ZVectorKernels::ShapeLinearMapDouble, ZKernelsSSE2::ShapeLinearMapDouble>(128, "ShapeLinearMapDouble"),
        Row<ZVectorKernels::ShapeQuadraticRampDouble, ZKernelsSSE2::ShapeQuadraticRampDouble>(
            129, "ShapeQuadraticRampDouble"),
        Row<ZVectorKernels::ShapeQuadraticMapDouble, ZKernelsSSE2::ShapeQuadraticMapDouble>(130,
                                                                                            "ShapeQuadraticMapDouble"),
        Row<ZVectorKernels::ShapeSqrtQuadraticRampDouble, ZKernelsSSE2::ShapeSqrtQuadraticRampDouble>(
            131, "ShapeSqrtQuadraticRampDouble"),
        Row<ZVectorKernels::ShapeSqrtQuadraticMapDouble, ZKernelsSSE2::ShapeSqrtQuadraticMapDouble>(
            132, "ShapeSqrtQuadraticMapDouble"),
        Row<ZVectorKernels::ShapeCubicRampDouble, ZKernelsSSE2::ShapeCubicRampDouble>(133, "ShapeCubicRampDouble"),
        Row<ZVectorKernels::ShapeCubicMapDouble, ZKernelsSSE2::ShapeCubicMapDouble>(134, "ShapeCubicMapDouble"),
        Row<ZVectorKernels::ShapeOffsetQuarticRampDouble, ZKernelsSSE2::ShapeOffsetQuarticRampDouble>(
            135, "ShapeOffsetQuarticRampDouble"),
        Row<ZVectorKernels::ShapeOffsetQuarticMapDouble, ZKernelsSSE2::ShapeOffsetQuarticMapDouble>(
            136, "ShapeOffsetQuarticMapDouble"),
        Row<ZVectorKernels::ShapeTwoSidedQuadraticMapDouble, ZKernelsSSE2::ShapeTwoSidedQuadraticMapDouble>(
            137, "ShapeTwoSidedQuadraticMapDouble"),
        Row<ZVectorKernels::ShapePowerRampDouble, ZKernelsSSE2::ShapePowerRampDouble>(138, "ShapePowerRampDouble"),
        Row<ZVectorKernels::ShapePowerMapDouble, ZKernelsSSE2::ShapePowerMapDouble>(139, "ShapePowerMapDouble"),
        Row<ZVectorKernels::ShapeTwoSidedPowerMapDouble, ZKernelsSSE2::ShapeTwoSidedPowerMapDouble>(
            140, "ShapeTwoSidedPowerMapDouble"),
        Row<ZVectorKernels::ShapeStepsRampDouble, ZKernelsSSE2::ShapeStepsRampDouble>(141, "ShapeStepsRampDouble"),
        Row<ZVectorKernels::ShapeStepsMapDouble, ZKernelsSSE2::ShapeStepsMapDouble>(142, "ShapeStepsMapDouble"),
        Row<ZVectorKernels::ShapeSquareRampDouble, ZKernelsSSE2::ShapeSquareRampDouble>(143, "ShapeSquareRampDouble"),
        Row<ZVectorKernels::ShapeSquareMapDouble, ZKernelsSSE2::ShapeSquareMapDouble>(144, "ShapeSquareMapDouble"),
        Row<ZVectorKernels::ShapeSawRampDouble, ZKernelsSSE2::ShapeSawRampDouble>(145, "ShapeSawRampDouble"),
        Row<ZVectorKernels::ShapeSawMapDouble, ZKernelsSSE2::ShapeSawMapDouble>(146, "ShapeSawMapDouble"),
        Row<ZVectorKernels::ShapeTriangleRampDouble, ZKernelsSSE2::ShapeTriangleRampDouble>(147,
                                                                                            "ShapeTriangleRampDouble"),
        Row<ZVectorKernels::ShapeTriangleMapDouble, ZKernelsSSE2::ShapeTriangleMapDouble>(148,
                                                                                          "ShapeTriangleMapDouble"),
        Row<ZVectorKernels::ShapeSineRampDouble, ZKernelsSSE2::ShapeSineRampDouble>(149, "ShapeSineRampDouble"),
        Row<ZVectorKernels::ShapeSineMapDouble, ZKernelsSSE2::ShapeSineMapDouble>(150, "ShapeSineMapDouble"),
        Row<ZVectorKernels::RampInt64Bounded, ZKernelsSSE2::RampInt64Bounded>(151, "RampInt64Bounded"),
        Row<ZVectorKernels::PhaseBlockGenerate, ZKernelsSSE2::PhaseBlockGenerate>(152, "PhaseBlockGenerate"),
        Row<ZVectorKernels::PowerCurveBlocks, ZKernelsSSE2::PowerCurveBlocks>(153, "PowerCurveBlocks"),
        Row<ZVectorKernels::ScrambleBytes, ZKernelsSSE2::ScrambleBytes>(154, "ScrambleBytes"),
        Row<ZVectorKernels::SelectShaper, ZKernelsSSE2::SelectShaper>(155, "SelectShaper"),
        Row<ZVectorKernels::BiquadPairDouble, ZKernelsSSE2::BiquadPairDouble>(156, "BiquadPairDouble"),
        Row<ZVectorKernels::BiquadPairDoubleAlias, ZKernelsSSE2::BiquadPairDoubleAlias>(157, "BiquadPairDoubleAlias"),
        Row<ZVectorKernels::Biquad, ZKernelsSSE2::Biquad>(158, "Biquad"),
        Row<ZVectorKernels::BiquadSoftClip, ZKernelsSSE2::BiquadSoftClip>(159, "BiquadSoftClip"),
        Row<ZVectorKernels::OnePole, ZKernelsSSE2::OnePole>(160, "OnePole"),
        Row<ZVectorKernels::BiquadInPlaceDouble, ZKernelsSSE2::BiquadInPlaceDouble>(161, "BiquadInPlaceDouble"),
        Row<ZVectorKernels::MultiplySections, ZKernelsSSE2::MultiplySections>(162, "MultiplySections"),
        Row<ZVectorKernels::ResetSectionState, ZKernelsSSE2::ResetSectionState>(163, "ResetSectionState"),
        Row<ZVectorKernels::DesignSectionCoefficients, ZKernelsSSE2::DesignSectionCoefficients>(
            164, "DesignSectionCoefficients"),
        Row<ZVectorKernels::BiquadCascade, ZKernelsSSE2::BiquadCascade>(165, "BiquadCascade"),
        Row<ZVectorKernels::BiquadCascadeMulti, ZKernelsSSE2::BiquadCascadeMulti>(166, "BiquadCascadeMulti"),
        Row<ZVectorKernels::BiquadCascadeDouble, ZKernelsSSE2::BiquadCascadeDouble>(167, "BiquadCascadeDouble"),
        Row<ZVectorKernels::BiquadCascadeMultiDouble, ZKernelsSSE2::BiquadCascadeMultiDouble>(
            168, "BiquadCascadeMultiDouble"),
    };
    // The array decays to a pointer to its first row, which remains usable after the return
    // because the array is static. Its length is lost on the way, which is why the bound has to be
    // tested by the caller against kSlotCount.
    return table;
}
}

// Looks up the description of one slot, or returns null for a number outside the table, so callers
// can probe any integer. The row belongs to the table: callers must not free it, and the same
// number gives the same address each time, so the pointer may be kept.
const ZKernelSlotInfo* SlotInfo(int32_t slot)
{
    // Both ends need a test because the number is signed: -1 would read before the array, and
    // kSlotCount itself is already one past the last row. Returning at this point also means that
    // an invalid number never triggers the building of the table.
    if (slot < 0 || slot >= kSlotCount)
        return nullptr;
    // For slot 11 this is the address of the twelfth row, the one for WaveformType7. No row is
    // copied, and the const result keeps callers from changing the shared table.
    return &Index()[slot];
}

// Returns the address of the slot's entry variable itself, so what it points to changes as the
// slot is bound: first the resolver, then the chosen kernel. The pointer is writable, and a plain
// write through it bypasses the atomic store that Bind uses, so it must not run while other
// threads may call or bind the slot. Such a write also has to leave a function of the slot's exact
// signature there, since the type is no longer checked.
void** SlotEntry(int32_t slot)
{
    // Going through SlotInfo keeps the range rule in one place, so both lookups accept the same
    // numbers.
    const ZKernelSlotInfo* info = SlotInfo(slot);
    // An out-of-range slot has no row to read, so null is passed on instead of being dereferenced.
    // Callers must test the result before reading through it: slot -1 gives null, while slot 0
    // gives the address of the WavetableLookupLinear entry.
    return info != nullptr ? info->entry : nullptr;
}
}
