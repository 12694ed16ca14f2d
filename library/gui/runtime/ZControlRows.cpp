// Labelled rows: a caption beside a control in a two-column grid, the way dialogs and settings panels are built.
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZStandardControlFactory.h"

ZControl* ZControl::AddLabelledRow(const ZString& caption, ZControl& control)
{
    // In a two-column grid each call fills one row: the grid's cursor puts the label first, the control second.
    ZLayout* layout = layouts_.empty() ? &AddLayout<ZGridLayout>(2) : layouts_.back().get();
    ZControl* label = ZStandardControlFactory::Label(*this, control.GetName() + ZString("Label"), caption);
    label->GetCell().stretchX = 0;
    label->GetCell().stretchY = 0;
    layout->Add(*label);
    control.GetCell().stretchX = 100;
    control.SetLinkedControl(label);
    layout->Add(control);
    return label;
}
