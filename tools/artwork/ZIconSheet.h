#pragma once
// The contact sheet of the standard icons and cursors (docs/icon-contact-sheet.png): every icon read back from its
// compressed stream as the style decodes it, light on the product's panel at the icon sizes of scales 1, 1.25, 1.5
// and 2 (13 and 26 pixels as drawn, 16 and 20 resampled from them) and the small one four times enlarged to show its
// pixels; then the sixteen cursors as an X server shows them (alpha below 50 transparent) on a light and a dark
// ground, their hot spots marked beside them.

#include "library/core/strings/ZString.h"
#include "library/gui/draw/ZBitmap.h"

void DrawIconSheet(ZBitmap& sheet);
// The sheet as a PNG file; the PNG writer's exceptions pass on.
void WriteIconSheet(const ZString& path);
