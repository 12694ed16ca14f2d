#pragma once
// The framed elements of the textured style (window, panel, control, display, editor, edit, menu): a frame and
// three caption elements, one per caption size, each with the metrics that place a caption band, its title and
// its buttons. GUI thread only.

#include "library/gui/styles/ZStyleElement.h"

#include <array>
#include <cstdint>

class ZControl;
class ZDrawer;
class ZTexturedStyle;

// A caption band's element and where its title and buttons go.
class ZStyleCaption : public ZStyleElement
{
public:
    bool textColorBW = true;  // "captiontextcolorbw": the title in black or white
    int32_t captionFont = 0;
    int32_t captionHeight = 0;
    int32_t topBorder = 0;
    int32_t captionImageHeight = 0;
    int32_t contentTopBorder = 0;
    int32_t contentBottomBorder = 0;
    int32_t contentLeftBorder = 0;
    int32_t contentRightBorder = 0;
    int32_t textOffset = 0;
    bool backgroundUnderCaption = false;
    bool paintHighCaption = true;
    bool centerText = true;
};

class ZStyleFrameElement
{
public:
    ZStyleElement frame;
    // Small, normal and large (caption sizes 1 to 3).
    std::array<ZStyleCaption, 3> captions;

    // The caption element of a caption size; null for 0 and sizes above 3.
    const ZStyleCaption* GetCaption(int32_t captionSize) const
    {
        return captionSize >= 1 && captionSize <= 3 ? &captions[size_t(captionSize - 1)] : nullptr;
    }
    // Releases every element's images and zeroes their borders (before a reload).
    void Clear();
    // Paints a framed control and its caption band into the rectangle in the state, then the caption text.
    void Paint(const ZControl& control, ZDrawer& drawer, ZTexturedStyle& style, const ZRect& rect,
               ZControlState state) const;
};
