/*
 * Turns mouse, wheel and key events into changes of one bound value or, for an interval, of two.
 * OnInputEvent is the entry point and hands the right button and the keys to OnRightButton and
 * OnKey; events they don't use go on to ZValueControl. A press decides what it starts and leaves
 * that in dragState_ and the two pressed flags, which later moves and releases read to choose
 * their action. The drag bits have to change through SetDragBits, since that is where the gesture
 * of the binding opens and closes. Handle geometry and the mapping from x to value come from the
 * style when there is one.
 */
#include "library/gui/controls/values/ZTracker.h"

#include "library/gui/controls/base/ZControlHelp.h"
#include "library/gui/controls/values/ZValueInput.h"
#include "library/gui/styles/ZStyle.h"
#include "library/params/values/ZBoundValue.h"

#include <cmath>

using valueinput::Inside;
using valueinput::Notches;

ZTracker::ZTracker(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned, ZBoundValue* maximum,
                   bool maximumOwned)
    : ZValueControl(parent, name, value, valueOwned, maximum, maximumOwned)
{
    SetControlType(ZControlType::Tracker);
    GetCell().stretchY = 0;
    SetCaptionMetrics(45, 49);
    SetFocusable(true);
    UpdateValueDisplay();
}

// Without a style the right and bottom edges lie before the left and top ones, which marks the
// rectangle as empty.
ZRect ZTracker::GetHandleRect() const
{
    ZStyle* style = FindStyle();
    return style != nullptr ? style->GetTrackerValueButtonRect(*this) : ZRect{0, 0, -1, -1};
}

// The style does the mapping if there is one, as it knows where the track lies. Otherwise the
// whole width is the track: at a width of 101, x 50 gives 0.5 and x 100 gives 1. This fallback
// doesn't clamp, so an x outside the control gives a result below 0 or above 1, and a width of 1
// or less gives 0.
double ZTracker::PositionToValue(int32_t x) const
{
    if (ZStyle* style = FindStyle())
        return style->TrackerPositionToValue(*this, x);
    const int32_t w = GetEffectiveWidth() - 1;
    return w > 0 ? double(x) / w : 0.0;
}

bool ZTracker::OnHandle(ZPoint point) const { return Inside(GetHandleRect(), point); }

// Asked at the press, to keep it from starting an absolute drag, and again at the release, to open
// the entry. Both use the modifiers and position of their own event, so a pointer that has left
// the handle by the release opens nothing unless shift is down.
bool ZTracker::TextEntryAt(const ZInputEvent& event) const
{
    return TextEntryAllowed() && ((event.modifiers & kModifierShift) != 0 || OnHandle(ZPoint{event.x, event.y}));
}

// Only the change between no bits and some bits counts. Going from fine to absolute drag in one
// call stays within the same gesture, and setting 0 twice ends it once, so callers may clear bits
// without checking them first.
void ZTracker::SetDragBits(uint8_t bits)
{
    const bool was = dragState_ != 0;
    dragState_ = bits;
    // A drag is one gesture of the binding, from the press to the release.
    if (!was && bits != 0)
        BeginGesture();
    else if (was && bits == 0)
        EndGesture();
}

void ZTracker::Paint(ZDrawer& drawer, const ZRect& clip) const { PaintValueContent(drawer, clip); }

bool ZTracker::OnInputEvent(const ZInputEvent& event)
{
    // GetCursorAt receives only a point, so the modifiers are kept here for its shift test.
    lastModifiers_ = event.modifiers;
    const uint32_t keys = event.modifiers & valueinput::kKeyModifiers;
    const bool alt = (keys & kModifierAlt) != 0;
    const ZPoint point{event.x, event.y};

    switch (event.kind)
    {
    case ZInputKind::MouseDown:
    case ZInputKind::DoubleClick:
        if (event.button == ZMouseButton::Left)
        {
            // A left press ends a fine drag that the middle button may have begun, before it picks
            // its own mode.
            SetDragBits(dragState_ & ~kFineDrag);
            if (event.kind == ZInputKind::DoubleClick)
            {
                if (alt)
                {
                    if (GetValueObject() != nullptr)
                        TapTime(true, false);
                    return true;
                }
                if (TextEntryAllowed())
                {
                    // Returning before leftPressed_ is set means the release that follows can't
                    // open the entry a second time.
                    EnterValueByText(false);
                    return true;
                }
            }
            leftPressed_ = true;
            if (alt)
            {
                if (GetValueObject() != nullptr)
                    TapTime(true, false);
                return true;
            }
            // Taken before the jump to the pointer below changes the value, so that Esc or
            // Backspace can bring back what was there before the press.
            if (GetValueObject() != nullptr)
                dragStartValue_ = GetValueObject()->GetPosition();
            if ((keys & kModifierCtrl) != 0)
            {
                // A fine drag leaves the value alone at the press; last_ is the point from which
                // MouseMove measures.
                SetDragBits(dragState_ | kFineDrag);
                last_ = point;
                return true;
            }
            // The press is only swallowed here. As no drag bit gets set, the release finds neither
            // kind of drag and opens the text entry.
            if (TextEntryAt(event))
                return true;
            // The bit is set before the value, so that the first jump already belongs to the
            // gesture.
            SetDragBits(kAbsoluteDrag);
            SetNormalizedValue(PositionToValue(event.x), false);
            return true;
        }
        if (event.button == ZMouseButton::Middle && event.kind == ZInputKind::MouseDown)
        {
            SetDragBits(dragState_ | kFineDrag);
            last_ = point;
            return true;
        }
        if (event.button == ZMouseButton::Right)
            return OnRightButton(event);
        return ZValueControl::OnInputEvent(event);
    case ZInputKind::MouseUp:
        if (event.button == ZMouseButton::Left)
        {
            // A release whose press wasn't recorded here, such as the one after a double-click
            // that opened the text entry, goes to the base class.
            if (!std::exchange(leftPressed_, false))
                return ZValueControl::OnInputEvent(event);
            // The order matters: an absolute drag usually ends with the pointer on the handle, and
            // testing for text entry first would open the editor after each such drag.
            if ((dragState_ & kAbsoluteDrag) != 0)
                SetDragBits(dragState_ & ~kAbsoluteDrag);
            else if ((dragState_ & kFineDrag) == 0 && TextEntryAt(event))
                EnterValueByText(false);
            else if (alt)
                TapTime(false, false);
            SetDragBits(dragState_ & ~kFineDrag);
            return true;
        }
        if (event.button == ZMouseButton::Right)
            return OnRightButton(event);
        if (event.button == ZMouseButton::Middle)
        {
            SetDragBits(dragState_ & ~kFineDrag);
            return true;
        }
        return ZValueControl::OnInputEvent(event);
    case ZInputKind::MouseMove:
        if ((dragState_ & kFineDrag) != 0)
        {
            // Moving up raises the value, by four steps per pixel at scale 1. Three pixels up give
            // 12 steps at scale 1 and 6 at scale 2, so the division makes the result independent
            // of the window's scale.
            const int32_t steps = int32_t(std::lrint(4.0 * (last_.y - event.y) / GetWindowScale()));
            const bool maximum = alt && IsInterval();
            if (steps != 0 && (maximum ? GetMaximumObject() : GetValueObject()) != nullptr)
                ChangeValueBySteps(steps, maximum);
            // Steps are counted from last_, not from the previous event, so a pointer left
            // displaced from it would apply the same distance again at the next move.
            HoldPointer(last_, point);
            return true;
        }
        // With both buttons down the left one wins and the bottom limit follows the pointer. The
        // pointer's x is mapped anew at each move, so no rounding error builds up.
        if ((dragState_ & kAbsoluteDrag) != 0)
        {
            if (leftPressed_)
                SetNormalizedValue(PositionToValue(event.x), false);
            else if (rightPressed_ && IsInterval())
                SetNormalizedValue(PositionToValue(event.x), true);
            return true;
        }
        return ZValueControl::OnInputEvent(event);
    case ZInputKind::Wheel:
        // With a modifier held, the wheel is left to the base class.
        if (keys != 0)
            return ZValueControl::OnInputEvent(event);
        ChangeValueBySteps(4 * Notches(event.wheelDelta), false);
        return true;
    case ZInputKind::KeyDown:
    case ZInputKind::KeyUp:
        return OnKey(event);
    case ZInputKind::FocusLost:
    case ZInputKind::Hidden:
        // The release may never arrive once the focus is lost or the control hidden. Clearing the
        // flags and bits here closes an open gesture and keeps later moves from dragging on.
        leftPressed_ = rightPressed_ = false;
        SetDragBits(0);
        return ZValueControl::OnInputEvent(event);
    default:
        return ZValueControl::OnInputEvent(event);
    }
}

bool ZTracker::OnRightButton(const ZInputEvent& event)
{
    // Alt counts only without ctrl and shift, unlike for the left button, where alt is enough
    // whatever else is held.
    const uint32_t keys = event.modifiers & valueinput::kKeyModifiers;
    const bool altAlone = (keys & (kModifierAlt | kModifierCtrl)) == kModifierAlt && (keys & kModifierShift) == 0;
    if (event.kind == ZInputKind::MouseUp)
    {
        // The flag is cleared even when there is no maximum, because the exchange runs before the
        // interval test.
        if (!std::exchange(rightPressed_, false) || !IsInterval())
            return true;
        SetDragBits(dragState_ & ~kFineDrag);
        // As with the left button, the end of a drag is tested first, so releasing over the handle
        // after dragging opens no editor.
        if ((dragState_ & kAbsoluteDrag) != 0)
            SetDragBits(dragState_ & ~kAbsoluteDrag);
        else if (altAlone)
            TapTime(false, true);
        else if (TextEntryAt(event))
            EnterValueByText(true);
        return true;
    }
    SetDragBits(dragState_ & ~kFineDrag);
    if (event.kind == ZInputKind::DoubleClick)
    {
        if (altAlone)
        {
            if (IsInterval())
                TapTime(true, true);
            return true;
        }
        if (TextEntryAllowed())
        {
            EnterValueByText(true);
            return true;
        }
    }
    // Set ahead of the branches below so that the release can finish a tap or a text entry; the
    // menu branch takes it back.
    rightPressed_ = true;
    if (altAlone)
    {
        if (IsInterval())
            TapTime(true, true);
        return true;
    }
    if (TextEntryAt(event))
        return true;
    if (IsInterval())
    {
        SetDragBits(kAbsoluteDrag);
        SetNormalizedValue(PositionToValue(event.x), true);
        return true;
    }
    // A plain tracker shows its menu on the press, and the release then has nothing left to
    // finish.
    rightPressed_ = false;
    HandleRightClick(&event);
    return true;
}

bool ZTracker::OnKey(const ZInputEvent& event)
{
    const uint32_t keys = event.modifiers & valueinput::kKeyModifiers;
    const bool ctrl = (keys & kModifierCtrl) != 0;
    // Alt directs a key to the top limit only in an interval; in a plain tracker alt changes
    // nothing and the key works on the single value.
    const bool maximum = (keys & kModifierAlt) != 0 && IsInterval();
    if (event.kind == ZInputKind::KeyUp)
    {
        // Releases of the keys handled below are consumed too, so that the base class doesn't see
        // a release without its press.
        switch (event.virtualKey)
        {
        case kVirtualKeyEscape:
        case kVirtualKeyBackspace:
            return (dragState_ & kFineDrag) != 0 || ZValueControl::OnInputEvent(event);
        case kVirtualKeyEnd:
        case kVirtualKeyHome:
        case kVirtualKeyLeft:
        case kVirtualKeyUp:
        case kVirtualKeyRight:
        case kVirtualKeyDown:
            return true;
        default:
            return ZValueControl::OnInputEvent(event);
        }
    }
    switch (event.virtualKey)
    {
    case kVirtualKeyEscape:
    case kVirtualKeyBackspace:
    {
        // Without a drag there is nothing to restore, and the key keeps its meaning in the base
        // class.
        if (dragState_ == 0)
            return ZValueControl::OnInputEvent(event);
        if (ZBoundValue* target = maximum ? GetMaximumObject() : GetValueObject())
        {
            // The position is set on the bound object directly, so the change handler and the
            // repaint are called here. The drag bits stay set: moving on with the button held
            // changes the value again.
            target->SetPosition(dragStartValue_);
            ExecuteOnChange();
            InvalidateValue();
        }
        return true;
    }
    case kVirtualKeyEnd:
        // Home and End use the normalised ends 0 and 1, whatever range the bound value has.
        SetNormalizedValue(1, maximum);
        return true;
    case kVirtualKeyHome:
        SetNormalizedValue(0, maximum);
        return true;
    case kVirtualKeyLeft:
    case kVirtualKeyDown:
        // Ctrl refines the step from 10 to 1.
        ChangeValueBySteps(ctrl ? -1 : -10, maximum);
        return true;
    case kVirtualKeyUp:
    case kVirtualKeyRight:
        ChangeValueBySteps(ctrl ? 1 : 10, maximum);
        return true;
    default:
        return ZValueControl::OnInputEvent(event);
    }
}

ZCursorKind ZTracker::GetCursorAt(ZPoint point) const
{
    if (TextEntryAllowed())
    {
        const ZControl* window = GetWindow();
        // lastModifiers_ is as old as the last input event, and shift counts only while the
        // control sits in a window that has a native one.
        const bool shift = window != nullptr && window->HasNativeWindow() && (lastModifiers_ & kModifierShift) != 0;
        if (shift || OnHandle(point))
            return ZCursorKind::Hand;
    }
    if ((dragState_ & kFineDrag) != 0)
        return ZCursorKind::Hidden;
    if ((dragState_ & kAbsoluteDrag) != 0)
        return ZCursorKind::Arrow;
    return ZValueControl::GetCursorAt(point);
}

void ZTracker::StoreHelp(ZXMLNode& node) const
{
    ZValueControl::StoreHelp(node);
    const char* const description =
        "Slider is an alternative to knob control, which is used by dragging the handle horizontally. This way it is "
        "quicker to set the value roughly, but fine tuning is needed to get higher accuracy.";
    const char* const textLine = "<control>Shift + left mouse button or double-click</control> lets you edit the value "
                                 "as text. You can use the virtual keyboard or type on your computer keyboard.";
    if (!IsInterval())
    {
        StoreHelpTitle(node, "Tracker", description);
        StoreHelpItems(
            node,
            {"<control>Click and drag using the left mouse button</control> to change the value.",
             "<control>Right mouse button</control> shows a menu with additional options. Hold "
             "<control>ctrl/cmd</control> to select the default value.",
             "<control>Mouse wheel</control>, <control>arrow keys</control> and vertical drag using <control>middle "
             "mouse button</control> or using <control>left mouse button while holding Ctrl</control> modifies the "
             "value more precisely.",
             "<control>Home key</control> configures the minimal possible value, conversely <control>end "
             "key</control> setups the maximal one.",
             "<control>Esc or Backspace keys</control> restore the original value when either one is pressed during "
             "dragging."});
        // The line on text entry appears only if the option is on, so the help doesn't promise an
        // editor that won't open.
        if (TextEntryAllowed())
            StoreHelpItems(node, {textLine});
        StoreHelpItems(node, {"<control>Alt + press then release</control> measures the time between the press and "
                              "the release and applies it as a time/frequency tap. Usable only for certain values of "
                              "course."});
        return;
    }
    StoreHelpTitle(node, "Interval tracker", description);
    StoreHelpItems(node, {"<control>Click and drag using the left mouse button</control> to change the bottom limit."});
    if (TextEntryAllowed())
        StoreHelpItems(node, {"<control>Shift + left mouse button or double-click</control> lets you edit the bottom "
                              "value as text. You can use the virtual keyboard or type on your computer keyboard."});
    StoreHelpItems(node, {"<control>Click and drag using the right mouse button</control> to change the top limit."});
    if (TextEntryAllowed())
        StoreHelpItems(node, {"<control>Shift + right mouse button or double-click</control> lets you edit the top "
                              "value as text. You can use the virtual keyboard or type on your computer keyboard."});
    StoreHelpItems(
        node,
        {"<control>Mouse wheel</control>, <control>arrow keys</control> and vertical drag using <control>middle mouse "
         "button</control> or using <control>left mouse button while holding Ctrl</control> modifies the bottom limit "
         "more precisely.",
         "<control>Esc or Backspace keys</control> restore the original value when either one is pressed during "
         "dragging.",
         "<control>Home key</control> configures the minimal possible value, conversely <control>End key</control> "
         "sets the maximal one to the bottom limit. Hold <control>Alt key</control> to apply remarked tasks to the "
         "top limit.",
         "<control>Alt + press then release</control> measures the time between the press and the release and "
         "applies it as time/frequency tap. Usable only for certain values of course."});
}
