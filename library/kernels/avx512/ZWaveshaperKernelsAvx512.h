#pragma once
// The 512-bit build of slot 155 (ZWaveshaperKernelsAvx512.cpp): the selector and the anti-aliased forms of its
// own; the block entries are reached through the selector only. Steps of 16, 8 and 4 with fused multiply-adds,
// inline sine, tanh and atan and refined-reciprocal quotients, the last count mod 4 samples by the library
// functions and exact division; results differ from the narrower builds' in the last bits. Types 0 and 3 take the
// 256-bit build's anti-aliased forms; the anti-aliased forms here give the 256-bit build's values.

#include "library/kernels/ZWaveshaperKernels.h"

#include <cstdint>

namespace ZKernelsAVX512
{
ZWaveshaperBlockFunction SelectShaper(bool antialiased, bool threshold, bool fold, int32_t type);

void ShaperAntialiasedType1(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                            int32_t count);
void ShaperAntialiasedType2(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                            int32_t count);
void ShaperAntialiasedType4(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                            int32_t count);
void ShaperAntialiasedType5(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                            int32_t count);
void ShaperAntialiasedType6(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                            int32_t count);
}
