// A control sheet painted by the built-in "zstyle": each of the 25 control types in its seven states, 150 x 32
// pixels a cell (scaled), from the type's element with its shape, pictures and state alpha, on the window colour;
// beside cairo painting the same cells the way a programmer draws a flat look: a rounded rectangle filled with a
// vertical two-colour gradient and outlined, in a colour per state. At scales 1 and 2. Interleaved in alternating
// batches, the least time of each kept; counters in milliseconds per sheet and the ratio cairo / ours (above 1: ours
// is faster).
#include "bench/ZBenchBatch.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/ZDrawerWithOffset.h"
#include "library/gui/styles/ZTexturedStyle.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/gui/text/ZFont.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/runtime/ZLibraryGlobals.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>
#include <vector>

namespace
{
constexpr int32_t kTypes = kControlTypeCount;
constexpr int32_t kCellWidth = 150, kCellHeight = 32, kGap = 4;
// One column per state, left to right. The loops and Width() use a literal 7, so a state added or
// removed here needs them changed too; CairoSheet also takes column 6 to be the None state.
const ZControlState kStates[7] = {
    ZControlState::Enabled,
    ZControlState::Enabled | ZControlState::Focused,
    ZControlState::Enabled | ZControlState::Hovered,
    ZControlState::Enabled | ZControlState::Focused | ZControlState::Hovered,
    ZControlState::Enabled | ZControlState::Pressed,
    ZControlState::Enabled | ZControlState::Pressed | ZControlState::Hovered,
    ZControlState::None,
};

// Loads the "zstyle" resource as a library of its own and hands it to the style, which owns it
// from then on.
std::unique_ptr<ZTexturedStyle> MakeStyle(double scale)
{
    InstallBuiltInResources();
    ZResourceLibrary& registry = ZLibraryGlobals::Get().GetResourceLibrary();
    auto library = std::make_unique<ZResourceLibrary>();
    library->LoadIndex(registry.GetResourceStream(registry.FindResource(ZString("zstyle"))));
    auto style = std::make_unique<ZTexturedStyle>();
    style->SetResources(std::move(library));
    // The scale is written to the index before LoadDefinition runs, since that call builds the
    // style from these resources.
    style->GetResources().GetIndex().SetAttribute(ZXMLKey("Resize"), ZVariant(scale));
    style->LoadDefinition(nullptr);
    return style;
}

// The sheet: a panel holding one control per type, painted in each state into its cell.
class Sheet
{
public:
    // Cell sizes come from the style's own scaling, so the sheet grows with it. With cells of 150
    // x 32 and a gap of 4 the bitmap is 7 * 154 = 1078 pixels wide and 25 * 36 = 900 high.
    explicit Sheet(ZTexturedStyle& style) : style_(style), root_(nullptr, ZString("root"))
    {
        root_.SetControlType(ZControlType::Panel);
        w_ = style.ScaleSize(kCellWidth);
        h_ = style.ScaleSize(kCellHeight);
        gap_ = style.ScaleSize(kGap);
        for (int32_t type = 0; type < kTypes; ++type)
        {
            controls_.push_back(std::make_unique<ZControl>(&root_, ZString("cell")));
            controls_.back()->SetControlType(ZControlType(type));
            // All controls share the same bounds at the origin; Paint places them through the
            // drawer's offset.
            controls_.back()->SetBounds(0, 0, w_, h_);
        }
        bitmap_.SetSize(Width(), Height());
    }
    ~Sheet()
    {
        // The unique_ptrs own the controls, so each is taken off root_ before it is destroyed.
        for (auto& control : controls_)
            control->SetParent(nullptr);
    }
    int32_t Width() const { return 7 * (w_ + gap_); }
    int32_t Height() const { return kTypes * (h_ + gap_); }
    int32_t CellWidth() const { return w_; }
    int32_t CellHeight() const { return h_; }
    int32_t Gap() const { return gap_; }
    // The pixels the cells changed from the window colour (a check that the elements painted).
    int64_t CountPainted() const
    {
        // The bottom right pixel lies in the gap after the last cell, where only the window colour
        // is drawn, so it serves as the reference. Pixels a control paints in exactly that colour
        // are not counted.
        int64_t count = 0;
        for (int32_t y = 0; y < Height(); ++y)
            for (int32_t x = 0; x < Width(); ++x)
                count += bitmap_.PixelAt(x, y) != bitmap_.PixelAt(Width() - 1, Height() - 1);
        return count;
    }
    void Paint()
    {
        ZDrawerToZBitmap target(bitmap_);
        // The opaque fill wipes the previous pass, so translucent pictures blend over the same
        // ground every time.
        target.FillRectangle(ZRect{0, 0, Width() - 1, Height() - 1}, style_.GetMainColor(0), ZBlendMode::Copy);
        for (int32_t type = 0; type < kTypes; ++type)
            for (int32_t column = 0; column < 7; ++column)
            {
                ZControl& control = *controls_[size_t(type)];
                // Type 2 in column 3, with the unscaled sizes, starts at x = 3 * 154 = 462, y = 2
                // * 36 = 72.
                ZDrawerWithOffset cell(target, ZPoint{column * (w_ + gap_), type * (h_ + gap_)}, ZPoint{w_, h_});
                cell.SetClipRect(ZRect{0, 0, w_ - 1, h_ - 1});
                cell.SetStyle(&style_, &control);
                cell.SetControlState(kStates[column]);
                // One control serves all seven columns, so its inversion is updated for each state
                // before painting; otherwise the previous column's would carry over.
                style_.UpdateInversionForState(control, kStates[column]);
                style_.PaintBackground(control, cell);
            }
        benchmark::DoNotOptimize(bitmap_.GetPixels());
    }

private:
    // Held by reference: the style must outlive the sheet.
    ZTexturedStyle& style_;
    ZControl root_;
    std::vector<std::unique_ptr<ZControl>> controls_;
    ZBitmap bitmap_;
    int32_t w_ = 0, h_ = 0, gap_ = 0;
};

void CairoSheet(cairo_t* cr, const Sheet& sheet, double scale)
{
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
    cairo_paint(cr);
    cairo_set_line_width(cr, scale);
    const double w = sheet.CellWidth(), h = sheet.CellHeight(), r = 3 * scale;
    for (int32_t type = 0; type < kTypes; ++type)
        for (int32_t column = 0; column < 7; ++column)
        {
            // The half pixel centres a line of width 1 on a pixel row or column, so at scale 1 the
            // straight edges are not smeared over two.
            const double x = column * (w + sheet.Gap()) + 0.5, y = type * (h + sheet.Gap()) + 0.5;
            const double light = 0.2 + 0.05 * column;
            // Starts a path with no current point. Each cairo_arc then joins itself to the end of
            // the one before with a straight line, which gives the four sides.
            cairo_new_sub_path(cr);
            cairo_arc(cr, x + w - r - 1, y + r, r, -1.5708, 0);
            cairo_arc(cr, x + w - r - 1, y + h - r - 1, r, 0, 1.5708);
            cairo_arc(cr, x + r, y + h - r - 1, r, 1.5708, 3.14159);
            cairo_arc(cr, x + r, y + r, r, 3.14159, 4.71239);
            cairo_close_path(cr);
            // The gradient runs in sheet coordinates, from this cell's top to its bottom, so each
            // cell needs its own.
            cairo_pattern_t* gradient = cairo_pattern_create_linear(0, y, 0, y + h);
            cairo_pattern_add_color_stop_rgba(gradient, 0, light, light, light + 0.05, 0.95);
            cairo_pattern_add_color_stop_rgba(gradient, 1, light * 0.6, light * 0.6, light * 0.7, 0.95);
            cairo_set_source(cr, gradient);
            // Keeps the path for the outline stroked below. The context holds its own reference to
            // the gradient, so ours can be dropped at once.
            cairo_fill_preserve(cr);
            cairo_pattern_destroy(gradient);
            cairo_set_source_rgba(cr, 0.3, 0.6, 0.9, column == 6 ? 0.4 : 1.0);
            cairo_stroke(cr);
        }
}

void BM_ControlSheet(benchmark::State& state)
{
    const double scale = double(state.range(0));
    // The inner block destroys the sheet and the style before DoneLibrary runs.
    ZFont::InitLibrary();
    {
        auto style = MakeStyle(scale);
        Sheet sheet(*style);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sheet.Width(), sheet.Height());
        cairo_t* cr = cairo_create(surface);
        // Larger than any real timing, so the first batch replaces it.
        double ours = 1e300, peer = 1e300;
        int round = 0;
        const auto paintOurs = [&] { sheet.Paint(); };
        const auto paintPeer = [&]
        {
            CairoSheet(cr, sheet, scale);
            // Completes any pending drawing within the timed batch.
            cairo_surface_flush(surface);
        };
        for (auto _ : state)
        {
            // The order swaps every round, so neither side always runs on the caches the other
            // left behind.
            if (round++ % 2 == 0)
            {
                benchbatch::KeepLeast(ours, 4, paintOurs);
                benchbatch::KeepLeast(peer, 4, paintPeer);
            }
            else
            {
                benchbatch::KeepLeast(peer, 4, paintPeer);
                benchbatch::KeepLeast(ours, 4, paintOurs);
            }
            benchmark::ClobberMemory();
        }
        state.counters["sheet_ms"] = ours * 1e-6;
        state.counters["cairo_sheet_ms"] = peer * 1e-6;
        state.counters["cairo/ours"] = peer / ours;
        state.counters["cells"] = double(kTypes * 7);
        // The gaps count in the total, so the share stays below 1: at most 4800 / 5544, about
        // 0.87, with the unscaled sizes. A value near 0 means the elements did not paint.
        state.counters["painted_share"] = double(sheet.CountPainted()) / (double(sheet.Width()) * sheet.Height());
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    ZFont::DoneLibrary();
}
}  // namespace

// The arguments are the scales, read through state.range(0).
BENCHMARK(BM_ControlSheet)->Arg(1)->Arg(2)->MinTime(1.0)->Unit(benchmark::kMillisecond);
