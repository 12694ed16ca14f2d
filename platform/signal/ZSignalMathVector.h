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
// The next three take whole vectors only and return how many elements they did; the caller's scalar form does
// the rest.
// |re + i im| of each complex element through double, as the scalar form, four at a time. Needs Level() >= 1;
// dst must not overlap src.
int32_t Magnitude(float* dst, const float* src, int32_t n);
// atan2(im, re) of each complex element, bit for bit what the C library's atan2f returns, eight at a time. Needs
// Level() >= 1; dst must not overlap src.
int32_t Phase(float* dst, const float* src, int32_t n);
// sin and cos of each element, within about half a unit in the last place (the C library's are too, and most
// results are the same double), four at a time. Needs Level() >= 1; src may be sine or cosine, other overlaps are
// not allowed.
int32_t SinCos(double* sine, double* cosine, const double* src, int32_t n);
}
