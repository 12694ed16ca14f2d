// The oversampler's round trip (up-sampling, an inner copy, down-sampling) at 2x, 4x and 8x, in base-rate samples
// per second, in both modes. The linear-phase mode runs beside libsoxr (high quality) doing the same two
// conversions, rate -> factor x rate -> rate, interleaved; the ratios (ours / libsoxr) are printed at the end.
#include "bench/ZBenchNoise.h"
#include "bench/dsp/ZBenchRatio.h"
#include "library/dsp/oversampling/ZOversampler.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{
// Each timed pass pushes one block of noise up to the higher rate and back, in Ours with an inner
// copy at the high rate and in Soxr with two converters chained. Converter state is set up once
// before the loop and carries on from pass to pass, so the times describe a running stream without
// its construction. main only registers the cases; benchratio::Main runs them and pairs the names
// by their suffix.
constexpr int32_t kBlock = 512;
constexpr double kRate = 48000.0;

std::vector<float> Noise(size_t n) { return benchnoise::Uniform(n, 9); }

void Ours(benchmark::State& state, int32_t factor, bool linearPhase)
{
    ZOversampler os;
    os.Configure(kRate, factor, linearPhase);
    ZOversamplerChannelState channel;
    // The channel's buffers are sized from the configured factor and the largest block, so
    // Configure comes first and no pass exceeds kBlock.
    os.Reserve(channel, kBlock);
    os.ResetChannel(channel);
    const std::vector<float> in = Noise(kBlock);
    std::vector<float> out(kBlock);
    for (auto _ : state)
    {
        os.Upsample(channel, in.data(), kBlock);
        // Stands in for processing at the high rate: Downsample takes its input from
        // HighRateBuffer, not UpBuffer. At factor 8 this moves 512 * 8 = 4096 samples.
        std::copy_n(channel.UpBuffer(), kBlock * factor, channel.HighRateBuffer());
        os.Downsample(channel, out.data(), kBlock, false);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Counts base-rate samples, 512 a pass whatever the factor, so the rates at 2x, 4x and 8x
    // compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}

void Soxr(benchmark::State& state, int32_t factor)
{
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    soxr_t up = soxr_create(kRate, kRate * factor, 1, &error, &io, &quality, nullptr);
    soxr_t down = soxr_create(kRate * factor, kRate, 1, &error, &io, &quality, nullptr);
    // The second soxr_create overwrites error, so a failure of the first shows only in its null
    // handle.
    if (error || !up || !down)
    {
        state.SkipWithError("libsoxr refused the conversion");
        return;
    }
    const std::vector<float> in = Noise(kBlock);
    // libsoxr buffers internally and its output per call varies, hence 64 spare samples: 4160 for
    // high at factor 8.
    std::vector<float> high(size_t(kBlock * factor) + 64), out(kBlock + 64);
    for (auto _ : state)
    {
        size_t done = 0, made = 0, back = 0;
        soxr_process(up, in.data(), kBlock, &done, high.data(), high.size(), &made);
        // Takes the count actually produced, made, which can be below kBlock * factor while the
        // first converter fills.
        soxr_process(down, high.data(), made, &done, out.data(), out.size(), &back);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
    soxr_delete(up);
    soxr_delete(down);
}
}

int main(int argc, char** argv)
{
    platform::SetFlushToZero();
    for (int32_t factor : {2, 4, 8})
    {
        std::string x = "x";
        x += std::to_string(factor);
        // factor is captured by value because the lambda runs after this loop has ended.
        benchmark::RegisterBenchmark(("linear-phase " + x + "/ours").c_str(),
                                     [factor](benchmark::State& s) { Ours(s, factor, true); });
        benchmark::RegisterBenchmark(("linear-phase " + x + "/libsoxr").c_str(),
                                     [factor](benchmark::State& s) { Soxr(s, factor); });
        // IIR has no libsoxr partner, so it yields times but no ratio.
        benchmark::RegisterBenchmark(("IIR " + x + "/ours").c_str(),
                                     [factor](benchmark::State& s) { Ours(s, factor, false); });
    }
    return benchratio::Main(argc, argv, "ours", "libsoxr");
}
