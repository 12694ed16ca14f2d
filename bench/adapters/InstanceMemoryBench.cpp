// The resident memory that instances of a plug-in module take, beside the peer reverb (Dragonfly Hall Reverb,
// Debian's dragonfly-reverb-vst): 1, 8 and 32 instances at 48, 96 and 192 kHz, each opened, set up for 512-frame
// blocks and run for one second of noise, as a host loading a session does. Each count runs in a fresh process
// (this program started again), so that no memory an earlier measure freed and the process kept is counted or
// found again; ours and the peer's alternate. Counters, in MiB (2^20 bytes) of the process's resident set:
// first (the first instance, the module's own load with it), each (every further instance, on average) and all
// (every instance), for each side; each_ratio is ours / the peer's; ours_each_open and ours_each_setup split a
// further instance of ours into its opening (the instance and its parameters) and its set-up with the audio.

#include "bench/adapters/ZBenchRender.h"
#include "platform/ZProcess.h"
#include "platform/ZVirtualMemory.h"
#include "tools/host/ZVst2HostedPlugin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using benchrender::kPeer;

constexpr int32_t kBlock = 512;
constexpr const char* kChildFlag = "--instance-memory-child";

double ResidentBytes() { return double(platform::ProcessResidentBytes()); }

// The child's work: count instances of the module, each run for a second at rate. Writes the resident set before
// the first instance, after the first and after the last, and what the further instances' opening and their set-up
// and audio added (bytes; the first instance's when it is the only one).
int RunChild(const std::string& module, int32_t count, double rate, const std::string& out)
{
    std::vector<float> in[2], output[2];
    for (int32_t c = 0; c < 2; ++c)
    {
        in[c].resize(kBlock);
        output[c].resize(kBlock);
    }
    float* ip[2] = {in[0].data(), in[1].data()};
    float* op[2] = {output[0].data(), output[1].data()};
    uint32_t seed = 12345;
    const int32_t blocks = int32_t(rate / kBlock) + 1;
    const double before = ResidentBytes();
    double first = before, opened = 0.0, started = 0.0;
    std::vector<std::unique_ptr<ZVst2HostedPlugin>> instances;
    for (int32_t i = 0; i < count; ++i)
    {
        const double r0 = ResidentBytes();
        instances.push_back(std::make_unique<ZVst2HostedPlugin>(module));
        const double r1 = ResidentBytes();
        instances.back()->Start(rate, kBlock, false);
        for (int32_t b = 0; b < blocks; ++b)
        {
            for (int32_t c = 0; c < 2; ++c)
                for (float& x : in[c])
                {
                    seed = seed * 1664525u + 1013904223u;
                    x = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 24);
                }
            instances.back()->Process(ip, op, kBlock, {});
        }
        const double r2 = ResidentBytes();
        if (i == 0)
            first = r2;
        if (i > 0 || count == 1)
        {
            opened += r1 - r0;
            started += r2 - r1;
        }
    }
    const double last = ResidentBytes();
    std::ofstream file(out);
    file << before << ' ' << first << ' ' << last << ' ' << opened << ' ' << started << '\n';
    return file ? 0 : 1;
}

// This program started again as a child runs RunChild before main: the arguments after the flag are the module,
// the count, the rate and the output file.
std::vector<std::string> CommandLine()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(file, argument, '\0'))
        arguments.push_back(argument);
    return arguments;
}

const int childRun = []
{
    const std::vector<std::string> arguments = CommandLine();
    if (arguments.size() != 6 || arguments[1] != kChildFlag)
        return 0;
    int code = 1;
    try
    {
        code = RunChild(arguments[2], int32_t(std::stoi(arguments[3])), std::stod(arguments[4]), arguments[5]);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
    }
    std::fflush(nullptr);
    std::_Exit(code);
}();

struct Measure
{
    double first = 0.0, each = 0.0, all = 0.0;  // MiB
    double open = 0.0, setUp = 0.0;  // MiB per further instance: its opening, its set-up and second of audio
};

bool MeasureInChild(const std::string& module, int32_t count, double rate, Measure& measure)
{
    const std::string out = (std::filesystem::temp_directory_path() /
                             ("instance-memory-" + std::to_string(std::random_device()()) + ".txt"))
                                .string();
    int64_t process = 0;
    int32_t exitCode = 0;
    if (platform::StartProcess({std::filesystem::read_symlink("/proc/self/exe").string(), kChildFlag, module,
                                std::to_string(count), std::to_string(rate), out},
                               std::string(), process) != 0 ||
        platform::WaitForProcess(process, exitCode) != 0 || exitCode != 0)
        return false;
    std::ifstream file(out);
    double before = 0.0, first = 0.0, last = 0.0, opened = 0.0, started = 0.0;
    file >> before >> first >> last >> opened >> started;
    std::filesystem::remove(out);
    if (!file)
        return false;
    constexpr double kMiB = 1024.0 * 1024.0;
    measure.first = (first - before) / kMiB;
    measure.each = count > 1 ? (last - first) / double(count - 1) / kMiB : 0.0;
    measure.all = (last - before) / kMiB;
    const double further = double(std::max(count - 1, 1));
    measure.open = opened / further / kMiB;
    measure.setUp = started / further / kMiB;
    return true;
}

void BM_InstanceMemory(benchmark::State& state)
{
    const std::string ours = benchrender::ModuleBesidePeer(state);
    if (ours.empty())
        return;
    const int32_t count = int32_t(state.range(0));
    const double rate = double(state.range(1));
    Measure a, b;
    for (auto _ : state)
        if (!MeasureInChild(ours, count, rate, a) || !MeasureInChild(kPeer, count, rate, b))
        {
            state.SkipWithError("a measuring process failed");
            return;
        }
    state.counters["ours_first_mib"] = a.first;
    state.counters["peer_first_mib"] = b.first;
    state.counters["ours_all_mib"] = a.all;
    state.counters["peer_all_mib"] = b.all;
    if (count > 1)
    {
        state.counters["ours_each_mib"] = a.each;
        state.counters["peer_each_mib"] = b.each;
        state.counters["each_ratio"] = b.each > 0.0 ? a.each / b.each : 0.0;
        state.counters["ours_each_open_mib"] = a.open;
        state.counters["ours_each_setup_mib"] = a.setUp;
    }
}
BENCHMARK(BM_InstanceMemory)
    ->ArgNames({"instances", "rate"})
    ->ArgsProduct({{1, 8, 32}, {48000, 96000, 192000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
}  // namespace
