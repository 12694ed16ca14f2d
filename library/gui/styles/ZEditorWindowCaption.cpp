/*
 * Keeps a strip free at the top of a window and has the window's style set up its caption there.
 * The strip is a child found again by its name, so the functions share no pointer: it is added
 * once, sized from the style before layout, and the caption is placed after it. Sizing and placing
 * do nothing unless the style is a ZStyle.
 */
#include "library/gui/styles/ZEditorWindowCaption.h"

#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/styles/ZStyle.h"

#include <memory>

namespace
{
const char* const kCaptionRoom = "captionroom";
}

void AddEditorWindowCaption(ZControl& window)
{
    window.GetLook().captionSize = 2;
    auto* room = new ZControl(&window, ZString(kCaptionRoom));
    room->SetControlType(ZControlType::NoBackground);
    room->SetPointerPassive(true);
    window.AddLayout<ZSideLayout>(ZSideLayout::kTop).Add(*room);
}

void TakeOwnersStyle(ZControl& window)
{
    // A window with a style of its own keeps its paint hook, which would otherwise be replaced by
    // a new one.
    if (window.GetPaintHook().GetStyle() != nullptr || !window.IsWindowControl())
        return;
    const ZControl* owner = window.GetOwnerWindow();
    if (owner == nullptr || owner->GetPaintHook().GetStyle() == nullptr)
        return;
    auto hook = std::make_unique<ZWindowPaintHook>();
    hook->SetStyle(owner->GetPaintHook().GetStyle());
    window.SetPaintHook(std::move(hook));
}

void SizeEditorWindowCaption(ZControl& window)
{
    auto* style = dynamic_cast<ZStyle*>(window.GetPaintHook().GetStyle());
    ZControl* room = window.FindChild(ZString(kCaptionRoom));
    if (style != nullptr && room != nullptr)
        room->SetMinimumSize(0, style->GetCaptionHeight(window.GetControlType(), window.GetLook().captionSize, false));
}

void PlaceEditorWindowCaption(ZControl& window)
{
    if (auto* style = dynamic_cast<ZStyle*>(window.GetPaintHook().GetStyle()))
        style->InitialiseCaption(window);
}
