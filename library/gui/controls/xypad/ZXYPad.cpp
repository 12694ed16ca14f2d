#include "library/gui/controls/xypad/ZXYPad.h"

#include "library/gui/runtime/ZWindows.h"
#include "library/gui/window/ZGUIConfiguration.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"

#include <cmath>

namespace
{
ZWindowSystem* WindowSystemOfPad(const ZControl& control)
{
    const ZControl* window = control.GetWindow();
    ZWindows* root = window != nullptr && window->GetRoot() != nullptr ? window->GetRoot() : ZWindows::Get();
    return root != nullptr ? root->GetWindowSystem() : nullptr;
}

bool IsNavigationKey(int32_t key)
{
    return key == kVirtualKeyHome || key == kVirtualKeyEnd || (key >= kVirtualKeyLeft && key <= kVirtualKeyDown);
}

// The sentence of the lines whose action depends on the half the pointer is in.
constexpr const char* kHalfSentence = "If the mouse cursor is in the lower/right half of the XY pad, only X value will "
                                      "be edited. If it is in the upper/left half, only Y value will be edited.";
}  // namespace

ZXYPad::ZXYPad(ZControl* parent, const ZString& name, const ZString& xName, ZBoundValue* x, const ZString& yName,
               ZBoundValue* y, bool ownsX, bool ownsY, int32_t sourceCount)
    : ZValueControl(parent, name, x, ownsX, nullptr, false), xName_(xName), yName_(yName)
{
    // Independent values: the base never swaps them to keep the first below the second.
    SetOptions(uint8_t(GetOptions() | kUnordered));
    SetMaximumObject(y, ownsY);
    SetFocusable(true);
    InvalidateValue();
    SetSourceCount(sourceCount);
}

ZXYPad::~ZXYPad() = default;

void ZXYPad::SetSourceCount(int32_t n)
{
    n = std::max(0, n);
    if (n == GetSourceCount())
        return;
    if (n != 4)
        shapeFlags_ |= kCircle;
    else
        shapeFlags_ &= uint8_t(~kCircle);
    captions_.resize(size_t(n));
    colors_.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i)
    {
        ZColor color(0u);
        color.FromHSVFloat(float(i) / float(n), 0.5f, 0.5f);
        colors_[size_t(i)] = ZColor((color.GetARGB() & 0x00FFFFFFu) | 0xFF000000u);
    }
}

void ZXYPad::SetSourceMode(int32_t n)
{
    SetSourceCount(n);
    displayFlags_ = uint8_t((displayFlags_ & (kDragging | kHoldX | kHoldY | kAxisNamesOutside)) | kCornerCaptions);
    shapeFlags_ &= uint8_t(~kAxes);
}

int32_t ZXYPad::ScaleSize(int32_t n) const
{
    const ZWindowSystem* system = WindowSystemOfPad(*this);
    const double scale = system != nullptr && system->GetGlobalScale() > 0 ? system->GetGlobalScale() : 1.0;
    return int32_t(std::lrint(n * scale));
}

double ZXYPad::Normalized(bool y) const
{
    const ZBoundValue* value = y ? GetMaximumObject() : GetValueObject();
    return value != nullptr ? value->GetPosition() : 0.5;
}

void ZXYPad::GetNormalizedPoint(double& x, double& y) const
{
    x = Normalized(false);
    y = Normalized(true);
    if ((shapeFlags_ & kYUpwards) != 0)
        y = 1.0 - y;
    if ((shapeFlags_ & kCircle) != 0)
    {
        const double ux = 2 * x - 1, uy = 2 * y - 1;
        const double d2 = ux * ux + uy * uy;
        const double s = d2 > 1 ? 0.5 / std::sqrt(d2) : 0.5;
        x = s * ux + 0.5;
        y = s * uy + 0.5;
    }
}

void ZXYPad::GetPointPosition(double& x, double& y) const
{
    const ZRect pad = GetPadRect();
    double nx = 0, ny = 0;
    GetNormalizedPoint(nx, ny);
    x = pad.left + std::trunc(nx * (pad.right - pad.left + 1));
    y = pad.top + std::trunc(ny * (pad.bottom - pad.top + 1));
}

bool ZXYPad::InUpperLeftHalf(const ZRect& pad, int32_t x, int32_t y) const { return y - pad.top < pad.right - x; }

bool ZXYPad::MoveMouseCursor(ZPoint point)
{
    ZWindowSystem* system = WindowSystemOfPad(*this);
    const ZControl* window = GetWindow();
    if (GetGUIConfiguration().tabletMode.load(std::memory_order_relaxed) || system == nullptr || window == nullptr ||
        !window->HasNativeWindow())
        return false;
    const ZPoint origin = GetOriginInWindow();
    return system->SetCursorWindowPos(window->GetNativeId(), ZPoint{point.x + origin.x, point.y + origin.y});
}

void ZXYPad::EndDrag()
{
    if ((displayFlags_ & kDragging) == 0)
        return;
    displayFlags_ &= uint8_t(~(kDragging | kHoldX | kHoldY));
    EndGesture();
    InvalidateValue();
}

void ZXYPad::MoveDrag(const ZInputEvent& event, const ZRect& pad)
{
    double dx = dragAnchor_.x - event.x, dy = dragAnchor_.y - event.y;
    if ((event.modifiers & (kModifierCtrl | kModifierMiddle)) != 0 || event.button == ZMouseButton::Middle)
    {
        dx *= 0.2;
        dy *= 0.2;
    }
    int32_t w = pad.right - pad.left + 1, h = pad.bottom - pad.top + 1;
    if (w <= 200)
        w = 200;
    if (h <= 200)
        h = 200;
    if ((shapeFlags_ & kYUpwards) != 0)
        dy = -dy;
    double x = Normalized(false), y = Normalized(true);
    if ((displayFlags_ & kHoldX) == 0)
        x -= dx / w;
    if ((displayFlags_ & kHoldY) == 0)
        y -= dy / h;
    if ((shapeFlags_ & kCircle) != 0)
    {
        const double ux = 2 * x - 1, uy = 2 * y - 1;
        const double d2 = ux * ux + uy * uy;
        const double s = d2 > 1 ? 0.5 / std::sqrt(d2) : 0.5;
        x = s * ux + 0.5;
        y = s * uy + 0.5;
    }
    if ((displayFlags_ & kHoldX) == 0 && std::fabs(x - Normalized(false)) > 0)
        SetNormalizedValue(x, false);
    if ((displayFlags_ & kHoldY) == 0 && std::fabs(y - Normalized(true)) > 0)
        SetNormalizedValue(y, true);
    const ZPoint point{event.x, event.y};
    if (point != dragAnchor_ && !MoveMouseCursor(dragAnchor_))
        dragAnchor_ = point;
}

bool ZXYPad::OnKeyDown(const ZInputEvent& event, bool upperLeft)
{
    const int32_t key = event.virtualKey;
    if (key == kVirtualKeyEscape || key == kVirtualKeyBackspace)
    {
        if (!IsDragging())
            return ZValueControl::OnInputEvent(event);
        bool changed = false;
        if (ZBoundValue* x = GetValueObject())
            changed = x->SetPosition(savedX_) || changed;
        if (ZBoundValue* y = GetMaximumObject())
            changed = y->SetPosition(savedY_) || changed;
        if (changed)
            InvalidateValue();
        ExecuteOnChange();
        return true;
    }
    const int32_t step = (event.modifiers & kModifierCtrl) != 0 ? 1 : 10;
    switch (key)
    {
    case kVirtualKeyHome:
        SetNormalizedValue(0.0, upperLeft);
        return true;
    case kVirtualKeyEnd:
        SetNormalizedValue(1.0, upperLeft);
        return true;
    case kVirtualKeyLeft:
        ChangeValueBySteps(-step, false);
        return true;
    case kVirtualKeyRight:
        ChangeValueBySteps(step, false);
        return true;
    case kVirtualKeyUp:
        ChangeValueBySteps(step, true);
        return true;
    case kVirtualKeyDown:
        ChangeValueBySteps(-step, true);
        return true;
    default:
        return ZValueControl::OnInputEvent(event);
    }
}

bool ZXYPad::OnInputEvent(const ZInputEvent& event)
{
    if (GetValueObject() == nullptr || GetMaximumObject() == nullptr)
        return ZValueControl::OnInputEvent(event);
    if (event.IsMouse() || event.IsKey())
        lastModifiers_ = event.modifiers;
    const ZRect pad = GetPadRect();
    const bool upperLeft = InUpperLeftHalf(pad, event.x, event.y);
    const bool textEntry = HasOption(kTextEntryAllowed);
    const bool shift = (event.modifiers & kModifierShift) != 0;
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
        if (event.button == ZMouseButton::Left)
        {
            leftPressed_ = true;
            EndDrag();
            if (textEntry && shift)
                return true;
            displayFlags_ |= kDragging;
            displayFlags_ &= uint8_t(~(kHoldX | kHoldY));
            if ((event.modifiers & kModifierAlt) != 0)
                displayFlags_ |= upperLeft ? kHoldX : kHoldY;
            dragAnchor_ = ZPoint{event.x, event.y};
            savedX_ = Normalized(false);
            savedY_ = Normalized(true);
            SetFocus();
            BeginGesture();
            return true;
        }
        if (event.button == ZMouseButton::Right)
            return true;
        return ZValueControl::OnInputEvent(event);
    case ZInputKind::MouseUp:
        if (event.button == ZMouseButton::Left)
        {
            if (!leftPressed_)
                return true;
            leftPressed_ = false;
            MoveMouseCursor(ZPoint{event.x, event.y});
            if (IsDragging())
                EndDrag();
            else if (textEntry && shift)
                EnterValueByText(upperLeft);
            return true;
        }
        if (event.button == ZMouseButton::Right)
        {
            EndDrag();
            if ((event.modifiers & kModifierCtrl) != 0)
            {
                if ((event.modifiers & kModifierAlt) != 0)
                {
                    if (ZBoundValue* value = upperLeft ? GetMaximumObject() : GetValueObject())
                        value->ResetToDefault();
                }
                else
                {
                    GetValueObject()->ResetToDefault();
                    GetMaximumObject()->ResetToDefault();
                }
            }
            ExecuteOnChange();
            InvalidateValue();
            return true;
        }
        return ZValueControl::OnInputEvent(event);
    case ZInputKind::DoubleClick:
        if (event.button == ZMouseButton::Right)
            return true;
        if (event.button != ZMouseButton::Left)
            return ZValueControl::OnInputEvent(event);
        EndDrag();
        if (!textEntry)
            return ZValueControl::OnInputEvent(event);
        EnterValueByText(upperLeft);
        return true;
    case ZInputKind::MouseMove:
        if (!IsDragging())
            return ZValueControl::OnInputEvent(event);
        MoveDrag(event, pad);
        return true;
    case ZInputKind::Wheel:
    {
        if ((event.modifiers & (kModifierCtrl | kModifierAlt | kModifierShift)) != 0)
            return ZValueControl::OnInputEvent(event);
        const int32_t delta = event.wheelDelta;
        const int32_t notches = std::abs(delta) > 119 ? delta / 120 : (delta > 0) - (delta < 0);
        ChangeValueBySteps(4 * notches, upperLeft);
        return true;
    }
    case ZInputKind::KeyDown:
        return OnKeyDown(event, upperLeft);
    case ZInputKind::KeyUp:
        if (IsNavigationKey(event.virtualKey) ||
            (IsDragging() && (event.virtualKey == kVirtualKeyEscape || event.virtualKey == kVirtualKeyBackspace)))
            return true;
        return ZValueControl::OnInputEvent(event);
    case ZInputKind::FocusLost:
        EndDrag();
        return ZValueControl::OnInputEvent(event);
    default:
        return ZValueControl::OnInputEvent(event);
    }
}

ZCursorKind ZXYPad::GetCursorAt(ZPoint) const
{
    const ZControl* window = GetWindow();
    if (HasOption(kTextEntryAllowed) && window != nullptr && window->IsOpen() && (lastModifiers_ & kModifierShift) != 0)
        return ZCursorKind::Hand;
    return IsDragging() ? ZCursorKind::Hidden : ZCursorKind::Move;
}

void ZXYPad::StoreHelp(ZXMLNode& node) const
{
    if (!GetHelp().IsEmpty())
        node.SetAttribute(ZXMLKey("info"), ZVariant(GetHelp()));
    node.SetAttribute(ZXMLKey("control"),
                      ZVariant(ZString("XY pad lets you edit 2 values at once using the 2 dimensions of the screen.")));
    const ZString half(kHalfSentence);
    const ZString lines[] = {
        ZString("<control>Click and drag using the left mouse button</control> to change the values."),
        ZString("<control>Hold Alt and click and drag using the left mouse button</control> to change only one of "
                "the values. ") +
            half,
        ZString("<control>Hold Ctrl and click and drag using the left mouse button</control>, or use <control>arrow "
                "keys</control> or <control>mouse wheel</control> to modify the values more precisely."),
        ZString("<control>Click using the right mouse button</control> the select the default values."),
        ZString("<control>Hold Alt and click using the right mouse button</control> the select the default value "
                "for one of the coordinates. ") +
            half,
        ZString("<control>Home key</control> sets the minimal possible value, conversely <control>end key</control> "
                "sets the maximal one. ") +
            half,
        ZString("<control>Esc or Backspace keys</control> restore the original value when either one is pressed "
                "during dragging."),
    };
    for (const ZString& line : lines)
        node.AppendChild(ZString("controlitem")).GetValue() = ZVariant(line);
    if (HasOption(kTextEntryAllowed))
        node.AppendChild(ZString("controlitem")).GetValue() =
            ZVariant(ZString("<control>Shift + left mouse button</control> or <control>double-click using left mouse "
                             "button</control> lets you edit the values as text. You can use the virtual keyboard or "
                             "type on your computer keyboard. ") +
                     half);
}
