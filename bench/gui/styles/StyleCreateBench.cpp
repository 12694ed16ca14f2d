// Making the editor's style at GUI start: the built-in "zstyle" library read and every element of the textured
// style loaded with its pictures decoded, tinted and reduced to the scale, the 138 standard icons and the sixteen
// cursors decoded (ours, scale 1), and the per-window instance a window of scale 2 asks for, its icons decoded
// from the large set; beside decoding the same pictures (the style's, the small icons and the cursors) as PNG files
// with libpng's simplified reader (png_image into BGRA memory), the least a style made of PNG pictures would pay
// before any tinting or scaling. Interleaved in alternating batches, the least time of each kept; counters in
// milliseconds and the ratio peer / ours (above 1: ours is faster). The targets: under 30 ms for the style, under 5 ms
// for an instance.
#include "bench/ZBenchBatch.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/images/ZPNGFile.h"
#include "library/gui/images/ZTGAFile.h"
#include "library/gui/styles/ZTexturedStyle.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/gui/text/ZFont.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/runtime/ZLibraryGlobals.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
ZResourceLibrary& BuiltInLibraryResource(ZResource*& resource)
{
    InstallBuiltInResources();
    ZResourceLibrary& registry = ZLibraryGlobals::Get().GetResourceLibrary();
    resource = &registry.FindResource(ZString("zstyle"));
    return registry;
}

// What a style decodes only on first use.
void DecodeIconsAndCursors(ZStyle& style)
{
    for (int32_t i = 0; i < kStdIconCount; ++i)
        benchmark::DoNotOptimize(style.GetStdIcon(i, nullptr, ZControlState::Enabled));
    for (int32_t kind = 0; kind < kStandardCursorKinds; ++kind)
        benchmark::DoNotOptimize(style.GetCursor(ZCursorKind(kind)));
}

std::unique_ptr<ZTexturedStyle> MakeStyle()
{
    ZResource* resource = nullptr;
    ZResourceLibrary& registry = BuiltInLibraryResource(resource);
    auto library = std::make_unique<ZResourceLibrary>();
    library->LoadIndex(registry.GetResourceStream(*resource));
    auto style = std::make_unique<ZTexturedStyle>();
    style->SetResources(std::move(library));
    style->LoadDefinition(nullptr);
    return style;
}

void AddPng(std::vector<std::vector<uint8_t>>& files, const ZBitmap& bitmap)
{
    ZMemoryStream encoded;
    SavePNGToStream(bitmap, encoded);
    const auto* bytes = static_cast<const uint8_t*>(encoded.GetData());
    files.emplace_back(bytes, bytes + encoded.GetSize());
}

// The style's pictures, its small icons (white, the coverage as alpha) and its cursors as PNG files.
std::vector<std::vector<uint8_t>> PicturesAsPng()
{
    std::vector<std::vector<uint8_t>> files;
    auto style = MakeStyle();
    for (int32_t i = 0; i < kStdIconCount; ++i)
    {
        const ZAlphaMask& icon = *style->GetStdIcon(i, nullptr, ZControlState::Enabled);
        ZBitmap bitmap(icon.GetWidth(), icon.GetHeight());
        for (int32_t y = 0; y < icon.GetHeight(); ++y)
            for (int32_t x = 0; x < icon.GetWidth(); ++x)
                bitmap.PixelAt(x, y) = uint32_t(icon.CoverageAt(x, y)) << 24 | 0xFFFFFFu;
        AddPng(files, bitmap);
    }
    for (int32_t kind = 0; kind < kStandardCursorKinds; ++kind)
        AddPng(files, style->GetCursor(ZCursorKind(kind))->image);
    ZResourceLibrary& library = style->GetResources();
    for (int32_t i = 0; i < library.GetResourceCount(); ++i)
    {
        ZResource& resource = library.GetResource(i);
        ZBitmap bitmap;
        try
        {
            LoadTGA(bitmap, library.GetResourceStream(resource), true);
        }
        catch (const ZException&)
        {
            continue;  // the alpha masks
        }
        AddPng(files, bitmap);
    }
    return files;
}

void BM_StyleAtGuiStart(benchmark::State& state)
{
    ZFont::InitLibrary();
    const std::vector<std::vector<uint8_t>> pngs = PicturesAsPng();
    std::vector<uint32_t> pixels;
    const auto makeStyle = []
    {
        auto style = MakeStyle();
        DecodeIconsAndCursors(*style);
        benchmark::DoNotOptimize(style.get());
    };
    const auto decodePng = [&]
    {
        for (const std::vector<uint8_t>& file : pngs)
        {
            png_image image;
            std::memset(&image, 0, sizeof(image));
            image.version = PNG_IMAGE_VERSION;
            if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0)
                state.SkipWithError("libpng could not read a picture");
            image.format = PNG_FORMAT_BGRA;
            pixels.resize(size_t(image.width) * image.height);
            if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0)
                state.SkipWithError("libpng could not decode a picture");
            benchmark::DoNotOptimize(pixels.data());
        }
    };
    auto base = MakeStyle();
    const auto makeInstance = [&]
    {
        // LoadDefinition drops the instances, so each round builds the scale-2 one anew.
        base->LoadDefinition(nullptr);
        ZStyle& instance = base->GetInstanceForScale(2.0);
        for (int32_t i = 0; i < kStdIconCount; ++i)
            benchmark::DoNotOptimize(instance.GetStdIcon(i, nullptr, ZControlState::Enabled));
        benchmark::DoNotOptimize(&instance);
    };
    double styleNs = 1e300, pngNs = 1e300, instanceNs = 1e300, reloadNs = 1e300;
    int round = 0;
    for (auto _ : state)
    {
        if (round++ % 2 == 0)
        {
            benchbatch::KeepLeast(styleNs, 1, makeStyle);
            benchbatch::KeepLeast(pngNs, 1, decodePng);
        }
        else
        {
            benchbatch::KeepLeast(pngNs, 1, decodePng);
            benchbatch::KeepLeast(styleNs, 1, makeStyle);
        }
        benchbatch::KeepLeast(reloadNs, 1, [&] { base->LoadDefinition(nullptr); });
        benchbatch::KeepLeast(instanceNs, 1, makeInstance);
    }
    base.reset();
    state.counters["pictures"] = double(pngs.size());
    state.counters["style_ms"] = styleNs / 1e6;
    state.counters["instance_x2_ms"] = (instanceNs - reloadNs) / 1e6;
    state.counters["libpng_pictures_ms"] = pngNs / 1e6;
    state.counters["libpng/ours"] = pngNs / styleNs;
    ZFont::DoneLibrary();
}
}  // namespace

BENCHMARK(BM_StyleAtGuiStart)->Iterations(20)->Unit(benchmark::kMillisecond);
