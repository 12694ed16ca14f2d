/*
 * Shows a bound double as a vertical line in a graph and lets the mouse set it. Paint turns the
 * value into a fraction of Minimum to Maximum and then into a pixel column; ValueAt goes the
 * opposite way for the mouse. A press sets dragging_, later moves pass through MoveTo while it is
 * set, and the release clears it, which also ends the label.
 */
#include "library/gui/generators/ZGraphPositionMark.h"

#include "library/gui/draw/ZDrawer.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/graphs/ZGraphHint.h"

#include <algorithm>
#include <cmath>

ZGraphPositionMark::ZGraphPositionMark()
{
    ColorIndex = 2;
    AlphaFactor = 0.9f;
}

void ZGraphPositionMark::Paint(ZGraphEditorControl& editor, ZDrawer& drawer)
{
    const ZRect plot = editor.GetPlotRect();
    // The negated comparison also rejects NaN limits, and an equal pair would divide by zero
    // below.
    if (Value == nullptr || !(Maximum > Minimum) || plot.right < plot.left || plot.bottom < plot.top)
        return;
    const double x = (std::clamp(*Value, Minimum, Maximum) - Minimum) / (Maximum - Minimum);
    // In a zoomed view a mark outside the visible span is left out, not pinned to the edge.
    if (!(x >= editor.GetMinX() && x <= editor.GetMaxX()))
        return;
    const int32_t column = int32_t(std::lround(editor.NormalToPixelX(x)));
    drawer.FillRectangle(ZRect{column, plot.top, column, plot.bottom}, GetColor(drawer), ZBlendMode::AlphaBlend);
    if (dragging_ && ShowLabel)
    {
        // The hint's own contrast colour.
        ZColor color(0u);
        DrawGraphHint(editor, drawer, GetLabelText(editor), color, ZPoint{column, plot.top});
    }
}

ZString ZGraphPositionMark::GetLabelText(const ZGraphEditorControl& editor) const
{
    if (Value == nullptr || !(Maximum > Minimum))
        return ZString();
    return editor.FormatXValue((std::clamp(*Value, Minimum, Maximum) - Minimum) / (Maximum - Minimum));
}

double ZGraphPositionMark::ValueAt(const ZGraphEditorControl& editor, int32_t x) const
{
    // The clamp holds a drag beyond the plot at the end of the range. With limits 10 and 20, n =
    // 0.25 gives 12.5.
    const double n = std::clamp(editor.PixelToNormalX(double(x)), 0.0, 1.0);
    return Minimum + n * (Maximum - Minimum);
}

void ZGraphPositionMark::MoveTo(ZGraphEditorControl& editor, int32_t x)
{
    const double v = ValueAt(editor, x);
    // Moves that give the same value, such as those past the end, cause no repaint and no event.
    if (v == *Value)
        return;
    *Value = v;
    editor.Invalidate();
    ZEvent24::PayloadType payload{nullptr, this, {0}};
    changeEvent_.ExecuteImmediately(&payload);
}

bool ZGraphPositionMark::OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event)
{
    if (Value == nullptr || !(Maximum > Minimum))
        return false;
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
    case ZInputKind::DoubleClick:
    {
        const ZRect plot = editor.GetPlotRect();
        // Alt belongs to the graph's zoom rectangle.
        if (event.button != ZMouseButton::Left || (event.modifiers & kModifierAlt) != 0 ||
            !ContainsRect(plot, ZRect{event.x, event.y, event.x, event.y}))
            return false;
        dragging_ = true;
        MoveTo(editor, event.x);
        return true;
    }
    case ZInputKind::MouseMove:
        if (!dragging_)
            return false;
        MoveTo(editor, event.x);
        return true;
    case ZInputKind::MouseUp:
        // Releasing another button leaves the drag running.
        if (!dragging_ || event.button != ZMouseButton::Left)
            return false;
        dragging_ = false;
        // The label goes.
        editor.Invalidate();
        return true;
    default:
        return false;
    }
}

ZCursorKind ZGraphPositionMark::GetCursor(ZGraphEditorControl&, ZPoint, uint32_t)
{
    return ZCursorKind::ResizeHorizontal;
}
