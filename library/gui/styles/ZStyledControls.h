#pragma once
// What the textured style reads of the controls whose look depends on their values: trackers, knobs and
// rotators, progress bars, check boxes and scroll bars. The control families implement these beside ZControl;
// the style finds them by dynamic_cast and paints a control without one as having no value. GUI thread only.

#include "library/core/strings/ZString.h"
#include "library/gui/draw/ZDrawTypes.h"

#include <cstdint>

class ZCaption;
struct ZInputEvent;

// A value a control shows: its normalised position on the step grid, and for intervals its maximum.
class ZStyledValue
{
public:
    virtual bool HasValueObject() const = 0;
    virtual double GetNormalizedStep() const = 0;
    // The position the value resets to (where a knob's arc starts); 0 without a value object.
    virtual double GetDefaultNormalized() const { return 0; }
    virtual bool HasMaximumObject() const { return false; }
    virtual double GetMaximumNormalizedStep() const { return 0; }
    // The value button holds the value text (set by default).
    virtual bool IsValueButtonShown() const { return true; }
    // Knobs and rotators: the label above, the value text below (the control's own caption, refreshed before
    // painting), whether the value text may pass the lower half, and the label caption's horizontal border
    // (negative: the style's "XBorderInZContent").
    virtual ZString GetLabelText() const { return ZString(); }
    virtual ZString GetValueText() const { return ZString(); }
    virtual bool HasFullValueText() const { return false; }
    virtual int32_t GetLabelBorder() const { return -1; }

protected:
    ~ZStyledValue() = default;
};

class ZStyledProgress
{
public:
    // 0 to 1.
    virtual double GetProgress() const = 0;

protected:
    ~ZStyledProgress() = default;
};

class ZStyledCheck
{
public:
    // 0 off, 1 on, 2 grayed.
    virtual int32_t GetCheckState() const = 0;
    // The radio look, or a member of a radio group.
    virtual bool IsRadio() const { return false; }
    // A picture of the check box's own for its current state (null: the style's mark).
    virtual const ZCaption* GetStateImage() const { return nullptr; }

protected:
    ~ZStyledCheck() = default;
};

class ZStyledScrollBar
{
public:
    // Fits the thumb to the bar's length with arrow zones and a smallest locator of the sizes (along the bar);
    // returns the thumb's first and last pixel along the bar.
    virtual ZPoint UpdateThumb(int32_t arrowSize, int32_t minLocatorSize) const = 0;
    // The thumb's first and last pixel as last fitted.
    virtual ZPoint GetThumbSpan() const = 0;
    virtual bool IsDraggingLocator() const { return false; }
    // The bar's own mouse handling, told the arrow zones' length.
    virtual void HandleMouse(const ZInputEvent&, int32_t) {}

protected:
    ~ZStyledScrollBar() = default;
};
