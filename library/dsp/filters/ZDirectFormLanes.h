#pragma once
// Second-order sections in direct form I, one sample after the other, as the plain one-channel loop computes them:
// y = b0*x + b1*x1 + b2*x2 + a2*y2 + a1*y1 summed in that order in double precision, limited to +-100000 as
// std::clamp does (a NaN passes), stored as float. The last output's term comes last: the recursion waits on one
// multiply and one add a sample instead of a multiply and four adds. Two channels run side by side in the lanes of one
// vector, with the same operations in the same order, so that each channel's samples are bit for bit those it has alone
// while the two recursions (each bound by its own latency) overlap. The reverb's output filters and the equaliser's cut
// filters. Audio thread, no allocation.

#include "library/kernels/ZFilterKernels.h"

#include <cstdint>

namespace ZDirectFormLanes
{
// One channel.
void Run(const ZFilterCoefficients& section, ZFilterSectionState& state, float* x, int32_t n);
// Two channels, a and b (distinct), each with its own history.
void RunPair(const ZFilterCoefficients& section, ZFilterSectionState& stateA, ZFilterSectionState& stateB, float* a,
             float* b, int32_t n);
// RunPair with the kernel of an instruction-set level (GetCPUFeatureLevel's scale; the processor's own when it is
// lower), for comparisons: every level gives the same bits.
void RunPairAtLevel(int32_t level, const ZFilterCoefficients& section, ZFilterSectionState& stateA,
                    ZFilterSectionState& stateB, float* a, float* b, int32_t n);
// sections[0 .. count) in cascade over channels a and b, statesA[k] and statesB[k] the histories of section k:
// the bits of RunPair for each section in turn, in one pass.
void RunPairCascade(const ZFilterCoefficients* const* sections, ZFilterSectionState* const* statesA,
                    ZFilterSectionState* const* statesB, int32_t count, float* a, float* b, int32_t n);
void RunPairCascadeAtLevel(int32_t level, const ZFilterCoefficients* const* sections,
                           ZFilterSectionState* const* statesA, ZFilterSectionState* const* statesB, int32_t count,
                           float* a, float* b, int32_t n);
// Samples at .. at + n of every channel (x[c], states[c]), the channels in pairs.
void RunChannels(const ZFilterCoefficients& section, ZFilterSectionState* states, float* const* x, int32_t channels,
                 int32_t at, int32_t n);
// first and then second over every channel in one pass, each sample through both before the next: the bits of
// two calls of RunChannels (the first's outputs rounded to float between them).
void RunChannelsSeries(const ZFilterCoefficients& first, ZFilterSectionState* firstStates,
                       const ZFilterCoefficients& second, ZFilterSectionState* secondStates, float* const* x,
                       int32_t channels, int32_t n);
}  // namespace ZDirectFormLanes
