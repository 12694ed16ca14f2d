/*
 * Displays an envelope in a graph editor and answers what lies under the pointer: a point, a
 * curvature handle, a segment or a smoothing bar. OnViewChanged computes a linear mapping between
 * envelope values and pixels, on which painting and hit testing both rest, so it must run again
 * whenever the view, the envelope or its ranges change. Painting copies the envelope and builds
 * the curve under the envelope's lock, then draws the curve and most markers from the copy. The
 * item may own its envelope or borrow it, which one flag records. Storing, presets and help texts
 * complete it.
 */
#include "library/gui/graphs/ZEnvelopeGraphItem.h"

#include "library/core/strings/ZValueText.h"
#include "library/core/threads/ZLock.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/graphs/ZEnvelopeGraphMenu.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/graphs/ZGraphHint.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cmath>

namespace
{
// Slack for comparing point positions with the selection rectangle, so points on its edge are not
// lost to rounding.
constexpr double kPointEqual = 1e-10;
constexpr uint32_t kProtected = ZEnvelopePoint::kFixedX | ZEnvelopePoint::kFixedY | ZEnvelopePoint::kLocked;

int32_t RoundPixel(double v) { return int32_t(std::lround(v)); }

// The handle bits of a point's type (0 for an unknown type).
uint32_t HandleBits(const ZEnvelopePoint& point)
{
    const ZEnvelopePointTypeInfo* info = ZEnvelopePointTypeInfo::Find(point.Type);
    return info != nullptr ? info->Flags : 0;
}

bool HasHandle(const ZEnvelopePoint& point)
{
    return (HandleBits(point) & (ZEnvelopePointTypeInfo::kUsesCurvatureX | ZEnvelopePointTypeInfo::kUsesCurvature)) !=
           0;
}

const char* const kHelpItems[] = {
    "<control>Left mouse button</control> can be used to select points. If there is a <i>point</i>, you can move it "
    "(or the entire selection) by dragging it. If there is a <i>curvature circle</i>, you can set up its tension by "
    "dragging it. If there is a <i>line</i>, you can drag both edge points of it. If there is a <i>smoothing "
    "controller</i>, you can drag its size. Hold <control>Shift</control> to drag more precisely. Hold "
    "<control>Ctrl</control> to create a new point and to remove any points above or below.",
    "<control>Left mouse button double click</control> can be used to create a new point. If there is a "
    "<i>point</i>, it will be removed instead. If there is a <i>curvature circle</i>, zero tension will be set. If "
    "there is a <i>smoothing controller</i>, zero size will be set.",
    "<control>Right mouse button</control> shows a context menu relevant to the object under the cursor or to the "
    "entire selection. Hold <control>Ctrl</control> to create or remove any points above or below.",
    "<control>Middle mouse button</control> drag creates a new point and removes any points above or below. It is "
    "the same as holding Ctrl and dragging using left mouse button.",
    "<control>Mouse wheel</control> over a point modifies its smoothing controller. If no point is selected, then "
    "all points are modified.",
    "<control>Ctrl+A</control> selects all points. <control>Delete</control> deletes all selected points.",
};
}  // namespace

ZEnvelopeGraphItem::MenuHandler ZEnvelopeGraphItem::menuHandler = &RunEnvelopeGraphMenu;

ZEnvelopeGraphItem::ZEnvelopeGraphItem()
{
    UnitsScaleX.CreateIntegerScale(0, 10, 1);
    UnitsScaleY.CreateIntegerScale(0, 10, 1);
    // Gives the item an envelope from the start, so the other methods use envelope_ without
    // testing for null.
    CreateOwnEnvelope();
    curve_.Build(*envelope_, true, true);
}

ZEnvelopeGraphItem::~ZEnvelopeGraphItem()
{
    if ((ItemFlags & kOwnsEnvelope) != 0)
        delete envelope_;
}

// An old envelope is deleted if owned and simply left alone if borrowed. Pointers to an owned one
// become invalid, so listeners must let go of it first. The pixel mapping is not updated here; the
// caller does that through OnViewChanged.
void ZEnvelopeGraphItem::CreateOwnEnvelope()
{
    if ((ItemFlags & kOwnsEnvelope) != 0)
        delete envelope_;
    envelope_ = new ZEnvelope();
    ItemFlags |= kOwnsEnvelope;
}

void ZEnvelopeGraphItem::SetEnvelope(ZEnvelope& envelope, bool owned)
{
    // Passing the current envelope changes nothing, not even the ownership flag.
    if (&envelope == envelope_)
        return;
    if ((ItemFlags & kOwnsEnvelope) != 0)
        delete envelope_;
    envelope_ = &envelope;
    // Sets or clears the ownership bit and keeps the other item flags, such as the one for filling
    // the area.
    ItemFlags = uint8_t(owned ? (ItemFlags | kOwnsEnvelope) : (ItemFlags & ~kOwnsEnvelope));
    // The cached curve belongs to the previous envelope, and the new one may have other ranges, so
    // the mapping is recomputed as well.
    curve_.Clear();
    if (editor_ != nullptr)
        OnViewChanged(*editor_);
}

void ZEnvelopeGraphItem::GetDefaultRange(double& xMinimum, double& xMaximum, double& yMinimum, double& yMaximum) const
{
    xMinimum = envelope_->MinX;
    xMaximum = envelope_->MaxX;
    yMinimum = envelope_->MinY;
    yMaximum = envelope_->MaxY;
}

void ZEnvelopeGraphItem::NotifyPoint(int32_t index)
{
    // The counter moves before the event runs, so a listener that compares it already sees the new
    // value.
    envelope_->AdvanceChangeCounter();
    ZEvent24::PayloadType payload{nullptr, this, {uint64_t(int64_t(index))}};
    envelope_->GetChangeEvent().ExecuteImmediately(&payload);
}

double ZEnvelopeGraphItem::Scaled(double length) const
{
    // Before the first view there is no editor to ask, and lengths stay unscaled.
    return editor_ != nullptr ? editor_->ScaleSize(length) : length;
}

// Each axis maps a value range onto the plot. For an envelope from 0 to 2 that follows a view of
// 0.25 to 0.75, x0 is 0.5 and w is 1; on a plot from pixel 100 to 500 the scale is 400 and the
// inverse 0.0025, so pixel 300 stands for 0.5 + 200 * 0.0025 = 1. An axis that does not follow the
// view shows its whole range.
void ZEnvelopeGraphItem::OnViewChanged(ZGraphEditorControl& editor)
{
    editor_ = &editor;
    const ZEnvelope& e = *envelope_;
    plot_ = editor.GetPlotRect();
    const bool followX = (GetFlags() & kFollowViewX) != 0, followY = (GetFlags() & kFollowViewY) != 0;
    const double spanX = e.MaxX - e.MinX, spanY = e.MaxY - e.MinY;
    const double x0 = followX ? e.MinX + editor.GetMinX() * spanX : e.MinX;
    const double w = followX ? (editor.GetMaxX() - editor.GetMinX()) * spanX : spanX;
    const double y0 = followY ? e.MinY + editor.GetMinY() * spanY : e.MinY;
    const double h = followY ? (editor.GetMaxY() - editor.GetMinY()) * spanY : spanY;
    const double pixelsX = std::max(1, plot_.right - plot_.left);
    // Negative because pixel rows grow downward while values grow upward: in a plot 200 high, the
    // top of the range lies 200 pixels above the origin at the bottom. The limits of 1 and -1 keep
    // an empty plot from dividing by zero below.
    const double pixelsY = std::min(-1, plot_.top - plot_.bottom);
    x_.offset = -x0;
    x_.origin = plot_.left;
    // An empty value range gives a scale of 0, which puts every value on the origin instead of
    // dividing by zero.
    x_.scale = w != 0 ? pixelsX / w : 0.0;
    x_.inverse = w / pixelsX;
    x_.normalise = spanX != 0 ? 1 / spanX : 0.0;
    y_.offset = -y0;
    y_.origin = plot_.bottom;
    y_.scale = h != 0 ? pixelsY / h : 0.0;
    y_.inverse = h / pixelsY;
    y_.normalise = spanY != 0 ? 1 / spanY : 0.0;
    UpdateUnits(editor);
}

void ZEnvelopeGraphItem::UpdateUnits(ZGraphEditorControl& editor)
{
    // The graph may come without a lock for its scales. It then gets this item's, and the lock is
    // taken through the editor in both cases, so all users of the scales share one.
    if (editor.ScaleLock == nullptr)
        editor.ScaleLock = &ScaleLock;
    const ZLockGuard guard = ZLockGuard::Wait(*editor.ScaleLock);
    const auto units = [](int32_t count, ZScale& scale) -> ZScale*
    {
        // Counts from 3 to 100 replace the axis by whole numbers, for example 1 to 4 for a count
        // of 4. Other counts give null, which removes an earlier override.
        if (count < 3 || count > 100)
            return nullptr;
        scale.CreateIntegerScale(1, count, 1);
        return &scale;
    };
    editor.ScaleXOverride = units(envelope_->OverrideUnitsX, UnitsScaleX);
    editor.ScaleLeftOverride = units(envelope_->OverrideUnitsY, UnitsScaleY);
}

// Without snapping this is the plain inverse of the mapping. With it, the value is first brought
// to 0 to 1 over the envelope's full range, not the visible part, snapped by the editor there and
// scaled back, so the grid does not shift when the view scrolls.
double ZEnvelopeGraphItem::PixelToX(double pixel, bool snap) const
{
    const double v = (pixel - x_.origin) * x_.inverse;
    if (!snap || editor_ == nullptr)
        return v - x_.offset;
    const ZEnvelope& e = *envelope_;
    const double n = editor_->SnapX((v - (x_.offset + e.MinX)) * x_.normalise);
    return e.MinX + (e.MaxX - e.MinX) * n;
}

double ZEnvelopeGraphItem::PixelToY(double pixel, bool snap) const
{
    // Both factors are negative above the plot's bottom, so the product grows upward.
    const double v = (pixel - y_.origin) * y_.inverse;
    if (!snap || editor_ == nullptr)
        return v - y_.offset;
    const ZEnvelope& e = *envelope_;
    const double n = editor_->SnapY((v - (y_.offset + e.MinY)) * y_.normalise);
    return e.MinY + (e.MaxY - e.MinY) * n;
}

bool ZEnvelopeGraphItem::IsDraggable(const ZEnvelopePoint& point) const
{
    constexpr uint32_t both = ZEnvelopePoint::kFixedX | ZEnvelopePoint::kFixedY;
    // A point fixed in one direction can still be dragged in the other; fixing both has the same
    // effect as locking it.
    return (point.FlagsB & ZEnvelopePoint::kLocked) == 0 && (point.FlagsB & both) != both;
}

int32_t ZEnvelopeGraphItem::HitTestPoint(ZPoint at, int32_t pointer) const
{
    const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
    // A pointer number above 0 doubles the reach, from 6 to 12 unscaled pixels. The area tested is
    // a square around the point, and where several overlap the lowest index wins.
    const double tolerance = Scaled(6) * (pointer > 0 ? 2 : 1);
    for (int32_t i = 0; i < envelope_->GetPointCount(); ++i)
    {
        const ZEnvelopePoint& p = envelope_->GetPoint(i);
        if (std::abs(int32_t(XToPixel(p.x)) - at.x) <= tolerance &&
            std::abs(int32_t(YToPixel(p.y)) - at.y) <= tolerance)
            return i;
    }
    // The lock is released on return, so a found index has to be checked against the point count
    // again before later use.
    return -1;
}

// Reads two neighbouring points, so segment + 1 must exist and the caller must hold the envelope's
// lock. The result is in envelope values, not pixels.
void ZEnvelopeGraphItem::GetHandlePosition(int32_t segment, double& x, double& y)
{
    const ZEnvelopePoint& p = envelope_->GetPoint(segment);
    const ZEnvelopePoint& q = envelope_->GetPoint(segment + 1);
    if ((HandleBits(p) & ZEnvelopePointTypeInfo::kRelativeCurvature) != 0)
    {
        // For relative curvature the handle sits on the curve itself, halfway along x. On a nearly
        // vertical segment one x does not single out a height, so the middle between the two
        // points is used.
        if (std::fabs(p.x - q.x) >= 1e-5)
        {
            x = (p.x + q.x) / 2;
            curve_.Build(*envelope_, true, false);
            y = curve_.Evaluate(x);
        }
        else
        {
            x = p.x;
            y = (p.y + q.y) / 2;
        }
        return;
    }
    // Here the curvature values move the handle between the two points: 0 is the middle, -1 the
    // first point and 1 the second. With x from 0 to 10 and cx of 0.5 this gives 10 * 1.5 / 2 =
    // 7.5.
    x = (p.x * (1 - p.cx) + q.x * (1 + p.cx)) / 2;
    y = (p.y * (1 - p.c) + q.y * (1 + p.c)) / 2;
}

int32_t ZEnvelopeGraphItem::HitTestHandle(ZPoint at, int32_t pointer) const
{
    // Locating a handle may rebuild the cached curve, which is why the const is cast away; the
    // envelope is not changed.
    auto& self = const_cast<ZEnvelopeGraphItem&>(*this);
    const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
    const double tolerance = Scaled(4) * (pointer > 0 ? 2 : 1);
    // The last point starts no segment, so it has no handle to test.
    for (int32_t i = 0; i + 1 < envelope_->GetPointCount(); ++i)
    {
        if (!HasHandle(envelope_->GetPoint(i)))
            continue;
        double x = 0, y = 0;
        self.GetHandlePosition(i, x, y);
        if (std::abs(int32_t(XToPixel(x)) - at.x) <= tolerance && std::abs(int32_t(YToPixel(y)) - at.y) <= tolerance)
            return i;
    }
    return -1;
}

int32_t ZEnvelopeGraphItem::HitTestSegment(ZPoint at, int32_t pointer)
{
    const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
    const int32_t count = envelope_->GetPointCount();
    if (count == 0)
        return -1;
    const double x = PixelToX(at.x, false);
    curve_.Build(*envelope_, true, false);
    const double tolerance = Scaled(2) * (pointer > 0 ? 2 : 1);
    // The height is compared first: if the pointer is not near the curve at its own x, no segment
    // needs to be looked for.
    if (std::abs(int32_t(YToPixel(curve_.Evaluate(x))) - at.y) > tolerance)
        return -1;
    // Keeps the last point at or before x: with points at 0, 1 and 2, an x of 1.4 gives 1, and of
    // several points at the same x the highest index wins. Left of the first point last stays -1,
    // and from the last point onward the result is -1 too.
    int32_t last = -1;
    for (int32_t i = 0; i < count; ++i)
        if (envelope_->GetPoint(i).x <= x)
            last = i;
    return last == count - 1 ? -1 : last;
}

// Finds how far the smoothing of a point can reach, at most half the distance to a neighbour. With
// neighbours at 0 and 10 and the point at 2, the limits are 1 and 6; a proportional point uses the
// smaller distance on both sides, giving 1 and 3. The caller makes sure that there are at least
// two points and holds the envelope's lock.
void ZEnvelopeGraphItem::GetSmoothingLimits(int32_t point, double& left, double& right) const
{
    const ZEnvelopePoint& p = envelope_->GetPoint(point);
    const int32_t count = envelope_->GetPointCount();
    const bool hasPrevious = point > 0, hasNext = point + 1 < count;
    const double previous = hasPrevious ? envelope_->GetPoint(point - 1).x : 0;
    const double next = hasNext ? envelope_->GetPoint(point + 1).x : 0;
    if ((p.FlagsB & ZEnvelopePoint::kProportional) != 0)
    {
        // A missing neighbour counts as a distance near the largest double, so the existing one
        // decides.
        const double d = std::min(hasPrevious ? (p.x - previous) / 2 : 1.7e308, hasNext ? (next - p.x) / 2 : 1.7e308);
        left = p.x - d;
        right = p.x + d;
        return;
    }
    left = hasPrevious ? (previous + p.x) / 2 : p.x;
    right = hasNext ? (next + p.x) / 2 : p.x;
    // An end point has one neighbour, and its open side mirrors the other. A first point at 2 with
    // the next at 10 gets 6 on the right and -2 on the left, which may lie outside the envelope's
    // range.
    if (!hasPrevious)
        left = 2 * p.x - right;
    if (!hasNext)
        right = 2 * p.x - left;
}

int32_t ZEnvelopeGraphItem::HitTestSmoothing(ZPoint at, int32_t pointer, bool& leftSide) const
{
    const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
    const int32_t count = envelope_->GetPointCount();
    // With a single point there is no neighbour to limit the smoothing, so there is no bar to hit.
    // The painting code has the same condition.
    if (count < 2)
        return -1;
    const double factor = pointer > 0 ? 2 : 1;
    const double vertical = Scaled(6) * factor, horizontal = Scaled(8) * factor;
    for (int32_t i = 0; i < count; ++i)
    {
        const ZEnvelopePoint& p = envelope_->GetPoint(i);
        const int32_t px = int32_t(XToPixel(p.x)), py = int32_t(YToPixel(p.y));
        if (std::abs(py - at.y) > vertical)
            continue;
        double left = 0, right = 0;
        GetSmoothingLimits(i, left, right);
        const double width1 = p.SmoothX1;
        // With locked sides SmoothX1 holds for both, and SmoothX2 is ignored.
        const double width2 = (p.FlagsB & ZEnvelopePoint::kLockSides) != 0 ? p.SmoothX1 : p.SmoothX2;
        const double barLeft = XToPixel(p.x + (left - p.x) * width1);
        const double barRight = XToPixel(p.x + (right - p.x) * width2);
        // The first test gives a bar of zero size some width to grab. leftSide is written on a hit
        // only, and the centre column counts as the right side.
        if (std::abs(px - at.x) <= horizontal || (at.x >= barLeft && at.x <= barRight))
        {
            leftSide = at.x < px;
            return i;
        }
    }
    return -1;
}

// Gives the part of the envelope in view, with the same formulas as OnViewChanged. Without an
// editor, or on an axis that does not follow the view, it is the full range.
void ZEnvelopeGraphItem::GetVisibleRange(double& x0, double& x1, double& y0, double& y1) const
{
    const ZEnvelope& e = *envelope_;
    x0 = e.MinX;
    x1 = e.MaxX;
    y0 = e.MinY;
    y1 = e.MaxY;
    if (editor_ == nullptr)
        return;
    if ((GetFlags() & kFollowViewX) != 0)
    {
        x0 = e.MinX + (e.MaxX - e.MinX) * editor_->GetMinX();
        x1 = e.MinX + (e.MaxX - e.MinX) * editor_->GetMaxX();
    }
    if ((GetFlags() & kFollowViewY) != 0)
    {
        y0 = e.MinY + (e.MaxY - e.MinY) * editor_->GetMinY();
        y1 = e.MinY + (e.MaxY - e.MinY) * editor_->GetMaxY();
    }
}

// Goes from the pixel to a fraction of the plot, then to a position in the view, then to the
// editor's display range. On a plot from 0 to 200 with a view of 0.5 to 1 and a range of 0 to 10,
// pixel 50 gives 0.25, then 0.625, then 6.25. A plot without extent yields the fraction 0 instead
// of a division by zero.
ZString ZEnvelopeGraphItem::FormatPositionText(ZPoint pixel) const
{
    if (editor_ == nullptr)
        return ZString();
    const ZRect& plot = editor_->GetPlotRect();
    const double nx = plot.right != plot.left ? double(pixel.x - plot.left) / (plot.right - plot.left) : 0.0;
    const double ny = plot.bottom != plot.top ? double(plot.bottom - pixel.y) / (plot.bottom - plot.top) : 0.0;
    const double vx = editor_->GetMinX() + nx * (editor_->GetMaxX() - editor_->GetMinX());
    const double vy = editor_->GetMinY() + ny * (editor_->GetMaxY() - editor_->GetMinY());
    const double* xr = editor_->XRange;
    const double* yr = editor_->LeftRange;
    return editor_->FormatPointValue(xr[0] + (xr[1] - xr[0]) * vx, yr[0] + (yr[1] - yr[0]) * vy);
}

ZString ZEnvelopeGraphItem::PointTextOf(int32_t index) const
{
    // Callers rely on this check: a failed hit test passes -1, and a segment passes the index
    // after its own.
    if (index < 0 || index >= envelope_->GetPointCount())
        return ZString();
    if (PointText != nullptr)
        return PointText(*this, index);
    const ZEnvelopePoint& p = envelope_->GetPoint(index);
    // The position takes the way over whole pixels, so the text is only as fine as the current
    // zoom.
    return FormatPositionText(ZPoint{RoundPixel(XToPixel(p.x)), RoundPixel(YToPixel(p.y))});
}

// Describes what the first pointer is doing, or the point under the mouse while it drags nothing.
// It needs an editor, which Paint has set by the time it calls this. An empty text leaves the
// editor's hint untouched.
void ZEnvelopeGraphItem::SetHintText()
{
    const DragState& state = drags_[0];
    ZString text;
    if (state.Index < 0)
        text = PointTextOf(HitTestPoint(editor_->GetMousePosition(), 0));
    else
        switch (state.Mode)
        {
        case kRectangle:
            text = editor_->FormatXValue(SelectionX0) + ZString(", ") + editor_->FormatYValue(SelectionY0) +
                   ZString("\n") + editor_->FormatXValue(SelectionX1) + ZString(", ") +
                   editor_->FormatYValue(SelectionY1);
            break;
        case kOnePoint:
        case kSelection:
            text = PointTextOf(state.Index);
            break;
        case kCurvature:
            if (state.Index < envelope_->GetPointCount())
                text = envelope_->GetPoint(state.Index).GetCurvatureText();
            break;
        case kSegment:
            text = ZString("A = ") + PointTextOf(state.Index) + ZString("\nB = ") + PointTextOf(state.Index + 1);
            break;
        case kSmoothingLeft:
        case kSmoothingRight:
            if (state.Index < envelope_->GetPointCount())
            {
                const ZEnvelopePoint& p = envelope_->GetPoint(state.Index);
                text = FormatPercent(state.Mode == kSmoothingLeft ? p.SmoothX1 : p.SmoothX2);
            }
            break;
        default:
            break;
        }
    if (!text.IsEmpty())
        editor_->SetHint(text, ZColor(0));
}

void ZEnvelopeGraphItem::PaintCurve(ZDrawer& drawer, ZColor color, const ZRect& clip)
{
    const int32_t first = std::max(plot_.left, clip.left), last = std::min(plot_.right, clip.right);
    if (last < first)
        return;
    const int32_t columns = last - first + 1;
    samples_.SetCount(columns);
    // Evaluates the curve once per visible column, x_.inverse being the value distance between two
    // columns, so the cost depends on the width and not on the number of points.
    curve_.RenderDouble(samples_.begin(), PixelToX(first, false), x_.inverse, columns);
    const ZEnvelope& e = copy_;
    const auto pixelY = [this](double v) { return YToPixel(v); };
    if ((ItemFlags & kFillArea) != 0)
    {
        fill_.RemoveAll();
        // The filled area is held to the envelope's range; the line drawn later uses the unclamped
        // samples.
        for (int32_t j = 0; j < columns; ++j)
            fill_.Add(ZPointF{float(first + j), float(pixelY(std::clamp(samples_[j], e.MinY, e.MaxY)))});
        const ZColor fillColor = GraphColorWithAlpha(color, (color.GetAlpha() + 1) * 100 / 256);
        ZSolidColorSource source(fillColor, fillColor);
        drawer.PaintHorizontalGraph(fill_, RoundPixel(pixelY(e.BaseY)), source, ZBlendMode::AlphaBlend, ZPoint{0, 0});
    }
    const ZPen pen{color, std::max(1, int32_t(drawer.ScaleX(2))), ZBlendMode::AlphaBlend};
    const bool interactive = (GetFlags() & kInteractive) != 0;
    // Segments are stroked one by one. An interactive graph also adds the exact points at both
    // ends, so a jump between two points at the same x becomes a vertical line, which samples
    // alone could not show.
    for (int32_t i = 0; i + 1 < e.GetPointCount(); ++i)
    {
        const ZEnvelopePoint& p = e.GetPoint(i);
        const ZEnvelopePoint& q = e.GetPoint(i + 1);
        const int32_t c0 = RoundPixel(XToPixel(p.x)), c1 = RoundPixel(XToPixel(q.x));
        if (c1 < 0 || c0 >= plot_.right)
            continue;
        // For a segment outside the visible columns from ends up greater than to, and the loop
        // draws nothing.
        const int32_t from = std::max(c0, first), to = std::min(c1, last);
        bool any = false;
        if (interactive && c0 >= first && c0 <= last)
        {
            drawer.LineToF(ZPointF{float(c0), float(pixelY(p.y))}, pen);
            any = true;
        }
        for (int32_t c = from; c <= to; ++c)
        {
            // The exact point has already been drawn in this column and takes the place of its
            // sample.
            if (interactive && c == c0 && any)
                continue;
            drawer.LineToF(ZPointF{float(c), float(pixelY(samples_[c - first]))}, pen);
            any = true;
        }
        if (interactive && c1 >= first && c1 <= last)
            drawer.LineToF(ZPointF{float(XToPixel(q.x)), float(pixelY(q.y))}, pen);
        drawer.EndLineTo();
    }
}

// Handle positions are read from the live envelope, so the caller must hold its lock.
void ZEnvelopeGraphItem::PaintHandles(ZDrawer& drawer, ZColor color)
{
    const ZColor contrast = GraphContrastColor(color);
    const int32_t radius = std::max(1, int32_t(drawer.ScaleX(4)));
    for (int32_t i = 0; i + 1 < copy_.GetPointCount(); ++i)
    {
        if (!HasHandle(copy_.GetPoint(i)))
            continue;
        double x = 0, y = 0;
        GetHandlePosition(i, x, y);
        const ZPoint centre{RoundPixel(XToPixel(x)), RoundPixel(YToPixel(y))};
        drawer.FillCircle(centre, radius, contrast, ZBlendMode::AlphaBlend);
        drawer.Circle(centre, radius, color, ZBlendMode::AlphaBlend);
    }
}

void ZEnvelopeGraphItem::Paint(ZGraphEditorControl& editor, ZDrawer& drawer)
{
    // The mapping is renewed here just for a change of editor. Within the same editor it relies on
    // OnViewChanged being called when the view moves.
    if (editor_ != &editor)
        OnViewChanged(editor);
    if (envelope_->GetPointCount() == 0)
        return;
    const ZRect saved = drawer.GetClipRect();
    const ZRect clip = IntersectRect(saved, editor.GetFrameRect());
    if (clip.IsEmpty())
        return;
    drawer.SetClipRect(clip);
    const ZColor color = GetColor(drawer);
    {
        // The copy and the curve are taken under one lock, so they show the same state. The lock
        // is then released, and the slow drawing of the curve does not hold up other threads.
        const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
        copy_.Assign(*envelope_);
        curve_.Build(*envelope_, true, true);
    }
    PaintCurve(drawer, color, clip);
    if ((GetFlags() & kInteractive) != 0 && !copy_.DrawingMode)
    {
        bool rectangle = false;
        // A rectangle selection by any of the pointers counts; a drag with a negative index is
        // inactive.
        for (const DragState& state : drags_)
            rectangle = rectangle || (state.Index >= 0 && state.Mode == kRectangle);
        // The rectangle can be pulled in any direction, so its corners are put in order before
        // points are compared.
        const double sx0 = std::min(SelectionX0, SelectionX1), sx1 = std::max(SelectionX0, SelectionX1);
        const double sy0 = std::min(SelectionY0, SelectionY1), sy1 = std::max(SelectionY0, SelectionY1);
        if (rectangle)
        {
            ZRect r{RoundPixel(XToPixel(SelectionX0)), RoundPixel(YToPixel(SelectionY0)),
                    RoundPixel(XToPixel(SelectionX1)), RoundPixel(YToPixel(SelectionY1))};
            DrawSelectionRectangle(drawer, r, 3);
        }
        // Bars and points are clipped to the layer rectangle instead of the frame used for the
        // curve. The frame clip returns before the handles are drawn.
        drawer.SetClipRect(IntersectRect(saved, editor.GetLayerRect()));
        const int32_t half = int32_t(drawer.ScaleX(3)) / 2, markerHalf = int32_t(drawer.ScaleY(10)) / 2;
        const int32_t reach = int32_t(drawer.ScaleX(8)), radius = std::max(1, int32_t(drawer.ScaleX(3)));
        const ZColor barColor = GraphColorWithAlpha(color, (color.GetAlpha() + 1) * 200 / 256);
        const int32_t count = copy_.GetPointCount();
        for (int32_t i = 0; i < count; ++i)
        {
            const ZEnvelopePoint& p = copy_.GetPoint(i);
            const int32_t px = RoundPixel(XToPixel(p.x)), py = RoundPixel(YToPixel(p.y));
            if (count >= 2)
            {
                double left = 0, right = 0;
                const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
                const ZEnvelope* saved2 = envelope_;
                // GetSmoothingLimits reads envelope_, so the pointer is turned to the copy for
                // this one call, which keeps the limits in step with the points being drawn. The
                // lock must be taken before the swap, as it is the live envelope's, and nothing
                // may leave this block before the pointer is put back.
                envelope_ = &copy_;
                GetSmoothingLimits(i, left, right);
                envelope_ = const_cast<ZEnvelope*>(saved2);
                const double width2 = (p.FlagsB & ZEnvelopePoint::kLockSides) != 0 ? p.SmoothX1 : p.SmoothX2;
                // A bar reaches at least reach pixels to each side, so it can be seen and grabbed
                // even at zero size.
                const int32_t l = std::min(RoundPixel(XToPixel(p.x + (left - p.x) * p.SmoothX1)), px - reach);
                const int32_t r = std::max(RoundPixel(XToPixel(p.x + (right - p.x) * width2)), px + reach);
                drawer.FillRectangle(ZRect{l, py - half, r, py + half}, barColor, ZBlendMode::AlphaBlend);
                drawer.FillRectangle(ZRect{l - half, py - markerHalf, l + half, py + markerHalf}, barColor,
                                     ZBlendMode::AlphaBlend);
                drawer.FillRectangle(ZRect{r - half, py - markerHalf, r + half, py + markerHalf}, barColor,
                                     ZBlendMode::AlphaBlend);
            }
            // Points inside the rectangle already look selected during the drag, before their flag
            // is set.
            const bool inRectangle = rectangle && sx0 <= p.x + kPointEqual && p.x <= sx1 + kPointEqual &&
                                     sy0 <= p.y + kPointEqual && p.y <= sy1 + kPointEqual;
            constexpr uint32_t bothFixed = ZEnvelopePoint::kFixedX | ZEnvelopePoint::kFixedY;
            ZColor dot = color;
            // Selection takes precedence over the colour for immovable points, whose condition is
            // the opposite of IsDraggable.
            if ((p.FlagsB & ZEnvelopePoint::kSelected) != 0 || inRectangle)
                dot = ZColor(0xFF00FF00u);
            else if ((p.FlagsB & ZEnvelopePoint::kLocked) != 0 || (p.FlagsB & bothFixed) == bothFixed)
                dot = ZColor(0xFFFF0000u);
            drawer.FillCircle(ZPoint{px, py}, radius, dot, ZBlendMode::AlphaBlend);
        }
        drawer.SetClipRect(clip);
        {
            const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
            PaintHandles(drawer, color);
        }
        // Refreshed with each interactive paint, so the hint follows values that change during a
        // drag.
        SetHintText();
    }
    drawer.SetClipRect(saved);
}

// Draws an envelope over the whole drawer with a curve of its own, without the item's mapping or
// cache. It takes no lock, so the envelope must not change during the call.
void ZEnvelopeGraphItem::PlotEnvelope(const ZEnvelope& envelope, ZDrawer& drawer, ZBlendMode mode)
{
    const int32_t width = drawer.GetWidth(), height = drawer.GetHeight();
    // Guards both divisions: n is at least 1, and the value range is not zero.
    if (width <= 2 || height <= 2 || envelope.MaxY == envelope.MinY)
        return;
    ZEnvelopeCurve curve;
    curve.Build(envelope, true, true);
    const int32_t n = width - 2;
    const double step = (envelope.MaxX - envelope.MinX) / n;
    const ZPen pen{drawer.GetColor(1), 1, mode};
    for (int32_t i = 1; i <= n; ++i)
    {
        // The first column lies one step after MinX and the last exactly on MaxX. In a drawer 42
        // high, a value in the middle of the range lands on row 20, the maximum on row 0 and the
        // minimum on row 40.
        const double value = curve.Evaluate(envelope.MinX + step * i);
        drawer.LineToF(
            ZPointF{float(i), float((height - 2) * (1 - (value - envelope.MinY) / (envelope.MaxY - envelope.MinY)))},
            pen);
    }
    drawer.EndLineTo();
}

bool ZEnvelopeGraphItem::StoreState(ZXMLNode& node)
{
    envelope_->Store(ZStoreContext{ZStoreContext::kSaving, &node}, false);
    return true;
}

void ZEnvelopeGraphItem::LoadState(ZXMLNode& node)
{
    // Loading a state repaints but does not call NotifyAll, unlike LoadPreset.
    envelope_->Store(ZStoreContext{0, &node}, true);
    Repaint();
}

bool ZEnvelopeGraphItem::StorePreset(ZXMLNode& node)
{
    const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
    envelope_->Store(ZStoreContext{ZStoreContext::kSaving, &node}, false);
    // The ranges are written as attributes next to what the envelope stores itself, under the same
    // lock, so both belong to one state.
    node.SetAttribute("minx", ZVariant(envelope_->MinX));
    node.SetAttribute("maxx", ZVariant(envelope_->MaxX));
    node.SetAttribute("miny", ZVariant(envelope_->MinY));
    node.SetAttribute("maxy", ZVariant(envelope_->MaxY));
    return true;
}

bool ZEnvelopeGraphItem::LoadPreset(ZXMLNode& node)
{
    {
        const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
        envelope_->Store(ZStoreContext{0, &node}, true);
    }
    // Called once the lock is released, so the notification does not run while the envelope is
    // locked.
    NotifyAll();
    Repaint();
    return true;
}

void ZEnvelopeGraphItem::StoreHelp(ZXMLNode& node) const
{
    // A graph that cannot be edited adds no help, since the texts describe editing.
    if ((GetFlags() & kInteractive) == 0)
        return;
    node.SetAttribute("controlname", ZVariant(ZString("Envelope graph")));
    node.SetAttribute(
        "control",
        ZVariant(ZString("Envelope graph provides an extremely advanced way to edit any kind of shape that you can "
                         "imagine. An envelope has a potentially unlimited number of points, connected by several "
                         "types of curves with adjustable curvature (drag the dot in the middle of each arc) and the "
                         "surroundings of each point can also be automatically smoothed using the smoothness "
                         "(horizontal pull rod) control. You can also literally draw the shape in drawing mode "
                         "(available via the main context menu).")));
    for (const char* text : kHelpItems)
        node.AppendChild(ZString("controlitem")).GetValue() = ZVariant(ZString(text));
}

void ZEnvelopeGraphItem::Repaint()
{
    // Before the first view there is no editor and nothing to repaint.
    if (editor_ != nullptr)
        editor_->InvalidateItem(*this);
}
