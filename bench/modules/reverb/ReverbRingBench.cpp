// The default late reverb "reverb" at Complexity 4, 8, 12 and 32 (dampening shelves on, as the panel sets them) and
// the 16-line network "fdn(16)", one second of 48 kHz stereo per iteration in host blocks of 512 (12 also in 64),
// reported in times real time ("x_realtime"). Beside them "reverb" at Complexity 8 without shelves and the same 32-line
// ring written as a plain per-sample recurrence (the arithmetic without the block scheme), and an hour of "reverb" at
// an endless decay with dampening that reports whether the output stayed finite and bounded.
#include "bench/ZBenchNoise.h"
#include "library/modules/reverb/algorithm/ZAlgorithmParser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;
constexpr int32_t kSecond = 48000;

ZAlgorithmBuildSettings PanelSettings(int32_t complexity, double decay)
{
    ZAlgorithmBuildSettings s;
    s.sampleRate = kRate;
    s.decayTime = decay;
    s.instanceCount = 2;
    s.seed = 3;
    s.mode = complexity;
    s.delayRangeStart = 0.05;
    s.delayRangeEnd = 0.5;
    s.delaySkew = 1.0;
    s.poolASkew = -4.0;
    s.poolBSkew = -4.0;
    // Dampening: low shelf -3 dB at 200 Hz on every 4th line, high shelf -3 dB at 5 kHz on every 2nd.
    s.nodeFilterFlags[0] = true;
    s.nodeFilterFlags[1] = true;
    s.nodeFilterValues[0] = 200.0;
    s.nodeFilterValues[1] = 5000.0;
    s.nodeFilterValues[2] = 0.7;
    s.nodeFilterValues[3] = 0.7;
    s.nodeFilterValues[4] = -3.0;
    s.nodeFilterValues[5] = -3.0;
    s.nodeFilterModes[0] = 4;
    s.nodeFilterModes[1] = 2;
    return s;
}

struct Built
{
    std::unique_ptr<ZAlgorithmNode> root;
    ZAlgorithmBuildContext contexts[2];
    Built(const char* text, const ZAlgorithmBuildSettings& s)
    {
        root = ParseAlgorithmText(ZString::FromCString(text), 1);
        ZAlgorithmTreeCounter counter(*root);
        for (int32_t c = 0; c < 2; ++c)
        {
            contexts[c].Update(&counter, s, 1024 * c, c == 0 ? nullptr : &contexts[0]);
            root->Configure(c, contexts[c]);
        }
    }
};

std::vector<float> Noise(size_t n, uint32_t seed) { return benchnoise::Uniform(n, seed, 0.5f); }

void RunNode(benchmark::State& state, const char* text, int32_t complexity, bool damped = true, int32_t block = kBlock)
{
    ZAlgorithmBuildSettings s = PanelSettings(complexity, 2.5);
    s.nodeFilterFlags[0] = damped;
    s.nodeFilterFlags[1] = damped;
    Built built(text, s);
    const std::vector<float> inL = Noise(kSecond, 1), inR = Noise(kSecond, 2);
    std::vector<float> l(kSecond), r(kSecond);
    for (auto _ : state)
    {
        l = inL;
        r = inR;
        for (int32_t done = 0; done < kSecond; done += block)
        {
            float* channels[] = {l.data() + done, r.data() + done};
            built.root->Process(channels, channels, std::min(block, kSecond - done), 2);
        }
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void ReverbComplexity4(benchmark::State& state) { RunNode(state, "reverb", 4); }
void ReverbComplexity8(benchmark::State& state) { RunNode(state, "reverb", 8); }
// The product's default state runs five rings of 12 nodes; one of 32 nodes has 128 lines per channel, more than the
// second-level cache holds, so the lines stream from memory.
void ReverbComplexity32(benchmark::State& state) { RunNode(state, "reverb", 32); }
// The product's ring size in host blocks of 512 and of 64: at 64 most of a node's runs end in a remainder shorter
// than a vector, which the mix stores lane by lane.
void ReverbComplexity12(benchmark::State& state) { RunNode(state, "reverb", 12); }
void ReverbComplexity12Block64(benchmark::State& state) { RunNode(state, "reverb", 12, true, 64); }
// Without the dampening shelves: the same arithmetic as the direct ring below.
void ReverbComplexity8Undamped(benchmark::State& state) { RunNode(state, "reverb", 8, false); }
void Fdn16(benchmark::State& state) { RunNode(state, "fdn(16)", 16); }

// The ring of 8 four-line nodes as a per-sample recurrence with fixed lengths and gains, no dampening.
void DirectRing8(benchmark::State& state)
{
    constexpr int32_t kLines = 32;
    struct Line
    {
        std::vector<float> s;
        int32_t p = 0;
    };
    std::vector<Line> lines(2 * kLines);
    float gain[kLines], in[kLines], out[kLines];
    for (int32_t k = 0; k < kLines; ++k)
    {
        const int32_t length = 317 + 131 * k;
        for (int32_t c = 0; c < 2; ++c)
            lines[size_t(c * kLines + k)].s.assign(size_t(length), 0.0f);
        gain[k] = 0.70710677f * float(std::exp(length * std::log(0.001) / (2.5 * kRate)));
        in[k] = (k % 3 ? 0.17f : -0.17f);
        out[k] = (k % 5 ? 0.3f : -0.3f);
    }
    const std::vector<float> inL = Noise(kSecond, 1), inR = Noise(kSecond, 2);
    std::vector<float> l(kSecond), r(kSecond);
    for (auto _ : state)
    {
        l = inL;
        r = inR;
        float* channels[] = {l.data(), r.data()};
        for (int32_t c = 0; c < 2; ++c)
        {
            Line* ring = lines.data() + c * kLines;
            float* x = channels[c];
            for (int32_t t = 0; t < kSecond; ++t)
            {
                float z[kLines];
                float y = 0.0f;
                for (int32_t k = 0; k < kLines; ++k)
                {
                    z[k] = ring[k].s[size_t(ring[k].p)] * gain[k];
                    y += z[k] * out[k];
                }
                for (int32_t i = 0; i < kLines / 4; ++i)
                {
                    const float* u = z + 4 * ((i + 1) % (kLines / 4));
                    const float v = x[t];
                    const float w[4] = {u[1] + u[2], -u[0] - u[3], u[0] - u[3], u[1] - u[2]};
                    for (int32_t k = 0; k < 4; ++k)
                    {
                        Line& line = ring[4 * i + k];
                        line.s[size_t(line.p)] = w[k] + in[4 * i + k] * v;
                        if (++line.p == int32_t(line.s.size()))
                            line.p = 0;
                    }
                }
                x[t] = y;
            }
        }
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// An hour at a decay time of 10,000 s (line gains a hair below 1, so the output still carries the tail) with
// both shelves cutting: the tail must stay finite and bounded. Reported: stable (1 or 0), the largest output
// magnitude of the first second after the input stopped and of the last minute.
void HourAtEndlessDecay(benchmark::State& state)
{
    for (auto _ : state)
    {
        Built built("reverb", PanelSettings(8, 1e4));
        std::vector<float> l = Noise(kSecond, 1), r = Noise(kSecond, 2);
        bool stable = true;
        float lastPeak = 0.0f;
        float firstPeak = 0.0f;
        for (int32_t second = 0; second < 3600 && stable; ++second)
        {
            if (second == 1)
            {
                std::fill(l.begin(), l.end(), 0.0f);
                std::fill(r.begin(), r.end(), 0.0f);
            }
            for (int32_t done = 0; done < kSecond; done += kBlock)
            {
                float* channels[] = {l.data() + done, r.data() + done};
                built.root->Process(channels, channels, std::min(kBlock, kSecond - done), 2);
            }
            float peak = 0.0f;
            for (int32_t t = 0; t < kSecond; ++t)
            {
                stable = stable && std::isfinite(l[size_t(t)]) && std::isfinite(r[size_t(t)]);
                peak = std::max({peak, std::abs(l[size_t(t)]), std::abs(r[size_t(t)])});
                l[size_t(t)] = 0.0f;
                r[size_t(t)] = 0.0f;
            }
            stable = stable && peak < 100.0f;
            if (second == 1)
                firstPeak = peak;
            if (second >= 3540)
                lastPeak = std::max(lastPeak, peak);
        }
        state.counters["stable"] = stable ? 1.0 : 0.0;
        state.counters["first_second_peak"] = firstPeak;
        state.counters["last_minute_peak"] = lastPeak;
    }
}
}

BENCHMARK(ReverbComplexity4)->Unit(benchmark::kMillisecond);
BENCHMARK(ReverbComplexity8Undamped)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectRing8)->Unit(benchmark::kMillisecond);
BENCHMARK(ReverbComplexity8)->Unit(benchmark::kMillisecond);
BENCHMARK(ReverbComplexity12)->Unit(benchmark::kMillisecond);
BENCHMARK(ReverbComplexity12Block64)->Unit(benchmark::kMillisecond);
BENCHMARK(ReverbComplexity32)->Unit(benchmark::kMillisecond);
BENCHMARK(Fdn16)->Unit(benchmark::kMillisecond);
BENCHMARK(HourAtEndlessDecay)->Iterations(1)->Unit(benchmark::kSecond);
