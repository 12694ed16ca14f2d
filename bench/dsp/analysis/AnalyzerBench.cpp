// The spectrum analyser as an editor runs it: one second of stereo 48 kHz in host blocks of 512, the channels
// analysed as two sources ("Left and right", FFT 4096, overlap 3/4) and 60 editor ticks a second, each analysing
// what was handed over and reading both sources' display curves. Beside it the same framing written on FFTW3
// (Hann frames every hop, power spectra, a 1024-point maximum map at each tick). Reported per simulated second:
// the CPU time is the share of a core (counter "core_percent", printed with an "s": the number is the percent);
// the ratios (ours / FFTW) are printed at the end. The audio thread's own part (routing and copying into the
// hand-overs) is timed alone, with the feed on and off.
#include "bench/ZBenchNoise.h"
#include "bench/dsp/ZBenchRatio.h"
#include "library/dsp/analysis/ZAnalyzer.h"
#include "library/dsp/analysis/ZWindowTable.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;
constexpr int32_t kSecond = 48000;
constexpr int32_t kTicks = 60;

struct Stereo
{
    std::vector<float> left = benchnoise::Uniform(size_t(kSecond), 3);
    std::vector<float> right = benchnoise::Uniform(size_t(kSecond), 4);
};

void SetUpAnalyzer(ZAnalyzer& analyzer)
{
    analyzer.Shown = true;
    analyzer.ViewCount = 1;
    analyzer.AnalyzerChannelMode = 3;
    analyzer.SetSampleRate(kRate, true);
}

void Ours(benchmark::State& state)
{
    ZAnalyzer analyzer;
    SetUpAnalyzer(analyzer);
    const Stereo in;
    std::vector<float> curve(ZSpectrumAnalysis::kDisplayPoints);
    for (auto _ : state)
    {
        int32_t nextTick = kSecond / kTicks;
        for (int32_t at = 0; at < kSecond; at += kBlock)
        {
            const int32_t n = std::min(kBlock, kSecond - at);
            const float* channels[2] = {in.left.data() + at, in.right.data() + at};
            analyzer.ProcessAudio(channels, nullptr, channels, n, 2);
            if (at + n >= nextTick)
            {
                analyzer.AnalyzePending();
                for (int32_t source = 0; source < 2; ++source)
                    analyzer.GetDisplaySpectrum(analyzer.GetSource(source), curve.data(), 0, 0.0);
                benchmark::DoNotOptimize(curve.data());
                nextTick += kSecond / kTicks;
            }
        }
        benchmark::ClobberMemory();
    }
    // CPU seconds per simulated second, in percent.
    state.counters["core_percent"] = benchmark::Counter(double(state.iterations()) / 100.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Frames of 4096 every 1024 samples per channel: Hann window, r2c, power; at each tick the 1024 display points
// take the largest power of the bins they cover on a logarithmic 20 Hz .. 20 kHz axis.
void Fftw(benchmark::State& state)
{
    constexpr int32_t kN = 4096;
    constexpr int32_t kHop = 1024;
    float* work = fftwf_alloc_real(kN);
    fftwf_complex* spectrum = fftwf_alloc_complex(kN / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(kN, work, spectrum, FFTW_MEASURE);
    ZWindowTable window;
    window.Build(kN, 2, false);
    std::vector<int32_t> firstBin(ZSpectrumAnalysis::kDisplayPoints + 1);
    for (int32_t i = 0; i <= ZSpectrumAnalysis::kDisplayPoints; ++i)
    {
        const double f = 20.0 * std::pow(1000.0, double(i) / ZSpectrumAnalysis::kDisplayPoints);
        firstBin[size_t(i)] = std::min(int32_t(f * kN / kRate), kN / 2 - 1);
    }
    const Stereo in;
    std::vector<float> history[2] = {std::vector<float>(kN, 0.0f), std::vector<float>(kN, 0.0f)};
    std::vector<float> power[2] = {std::vector<float>(kN / 2, 0.0f), std::vector<float>(kN / 2, 0.0f)};
    std::vector<float> curve(ZSpectrumAnalysis::kDisplayPoints);
    int32_t fill = 0;
    for (auto _ : state)
    {
        int32_t nextTick = kSecond / kTicks;
        for (int32_t at = 0; at < kSecond; at += kBlock)
        {
            const int32_t n = std::min(kBlock, kSecond - at);
            const float* channels[2] = {in.left.data() + at, in.right.data() + at};
            for (int32_t done = 0; done < n;)
            {
                const int32_t k = std::min(n - done, kHop - fill);
                for (int32_t c = 0; c < 2; ++c)
                    std::copy_n(channels[c] + done, k, history[c].data() + (kN - kHop) + fill);
                fill += k;
                done += k;
                if (fill < kHop)
                    continue;
                for (int32_t c = 0; c < 2; ++c)
                {
                    for (int32_t i = 0; i < kN; ++i)
                        work[i] = history[c][size_t(i)] * window.Points()[i];
                    fftwf_execute(plan);
                    for (int32_t b = 0; b < kN / 2; ++b)
                        power[c][size_t(b)] = spectrum[b][0] * spectrum[b][0] + spectrum[b][1] * spectrum[b][1];
                    std::copy(history[c].begin() + kHop, history[c].end(), history[c].begin());
                }
                fill = 0;
            }
            if (at + n >= nextTick)
            {
                for (int32_t c = 0; c < 2; ++c)
                    for (int32_t i = 0; i < ZSpectrumAnalysis::kDisplayPoints; ++i)
                    {
                        const int32_t a = firstBin[size_t(i)], b = std::max(firstBin[size_t(i) + 1], a + 1);
                        curve[size_t(i)] = std::sqrt(*std::max_element(power[c].begin() + a, power[c].begin() + b));
                    }
                benchmark::DoNotOptimize(curve.data());
                nextTick += kSecond / kTicks;
            }
        }
        benchmark::ClobberMemory();
    }
    // CPU seconds per simulated second, in percent.
    state.counters["core_percent"] = benchmark::Counter(double(state.iterations()) / 100.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    fftwf_destroy_plan(plan);
    fftwf_free(work);
    fftwf_free(spectrum);
}

// The audio thread's share per second of audio: every block routed into the two hand-overs (timed alone), the
// hand-overs drained at each editor tick off the clock.
void AudioThreadFeed(benchmark::State& state, bool shown)
{
    ZAnalyzer analyzer;
    SetUpAnalyzer(analyzer);
    analyzer.Shown = shown;
    analyzer.ApplySettings(true);
    const Stereo in;
    for (auto _ : state)
    {
        std::chrono::steady_clock::duration spent{};
        int32_t nextTick = kSecond / kTicks;
        for (int32_t at = 0; at < kSecond; at += kBlock)
        {
            const int32_t n = std::min(kBlock, kSecond - at);
            const float* channels[2] = {in.left.data() + at, in.right.data() + at};
            const auto start = std::chrono::steady_clock::now();
            analyzer.ProcessAudio(channels, nullptr, channels, n, 2);
            spent += std::chrono::steady_clock::now() - start;
            if (at + n >= nextTick)
            {
                analyzer.AnalyzePending();
                nextTick += kSecond / kTicks;
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(spent).count());
    }
}
}  // namespace

int main(int argc, char** argv)
{
    platform::SetFlushToZero();
    benchmark::RegisterBenchmark("analysis 60 fps stereo 48k, per second/ours", Ours)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("analysis 60 fps stereo 48k, per second/fftw", Fftw)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("audio thread per second, blocks of 512, feed on",
                                 [](benchmark::State& s) { AudioThreadFeed(s, true); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("audio thread per second, blocks of 512, feed off",
                                 [](benchmark::State& s) { AudioThreadFeed(s, false); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    return benchratio::Main(argc, argv, "ours", "fftw");
}
