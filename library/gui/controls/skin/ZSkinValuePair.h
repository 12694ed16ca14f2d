#pragma once
// ZSkinValuePair: the value setter of the product editor ("set" layout elements): an invisible rectangle that sets
// its value to a fixed one when clicked, given as a position ("ratio") or as a text the value reads ("value"). The
// change reaches the parameter through the control's binding as one edit of its own. GUI thread only.
//
//   auto* setter = new ZSkinValuePair(&panel, ZString("Small"), nullptr, false);
//   setter->LoadFromXML(element, &editorImages);   // throws the required-attribute error

#include "library/gui/controls/base/ZValueControl.h"
#include "library/gui/controls/skin/ZSkinAttributes.h"

class ZImageRegistry;

class ZSkinValuePair : public ZValueControl
{
public:
    // A child of parent (which owns it); the value may be null (a click then does nothing).
    ZSkinValuePair(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned);

    using ZValueControl::LoadFromXML;
    // "value" (required text), "ratio" (only when present), "size" (required). The images are not used.
    virtual void LoadFromXML(const ZXMLNode& node, ZImageRegistry* images);
    // Draws nothing.
    void Paint(ZDrawer&, const ZRect&) const override {}
    // A left press sets the value; everything else goes on to the base.
    bool OnInputEvent(const ZInputEvent& event) override;
    // The hand, everywhere.
    ZCursorKind GetCursorAt(ZPoint) const override { return ZCursorKind::Hand; }

    // The position a click sets: the ratio when it is 0 or more, else the value's reading of the text.
    double GetTargetPosition() const;
    // The "value" text a click sets (the displayed value text is the base's).
    const ZString& GetTargetText() const { return valueText_; }
    double GetRatio() const { return ratio_; }

private:
    ZString valueText_;
    double ratio_ = -1.0;  // below 0: not given
};
