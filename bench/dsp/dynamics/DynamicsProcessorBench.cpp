// The dynamics processor per sample beside a plain per-sample loop of the same compressor (the textbook form: one
// sample through detector, follower, transfer curve and gain at a time). Stereo, 48 kHz, blocks of 512 samples:
// a fully linked peak compressor with a soft knee, and two separate channels measuring a 10 ms RMS window.
// Each pair is checked to agree before it is timed; the ratios (processor / loop time) are printed at the end.
#include "bench/dsp/ZBenchRatio.h"
#include "library/dsp/dynamics/ZDynamicsProcessor.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kBlock = 512;
constexpr double kRate = 48000.0;

std::vector<float> Signal(int32_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        v[size_t(i)] = d(rng) * float(0.05 + 0.95 * std::fabs(std::sin(double(i) * 0.0021)));
    return v;
}

struct Case
{
    const char* name;
    bool linked;
    double rmsSeconds;
};

// The processor as a module sets it up: -24 dB, 4:1, a knee of 0.5, 2 ms attack, 80 ms release.
struct Processor
{
    ZDynamicsProcessor processor;
    ZDetectorChannelArray channels;

    explicit Processor(const Case& c)
    {
        processor.SetDefaults();
        processor.linkChannels = c.linked ? 1.0 : 0.0;
        processor.maxBlockSize = kBlock;
        processor.UpdateSideChainFilters(kRate);
        ZDynamicsSettings s;
        s.sampleRate = kRate;
        s.attack = 0.002;
        s.release = 0.08;
        s.rmsLength = c.rmsSeconds;
        ZDynamicsStage stage;
        stage.threshold = std::pow(10.0, -24.0 / 20.0);
        stage.ratio = 4.0;
        stage.knee = 0.5;
        ZDynamicsProcessor::BuildTransferCurve(&stage, 1, nullptr, s.transferCurve, 0.0, true);
        processor.Prepare(s);
        for (int i = 0; i < 2; ++i)
        {
            ZDynamicsChannel& ch = channels.Append();
            processor.ResetChannel(ch);
            processor.BindChannel(ch);
        }
    }

    void Process(const float* const* in, float* const* out)
    {
        processor.Process(in, out, nullptr, kBlock, 2, channels.Items());
    }
};

// The same compressor one sample at a time: power, RMS window, linear attack, logarithmic release, the curve's
// gain at the level.
struct Loop
{
    ZDynamicsProcessor& curve;  // its compiled curve and its coefficients
    bool linked;
    int32_t window;
    double attack;
    double release;
    double envelope[2] = {0.0, 0.0};
    double logEnvelope[2] = {std::log(1e-15), std::log(1e-15)};
    std::vector<float> ring[2];
    int32_t position[2] = {0, 0};
    double sum[2] = {0.0, 0.0};

    Loop(ZDynamicsProcessor& p, const Case& c)
        : curve(p), linked(c.linked), window(int32_t(c.rmsSeconds * kRate)), attack(p.GetAttackCoefficient()),
          release(p.GetManualReleaseCoefficient())
    {
        for (auto& r : ring)
            r.assign(size_t(std::max(window, 1)), 0.0f);
    }

    float Follow(int c, float power)
    {
        float p = power;
        if (window > 0)
        {
            sum[c] += double(p) - double(ring[c][size_t(position[c])]);
            ring[c][size_t(position[c])] = p;
            position[c] = position[c] + 1 == window ? 0 : position[c] + 1;
            p = std::max(float(sum[c]) * float(1.0 / window), 0.0f);
        }
        const double x = std::sqrt(double(p));
        double& e = envelope[c];
        double& l = logEnvelope[c];
        if (e < x)
        {
            e = x + attack * (e - x);
            l = std::log(e + 1e-15);
        }
        else
        {
            const double lx = double(std::log(float(x) + 1e-15f));
            l = lx + release * (l - lx);
            e = std::exp(l);
        }
        const double level = double(float(e) + 1e-15f);
        return float(ZDynamicsCore::PrimaryGainRoot(curve, level));
    }

    void Process(const float* const* in, float* const* out)
    {
        for (int32_t i = 0; i < kBlock; ++i)
        {
            if (linked)
            {
                const float power = (in[0][i] * in[0][i] + in[1][i] * in[1][i]) * 0.5f;
                const float g = Follow(0, power);
                out[0][i] = in[0][i] * g;
                out[1][i] = in[1][i] * g;
            }
            else
                for (int c = 0; c < 2; ++c)
                    out[c][i] = in[c][i] * Follow(c, in[c][i] * in[c][i]);
        }
    }
};

template <bool Ours>
void Run(benchmark::State& state, const Case& c)
{
    Processor ours(c);
    Processor reference(c);
    Loop loop(reference.processor, c);
    const std::vector<float> left = Signal(kBlock * 64, 1);
    const std::vector<float> right = Signal(kBlock * 64, 2);
    std::vector<float> a0(kBlock), a1(kBlock), b0(kBlock), b1(kBlock);
    float* outA[2] = {a0.data(), a1.data()};
    float* outB[2] = {b0.data(), b1.data()};
    for (int32_t k = 0; k < 64; ++k)
    {
        const float* in[2] = {left.data() + k * kBlock, right.data() + k * kBlock};
        ours.Process(in, outA);
        loop.Process(in, outB);
        for (int32_t i = 0; i < kBlock; ++i)
            if (std::fabs(a0[size_t(i)] - b0[size_t(i)]) > 1e-4f || std::fabs(a1[size_t(i)] - b1[size_t(i)]) > 1e-4f)
            {
                state.SkipWithError("the processor and the loop disagree");
                return;
            }
    }
    int32_t k = 0;
    for (auto _ : state)
    {
        const float* in[2] = {left.data() + k * kBlock, right.data() + k * kBlock};
        if constexpr (Ours)
            ours.Process(in, outA);
        else
            loop.Process(in, outB);
        k = (k + 1) & 63;
        benchmark::ClobberMemory();
    }
    // Items are samples of one channel: the time per item is the time per sample frame.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}

constexpr Case kCases[] = {
    {"linked peak compressor", true, 0.0},
    {"separate 10 ms RMS compressor", false, 0.01},
};
}

int main(int argc, char** argv)
{
    platform::SetFlushToZero();
    for (const Case& c : kCases)
    {
        benchmark::RegisterBenchmark((std::string(c.name) + "/processor").c_str(),
                                     [c](benchmark::State& s) { Run<true>(s, c); });
        benchmark::RegisterBenchmark((std::string(c.name) + "/loop").c_str(),
                                     [c](benchmark::State& s) { Run<false>(s, c); });
    }
    return benchratio::Main(argc, argv, "processor", "loop");
}
