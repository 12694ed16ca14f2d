#pragma once
// The contact sheet of the product's artwork (docs/artwork-contact-sheet.png): a knob at 0, 25, 50, 75 and
// 100 % at 1x and 2x (half and full image size, as the editor shows them), every image at its own size, and
// the editor at 1x with every control of the definition in place over the background. Each image is read back
// from its encoded ZIMG file and painted by the software drawer the way its control paints it (the value arc by
// StretchBltArc from straight down, clockwise; a half-size image by the 2 x 2 means the image lists make).

#include "library/core/strings/ZString.h"
#include "library/gui/draw/ZBitmap.h"

class ZProductArtwork;

// The sheet's pixels.
void DrawContactSheet(const ZProductArtwork& artwork, ZBitmap& sheet);
// The sheet as a PNG file; the PNG writer's exceptions pass on.
void WriteContactSheet(const ZProductArtwork& artwork, const ZString& path);
