#pragma once
// Internal to the signal library: the AVX2 + FMA build of its element-wise functions (ZSignalMathAvx2.cpp).

#include <cstdint>

namespace platform::signal::mathavx2
{
bool Built();  // false when the compiler could not build the AVX2 file

// e^x of each element, bit for bit what the C library's expf returns on a processor with AVX2 and FMA.
// dst may equal src; n a multiple of 4 is not required (the rest goes through the C library).
void Exp(float* dst, const float* src, int32_t n);
}
