// The XY pad's look and its source weights: grid, axes and names of the square pad, the circle of a mixer, one
// line from every source to the point with the source's weight as its opacity, the corner captions, the marker
// and the value text in the half without the point.

#include "library/core/strings/ZFormatter.h"
#include "library/gui/controls/xypad/ZXYPad.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/text/ZFont.h"
#include "library/params/values/ZBoundValue.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kMaxSources = 128;

int32_t RoundEven(double value) { return int32_t(std::nearbyint(value)); }

// d to the exponent, with the exact paths for the common exponents.
double PowerOf(double d, double e)
{
    if (std::fabs(e - 1) < 1e-10)
        return d;
    if (std::fabs(e - 2) < 1e-10)
        return d * d;
    if (std::fabs(e - 3) < 1e-10)
        return d * d * d;
    if (std::fabs(e - 4) < 1e-10)
        return (d * d) * (d * d);
    if (std::fabs(e - 0.5) < 1e-10)
        return std::sqrt(d);
    return std::pow(d, e);
}
}  // namespace

ZRect ZXYPad::GetPadRect() const
{
    ZRect pad = GetClientRect();
    if ((GetDisplayFlags() & (kShowAxisNames | kAxisNamesOutside)) == (kShowAxisNames | kAxisNamesOutside))
    {
        const int32_t h = lineHeight_ + ScaleSize(1);
        if (!yName_.IsEmpty())
            pad.left += h;
        if (!xName_.IsEmpty())
            pad.bottom -= h;
    }
    return pad;
}

void ZXYPad::ComputeSourcePositions(int32_t n, double* positions)
{
    if (n == 4)
    {
        const double corners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        std::copy(corners, corners + 8, positions);
        return;
    }
    double d = 2 * kPi / n, t0 = 0;
    if (n == 3)
    {
        d = -2 * kPi / 3;
        t0 = -kPi / 2;
    }
    for (int32_t i = 0; i < n; ++i)
    {
        const double t = t0 + i * d;
        positions[2 * i] = (std::cos(t) + 1) * 0.5;
        positions[2 * i + 1] = (std::sin(t) + 1) * 0.5;
    }
}

void ZXYPad::ComputeSourceWeights(int32_t n, double x, double y, double* weights, double* positions, double exponent)
{
    if (n <= 0)
        return;
    if (n == 4)
    {
        weights[0] = (1 - y) * (1 - x);
        weights[1] = (1 - y) * x;
        weights[2] = (1 - x) * y;
        weights[3] = x * y;
        if (positions != nullptr)
            ComputeSourcePositions(4, positions);
        return;
    }
    double own[2 * kMaxSources];
    double* p = positions != nullptr ? positions : own;
    if (positions == nullptr && n > kMaxSources)
        n = kMaxSources;
    ComputeSourcePositions(n, p);
    double sum = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        const double dx = x - p[2 * i], dy = y - p[2 * i + 1];
        const double power = std::max(PowerOf(std::sqrt(dx * dx + dy * dy), exponent), 1e-10);
        weights[i] = 1 / power;
        sum += weights[i];
    }
    const double scale = 1 / std::max(sum, 1e-10);
    for (int32_t i = 0; i < n; ++i)
        weights[i] *= scale;
}

void ZXYPad::Paint(ZDrawer& drawer, const ZRect&) const { PaintPad(drawer, drawer.GetColor(1), true, true); }

void ZXYPad::PaintGrid(ZDrawer& drawer, ZColor color, const ZRect& rect) const
{
    const ZColor grid = color.WithAlpha(5 * (uint32_t(color.GetAlpha()) + 1) / 32);
    const int32_t w = rect.right - rect.left + 1, h = rect.bottom - rect.top + 1;
    const int32_t xs[5] = {rect.left, rect.left + w / 4, rect.left + 2 * w / 4, rect.left + 3 * w / 4, rect.right + 1};
    for (int32_t x : xs)
        drawer.FillRectangle(ZRect{x, rect.top, x, rect.bottom}, grid, ZBlendMode::AlphaBlend);
    const int32_t ys[5] = {rect.bottom, rect.bottom - h / 4, rect.bottom - 2 * h / 4, rect.bottom - 3 * h / 4,
                           rect.top - 1};
    for (int32_t y : ys)
        drawer.FillRectangle(ZRect{rect.left, y, rect.right, y}, grid, ZBlendMode::AlphaBlend);
}

ZPoint ZXYPad::PaintPad(ZDrawer& drawer, ZColor base, bool useSourceColors, bool drawMarker) const
{
    const auto* font = dynamic_cast<const ZFont*>(drawer.GetFont(ZFontSlot::Control));
    if (font != nullptr && font->GetFace() != nullptr)
        lineHeight_ = font->GetFace()->GetLineHeight();
    const int32_t n = std::min(GetSourceCount(), kMaxSources);
    if (GetValueObject() == nullptr || GetMaximumObject() == nullptr || n < 3)
        return ZPoint{0, 0};
    const ZRect pad = GetPadRect();
    const int32_t x1 = pad.left, y1 = pad.top, x2 = pad.right, y2 = pad.bottom;
    const int32_t w = x2 - x1 + 1, h = y2 - y1 + 1;
    double nx = 0, ny = 0;
    GetNormalizedPoint(nx, ny);
    const ZPoint point{x1 + int32_t(std::trunc(nx * w)), y1 + int32_t(std::trunc(ny * h))};

    double weights[kMaxSources], positions[2 * kMaxSources];
    ComputeSourceWeights(n, nx, ny, weights, positions, GetExponent());
    const double strongest = *std::max_element(weights, weights + n);
    if (strongest > double(1e-10f))
        for (int32_t i = 0; i < n; ++i)
            weights[i] *= 1 / strongest;
    const int32_t r = std::min(w, h) / 2;
    const uint32_t baseAlpha = base.GetAlpha();
    const ZPen pen{base, 1, ZBlendMode::AlphaBlend};

    if ((GetShapeFlags() & kCircle) == 0)
    {
        if ((GetShapeFlags() & kAxes) != 0)
        {
            drawer.FillRectangle(ZRect{x1, y1, x1, y2}, base, ZBlendMode::AlphaBlend);
            drawer.FillRectangle(ZRect{x1, y2, x2, y2}, base, ZBlendMode::AlphaBlend);
            const int32_t t = ScaleSize(2);
            drawer.Line(ZPoint{x1 - t, y1 + t}, ZPoint{x1, y1}, pen);
            drawer.Line(ZPoint{x1 + t, y1 + t}, ZPoint{x1, y1}, pen);
            drawer.Line(ZPoint{x2 - t, y2 - t}, ZPoint{x2, y2}, pen);
            drawer.Line(ZPoint{x2 - t, y2 + t}, ZPoint{x2, y2}, pen);
        }
        PaintGrid(drawer, base, pad);
        if ((GetDisplayFlags() & kShowAxisNames) != 0 && font != nullptr)
        {
            const ZString xName = GetAxisName(0), yName = GetAxisName(1);
            if (!yName.IsEmpty() && yNameMask_.GetWidth() == 0)
                font->RenderTextToMask(yName, yNameMask_, true);
            const ZTextFlags flags = ZTextFlags::SingleLine | ZTextFlags::Bottom | ZTextFlags::Right;
            ZRect xRect{x1 + 2, y1 + 2, x2 - 2, y2 - 2}, yRect = xRect;
            if ((GetDisplayFlags() & kAxisNamesOutside) != 0)
            {
                const ZRect client = GetClientRect();
                xRect = ZRect{x1, y2, client.right, client.bottom};
                yRect = ZRect{client.left, client.top, x1, y2};
            }
            if (!xName.IsEmpty())
                drawer.AlignedTextOut(*font, xRect, xName, flags, base, ZBlendMode::AlphaBlend);
            if (!yName.IsEmpty() && yNameMask_.GetWidth() > 0)
            {
                ZRect dst{yRect.left, yRect.top, std::min(yRect.right, yRect.left + yNameMask_.GetWidth() - 1),
                          std::min(yRect.bottom, yRect.top + yNameMask_.GetHeight() - 1)};
                drawer.AlphaMask(dst, yNameMask_, ZPoint{0, 0}, base, ZBlendMode::AlphaBlend);
            }
        }
    }
    if (n != 4)
        drawer.Circle(ZPoint{(x1 + x2) / 2, (y1 + y2) / 2}, r, base.WithAlpha((baseAlpha * 50 + 50) >> 8),
                      ZBlendMode::AlphaBlend);

    for (int32_t i = 0; i < n; ++i)
    {
        const ZColor own = GetSourceColor(i);
        const ZColor color = useSourceColors && own.GetAlpha() != 0 ? own : base;
        const ZPoint source{RoundEven(positions[2 * i] * w + x1), RoundEven(positions[2 * i + 1] * h + y1)};
        if (n != 4)
            drawer.FillCircle(source, ScaleSize(6), color, ZBlendMode::AlphaBlend);
        const float alpha = std::min(std::max(float(color.GetAlpha()) * float(weights[i]), 0.0f), 255.0f);
        const auto lineAlpha = uint32_t(alpha);
        if (weights[i] >= 1e-5 && lineAlpha != 0)
            drawer.Line(source, point, ZPen{color.WithAlpha(lineAlpha), 1, ZBlendMode::AlphaBlend});
    }

    if (n == 4 && (GetDisplayFlags() & kCornerCaptions) != 0)
        for (int32_t i = 0; i < 4; ++i)
        {
            const ZCaption& caption = captions_[size_t(i)];
            int32_t cw = 0, ch = 0;
            caption.MeasureText(drawer, cw, ch);
            const ZRect rects[4] = {ZRect{x1, y1, x1 + cw, y1 + ch}, ZRect{x2 - cw, y1, x2, y1 + ch},
                                    ZRect{x1, y2 - ch, x1 + cw, y2}, ZRect{x2 - cw, y2 - ch, x2, y2}};
            caption.Paint(drawer, rects[i], -1, 255);
        }

    if (drawMarker)
        drawer.FillCircle(point, ScaleSize(4), base, ZBlendMode::AlphaBlend);

    if ((GetDisplayFlags() & kShowValueText) != 0 && font != nullptr)
    {
        const ZString xText = GetValueObject()->GetDisplayText(), yText = GetMaximumObject()->GetDisplayText();
        ZString text;
        if ((GetDisplayFlags() & kNamedValueText) != 0)
            text = ZFormatter(ZString("{0} = {1}\n{2} = {3}"))
                       .AppendString(GetAxisName(0))
                       .AppendString(xText)
                       .AppendString(GetAxisName(1))
                       .AppendString(yText)
                       .GetText();
        else
            text = ZFormatter(ZString("{0}\n{1}")).AppendString(xText).AppendString(yText).GetText();
        int32_t tw = 0, th = 0;
        font->MeasureText(text, tw, th);
        const int32_t c = (y1 + y2) / 2, q = 5 * th / 4;
        const ZColor color = base.WithAlpha((baseAlpha * 150 + 150) >> 8);
        if (point.y < c)
            drawer.AlignedTextOut(*font, ZRect{x1, std::min(c + 4 * ScaleSize(4), y2 - q), x2, y2}, text,
                                  ZTextFlags::Centre, color, ZBlendMode::AlphaBlend);
        else
            drawer.AlignedTextOut(*font, ZRect{x1, y1, x2, std::max(c - 4 * ScaleSize(4), y1 + q)}, text,
                                  ZTextFlags::Centre | ZTextFlags::Bottom, color, ZBlendMode::AlphaBlend);
    }
    return point;
}
