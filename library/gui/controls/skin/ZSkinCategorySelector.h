#pragma once
// ZSkinCategorySelector: the choice selector of the product editor ("menu" layout elements): the current choice
// of a stepped value as text on a nine-sliced skin image, optionally with arrows at both ends. Clicks on the arrow
// zones step, a click between them opens the list of choices, click switching steps on any click (back with the
// right button), the wheel and the up and down keys step. Choices written "Category # Name" can hide their
// category. Every edit reaches the value's binding as an edit of its own. GUI thread only.
//
//   auto* menu = new ZSkinCategorySelector(&panel, ZString("Mode"), nullptr, false);
//   menu->LoadFromXML(element, &editorImages);   // without "image", "size" is required
//   menu->SetScale(windowScale);

#include "library/gui/controls/base/ZValueControl.h"
#include "library/gui/controls/skin/ZFontDescription.h"
#include "library/gui/images/ZImageRegistry.h"

class ZSkinCategorySelector : public ZValueControl
{
public:
    // A child of parent (which owns it), focusable; the value may be null (nothing to show or step).
    ZSkinCategorySelector(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned);
    ~ZSkinCategorySelector() override;

    using ZValueControl::LoadFromXML;
    // Reads the skin; throws the required-attribute error when there is neither an "image" nor a "size".
    virtual void LoadFromXML(const ZXMLNode& node, ZImageRegistry* images);
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    bool OnInputEvent(const ZInputEvent& event) override;
    // The hand over the arrow zones, the arrow elsewhere.
    ZCursorKind GetCursorAt(ZPoint point) const override;

    // The window's scale; selects the face for it.
    void SetScale(ZSkinScale scale);
    ZSkinScale GetScale() const { return scale_; }

    // The text shown for the value's text: the category and " # " removed with hidecategory, then transformed.
    ZString GetShownText(const ZString& valueText) const;
    // Where a press lands: -1 the back zone, +1 the forward zone, 0 between (own coordinates).
    int32_t GetZoneAt(ZPoint point) const;

    // The loaded skin (tests).
    const ZFontDescription& GetFontDescription() const { return font_; }
    bool GetClickSwitch() const { return clickSwitch_; }
    bool GetShowArrows() const { return showArrows_; }

private:
    void StepChoiceIndex(int32_t direction);
    void PaintImage(ZDrawer& drawer, bool enabled) const;
    void PaintArrows(ZDrawer& drawer, uint8_t alpha) const;

    ZFontDescription font_;
    ZPoint arrowZone_;  // "arrowwidth", "arrowheight"
    mutable ZImageList image_, imageDisabled_;
    ZSkinScale scale_;
    ZColor background_{0u};
    ZPoint corner_;
    ZPoint contentCorner_;
    double resize_ = 1.0;
    uint8_t disabledAlpha_ = 30;
    uint8_t bitmapAlpha_ = 255;
    bool showArrows_ = false;
    bool clickSwitch_ = false;
    bool hideCategory_ = false;
    ZColor arrowColor_{0u};
    ZColor arrowFillColor_{0u};
    int32_t arrowX_ = 0;
    int32_t arrowWidth_ = 0;
    int32_t arrowHeight_ = 0;
};
