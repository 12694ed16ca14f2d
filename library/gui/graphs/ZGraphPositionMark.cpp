/*
 * Draws a value held elsewhere as a line and lets the mouse move it. ValueToPixel and PixelToValue
 * convert between the value's range and the graph's columns. Paint records the name box in
 * labelRect_, which IsOnLine tests on the next press; Grab keeps the distance from the pointer to
 * the line in grabOffset_ for Drag. Both change the value through MoveTo, which writes it and
 * reports the change.
 */
#include "library/gui/graphs/ZGraphPositionMark.h"

#include "library/gui/controls/graph/ZGraphValueItem.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/graphs/ZGraphEditorControl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// How near the line a press grabs it, at 100 %.
constexpr double kGrabDistance = 8;

// Rectangles include their right and bottom edges, so equal corners make a one-pixel rectangle for
// the point.
bool InRect(const ZRect& r, ZPoint p) { return ContainsRect(r, ZRect{p.x, p.y, p.x, p.y}); }
}  // namespace

ZGraphPositionMark::ZGraphPositionMark()
{
    ColorIndex = 2;
    AlphaFactor = 0.9f;
}

ZString ZGraphPositionMark::GetLabelText(const ZGraphEditorControl& editor) const
{
    return Value != nullptr ? editor.FormatXValue(*Value) : ZString();
}

double ZGraphPositionMark::ValueToPixel(const ZGraphEditorControl& editor, double value) const
{
    // With a range of 0 to 4, value 1 gives 0.25. The clamp runs only for a positive span, since
    // std::clamp needs its limits in order.
    const double span = Maximum - Minimum;
    return editor.NormalToPixelX(span > 0 ? (std::clamp(value, Minimum, Maximum) - Minimum) / span : 0.0);
}

double ZGraphPositionMark::PixelToValue(const ZGraphEditorControl& editor, double pixel) const
{
    const double n = std::clamp(editor.PixelToNormalX(pixel), 0.0, 1.0);
    return Minimum + n * (Maximum - Minimum);
}

void ZGraphPositionMark::Paint(ZGraphEditorControl& editor, ZDrawer& drawer)
{
    // Emptied before the early returns, so a mark that was not drawn keeps no old box that a press
    // could hit.
    labelRect_ = ZRect{0, 0, -1, 0};
    const ZRect plot = editor.GetPlotRect();
    if (Value == nullptr || !(Maximum > Minimum) || plot.IsEmpty())
        return;
    const ZRect saved = drawer.GetClipRect();
    const ZRect clip = IntersectRect(saved, plot);
    if (clip.IsEmpty())
        return;
    // The clip belongs to the drawer, so a return added below must put `saved` back first.
    drawer.SetClipRect(clip);
    const ZColor color = GetColor(drawer);
    const int32_t x = int32_t(std::lround(ValueToPixel(editor, *Value)));
    const ZRect line{x, plot.top, x, plot.bottom};
    drawer.FillRectangle(line, color, ZBlendMode::AlphaBlend);
    labelRect_ = PaintGraphValueLabel(drawer, Name, color, line, true, std::clamp(LabelPosition, 0.0, 1.0), LabelSide);
    drawer.SetClipRect(saved);
    // In the hint's own contrast colour: the line's may be too dark to read on the box.
    if (IsDragging() && ShowLabel)
        editor.SetHint(GetLabelText(editor), ZColor(0u));
}

bool ZGraphPositionMark::IsOnLine(const ZGraphEditorControl& editor, ZPoint point) const
{
    // The box counts even where it stands away from the line. Callers check HasRange first,
    // because *Value is read below without a test.
    if (InRect(labelRect_, point))
        return true;
    const ZRect plot = editor.GetPlotRect();
    if (point.y < plot.top || point.y > plot.bottom)
        return false;
    return std::abs(ValueToPixel(editor, *Value) - point.x) < editor.ScaleSize(kGrabDistance);
}

void ZGraphPositionMark::MoveTo(ZGraphEditorControl& editor, double pixel)
{
    const double value = PixelToValue(editor, pixel);
    // A drag that stays on the same value, such as one held at the end of the range, raises no
    // change event.
    if (value == *Value)
        return;
    *Value = value;
    Changed(editor);
}

bool ZGraphPositionMark::Grab(ZGraphEditorControl& editor, const ZInputEvent& event)
{
    // Alt presses are the graph's zoom rectangle's.
    if (!HasRange() || (event.modifiers & kModifierAlt) != 0)
        return false;
    const ZPoint at{event.x, event.y};
    // A line at column 103 pressed at 100 gives offset 3, so a drag to 110 puts it at 113 and the
    // line does not jump to the pointer.
    if (IsOnLine(editor, at))
        grabOffset_ = int32_t(std::lround(ValueToPixel(editor, *Value))) - at.x;
    else if (JumpToPress && InRect(editor.GetPlotRect(), at))
    {
        grabOffset_ = 0;
        MoveTo(editor, at.x);
    }
    else
        return false;
    return true;
}

void ZGraphPositionMark::Drag(ZGraphEditorControl& editor, const ZInputEvent& event)
{
    if (HasRange())
        MoveTo(editor, double(event.x + grabOffset_));
}

bool ZGraphPositionMark::IsOver(const ZGraphEditorControl& editor, ZPoint point) const
{
    return HasRange() && (IsOnLine(editor, point) || (JumpToPress && InRect(editor.GetPlotRect(), point)));
}
