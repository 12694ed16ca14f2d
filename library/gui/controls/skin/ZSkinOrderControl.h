#pragma once
// ZSkinOrderControl: the order control of the product editor ("order" layout elements). Its items come from the
// skin (captions and colours from "items" and "itemcolors", or the frames of an image strip) unless its
// multiparameter filled them first; each item is a rounded colour box with its caption in the element's font, or
// the item's own frame of the strip. Ordering, dragging and the value are the order control's. GUI thread only.
//
//   auto* order = new ZSkinOrderControl(&panel, ZString("Order"), nullptr);
//   order->LoadFromXML(element, &editorImages);   // item count or colours wrong, "size" or "count" missing
//   order->SetScale(windowScale);
//   ZParameterBinding::Bind(*order, multiParameter, bindings);

#include "library/gui/controls/order/ZOrderControlValue.h"
#include "library/gui/controls/skin/ZFontDescription.h"
#include "library/gui/images/ZImageRegistry.h"

#include <cstdint>

class ZSkinOrderControl : public ZOrderControlValue
{
public:
    // A child of parent (which owns it) showing the value object (borrowed; null until bound).
    ZSkinOrderControl(ZControl* parent, const ZString& name, ZBoundValue* value, bool owned = false);
    ~ZSkinOrderControl() override;

    using ZOrderControlValue::LoadFromXML;
    // Reads the skin from the layout element, images from the editor's set (may be null: the global registry).
    // Throws ZException "Unusable number of items for order control." (fewer than 2 or more than 12),
    // "Incorrect number of item colors for order control.", and the required-attribute error without "size" (or
    // "count" with an image).
    virtual void LoadFromXML(const ZXMLNode& node, ZImageRegistry* images);
    // n skin pixels at the control's own scale.
    int32_t ScaleSize(int32_t n) const override;
    // The item's frame of the strip, or its rounded box and caption; a switched-off item faded.
    void PaintItem(ZDrawer& drawer, int32_t position, int32_t item, const ZRect& rect, bool current) const override;

    // The window's scale, which skin lengths are multiplied by (the captions' font follows it).
    void SetScale(ZSkinScale scale);
    ZSkinScale GetScale() const { return scale_; }
    bool HasImages() const { return image_.GetCount() > 0; }

private:
    ZFontDescription font_;
    mutable ZImageList image_, imageDisabled_;
    ZSkinScale scale_;
    int32_t round_ = 0;
    uint8_t disabledAlpha_ = 30;
};
