// MD5 throughput of the hash stream beside coreutils' md5sum on the same 256 MB file (in the page cache):
// both read the file and digest it. Run with --benchmark_enable_random_interleaving=true and repetitions;
// the ratio of the two rates is the figure of merit.
#include "library/io/streams/ZFileStream.h"
#include "library/io/streams/ZHashStream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
// Must stay a whole multiple of kPiece: the file is written in full pieces (256 here), and the
// rates are computed from this constant, not from the bytes read.
constexpr int64_t kFileBytes = int64_t(256) << 20;
constexpr int64_t kPiece = int64_t(1) << 20;

// Owns a folder in the temporary directory, removed with its content on destruction. The process
// id in the name keeps simultaneous runs apart.
class TestFile
{
public:
    TestFile()
    {
        folder_ = std::filesystem::temp_directory_path() / ("aurovane_md5_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        std::vector<uint32_t> block(size_t(kPiece / 4));
        uint32_t state = 12345;
        std::ofstream out(Path(), std::ios::binary);
        for (int64_t written = 0; written < kFileBytes; written += kPiece)
        {
            // The state runs on from piece to piece, so the content is the same in every run
            // without one block being repeated. The unsigned product wraps modulo 2^32.
            for (uint32_t& word : block)
                word = state = state * 1664525u + 1013904223u;
            out.write(reinterpret_cast<const char*>(block.data()), kPiece);
        }
    }
    ~TestFile()
    {
        // The overload taking an error code reports failure instead of throwing, which in a
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string Path() const { return (folder_ / "data.bin").string(); }

private:
    std::filesystem::path folder_;
};

const TestFile& File()
{
    // Written on first use, which both file benchmarks reach before their timing loops, then
    // shared. A run of the memory benchmark alone never creates it.
    static const TestFile file;
    return file;
}

void BM_MD5Stream_File(benchmark::State& state)
{
    const ZString path = ZString::FromCString(File().Path().c_str());
    std::vector<uint8_t> piece(static_cast<size_t>(kPiece));
    for (auto _ : state)
    {
        // Opened anew per iteration, so each pass starts at the first byte and pays for the open,
        // as each md5sum process does.
        ZFileStream file(path, ZFileStream::kRead);
        ZMD5Stream md5;
        for (;;)
        {
            const int64_t n = file.Read(piece.data(), kPiece);
            if (n <= 0)
                break;
            // Passes on n bytes rather than kPiece, so a short read adds no stale bytes to the
            // digest.
            md5.Write(piece.data(), n);
        }
        // MD5 appends padding and the message length at the end, so this has to come before the
        // digest is copied.
        md5.Finish();
        uint8_t digest[16];
        md5.CopyDigest(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_Md5sum_File(benchmark::State& state)
{
    // The quotes keep a path with spaces one word for the shell that popen starts.
    const std::string command = "md5sum '" + File().Path() + "'";
    for (auto _ : state)
    {
        FILE* pipe = ::popen(command.c_str(), "r");
        char line[256] = {};
        // The line arrives only once md5sum has digested the whole file, so waiting for it puts
        // that work inside the timing.
        if (pipe == nullptr || std::fgets(line, sizeof(line), pipe) == nullptr)
            state.SkipWithError("md5sum did not run");
        // Waits for the child to exit, so no process overlaps the next iteration.
        if (pipe != nullptr)
            ::pclose(pipe);
        benchmark::DoNotOptimize(line);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

// The transform alone, over memory.
void BM_MD5Stream_Memory(benchmark::State& state)
{
    std::vector<uint8_t> data(size_t(16) << 20, 0x5A);
    for (auto _ : state)
    {
        ZMD5Stream md5;
        md5.Write(data.data(), int64_t(data.size()));
        md5.Finish();
        uint8_t digest[16];
        md5.CopyDigest(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
}

// Wall time is needed because md5sum works in a child process, whose processor time isn't counted
// for this one. The stream uses it too, so the two rates compare.
BENCHMARK(BM_MD5Stream_File)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Md5sum_File)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MD5Stream_Memory)->Unit(benchmark::kMillisecond);
}
