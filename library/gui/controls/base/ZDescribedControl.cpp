/*
 * Adds a control to its layout, loads its description, then lets the layout read its attributes
 * for that child.
 */
#include "library/gui/controls/base/ZDescribedControl.h"

#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/layouts/ZLayout.h"

void PlaceDescribedControl(ZControl& control, const ZXMLNode& node, ZLayout* layout)
{
    if (layout != nullptr)
        layout->Add(control);
    control.LoadFromXML(node);
    if (layout != nullptr)
        layout->LoadChildAttributes(control, node);
}
