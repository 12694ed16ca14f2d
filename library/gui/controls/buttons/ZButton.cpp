#include "library/gui/controls/buttons/ZButton.h"

#include "library/gui/draw/ZDrawer.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace
{
const ZVariant* ButtonAttribute(const ZXMLNode& node, const char* name) { return node.FindAttribute(ZXMLKey(name)); }

// "none", "ok", "cancel", "yes", "no" without regard to case; anything else none.
int32_t ButtonModalValueOf(const ZString& text)
{
    std::string name = text.ToUTF8String();
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const char* const names[] = {"none", "ok", "cancel", "yes", "no"};
    for (int32_t i = 0; i < 5; ++i)
        if (name == names[i])
            return i;
    return 0;
}

// The largest channel m: black gives white; below 128 each channel is scaled to full; 128 or more gives black.
ZColor ButtonOnColor(ZColor color)
{
    const int32_t m = std::max({color.GetRed(), color.GetGreen(), color.GetBlue()});
    const auto channel = [m](int32_t c) { return uint8_t(m == 0 ? 255 : m < 128 ? c * 255 / m : 0); };
    color.SetRGB(channel(color.GetRed()), channel(color.GetGreen()), channel(color.GetBlue()));
    return color;
}
}  // namespace

ZButton::ZButton(ZControl* parent, const ZString& name, const ZCaption& caption) : ZCaptionControl(parent, name)
{
    SetControlType(ZControlType::Button);
    SetFocusable(true);
    SetCaption(caption);
}

ZButton* ZButton::ZButtonOfKind(ZControl* parent, const ZString& name, int32_t kind)
{
    auto* button = new ZButton(parent, name);
    const ZTextFlags flags = ZTextFlags::VerticalCentre | ZTextFlags::SingleLine;
    const char* const texts[] = {"Ok", "Cancel", "Close", "Yes", "No"};
    const int32_t modal[] = {kModalOk, kModalCancel, kModalCancel, kModalYes, kModalNo};
    if (kind >= 0 && kind < 5)
    {
        button->SetCaption(ZCaption(ZString(texts[kind]), flags));
        button->SetModalValue(modal[kind]);
    }
    else if (kind == 5)
        button->SetCaption(ZCaption::ZCaptionFromTextAndIcon(ZString("Process"), 113, ZIconPosition::Left));
    button->SetMinimumSize(button->GetMinimumWidth(), std::max(button->GetMinimumHeight(), 24));
    return button;
}

void ZButton::OnCaptionChanged(const ZCaption& caption)
{
    // Every caption a button shows is centred as a block unless its description says otherwise.
    auto& shown = const_cast<ZCaption&>(caption);
    shown.Edit().contentAlignment = 0;
}

bool ZButton::IsOn() const { return valueGroup_ != nullptr ? *valueGroup_ == switchedValue_ : switched_.Get() != 0; }

void ZButton::SelectInGroup(bool keepSelected)
{
    if (valueGroup_ == nullptr)
        return;
    if (*valueGroup_ != switchedValue_)
        *valueGroup_ = switchedValue_;
    else if (!keepSelected && (flags_ & kUnswitchable) != 0)
        *valueGroup_ = unswitchedValue_;
    else
        return;
    Invalidate();
}

void ZButton::SetSwitched(bool on)
{
    if (valueGroup_ != nullptr)
    {
        SelectInGroup(false);
        return;
    }
    if ((switched_.Get() != 0) == on)
        return;
    switched_.Set(on ? 1 : 0);
    Invalidate();
}

void ZButton::SetSwitchedValue(int32_t value)
{
    switchedValue_ = value;
    Invalidate();
}

void ZButton::SetUnswitchedValue(int32_t value)
{
    unswitchedValue_ = value;
    Invalidate();
}

void ZButton::SetValueGroup(int32_t* group)
{
    valueGroup_ = group;
    Invalidate();
}

void ZButton::SetShowBackground(bool show) { SetControlType(show ? ZControlType::Button : ZControlType::NoBackground); }

void ZButton::SetStateCaption1(const ZCaption& caption)
{
    {
        const ZLockGuard guard = ZLockGuard::Wait(GetCaptionLock());
        switchedCaption_ = caption;
        OnCaptionChanged(switchedCaption_);
        flags_ |= kSwitchedCaptionSet;
    }
    Invalidate();
}

void ZButton::ClearStateCaption1()
{
    flags_ &= uint8_t(~kSwitchedCaptionSet);
    Invalidate();
}

void ZButton::SetStateCaption2(const ZCaption& caption)
{
    {
        const ZLockGuard guard = ZLockGuard::Wait(GetCaptionLock());
        alternateCaption_ = caption;
        OnCaptionChanged(alternateCaption_);
    }
    Invalidate();
}

void ZButton::SetStateCaption3(const ZCaption& caption)
{
    {
        const ZLockGuard guard = ZLockGuard::Wait(GetCaptionLock());
        wideCaption_ = caption;
        OnCaptionChanged(wideCaption_);
    }
    Invalidate();
}

const ZCaption& ZButton::GetShownCaption(ZDrawer* drawer, ZPoint available) const
{
    if (drawer != nullptr && available.x > 0 && (flags_ & kPreferWide) != 0)
    {
        int32_t w = 0, h = 0;
        wideCaption_.MeasureText(*drawer, w, h);
        if (w <= available.x && h <= available.y)
            return wideCaption_;
    }
    if (alternate_.Get() != 0)
        return alternateCaption_;
    if ((flags_ & kSwitchedCaptionSet) != 0 && switched_.Get() != 0)
        return switchedCaption_;
    return ZCaptionControl::GetShownCaption(drawer, available);
}

ZControlState ZButton::GetStateBits() const
{
    ZControlState bits = ZCaptionControl::GetStateBits();
    if (IsOn() || (flags_ & (kPressedByMouse | kPressedByKey)) != 0)
        bits |= ZControlState::Pressed;
    else
        bits = bits & ~ZControlState::Pressed;
    return bits;
}

bool ZButton::PaintBackground(ZDrawer& drawer) const
{
    if (GetControlType() != ZControlType::NoBackground)
        return ZCaptionControl::PaintBackground(drawer);
    if (fillAlpha_ == 0)
        return true;
    const ZControlState state = GetStateBits();
    const bool on = HasAnyFlag(state, ZControlState::Pressed);
    auto& look = const_cast<ZButton*>(this)->GetLook();
    if (onAlpha_ == 255)
        look.ownInvert = on;
    if (inversionMode_ == 0 || inversionMode_ == 1)
        look.ownInvert = (inversionMode_ != 0) != look.elementInverted;
    ZColor color = drawer.GetColor(1);
    const uint32_t a = color.GetAlpha();
    uint32_t alpha = 0;
    if (on)
    {
        if (onAlpha_ == 0)
            return true;
        alpha = ((a + 1) * onAlpha_) >> 8;
        alpha = (alpha * 230 + 230) >> 8;
        color = ButtonOnColor(color);
    }
    else if (HasAnyFlag(state, ZControlState::Hovered))
        alpha = ((a + 1) * 30) >> 8;
    alpha = ((alpha + 1) * fillAlpha_) >> 8;
    if (alpha == 0)
        return true;
    color = ZColor((color.GetARGB() & 0x00FFFFFFu) | (alpha << 24));
    drawer.FillRectangle(ZRect{0, 0, GetEffectiveWidth() - 1, GetEffectiveHeight() - 1}, color, ZBlendMode::AlphaBlend);
    return true;
}

void ZButton::RefreshLook() { Invalidate(); }

void ZButton::Click(ZPoint windowPoint)
{
    if ((flags_ & (kSwitchable | kSwitchOnClick)) == (kSwitchable | kSwitchOnClick))
    {
        if (valueGroup_ != nullptr)
            SelectInGroup(false);
        else
        {
            switched_.Set(switched_.Get() != 0 ? 0 : 1);
            Invalidate();
        }
    }
    QueueChange();
    ZEvent32::PayloadType payload{nullptr, this, {uint64_t(int64_t(windowPoint.x)), uint64_t(int64_t(windowPoint.y))}};
    if (modalValue_ == kModalNone)
    {
        clickEvent_.QueuePayload(payload);
        return;
    }
    clickEvent_.ExecuteImmediately(&payload);
    if (ZControl* window = GetWindow(); window != nullptr && window->HasNativeWindow())
        window->EndModal(modalValue_);
}

bool ZButton::Press(ZPoint) { return true; }

void ZButton::ReleaseAt(ZPoint point)
{
    if (point.x >= 0 && point.y >= 0 && point.x < GetEffectiveWidth() && point.y < GetEffectiveHeight())
    {
        const ZPoint origin = GetOriginInWindow();
        Click(ZPoint{origin.x + point.x, origin.y + point.y});
    }
}

bool ZButton::OnInputEvent(const ZInputEvent& event)
{
    const bool left = event.button == ZMouseButton::Left;
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
    case ZInputKind::DoubleClick:
    {
        if (!left)
            break;
        const uint32_t keys = event.modifiers & (kModifierCtrl | kModifierAlt | kModifierShift);
        if (keys == (kModifierCtrl | kModifierAlt))
            return true;
        flags_ |= kPressedByMouse;
        if (!Press(ZPoint{event.x, event.y}))
            flags_ &= uint8_t(~kPressedByMouse);
        Invalidate();
        return true;
    }
    case ZInputKind::MouseUp:
        if (!left || (flags_ & kPressedByMouse) == 0)
            break;
        flags_ &= uint8_t(~kPressedByMouse);
        RefreshLook();
        ReleaseAt(ZPoint{event.x, event.y});
        return true;
    case ZInputKind::KeyDown:
        if (event.virtualKey != kVirtualKeyReturn)
            break;
        flags_ |= kPressedByKey;
        RefreshLook();
        PressByKey();
        return true;
    case ZInputKind::KeyUp:
        if (event.virtualKey != kVirtualKeyReturn)
            break;
        if ((flags_ & kPressedByKey) != 0)
        {
            flags_ &= uint8_t(~kPressedByKey);
            RefreshLook();
        }
        ReleaseByKey();
        return true;
    case ZInputKind::FocusLost:
    case ZInputKind::Hidden:
        ClearPressed();
        break;
    default:
        break;
    }
    return ZCaptionControl::OnInputEvent(event);
}

void ZButton::RegisterAsWindowButton()
{
    const bool registered = (moreFlags_ & kDefaultButton) != 0;
    moreFlags_ |= kDefaultButton;
    SetFontIndex(ZFontSlot::Bold);
    // After the focus path: a multi-line edit's Enter stays a new line, a list's its choice.
    if (ZControl* window = GetWindow(); window != nullptr && !registered)
        window->GetKeyShortcuts().Connect(ZKeyShortcut{kVirtualKeyReturn, 0, false, 0}, this, &ZButton::OnWindowEnter);
}

void ZButton::OnWindowEnter(ZKeyShortcutPayload*)
{
    if (!IsEnabledInTree() || !IsShownInTree())
        return;
    ZInputEvent key;
    key.virtualKey = kVirtualKeyReturn;
    key.kind = ZInputKind::KeyDown;
    HandleWindowEvent(key);
    key.kind = ZInputKind::KeyUp;
    HandleWindowEvent(key);
}

bool ZButton::HandleWindowEvent(const ZInputEvent& event)
{
    if (event.virtualKey != kVirtualKeyReturn)
        return false;
    if (event.kind == ZInputKind::KeyDown)
    {
        PressByKey();
        flags_ |= kPressedByKey;
        RefreshLook();
        return true;
    }
    if (event.kind == ZInputKind::KeyUp)
    {
        flags_ &= uint8_t(~kPressedByKey);
        RefreshLook();
        ReleaseByKey();
        return true;
    }
    return false;
}

void ZButton::LoadFromXML(const ZXMLNode& node)
{
    ZCaptionControl::LoadFromXML(node);
    if (const ZVariant* v = ButtonAttribute(node, "defaultbutton"); v != nullptr && v->ToInt32() != 0)
        RegisterAsWindowButton();
    const auto bit = [&](const char* name, uint8_t mask)
    {
        if (const ZVariant* v = ButtonAttribute(node, name))
            flags_ = (v->ToInt32() & 1) != 0 ? flags_ | mask : flags_ & uint8_t(~mask);
    };
    bit("switchable", kSwitchable);
    bit("unswitchable", kUnswitchable);
    if (const ZVariant* v = ButtonAttribute(node, "buttoncolored"))
        moreFlags_ = (v->ToInt32() & 1) != 0 ? moreFlags_ | kButtonColored : moreFlags_ & uint8_t(~kButtonColored);
    if (const ZVariant* v = ButtonAttribute(node, "switched"))
    {
        const bool on = v->ToBool();
        if (valueGroup_ != nullptr)
        {
            if (on)
                SelectInGroup(true);
        }
        else
            SetSwitched(on);
    }
    if (const ZVariant* v = ButtonAttribute(node, "switchedvalue"))
        SetSwitchedValue(v->ToInt32());
    if (const ZVariant* v = ButtonAttribute(node, "unswitchedvalue"))
        SetUnswitchedValue(v->ToInt32());
    if (const ZVariant* v = ButtonAttribute(node, "modalvalue"))
        modalValue_ = ButtonModalValueOf(v->ToString());
    if (const ZVariant* v = ButtonAttribute(node, "showbackground"))
        SetShowBackground(v->ToBool());
}

bool ZButton::StoreWindowState(ZXMLNode& node)
{
    bool wrote = ZCaptionControl::StoreWindowState(node);
    if (valueGroup_ != nullptr || (flags_ & kSwitchable) != 0)
    {
        node.SetAttribute(ZXMLKey("switched"), ZVariant(IsOn()));
        wrote = true;
    }
    return wrote;
}

void ZButton::LoadWindowState(ZXMLNode& node)
{
    ZCaptionControl::LoadWindowState(node);
    const ZVariant* v = ButtonAttribute(node, "switched");
    if (valueGroup_ != nullptr)
    {
        if (v != nullptr && v->ToInt32() != 0)
            SelectInGroup(true);
    }
    else if ((flags_ & kSwitchable) != 0)
        SetSwitched(v != nullptr ? v->ToBool() : switched_.Get() != 0);
}

// ---- ZRepeaterButton ----

ZRepeaterButton::ZRepeaterButton(ZControl* parent, const ZString& name, const ZCaption& caption)
    : ZButton(parent, name, caption)
{
}

ZRepeaterButton::~ZRepeaterButton() { timer_.Stop(); }

void ZRepeaterButton::StartRepeat(ZPoint point)
{
    Click(point);
    intervalMs_ = kInitialIntervalMs;
    timer_.Start(intervalMs_);
}

bool ZRepeaterButton::Press(ZPoint point)
{
    const ZPoint origin = GetOriginInWindow();
    StartRepeat(ZPoint{origin.x + point.x, origin.y + point.y});
    return true;
}

void ZRepeaterButton::PressByKey() { StartRepeat(GetOriginInWindow()); }

void ZRepeaterButton::StopRepeat() { timer_.Stop(); }

void ZRepeaterButton::OnRepeatTimer()
{
    Click(GetOriginInWindow());
    intervalMs_ = std::max(int32_t(std::trunc(intervalMs_ * 0.9)), kMinimumIntervalMs);
    timer_.Start(intervalMs_);
}
