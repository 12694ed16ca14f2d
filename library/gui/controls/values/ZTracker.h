#pragma once
// ZTracker: the horizontal slider, and with a maximum value object the interval tracker (the left button edits
// the bottom limit, the right button the top). A press beside the handle jumps the value there and drags it; a
// press on the handle (or with shift) enters the value as text on release; ctrl or the middle button drag finely
// and vertically with the pointer held in place; the wheel, the arrow keys, Home and End step it, and Esc or
// Backspace during a drag bring back the value from before the press. The style paints track, span, handle and
// pointers and maps positions to values. GUI thread only.

#include "library/gui/controls/base/ZValueControl.h"

#include <cstdint>

class ZTracker : public ZValueControl
{
public:
    // Drag-state bits.
    static constexpr uint8_t kFineDrag = 0x01;
    static constexpr uint8_t kAbsoluteDrag = 0x02;

    // Owned value objects are deleted with the control; either may be null.
    ZTracker(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned, ZBoundValue* maximum,
             bool maximumOwned);
    // Grows along its length only.
    uint8_t GetResizableAxes() const override { return ZResizableAxes::kHorizontal; }

    bool OnInputEvent(const ZInputEvent& event) override;
    ZCursorKind GetCursorAt(ZPoint point) const override;
    // The value text on the handle; the style paints the rest around it.
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    void StoreHelp(ZXMLNode& node) const override;

    uint8_t GetDragState() const { return dragState_; }
    bool IsInterval() const { return GetMaximumObject() != nullptr; }
    // The handle the value text stands on (own coordinates; empty without a style).
    ZRect GetHandleRect() const;
    // The normalised position of an x (own coordinates) on the track.
    double PositionToValue(int32_t x) const;

private:
    bool OnHandle(ZPoint point) const;
    bool TextEntryAllowed() const { return HasOption(kTextEntryAllowed); }
    bool TextEntryAt(const ZInputEvent& event) const;
    void SetDragBits(uint8_t bits);
    // Mouse events of the right button, and the keys.
    bool OnRightButton(const ZInputEvent& event);
    bool OnKey(const ZInputEvent& event);

    ZPoint last_;
    double dragStartValue_ = 0;
    uint8_t dragState_ = 0;
    bool leftPressed_ = false;
    bool rightPressed_ = false;
    uint32_t lastModifiers_ = 0;
};
