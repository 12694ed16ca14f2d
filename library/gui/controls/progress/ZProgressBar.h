#pragma once
// ZProgressBar: the progress of a long operation, a bar the style's "progressbar" element fills to the value's
// place in [minimum, maximum] with the percentage written over it. It takes no focus and passes the pointer
// through. GUI thread only.

#include "library/gui/runtime/ZControl.h"
#include "library/gui/styles/ZStyledControls.h"

#include <cstdint>

class ZProgressBar : public ZControl, public ZStyledProgress
{
public:
    // Range 0 to 100, value 0.
    ZProgressBar(ZControl* parent, const ZString& name);

    // The control's attributes, then "min", "max" and "value".
    void LoadFromXML(const ZXMLNode& node) override;
    // The size of "100%" in the control's font.
    // Grows along its length only.
    uint8_t GetResizableAxes() const override { return ZResizableAxes::kHorizontal; }
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    // The percentage, centred.
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    void StoreHelp(ZXMLNode& node) const override;

    // (value - minimum) / (maximum - minimum); 1 when the range is narrower than 1e-10.
    double GetNormalizedPosition(double value) const;
    // What the style fills: the value's place, held to 0 .. 1.
    double GetProgress() const override;
    // The text shown: the percentage rounded to the nearest integer (ties to even), not clamped, and "%".
    ZString GetPercentText() const;

    void SetRange(double minimum, double maximum);
    void SetValue(double value);
    double GetMinimum() const { return minimum_; }
    double GetMaximum() const { return maximum_; }
    double GetValue() const { return value_; }
    // Milliseconds of the GUI clock when the bar was made.
    uint64_t GetStartTimeMs() const { return startTimeMs_; }

private:
    double minimum_ = 0;
    double maximum_ = 100;
    double value_ = 0;
    uint64_t startTimeMs_ = 0;
};
