#pragma once
// Reading a block of values from one 8192-point period of a waveform table with the vector kernels: the plain
// phase-accumulator read (type 0) and the twenty-nine phase-shaped waveform types, each with a per-sample amount.
// Allocates nothing (long blocks are read in pieces on the stack); any thread.

#include <cstdint>

// count values of table from phase start (in periods) by step. Type 0: the table read with linear, or with cubic,
// interpolation. Types 1 to 29: the phases start + i step and the amounts amountStart + i amountStep clamped to
// 0 .. 1 (one unclamped amount for every sample when |amountStep| < 1e-10) through RenderWaveformByType. Returns
// the phase after the last value; another type writes nothing and returns 0.
double RenderWavetableBlock(const float* table, int32_t type, float* out, double start, double step, double amountStart,
                            double amountStep, int32_t count, bool cubic);

// The 30-way choice of the kernels: type 0 reads table at each of the phases, types 1 to 29 run the waveform
// kernels with amounts[i >> amountShift] as the amount of sample i. Another type writes nothing.
void RenderWaveformByType(const float* table, int32_t type, float* out, const float* phases, const float* amounts,
                          int32_t amountShift, int32_t count, bool cubic);
