#pragma once
// ZColorPicker: the colour editor's picking surface. A 256 x 256 field shows two of hue, saturation and value, a
// 24-pixel strip 16 pixels to its right the third (mode 0: the strip is hue, 1 saturation, 2 value); the top row
// is 255. Pressing and dragging in the field (up to x 263) sets its two components, beyond it the strip's one;
// positions outside clamp. Both pictures stay rendered between paints and a pick renders only the one that
// depends on what changed. Every pick queues the change event. GUI thread only.
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/runtime/ZControl.h"

#include <cstdint>

class ZColorPicker : public ZControl
{
public:
    static constexpr int32_t kFieldSize = 256;
    static constexpr int32_t kStripWidth = 24;
    static constexpr int32_t kStripLeft = 272;
    static constexpr int32_t kFieldReach = 263;  // the last x that picks in the field

    ZColorPicker(ZControl* parent, const ZString& name);

    // The editor sets these directly, then renders and invalidates.
    uint8_t hue = 0;
    uint8_t saturation = 128;
    uint8_t value = 128;
    int32_t mode = 0;  // the strip's component: 0 hue, 1 saturation, 2 value

    void RenderStrip();
    void RenderField();
    const ZBitmap& GetField() const { return field_; }
    const ZBitmap& GetStrip() const { return strip_; }
    // The field's marker position (column, component value) and the strip's component.
    ZPoint GetFieldPosition() const;
    uint8_t GetStripComponent() const;
    // White over a dark field pixel, black over a light one.
    ZColor GetMarkerColor() const;

    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    bool OnInputEvent(const ZInputEvent& event) override;

private:
    void Pick(int32_t x, int32_t y);

    ZBitmap field_;
    ZBitmap strip_;
    bool pressed_ = false;
};
