/*
 * Scales a block of samples in place by a bell or triangle shape. Each public overload passes one
 * shape function to a shared template, which walks inward from both ends and gives mirrored
 * elements the same weight.
 */
#include "platform/signal/ZSignalWindows.h"

#include <cmath>
#include <numbers>

namespace platform::signal
{
namespace
{
// Multiplies data[i] by shape(x), x = i / (n - 1) in [0, 1], evaluated in double from both ends so that the
// window is exactly symmetric.
template <typename T, typename Shape>
bool ApplyWindowT(T* data, int32_t n, Shape shape)
{
    // With n = 1 the position below would be 0 / 0.
    if (n < 3)
        return false;
    const double last = n - 1;
    for (int32_t i = 0, j = n - 1; i <= j; ++i, --j)
    {
        // For n = 5 the Hann weights are 0, 0.5, 1, 0.5, 0.
        const double w = shape(i / last);
        data[i] = static_cast<T>(data[i] * w);
        // An odd n makes i and j meet; without this test the middle element would be weighted
        // twice.
        if (j != i)
            data[j] = static_cast<T>(data[j] * w);
    }
    return true;
}

double Hann(double x) { return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * x); }
double Blackman(double x)
{
    return 0.42 - 0.5 * std::cos(2.0 * std::numbers::pi * x) + 0.08 * std::cos(4.0 * std::numbers::pi * x);
}
double Bartlett(double x) { return 1.0 - std::fabs(2.0 * x - 1.0); }
}

bool ApplyHannWindow(float* data, int32_t n) { return ApplyWindowT(data, n, Hann); }
bool ApplyHannWindow(double* data, int32_t n) { return ApplyWindowT(data, n, Hann); }
bool ApplyBlackmanWindow(float* data, int32_t n) { return ApplyWindowT(data, n, Blackman); }
bool ApplyBlackmanWindow(double* data, int32_t n) { return ApplyWindowT(data, n, Blackman); }
bool ApplyBartlettWindow(float* data, int32_t n) { return ApplyWindowT(data, n, Bartlett); }
bool ApplyBartlettWindow(double* data, int32_t n) { return ApplyWindowT(data, n, Bartlett); }
}
