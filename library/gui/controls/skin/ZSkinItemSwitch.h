#pragma once
// ZSkinItemSwitch: the multi-state switch of the product editor ("switch" layout elements), a skinned knob whose
// value is one of "count" states. It draws as the knob's frame strip (one frame per state) or, with "rectenable",
// as a row or column of rounded cells, the active one in its own colour. A left click toggles (one state), steps
// (click switching; with arrows back in the left half), picks the cell under the mouse (direct choice) or picks a
// freely placed "item" rectangle; a right click steps back or resets. Where "minclickalpha" finds the image
// transparent, a press goes to the control beneath. GUI thread only.
//
//   auto* sw = new ZSkinItemSwitch(&panel, ZString("Link"), nullptr, false);
//   sw->LoadFromXML(element, &editorImages);   // the knob's errors, and an item's missing "value", "pos", "size"
//   sw->SetScale(windowScale);
//   sw->GetSwitchOnEvent().Connect(&listener, &Listener::OnSwitchOn);

#include "library/core/threads/ZEvent.h"
#include "library/gui/controls/skin/ZSkinKnob.h"

#include <cstdint>
#include <vector>

class ZSkinItemSwitch : public ZSkinKnob
{
public:
    // A freely placed click area: the state value it picks and its rectangle (inclusive, unscaled pixels).
    struct Item
    {
        double value = 0;
        ZRect rect;
    };

    // A child of parent (which owns it), showing the value object (may be null: the pressed state is shown and
    // presses are taken without effect).
    ZSkinItemSwitch(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned);
    ~ZSkinItemSwitch() override;

    using ZSkinKnob::LoadFromXML;
    // The knob's skin, then the switch's: height, size, the cells, the click rules and the "item" children (which
    // accumulate over loads). Throws the knob's loading errors and the required-attribute error of an "item".
    void LoadFromXML(const ZXMLNode& node, ZImageRegistry* images) override;
    // The knob's painting, or the cells in cell mode.
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    // Clicks only: no drag, wheel or keys.
    bool OnInputEvent(const ZInputEvent& event) override;
    // None where the hit test fails (the control beneath answers), the hand over the switch or an item.
    ZCursorKind GetCursorAt(ZPoint point) const override;

    // Whether the point (own coordinates) counts as being on the switch: always in cell mode, without images or
    // with "minclickalpha" 0; else when the strip's second frame (the only one of a one-frame strip) is at least
    // that opaque there.
    bool HitTestAlpha(ZPoint point) const;

    // Fired at once, payload {0, switch, 0}, when a left click sets the value above 0.5.
    ZEvent24& GetSwitchOnEvent() { return switchOnEvent_; }
    // Queued, payload {dispatcher, switch, x, y, modifiers} (own coordinates), when the left button is released over
    // the switch: the editor's shell buttons act on it, after the value (if any) has changed.
    ZEvent40& GetClickEvent() { return clickEvent_; }

    // The loaded skin (tests).
    bool IsCellMode() const { return cellMode_; }
    int32_t GetStateCount() const { return GetFrameCount(); }
    const std::vector<Item>& GetItems() const { return items_; }
    ZColor GetPressedTextColor() const { return pressedTextColor_; }
    // The cell of state i (own coordinates): the whole control for one state, else the i-th of equal cells along
    // the length, separated by the scaled spacing.
    ZRect GetCellRect(int32_t i) const;

private:
    // The state value after a left press, or nothing when the press is not the switch's (off its image).
    bool LeftPress(const ZInputEvent& event);
    void SetValueAndNotify(double position, bool left);
    // The first item holding the point (own coordinates, converted to unscaled pixels), or null.
    const Item* ItemAt(ZPoint point) const;
    // Passes a press the switch does not take to the control beneath, else to the control base.
    bool PassOn(const ZInputEvent& event);

    std::vector<Item> items_;
    ZColor cellColor_[2] = {ZColor(0xFF000000u), ZColor(0xFF000000u)};
    uint8_t cellFill_[2] = {255, 255};
    uint8_t stateAlpha_[2] = {255, 255};
    int32_t cellRadius_ = 0;
    int32_t spacing_ = 0;
    ZColor pressedTextColor_{0xFFFFFFFFu};
    uint8_t minClickAlpha_ = 0;
    bool cellMode_ = false;
    bool clickSwitch_ = true;
    bool arrows_ = false;
    bool vertical_ = false;
    // Declared last: destroyed first, so no listener hears a switch half gone.
    ZEvent40 clickEvent_;
    ZEvent24 switchOnEvent_;
};
