#pragma once
// The runtime's hooks into the standard controls, which live in a layer above it: the runtime builds menus,
// labelled rows and file selection windows, and asks these hooks for the labels, button rows and panels in
// them. The standard controls install the hooks; without them the runtime uses plain stand-ins (a label is a
// control that carries its text as title; there is no button row and no panel). GUI thread only.
#include "library/core/strings/ZString.h"

#include <cstdint>

class ZControl;

struct ZStandardControlFactory
{
    // A label under parent with the caption text. Owned by parent.
    using MakeLabel = ZControl* (*)(ZControl& parent, const ZString& name, const ZString& caption);
    // A dialog button row of the type (2: "Close") under parent; null for none. Owned by parent.
    using MakeDialogButtonBar = ZControl* (*)(ZControl& parent, int32_t type);
    // Fills a file selection window with its panel.
    using BuildFileSelectionPanel = void (*)(ZControl& window, int32_t modeBits, const ZString& text, void* settings,
                                             bool flag);

    static void Install(MakeLabel label, MakeDialogButtonBar buttonBar, BuildFileSelectionPanel panel);
    static ZControl* Label(ZControl& parent, const ZString& name, const ZString& caption);
    static ZControl* DialogButtonBar(ZControl& parent, int32_t type);
    static void FileSelectionPanel(ZControl& window, int32_t modeBits, const ZString& text, void* settings, bool flag);
};
