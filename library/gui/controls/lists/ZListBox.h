#pragma once
// ZListBox: a vertical list of rows read through an item source, optionally in several columns, with single or
// multiple selection, per-row check boxes, rows reordered by dragging and its own vertical scroll bar. The current
// index is the list's own integer or one shared with its owner. Painting and scrolling touch only the rows in
// view, so lists of many thousand rows scroll at the cost of a page. Selection, geometry and refresh live here,
// input, moving and painting in ZListBoxInput.cpp, descriptions, stored state and help in ZListBoxState.cpp.
// ZItemListBox is the "listbox" element: it owns an array source filled from the element's "item" children.
// GUI thread only.

#include "library/core/threads/ZEvent.h"
#include "library/gui/controls/lists/ZListControlBase.h"
#include "library/gui/controls/lists/ZListItem.h"

#include <cstdint>

class ZDrawer;

class ZListBox : public ZListControlBase
{
public:
    // Flag bits.
    static constexpr uint8_t kOwnsSource = 0x01;
    static constexpr uint8_t kMultiSelect = 0x02;
    static constexpr uint8_t kKeepOneSelected = 0x04;  // a multi-selection list keeps at least one row selected
    static constexpr uint8_t kSelectOnMove = 0x08;  // the row under the moving mouse is chosen; the wheel does not
                                                    // scroll
    static constexpr uint8_t kMovableRows = 0x10;
    static constexpr uint8_t kDragRowsOut = 0x20;
    static constexpr uint8_t kComputeColumns = 0x40;
    static constexpr uint8_t kSkipDisabled = 0x80;  // disabled rows cannot become current

    // A request to change the current index: a plain number, the use of another integer from now on (which must
    // outlive the binding), or back to the list's own integer.
    struct IndexRequest
    {
        int32_t value = 0;
        int32_t* shared = nullptr;
        bool hasValue = true;
        static IndexRequest Plain(int32_t index) { return IndexRequest{index, nullptr, true}; }
        static IndexRequest Shared(int32_t* index) { return IndexRequest{0, index, true}; }
        static IndexRequest Own() { return IndexRequest{0, nullptr, false}; }
    };

    ZListBox(ZControl* parent, const ZString& name);
    ~ZListBox() override;
    // The settings of another list (its control settings, row options, current index, flags, drag text and
    // columns); the source, scroll bar and events stay this list's own.
    void ZListBoxCopy(const ZListBox& other);

    // ---- Source ----
    ZListItemSource* GetSource() const { return source_; }
    // Deletes an owned source first.
    void SetSource(ZListItemSource* source, bool owned);
    int32_t GetCount() const { return source_ != nullptr ? source_->GetCount() : 0; }
    // Null outside the rows.
    ZListItem* GetItem(int32_t index) const;

    uint8_t GetFlags() const { return flags_; }
    void SetFlags(uint8_t flags) { flags_ = flags; }
    bool IsMultiSelect() const { return (flags_ & kMultiSelect) != 0; }
    void SetFlag(uint8_t bit, bool on) { flags_ = on ? uint8_t(flags_ | bit) : uint8_t(flags_ & ~bit); }
    uint8_t GetPaintFlags() const { return paintFlags_; }
    void SetPaintFlags(uint8_t flags) { paintFlags_ = flags; }
    int32_t GetColumnCount() const { return columnCount_; }
    void SetColumnCount(int32_t count) { columnCount_ = std::max(1, count); }
    int32_t GetColumnWidth() const { return columnWidth_; }
    const ZString& GetDragText() const { return dragText_; }
    void SetDragText(const ZString& text) { dragText_ = text; }

    // ---- Current index and selection ----
    int32_t GetCurrent() const { return *current_; }
    bool IsCurrentShared() const { return current_ != &ownCurrent_; }
    bool GetCurrentChanged() const { return currentChanged_; }
    void ClearCurrentChanged() { currentChanged_ = false; }
    int32_t GetAnchor() const { return anchor_; }
    void SetSelection(const IndexRequest& request, bool notify);
    void SelectIndex(int32_t index, bool notify);
    // Scrolls the row into view; before the row height is known, the next refresh does.
    void EnsureVisible(int32_t index);
    void InvalidateItem(int32_t index);
    // The row's state byte, 0x04 (enabled) without such a row.
    uint8_t GetItemState(int32_t index) const;
    void SetItemSelected(int32_t index, bool value, bool notify);
    void SetAllSelected(bool value, bool notify);
    bool AreAllSelected() const;
    void SetItemCheck(int32_t index, int32_t value, bool notify);
    void SetCheckOfSelected(int32_t value, bool notify);
    void ToggleCheck(int32_t index, bool notify);
    // The first row whose key equals the text exactly; -1 when none.
    int32_t FindItemByKey(const ZString& key) const;

    // ---- Rows ----
    // Row height from the rows' measures (or the item height), at least the style's list row height; the check
    // box size from the style.
    void RecomputeRows();
    void ApplyItemHeight();
    // Brings the rows, the columns and the scroll range up to date, then repaints.
    virtual void Refresh();
    // The rows' area: the content inside the style's borders, left of the scroll bar.
    ZRect GetContentRect() const { return GetRowsArea(); }
    // The row under a point (control coordinates), -1 for none.
    virtual int32_t HitTest(ZPoint point) const;
    // A row's rectangle (control coordinates, inclusive); {0, 0, -1, -1} outside the rows.
    virtual ZRect GetItemRect(int32_t index) const;
    // The check box of a row (empty when the row has none).
    ZRect GetCheckBoxRect(int32_t index) const;
    int32_t GetMoveSource() const { return moveSource_; }
    int32_t GetMoveTarget() const { return moveTarget_; }
    bool IsPressed() const { return pressed_; }

    // ---- Events ----
    // {dispatcher, list, 0}: the current row or the selected flags changed (also at the end of a move).
    ZEvent24& GetChangeEvent() { return GetSelectionChangeEvent(); }
    // {dispatcher, list, {0, item}}: a row's check state changed.
    ZEvent32& GetCheckChangedEvent() { return checkChangedEvent_; }
    // {0, list, {0, source | target << 32}}: every step of a move, at once.
    ZEvent32& GetItemMovingEvent() { return itemMovingEvent_; }
    // {dispatcher, list, {0, source | target << 32}}: a move ended.
    ZEvent32& GetItemsMovedEvent() { return itemsMovedEvent_; }
    static uint64_t PackMove(int32_t source, int32_t target)
    {
        return uint64_t(uint32_t(source)) | (uint64_t(uint32_t(target)) << 32);
    }

    // ---- Control operations ----
    void LoadFromXML(const ZXMLNode& node) override;
    // Width: one check box and its margins per column; height: the minimum visible rows.
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    void OnSizeChanged() override { Refresh(); }
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    bool OnInputEvent(const ZInputEvent& event) override;
    void OnDragFinished(ZControl* target, const ZString& text, ZPoint point, bool accepted) override;
    ZCursorKind GetCursorAt(ZPoint point) const override;
    void StoreHelp(ZXMLNode& node) const override;
    bool StoreWindowState(ZXMLNode& node) override;
    void LoadWindowState(ZXMLNode& node) override;

    // ---- Hooks of derived lists (true: handled) ----
    virtual bool OnItemPressed(int32_t) { return false; }
    virtual bool OnItemDoubleClicked(int32_t) { return false; }
    virtual bool OnItemRightPressed(int32_t) { return false; }
    virtual bool OnDeleteKey() { return false; }

protected:
    virtual void PaintItem(ZDrawer& drawer, const ZRect& rect, int32_t index) const;
    virtual void PaintCaption(ZDrawer& drawer, const ZCaption& caption, const ZRect& rect, ZControlState state) const;
    // Applies a row chosen by a press or a key.
    virtual void ChooseItem(const ZInputEvent& event, int32_t index);

private:
    void OnScrolled(ZEvent24::PayloadType*) { Invalidate(); }
    void PostChange() { PostSelectionChange(); }
    void PostMoved();
    void EndMove();
    void MoveRows(int32_t row);
    bool OnKeyDown(const ZInputEvent& event);
    bool KeyUpHandled(int32_t key) const;
    void ClearSelectedFlags();
    void SetCurrentDirect(int32_t index);

    ZListItemSource* source_ = nullptr;
    int32_t ownCurrent_ = 0;
    int32_t* current_ = &ownCurrent_;
    bool currentChanged_ = true;
    int32_t anchor_ = 0;
    bool pressed_ = false;
    bool doubleClickPress_ = false;
    int32_t moveSource_ = -1;
    int32_t moveTarget_ = -1;
    int32_t deferredScroll_ = -1;
    int32_t savedScroll_ = 0;
    uint8_t flags_ = kOwnsSource | kKeepOneSelected;
    uint8_t paintFlags_ = 0;
    ZString dragText_;
    int32_t columnCount_ = 1;
    int32_t columnWidth_ = 10;
    ZEvent32 checkChangedEvent_;
    ZEvent32 itemMovingEvent_;
    ZEvent32 itemsMovedEvent_;
};

// The "listbox" element's list: an owned array source filled from the "item" children.
class ZItemListBox : public ZListBox
{
public:
    ZItemListBox(ZControl* parent, const ZString& name);
    ZArrayItemSource& GetItems() const { return *static_cast<ZArrayItemSource*>(GetSource()); }
    ZCaptionListItem& AddItem(const ZString& text);
    // The list's attributes, one row per "item" child, "selected" again, then "checkboxes".
    void LoadFromXML(const ZXMLNode& node) override;
};
