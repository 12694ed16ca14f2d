// A late-reverb tree of 16 combs and 4 all-passes at 48 kHz stereo, in host-sized blocks and sample by sample,
// beside the same network written as plain recurrences (the cost floor of the arithmetic).
#include "library/modules/reverb/algorithm/ZAlgorithmParser.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Times a parsed algorithm tree against a hand-written network of the same shape. Built parses and
// configures the tree once, and RunTree then processes its buffers in place; RunDirect does the
// same with its own delay lines. Both use the same block sizes, starting values and item count, so
// their throughput figures can be compared directly.
constexpr const char* kTree = "p[16c]4a";

struct Built
{
    std::unique_ptr<ZAlgorithmNode> root;
    ZAlgorithmBuildContext contexts[2];
    Built()
    {
        root = ParseAlgorithmText(kTree, 1);
        ZAlgorithmBuildSettings s;
        s.sampleRate = 48000.0;
        s.decayTime = 2.5;
        s.instanceCount = 2;
        s.seed = 3;
        ZAlgorithmTreeCounter counter(*root);
        for (int32_t c = 0; c < 2; ++c)
        {
            // Channel 0 has to come first, because the second channel's Update is handed the
            // address of the first context. The third argument is 0 for the first channel and 1024
            // for the second.
            contexts[c].Update(&counter, s, 1024 * c, c == 0 ? nullptr : &contexts[0]);
            root->Configure(c, contexts[c]);
        }
    }
};

void RunTree(benchmark::State& state)
{
    Built built;
    const int32_t block = int32_t(state.range(0));
    std::vector<float> l(size_t(block), 0.1f), r(size_t(block), -0.1f);
    float* channels[] = {l.data(), r.data()};
    for (auto _ : state)
    {
        l[0] += 1e-3f;
        built.root->Process(channels, channels, block, 2);
        benchmark::DoNotOptimize(l.data());
    }
    // Counts samples over both channels: a block of 512 adds 1024 items per iteration.
    state.SetItemsProcessed(state.iterations() * block * 2);
}
BENCHMARK(RunTree)->Arg(1)->Arg(64)->Arg(512);

// The same shape as direct per-sample recurrences with fixed gains: 16 combs summed, 4 all-passes.
void RunDirect(benchmark::State& state)
{
    const int32_t block = int32_t(state.range(0));
    // The lengths all differ, so the combs' echoes fall at different times.
    const int32_t combLengths[16] = {1117, 1187, 1277, 1361, 1423, 1493, 1559, 1613,
                                     1693, 1753, 1823, 1889, 1951, 2027, 2081, 2153};
    const int32_t allpassLengths[4] = {223, 347, 463, 587};
    struct Line
    {
        std::vector<float> s;
        int32_t p = 0;
    };
    std::vector<Line> lines(40);
    for (int32_t c = 0; c < 2; ++c)
    {
        for (int32_t i = 0; i < 16; ++i)
            lines[size_t(c * 20 + i)].s.assign(size_t(combLengths[i]), 0.0f);
        for (int32_t i = 0; i < 4; ++i)
            lines[size_t(c * 20 + 16 + i)].s.assign(size_t(allpassLengths[i]), 0.0f);
    }
    std::vector<float> l(size_t(block), 0.1f), r(size_t(block), -0.1f);
    float* channels[] = {l.data(), r.data()};
    for (auto _ : state)
    {
        l[0] += 1e-3f;
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t t = 0; t < block; ++t)
            {
                float x = channels[c][t], sum = 0.0f;
                for (int32_t i = 0; i < 16; ++i)
                {
                    Line& line = lines[size_t(c * 20 + i)];
                    const float z = line.s[size_t(line.p)];
                    // The old value is read before its slot is overwritten, so the delay is
                    // exactly the line's length. An impulse of 1 entering the first comb adds 0.6
                    // to the sum after 1117 samples and 0.48 after 2234.
                    line.s[size_t(line.p)] = z * 0.8f + x;
                    // Wraps by comparison instead of a modulo: in a line of 223 samples, position
                    // 222 is followed by 0.
                    line.p = line.p + 1 == int32_t(line.s.size()) ? 0 : line.p + 1;
                    sum += z * 0.6f;
                }
                x = sum * 0.25f;
                for (int32_t i = 0; i < 4; ++i)
                {
                    Line& line = lines[size_t(c * 20 + 16 + i)];
                    const float z = line.s[size_t(line.p)];
                    // Unlike the combs, which all read the same x, the all-passes run in series
                    // through x. An impulse of 1 leaves the first one as 0.5 at once, then as 0.75
                    // after 223 samples, when z is 1 and v is -0.5.
                    const float v = x - 0.5f * z;
                    line.s[size_t(line.p)] = v;
                    line.p = line.p + 1 == int32_t(line.s.size()) ? 0 : line.p + 1;
                    x = 0.5f * v + z;
                }
                channels[c][t] = x;
            }
        benchmark::DoNotOptimize(l.data());
    }
    state.SetItemsProcessed(state.iterations() * block * 2);
}
BENCHMARK(RunDirect)->Arg(1)->Arg(64)->Arg(512);
}
