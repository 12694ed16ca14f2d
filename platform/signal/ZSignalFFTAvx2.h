#pragma once
// Internal to the FFT: the entry points of its AVX2 + FMA build (ZSignalFFTAvx2.cpp).

#include <cstdint>

namespace platform::signal::fftpass
{
struct Layout;

bool Avx2Built();  // false when the compiler could not build the AVX2 file
void ForwardAvx2(const float* tables, const Layout& l, float* data, float* work);
void ForwardAvx2(const double* tables, const Layout& l, double* data, double* work);
void InverseAvx2(const float* tables, const Layout& l, float* data, float* work, float c);
void InverseAvx2(const double* tables, const Layout& l, double* data, double* work, double c);
}
