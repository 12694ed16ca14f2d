/*
 * Paints a step sequence into a graph editor and picks one of two pictures on each paint: with a
 * generator bound it draws the waveform rendered from the generator's pending shape, without one
 * it draws plain bars straight from the bound levels. Both paths take their geometry from the
 * editor's plot rectangle and draw nothing when there are no steps. The count, the levels and the
 * generator belong to the owner, so they must stay alive while they are bound.
 */
#include "library/gui/generators/ZStepSequenceItem.h"

#include "library/dsp/generator/ZShapeRenderer.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/params/generator/ZSignalGenerator.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kStepPreview = 8192;
}  // namespace

ZStepSequenceItem::ZStepSequenceItem()
{
    Minimum = -1.0;
    Maximum = 1.0;
    Default = 0.0;
}

void ZStepSequenceItem::Paint(ZGraphEditorControl& editor, ZDrawer& drawer)
{
    if (generator_ != nullptr)
        PaintPreview(editor, drawer);
    else
        PaintBars(editor, drawer);
}

void ZStepSequenceItem::PaintBars(ZGraphEditorControl& editor, ZDrawer& drawer)
{
    const int32_t n = GetBarCount();
    const ZRect& plot = editor.GetPlotRect();
    const double visible = editor.GetMaxX() - editor.GetMinX();
    // The test for a positive visible range comes before the division by it. Bars under one pixel
    // wide are not drawn: 32 steps across a 30 pixel plot with a visible range of 1 give about
    // 0.94, so nothing is painted.
    if (n < 1 || visible <= 0 || double(plot.right - plot.left) / visible / double(n) < 1.0)
        return;
    const ZColor style = drawer.GetColor(1);
    // With a style alpha of 255 the result is FillAlpha itself: 256 * 220 / 256 = 220.
    const ZColor color = style.WithAlpha(uint32_t(((style.GetAlpha() + 1) * FillAlpha) / 256));
    for (int32_t i = 0; i < n; ++i)
    {
        ZRect bar = BarRect(editor, i, GetBarValue(i));
        // Bars of three or more pixels give up one at each side, which leaves a gap between
        // neighbours. Narrower ones keep their width, as shrinking would make them vanish.
        if (bar.right - bar.left + 1 >= 3)
            ++bar.left, --bar.right;
        ZColor c = color;
        // Odd steps are fainter than even ones, so neighbours can be told apart: a style alpha of
        // 255 gives 79 and 99.
        if ((GetFlags() & kPlainColor) == 0)
            c = style.WithAlpha(uint32_t((style.GetAlpha() * (i % 2 != 0 ? 80 : 100)) / 256));
        drawer.FillRectangle(bar, c, ZBlendMode::AlphaBlend);
    }
}

void ZStepSequenceItem::PaintPreview(ZGraphEditorControl& editor, ZDrawer& drawer)
{
    const ZRect& plot = editor.GetPlotRect();
    const ZRect clip = drawer.GetClipRect();
    const int32_t left = std::max(plot.left, clip.left), right = std::min(plot.right, clip.right);
    if (right < left || GetBarCount() < 1)
        return;
    preview_.resize(size_t(kStepPreview));
    ZShapeRenderer::RenderSteps(preview_.data(), 1.0, generator_->PendingShape, generator_->ShapeModel);
    ZArray<ZPointF> points;
    int32_t previous = -1;
    const int32_t width = right - left + 1;
    for (int32_t j = left; j <= right; ++j)
    {
        // j - left is at most width - 1, so the index stays within the 8192 samples.
        const int32_t index = int32_t((int64_t(j - left) * kStepPreview) / width);
        // The loudest sample since the previous column, so narrow steps still show.
        float v = preview_[size_t(index)];
        for (int32_t k = previous + 1; k < index && previous >= 0; ++k)
            v = std::max(v, preview_[size_t(k)]);
        previous = index;
        const double level = std::clamp(double(v), -1.0, 1.0);
        points.Add(ZPointF{double(j), editor.NormalToPixelY(Fraction(level))});
    }
    const ZColor line = GetColor(drawer);
    const ZColor fill = line.WithAlpha(uint32_t(((line.GetAlpha() + 1) * 100) / 256));
    ZSolidColorSource colors(fill, fill);
    // The outline below needs the points as they are, so the fill works on a copy.
    ZArray<ZPointF> filled = points;
    const int32_t base = int32_t(std::lround(editor.NormalToPixelY(Fraction(Default))));
    drawer.PaintHorizontalGraph(filled, base, colors, ZBlendMode::AlphaBlend, ZPoint{0, 0});
    drawer.PaintHorizontalPolyLine(points, ZPen{line, 1, ZBlendMode::AlphaBlend}, ZPoint{0, 0});
}
