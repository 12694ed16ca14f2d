#pragma once
// The drawings of the control images, each on a canvas of the image's size (ZProductArtworkControls.cpp).

#include "tools/artwork/ZArtCanvas.h"

// The knob's face and the dark track of its ring; the value arc lights the same ring.
void DrawKnobFace(ZArtCanvas& canvas);
void DrawKnobArc(ZArtCanvas& canvas, const ZArtColor& accent);
// The slider's track and its lit bar, at the same place.
void DrawSliderTrack(ZArtCanvas& canvas);
void DrawSliderBar(ZArtCanvas& canvas, const ZArtColor& accent);
// The field behind a value text, and the larger one of the toolbar's values.
void DrawValueField(ZArtCanvas& canvas);
void DrawToolbarBox(ZArtCanvas& canvas);
// A 64 x 128 button of that name (off above, on below); false for a name that is no button.
bool DrawButtonImage(ZArtCanvas& canvas, const char* name);
// The XY pad's handle: a ring with lines across the pad.
void DrawCrossHair(ZArtCanvas& canvas, const ZArtColor& accent);
