// A 2000-word help page (13-pixel Roboto, 600 pixels wide) as rich text, beside the same characters as one plain
// text through ZTextLayout. The rich page has a paragraph every 97 words and a bold or green run every few words
// (about 500 runs), as help texts do. Measured: the layout pass alone (the rich document's Layout against one
// ZTextLayout measuring the plain text) and layout with painting through the software drawer (Layout and Paint
// against ZDrawer::AlignedTextOut). Interleaved in alternating batches, the least time per page kept. Counters:
// nanoseconds per page and the ratios rich / plain (above 1: the rich text costs more). The font is read from
// Debian's fonts-roboto-unhinted; no system font scan runs, so no data folder is touched.
#include "bench/ZBenchBatch.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/text/ZFont.h"
#include "library/gui/text/ZTextLayout.h"
#include "library/gui/text/rich/ZRichText.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr const char* kRichBenchRoboto = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";
constexpr int32_t kRichPageWidth = 600;
constexpr int32_t kRichPixelSize = 13;

// The same words as plain text (line feeds between paragraphs) and as markup.
void RichHelpPages(std::string& plain, std::string& rich)
{
    static const char* const words[] = {"the",    "decay",   "time",      "sets",    "how",    "long",        "tail",
                                        "rings",  "after",   "sound",     "stops;",  "early",  "reflections", "follow",
                                        "room",   "size,",   "diffusion", "blurs",   "echoes", "into",        "a",
                                        "smooth", "wash.",   "Pre-delay", "keeps",   "attack", "clear",       "while",
                                        "the",    "damping", "filter",    "darkens", "high",   "frequencies."};
    uint32_t state = 12345;
    for (int i = 0; i < 2000; ++i)
    {
        state = state * 1103515245u + 12345u;
        const std::string word = words[(state >> 16) % std::size(words)];
        plain += word;
        if (i % 9 == 4)
            rich += "<b>" + word + "</b>";
        else if (i % 7 == 2)
            rich += "<cgreen>" + word + "</cgreen>";
        else
            rich += word;
        const bool paragraphEnd = i % 97 == 96;
        plain += paragraphEnd ? "\n" : " ";
        rich += paragraphEnd ? "<p>" : " ";
    }
}

class RichBenchDrawer : public ZDrawerToZBitmap
{
public:
    explicit RichBenchDrawer(ZBitmap& target) : ZDrawerToZBitmap(target) {}
    const ZGlyphLayout* GetFont(ZFontSlot index) override { return index == ZFontSlot::Bold ? bold : normal; }
    ZColor GetColor(int32_t index) override { return index == 3 ? ZColor(0xFF60E060u) : ZColor(0xFFE8ECF4u); }
    const ZFont* normal = nullptr;
    const ZFont* bold = nullptr;
};

void BM_RichHelpPage(benchmark::State& state)
{
    if (!std::filesystem::exists(kRichBenchRoboto))
    {
        state.SkipWithError("fonts-roboto-unhinted is not installed");
        return;
    }
    std::string plainPage, richPage;
    RichHelpPages(plainPage, richPage);
    const ZString plainText = ZString::FromCString(plainPage.c_str());
    std::ifstream file(kRichBenchRoboto, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    ZFont::InitLibrary();
    {
        ZFont normal, bold;
        for (ZFont* font : {&normal, &bold})
        {
            ZMemoryStream stream;
            stream.Write(bytes.data(), int64_t(bytes.size()));
            stream.Seek(0, 0);
            font->LoadFromStream(stream, font == &bold, false, -kRichPixelSize, 0);
        }
        ZBitmap target(kRichPageWidth, 2400);
        RichBenchDrawer drawer(target);
        drawer.normal = &normal;
        drawer.bold = &bold;
        const ZRect rect{0, 0, kRichPageWidth - 1, 2399};
        const ZColor color(0xFFE8ECF4u);

        ZRichText document;
        document.SetText(ZString::FromCString(richPage.c_str()));
        ZRichTextPaintContext context{&document, &drawer, ZFontSlot::Control, color};

        double richLayout = 1e300, plainLayout = 1e300, richPaint = 1e300, plainPaint = 1e300;
        int round = 0;
        for (auto _ : state)
        {
            for (int k = 0; k < 4; ++k)
            {
                switch ((round + k) % 4)
                {
                case 0:
                    benchbatch::KeepLeast(
                        richLayout, 1,
                        [&] { benchmark::DoNotOptimize(document.Layout(context, kRichPageWidth, 2400)); });
                    break;
                case 1:
                    benchbatch::KeepLeast(plainLayout, 1,
                                          [&]
                                          {
                                              ZStringTextSource source(plainText, normal);
                                              const ZTextLayout layout(rect, source, ZTextFlags::None);
                                              benchmark::DoNotOptimize(layout.GetTotalHeight());
                                          });
                    break;
                case 2:
                    benchbatch::KeepLeast(richPaint, 1,
                                          [&]
                                          {
                                              document.Layout(context, kRichPageWidth, 2400);
                                              document.Paint(context, rect, false);
                                          });
                    break;
                default:
                    benchbatch::KeepLeast(plainPaint, 1,
                                          [&] {
                                              drawer.AlignedTextOut(normal, rect, plainText, ZTextFlags::None, color,
                                                                    ZBlendMode::AlphaBlend);
                                          });
                    break;
                }
                benchmark::ClobberMemory();
            }
            ++round;
        }
        state.counters["rich_layout_ns"] = richLayout;
        state.counters["plain_layout_ns"] = plainLayout;
        state.counters["rich_paint_ns"] = richPaint;
        state.counters["plain_paint_ns"] = plainPaint;
        state.counters["layout_rich/plain"] = richLayout / plainLayout;
        state.counters["paint_rich/plain"] = richPaint / plainPaint;
    }
    ZFont::DoneLibrary();
}
}  // namespace

BENCHMARK(BM_RichHelpPage)->MinTime(1.0)->Unit(benchmark::kMicrosecond);
