#pragma once
// Helpers of the ring and network tests: pools set by hand, a sample-by-sample reference network and block
// runners that split a signal in different ways.

#include "tests/modules/reverb/algorithm/ZAlgorithmTestSupport.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace ringtest
{
// Overwrites the first entries of the context's pools (the context must hold at least as many).
inline void SetPools(ZAlgorithmBuildContext& c, const std::vector<int32_t>& delays, const std::vector<float>& in,
                     const std::vector<float>& out)
{
    for (size_t i = 0; i < delays.size(); ++i)
        c.delays[int32_t(i)] = delays[i];
    for (size_t i = 0; i < in.size(); ++i)
        c.poolA[int32_t(i)] = in[i];
    for (size_t i = 0; i < out.size(); ++i)
        c.poolB[int32_t(i)] = out[i];
}

// A feedback network written out sample by sample: line l of length[l] samples; every sample the output is
// sum output[l] z_l, and line l receives sum feedback[l][m] z_m + input[l] x.
struct ReferenceNetwork
{
    std::vector<int32_t> length;
    std::vector<float> input;
    std::vector<float> output;
    std::vector<std::vector<double>> feedback;

    std::vector<float> Run(const std::vector<float>& x) const
    {
        const size_t lines = length.size();
        std::vector<std::vector<double>> history(lines);
        std::vector<float> y(x.size());
        std::vector<double> z(lines);
        for (size_t t = 0; t < x.size(); ++t)
        {
            double sum = 0.0;
            for (size_t l = 0; l < lines; ++l)
            {
                const size_t d = size_t(length[l]);
                z[l] = t >= d ? history[l][t - d] : 0.0;
                sum += double(output[l]) * z[l];
            }
            y[t] = float(sum);
            for (size_t l = 0; l < lines; ++l)
            {
                double w = double(input[l]) * x[t];
                for (size_t m = 0; m < lines; ++m)
                    w += feedback[l][m] * z[m];
                history[l].push_back(w);
            }
        }
        return y;
    }
};

inline std::vector<float> Noise(size_t n, uint32_t seed, float amplitude = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    std::vector<float> x(n);
    for (float& v : x)
        v = u(rng);
    return x;
}

inline std::vector<float> Impulse(size_t n)
{
    std::vector<float> x(n, 0.0f);
    x[0] = 1.0f;
    return x;
}

// One channel through the node in pieces whose lengths cycle through splits.
inline std::vector<float> RunSplit(ZAlgorithmNode& node, const std::vector<float>& x,
                                   const std::vector<int32_t>& splits, bool inPlace = false, int32_t channel = 0)
{
    std::vector<float> y = x;
    size_t done = 0;
    size_t k = 0;
    while (done < x.size())
    {
        const size_t n = std::min(size_t(splits[k++ % splits.size()]), x.size() - done);
        if (inPlace)
            node.ProcessChannel(channel, y.data() + done, y.data() + done, int32_t(n));
        else
            node.ProcessChannel(channel, x.data() + done, y.data() + done, int32_t(n));
        done += n;
    }
    return y;
}

// All channels through Process in pieces of the given length.
inline std::vector<std::vector<float>> RunChannels(ZAlgorithmNode& node, std::vector<std::vector<float>> x,
                                                   int32_t piece, bool inPlace = true)
{
    const int32_t channels = int32_t(x.size());
    std::vector<std::vector<float>> y = x;
    const size_t total = x[0].size();
    for (size_t done = 0; done < total;)
    {
        const size_t n = std::min(size_t(piece), total - done);
        std::vector<const float*> in;
        std::vector<float*> out;
        for (int32_t c = 0; c < channels; ++c)
        {
            in.push_back(inPlace ? y[size_t(c)].data() + done : x[size_t(c)].data() + done);
            out.push_back(y[size_t(c)].data() + done);
        }
        node.Process(in.data(), out.data(), int32_t(n), channels);
        done += n;
    }
    return y;
}

inline double MaxDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double m = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        m = std::max(m, std::abs(double(a[i]) - double(b[i])));
    return m;
}

inline double Energy(const float* x, size_t n)
{
    double e = 0.0;
    for (size_t i = 0; i < n; ++i)
        e += double(x[i]) * double(x[i]);
    return e;
}

// The late panel's defaults with a Complexity: delays between the 61st and 614th prime favouring the short
// ones, input and output values near +-1.
inline ZAlgorithmSettings RingSettings(int32_t complexity, double decay = 2.0, int32_t channels = 1)
{
    ZAlgorithmSettings s = algotest::Settings(48000.0, decay, channels);
    s.mode = complexity;
    s.delayRangeStart = 0.05;
    s.delayRangeEnd = 0.5;
    s.delaySkew = 1.0;
    s.poolASkew = -4.0;
    s.poolBSkew = -4.0;
    return s;
}
// Both shelves of every node on: 300 Hz low and 6 kHz high, Q 0.7, -4 and -6 dB.
inline void DampShelves(ZAlgorithmSettings& s)
{
    s.nodeFilterFlags[0] = s.nodeFilterFlags[1] = true;
    s.nodeFilterValues[0] = 300.0;
    s.nodeFilterValues[1] = 6000.0;
    s.nodeFilterValues[2] = s.nodeFilterValues[3] = 0.7;
    s.nodeFilterValues[4] = -4.0;
    s.nodeFilterValues[5] = -6.0;
}
// Counts the samples it sees (one channel at a time) and passes them.
class CountingNode : public ZAlgorithmNode
{
public:
    void ProcessChannel(int32_t, const float* input, float* output, int32_t n) override
    {
        samples += n;
        ZAlgorithmBlock::Copy(input, output, n);
    }
    int64_t samples = 0;
};

// Passes its input; multi-channel, so that its container runs all channels together.
class JointPass : public ZAlgorithmNode
{
public:
    void CountAutoValues(const ZAlgorithmSettings&, ZAutoValueCounts&) override { multiChannel_ = true; }
    void Process(const float* const* in, float* const* out, int32_t n, int32_t channels) override
    {
        ZAlgorithmBlock::CopyChannels(in, out, n, channels);
        calls += channels;
    }
    int32_t calls = 0;
};

// Adds a node to a container, returning a view of it.
template <class T>
T* AddTo(ZAlgorithmNode& parent)
{
    auto child = std::make_unique<T>();
    T* view = child.get();
    std::unique_ptr<ZAlgorithmNode> node = std::move(child);
    return parent.AddChild(node) ? view : nullptr;
}
}
