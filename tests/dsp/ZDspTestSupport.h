#pragma once
// Helpers shared by the DSP building-block tests: seeded signals, random block splits, tone measurement and the
// magnitude of a filter section.

#include "library/kernels/ZFilterKernels.h"
#include "platform/ZProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace dsptest
{
// Processors run with flush-to-zero and denormals-are-zero, as on the audio thread.
class DspTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::SetFlushToZero(); }
};

inline std::vector<float> Noise(size_t n, uint32_t seed, float amplitude = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(rng);
    return v;
}

// from, from + 1, from + 2, ...: every sample tells where it came from.
inline std::vector<float> Ramp(int32_t n, float from)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        v[size_t(i)] = from + float(i);
    return v;
}

inline std::vector<float> Sine(size_t n, double frequency, double rate, double amplitude = 1.0, double phase = 0.0)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(i) / rate + phase));
    return v;
}

// The largest step between neighbouring samples from `from` on, over a tone's own slope (omega radians per sample)
// at the largest level within `window` samples either side: near 1 for a tone at any level, well above 1 where
// the signal steps. Samples quieter than 1e-4 all round are left out.
inline double WorstStepOverSlope(const std::vector<float>& v, size_t from, double omega, size_t window)
{
    double worst = 0.0;
    for (size_t i = std::max(from, window); i + window < v.size(); ++i)
    {
        float level = 0.0f;
        for (size_t j = i - window; j < i + window; ++j)
            level = std::max(level, std::fabs(v[j]));
        if (level > 1e-4f)
            worst = std::max(worst, double(std::fabs(v[i] - v[i - 1])) / (omega * double(level)));
    }
    return worst;
}

// Block lengths of 1 .. maxBlock that add up to total, from a seeded generator.
inline std::vector<int32_t> RandomSplit(int32_t total, int32_t maxBlock, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> dist(1, maxBlock);
    std::vector<int32_t> blocks;
    for (int32_t done = 0; done < total;)
    {
        const int32_t n = std::min(dist(rng), total - done);
        blocks.push_back(n);
        done += n;
    }
    return blocks;
}

// Runs process(in, out, n) over the whole signal block by block.
inline std::vector<float> RunInBlocks(const std::vector<float>& input, const std::vector<int32_t>& blocks,
                                      const std::function<void(const float*, float*, int32_t)>& process)
{
    std::vector<float> out(input.size());
    size_t at = 0;
    for (int32_t n : blocks)
    {
        process(input.data() + at, out.data() + at, n);
        at += size_t(n);
    }
    return out;
}

// The amplitude of the frequency component of a signal (a single-bin DFT over whole periods is best).
inline double ToneAmplitude(const float* x, size_t n, double frequency, double rate)
{
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += double(x[i]) * std::polar(1.0, -2.0 * std::numbers::pi * frequency * double(i) / rate);
    return 2.0 * std::abs(sum) / double(n);
}

inline double Db(double linear) { return 20.0 * std::log10(linear); }

// |H(e^jw)| of one section (feedback added with its sign) at frequency f.
inline std::complex<double> SectionResponse(const ZFilterCoefficients& c, double f, double rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
    const std::complex<double> z2 = z1 * z1;
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 - c.a1 * z1 - c.a2 * z2);
}

inline double SectionDb(const ZFilterCoefficients& c, double f, double rate)
{
    return Db(std::abs(SectionResponse(c, f, rate)));
}

// Prewarped analog frequency of the bilinear transform: Omega = tan(w / 2) / tan(w0 / 2).
inline double Warped(double f, double f0, double rate)
{
    return std::tan(std::numbers::pi * f / rate) / std::tan(std::numbers::pi * f0 / rate);
}
}
