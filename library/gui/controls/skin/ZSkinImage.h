#pragma once
// ZSkinImage: a static picture of the product editor (a panel background, a label, a logo): one named skin image
// over the whole control, a separate image or a lower opacity when disabled. The mouse passes through it to the
// controls beneath. GUI thread only.
//
//   auto* picture = new ZSkinImage(&panel, ZString("Logo"));
//   picture->LoadFromXML(element, &editorImages);   // the control takes the image's natural size

#include "library/gui/controls/skin/ZSkinAttributes.h"
#include "library/gui/images/ZImageRegistry.h"
#include "library/gui/runtime/ZControl.h"

#include <cstdint>

class ZSkinImage : public ZControl
{
public:
    ZSkinImage(ZControl* parent, const ZString& name);
    ~ZSkinImage() override;

    using ZControl::LoadFromXML;
    // "image", "imagedisabled" (without colour adjustments), "alpha", the disabled alpha; the size becomes the
    // natural size of the image (of the disabled one without it; 0 x 0 with neither). Never throws.
    virtual void LoadFromXML(const ZXMLNode& node, ZImageRegistry* images);
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;

    uint8_t GetAlpha() const { return alpha_; }
    uint8_t GetDisabledAlpha() const { return disabledAlpha_; }

private:
    mutable ZImageList image_, imageDisabled_;
    uint8_t alpha_ = 255;
    uint8_t disabledAlpha_ = 30;
};
