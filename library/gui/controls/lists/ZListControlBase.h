#pragma once
// ZListControlBase: the base of every control that shows rows of items with a vertical scroll bar (the list
// box, the popup menu and the tree controls). It adds the row geometry (the row height from the font, the style's
// item height and the description's), the owned vertical scroll bar docked on the right, the check-box metrics,
// the change events and the description's "itemchecks", "itemheight" and "minvisiblerows". It paints nothing;
// derived classes paint rows and take the input. GUI thread only.

#include "library/core/threads/ZEvent.h"
#include "library/gui/runtime/ZControl.h"

#include <cstdint>

class ZScrollBar;
class ZStyle;

class ZListControlBase : public ZControl
{
public:
    // Flag bits.
    static constexpr uint8_t kItemChecks = 0x01;  // rows carry check boxes
    static constexpr uint8_t kItemHeightInPixels = 0x02;  // the item height is not scaled again

    ZListControlBase(ZControl* parent, const ZString& name);
    ~ZListControlBase() override;
    // Rows fill any room, without asking the children.
    uint8_t GetResizableAxes() const override { return ZResizableAxes::kBoth; }

    // The control's attributes, then "itemchecks", "itemheight" and "minvisiblerows".
    void LoadFromXML(const ZXMLNode& node) override;

    // Row height = the largest of the font's line height, the item height (scaled unless in pixels) and the
    // style's metric 10 (scaled); check-box size = metric 11 scaled. Called before every row layout and size
    // query.
    void RecomputeMetrics();

    int32_t GetRowHeight() const { return rowHeight_; }
    // For lists that measure their rows themselves (the list box).
    void SetRowHeight(int32_t height) { rowHeight_ = height; }
    ZScrollBar& GetScrollBar() const { return *scrollBar_; }
    int32_t GetCheckBoxSize() const { return checkBoxSize_; }
    void SetCheckBoxSize(int32_t size) { checkBoxSize_ = size; }
    int32_t GetCheckBoxGap() const { return checkBoxGap_; }
    int32_t GetMinVisibleRows() const { return minVisibleRows_; }
    void SetMinVisibleRows(int32_t rows) { minVisibleRows_ = rows; }
    int32_t GetItemHeight() const { return itemHeight_; }
    void SetItemHeight(int32_t height) { itemHeight_ = height; }
    uint8_t GetListFlags() const { return listFlags_; }
    void SetListFlags(uint8_t flags) { listFlags_ = flags; }
    bool HasItemChecks() const { return (listFlags_ & kItemChecks) != 0; }
    void SetItemChecks(bool on) { listFlags_ = on ? listFlags_ | kItemChecks : listFlags_ & ~kItemChecks; }

    // {dispatcher, list, 0}: the selected item changed (queued by the derived classes).
    ZEvent24& GetSelectionChangeEvent() { return selectionChangeEvent_; }
    ZEvent24& GetSecondChangeEvent() { return secondChangeEvent_; }
    // An item was activated with Enter (the list box).
    ZEvent24& GetActivationEvent() { return activationEvent_; }
    void PostSelectionChange();

    // The rows' area: the client rectangle inside the style's borders, left of a shown scroll bar.
    ZRect GetRowsArea() const;

    // The style of the control's window (its instance for the window), null without one.
    ZStyle* FindStyle() const;

private:
    int32_t rowHeight_ = 0;
    ZScrollBar* scrollBar_ = nullptr;  // a child: the control tree owns it
    ZEvent24 selectionChangeEvent_;
    ZEvent24 secondChangeEvent_;
    ZEvent24 activationEvent_;
    uint8_t listFlags_ = 0;
    int32_t checkBoxSize_ = 0;
    int32_t checkBoxGap_ = 4;
    int32_t minVisibleRows_ = 2;
    int32_t itemHeight_ = 0;
};
