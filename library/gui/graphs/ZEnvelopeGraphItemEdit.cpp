// ZEnvelopeGraphItem's input: presses, drags, releases, double clicks, strokes, the wheel and keys, and the cursor.
#include "library/core/threads/ZLock.h"
#include "library/gui/graphs/ZEnvelopeGraphItem.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/window/ZWindowSystem.h"

#include <algorithm>
#include <cmath>

namespace
{
// In envelope units. It widens each side of the selection rectangle, so a point lying exactly on
// an edge is not lost to rounding.
constexpr double kSelectionTolerance = 1e-10;
// A point with one of these flags set survives drawing and erasing strokes, the thinning of a
// drawn line and deletion by double click. A drawing stroke may still change its height if
// MovesInY allows it.
constexpr uint32_t kDeletionProtected = ZEnvelopePoint::kFixedX | ZEnvelopePoint::kFixedY | ZEnvelopePoint::kLocked;
constexpr ZCursorKind kPenCursor = ZCursorKind(6);
constexpr int32_t kKeyA = 'A';

bool IsLocked(const ZEnvelopePoint& p) { return (p.FlagsB & ZEnvelopePoint::kLocked) != 0; }
// kLocked blocks both axes, while kFixedX and kFixedY block one each, so a point can be free in
// one direction.
bool MovesInX(const ZEnvelopePoint& p) { return (p.FlagsB & (ZEnvelopePoint::kFixedX | ZEnvelopePoint::kLocked)) == 0; }
bool MovesInY(const ZEnvelopePoint& p) { return (p.FlagsB & (ZEnvelopePoint::kFixedY | ZEnvelopePoint::kLocked)) == 0; }
bool IsSelected(const ZEnvelopePoint& p) { return (p.FlagsB & ZEnvelopePoint::kSelected) != 0; }

// A type that is not found yields 0. DragCurvature then sees neither curvature bit and leaves both
// values as they were, apart from the clamp.
uint32_t TypeBits(const ZEnvelopePoint& point)
{
    const ZEnvelopePointTypeInfo* info = ZEnvelopePointTypeInfo::Find(point.Type);
    return info != nullptr ? info->Flags : 0;
}

// All four edges count as inside. The initial plot rectangle of 0, 0, -1, -1 contains no point, so
// presses and double clicks are refused until a view has been mapped.
bool InPlot(const ZRect& plot, ZPoint at)
{
    return at.x >= plot.left && at.x <= plot.right && at.y >= plot.top && at.y <= plot.bottom;
}

// k steps of a wheel delta: its sign below one notch, whole notches above.
int32_t WheelNotches(int32_t delta)
{
    // A delta of 30 gives 1 and -30 gives -1, so a device with small deltas still has an effect.
    // 240 gives 2, and 300 gives 2 as well because the division drops the remainder.
    if (std::abs(delta) < 120)
        return delta > 0 ? 1 : delta < 0 ? -1 : 0;
    return delta / 120;
}
}  // namespace

// Back to idle: Index becomes -1, and Modified and Fine are cleared. The given position becomes
// the base from which the next movement is measured.
void ZEnvelopeGraphItem::ResetDrag(int32_t pointer, ZPoint at)
{
    DragState& state = drags_[pointer];
    state = DragState{};
    state.LastX = at.x;
    state.LastY = at.y;
}

// Compares addresses, not values, so a point is found again after sorting or validation has
// changed its place. Returns -1 once the point is no longer in the envelope.
int32_t ZEnvelopeGraphItem::IndexOf(const ZEnvelopePoint* point) const
{
    for (int32_t i = 0; i < envelope_->GetPointCount(); ++i)
        if (&envelope_->GetPoint(i) == point)
            return i;
    return -1;
}

// Indices come in ascending order. With nothing selected the result is the whole envelope, and it
// is empty only when the envelope has no points. Takes no lock itself; OnRightUp calls it with the
// lock held.
std::vector<int32_t> ZEnvelopeGraphItem::SelectionOrAll() const
{
    std::vector<int32_t> points;
    for (int32_t i = 0; i < envelope_->GetPointCount(); ++i)
        if (IsSelected(envelope_->GetPoint(i)))
            points.push_back(i);
    if (points.empty())
        for (int32_t i = 0; i < envelope_->GetPointCount(); ++i)
            points.push_back(i);
    return points;
}

// Called after the edit has released the envelope's lock. An Index of -1, as after a stroke or a
// double click on a point, announces the envelope as a whole.
void ZEnvelopeGraphItem::NotifyDrag(int32_t pointer)
{
    DragState& state = drags_[pointer];
    // Without announcements at every step only the counter moves here. Modified remembers the
    // edit, and the release of the button turns it into a single NotifyAll.
    if ((ItemFlags & kAnnounceEveryStep) == 0)
    {
        envelope_->AdvanceChangeCounter();
        state.Modified = true;
        return;
    }
    if (state.Mode == kSegment || envelope_->CountSelected() < 2)
    {
        // A segment drag changes two points, its left end at Index and its right end at Index + 1,
        // so both are announced.
        NotifyPoint(state.Index);
        if (state.Mode == kSegment)
            NotifyPoint(state.Index + 1);
        return;
    }
    for (int32_t i = 0; i < envelope_->GetPointCount(); ++i)
        if (IsSelected(envelope_->GetPoint(i)))
            NotifyPoint(i);
}

// Takes editor pixels and adds the editor's origin in its window. Returns false while the editor
// has no window system to ask, and Drag then goes on with ordinary relative steps.
bool ZEnvelopeGraphItem::MoveMouseCursor(ZPoint at)
{
    ZControl* window = editor_ != nullptr ? editor_->GetWindow() : nullptr;
    if (window == nullptr || window->GetRoot() == nullptr || window->GetRoot()->GetWindowSystem() == nullptr)
        return false;
    const ZPoint origin = editor_->GetOriginInWindow();
    return window->GetRoot()->GetWindowSystem()->SetCursorWindowPos(window->GetNativeId(),
                                                                    ZPoint{origin.x + at.x, origin.y + at.y});
}

bool ZEnvelopeGraphItem::OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event)
{
    // Hit tests and pixel conversions use the mapping of the last OnViewChanged, so an event from
    // another editor must map its view first.
    if (editor_ != &editor)
        OnViewChanged(editor);
    const ZPoint at{event.x, event.y};
    DragState& state = drags_[0];
    const bool ctrl = (event.modifiers & kModifierCtrl) != 0;
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
        if (event.button == ZMouseButton::Left)
            return OnLeftDown(event, at);
        ResetDrag(0, at);
        if (event.button == ZMouseButton::Right)
        {
            // A plain right press is left alone; its menu opens on release, in OnRightUp.
            if (!ctrl)
                return false;
            EraseStroke(0, at.x, at.x);
            return true;
        }
        if (event.button == ZMouseButton::Middle)
        {
            DrawStroke(0, at.x, at.y, at.x);
            return true;
        }
        return false;
    case ZInputKind::MouseMove:
    {
        Repaint();
        // A negative Index means that nothing is grabbed, so a move with a button held continues a
        // stroke. DrawStroke sets Index back to -1 after inserting a point to keep this path open.
        // Drawing wins if the modifiers would allow both.
        if (state.Index < 0)
        {
            const bool drawing = (event.modifiers & kModifierMiddle) != 0 ||
                                 ((event.modifiers & kModifierLeft) != 0 && (ctrl || envelope_->DrawingMode));
            const bool erasing = !drawing && (event.modifiers & kModifierRight) != 0 && ctrl;
            if (!drawing && !erasing)
                return false;
            if (drawing)
                DrawStroke(0, at.x, at.y, state.LastX);
            else
                EraseStroke(0, at.x, state.LastX);
            // The next step starts from here, so it covers the columns between two mouse positions
            // and leaves no gap after a fast move.
            state.LastX = at.x;
            state.LastY = at.y;
            return true;
        }
        Drag(0, event, at);
        return true;
    }
    case ZInputKind::MouseUp:
        if (event.button == ZMouseButton::Right)
            return OnRightUp(event, at);
        if (event.button == ZMouseButton::Left && state.Index >= 0)
        {
            const int32_t mode = state.Mode;
            // The drag ends before the selection is made and before an announcement runs, so code
            // reached from there finds the item idle. Modified is kept for the check below.
            state.Index = -1;
            if (mode == kRectangle)
                EndRectangle(event);
            Repaint();
        }
        else if (!state.Modified)
            return false;
        // Reached by drags and by strokes with the middle button. The flag is cleared before the
        // announcement, so one edit is not announced twice.
        if (state.Modified)
        {
            state.Modified = false;
            NotifyAll();
        }
        return true;
    case ZInputKind::DoubleClick:
        return event.button == ZMouseButton::Left && OnDoubleClick(at);
    case ZInputKind::Wheel:
        return OnWheel(event, at);
    case ZInputKind::KeyUp:
        return OnKeyUp(event);
    case ZInputKind::FocusLost:
        // After the focus is lost the release may never arrive, so the drags of all pointers are
        // dropped here. Returning false lets others handle the event too.
        for (int32_t i = 0; i < kPointers; ++i)
            ResetDrag(i, ZPoint{0, 0});
        Repaint();
        return false;
    default:
        return false;
    }
}

bool ZEnvelopeGraphItem::OnLeftDown(const ZInputEvent& event, ZPoint at)
{
    ResetDrag(0, at);
    if (!InPlot(plot_, at))
        return false;
    if ((event.modifiers & kModifierCtrl) != 0 || envelope_->DrawingMode)
    {
        DrawStroke(0, at.x, at.y, at.x);
        return true;
    }
    DragState& state = drags_[0];
    {
        // The block ends the lock before the repaint. Hit test and choice of mode share one lock,
        // so the indices found still fit the points when they are used.
        const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
        bool side = false;
        const int32_t point = HitTestPoint(at, 0);
        // Priority is point, handle, smoothing bar, segment. Each test runs only if the earlier
        // ones missed. A hit that may not be edited, such as a locked handle, therefore does not
        // pass to the element below it but starts a rectangle.
        const int32_t handle = point < 0 ? HitTestHandle(at, 0) : -1;
        const int32_t smoothing = point < 0 && handle < 0 ? HitTestSmoothing(at, 0, side) : -1;
        const int32_t segment = point < 0 && handle < 0 && smoothing < 0 ? HitTestSegment(at, 0) : -1;
        if (point >= 0 && IsDraggable(envelope_->GetPoint(point)))
        {
            const ZEnvelopePoint& p = envelope_->GetPoint(point);
            // Grabbing an unselected point drops the selection and moves that point alone.
            // Grabbing one of several selected points keeps the selection and moves them together.
            const bool alone = !IsSelected(p) || envelope_->CountSelected() == 1;
            if (alone)
                envelope_->DeselectAll();
            state.Mode = alone ? kOnePoint : kSelection;
            state.Index = point;
        }
        else if (point < 0 && handle >= 0 && !IsLocked(envelope_->GetPoint(handle)))
        {
            state.Mode = kCurvature;
            state.Index = handle;
        }
        else if (point < 0 && smoothing >= 0 && !IsLocked(envelope_->GetPoint(smoothing)))
        {
            state.Mode = side ? kSmoothingLeft : kSmoothingRight;
            state.Index = smoothing;
        }
        else if (point < 0 && segment >= 0 && !IsLocked(envelope_->GetPoint(segment)) &&
                 !IsLocked(envelope_->GetPoint(segment + 1)))
        {
            state.Mode = kSegment;
            state.Index = segment;
        }
        else
        {
            state.Mode = kRectangle;
            // Not a point here: the 0 only marks the drag as active, since a negative Index means
            // idle.
            state.Index = 0;
            SelectionX0 = SelectionX1 = PixelToX(at.x, false);
            SelectionY0 = SelectionY1 = PixelToY(at.y, false);
            // Shift keeps the present selection so the rectangle can add to it. EndRectangle looks
            // at Shift again on release, and without it there the old selection goes.
            if ((event.modifiers & kModifierShift) == 0)
                envelope_->DeselectAll();
        }
    }
    Repaint();
    return true;
}

// The edit methods take the envelope's lock and release it on return, so NotifyDrag runs without
// it. A rectangle changes no envelope data and is therefore not announced.
void ZEnvelopeGraphItem::Drag(int32_t pointer, const ZInputEvent& event, ZPoint at)
{
    DragState& state = drags_[pointer];
    switch (state.Mode)
    {
    case kRectangle:
        SelectionX1 = PixelToX(at.x, false);
        SelectionY1 = PixelToY(at.y, false);
        Repaint();
        break;
    case kOnePoint:
    case kSelection:
        DragPoints(state, event, at);
        break;
    case kCurvature:
        DragCurvature(state, event, at);
        break;
    case kSegment:
        DragSegment(state, event, at);
        break;
    case kSmoothingLeft:
    case kSmoothingRight:
        DragSmoothing(state, at);
        break;
    default:
        break;
    }
    if (state.Mode != kRectangle)
    {
        NotifyDrag(pointer);
        Repaint();
    }
    // A fine drag holds the mouse where it was, so every step is measured from the same place.
    const bool moved = at.x != state.LastX || at.y != state.LastY;
    // With the last position at 200 and the mouse at 203, the step is 3 pixels and the cursor
    // returns to 200, leaving LastX unchanged. If the cursor cannot be moved, the code falls
    // through and measures the next step from the new position.
    if (state.Fine && moved && MoveMouseCursor(ZPoint{state.LastX, state.LastY}))
        return;
    state.LastX = at.x;
    state.LastY = at.y;
}

void ZEnvelopeGraphItem::DragPoints(DragState& state, const ZInputEvent& event, ZPoint at)
{
    const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
    ZEnvelope& e = *envelope_;
    // Points may have been removed since the press, so the index is checked again under the lock.
    if (state.Index < 0 || state.Index >= e.GetPointCount())
        return;
    ZEnvelopePoint* grabbed = &e.GetPoint(state.Index);
    if (!IsDraggable(*grabbed))
        return;
    // Addresses are collected instead of indices because the order may change in Validate, and the
    // grabbed point is looked up again at the end.
    std::vector<ZEnvelopePoint*> moved;
    if (state.Mode == kOnePoint)
        moved.push_back(grabbed);
    else
        for (int32_t i = 0; i < e.GetPointCount(); ++i)
            if (IsSelected(e.GetPoint(i)))
                moved.push_back(&e.GetPoint(i));
    // The grabbed point decides which axes the drag has at all: if it is fixed in x, the whole
    // selection stays put in x. The other points are then filtered by their own flags.
    const bool fixedX = (grabbed->FlagsB & ZEnvelopePoint::kFixedX) != 0;
    const bool fixedY = (grabbed->FlagsB & ZEnvelopePoint::kFixedY) != 0;
    if ((event.modifiers & (kModifierCtrl | kModifierShift)) != 0)
    {
        state.Fine = true;
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        GetVisibleRange(x0, x1, y0, y1);
        if (!fixedX)
        {
            // One pixel is a ten-thousandth of the visible width: at a width of 2, moving 5 pixels
            // shifts by 0.001. The step is cut where the grabbed point would leave MinX to MaxX,
            // and the others move by the same amount to keep their spacing.
            double t = (x1 - x0) * (at.x - state.LastX) * 1e-4;
            if (grabbed->x + t > e.MaxX)
                t = e.MaxX - grabbed->x;
            else if (grabbed->x + t < e.MinX)
                t = e.MinX - grabbed->x;
            for (ZEnvelopePoint* p : moved)
                if (MovesInX(*p))
                    p->x += t;
        }
        if (!fixedY)
        {
            // Pixel rows grow downwards, so the difference is taken the other way round to make an
            // upward move raise the value.
            double t = (y1 - y0) * (state.LastY - at.y) * 1e-4;
            if (grabbed->y + t > e.MaxY)
                t = e.MaxY - grabbed->y;
            else if (grabbed->y + t < e.MinY)
                t = e.MinY - grabbed->y;
            for (ZEnvelopePoint* p : moved)
                if (MovesInY(*p))
                    p->y += t;
        }
    }
    else
    {
        const bool alt = (event.modifiers & kModifierAlt) != 0;
        // Alt adds snapping on both axes; it does not switch off a grid that is already on.
        const bool snapX = e.SnapToGridX || alt, snapY = e.SnapToGridY || alt;
        if (!fixedX)
        {
            if (state.Mode == kOnePoint)
                grabbed->x = PixelToX(at.x, snapX);
            else
            {
                // The shift is measured at the grabbed point, which lands on the grid while the
                // others keep their distance to it. Grabbed at 0.30 and snapped to 0.50, it gives
                // 0.20, and a point at 0.70 goes to 0.90.
                const double d = std::clamp(PixelToX(at.x, snapX), e.MinX, e.MaxX) - grabbed->x;
                for (ZEnvelopePoint* p : moved)
                    if (MovesInX(*p))
                        p->x += d;
            }
        }
        if (!fixedY)
        {
            if (state.Mode == kOnePoint)
                grabbed->y = PixelToY(at.y, snapY);
            else
            {
                const double d = std::clamp(PixelToY(at.y, snapY), e.MinY, e.MaxY) - grabbed->y;
                for (ZEnvelopePoint* p : moved)
                    if (MovesInY(*p))
                        p->y += d;
            }
        }
    }
    // The snapshot must follow Validate to hold the corrected points. The index is renewed last,
    // so the next step continues with the same point even if its place in the order has changed.
    e.Validate();
    e.TakeSnapshot();
    state.Index = IndexOf(grabbed);
}

void ZEnvelopeGraphItem::DragCurvature(DragState& state, const ZInputEvent& event, ZPoint at)
{
    const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
    ZEnvelope& e = *envelope_;
    // A segment's curvature is stored in its left point, so the last point has none to drag and a
    // right neighbour must exist.
    if (state.Index < 0 || state.Index + 1 >= e.GetPointCount())
        return;
    ZEnvelopePoint& p = e.GetPoint(state.Index);
    const ZEnvelopePoint& q = e.GetPoint(state.Index + 1);
    const uint32_t bits = TypeBits(p);
    const bool fine = (event.modifiers & (kModifierCtrl | kModifierShift)) != 0;
    const bool relative = (bits & ZEnvelopePointTypeInfo::kRelativeCurvature) != 0;
    if (fine || relative)
    {
        // Once set, Fine stays set for the rest of the drag. A type with relative curvature uses
        // the same steps without it, at ten times the rate: 40 pixels change the value by 0.2
        // instead of 0.02.
        state.Fine = state.Fine || fine;
        const double factor = fine ? 5e-4 : 0.005;
        if ((bits & ZEnvelopePointTypeInfo::kUsesCurvatureX) != 0)
            p.cx += (state.LastX - at.x) * factor;
        // The sign follows the slope. On a falling or level segment an upward drag raises c, on a
        // rising one a downward drag does.
        if ((bits & ZEnvelopePointTypeInfo::kUsesCurvature) != 0)
            p.c += (p.y >= q.y ? state.LastY - at.y : at.y - state.LastY) * factor;
    }
    else
    {
        // Maps the mouse's place within the segment to -1 at the left point, 0 in the middle and 1
        // at the right point. From x 0 to 4 with the mouse at 3, the result is 0.5. A segment
        // without width is skipped, as it would divide by zero.
        if ((bits & ZEnvelopePointTypeInfo::kUsesCurvatureX) != 0 && q.x != p.x)
            p.cx = 2 * (PixelToX(at.x, false) - p.x) / (q.x - p.x) - 1;
        if ((bits & ZEnvelopePointTypeInfo::kUsesCurvature) != 0 && q.y != p.y)
            p.c = 2 * (PixelToY(at.y, false) - p.y) / (q.y - p.y) - 1;
    }
    p.cx = std::clamp(p.cx, -1.0, 1.0);
    p.c = std::clamp(p.c, -1.0, 1.0);
    // The other selected points receive the same values, not the same change, so their former
    // differences are lost. Locked ones are left out.
    if (IsSelected(p) && e.CountSelected() > 1)
        for (int32_t i = 0; i < e.GetPointCount(); ++i)
        {
            ZEnvelopePoint& other = e.GetPoint(i);
            if (&other != &p && IsSelected(other) && !IsLocked(other))
            {
                other.cx = p.cx;
                other.c = p.c;
            }
        }
    e.TakeSnapshot();
}

void ZEnvelopeGraphItem::DragSegment(DragState& state, const ZInputEvent& event, ZPoint at)
{
    const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
    ZEnvelope& e = *envelope_;
    if (state.Index < 0 || state.Index + 1 >= e.GetPointCount())
        return;
    double t = 0;
    // Only Ctrl gives the fine drag here; Shift has no effect on a segment, unlike on points and
    // handles.
    if ((event.modifiers & kModifierCtrl) != 0)
    {
        state.Fine = true;
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        GetVisibleRange(x0, x1, y0, y1);
        t = (state.LastY - at.y) * 1e-4 * (y1 - y0);
    }
    else
    {
        // The curve is rebuilt from the current points to find how far the mouse is from it at the
        // mouse's x. With the curve at 0.4 and the mouse at 0.6, both ends rise by 0.2. An end
        // that may not move in y stays, and the segment tilts.
        curve_.Build(e, true, true);
        t = PixelToY(at.y, e.SnapToGridY) - curve_.Evaluate(PixelToX(at.x, e.SnapToGridX));
    }
    ZEnvelopePoint* ends[2] = {&e.GetPoint(state.Index), &e.GetPoint(state.Index + 1)};
    for (ZEnvelopePoint* p : ends)
        if (MovesInY(*p))
            p->y += t;
    e.Validate();
    e.TakeSnapshot();
    state.Index = IndexOf(ends[0]);
}

void ZEnvelopeGraphItem::DragSmoothing(DragState& state, ZPoint at)
{
    const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
    ZEnvelope& e = *envelope_;
    if (state.Index < 0 || state.Index >= e.GetPointCount())
        return;
    ZEnvelopePoint& p = e.GetPoint(state.Index);
    double left = 0, right = 0;
    GetSmoothingLimits(state.Index, left, right);
    const double limit = state.Mode == kSmoothingLeft ? left : right;
    // The width is a fraction of the way to the limit on that side. For a point at 2 with its left
    // limit at 1, the mouse at 1.5 gives 0.5, since both differences are negative. Crossing to the
    // other side gives 0, and so does a limit with no room.
    const double w = limit != p.x ? std::clamp((PixelToX(at.x, false) - p.x) / (limit - p.x), 0.0, 1.0) : 0.0;
    const bool linked = (p.FlagsB & ZEnvelopePoint::kLockSides) != 0;
    if (state.Mode == kSmoothingLeft || linked)
        p.SmoothX1 = w;
    if (state.Mode == kSmoothingRight || linked)
        p.SmoothX2 = w;
    // Both widths are copied to the rest of the selection, including the side that was not
    // dragged.
    if (IsSelected(p) && e.CountSelected() > 1)
        for (int32_t i = 0; i < e.GetPointCount(); ++i)
        {
            ZEnvelopePoint& other = e.GetPoint(i);
            if (&other != &p && IsSelected(other) && !IsLocked(other))
            {
                other.SmoothX1 = p.SmoothX1;
                other.SmoothX2 = p.SmoothX2;
            }
        }
    e.TakeSnapshot();
}

void ZEnvelopeGraphItem::EndRectangle(const ZInputEvent& event)
{
    const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
    ZEnvelope& e = *envelope_;
    if ((event.modifiers & kModifierShift) == 0)
        e.DeselectAll();
    // A rectangle drawn to the left or upwards has its corners reversed, and the range tests below
    // need them in ascending order.
    if (SelectionX0 > SelectionX1)
        std::swap(SelectionX0, SelectionX1);
    if (SelectionY0 > SelectionY1)
        std::swap(SelectionY0, SelectionY1);
    for (int32_t i = 0; i < e.GetPointCount(); ++i)
    {
        ZEnvelopePoint& p = e.GetPoint(i);
        // The flag is only ever added in this loop, so with Shift the earlier selection survives.
        // Locked points can be selected too.
        if (SelectionX0 <= p.x + kSelectionTolerance && p.x <= SelectionX1 + kSelectionTolerance &&
            SelectionY0 <= p.y + kSelectionTolerance && p.y <= SelectionY1 + kSelectionTolerance)
            p.FlagsB |= ZEnvelopePoint::kSelected;
    }
}

bool ZEnvelopeGraphItem::OnRightUp(const ZInputEvent& event, ZPoint at)
{
    DragState& state = drags_[0];
    // With a modifier the right button was erasing, so its release ends the stroke and announces
    // what is pending instead of opening the menu.
    if ((event.modifiers & (kModifierCtrl | kModifierShift)) != 0)
    {
        if (state.Modified)
        {
            state.Modified = false;
            NotifyAll();
        }
        return true;
    }
    std::vector<int32_t> points;
    bool onPoint = false;
    {
        // The points are gathered under the lock, but the menu opens after its release, because
        // commands such as InsertPointAtMouse take the lock themselves.
        const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
        const ZEnvelope& e = *envelope_;
        bool side = false;
        int32_t hit = -1;
        if (e.DrawingMode)
            points = SelectionOrAll();
        else if ((hit = HitTestPoint(at, 0)) >= 0)
        {
            onPoint = true;
            // A click on one of several selected points stands for the whole selection. On another
            // point it stands for that point alone, and the selection stays as it is.
            if (IsSelected(e.GetPoint(hit)) && e.CountSelected() > 1)
                points = SelectionOrAll();
            else
                points.push_back(hit);
        }
        else if ((hit = HitTestHandle(at, 0)) >= 0 || (hit = HitTestSmoothing(at, 0, side)) >= 0)
            points.push_back(hit);
        else if ((hit = HitTestSegment(at, 0)) >= 0)
            points = {hit, hit + 1};
        else
            points = SelectionOrAll();
    }
    if (menuHandler == nullptr)
        return false;
    OpenMenu(at, points, onPoint);
    return true;
}

void ZEnvelopeGraphItem::OpenMenu(ZPoint at, const std::vector<int32_t>& points, bool onPoint)
{
    if (menuHandler != nullptr && editor_ != nullptr)
        menuHandler(*this, *editor_, at, points, onPoint);
}

bool ZEnvelopeGraphItem::OnDoubleClick(ZPoint at)
{
    if (!InPlot(plot_, at))
        return false;
    // Deleting comes first, then resetting a handle or smoothing bar, then inserting, so a double
    // click on a point does not also add one.
    if (DeletePointAt(0, at))
    {
        NotifyAll();
        return true;
    }
    // Remembers which point was reset, so that it can be announced once the lock is released.
    int32_t reset = -1;
    {
        const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
        ZEnvelope& e = *envelope_;
        bool side = false;
        const int32_t handle = HitTestHandle(at, 0);
        const int32_t smoothing = HitTestSmoothing(at, 0, side);
        if (handle >= 0 && !IsLocked(e.GetPoint(handle)))
        {
            e.GetPoint(handle).cx = 0;
            e.GetPoint(handle).c = 0;
            reset = handle;
        }
        else if (smoothing >= 0 && !IsLocked(e.GetPoint(smoothing)))
        {
            e.GetPoint(smoothing).SmoothX1 = 0;
            e.GetPoint(smoothing).SmoothX2 = 0;
            reset = smoothing;
        }
        if (reset >= 0)
            e.TakeSnapshot();
        else
            e.DeselectAll();
    }
    if (reset >= 0)
    {
        Repaint();
        NotifyPoint(reset);
        return true;
    }
    // Direction 0 leaves the neighbours unthinned. The new point remains grabbed in the drag
    // state, so moving before the release drags it.
    InsertPointAt(0, at.x, at.y, 0, true);
    return true;
}

bool ZEnvelopeGraphItem::OnWheel(const ZInputEvent& event, ZPoint at)
{
    if ((event.modifiers & (kModifierCtrl | kModifierAlt | kModifierShift)) != 0 || envelope_->DrawingMode)
        return false;
    bool side = false;
    const int32_t hit = HitTestSmoothing(at, 0, side);
    if (hit < 0)
        return false;
    int32_t announced = -1;
    {
        const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
        ZEnvelope& e = *envelope_;
        // A notch changes the width by 0.05: a delta of 240 takes 0.50 to 0.60. Smaller deltas
        // count as a full notch.
        const double step = 0.05 * WheelNotches(event.wheelDelta);
        // Over a selected point the wheel changes the whole selection, otherwise just the point
        // under the mouse.
        const bool all = IsSelected(e.GetPoint(hit));
        for (int32_t i = 0; i < e.GetPointCount(); ++i)
        {
            ZEnvelopePoint& p = e.GetPoint(i);
            if (all ? !IsSelected(p) : i != hit)
                continue;
            p.SmoothX1 = std::clamp(p.SmoothX1 + step, 0.0, 1.0);
            p.SmoothX2 =
                (p.FlagsB & ZEnvelopePoint::kLockSides) != 0 ? p.SmoothX1 : std::clamp(p.SmoothX2 + step, 0.0, 1.0);
        }
        e.TakeSnapshot();
        // With several points selected, -1 announces the envelope as a whole instead of one point.
        announced = e.CountSelected() < 2 ? hit : -1;
    }
    NotifyPoint(announced);
    Repaint();
    return true;
}

bool ZEnvelopeGraphItem::OnKeyUp(const ZInputEvent& event)
{
    if (event.virtualKey == kKeyA)
    {
        if ((event.modifiers & kModifierCtrl) == 0)
            return false;
        {
            const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
            envelope_->SelectAll();
        }
        Repaint();
        return true;
    }
    if (event.virtualKey != kVirtualKeyDelete)
        return false;
    {
        const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
        // With nothing selected, Delete is left for others to handle and no change is announced.
        if (envelope_->CountSelected() == 0)
            return false;
        envelope_->DeleteSelected();
        envelope_->Update();
    }
    NotifyAll();
    Repaint();
    return true;
}

void ZEnvelopeGraphItem::DrawStroke(int32_t pointer, int32_t x, int32_t y, int32_t lastX)
{
    ZEnvelope& e = *envelope_;
    const int32_t r = int32_t(Scaled(3));
    // A first press covers r pixels on both sides: with r 3 and x 100, columns 97 to 103. Moving
    // right from 100 to 110 covers 101 to 113, moving left to 90 covers 87 to 99. The previous
    // column stays out, so the point just drawn there is not erased.
    int32_t low = x - r, high = x + r;
    if (lastX < x)
        low = lastX + 1;
    else if (lastX > x)
        high = lastX - 1;
    if (e.SnapToGridX)
    {
        // Both ends go to their grid positions and then one pixel further, so that points on those
        // grid lines are caught despite the truncation to whole pixels.
        low = int32_t(XToPixel(PixelToX(low, true))) - 1;
        high = int32_t(XToPixel(PixelToX(high, true))) + 1;
    }
    low = std::max(low, int32_t(std::lround(XToPixel(e.MinX))));
    high = std::min(high, int32_t(std::lround(XToPixel(e.MaxX))));
    bool movedPoint = false;
    bool insert = false;
    {
        const ZLockGuard guard = ZLockGuard::Wait(e.GetLock());
        // The index advances only when the point stays, because removal brings the next point to
        // the same index.
        for (int32_t i = 0; i < e.GetPointCount();)
        {
            ZEnvelopePoint& p = e.GetPoint(i);
            const int32_t px = int32_t(XToPixel(p.x));
            if (px < low || px > high)
            {
                ++i;
                continue;
            }
            // With a horizontal grid, existing points are kept and moved to the height of the
            // stroke, which fills a step pattern. Without it they are removed, and only protected
            // ones that can move in y are adjusted.
            if (!e.SnapToGridX && (p.FlagsB & kDeletionProtected) == 0)
            {
                e.RemoveAt(i, false, false);
                continue;
            }
            if (MovesInY(p))
            {
                p.y = PixelToY(y, e.SnapToGridY);
                movedPoint = true;
            }
            ++i;
        }
        e.Update();
        e.RemoveDuplicates();
        // A new point is needed only if no existing one took the height. The insertion happens
        // after this block because InsertPointAt takes the lock itself.
        insert = !movedPoint && e.GetPointCount() < MaxPoints;
    }
    if (insert)
    {
        InsertPointAt(pointer, x, y, lastX - x, false);
        // InsertPointAt leaves the new point grabbed; letting go keeps the next move a stroke. It
        // has already repainted and announced, hence the early return.
        drags_[pointer].Index = -1;
        return;
    }
    NotifyDrag(pointer);
    Repaint();
}

void ZEnvelopeGraphItem::EraseStroke(int32_t pointer, int32_t x, int32_t lastX)
{
    ZEnvelope& e = *envelope_;
    const int32_t r = int32_t(Scaled(3));
    // The reach r applies only ahead of the movement. A press at 100 with r 3 covers 100 to 103, a
    // move left from 100 to 90 covers 87 to 99.
    int32_t low = x, high = x + r;
    if (lastX < x)
        low = lastX + 1;
    else if (lastX > x)
    {
        low = x - r;
        high = lastX - 1;
    }
    bool removed = false;
    {
        const ZLockGuard guard = ZLockGuard::Wait(e.GetLock());
        for (int32_t i = 0; i < e.GetPointCount();)
        {
            const ZEnvelopePoint& p = e.GetPoint(i);
            const int32_t px = int32_t(XToPixel(p.x));
            if (px >= low && px <= high && (p.FlagsB & kDeletionProtected) == 0)
            {
                e.RemoveAt(i, false, false);
                removed = true;
                continue;
            }
            ++i;
        }
        e.Update();
    }
    // A stroke over empty columns or protected points changes nothing and is not announced.
    if (removed)
        NotifyDrag(pointer);
    Repaint();
}

bool ZEnvelopeGraphItem::InsertPointAt(int32_t pointer, int32_t x, int32_t y, int32_t direction, bool onCurve)
{
    ZEnvelope& e = *envelope_;
    if (e.GetPointCount() >= MaxPoints)
        return false;
    DragState& state = drags_[pointer];
    {
        const ZLockGuard guard = ZLockGuard::Wait(e.GetLock());
        const double vx = PixelToX(x, e.SnapToGridX);
        // Counts the points at or left of the new x; with the points in order, h - 1 is the left
        // neighbour, whose shape settings are taken over. For points at 0, 1 and 2 and a new x of
        // 1.5, h is 2 and index 1 is copied. Left of all points, the first one serves.
        int32_t h = 0;
        for (int32_t i = 0; i < e.GetPointCount(); ++i)
            if (e.GetPoint(i).x <= vx)
                ++h;
        double vy = 0;
        // Near a segment the point is placed on the curve itself, not at the mouse. A vertical
        // grid takes precedence, since a height from the curve would seldom lie on it.
        if (onCurve && !e.SnapToGridY && HitTestSegment(ZPoint{x, y}, pointer) >= 0)
        {
            curve_.Build(e, true, true);
            vy = curve_.Evaluate(vx);
        }
        else
            vy = PixelToY(y, e.SnapToGridY);
        auto* added = new ZEnvelopePoint(vx, vy, 0.0);
        if (e.GetPointCount() > 0)
            added->CopyShapeSettings(e.GetPoint(h > 0 ? h - 1 : 0));
        e.AddPoint(added);
        e.SortPoints();
        e.Update();
        state.Mode = kOnePoint;
        // Sorting may have put the point anywhere, so it is looked up by address.
        state.Index = IndexOf(added);
        // A drawn stroke keeps no point that lies on the straight line through its neighbours.
        const int32_t n = state.Index;
        // Works in pixels, so the tolerance of half a pixel is the same at every zoom. On a line
        // from (100, 50) to (120, 70), a point at (110, 60.3) is 0.3 off and counts as on it.
        // Protected points never do, and ends in the same column are refused because they would
        // divide by zero.
        const auto onLine = [&](int32_t middle, double ax, double ay, double bx, double by)
        {
            const ZEnvelopePoint& m = e.GetPoint(middle);
            if ((m.FlagsB & kDeletionProtected) != 0 || bx == ax)
                return false;
            const double mx = XToPixel(m.x);
            const double lineY = ay + (by - ay) * (mx - ax) / (bx - ax);
            return std::fabs(YToPixel(m.y) - lineY) <= 0.5;
        };
        // Direction is the previous x minus the current one, so a negative value means drawing to
        // the right. The point drawn before is then n - 1, and it goes if n - 2 and the new point
        // already describe it.
        if (direction < 0 && n >= 2)
        {
            const ZEnvelopePoint& a = e.GetPoint(n - 2);
            if (onLine(n - 1, XToPixel(a.x), YToPixel(a.y), x, y))
            {
                e.RemoveAt(n - 1, false, false);
                e.Update();
                // Removing a point to the left shifts the new one down by one index. The other
                // branch removes to the right and needs no new lookup.
                state.Index = IndexOf(added);
            }
        }
        else if (direction > 0 && n >= 0 && n < e.GetPointCount() - 2)
        {
            const ZEnvelopePoint& b = e.GetPoint(n + 2);
            if (onLine(n + 1, x, y, XToPixel(b.x), YToPixel(b.y)))
            {
                e.RemoveAt(n + 1, false, false);
                e.Update();
            }
        }
    }
    Repaint();
    NotifyDrag(pointer);
    return true;
}

void ZEnvelopeGraphItem::InsertPointAtMouse(ZGraphEditorControl& editor, ZPoint at)
{
    if (editor_ != &editor)
        OnViewChanged(editor);
    // The height comes from the mouse even on the curve. The reset afterwards is needed because
    // InsertPointAt leaves the point grabbed, though no button is held after a menu command.
    InsertPointAt(0, at.x, at.y, 0, false);
    ResetDrag(0, ZPoint{0, 0});
}

bool ZEnvelopeGraphItem::DeletePointAt(int32_t pointer, ZPoint at)
{
    ZEnvelope& e = *envelope_;
    // Refuses to go below MinPoints; OnDoubleClick then continues with its other actions.
    if (e.GetPointCount() <= MinPoints)
        return false;
    bool deleted = false;
    {
        const ZLockGuard guard = ZLockGuard::Wait(e.GetLock());
        const int32_t hit = HitTestPoint(at, pointer);
        if (hit >= 0 && (e.GetPoint(hit).FlagsB & kDeletionProtected) == 0)
        {
            e.RemoveAt(hit, false, true);
            e.Update();
            deleted = true;
        }
    }
    if (!deleted)
        return false;
    NotifyDrag(pointer);
    Repaint();
    return true;
}

ZCursorKind ZEnvelopeGraphItem::GetCursor(ZGraphEditorControl& editor, ZPoint point, uint32_t modifiers)
{
    if (editor_ != &editor)
        OnViewChanged(editor);
    const DragState& state = drags_[0];
    if (state.Index >= 0)
    {
        // During a fine drag the cursor is put back after each step, so it is hidden instead of
        // jumping on the spot.
        if (state.Fine)
            return ZCursorKind::Hidden;
        switch (state.Mode)
        {
        case kRectangle:
            return ZCursorKind::Arrow;
        case kOnePoint:
        case kSelection:
            return ZCursorKind::Move;
        case kCurvature:
            return ZCursorKind::Hand;
        case kSegment:
            return ZCursorKind::ResizeVertical;
        default:
            return ZCursorKind::ResizeHorizontal;
        }
    }
    if ((modifiers & kModifierAlt) != 0)
        return ZCursorKind::None;
    if (envelope_->DrawingMode)
        return kPenCursor;
    // Held until the return, since the hit tests and the flag checks must see the same points.
    const ZLockGuard guard = ZLockGuard::Wait(envelope_->GetLock());
    const ZEnvelope& e = *envelope_;
    bool side = false;
    int32_t hit = HitTestPoint(point, 0);
    if (hit >= 0 && IsDraggable(e.GetPoint(hit)))
        return ZCursorKind::Move;
    if ((hit = HitTestHandle(point, 0)) >= 0 && !IsLocked(e.GetPoint(hit)))
        return ZCursorKind::Hand;
    if ((hit = HitTestSmoothing(point, 0, side)) >= 0 && !IsLocked(e.GetPoint(hit)))
        return ZCursorKind::ResizeHorizontal;
    if ((hit = HitTestSegment(point, 0)) >= 0 && !IsLocked(e.GetPoint(hit)) && !IsLocked(e.GetPoint(hit + 1)))
        return ZCursorKind::ResizeVertical;
    // Ctrl shows the pen only where nothing editable was found above, although a press with Ctrl
    // draws wherever it lands in the plot.
    return (modifiers & kModifierCtrl) != 0 ? kPenCursor : ZCursorKind::Arrow;
}
