#pragma once
// ZSkinValueDisplay: the value text of a multiparameter ("12.5 dB") in the product editor, over an optional skin
// image, with an optional value bar filled from the default position to the value. It edits like a knob (the
// parameter control's drag, wheel, keys, text entry and menu). GUI thread only.
//
//   auto* display = new ZSkinValueDisplay(&panel, ZString("TimeValue"), value, false);
//   display->LoadFromXML(element, &editorImages);   // a "units" element; throws nothing of its own
//   display->SetScale(windowScale);

#include "library/gui/controls/base/ZParameterControl.h"
#include "library/gui/controls/skin/ZFontDescription.h"
#include "library/gui/images/ZImageRegistry.h"

#include <cstdint>

class ZSkinValueDisplay : public ZParameterControl
{
public:
    // A child of parent (which owns it), showing the value object's text (null: nothing is drawn).
    ZSkinValueDisplay(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned);
    ~ZSkinValueDisplay() override;

    using ZParameterControl::LoadFromXML;
    // Reads the skin from the layout element, images from the editor's set (may be null: the global registry).
    virtual void LoadFromXML(const ZXMLNode& node, ZImageRegistry* images);
    // Nothing at all while the value text is empty.
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;

    // The window's scale, which skin lengths are multiplied by; selects the text's face for it.
    void SetScale(ZSkinScale scale);
    ZSkinScale GetScale() const { return scale_; }

    ZFontDescription& GetFontDescription() { return font_; }
    ZColor GetBarColor() const { return barColor_; }

private:
    // The image layer; returns the factor the bar's corners follow (the image's corners shrank by it).
    double PaintImage(ZDrawer& drawer, bool enabled) const;
    void PaintBar(ZDrawer& drawer, double k, bool enabled) const;

    ZFontDescription font_;
    ZSkinScale scale_;
    mutable ZImageList image_, imageDisabled_;
    ZPoint corner_;
    ZPoint barCorner_;
    ZPoint barBorder_;
    ZPoint barOffset_;
    double resize_ = 1.0;
    uint8_t bitmapAlpha_ = 255;
    ZColor barColor_{0u};
    int32_t barRounding_ = 0;
};
