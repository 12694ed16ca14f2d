#include "library/gui/controls/buttons/ZCaptionButton.h"

#include "library/gui/styles/ZStyle.h"

#include <utility>

namespace
{
ZControl* MakeCaptionButton(ZControl& panel, const ZString& name, int32_t stdIcon, std::function<void()> action)
{
    return new ZCaptionButton(&panel, name, stdIcon, std::move(action));
}

void SetCaptionButtonSwitched(ZControl& button, bool on)
{
    if (auto* caption = dynamic_cast<ZCaptionButton*>(&button))
    {
        caption->SetSwitchable(true);
        caption->SetSwitched(on);
    }
}
}  // namespace

ZCaptionButton::ZCaptionButton(ZControl* parent, const ZString& name, int32_t stdIcon, std::function<void()> action)
    : ZButton(parent, name, ZCaption::ZCaptionFromStdIcon(stdIcon, 0)), action_(std::move(action))
{
    SetControlType(ZControlType::CaptionButton);
    SetTabStop(false);
}

void ZCaptionButton::Click(ZPoint windowPoint)
{
    ZButton::Click(windowPoint);
    // The action may close the window: it runs last, and the button is not touched after it.
    if (action_)
        action_();
}

void ZCaptionButton::Register()
{
    ZStyle::CaptionButtonHooks hooks;
    hooks.make = &MakeCaptionButton;
    hooks.setSwitched = &SetCaptionButtonSwitched;
    ZStyle::SetCaptionButtonHooks(hooks);
}
