#pragma once
// The kernel table: 170 signal kernels, each a self-binding entry of namespace ZVectorKernels
// (ZVectorKernels::Clamp(dst, src, n, lo, hi)). Including this header gives every family.

#include "library/kernels/ZArrayKernels.h"
#include "library/kernels/ZBlockKernels.h"
#include "library/kernels/ZCurveKernels.h"
#include "library/kernels/ZDoubleKernels.h"
#include "library/kernels/ZFilterKernels.h"
#include "library/kernels/ZKernelDispatch.h"
#include "library/kernels/ZModulationKernels.h"
#include "library/kernels/ZScramblerKernel.h"
#include "library/kernels/ZStereoKernels.h"
#include "library/kernels/ZWaveformKernels.h"
#include "library/kernels/ZWaveshaperKernels.h"

#include <cstdint>

namespace ZVectorKernels
{
constexpr int32_t kSlotCount = 171;

// What the table knows of one slot, for preparation, inspection and tests. Function addresses are given as
// void* so that slots of different signatures fit one row type.
struct ZKernelSlotInfo
{
    int32_t slot;
    const char* name;
    const void* entry;  // the entry object
    void* (*current)();  // what the entry holds now (its resolver or a kernel)
    void* (*resolver)();  // the entry's initial value
    void* (*kernelFor)(int32_t level);  // the kernel that a processor of this level runs
    void (*bind)(int32_t level);  // stores that kernel into the entry without calling it
};

// Slot 0 to 169, or null outside. A constant table: no first-use construction.
const ZKernelSlotInfo* SlotInfo(int32_t slot);

// Address of entry k (0 to 169), or null outside.
const void* SlotEntry(int32_t slot);

// Binds every slot to this processor's kernels, so that no first call (and no level detection) happens on an
// audio thread. Library start-up calls it; calling it again is harmless. Any thread; no lock, no allocation.
void Prepare();
// Runs every build choice of the process at no more than level (LimitCPUFeatureLevel; below 0: the processor's own)
// and binds every slot to that level's kernels; returns the level in effect. For tests and benchmarks comparing the
// builds; objects that chose a build when made are made again after it. Not while audio runs.
int32_t UseLevel(int32_t level);
}
