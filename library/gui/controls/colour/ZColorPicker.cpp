/*
 * Shows a square field and a strip beside it that together pick hue, saturation and value: mode
 * names the strip's component (0 hue, 1 saturation, 2 value) and the field takes the other two.
 * Both are kept as bitmaps, which have to be rendered again after a component or the mode is
 * changed from outside; painting copies them and draws the markers on top. A press or drag goes
 * through Pick, which stores the components, renders the other bitmap and queues the change event.
 */
#include "library/gui/controls/colour/ZColorPicker.h"

#include "library/gui/draw/ZDrawer.h"
#include "library/gui/window/ZInputEvent.h"

#include <algorithm>

namespace
{
uint32_t HSV(uint8_t hue, uint8_t saturation, uint8_t value)
{
    ZColor color(0, 0, 0, 255);
    color.FromHSV(hue, saturation, value);
    return color.GetARGB();
}

uint8_t ClampByte(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }
}  // namespace

ZColorPicker::ZColorPicker(ZControl* parent, const ZString& name)
    : ZControl(parent, name), field_(kFieldSize, kFieldSize), strip_(kStripWidth, kFieldSize)
{
    SetControlType(ZControlType::NoBackground);
    SetTabStop(false);
    RenderStrip();
    RenderField();
}

void ZColorPicker::RenderStrip()
{
    const ZRect clip = strip_.GetClipRect();
    for (int32_t r = 0; r < kFieldSize; ++r)
    {
        // Components grow upwards: 0 lies in the bottom row.
        const int32_t row = kFieldSize - 1 - r;
        if (row < clip.top || row > clip.bottom)
            continue;
        const uint8_t v = uint8_t(r);
        const uint32_t pixel = mode == 0 ? HSV(v, 255, 255) : mode == 1 ? HSV(hue, v, value) : HSV(hue, saturation, v);
        for (int32_t x = std::max(clip.left, 0); x <= std::min(clip.right, kStripWidth - 1); ++x)
            strip_.PixelAt(x, row) = pixel;
    }
    strip_.MarkChanged();
}

void ZColorPicker::RenderField()
{
    for (int32_t r = 0; r < kFieldSize; ++r)
    {
        uint32_t* row = &field_.PixelAt(0, kFieldSize - 1 - r);
        // Columns count the first component and rows, from below, the second: in mode 1, column 40
        // at height 200 is hue 40 and value 200 at the current saturation.
        for (int32_t c = 0; c < kFieldSize; ++c)
            row[c] = mode == 0   ? HSV(hue, uint8_t(c), uint8_t(r))
                     : mode == 1 ? HSV(uint8_t(c), saturation, uint8_t(r))
                                 : HSV(uint8_t(c), uint8_t(r), value);
    }
    field_.MarkChanged();
}

// y counts upwards from the bottom; code that draws or reads pixels turns it round with kFieldSize
// - 1 - y.
ZPoint ZColorPicker::GetFieldPosition() const
{
    if (mode == 0)
        return ZPoint{saturation, value};
    if (mode == 1)
        return ZPoint{hue, value};
    return ZPoint{hue, saturation};
}

uint8_t ZColorPicker::GetStripComponent() const { return mode == 0 ? hue : mode == 1 ? saturation : value; }

ZColor ZColorPicker::GetMarkerColor() const
{
    const ZPoint p = GetFieldPosition();
    const ZColor pixel(field_.PixelAt(p.x, kFieldSize - 1 - p.y));
    const uint32_t luminance = 19595u * pixel.GetRed() + 38469u * pixel.GetGreen() + 7471u * pixel.GetBlue();
    // The weights add up to 65535, so 1 << 23 is about half of full brightness: grey 128 gives
    // 8388480, just below it, and a white marker; grey 129 gives 8454015 and a black one.
    const uint8_t grey = luminance < (1u << 23) ? 255 : 0;
    return ZColor(grey, grey, grey, pixel.GetAlpha());
}

void ZColorPicker::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    widthPx = kStripLeft + kStripWidth + 16;
    heightPx = kFieldSize;
}

void ZColorPicker::Paint(ZDrawer& drawer, const ZRect&) const
{
    ZRect fieldRect{0, 0, kFieldSize - 1, kFieldSize - 1};
    drawer.BitBlt(fieldRect, field_, ZPoint{0, 0}, 255, ZBlendMode::Copy);
    const ZPoint p = GetFieldPosition();
    drawer.Circle(ZPoint{p.x, kFieldSize - 1 - p.y}, 4, GetMarkerColor(), ZBlendMode::AlphaBlend);
    ZRect stripRect{kStripLeft, 0, kStripLeft + kStripWidth - 1, kFieldSize - 1};
    drawer.BitBlt(stripRect, strip_, ZPoint{0, 0}, 255, ZBlendMode::Copy);
    const int32_t row = kFieldSize - 1 - GetStripComponent();
    const ZPen pen{drawer.GetColor(1), 1, ZBlendMode::AlphaBlend};
    drawer.Line(ZPoint{kFieldReach + 1, row}, ZPoint{kStripLeft - 1, row}, pen);
    drawer.Line(ZPoint{kStripLeft + kStripWidth, row}, ZPoint{kStripLeft + kStripWidth + 8, row}, pen);
}

void ZColorPicker::Pick(int32_t x, int32_t y)
{
    // Clamping lets a drag run past the edges: y = -20 becomes 0 and gives 255, y = 300 becomes
    // 255 and gives 0.
    const uint8_t b = uint8_t(255 - ClampByte(y));
    if (x > kFieldReach)
    {
        (mode == 0 ? hue : mode == 1 ? saturation : value) = b;
        // The strip's component colours the whole field but not the strip's own picture, so only
        // the field is rendered.
        RenderField();
    }
    else
    {
        const uint8_t a = ClampByte(x);
        if (mode == 0)
            saturation = a, value = b;
        else if (mode == 1)
            hue = a, value = b;
        else
            hue = a, saturation = b;
        RenderStrip();
    }
    Invalidate();
    QueueChange();
}

bool ZColorPicker::OnInputEvent(const ZInputEvent& event)
{
    if (event.kind == ZInputKind::MouseDown && event.button == ZMouseButton::Left)
    {
        // The window captures the mouse for the pressed control, so a drag reaches here outside it too.
        pressed_ = true;
        Pick(event.x, event.y);
        return true;
    }
    if (event.kind == ZInputKind::MouseMove)
    {
        // A move without a press changes nothing, yet counts as handled.
        if (pressed_)
            Pick(event.x, event.y);
        return true;
    }
    if (event.kind == ZInputKind::MouseUp && event.button == ZMouseButton::Left)
        pressed_ = false;
    return ZControl::OnInputEvent(event);
}
