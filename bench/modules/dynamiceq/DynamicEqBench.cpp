// An 8-band dynamic equaliser, stereo, over one second of 48 kHz audio in blocks of 512. The counter
// "xRealTime" is seconds of audio per second of processing. perChannel: the bands link the channels by half
// (each channel runs its own detection) instead of fully; quiet: the signal stays below every threshold, so
// the bands rest at their static gain. The blocks set: the same in host blocks of 128 to 1024, the wave in slices
// of 32 and of 64 (compare them in one run with --benchmark_enable_random_interleaving). The gain-offset pair: a
// dynamic band's offset in dB from one second of squared levels around its threshold in slices of 32, stage by stage
// (the roots, then the share and the clamps in scalar loops) against the one-pass kernel; "xRealTime" as above, for one
// band and channel. The contribution pair: the detector filters of eight bands on two channels over one second in
// slices of 32, a call per band with its two channel lines against one call for all sixteen lines, each with its band's
// section.
#include "bench/ZBenchNoise.h"
#include "library/kernels/ZDetectorKernels.h"
#include "library/kernels/ZLaneFilterKernels.h"
#include "library/modules/dynamiceq/ZDynamicEqEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
void RunDynamicEq8BandStereo(benchmark::State& state, int kBlock, int32_t sliceLength)
{
    constexpr int kRate = 48000;
    ZDynamicEqEngine eq;
    eq.sliceLength = sliceLength;
    eq.DefineBands(8);
    eq.Reset(2, kRate);
    for (int i = 0; i < 8; ++i)
    {
        ZDynamicEqBand& b = eq.points[i];
        b.Enabled = true;
        b.Y = (i & 1) ? 3.0 : -3.0;
        b.Dynamics.Depth = -6.0;
        b.Dynamics.Threshold = 0.2;
        b.Dynamics.LinkChannels = state.range(0) ? 0.5 : 1.0;
        b.SyncApplied();
    }
    eq.Update();
    const double level = state.range(1) ? 0.02 : 1.0;
    std::vector<float> left(kRate), right(kRate);
    uint32_t seed = 1;
    for (int j = 0; j < kRate; ++j)
    {
        seed = seed * 1664525u + 1013904223u;
        left[size_t(j)] = float(level * (0.3 * std::sin(j * 0.05) + ((seed >> 9) * (1.0 / 8388608.0) - 0.5) * 0.2));
        right[size_t(j)] = float(level * (0.3 * std::sin(j * 0.031) + ((seed >> 10) * (1.0 / 4194304.0) - 0.5) * 0.2));
    }
    std::vector<float> l(kRate), r(kRate);
    for (auto _ : state)
    {
        l = left;
        r = right;
        for (int done = 0; done < kRate; done += kBlock)
        {
            float* io[2] = {l.data() + done, r.data() + done};
            eq.Process(io, nullptr, io, std::min(kBlock, kRate - done), 2);
        }
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["xRealTime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void DynamicEq8BandStereo(benchmark::State& state) { RunDynamicEq8BandStereo(state, 512, ZDynamicEqEngine::kSlice); }

// Other host block lengths, in short and in long slices.
void DynamicEq8BandStereoBlocks(benchmark::State& state)
{
    RunDynamicEq8BandStereo(state, int(state.range(2)), int32_t(state.range(3)));
}

constexpr int32_t kSliceLength = 32;
constexpr double kThreshold = 0.2, kRoom = 0.8, kDepth = -6.0, kLimit = 6.0;

std::vector<float> LevelsAroundTheThreshold()
{
    std::vector<float> v(48000);
    uint32_t seed = 7;
    for (size_t j = 0; j < v.size(); ++j)
    {
        seed = seed * 1664525u + 1013904223u;
        const double a =
            0.2 * (1.0 + 0.5 * std::sin(double(j) * 0.001)) + ((seed >> 9) * (1.0 / 8388608.0) - 0.5) * 0.1;
        v[j] = float(a * a);
    }
    return v;
}

void GainOffsetStages(benchmark::State& state)
{
    const std::vector<float> levels = LevelsAroundTheThreshold();
    std::vector<float> out(levels.size());
    for (auto _ : state)
    {
        for (size_t done = 0; done < levels.size(); done += kSliceLength)
        {
            double share[kSliceLength];
            ZDetectorKernels::ScaledRoot(share, levels.data() + done, kSliceLength, 1.0);
            for (int32_t j = 0; j < kSliceLength; ++j)
                share[j] = std::min(std::max((share[j] - kThreshold) / kRoom, 0.0), 1.0);
            for (int32_t j = 0; j < kSliceLength; ++j)
                out[done + size_t(j)] = float(std::min(std::max(kDepth * share[j], -kLimit), kLimit));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["xRealTime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void GainOffsetKernel(benchmark::State& state)
{
    const std::vector<float> levels = LevelsAroundTheThreshold();
    std::vector<float> out(levels.size());
    for (auto _ : state)
    {
        for (size_t done = 0; done < levels.size(); done += kSliceLength)
            ZDetectorKernels::SquaredExcessGain(out.data() + done, levels.data() + done, kSliceLength, 1.0, kThreshold,
                                                kRoom, kDepth, kLimit);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["xRealTime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Eight band-pass sections an octave apart, and the two channels' detector input of each band.
struct ContributionSetup
{
    static constexpr int32_t kBands = 8;
    static constexpr int32_t kLines = 2 * kBands;
    ZFilterCoefficients sections[kBands];
    ZFilterSectionState states[kLines];
    std::vector<float> lines[kLines];

    ContributionSetup()
    {
        for (int32_t b = 0; b < kBands; ++b)
        {
            const double w = 2.0 * std::numbers::pi * 60.0 * std::pow(2.0, b) / 48000.0;
            const double alpha = std::sin(w) / (2.0 * 1.4), a0 = 1.0 + alpha;
            ZFilterCoefficients& c = sections[b];
            c.b0 = alpha / a0, c.b1 = 0.0, c.b2 = -alpha / a0;
            c.a1 = 2.0 * std::cos(w) / a0, c.a2 = -(1.0 - alpha) / a0;
        }
        for (int32_t k = 0; k < kLines; ++k)
            lines[k] = benchnoise::Uniform(48000, uint32_t(11 + k), 0.5f);
    }
};

void ContributionsPerBand(benchmark::State& state)
{
    ContributionSetup s;
    for (auto _ : state)
    {
        for (size_t done = 0; done < 48000; done += kSliceLength)
            for (int32_t b = 0; b < ContributionSetup::kBands; ++b)
            {
                ZFilterSectionState* states[2] = {&s.states[2 * b], &s.states[2 * b + 1]};
                float* lines[2] = {s.lines[2 * b].data() + done, s.lines[2 * b + 1].data() + done};
                ZVectorKernels::BiquadLines(s.sections[b], states, lines, 2, kSliceLength);
            }
        benchmark::DoNotOptimize(s.lines[0].data());
    }
    state.counters["xRealTime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void ContributionsAllBands(benchmark::State& state)
{
    ContributionSetup s;
    const ZFilterCoefficients* sections[ContributionSetup::kLines];
    ZFilterSectionState* states[ContributionSetup::kLines];
    for (int32_t k = 0; k < ContributionSetup::kLines; ++k)
    {
        sections[k] = &s.sections[k / 2];
        states[k] = &s.states[k];
    }
    for (auto _ : state)
    {
        for (size_t done = 0; done < 48000; done += kSliceLength)
        {
            float* lines[ContributionSetup::kLines];
            for (int32_t k = 0; k < ContributionSetup::kLines; ++k)
                lines[k] = s.lines[k].data() + done;
            ZVectorKernels::BiquadLinesEach(sections, states, lines, ContributionSetup::kLines, kSliceLength);
        }
        benchmark::DoNotOptimize(s.lines[0].data());
    }
    state.counters["xRealTime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
}

BENCHMARK(GainOffsetStages);
BENCHMARK(GainOffsetKernel);
BENCHMARK(ContributionsPerBand);
BENCHMARK(ContributionsAllBands);
BENCHMARK(DynamicEq8BandStereo)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->ArgNames({"perChannel", "quiet"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DynamicEq8BandStereoBlocks)
    ->ArgsProduct({{0, 1}, {0, 1}, {128, 256, 512, 1024}, {32, 64}})
    ->ArgNames({"perChannel", "quiet", "block", "slice"})
    ->Unit(benchmark::kMillisecond);
