// PNG decoding of an editor background of 2048 x 1024 pixels: ours (LoadPNG from a memory stream into a bitmap)
// beside libpng's own simplified reader (png_image into BGRA memory), the reading loop a user of libpng would
// write, interleaved in alternating batches; the least time per decode of each is kept. Counters: each one's
// milliseconds per decode and the ratio peer / ours (above 1: ours is faster). The picture is drawn here: gradients,
// a fine texture and panels, so that it compresses like artwork rather than like noise or a flat colour.
#include "bench/ZBenchBatch.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/images/ZPNGFile.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
ZBitmap BackgroundPicture()
{
    ZBitmap picture(2048, 1024);
    ZDrawerToZBitmap drawer(picture);
    drawer.FillRectangleGradient(ZRect{0, 0, 2047, 1023}, ZColor(0xFF1A2230u), ZColor(0xFF304058u),
                                 ZGradientDirection::TopToBottom, ZBlendMode::Copy);
    std::mt19937 random(7);
    uint32_t* p = picture.GetPixels();
    for (int32_t i = 0; i < 2048 * 1024; ++i)
    {
        const uint32_t grain = random() % 6;
        p[i] += grain * 0x010101u;
    }
    for (int32_t k = 0; k < 24; ++k)
    {
        const int32_t x = int32_t(k % 8) * 250 + 20, y = int32_t(k / 8) * 330 + 30;
        drawer.FillRoundRectangle(ZRect{x, y, x + 220, y + 290}, 18, ZColor(0xC0283448u), ZBlendMode::AlphaBlend);
        drawer.FillCircle(ZPoint{x + 110, y + 130}, 80, ZColor(0xFF5080C0u), ZBlendMode::AlphaBlend);
        drawer.FillCircle(ZPoint{x + 110, y + 130}, 60, ZColor(0xFF1C2838u), ZBlendMode::AlphaBlend);
        drawer.FillRectangleGradient(ZRect{x + 20, y + 240, x + 200, y + 260}, ZColor(0xFF40A0E0u), ZColor(0xFFE0A040u),
                                     ZGradientDirection::LeftToRight, ZBlendMode::AlphaBlend);
    }
    return picture;
}

void BM_PngDecodeBackground(benchmark::State& state)
{
    const ZBitmap picture = BackgroundPicture();
    ZMemoryStream encoded;
    SavePNGToStream(picture, encoded);
    const auto* bytes = encoded.GetData();
    const auto size = static_cast<size_t>(encoded.GetSize());

    ZBitmap ours;
    std::vector<uint32_t> peer(size_t(2048) * 1024);
    const auto decodeOurs = [&]
    {
        ZMemoryStream stream;
        stream.AttachMemory(const_cast<uint8_t*>(bytes), int64_t(size));
        LoadPNG(ours, stream);
        benchmark::DoNotOptimize(ours.GetPixels());
    };
    const auto decodePeer = [&]
    {
        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_memory(&image, bytes, size) == 0)
            state.SkipWithError("libpng could not read the picture");
        image.format = PNG_FORMAT_BGRA;
        if (png_image_finish_read(&image, nullptr, peer.data(), 0, nullptr) == 0)
            state.SkipWithError("libpng could not decode the picture");
        benchmark::DoNotOptimize(peer.data());
    };
    decodeOurs();
    decodePeer();
    if (std::memcmp(ours.GetPixels(), peer.data(), peer.size() * 4) != 0)
        state.SkipWithError("the two decoders disagree");

    double oursNs = 1e300, peerNs = 1e300;
    int round = 0;
    for (auto _ : state)
    {
        if (round++ % 2 == 0)
        {
            benchbatch::KeepLeast(oursNs, 1, decodeOurs);
            benchbatch::KeepLeast(peerNs, 1, decodePeer);
        }
        else
        {
            benchbatch::KeepLeast(peerNs, 1, decodePeer);
            benchbatch::KeepLeast(oursNs, 1, decodeOurs);
        }
    }
    state.counters["file_bytes"] = double(size);
    state.counters["ours_ms"] = oursNs / 1e6;
    state.counters["libpng_image_ms"] = peerNs / 1e6;
    state.counters["libpng/ours"] = peerNs / oursNs;
}
}

BENCHMARK(BM_PngDecodeBackground)->Iterations(20)->Unit(benchmark::kMillisecond);
