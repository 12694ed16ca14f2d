#pragma once
// Window screenshots, a developer shortcut of the editor: the window's image, exactly as shown, as the next
// numbered PNG of the product in the "SCREENSHOTS" folder of the user data folder. Failures are shown in a warning
// box, never passed on. GUI thread only.

#include "library/core/strings/ZString.h"

#include <cstdint>

class ZControl;
class ZModule;

namespace ZWindowScreenshot
{
// The title the product's screenshots are filed under: the module title with every "Tessaline " (ASCII case
// ignored) removed.
ZString ProductTitle(const ZString& moduleTitle);
// Captures the control's window and writes it as the first free of product title + "00" ... "99" + ".png" (all
// taken: "99" again) in SCREENSHOTS / product title; returns the path. Throws the folder's and the writer's errors.
ZString Write(ZControl& control, const ZString& moduleTitle);
// Write, with the module's title (none: empty), a failure shown in a warning box.
void Save(ZControl& control, const ZModule* module);
}  // namespace ZWindowScreenshot
