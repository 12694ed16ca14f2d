#include "library/io/audiofile/ZAudioFileLoader.h"
#include "library/io/audiofile/ZSampleBuffer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace
{
constexpr double kSeconds = 60.0;

// One minute of stereo 48 kHz audio, made once by sox as 24-bit WAV and FLAC in a temporary folder
// (removed at exit). Noise under a chord, so that FLAC compresses it like music rather than silence.
class TestFiles
{
public:
    TestFiles()
    {
        folder_ = std::filesystem::temp_directory_path() / ("aurovane_decode_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        const std::string synth = " synth 60 pinknoise synth 60 sine mix 220 sine mix 277 sine mix 330 vol 0.5";
        Make("sox -n -r 48000 -c 2 -b 24 " + Wav() + synth);
        Make("flac -s -f -5 -o " + Flac() + " " + Wav());
    }
    ~TestFiles()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string Wav() const { return (folder_ / "minute.wav").string(); }
    std::string Flac() const { return (folder_ / "minute.flac").string(); }

private:
    static void Make(const std::string& command)
    {
        if (std::system((command + " 2>/dev/null").c_str()) != 0)
            std::abort();
    }
    std::filesystem::path folder_;
};

const TestFiles& Files()
{
    static const TestFiles files;
    return files;
}

// Decoding speed as a multiple of real time ("x_realtime": seconds of audio per second of wall time).
void Decode(benchmark::State& state, const std::string& path)
{
    const ZString file = ZString::FromCString(path.c_str());
    for (auto _ : state)
    {
        ZSampleBuffer buffer;
        LoadAudioFile(buffer, file);
        benchmark::DoNotOptimize(buffer.GetChannel(0));
        if (buffer.GetLength() != int32_t(48000 * kSeconds))
            state.SkipWithError("unexpected length");
    }
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeWav24(benchmark::State& state) { Decode(state, Files().Wav()); }
void BM_DecodeFlac(benchmark::State& state) { Decode(state, Files().Flac()); }

BENCHMARK(BM_DecodeWav24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeFlac)->Unit(benchmark::kMillisecond)->UseRealTime();
}
