#pragma once
// ZParameterControl: the value control with the standard editing by mouse, wheel and keys. A vertical (or
// horizontal) drag with the pointer held in place steps the value (16 steps a pixel for a continuous value, 4 with
// ctrl or the middle button), the wheel and the arrow keys step it, Home and End go to the ends, Esc or Backspace
// during a drag bring back the value it started from, right click opens the parameter menu (with ctrl: the
// default), shift-click or a double click enters the value as text (or lists the steps), alt-press and release
// taps a duration. Knobs, value buttons, sliders and the skinned controls are parameter controls. GUI thread only.

#include "library/gui/controls/base/ZValueControl.h"

#include <cstdint>

class ZParameterControl : public ZValueControl
{
public:
    // Edit flag bits; subclasses set bits 1 to 4 after construction.
    static constexpr uint8_t kDragging = 0x01;
    static constexpr uint8_t kClickOpensList = 0x02;
    static constexpr uint8_t kClickCycles = 0x04;
    static constexpr uint8_t kHalfCoarseDrag = 0x08;  // the coarse drag factor is 2 instead of 4
    static constexpr uint8_t kDragHorizontal = 0x10;

    // A child of parent (which owns it), focusable, with a horizontal value bar.
    ZParameterControl(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned);

    bool OnInputEvent(const ZInputEvent& event) override;
    ZCursorKind GetCursorAt(ZPoint point) const override;
    // Whether a press at the point enters text instead of dragging (subclasses answer for their text area).
    virtual bool IsTextEntryPoint(ZPoint) const { return false; }
    // Ends a drag (and its gesture).
    virtual void EndDrag();

    // The control's usage lines, one "controlitem" child each.
    void StoreHelp(ZXMLNode& node) const override;

    uint8_t GetEditFlags() const { return editFlags_; }
    void SetEditFlags(uint8_t flags) { editFlags_ = uint8_t((editFlags_ & kDragging) | (flags & ~kDragging)); }
    bool IsDragging() const { return (editFlags_ & kDragging) != 0; }
    // Drag units per value step: 1000 / steps for 2 or more units a step, else 1 (read when a drag starts).
    virtual int32_t GetDragResolution() const;

private:
    void StartDrag(const ZInputEvent& event);
    void DragTo(const ZInputEvent& event);
    bool TextEntryPress(const ZInputEvent& event) const;
    bool ValueListInsteadOfText() const;

    ZPoint lastPointer_;
    int32_t dragResolution_ = 1;
    int32_t dragCarry_ = 0;
    double valueAtDragStart_ = 0;
    uint8_t editFlags_ = 0;
    // The presses that began on this control, and the modifiers of the last event (the cursor's shift test).
    bool leftPressed_ = false;
    bool middlePressed_ = false;
    uint32_t lastModifiers_ = 0;
};
