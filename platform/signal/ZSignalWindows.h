#pragma once
// Analysis windows multiplied into an array in place, symmetric about (n - 1) / 2, computed in double precision.
// Each returns false and leaves the array unchanged when n < 3 (the windows need two distinct end points).

#include <cstdint>

namespace platform::signal
{
bool ApplyHannWindow(float* data, int32_t n);  // 0.5 - 0.5 cos(2 pi i / (n - 1))
bool ApplyHannWindow(double* data, int32_t n);
// Standard Blackman (alpha -0.16): 0.42 - 0.5 cos(2 pi i / (n - 1)) + 0.08 cos(4 pi i / (n - 1))
bool ApplyBlackmanWindow(float* data, int32_t n);
bool ApplyBlackmanWindow(double* data, int32_t n);
bool ApplyBartlettWindow(float* data, int32_t n);  // 1 - |2 i / (n - 1) - 1|
bool ApplyBartlettWindow(double* data, int32_t n);
}
