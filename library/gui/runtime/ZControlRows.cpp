// Labelled rows: a caption beside a control in a two-column grid, the way dialogs and settings panels are built.
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZStandardControlFactory.h"

#include <algorithm>

ZControl* ZControl::AddLabelledRow(const ZString& caption, ZControl& control)
{
    ZLayout* layout = layouts_.empty() ? &AddLayout<ZGridLayout>(2) : layouts_.back().get();
    // The next free row of a grid: below every control it holds.
    int32_t row = 0;
    for (const ZControl* placed : layout->GetControls())
        row = std::max(row, std::max(0, placed->GetCell().row) + std::max(1, placed->GetCell().rowSpan));
    ZControl* label = ZStandardControlFactory::Label(*this, control.GetName() + ZString("Label"), caption);
    label->GetCell().stretchX = 0;
    label->GetCell().stretchY = 0;
    label->GetCell().column = 0;
    label->GetCell().row = row;
    layout->Add(*label);
    control.GetCell().stretchX = 100;
    control.GetCell().column = 1;
    control.GetCell().row = row;
    control.SetLinkedControl(label);
    layout->Add(control);
    return label;
}
