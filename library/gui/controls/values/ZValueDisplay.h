#pragma once
// ZValueDisplay: one or more values shown as level bars, continuous or cut into segments like an LED meter, with
// colour bands above thresholds, and optionally a text button beside or below the bar whose clicks are the
// display's click event. The bars are drawn by painters the owner creates, binds to its values and adds; the
// display holds them by pointer. Painting allocates nothing. GUI thread only.
//
//   ZValueDisplayBar level;              // owned by the meter
//   level.end.Link(&meterLevel);
//   display->AddPainter(level);

#include "library/core/ZColor.h"
#include "library/core/threads/ZEvent.h"
#include "library/gui/controls/base/ZLinkedValue.h"
#include "library/gui/runtime/ZControl.h"

#include <cstdint>
#include <vector>

class ZButton;
class ZValueDisplay;

// A bar from start to end of the display's range, refreshed from the bound values before every paint.
class ZValueDisplayPainter
{
public:
    virtual ~ZValueDisplayPainter() = default;
    virtual void Paint(ZValueDisplay& display, ZDrawer& drawer) = 0;
    // start and end from their holders.
    virtual void Update();

    bool enabled = true;
    double start = 0.0, end = 0.0;
    ZLinkedDouble startValue{0.0}, endValue{0.0};
};

// Two colour bands: colour 1 up to the threshold, colour 2 above it. A colour index of 1 is the style's value colour
// of the display, others the drawer's colour of that index; an override with an alpha above 0 replaces the colour
// and scales its alpha.
class ZValueDisplayBar : public ZValueDisplayPainter
{
public:
    void Paint(ZValueDisplay& display, ZDrawer& drawer) override;

    int32_t colorIndex1 = 1, colorIndex2 = 2;
    ZColor override1{0x00FFFFFFu}, override2{0x00FFFFFFu};
    double threshold = 0.5;
};

// Three colour bands split at two thresholds.
class ZValueDisplayBar3 : public ZValueDisplayPainter
{
public:
    void Paint(ZValueDisplay& display, ZDrawer& drawer) override;

    int32_t colorIndex1 = 1, colorIndex2 = 2, colorIndex3 = 3;
    ZColor override1{0x00FFFFFFu}, override2{0x00FFFFFFu}, override3{0x00FFFFFFu};
    double threshold1 = 0.5, threshold2 = 0.75;
};

class ZValueDisplay : public ZControl
{
public:
    // Bars longer than this are not drawn.
    static constexpr int32_t kMaxBarLengthPx = 9999;

    // withText: a text button "text" (a single blank until set) of the font slot, beside the bar on the right
    // (textBeside, textWidthPx wide) or below it (textHeightPx high).
    ZValueDisplay(ZControl* parent, const ZString& name, bool withText, bool textBeside, ZFontSlot font,
                  int32_t textWidthPx, int32_t textHeightPx);

    // 10 x 10 pixels.
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    // The background bar over the whole range, then every enabled painter updated and painted in order.
    void PaintContent(ZDrawer& drawer);
    // One bar from value from to value to in the colour; nothing unless from < to. Cut at the range's ends.
    void PaintBar(ZDrawer& drawer, double from, double to, ZColor color);

    // Not owned; painted in the order added.
    void AddPainter(ZValueDisplayPainter& painter) { painters_.push_back(&painter); }
    void RemovePainter(ZValueDisplayPainter& painter) { std::erase(painters_, &painter); }
    ZButton* GetTextButton() const { return text_; }
    // {dispatcher, display, 0}: a click on the text button.
    ZEvent24& GetClickEvent() { return clickEvent_; }

    void SetRange(double minimum, double maximum)
    {
        minimum_ = minimum;
        maximum_ = maximum;
    }
    double GetMinimum() const { return minimum_; }
    double GetMaximum() const { return maximum_; }
    // 0 or less: the style's metric 29.
    void SetSegmentPitch(int32_t pitchPx) { segmentPitch_ = pitchPx; }
    // 0: horizontal when wider than high; 1: horizontal; other: vertical (growing upwards).
    void SetOrientation(int32_t orientation) { orientation_ = orientation; }
    bool IsHorizontal() const;

    // The colour a band index names for this display (1: the style's value colour).
    ZColor BandColor(ZDrawer& drawer, int32_t index) const;

private:
    void OnTextClicked(ZEvent32::PayloadType*);

    ZButton* text_ = nullptr;
    std::vector<ZValueDisplayPainter*> painters_;
    double minimum_ = 0.0, maximum_ = 1.0;
    int32_t segmentPitch_ = 0;
    int32_t orientation_ = 0;
    // Declared last: destroyed first.
    ZEvent24 clickEvent_;
};

// The shaded twin of a segment's colour: darker for light colours, lighter for dark ones.
ZColor ShadeSegmentColor(ZColor color);
