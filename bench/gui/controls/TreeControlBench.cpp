// A tree of 10 000 rows (100 open branches of 99 leaves under a shown root), 300 x 400 pixels (13-pixel Roboto):
// one page scroll (Page Down, wrapping to Home at the end) with the paint of the page it shows, beside cairo drawing
// the same page: each row's connector lines, a branch's expander box and the row's text indented by its level, the
// current row's bar under its text (the loop a programmer writes to paint a page of a tree). Interleaved in
// alternating batches; the least time of each is kept. Counters: milliseconds per page scroll, per cairo page and
// per rebuild of all rows (opening the tree or a refresh after a branch opens), and the ratio cairo / ours (above 1:
// ours is faster). The font is read from Debian's fonts-roboto-unhinted.
#include "bench/ZBenchBatch.h"
#include "bench/gui/controls/ZBenchFontStyle.h"
#include "library/gui/controls/lists/ZTreeControl.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/text/ZFont.h"
#include "library/gui/window/ZInputEvent.h"

#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kWidth = 300;
constexpr int32_t kHeight = 400;
constexpr int32_t kPixelSize = 13;
constexpr int32_t kBranches = 100;
constexpr int32_t kLeaves = 99;
constexpr int32_t kRows = 1 + kBranches * (kLeaves + 1);
constexpr int32_t kIndent = 14;

// Row i of the shown tree: its level and text.
int32_t LevelOf(int32_t row) { return row == 0 ? 0 : (row - 1) % (kLeaves + 1) == 0 ? 1 : 2; }

std::string RowText(int32_t row)
{
    if (row == 0)
        return "Presets";
    const int32_t branch = (row - 1) / (kLeaves + 1), leaf = (row - 1) % (kLeaves + 1);
    return leaf == 0 ? "Folder " + std::to_string(branch) : "Preset " + std::to_string(branch * 100 + leaf) + " Hall";
}

void CairoPage(cairo_t* cr, cairo_font_face_t* font, int32_t first, int32_t rowHeight, int32_t current)
{
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
    cairo_paint(cr);
    cairo_set_font_face(cr, font);
    cairo_set_font_size(cr, kPixelSize);
    cairo_set_line_width(cr, 1);
    for (int32_t i = first, y = 0; i < kRows && y < kHeight; ++i, y += rowHeight)
    {
        const int32_t level = LevelOf(i);
        const double x = 2 + level * kIndent;
        if (i == current)
        {
            cairo_set_source_rgb(cr, 0.2, 0.4, 0.7);
            cairo_rectangle(cr, x, y, kWidth - x, rowHeight);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        if (level > 0)
        {
            const double lx = x - kIndent + 5.5;
            cairo_move_to(cr, lx, y);
            cairo_line_to(cr, lx, y + rowHeight);
            cairo_move_to(cr, lx, y + rowHeight / 2 + 0.5);
            cairo_line_to(cr, x - 2, y + rowHeight / 2 + 0.5);
            cairo_stroke(cr);
        }
        if (level < 2)
        {
            cairo_rectangle(cr, x + 0.5, y + rowHeight / 2 - 4 + 0.5, 8, 8);
            cairo_move_to(cr, x + 2.5, y + rowHeight / 2 + 0.5);
            cairo_line_to(cr, x + 6.5, y + rowHeight / 2 + 0.5);
            cairo_stroke(cr);
        }
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        cairo_move_to(cr, x + kIndent, y + rowHeight - 4);
        cairo_show_text(cr, RowText(i).c_str());
    }
}

void BM_TenThousandRowTree(benchmark::State& state)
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
        ZTreeControl tree(nullptr, ZString("tree"));
        tree.GetPaintHook().SetStyle(&style);
        ZTreeItem& root = tree.CreateEmptyRoot();
        root.GetCaption().SetText(ZString::FromCString(RowText(0).c_str()));
        for (int32_t row = 1; row < kRows; ++row)
        {
            ZTreeItem& parent = LevelOf(row) == 1 ? root : *root.GetChild(root.GetChildCount() - 1);
            parent.AddChild(std::make_unique<ZTreeItem>(ZString::FromCString(RowText(row).c_str())));
        }
        tree.SetBounds(0, 0, kWidth, kHeight);
        tree.Relayout();
        tree.Refresh();
        ZBitmap target(kWidth, kHeight);
        ZDrawerToZBitmap drawer(target);
        drawer.SetStyle(&style, &tree);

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
        double scroll = 1e300, peer = 1e300, rebuild = 1e300;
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
                                              if (tree.GetSelected() == tree.GetRows().back())
                                                  tree.SelectRow(0, false);
                                              tree.OnInputEvent(pageDown);
                                              tree.Paint(drawer, ZRect{0, 0, kWidth - 1, kHeight - 1});
                                          });
                    break;
                case 1:
                    benchbatch::KeepLeast(peer, 8,
                                          [&]
                                          {
                                              const int32_t rh = std::max(1, tree.GetRowHeight());
                                              peerFirst = (peerFirst + kHeight / rh) % kRows;
                                              CairoPage(cr, cairoFont, peerFirst, rh, peerFirst);
                                              cairo_surface_flush(surface);
                                          });
                    break;
                default:
                    if (round % 8 == 0)
                        benchbatch::KeepLeast(rebuild, 1, [&] { tree.Refresh(); });
                    break;
                }
                benchmark::ClobberMemory();
            }
            ++round;
        }
        state.counters["page_scroll_ms"] = scroll * 1e-6;
        state.counters["cairo_page_ms"] = peer * 1e-6;
        state.counters["rebuild_all_rows_ms"] = rebuild * 1e-6;
        state.counters["cairo/ours"] = peer / scroll;
        state.counters["rows"] = double(tree.GetRows().size());
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        cairo_font_face_destroy(cairoFont);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        tree.GetPaintHook().SetStyle(nullptr);
    }
    ZFont::DoneLibrary();
}
}  // namespace

BENCHMARK(BM_TenThousandRowTree)->MinTime(2.0)->Unit(benchmark::kMillisecond);
