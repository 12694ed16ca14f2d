#pragma once
// What a style reads of a control besides its type, font and size: the caption it shows, its borders, upper
// case, inversion and text shadow. The control keeps the record; layouts, styles and the controls that draw a
// caption set it. GUI thread only.

#include <cstdint>

struct ZControlLook
{
    // The caption bar: 0 none, 1 small, 2 normal, 3 large.
    uint8_t captionSize = 0;
    // Takes the window border metrics in place of its element's borders.
    bool windowBorder = false;
    // The style's upper-case setting applies to the control's texts.
    bool upperCaseAllowed = false;
    // Set by the style before painting when the control stands on a background that inverts it.
    bool elementInverted = false;
    // The control's own inversion, read together with the style's.
    bool ownInvert = false;
    // Painting asks the style for the alpha of a text shadow.
    bool textShadow = false;
    // The style leaves the inverted flag alone (the caption panel and its title area: caption painting sets it).
    bool keepInversion = false;
    // The inversion list rows, tabs and menu-bar items take when their element inverts by the parent.
    bool secondInvert = false;
    // A window that resizes by its borders shows the resize grip in its bottom-right corner.
    bool grip = false;
    // The caption's buttons: bit 0 close, bit 1 maximise, bit 2 minimise, bit 4 collapse (with the collapsible
    // flag).
    uint8_t captionOptions = 0;
    bool collapsible = false;
};
