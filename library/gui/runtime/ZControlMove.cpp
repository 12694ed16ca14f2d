// Control sizes within their limits, and windows moved and resized by dragging with the mouse.
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/window/ZWindowSystem.h"

#include <algorithm>

// Negative lengths become 0, and an unchanged size returns before any layout or repaint. A window
// is then laid out and fitted to its monitor; another control repaints the area it leaves and the
// area it takes.
void ZControl::SetSize(int32_t widthPx, int32_t heightPx)
{
    widthPx = std::max(0, widthPx);
    heightPx = std::max(0, heightPx);
    if (widthPx == width_ && heightPx == height_)
        return;
    ZControl* window = GetWindow();
    if (isWindow_ && window == this)
    {
        width_ = widthPx;
        height_ = heightPx;
        if (open_)
            Open();
        ZWindowSystem* system = GetSystem();
        if (nativeId_ != 0 && system != nullptr)
        {
            // An embedded window is not limited to the monitor. Rectangles here include their
            // right and bottom pixels, hence the + 1: left 0 and right 1919 make 1920.
            if (!WindowRecord().embedded)
            {
                const ZPoint at{x_, y_};
                const ZRect area = system->GetPointMonitorRect(&at);
                if (!area.IsEmpty())
                {
                    width_ = std::min(width_, area.right - area.left + 1);
                    height_ = std::min(height_, area.bottom - area.top + 1);
                }
            }
            if (open_)
                UpdateWindowBounds();
        }
        return;
    }
    const bool open = window != nullptr && window->open_;
    // The area it covered, whatever the control's own repaint rule.
    if (open)
        (cell_.layout != nullptr && parent_ != nullptr ? parent_ : this)->ZControl::Invalidate();
    width_ = widthPx;
    height_ = heightPx;
    if (open)
    {
        // A control in a layout cell can push its neighbours about, so placement and repaint start
        // at the parent; one outside a layout handles just itself.
        ZControl* changed = cell_.layout != nullptr && parent_ != nullptr ? parent_ : this;
        changed->UpdatePlacement();
        changed->Invalidate();
    }
}

// A length below 1 asks for the required size on both axes. Otherwise the required size is the
// lower limit: asking for 50 where 80 is required gives 80.
void ZControl::SetClientSize(int32_t widthPx, int32_t heightPx)
{
    ZControl* window = GetWindow();
    const bool wasOpen = window != nullptr && window->open_;
    if (widthPx < 1 || heightPx < 1)
    {
        width_ = GetRequiredWidth();
        height_ = GetRequiredHeight();
    }
    else
    {
        if (widthPx == width_ && heightPx == height_)
            return;
        if (collapsed_)
            return;  // a collapsed control keeps its size
        width_ = std::max(widthPx, GetRequiredWidth());
        height_ = std::max(heightPx, GetRequiredHeight());
    }
    if (!wasOpen)
        return;
    // A window goes through the whole opening pass, which also updates the native window; a
    // visible child only places its own contents again.
    if (window == this)
        Open();
    else if (visible_)
    {
        UpdatePlacement();
        Invalidate();
    }
}

void ZControl::SetFixedSize(int32_t widthPx, int32_t heightPx)
{
    // The axes are switched off before SetSize, as SetSize may run the opening pass, which looks
    // at them.
    MakeWindowRecord().resizableX = MakeWindowRecord().resizableY = false;
    SetSize(widthPx, heightPx);
    SetMinimumSize(widthPx, heightPx);
}

void ZControl::SetResizable(bool horizontally, bool vertically)
{
    MakeWindowRecord().resizableX = horizontally;
    MakeWindowRecord().resizableY = vertically;
}

// Joins the bits of the visible children and gives 0 when there are none. It does not read this
// window's own resizableX and resizableY.
uint8_t ZControl::GetResizableAxes() const
{
    uint8_t axes = 0;
    for (const ZControl* child : children_)
        if (child->IsVisible())
            axes |= child->GetResizableAxes();
    return axes;
}

bool ZControl::IsResizable(bool both) const
{
    if (collapsed_)
        return false;
    // With both set, the two axes must be resizable; otherwise one is enough.
    return both ? WindowRecord().resizableX && WindowRecord().resizableY
                : WindowRecord().resizableX || WindowRecord().resizableY;
}

// Returns the borders a press at this point would drag. With a border size of 8 in a 400 by 300
// window, (3, 5) is near a corner and gives Left and Top; at (3, 150) the grip shrinks to 2
// pixels, so the result is None.
ZResizeBorders ZControl::HitTestResizeBorder(int32_t x, int32_t y)
{
    if (collapsed_ || WindowRecord().maximized || !IsResizable(false))
        return ZResizeBorders::None;
    const int32_t w = GetEffectiveWidth(), h = GetEffectiveHeight();
    int32_t b = std::max(0, GetResizingBorderSize());
    // Along an edge the grip is a quarter as wide as in the corners.
    if (std::min(x, w - 1 - x) > b || std::min(y, h - 1 - y) > b)
        b /= 4;
    ZResizeBorders bits = ZResizeBorders::None;
    if (WindowRecord().resizableX)
    {
        // Dragging the left or top border would move the origin, so a window with a fixed position
        // offers just the right and bottom ones.
        if (x > w - b)
            bits |= ZResizeBorders::Right;
        else if (x < b && !WindowRecord().fixedPosition)
            bits |= ZResizeBorders::Left;
    }
    if (WindowRecord().resizableY)
    {
        if (y > h - b)
            bits |= ZResizeBorders::Bottom;
        else if (y < b && !WindowRecord().fixedPosition)
            bits |= ZResizeBorders::Top;
    }
    if (bits != ZResizeBorders::None && HitTest(x, y) != this)
        return ZResizeBorders::None;  // a child under the point takes the mouse
    return bits;
}

void ZControl::BeginWindowMove(ZPoint grab, ZResizeBorders borders)
{
    if (WindowRecord().capture != nullptr)
        SetCapture(nullptr);
    if (WindowRecord().hover != nullptr)
    {
        WindowRecord().hover->Invalidate();
        MakeWindowRecord().hover = nullptr;
    }
    // The distance from the pointer to the right or bottom edge, which MoveBy adds back so that
    // the edge does not jump to the pointer. A window 400 wide grabbed at 397 keeps 3: with the
    // pointer at 450 it becomes 453 wide.
    MakeWindowRecord().grabDistance =
        ZPoint{HasAnyFlag(borders, ZResizeBorders::Left | ZResizeBorders::Right) ? GetEffectiveWidth() - grab.x : 0,
               HasAnyFlag(borders, ZResizeBorders::Top | ZResizeBorders::Bottom) ? GetEffectiveHeight() - grab.y : 0};
    if (WindowRecord().maximized)
        return;
    MakeWindowRecord().grabPoint = grab;
    MakeWindowRecord().grabbedBorders = borders;
    // Fills draggedRect for the first time, so the grabbed borders and the grab distance must be
    // set by now.
    MoveBy(grab);
    MakeWindowRecord().moving = true;
    MakeWindowRecord().windowDrag = true;
    SetCapture(this);
}

void ZControl::BeginMoveDrag(ZPoint grab)
{
    if (WindowRecord().maximized)
        return;
    if (WindowRecord().capture != nullptr)
        SetCapture(nullptr);
    // DragWindow subtracts this point from the cursor, which keeps the same spot of the window
    // under the pointer. With no grabbed border the drag moves and does not resize.
    MakeWindowRecord().grabPoint = grab;
    MakeWindowRecord().grabbedBorders = ZResizeBorders::None;
    MakeWindowRecord().moving = true;
    MakeWindowRecord().windowDrag = true;
    SetCapture(this);
}

// Turns a pointer position, relative to the window's top-left corner, into draggedRect. The window
// itself stays as it is until ApplyDraggedRect.
void ZControl::MoveBy(ZPoint p)
{
    const int32_t px = x_, py = y_, sw = GetEffectiveWidth(), sh = GetEffectiveHeight();
    const int32_t minW = GetRequiredWidth(), minH = GetRequiredHeight();
    int32_t x = px, y = py, w = sw, h = sh;
    if (HasAnyFlag(WindowRecord().grabbedBorders, ZResizeBorders::Left))
    {
        x = px + p.x;
        w = sw - p.x;
        // At the minimum the left edge stops and the right one stays. From x 100 and width 400, a
        // pointer at 30 asks for width 370; with a minimum of 380 the result is x 120 and width
        // 380, and the right edge is still at 499.
        if (w < minW)
            x = px + sw - minW, w = minW;
    }
    else if (HasAnyFlag(WindowRecord().grabbedBorders, ZResizeBorders::Right))
        w = WindowRecord().grabDistance.x + p.x;
    // An axis that cannot resize is held at its required length. The outer max lets the minimum
    // win over a smaller maximum.
    w = std::max(std::min(w, WindowRecord().resizableX ? maxWidth_ : minW), minW);
    if (HasAnyFlag(WindowRecord().grabbedBorders, ZResizeBorders::Top))
    {
        y = py + p.y;
        h = sh - p.y;
        if (h < minH)
            y = py + sh - minH, h = minH;
    }
    else if (HasAnyFlag(WindowRecord().grabbedBorders, ZResizeBorders::Bottom))
        h = WindowRecord().grabDistance.y + p.y;
    h = std::max(std::min(h, WindowRecord().resizableY ? maxHeight_ : minH), minH);
    const ZPoint size = ConstrainWindowSize(ZPoint{w, h});
    // A resize from the left or top keeps the opposite edge where it is.
    if (size.x != w && HasAnyFlag(WindowRecord().grabbedBorders, ZResizeBorders::Left))
        x += w - size.x;
    // If the height 205 is constrained to 200, the top moves down by 5 and the bottom edge stays.
    if (size.y != h && HasAnyFlag(WindowRecord().grabbedBorders, ZResizeBorders::Top))
        y += h - size.y;
    MakeWindowRecord().draggedRect = ZRect{x, y, x + size.x - 1, y + size.y - 1};
}

ZPoint ZControl::ConstrainWindowSize(ZPoint size) { return size; }

void ZControl::ApplyDraggedRect()
{
    const int32_t w = WindowRecord().draggedRect.right - WindowRecord().draggedRect.left + 1,
                  h = WindowRecord().draggedRect.bottom - WindowRecord().draggedRect.top + 1;
    if (WindowRecord().fixedPosition)
    {
        SetSize(w, h);
        return;
    }
    // The origin is set first because SetClientSize may open the window at it. SetClientSize
    // returns early for an unchanged size, so the bounds update is still needed to move the native
    // window.
    x_ = WindowRecord().draggedRect.left;
    y_ = WindowRecord().draggedRect.top;
    SetClientSize(w, h);
    UpdateWindowBounds();
}

bool ZControl::HandleWindowMouseDown(const ZInputEvent& event)
{
    if (!isWindow_ || event.kind != ZInputKind::MouseDown || event.button != ZMouseButton::Left)
        return false;
    // Borders are tried before the move: a press on a resizing border of a window that also moves
    // by dragging resizes it.
    if (!collapsed_ && IsResizable(false))
        if (const ZResizeBorders borders = HitTestResizeBorder(event.x, event.y); borders != ZResizeBorders::None)
        {
            BeginWindowMove(ZPoint{event.x, event.y}, borders);
            return true;
        }
    if (WindowRecord().movableByDrag && !WindowRecord().fixedPosition && !WindowRecord().embedded &&
        !WindowRecord().maximized)
    {
        BeginMoveDrag(ZPoint{event.x, event.y});
        return true;
    }
    return false;
}

bool ZControl::DragWindow(const ZInputEvent& event)
{
    ZWindowSystem* system = GetSystem();
    if (!WindowRecord().windowDrag || event.kind != ZInputKind::MouseMove || system == nullptr)
        return false;
    // The pointer's screen position: the window may have moved since the event's point was taken.
    const ZPoint cursor = system->GetCursorScreenPos();
    if (WindowRecord().grabbedBorders != ZResizeBorders::None)
    {
        // MoveBy takes window coordinates, so the current origin is subtracted from the screen
        // position. Each step therefore builds on the bounds the previous one left.
        MoveBy(ZPoint{cursor.x - x_, cursor.y - y_});
        ApplyDraggedRect();
    }
    else if (WindowRecord().moving)
    {
        // Grabbed at (20, 10) with the cursor now at (500, 300), the window goes to (480, 290).
        // The size is unchanged, so the bounds go straight to the native window without a layout
        // pass.
        x_ = cursor.x - WindowRecord().grabPoint.x;
        y_ = cursor.y - WindowRecord().grabPoint.y;
        if (nativeId_ != 0)
            system->SetNativeBounds(nativeId_, x_, y_, GetEffectiveWidth(), GetEffectiveHeight());
    }
    return true;
}

// Applies the last pointer position and ends the drag. The event's kind and button are not checked
// here, so the caller must pass the release.
bool ZControl::EndWindowDrag(const ZInputEvent& event)
{
    if (!WindowRecord().windowDrag)
        return false;
    if (WindowRecord().grabbedBorders != ZResizeBorders::None)
    {
        if (ZWindowSystem* system = GetSystem())
        {
            const ZPoint cursor = system->GetCursorScreenPos();
            MoveBy(ZPoint{cursor.x - x_, cursor.y - y_});
        }
        else
            MoveBy(ZPoint{event.x, event.y});
        ApplyDraggedRect();
        RepaintNow();
    }
    // The drag state is cleared before the capture is let go, so code run by SetCapture finds no
    // drag in progress.
    MakeWindowRecord().moving = MakeWindowRecord().windowDrag = false;
    MakeWindowRecord().grabbedBorders = ZResizeBorders::None;
    MakeWindowRecord().pressed = nullptr;
    SetCapture(nullptr);
    return true;
}
