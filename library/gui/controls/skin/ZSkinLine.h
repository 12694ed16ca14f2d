#pragma once
// ZSkinLine: the needle of the product editor ("needle" layout elements): a line from a fixed centre whose
// direction follows its value. The needle keeps the length of the min vector and points along the linear blend of
// the min and max vectors (not an interpolated angle), so a value between two opposite vectors shortens nothing
// but passes through the centre. It shows the value its binding keeps (no input of its own). GUI thread only.
//
//   auto* needle = new ZSkinLine(&panel, ZString("Meter"), nullptr, false);
//   needle->SetBounds(x, y, 0, 0);                 // placed before it loads: the points are relative to it
//   needle->LoadFromXML(element, &editorImages);   // throws the required-attribute error
//   needle->SetScale(windowScale);

#include "library/gui/controls/base/ZValueControl.h"
#include "library/gui/controls/skin/ZSkinAttributes.h"

class ZImageRegistry;

class ZSkinLine : public ZValueControl
{
public:
    // A child of parent (which owns it), of control type NoBackground; the value may be null (the needle rests
    // on its min vector).
    ZSkinLine(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned);

    using ZValueControl::LoadFromXML;
    // "size", "center", "min", "max" (required; the points in the editor's coordinates, kept relative to the
    // control), "color", "linewidth" (4), "disabledalpha". The images are not used.
    virtual void LoadFromXML(const ZXMLNode& node, ZImageRegistry* images);
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;

    void SetScale(ZSkinScale scale) { scale_ = scale; }
    ZSkinScale GetScale() const { return scale_; }
    // The line's two ends in device pixels for the value's position.
    struct Ends
    {
        ZPointF from;
        ZPointF to;
    };
    Ends GetEnds() const;

private:
    ZPoint centre_;
    ZPoint min_;
    ZPoint max_;
    ZColor color_{0xFF000000u};
    int32_t lineWidth_ = 1;
    ZSkinScale scale_;
    uint8_t disabledAlpha_ = 30;
};
