#pragma once
// The knob and rotator elements of the textured style: the knob image (a filmstrip, a rotated picture or a
// shape), a centre variant for bipolar values, the selector dot, the value arc, the background, the value button,
// and where the label and value texts go. Painting binds the image and arc states to the value being shown.
// GUI thread only; the bound value lives in the element, so two knobs never paint at once.

#include "library/gui/styles/ZStyleElement.h"

#include <cstdint>

class ZControl;
class ZDrawer;
class ZTexturedStyle;

class ZStyleKnobElement
{
public:
    bool enabled = false;  // a context variant is used only when enabled
    ZStyleElement image;
    ZStyleElement centerImage;
    ZStyleElement selector;
    ZStyleElement arc;
    ZStyleElement background;
    ZStyleElement valueButton;
    double baseAngle = 0.7853981633974483;  // pi / 4: the gap at the bottom is twice this
    double selectorRatio = 0.5;
    int32_t valueButtonOffsetX = 0;
    int32_t valueButtonOffsetY = 0;
    bool hasCenterImage = false;
    bool hasArc = false;
    bool hasBackground = false;
    bool valueButtonEnabled = false;
    bool pointerEnabled = false;
    bool multiImage = false;
    bool centerText = true;
    bool upperCaseName = true;
    int32_t labelFont = 1;
    int32_t unitsFont = 0;
    ZStyleColorization labelColorization;
    ZStyleColorization unitsColorization;
    int32_t valueAlpha = 255;
    int32_t valueLightness = 0;
    // Written before each paint; the image and arc states point here.
    double value = 0;
    double startValue = 0;

    // Releases the images of the image, centre, selector and value button sets (before a reload).
    void Clear();
    // The side of the knob square: the main image's frame width over its oversampling (0 without an image).
    int32_t GetFrameSize() const;
    // Paints the knob or rotator control in the state: background, image, arc, selector, value button, texts.
    void Paint(ZTexturedStyle& style, ZDrawer& drawer, const ZControl& control, ZControlState state);
    // Raises the width and height to the control's label (and full value) text extent.
    void MeasureTexts(ZTexturedStyle& style, const ZControl& control, int32_t& width, int32_t& height) const;
};
