/*
 * Sets up a focusless container at construction; the bordered flag picks its control type and help
 * handling.
 */
#include "library/gui/controls/statics/ZPanel.h"

ZPanel::ZPanel(ZControl* parent, const ZString& name, bool bordered) : ZControl(parent, name)
{
    SetTabStop(false);
    SetPointerPassive(true);
    SetControlType(bordered ? ZControlType::Panel : ZControlType::Empty);
    if (!bordered)
        SetUsesParentHelp(true);
}
