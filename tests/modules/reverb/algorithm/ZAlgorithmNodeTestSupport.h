#pragma once
// Helpers of the node-family tests: a node from its text, a bare context with a chosen generator state,
// sine blocks and level and frequency measurements.

#include "library/modules/reverb/algorithm/ZAlgorithmParser.h"
#include "library/modules/reverb/algorithm/ZAlgorithmSerial.h"
#include "tests/modules/reverb/algorithm/ZAlgorithmTestSupport.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace nodetest
{
// The parsed node of a one-item text (the parser may wrap it in a group).
template <class T>
std::unique_ptr<T> Make(const char* text)
{
    std::unique_ptr<ZAlgorithmNode> root = ParseAlgorithmText(ZString::FromCString(text), 4);
    if (auto* group = dynamic_cast<ZAlgorithmSerial*>(root.get()); group != nullptr && !dynamic_cast<T*>(group))
        throw std::runtime_error("wrapped node");
    T* node = dynamic_cast<T*>(root.get());
    if (node == nullptr)
        throw std::runtime_error("wrong node class");
    root.release();
    return std::unique_ptr<T>(node);
}

// A context that only carries settings and a node generator state (no pools).
inline std::unique_ptr<ZAlgorithmBuildContext> Context(const ZAlgorithmSettings& settings, uint64_t seed = 12345)
{
    auto context = std::make_unique<ZAlgorithmBuildContext>();
    context->settings = settings;
    context->nodeSeed = seed;
    return context;
}

inline std::vector<float> Sine(double frequencyHz, int32_t n, double rate = 48000.0, double amplitude = 1.0)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        x[size_t(i)] = float(amplitude * std::sin(2.0 * std::numbers::pi * frequencyHz * double(i) / rate));
    return x;
}

// Amplitude of frequency f over the last n samples (Hann-windowed DFT scaled to read a sine's amplitude).
inline double Level(const std::vector<float>& y, double f, int32_t n, double rate = 48000.0)
{
    const size_t start = y.size() - size_t(n);
    double re = 0.0, im = 0.0;
    for (int32_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n));
        const double phase = 2.0 * std::numbers::pi * f * double(i) / rate;
        re += w * y[start + size_t(i)] * std::cos(phase);
        im += w * y[start + size_t(i)] * std::sin(phase);
    }
    return 4.0 * std::hypot(re, im) / double(n);
}

// The strongest frequency from..to in steps of step Hz.
inline double PeakFrequency(const std::vector<float>& y, double from, double to, double step, int32_t n,
                            double rate = 48000.0)
{
    double best = from, bestLevel = -1.0;
    for (double f = from; f <= to; f += step)
    {
        const double level = Level(y, f, n, rate);
        if (level > bestLevel)
            bestLevel = level, best = f;
    }
    return best;
}

inline double Rms(const float* x, int32_t n)
{
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / std::max(1, n));
}
}
