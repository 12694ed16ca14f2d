/*
 * Paints a value as a marker line across a graph's plot, or two values as a shaded span, and turns
 * mouse drags back into values. Painting goes from the value through ToDisplay to the 0 .. 1
 * display domain and through an Axis to pixels; dragging goes the other way through FromPixel and
 * FromDisplay, then Changed repaints and tells the listeners. A press sets draggingPointer_ to 0,
 * moves act only while it is not negative, and the release sets it back to -1. Painting also
 * leaves labelRect_ behind, which the later hit tests read, so a label can be grabbed only once it
 * has been painted.
 */
#include "library/gui/controls/graph/ZGraphValueItem.h"

#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZValueText.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/text/ZFont.h"
#include "library/gui/window/ZWindowSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Ten pixels of movement change the display value by 0.002, which is 0.16 dB for a Level item.
constexpr double kFineStep = 0.0002;  // display units per pixel while Ctrl is held

// lrint follows the current rounding mode, by default to the nearest integer with halves going to
// the even one: 2.5 gives 2, 3.5 gives 4.
int32_t Round(double value) { return int32_t(std::lrint(value)); }

// Where a label of length size starts along a line from first to last: at its start (0), ending at its end (1),
// else centred on the position.
int32_t LabelStart(double position, int32_t first, int32_t last, int32_t size)
{
    // The ends are compared exactly, as PaintGraphValueLabel does when it picks the label's shape,
    // so place and shape change together.
    if (position == 0)
        return first;
    // Pixel bounds are inclusive, hence the + 1: with last 99 and size 20 the label covers 80 ..
    // 99.
    if (position == 1)
        return last - size + 1;
    return first + Round(position * (last - first + 1)) - size / 2;
}

// All four edges belong to the rectangle. The empty box {0, 0, -1, 0} contains no point, since no
// x is both at least 0 and at most -1; an unpainted label therefore never takes a press.
bool Inside(const ZRect& r, ZPoint p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

ZPoint PointOf(const ZInputEvent& event) { return ZPoint{event.x, event.y}; }

bool Ctrl(const ZInputEvent& event) { return (event.modifiers & kModifierCtrl) != 0; }

// Moves the pointer back to the point (the control's coordinates); the point the pointer stands at afterwards.
ZPoint MovePointerTo(ZControl& control, ZPoint point, ZPoint current)
{
    // Needs a native window and a window system. Without them, or when the system refuses the
    // move, the current point is returned, so the caller measures the next movement from where the
    // pointer really is.
    ZControl* window = control.GetWindow();
    ZWindowSystem* system = control.GetRoot() != nullptr ? control.GetRoot()->GetWindowSystem() : nullptr;
    if (window == nullptr || system == nullptr || !window->HasNativeWindow())
        return current;
    // The system call works in window coordinates, so the control's origin is added on the way;
    // the returned point stays in the control's coordinates.
    const ZPoint origin = control.GetOriginInWindow();
    return system->SetCursorWindowPos(window->GetNativeId(), ZPoint{origin.x + point.x, origin.y + point.y}) ? point
                                                                                                             : current;
}

// The transform of one axis over the plot's extent from origin by length pixels (negative: upwards).
template <class Axis>
Axis MakeAxis(double origin, double length, ZGraphItemHost::Zoom zoom, bool zooms)
{
    // minimum and maximum keep their defaults of 0 and 1 even when zoomed: a drag is limited to
    // the whole domain, not to the visible part.
    Axis axis;
    double start = axis.minimum, span = axis.maximum - axis.minimum;
    if (zooms && zoom.enabled)
    {
        // The visible part starts at the zoom's position and is its factor wide. Position 0.25 and
        // factor 0.5 show 0.25 .. 0.75; over 400 pixels from 10 the scale is 800, and display 0.5
        // lands at (0.5 - 0.25) * 800 + 10 = 210.
        start += zoom.position * span;
        span *= zoom.factor;
    }
    axis.offset = -start;
    // The scale must never be 0, because FromPixel divides by it; a plot or zoom of no extent
    // falls back to 1.
    axis.scale = span > 0 && length != 0 ? length / span : 1.0;
    axis.origin = origin;
    return axis;
}
}  // namespace

ZGraphValueItem::ZGraphValueItem(ZGraphValueMapping mapping) : mapping_(mapping) {}

// Frequency and Limited values are cut to their range, so their markers stop at the domain's ends.
// Level and Plain values pass through uncut and can land outside 0 .. 1, where PaintLine's
// clipping hides the line.
double ZGraphValueItem::ToDisplay(double value) const
{
    switch (mapping_)
    {
    case ZGraphValueMapping::Frequency:
        // 1000 Hz is stored as 3, which gives (3 - 1.30103) / 3 = 0.566 of the domain; the divisor
        // 3 is the number of decades from 20 Hz to 20 kHz.
        return std::clamp((value - kLog10Of20) / 3.0, 0.0, 1.0);
    case ZGraphValueMapping::Limited:
        return std::clamp(value, 0.01, 1.0);
    case ZGraphValueMapping::Level:
        // 0.0125 is 1 / 80: 0 dB gives 1, -20 dB gives 0.75 and -80 dB gives 0.
        return value * 0.0125 + 1.0;
    case ZGraphValueMapping::Plain:
        break;
    }
    return value;
}

// The inverse of ToDisplay within the item's range. The two switches must change together, or a
// dragged line would not stay under the pointer.
double ZGraphValueItem::FromDisplay(double display) const
{
    switch (mapping_)
    {
    case ZGraphValueMapping::Frequency:
        // The clamp also catches rounding at the ends, so a drag to the edge cannot store a value
        // just outside 20 Hz .. 20 kHz.
        return std::clamp(3.0 * display + kLog10Of20, kLog10Of20, kLog10Of20000);
    case ZGraphValueMapping::Limited:
        return std::clamp(display, 0.01, 1.0);
    case ZGraphValueMapping::Level:
        return 80.0 * display - 80.0;
    case ZGraphValueMapping::Plain:
        break;
    }
    return display;
}

ZString ZGraphValueItem::ValueText(double value) const
{
    // Frequency items ignore the formatter and undo the logarithm first: a value of 3 is formatted
    // as 1000 Hz. The other kinds give an empty text until a formatter is set.
    if (mapping_ == ZGraphValueMapping::Frequency)
        return FormatFrequency(std::pow(10.0, value));
    ZString text;
    if (formatter_ != nullptr)
        formatter_(text, value);
    return text;
}

ZColor ZGraphValueItem::ItemColor(ZDrawer& drawer) const
{
    const ZColor style = drawer.GetColor(colorIndex_);
    int32_t alpha = 0;
    ZColor color = style;
    // Alpha 0 means that no explicit colour is set, which is the default, so an explicit colour
    // cannot be fully transparent.
    if (color_.GetAlpha() != 0)
    {
        const int32_t own = std::clamp(int32_t(color_.GetAlpha() * opacity_), 0, 255);
        // The style's alpha still fades an explicit colour. Own alpha 255 at opacity 0.9 gives
        // 229; with a style alpha of 128 the result is (230 * 128) >> 8 = 115. Adding 1 before the
        // shift lets 255 times 255 stay 255.
        alpha = ((std::min(255, own) + 1) * style.GetAlpha()) >> 8;
        color = color_;
    }
    else
        alpha = std::min(255, int32_t(style.GetAlpha() * opacity_));
    // The alpha is held at 1 or more whatever the opacity, so the result never has alpha 0.
    return ZColor(color.GetRed(), color.GetGreen(), color.GetBlue(), uint8_t(std::max(1, alpha)));
}

ZGraphValueItem::Axis ZGraphValueItem::GetXAxis(const ZGraphItemHost& graph) const
{
    const ZRect area = graph.GetGraphArea();
    return MakeAxis<Axis>(area.left, area.right - area.left, graph.GetHorizontalZoom(), (flags_ & kZoomX) != 0);
}

ZGraphValueItem::Axis ZGraphValueItem::GetYAxis(const ZGraphItemHost& graph) const
{
    const ZRect area = graph.GetGraphArea();
    // Pixel rows grow downwards while values grow upwards, so the axis starts at the bottom edge
    // with a negative length. In a plot from 0 to 200, display 0.75 lands at 0.75 * -200 + 200 =
    // 50.
    return MakeAxis<Axis>(area.bottom, -(area.bottom - area.top), graph.GetVerticalZoom(), (flags_ & kZoomY) != 0);
}

// The reach of a line on each side, 8 pixels scaled by the window's style. A control without a
// window, or a style of another type, gets the plain 8. The callers compare strictly, so a
// distance of exactly this size misses.
int32_t ZGraphValueItem::GrabDistance(const ZControl& control) const
{
    const ZControl* window = control.GetWindow();
    const auto* style = window != nullptr ? dynamic_cast<ZStyle*>(window->GetPaintHook().GetStyle()) : nullptr;
    return style != nullptr ? style->ScaleSize(8) : 8;
}

// Call it after the new value is stored: listeners run inside this call, within the mouse
// handling, and may read the value at once.
void ZGraphValueItem::Changed(ZControl& control)
{
    control.Invalidate();
    ZEvent24::PayloadType payload{nullptr, this, {0}};
    changeEvent_.ExecuteImmediately(&payload);
}

void ZGraphValueItem::ShowReadout(ZGraphItemHost& graph)
{
    // Called from PaintLine, so the repaint that follows each drag step refreshes the text. The
    // release in MouseOnLine clears it, after which this test keeps a later paint from setting it
    // again.
    if (draggingPointer_ >= 0 && showValue_ != 0 && value_ != nullptr)
        graph.SetReadoutText(ValueText(*value_));
}

ZRect PaintGraphValueLabel(ZDrawer& drawer, const ZString& name, ZColor fill, const ZRect& line, bool vertical,
                           double position, uint8_t side)
{
    const auto* font = dynamic_cast<const ZFont*>(drawer.GetFont(ZFontSlot::Normal));
    // The empty box has its right edge left of its left one, so callers can use it in hit tests
    // without a special case.
    if (name.IsEmpty() || font == nullptr || !font->HasSelectedFace())
        return ZRect{0, 0, -1, 0};
    int32_t w = 0, h = 0;
    font->MeasureText(name, w, h);
    const double p = position;
    ZRect box;
    if (vertical)
    {
        // A label on a vertical line is a plain rectangle. With text 30 by 12 it is 32 by 20; side
        // 0 puts its left edge 16 pixels left of the line, 255 a full width left of it, and 1 on
        // the line itself.
        const int32_t x = line.left, width = w + 2, height = h + 8;
        box.left = side == 0 ? x - width / 2 : side == 255 ? x - width : x;
        box.right = box.left + width - 1;
        box.top = LabelStart(p, line.top, line.bottom, height);
        box.bottom = box.top + height - 1;
        // The fill reaches 2 pixels further at the sides and 1 above and below than the box
        // returned, so the area that takes a press is slightly smaller than the one painted.
        drawer.FillRectangle(ZRect{box.left - 2, box.top - 1, box.right + 2, box.bottom + 1}, fill,
                             ZBlendMode::AlphaBlend);
    }
    else
    {
        // For a horizontal line, 255 puts the label below the line and 1 above it, and both share
        // the line's pixel row. With a text height of 12 and the line at 100, side 1 covers rows
        // 87 .. 100, side 255 rows 100 .. 113, and side 0 rows 93 .. 106.
        const int32_t y = line.top, width = w + 8, height = h + 2;
        box.top = side == 0 ? y - height / 2 : side == 255 ? y : y - height + 1;
        box.bottom = box.top + height - 1;
        box.left = LabelStart(p, line.left, line.right, width);
        box.right = box.left + width - 1;
        // The side away from the plot's edge points along the line.
        const int32_t l = box.left, t = box.top, r = box.right, b = box.bottom;
        // The slanted ends reach out by half the label's height, beyond the returned box. A label
        // above or below is widest on the row that touches the line; a centred one comes to a
        // point at its middle row.
        const int32_t half = (b - t + 1) / 2, middle = (t + b) / 2;
        const bool below = side == 255, above = side == 1;
        // The corners are added in order around the outline. At the line's start the left side
        // stays straight, at its end the right side, and anywhere between both sides slant.
        ZArray<ZPoint> points;
        const auto add = [&points](int32_t px, int32_t py) { points.Add(ZPoint{px, py}); };
        if (p == 0)
        {
            add(l, t);
            add(l, b);
            if (below)
                add(r, b), add(r + half, t);
            else if (above)
                add(r + half, b), add(r, t);
            else
                add(r, b), add(r + half, middle), add(r, t);
        }
        else if (p == 1)
        {
            add(r, t);
            add(r, b);
            if (below)
                add(l, b), add(l - half, t);
            else if (above)
                add(l - half, b), add(l, t);
            else
                add(l, b), add(l - half, middle), add(l, t);
        }
        else if (below)
            add(l, b), add(r, b), add(r + half, t), add(l - half, t);
        else if (above)
            add(l, t), add(r, t), add(r + half, b), add(l - half, b);
        else
            add(l, b), add(r, b), add(r + half, middle), add(r, t), add(l, t), add(l - half, middle);
        drawer.FillPolygon(points, fill, ZBlendMode::AlphaBlend, ZPoint{0, 0});
    }
    // The weights add up to 65535, so shifting by 16 would give the brightness and shifting by 23
    // leaves only whether it reaches 128. Grey 128 comes out just below and still gets white text,
    // grey 129 gets black.
    const bool dark = ((fill.GetRed() * 19595 + fill.GetGreen() * 38469 + fill.GetBlue() * 7471) >> 23) == 0;
    const ZColor text = dark ? ZColor(255, 255, 255, fill.GetAlpha()) : ZColor(0, 0, 0, fill.GetAlpha());
    drawer.AlignedTextOut(*font, box, name, ZTextFlags::Centre | ZTextFlags::VerticalCentre | ZTextFlags::SingleLine,
                          text, ZBlendMode::AlphaBlend);
    return box;
}

void ZGraphValueItem::PaintLabel(ZDrawer& drawer, const ZRect& line, bool vertical)
{
    // Emptied first, so that a label switched off, or one that has no name or font, no longer
    // takes presses at its old place.
    labelRect_ = ZRect{0, 0, -1, 0};
    if ((flags_ & kShowLabel) != 0)
        labelRect_ = PaintGraphValueLabel(drawer, name_, ItemColor(drawer), line, vertical, labelPosition_, labelSide_);
}

// ---- Lines ----

void ZGraphValueItem::PaintLine(ZGraphItemHost& graph, ZDrawer& drawer, bool vertical)
{
    if (value_ == nullptr)
        return;
    const ZRect area = graph.GetGraphArea();
    const ZRect saved = drawer.GetClipRect();
    // The plot is intersected with the clip already set, so the item never paints outside what the
    // caller allowed. The caller's clip must be put back on every way out after SetClipRect; the
    // empty case leaves before it.
    const ZRect clip{std::max(area.left, saved.left), std::max(area.top, saved.top), std::min(area.right, saved.right),
                     std::min(area.bottom, saved.bottom)};
    if (clip.IsEmpty())
        return;
    drawer.SetClipRect(clip);
    // The position keeps its fraction for the line itself; only the label is placed on a whole
    // pixel.
    const double at = (vertical ? GetXAxis(graph) : GetYAxis(graph)).ToPixel(ToDisplay(*value_));
    // The width of a vertical line extends along x and that of a horizontal line along y, so each
    // takes the display scale of its own direction.
    const double scale = vertical ? drawer.ScaleX(3.0) : drawer.ScaleY(3.0);
    const ZPen pen{ItemColor(drawer), thick_ ? std::max(1, Round(scale)) : 1, ZBlendMode::AlphaBlend};
    if (vertical)
        drawer.LineF(ZPointF{float(at), float(area.top)}, ZPointF{float(at), float(area.bottom)}, pen);
    else
        drawer.LineF(ZPointF{float(area.left), float(at)}, ZPointF{float(area.right), float(at)}, pen);
    ShowReadout(graph);
    // The label gets the line as a rectangle of no thickness: left equals right for a vertical
    // line, top equals bottom for a horizontal one.
    PaintLabel(drawer,
               vertical ? ZRect{Round(at), area.top, Round(at), area.bottom}
                        : ZRect{area.left, Round(at), area.right, Round(at)},
               vertical);
    drawer.SetClipRect(saved);
}

// Returns whether the item used the event. A left press near the line or on its label starts a
// drag without changing the value; moves then change it and a release ends the drag. Events
// outside a drag are left to others.
bool ZGraphValueItem::MouseOnLine(ZGraphItemHost& graph, ZControl& control, const ZInputEvent& event, bool vertical)
{
    if (value_ == nullptr)
        return false;
    const Axis axis = vertical ? GetXAxis(graph) : GetYAxis(graph);
    const ZPoint point = PointOf(event);
    // The coordinate along the axis the line moves on.
    const int32_t along = vertical ? point.x : point.y;
    if (event.kind == ZInputKind::MouseDown && event.button == ZMouseButton::Left)
    {
        const double pixel = axis.ToPixel(ToDisplay(*value_));
        if (!Inside(labelRect_, point) && std::abs(int32_t(pixel) - along) >= GrabDistance(control))
            return false;
        last_ = point;
        // Keeps the distance between pointer and line, so the line does not jump when grabbed off
        // its centre: grabbed at 117 with the line at 120, the offset is 3, and a move to 150 puts
        // the line at 153.
        grabOffset_ = Round(pixel) - along;
        draggingPointer_ = 0;
        return true;
    }
    if (draggingPointer_ < 0)
        return false;
    // The release of any button ends the drag. The value stays as the last move left it, and no
    // change event is run here.
    if (event.kind == ZInputKind::MouseUp)
    {
        draggingPointer_ = -1;
        graph.SetReadoutText(ZString());
        return true;
    }
    if (event.kind != ZInputKind::MouseMove)
        return false;
    if (Ctrl(event))
    {
        // Fine adjustment: the pointer is held in place while the value moves slowly (upwards raises a level).
        const int32_t moved = vertical ? point.x - last_.x : last_.y - point.y;
        const double display = std::clamp(ToDisplay(*value_) + moved * kFineStep, 0.0, 1.0);
        *value_ = FromDisplay(display);
        // With the pointer put back, last_ stays the same and the next event again carries only
        // new movement. If the pointer could not be moved, last_ becomes its present place, so no
        // movement is counted twice.
        if (point.x != last_.x || point.y != last_.y)
            last_ = MovePointerTo(control, last_, point);
    }
    else
    {
        // The pointer may leave the plot during a drag; the clamp then holds the value at the
        // domain's end.
        const double display = std::clamp(axis.FromPixel(double(along + grabOffset_)), axis.minimum, axis.maximum);
        *value_ = FromDisplay(display);
        // Kept up to date here too, so that pressing Ctrl in the middle of a drag starts from no
        // movement instead of a jump.
        last_ = point;
    }
    Changed(control);
    return true;
}

ZCursorKind ZGraphValueItem::LineCursor(ZGraphItemHost& graph, const ZControl& control, ZPoint point,
                                        bool vertical) const
{
    if (value_ == nullptr)
        return ZCursorKind::None;
    const ZCursorKind across = vertical ? ZCursorKind::ResizeHorizontal : ZCursorKind::ResizeVertical;
    // During a drag the cursor stays, even when the pointer has run ahead of a line held at the
    // domain's end.
    if (draggingPointer_ >= 0)
        return across;
    const double pixel = (vertical ? GetXAxis(graph) : GetYAxis(graph)).ToPixel(ToDisplay(*value_));
    // The same test as for a press in MouseOnLine; keep both alike, so the cursor shows exactly
    // where a press would grab the line.
    if (Inside(labelRect_, point) || std::abs(int32_t(pixel) - (vertical ? point.x : point.y)) < GrabDistance(control))
        return across;
    return ZCursorKind::None;
}

void ZGraphValueLineX::Paint(ZGraphItemHost& graph, ZDrawer& drawer) { PaintLine(graph, drawer, true); }

bool ZGraphValueLineX::OnMouse(ZGraphItemHost& graph, ZControl& control, const ZInputEvent& event)
{
    return MouseOnLine(graph, control, event, true);
}

ZCursorKind ZGraphValueLineX::GetCursor(ZGraphItemHost& graph, const ZControl& control, ZPoint point) const
{
    return LineCursor(graph, control, point, true);
}

void ZGraphValueLineY::Paint(ZGraphItemHost& graph, ZDrawer& drawer) { PaintLine(graph, drawer, false); }

bool ZGraphValueLineY::OnMouse(ZGraphItemHost& graph, ZControl& control, const ZInputEvent& event)
{
    return MouseOnLine(graph, control, event, false);
}

ZCursorKind ZGraphValueLineY::GetCursor(ZGraphItemHost& graph, const ZControl& control, ZPoint point) const
{
    return LineCursor(graph, control, point, false);
}

// ---- Ranges ----

void ZGraphValueRange::Paint(ZGraphItemHost& graph, ZDrawer& drawer)
{
    const ZRect area = graph.GetGraphArea();
    const Axis axis = GetXAxis(graph);
    const int32_t a = Round(axis.ToPixel(ToDisplay(start_.Get())));
    const int32_t b = Round(axis.ToPixel(ToDisplay(end_.Get())));
    // The end lies left of the start after a drag to the left, so the two pixels are sorted for
    // painting while the stored values keep their order.
    drawer.FillRectangle(ZRect{std::min(a, b), area.top, std::max(a, b), area.bottom}, ItemColor(drawer),
                         ZBlendMode::AlphaBlend);
}

bool ZGraphValueRange::OnMouse(ZGraphItemHost& graph, ZControl& control, const ZInputEvent& event)
{
    if (!enabled_)
        return false;
    const Axis axis = GetXAxis(graph);
    const ZPoint point = PointOf(event);
    // Limited to the whole domain 0 .. 1, so a drag beyond the plot stops the span at the domain's
    // end.
    const auto endAtPointer = [&]
    { end_.Set(FromDisplay(std::clamp(axis.FromPixel(double(point.x)), axis.minimum, axis.maximum))); };
    if (event.kind == ZInputKind::MouseDown && event.button == ZMouseButton::Left)
    {
        // The end is set from the pointer first and then copied to the start, so a new span begins
        // with no extent and both values equal.
        endAtPointer();
        start_.Set(end_.Get());
        draggingPointer_ = 0;
    }
    else if (event.kind == ZInputKind::MouseMove && draggingPointer_ >= 0)
        endAtPointer();
    else if (event.kind == ZInputKind::MouseUp && draggingPointer_ >= 0)
    {
        // The release changes neither value and returns before Changed, so listeners hear of the
        // press and the moves only.
        draggingPointer_ = -1;
        return true;
    }
    else
        return false;
    last_ = point;
    Changed(control);
    return true;
}
