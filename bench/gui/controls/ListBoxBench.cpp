// A list box of 10 000 rows, 300 x 400 pixels (13-pixel Roboto): one page scroll (Page Down, wrapping to Home at
// the end) with the paint of the page it shows, beside cairo drawing the same page's row texts and the current
// row's bar with a FreeType face (the loop a programmer writes to paint a page of rows); a sort of all rows by
// their texts (ascending and descending in turn) with the refresh and paint that show it, beside std::stable_sort
// of the same texts compared without case (the ratio is of the sorts alone); and a row dragged a page down with the
// mouse (press, one move, release) and painted. Interleaved in alternating batches; the least time of each is kept.
// Counters: milliseconds per page scroll, per cairo page, per refresh of all rows (the cost of opening the list), per
// sort, per sort shown, per std sort and per drag, and the ratios cairo / ours and std sort / ours (above 1: ours is
// faster). The font is read from Debian's fonts-roboto-unhinted.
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

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cctype>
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
        list.SetFlag(ZListBox::kMovableRows, true);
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
        // The peer's rows for the sort: the same texts, compared without case as a programmer's list would.
        std::vector<std::string> texts;
        for (int32_t i = 0; i < kRows; ++i)
            texts.push_back(RowText(i));
        const auto lessNoCase = [](const std::string& a, const std::string& b)
        {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                [](char x, char y)
                                                { return std::tolower(uint8_t(x)) < std::tolower(uint8_t(y)); });
        };
        bool ascending = true, peerAscending = true;
        // The drag: a press on the top row in view, a move to the bottom one, the release.
        const auto mouse = [](ZInputKind kind, int32_t y)
        {
            ZInputEvent event;
            event.kind = kind;
            event.button = ZMouseButton::Left;
            event.x = kWidth / 2;
            event.y = y;
            return event;
        };
        double scroll = 1e300, peer = 1e300, refresh = 1e300, sort = 1e300, sortOnly = 1e300, peerSort = 1e300,
               drag = 1e300;
        int round = 0;
        int32_t peerFirst = 0;
        for (auto _ : state)
        {
            for (int k = 0; k < 6; ++k)
            {
                switch ((round + k) % 6)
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
                case 2:
                    if (round % 8 == 0)
                        benchbatch::KeepLeast(refresh, 1, [&] { list.Refresh(); });
                    break;
                case 3:
                    if (round % 4 == 0)
                    {
                        const auto sortRows = [&]
                        {
                            ascending = !ascending;
                            list.GetItems().SortBy([&](const ZListItem* l, const ZListItem* r)
                                                   { return (ascending ? l->Compare(*r) : r->Compare(*l)) > 0; });
                        };
                        benchbatch::KeepLeast(sortOnly, 1, sortRows);
                        benchbatch::KeepLeast(sort, 1,
                                              [&]
                                              {
                                                  sortRows();
                                                  list.Refresh();
                                                  list.Paint(drawer, ZRect{0, 0, kWidth - 1, kHeight - 1});
                                              });
                    }
                    break;
                case 4:
                    if (round % 4 == 0)
                        benchbatch::KeepLeast(peerSort, 1,
                                              [&]
                                              {
                                                  peerAscending = !peerAscending;
                                                  std::stable_sort(texts.begin(), texts.end(),
                                                                   [&](const std::string& a, const std::string& b) {
                                                                       return peerAscending ? lessNoCase(a, b)
                                                                                            : lessNoCase(b, a);
                                                                   });
                                              });
                    break;
                default:
                    benchbatch::KeepLeast(drag, 8,
                                          [&]
                                          {
                                              const ZRect rows = list.GetContentRect();
                                              list.OnInputEvent(mouse(ZInputKind::MouseDown, rows.top + 2));
                                              list.OnInputEvent(mouse(ZInputKind::MouseMove, rows.bottom - 2));
                                              list.OnInputEvent(mouse(ZInputKind::MouseUp, rows.bottom - 2));
                                              list.Paint(drawer, ZRect{0, 0, kWidth - 1, kHeight - 1});
                                          });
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
        state.counters["sort_shown_ms"] = sort * 1e-6;
        state.counters["std_sort_ms"] = peerSort * 1e-6;
        state.counters["sort_ms"] = sortOnly * 1e-6;
        state.counters["std_sort/ours"] = peerSort / sortOnly;
        state.counters["drag_page_ms"] = drag * 1e-6;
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
