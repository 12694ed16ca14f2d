#pragma once
// ZComboEdit: an edit with predefined texts: the user types freely, or opens the drop-down menu with the "Menu"
// button at the right or with Up and Down and picks a text, which replaces the edit's text (silently, as text set
// from code). The description's "items" child holds one "item" with its "text" per predefined text. GUI thread
// only.

#include "library/gui/controls/edits/ZEdit.h"

#include <memory>
#include <vector>

class ZMenuPopupWindow;

class ZComboEdit : public ZEdit
{
public:
    ZComboEdit(ZControl* parent, const ZString& name, const ZString& text);
    ~ZComboEdit() override;

    // The edit's attributes, then the texts of "items"; an "item" without "text" throws "Could not find required
    // attribute (text)."
    void LoadFromXML(const ZXMLNode& node) override;
    void StoreHelp(ZXMLNode& node) const override;
    bool OnInputEvent(const ZInputEvent& event) override;

    // Replaces every predefined text.
    void SetItems(const std::vector<ZString>& texts);
    void ShowMenu();
    ZMenuPopupWindow& GetMenu() const { return *menu_; }
    ZButton* GetMenuButton() const { return menuButton_; }

private:
    void CreateMenuButton();
    void OnMenuButtonClicked(ZEvent32::PayloadType*) { ShowMenu(); }
    void OnMenuClosed(ZEvent24::PayloadType*);

    std::unique_ptr<ZMenuPopupWindow> menu_;
    ZButton* menuButton_ = nullptr;
};
