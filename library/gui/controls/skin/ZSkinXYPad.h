#pragma once
// ZSkinXYPad: the XY pad of the product editor ("xypad" layout elements), drawn from skin images: a background
// (nine-sliced or stretched) over an optional colour and a handle image centred on the point of the two values.
// Mapping, dragging (the Alt half rule), keys, the wheel and the sources are the XY pad's; the skin gives the
// images, the handle's size and the pad rectangle, inset so that a handle centred on the pad's edge stays inside
// the control. GUI thread only.
//
//   auto* pad = new ZSkinXYPad(&panel, ZString("Pad"), nullptr, nullptr);
//   pad->LoadFromXML(element, &editorImages);   // "No images are available for an XY pad.", or "size" missing
//   pad->SetScale(windowScale);
//   ZParameterBinding::Bind(*pad, xMultiParameter, bindings);
//   ZParameterBinding::BindMaximum(*pad, yMultiParameter, bindings);

#include "library/gui/controls/skin/ZSkinAttributes.h"
#include "library/gui/controls/xypad/ZXYPad.h"
#include "library/gui/images/ZImageRegistry.h"

#include <cstdint>

class ZSkinXYPad : public ZXYPad
{
public:
    // A child of parent (which owns it) showing the two value objects (borrowed; either may be null until the
    // pad is bound), with four sources at the corners.
    ZSkinXYPad(ZControl* parent, const ZString& name, ZBoundValue* x, ZBoundValue* y);
    ~ZSkinXYPad() override;

    using ZXYPad::LoadFromXML;
    // Reads the skin from the layout element, images from the editor's set (may be null: the global registry).
    // Throws ZException "No images are available for an XY pad." without a handle image, and the required-attribute
    // error without "size".
    virtual void LoadFromXML(const ZXMLNode& node, ZImageRegistry* images);
    // The background colour and image, the sources' lines (circle layout with "paintlines"), then the handle.
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    // The client rectangle inset by half the scaled handle area and the scaled border on each side.
    ZRect GetPadRect() const override;
    // n skin pixels at the pad's own scale.
    int32_t ScaleSize(int32_t n) const override;

    // The window's scale, which skin lengths are multiplied by.
    void SetScale(ZSkinScale scale);
    ZSkinScale GetScale() const { return scale_; }
    // n sources: four stay at the corners; any other count lies on a circle.
    void SetPointCount(int32_t n);

    // The handle image's extent at the scale: its largest variant's size times the scale and "resize".
    ZPoint GetHandleSize() const;

private:
    mutable ZImageList image_, imageDisabled_;
    mutable ZImageList background_, backgroundDisabled_;
    ZSkinScale scale_;
    ZColor backgroundColor_{0u};
    ZColor linesColor_{0xFF000000u};
    ZPoint corner_;
    ZPoint border_;
    ZPoint handleArea_{1, 1};
    double resize_ = 1.0;
    double resizeBackground_ = 1.0;
    uint8_t disabledAlpha_ = 30;
    uint8_t bitmapAlpha_ = 255;
    uint8_t bitmapAlphaBackground_ = 255;
    bool coloredLines_ = true;
    bool paintLines_ = false;
};
