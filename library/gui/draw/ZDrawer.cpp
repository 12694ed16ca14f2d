#include "library/gui/draw/ZDrawer.h"

#include "library/core/ZRounding.h"

#include <algorithm>
#include <cmath>

namespace
{
ZColor WithScaledAlpha(ZColor color, float factor)
{
    float alpha = static_cast<float>(color.GetAlpha()) * factor;
    alpha = alpha == alpha ? std::clamp(alpha, 0.0f, 255.0f) : 0.0f;
    return ZColor((color.GetARGB() & 0xFFFFFFu) | static_cast<uint32_t>(alpha) << 24);
}

// Each of the four bytes (second * t + first * (255 - t)) >> 8; exactly first at 0 and second at 255.
ZColor MixColors(ZColor first, ZColor second, uint32_t t)
{
    if (t == 0)
        return first;
    if (t == 255)
        return second;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const uint32_t a = (first.GetARGB() >> shift) & 255;
        const uint32_t b = (second.GetARGB() >> shift) & 255;
        result |= ((b * t + a * (255 - t)) >> 8) << shift;
    }
    return ZColor(result);
}
}

void ZSolidColorSource::ScaleAlpha(float factor)
{
    color_ = WithScaledAlpha(color_, factor);
    baseColor_ = WithScaledAlpha(baseColor_, factor);
}

ZPaletteColorSource::ZPaletteColorSource(const ZColor (&stops)[9], ZColor baseColor) : baseColor_(baseColor)
{
    std::copy(std::begin(stops), std::end(stops), std::begin(stops_));
}

ZColor ZPaletteColorSource::GetColorAt(float t) const
{
    float a = 9.0f * t;
    a = a == a ? std::clamp(a, 0.0f, 8.0f) : 0.0f;
    const int32_t i = std::min(static_cast<int32_t>(a), 7);
    const auto w = static_cast<uint32_t>(RoundHalfToEven((a - static_cast<float>(i)) * 255.0f));
    return MixColors(stops_[i], stops_[i + 1], w);
}

void ZPaletteColorSource::ScaleAlpha(float factor)
{
    for (ZColor& stop : stops_)
        stop = WithScaledAlpha(stop, factor);
}

const ZAlphaMask* ZDrawer::GetStdIcon(int32_t index)
{
    return innerDrawer_ ? innerDrawer_->GetStdIcon(index) : nullptr;
}

const ZBitmap* ZDrawer::GetStdBitmap(int32_t index)
{
    return innerDrawer_ ? innerDrawer_->GetStdBitmap(index) : nullptr;
}

const ZGlyphLayout* ZDrawer::GetFont(ZFontSlot slot) { return innerDrawer_ ? innerDrawer_->GetFont(slot) : nullptr; }

ZColor ZDrawer::GetColor(int32_t index) { return innerDrawer_ ? innerDrawer_->GetColor(index) : ZColor(); }

ZColor ZDrawer::GetContrastColor(ZColor color) { return innerDrawer_ ? innerDrawer_->GetContrastColor(color) : color; }

int32_t ZDrawer::GetMetric(int32_t index) { return innerDrawer_ ? innerDrawer_->GetMetric(index) : 0; }

double ZDrawer::ScaleX(double value) { return innerDrawer_ ? innerDrawer_->ScaleX(value) : value; }

double ZDrawer::ScaleY(double value) { return innerDrawer_ ? innerDrawer_->ScaleY(value) : value; }

ZControlState ZDrawer::GetControlState()
{
    return innerDrawer_ ? innerDrawer_->GetControlState() : ZControlState::None;
}

void ZDrawer::SetControlState(ZControlState state)
{
    if (innerDrawer_)
        innerDrawer_->SetControlState(state);
}

void ZDrawer::StretchBltF(const ZRectF& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha, ZBlendMode mode)
{
    const ZRect rounded{RoundToInt32(dst.left), RoundToInt32(dst.top), RoundToInt32(dst.right),
                        RoundToInt32(dst.bottom)};
    StretchBlt(rounded, source, src, alpha, mode);
}

void ZDrawer::AlphaMaskByValue(ZRect dst, const ZAlphaMask& mask, ZPoint maskOrigin, ZColor color, ZBlendMode mode)
{
    AlphaMask(dst, mask, maskOrigin, color, mode);
}

void ZDrawer::BitBltByValue(ZRect dst, const ZBitmap& source, ZPoint sourceOrigin, uint8_t alpha, ZBlendMode mode)
{
    BitBlt(dst, source, sourceOrigin, alpha, mode);
}

void ZDrawer::PaintHorizontalPolyLine(const ZArray<ZPointF>& points, const ZPen& pen, ZPoint origin)
{
    PolyLineF(points, pen, origin);
}

void ZDrawer::FillGradient(ZRect rect, ZColor first, ZColor second, ZGradientDirection direction, ZBlendMode mode)
{
    if (rect.IsEmpty())
        return;
    const ZRect clip = GetClipRect();
    // 64-bit positions: an extent may span the whole 32-bit range.
    if (direction == ZGradientDirection::LeftToRight)
    {
        const int64_t extent = std::max<int64_t>(int64_t(rect.right) - rect.left, 1);
        const int64_t last = std::min(rect.right, clip.right);
        for (int64_t x = std::max(rect.left, clip.left); x <= last; ++x)
        {
            const auto t = static_cast<uint32_t>(255 * (x - rect.left) / extent);
            const auto column = static_cast<int32_t>(x);
            FillRectangle(ZRect{column, rect.top, column, rect.bottom}, MixColors(first, second, t), mode);
        }
        return;
    }
    const int64_t extent = std::max<int64_t>(int64_t(rect.bottom) - rect.top, 1);
    const int64_t last = std::min(rect.bottom, clip.bottom);
    for (int64_t y = std::max(rect.top, clip.top); y <= last; ++y)
    {
        const auto t = static_cast<uint32_t>(255 * (y - rect.top) / extent);
        const auto row = static_cast<int32_t>(y);
        FillRectangle(ZRect{rect.left, row, rect.right, row}, MixColors(first, second, t), mode);
    }
}
