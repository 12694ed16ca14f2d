/*
 * Shows one period of a generator's pending sound and lets the user edit one bound value on top of
 * it. Each paint renders a fresh preview into a guarded buffer, resamples it to one value per
 * pixel column, turns those into points for the fill and the line, and then adds the position
 * marker and the depth text. Mouse and wheel input goes through SetValue, which clamps, runs the
 * change event and asks for a repaint. Click detection works beside the dragging and needs no
 * bound value.
 */
#include "library/gui/generators/ZWaveformViewer.h"

#include "library/core/strings/ZValueText.h"
#include "library/dsp/generator/ZWavetableBlock.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/params/generator/ZSignalGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr int32_t kViewerCycle = 8192;
constexpr uint32_t kViewerModifierKeys = kModifierCtrl | kModifierAlt | kModifierShift;

// The clamp comes before the cast, as a negative alpha would otherwise become a huge unsigned
// number.
ZColor WithAlpha(ZColor color, int32_t alpha) { return color.WithAlpha(uint32_t(std::clamp(alpha, 0, 255))); }

// n whole notches of 120, at least one of the delta's sign.
int32_t ViewerWheelSteps(int32_t delta)
{
    // Division truncates toward zero, so 300 gives 2 steps and -300 gives -2.
    if (std::abs(delta) >= 120)
        return delta / 120;
    // A delta below a whole notch still counts: 50 gives 1, -50 gives -1, and 0 stays 0.
    return delta > 0 ? 1 : delta < 0 ? -1 : 0;
}
}  // namespace

ZWaveformViewer::ZWaveformViewer(ZControl* parent, const ZString& name, ZSignalGenerator& generator)
    : ZControl(parent, name), generator_(generator), preview_(size_t(kViewerCycle + 3), 0.0f)
{
    SetControlType(ZControlType::NoBackground);
}

void ZWaveformViewer::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    // The layout stretches the width.
    widthPx = 1;
    heightPx = 60;
}

void ZWaveformViewer::Paint(ZDrawer& drawer, const ZRect& clip) const
{
    (void)clip;
    const ZRect r = GetClientRect();
    if (r.right < r.left || r.bottom < r.top)
        return;
    const ZColor c = drawer.GetColor(1);
    const int32_t a = c.GetAlpha();
    const int32_t mid = (r.top + r.bottom) / 2;
    drawer.FillRectangle(ZRect{r.left + kMargin, mid, r.right - kMargin, mid}, WithAlpha(c, ((a + 1) * 5) / 16),
                         ZBlendMode::AlphaBlend);

    // The period with its guards: the last sample before it, the first two after it.
    float* p = preview_.data() + 1;
    generator_.RenderPreview(p);
    // The buffer holds 8195 floats and p starts at its second, so p[-1] up to p[kViewerCycle + 1]
    // are valid. The guards are copied after rendering because they repeat samples of the new
    // period, which lets an interpolating reader cross either end without a jump.
    preview_[0] = p[kViewerCycle - 1];
    p[kViewerCycle] = p[0];
    p[kViewerCycle + 1] = p[1];

    // Cleared even when the control is too small for a curve, so GetCurve is then empty instead of
    // stale.
    points_.RemoveAll();
    if (r.right - r.left - 1 >= 9 && r.bottom - r.top - 1 >= 10)
    {
        // The size test above makes n at least 1, which the division by n relies on, and g below
        // at least 1.
        const int32_t n = r.right - r.left - 9;
        values_.resize(size_t(n));
        RenderWavetableBlock(p, 0, values_.data(), 0.0, 1.0 / double(n), 0.0, 0.0, n, false);
        // In a rectangle from row 0 to 59, g is 25 and y0 is 29, so a sample of 1 lands on row 4
        // and a sample of -1 on row 54.
        const int32_t g = (r.bottom - r.top - 1 - 8) / 2;
        const int32_t y0 = r.bottom - g - kMargin;
        for (int32_t i = 0; i < n; ++i)
            points_.Add(ZPointF{double(r.left + kMargin + i), double(y0) - double(values_[size_t(i)]) * double(g)});
        const ZColor area = WithAlpha(c, (((a + 1) * 100) / 256) & 0x7F);
        ZSolidColorSource fill(area, area);
        // The fill may grow the list it is given: it gets a copy.
        ZArray<ZPointF> filled = points_;
        drawer.PaintHorizontalGraph(filled, mid, fill, ZBlendMode::AlphaBlend, ZPoint{0, 0});
        const int32_t pen = std::max(1, int32_t(std::lround(drawer.ScaleX(3.0))));
        drawer.PaintHorizontalPolyLine(points_, ZPen{c, pen, ZBlendMode::AlphaBlend}, ZPoint{0, 0});
    }

    double position = generator_.HighlightPosition;
    if (ZSignalGenerator::GetShowHighlightPosition() && position >= 0.0)
    {
        // A position of exactly 1 stays at the right end; larger ones wrap, so 1.25 is shown at
        // 0.25.
        if (position > 1.0)
            position -= std::floor(position);
        // Uses the same margin and width as the curve, so the marker stands over the sample it
        // refers to.
        const int32_t x = r.left + kMargin + int32_t(std::lround(double(r.right - r.left - 9) * position));
        const int32_t b = ((a + 1) * 200) / 256;
        drawer.FillRectangle(ZRect{x, r.top + 1, x, r.bottom - 1}, WithAlpha(c, (((b + 1) * 100) / 256) & 0x7F),
                             ZBlendMode::AlphaBlend);
    }

    // Read after the preview, which clears the depth when no custom sample is loaded.
    const double depth = generator_.PendingShape.CustomDepth;
    if (depth > 1e-8)
        if (const ZGlyphLayout* font = drawer.GetFont(ZFontSlot::Normal))
            drawer.AlignedTextOut(*font, ZRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
                                  ZString("Custom sample depth: ") + FormatPercent(depth), ZTextFlags(4),
                                  drawer.GetColor(2), ZBlendMode::AlphaBlend);
}

// Requires a bound value, which OnInputEvent checks before calling. The new value is stored before
// the change event runs, so listeners read the clamped result.
void ZWaveformViewer::SetValue(double v)
{
    *value_ = std::clamp(v, -1.0, 1.0);
    ExecuteOnChange();
    Invalidate();
}

bool ZWaveformViewer::OnInputEvent(const ZInputEvent& event)
{
    if (event.button == ZMouseButton::Left && event.kind == ZInputKind::MouseDown)
        moved_ = false;
    // This branch does not return, since the release must still reach the code below that ends the
    // drag.
    if (event.button == ZMouseButton::Left && event.kind == ZInputKind::MouseUp && !moved_)
    {
        clickModifiers_ = event.modifiers;
        // Event coordinates are relative to the control; adding its origin makes them window
        // coordinates. The cast through int64_t sign-extends negative ones, so a receiver can cast
        // them back.
        const ZPoint w = GetOriginInWindow();
        ZEvent32::PayloadType payload{
            nullptr, this, {uint64_t(int64_t(w.x + event.x)), uint64_t(int64_t(w.y + event.y))}};
        clickEvent_.QueuePayload(payload);
    }
    if (value_ != nullptr)
    {
        const ZPoint at{event.x, event.y};
        switch (event.kind)
        {
        case ZInputKind::MouseDown:
            if (event.button != ZMouseButton::Left)
                break;
            dragging_ = true;
            dragPoint_ = at;
            return true;
        case ZInputKind::MouseUp:
            if (event.button != ZMouseButton::Left)
                break;
            dragging_ = false;
            return true;
        case ZInputKind::DoubleClick:
            if (event.button != ZMouseButton::Left)
                break;
            SetValue(0.0);
            return true;
        case ZInputKind::MouseMove:
            if (!dragging_)
                break;
            // Vertical movement changes nothing and leaves moved_ false, so such a press and
            // release still counts as a click.
            if (at.x != dragPoint_.x)
            {
                moved_ = true;
                const ZRect r = GetClientRect();
                // Dragging across the full width changes the value by 1: 50 pixels in a control
                // 200 wide add 0.25. As each step starts from the clamped value, overshoot at a
                // limit is not stored and turning back takes effect at once.
                SetValue(*value_ + double(at.x - dragPoint_.x) / double(r.right - r.left + 1));
                // Without moving the pointer back the drag goes on from where it is.
                dragPoint_ = at;
            }
            return true;
        case ZInputKind::Wheel:
            // With a modifier held the wheel is left to the base class. Otherwise one notch
            // changes the value by 0.01.
            if ((event.modifiers & kViewerModifierKeys) != 0)
                break;
            SetValue(*value_ + double(ViewerWheelSteps(event.wheelDelta)) * 0.01);
            return true;
        default:
            break;
        }
    }
    return ZControl::OnInputEvent(event);
}

ZCursorKind ZWaveformViewer::GetCursorAt(ZPoint point) const
{
    if (dragging_)
        return ZCursorKind::Hidden;
    if (value_ != nullptr)
        return ZCursorKind::ResizeHorizontal;
    return ZControl::GetCursorAt(point);
}
