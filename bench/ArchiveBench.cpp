// Archive writing and reading of 1000 small files (preset-sized, 1 to 8 KiB of text-like bytes): the
// preset backup's parallel write (zlib items, compressed index) and the sequential one, opening the archive
// and reading every item back, and extracting it to a folder. For scale, tar with gzip -9 writes and
// extracts the same folder (one compressed stream for all files, so not the same work).
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/resources/ZArchive.h"
#include "library/io/streams/ZFileStream.h"
#include "library/io/xml/ZXMLKey.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
// Times backup archives and tar on one generated folder. Tree() builds that folder at first use as
// a static object, whose destructor deletes it at exit together with the archives and extracted
// copies written inside it. WriteBackup turns the tree's relative paths into an XML description
// and streams the files into an archive. The write benchmarks time that call, while the read and
// extract benchmarks make it once before their loops to have an archive to work on. Rates are
// computed from the uncompressed size of the files, so they can be compared across the formats.
constexpr int kFiles = 1000;

class TestTree
{
public:
    TestTree()
    {
        // The process id in the name keeps two runs at the same time from sharing one folder,
        // which the first to finish would delete.
        folder_ = std::filesystem::temp_directory_path() / ("aurovane_archive_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_ / "presets");
        // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same sizes and bytes
        // in every run.
        uint32_t state = 7;
        for (int i = 0; i < kFiles; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // The low bits of such a generator repeat after short periods, so they are shifted
            // out. Sizes run from 1024 to 1024 + 7167 = 8191 bytes.
            std::string bytes(1024 + (state >> 8) % 7168, '\0');
            for (size_t k = 0; k < bytes.size(); ++k)
            {
                state = state * 1664525u + 1013904223u;
                // Of the 16 values of the top four bits, 12 choose a letter, so about three
                // quarters of the bytes follow the alphabet by position. The others have top bits
                // 12 to 15, which makes them bytes from 192 to 255.
                bytes[k] = (state >> 28) < 12 ? char('a' + k % 26) : char(state >> 24);
            }
            const std::string relative = "presets/preset " + std::to_string(i) + ".aurovane";
            std::ofstream(folder_ / relative, std::ios::binary) << bytes;
            paths_.Add(ZString::FromCString(relative.c_str()));
            totalBytes_ += int64_t(bytes.size());
        }
    }
    ~TestTree()
    {
        std::error_code ignored;
        // The error code overload reports a failure without throwing; an exception leaving a
        // destructor would end the program.
        std::filesystem::remove_all(folder_, ignored);
    }
    ZString Base() const { return ZString::FromCString(folder_.string().c_str()); }
    const ZStringArray& Paths() const { return paths_; }
    int64_t TotalBytes() const { return totalBytes_; }
    std::string ArchivePath() const { return (folder_ / "backup.presetbackup").string(); }
    std::string Folder() const { return folder_.string(); }

private:
    std::filesystem::path folder_;
    ZStringArray paths_;
    int64_t totalBytes_ = 0;
};

const TestTree& Tree()
{
    static const TestTree tree;
    return tree;
}

void WriteBackup(int32_t flags, const std::string& path)
{
    ZXMLNode root("backup");
    // The paths are relative to the tree's folder, which is why Write is given that folder as its
    // base.
    ZArchive::AddPathElements(Tree().Paths(), root);
    ZFileStream output(ZString::FromCString(path.c_str()), ZFileStream::kWrite | ZFileStream::kCreate);
    ZString base = Tree().Base();
    ZArchive::Write(&base, root, output, ZArchive::ItemFromDescriptor, flags);
}

void BM_ArchiveWrite_Parallel(benchmark::State& state)
{
    for (auto _ : state)
        WriteBackup(ZArchive::kBackupFlags, Tree().ArchivePath());
    state.SetBytesProcessed(state.iterations() * Tree().TotalBytes());
}

void BM_ArchiveWrite_Sequential(benchmark::State& state)
{
    for (auto _ : state)
        WriteBackup(ZArchive::kBackupFlags | ZArchive::kSequential, Tree().ArchivePath());
    state.SetBytesProcessed(state.iterations() * Tree().TotalBytes());
}

void BM_ArchiveRead(benchmark::State& state)
{
    const std::string path = Tree().ArchivePath() + ".read";
    // Written before the loop, so the timing covers opening and reading alone, and under a name
    // the write benchmarks do not use.
    WriteBackup(ZArchive::kBackupFlags, path);
    std::vector<char> piece(65536);
    for (auto _ : state)
    {
        ZArchive archive;
        archive.Open(ZString::FromCString(path.c_str()));
        int64_t total = 0;
        ZXMLTreeIterator walk;
        walk.Begin(archive.GetIndex());
        while (walk.Next())
        {
            ZXMLNode& element = *walk.GetCurrent();
            if (element.GetName() != ZString("file"))
                continue;
            std::unique_ptr<ZArchiveItem> item = archive.OpenItem(element);
            // The largest item is smaller than the 64 KiB piece, yet the loop goes on until a read
            // returns zero or less, so the sum does not depend on how much one call delivers.
            for (int64_t n; (n = item->GetStream().Read(piece.data(), int64_t(piece.size()))) > 0;)
                total += n;
        }
        if (total != Tree().TotalBytes())
            state.SkipWithError("items came back short");
    }
    state.SetBytesProcessed(state.iterations() * Tree().TotalBytes());
}

void BM_ArchiveExtract(benchmark::State& state)
{
    const std::string path = Tree().ArchivePath() + ".extract";
    WriteBackup(ZArchive::kBackupFlags, path);
    const std::string target = Tree().Folder() + "/extracted";
    for (auto _ : state)
    {
        ZArchive archive;
        archive.Open(ZString::FromCString(path.c_str()));
        archive.ExtractAll(ZString::FromCString(target.c_str()));
        state.PauseTiming();
        // Removed with the clock stopped, so that every round creates its files anew instead of
        // meeting those of the round before.
        std::filesystem::remove_all(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * Tree().TotalBytes());
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

void BM_TarGzip_Write(benchmark::State& state)
{
    // Naming just presets leaves out the archives that lie beside it in the folder. The quotes
    // keep a path with spaces in one piece.
    const std::string command = "cd '" + Tree().Folder() + "' && GZIP=-9 tar -czf presets.tgz presets";
    for (auto _ : state)
    {
        if (Shell(command) != 0)
            state.SkipWithError("tar failed");
    }
    state.SetBytesProcessed(state.iterations() * Tree().TotalBytes());
}

void BM_TarGzip_Extract(benchmark::State& state)
{
    const std::string folder = Tree().Folder();
    Shell("cd '" + folder + "' && GZIP=-9 tar -czf extract.tgz presets && mkdir -p untarred");
    const std::string command = "cd '" + folder + "/untarred' && tar -xzf ../extract.tgz";
    for (auto _ : state)
    {
        if (Shell(command) != 0)
            state.SkipWithError("tar failed");
        state.PauseTiming();
        // The untarred folder itself stays, because the next round's cd needs it.
        std::filesystem::remove_all(folder + "/untarred/presets");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * Tree().TotalBytes());
}

// Wall-clock time is used because the CPU time of the benchmark's own thread would miss work done
// on other threads or in tar's processes.
BENCHMARK(BM_ArchiveWrite_Parallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveWrite_Sequential)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveExtract)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TarGzip_Write)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TarGzip_Extract)->Unit(benchmark::kMillisecond)->UseRealTime();
}
