// The pitch detector per host block of 512 samples at 44.1 kHz (frames of 2048 and 4096, overlap 0.5) in its
// three search modes, on a tone with harmonics, in nanoseconds per block and times real time.
#include "library/dsp/pitch/ZPitchDetector.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kBlock = 512;
constexpr double kRate = 44100.0;

void Detect(benchmark::State& state, int32_t frame, int32_t mode)
{
    ZPitchDetector detector;
    detector.analysis.sampleRate = kRate;
    detector.analysis.searchMode = mode;
    detector.analysis.minFrequency = 40.0;
    detector.analysis.maxFrequency = 1000.0;
    detector.analysis.harmonicCount = 4;
    detector.frameSize = frame;
    detector.SetFrameSize();
    // 32 blocks of a 147 Hz tone with five harmonics, fed round and round.
    std::vector<float> tone(32 * kBlock, 0.0f);
    for (int h = 1; h <= 5; ++h)
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] += float(0.3 / h * std::sin(2.0 * std::numbers::pi * 147.0 * h * double(i) / kRate));
    size_t at = 0;
    for (auto _ : state)
    {
        detector.Process(tone.data() + at, kBlock);
        at = (at + kBlock) % tone.size();
        benchmark::DoNotOptimize(detector.analysis.pitch);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}
}

int main(int argc, char** argv)
{
    platform::SetFlushToZero();
    const char* modes[] = {"automatic", "harmonic", "strongest"};
    for (int32_t frame : {2048, 4096})
        for (int32_t mode = 0; mode < 3; ++mode)
        {
            const std::string name = "block 512, frame " + std::to_string(frame) + ", " + modes[mode];
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { Detect(s, frame, mode); });
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
