// One repaint of an envelope editor 600 x 300 pixels (grid, the filled curve of 16 points of mixed curve types,
// points, curvature handles, smoothing bars) in the software drawer, beside cairo drawing the same grid lines, the
// same filled and stroked curve sampled once per pixel column (through the same compiled curve) and the same
// point circles: the loop a programmer writes with cairo to show an envelope. Interleaved in alternating
// batches; the least time of each is kept. Counters: microseconds per repaint of each and cairo / ours (above 1:
// ours is faster). The smallest style (Roboto from Debian's fonts-roboto-unhinted) and no axis labels on either side.
// With AUROVANE_SCREENSHOT_DIR set, both pictures are written there (raw BGRA, width x height) to be looked at.
#include "bench/ZBenchBatch.h"
#include "bench/gui/controls/ZBenchFontStyle.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/graphs/ZEnvelopeGraphItem.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/runtime/ZWindowPaintHook.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kWidth = 600;
constexpr int32_t kHeight = 300;
constexpr int32_t kPoints = 16;

void FillEnvelope(ZEnvelope& envelope)
{
    for (int32_t i = 0; i < kPoints; ++i)
    {
        const double x = double(i) / (kPoints - 1);
        auto* point = new ZEnvelopePoint(x, 0.5 + 0.4 * std::sin(i * 1.7), i % 3 == 0 ? 0.4 : -0.3);
        point->Type = (i * 5) % 6;
        point->SmoothX1 = point->SmoothX2 = i % 4 == 0 ? 0.3 : 0.0;
        envelope.AddPoint(point);
    }
    envelope.Update();
}

// The same picture in cairo: grid, fill, stroke, point circles.
void CairoRepaint(cairo_t* cr, ZEnvelopeCurve& curve, const ZEnvelope& envelope, const ZRect& plot,
                  std::vector<double>& samples)
{
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
    cairo_paint(cr);
    const double w = plot.right - plot.left, h = plot.bottom - plot.top;
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.15);
    for (int32_t i = 1; i < 40; ++i)
    {
        const double x = std::floor(plot.left + i * w / 40) + 0.5;
        cairo_move_to(cr, x, plot.top);
        cairo_line_to(cr, x, plot.bottom);
    }
    for (int32_t i = 1; i < 36; ++i)
    {
        const double y = std::floor(plot.bottom - i * h / 36) + 0.5;
        cairo_move_to(cr, plot.left, y);
        cairo_line_to(cr, plot.right, y);
    }
    cairo_stroke(cr);
    const int32_t columns = plot.right - plot.left + 1;
    samples.resize(size_t(columns));
    curve.RenderDouble(samples.data(), 0.0, 1.0 / w, columns);
    const auto yOf = [&](double v) { return plot.bottom - v * h; };
    cairo_move_to(cr, plot.left, yOf(samples[0]));
    for (int32_t j = 1; j < columns; ++j)
        cairo_line_to(cr, plot.left + j, yOf(samples[size_t(j)]));
    cairo_line_to(cr, plot.right, plot.bottom);
    cairo_line_to(cr, plot.left, plot.bottom);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.4);
    cairo_fill(cr);
    cairo_move_to(cr, plot.left, yOf(samples[0]));
    for (int32_t j = 1; j < columns; ++j)
        cairo_line_to(cr, plot.left + j, yOf(samples[size_t(j)]));
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_stroke(cr);
    for (int32_t i = 0; i < envelope.GetPointCount(); ++i)
    {
        const ZEnvelopePoint& p = envelope.GetPoint(i);
        cairo_arc(cr, plot.left + p.x * w, yOf(p.y), 3, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_surface_flush(cairo_get_target(cr));
}

void Dump(const char* name, const uint32_t* pixels, size_t count)
{
    const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR");
    if (folder == nullptr)
        return;
    std::ofstream out(std::filesystem::path(folder) / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pixels), std::streamsize(count * 4));
}

void BM_EnvelopeEditorRepaint(benchmark::State& state)
{
    if (!std::filesystem::exists(benchfont::kRoboto))
    {
        state.SkipWithError("fonts-roboto-unhinted is not installed");
        return;
    }
    const std::vector<uint8_t> bytes = benchfont::ReadRoboto();
    ZFont::InitLibrary();
    ZFont font;
    benchfont::LoadRoboto(font, bytes, 13);
    benchfont::BenchStyle style(font);
    ZEnvelope envelope;
    FillEnvelope(envelope);
    ZEnvelopeGraphItem item;
    item.SetEnvelope(envelope, false);
    ZGraphEditorControl editor(nullptr, ZString("graph"));
    editor.GetPaintHook().SetStyle(&style);
    editor.Options &= ~(ZGraphEditorControl::kShowBottomLabels | ZGraphEditorControl::kShowLeftLabels);
    editor.AddItem(item, true);
    editor.SetBounds(0, 0, kWidth, kHeight);
    editor.Relayout();
    ZBitmap target(kWidth, kHeight);
    ZDrawerToZBitmap drawer(target);
    drawer.SetStyle(&style, &editor);

    ZEnvelopeCurve curve;
    curve.Build(envelope, true, true);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    std::vector<double> samples;

    double ours = 1e300, peer = 1e300;
    int round = 0;
    for (auto _ : state)
    {
        for (int k = 0; k < 2; ++k)
        {
            if ((round + k) % 2 == 0)
                benchbatch::KeepLeast(ours, 8,
                                      [&]
                                      {
                                          target.Fill(ZColor(0xFF1A1A1Eu));
                                          editor.Paint(drawer, ZRect{0, 0, kWidth - 1, kHeight - 1});
                                      });
            else
                benchbatch::KeepLeast(peer, 8,
                                      [&] { CairoRepaint(cr, curve, envelope, editor.GetPlotRect(), samples); });
            benchmark::ClobberMemory();
        }
        ++round;
    }
    Dump("envelope-editor-bench-ours.bgra", target.GetPixels(), size_t(kWidth) * kHeight);
    Dump("envelope-editor-bench-cairo.bgra", reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface)),
         size_t(kWidth) * kHeight);
    state.counters["repaint_us"] = ours * 1e-3;
    state.counters["cairo_repaint_us"] = peer * 1e-3;
    state.counters["cairo/ours"] = peer / ours;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    editor.GetPaintHook().SetStyle(nullptr);
}
}  // namespace

BENCHMARK(BM_EnvelopeEditorRepaint)->MinTime(2.0)->Unit(benchmark::kMicrosecond);
