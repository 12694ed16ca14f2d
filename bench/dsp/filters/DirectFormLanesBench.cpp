// Direct-form sections over stereo blocks of 512 samples (the reverb's output filters, the equaliser's cut
// filters): both channels side by side in the lanes against the plain loop over each channel in turn, one section
// (a 30 Hz high-pass) and two in series (adding a 12 kHz low-pass, in one pass against two). The two ways are
// checked to agree bit for bit before they are timed. Ratios (lanes / plain) at the end.
#include "bench/dsp/ZBenchRatio.h"
#include "library/dsp/filters/ZDirectFormLanes.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kBlock = 512;

// The one-channel loop as the filters were written before the lanes.
void PlainSection(const ZFilterCoefficients& f, ZFilterSectionState& s, float* x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const double in = double(x[i]);
        const double y =
            std::clamp(f.b0 * in + f.a1 * s.y1 + f.b1 * s.x1 + f.a2 * s.y2 + f.b2 * s.x2, -100000.0, 100000.0);
        s.y2 = s.y1;
        s.x2 = s.x1;
        s.y1 = y;
        s.x1 = in;
        x[i] = float(y);
    }
}

struct Stereo
{
    ZFilterCoefficients high, low;
    ZFilterSectionState first[2] = {}, second[2] = {};
    std::vector<float> input[2];

    Stereo()
    {
        ZFilterDesign::Design(high, ZFilterType::HighPass, 0.0, 30.0, 48000.0, 0.7071);
        ZFilterDesign::Design(low, ZFilterType::LowPass, 0.0, 12000.0, 48000.0, 0.7071);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (auto& channel : input)
        {
            channel.resize(kBlock);
            for (float& v : channel)
                v = d(rng);
        }
    }

    void Run(bool lanes, bool series, float* const* x)
    {
        if (lanes)
        {
            if (series)
                ZDirectFormLanes::RunChannelsSeries(high, first, low, second, x, 2, kBlock);
            else
                ZDirectFormLanes::RunChannels(high, first, x, 2, 0, kBlock);
            return;
        }
        for (int32_t c = 0; c < 2; ++c)
        {
            PlainSection(high, first[c], x[c], kBlock);
            if (series)
                PlainSection(low, second[c], x[c], kBlock);
        }
    }
};

void Run(benchmark::State& state, bool series, bool lanes)
{
    {
        Stereo a, b;
        std::vector<float> x[2] = {a.input[0], a.input[1]}, y[2] = {b.input[0], b.input[1]};
        float* px[2] = {x[0].data(), x[1].data()};
        float* py[2] = {y[0].data(), y[1].data()};
        for (int32_t round = 0; round < 3; ++round)
        {
            a.Run(true, series, px);
            b.Run(false, series, py);
        }
        for (int32_t c = 0; c < 2; ++c)
            if (std::memcmp(x[c].data(), y[c].data(), sizeof(float) * kBlock) != 0)
            {
                state.SkipWithError("the lanes differ from the plain loop");
                return;
            }
    }
    Stereo s;
    std::vector<float> io[2] = {s.input[0], s.input[1]};
    float* p[2] = {io[0].data(), io[1].data()};
    for (auto _ : state)
    {
        s.Run(lanes, series, p);
        benchmark::ClobberMemory();
        for (int32_t c = 0; c < 2; ++c)
            std::memcpy(io[c].data(), s.input[c].data(), sizeof(float) * kBlock);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kBlock);
}
}  // namespace

int main(int argc, char** argv)
{
    platform::SetFlushToZero();
    for (bool series : {false, true})
        for (bool lanes : {true, false})
        {
            const std::string name =
                std::string(series ? "high-pass then low-pass" : "high-pass") + "/" + (lanes ? "lanes" : "plain");
            benchmark::RegisterBenchmark(name.c_str(), [series, lanes](benchmark::State& s) { Run(s, series, lanes); });
        }
    return benchratio::Main(argc, argv, "lanes", "plain");
}
