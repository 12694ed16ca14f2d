// The heavier processor nodes of the algorithm language on 48 kHz stereo in blocks of 512: crossovers (IIR and
// linear-phase), the frequency and pitch shifters and the spectral decay. The "realtime" counter is seconds of
// audio per second of CPU: how many times faster than real time the node runs.
#include "library/modules/reverb/algorithm/ZAlgorithmParser.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;

const char* const kTexts[] = {
    "crossover(24;200;2000)[l(0);l(0);l(0)]",
    "crossover(120;200;2000)[l(0);l(0);l(0)]",
    "crossoverlp(48;512;200;2000)[l(0);l(0);l(0)]",
    "crossoverlp(48;4096;200;2000)[l(0);l(0);l(0)]",
    "freqshift(1000;100)",
    "pitch(1024;7)",
    "pitch(4096;-5;0;1)",
    "spectral",
    "spectral(4096)",
    "filteramod(1;1;0.5)",
    "convonoise(0;2)",
};

void RunNode(benchmark::State& state)
{
    const char* text = kTexts[state.range(0)];
    state.SetLabel(text);
    std::unique_ptr<ZAlgorithmNode> root = ParseAlgorithmText(ZString::FromCString(text), 1);
    ZAlgorithmBuildSettings s;
    s.sampleRate = kRate;
    s.decayTime = 2.0;
    s.instanceCount = 2;
    s.seed = 3;
    ZAlgorithmTreeCounter counter(*root);
    ZAutoValueCounts counts;
    root->CountAutoValues(s, counts);
    ZAlgorithmBuildContext contexts[2];
    for (int32_t c = 0; c < 2; ++c)
    {
        contexts[c].Update(&counter, s, 1024 * c, c == 0 ? nullptr : &contexts[0]);
        root->Configure(c, contexts[c]);
    }
    std::vector<float> l(kBlock), r(kBlock);
    float* channels[] = {l.data(), r.data()};
    double phase = 0.0;
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kBlock; ++i, phase += 0.05)
        {
            l[size_t(i)] = float(0.3 * std::sin(phase));
            r[size_t(i)] = float(0.3 * std::cos(1.3 * phase));
        }
        root->Process(channels, channels, kBlock, 2);
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["realtime"] =
        benchmark::Counter(double(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(RunNode)->DenseRange(0, int(std::size(kTexts)) - 1)->Unit(benchmark::kMicrosecond);
}
