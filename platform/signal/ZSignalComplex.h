#pragma once
// Complex-valued primitives. Complex arrays hold interleaved (re, im) pairs; counts are in complex values unless
// a function says otherwise. Outputs first, then inputs, then an int32 count (<= 0 reads and writes nothing).
// No allocation, no lock.

#include <cstdint>

namespace platform::signal
{
// Packed spectra in the FFT's Perm order (ZSignalFFT.h), n = the number of reals (N): elements 0 and 1 are the
// real bins 0 and N/2 and are multiplied as reals, then n/2 - 1 complex pairs. dst may be a or b.
void MulPerm(float* dst, const float* a, const float* b, int32_t n);  // dst = a * b
void MulPerm(double* dst, const double* a, const double* b, int32_t n);
void AddProductPerm(float* dst, const float* a, const float* b, int32_t n);  // dst += a * b
void AddProductPerm(double* dst, const double* a, const double* b, int32_t n);

void MulComplex(float* dst, const float* a, const float* b, int32_t n);  // dst = a * b; dst may be a or b
void MulComplex(double* dst, const double* a, const double* b, int32_t n);

void Magnitude(float* dst, const float* src, int32_t n);  // |src|; computed without overflow for large values
void Magnitude(double* dst, const double* src, int32_t n);
void Phase(float* dst, const float* src, int32_t n);  // atan2(im, re) in [-pi, pi]
void Phase(double* dst, const double* src, int32_t n);
void CartesianToPolar(float* magnitude, float* phase, const float* src, int32_t n);
void CartesianToPolar(double* magnitude, double* phase, const double* src, int32_t n);
void PolarToCartesian(float* dst, const float* magnitude, const float* phase, int32_t n);
void PolarToCartesian(double* dst, const double* magnitude, const double* phase, int32_t n);
}
