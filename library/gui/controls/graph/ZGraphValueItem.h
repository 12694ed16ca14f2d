#pragma once
// Graph value items: one value shown as a marker line across a graph's plot, with an optional name label beside it,
// that the user drags to change the value. ZGraphValueLineX is a vertical line at an x value (an equaliser's
// side-chain frequency), ZGraphValueLineY a horizontal line at a y value (a level), ZGraphValueRange a shaded span
// between two x values chosen by dragging. The item maps its value into the graph's display domain (0 .. 1) by its
// mapping; the owner binds the value, names the item and listens to its change event. GUI thread only.
//
//   ZGraphValueLineX sideChain(ZGraphValueMapping::Frequency);   // value: log10 of the frequency in Hz
//   sideChain.SetValue(&log10Frequency);
//   sideChain.SetName(ZString("SC"));
//   graph.AddItem(sideChain, false);

#include "library/core/ZColor.h"
#include "library/core/strings/ZString.h"
#include "library/core/threads/ZEvent.h"
#include "library/gui/controls/base/ZLinkedValue.h"
#include "library/gui/controls/graph/ZGraphItem.h"

#include <cstdint>

// How an item's value meets the display domain, and the text shown while it is dragged.
enum class ZGraphValueMapping : int32_t
{
    Frequency,  // log10 of Hz, 20 Hz .. 20 kHz over the width; the frequency's text
    Plain,  // the value itself; the owner's formatter
    Limited,  // the value cut to 0.01 .. 1; the owner's formatter
    Level,  // -80 .. 0 dB; the owner's formatter
};

using ZGraphValueText = void (*)(ZString& text, double value);

// The name label of a marker line (drawer coordinates; vertical: a vertical line): along the line at position (0 its
// start, 1 its end), on side 0 centred on it, 255 before it, 1 after it; filled in the colour, the name in black or
// white by the fill's brightness. The box painted; empty without a name or a font.
ZRect PaintGraphValueLabel(ZDrawer& drawer, const ZString& name, ZColor fill, const ZRect& line, bool vertical,
                           double position, uint8_t side);

class ZGraphValueItem : public ZGraphItem
{
public:
    // Flag bits.
    static constexpr uint8_t kShowLabel = 0x10;
    static constexpr uint8_t kZoomX = 0x20;
    static constexpr uint8_t kZoomY = 0x40;
    static constexpr double kLog10Of20 = 1.3010299956639813;
    static constexpr double kLog10Of20000 = 4.301029995663981;

    explicit ZGraphValueItem(ZGraphValueMapping mapping);

    // The value to show and change, owned by the caller (null: the item paints nothing and takes no mouse).
    void SetValue(double* value) { value_ = value; }
    double* GetValue() const { return value_; }
    void SetName(const ZString& name) { name_ = name; }
    const ZString& GetName() const { return name_; }
    void SetColorIndex(int32_t index) { colorIndex_ = index; }
    // Used instead of the style's colour while its alpha is not 0.
    void SetColor(ZColor color) { color_ = color; }
    void SetOpacity(float opacity) { opacity_ = opacity; }
    uint8_t GetFlags() const { return flags_; }
    void SetFlags(uint8_t flags) { flags_ = flags; }
    // 0 at the line's start (top, left), 1 at its end; side 0 centred on the line, 255 before it, 1 after it.
    void SetLabelPlacement(double position, uint8_t side)
    {
        labelPosition_ = position;
        labelSide_ = side;
    }
    void SetThick(bool thick) { thick_ = thick; }
    void SetShowValueWhileDragging(bool show) { showValue_ = show; }
    void SetFormatter(ZGraphValueText formatter) { formatter_ = formatter; }
    // {dispatcher null, the item, 0}: run at once whenever a drag changes the value.
    ZEvent24& GetChangeEvent() { return changeEvent_; }
    bool IsDragging() const { return draggingPointer_ >= 0; }
    // The last painted label's box (empty: none); a press on it grabs the line.
    const ZRect& GetLabelRect() const { return labelRect_; }

    // The mappings of the item's kind.
    double ToDisplay(double value) const;
    double FromDisplay(double display) const;
    ZString ValueText(double value) const;

    // The colour of lines, labels and ranges: the explicit colour, or the style's colour of the index, by the
    // opacity.
    ZColor ItemColor(ZDrawer& drawer) const;
    // The name label for the line's rectangle (drawer coordinates); vertical: a vertical line.
    void PaintLabel(ZDrawer& drawer, const ZRect& line, bool vertical);

protected:
    // The plot's transform along one axis: pixel = (display + offset) * scale + origin.
    struct Axis
    {
        double offset = 0.0, scale = 1.0, origin = 0.0;
        double minimum = 0.0, maximum = 1.0;
        double ToPixel(double display) const { return (display + offset) * scale + origin; }
        double FromPixel(double pixel) const { return (pixel - origin) / scale - offset; }
    };
    Axis GetXAxis(const ZGraphItemHost& graph) const;
    Axis GetYAxis(const ZGraphItemHost& graph) const;
    int32_t GrabDistance(const ZControl& control) const;
    // A line's painting, dragging and cursor; vertical: a line at an x value.
    void PaintLine(ZGraphItemHost& graph, ZDrawer& drawer, bool vertical);
    bool MouseOnLine(ZGraphItemHost& graph, ZControl& control, const ZInputEvent& event, bool vertical);
    ZCursorKind LineCursor(ZGraphItemHost& graph, const ZControl& control, ZPoint point, bool vertical) const;
    void Changed(ZControl& control);
    void ShowReadout(ZGraphItemHost& graph);

    ZGraphValueMapping mapping_;
    int32_t colorIndex_ = 1;
    ZColor color_{0x00FFFFFFu};
    float opacity_ = 0.9f;
    ZString name_;
    uint8_t flags_ = 0x73;
    ZRect labelRect_{0, 0, -1, 0};
    int32_t draggingPointer_ = -1;
    double* value_ = nullptr;
    int32_t showValue_ = 1;
    double labelPosition_ = 0.0;
    uint8_t labelSide_ = 0;
    bool thick_ = false;
    ZPoint last_;
    int32_t grabOffset_ = 0;
    ZGraphValueText formatter_ = nullptr;
    // Declared last: destroyed first.
    ZEvent24 changeEvent_;
};

class ZGraphValueLineX : public ZGraphValueItem
{
public:
    explicit ZGraphValueLineX(ZGraphValueMapping mapping = ZGraphValueMapping::Plain) : ZGraphValueItem(mapping) {}
    void Paint(ZGraphItemHost& graph, ZDrawer& drawer) override;
    bool OnMouse(ZGraphItemHost& graph, ZControl& control, const ZInputEvent& event) override;
    ZCursorKind GetCursor(ZGraphItemHost& graph, const ZControl& control, ZPoint point) const override;
};

class ZGraphValueLineY : public ZGraphValueItem
{
public:
    explicit ZGraphValueLineY(ZGraphValueMapping mapping = ZGraphValueMapping::Plain) : ZGraphValueItem(mapping) {}
    void Paint(ZGraphItemHost& graph, ZDrawer& drawer) override;
    bool OnMouse(ZGraphItemHost& graph, ZControl& control, const ZInputEvent& event) override;
    ZCursorKind GetCursor(ZGraphItemHost& graph, const ZControl& control, ZPoint point) const override;
};

// The span from start to end shaded; a press starts a new span at the pointer, a drag moves its end.
class ZGraphValueRange : public ZGraphValueItem
{
public:
    ZGraphValueRange() : ZGraphValueItem(ZGraphValueMapping::Plain) {}
    // Each in the item's own storage or the owner's.
    ZLinkedDouble& GetStart() { return start_; }
    ZLinkedDouble& GetEnd() { return end_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    void Paint(ZGraphItemHost& graph, ZDrawer& drawer) override;
    bool OnMouse(ZGraphItemHost& graph, ZControl& control, const ZInputEvent& event) override;

private:
    ZLinkedDouble start_{0.0}, end_{0.0};
    bool enabled_ = true;
};
