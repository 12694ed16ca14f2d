/*
 * Gives the vertical slider its size rules, its text entry area and its help, on top of what the
 * parameter control base does.
 */
#include "library/gui/controls/values/ZVerticalTracker.h"

#include "library/gui/controls/base/ZControlHelp.h"
#include "library/gui/styles/ZStyle.h"

ZVerticalTracker::ZVerticalTracker(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned)
    : ZParameterControl(parent, name, value, valueOwned)
{
    SetEditFlags(0);
    SetControlType(ZControlType::VTracker);
    GetCell().stretchX = 0;
    SetMinimumSize(GetMinimumWidth(), 80);
}

bool ZVerticalTracker::IsTextEntryPoint(ZPoint point) const
{
    // The handle's place comes from the style, so without one no point counts as a text entry
    // point.
    ZStyle* style = FindStyle();
    if (style == nullptr)
        return false;
    const ZRect r = style->GetVTrackerValueButtonRect(*this);
    // Both ends belong to the handle: with left 10 and right 29, x = 29 still hits and x = 30 does
    // not.
    return point.x >= r.left && point.x <= r.right && point.y >= r.top && point.y <= r.bottom;
}

void ZVerticalTracker::StoreHelp(ZXMLNode& node) const
{
    ZParameterControl::StoreHelp(node);
    // The vertical slider shares the value button's title.
    StoreHelpTitle(node, "Value button",
                   "Vertical slider is used in special cases, where the value has vertical meaning. It's operated the "
                   "same way as knobs and value buttons, mainly using vertical dragging.");
}
