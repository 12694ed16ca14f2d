#pragma once
// The control structure file, a developer aid of the editor: a window's control tree with each control's flags,
// geometry and layouts, as "ControlStructure_" + the control's name + ".xml" (XML text) in the "!temp" folder of
// the user data folder; and the caption shortcut that writes it (right click with Ctrl, Shift and Alt) or a
// screenshot (Ctrl and Shift). Failures are shown in a warning box, never passed on. GUI thread only.

#include "library/core/strings/ZString.h"

#include <cstdint>

class ZControl;
class ZModule;
class ZXMLNode;

namespace ZControlStructure
{
// Visible itself and every ancestor, and of a size above 0 both ways.
bool IsShown(const ZControl& control);
bool IsEnabledInTree(const ZControl& control);
// Every control below it.
int32_t CountDescendants(const ZControl& control);
// The control's attributes, a "layout" element per layout (the names of the controls it places, each followed by
// ", "), then a "control" element per sub-control, filled alike.
void WriteNode(const ZControl& control, ZXMLNode& element);
// Writes the file (an existing one is replaced); returns its path. Throws the folder's and the writer's errors.
ZString Write(const ZControl& control);
// Write, a failure shown in a warning box.
void Export(const ZControl& control);
}  // namespace ZControlStructure

// The caption's right-click shortcut for the window control: nothing without a native window or unless Ctrl and
// Shift are held (modifier bits 0x10 and 0x40); with Alt (0x20) as well the control structure, else a screenshot
// filed under the module's title.
void HandleCaptionExportClick(ZControl& window, uint32_t modifiers, const ZModule* module);
