// A list box of 10 000 rows, 300 x 400 pixels (13-pixel Roboto): one page scroll (Page Down, wrapping to Home at
// the end) with the paint of the page it shows, beside cairo drawing the same page's row texts and the current
// row's bar with a FreeType face (the loop a programmer writes to paint a page of rows). Interleaved in
// alternating batches; the least time of each is kept. Counters: milliseconds per page scroll, per cairo page and
// per refresh of all rows (the cost of opening the list or of a refresh after a sort), and the ratio
// cairo / ours (above 1: ours is faster). The font is read from Debian's fonts-roboto-unhinted.
#include "bench/ZBenchBatch.h"
#include "bench/gui/controls/ZBenchFontStyle.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/controls/lists/ZListBox.h"
#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/text/ZFont.h"
#include "library/gui/window/ZInputEvent.h"

#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kWidth = 300;
constexpr int32_t kHeight = 400;
constexpr int32_t kPixelSize = 13;
constexpr int32_t kRows = 10000;

std::string RowText(int32_t i) { return "Preset " + std::to_string((i * 7919) % kRows) + " Hall"; }

// The same page through cairo: a row's text per row in view, the current row's bar under its text.
void CairoPage(cairo_t* cr, cairo_font_face_t* font, int32_t first, int32_t rowHeight, int32_t current)
{
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
    cairo_paint(cr);
    cairo_set_font_face(cr, font);
    cairo_set_font_size(cr, kPixelSize);
    for (int32_t i = first, y = 0; i < kRows && y < kHeight; ++i, y += rowHeight)
    {
        if (i == current)
        {
            cairo_set_source_rgb(cr, 0.2, 0.4, 0.7);
            cairo_rectangle(cr, 0, y, kWidth, rowHeight);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        cairo_move_to(cr, 4, y + rowHeight - 4);
        cairo_show_text(cr, RowText(i).c_str());
    }
}

void BM_TenThousandRowList(benchmark::State& state)
{
    if (!std::filesystem::exists(benchfont::kRoboto))
    {
        state.SkipWithError("fonts-roboto-unhinted is not installed");
        return;
    }
    const std::vector<uint8_t> bytes = benchfont::ReadRoboto();

    ZFont::InitLibrary();
    {
        ZFont font;
        benchfont::LoadRoboto(font, bytes, kPixelSize);
        benchfont::BenchStyle style(font);
        ZItemListBox list(nullptr, ZString("list"));
        list.GetPaintHook().SetStyle(&style);
        for (int32_t i = 0; i < kRows; ++i)
            list.AddItem(ZString::FromCString(RowText(i).c_str()));
        list.SetBounds(0, 0, kWidth, kHeight);
        list.Relayout();
        list.Refresh();
        ZBitmap target(kWidth, kHeight);
        ZDrawerToZBitmap drawer(target);
        drawer.SetStyle(&style, &list);

        FT_Library library = nullptr;
        FT_Init_FreeType(&library);
        FT_Face face = nullptr;
        FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face);
        cairo_font_face_t* cairoFont = cairo_ft_font_face_create_for_ft_face(face, 0);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        cairo_t* cr = cairo_create(surface);

        ZInputEvent pageDown;
        pageDown.kind = ZInputKind::KeyDown;
        pageDown.virtualKey = kVirtualKeyPageDown;
        double scroll = 1e300, peer = 1e300, refresh = 1e300;
        int round = 0;
        int32_t peerFirst = 0;
        for (auto _ : state)
        {
            for (int k = 0; k < 3; ++k)
            {
                switch ((round + k) % 3)
                {
                case 0:
                    benchbatch::KeepLeast(scroll, 8,
                                          [&]
                                          {
                                              if (list.GetCurrent() >= kRows - 1)
                                                  list.SelectIndex(0, false);
                                              list.OnInputEvent(pageDown);
                                              list.Paint(drawer, ZRect{0, 0, kWidth - 1, kHeight - 1});
                                          });
                    break;
                case 1:
                    benchbatch::KeepLeast(peer, 8,
                                          [&]
                                          {
                                              const int32_t rh = std::max(1, list.GetRowHeight());
                                              peerFirst = (peerFirst + kHeight / rh) % kRows;
                                              CairoPage(cr, cairoFont, peerFirst, rh, peerFirst);
                                              cairo_surface_flush(surface);
                                          });
                    break;
                default:
                    if (round % 8 == 0)
                        benchbatch::KeepLeast(refresh, 1, [&] { list.Refresh(); });
                    break;
                }
                benchmark::ClobberMemory();
            }
            ++round;
        }
        state.counters["page_scroll_ms"] = scroll * 1e-6;
        state.counters["cairo_page_ms"] = peer * 1e-6;
        state.counters["refresh_all_rows_ms"] = refresh * 1e-6;
        state.counters["cairo/ours"] = peer / scroll;
        state.counters["rows_per_page"] = double(list.GetScrollBar().GetPageSize() / std::max(1, list.GetRowHeight()));
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        cairo_font_face_destroy(cairoFont);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        list.GetPaintHook().SetStyle(nullptr);
    }
    ZFont::DoneLibrary();
}
}  // namespace

BENCHMARK(BM_TenThousandRowList)->MinTime(2.0)->Unit(benchmark::kMillisecond);
