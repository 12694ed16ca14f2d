// Documents beside the libraries users know: a large plug-in state loaded from and saved as indented XML
// text (1.34 MB) by our reader and writer, pugixml and libxml2, and the same state as ZBX. The peers are
// linked by this benchmark only. Runs are repeated and randomly interleaved by default; at the end the
// medians are printed as ratios (peer time / our time: above 1 we are faster). The Build benchmarks time
// our loads without the tree's destruction (done with the clock stopped) and the Free benchmarks the
// destruction alone, to tell the two costs apart.
//
//   build/bench/bench/DocumentBench                      # everything, with the ratio table
//   build/bench/bench/DocumentBench --benchmark_filter=Zlib
#include "bench/ZBenchRatios.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/streams/ZZlibStream.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/io/xml/ZXMLWriter.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <pugixml.hpp>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

std::string Bytes(const ZMemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       size_t(const_cast<ZMemoryStream&>(stream).GetSize()));
}

std::string Saved(const ZXMLNode& root, bool compress, uint8_t disableZBX)
{
    ZXMLDocument::SetDisableZBX(disableZBX);
    ZMemoryStream out;
    ZXMLDocument::Save(root, out, compress);
    ZXMLDocument::SetDisableZBX(0);
    return Bytes(out);
}

// Everything the benchmarks share, built once and never destroyed (the node pools may be gone at exit).
struct Inputs
{
    ZXMLNode typed;  // values with their types, as the plug-in holds them
    std::string text;  // indented XML text of it
    std::string zbx;
    std::string zbxZlib;
    ZXMLNode fromText;  // the text loaded back: every value a text, as the peers hold it
    pugi::xml_document pugiDocument;
    xmlDocPtr libxmlDocument = nullptr;
};

Inputs& Shared()
{
    static Inputs* inputs = []
    {
        auto* in = new Inputs;
        BuildSettings(in->typed);
        in->text = Saved(in->typed, false, 1);
        in->zbx = Saved(in->typed, false, 0);
        in->zbxZlib = Saved(in->typed, true, 0);
        ZMemoryStream source;
        source.AttachMemory(in->text.data(), int64_t(in->text.size()));
        ZXMLDocument::Load(in->fromText, source);
        in->pugiDocument.load_buffer(in->text.data(), in->text.size());
        in->libxmlDocument = xmlReadMemory(in->text.data(), int(in->text.size()), nullptr, nullptr, 0);
        return in;
    }();
    return *inputs;
}

void LoadOurs(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state)
    {
        ZMemoryStream source;
        source.AttachMemory(const_cast<char*>(bytes.data()), int64_t(bytes.size()));
        ZXMLNode root;
        ZXMLDocument::Load(root, source);
        benchmark::DoNotOptimize(root.GetChildCount());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(Shared().text.size()));
}

void SaveOurs(benchmark::State& state, const ZXMLNode& root, bool compress, uint8_t disableZBX)
{
    ZXMLDocument::SetDisableZBX(disableZBX);
    int64_t size = 0;
    for (auto _ : state)
    {
        ZMemoryStream out;
        ZXMLDocument::Save(root, out, compress);
        size = out.GetSize();
        benchmark::DoNotOptimize(out.GetData());
    }
    ZXMLDocument::SetDisableZBX(0);
    state.counters["bytes"] = double(size);
    state.SetBytesProcessed(state.iterations() * int64_t(Shared().text.size()));
}

// The build alone: the tree of each round is destroyed with the clock stopped.
void BuildOurs(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state)
    {
        ZMemoryStream source;
        source.AttachMemory(const_cast<char*>(bytes.data()), int64_t(bytes.size()));
        auto root = std::make_unique<ZXMLNode>();
        ZXMLDocument::Load(*root, source);
        benchmark::DoNotOptimize(root->GetChildCount());
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
}

// The tree's destruction alone: each round's load is done with the clock stopped.
void FreeOurs(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        ZMemoryStream source;
        source.AttachMemory(const_cast<char*>(bytes.data()), int64_t(bytes.size()));
        auto root = std::make_unique<ZXMLNode>();
        ZXMLDocument::Load(*root, source);
        state.ResumeTiming();
        root.reset();
    }
}

// ---- XML text: load ----

void BM_LoadText_Ours(benchmark::State& state) { LoadOurs(state, Shared().text); }

void BM_LoadText_Pugixml(benchmark::State& state)
{
    const std::string& text = Shared().text;
    for (auto _ : state)
    {
        pugi::xml_document document;
        document.load_buffer(text.data(), text.size());
        benchmark::DoNotOptimize(document.first_child());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

void BM_LoadText_Libxml2(benchmark::State& state)
{
    const std::string& text = Shared().text;
    for (auto _ : state)
    {
        xmlDocPtr document = xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr, 0);
        benchmark::DoNotOptimize(document);
        xmlFreeDoc(document);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

// ---- XML text: save the tree read from it, indented ----

void BM_SaveText_Ours(benchmark::State& state) { SaveOurs(state, Shared().fromText, false, 1); }

void BM_SaveText_Pugixml(benchmark::State& state)
{
    struct Writer : pugi::xml_writer
    {
        void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
        std::string out;
    };
    for (auto _ : state)
    {
        Writer writer;
        Shared().pugiDocument.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
        benchmark::DoNotOptimize(writer.out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(Shared().text.size()));
}

void BM_SaveText_Libxml2(benchmark::State& state)
{
    for (auto _ : state)
    {
        xmlChar* memory = nullptr;
        int size = 0;
        xmlDocDumpFormatMemory(Shared().libxmlDocument, &memory, &size, 1);
        benchmark::DoNotOptimize(memory);
        xmlFree(memory);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(Shared().text.size()));
}

// ---- ZBX, plain and compressed; the typed tree ----

void BM_LoadZBX_Ours(benchmark::State& state) { LoadOurs(state, Shared().zbx); }
void BM_BuildText_Ours(benchmark::State& state) { BuildOurs(state, Shared().text); }
void BM_BuildZBX_Ours(benchmark::State& state) { BuildOurs(state, Shared().zbx); }
void BM_FreeText_Ours(benchmark::State& state) { FreeOurs(state, Shared().text); }
void BM_FreeZBX_Ours(benchmark::State& state) { FreeOurs(state, Shared().zbx); }
void BM_LoadZBXZlib_Ours(benchmark::State& state) { LoadOurs(state, Shared().zbxZlib); }
void BM_SaveZBX_Ours(benchmark::State& state) { SaveOurs(state, Shared().typed, false, 0); }
void BM_SaveZBXZlib_Ours(benchmark::State& state) { SaveOurs(state, Shared().typed, true, 0); }
void BM_SaveTypedText_Ours(benchmark::State& state) { SaveOurs(state, Shared().typed, false, 1); }

// The zlib level of compressed documents: time and size at each level for the typed state as ZBX.
void BM_ZlibLevel(benchmark::State& state)
{
    const int32_t level = int32_t(state.range(0));
    const std::string& zbx = Shared().zbx;
    int64_t size = 0;
    for (auto _ : state)
    {
        ZMemoryStream out;
        ZZlibStream deflater;
        deflater.Attach(&out, true, level * 10 + 1);
        deflater.Write(zbx.data(), int64_t(zbx.size()));
        deflater.Finish();
        deflater.Terminate();
        size = out.GetSize();
    }
    state.counters["bytes"] = double(size);
}
}  // namespace

BENCHMARK(BM_LoadText_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadText_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadText_Libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveText_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveText_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveText_Libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadZBX_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildText_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildZBX_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeText_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeZBX_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadZBXZlib_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveZBX_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveZBXZlib_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTypedText_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibLevel)->DenseRange(1, 9)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchratios::RatioReporter reporter(
        {
            {"load XML text: pugixml / ours", "BM_LoadText_Pugixml", "BM_LoadText_Ours"},
            {"load XML text: libxml2 / ours", "BM_LoadText_Libxml2", "BM_LoadText_Ours"},
            {"save indented text: pugixml / ours", "BM_SaveText_Pugixml", "BM_SaveText_Ours"},
            {"save indented text: libxml2 / ours", "BM_SaveText_Libxml2", "BM_SaveText_Ours"},
            {"pugixml text load / our ZBX load", "BM_LoadText_Pugixml", "BM_LoadZBX_Ours"},
        },
        40);
    return benchratios::RunInterleaved(argc, argv, reporter, [] { Shared(); });
}
