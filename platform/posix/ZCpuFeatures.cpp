#include "platform/ZCpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define AUROVANE_HAVE_CPUID 1
#endif

namespace platform
{
namespace
{
constexpr bool AllBits(uint64_t value, uint64_t mask) { return (value & mask) == mask; }

constexpr uint32_t Bit(int n) { return uint32_t{1} << n; }

// Own conditions of levels 1 to 6, all on leaf 1 (ECX, EDX).
struct Leaf1Condition
{
    uint32_t ecx;
    uint32_t edx;
};

constexpr Leaf1Condition kLeaf1Levels[] = {
    {0, Bit(0) | Bit(15) | Bit(23) | Bit(24) | Bit(25)},  // 1 SSE: x87, CMOV, MMX, FXSAVE, SSE
    {0, Bit(26)},  // 2 SSE2
    {Bit(0), 0},  // 3 SSE3
    {Bit(9), 0},  // 4 SSSE3
    {Bit(19), 0},  // 5 SSE4.1
    {Bit(20) | Bit(23), 0},  // 6 SSE4.2, POPCNT
};

constexpr uint32_t kOsxsave = Bit(27);
constexpr uint32_t kAvx = Bit(28);
constexpr uint32_t kFma = Bit(12);
constexpr uint64_t kXcr0SseAvx = Bit(1) | Bit(2);
constexpr uint32_t kLeaf7Avx2Bmi2 = Bit(5) | Bit(8);
// F, DQ, BW and VL: the 512-bit kernels use the 256-bit forms and the DQ conversions as well.
constexpr uint32_t kLeaf7Avx512FBw = Bit(16) | Bit(17) | Bit(30) | Bit(31);
constexpr uint64_t kXcr0Avx512 = Bit(5) | Bit(6) | Bit(7);
}

int32_t CpuFeatureLevelFromRegisters(const CpuIdRegisters& regs)
{
    if (regs.maxLeaf == 0)
        return 0;
    int32_t level = 0;
    for (const Leaf1Condition& c : kLeaf1Levels)
    {
        if (!AllBits(regs.leaf1Ecx, c.ecx) || !AllBits(regs.leaf1Edx, c.edx))
            return level;
        ++level;
    }
    // The AVX register state must be enabled by the OS before the AVX bit means anything.
    if (!AllBits(regs.leaf1Ecx, kOsxsave) || !AllBits(regs.xcr0, kXcr0SseAvx) || !AllBits(regs.leaf1Ecx, kAvx))
        return level;
    level = 7;
    // Leaf 7 holds garbage on processors that do not offer it.
    if (regs.maxLeaf < 7 || !AllBits(regs.leaf7Ebx, kLeaf7Avx2Bmi2) || !AllBits(regs.leaf1Ecx, kFma))
        return level;
    level = 8;
    if (!AllBits(regs.leaf7Ebx, kLeaf7Avx512FBw) || !AllBits(regs.xcr0, kXcr0Avx512))
        return level;
    return 9;
}

CpuIdRegisters ReadCpuIdRegisters()
{
    CpuIdRegisters regs;
#ifdef AUROVANE_HAVE_CPUID
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d) == 0)
        return regs;
    regs.maxLeaf = a;
    if (regs.maxLeaf == 0)
        return regs;
    __cpuid(1, a, b, c, d);
    regs.leaf1Ecx = c;
    regs.leaf1Edx = d;
    if (regs.maxLeaf >= 7)
    {
        __cpuid_count(7, 0, a, b, c, d);
        regs.leaf7Ebx = b;
    }
    if (regs.leaf1Ecx & kOsxsave)
    {
        // XGETBV index 0, encoded directly so no -mxsave is needed.
        uint32_t lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        regs.xcr0 = (uint64_t{hi} << 32) | lo;
    }
#endif
    return regs;
}

int32_t DetectCpuFeatureLevel() { return CpuFeatureLevelFromRegisters(ReadCpuIdRegisters()); }
}
