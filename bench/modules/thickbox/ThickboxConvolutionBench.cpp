// The Thickbox module's convolution stage (stereo, a 2 s impulse read from a file, 100 % wet, the other stages
// off, host blocks of 512 samples at 48 kHz) beside the same job on FFTW3: a uniform partitioned convolution
// (partitions of 512 samples, 512 samples of latency, one thread) and the dry/wet copy. Rounds alternate between
// the two; each reports how many times real time it runs, by the wall clock of the processing thread and by the
// CPU time of the process (worker threads included). The ratios ours / FFTW (above 1: ours faster) end the run.
#include "bench/ZBenchRealTime.h"
#include "bench/dsp/convolution/ZFftwUniformConvolution.h"
#include "library/modules/thickbox/ZThickbox.h"
#include "library/runtime/ZModule.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;
constexpr int32_t kChannels = 2;
constexpr int32_t kLength = 96000;

std::vector<float> Impulse(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = d(rng) * float(std::exp(-3.0 * double(i) / double(n))) * 0.5f;
    return v;
}

// A 16-bit stereo WAV file of the two impulses.
void WriteWav(const std::string& path)
{
    const std::vector<float> l = Impulse(kLength, 1), r = Impulse(kLength, 2);
    const uint32_t data = uint32_t(kLength) * 4;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + data);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(48000);
    u32(48000 * 4);
    u16(4);
    u16(16);
    f.write("data", 4);
    u32(data);
    for (int32_t i = 0; i < kLength; ++i)
        for (float v : {l[size_t(i)], r[size_t(i)]})
            u16(uint16_t(int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f))));
}

std::map<std::string, benchrealtime::Speed> speeds;

template <class Body>
void Measure(benchmark::State& state, const std::string& name, Body&& body)
{
    benchrealtime::Measure(state, speeds[name], kBlock, kRate, body);
}

void Ours(benchmark::State& state, const std::string& folder)
{
    ZThickboxConvolution::SetImpulseFolder(ZString(folder.c_str()));
    ZModule module;
    ZThickbox t(module);
    t.Initialize();
    t.enableAmp.SetNormalized(0.0);
    t.enableComp.SetNormalized(0.0);
    t.dynamics.GetValue().Set(0.0);
    t.dynamics.SetEffectiveNormalized(0.0);
    t.convolutionDryWet.GetValue().Set(1.0);
    t.convolutionDryWet.SetEffectiveNormalized(1.0);
    t.file.SetText(ZString("ir.wav"), false);
    t.SetHostSampleRate(kRate);
    t.SetHostChannelCount(kChannels);
    t.SetMaxHostBlock(kBlock);
    t.Setup();
    std::vector<float> in[2] = {Impulse(kBlock, 9), Impulse(kBlock, 10)};
    std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    float* ip[4] = {in[0].data(), in[1].data(), nullptr, nullptr};
    float* op[2] = {out[0].data(), out[1].data()};
    const auto block = [&]
    {
        if (t.TakeProcessingUpdatePending())
            t.UpdateProcessing();
        t.ProcessBasicPlugin(ip, op, kBlock);
        benchmark::DoNotOptimize(out[0].data());
    };
    for (int32_t i = 0; i < 2 * kLength / kBlock; ++i)
        block();
    Measure(state, "ours", block);
    t.Uninitialize();
}

void Fftw(benchmark::State& state)
{
    std::vector<std::unique_ptr<benchfftw::FftwUniformConvolution<kBlock>>> channels;
    for (int32_t c = 0; c < kChannels; ++c)
        channels.push_back(
            std::make_unique<benchfftw::FftwUniformConvolution<kBlock>>(Impulse(size_t(kLength), uint32_t(c + 1))));
    std::vector<float> in[2] = {Impulse(kBlock, 9), Impulse(kBlock, 10)};
    std::vector<float> dry(kBlock), out(kBlock);
    Measure(state, "fftw",
            [&]
            {
                for (int32_t c = 0; c < kChannels; ++c)
                {
                    // The stage's dry copy and its (here fully wet) mix.
                    std::copy(in[c].begin(), in[c].end(), dry.begin());
                    channels[size_t(c)]->Process(dry.data(), out.data());
                }
                benchmark::DoNotOptimize(out.data());
            });
}
}  // namespace

int main(int argc, char** argv)
{
    platform::SetFlushToZero();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("aurovane_bench_thickbox_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    WriteWav((folder / "ir.wav").string());
    for (int32_t round = 0; round < 3; ++round)
    {
        benchmark::RegisterBenchmark(("stereo 2 s/ours/" + std::to_string(round)).c_str(),
                                     [&](benchmark::State& s) { Ours(s, folder.string()); })
            ->UseRealTime()
            ->MinTime(1.0);
        benchmark::RegisterBenchmark(("stereo 2 s/fftw/" + std::to_string(round)).c_str(), Fftw)
            ->UseRealTime()
            ->MinTime(1.0);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const benchrealtime::Speed o = speeds["ours"], f = speeds["fftw"];
    if (o.wall > 0.0 && f.wall > 0.0)
        std::printf("\nTimes real time (longest run), ratio ours / fftw: wall %.1f / %.1f = %.2f, cpu %.1f / %.1f = "
                    "%.2f\n",
                    o.wall, f.wall, o.wall / f.wall, o.cpu, f.cpu, o.cpu / f.cpu);
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    return 0;
}
