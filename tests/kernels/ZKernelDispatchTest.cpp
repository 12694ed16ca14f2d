/*
 * Checks how CPUID and XCR0 register values become a feature level from 0 to 9, and how a kernel
 * entry uses that level to choose and store its kernel. The register tests run on made-up register
 * sets, so their results don't depend on the machine. The binding tests use small integer kernels
 * on entries outside the table, where the returned number tells which kernel ran. An entry starts
 * out holding its resolver and the first call replaces it, so tests of first calls need an entry
 * that nothing else has bound. For real table slots this takes a child process.
 */
#include "library/kernels/ZVectorKernels.h"
#include "platform/ZCpuFeatures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Shifting an unsigned 32-bit one keeps Bit(31) positive (0x80000000), and ~Bit(n) is then a
// 32-bit mask that fits the leaf registers.
constexpr uint32_t Bit(int n) { return uint32_t{1} << n; }

// Registers of a processor that has everything up to the given level, with the OS state enabled.
platform::CpuIdRegisters Upto(int level)
{
    platform::CpuIdRegisters r;
    // Must be at least 7 for the leaf 7 bits to count. A case below lowers it to 6 and expects
    // level 7 even though all the AVX2 and AVX-512 bits are still set.
    r.maxLeaf = 13;
    // The steps are separate ifs rather than a chain, so the bits add up: Upto(3) carries the
    // groups of levels 1, 2 and 3.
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
    // AVX needs more than its own feature bit. OSXSAVE (bit 27) says that XCR0 can be read, and
    // XCR0 must show that the OS saves the x87, SSE and AVX registers.
    if (level >= 7)
    {
        r.leaf1Ecx |= Bit(27) | Bit(28);
        r.xcr0 |= Bit(0) | Bit(1) | Bit(2);
    }
    // Level 8 takes bits from two leaves: AVX2 and BMI2 from leaf 7, FMA from leaf 1. Losing one
    // of them leaves the processor at level 7.
    if (level >= 8)
    {
        r.leaf7Ebx |= Bit(5) | Bit(8);
        r.leaf1Ecx |= Bit(12);
    }
    // The F, DQ, BW and VL flags go together with the three XCR0 bits for the opmask and 512-bit
    // register state. The cases below clear several of them one at a time and expect level 8.
    if (level >= 9)
    {
        r.leaf7Ebx |= Bit(16) | Bit(17) | Bit(30) | Bit(31);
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

// Takes the registers by value, so each case changes its own copy. The change is a plain function
// pointer, which means the lambdas passed in can't capture anything.
platform::CpuIdRegisters With(platform::CpuIdRegisters r, void (*change)(platform::CpuIdRegisters&))
{
    change(r);
    return r;
}
}

TEST(ZKernelDispatch, LevelFromRegisters)
{
    // Most rows start from a full level 9 set and take one thing away. The level must stop just
    // below the first incomplete step whatever higher bits remain: without SSE3 the result is 2,
    // although the bits for levels 4 to 9 are still there. The XCR0 masks widen Bit to 64 bits
    // before inverting, because an inverted 32-bit mask would also clear the upper half.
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
        {"AVX-512 without DQ", With(Upto(9), [](platform::CpuIdRegisters& r) { r.leaf7Ebx &= ~Bit(17); }), 8},
        {"AVX-512 without VL", With(Upto(9), [](platform::CpuIdRegisters& r) { r.leaf7Ebx &= ~Bit(31); }), 8},
        {"AVX-512 bits without AVX2", With(Upto(9), [](platform::CpuIdRegisters& r) { r.leaf7Ebx &= ~Bit(5); }), 7},
    };
    for (const LevelCase& c : cases)
        EXPECT_EQ(platform::CpuFeatureLevelFromRegisters(c.regs), c.level) << c.what;
}

TEST(ZKernelDispatch, RunningProcessorLevelIsCachedAndAtLeastSse2)
{
    const int32_t level = GetCPUFeatureLevel();
    // SSE2 is part of the x86-64 baseline, so a lower level on such a processor would mean that
    // detection failed.
    EXPECT_GE(level, 2);
    EXPECT_LE(level, 9);
    EXPECT_EQ(level, platform::DetectCpuFeatureLevel());
    EXPECT_EQ(GetCPUFeatureLevel(), level);
}

namespace
{
namespace VK = ZVectorKernels;

// Each kernel adds a different constant, so an input of 10 gives 11, 12, 13 or 14 and identifies
// the kernel. The differing bodies also keep a linker that folds identical functions from giving
// two of them the same address, which the pointer comparisons rely on.
int KernelA(int x) { return x + 1; }
int KernelB(int x) { return x + 2; }
int KernelC(int x) { return x + 3; }
int RaceKernel(int x) { return x + 4; }
using FakeFn = int (*)(int);

// Entries outside the table (slot -1), built exactly as the table's own.
extern VK::ZKernelEntry<FakeFn, -1> g_single, g_three, g_shares256, g_shares128, g_fresh, g_race;
using Single = VK::ZKernelSlot<g_single, KernelA>;
using Three = VK::ZKernelSlot<g_three, KernelA, KernelB, KernelC>;
using Shares256 = VK::ZKernelSlot<g_shares256, KernelA, KernelB>;  // like slots 94, 128, 163
using Shares128 = VK::ZKernelSlot<g_shares128, KernelA, KernelB, KernelA>;  // like slot 154
// With constinit the build fails if an entry would need code at startup to fill it, so it can be
// called even from another object's static initialiser. The extern declarations come first because
// each slot type takes its own entry as a template argument.
constinit VK::ZKernelEntry<FakeFn, -1> g_single{Single{}};
constinit VK::ZKernelEntry<FakeFn, -1> g_three{Three{}};
constinit VK::ZKernelEntry<FakeFn, -1> g_shares256{Shares256{}};
constinit VK::ZKernelEntry<FakeFn, -1> g_shares128{Shares128{}};
constinit VK::ZKernelEntry<FakeFn, -1> g_fresh{VK::ZKernelSlot<g_fresh, KernelA, KernelB, KernelC>{}};
constinit VK::ZKernelEntry<FakeFn, -1> g_race{VK::ZKernelSlot<g_race, RaceKernel>{}};

// Starts a number of threads that wait for each other and then run body(index) at once.
template <typename Body>
void RunTogether(int count, Body body)
{
    // Acts as a starting gate: each thread counts itself in and then spins until the count reaches
    // zero. The count must equal the number of threads started, or they would wait forever.
    std::atomic<int> waiting{count};
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t)
        threads.emplace_back(
            [&, t]
            {
                waiting.fetch_sub(1);
                while (waiting.load() > 0)
                    std::this_thread::yield();
                body(t);
            });
    // The threads hold references to the gate and to body, so they must end before this function
    // returns. Joining also means that callers read final counter values.
    for (std::thread& t : threads)
        t.join();
}
}

TEST(ZKernelDispatch, BindingRulePerLevel)
{
    struct Row
    {
        int32_t level;
        FakeFn single, three, shares256, shares128;
    };
    // Levels below 8 take the first kernel, 8 takes the second if there is one, and 9 the third. A
    // slot with fewer kernels falls back to its last one, so Shares256 stays on KernelB at 9,
    // while Shares128 names KernelA again as its third and returns to it.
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
        EXPECT_EQ(g_shares128.KernelFor(r.level), r.shares128) << r.level;
        // Binding to a level above the running processor's does no harm here, since these kernels
        // are ordinary C++. Each row binds the same entry again, so a later Bind must replace the
        // earlier choice.
        EXPECT_EQ(g_three.Bind(r.level), r.three) << r.level;
        EXPECT_TRUE(g_three == r.three) << r.level;
    }
}

TEST(ZKernelDispatch, FirstCallBindsAndReturnsTheKernelsResult)
{
    const FakeFn resolver = g_fresh.Resolver();
    ASSERT_TRUE(g_fresh == resolver);  // callable before anything initialised it
    // g_fresh lists the same kernels as Three, so the expected choice can be worked out without
    // touching g_fresh and binding it too early.
    const FakeFn chosen = Three::KernelFor(GetCPUFeatureLevel());
    const int expected = chosen(10);
    EXPECT_EQ(g_fresh(10), expected);
    EXPECT_EQ(g_fresh.Load(), chosen);
    // A stale copy of the resolver still works and binds again.
    EXPECT_EQ(resolver(20), chosen(20));
    EXPECT_EQ(g_fresh.Load(), chosen);
}

TEST(ZKernelDispatch, ConcurrentFirstCallsThroughTheEntryAllGetTheKernel)
{
    // If the entry were already bound, the threads below would call the kernel directly and the
    // race on the first call would not be tested.
    ASSERT_TRUE(g_race == g_race.Resolver());
    std::atomic<int> right{0};
    RunTogether(8,
                [&](int t)
                {
                    if (g_race(t) == t + 4)
                        right.fetch_add(1);
                });
    EXPECT_EQ(right.load(), 8);
    EXPECT_EQ(g_race.Load(), &RaceKernel);
}

// Four threads make the first calls of real table slots at once, in a fresh process where nothing has bound them
// yet. Under ThreadSanitizer a racy entry makes the child report and exit with the sanitizer's failure code.
TEST(ZKernelDispatch, ConcurrentFirstCallsOfTableSlotsInAFreshProcess)
{
    // In this style the child starts the test program anew and runs just this test, so its table
    // entries are unbound. A plain fork would inherit whatever earlier tests had bound in the
    // parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto firstCalls = []
    {
        const bool fresh = VK::Clamp == VK::Clamp.Resolver() && VK::OnePole == VK::OnePole.Resolver() &&
                           VK::ScrambleBytes == VK::ScrambleBytes.Resolver() && VK::Biquad == VK::Biquad.Resolver();
        if (!fresh)
            std::exit(2);
        std::atomic<int> wrong{0};
        RunTogether(4,
                    [&](int t)
                    {
                        // The arrays are shared by two kernels: elements 0 to 3 keep results of
                        // Clamp and 4 to 7 are overwritten by OnePole, so one comparison covers
                        // both.
                        float src[8], got[8], want[8];
                        for (int i = 0; i < 8; ++i)
                            src[i] = 0.3f * float(i - 4 + t);
                        VK::Clamp(got, src, 8, -0.5f, 0.5f);
                        ZKernelsSSE2::Clamp(want, src, 8, -0.5f, 0.5f);
                        const double v = VK::OnePole(got + 4, src, 4, 0.5, 0.25, double(t));
                        const double w = ZKernelsSSE2::OnePole(want + 4, src, 4, 0.5, 0.25, double(t));
                        // Each side gets its own bytes and key, because the kernel changes both
                        // and the final keys are compared as well.
                        uint8_t bytes[2][4] = {{1, 2, 3, uint8_t(t)}, {1, 2, 3, uint8_t(t)}};
                        uint8_t keys[2] = {VK::kScrambleStartKey, VK::kScrambleStartKey};
                        VK::ScrambleBytes(bytes[0], 4, keys[0]);
                        ZKernelsSSE2::ScrambleBytes(bytes[1], 4, keys[1]);
                        ZFilterCoefficients section;
                        section.b0 = 0.5, section.a1 = 0.25;
                        ZFilterSectionState states[2];
                        float filtered[2][8];
                        VK::Biquad(&section, &states[0], src, filtered[0], 8);
                        ZKernelsSSE2::Biquad(&section, &states[1], src, filtered[1], 8);
                        // The comparison is bit for bit, with no tolerance: the kernel chosen for
                        // this processor must give exactly the SSE2 result.
                        if (std::memcmp(got, want, sizeof got) != 0 || v != w ||
                            std::memcmp(bytes[0], bytes[1], 4) != 0 || keys[0] != keys[1] ||
                            std::memcmp(filtered[0], filtered[1], sizeof filtered[0]) != 0)
                            wrong.fetch_add(1);
                    });
        // Correct results alone could also come from an entry that still resolves on each call, so
        // the entries themselves must now hold the kernel for this level.
        const int32_t level = GetCPUFeatureLevel();
        const bool bound = VK::Clamp == VK::Clamp.KernelFor(level) && VK::OnePole == VK::OnePole.KernelFor(level) &&
                           VK::ScrambleBytes == VK::ScrambleBytes.KernelFor(level) &&
                           VK::Biquad == VK::Biquad.KernelFor(level);
        std::exit(wrong.load() == 0 && bound ? 0 : 1);
    };
    EXPECT_EXIT(firstCalls(), testing::ExitedWithCode(0), "");
}

// The scrambler has a kernel of its own in each build, bound by level like every slot.
TEST(ZKernelDispatch, ScramblerRunsItsOwnKernelAtEachLevel)
{
    const VK::ZKernelSlotInfo* info = VK::SlotInfo(VK::ScrambleBytes.kSlot);
    ASSERT_NE(info, nullptr);
    for (int32_t level : {2, 7})
        EXPECT_EQ(info->kernelFor(level), reinterpret_cast<void*>(&ZKernelsSSE2::ScrambleBytes)) << level;
    void* const base = reinterpret_cast<void*>(&ZKernelsSSE2::ScrambleBytes);
    // Together the three checks require a separate function for each of the base, AVX2 and AVX-512
    // levels.
    EXPECT_NE(info->kernelFor(VK::kLevelAvx2), base);
    EXPECT_NE(info->kernelFor(VK::kLevelAvx512), base);
    EXPECT_NE(info->kernelFor(VK::kLevelAvx512), info->kernelFor(VK::kLevelAvx2));
}
