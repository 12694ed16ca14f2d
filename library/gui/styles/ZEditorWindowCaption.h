#pragma once
// The caption bar of an editor's own window (the envelope window, the signal generator's floating windows and its
// step sequencer, the tuner's settings): the window keeps a strip at its top that the style's caption bar stands
// over, with the window's title and its header items (the preset bar's buttons). GUI thread only.
//
//   AddEditorWindowCaption(*this);     // once, before the window's other layouts
//   SizeEditorWindowCaption(*this);    // with its style, before the window's minimum sizes are computed
//   ...                                // the window's layout
//   PlaceEditorWindowCaption(*this);   // after it

class ZControl;

// Gives the window a caption and adds the strip at its top, empty until the window has a style.
void AddEditorWindowCaption(ZControl& window);
// A modal window made over a styled window without a style of its own paints in its owner's, which its modal run
// gives it only as it shows: given before it is laid out, its sizes and its caption bar are measured in it. Only for
// a window that lives no longer than its modal run: the style may be replaced after it.
void TakeOwnersStyle(ZControl& window);
// The strip as high as the style's caption (nothing without a style).
void SizeEditorWindowCaption(ZControl& window);
// The caption bar over the strip at the window's width, with its buttons (nothing without a style).
void PlaceEditorWindowCaption(ZControl& window);
