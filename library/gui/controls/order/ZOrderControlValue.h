#pragma once
// ZOrderControlValue: two to twelve items in a row (or a column) that the user puts in any order by dragging. The
// order is one permutation index (ZOrderState) kept in the control's value as index / 479001599, so that one
// parameter stores and automates it; every paint reads the order from the value. Each item may carry an on/off
// switch (a parameter, on from 0.5) that a double click toggles; a switched-off item is drawn faded.
//
// Input: a left press makes the item under the pointer the current one; dragging it moves it along the axis, and
// each time the pointer crosses into another item the order changes (one edit of the value, the drag being one
// gesture); Left and Right choose the current item. Without a value object the order lives in the control.
//
// GUI thread only.

#include "library/gui/controls/base/ZValueControl.h"
#include "library/gui/controls/order/ZOrderState.h"
#include "library/gui/text/ZCaption.h"

#include <cstdint>
#include <functional>
#include <vector>

class ZParameter;
struct ZEventPayload16;

class ZOrderControlValue : public ZValueControl
{
public:
    static constexpr uint8_t kVertical = 0x01;  // items top to bottom
    static constexpr uint8_t kOutlineCurrent = 0x02;

    // A child of parent (which owns it), showing the value object (borrowed; null: the order is the control's).
    ZOrderControlValue(ZControl* parent, const ZString& name, ZBoundValue* value);
    ~ZOrderControlValue() override;

    // ---- Items ----
    // No items and no switches.
    void ClearItems();
    // Appends an item: its caption (centred) and colour.
    void AddItem(const ZString& caption, ZColor color);
    int32_t GetItemCount() const { return int32_t(items_.size()); }
    const ZCaption& GetItemCaption(int32_t item) const { return items_[size_t(item)].caption; }
    ZColor GetItemColor(int32_t item) const { return items_[size_t(item)].color; }
    // The order's item count (clamped to 0 .. 12): the identity order.
    void SetItemCount(int32_t n) { state_.SetItemCount(n); }
    // Appends the switch of the next item (null: that item has none). Not owned; each must outlive the control. A
    // switch changed elsewhere repaints the control at the next GUI tick (from its change count).
    void AddSwitch(ZParameter* parameter);
    // Called after a double click changed a switch (the owner refreshes what depends on it).
    void SetSwitchChangedHandler(std::function<void()> handler) { onSwitchChanged_ = std::move(handler); }

    // ---- Order ----
    // The order from the value (index round(v x 479001599)).
    void UpdateFromParameter() const;
    const ZOrderState& GetOrder() const { return state_; }
    // The item shown at the position (-1: none).
    int32_t GetItemAt(int32_t position) const { return state_.GetItemAt(position); }
    int32_t GetCurrentPosition() const { return current_; }
    // The current position, clamped to the items; notify: the change event.
    void SetCurrentPosition(int32_t position, bool notify);
    // Whether the item at the position is on: an item without a switch is.
    virtual bool IsItemEnabled(int32_t position) const;
    // Sets the switch of the item at the position; false when the item has no switch entry or the switch already
    // is so, true when it changed (or the entry is empty).
    virtual bool SetItemEnabled(int32_t position, bool on);

    uint8_t GetFlags() const { return flags_; }
    void SetFlags(uint8_t flags) { flags_ = flags; }
    bool IsVertical() const { return (flags_ & kVertical) != 0; }
    // Pixels between items (scaled by ScaleSize).
    void SetGap(int32_t gap) { gap_ = gap; }
    // Fill alphas of the other items and of the current one.
    void SetFillAlphas(uint8_t others, uint8_t current)
    {
        fillAlpha_[0] = others;
        fillAlpha_[1] = current;
    }
    uint8_t GetFillAlpha(bool current) const { return fillAlpha_[current ? 1 : 0]; }

    // ---- Geometry and painting ----
    // n pixels at the window's scale.
    virtual int32_t ScaleSize(int32_t n) const;
    // The rectangle of the item shown at the position (the length divided evenly, the rest on the last items).
    ZRect GetItemRect(int32_t position) const;
    // Every position but the current one, then the current one (where a drag holds it).
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    // One item: its colour box (the style's colour for a grey one), the current one outlined, the caption.
    virtual void PaintItem(ZDrawer& drawer, int32_t position, int32_t item, const ZRect& rect, bool current) const;

    // ---- Input ----
    bool OnInputEvent(const ZInputEvent& event) override;
    bool IsDragging() const { return dragPosition_ >= 0; }

private:
    struct Item
    {
        ZCaption caption;
        ZColor color{0xFFFFFFFFu};
    };
    // The position whose item spans the coordinate along the axis; -1 outside the client rectangle or the items.
    int32_t HitTest(int32_t x, int32_t y) const;
    void Press(const ZInputEvent& event, int32_t position);
    void Move(const ZInputEvent& event);
    void EndDrag();
    void OnTick(ZEventPayload16*);

    std::vector<Item> items_;
    std::vector<ZParameter*> switches_;
    std::vector<uint32_t> seenChanges_;  // the switches' change counts last shown
    bool watchingTicks_ = false;
    std::function<void()> onSwitchChanged_;
    mutable ZOrderState state_;
    int32_t current_ = 0;
    int32_t grabOffset_ = 0;
    int32_t dragPosition_ = -1;
    int32_t gap_ = 2;
    uint8_t flags_ = kOutlineCurrent;
    uint8_t fillAlpha_[2] = {160, 160};
    bool leftHeld_ = false;
};
