#pragma once
// x86-64 processor identification: the raw CPUID/XGETBV registers and the instruction-set level they give.

#include <cstdint>

namespace platform
{
// The registers the level decision reads. Fields that could not be read (leaf not offered, OSXSAVE clear) are 0.
struct CpuIdRegisters
{
    uint32_t maxLeaf = 0;  // leaf 0 EAX: highest standard leaf
    uint32_t leaf1Ecx = 0;
    uint32_t leaf1Edx = 0;
    uint32_t leaf7Ebx = 0;  // leaf 7 sub-leaf 0
    uint64_t xcr0 = 0;  // extended control register 0
};

// Instruction-set level 0 to 9 of the given registers; pure, so the edge cases can be fed in directly.
// 0 none, 1 SSE, 2 SSE2, 3 SSE3, 4 SSSE3, 5 SSE4.1, 6 SSE4.2 + POPCNT, 7 AVX (OS-enabled), 8 AVX2 + FMA + BMI2,
// 9 AVX-512 F + BW + DQ + VL with the 512-bit register state enabled by the OS.
int32_t CpuFeatureLevelFromRegisters(const CpuIdRegisters& regs);

// Reads the registers of the running processor. Leaf 7 is read only when offered, XCR0 only when OSXSAVE is set.
CpuIdRegisters ReadCpuIdRegisters();

// CpuFeatureLevelFromRegisters(ReadCpuIdRegisters()); not cached.
int32_t DetectCpuFeatureLevel();
}
