#pragma once
// ZGraphView: the visible part of a graph's unit square and the zoom locks, kept by whoever owns the graph's
// settings (an analyser, a module, an editor window) so the zoom survives with them. A plain record: graph
// editors bind to its fields by address. GUI thread only.

#include "library/core/strings/ZString.h"

#include <cstdint>

struct ZStoreContext;

struct ZGraphView
{
    double MinX = 0;
    double MaxX = 1;
    double MinY = 0;
    double MaxY = 1;
    // Zoom locks of the horizontal and vertical zoom bars (stored as "LX", "LY").
    uint8_t LockX = 0;
    uint8_t LockY = 0;

    // Loads or saves the view in the child element `name` of the context's element ("MinX", "MaxX", "MinY",
    // "MaxY", "LX", "LY", each only away from its default); a default view leaves no child behind.
    void StoreRange(const ZStoreContext& context, const ZString& name);
};
