#pragma once
// ZSkinText: a static text of the product editor ("text" layout elements), drawn with a font description in the
// control's rectangle. GUI thread only.
//
//   auto* text = new ZSkinText(&panel, ZString("Title"));
//   text->LoadFromXML(element, &editorImages);   // throws the required-attribute error without "size"
//   text->SetScale(windowScale);

#include "library/gui/controls/skin/ZFontDescription.h"
#include "library/gui/runtime/ZControl.h"

class ZImageRegistry;

class ZSkinText : public ZControl
{
public:
    // A child of parent (which owns it), of control type NoBackground.
    ZSkinText(ZControl* parent, const ZString& name);

    using ZControl::LoadFromXML;
    // The font attributes, "text" (transformed once, as it is painted), "size" (required). No images.
    virtual void LoadFromXML(const ZXMLNode& node, ZImageRegistry* images);
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;

    // The window's scale; selects the face for it.
    void SetScale(ZSkinScale scale);
    ZSkinScale GetScale() const { return scale_; }
    const ZString& GetText() const { return text_; }
    const ZFontDescription& GetFontDescription() const { return font_; }

protected:
    // Draws text (as given) with the font description in the control's rectangle.
    void PaintText(ZDrawer& drawer, const ZString& text) const;

private:
    ZFontDescription font_;
    ZString text_;
    ZSkinScale scale_;
};
