#pragma once
// ZValueButton: the small value button, a parameter control dragged vertically that shows its value as a bar
// (the style's ValueButtonAlpha) under the value text. GUI thread only.

#include "library/gui/controls/base/ZParameterControl.h"

class ZValueButton : public ZParameterControl
{
public:
    ZValueButton(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned);
    // Grows horizontally only.
    uint8_t GetResizableAxes() const override { return ZResizableAxes::kHorizontal; }

    void Paint(ZDrawer& drawer, const ZRect& clip) const override { PaintValueContent(drawer, clip); }
    void StoreHelp(ZXMLNode& node) const override;
};
