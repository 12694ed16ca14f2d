#pragma once
// The small drawings graph editors and their items share: hint boxes over the plot, the selection rectangle of a
// drag, and the contrast colour that keeps handles and hints readable on an item's colour. GUI thread only.

#include "library/core/strings/ZString.h"
#include "library/gui/draw/ZDrawTypes.h"

class ZDrawer;
class ZGlyphLayout;
class ZGraphEditorControl;

// The colour with another alpha, held to 0 .. 255.
ZColor GraphColorWithAlpha(ZColor color, int32_t alpha);

// Largest component 0: white; below 128: brightened until it is 255; else black. The alpha stays.
ZColor GraphContrastColor(ZColor color);

// The hint box with the text at the point (kNearMouse: near the editor's mouse, offset), inside the plot where it
// fits. A colour of alpha 0 becomes the contrast colour of the drawer's colour 1, written back.
void DrawGraphHint(ZGraphEditorControl& editor, ZDrawer& drawer, const ZString& text, ZColor& color, ZPoint point);
// An outline in the background colour, the inside filled with it at about 40 %, the text inside that.
void DrawGraphHintBox(ZDrawer& drawer, const ZString& text, ZColor& textColor, ZColor background,
                      const ZGlyphLayout& font, const ZRect& box);
// The rectangle (its corners ordered in place) filled in the style colour of the index at about a fifth of its
// alpha, outlined in a nearly black colour whose red component is the index.
void DrawSelectionRectangle(ZDrawer& drawer, ZRect& rectangle, int32_t colorIndex);
