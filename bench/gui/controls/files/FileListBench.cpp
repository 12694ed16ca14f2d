// A folder of 20 000 files ("Take 1.wav" ...) listed by the file list (its Load: reading the folder, making the
// rows and sorting them in natural order) beside `ls -f` of the same folder (the folder read and its names
// written, unsorted, read back through a pipe). Interleaved in alternating batches; the least time of each is
// kept. Counters: milliseconds per listing of each, and the ratio ls / ours (above 1: ours is faster). The
// listing must stay under 100 ms.
#include "bench/ZBenchBatch.h"
#include "library/gui/controls/files/ZFileListBox.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>

namespace
{
constexpr int32_t kFiles = 20000;

class Folder
{
public:
    Folder()
        : path_(std::filesystem::temp_directory_path() /
                ("aurovane_file_list_bench_" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(path_);
        for (int32_t i = 0; i < kFiles; ++i)
            std::ofstream(path_ / ("Take " + std::to_string((i * 7919) % kFiles + 1) + ".wav"));
    }
    ~Folder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The bytes `ls -f` wrote; 0 when it did not run.
size_t ListWithLs(const std::string& command)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return 0;
    char buffer[65536];
    size_t total = 0;
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        total += n;
    ::pclose(pipe);
    return total;
}

void BM_FileListLoad_BesideLs(benchmark::State& state)
{
    const Folder folder;
    const ZString path(folder.Path().string().c_str());
    const std::string command = "ls -f '" + folder.Path().string() + "'";
    ZFileListBox list(nullptr, ZString("FileList"), false);
    double ours = std::numeric_limits<double>::max();
    double ls = std::numeric_limits<double>::max();
    for (auto _ : state)
    {
        benchbatch::KeepLeast(ours, 2, [&] { list.Load(path, nullptr); });
        benchbatch::KeepLeast(ls, 2, [&] { benchmark::DoNotOptimize(ListWithLs(command)); });
    }
    if (list.GetFileCount() != kFiles)
        state.SkipWithError("the file list did not list every file");
    state.counters["ours_ms"] = ours / 1e6;
    state.counters["ls_ms"] = ls / 1e6;
    state.counters["ls_over_ours"] = ls / ours;
}
}  // namespace

BENCHMARK(BM_FileListLoad_BesideLs)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
