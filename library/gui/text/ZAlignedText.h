#pragma once
// The text entry every text of the GUI goes through: the drawer's aligned text, preceded by a contrast shadow
// (one pixel right and down, the colour inverted, the alpha scaled by the drawer's text shadow strength) for
// faces of 11 pixels line height or more. GUI thread only; never throws.
#include "library/gui/draw/ZDrawer.h"

class ZFont;

// The rectangle is moved by the drawer's origin offset first. Nothing for a colour of alpha 0 or a font
// without face.
void AlignedTextOutWithShadow(ZDrawer& drawer, const ZFont& font, const ZRect& rect, const ZString& text,
                              ZTextFlags flags, ZColor color, ZBlendMode mode);
