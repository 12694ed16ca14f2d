/*
 * Draws a bound log-frequency value as a vertical line and changes it by horizontal dragging.
 * Painting and hit-testing share PixelOf, so the line is grabbed where it is drawn. A drag works
 * in steps from the last pointer column, which Grab records and Drag moves on.
 */
#include "library/editors/eq/ZEqFrequencyLine.h"

#include "library/core/strings/ZValueText.h"
#include "library/editors/ZPointerHold.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/graphs/ZGraphEditorControl.h"

#include <algorithm>
#include <cmath>

ZEqFrequencyLine::ZEqFrequencyLine() { Name = ZString("Frequency line"); }

// The axis spans three decades, hence the 3: 1 kHz has the value 3 and stands at (3 - 1.301) / 3 =
// 0.566.
double ZEqFrequencyLine::ValueToPosition(double value) { return std::clamp((value - kMinValue) / 3.0, 0.0, 1.0); }

double ZEqFrequencyLine::PositionToValue(double position)
{
    return std::clamp(3.0 * position + kMinValue, kMinValue, kMaxValue);
}

ZString ZEqFrequencyLine::FormatValue(double value) { return FormatFrequency(std::pow(10.0, value)); }

// The result may lie outside the plot when the view is zoomed, so Paint tests it before drawing.
double ZEqFrequencyLine::PixelOf(const ZGraphEditorControl& editor, double value) const
{
    const ZRect plot = editor.GetPlotRect();
    const double vx0 = editor.GetMinX(), vx1 = editor.GetMaxX();
    const double span = vx1 - vx0 != 0.0 ? vx1 - vx0 : 1.0;
    return (ValueToPosition(value) - vx0) * double(plot.right - plot.left) / span + plot.left;
}

void ZEqFrequencyLine::Paint(ZGraphEditorControl& editor, ZDrawer& drawer)
{
    if (value_ == nullptr)
        return;
    const ZRect plot = editor.GetPlotRect();
    // On a whole pixel: a crisp line.
    const float x = float(std::round(PixelOf(editor, *value_)));
    if (x < float(plot.left) || x > float(plot.right))
        return;
    const ZPen pen{GetColor(drawer), IsDragging() ? 2 : 1, ZBlendMode::AlphaBlend};
    drawer.LineF(ZPointF{x, float(plot.top)}, ZPointF{x, float(plot.bottom)}, pen);
    if (IsDragging())
        editor.SetHint(FormatValue(*value_), ZColor(0));
}

bool ZEqFrequencyLine::IsOver(const ZGraphEditorControl& editor, ZPoint point) const
{
    if (value_ == nullptr)
        return false;
    const ZRect plot = editor.GetPlotRect();
    if (point.y < plot.top || point.y > plot.bottom)
        return false;
    // The grab distance scales with the editor but never falls below 2 pixels.
    const double grab = std::max(2.0, editor.ScaleSize(4.0));
    return std::fabs(double(point.x) - PixelOf(editor, *value_)) <= grab;
}

void ZEqFrequencyLine::Drag(ZGraphEditorControl& editor, const ZInputEvent& event)
{
    const ZRect plot = editor.GetPlotRect();
    const double width = std::max(1, plot.right - plot.left);
    const double dx = double(event.x - lastX_);
    // Purely vertical motion changes nothing and fires no change event.
    if (dx == 0.0)
        return;
    // A pixel is the view's share of the axis; finely 0.0002 of the axis whatever the zoom, the pointer held where
    // the drag measures from.
    const bool fine = (event.modifiers & kModifierCtrl) != 0;
    // If the pointer was held at lastX_, the next move is measured from there again. Otherwise
    // lastX_ must follow, or the same distance would be counted twice.
    if (!(fine && HoldPointerAt(editor, ZPoint{lastX_, event.y})))
        lastX_ = event.x;
    // With half the axis shown over 500 pixels, a pixel is 0.001 of the axis, so the line keeps up
    // with the pointer.
    const double step = fine ? 0.0002 : (editor.GetMaxX() - editor.GetMinX()) / width;
    *value_ = PositionToValue(ValueToPosition(*value_) + dx * step);
    Changed(editor);
}

bool ZEqFrequencyLine::Grab(ZGraphEditorControl& editor, const ZInputEvent& event)
{
    if (event.kind != ZInputKind::MouseDown || !IsOver(editor, ZPoint{event.x, event.y}))
        return false;
    // Recording the column without touching the value keeps the line from jumping to the pointer.
    lastX_ = event.x;
    return true;
}
