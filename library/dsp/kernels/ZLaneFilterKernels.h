#pragma once
// One second-order section run over many independent lines at once, each line with its own history: the lines
// share the section's coefficients, so they fill the vector lanes and the recursions of several lines overlap
// instead of waiting on each other. Every line's output and history are bit for bit those of
// ZVectorKernels::Biquad over that line alone (same block boundaries), so callers may switch between the two.
//
// Audio thread: no allocation, no lock.

#include "library/dsp/kernels/ZFilterKernels.h"

#include <cstdint>

namespace ZVectorKernels
{
// Filters lines[k][0 .. n) in place through section with the history states[k], for k < count. The lines must
// not overlap one another; states may be anywhere. n <= 0 or count <= 0 does nothing.
void BiquadLines(const ZFilterCoefficients& section, ZFilterSectionState* const* states, float* const* lines,
                 int32_t count, int32_t n);
// The same with the build of an instruction-set level (GetCPUFeatureLevel's scale) no higher than this
// processor's: lets tests compare the builds.
void BiquadLinesAtLevel(int32_t level, const ZFilterCoefficients& section, ZFilterSectionState* const* states,
                        float* const* lines, int32_t count, int32_t n);

// Where a line's filtered samples go: the first firstCount to first[0 ..], the rest to second[0 ..] (a ring
// that wraps inside the block). firstCount >= n puts them all at first.
struct ZLaneTarget
{
    float* first = nullptr;
    int32_t firstCount = 0;
    float* second = nullptr;
};

// The same filter out of place: sources[k][0 .. n) through the section into targets[k], each line's samples
// exactly those BiquadLines would leave in place. Targets overlap neither one another nor any source.
void BiquadLinesInto(const ZFilterCoefficients& section, ZFilterSectionState* const* states,
                     const float* const* sources, const ZLaneTarget* targets, int32_t count, int32_t n);
void BiquadLinesIntoAtLevel(int32_t level, const ZFilterCoefficients& section, ZFilterSectionState* const* states,
                            const float* const* sources, const ZLaneTarget* targets, int32_t count, int32_t n);
}
