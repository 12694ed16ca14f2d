/*
 * Maps mouse, wheel and keys onto three actions: listing the values, stepping the value and
 * resetting it to the default. What an event does depends on whether a value object is attached,
 * on the modifier keys and on whether the arrow buttons are in charge. Whatever is not handled
 * here goes to the base class. The arrow buttons are children whose click events lead to the same
 * stepping call as the wheel and the Up and Down keys.
 */
#include "library/gui/controls/values/ZSwitcher.h"

#include "library/gui/controls/base/ZControlHelp.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/values/ZValueInput.h"
#include "library/params/values/ZBoundValue.h"

using valueinput::Inside;
using valueinput::Notches;

ZSwitcher::ZSwitcher(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned, bool withArrows)
    : ZValueControl(parent, name, value, valueOwned, nullptr, false)
{
    SetControlType(ZControlType::Switcher);
    GetCell().stretchY = 0;
    SetCaptionMetrics(44, 48);
    SetFocusable(true);
    SetTabStop(true);
    if (withArrows)
    {
        // Creation order decides the docking order, so "Right" has to be made before "Left" to end
        // up at the edge.
        right_ = MakeArrow("Right", 8);  // "righttriangle"
        right_->GetClickEvent().Connect(this, &ZSwitcher::OnRightClicked);
        left_ = MakeArrow("Left", 9);  // "lefttriangle"
        left_->GetClickEvent().Connect(this, &ZSwitcher::OnLeftClicked);
    }
    UpdateValueDisplay();
}

ZRepeaterButton* ZSwitcher::MakeArrow(const char* name, int32_t icon)
{
    auto* button = new ZRepeaterButton(this, ZString(name), ZCaption::ZCaptionFromStdIcon(icon, 0));
    button->SetControlType(ZControlType::NoBackground);
    button->SetUsesParentHelp(true);
    // Both dock at the switcher's right edge, the "Right" button outermost.
    AddLayout<ZSideLayout>(ZSideLayout::kRight).Add(*button);
    return button;
}

bool ZSwitcher::ArrowsTakeClicks() const
{
    // With a value object attached, a left click opens the value list even if arrows are present.
    return right_ != nullptr && right_->IsVisible() && GetValueObject() == nullptr;
}

bool ZSwitcher::OnInputEvent(const ZInputEvent& event)
{
    const bool inside = Inside(GetClientRect(), ZPoint{event.x, event.y});
    const uint32_t keys = event.modifiers & valueinput::kKeyModifiers;
    ZBoundValue* value = GetValueObject();
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
    case ZInputKind::DoubleClick:
        // The press is claimed without any action; the list opens on the release, and only if the
        // pointer is still inside.
        if (event.button == ZMouseButton::Left && inside && !ArrowsTakeClicks())
            return true;
        return ZValueControl::OnInputEvent(event);
    case ZInputKind::MouseUp:
        if (event.button == ZMouseButton::Left)
        {
            if (!inside || ArrowsTakeClicks())
                return ZValueControl::OnInputEvent(event);
            ShowValueList();
            return true;
        }
        if (event.button == ZMouseButton::Right)
        {
            if (!inside)
                return ZValueControl::OnInputEvent(event);
            // The comparison is exact: ctrl alone resets, while ctrl with another modifier opens
            // the menu. Without a value object there is no menu to offer, so any right click
            // resets.
            if (value != nullptr && keys != kModifierCtrl)
                ShowParameterMenu();
            else
                ResetValuesToDefault();
            return true;
        }
        return ZValueControl::OnInputEvent(event);
    case ZInputKind::Wheel:
        // A wheel turn with a modifier held is left to the base class.
        if (keys != 0)
            return ZValueControl::OnInputEvent(event);
        ChangeValueBySteps(Notches(event.wheelDelta), false);
        return true;
    case ZInputKind::KeyDown:
        if (event.virtualKey == kVirtualKeyUp || event.virtualKey == kVirtualKeyDown)
        {
            ChangeValueBySteps(event.virtualKey == kVirtualKeyUp ? 1 : -1, false);
            return true;
        }
        // Return lists the values only for an attached value object; otherwise the key goes to the
        // base class.
        if (event.virtualKey == kVirtualKeyReturn && value != nullptr)
        {
            ShowValueList();
            return true;
        }
        return ZValueControl::OnInputEvent(event);
    case ZInputKind::KeyUp:
        // Claims the same keys as the press, under the same condition, so the base class never
        // sees a release whose press was handled here.
        if (event.virtualKey == kVirtualKeyUp || event.virtualKey == kVirtualKeyDown ||
            (event.virtualKey == kVirtualKeyReturn && value != nullptr))
            return true;
        return ZValueControl::OnInputEvent(event);
    default:
        return ZValueControl::OnInputEvent(event);
    }
}

ZCursorKind ZSwitcher::GetCursorAt(ZPoint point) const
{
    // The hand signals that a click opens the value list, which is certain only with a value
    // object.
    return GetValueObject() != nullptr ? ZCursorKind::Hand : ZValueControl::GetCursorAt(point);
}

void ZSwitcher::StoreHelp(ZXMLNode& node) const
{
    ZValueControl::StoreHelp(node);
    StoreHelpTitle(node, "Switcher",
                   "Switcher is an alternative to a tracker or knob control, but it has a limited set of values.");
    StoreHelpItems(node, {"<control>Left mouse button</control> shows a menu with list of all possible values. This "
                          "function might be unavailable in certain cases when the number of possible values is too "
                          "high.",
                          "<control>Right mouse button</control> shows a menu with additional options. Hold "
                          "<control>ctrl/cmd</control> to select the default value.",
                          "<control>Up</control> and <control>Down</control> arrow keys, <control>buttons</control> in "
                          "the control and <control>mouse-wheel</control> increase or decrease the value."});
}
