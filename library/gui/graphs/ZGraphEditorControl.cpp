/*
 * Maps a zoomable part of the unit square onto a plot rectangle and turns mouse, wheel and key
 * input into zooming, scrolling or work for the items. Input handlers change the two zoom bars,
 * ApplyZoomers copies the bars into the four visible values, and Layout writes those values back
 * to the bars and tells the items. The X bar runs in the view's direction while the Y bar counts
 * from the top, so Y is flipped as 1 - y both ways. The pixel conversions read the plot rectangle
 * and the visible values, so they are meaningful once Layout has run. Painting refills the grid
 * positions that the snap methods search later.
 */
#include "library/gui/graphs/ZGraphEditorControl.h"

#include "library/core/strings/ZValueText.h"
#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/gui/controls/scroll/ZZoomScrollBar.h"
#include "library/gui/draw/ZStyleQueries.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cmath>

namespace
{
// Serves two purposes: the tolerance when Snap compares grid positions, and the smallest side of a
// dragged zoom rectangle that still zooms.
constexpr double kSnapEqual = 1e-10;

// Fallback for the X, left and right value formatters; the editor parameter is there just to match
// ValueFormatter.
void PercentValue(ZString& text, const ZGraphEditorControl&, double value) { text = FormatPercent(value); }

// n whole steps of 120, at least one step of the delta's sign.
int32_t WheelSteps(int32_t delta)
{
    // Integer division drops the remainder: 300 gives 2 steps and -240 gives -2. A small delta
    // such as -40 takes the line below and still gives -1.
    if (std::abs(delta) >= 120)
        return delta / 120;
    return delta > 0 ? 1 : delta < 0 ? -1 : 0;
}

// Both edges count as inside, matching the inclusive right and bottom of the rectangles here.
bool Inside(const ZRect& r, ZPoint p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// Masks out other modifier bits, so a test such as keys == kModifierAlt means Alt without Ctrl or
// Shift.
constexpr uint32_t kModifierKeys = kModifierCtrl | kModifierAlt | kModifierShift;

// Runs last among the editor's layouts: the zoom bars are placed, so the plot can be.
class ZGraphPlotLayout final : public ZLayout
{
public:
    ZGraphPlotLayout(ZControl& owner, ZGraphEditorControl& editor) : ZLayout(owner), editor_(editor) {}
    ZRect Arrange(ZControl&, const ZRect& free) override
    {
        // Uses the editor's own graph area instead of the rectangle passed in, and returns that
        // one unchanged because the plot takes no room from it.
        editor_.Layout();
        return free;
    }
    void ComputeSize(ZControl&, ZLayoutSize&, bool) override {}

private:
    ZGraphEditorControl& editor_;
};
}  // namespace

ZGraphEditorControl::ZGraphEditorControl(ZControl* parent, const ZString& name) : ZGraphEditor(parent, name)
{
    // Both bars share one handler, since ApplyZoomers reads the two of them together anyway.
    GetZoomerX().GetChangeEvent().Connect(this, &ZGraphEditorControl::OnZoomersChanged);
    GetZoomerY().GetChangeEvent().Connect(this, &ZGraphEditorControl::OnZoomersChanged);
    AddLayout<ZGraphPlotLayout>(*this);
    // Keys reach the items through the focus (Ctrl+A, Delete, the arrows).
    SetFocusable(true);
}

ZGraphEditorControl::~ZGraphEditorControl()
{
    // Emptied before the notification, so that whatever it sets off finds no item to call. An
    // OnItemRemoved arriving now erases nothing.
    items_.clear();
    // Called from this destructor body because members and overrides of this class still exist
    // here; once the body has ended, virtual calls reach the base class.
    NotifyDestroyed();
}

void ZGraphEditorControl::AddItem(ZGraphEditorItem& item, bool takeRanges)
{
    // Must be read before push_back, which makes the list non-empty.
    const bool first = items_.empty();
    ZGraphEditor::AddItem(item, false);
    items_.push_back(&item);
    // Ranges are taken just from an item that enters an empty list. A later item with takeRanges
    // leaves XRange and LeftRange alone.
    if (first && takeRanges)
        item.GetDefaultRange(XRange[0], XRange[1], LeftRange[0], LeftRange[1]);
    // The layer rectangle has inclusive corners, hence the + 1. Before the first Layout it is 0,
    // 0, -1, -1, which gives a size of 0 by 0.
    if (ZControl* layer = item.GetLayerControl())
        layer->SetBounds(layer_.left, layer_.top, std::max(0, layer_.right - layer_.left + 1),
                         std::max(0, layer_.bottom - layer_.top + 1));
    // A new item has missed the earlier Layout calls, so it is told the current view here.
    item.OnViewChanged(*this);
    ZControl::Invalidate();
}

void ZGraphEditorControl::OnItemRemoved(ZGraphItem& item)
{
    // The list holds plain pointers, so the entry has to go, or the loops over items_ would call a
    // removed item. An item that is not in the list changes nothing.
    std::erase(items_, &item);
    ZGraphEditor::OnItemRemoved(item);
}

double ZGraphEditorControl::ScaleSize(double value) const
{
    ZStyleQueries* style = GetPaintHook().GetStyle();
    // Without a style the length stays at its 100 % size.
    return style != nullptr ? style->ScaleX(value) : value;
}

void ZGraphEditorControl::OnSizeChanged() { Layout(); }

ZRect ZGraphEditorControl::GetMargins() const
{
    // Has is true when at least one of the bits is set, so the margins vanish only when axis lines
    // and the three label options are all off.
    if (!Has(kAxisLines | kShowBottomLabels | kShowLeftLabels | kShowRightLabels))
        return ZRect{0, 0, 0, 0};
    // At 100 % scaling the default options give left 41, top 5, right 5 and bottom 17. The fixed 5
    // pixels are not scaled.
    return ZRect{Has(kShowLeftLabels) ? int32_t(ScaleSize(36)) + 5 : 5, 5,
                 Has(kShowRightLabels) ? int32_t(ScaleSize(36)) + 5 : 5,
                 Has(kShowBottomLabels) ? int32_t(ScaleSize(12)) + 5 : 5};
}

void ZGraphEditorControl::Layout()
{
    // The zoom bars dock at the bottom and on the right; the labels take their margins from the rest.
    ZRect client = ZGraphEditor::GetGraphArea();
    const ZRect m = GetMargins();
    const int32_t top = m.top, bottom = m.bottom, left = m.left, right = m.right;
    plot_ = ZRect{client.left + left, client.top + top, client.right - right, client.bottom - bottom};
    frame_ = ZRect{plot_.left - 2, plot_.top - 2, plot_.right + 2, plot_.bottom + 2};
    // Layers start at the frame's left and bottom edges but reach the top and right of the client
    // area, so they also cover the right margin.
    layer_ = ZRect{plot_.left - 2, client.top, client.right, plot_.bottom + 2};
    ZZoomScrollBar& zoomerX = GetZoomerX();
    ZZoomScrollBar& zoomerY = GetZoomerY();
    zoomerY.SetVisible(Has(kShowZoomerY));
    zoomerX.SetVisible(Has(kShowZoomerX));
    // Position and page size come from the visible values, which is how a view set through SetView
    // reaches the bars.
    if (Has(kShowZoomerX))
        zoomerX.SetRange(0, 1, GetMinX(), GetMaxX() - GetMinX(), false);
    // The bar's position is the distance of the view's upper end from 1: a view of 0.5 to 0.9
    // gives position 0.1 and page size 0.4.
    if (Has(kShowZoomerY))
        zoomerY.SetRange(0, 1, 1 - GetMaxY(), GetMaxY() - GetMinY(), false);
    // Runs after the rectangles are set, since items may convert pixels in OnViewChanged and their
    // layers take their bounds from layer_.
    for (ZGraphEditorItem* item : items_)
    {
        item->OnViewChanged(*this);
        if (ZControl* layer = item->GetLayerControl())
            layer->SetBounds(layer_.left, layer_.top, std::max(0, layer_.right - layer_.left + 1),
                             std::max(0, layer_.bottom - layer_.top + 1));
    }
}

void ZGraphEditorControl::SetView(ZGraphView* view)
{
    // The order must match the indices of GetVisible: 0 and 1 are the X ends, 2 and 3 the Y ends.
    // Null entries mean own storage.
    double* fields[4] = {nullptr, nullptr, nullptr, nullptr};
    if (view != nullptr)
    {
        fields[0] = &view->MinX;
        fields[1] = &view->MaxX;
        fields[2] = &view->MinY;
        fields[3] = &view->MaxY;
    }
    for (int32_t i = 0; i < 4; ++i)
    {
        // Asked before Link replaces the binding. A value that was unlinked and stays so is not
        // marked as changed.
        const bool was = GetVisible(i).IsLinked();
        // The address of a field of the record is kept, so the record has to outlive the binding;
        // SetView(nullptr) ends it.
        GetVisible(i).Link(fields[i]);
        if (was || fields[i] != nullptr)
            GetVisible(i).SetChanged(true);
    }
    GetZoomerX().LinkLock(view != nullptr ? &view->LockX : nullptr, false);
    GetZoomerY().LinkLock(view != nullptr ? &view->LockY : nullptr, false);
    // Carries the newly bound values into the bars. Calling ApplyZoomers here instead would
    // overwrite the record with the old bar positions.
    Layout();
    ZControl::Invalidate();
}

void ZGraphEditorControl::OnZoomersChanged(ZEvent24::PayloadType*) { ApplyZoomers(); }

void ZGraphEditorControl::ApplyZoomers()
{
    const ZZoomScrollBar& zoomerX = GetZoomerX();
    const ZZoomScrollBar& zoomerY = GetZoomerY();
    GetVisible(0).Set(zoomerX.GetPosition());
    GetVisible(1).Set(zoomerX.GetPosition() + zoomerX.GetPageSize());
    // Reverses the flip made in Layout: position 0.1 and page size 0.4 give a minimum of 0.5, and
    // the next line a maximum of 0.9.
    GetVisible(2).Set(1 - (zoomerY.GetPosition() + zoomerY.GetPageSize()));
    GetVisible(3).Set(1 - zoomerY.GetPosition());
    NotifyViewChanged();
}

void ZGraphEditorControl::NotifyViewChanged()
{
    ZControl::Invalidate();
    // Layout is what passes the new view on to the items and their layers.
    Layout();
}

double ZGraphEditorControl::PixelToNormalX(double px) const
{
    const double width = plot_.right - plot_.left;
    // The plot's left pixel maps to the minimum and its right pixel to the maximum. With a plot
    // from 100 to 300 and a view of 0.5 to 1, pixel 200 gives 0.75. Pixels outside are not
    // clamped, and a plot of zero width gives the minimum.
    return GetMinX() + (GetMaxX() - GetMinX()) * (width != 0 ? (px - plot_.left) / width : 0.0);
}

double ZGraphEditorControl::PixelToNormalY(double py) const
{
    const double height = plot_.bottom - plot_.top;
    // Measured from the bottom up, because pixels grow downwards and values upwards.
    return GetMinY() + (GetMaxY() - GetMinY()) * (height != 0 ? (plot_.bottom - py) / height : 0.0);
}

double ZGraphEditorControl::NormalToPixelX(double x) const
{
    const double span = GetMaxX() - GetMinX();
    // The inverse of PixelToNormalX, left unrounded for the caller. An empty span gives the left
    // edge instead of dividing by zero.
    return plot_.left + (span != 0 ? (x - GetMinX()) * (plot_.right - plot_.left) / span : 0.0);
}

double ZGraphEditorControl::NormalToPixelY(double y) const
{
    const double span = GetMaxY() - GetMinY();
    return plot_.bottom - (span != 0 ? (y - GetMinY()) * (plot_.bottom - plot_.top) / span : 0.0);
}

void ZGraphEditorControl::ZoomInAt(ZPoint point, uint32_t axes) { ZoomAt(point, axes, true); }
void ZGraphEditorControl::ZoomOutAt(ZPoint point, uint32_t axes) { ZoomAt(point, axes, false); }

void ZGraphEditorControl::ZoomAt(ZPoint point, uint32_t axes, bool in)
{
    ZZoomScrollBar& zoomerX = GetZoomerX();
    ZZoomScrollBar& zoomerY = GetZoomerY();
    const auto zoom = [in](ZZoomScrollBar& zoomer, double at, bool force)
    {
        if (in)
            zoomer.ZoomInAt(at, false, force);
        else
            zoomer.ZoomOutAt(at, false, force);
    };
    const double nx = PixelToNormalX(point.x);
    // The Y bar counts from the top, so the fixed point of the zoom is flipped like its position.
    const double ny = 1 - PixelToNormalY(point.y);
    // The left margin is tested first, so the corner below the left labels zooms Y. Both margin
    // cases ignore the axes argument and force the zoom.
    if (point.x < plot_.left)
        zoom(zoomerY, ny, true);
    else if (point.y > plot_.bottom)
        zoom(zoomerX, nx, true);
    else
    {
        // Above or to the right of the plot this branch applies too. An axis whose zoom bar is
        // switched off keeps its range.
        if ((axes & 1) != 0 && Has(kShowZoomerX))
            zoom(zoomerX, nx, false);
        if ((axes & 2) != 0 && Has(kShowZoomerY))
            zoom(zoomerY, ny, false);
    }
    // Copies the bars into the view straight away, without relying on their change event.
    ApplyZoomers();
}

bool ZGraphEditorControl::HandleZoomEvent(const ZInputEvent& event)
{
    const ZPoint at{event.x, event.y};
    const uint32_t keys = event.modifiers & kModifierKeys;
    const bool alt = (keys & kModifierAlt) != 0, shift = (keys & kModifierShift) != 0;
    const bool left = event.button == ZMouseButton::Left;
    // Alt starts a rectangle, Alt with Ctrl a scroll drag. Shift excludes both, and the press has
    // to lie inside the plot.
    if (event.kind == ZInputKind::MouseDown && left && alt && !shift && Inside(plot_, at))
    {
        // Both corners start at the press, so a click without movement leaves an empty rectangle
        // that the release ignores.
        zoomRect_[0] = zoomRect_[2] = PixelToNormalX(at.x);
        zoomRect_[1] = zoomRect_[3] = PixelToNormalY(at.y);
        Options |= (keys & kModifierCtrl) != 0 ? kScrollDragging : kZoomRectDragging;
        ZControl::Invalidate();
        return true;
    }
    // The release ends a drag wherever the mouse is and whichever modifiers are still held.
    if (event.kind == ZInputKind::MouseUp && left && Has(kZoomRectDragging | kScrollDragging))
    {
        ZControl::Invalidate();
        // Read before the next line clears both drag flags.
        const bool zooming = Has(kZoomRectDragging);
        Options &= ~(kScrollDragging | kZoomRectDragging);
        if (zooming)
        {
            const double x0 = std::min(zoomRect_[0], zoomRect_[2]), x1 = std::max(zoomRect_[0], zoomRect_[2]);
            const double y0 = std::min(zoomRect_[1], zoomRect_[3]), y1 = std::max(zoomRect_[1], zoomRect_[3]);
            // A rectangle without width or without height changes neither axis.
            if (x1 - x0 >= kSnapEqual && y1 - y0 >= kSnapEqual)
            {
                ZZoomScrollBar& zoomerX = GetZoomerX();
                ZZoomScrollBar& zoomerY = GetZoomerY();
                // A drag from (0.6, 0.2) to (0.2, 0.7) gives X page size 0.4 at position 0.2, and
                // Y page size 0.5 at 1 - 0.7 = 0.3. ApplyZoomers turns the latter back into 0.2 to
                // 0.7.
                zoomerX.GetPageSizeValue().Set(x1 - x0);
                zoomerX.GetPositionValue().Set(x0);
                zoomerX.UpdateScrollBar(false);
                zoomerY.GetPageSizeValue().Set(y1 - y0);
                zoomerY.GetPositionValue().Set(1 - y1);
                zoomerY.UpdateScrollBar(false);
                ApplyZoomers();
            }
        }
        return true;
    }
    // Needs exactly Alt: the left button zooms out and the right one in, on both axes.
    if (event.kind == ZInputKind::DoubleClick && keys == kModifierAlt && Inside(plot_, at))
    {
        if (left)
        {
            ZoomOutAt(at, 3);
            return true;
        }
        if (event.button == ZMouseButton::Right)
        {
            ZoomInAt(at, 3);
            return true;
        }
    }
    if (event.kind == ZInputKind::MouseMove)
    {
        // Repaints for the cursor lines or value but does not consume the move, so the items still
        // receive it.
        if (Has(kShowCursorValue | kVerticalCursorLine | kHorizontalCursorLine))
            ZControl::Invalidate();
        if (Has(kScrollDragging))
        {
            ZZoomScrollBar& zoomerX = GetZoomerX();
            ZZoomScrollBar& zoomerY = GetZoomerY();
            // During a scroll drag the first corner holds the grabbed value. Moving the bar by
            // grabbed minus current brings that value back under the mouse.
            const double dx = zoomRect_[0] - PixelToNormalX(at.x);
            // The sign is reversed since the Y bar counts from the top. Grabbed 0.5 with the mouse
            // now over 0.4 gives -0.1, which raises the view by 0.1.
            const double dy = PixelToNormalY(at.y) - zoomRect_[1];
            if (dx != 0)
            {
                zoomerX.GetPositionValue().Set(zoomerX.GetPosition() + dx);
                zoomerX.UpdateScrollBar(false);
            }
            if (dy != 0)
            {
                zoomerY.GetPositionValue().Set(zoomerY.GetPosition() + dy);
                zoomerY.UpdateScrollBar(false);
            }
            ApplyZoomers();
            // ApplyZoomers has changed the mapping, so the anchor is taken again with the new one.
            // At the end of the range it follows the mouse, and a move back scrolls at once.
            zoomRect_[0] = PixelToNormalX(at.x);
            zoomRect_[1] = PixelToNormalY(at.y);
            return true;
        }
        if (Has(kZoomRectDragging))
        {
            zoomRect_[2] = PixelToNormalX(at.x);
            zoomRect_[3] = PixelToNormalY(at.y);
            ZControl::Invalidate();
            return true;
        }
    }
    return false;
}

bool ZGraphEditorControl::HandleWheelAndKeys(const ZInputEvent& event)
{
    const uint32_t keys = event.modifiers & kModifierKeys;
    // A wheel turn with Alt is left to the base class. Otherwise Shift takes precedence over Ctrl
    // when both are held.
    if (event.kind == ZInputKind::Wheel && (keys & kModifierAlt) == 0)
    {
        const int32_t n = WheelSteps(event.wheelDelta);
        if ((keys & kModifierShift) != 0)
            GetZoomerX().ScrollBySteps(n, true);
        else if ((keys & kModifierCtrl) != 0)
            GetZoomerY().ScrollBySteps(n, true);
        else if (n < 0)
            ZoomOutAt(ZPoint{event.x, event.y}, 3);
        else
            ZoomInAt(ZPoint{event.x, event.y}, 3);
        return true;
    }
    const int32_t key = event.virtualKey;
    // The four arrow key codes are consecutive: left, up, right, down.
    const bool arrow = key >= kVirtualKeyLeft && key <= kVirtualKeyDown;
    // The release is consumed as well, so the base class does not see half of a key stroke.
    if (event.kind == ZInputKind::KeyUp && arrow)
        return true;
    if (event.kind == ZInputKind::KeyDown && arrow)
    {
        const bool horizontal = key == kVirtualKeyLeft || key == kVirtualKeyRight;
        ZScrollBar* bar = (horizontal ? GetZoomerX() : GetZoomerY()).GetScrollBar();
        if (bar == nullptr)
            return false;
        // A sixteenth of the visible page: a page of 400 moves by 25. A page below 16 would give
        // 0, so the step is at least 1.
        const int32_t step = std::max(1, bar->GetPageSize() / 16);
        const bool back = key == kVirtualKeyLeft || key == kVirtualKeyUp;
        bar->SetPosition(bar->GetPosition() + (back ? -step : step), true);
        return true;
    }
    return false;
}

bool ZGraphEditorControl::OnInputEvent(const ZInputEvent& event)
{
    if (event.IsMouse())
    {
        // After the mouse leaves, -1, -1 lies outside a plot starting at 0 or beyond, which turns
        // off the cursor lines and the value in Paint.
        mouse_ = event.kind == ZInputKind::MouseLeave ? ZPoint{-1, -1} : ZPoint{event.x, event.y};
        modifiers_ = event.modifiers;
    }
    else if (event.IsKey())
        modifiers_ = event.modifiers;
    // Zoom gestures come before the items, so Alt drags work on top of them. Wheel and arrow keys
    // come after, so an item can claim them first.
    if (Has(kShowZoomerX | kShowZoomerY) && HandleZoomEvent(event))
        return true;
    // Iterates over a copy, because a handler that adds or removes an item would invalidate the
    // iterators of items_.
    if (!plot_.IsEmpty())
        for (ZGraphEditorItem* item : std::vector<ZGraphEditorItem*>(items_))
            if (item->TakesInput() && item->OnMouseEvent(*this, event))
                return true;
    if (HandleWheelAndKeys(event))
        return true;
    return ZGraphEditor::OnInputEvent(event);
}

ZCursorKind ZGraphEditorControl::GetCursorAt(ZPoint point) const
{
    // A running drag keeps its cursor even over items and margins.
    if (Has(kScrollDragging))
        return ZCursorKind::Move;
    if (Has(kZoomRectDragging))
        return ZCursorKind::Cross;
    // GetCursor of an item takes a non-const editor.
    auto& self = const_cast<ZGraphEditorControl&>(*this);
    for (ZGraphEditorItem* item : items_)
        if (item->TakesInput())
        {
            const ZCursorKind kind = item->GetCursor(self, point, modifiers_);
            if (kind != ZCursorKind::None)
                return kind;
        }
    // Uses the modifiers of the last event, since a cursor query brings none of its own.
    const bool ctrl = (modifiers_ & kModifierCtrl) != 0;
    if ((modifiers_ & kModifierAlt) != 0 && (modifiers_ & kModifierShift) == 0)
    {
        // The cross appears only with both zoom bars on, whereas the scroll cursor for Ctrl with
        // Alt needs just one of them.
        if (Has(kShowZoomerX))
        {
            if (ctrl)
                return ZCursorKind::Move;
            if (Has(kShowZoomerY))
                return ZCursorKind::Cross;
        }
        else if (ctrl && Has(kShowZoomerY))
            return ZCursorKind::Move;
    }
    if (point.x < plot_.left)
        return ZCursorKind::ResizeVertical;
    if (point.y > plot_.bottom)
        return ZCursorKind::ResizeHorizontal;
    return ZGraphEditor::GetCursorAt(point);
}

void ZGraphEditorControl::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    int32_t w = 0, h = 0;
    for (ZGraphEditorItem* item : items_)
    {
        int32_t iw = 0, ih = 0;
        item->GetPreferredSize(iw, ih);
        w = std::max(w, iw);
        h = std::max(h, ih);
    }
    const ZRect m = GetMargins();
    const int32_t top = m.top, bottom = m.bottom, left = m.left, right = m.right;
    // The plot gets at least LabelSpacingX by 30 pixels. With no items, default options and 100 %
    // scaling the result is 60 + 41 + 5 = 106 by 30 + 5 + 17 = 52.
    widthPx = std::max(w, LabelSpacingX) + left + right;
    heightPx = std::max(h, 30) + top + bottom;
}

double ZGraphEditorControl::Snap(ZArray<double, 0>& values, bool& sorted, double x)
{
    if (values.GetCount() == 0)
        return x;
    // Sorting waits until the first query after a paint. The ends 0 and 1 are added once at that
    // point, so the borders of the unit square attract as well.
    if (!sorted)
    {
        values.Add(0.0);
        values.Add(1.0);
        std::stable_sort(values.begin(), values.end());
        sorted = true;
    }
    const int32_t count = values.GetCount();
    int32_t i = 0;
    if (count == 2 || x < values[0] - kSnapEqual)
        i = 0;
    else if (x > values[count - 1] + kSnapEqual)
        i = count - 2;
    else
    {
        // Finds the last position not above x. For 0, 0.25, 0.5, 0.75, 1 and x = 0.4, high drops
        // to 2, low rises to 1, and the neighbours are 0.25 and 0.5.
        int32_t low = 0, high = count - 1;
        while (high - low > 1)
        {
            const int32_t middle = (low + high) / 2;
            if (values[middle] <= x + kSnapEqual)
                low = middle;
            else
                high = middle;
        }
        // Leaves room for the upper neighbour at i + 1 when x lies on the last position.
        i = std::min(low, count - 2);
    }
    const double a = values[i], b = values[i + 1];
    // A tie goes to the upper neighbour: 0.375 between 0.25 and 0.5 gives 0.5.
    return std::fabs(x - a) < std::fabs(b - x) ? a : b;
}

double ZGraphEditorControl::SnapX(double x) { return Snap(snapX_, snapXSorted_, x); }
double ZGraphEditorControl::SnapY(double y) { return Snap(snapY_, snapYSorted_, y); }

void ZGraphEditorControl::SetHint(const ZString& text, ZColor color)
{
    // One hint is kept and a later call replaces it. Paint clears it before the items paint, so an
    // item has to set it again in each paint.
    hint_ = text;
    hintColor_ = color.GetARGB();
    hintPosition_ = ZPoint{kNearMouse, 0};
}

void ZGraphEditorControl::InvalidateItem(ZGraphItem& item)
{
    // An item with its own layer repaints just that; the others are drawn by the editor, which
    // then repaints as a whole.
    if (ZControl* layer = item.GetLayerControl())
        layer->Invalidate();
    else
        ZControl::Invalidate();
}

void ZGraphEditorControl::PlaceHintBox(ZRect& box, ZPoint point, ZPoint size, bool offsetX, bool offsetY) const
{
    const int32_t d = int32_t(ScaleSize(20));
    box.top = std::max(point.y, plot_.top) + (offsetY ? d : 0);
    // With a plot from 0 to 100, an offset of 20, a point at 70 and a height of 20, the top would
    // be 90 and the end 110, so it flips to 70 - 20 - 1 - 20 = 29. A box that fits on neither side
    // starts at the plot's top.
    if (box.top + size.y > plot_.bottom)
        box.top = std::max(plot_.top, std::min(point.y, plot_.bottom) - size.y - 1 - (offsetY ? d : 0));
    box.bottom = box.top + size.y - 1;
    box.left = std::max(point.x, plot_.left) + (offsetX ? d : 0);
    if (box.left + size.x > plot_.right)
        box.left = std::max(plot_.left, std::min(point.x, plot_.right) - size.x - 1 - (offsetX ? d : 0));
    box.right = box.left + size.x - 1;
}

void ZGraphEditorControl::MakeBare()
{
    // Cleared before Layout, which derives the margins and the visibility of the bars from these
    // bits. Grid and diagonal options stay as they are.
    Options &= ~(kShowZoomerX | kShowZoomerY | kAxisLines | kShowBottomLabels | kShowLeftLabels | kShowRightLabels);
    GetZoomerX().SetVisible(false);
    GetZoomerY().SetVisible(false);
    Layout();
}

void ZGraphEditorControl::ExportSubWindowPages(void*) {}

ZString ZGraphEditorControl::FormatXValue(double value) const
{
    ZString text;
    (xFormatter_ != nullptr ? xFormatter_ : &PercentValue)(text, *this, value);
    return text;
}

ZString ZGraphEditorControl::FormatYValue(double value) const
{
    ZString text;
    (yFormatter_ != nullptr ? yFormatter_ : &PercentValue)(text, *this, value);
    return text;
}

ZString ZGraphEditorControl::FormatRightValue(double value) const
{
    ZString text;
    (rightFormatter_ != nullptr ? rightFormatter_ : &PercentValue)(text, *this, value);
    return text;
}

ZString ZGraphEditorControl::FormatPointValue(double x, double y) const
{
    ZString text;
    (pointFormatter_ != nullptr ? pointFormatter_ : &FormatPoint)(text, *this, x, y);
    return text;
}

void ZGraphEditorControl::FormatPoint(ZString& text, const ZGraphEditorControl& editor, double x, double y)
{
    text = editor.FormatXValue(x) + ZString("\n") + editor.FormatYValue(y);
}

void ZGraphEditorControl::StoreHelp(ZXMLNode& node) const
{
    ZGraphEditor::StoreHelp(node);
    node.SetAttribute("controlname", ZVariant(ZString("Graph editor")));
    node.SetAttribute("control", ZVariant(ZString("Graph editor will show and edit one or more graphs.")));
    const auto addItem = [&node](const char* text)
    { node.AppendChild(ZString("controlitem")).GetValue() = ZVariant(ZString(text)); };
    if (Has(kShowZoomerX | kShowZoomerY))
        addItem("<control>Zoomers</control> below and on the right control the zoom amount and position of the view.");
    if (Has(kShowZoomerX) && Has(kShowZoomerY))
    {
        addItem("<control>Mouse wheel</control> zooms in or out. Hold <control>Shift</control> to move the view "
                "horizontally instead, without zooming. Hold <control>Ctrl</control> to move the view vertically "
                "instead, without zooming. Alternatively you can zoom in using <control>Alt + right button double "
                "click</control> and out using <control>Alt + left button double click</control>. You can also use "
                "keyboard <control>numbers 0 to 9</control> to quickly set the zoom level.");
        addItem("<control>Drag a rectangle using the left mouse button while holding Alt</control> zooms into the "
                "selected rectangle if possible.");
        addItem("<control>Drag using the left mouse button while holding Alt and Ctrl</control> to scroll the view. "
                "This is not possible when zoomed all the way out as there is nothing to scroll.");
    }
    ZString appended;
    for (ZGraphEditorItem* item : items_)
    {
        // Hidden items add nothing to the help text.
        if ((item->GetFlags() & ZGraphEditorItem::kShown) == 0)
            continue;
        // Each item writes into a scratch node, so its attributes cannot overwrite those of the
        // editor; the wanted parts are then copied as text.
        ZXMLNode help("help");
        item->StoreHelp(help);
        const ZString name = help.GetAttributeText("controlname", ZString());
        if (name.IsEmpty())
            continue;
        appended += ZString("<header1>") + name + ZString("</header1>") + help.GetAttributeText("control", ZString());
        for (ZXMLNode* child = help.GetChildren().GetFirst(); child != nullptr; child = child->GetNext())
            if (child->GetName() == ZString("controlitem"))
                appended += ZString("<li>") + child->GetValue().ToString() + ZString("</li>");
    }
    // Appends to whatever info the node already holds instead of replacing it.
    if (!appended.IsEmpty())
        node.SetAttribute("info", ZVariant(node.GetAttributeText("info", ZString()) + appended));
}

bool ZGraphEditorControl::StoreWindowState(ZXMLNode& node)
{
    bool stored = ZGraphEditor::StoreWindowState(node);
    // StoreState stands left of ||, so it runs for each item; the other way round, the first
    // success would skip the rest. The names graph0, graph1 and so on follow list order.
    for (size_t i = 0; i < items_.size(); ++i)
        stored = items_[i]->StoreState(node.SubItem(ZString("graph") + ZString::FromInteger(int64_t(i)))) || stored;
    return stored;
}

void ZGraphEditorControl::LoadWindowState(ZXMLNode& node)
{
    ZGraphEditor::LoadWindowState(node);
    // State is matched by position, so items must be added in the same order as when it was
    // stored. An item without a node keeps its current state.
    for (size_t i = 0; i < items_.size(); ++i)
        if (ZXMLNode* child = node.FindSubItem(ZString("graph") + ZString::FromInteger(int64_t(i))))
            items_[i]->LoadState(*child);
    // Takes the view from the bars and tells the items, now that their state is loaded.
    ApplyZoomers();
}
