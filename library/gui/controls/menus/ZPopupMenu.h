#pragma once
// Popup menus and their items: a list of rows shown as a popup window next to the control that asked for it.
// A row shows a standard icon, a bold caption and a dimmed description, built once as rich-text markup; it
// carries the command value its owner receives and may open a sub-menu (the rows then leave room for the arrow).
// Rows that do not fit the screen's height stand in columns. A menu runs modally (ExecuteModal: 1 chosen, 2
// cancelled), or is shown for a menu owner (the menu bar) that hears its end as a PopupClosed input event and
// takes the Left and Right keys the menu does not use. GUI thread only.
#include "library/core/containers/ZAttachedSlots.h"
#include "library/core/strings/ZString.h"
#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZWatchList.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/text/ZCaption.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class ZDrawer;
class ZPopupMenu;

// An object attached to a menu item that the item deletes.
class ZMenuItemAttachment
{
public:
    virtual ~ZMenuItemAttachment() = default;
};

class ZMenuItem : public ZWatchList
{
public:
    // Icon -1: no icon. A description may carry markup; the caption is shown literally.
    ZMenuItem(const ZString& caption, const ZString& description, int32_t icon, uint64_t value);
    // An item showing a shared caption as it is.
    static std::unique_ptr<ZMenuItem> ZMenuItemFromCaption(const ZCaption& caption, uint64_t value);
    ~ZMenuItem() override;
    ZMenuItem(const ZMenuItem&) = delete;
    ZMenuItem& operator=(const ZMenuItem&) = delete;

    static ZString BuildRowMarkup(const ZString& caption, const ZString& description, int32_t icon, bool bold);
    // The name of a standard icon (0 ... 138), empty outside the table.
    static ZString StandardIconName(int32_t index);

    // Row state: flags & 3, then bit 2 .. 5 for each non-zero state in order (defaults 1, 0, 0, 1).
    uint8_t GetRowState() const;
    int32_t GetStateWord() const { return stateWord_; }
    void SetStateWord(int32_t word) { stateWord_ = word; }
    uint8_t GetFlags() const { return flags_; }
    void SetFlags(uint8_t flags) { flags_ = flags; }
    uint8_t GetFirstState() const { return states_[0]; }
    void SetFirstState(uint8_t state) { states_[0] = state; }
    uint8_t GetSecondState() const { return states_[1]; }
    void SetSecondState(uint8_t state) { states_[1] = state; }
    // The natural height of the row under the drawer's style.
    int32_t Measure(ZDrawer& drawer) const;
    // A new handle sharing the item's caption.
    ZCaption GetCaption() const { return caption_; }
    // The markup the row was built from (empty for items made from a caption).
    const ZString& GetRowMarkup() const { return markup_; }
    uint64_t GetValue() const { return value_; }
    // A separator row (ZPopupMenu::AddSeparator): disabled, and stepped over by the keys.
    bool IsSeparator() const { return separator_; }
    void SetSeparator(bool separator) { separator_ = separator; }

    // Sub-menu shown when the row is pointed at (first state set); owned: deleted with the item.
    void SetSubMenu(ZPopupMenu* menu, bool owned);
    ZPopupMenu* GetSubMenu() const { return subMenu_; }
    ZEvent24& GetChangeEvent() { return changeEvent_; }

    // Eight attached values by key (key -1 is reserved); objects are owned and deleted when replaced or cleared.
    bool SetAttachedValue(int32_t key, uint64_t value);
    bool SetAttachedObject(int32_t key, std::unique_ptr<ZMenuItemAttachment> object);
    bool GetAttachedValue(int32_t key, uint64_t& value) const;
    ZMenuItemAttachment* GetAttachedObject(int32_t key) const;
    void ClearAttached(int32_t key);

private:
    ZMenuItem(const ZCaption& caption, uint64_t value);

    uint8_t flags_ = 0;
    uint8_t states_[3] = {1, 0, 0};
    int32_t stateWord_ = 1;
    uint64_t value_ = 0;
    bool separator_ = false;
    ZPopupMenu* subMenu_ = nullptr;
    bool ownsSubMenu_ = false;
    ZCaption caption_;
    ZString markup_;
    ZEvent24 changeEvent_;
    ZAttachedSlots<ZMenuItemAttachment, 8> slots_;
};

// What a settings object does with a context menu it fills (ZPopupMenu::AttachOwner).
class ZMenuOwner : public ZWatchList
{
public:
    ~ZMenuOwner() override;
    // Appends the object's entries.
    virtual void AddContextMenuItems(ZPopupMenu& menu) = 0;
    // The chosen command; true when the object took it.
    virtual bool OnMenuCommand(ZPopupMenu& menu, uint64_t command) = 0;

    ZPopupMenu* GetCurrentMenu() const { return menu_.get(); }
    ZControl* GetMenuOwnerControl() const { return ownerControl_; }

private:
    friend class ZPopupMenu;
    void OnMenuChoice(ZEvent40::PayloadType* payload);
    std::unique_ptr<ZPopupMenu> menu_;
    std::unique_ptr<ZPopupMenu> retired_;  // chosen from; deleted with the next menu
    bool choosing_ = false;
    ZControl* ownerControl_ = nullptr;
};

class ZPopupMenu : public ZControl
{
public:
    // The item list: owns its items when asked.
    class ItemList
    {
    public:
        explicit ItemList(bool ownsItems) : ownsItems_(ownsItems) {}
        ~ItemList();
        ItemList(const ItemList&) = delete;
        ItemList& operator=(const ItemList&) = delete;
        int32_t ItemCount() const { return int32_t(items_.size()); }
        ZMenuItem* ItemAt(int32_t index) const;
        int32_t IndexOfItem(const ZMenuItem* item) const;
        // Both indices clamped to the list; the items between shift by one.
        bool MoveItem(int32_t from, int32_t to);
        void Append(std::unique_ptr<ZMenuItem> item);
        // Removes every item (deleting owned ones).
        void Clear();

    private:
        std::vector<ZMenuItem*> items_;
        bool ownsItems_;
    };

    // A popup window of owner's window (owner may be null), hidden until shown. The caller owns the menu.
    ZPopupMenu(ZControl* owner, const ZString& name);
    ~ZPopupMenu() override;
    // Rows fill any room, without asking the children.
    uint8_t GetResizableAxes() const override { return ZResizableAxes::kBoth; }

    // Builds, fills and shows the context menu of a settings object; an empty menu is not shown.
    static void AttachOwner(ZMenuOwner& settings, ZControl* owner);

    ItemList& GetItems() { return items_; }
    const ItemList& GetItems() const { return items_; }
    ZMenuItem& AddItem(std::unique_ptr<ZMenuItem> item);
    ZMenuItem& AddItem(const ZString& caption, const ZString& description, int32_t icon, uint64_t value);
    // One item per "item" child: "text", "description", "icon" (a standard icon's name or number; absent: none,
    // empty or unknown: icon 0), "id" (or "value"; the command, kNoResult when absent) and "enabled"; an item
    // with "item" children of its own opens a sub-menu of them (owned by the item, owner as this menu's).
    void LoadItems(const ZXMLNode& node, ZControl* owner);
    // The description loader: the control's attributes, then the items.
    void LoadFromXML(const ZXMLNode& node) override;
    // Appends a disabled rule row ("<hline>"), which the keys step over; nothing on an empty menu.
    void AddSeparator();
    static int32_t IconOf(const ZXMLNode& item);
    // {dispatcher, menu, 0}: run at once when the menu is being destroyed (holders forget their link).
    ZEvent24& GetDestroyedEvent() { return destroyedEvent_; }

    // Row heights from the items under the drawer (none: a measuring drawer of its own), then the size.
    void MeasureRows(ZDrawer* drawer = nullptr);
    int32_t GetRowTop(int32_t row) const;
    int32_t GetRowHeight(int32_t row) const;
    // The row under a point in own coordinates, -1 outside the rows.
    int32_t RowAt(int32_t y) const;
    int32_t GetCurrentRow() const { return currentRow_; }
    // Moves the current row (the row event: a sub-menu opens or closes).
    void SetCurrentRow(int32_t row);
    ZPopupMenu* GetOpenSubMenu() const { return openSubMenu_; }
    ZPopupMenu* GetOpeningMenu() const { return openingMenu_; }
    ZControl* GetButtonBar() const { return buttonBar_; }

    // Shows the menu below (or over) the anchor inside the work area and runs it; the chosen row, or -1.
    int32_t ExecuteNear(const ZControl& anchor, bool below);
    // Shows the menu at the pointer inside the work area and runs it: 1 when an item was chosen, 2 otherwise.
    int32_t ExecuteAtCursor();
    // Runs the menu where it stands: 1 when an item with a value other than kNoResult was chosen, 2 otherwise.
    int32_t ExecuteModal() override;
    // Chooses the row: a row with a sub-menu opens it, another fires the choice event, closes the menus and
    // ends the run with the row.
    void Choose(int32_t row);
    // Closes the chain of open sub-menus below this menu.
    void CloseSubMenus();
    // {dispatcher, menu, item index, command value, item}: fired by Choose on the menu the run started from.
    ZEvent40& GetChoiceEvent() { return choiceEvent_; }
    int32_t GetChosenRow() const { return chosenRow_; }
    // The value and the item chosen last (on the menu a chain started from); kNoResult and null until then.
    uint64_t GetResultValue() const { return resultValue_; }
    ZMenuItem* GetChosenItem() const { return chosenItem_; }
    static constexpr uint64_t kNoResult = ~uint64_t(0);
    // Clears the choice, the result and the owner before a menu is shown.
    void ResetRun();

    // The control that hears the end of the chain as a PopupClosed event (1 chosen, 2 cancelled) and the Left and
    // Right keys the menu does not take; null: the menu ends its modal run instead.
    void SetMenuOwner(ZControl* owner) { menuOwner_ = owner; }
    ZControl* GetMenuOwner() const { return menuOwner_; }

    // ---- Geometry after MeasureRows ----
    // Some item has a sub-menu: every row leaves the arrow's room on its right.
    bool HasSubMenus() const { return hasSubMenus_; }
    int32_t GetArrowWidth() const { return hasSubMenus_ ? arrowGap_ + arrowIconWidth_ : 0; }
    int32_t GetColumnCount() const { return columns_; }
    // The fewest columns the rows stand in (more when they do not fit the screen's height, fewer when the
    // columns do not fit its width); 1 by default.
    void SetColumnCount(int32_t columns) { wantedColumns_ = std::max(1, columns); }
    int32_t GetRowsPerColumn() const { return rowsPerColumn_; }
    // The row's rectangle (own coordinates, inclusive); empty outside the rows.
    ZRect GetRowRect(int32_t row) const;
    // The row under the point, -1 outside the rows.
    int32_t RowAtPoint(int32_t x, int32_t y) const;

    bool OnInputEvent(const ZInputEvent& event) override;
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    void OnClose() override;

    static constexpr int32_t kMinimumRowHeight = 20;
    static constexpr int32_t kMinimumWidth = 120;
    static constexpr int32_t kArrowGap = 12;
    // Below the rows (and above the button row).
    static constexpr int32_t kBottomBorder = 8;

private:
    void OnRowChanged(int32_t row);
    // The next row that is not a separator from a row in the step's direction, wrapping; the row itself when
    // every other row is one.
    int32_t NextRowBeside(int32_t from, int32_t step) const;
    ZPopupMenu& TopMenu();
    // Tells the owner (or ends the run): result 1 chosen, 2 cancelled.
    void FinishChain(int32_t result, int32_t modalResult);
    void LayOutColumns(int32_t width, int32_t barHeight);
    int32_t MeasureArrowIcon();
    void PaintArrow(ZDrawer& drawer, const ZRect& room) const;

    ItemList items_{true};
    std::vector<int32_t> rowHeights_;
    int32_t currentRow_ = -1;
    int32_t chosenRow_ = -1;
    ZPopupMenu* openSubMenu_ = nullptr;
    ZPopupMenu* openingMenu_ = nullptr;
    ZPopupMenu* keyTarget_ = nullptr;  // on the menu a run started from: the sub-menu the keys go to
    ZControl* buttonBar_ = nullptr;
    ZControl* menuOwner_ = nullptr;
    ZMenuItem* chosenItem_ = nullptr;
    uint64_t resultValue_ = kNoResult;
    bool hasSubMenus_ = false;
    int32_t arrowGap_ = kArrowGap;
    int32_t arrowIconWidth_ = 0;
    // Columns of rowsPerColumn_ rows of columnWidth_ pixels (one column: the menu's width).
    int32_t wantedColumns_ = 1;
    int32_t columns_ = 1;
    int32_t rowsPerColumn_ = 0;
    int32_t columnWidth_ = 0;
    ZEvent40 choiceEvent_;
    ZEvent24 destroyedEvent_;
};
