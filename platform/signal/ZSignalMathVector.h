#pragma once
// Internal to the signal library: the vector builds of its element-wise functions (ZSignalMathVector.cpp).

#include <cstdint>

namespace platform::signal::mathvector
{
// The widest build this processor and operating system can run: 0 none, 1 AVX2 + FMA, 2 AVX-512 as well.
int32_t Level();

// e^x of each element, bit for bit what the C library's expf returns on a processor with AVX2 and FMA.
// Needs Level() >= 1; dst may equal src; any n (lengths that are not a multiple of the lanes end in the C library).
void Exp(float* dst, const float* src, int32_t n);
}
