#include "library/gui/controls/graph/ZGraphBitmapItem.h"

#include "library/gui/draw/ZDrawer.h"

#include <algorithm>
#include <cmath>

ZGraphBitmapItem::ZGraphBitmapItem() = default;

ZGraphBitmapItem::~ZGraphBitmapItem()
{
    analysers_.clear();
    bitmap_.SetSize(0, 0);
}

void ZGraphBitmapItem::Paint(ZGraphItemHost& graph, ZDrawer& drawer)
{
    const ZBitmap& picture = *shown_;
    if (picture.GetWidth() <= 0 || picture.GetHeight() <= 0)
        return;
    const ZRect area = graph.GetGraphArea();
    if (area.IsEmpty())
        return;
    // The visible part of the picture under each axis' zoom.
    const ZGraphItemHost::Zoom h = graph.GetHorizontalZoom(), v = graph.GetVerticalZoom();
    const auto part = [](const ZGraphItemHost::Zoom& zoom, int32_t size, int32_t& from, int32_t& to)
    {
        from = 0;
        to = size - 1;
        if (!zoom.enabled)
            return;
        from = std::clamp(int32_t(std::floor(zoom.position * size)), 0, size - 1);
        to = std::clamp(int32_t(std::ceil((zoom.position + zoom.factor) * size)) - 1, from, size - 1);
    };
    ZRect source;
    part(h, picture.GetWidth(), source.left, source.right);
    part(v, picture.GetHeight(), source.top, source.bottom);
    const auto alpha = uint8_t(std::clamp(std::lround(alpha_ * 255.0f), 0L, 255L));
    if (color_ == 0xFFFFFF)
    {
        drawer.StretchBlt(area, picture, source, alpha, ZBlendMode::AlphaBlend);
        return;
    }
    // The item's colour tints the picture alone, not what lies under it: a tinted copy of the visible part.
    ZBitmap tinted(source.right - source.left + 1, source.bottom - source.top + 1);
    const bool indexed = picture.IsIndexed();
    ZBitmap expanded;
    if (indexed)
    {
        expanded.CopyFrom(picture);
        expanded.ExpandIndexed();
    }
    const ZBitmap& pixels = indexed ? expanded : picture;
    const uint32_t factor[3] = {color_ & 255u, (color_ >> 8) & 255u, (color_ >> 16) & 255u};
    for (int32_t y = 0; y < tinted.GetHeight(); ++y)
        for (int32_t x = 0; x < tinted.GetWidth(); ++x)
        {
            const uint32_t p = pixels.PixelAt(source.left + x, source.top + y);
            uint32_t q = p & 0xFF000000u;
            for (int32_t c = 0; c < 3; ++c)
                q |= ((((p >> (8 * c)) & 255u) * factor[c] + 127u) / 255u) << (8 * c);
            tinted.PixelAt(x, y) = q;
        }
    drawer.StretchBlt(area, tinted, ZRect{0, 0, tinted.GetWidth() - 1, tinted.GetHeight() - 1}, alpha,
                      ZBlendMode::AlphaBlend);
}
