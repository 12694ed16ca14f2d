// The product's late all-passes (a pitch node at no shift, then six all-passes) at 48 kHz stereo in host-sized
// blocks: run by their series, which takes neighbouring all-passes in one call, beside the same nodes each run over
// the block in turn (what the series did before, and what a caller running the nodes itself gets).
#include "library/modules/reverb/algorithm/ZAlgorithmParser.h"
#include "library/modules/reverb/algorithm/ZAlgorithmSerial.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr const char* kChain = "pitch(2048;0;0;0);a(0.7;4.7);a(0.7;3.6);a(0.6;2.3);a(0.7;6.1);a(0.6;1.7);a(0.6;1.1)";

struct BuiltChain
{
    std::unique_ptr<ZAlgorithmNode> root;
    ZAlgorithmBuildContext contexts[2];
    BuiltChain()
    {
        root = ParseAlgorithmText(kChain, 1);
        ZAlgorithmBuildSettings s;
        s.sampleRate = 48000.0;
        s.decayTime = 2.5;
        s.instanceCount = 2;
        s.seed = 3;
        ZAlgorithmTreeCounter counter(*root);
        for (int32_t c = 0; c < 2; ++c)
        {
            contexts[c].Update(&counter, s, 1024 * c, c == 0 ? nullptr : &contexts[0]);
            root->Configure(c, contexts[c]);
        }
    }
};

template <bool Joint>
void RunChain(benchmark::State& state)
{
    BuiltChain built;
    auto& series = static_cast<ZAlgorithmSerial&>(*built.root);
    const int32_t block = int32_t(state.range(0));
    const size_t frames = static_cast<size_t>(block);
    std::vector<float> in(frames, 0.1f), l(frames), r(frames);
    float* channels[] = {l.data(), r.data()};
    for (auto _ : state)
    {
        in[0] += 1e-3f;
        for (int32_t c = 0; c < 2; ++c)
        {
            if (Joint)
                series.ProcessChannel(c, in.data(), channels[c], block);
            else
            {
                series.GetChild(0).ProcessChannel(c, in.data(), channels[c], block);
                for (int32_t i = 1; i < series.GetChildCount(); ++i)
                    series.GetChild(i).ProcessChannel(c, channels[c], channels[c], block);
            }
        }
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    state.SetItemsProcessed(state.iterations() * block * 2);
}

void Series(benchmark::State& state) { RunChain<true>(state); }
void OneByOne(benchmark::State& state) { RunChain<false>(state); }
}  // namespace

BENCHMARK(Series)->Arg(64)->Arg(512);
BENCHMARK(OneByOne)->Arg(64)->Arg(512);
