#pragma once
// ZScrollBar: the integer scroll bar of lists, trees and views. A range [minimum, maximum], a page covering
// [position, position + page size - 1]; valid positions run from the minimum to maximum - page size + 1. The style
// paints it (its element, arrows and thumb) and hands it the mouse with its arrow size; the bar computes the thumb
// and moves by arrows, pages, the thumb, the wheel and the keys. A bar with nothing to scroll disables itself (or
// hides, with auto-hide). Every change made through the bar runs its change event at once. GUI thread only.

#include "library/gui/runtime/ZControl.h"
#include "library/gui/styles/ZStyledControls.h"

#include <cstdint>

class ZScrollBar : public ZControl, public ZStyledScrollBar
{
public:
    // A vertical bar unless horizontal; the position is clamped into the range.
    ZScrollBar(ZControl* parent, const ZString& name, bool horizontal, int32_t minimum, int32_t maximum,
               int32_t position, int32_t pageSize);

    bool IsHorizontal() const { return GetControlType() == ZControlType::HScrollBar; }
    int32_t GetMinimum() const { return minimum_; }
    int32_t GetMaximum() const { return maximum_; }
    int32_t GetPosition() const { return position_; }
    int32_t GetPageSize() const { return pageSize_; }
    // max(1, page size / 16): what an arrow, a key and a wheel notch move by.
    int32_t GetArrowStep() const;
    bool HasSomethingToScroll() const { return maximum_ >= minimum_ + pageSize_; }
    void SetAutoHide(bool hide) { autoHide_ = hide; }

    // The page clamped to 1 .. the range's length, the position into the valid positions; the bar enabled (shown)
    // when it has something to scroll.
    void SetRange(int32_t minimum, int32_t maximum, int32_t position, int32_t pageSize, bool notify);
    // Clamped; true when the position changed.
    bool SetPosition(int32_t position, bool notify);
    // Makes the units [first, end) visible with as little movement as possible.
    void EnsureVisible(int32_t first, int32_t end, bool notify);
    bool PageUp(bool notify) { return SetPosition(position_ - pageSize_, notify); }
    bool PageDown(bool notify) { return SetPosition(position_ + pageSize_, notify); }
    bool ScrollToStart(bool notify) { return SetPosition(minimum_, notify); }
    bool ScrollToEnd(bool notify);
    // One wheel event of delta units (120 a notch): a vertical bar moves back for a positive delta.
    bool Wheel(int32_t delta);

    // ZStyledScrollBar: the thumb for the style's arrow size and smallest thumb, and the mouse on the bar.
    ZPoint UpdateThumb(int32_t arrowSize, int32_t minLocatorSize) const override;
    ZPoint GetThumbSpan() const override { return ZPoint{thumbStart_, thumbEnd_}; }
    bool IsDraggingLocator() const override { return dragging_; }
    void HandleMouse(const ZInputEvent& event, int32_t arrowSize) override;

    bool OnInputEvent(const ZInputEvent& event) override;
    ZCursorKind GetCursorAt(ZPoint point) const override;
    // The style's bar thickness across, nothing along.
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    // The control's attributes, then "vertical" (the orientation: vertical when absent), "mmin", "mmax",
    // "pagesize" and "position", stored as read.
    void LoadFromXML(const ZXMLNode& node) override;
    // "mmin", "mmax", "pos" and "pagesize".
    bool StoreWindowState(ZXMLNode& node) override;
    // Each attribute defaults to the current value; clamped as SetRange, without notifying.
    void LoadWindowState(ZXMLNode& node) override;
    // The range 0 .. 100 with a page of 100 at 0, shown or enabled while the change event runs, then hidden or
    // disabled.
    void Reset(bool notify);

private:
    int32_t ClampPosition(int32_t position) const;
    int32_t GetExtent() const { return IsHorizontal() ? GetEffectiveWidth() : GetEffectiveHeight(); }
    void UpdateAvailability();
    bool MoveTo(int32_t position);

    int32_t minimum_ = 0;
    int32_t maximum_ = 100;
    int32_t position_ = 0;
    int32_t pageSize_ = 10;
    // Computed by UpdateThumb from a const paint.
    mutable int32_t thumbStart_ = 0;
    mutable int32_t thumbEnd_ = 0;
    int32_t grabOffset_ = -1;
    bool dragging_ = false;
    bool autoHide_ = false;
};
