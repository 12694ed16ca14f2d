// The level detector's follower alone, as the dynamic equaliser runs it: lanes with a linear attack and the
// extreme release, 2 ms RMS and hold, stepped together in slices over one second at 48 kHz. Args: the lanes, the
// build (GetCPUFeatureLevel's scale; 0 is the base build) and the slice (32 in the equaliser; longer ones show the
// steps without the work of each call). The counter "nsPerSample" is the time of one sample of all lanes: with
// four lanes or fewer (one group) it is the step's latency, the floor of every follower of the equaliser.
#include "bench/ZBenchNoise.h"
#include "library/dsp/dynamics/ZLevelDetector.h"
#include "library/kernels/ZKernelDispatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kRate = 48000;

void FollowLanes(benchmark::State& state)
{
    const int32_t laneCount = int32_t(state.range(0));
    const int32_t level = int32_t(state.range(1));
    const int32_t slice = int32_t(state.range(2));
    if (level > GetCPUFeatureLevel())
    {
        state.SkipWithError("build not supported here");
        return;
    }
    ZDetectorSettings s;
    s.SetDefaults();
    s.sampleRate = kRate;
    s.rmsLength = 0.002;
    s.peakHold = 0.002;
    s.attack = 0.001;
    s.release = 0.005;
    s.releaseMode = 5;
    std::vector<std::unique_ptr<ZLevelDetector>> detectors;
    std::vector<std::unique_ptr<ZDetectorChannel>> channels;
    std::vector<std::vector<float>> levels;
    for (int32_t k = 0; k < laneCount; ++k)
    {
        detectors.push_back(std::make_unique<ZLevelDetector>());
        channels.push_back(std::make_unique<ZDetectorChannel>());
        detectors.back()->Setup(s);
        detectors.back()->ResetChannel(*channels.back());
        detectors.back()->BindChannel(*channels.back());
        // Power of noise under a slow swell, measured once.
        std::vector<float> v = benchnoise::Uniform(kRate, uint32_t(3 + k), 0.5f);
        for (int32_t i = 0; i < kRate; ++i)
        {
            const float a = v[size_t(i)] * float(0.2 + std::fabs(std::sin(i * (0.0007 + 0.0001 * k))));
            v[size_t(i)] = a * a;
        }
        detectors.back()->Measure(*channels.back(), v.data(), kRate);
        levels.push_back(std::move(v));
    }
    std::vector<float> work(size_t(laneCount) * slice);
    std::vector<ZFollowerLane> lanes;
    for (int32_t k = 0; k < laneCount; ++k)
        lanes.push_back(ZFollowerLane{detectors[size_t(k)].get(), channels[size_t(k)].get(), &work[size_t(k) * slice]});
    for (auto _ : state)
    {
        for (int32_t done = 0; done < kRate; done += slice)
        {
            for (int32_t k = 0; k < laneCount; ++k)
                std::copy_n(levels[size_t(k)].data() + done, slice, lanes[size_t(k)].samples);
            ZLevelDetector::FollowAtLevel(level, lanes.data(), laneCount, slice);
        }
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["nsPerSample"] = benchmark::Counter(double(state.iterations()) * kRate * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
}

BENCHMARK(FollowLanes)
    ->ArgNames({"lanes", "level", "slice"})
    ->ArgsProduct({{4, 8, 16}, {0, ZVectorKernels::kLevelAvx2, ZVectorKernels::kLevelAvx512}, {32, 960}});
