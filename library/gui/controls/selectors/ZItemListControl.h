#pragma once
// ZItemListControl: every step of a value as a cell with its caption, one selected; a click or Left and Right pick
// another (the "selector" element). Items come from the value's step captions or from the description's "item"
// children; the cells stand in one row, or in rows of a number of columns. The selection follows the value when it
// changes elsewhere, and is the control's stored state ("selected"). GUI thread only.

#include "library/gui/controls/base/ZValueControl.h"

#include <cstdint>
#include <vector>

class ZItemListControl : public ZValueControl
{
public:
    // List flag bits.
    static constexpr uint8_t kVertical = 0x01;  // rows of as many cells as the columns
    static constexpr uint8_t kUnclamped = 0x02;  // the selection is not held to the items
    static constexpr uint8_t kOpaqueSelected = 0x04;  // the selected caption paints opaque

    struct Item
    {
        ZRect cell{0, 0, -1, -1};  // where the last LayOutCells put it
        ZCaption caption;
    };

    // With a value and loadItems, the items are the value's steps.
    ZItemListControl(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned, bool loadItems);

    // The caption control's attributes, a "value" child (its steps as the items), else the "item" children.
    void LoadFromXML(const ZXMLNode& node) override;
    // 16 x 16 scaled without items; else the largest caption plus the margin per cell.
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    bool OnInputEvent(const ZInputEvent& event) override;
    bool StoreWindowState(ZXMLNode& node) override;
    void LoadWindowState(ZXMLNode& node) override;
    void SetValueObject(ZBoundValue* value, bool owned) override;
    // The selection follows the value's step, without an event.
    void InvalidateValue() override;
    void OnSizeChanged() override { LayOutCells(); }

    void LoadFromParameter(const ZBoundValue& value);
    // A copy of the caption, centred.
    void AddItem(const ZCaption& caption);
    void ClearItems();
    int32_t GetItemCount() const { return int32_t(items_.size()); }
    const Item& GetItem(int32_t index) const { return items_[size_t(index)]; }
    // Selects (held to the items unless unclamped), sets the value's step, repaints; notify queues the change
    // event for the next tick.
    void Select(int32_t index, bool notify);
    int32_t GetSelection() const { return *selection_; }
    // The selection kept in another integer (which outlives the control); null: the control's own.
    void BindSelection(int32_t* selection);
    int32_t GetHover() const { return hover_; }
    // The cells in the inner rectangle: one row, or rows of the columns. Painting and the pointer take them from
    // the control's size at the time (a layout places the control without telling it).
    void LayOutCells();
    ZRect CellRect(int32_t index) const;

    uint8_t GetListFlags() const { return listFlags_; }
    void SetListFlags(uint8_t flags) { listFlags_ = flags; }
    void SetColumns(int32_t columns) { columns_ = std::max(1, columns); }
    int32_t GetColumns() const { return columns_; }
    void SetSelectionFrame(uint8_t shape, uint8_t size)
    {
        frameShape_ = shape;
        frameSize_ = size;
    }

    // No list shows more cells than this (a description may hold more items).
    static constexpr int32_t kMaxItems = 4096;

private:
    int32_t ItemAt(int32_t x, int32_t y) const;
    int32_t Clamped(int32_t index) const;

    std::vector<Item> items_;
    int32_t ownSelection_ = 0;
    int32_t* selection_ = &ownSelection_;
    int32_t hover_ = -1;
    int32_t columns_ = 1;
    int32_t itemMargin_ = 2;
    uint8_t listFlags_ = 0;
    int16_t itemButtonAlpha_ = -1;
    int16_t itemButtonColorize_ = -1;
    uint8_t frameShape_ = 0;
    uint8_t frameSize_ = 3;
};
