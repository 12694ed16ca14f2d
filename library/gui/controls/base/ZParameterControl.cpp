/*
 * Turns mouse, wheel, key and focus events into edits of the value. OnInputEvent sorts the events:
 * a press starts a drag or a tap, or is merely remembered so that its release can open a list,
 * step the choice or ask for text. StartDrag, DragTo and EndDrag share the last pointer place, the
 * carry of unused movement and the dragging bit, and a drag is wrapped in one gesture for the
 * bindings. The edits themselves are made by ZValueControl, which also gets the events not handled
 * here.
 */
#include "library/gui/controls/base/ZParameterControl.h"

#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr int32_t kKeyBackspace = 0x08;
constexpr int32_t kKeyEnd = 0x23;
constexpr int32_t kKeyHome = 0x24;
constexpr int32_t kKeyLeft = 0x25;
constexpr int32_t kKeyUp = 0x26;
constexpr int32_t kKeyRight = 0x27;
constexpr int32_t kKeyDown = 0x28;

// Masks out other modifier bits, so that a comparison such as keys == kModifierCtrl means that key
// alone among the three.
constexpr uint32_t kKeyModifiers = kModifierCtrl | kModifierAlt | kModifierShift;

// StoreHelp finds the text-entry line by its index 5, so a line inserted before it must move that
// index too.
const char* const kHelpLines[] = {
    "<control>Click and drag using the left mouse button</control> to change the value.",
    "<control>Right mouse button</control> shows a menu with additional options. Hold <control>ctrl/cmd</control> to "
    "select the default value.",
    "<control>Mouse wheel</control>, <control>arrow keys</control> and vertical drag using <control>middle mouse "
    "button</control> or using <control>left mouse button while holding Ctrl</control> modifies the value more "
    "precisely.",
    "<control>Home key</control> configures the minimal possible value, conversely <control>end key</control> "
    "setups the maximal one.",
    "<control>Esc or Backspace keys</control> restore the original value when either one is pressed during "
    "dragging.",
    "<control>Shift + left mouse button</control> or <control>double-click using left mouse button</control> lets "
    "you edit the value as text. You can use the virtual keyboard or type on your computer keyboard. In some cases "
    "this shows a menu with all possible values instead.",
    "<control>Alt + press then release</control> measures the time between the press and the release and applies it "
    "as time/frequency tap. Usable only for certain values of course.",
};
}  // namespace

ZParameterControl::ZParameterControl(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned)
    : ZValueControl(parent, name, value, valueOwned, nullptr, false)
{
    SetOptions(GetOptions() | kHorizontal);
    SetFocusable(true);
    // Inside the constructor this virtual call reaches this class's version; StartDrag asks again
    // and then gets a subclass's answer.
    dragResolution_ = GetDragResolution();
}

int32_t ZParameterControl::GetDragResolution() const
{
    const ZBoundValue* value = GetValueObject();
    const int32_t count = value != nullptr ? value->GetStepCount() : 0;
    // 5 steps give 200 units a step and 500 steps give 2, while 501 steps or a continuous value
    // (count 0) give 1. An override must not return 0, because DragTo divides by the result.
    if (count <= 0 || 1000 / count < 2)
        return 1;
    return 1000 / count;
}

void ZParameterControl::StartDrag(const ZInputEvent& event)
{
    editFlags_ |= kDragging;
    lastPointer_ = ZPoint{event.x, event.y};
    // Movement left over from an earlier drag must not count towards the first step of this one.
    dragCarry_ = 0;
    // The value object may have come after construction (a binding's display value).
    dragResolution_ = GetDragResolution();
    if (const ZBoundValue* value = GetValueObject())
        valueAtDragStart_ = value->GetPosition();
    BeginGesture();
}

void ZParameterControl::EndDrag()
{
    // May be called with no drag running: the bit is then clear already and EndGesture returns at
    // once. The focus and activation cases rely on this.
    editFlags_ &= uint8_t(~kDragging);
    EndGesture();
}

void ZParameterControl::DragTo(const ZInputEvent& event)
{
    const bool ctrl = (event.modifiers & kModifierCtrl) != 0;
    // Window y grows downwards, so the vertical difference is reversed to make an upward drag
    // raise the value.
    int32_t d = (editFlags_ & kDragHorizontal) != 0 ? event.x - lastPointer_.x : lastPointer_.y - event.y;
    d *= 4;
    // Dividing by the window scale makes a drag feel the same at every scale. With 200 units a
    // step at scale 1, a move of 30 pixels gives 120 units, no step and a carry of 120; 30 more
    // give 240, one step and a carry of 40. For downward moves the remainder is negative too, so
    // nothing is lost either way.
    const int32_t s = int32_t(std::lrint(d / GetWindowScale())) + dragCarry_;
    dragCarry_ = s % dragResolution_;
    int32_t steps = s / dragResolution_;
    // One pixel at scale 1 is 4 units, hence 4 fine steps, 16 coarse ones, or 8 with
    // kHalfCoarseDrag. Values with 2 or more units a step get no factor, as they would jump over
    // steps.
    if (!ctrl && dragResolution_ <= 1 && !middlePressed_)
        steps *= (editFlags_ & kHalfCoarseDrag) != 0 ? 2 : 4;
    if (steps != 0 && GetValueObject() != nullptr)
        ChangeValueBySteps(steps, false);
    // Called even when no step came out, so that the next event measures just the new movement;
    // the rest is in dragCarry_.
    HoldPointer(lastPointer_, ZPoint{event.x, event.y});
}

bool ZParameterControl::TextEntryPress(const ZInputEvent& event) const
{
    // Asked at the press, where it holds back the drag, and again at the release, where it opens
    // the entry.
    return HasOption(kTextEntryAllowed) &&
           ((event.modifiers & kModifierShift) != 0 || IsTextEntryPoint(ZPoint{event.x, event.y}));
}

bool ZParameterControl::ValueListInsteadOfText() const
{
    // A resolution of 2 or more means at most 500 steps with the standard GetDragResolution, which
    // keeps the list to a bounded length.
    return dragResolution_ >= 2 && IsDiscrete() && GetMaximumObject() == nullptr && HasOption(kValueListAllowed);
}

bool ZParameterControl::OnInputEvent(const ZInputEvent& event)
{
    // Stored before any case returns, since GetCursorAt is given a point but no modifiers.
    lastModifiers_ = event.modifiers;
    const uint32_t keys = event.modifiers & kKeyModifiers;
    const bool ctrl = (keys & kModifierCtrl) != 0;
    const bool alt = (keys & kModifierAlt) != 0;
    const bool onlyCtrl = keys == kModifierCtrl;
    ZBoundValue* value = GetValueObject();
    // The state before this event; the cases below may start or end a drag.
    const bool dragging = IsDragging();

    switch (event.kind)
    {
    case ZInputKind::MouseDown:
    case ZInputKind::DoubleClick:
    {
        const bool doubleClick = event.kind == ZInputKind::DoubleClick;
        if (event.button == ZMouseButton::Left && !doubleClick)
        {
            leftPressed_ = true;
            editFlags_ &= uint8_t(~kDragging);
            // A tap starts at the press. For a list, a cycling choice or text entry the press does
            // nothing more, and MouseUp acts.
            if (alt)
            {
                if (value != nullptr)
                    TapTime(true, false);
            }
            else if ((editFlags_ & (kClickOpensList | kClickCycles)) != 0)
            {
            }
            else if (!TextEntryPress(event))
                StartDrag(event);
            return true;
        }
        if (event.button == ZMouseButton::Left)
        {
            leftPressed_ = true;
            EndDrag();
            if (alt)
            {
                if (value != nullptr)
                    TapTime(true, false);
            }
            else if ((editFlags_ & kClickOpensList) != 0)
            {
            }
            else if (HasOption(kTextEntryAllowed))
            {
                if (ValueListInsteadOfText())
                    ShowValueList();
                else
                    EnterValueByText(false);
            }
            else
                StartDrag(event);
            return true;
        }
        if (event.button == ZMouseButton::Right)
        {
            EndDrag();
            if (keys == kModifierAlt)
            {
                if (GetMaximumObject() != nullptr)
                    TapTime(true, true);
                return true;
            }
            if (onlyCtrl && (editFlags_ & kClickCycles) != 0)
            {
                StepChoice(-1);
                return true;
            }
            return ZValueControl::OnInputEvent(event);
        }
        if (event.button == ZMouseButton::Middle && !doubleClick)
        {
            middlePressed_ = true;
            StartDrag(event);
            return true;
        }
        return ZValueControl::OnInputEvent(event);
    }
    case ZInputKind::MouseUp:
        if (event.button == ZMouseButton::Left)
        {
            // A release whose press began elsewhere is swallowed, so it cannot open a list or step
            // the choice.
            if (!std::exchange(leftPressed_, false))
                return true;
            // Tested before alt, so pressing alt in the middle of a drag does not turn its end
            // into a tap.
            if (dragging)
                EndDrag();
            else if (alt)
                TapTime(false, false);
            else if ((editFlags_ & kClickCycles) != 0 && !ctrl)
                StepChoice(1);
            else if ((editFlags_ & kClickOpensList) != 0)
            {
                if (IsDiscrete() && GetMaximumObject() == nullptr)
                    ShowValueList();
            }
            else if (TextEntryPress(event))
            {
                if (ValueListInsteadOfText())
                    ShowValueList();
                else
                    EnterValueByText(false);
            }
            return true;
        }
        if (event.button == ZMouseButton::Right)
        {
            if (alt)
            {
                if (GetMaximumObject() != nullptr && GetTapStartMs() != 0)
                    TapTime(false, true);
            }
            else if (onlyCtrl || value == nullptr)
                ResetValuesToDefault();
            else
                ShowParameterMenu();
            return true;
        }
        if (event.button == ZMouseButton::Middle)
        {
            middlePressed_ = false;
            EndDrag();
            return true;
        }
        return ZValueControl::OnInputEvent(event);
    case ZInputKind::MouseMove:
        if (!dragging)
            return ZValueControl::OnInputEvent(event);
        DragTo(event);
        return true;
    case ZInputKind::Wheel:
    {
        if (keys != 0)
            return ZValueControl::OnInputEvent(event);
        const int32_t delta = event.wheelDelta;
        if (delta != 0)
        {
            // 120 is one wheel notch: a delta of 240 gives 2 notches and 8 steps. Smaller deltas
            // from fine wheels count as a whole notch, so 30 gives 4 steps and -30 gives -4.
            const int32_t notches = std::abs(delta) >= 120 ? delta / 120 : (delta > 0 ? 1 : -1);
            ChangeValueBySteps(4 * notches, false);
        }
        return true;
    }
    case ZInputKind::KeyDown:
        switch (event.virtualKey)
        {
        case kVirtualKeyEscape:
        case kKeyBackspace:
            if (!dragging)
                return ZValueControl::OnInputEvent(event);
            if (value != nullptr)
            {
                // The dragging bit stays set, so moving on continues the drag from the restored
                // value.
                value->SetPosition(valueAtDragStart_);
                ExecuteOnChange();
                InvalidateValue();
            }
            return true;
        case kKeyEnd:
            SetNormalizedValue(1, false);
            return true;
        case kKeyHome:
            SetNormalizedValue(0, false);
            return true;
        case kKeyLeft:
        case kKeyDown:
            ChangeValueBySteps(ctrl ? -1 : -10, false);
            return true;
        case kKeyUp:
        case kKeyRight:
            ChangeValueBySteps(ctrl ? 1 : 10, false);
            return true;
        default:
            return ZValueControl::OnInputEvent(event);
        }
    // Takes the releases that belong to the key presses handled above, so the base class does not
    // see half of a pair.
    case ZInputKind::KeyUp:
        switch (event.virtualKey)
        {
        case kVirtualKeyEscape:
        case kKeyBackspace:
            if (!dragging)
                return ZValueControl::OnInputEvent(event);
            return true;
        case kKeyEnd:
        case kKeyHome:
        case kKeyLeft:
        case kKeyDown:
        case kKeyUp:
        case kKeyRight:
            return true;
        default:
            return ZValueControl::OnInputEvent(event);
        }
    case ZInputKind::FocusLost:
    case ZInputKind::Hidden:
        // The release may go to another window, so the presses are forgotten here; otherwise a
        // later release would count as a click.
        leftPressed_ = middlePressed_ = false;
        EndDrag();
        return ZValueControl::OnInputEvent(event);
    case ZInputKind::ActivationChange:
        if (!event.activated)
        {
            leftPressed_ = middlePressed_ = false;
            EndDrag();
        }
        return ZValueControl::OnInputEvent(event);
    default:
        return ZValueControl::OnInputEvent(event);
    }
}

ZCursorKind ZParameterControl::GetCursorAt(ZPoint point) const
{
    // The order matters: list and cycling controls do not drag on a plain press, and a text area
    // shows the hand before the drag cursors are considered.
    if ((editFlags_ & (kClickOpensList | kClickCycles)) != 0)
        return ZCursorKind::Hand;
    if (HasOption(kTextEntryAllowed) && ((lastModifiers_ & kModifierShift) != 0 || IsTextEntryPoint(point)))
        return ZCursorKind::Hand;
    if (IsDragging())
        return ZCursorKind::Hidden;
    return (editFlags_ & kDragHorizontal) != 0 ? ZCursorKind::ResizeHorizontal : ZCursorKind::ResizeVertical;
}

void ZParameterControl::StoreHelp(ZXMLNode& node) const
{
    ZValueControl::StoreHelp(node);
    for (size_t line = 0; line < std::size(kHelpLines); ++line)
    {
        // The text-entry line only where text entry is allowed.
        if (line == 5 && !HasOption(kTextEntryAllowed))
            continue;
        const char* text = kHelpLines[line];
        node.AppendChild(ZString("controlitem")).GetValue() = ZVariant(ZString(text, int32_t(std::strlen(text))));
    }
}
