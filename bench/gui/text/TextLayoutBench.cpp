// Text layout and rendering of a 2000-word help page (13-pixel Roboto, wrapped to 600 pixels) through the text
// layer and the software drawer, beside the same page rendered by a plain FreeType loop: words measured with
// FT_Get_Advance and wrapped greedily, each glyph then loaded and rendered with FT_Load_Char and its coverage blended
// into the same bitmap, and beside the same loop over glyphs FreeType rendered once into a table of codes 0 to 255
// (the loop a programmer writes next; ours also caches). (FreeType's own cache, FTC_SBitCache, measured about 3 us per
// hit on this FreeType 2.12, no faster than rendering again, so it is left out.) Interleaved in alternating batches;
// the least time per page of each is kept. Counters: nanoseconds per page and the ratio peer / ours (above 1: ours is
// faster), and our layout pass alone. The font is read from Debian's fonts-roboto-unhinted; no system font scan runs,
// so no data folder is touched.
#include "bench/ZBenchBatch.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/text/ZFont.h"
#include "library/gui/text/ZTextLayout.h"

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
constexpr const char* kBenchRoboto = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";
constexpr int32_t kPageWidth = 600;
constexpr int32_t kPixelSize = 13;

std::string HelpPage()
{
    static const char* const words[] = {"the",    "decay",   "time",      "sets",    "how",    "long",        "tail",
                                        "rings",  "after",   "sound",     "stops;",  "early",  "reflections", "follow",
                                        "room",   "size,",   "diffusion", "blurs",   "echoes", "into",        "a",
                                        "smooth", "wash.",   "Pre-delay", "keeps",   "attack", "clear",       "while",
                                        "the",    "damping", "filter",    "darkens", "high",   "frequencies."};
    std::string page;
    uint32_t state = 12345;
    for (int i = 0; i < 2000; ++i)
    {
        state = state * 1103515245u + 12345u;
        page += words[(state >> 16) % std::size(words)];
        page += (i % 97 == 96) ? "\n" : " ";
    }
    return page;
}

std::vector<uint8_t> ReadFontFile()
{
    std::ifstream file(kBenchRoboto, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Coverage of one glyph blended into the BGRA target in a colour, clipped to the bitmap.
void BlendGlyph(ZBitmap& target, const uint8_t* coverage, int32_t width, int32_t rows, int32_t pitch, int32_t x0,
                int32_t y0, uint32_t color)
{
    for (int32_t y = 0; y < rows; ++y)
    {
        const int32_t ty = y0 + y;
        if (ty < 0 || ty >= target.GetHeight())
            continue;
        uint32_t* row = target.GetPixels() + size_t(ty) * target.GetWidth();
        for (int32_t x = 0; x < width; ++x)
        {
            const int32_t tx = x0 + x;
            const uint32_t m = coverage[y * pitch + x];
            if (m == 0 || tx < 0 || tx >= target.GetWidth())
                continue;
            const uint32_t d = row[tx];
            uint32_t out = d & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8)
            {
                const uint32_t dc = (d >> shift) & 255, sc = (color >> shift) & 255;
                out |= ((dc * (255 - m) + sc * m) >> 8) << shift;
            }
            row[tx] = out;
        }
    }
}

// The plain loop: greedy wrapping by 26.6 advances, the glyphs of each word rendered as it is placed.
template <class Glyph>
void PeerPage(const std::string& page, int32_t lineHeight, int32_t ascent, ZBitmap& target, Glyph&& glyph)
{
    int32_t penX = 0, penY = 0;
    size_t at = 0;
    while (at < page.size() && penY < target.GetHeight())
    {
        size_t end = at;
        while (end < page.size() && page[end] != ' ' && page[end] != '\n')
            ++end;
        int32_t wordWidth = 0;
        for (size_t i = at; i < end; ++i)
            wordWidth += glyph(uint8_t(page[i]), nullptr, 0, 0);
        if (penX > 0 && penX + wordWidth > kPageWidth)
        {
            penX = 0;
            penY += lineHeight;
        }
        for (size_t i = at; i < end; ++i)
            penX += glyph(uint8_t(page[i]), &target, penX, penY + ascent);
        if (end < page.size())
        {
            if (page[end] == '\n')
            {
                penX = 0;
                penY += lineHeight;
            }
            else
            {
                penX += glyph(' ', nullptr, 0, 0);
            }
        }
        at = end + 1;
    }
}

void BM_HelpPage(benchmark::State& state)
{
    if (!std::filesystem::exists(kBenchRoboto))
    {
        state.SkipWithError("fonts-roboto-unhinted is not installed");
        return;
    }
    const std::string page = HelpPage();
    const ZString text = ZString::FromCString(page.c_str());
    std::vector<uint8_t> bytes = ReadFontFile();

    ZFont::InitLibrary();
    {
        ZFont font;
        ZMemoryStream stream;
        stream.Write(bytes.data(), int64_t(bytes.size()));
        stream.Seek(0, 0);
        font.LoadFromStream(stream, false, false, -kPixelSize, 0);
        const int32_t lineHeight = font.GetFace()->GetLineHeight();
        const int32_t ascent = font.GetFace()->GetAscent();

        ZBitmap target(kPageWidth, 2400);
        ZDrawerToZBitmap drawer(target);
        const ZRect rect{0, 0, kPageWidth - 1, 2399};
        const ZColor color(0xFFE8ECF4u);

        FT_Library library = nullptr;
        FT_Init_FreeType(&library);
        FT_Face face = nullptr;
        FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face);
        FT_Set_Pixel_Sizes(face, 0, kPixelSize);
        auto plainGlyph = [&](uint32_t code, ZBitmap* into, int32_t x, int32_t baseline)
        {
            if (into == nullptr)
            {
                FT_Fixed advance = 0;
                FT_Get_Advance(face, FT_Get_Char_Index(face, code), FT_LOAD_FORCE_AUTOHINT, &advance);
                return int32_t(advance >> 16);
            }
            if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT) != 0)
                return 0;
            const FT_GlyphSlot slot = face->glyph;
            BlendGlyph(*into, slot->bitmap.buffer, int32_t(slot->bitmap.width), int32_t(slot->bitmap.rows),
                       slot->bitmap.pitch, x + slot->bitmap_left, baseline - slot->bitmap_top, color.GetARGB());
            return int32_t(slot->advance.x >> 6);
        };

        // The loop a programmer writes next: the same, over glyphs rendered once into a table (outside the timing).
        struct CachedGlyph
        {
            std::vector<uint8_t> coverage;
            int32_t width = 0, rows = 0, left = 0, top = 0, advance = 0;
        };
        std::vector<CachedGlyph> table(256);
        for (uint32_t code = 0; code < 256; ++code)
        {
            if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT) != 0)
                continue;
            const FT_GlyphSlot slot = face->glyph;
            CachedGlyph& g = table[code];
            g.width = int32_t(slot->bitmap.width);
            g.rows = int32_t(slot->bitmap.rows);
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.advance = int32_t(slot->advance.x >> 6);
            for (int32_t y = 0; y < g.rows; ++y)
                g.coverage.insert(g.coverage.end(), slot->bitmap.buffer + y * slot->bitmap.pitch,
                                  slot->bitmap.buffer + y * slot->bitmap.pitch + g.width);
        }
        auto tableGlyph = [&](uint32_t code, ZBitmap* into, int32_t x, int32_t baseline)
        {
            const CachedGlyph& g = table[code & 255];
            if (into != nullptr && !g.coverage.empty())
                BlendGlyph(*into, g.coverage.data(), g.width, g.rows, g.width, x + g.left, baseline - g.top,
                           color.GetARGB());
            return g.advance;
        };

        double ours = 1e300, layoutOnly = 1e300, plain = 1e300, tabled = 1e300;
        int round = 0;
        for (auto _ : state)
        {
            for (int k = 0; k < 4; ++k)
            {
                switch ((round + k) % 4)
                {
                case 0:
                    benchbatch::KeepLeast(
                        ours, 1,
                        [&]
                        { drawer.AlignedTextOut(font, rect, text, ZTextFlags::None, color, ZBlendMode::AlphaBlend); });
                    break;
                case 1:
                    benchbatch::KeepLeast(layoutOnly, 1,
                                          [&]
                                          {
                                              ZStringTextSource source(text, font);
                                              ZTextLayout layout(rect, source, ZTextFlags::None);
                                              ZGlyphPlacement p;
                                              int64_t sum = 0;
                                              while (layout.NextGlyph(p))
                                                  sum += p.x;
                                              benchmark::DoNotOptimize(sum);
                                          });
                    break;
                case 2:
                    benchbatch::KeepLeast(plain, 1, [&] { PeerPage(page, lineHeight, ascent, target, plainGlyph); });
                    break;
                default:
                    benchbatch::KeepLeast(tabled, 1, [&] { PeerPage(page, lineHeight, ascent, target, tableGlyph); });
                    break;
                }
                benchmark::ClobberMemory();
            }
            ++round;
        }
        state.counters["ours_ns"] = ours;
        state.counters["ours_layout_only_ns"] = layoutOnly;
        state.counters["freetype_plain_ns"] = plain;
        state.counters["freetype_table_ns"] = tabled;
        state.counters["plain/ours"] = plain / ours;
        state.counters["table/ours"] = tabled / ours;
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    ZFont::DoneLibrary();
}
}  // namespace

BENCHMARK(BM_HelpPage)->MinTime(1.0)->Unit(benchmark::kMicrosecond);
