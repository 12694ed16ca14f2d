/*
 * Configures a parameter control as a small value button and adds its help text; input and value
 * handling are inherited from ZParameterControl.
 */
#include "library/gui/controls/values/ZValueButton.h"

#include "library/gui/controls/base/ZControlHelp.h"

ZValueButton::ZValueButton(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned)
    : ZParameterControl(parent, name, value, valueOwned)
{
    SetEditFlags(0);
    SetControlType(ZControlType::Value);
    // No vertical stretch, in line with GetResizableAxes, which allows only horizontal growth.
    GetCell().stretchY = 0;
    SetValueButtonAlpha(-1);
    SetCaptionMetrics(43, 47);
    SetValueCaptionAlpha(180);
    UpdateValueDisplay();
}

void ZValueButton::StoreHelp(ZXMLNode& node) const
{
    // The inherited help goes into the node first, so the title and text below follow it.
    ZParameterControl::StoreHelp(node);
    StoreHelpTitle(node, "Value button",
                   "Value button is an alternative to the knobs and its main advantage is that it is very small. In "
                   "some cases the button simply serves as a clickable item and a menu is shown when clicked. However "
                   "the mouse wheel and other controls still do work.");
}
