// Moving sums of one window length over slices of 32 samples, as a level detector bank measures them: all
// lanes stepped together against each lane's Process in turn. 2 ms windows at 48 kHz (96 values), 4, 8 and 16
// lanes; the two ways are checked to agree bit for bit before they are timed. Ratios (together / alone) at the
// end.
#include "bench/dsp/ZBenchRatio.h"
#include "library/dsp/blocks/ZMovingSum.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kSlice = 32;
constexpr int32_t kSlices = 64;
constexpr double kWindow = 96.0;

struct Bank
{
    std::vector<std::unique_ptr<ZMovingSum>> sums;
    std::vector<std::vector<float>> blocks;
    std::vector<ZMovingSumLane> lanes;

    explicit Bank(int32_t laneCount)
    {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> d(0.0f, 1.0f);
        for (int32_t k = 0; k < laneCount; ++k)
        {
            sums.push_back(std::make_unique<ZMovingSum>());
            sums.back()->SetLength(kWindow);
            std::vector<float> v(size_t(kSlice) * kSlices);
            for (float& x : v)
                x = d(rng) * d(rng);
            blocks.push_back(std::move(v));
        }
        lanes.resize(size_t(laneCount));
    }

    // One pass over every slice; the slices are measured in place, as the detectors do.
    void Run(bool together, std::vector<std::vector<float>>& io)
    {
        const int32_t laneCount = int32_t(sums.size());
        for (int32_t s = 0; s < kSlices; ++s)
        {
            if (together)
            {
                for (int32_t k = 0; k < laneCount; ++k)
                {
                    float* v = io[size_t(k)].data() + s * kSlice;
                    lanes[size_t(k)] = ZMovingSumLane{sums[size_t(k)].get(), v, v};
                }
                ZMovingSum::ProcessLanes(lanes.data(), laneCount, kSlice);
            }
            else
                for (int32_t k = 0; k < laneCount; ++k)
                {
                    float* v = io[size_t(k)].data() + s * kSlice;
                    sums[size_t(k)]->Process(v, v, kSlice);
                }
        }
    }
};

void Run(benchmark::State& state, int32_t laneCount, bool together)
{
    {
        Bank a(laneCount), b(laneCount);
        std::vector<std::vector<float>> x = a.blocks, y = b.blocks;
        a.Run(true, x);
        b.Run(false, y);
        for (int32_t k = 0; k < laneCount; ++k)
            if (std::memcmp(x[size_t(k)].data(), y[size_t(k)].data(), x[size_t(k)].size() * sizeof(float)) != 0)
            {
                state.SkipWithError("the lanes stepped together differ from each stepped alone");
                return;
            }
    }
    Bank bank(laneCount);
    std::vector<std::vector<float>> io = bank.blocks;
    for (auto _ : state)
    {
        bank.Run(together, io);
        benchmark::ClobberMemory();
        // Fresh input each pass, so that the sums never settle to constants.
        for (int32_t k = 0; k < laneCount; ++k)
            std::memcpy(io[size_t(k)].data(), bank.blocks[size_t(k)].data(), io[size_t(k)].size() * sizeof(float));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * laneCount * kSlice * kSlices);
}
}

int main(int argc, char** argv)
{
    platform::SetFlushToZero();
    for (int32_t lanes : {4, 8, 16})
        for (bool together : {true, false})
        {
            const std::string name = std::to_string(lanes) + " lanes/" + (together ? "together" : "alone");
            benchmark::RegisterBenchmark(name.c_str(),
                                         [lanes, together](benchmark::State& s) { Run(s, lanes, together); });
        }
    return benchratio::Main(argc, argv, "together", "alone");
}
