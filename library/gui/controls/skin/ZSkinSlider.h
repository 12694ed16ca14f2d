#pragma once
// ZSkinSlider: the slider of the product editor, its look entirely from skin images: a thumb moving along a track
// (or along a path of three points), with a coloured value bar and a highlight image lit from the default position
// to the value, a drop shadow under the thumb and a background colour. Editing is the parameter control's, at half
// the coarse drag speed; the slider gives its look, its thumb and its drag direction. GUI thread only.
//
//   auto* slider = new ZSkinSlider(&panel, ZString("Width"), value, false);
//   slider->LoadFromXML(element, &editorImages);   // throws "Slider requires size if there are no images."
//   slider->SetScale(windowScale);

#include "library/gui/controls/base/ZParameterControl.h"
#include "library/gui/controls/skin/ZSkinAttributes.h"
#include "library/gui/images/ZImageRegistry.h"

#include <cstdint>

class ZSkinSlider : public ZParameterControl
{
public:
    ZSkinSlider(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned);
    ~ZSkinSlider() override;

    using ZParameterControl::LoadFromXML;
    // Reads the skin; throws ZException "Slider requires size if there are no images." and the required-attribute
    // error of a vertical slider without "size" and "height". A missing image only leaves its part out.
    virtual void LoadFromXML(const ZXMLNode& node, ZImageRegistry* images);
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;

    void SetScale(ZSkinScale scale);
    ZSkinScale GetScale() const { return scale_; }

    // The thumb's rectangle (device pixels, fractional) for the value.
    ZRectF GetThumbRect() const;
    bool IsVertical() const { return vertical_; }
    bool IsPathMode() const { return pathMode_; }
    int32_t GetBorder() const { return border_; }

private:
    double ValuePosition() const;
    void PaintTrackImage(ZDrawer& drawer, ZImageList& normal, ZImageList& disabled, const ZRect& track,
                         int32_t extraAlpha, bool enabled, double* k) const;
    void PaintThumb(ZDrawer& drawer, bool enabled) const;

    mutable ZImageList image_, imageDisabled_;
    mutable ZImageList shadow_, shadowDisabled_;
    mutable ZImageList background_, backgroundDisabled_;
    mutable ZImageList highlight_, highlightDisabled_;
    uint8_t disabledAlpha_ = 30;
    bool pathMode_ = false;
    bool vertical_ = true;
    bool subpixel_ = true;
    ZPointF pos0_, pos1_, pos2_;
    ZPointF thumbHalf_;
    ZColor barColor_{0u};
    ZColor backgroundColor_{0u};
    ZPoint bgSmaller_;
    ZPoint bgShift_;
    int32_t border_ = 0;
    ZPoint bgCorner_;
    int32_t start_ = 0;
    uint8_t shadowAlpha_ = 128;
    uint8_t highlightAlpha_ = 255;
    uint8_t bitmapAlpha_ = 255;
    uint8_t backgroundBitmapAlpha_ = 255;
    ZSkinScale scale_;
};
