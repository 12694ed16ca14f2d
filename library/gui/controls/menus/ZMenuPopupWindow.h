#pragma once
// ZMenuPopupWindow: the drop-down menu of a combo edit: the popup menu's rows (the highlight follows the mouse,
// sub-menus open, Enter, Space or a click choose, Escape or a click elsewhere cancel) with a "Close" button, shown
// at the mouse cursor without a nested loop. When it closes, its closed event is queued for the next tick; the
// listeners read the chosen value (-1: cancelled) and the chosen item. ZComboEditItem is the row of a combo menu:
// a menu item that keeps its text. GUI thread only.

#include "library/core/threads/ZEvent.h"
#include "library/gui/controls/menus/ZPopupMenu.h"

#include <cstdint>
#include <memory>

class ZButton;

class ZComboEditItem : public ZMenuItem
{
public:
    explicit ZComboEditItem(const ZString& text);
    ~ZComboEditItem() override;
    const ZString& GetText() const { return text_; }

private:
    ZString text_;
};

class ZMenuPopupWindow : public ZPopupMenu
{
public:
    // A window owned by the owner's window.
    ZMenuPopupWindow(ZControl* owner, const ZString& name);
    ~ZMenuPopupWindow() override;

    // Nothing chosen, sub-menus closed, placed at the mouse cursor inside the work area, shown.
    void ShowAtCursor();
    // -1 when the last showing chose nothing.
    int32_t GetChosenValue() const { return chosenValue_; }
    ZMenuItem* GetChosenItem() const { return chosenItem_; }
    ZButton* GetCloseButton() const { return close_; }
    // {dispatcher, window, 0}: queued when the window closed.
    ZEvent24& GetClosedEvent() { return closedEvent_; }
    void OnClose() override;

private:
    void OnChoice(ZEvent40::PayloadType* payload);

    ZMenuItem* chosenItem_ = nullptr;
    int32_t chosenValue_ = -1;
    ZButton* close_ = nullptr;
    // Declared last: destroyed first.
    ZEvent24 closedEvent_;
};
