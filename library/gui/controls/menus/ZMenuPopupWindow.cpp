#include "library/gui/controls/menus/ZMenuPopupWindow.h"

#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/window/ZWindowSystem.h"

ZComboEditItem::ZComboEditItem(const ZString& text) : ZMenuItem(text, ZString(), -1, 0), text_(text) {}

ZComboEditItem::~ZComboEditItem() = default;

ZMenuPopupWindow::ZMenuPopupWindow(ZControl* owner, const ZString& name) : ZPopupMenu(owner, name)
{
    SetMinimumSize(100, GetMinimumHeight());
    GetChoiceEvent().Connect(this, &ZMenuPopupWindow::OnChoice);
    if (GetButtonBar() == nullptr)
    {
        close_ = ZButton::ZButtonOfKind(this, ZString("Close"), 2);
        close_->SetControlType(ZControlType::NoBackground);
        AddLayout<ZSideLayout>(ZSideLayout::kBottom).Add(*close_);
    }
}

ZMenuPopupWindow::~ZMenuPopupWindow() = default;

void ZMenuPopupWindow::ShowAtCursor()
{
    chosenItem_ = nullptr;
    chosenValue_ = -1;
    CloseSubMenus();
    MeasureRows();
    ComputeMinimumSizes();
    Relayout();
    ZWindows* root = GetRoot() != nullptr ? GetRoot() : ZWindows::Get();
    if (root != nullptr && root->GetWindowSystem() != nullptr)
        ClampToWorkArea(root->GetWindowSystem()->GetCursorScreenPos());
    ShowModalAsync();
}

void ZMenuPopupWindow::OnChoice(ZEvent40::PayloadType* payload)
{
    if (payload == nullptr)
        return;
    chosenItem_ = reinterpret_cast<ZMenuItem*>(uintptr_t(payload->words[2]));
    chosenValue_ = int32_t(payload->words[1]);
}

void ZMenuPopupWindow::OnClose()
{
    ZPopupMenu::OnClose();
    closedEvent_.QueuePayload(ZEvent24::PayloadType{nullptr, this, {0}});
}
