/*
 * Draws each visible entry of Positions as a line one pixel wide over the plot's full height. The
 * constructor sets the colour and clears kInteractive; Paint does the rest.
 */
#include "library/gui/graphs/ZGraphMarkersItem.h"

#include "library/gui/draw/ZDrawer.h"
#include "library/gui/graphs/ZGraphEditorControl.h"

#include <cmath>

ZGraphMarkersItem::ZGraphMarkersItem()
{
    ColorIndex = 1;
    AlphaFactor = 0.5f;
    SetFlags(uint8_t(GetFlags() & ~kInteractive));
}

void ZGraphMarkersItem::Paint(ZGraphEditorControl& editor, ZDrawer& drawer)
{
    const ZRect plot = editor.GetPlotRect();
    const double minX = editor.GetMinX(), maxX = editor.GetMaxX();
    if (plot.right < plot.left || plot.bottom < plot.top || !(maxX > minX))
        return;
    const ZColor color = GetColor(drawer);
    for (double x : Positions)
    {
        // Written as a negation so that NaN is skipped as well, before lround would have to
        // convert it.
        if (!(x >= minX && x <= maxX))
            continue;
        const int32_t column = int32_t(std::lround(editor.NormalToPixelX(x)));
        drawer.FillRectangle(ZRect{column, plot.top, column, plot.bottom}, color, ZBlendMode::AlphaBlend);
    }
}
