#pragma once
// ZSwitcher: a value with few steps, shown as its text: a click lists every value, the wheel and Up / Down step it,
// Enter lists the values, a right click offers the parameter menu (with ctrl alone: the default). Built with arrows
// it carries two repeating arrow buttons at its right edge that step the value down and up. GUI thread only.

#include "library/gui/controls/base/ZValueControl.h"

class ZRepeaterButton;

class ZSwitcher : public ZValueControl
{
public:
    ZSwitcher(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned, bool withArrows);
    // Grows along its length only.
    uint8_t GetResizableAxes() const override { return ZResizableAxes::kHorizontal; }

    bool OnInputEvent(const ZInputEvent& event) override;
    ZCursorKind GetCursorAt(ZPoint point) const override;
    void Paint(ZDrawer& drawer, const ZRect& clip) const override { PaintValueContent(drawer, clip); }
    void StoreHelp(ZXMLNode& node) const override;

    // The arrow buttons (null without arrows); children of the switcher.
    ZRepeaterButton* GetRightButton() const { return right_; }
    ZRepeaterButton* GetLeftButton() const { return left_; }

private:
    // The arrow buttons take the presses of a switcher without a value object.
    bool ArrowsTakeClicks() const;
    ZRepeaterButton* MakeArrow(const char* name, int32_t icon);
    void OnRightClicked(ZEvent32::PayloadType*) { ChangeValueBySteps(1, false); }
    void OnLeftClicked(ZEvent32::PayloadType*) { ChangeValueBySteps(-1, false); }

    ZRepeaterButton* right_ = nullptr;
    ZRepeaterButton* left_ = nullptr;
};
