/*
 * Draws a set of points on a graph, each placed by up to two parameters (across and up), and lets
 * the mouse select and drag them. A left press picks a point, settles the selection and begins a
 * gesture on each parameter that will move; the moves then write values, and the release, a new
 * left press, a double click, a reset or a lost focus ends those gestures. Positions are not
 * stored: painting and hit testing read the parameters and convert through the mapping, which must
 * be refreshed from the editor first. A plain press on empty ground starts a rubber band instead.
 */
#include "library/editors/reverb/ZPointGraphItem.h"

#include "library/editors/ZPointerHold.h"

#include "library/gui/draw/ZDrawer.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/graphs/ZGraphHint.h"
#include "library/params/parameters/ZParameter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Halves round away from zero, so 10.5 draws at 11 and -10.5 at -11.
int32_t RoundPointPixel(double v) { return int32_t(std::lround(v)); }
}  // namespace

ZPointGraphItem::ZPointGraphItem()
{
    ColorIndex = 1;
    OwnColor = 0x00FFFFFF;
    AlphaFactor = 1.0f;
}

// A count outside 0 to kMaxPoints is cut to the nearest limit, not refused. The loops over the
// points all run within this count.
void ZPointGraphItem::SetPointCount(int32_t count) { count_ = std::clamp(count, 0, kMaxPoints); }

void ZPointGraphItem::GetDefaultRange(double& xMin, double& xMax, double& yMin, double& yMax) const
{
    xMin = xMinimum;
    xMax = xMaximum;
    yMin = yMinimum;
    yMax = yMaximum;
}

void ZPointGraphItem::OnViewChanged(ZGraphEditorControl& editor)
{
    editor_ = &editor;
    mapping_.Update(editor, xMinimum, xMaximum, yMinimum, yMaximum, true, true);
    // Kept at 1 or more, so a point stays visible and HitTest still has a reach of (3 * 1) / 2 = 1
    // pixel at small scales.
    scaledRadius_ = std::max(1, int32_t(editor.ScaleSize(radius)));
}

double ZPointGraphItem::ValueOf(const ZValueParameter* parameter)
{
    // A point without a parameter on one axis sits at value 0 on that axis.
    return parameter != nullptr ? parameter->GetCurrentValue() : 0.0;
}

ZPoint ZPointGraphItem::PixelOf(int32_t index) const
{
    const Point& p = points_[size_t(index)];
    return ZPoint{RoundPointPixel(mapping_.ToPixelX(ValueOf(p.x))), RoundPointPixel(mapping_.ToPixelY(ValueOf(p.y)))};
}

int32_t ZPointGraphItem::HitTest(ZPoint at) const
{
    // The reach is a square around the point, in whole pixels: a scaled radius of 8 gives 12 to
    // each side, one of 5 gives 15 / 2 = 7.
    const int32_t reach = (3 * scaledRadius_) / 2;
    for (int32_t i = 0; i < count_; ++i)
    {
        if (!IsPointVisible(i))
            continue;
        const Point& p = points_[size_t(i)];
        // Truncated, as the press is.
        const int32_t px = int32_t(mapping_.ToPixelX(ValueOf(p.x)));
        const int32_t py = int32_t(mapping_.ToPixelY(ValueOf(p.y)));
        if (std::abs(px - at.x) <= reach && std::abs(py - at.y) <= reach)
            return i;
    }
    return -1;
}

ZColor ZPointGraphItem::PointColor(const Point& point, ZColor itemColor) const
{
    const ZColor own(point.color);
    // Alpha 0 in the point's own colour means it has none, and the item's colour is used.
    return own.GetAlpha() != 0 ? own : itemColor;
}

// Draws nothing here. Paint calls it before the halo and the disc, so a mark drawn by it lies
// beneath them.
void ZPointGraphItem::DrawPointMark(ZDrawer&, const Point&, ZPoint, ZColor) {}

void ZPointGraphItem::Paint(ZGraphEditorControl& editor, ZDrawer& drawer)
{
    // Refreshes the mapping at each paint, so pixels and later hit tests match the view now shown.
    OnViewChanged(editor);
    const ZRect saved = drawer.GetClipRect();
    const ZRect plot = editor.GetPlotRect();
    // Two pixels of slack let marks at the plot's edge spill slightly over it. The caller's clip
    // still limits them and is put back at the end.
    const ZRect grown{plot.left - 2, plot.top - 2, plot.right + 2, plot.bottom + 2};
    const ZRect clip = IntersectRect(saved, grown);
    if (clip.IsEmpty())
        return;
    drawer.SetClipRect(clip);
    const ZColor itemColor = GetColor(drawer);
    const int32_t ring = int32_t(drawer.ScaleX(8)) + scaledRadius_;
    // Lower indices last, so that they lie on top (and a press, which takes the lowest, takes the one seen).
    for (int32_t i = count_ - 1; i >= 0; --i)
    {
        if (!IsPointVisible(i))
            continue;
        const Point& p = points_[size_t(i)];
        const ZPoint pixel = PixelOf(i);
        const ZColor color = PointColor(p, itemColor);
        DrawPointMark(drawer, p, pixel, color);
        if (p.selected)
        {
            // The halo is the point's colour at roughly a quarter of its alpha: 255 gives 256 * 60
            // / 256 = 60.
            drawer.FillCircle(pixel, ring, GraphColorWithAlpha(color, (color.GetAlpha() + 1) * 60 / 256),
                              ZBlendMode::AlphaBlend);
            drawer.Circle(pixel, ring, color, ZBlendMode::AlphaBlend);
        }
        drawer.FillCircle(pixel, scaledRadius_, color, ZBlendMode::AlphaBlend);
    }
    if (bandActive_)
    {
        ZRect r{RoundPointPixel(mapping_.ToPixelX(band_[0])), RoundPointPixel(mapping_.ToPixelY(band_[1])),
                RoundPointPixel(mapping_.ToPixelX(band_[2])), RoundPointPixel(mapping_.ToPixelY(band_[3]))};
        DrawSelectionRectangle(drawer, r, 3);
    }
    if (pressed_ >= 0)
    {
        const Point& p = points_[size_t(pressed_)];
        editor.SetHint(editor.FormatPointValue(ValueOf(p.x), ValueOf(p.y)), ZColor(0));
    }
    drawer.SetClipRect(saved);
}

void ZPointGraphItem::Repaint()
{
    // There is no editor until the first OnViewChanged, and then nothing to redraw.
    if (editor_ != nullptr)
        editor_->InvalidateItem(*this);
}

void ZPointGraphItem::SendGesture(ZValueParameter& parameter, int32_t kind)
{
    ZGestureRecord gesture;
    gesture.kind = kind;
    parameter.SendGesture(gesture);
}

void ZPointGraphItem::Write(ZValueParameter& parameter, double value)
{
    const ZBoundDouble& v = parameter.GetValue();
    // The parameter's own range applies here, on top of the graph range that MovePressed has
    // already applied. A value that ends up unchanged returns early and notifies nobody.
    const double clamped = std::clamp(value, v.GetMinimum(), v.GetMaximum());
    if (clamped == parameter.GetCurrentValue())
        return;
    // As an editor change: the host hears it, processing takes it, the displays refresh.
    parameter.SetNormalized(v.ValueToPosition(clamped));
    parameter.SetValueNotify(true, false, true);
}

void ZPointGraphItem::BeginGestures()
{
    for (int32_t i = 0; i < count_; ++i)
    {
        Point& p = points_[size_t(i)];
        if (i != pressed_ && !p.selected)
            continue;
        // Remembers who was begun, so that EndDrag ends exactly these even if the selection
        // changes during the drag. The pressed point is included even when a Shift press has just
        // deselected it.
        inGesture_[size_t(i)] = true;
        if (p.x != nullptr)
            SendGesture(*p.x, ZGestureRecord::kBegin);
        if (p.y != nullptr)
            SendGesture(*p.y, ZGestureRecord::kBegin);
    }
}

void ZPointGraphItem::EndDrag()
{
    for (int32_t i = 0; i < count_; ++i)
    {
        if (!inGesture_[size_t(i)])
            continue;
        // Cleared before the end is sent, so a second EndDrag sends nothing twice.
        inGesture_[size_t(i)] = false;
        Point& p = points_[size_t(i)];
        if (p.x != nullptr)
            SendGesture(*p.x, ZGestureRecord::kEnd);
        if (p.y != nullptr)
            SendGesture(*p.y, ZGestureRecord::kEnd);
    }
    pressed_ = -1;
    bandActive_ = false;
}

void ZPointGraphItem::ResetState(ZGraphEditorControl&)
{
    // Closes open gestures and drops the rubber band; the selection stays.
    EndDrag();
    Repaint();
}

void ZPointGraphItem::MovePressed(const ZInputEvent& event)
{
    Point& p = points_[size_t(pressed_)];
    // Movement counts from the last position and is added to the current value. Travel spent
    // against a range limit is therefore not stored up: turning back moves the point at once.
    const double dx = event.x - last_.x, dy = event.y - last_.y;
    const double x = ValueOf(p.x), y = ValueOf(p.y);
    double nx = x, ny = y;
    if ((event.modifiers & kModifierCtrl) != 0)
    {
        // Fine: 0.0005 of the visible range per pixel.
        const ZRect plot = editor_ != nullptr ? editor_->GetPlotRect() : ZRect{};
        const double xSpan = mapping_.FromPixelX(plot.right) - mapping_.FromPixelX(plot.left);
        const double ySpan = mapping_.FromPixelY(plot.top) - mapping_.FromPixelY(plot.bottom);
        // With a visible span of 4, a move of 100 pixels changes the value by 4 * 0.0005 * 100 =
        // 0.2, whatever the plot's width.
        nx = x + xSpan * 0.0005 * dx;
        // Subtracted because pixel rows grow downwards while the span is taken from bottom to top.
        ny = y - ySpan * 0.0005 * dy;
    }
    else
    {
        nx = x + dx * mapping_.xInverseScale;
        ny = y + dy * mapping_.yInverseScale;
    }
    const bool keepX = (event.modifiers & kModifierShift) != 0;
    const bool keepY = (event.modifiers & kModifierAlt) != 0;
    // Shift holds the horizontal value and Alt the vertical one. With both, nothing is written,
    // but the changed events below still go out.
    nx = keepX ? x : std::clamp(nx, xMinimum, xMaximum);
    ny = keepY ? y : std::clamp(ny, yMinimum, yMaximum);
    if (!keepX && p.x != nullptr)
        Write(*p.x, nx);
    if (!keepY && p.y != nullptr)
        Write(*p.y, ny);
    // The others move by what the pressed point actually moved, each held in the ranges on its own.
    const double movedX = ValueOf(p.x) - x, movedY = ValueOf(p.y) - y;
    for (int32_t i = 0; i < count_; ++i)
    {
        Point& q = points_[size_t(i)];
        if (i == pressed_ || !q.selected)
            continue;
        if (!keepX && q.x != nullptr)
            Write(*q.x, std::clamp(ValueOf(q.x) + movedX, xMinimum, xMaximum));
        if (!keepY && q.y != nullptr)
            Write(*q.y, std::clamp(ValueOf(q.y) + movedY, yMinimum, yMaximum));
    }
    // A fine drag holds the pointer where it measures from.
    const bool fine = (event.modifiers & kModifierCtrl) != 0;
    // The pointer is held only for a fine drag that really moved. If holding fails, the last
    // position must advance, or the same pixels would be counted again at the next move.
    if (!(fine && (dx != 0 || dy != 0) && editor_ != nullptr && HoldPointerAt(*editor_, last_)))
        last_ = ZPoint{event.x, event.y};
    Repaint();
    // Sent after all writes, so a handler sees the final values of the whole group.
    Fire(changedEvent_, pressed_);
    for (int32_t i = 0; i < count_; ++i)
        if (i != pressed_ && points_[size_t(i)].selected)
            Fire(changedEvent_, i);
}

void ZPointGraphItem::Fire(ZEvent24& event, int32_t index)
{
    ZEvent24::PayloadType payload{nullptr, this, {uint64_t(index)}};
    // Runs the handlers before returning, unlike the queued events.
    event.ExecuteImmediately(&payload);
}

void ZPointGraphItem::SelectInBand()
{
    // The band may be dragged in any direction, so its corners are sorted first. The tiny margin
    // keeps points exactly on an edge inside despite rounding.
    const double x0 = std::min(band_[0], band_[2]) - 1e-10, x1 = std::max(band_[0], band_[2]) + 1e-10;
    const double y0 = std::min(band_[1], band_[3]) - 1e-10, y1 = std::max(band_[1], band_[3]) + 1e-10;
    for (int32_t i = 0; i < count_; ++i)
    {
        Point& p = points_[size_t(i)];
        const double x = ValueOf(p.x), y = ValueOf(p.y);
        // Replaces the selection at each move, so a point the band leaves is deselected again.
        p.selected = x >= x0 && x <= x1 && y >= y0 && y <= y1;
    }
}

bool ZPointGraphItem::OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event)
{
    // A mouse event can come before the first paint, when no mapping for this editor exists yet.
    if (editor_ != &editor)
        OnViewChanged(editor);
    const ZPoint at{event.x, event.y};
    const ZRect client = editor.GetClientRect();
    const bool inside = at.x >= client.left && at.x <= client.right && at.y >= client.top && at.y <= client.bottom;
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
    {
        if (event.button == ZMouseButton::Right)
        {
            rightPressed_ = inside ? HitTest(at) : -1;
            return rightPressed_ >= 0;
        }
        if (event.button != ZMouseButton::Left)
            return false;
        // Ends a drag whose release never arrived, so each gesture begun is ended before another
        // begins.
        EndDrag();
        if (!inside)
            return false;
        const int32_t hit = HitTest(at);
        if (hit >= 0)
        {
            pressed_ = hit;
            last_ = at;
            Point& p = points_[size_t(hit)];
            // Taken before the selection changes; it decides below whether the selected event is
            // sent.
            const bool wasSelected = p.selected;
            // Shift toggles the point. Otherwise an unselected point becomes the only selected
            // one, while a selected one keeps the group so that it can be dragged together.
            if ((event.modifiers & kModifierShift) != 0)
                p.selected = !p.selected;
            else if (!p.selected)
                for (int32_t i = 0; i < count_; ++i)
                    points_[size_t(i)].selected = i == hit;
            // Must follow the selection change, since it begins gestures for the points selected
            // now.
            BeginGestures();
            Repaint();
            pressedQueuedEvent_.QueuePayload({nullptr, this, {uint64_t(hit)}});
            Fire(changedEvent_, hit);
            Fire(pressedEvent_, hit);
            if (!wasSelected)
                Fire(selectedEvent_, hit);
            return true;
        }
        for (int32_t i = 0; i < count_; ++i)
            points_[size_t(i)].selected = false;
        if (rubberBand && (event.modifiers & (kModifierCtrl | kModifierAlt | kModifierShift)) == 0)
        {
            bandActive_ = true;
            // Kept in values, not pixels, so the start stays on the same spot of the graph if the
            // view changes. Start and end coincide until the first move.
            band_[0] = band_[2] = mapping_.FromPixelX(at.x);
            band_[1] = band_[3] = mapping_.FromPixelY(at.y);
        }
        Repaint();
        return false;
    }
    case ZInputKind::MouseMove:
        if (pressed_ >= 0)
        {
            MovePressed(event);
            return true;
        }
        if (bandActive_)
        {
            band_[2] = mapping_.FromPixelX(at.x);
            band_[3] = mapping_.FromPixelY(at.y);
            SelectInBand();
            Repaint();
            return true;
        }
        last_ = at;
        return false;
    case ZInputKind::MouseUp:
    {
        if (event.button == ZMouseButton::Right)
        {
            // Taken and cleared at once, so one right press can lead to one click event at most.
            const int32_t target = rightPressed_;
            rightPressed_ = -1;
            if (!inside || target < 0)
                return false;
            // Releasing on another point or on empty ground sends no click, yet the release still
            // counts as handled because its press was.
            if (HitTest(at) == target)
                rightClickedEvent_.QueuePayload({nullptr, this, {uint64_t(target)}});
            return true;
        }
        if (event.button != ZMouseButton::Left)
            return false;
        // Must be read before EndDrag, which clears both.
        const bool used = pressed_ >= 0 || bandActive_;
        EndDrag();
        if (used)
            Repaint();
        return used;
    }
    case ZInputKind::DoubleClick:
    {
        EndDrag();
        const int32_t hit = inside ? HitTest(at) : -1;
        if (hit < 0)
            return false;
        Fire(doubleClickedEvent_, hit);
        int32_t selected = 0;
        for (int32_t i = 0; i < count_; ++i)
            selected += points_[size_t(i)].selected ? 1 : 0;
        // With a group selected, the double click handler may have changed the other points too,
        // so they are reported as changed; the clicked point has had its own event.
        if (selected >= 2)
            for (int32_t i = 0; i < count_; ++i)
                if (i != hit && points_[size_t(i)].selected)
                    Fire(changedEvent_, i);
        Repaint();
        return true;
    }
    case ZInputKind::FocusLost:
        // The release may never reach the item after this, so the gestures are ended here.
        EndDrag();
        rightPressed_ = -1;
        return false;
    default:
        return false;
    }
}

ZCursorKind ZPointGraphItem::GetCursor(ZGraphEditorControl& editor, ZPoint point, uint32_t)
{
    if (editor_ != &editor)
        OnViewChanged(editor);
    if (pressed_ >= 0)
        return ZCursorKind::Hidden;
    return HitTest(point) >= 0 ? ZCursorKind::Move : ZCursorKind::None;
}
