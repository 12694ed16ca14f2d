#include "library/kernels/ZVectorKernels.h"
#include "platform/ZCpuFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace VK = ZVectorKernels;

namespace
{
// The slots with a 256-bit build: the biquad, the wavetable readers and oscillators (0 to 4), waveform types 1 to 29
// (slots 5 to 33), the elementary arrays (34 to 45), strided reads
// (46, 47), gains, mixes and products (48 to 67, 70, 80, 83), channel power (68, 69), mid/side, panorama and width (71
// to 79), the matrix product and running window (81, 82), modulation depths (84 to 92), curve shapes (93 to 116),
// double arrays (117 to 126), double curve shapes (127 to 150), the block generators
// (152, 153), the byte scrambler (154), the waveshaper selector (155), every section, set-up and cascade slot of the
// filters (156 to 168), and the channel clamp (170).
std::set<int32_t> WideSlots()
{
    std::set<int32_t> slots = {158, 0, 1, 2, 3, 4};
    for (int32_t k = 5; k <= 33; ++k)
        slots.insert(k);
    for (int32_t k = 34; k <= 92; ++k)
        slots.insert(k);
    for (int32_t k = 93; k <= 150; ++k)
        slots.insert(k);
    for (int32_t k = 156; k <= 168; ++k)
        slots.insert(k);
    for (int32_t k : {152, 153, 154, 155, 170})
        slots.insert(k);
    return slots;
}
const std::set<int32_t> kWideSlots = WideSlots();
}

TEST(ZVectorKernels, AllSlotsExistAndBind)
{
    const int32_t level = GetCPUFeatureLevel();
    std::set<const void*> entries;
    std::set<std::string> names;
    for (int32_t k = 0; k < VK::kSlotCount; ++k)
    {
        const VK::ZKernelSlotInfo* info = VK::SlotInfo(k);
        ASSERT_NE(info, nullptr) << k;
        EXPECT_EQ(info->slot, k);
        ASSERT_NE(info->entry, nullptr) << k;
        EXPECT_EQ(VK::SlotEntry(k), info->entry);
        EXPECT_TRUE(entries.insert(info->entry).second) << "slot " << k << " shares an entry";
        EXPECT_TRUE(names.insert(info->name).second) << info->name;

        void* const kernel = info->kernelFor(level);
        ASSERT_NE(kernel, nullptr) << info->name;
        EXPECT_NE(kernel, info->resolver()) << info->name;
        // Unbound (its resolver) or bound to this processor's kernel; anything else means the entry was bound to
        // something its slot does not name.
        EXPECT_TRUE(info->current() == info->resolver() || info->current() == kernel) << info->name;
        info->bind(level);
        EXPECT_EQ(info->current(), kernel) << info->name;
        // Every level below AVX2 runs the SSE2 kernel; AVX2 too, except in the slots that have a 256-bit build;
        // the 512-bit level too, except in the slots that have a 512-bit build.
        void* const base = info->kernelFor(0);
        for (int32_t l : {2, 7})
            EXPECT_EQ(info->kernelFor(l), base) << info->name << " level " << l;
        const std::string name = info->name;
        const bool wide = kWideSlots.count(k) == 1;
        EXPECT_EQ(info->kernelFor(8) != base, wide) << name;
        EXPECT_EQ(info->kernelFor(9) != base, wide || name == "MaxAbs") << name;
    }
    EXPECT_EQ(VK::SlotInfo(-1), nullptr);
    EXPECT_EQ(VK::SlotInfo(VK::kSlotCount), nullptr);
    EXPECT_EQ(VK::SlotEntry(VK::kSlotCount), nullptr);
}

// A narrower build forced for the process: the level every build choice reads drops to it (never above the
// processor's own), every slot holds that level's kernel, and the processor's own level comes back after.
TEST(ZVectorKernels, UseLevelForcesANarrowerBuildAndGivesTheOwnOneBack)
{
    const int32_t own = platform::DetectCpuFeatureLevel();
    for (int32_t level : {0, 2, VK::kLevelAvx2, VK::kLevelAvx512, 99})
    {
        SCOPED_TRACE(level);
        const int32_t used = VK::UseLevel(level);
        EXPECT_EQ(used, std::min(level, own));
        EXPECT_EQ(GetCPUFeatureLevel(), used);
        for (int32_t k = 0; k < VK::kSlotCount; ++k)
            EXPECT_EQ(VK::SlotInfo(k)->current(), VK::SlotInfo(k)->kernelFor(used)) << VK::SlotInfo(k)->name;
    }
    EXPECT_EQ(VK::UseLevel(-1), own);
    EXPECT_EQ(GetCPUFeatureLevel(), own);
    for (int32_t k = 0; k < VK::kSlotCount; ++k)
        EXPECT_EQ(VK::SlotInfo(k)->current(), VK::SlotInfo(k)->kernelFor(own)) << VK::SlotInfo(k)->name;
}

// The slot numbers are a fixed contract: these spots pin a few of them, as the family headers declare them.
TEST(ZVectorKernels, IndexNamesFollowTheTable)
{
    const std::pair<int32_t, const char*> spots[] = {
        {0, "WavetableLookupLinear"},
        {33, "WaveformType29"},
        {35, "AnyAboveThreshold"},
        {42, "Clamp"},
        {79, "StereoCrossMixRamp"},
        {92, "MinDepth"},
        {151, "RampInt64Bounded"},
        {154, "ScrambleBytes"},
        {155, "SelectShaper"},
        {163, "ResetSectionState"},
        {168, "BiquadCascadeMultiDouble"},
        {169, "MaxAbs"},
    };
    for (const auto& [slot, name] : spots)
        EXPECT_STREQ(VK::SlotInfo(slot)->name, name);
    static_assert(decltype(VK::Clamp)::kSlot == 42);
    EXPECT_EQ(VK::SlotEntry(42), static_cast<const void*>(&VK::Clamp));
}

TEST(ZVectorKernels, PrepareBindsEverySlot)
{
    VK::Prepare();
    const int32_t level = GetCPUFeatureLevel();
    for (int32_t k = 0; k < VK::kSlotCount; ++k)
    {
        const VK::ZKernelSlotInfo* info = VK::SlotInfo(k);
        EXPECT_EQ(info->current(), info->kernelFor(level)) << info->name;
    }
}
