/*
 * Builds caption-bar buttons and hands the style system three plain function pointers for making
 * and switching them. A click first goes through the base button, which may switch its flag, and
 * then through a stored action. For a button made from an item, that action reads the item by
 * reference and reports to its events, so the item must outlive the button.
 */
#include "library/gui/controls/buttons/ZCaptionButton.h"

#include "library/gui/runtime/ZButtonItem.h"
#include "library/gui/styles/ZStyle.h"

#include <utility>

namespace
{
ZControl* MakeCaptionButton(ZControl& panel, const ZString& name, int32_t stdIcon, std::function<void()> action)
{
    return new ZCaptionButton(&panel, name, stdIcon, std::move(action));
}

ZControl* MakeItemButton(ZControl& panel, ZButtonItem& item) { return ZCaptionButton::MakeForItem(panel, item); }

void SetCaptionButtonSwitched(ZControl& button, bool on)
{
    // A control of another type is ignored; the button is made switchable here, so callers need
    // not prepare it.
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

ZCaptionButton::ZCaptionButton(ZControl* parent, const ZString& name, const ZCaption& face,
                               std::function<void()> action)
    : ZButton(parent, name, face), action_(std::move(action))
{
    SetControlType(ZControlType::CaptionButton);
    SetTabStop(false);
}

ZCaptionButton* ZCaptionButton::MakeForItem(ZControl& panel, ZButtonItem& item)
{
    ZCaptionButton* button = nullptr;
    button = new ZCaptionButton(&panel, item.GetName(), item.GetCaption(),
                                [&item]
                                {
                                    // The base click has run by now, so a switch's linked value is
                                    // already toggled. ApplyValue comes before the changed event,
                                    // and the clicked event follows for switches and plain items
                                    // alike, all within the click instead of queued.
                                    ZEvent32::PayloadType payload{nullptr, &item, {0, 0}};
                                    if (item.IsSwitch())
                                    {
                                        item.ApplyValue();
                                        item.GetChangedEvent().ExecuteImmediately(&payload);
                                    }
                                    item.GetClickedEvent().ExecuteImmediately(&payload);
                                });
    button->SetHelp(item.GetHelp());
    if (item.IsSwitch())
    {
        button->SetSwitchable(true);
        // The button's flag becomes the item's own byte, so a change on either side is seen by the
        // other without copying. The pointer must stay valid while linked.
        button->GetSwitchedFlag().Link(reinterpret_cast<uint8_t*>(item.GetValuePointer()));
        if (item.UsesFirstStateCaption())
            button->SetStateCaption1(item.GetStateCaption(0));
    }
    button->SetStateCaption2(item.GetStateCaption(1));
    button->GetAlternateFlag().Link(reinterpret_cast<uint8_t*>(item.GetSecondStatePointer()));
    return button;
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
    hooks.makeItem = &MakeItemButton;
    ZStyle::SetCaptionButtonHooks(hooks);
}
