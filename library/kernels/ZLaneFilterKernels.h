#pragma once
// Second-order sections run over many independent lines at once, each line with its own history: one section
// shared by every line, or a section per line (one per band and channel, say). The lines fill the vector lanes
// and the recursions of several lines overlap instead of waiting on each other. Every line's output and history
// are bit for bit those of ZVectorKernels::Biquad over that line alone with its section (same block boundaries),
// so callers may switch between them. That holds build for build: the AVX2 and AVX-512 builds fuse multiply-adds
// as their single-line kernel does (and give each other's bits), and may differ from the SSE2 build in the last
// bits.
//
// Audio thread: no allocation, no lock.

#include "library/kernels/ZFilterKernels.h"

#include <cstdint>

namespace ZVectorKernels
{
// Filters lines[k][0 .. n) in place through section with the history states[k], for k < count. The lines must
// not overlap one another; states may be anywhere. n <= 0 or count <= 0 does nothing.
void BiquadLines(const ZFilterCoefficients& section, ZFilterSectionState* const* states, float* const* lines,
                 int32_t count, int32_t n);
// The same with the build of an instruction-set level (GetCPUFeatureLevel's scale) no higher than this
// processor's, whose single-line kernel is ZVectorKernels::Biquad.KernelFor(level): lets tests compare the builds.
void BiquadLinesAtLevel(int32_t level, const ZFilterCoefficients& section, ZFilterSectionState* const* states,
                        float* const* lines, int32_t count, int32_t n);
// Filters lines[k][0 .. n) in place through sections[k] with the history states[k], for k < count. Sections
// may repeat; otherwise as BiquadLines.
void BiquadLinesEach(const ZFilterCoefficients* const* sections, ZFilterSectionState* const* states,
                     float* const* lines, int32_t count, int32_t n);
void BiquadLinesEachAtLevel(int32_t level, const ZFilterCoefficients* const* sections,
                            ZFilterSectionState* const* states, float* const* lines, int32_t count, int32_t n);
// Filters lines[k][0 .. n) in place through first with the history firstStates[k] and then through second with
// secondStates[k]: the same bits as BiquadLines with first and then with second, in one pass over the lines.
void BiquadLinesSeries(const ZFilterCoefficients& first, ZFilterSectionState* const* firstStates,
                       const ZFilterCoefficients& second, ZFilterSectionState* const* secondStates, float* const* lines,
                       int32_t count, int32_t n);
void BiquadLinesSeriesAtLevel(int32_t level, const ZFilterCoefficients& first, ZFilterSectionState* const* firstStates,
                              const ZFilterCoefficients& second, ZFilterSectionState* const* secondStates,
                              float* const* lines, int32_t count, int32_t n);
}
