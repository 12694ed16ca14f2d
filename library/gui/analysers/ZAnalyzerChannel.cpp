/*
 * Draws one analyser spectrum on a graph as a curve or as bands, with optional peak labels and a
 * colour strip. Paint drives it all: it sets up the pixel transform, prepares the levels, picks a
 * sampler for the visible range and then calls the painting helpers, which depend on those steps
 * and are not meant to run before them. Positions and levels are fractions of 0 to 1 until the
 * transform turns them into pixels. The comparison curve differs here only in where its spectrum
 * comes from.
 */
#include "library/gui/analysers/ZAnalyzerChannel.h"

#include "library/core/strings/ZValueText.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/draw/ZFrameStyle.h"
#include "library/gui/text/ZCaption.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kRainbow[9] = {0xFF500000u, 0xFFFF0000u, 0xFFFF7600u, 0xFFFFE600u, 0xFF17B82Fu,
                                  0xFF02DCF8u, 0xFF1D0298u, 0xFF8F2FE6u, 0xFFB40AEEu};

ZColor WithAlpha(ZColor color, uint32_t alpha)
{
    // Replaces the alpha instead of multiplying it; the cap at 255 keeps the shifted value inside
    // its byte.
    return ZColor((color.GetARGB() & 0x00FFFFFFu) | (std::min(alpha, 255u) << 24));
}

// The visible range of one axis as positions 0 .. 1.
void VisibleRange(const ZGraphItemHost::Zoom& zoom, bool mapped, double& minimum, double& maximum)
{
    // The zoom's position is the start of the range and its factor the length: 0.25 and 0.5 show
    // 0.25 to 0.75. An axis that is not mapped ignores the zoom.
    minimum = mapped && zoom.enabled ? zoom.position : 0.0;
    maximum = mapped && zoom.enabled ? zoom.position + zoom.factor : 1.0;
}
}  // namespace

void ZAnalyzerChannel::FetchSpectrum(float* dst)
{
    // A missing source yields a zero spectrum, so the destination is filled in either case; it
    // must hold kPoints floats.
    if (provider == nullptr || source_ == nullptr)
    {
        std::fill(dst, dst + kPoints, 0.0f);
        return;
    }
    provider->GetDisplaySpectrum(*source_, dst, slot_, bindings.GetDeharmonize());
}

void ZAnalyzerComparisonCurve::FetchSpectrum(float* dst)
{
    // The comparison buffer is borrowed: it must hold kPoints floats and stay alive while the
    // pointer is set.
    if (comparison != nullptr)
        std::copy(comparison, comparison + kPoints, dst);
    else
        std::fill(dst, dst + kPoints, 0.0f);
}

void ZAnalyzerChannel::UpdateTransform(ZGraphItemHost& graph)
{
    // Offset and scale turn a position into a distance from the plot's left or bottom edge. For a
    // plot 400 pixels wide showing 0.25 to 0.75, the scale is 800, so position 0.5 lies (0.5 -
    // 0.25) * 800 = 200 pixels from the left.
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    VisibleRange(graph.GetHorizontalZoom(), (itemFlags & kMapX) != 0, xMin, xMax);
    VisibleRange(graph.GetVerticalZoom(), (itemFlags & kMapY) != 0, yMin, yMax);
    const ZRect plot = graph.GetGraphArea();
    xOffset_ = -xMin;
    xScale_ = (plot.right - plot.left) / (xMax - xMin);
    // At least one pixel is assumed, so a plot without width does not divide by zero.
    xInverse_ = (xMax - xMin) / std::max(plot.right - plot.left, 1);
    leftPx_ = plot.left;
    yOffset_ = -yMin;
    // Negative, because pixel rows grow downwards while levels grow upwards.
    yScale_ = (plot.top - plot.bottom) / (yMax - yMin);
    yInverse_ = -(yMax - yMin) / double(std::max(plot.bottom - plot.top, 1));
    bottomPx_ = plot.bottom;
}

int32_t ZAnalyzerChannel::BandsShown() const
{
    // An explicit band count wins over the view type; 0 means a continuous curve.
    if (bindings.bandCount != nullptr && *bindings.bandCount > 0)
        return *bindings.bandCount;
    if (bindings.ViewType != nullptr && (*bindings.ViewType == 1 || *bindings.ViewType == 2))
        return *bindings.ViewType == 1 ? 30 : 10;
    return 0;
}

ZColor ZAnalyzerChannel::GetCurveColor(ZDrawer& drawer) const
{
    const ZColor style = drawer.GetColor(colorIndex);
    const uint32_t styleAlpha = style.GetAlpha();
    const uint32_t own = color >> 24;
    // A colour with alpha of its own is scaled by the opacity and then by the style's alpha. The a
    // + 1 makes 255 neutral: 255 with a style alpha of 200 gives 200, and 127 gives 100. With
    // alpha 0 the style's colour is used.
    if (own != 0)
    {
        const uint32_t a = uint32_t(std::clamp(double(own) * opacity, 0.0, 255.0)) & 255u;
        return WithAlpha(ZColor(color), ((a + 1) * styleAlpha) >> 8);
    }
    return WithAlpha(style, uint32_t(std::clamp(double(styleAlpha) * opacity, 0.0, 255.0)));
}

void ZAnalyzerChannel::FindPeaks(ZArray<Peak>& peaks) const
{
    peaks.RemoveAll();
    const float* l = GetLevels();
    const float m = *std::max_element(l, l + kPoints);
    // Written as a negation so that a NaN maximum also ends here, with no peaks.
    if (!(m > 1e-10f))
        return;
    // Stops two points short of each end, since both neighbours on either side are read.
    for (int32_t i = 2; i <= kPoints - 3; ++i)
    {
        const float v = l[i] - 1e-10f;
        // The comparisons are strict, so a flat top of equal levels is no peak; points at or under
        // a tenth of the maximum are ignored as well.
        if (v > 0.1f * m && v > l[i - 2] && v > l[i - 1] && v > l[i + 1] && v > l[i + 2])
            peaks.Add(Peak{i, l[i]});
    }
    // Stable: equal levels keep their index order.
    std::stable_sort(peaks.Items(), peaks.Items() + peaks.GetCount(),
                     [](const Peak& a, const Peak& b) { return a.level > b.level + 1e-10f; });
}

double ZAnalyzerChannel::PeakFrequency(int32_t index) const
{
    if (provider == nullptr)
        return 0.0;
    const float* l = GetLevels();
    // Fits a parabola through the exponentials of three neighbouring levels to place the peak
    // between table points. Values 1, 3 and 2 give a curvature of -3 and d = -1 / -6, about 0.17
    // of a step towards the higher neighbour. The index needs a neighbour on both sides, which
    // FindPeaks ensures.
    const double a = std::exp(double(l[index - 1])), b = std::exp(double(l[index])), c = std::exp(double(l[index + 1]));
    const double curvature = a + c - 2.0 * b;
    // A nearly straight triple has no usable vertex, so the peak stays on its own point.
    const double d = std::fabs(curvature / 2.0) < 1e-10 ? 0.0 : (a - c) / (2.0 * curvature);
    const ZSpectrumBands& table = provider->GetDisplayTable();
    const double here = std::log10(table.Frequency(index));
    const double there = std::log10(table.Frequency(d >= 0.0 ? index + 1 : index - 1));
    // Interpolates in the logarithm of the frequency, towards the neighbour on the side d points
    // to.
    return std::pow(10.0, here + std::fabs(d) * (there - here));
}

void ZAnalyzerChannel::PaintPeakLabels(ZGraphItemHost& graph, ZDrawer& drawer)
{
    FindPeaks(peaks_);
    // FindPeaks leaves the strongest first, so the cut keeps those.
    const int32_t shown = std::min(peaks_.GetCount(), kLabelledPeaks);
    if (shown == 0)
        return;
    const ZColor curve = GetCurveColor(drawer);
    // The weights add up to 65535, so the shift brings the result back to 0 to 254. Pure blue
    // gives 29, which counts as dark and gets white text on a black box.
    const uint32_t luminance = (curve.GetRed() * 19595u + curve.GetGreen() * 38469u + curve.GetBlue() * 7471u) >> 16;
    const ZColor text = luminance < 128 ? ZColor(0xFFFFFFFFu) : ZColor(0xFF000000u);
    const ZColor box = luminance < 128 ? ZColor(0xFF000000u) : ZColor(0xFFFFFFFFu);
    const uint32_t w = std::max<uint32_t>(curve.GetAlpha(), 1);
    const ZRect plot = graph.GetGraphArea();
    struct Label
    {
        bool shown = false;
        ZPoint point;
        ZRect rect;
        ZCaption caption;
    };
    Label labels[kLabelledPeaks];
    auto overlaps = [](const ZRect& a, const ZRect& b)
    { return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom; };
    // Placed strongest first: a box that meets a stronger one's moves below it, one box height at a time.
    for (int32_t r = 0; r < shown; ++r)
    {
        const Peak& peak = peaks_[r];
        const double f = PeakFrequency(peak.index);
        // The negated test also drops a NaN frequency.
        if (!(f >= 20.0 && f <= 20000.0))
            continue;
        // Maps three decades onto 0 to 1: 20 Hz gives 0, 200 Hz about 0.333 and 20 kHz gives 1.
        const double position = std::log10(f) / 3.0 - 0.4336766652213271;
        const int32_t px = int32_t(std::rint(PositionToPixel(position)));
        const int32_t py = int32_t(std::rint(LevelToPixel(peak.level)));
        if (px < plot.left || px > plot.right || py < plot.top || py > plot.bottom)
            continue;
        Label& label = labels[r];
        label.caption = ZCaption(FormatFrequency(f) + ZString("\n") + FormatFrequencyAsNote(f),
                                 ZTextFlags::Centre | ZTextFlags::VerticalCentre);
        label.caption.Edit().fontIndex = ZFontSlot::Normal;
        int32_t tw = 0, th = 0;
        label.caption.MeasureText(drawer, tw, th);
        const int32_t bw = tw + 4, bh = th + 4;
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires, when the box is wider than the plot. The + 1 is there because the right edge
        // is inclusive.
        const int32_t left = std::clamp(px - bw / 2, plot.left, std::max(plot.left, plot.right - bw + 1));
        int32_t top = std::clamp(py - 20 - bh, plot.top, std::max(plot.top, plot.bottom - bh + 1));
        // Boxes only move down, so one that has passed the plot's bottom cannot become free again.
        // The tries then run out and the peak stays without a label.
        for (int32_t tries = 0; tries < 2 * kLabelledPeaks; ++tries)
        {
            const ZRect rect{left, top, left + bw - 1, top + bh - 1};
            bool free = rect.bottom <= plot.bottom;
            for (int32_t other = 0; other < r && free; ++other)
                free = !labels[other].shown || !overlaps(rect, labels[other].rect);
            if (free)
            {
                label.shown = true;
                label.rect = rect;
                label.point = ZPoint{px, py};
                break;
            }
            top += bh + 2;
        }
    }
    // Painted weakest first, so that the strongest ends on top.
    for (int32_t r = shown - 1; r >= 0; --r)
    {
        Label& label = labels[r];
        if (!label.shown)
            continue;
        // Each rank loses 31 of alpha: with w = 255 the first gets 255 and the second 224. The
        // subtraction is unsigned and holds for ranks up to 8.
        const uint32_t alpha = ((255u - 31u * uint32_t(r)) * (w + 1)) >> 8;
        const ZRect& rect = label.rect;
        const ZPoint point = label.point;
        label.caption.Edit().explicitColor = WithAlpha(text, alpha);
        drawer.FillCircle(point, 2, WithAlpha(text, alpha), ZBlendMode::AlphaBlend);
        // The pointer leaves from the left edge only when the peak lies left of the box; a peak
        // under or right of the box uses the right edge.
        const int32_t sideX = point.x < rect.left ? rect.left : rect.right;
        const int32_t middleY = (rect.top + rect.bottom) / 2;
        ZPen pen;
        pen.color = WithAlpha(text, alpha);
        const ZPoint bend{(sideX + point.x) / 2, middleY};
        drawer.Line(ZPoint{sideX, middleY}, bend, pen);
        drawer.Line(bend, point, pen);
        // The fill is fainter than the frame: an alpha of 255 becomes 100.
        drawer.FillRectangle(rect, WithAlpha(box, (alpha * 100 + 100) >> 8), ZBlendMode::AlphaBlend);
        drawer.Rectangle(rect, WithAlpha(box, alpha), ZBlendMode::AlphaBlend);
        label.caption.Paint(drawer, rect);
    }
}

void ZAnalyzerChannel::PaintColorStrip(ZGraphItemHost& graph, ZDrawer& drawer)
{
    const ZRect plot = graph.GetGraphArea();
    const int32_t h = int32_t(drawer.ScaleY(10.0));
    // Strips stack upwards by row: with h = 10, row 2 ends 20 pixels above the plot's bottom.
    // Painting starts at top + 1, so neighbouring rows do not share a line. The fill variant
    // reaches up to the plot's top instead.
    const int32_t bottom = plot.bottom - h * stripRow;
    const int32_t top = ShowColorValuesFill ? plot.top - 1 : bottom - h;
    uint32_t stripAlpha = std::max<uint32_t>(GetCurveColor(drawer).GetAlpha(), 1);
    if (ShowColorValuesFill)
        stripAlpha >>= 1;
    // Read without a check here, as Paint calls this only with a provider.
    const uint32_t* stops = provider->ColorMap;
    for (int32_t x = plot.left; x <= plot.right; ++x)
    {
        const uint32_t c = LevelToColor(SampleLevel(PixelToPosition(x)), stops);
        // Combines the map colour's own alpha with the strip's, so transparent stops stay faint.
        const uint32_t a = (((c >> 24) + 1) * stripAlpha) >> 8;
        drawer.FillRectangle(ZRect{x, top + 1, x, bottom}, ZColor((c & 0x00FFFFFFu) | (a << 24)),
                             ZBlendMode::AlphaBlend);
    }
}

void ZAnalyzerChannel::Paint(ZGraphItemHost& graph, ZDrawer& drawer)
{
    // Comes first, because the labels, strip and curve all convert pixels with the fields it sets.
    UpdateTransform(graph);
    Normalize();
    ComputeLevels();
    double xMin = 0, xMax = 1;
    VisibleRange(graph.GetHorizontalZoom(), (itemFlags & kMapX) != 0, xMin, xMax);
    const ZRect plot = graph.GetGraphArea();
    ChooseSampler(xMin, xMax, plot.right - plot.left + 1);
    // Labels and strip belong to the continuous view only; they are painted before the curve,
    // which therefore lies over them.
    const bool curveView = BandsShown() == 0 && (bindings.ViewType == nullptr || *bindings.ViewType == 0);
    if (curveView && provider != nullptr && *peaks)
        PaintPeakLabels(graph, drawer);
    if (curveView && provider != nullptr && (ShowColorValues || ShowColorValuesFill))
        PaintColorStrip(graph, drawer);
    PaintCurve(graph, drawer);
}

void ZAnalyzerChannel::PaintCurve(ZGraphItemHost& graph, ZDrawer& drawer)
{
    const ZRect plot = graph.GetGraphArea();
    ZClipRectGuard clip(drawer, plot, true);
    if (clip.IsEmpty())
        return;
    // Taken after the clip is set, so only columns that will be repainted are sampled.
    const ZRect area = drawer.GetClipRect();
    ZColor curve = GetCurveColor(drawer);
    // The alpha is raised to at least 1 before the style picks a contrasting colour.
    if ((flags & kContrast) != 0)
        curve = drawer.GetContrastColor(WithAlpha(curve, std::max<uint32_t>(curve.GetAlpha(), 1)));
    const uint32_t w = std::max<uint32_t>(curve.GetAlpha(), 1);
    const int32_t bands = BandsShown();
    const uint32_t rainbowAlpha = uint32_t(std::clamp(double(opacity) * 255.0 * RainbowAlpha, 0.0, 255.0));
    if (bands == 0)
    {
        // The lists are members that are emptied for each paint and refilled with one point per
        // pixel column.
        points_.RemoveAll();
        lower_.RemoveAll();
        for (int32_t p = area.left; p <= area.right; ++p)
        {
            const double v = std::clamp(double(SampleLevel(PixelToPosition(p))), 0.0, 1.0);
            points_.Add(ZPointF{double(p), LevelToPixel(v)});
            if ((flags & kTwoSided) != 0)
                lower_.Add(ZPointF{double(p), LevelToPixel(0.0)});
        }
        const int32_t count = points_.GetCount();
        if (Fill > 1e-10f && count > 0)
        {
            // A two-sided curve fills down to level 0 and takes precedence over the rainbow; the
            // other fills end at the baseline.
            if ((flags & kTwoSided) != 0)
                drawer.PaintHorizontalIntervalGraph(points_, lower_,
                                                    WithAlpha(curve, uint32_t(std::min(255.0f, Fill * float(w)))),
                                                    ZBlendMode::AlphaBlend, ZPoint{});
            else if (RainbowEnabled)
            {
                ZColor stops[9];
                for (int32_t i = 0; i < 9; ++i)
                    stops[i] = WithAlpha(ZColor(kRainbow[i]), rainbowAlpha);
                ZPaletteColorSource colors(stops, stops[0]);
                colors.ScaleAlpha(Fill);
                drawer.PaintHorizontalGraph(points_, int32_t(std::rint(LevelToPixel(baseline))), colors,
                                            ZBlendMode::AlphaBlend, ZPoint{});
            }
            else
            {
                ZSolidColorSource colors(WithAlpha(curve, w), WithAlpha(curve, w));
                colors.ScaleAlpha(Fill);
                drawer.PaintHorizontalGraph(points_, int32_t(std::rint(LevelToPixel(baseline))), colors,
                                            ZBlendMode::AlphaBlend, ZPoint{});
            }
            points_.SetCount(count);  // the drawer may have grown the list
        }
        if (Line > 1e-10f && count > 0)
        {
            ZPen pen;
            pen.color = WithAlpha(curve, uint32_t(std::min(255.0f, Line * float(w))));
            // A width of 1 stays one pixel at any scale; only wider lines grow with it.
            const double scaled = LineWidth > 1 ? drawer.ScaleX(LineWidth) : double(LineWidth);
            pen.width = std::max(int32_t(scaled), 1);
            drawer.PaintHorizontalPolyLine(points_, pen, ZPoint{});
        }
        clip.Restore();
        return;
    }
    const int32_t bottom = int32_t(std::rint(LevelToPixel(baseline)));
    // Bars span the whole 0 to 1 axis even when zoomed, and the clip cuts off those outside the
    // plot.
    int32_t left = int32_t(PositionToPixel(0.0));
    for (int32_t i = 1; i <= bands; ++i)
    {
        // Samples the middle of the band: the first of 10 bands reads position 0.05.
        const double v = std::clamp(double(SampleLevel((i - 0.5) / bands)), 0.0, 1.0);
        const int32_t right = int32_t(PositionToPixel(double(i) / bands));
        const int32_t top = int32_t(LevelToPixel(v));
        ZColor first, second;
        if (RainbowEnabled)
        {
            ZColor stops[9];
            for (int32_t s = 0; s < 9; ++s)
                stops[s] = WithAlpha(ZColor(kRainbow[s]), rainbowAlpha);
            const ZPaletteColorSource colors(stops, stops[0]);
            // Uses the band's start as the palette position, so 10 bands run from 0 to 0.9.
            const ZColor at = colors.GetColorAt(float(i - 1) / float(bands));
            const uint32_t a = uint32_t(std::clamp(at.GetAlpha() * double(RainbowAlpha), 0.0, 255.0));
            first = WithAlpha(at, a);
            second = WithAlpha(at, ((a + 1) * 100) >> 8);
        }
        else
        {
            first = WithAlpha(curve, w);
            // The bar fades towards the baseline: an alpha of 255 at the top becomes 100 at the
            // bottom.
            second = WithAlpha(curve, (w * 100 + 100) >> 8);
        }
        drawer.FillRectangleGradient(ZRect{left, top, right, bottom}, first, second, ZGradientDirection::TopToBottom,
                                     ZBlendMode::AlphaBlend);
        // Leaves one empty column between bars: after a right edge of 139 the next bar starts at
        // 141.
        left = right + 2;
    }
    clip.Restore();
}
