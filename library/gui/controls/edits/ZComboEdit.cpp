/*
 * Adds a drop-down of predefined texts to the plain edit. The button click and the Up and Down
 * keys both end in ShowMenu, and the result comes back later through the menu's closed event,
 * where the chosen item's text replaces the edit's. Everything else, typing included, is left to
 * ZEdit.
 */
#include "library/gui/controls/edits/ZComboEdit.h"

#include "library/gui/controls/base/ZControlHelp.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/menus/ZMenuPopupWindow.h"
#include "library/io/xml/ZXMLNode.h"

namespace
{
constexpr int32_t kIconDownTriangle = 11;
}  // namespace

ZComboEdit::ZComboEdit(ZControl* parent, const ZString& name, const ZString& text) : ZEdit(parent, name, text, true)
{
    // The menu must exist before CreateMenuButton, which connects to its closed event.
    menu_ = std::make_unique<ZMenuPopupWindow>(parent, ZString());
    CreateMenuButton();
}

// Defined here, where ZMenuPopupWindow is a complete type, because the header only declares it and
// unique_ptr needs the full type to delete it.
ZComboEdit::~ZComboEdit() = default;

void ZComboEdit::CreateMenuButton()
{
    menuButton_ = new ZButton(this, ZString("Menu"), ZCaption::ZCaptionFromStdIcon(kIconDownTriangle, 0));
    menuButton_->SetControlType(ZControlType::NoBackground);
    menuButton_->SetTabStop(false);
    menuButton_->SetUsesParentHelp(true);
    menuButton_->GetClickEvent().Connect(this, &ZComboEdit::OnMenuButtonClicked);
    menu_->GetClosedEvent().Connect(this, &ZComboEdit::OnMenuClosed);
    AddLayout<ZSideLayout>(ZSideLayout::kRight).Add(*menuButton_);
}

void ZComboEdit::ShowMenu() { menu_->ShowAtCursor(); }

void ZComboEdit::OnMenuClosed(ZEvent24::PayloadType*)
{
    // A negative value means nothing was picked, so the edit keeps its text.
    if (menu_->GetChosenValue() < 0)
        return;
    if (const auto* item = dynamic_cast<const ZComboEditItem*>(menu_->GetChosenItem()))
        SetText(item->GetText());
}

void ZComboEdit::SetItems(const std::vector<ZString>& texts)
{
    // Cleared first, so a description without "items" leaves an empty menu.
    menu_->GetItems().Clear();
    for (const ZString& text : texts)
        menu_->AddItem(std::make_unique<ZComboEditItem>(text));
}

void ZComboEdit::LoadFromXML(const ZXMLNode& node)
{
    ZEdit::LoadFromXML(node);
    std::vector<ZString> texts;
    if (const ZXMLNode* items = node.FindSubItem(ZString("items")))
        for (const ZXMLNode* item = items->GetFirstChild(); item != nullptr; item = item->GetNext())
            if (item->IsNamed(ZString("item")))
                texts.push_back(const_cast<ZXMLNode*>(item)->GetRequiredAttribute("text").ToString());
    SetItems(texts);
}

bool ZComboEdit::OnInputEvent(const ZInputEvent& event)
{
    // Both press and release are consumed here, whatever the modifiers, so ZEdit never handles
    // these two keys.
    if (event.virtualKey == kVirtualKeyUp || event.virtualKey == kVirtualKeyDown)
    {
        if (event.kind == ZInputKind::KeyDown)
        {
            ShowMenu();
            return true;
        }
        if (event.kind == ZInputKind::KeyUp)
            return true;
    }
    return ZEdit::OnInputEvent(event);
}

void ZComboEdit::StoreHelp(ZXMLNode& node) const
{
    ZEdit::StoreHelp(node);
    StoreHelpTitle(node, "Combo-edit",
                   "Combo-edit control is editable like a normal editor, however you can use button located on the "
                   "right-hand side to show a menu containing the predefined values.");
    StoreHelpItems(node, {"<control>Up, Down or Space key</control> or a click on the button shows the menu."});
}
