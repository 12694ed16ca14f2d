/*
 * Builds a text window in its constructor: one or two buttons at the bottom, and an auto-sized
 * text viewer above them.
 */
#include "library/gui/controls/views/ZInformationWindow.h"

#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/views/ZScroller.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/window/ZWindowSystem.h"

ZInformationWindow::ZInformationWindow(ZControl* owner, const ZString& name, const ZCaption& caption,
                                       const ZString& title, bool withButtons, int32_t firstKind, int32_t secondKind)
    : ZControl(nullptr, name)
{
    // There is no parent to take a root from, so it is set before the test for a window system
    // below reads it.
    SetRoot(owner != nullptr && owner->GetRoot() != nullptr ? owner->GetRoot() : ZWindows::Get());
    SetControlType(ZControlType::Window);
    const ZString shown = title.IsEmpty() ? ZString("Information") : title;
    SetTitle(shown);
    // The buttons stand below the text, named as they read.
    static const char* const kNames[] = {"Ok", "Cancel", "Close", "Yes", "No", "Process"};
    // Kind 2 reads "Close"; a kind outside 0 to 5, such as -1 or 6, reads "Button" and never
    // indexes past the table.
    const auto nameOf = [](int32_t kind) { return ZString(kind >= 0 && kind < 6 ? kNames[kind] : "Button"); };
    auto& buttons = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    buttons.Add(*ZButton::ZButtonOfKind(this, nameOf(firstKind), firstKind));
    if (withButtons)
        buttons.Add(*ZButton::ZButtonOfKind(this, nameOf(secondKind), secondKind));
    viewer_ = new ZTextViewer(this, ZString("viewer"), caption, true);
    viewer_->SetControlType(ZControlType::NoBackground);
    AddLayout<ZOverlayLayout>(false).Add(*viewer_);
    ZControl* window = owner != nullptr ? owner->GetWindow() : nullptr;
    // Without a window system no native window can be made, so the control is just marked as a
    // window.
    if (GetRoot() != nullptr && GetRoot()->GetWindowSystem() != nullptr)
        MakeWindow(window, shown, ZPoint{0, 0}, 1, 1, ZNativeWindowOptions{});
    else
        SetWindowControl(true);
    SetCentreOnOpen(true);
}
