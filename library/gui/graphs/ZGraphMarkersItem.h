#pragma once
// ZGraphMarkersItem: vertical marker lines across the plot of an editing graph at given positions along X (the
// graph's normalised 0 .. 1), in its colour (by default the style's colour 1 at half its alpha); lines outside the
// view are left out. It takes no input. GUI thread only.

#include "library/gui/graphs/ZGraphEditorItem.h"

#include <vector>

class ZGraphMarkersItem : public ZGraphEditorItem
{
public:
    ZGraphMarkersItem();

    // The positions, normalised; the owner repaints the graph.
    std::vector<double> Positions;

    void Paint(ZGraphEditorControl& editor, ZDrawer& drawer) override;
};
