#pragma once
// ZScroller: a container whose content may be larger than itself. Its "ScrollerContainer" content is moved by a
// horizontal and a vertical scroll bar (each shown when that direction scrolls), which a corner layout docks at
// the bottom and on the right; the content keeps at least its minimum size and fills the rest. The wheel scrolls
// with a modifier key (or without one when asked). ZTextViewer is a scroller showing a long wrapping caption,
// sized to a pleasant reading box when asked. GUI thread only.

#include "library/gui/runtime/ZControl.h"

#include <cstdint>

class ZCaption;
class ZCaptionControl;
class ZCornerLayout;
class ZScrollBar;

class ZScroller : public ZControl
{
public:
    // Direction bits.
    static constexpr uint8_t kHorizontal = 0x01;
    static constexpr uint8_t kVertical = 0x02;
    // Flag bits.
    static constexpr uint8_t kScrolling = 0x01;
    static constexpr uint8_t kRelayoutContent = 0x02;
    static constexpr uint8_t kWheelWithoutModifier = 0x04;

    ZScroller(ZControl* parent, const ZString& name, uint8_t directions, ZControlType type);

    // The control's attributes, then "hscrollbar" and "vscrollbar" (booleans): the directions.
    void LoadFromXML(const ZXMLNode& node) override;
    // A scrolled axis keeps the size given; the other asks for the content's minimum.
    // The view scrolls whatever does not fit, without asking the children.
    uint8_t GetResizableAxes() const override { return ZResizableAxes::kBoth; }
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    bool OnInputEvent(const ZInputEvent& event) override;

    ZControl& GetContent() const { return *content_; }
    ZScrollBar& GetHorizontalBar() const { return *hBar_; }
    ZScrollBar& GetVerticalBar() const { return *vBar_; }
    uint8_t GetDirections() const { return directions_; }
    void SetDirections(uint8_t directions);
    uint8_t GetFlags() const { return flags_; }
    void SetFlags(uint8_t flags);
    // Lays the content out again, then the scroller.
    void InvalidateContent();

protected:
    // The content's height at a width (its minimum height here; a wrapping text's grows as it narrows).
    virtual int32_t GetContentHeightFor(int32_t widthPx) const;

private:
    class ContentLayout;
    void OnScrollBarChanged(ZEvent24::PayloadType*);
    // The bars follow the directions and the scrolling flag.
    void UpdateBars();

    uint8_t directions_;
    uint8_t flags_ = kScrolling;
    ZScrollBar* vBar_ = nullptr;
    ZScrollBar* hBar_ = nullptr;
    ZControl* content_ = nullptr;
    ContentLayout* contentLayout_ = nullptr;
};

class ZTextViewer : public ZScroller
{
public:
    // A vertical scroller of type panel showing the caption wrapped; with autoSize it takes a reading box of at
    // most half the work area, in the proportions of the work area.
    ZTextViewer(ZControl* parent, const ZString& name, const ZCaption& caption, bool autoSize);
    ZCaptionControl& GetText() const { return *text_; }
    // The reading box: at most half the work area of the window system's monitor, in its proportions; the size
    // becomes the text's and the viewer's minimum (unscaled by the style's scale). Needs the style for measuring.
    void SizeToText();
    // The box of a message: the text's own width up to maxWidthPx (unscaled, scaled by the style) and at least
    // minWidthPx, wrapped there, as tall as it then needs up to half the work area (it scrolls beyond); the size
    // becomes the text's and the viewer's minimum, the viewer's with the text's insets (and the bar it needs).
    // Needs the style for measuring.
    void SizeToWidth(int32_t maxWidthPx, int32_t minWidthPx);

protected:
    int32_t GetContentHeightFor(int32_t widthPx) const override;

private:
    ZCaptionControl* text_ = nullptr;
};
