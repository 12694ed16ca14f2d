#pragma once
// What a graph item needs of the editor that shows it: the plot rectangle in pixels and the visible part of
// the value ranges as fractions (a zoomed editor shows less than 0 .. 1). The graph editors fill it.

#include <cstdint>

struct ZGraphViewport
{
    int32_t plotLeft = 0;
    int32_t plotTop = 0;
    int32_t plotRight = 0;
    int32_t plotBottom = 0;
    double visibleX0 = 0.0;
    double visibleX1 = 1.0;
    double visibleY0 = 0.0;
    double visibleY1 = 1.0;
};

// Item flag bits: the item's X follows the editor's horizontal view window, its Y the vertical one.
constexpr uint8_t kGraphFollowsHorizontalView = 0x20;
constexpr uint8_t kGraphFollowsVerticalView = 0x40;
