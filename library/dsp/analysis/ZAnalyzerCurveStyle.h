#pragma once
// The small stored records of the spectrum analyser: the look of each curve slot and of the comparison curve,
// the 1024-point comparison curve, and the five stops of the sonogram's colour map, each with its bidirectional
// store on one element.

#include "library/io/xml/ZStoreContext.h"

#include <cstdint>

struct ZAnalyzerCurveStyle
{
    float Fill = 1.0f;  // opacity of the area under the curve
    float Line = 1.0f;  // opacity of the line
    int32_t LineWidth = 1;
    bool Peaks = false;  // peak labels on source A's curve
    bool ShowColorValues = false;  // a strip of the levels through the colour map at the bottom of the plot
    bool ShowColorValuesFill = false;  // that strip over the whole plot at half opacity
    uint32_t Color0 = 0;  // 0xAARRGGBB: source A's curve when two signals are shown; alpha 0: the view's own
    uint32_t Color1 = 0;  // source B's curve, and source A's when one signal is shown
    uint32_t DefaultColor0 = 0;
    uint32_t DefaultColor1 = 0;

    // "Fill", "Line", "LineWidth", "Peaks", "ShowColorValues", "ShowColorValuesFill", "Color0", "Color1"
    // (RRGGBBAA), each written only when it differs from its absent value.
    void Store(const ZStoreContext& context);
};

// Loads or saves 1024 floats as the element's own binary value (4096 bytes, little-endian). A stored value of
// another size of at least 4 bytes is read as size / 4 floats stretched to 1024 points; fewer than 4 bytes keep
// the curve. A short read throws "Could not read the required data from stream." and leaves the curve as it was.
void StoreComparisonCurve(float* curve, const ZStoreContext& context);
// "Color0" .. "Color4": a save writes all five, a load sets only those present.
void StoreColorList(uint32_t* colors, const ZStoreContext& context);
// count values brought to exactly 1024 points in target by linear interpolation (source may be target).
void ResampleTo1024(float* source, int32_t count, float* target);

// The colour text of the stores: RRGGBBAA, read back eight characters as RRGGBBAA, any other length as RRGGBB
// with alpha 255.
uint32_t ReadColorText(const ZString& text);
