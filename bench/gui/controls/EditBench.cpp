// A megabyte of text in a multi-line edit 600 pixels wide (13-pixel Roboto): one typed character at its end (the
// whole line table rebuilt, as every edit does) and one paint of the visible page, beside the loop a programmer
// writes for the same wrap: words measured with FT_Get_Advance over a table of advances for codes 0 to 255 (filled
// outside the timing) and broken greedily at the same width. Interleaved in alternating batches; the least time of
// each is kept. Counters: milliseconds per keystroke and per paint, the peer's wrap, and the ratio peer / ours
// (above 1: ours is faster). The font is read from Debian's fonts-roboto-unhinted; no data folder is touched.
#include "bench/ZBenchBatch.h"
#include "bench/gui/controls/ZBenchFontStyle.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/text/ZFont.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kWidth = 600;
constexpr int32_t kHeight = 400;
constexpr int32_t kPixelSize = 13;

std::u16string Megabyte()
{
    static const char16_t* const words[] = {u"decay ", u"room ", u"diffusion ", u"pre-delay ", u"width\n", u"damp "};
    std::u16string text;
    uint32_t state = 7;
    while (text.size() < (1u << 20))
    {
        state = state * 1103515245u + 12345u;
        text += words[(state >> 16) % std::size(words)];
    }
    text.resize(1u << 20);
    return text;
}

// The greedy wrap of the same text: advances from a table, a line broken after its last blank.
int64_t PeerWrap(const std::u16string& text, const std::vector<int32_t>& advance, int32_t width)
{
    int64_t lines = 0;
    int32_t x = 0, sinceBreak = 0;
    for (char16_t c : text)
    {
        if (c == u'\n')
        {
            ++lines;
            x = sinceBreak = 0;
            continue;
        }
        const int32_t w = advance[c & 255];
        if (x + w > width)
        {
            ++lines;
            x = sinceBreak;
            sinceBreak = 0;
        }
        x += w;
        sinceBreak = c == u' ' ? 0 : sinceBreak + w;
    }
    return lines + 1;
}

void BM_MegabyteEdit(benchmark::State& state)
{
    if (!std::filesystem::exists(benchfont::kRoboto))
    {
        state.SkipWithError("fonts-roboto-unhinted is not installed");
        return;
    }
    const std::vector<uint8_t> bytes = benchfont::ReadRoboto();
    const std::u16string text = Megabyte();

    ZFont::InitLibrary();
    {
        ZFont font;
        benchfont::LoadRoboto(font, bytes, kPixelSize);
        benchfont::BenchStyle style(font);
        ZEdit edit(nullptr, ZString("edit"), ZString(), false);
        edit.GetPaintHook().SetStyle(&style);
        edit.SetMultiLine(true);
        edit.SetBounds(0, 0, kWidth, kHeight);
        edit.SetText(ZString(std::u16string_view(text)));
        edit.SetCursorPos(int32_t(text.size()));
        ZBitmap target(kWidth, kHeight);
        ZDrawerToZBitmap drawer(target);
        drawer.SetStyle(&style, &edit);

        FT_Library library = nullptr;
        FT_Init_FreeType(&library);
        FT_Face face = nullptr;
        FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face);
        FT_Set_Pixel_Sizes(face, 0, kPixelSize);
        std::vector<int32_t> advance(256);
        for (uint32_t code = 0; code < 256; ++code)
        {
            FT_Fixed a = 0;
            FT_Get_Advance(face, FT_Get_Char_Index(face, code), FT_LOAD_FORCE_AUTOHINT, &a);
            advance[code] = int32_t(a >> 16);
        }

        double keystroke = 1e300, paint = 1e300, peer = 1e300;
        int round = 0;
        for (auto _ : state)
        {
            for (int k = 0; k < 3; ++k)
            {
                switch ((round + k) % 3)
                {
                case 0:
                    benchbatch::KeepLeast(keystroke, 1, [&] { edit.InsertChar(u'x'); });
                    break;
                case 1:
                    benchbatch::KeepLeast(paint, 1, [&] { edit.Paint(drawer, ZRect{0, 0, kWidth - 1, kHeight - 1}); });
                    break;
                default:
                    benchbatch::KeepLeast(peer, 1,
                                          [&] { benchmark::DoNotOptimize(PeerWrap(text, advance, kWidth - 1)); });
                    break;
                }
                benchmark::ClobberMemory();
            }
            ++round;
        }
        state.counters["keystroke_ms"] = keystroke * 1e-6;
        state.counters["paint_ms"] = paint * 1e-6;
        state.counters["peer_wrap_ms"] = peer * 1e-6;
        state.counters["peer/keystroke"] = peer / keystroke;
        state.counters["lines"] = double(edit.GetLines().size());
        edit.GetPaintHook().SetStyle(nullptr);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    ZFont::DoneLibrary();
}
}  // namespace

BENCHMARK(BM_MegabyteEdit)->MinTime(2.0)->Unit(benchmark::kMillisecond);
