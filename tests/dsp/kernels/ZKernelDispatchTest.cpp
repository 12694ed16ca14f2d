/*
 * Tests how a vector kernel is chosen for the running processor. Register images are turned into a
 * feature level from 0 to 9, the level picks one of a slot's kernels, and the slot's function
 * pointer is bound to it on the first call. The pointer starts out at the resolver, so calling
 * through it works before and after binding, also from several threads at once. Small fake kernels
 * stand in for real ones, which makes the chosen one visible by address and by result.
 */
#include "library/dsp/kernels/ZVectorKernels.h"
#include "platform/ZCpuFeatures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
constexpr uint32_t Bit(int n) { return uint32_t{1} << n; }

// Registers of a processor that has everything up to the given level, with the OS state enabled.
platform::CpuIdRegisters Upto(int level)
{
    // The conditions below add up, so level 5 carries the bits of 1 to 4 as well. The leaf limit
    // is the same throughout; level 0 comes from missing feature bits.
    platform::CpuIdRegisters r;
    r.maxLeaf = 13;
    if (level >= 1)
        r.leaf1Edx |= Bit(0) | Bit(15) | Bit(23) | Bit(24) | Bit(25);
    if (level >= 2)
        r.leaf1Edx |= Bit(26);
    if (level >= 3)
        r.leaf1Ecx |= Bit(0);
    if (level >= 4)
        r.leaf1Ecx |= Bit(9);
    if (level >= 5)
        r.leaf1Ecx |= Bit(19);
    if (level >= 6)
        r.leaf1Ecx |= Bit(20) | Bit(23);
    if (level >= 7)
    {
        // AVX needs more than its own bit: the OS must have enabled XSAVE, and xcr0 must show that
        // it keeps the SSE and AVX registers.
        r.leaf1Ecx |= Bit(27) | Bit(28);
        r.xcr0 |= Bit(0) | Bit(1) | Bit(2);
    }
    if (level >= 8)
    {
        // This level stands for three features together, AVX2 and BMI2 from leaf 7 and FMA from
        // leaf 1.
        r.leaf7Ebx |= Bit(5) | Bit(8);
        r.leaf1Ecx |= Bit(12);
    }
    if (level >= 9)
    {
        // AVX-512 F and BW, with the xcr0 bits for the opmask registers and both parts of the
        // 512-bit state.
        r.leaf7Ebx |= Bit(16) | Bit(30);
        r.xcr0 |= Bit(5) | Bit(6) | Bit(7);
    }
    return r;
}

struct LevelCase
{
    const char* what;
    platform::CpuIdRegisters regs;
    int32_t level;
};

// Works on its own copy, so each case starts from a fresh set. The change is a plain function
// pointer, which means the lambdas passed in cannot capture anything.
platform::CpuIdRegisters With(platform::CpuIdRegisters r, void (*change)(platform::CpuIdRegisters&))
{
    change(r);
    return r;
}
}

TEST(ZKernelDispatch, LevelFromRegisters)
{
    // Most cases start from a full level 9 and take one thing away. The walk must stop at the
    // first gap and ignore higher bits: without SSE3 the answer is 2, although everything above is
    // present. Masks for xcr0 are widened before they are inverted, since a 32-bit inverse would
    // also clear the upper half.
    const LevelCase cases[] = {
        {"no leaf above 0", With(Upto(9), [](platform::CpuIdRegisters& r) { r.maxLeaf = 0; }), 0},
        {"level 0", Upto(0), 0},
        {"level 1", Upto(1), 1},
        {"level 2", Upto(2), 2},
        {"level 3", Upto(3), 3},
        {"level 4", Upto(4), 4},
        {"level 5", Upto(5), 5},
        {"level 6", Upto(6), 6},
        {"level 7", Upto(7), 7},
        {"level 8", Upto(8), 8},
        {"level 9", Upto(9), 9},
        {"x87 missing", With(Upto(9), [](platform::CpuIdRegisters& r) { r.leaf1Edx &= ~Bit(0); }), 0},
        {"SSE3 missing stops the walk", With(Upto(9), [](platform::CpuIdRegisters& r) { r.leaf1Ecx &= ~Bit(0); }), 2},
        {"POPCNT missing", With(Upto(9), [](platform::CpuIdRegisters& r) { r.leaf1Ecx &= ~Bit(23); }), 5},
        {"no OSXSAVE", With(Upto(9), [](platform::CpuIdRegisters& r) { r.leaf1Ecx &= ~Bit(27); }), 6},
        {"OS has not enabled AVX state",
         With(Upto(9), [](platform::CpuIdRegisters& r) { r.xcr0 &= ~uint64_t{Bit(2)}; }), 6},
        {"OS has not enabled SSE state",
         With(Upto(9), [](platform::CpuIdRegisters& r) { r.xcr0 &= ~uint64_t{Bit(1)}; }), 6},
        {"AVX bit missing", With(Upto(9), [](platform::CpuIdRegisters& r) { r.leaf1Ecx &= ~Bit(28); }), 6},
        {"AVX2 without FMA", With(Upto(9), [](platform::CpuIdRegisters& r) { r.leaf1Ecx &= ~Bit(12); }), 7},
        {"AVX2 without BMI2", With(Upto(9), [](platform::CpuIdRegisters& r) { r.leaf7Ebx &= ~Bit(8); }), 7},
        {"leaf 7 not offered", With(Upto(9), [](platform::CpuIdRegisters& r) { r.maxLeaf = 6; }), 7},
        {"AVX-512 F without OS 512-bit state",
         With(Upto(9), [](platform::CpuIdRegisters& r) { r.xcr0 &= ~uint64_t{Bit(7)}; }), 8},
        {"AVX-512 F without opmask state",
         With(Upto(9), [](platform::CpuIdRegisters& r) { r.xcr0 &= ~uint64_t{Bit(5)}; }), 8},
        {"AVX-512 F without BW", With(Upto(9), [](platform::CpuIdRegisters& r) { r.leaf7Ebx &= ~Bit(30); }), 8},
        {"AVX-512 bits without AVX2", With(Upto(9), [](platform::CpuIdRegisters& r) { r.leaf7Ebx &= ~Bit(5); }), 7},
    };
    for (const LevelCase& c : cases)
        EXPECT_EQ(platform::CpuFeatureLevelFromRegisters(c.regs), c.level) << c.what;
}

TEST(ZKernelDispatch, RunningProcessorLevelIsCachedAndAtLeastSse2)
{
    const int32_t level = GetCPUFeatureLevel();
    EXPECT_GE(level, 2);
    EXPECT_LE(level, 9);
    EXPECT_EQ(level, platform::DetectCpuFeatureLevel());
    EXPECT_EQ(GetCPUFeatureLevel(), level);
}

namespace
{
// Each kernel adds a different number, so a result tells which one ran: 10 gives 11, 12 or 13.
int KernelA(int x) { return x + 1; }
int KernelB(int x) { return x + 2; }
int KernelC(int x) { return x + 3; }
int RaceKernel(int x) { return x + 4; }
using FakeFn = int (*)(int);

FakeFn g_single = nullptr;
FakeFn g_three = nullptr;
FakeFn g_shares256 = nullptr;
FakeFn g_shares128 = nullptr;
// Constant initialisation puts the resolver in place before any dynamic initialiser runs, so a
// call made during start-up already works.
constinit FakeFn g_fresh = ZVectorKernels::ZKernelSlot<g_fresh, KernelA, KernelB, KernelC>::Resolve;
constinit std::atomic<int> g_raceResults{0};
constinit FakeFn g_race = ZVectorKernels::ZKernelSlot<g_race, RaceKernel>::Resolve;

using Single = ZVectorKernels::ZKernelSlot<g_single, KernelA>;
using Three = ZVectorKernels::ZKernelSlot<g_three, KernelA, KernelB, KernelC>;
using Shares256 = ZVectorKernels::ZKernelSlot<g_shares256, KernelA, KernelB>;  // like slots 94, 128, 163
using Shares128 = ZVectorKernels::ZKernelSlot<g_shares128, KernelA, KernelB, KernelA>;  // like slot 154
}

TEST(ZKernelDispatch, BindingRulePerLevel)
{
    struct Row
    {
        int32_t level;
        FakeFn single, three, shares256, shares128;
    };
    // Below level 8 the first kernel serves, at 8 the second and at 9 the third. A slot with fewer
    // kernels uses its last one from there on, and a slot that lists the first kernel again in
    // third place returns to it at 9.
    const Row rows[] = {
        {0, KernelA, KernelA, KernelA, KernelA}, {2, KernelA, KernelA, KernelA, KernelA},
        {7, KernelA, KernelA, KernelA, KernelA}, {8, KernelA, KernelB, KernelB, KernelB},
        {9, KernelA, KernelC, KernelB, KernelA},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(Single::KernelFor(r.level), r.single) << r.level;
        EXPECT_EQ(Three::KernelFor(r.level), r.three) << r.level;
        EXPECT_EQ(Shares256::KernelFor(r.level), r.shares256) << r.level;
        EXPECT_EQ(Shares128::KernelFor(r.level), r.shares128) << r.level;
        Three::Bind(r.level);
        EXPECT_EQ(g_three, r.three) << r.level;
    }
}

TEST(ZKernelDispatch, FirstCallBindsAndReturnsTheKernelsResult)
{
    const FakeFn resolver = ZVectorKernels::ZKernelSlot<g_fresh, KernelA, KernelB, KernelC>::Resolve;
    // Holds only until the first call through this pointer in the process, since nothing puts the
    // resolver back.
    ASSERT_EQ(g_fresh, resolver);  // callable before anything initialised it
    // Three lists the same kernels as the fresh slot, so it predicts the choice without binding
    // that slot.
    const FakeFn chosen = Three::KernelFor(GetCPUFeatureLevel());
    const int expected = chosen(10);
    EXPECT_EQ(g_fresh(10), expected);
    EXPECT_EQ(g_fresh, chosen);
    // A stale copy of the resolver still works and binds again.
    EXPECT_EQ(resolver(20), chosen(20));
    EXPECT_EQ(g_fresh, chosen);
}

TEST(ZKernelDispatch, ConcurrentFirstCallsAllGetTheKernel)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [t]
            {
                // Another thread may be storing the bound kernel at this moment, so the pointer is
                // read atomically. Whether a thread gets the resolver or the kernel, the call must
                // return t + 4.
                const FakeFn entry = std::atomic_ref<FakeFn>(g_race).load();
                if (entry(t) == t + 4)
                    g_raceResults.fetch_add(1);
            });
    for (std::thread& t : threads)
        t.join();
    // Read after the joins, so all eight threads have added their result.
    EXPECT_EQ(g_raceResults.load(), 8);
    EXPECT_EQ(std::atomic_ref<FakeFn>(g_race).load(), &RaceKernel);
}

TEST(ZKernelDispatch, ScramblerRunsItsSse2KernelAtEveryLevel)
{
    const ZVectorKernels::ZKernelSlotInfo* info = ZVectorKernels::SlotInfo(154);
    // Stops the test here on null, because the loop below follows the pointer.
    ASSERT_NE(info, nullptr);
    // Levels 8 and 9 are where the three-kernel slot above changes its choice; this slot must keep
    // the same address there.
    for (int32_t level : {2, 7, 8, 9})
        EXPECT_EQ(info->kernelFor(level), reinterpret_cast<void*>(&ZKernelsSSE2::ScrambleBytes)) << level;
}
