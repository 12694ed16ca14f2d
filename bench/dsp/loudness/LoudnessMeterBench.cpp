// The loudness meter beside libebur128 on the same job: ten seconds of noise at 48 kHz in host blocks of 512, the
// momentary, short-term and integrated loudness read after every block (as a meter drawn at the block rate would),
// in stereo and in 5.0; a last case reads once per pass, leaving the filtering and the windows (libebur128 sums its
// whole window at every read, ours keeps running sums). The peer keeps its gating blocks in a list (its exact mode) or
// in its histogram; it is fed the same frames interleaved, as it wants them (the interleaving is not timed). Each case
// runs
// "<case>/ZLoudnessMeter" and "<case>/libebur128", three rounds alternating; the closing table gives the ratio of
// best CPU times (below 1: ours is cheaper).
#include "bench/ZBenchNoise.h"
#include "bench/dsp/ZBenchRatio.h"
#include "library/dsp/loudness/ZLoudnessMeter.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace loudnessmeterbench
{
constexpr int32_t kRate = 48000;
constexpr int32_t kBlock = 512;
constexpr int32_t kFrames = 10 * kRate / kBlock * kBlock;

struct Signal
{
    std::vector<std::vector<float>> planar;
    std::vector<float> interleaved;

    explicit Signal(int32_t channels)
    {
        for (int32_t c = 0; c < channels; ++c)
            planar.push_back(benchnoise::Uniform(size_t(kFrames), uint32_t(11 + c), 0.3f));
        interleaved.resize(size_t(kFrames) * size_t(channels));
        for (int32_t i = 0; i < kFrames; ++i)
            for (int32_t c = 0; c < channels; ++c)
                interleaved[size_t(i) * size_t(channels) + size_t(c)] = planar[size_t(c)][size_t(i)];
    }
};

const Signal& TheSignal(int32_t channels)
{
    static const Signal stereo(2);
    static const Signal surround(5);
    return channels == 2 ? stereo : surround;
}

struct Case
{
    const char* name;
    int32_t channels;
    bool histogram;  // the peer's histogram mode instead of its list of blocks
    bool everyBlock = true;
};
constexpr Case kCases[] = {{"stereo", 2, false},
                           {"stereo, peer histogram", 2, true},
                           {"5.0", 5, false},
                           {"stereo, read once per pass", 2, false, false}};

void RunOurs(benchmark::State& state, const Case& k)
{
    const Signal& s = TheSignal(k.channels);
    ZLoudnessMeter meter;
    meter.Setup(k.channels, kRate);
    std::vector<const float*> blocks(size_t(k.channels));
    for (auto _ : state)
    {
        meter.Reset();
        for (int32_t start = 0; start < kFrames; start += kBlock)
        {
            for (int32_t c = 0; c < k.channels; ++c)
                blocks[size_t(c)] = s.planar[size_t(c)].data() + start;
            meter.Process(blocks.data(), kBlock, k.channels);
            if (k.everyBlock || start + kBlock == kFrames)
                benchmark::DoNotOptimize(meter.GetMomentary() + meter.GetShortTerm() + meter.GetIntegrated());
        }
    }
    state.counters["xRealTime"] =
        benchmark::Counter(double(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
}

void RunPeer(benchmark::State& state, const Case& k)
{
    const Signal& s = TheSignal(k.channels);
    const int mode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | (k.histogram ? EBUR128_MODE_HISTOGRAM : 0);
    for (auto _ : state)
    {
        state.PauseTiming();
        ebur128_state* peer = ebur128_init(unsigned(k.channels), kRate, mode);
        state.ResumeTiming();
        for (int32_t start = 0; start < kFrames; start += kBlock)
        {
            ebur128_add_frames_float(peer, s.interleaved.data() + size_t(start) * size_t(k.channels), kBlock);
            if (!k.everyBlock && start + kBlock != kFrames)
                continue;
            double m = 0.0, st = 0.0, i = 0.0;
            ebur128_loudness_momentary(peer, &m);
            ebur128_loudness_shortterm(peer, &st);
            ebur128_loudness_global(peer, &i);
            benchmark::DoNotOptimize(m + st + i);
        }
        state.PauseTiming();
        ebur128_destroy(&peer);
        state.ResumeTiming();
    }
    state.counters["xRealTime"] =
        benchmark::Counter(double(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
}

void Register()
{
    for (int32_t round = 0; round < 3; ++round)
        for (const Case& k : kCases)
        {
            benchmark::RegisterBenchmark((std::string(k.name) + "/ZLoudnessMeter").c_str(),
                                         [&k](benchmark::State& st) { RunOurs(st, k); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string(k.name) + "/libebur128").c_str(),
                                         [&k](benchmark::State& st) { RunPeer(st, k); })
                ->Unit(benchmark::kMillisecond);
        }
}
}  // namespace loudnessmeterbench

int main(int argc, char** argv)
{
    platform::SetFlushToZero();
    loudnessmeterbench::Register();
    return benchratio::Main(argc, argv, "ZLoudnessMeter", "libebur128");
}
