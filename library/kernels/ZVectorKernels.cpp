/*
 * Gives callers one constant table through which every kernel entry can be inspected or bound
 * without knowing its signature. Small function templates, instantiated once per entry, hide the
 * entry's type behind plain function pointers, and Row packs those pointers with the slot number
 * and name. The table is built by the compiler, which also checks its length and order, so a
 * lookup is a bounds check and an index. Prepare and UseLevel settle on one instruction-set level
 * first and then walk the table, telling each row to bind its entry to it. The state that changes
 * lives in the entries; the table itself is never written.
 */
#include "library/kernels/ZVectorKernels.h"

#include <type_traits>

namespace ZVectorKernels
{
namespace
{
// The entry is a template argument, not a function argument, so each instantiation is an ordinary
// void*() function whose type no longer mentions the kernel's signature. That is what lets one
// array hold a pointer for every slot.
template <auto& Entry>
void* Current()
{
    return reinterpret_cast<void*>(Entry.Load());
}

template <auto& Entry>
void* ResolverOf()
{
    return reinterpret_cast<void*>(Entry.Resolver());
}

// The address comes back as void* and can be compared with what Current returns for the same
// entry; to call it, it has to be cast back to the kernel's exact signature.
template <auto& Entry>
void* KernelAt(int32_t level)
{
    return reinterpret_cast<void*>(Entry.KernelFor(level));
}

// Here the entry itself is changed, so it is taken by non-const reference; every later call
// through that entry, from any file, sees the new binding.
template <auto& Entry>
void BindAt(int32_t level)
{
    Entry.Bind(level);
}

// The slot number comes from the entry's declaration in its family header; the name is the entry's own.
template <auto& Entry>
constexpr ZKernelSlotInfo Row(const char* name)
{
    // The values follow the field order of ZKernelSlotInfo. The current and resolver fields have
    // the same type, so swapping those two would still compile and give wrong answers. For an
    // auto& parameter decltype(Entry) is a reference type, which has no members to name with ::,
    // hence remove_cvref_t before kSlot. &Entry is a constant expression because the entries have
    // static storage, so the whole table is ready before any dynamic initialiser runs.
    return {std::remove_cvref_t<decltype(Entry)>::kSlot,
            name,
            &Entry,
            &Current<Entry>,
            &ResolverOf<Entry>,
            &KernelAt<Entry>,
            &BindAt<Entry>};
}

// Rows in slot order, one per slot.
constexpr ZKernelSlotInfo kIndex[] = {
    Row<WavetableLookupLinear>("WavetableLookupLinear"),
    Row<WavetableLookupCubic>("WavetableLookupCubic"),
    Row<PhaseRamp>("PhaseRamp"),
    Row<WavetableLinear>("WavetableLinear"),
    Row<WavetableCubic>("WavetableCubic"),
    Row<WaveformType1>("WaveformType1"),
    Row<WaveformType2>("WaveformType2"),
    Row<WaveformType3>("WaveformType3"),
    Row<WaveformType4>("WaveformType4"),
    Row<WaveformType5>("WaveformType5"),
    Row<WaveformType6>("WaveformType6"),
    Row<WaveformType7>("WaveformType7"),
    Row<WaveformType8>("WaveformType8"),
    Row<WaveformType9>("WaveformType9"),
    Row<WaveformType10>("WaveformType10"),
    Row<WaveformType11>("WaveformType11"),
    Row<WaveformType12>("WaveformType12"),
    Row<WaveformType13>("WaveformType13"),
    Row<WaveformType14>("WaveformType14"),
    Row<WaveformType15>("WaveformType15"),
    Row<WaveformType16>("WaveformType16"),
    Row<WaveformType17>("WaveformType17"),
    Row<WaveformType18>("WaveformType18"),
    Row<WaveformType19>("WaveformType19"),
    Row<WaveformType20>("WaveformType20"),
    Row<WaveformType21>("WaveformType21"),
    Row<WaveformType22>("WaveformType22"),
    Row<WaveformType23>("WaveformType23"),
    Row<WaveformType24>("WaveformType24"),
    Row<WaveformType25>("WaveformType25"),
    Row<WaveformType26>("WaveformType26"),
    Row<WaveformType27>("WaveformType27"),
    Row<WaveformType28>("WaveformType28"),
    Row<WaveformType29>("WaveformType29"),
    Row<DirectConvolve>("DirectConvolve"),
    Row<AnyAboveThreshold>("AnyAboveThreshold"),
    Row<Negate>("Negate"),
    Row<Ramp>("Ramp"),
    Row<ModConst>("ModConst"),
    Row<Mod>("Mod"),
    Row<Frac>("Frac"),
    Row<SubFromConst>("SubFromConst"),
    Row<Clamp>("Clamp"),
    Row<Difference>("Difference"),
    Row<SecondDifference>("SecondDifference"),
    Row<Deinterleave>("Deinterleave"),
    Row<GatherStrided>("GatherStrided"),
    Row<AccumulateStrided>("AccumulateStrided"),
    Row<MulRamp>("MulRamp"),
    Row<MulConstAdd>("MulConstAdd"),
    Row<MulRampAdd>("MulRampAdd"),
    Row<AddConstMulConst>("AddConstMulConst"),
    Row<AddMulClamp>("AddMulClamp"),
    Row<MulConstAddConst>("MulConstAddConst"),
    Row<ScaleToTwo>("ScaleToTwo"),
    Row<ScaleAccumulateTwo>("ScaleAccumulateTwo"),
    Row<MulToTwo>("MulToTwo"),
    Row<MulAccumulateTwo>("MulAccumulateTwo"),
    Row<MulMulConst>("MulMulConst"),
    Row<MulMulConstAdd>("MulMulConstAdd"),
    Row<MixTwo>("MixTwo"),
    Row<MixInPlace>("MixInPlace"),
    Row<MixTwoVar>("MixTwoVar"),
    Row<MixInPlaceVar>("MixInPlaceVar"),
    Row<MixTwoRamp>("MixTwoRamp"),
    Row<Lerp>("Lerp"),
    Row<ComplexMulConj>("ComplexMulConj"),
    Row<Pow4>("Pow4"),
    Row<ChannelPowerSum>("ChannelPowerSum"),
    Row<ChannelReduce>("ChannelReduce"),
    Row<Add>("Add"),
    Row<LRToMidSideHalf>("LRToMidSideHalf"),
    Row<MidSideToLR>("MidSideToLR"),
    Row<PanStereo>("PanStereo"),
    Row<PanStereoRamp>("PanStereoRamp"),
    Row<PanStereoMatrix>("PanStereoMatrix"),
    Row<PanStereoMatrixRamp>("PanStereoMatrixRamp"),
    Row<PanToStereo>("PanToStereo"),
    Row<StereoCrossMix>("StereoCrossMix"),
    Row<StereoCrossMixRamp>("StereoCrossMixRamp"),
    Row<Swap>("Swap"),
    Row<StridedDotRows>("StridedDotRows"),
    Row<RunningSum>("RunningSum"),
    Row<MulGeometric>("MulGeometric"),
    Row<AddConstDepth>("AddConstDepth"),
    Row<SubConstDepth>("SubConstDepth"),
    Row<MaxConstDepth>("MaxConstDepth"),
    Row<MinConstDepth>("MinConstDepth"),
    Row<MulDepth>("MulDepth"),
    Row<AddDepth>("AddDepth"),
    Row<SubDepth>("SubDepth"),
    Row<MaxDepth>("MaxDepth"),
    Row<MinDepth>("MinDepth"),
    Row<ShapeLinearRamp>("ShapeLinearRamp"),
    Row<ShapeLinearMap>("ShapeLinearMap"),
    Row<ShapeQuadraticRamp>("ShapeQuadraticRamp"),
    Row<ShapeQuadraticMap>("ShapeQuadraticMap"),
    Row<ShapeSqrtQuadraticRamp>("ShapeSqrtQuadraticRamp"),
    Row<ShapeSqrtQuadraticMap>("ShapeSqrtQuadraticMap"),
    Row<ShapeCubicRamp>("ShapeCubicRamp"),
    Row<ShapeCubicMap>("ShapeCubicMap"),
    Row<ShapeOffsetQuarticRamp>("ShapeOffsetQuarticRamp"),
    Row<ShapeOffsetQuarticMap>("ShapeOffsetQuarticMap"),
    Row<ShapeTwoSidedQuadraticMap>("ShapeTwoSidedQuadraticMap"),
    Row<ShapePowerRamp>("ShapePowerRamp"),
    Row<ShapePowerMap>("ShapePowerMap"),
    Row<ShapeTwoSidedPowerMap>("ShapeTwoSidedPowerMap"),
    Row<ShapeStepsRamp>("ShapeStepsRamp"),
    Row<ShapeStepsMap>("ShapeStepsMap"),
    Row<ShapeSquareRamp>("ShapeSquareRamp"),
    Row<ShapeSquareMap>("ShapeSquareMap"),
    Row<ShapeSawRamp>("ShapeSawRamp"),
    Row<ShapeSawMap>("ShapeSawMap"),
    Row<ShapeTriangleRamp>("ShapeTriangleRamp"),
    Row<ShapeTriangleMap>("ShapeTriangleMap"),
    Row<ShapeSineRamp>("ShapeSineRamp"),
    Row<ShapeSineMap>("ShapeSineMap"),
    Row<NegateDouble>("NegateDouble"),
    Row<RampDouble>("RampDouble"),
    Row<ClampDouble>("ClampDouble"),
    Row<AddConstMulConstDouble>("AddConstMulConstDouble"),
    Row<MulConstAddConstDouble>("MulConstAddConstDouble"),
    Row<ComplexNormalizeDouble>("ComplexNormalizeDouble"),
    Row<ComplexMulJDouble>("ComplexMulJDouble"),
    Row<CubeDouble>("CubeDouble"),
    Row<Pow4Double>("Pow4Double"),
    Row<SwapDouble>("SwapDouble"),
    Row<ShapeLinearRampDouble>("ShapeLinearRampDouble"),
    Row<ShapeLinearMapDouble>("ShapeLinearMapDouble"),
    Row<ShapeQuadraticRampDouble>("ShapeQuadraticRampDouble"),
    Row<ShapeQuadraticMapDouble>("ShapeQuadraticMapDouble"),
    Row<ShapeSqrtQuadraticRampDouble>("ShapeSqrtQuadraticRampDouble"),
    Row<ShapeSqrtQuadraticMapDouble>("ShapeSqrtQuadraticMapDouble"),
    Row<ShapeCubicRampDouble>("ShapeCubicRampDouble"),
    Row<ShapeCubicMapDouble>("ShapeCubicMapDouble"),
    Row<ShapeOffsetQuarticRampDouble>("ShapeOffsetQuarticRampDouble"),
    Row<ShapeOffsetQuarticMapDouble>("ShapeOffsetQuarticMapDouble"),
    Row<ShapeTwoSidedQuadraticMapDouble>("ShapeTwoSidedQuadraticMapDouble"),
    Row<ShapePowerRampDouble>("ShapePowerRampDouble"),
    Row<ShapePowerMapDouble>("ShapePowerMapDouble"),
    Row<ShapeTwoSidedPowerMapDouble>("ShapeTwoSidedPowerMapDouble"),
    Row<ShapeStepsRampDouble>("ShapeStepsRampDouble"),
    Row<ShapeStepsMapDouble>("ShapeStepsMapDouble"),
    Row<ShapeSquareRampDouble>("ShapeSquareRampDouble"),
    Row<ShapeSquareMapDouble>("ShapeSquareMapDouble"),
    Row<ShapeSawRampDouble>("ShapeSawRampDouble"),
    Row<ShapeSawMapDouble>("ShapeSawMapDouble"),
    Row<ShapeTriangleRampDouble>("ShapeTriangleRampDouble"),
    Row<ShapeTriangleMapDouble>("ShapeTriangleMapDouble"),
    Row<ShapeSineRampDouble>("ShapeSineRampDouble"),
    Row<ShapeSineMapDouble>("ShapeSineMapDouble"),
    Row<RampInt64Bounded>("RampInt64Bounded"),
    Row<PhaseBlockGenerate>("PhaseBlockGenerate"),
    Row<PowerCurveBlocks>("PowerCurveBlocks"),
    Row<ScrambleBytes>("ScrambleBytes"),
    Row<SelectShaper>("SelectShaper"),
    Row<BiquadPairDouble>("BiquadPairDouble"),
    Row<BiquadPairDoubleAlias>("BiquadPairDoubleAlias"),
    Row<Biquad>("Biquad"),
    Row<BiquadSoftClip>("BiquadSoftClip"),
    Row<OnePole>("OnePole"),
    Row<BiquadInPlaceDouble>("BiquadInPlaceDouble"),
    Row<MultiplySections>("MultiplySections"),
    Row<ResetSectionState>("ResetSectionState"),
    Row<DesignSectionCoefficients>("DesignSectionCoefficients"),
    Row<BiquadCascade>("BiquadCascade"),
    Row<BiquadCascadeMulti>("BiquadCascadeMulti"),
    Row<BiquadCascadeDouble>("BiquadCascadeDouble"),
    Row<BiquadCascadeMultiDouble>("BiquadCascadeMultiDouble"),
    Row<MaxAbs>("MaxAbs"),
    Row<ClampChannels>("ClampChannels"),
};

// Position k has to hold slot k, which is what allows SlotInfo to index instead of search.
// PhaseRamp, for example, stands third and so must declare slot 2; exchanging it with the row
// above makes k = 1 find slot 2 and the function returns false. Two rows with the same number fail
// as well, since one number cannot equal two positions.
constexpr bool InSlotOrder()
{
    // The bound is the declared count, not the array's own length. If the table were shorter, the
    // read past its end would not be a constant expression and the build would stop here.
    for (int32_t k = 0; k < kSlotCount; ++k)
        if (kIndex[k].slot != k)
            return false;
    return true;
}
// This catches a surplus row at the end, which InSlotOrder would not see because it stops at
// kSlotCount. A new kernel therefore needs its row and a higher kSlotCount in the same change.
static_assert(sizeof(kIndex) / sizeof(kIndex[0]) == kSlotCount, "one row per slot");
// A row added in the middle shifts those after it, so the slot numbers declared in the family
// headers have to move with it.
static_assert(InSlotOrder(), "the rows follow the slot numbers of the family headers");
}

// The returned pointer refers to the static table: it stays valid for the life of the program and
// the caller must not free it.
const ZKernelSlotInfo* SlotInfo(int32_t slot)
{
    // Both ends are tested because slot is signed; -1 and kSlotCount itself both give null.
    if (slot < 0 || slot >= kSlotCount)
        return nullptr;
    return &kIndex[slot];
}

const void* SlotEntry(int32_t slot)
{
    // The range check is left to SlotInfo, so an invalid slot arrives here as null and is passed
    // on as null.
    const ZKernelSlotInfo* info = SlotInfo(slot);
    return info != nullptr ? info->entry : nullptr;
}

void Prepare()
{
    // The level is read once, before the loop, so that every row is bound for the same level.
    const int32_t level = GetCPUFeatureLevel();
    for (const ZKernelSlotInfo& row : kIndex)
        row.bind(level);
}

int32_t UseLevel(int32_t level)
{
    // The limit is set before any binding, and the rows get the level that came back, not the one
    // asked for. A request below 0 means the processor's own level and is not itself a level to
    // bind to.
    const int32_t used = LimitCPUFeatureLevel(level);
    // The rows are rebound one after another, so a kernel call made from another thread during
    // this loop could find some slots at the old level and others at the new one.
    for (const ZKernelSlotInfo& row : kIndex)
        row.bind(used);
    return used;
}
}
