// ZGraphEditorControl::Paint: the axes with their labels, the grid, the diagonals, the items in two passes, the
// cursor lines, the hint or the value under the mouse, and the zoom rectangle of an Alt drag.
#include "library/core/threads/ZLock.h"
#include "library/gui/controls/graph/ZScale.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/graphs/ZGraphHint.h"
#include "library/gui/styles/ZStyle.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// A one-pixel vertical or horizontal line as a filled rectangle (the corners in any order).
void Bar(ZDrawer& drawer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, ZColor color)
{
    // The corners are inclusive, so equal x values give a line one pixel wide, not an empty
    // rectangle.
    drawer.FillRectangle(ZRect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)}, color,
                         ZBlendMode::AlphaBlend);
}

void Label(ZDrawer& drawer, const ZGlyphLayout* font, ZRect rect, const ZString& text, int32_t code, ZColor color)
{
    // A missing font or an empty text draws nothing, so callers need not check either.
    if (font != nullptr && !text.IsEmpty())
        drawer.AlignedTextOut(*font, rect, text, ZTextFlags(code), color, ZBlendMode::AlphaBlend);
}
}  // namespace

// The colours and fonts of one paint and the built-in axes.
class ZGraphEditorPainter
{
public:
    // Copies the plot rectangle, so the whole paint works with one geometry. Build it after the
    // before-paint event, since the colours and spacings are read here once.
    ZGraphEditorPainter(ZGraphEditorControl& editor, ZDrawer& drawer) : e_(editor), d_(drawer), p_(editor.plot_)
    {
        font_ = drawer.GetFont(ZFontSlot(3));
        if (font_ == nullptr)
            font_ = drawer.GetFont(ZFontSlot::Normal);
        const ZColor style = drawer.GetColor(1);
        // An alpha of zero means that no colour was set. The style's colour then applies with
        // reduced alpha: 255 and a metric of 160 give (256 * 160) >> 8 = 160.
        if ((editor.LabelColor >> 24) != 0)
            label_ = ZColor(editor.LabelColor);
        else
            label_ =
                GraphColorWithAlpha(style, ((style.GetAlpha() + 1) * Metric(ZStyleMetric::GraphUnitsAlpha, 160)) >> 8);
        if ((editor.GridColor >> 24) != 0)
        {
            major_ = ZColor(editor.GridColor);
            // Half the alpha of the major lines: 200 becomes 201 >> 1 = 100.
            minor_ = GraphColorWithAlpha(major_, (major_.GetAlpha() + 1) >> 1);
        }
        else
        {
            // The grid in the labels' own colour, fainter: the contrast of a light foreground is black, which
            // vanishes on the dark plots of our styles.
            const ZColor k = style;
            major_ = GraphColorWithAlpha(k, (Metric(ZStyleMetric::GraphGridAlpha, 60) * (style.GetAlpha() + 1)) >> 8);
            minor_ =
                GraphColorWithAlpha(k, (Metric(ZStyleMetric::GraphGridSmallAlpha, 25) * (style.GetAlpha() + 1)) >> 8);
        }
        // At least 1, because the axes divide by both spacings.
        sx_ = std::max(1, int32_t(editor.ScaleSize(editor.LabelSpacingX)));
        sy_ = std::max(1, int32_t(editor.ScaleSize(editor.LabelSpacingY)));
        client_ = editor.GetClientRect();
    }

    void AxisLines()
    {
        // Grid checks the same option and leaves out its outermost lines, which these two would
        // otherwise cover.
        if (!e_.Has(ZGraphEditorControl::kAxisLines))
            return;
        Bar(d_, p_.left, p_.bottom, p_.right, p_.bottom, label_);
        Bar(d_, p_.left, p_.top, p_.left, p_.bottom, label_);
    }

    // An axis laid out by its scale: false when there is none or it gave no labels (the built-in axis then runs).
    // kind 0: X, 1: left, 2: right.
    bool ScaledAxis(int32_t kind)
    {
        ZScale* const pick[3][2] = {{e_.ScaleXOverride, e_.ScaleX},
                                    {e_.ScaleLeftOverride, e_.ScaleLeft},
                                    {e_.ScaleRightOverride, e_.ScaleRight}};
        // The override wins over the primary scale; with neither, the caller draws its evenly
        // spaced axis.
        ZScale* scale = pick[kind][0] != nullptr ? pick[kind][0] : pick[kind][1];
        if (scale == nullptr)
            return false;
        const bool horizontal = kind == 0;
        ZRect axis{p_.left, p_.bottom + 1, p_.right, client_.bottom};
        // Wider than the label area: it includes the plot as well, because the grid is drawn under
        // the same clip.
        ZRect clip{p_.left, p_.top, p_.right, client_.bottom};
        bool shown = e_.Has(ZGraphEditorControl::kShowBottomLabels);
        double view[2] = {e_.GetMinX(), e_.GetMaxX()};
        if (!horizontal)
        {
            const bool right = kind == 2;
            // Leaves 4 pixels between the labels and the plot.
            axis = right ? ZRect{p_.right + 4, p_.top, client_.right, p_.bottom}
                         : ZRect{client_.left, p_.top, p_.left - 4, p_.bottom};
            clip = right ? ZRect{p_.right, p_.top, client_.right, p_.bottom}
                         : ZRect{client_.left, p_.top, p_.right, p_.bottom};
            shown = right || e_.Has(ZGraphEditorControl::kShowLeftLabels);
            const bool follow = e_.Has(right ? ZGraphEditorControl::kRightLabelsFollowView
                                             : ZGraphEditorControl::kLeftLabelsFollowView);
            // Labels that do not follow the view are laid out over the full 0 to 1, whatever the
            // zoom.
            view[0] = follow ? e_.GetMinY() : 0.0;
            view[1] = follow ? e_.GetMaxY() : 1.0;
        }
        // The three axes share one layout object, so labels of the previous axis must go first.
        layout_.labels.clear();
        ZScaleLayoutOptions options;
        options.showLabels = shown;
        if (!scale->LayoutLabels(d_, axis, horizontal ? ZScaleOrientation::Horizontal : ZScaleOrientation::Vertical,
                                 layout_, options, view[0], view[1], 3))
            return false;
        const ZRect saved = d_.GetClipRect();
        // When the clip leaves nothing to draw, labels and grid are skipped, and with them the
        // snap positions. The result is still true, which keeps the built-in axis from running.
        const ZRect inside = IntersectRect(saved, clip);
        if (!inside.IsEmpty())
        {
            d_.SetClipRect(inside);
            if (shown)
                for (ZScaleLabel& label : layout_.labels)
                {
                    // The captions come from the scale, so this paint's label colour is put on
                    // them before drawing.
                    ZCaptionData& data = label.caption.Edit();
                    data.textColorIndex = -1;
                    data.explicitColor = label_;
                    label.caption.Paint(d_, label.rectangle, kind == 0 ? -1 : kind == 1 ? 2 : 1);
                }
            const bool grid =
                e_.Has(horizontal ? ZGraphEditorControl::kVerticalGrid : ZGraphEditorControl::kHorizontalGrid);
            // The horizontal grid belongs to the left axis. Drawing it for the right one too would
            // blend the lines twice and add further positions to snapY_.
            if (kind != 2 && grid)
                Grid(horizontal);
            d_.SetClipRect(saved);
        }
        return true;
    }

    // The grid lines of a scaled axis, at its labels and between them, each recording its snap position.
    void Grid(bool horizontal)
    {
        ZArray<double, 0>& snap = horizontal ? e_.snapX_ : e_.snapY_;
        const auto line = [&](int32_t at, ZColor color, double position)
        {
            if (horizontal)
                Bar(d_, at, p_.top, at, p_.bottom, color);
            else
                Bar(d_, p_.left, at, p_.right, at, color);
            // Positions are normalised and arrive unsorted, major lines before minor ones; Snap
            // sorts them on first use.
            snap.Add(position);
        };
        // Sorts pointers, leaving the labels in place. They stay valid as long as layout_ is not
        // changed.
        std::vector<const ZScaleLabel*> labels;
        for (const ZScaleLabel& label : layout_.labels)
            labels.push_back(&label);
        // Orders both axes from the low end: X by rising pixel, Y by falling pixel because pixels
        // grow downwards. Neighbouring entries then enclose one interval for the minor lines.
        std::sort(labels.begin(), labels.end(),
                  [horizontal](const ZScaleLabel* a, const ZScaleLabel* b)
                  { return horizontal ? a->pixel < b->pixel : a->pixel > b->pixel; });
        const size_t count = labels.size();
        const bool skipEnds = e_.Has(ZGraphEditorControl::kAxisLines);
        // With axis lines on, the first and last labels get no grid line and no snap position.
        for (size_t i = 0; i < count; ++i)
            if (!skipEnds || (i != 0 && i + 1 != count))
                line(int32_t(labels[i]->pixel), major_, labels[i]->position);
        const int32_t n = horizontal ? e_.SubdivisionsX : e_.SubdivisionsY;
        // Ticks supplied by the scale replace the even subdivision.
        if (!layout_.ticks.empty())
            for (const ZScaleTick& tick : layout_.ticks)
                line(int32_t(tick.pixel), minor_, tick.position);
        else if (n > 0)
            for (size_t k = 0; k + 1 < count; ++k)
            {
                const int32_t p0 = int32_t(labels[k]->pixel), p1 = int32_t(labels[k + 1]->pixel);
                const double s = labels[k]->position, e = labels[k + 1]->position;
                // Four subdivisions between pixels 100 and 200 with positions 0.2 and 0.4 give
                // lines at 125, 150 and 175 with positions 0.25, 0.3 and 0.35. One subdivision
                // gives none.
                for (int32_t i = 1; i < n; ++i)
                    line(p0 + i * (p1 - p0) / n, minor_, s + i * (e - s) / n);
            }
    }

    void XAxis()
    {
        if (ScaledAxis(0))
            return;
        const int32_t w = p_.right - p_.left + 1;
        if (e_.Has(ZGraphEditorControl::kShowBottomLabels))
        {
            // Carries the view into values: a range of 0 to 200 with a view of 0.25 to 0.75 labels
            // 50 to 150.
            const double vMin = e_.XRange[0] + (e_.XRange[1] - e_.XRange[0]) * e_.GetMinX();
            const double vMax = e_.XRange[0] + (e_.XRange[1] - e_.XRange[0]) * e_.GetMaxX();
            const ZRect rect{p_.left, p_.bottom + 1, p_.right, client_.bottom};
            Label(d_, font_, rect, e_.FormatXValue(vMin), 24, label_);
            Label(d_, font_, rect, e_.FormatXValue(vMax), 26, label_);
            // The ends are labelled already, so n sections need n - 1 inner labels. A width of 300
            // with spacing 60 gives 5 sections and labels 60 pixels apart. With less than two
            // sections the loop does not run, so n is never a zero divisor.
            const int32_t n = w / sx_;
            for (int32_t i = 1; i < n; ++i)
            {
                const int32_t x = p_.left + i * w / n;
                Label(d_, font_, ZRect{x - e_.LabelSpacingX, p_.bottom + 1, x + e_.LabelSpacingX, client_.bottom},
                      e_.FormatXValue(vMin + i * (vMax - vMin) / n), 25, label_);
            }
        }
        if (e_.Has(ZGraphEditorControl::kVerticalGrid))
        {
            // The count is tied to the label spacing. For a width of 300, spacings 60 and 30 and 4
            // subdivisions it is 2 * 5 * 4 = 40 steps, every fourth a major line, so every second
            // major line meets a label. These lines record no snap positions.
            const int32_t n = std::max(1, sx_ / sy_) * (w / sx_) * e_.SubdivisionsX;
            for (int32_t i = 1; i < n; ++i)
            {
                const int32_t x = p_.left + i * w / n;
                const bool major = e_.SubdivisionsX > 0 && i % e_.SubdivisionsX == 0;
                Bar(d_, x, p_.top, x, p_.bottom, major ? major_ : minor_);
            }
        }
    }

    // The left axis (right = false) or the right one.
    void YAxis(bool right)
    {
        if (ScaledAxis(right ? 2 : 1))
            return;
        const int32_t h = p_.bottom - p_.top + 1;
        const bool shown = e_.Has(right ? ZGraphEditorControl::kShowRightLabels : ZGraphEditorControl::kShowLeftLabels);
        if (shown)
        {
            const double* range = right ? e_.RightRange : e_.LeftRange;
            const bool follow = e_.Has(right ? ZGraphEditorControl::kRightLabelsFollowView
                                             : ZGraphEditorControl::kLeftLabelsFollowView);
            // Without the follow option the labels show the full range even when zoomed in.
            const double vMin = follow ? range[0] + (range[1] - range[0]) * e_.GetMinY() : range[0];
            const double vMax = follow ? range[0] + (range[1] - range[0]) * e_.GetMaxY() : range[1];
            const auto text = [&](double v) { return right ? e_.FormatRightValue(v) : e_.FormatYValue(v); };
            const int32_t x0 = right ? p_.right + 4 : client_.left;
            const int32_t x1 = right ? client_.right : p_.left - 4;
            const ZRect rect{x0, p_.top, x1, p_.bottom};
            Label(d_, font_, rect, text(vMin), right ? 20 : 22, label_);
            Label(d_, font_, rect, text(vMax), right ? 16 : 18, label_);
            const int32_t n = h / sy_;
            for (int32_t i = 1; i < n; ++i)
            {
                // Counts upwards from the bottom, so that y falls as the value rises.
                const int32_t y = p_.bottom - i * h / n;
                Label(d_, font_, ZRect{x0, y - 10, x1, y + 10}, text(vMin + i * (vMax - vMin) / n), right ? 24 : 26,
                      label_);
            }
        }
        // Drawn with the left axis alone, since YAxis runs twice per paint.
        if (!right && e_.Has(ZGraphEditorControl::kHorizontalGrid))
        {
            const int32_t n = std::max(1, sy_ / sx_) * (h / sy_) * e_.SubdivisionsY;
            for (int32_t i = 1; i < n; ++i)
            {
                const int32_t y = p_.bottom - i * h / n;
                const bool major = e_.SubdivisionsY > 0 && i % e_.SubdivisionsY == 0;
                Bar(d_, p_.left, y, p_.right, y, major ? major_ : minor_);
            }
        }
    }

    // A point of the value ranges' ends used as normalised coordinates, truncated.
    ZPoint DiagonalPoint(double a, double b) const
    {
        return ZPoint{int32_t(p_.left + (a - e_.GetMinX()) * (p_.right - p_.left) / (e_.GetMaxX() - e_.GetMinX())),
                      int32_t(p_.bottom - (b - e_.GetMinY()) * (p_.bottom - p_.top) / (e_.GetMaxY() - e_.GetMinY()))};
    }

    void Diagonals()
    {
        if (!e_.Has(ZGraphEditorControl::kRisingDiagonal | ZGraphEditorControl::kFallingDiagonal))
            return;
        const ZRect saved = d_.GetClipRect();
        // Zoomed in, the ends lie outside the plot: with a view of 0.25 to 0.75 and a plot from
        // 100 to 300, the coordinates 0 and 1 land on pixels 0 and 400. The clip keeps the line
        // off the labels.
        d_.SetClipRect(IntersectRect(saved, p_));
        const ZPen pen{major_, 1, ZBlendMode::AlphaBlend};
        const double* x = e_.XRange;
        const double* y = e_.LeftRange;
        if (e_.Has(ZGraphEditorControl::kRisingDiagonal))
            d_.Line(DiagonalPoint(x[0], y[0]), DiagonalPoint(x[1], y[1]), pen);
        if (e_.Has(ZGraphEditorControl::kFallingDiagonal))
            d_.Line(DiagonalPoint(x[0], y[1]), DiagonalPoint(x[1], y[0]), pen);
        d_.SetClipRect(saved);
    }

    void Items()
    {
        bool topPass = false;
        // Runs backwards so that the first item is painted last within its pass and lies on top,
        // matching its first turn at input.
        for (auto it = e_.items_.rbegin(); it != e_.items_.rend(); ++it)
        {
            ZGraphEditorItem& item = **it;
            const uint8_t flags = item.GetFlags();
            // Just notes that a second pass is needed, even for a hidden item; the second loop
            // checks kShown itself.
            topPass = topPass || (flags & ZGraphEditorItem::kTopPass) != 0;
            // Items with their own layer control are not painted here, in either pass.
            if (item.GetLayerControl() == nullptr && (flags & ZGraphEditorItem::kShown) != 0 &&
                (flags & ZGraphEditorItem::kTopPass) == 0)
                item.Paint(e_, d_);
        }
        if (!topPass)
            return;
        for (auto it = e_.items_.rbegin(); it != e_.items_.rend(); ++it)
        {
            ZGraphEditorItem& item = **it;
            // Both bits are required, so the comparison is with the whole mask and not merely with
            // non-zero.
            constexpr uint8_t both = ZGraphEditorItem::kShown | ZGraphEditorItem::kTopPass;
            if (item.GetLayerControl() == nullptr && (item.GetFlags() & both) == both)
                item.Paint(e_, d_);
        }
    }

    bool MouseInPlot() const
    {
        // The position is -1, -1 after the mouse has left, which fails this test for a plot
        // starting at 0 or beyond.
        const ZPoint m = e_.mouse_;
        return m.x >= p_.left && m.x <= p_.right && m.y >= p_.top && m.y <= p_.bottom;
    }

    void CursorLines()
    {
        if (!MouseInPlot())
            return;
        const ZColor c = d_.GetColor(1);
        // Roughly 80/256 of the style colour's alpha: 255 gives (255 * 80 + 80) >> 8 = 80.
        const ZColor line = GraphColorWithAlpha(c, (c.GetAlpha() * 80 + 80) >> 8);
        if (e_.Has(ZGraphEditorControl::kHorizontalCursorLine))
            Bar(d_, p_.left, e_.mouse_.y, p_.right, e_.mouse_.y, line);
        if (e_.Has(ZGraphEditorControl::kVerticalCursorLine))
            Bar(d_, e_.mouse_.x, p_.top, e_.mouse_.x, p_.bottom, line);
    }

    void Hint()
    {
        // A hint set by an item during this paint takes the place of the value under the mouse,
        // and it shows without the cursor value option.
        if (!e_.hint_.IsEmpty())
        {
            ZColor color(e_.hintColor_);
            DrawGraphHint(e_, d_, e_.hint_, color, e_.hintPosition_);
            return;
        }
        if (!e_.Has(ZGraphEditorControl::kShowCursorValue) || !MouseInPlot())
            return;
        const double nx = e_.PixelToNormalX(e_.mouse_.x), ny = e_.PixelToNormalY(e_.mouse_.y);
        // Turns normalised coordinates into axis values: a left range of 0 to 10 with ny = 0.3
        // gives 3. The right range plays no part.
        const ZString text = e_.FormatPointValue(e_.XRange[0] + (e_.XRange[1] - e_.XRange[0]) * nx,
                                                 e_.LeftRange[0] + (e_.LeftRange[1] - e_.LeftRange[0]) * ny);
        ZColor color(0);
        DrawGraphHint(e_, d_, text, color, ZPoint{ZGraphEditorControl::kNearMouse, 0});
    }

    void ZoomRectangle()
    {
        if (!e_.Has(ZGraphEditorControl::kZoomRectDragging))
            return;
        const double* z = e_.zoomRect_;
        // The corners are stored normalised and converted here, so they stay on the same values if
        // the view changes during the drag.
        const int32_t x0 = int32_t(std::lround(e_.NormalToPixelX(z[0])));
        const int32_t y0 = int32_t(std::lround(e_.NormalToPixelY(z[1])));
        const int32_t x1 = int32_t(std::lround(e_.NormalToPixelX(z[2])));
        const int32_t y1 = int32_t(std::lround(e_.NormalToPixelY(z[3])));
        ZRect r{x0, y0, x1, y1};
        DrawSelectionRectangle(d_, r, 4);
    }

private:
    int32_t Metric(ZStyleMetric metric, int32_t fallback) const
    {
        const int32_t value = d_.GetMetric(int32_t(metric));
        // A metric of zero or less counts as not set by the style.
        return value > 0 ? value : fallback;
    }

    ZGraphEditorControl& e_;
    ZDrawer& d_;
    const ZRect p_;
    ZRect client_;
    const ZGlyphLayout* font_ = nullptr;
    ZColor label_, major_, minor_;
    int32_t sx_ = 60, sy_ = 30;
    // Refilled by each scaled axis, so Grid has to run before the next axis is laid out.
    ZScaleLayout layout_;
};

void ZGraphEditorControl::Paint(ZDrawer& drawer, const ZRect&) const
{
    // The event payload, the painter and the items take a non-const editor, while Paint itself is
    // const.
    auto& self = const_cast<ZGraphEditorControl&>(*this);
    // Comes before the event and the resets: a paint without a plot keeps the old snap positions
    // and hint.
    if (plot_.IsEmpty())
        return;
    ZEvent24::PayloadType payload{nullptr, &self, {0}};
    // Handlers run to completion before the painter is built, so colours, scales or options they
    // set apply to this paint.
    self.beforePaint_.ExecuteImmediately(&payload);
    ZGraphEditorPainter painter(self, drawer);
    painter.AxisLines();
    // The positions of the previous paint are dropped before the axes add new ones. If no scaled
    // axis draws a grid, the arrays stay empty and Snap returns its input unchanged.
    snapX_.RemoveAll();
    snapY_.RemoveAll();
    // Must be reset together with the arrays, or Snap would skip adding 0 and 1 and run its binary
    // search over unsorted positions.
    snapXSorted_ = snapYSorted_ = false;
    {
        // The block limits the lock to the axes, which read the scales; it is released before the
        // items paint.
        const ZLockGuard guard = ZLockGuard::ZLockGuardOptional(ScaleLock, kLockWait | kLockExclusive);
        painter.XAxis();
        painter.YAxis(false);
        painter.YAxis(true);
    }
    // From here on the order is the stacking order: diagonals lie under the items, then follow
    // cursor lines, the hint and the zoom rectangle on top.
    painter.Diagonals();
    // Cleared just before the items paint, so the text shown comes from this pass and a hint no
    // longer set disappears.
    hint_ = ZString();
    painter.Items();
    painter.CursorLines();
    painter.Hint();
    painter.ZoomRectangle();
}
