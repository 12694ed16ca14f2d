#pragma once
// The element groups of the textured style's sliders (trackers, vertical trackers, progress bars), push and
// caption buttons, check boxes and radio buttons, scroll bars, and the bars of tab sets and menu bars; and the
// slider layout: track, value button, travel and pointer for a control's rectangle. GUI thread only.

#include "library/gui/styles/ZStyleElement.h"

#include <cstdint>

class ZStyle;

class ZStyleSliderElement
{
public:
    bool vertical = false;
    ZStyleElement track;  // "image"
    ZStyleElement filled;  // "selector"
    ZStyleElement valueButton;
    ZStyleElement pointer;
    int32_t selectorOverlay = 0;
    int32_t borderSize = 0;
    int32_t valueBorderSize = 0;
    int32_t resizePointerX = 1;
    int32_t resizePointerY = 1;
    bool valueButtonEnabled = false;
    bool pointerEnabled = false;

    struct Layout
    {
        ZRect track;
        ZRect valueButton{0, 0, -1, -1};
        ZPoint pointerSize{0, 0};
        // The pixels along the axis of the values 0 and 1 (vertical: start is the bottom).
        int32_t start = 0;
        int32_t end = 0;
    };
    // The layout in the control's rectangle; the value button only when shown and enabled.
    Layout GetLayout(const ZRect& rect, bool valueButtonShown, ZStyle& style) const;
    void Reset();
};

// Push and caption buttons: the button and how far its content moves while pressed.
class ZStyleButtonElement
{
public:
    ZStyleElement image;
    int32_t contentMoveX = 0;
    int32_t contentMoveY = 0;
    void Reset() { image.Reset(); }
};

// Check boxes and radio buttons: the frame, the three marks and the space between mark and caption.
class ZStyleCheckElement
{
public:
    ZStyleElement image;
    ZStyleElement on;
    ZStyleElement off;
    ZStyleElement grayed;
    int32_t contentSpace = 2;
    void Reset();
};

// Scroll bars: the track and locator, their dark variants, the arrow zones, the smallest locator and the
// thickness.
class ZStyleScrollBarElement
{
public:
    ZStyleElement image;
    ZStyleElement locator;
    ZStyleElement imageDark;
    ZStyleElement locatorDark;
    ZPoint arrowSize{0, 0};  // scaled along x, along y
    ZPoint minLocatorSize{0, 0};
    int32_t scrollBarSize = 0;
    void Reset();
};

// Tab sets and menu bars: the bar, an item and the selected item.
class ZStyleListItemElement
{
public:
    ZStyleElement image;
    ZStyleElement item;
    ZStyleElement selectedItem;
    void Reset();
};
