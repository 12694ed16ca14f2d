#include "library/gui/runtime/ZCursorImage.h"

#include "library/core/containers/ZArray.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"

#include <initializer_list>
#include <mutex>

ZCursorKind StandardCursorOfKind(ZCursorKind kind)
{
    switch (int32_t(kind))
    {
    case 6:
    case 7:
    case 8:
        return ZCursorKind::Arrow;
    case int32_t(ZCursorKind::HandAlternate):
        return ZCursorKind::Hand;
    default:
        return IsStandardCursorKind(kind) ? kind : ZCursorKind::Arrow;
    }
}

ZCursorAttachment* ZCursorImage::FindAttached(int32_t key) const { return slots_.GetObject(key); }

bool ZCursorImage::Attach(int32_t key, std::unique_ptr<ZCursorAttachment> object)
{
    return slots_.SetObject(key, std::move(object));
}

void ZCursorImage::Detach(int32_t key) { slots_.Clear(key); }

std::vector<uint32_t> ZCursorImage::BuildCursorPixels() const
{
    const int32_t w = image.GetWidth(), h = image.GetHeight();
    std::vector<uint32_t> pixels(size_t(std::max(0, w)) * size_t(std::max(0, h)), 0u);
    if (image.GetPixels() == nullptr)
        return pixels;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            const uint32_t p = image.PixelAt(x, y);
            if (int32_t(p >> 24) >= alphaThreshold)
                pixels[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | (p & 0x00FFFFFFu);
        }
    return pixels;
}

namespace
{
constexpr int32_t kBuiltInCursorSize = 32;
constexpr uint32_t kBuiltInCursorFill = 0xFFFFFFFFu;
constexpr uint32_t kBuiltInCursorEdge = 0xFF1B1F24u;

void FillCursorPolygon(ZDrawer& drawer, std::initializer_list<ZPoint> corners)
{
    ZArray<ZPoint> points;
    for (const ZPoint& p : corners)
        points.Add(p);
    drawer.FillPolygon(points, ZColor(kBuiltInCursorFill), ZBlendMode::Copy, ZPoint{0, 0});
}

void FillCursorRect(ZDrawer& drawer, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    drawer.FillRectangle(ZRect{left, top, right, bottom}, ZColor(kBuiltInCursorFill), ZBlendMode::Copy);
}

// A double arrow from a to b (a straight line), 3 pixels wide with heads of 5 on each side.
void FillCursorDoubleArrow(ZDrawer& drawer, ZPoint a, ZPoint b)
{
    const int32_t dx = b.x > a.x ? 1 : (b.x < a.x ? -1 : 0);
    const int32_t dy = b.y > a.y ? 1 : (b.y < a.y ? -1 : 0);
    // Perpendicular of the direction.
    const int32_t px = -dy, py = dx;
    const int32_t head = 6;
    const int32_t shaft = 1;
    const ZPoint a2{a.x + dx * head, a.y + dy * head};
    const ZPoint b2{b.x - dx * head, b.y - dy * head};
    FillCursorPolygon(drawer,
                      {a, ZPoint{a2.x + px * head, a2.y + py * head}, ZPoint{a2.x + px * shaft, a2.y + py * shaft},
                       ZPoint{b2.x + px * shaft, b2.y + py * shaft}, ZPoint{b2.x + px * head, b2.y + py * head}, b,
                       ZPoint{b2.x - px * head, b2.y - py * head}, ZPoint{b2.x - px * shaft, b2.y - py * shaft},
                       ZPoint{a2.x - px * shaft, a2.y - py * shaft}, ZPoint{a2.x - px * head, a2.y - py * head}});
}

// The white shape of a kind, drawn on a transparent bitmap; returns the hot spot.
ZPoint DrawCursorShape(ZDrawer& drawer, ZCursorKind shape)
{
    switch (shape)
    {
    case ZCursorKind::Arrow:
        FillCursorPolygon(drawer, {{2, 2}, {2, 22}, {7, 17}, {11, 26}, {14, 25}, {10, 16}, {17, 16}});
        return {2, 2};
    case ZCursorKind::Wait:
        FillCursorPolygon(drawer,
                          {{8, 4}, {24, 4}, {24, 8}, {18, 16}, {24, 24}, {24, 28}, {8, 28}, {8, 24}, {14, 16}, {8, 8}});
        return {16, 16};
    case ZCursorKind::Cross:
        FillCursorRect(drawer, 15, 4, 16, 27);
        FillCursorRect(drawer, 4, 15, 27, 16);
        return {16, 16};
    case ZCursorKind::Text:
        FillCursorRect(drawer, 15, 6, 16, 25);
        FillCursorRect(drawer, 11, 5, 20, 6);
        FillCursorRect(drawer, 11, 25, 20, 26);
        return {16, 16};
    case ZCursorKind::Hand:
        drawer.FillRoundRectangle(ZRect{11, 2, 15, 18}, 2, ZColor(kBuiltInCursorFill), ZBlendMode::Copy);
        drawer.FillRoundRectangle(ZRect{8, 11, 24, 28}, 4, ZColor(kBuiltInCursorFill), ZBlendMode::Copy);
        return {13, 2};
    case ZCursorKind::Forbidden:
        drawer.FillCircle(ZPoint{16, 16}, 11, ZColor(kBuiltInCursorFill), ZBlendMode::Copy);
        drawer.FillCircle(ZPoint{16, 16}, 8, ZColor(0u), ZBlendMode::Copy);
        FillCursorPolygon(drawer, {{9, 11}, {11, 9}, {23, 21}, {21, 23}});
        return {16, 16};
    case ZCursorKind::Move:
        FillCursorRect(drawer, 15, 7, 16, 24);
        FillCursorRect(drawer, 7, 15, 24, 16);
        FillCursorPolygon(drawer, {{15, 2}, {16, 2}, {21, 7}, {10, 7}});
        FillCursorPolygon(drawer, {{10, 24}, {21, 24}, {16, 29}, {15, 29}});
        FillCursorPolygon(drawer, {{2, 15}, {7, 10}, {7, 21}, {2, 16}});
        FillCursorPolygon(drawer, {{24, 10}, {29, 15}, {29, 16}, {24, 21}});
        return {16, 16};
    case ZCursorKind::ResizeDiagonal:
        FillCursorDoubleArrow(drawer, ZPoint{5, 5}, ZPoint{26, 26});
        return {16, 16};
    case ZCursorKind::ResizeVertical:
        FillCursorDoubleArrow(drawer, ZPoint{16, 3}, ZPoint{16, 29});
        return {16, 16};
    case ZCursorKind::ResizeHorizontal:
        FillCursorDoubleArrow(drawer, ZPoint{3, 16}, ZPoint{29, 16});
        return {16, 16};
    case ZCursorKind::Hidden:
        return {0, 0};
    case ZCursorKind::Pin:
        drawer.FillCircle(ZPoint{16, 9}, 6, ZColor(kBuiltInCursorFill), ZBlendMode::Copy);
        FillCursorRect(drawer, 10, 14, 22, 16);
        FillCursorPolygon(drawer, {{15, 16}, {17, 16}, {16, 29}});
        return {16, 29};
    default:  // only shapes come here
        break;
    }
    return {0, 0};
}

// A dark edge around the white shape: every transparent pixel next to a filled one.
void OutlineCursorShape(ZBitmap& bitmap)
{
    const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
    std::vector<uint8_t> filled(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            filled[size_t(y * w + x)] = (bitmap.PixelAt(x, y) >> 24) >= 128 ? 1 : 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            if (filled[size_t(y * w + x)] != 0)
                continue;
            bool edge = false;
            for (int32_t ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1) && !edge; ++ny)
                for (int32_t nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1) && !edge; ++nx)
                    edge = filled[size_t(ny * w + nx)] != 0;
            if (edge)
                bitmap.PixelAt(x, y) = kBuiltInCursorEdge;
        }
}
}  // namespace

ZCursorImage* ZCursorImage::GetBuiltIn(ZCursorKind kind)
{
    if (!IsStandardCursorKind(kind))
        return nullptr;
    static std::array<ZCursorImage, kStandardCursorKinds> images;
    static std::once_flag drawn;
    std::call_once(drawn,
                   []
                   {
                       for (int32_t k = 0; k < kStandardCursorKinds; ++k)
                       {
                           ZCursorImage& image = images[size_t(k)];
                           image.image.SetSize(kBuiltInCursorSize, kBuiltInCursorSize);
                           image.image.Fill(ZColor(0u));
                           ZDrawerToZBitmap drawer(image.image);
                           const ZPoint hot = DrawCursorShape(drawer, StandardCursorOfKind(ZCursorKind(k)));
                           OutlineCursorShape(image.image);
                           image.hotX = int16_t(hot.x);
                           image.hotY = int16_t(hot.y);
                           image.alphaThreshold = 128;
                       }
                   });
    return &images[size_t(int32_t(kind))];
}
