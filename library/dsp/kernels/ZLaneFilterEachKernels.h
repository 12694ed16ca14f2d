#pragma once
// Many independent lines at once, each through its own second-order section with its own history: the sections
// of different filters (one per band and channel, say) fill the vector lanes side by side, so that their
// recursions overlap instead of waiting on each other. Every line's output and history are bit for bit those of
// ZVectorKernels::Biquad over that line alone with its section (same block boundaries).
//
// Audio thread: no allocation, no lock.

#include "library/dsp/kernels/ZFilterKernels.h"

#include <cstdint>

namespace ZVectorKernels
{
// Filters lines[k][0 .. n) in place through sections[k] with the history states[k], for k < count. The lines must
// not overlap one another; sections and states may be anywhere and may repeat. n <= 0 or count <= 0 does nothing.
void BiquadLinesEach(const ZFilterCoefficients* const* sections, ZFilterSectionState* const* states,
                     float* const* lines, int32_t count, int32_t n);
// The same with the build of an instruction-set level (GetCPUFeatureLevel's scale) no higher than this
// processor's: lets tests compare the builds.
void BiquadLinesEachAtLevel(int32_t level, const ZFilterCoefficients* const* sections,
                            ZFilterSectionState* const* states, float* const* lines, int32_t count, int32_t n);
}
