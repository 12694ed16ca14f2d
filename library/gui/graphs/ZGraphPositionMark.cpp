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
}  // namespace

ZGraphPositionMark::ZGraphPositionMark()
{
    ColorIndex = 2;
    AlphaFactor = 0.9f;
}

ZString ZGraphPositionMark::GetLabelText(const ZGraphEditorControl& editor, double value) const
{
    return editor.FormatXValue(value);
}

double ZGraphPositionMark::ValueToPixel(const ZGraphEditorControl& editor, double value) const
{
    const double span = editor.XRange[1] - editor.XRange[0];
    return editor.NormalToPixelX(span != 0 ? (value - editor.XRange[0]) / span : 0.0);
}

double ZGraphPositionMark::PixelToValue(const ZGraphEditorControl& editor, double pixel) const
{
    const double value = editor.XRange[0] + editor.PixelToNormalX(pixel) * (editor.XRange[1] - editor.XRange[0]);
    return std::clamp(value, std::min(RangeX[0], RangeX[1]), std::max(RangeX[0], RangeX[1]));
}

void ZGraphPositionMark::Paint(ZGraphEditorControl& editor, ZDrawer& drawer)
{
    labelRect_ = ZRect{0, 0, -1, 0};
    const ZRect plot = editor.GetPlotRect();
    if (value_ == nullptr || plot.IsEmpty())
        return;
    const ZRect saved = drawer.GetClipRect();
    const ZRect clip = IntersectRect(saved, plot);
    if (clip.IsEmpty())
        return;
    drawer.SetClipRect(clip);
    const ZColor color = GetColor(drawer);
    const int32_t x = int32_t(std::lround(ValueToPixel(editor, *value_)));
    drawer.FillRectangle(ZRect{x, plot.top, x, plot.bottom}, color, ZBlendMode::AlphaBlend);
    // The box runs along the line by its position: at the top, at the bottom or proportionally between.
    const double position = std::clamp(LabelPosition, 0.0, 1.0);
    labelRect_ =
        PaintGraphValueLabel(drawer, Name, color, ZRect{x, plot.top, x, plot.bottom}, true, position, LabelSide);
    drawer.SetClipRect(saved);
    if (dragging_ && ShowValueWhileDragging)
        editor.SetHint(GetLabelText(editor, *value_), color);
}

bool ZGraphPositionMark::IsOnLine(const ZGraphEditorControl& editor, ZPoint point) const
{
    if (ContainsRect(labelRect_, ZRect{point.x, point.y, point.x, point.y}))
        return true;
    const ZRect plot = editor.GetPlotRect();
    if (point.y < plot.top || point.y > plot.bottom)
        return false;
    const double x = ValueToPixel(editor, *value_);
    return std::abs(x - point.x) < editor.ScaleSize(kGrabDistance);
}

bool ZGraphPositionMark::OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event)
{
    if (value_ == nullptr)
        return false;
    const ZPoint at{event.x, event.y};
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
        if (event.button != ZMouseButton::Left || !IsOnLine(editor, at))
            return false;
        dragging_ = true;
        grabOffset_ = int32_t(std::lround(ValueToPixel(editor, *value_))) - at.x;
        editor.Invalidate();
        return true;
    case ZInputKind::MouseMove:
    {
        if (!dragging_)
            return false;
        const double value = PixelToValue(editor, double(at.x + grabOffset_));
        if (value != *value_)
        {
            *value_ = value;
            editor.Invalidate();
            ZEvent24::PayloadType payload{nullptr, this, {0}};
            changeEvent_.ExecuteImmediately(&payload);
        }
        return true;
    }
    case ZInputKind::MouseUp:
        if (!dragging_ || event.button != ZMouseButton::Left)
            return false;
        dragging_ = false;
        editor.Invalidate();
        return true;
    case ZInputKind::FocusLost:
        dragging_ = false;
        return false;
    default:
        return false;
    }
}

ZCursorKind ZGraphPositionMark::GetCursor(ZGraphEditorControl& editor, ZPoint point, uint32_t)
{
    if (value_ == nullptr)
        return ZCursorKind::None;
    return dragging_ || IsOnLine(editor, point) ? ZCursorKind::ResizeHorizontal : ZCursorKind::None;
}

void ZGraphPositionMark::ResetState(ZGraphEditorControl&) { dragging_ = false; }
