#include "library/core/streams/ZMemoryStream.h"
#include "library/io/xml/ZBXReader.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
// A plug-in state of about 1 MB as ZBX: modules with parameter elements of mixed value kinds, names
// and texts like those of real presets.
void BuildSettings(ZXMLNode& root)
{
    root.SetName("Aurovanesettings");
    root.SetAttribute("version", ZVariant(int32_t(13)));
    ZXMLNode& modules = root.AppendChild("Modules");
    for (int m = 0; m < 300; ++m)
    {
        ZXMLNode& plugin = modules.AppendChild("Plugin");
        plugin.SetAttribute("type", ZVariant("Deepverb"));
        plugin.SetAttribute("x", ZVariant(int32_t(m % 8)));
        plugin.SetAttribute("y", ZVariant(int32_t(m / 8)));
        plugin.SetAttribute("name", ZVariant(ZString::FromCString(("Reverb " + std::to_string(m)).c_str())));
        for (int p = 0; p < 64; ++p)
        {
            ZXMLNode& param = plugin.AppendChild("Param");
            param.SetAttribute("id", ZVariant(int32_t(p)));
            param.SetAttribute("value", ZVariant(0.001 * (m * 64 + p)));
            param.SetAttribute("smooth", ZVariant(float(p) * 0.5f));
            param.SetAttribute("mod", ZVariant(int64_t(p) * 100003));
        }
        plugin.AppendChild("Algorithm")
            .GetValue()
            .SetText("serial(comb(23.1, 0.7) allpass(5.3, 0.5) fdn(8, 41.2, 0.83) filter(lowpass, 8000))");
    }
}

const ZXMLNode& Settings()
{
    // Never destroyed: the node pools it returns to may be gone at exit.
    static ZXMLNode* root = []
    {
        ZXMLNode* settings = new ZXMLNode;
        BuildSettings(*settings);
        return settings;
    }();
    return *root;
}

int64_t SavedSize(bool compress, uint8_t disableZBX)
{
    ZXMLDocument::SetDisableZBX(disableZBX);
    ZMemoryStream out;
    ZXMLDocument::Save(Settings(), out, compress);
    ZXMLDocument::SetDisableZBX(0);
    return out.GetSize();
}

// Save throughput in bytes of the uncompressed form, so compressed and plain rates compare directly.
void Save(benchmark::State& state, bool compress, uint8_t disableZBX)
{
    const ZXMLNode& root = Settings();
    const int64_t plainBytes = SavedSize(false, disableZBX);
    state.counters["bytes"] = double(SavedSize(compress, disableZBX));
    ZXMLDocument::SetDisableZBX(disableZBX);
    for (auto _ : state)
    {
        ZMemoryStream out;
        ZXMLDocument::Save(root, out, compress);
        benchmark::DoNotOptimize(out.GetData());
    }
    ZXMLDocument::SetDisableZBX(0);
    state.SetBytesProcessed(state.iterations() * plainBytes);
}

void Load(benchmark::State& state, bool compress, uint8_t disableZBX)
{
    const int64_t plainBytes = SavedSize(false, disableZBX);
    ZXMLDocument::SetDisableZBX(disableZBX);
    ZMemoryStream saved;
    ZXMLDocument::Save(Settings(), saved, compress);
    ZXMLDocument::SetDisableZBX(0);
    state.counters["bytes"] = double(saved.GetSize());
    for (auto _ : state)
    {
        saved.Seek(0, ZStream::kSeekStart);
        ZXMLNode loaded;
        ZXMLDocument::Load(loaded, saved);
        benchmark::DoNotOptimize(loaded.GetChildCount());
    }
    state.SetBytesProcessed(state.iterations() * plainBytes);
}

void BM_SaveZBXZlib(benchmark::State& state) { Save(state, true, 0); }
void BM_LoadZBXZlib(benchmark::State& state) { Load(state, true, 0); }
void BM_SaveZBX(benchmark::State& state) { Save(state, false, 0); }
void BM_LoadZBX(benchmark::State& state) { Load(state, false, 0); }
void BM_SaveXMLText(benchmark::State& state) { Save(state, false, 1); }
void BM_LoadXMLText(benchmark::State& state) { Load(state, false, 1); }
void BM_SaveXMLTextZlib(benchmark::State& state) { Save(state, true, 1); }
void BM_LoadXMLTextZlib(benchmark::State& state) { Load(state, true, 1); }

// Loading into a tree that already holds a document: built aside, then copied in.
void BM_LoadZBXZlibIntoFilledTree(benchmark::State& state)
{
    ZMemoryStream saved;
    ZXMLDocument::Save(Settings(), saved, true);
    ZXMLNode loaded;
    saved.Seek(0, ZStream::kSeekStart);
    ZXMLDocument::Load(loaded, saved);
    for (auto _ : state)
    {
        saved.Seek(0, ZStream::kSeekStart);
        ZXMLDocument::Load(loaded, saved);
        benchmark::DoNotOptimize(loaded.GetChildCount());
    }
    state.SetBytesProcessed(state.iterations() * SavedSize(false, 0));
}
}  // namespace

BENCHMARK(BM_SaveZBXZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadZBXZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveZBX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadZBX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveXMLText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadXMLText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveXMLTextZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadXMLTextZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadZBXZlibIntoFilledTree)->Unit(benchmark::kMillisecond);
