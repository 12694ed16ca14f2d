#pragma once
// ZVerticalTracker: the vertical slider, a parameter control dragged vertically one unit a step; a click on its
// handle enters the value as text. The style paints track, span and handle. GUI thread only.

#include "library/gui/controls/base/ZParameterControl.h"

class ZVerticalTracker : public ZParameterControl
{
public:
    ZVerticalTracker(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned);
    // Answers as the horizontal tracker does.
    uint8_t GetResizableAxes() const override { return ZResizableAxes::kHorizontal; }

    // The value text on the handle; the style paints the rest around it.
    void Paint(ZDrawer& drawer, const ZRect& clip) const override { PaintValueContent(drawer, clip); }
    void StoreHelp(ZXMLNode& node) const override;
    bool IsTextEntryPoint(ZPoint point) const override;
    int32_t GetDragResolution() const override { return 1; }
};
