#include "tools/artwork/ZCursorArtwork.h"

#include "tools/artwork/ZArtCanvas.h"
#include "tools/artwork/ZIconArtwork.h"
#include "tools/artwork/ZStyleArtwork.h"

#include <cmath>
#include <initializer_list>
#include <vector>

namespace
{
using Shape = ZArtShape;

ZPointF P(double x, double y) { return ZPointF{float(x), float(y)}; }

const ZArtColor kFill = ArtHex(0xFFFFFF);
const ZArtColor kEdge = ArtHex(0x15181D);
// How far the dark edge reaches beyond the white shape.
constexpr double kEdgeWidth = 1.25;

struct CursorKind
{
    const char* name;
    int32_t hotX, hotY;
};

// The hot spots of the standard kinds.
constexpr CursorKind kKinds[ZCursorArtwork::kCount] = {
    {"arrow", 1, 1},      {"wait", 14, 22},  {"cross", 25, 22}, {"ibeam", 13, 19},
    {"link", 19, 1},      {"no", 25, 18},    {"pen", 8, 0},     {"eraser", 14, 5},
    {"selection", 10, 0}, {"move", 35, 33},  {"size", 30, 18},  {"arrowud", 30, 23},
    {"arrowlr", 36, 16},  {"hollow", 10, 0}, {"drag", 1, 1},    {"drag", 1, 1},
};

Shape U(std::initializer_list<Shape> shapes)
{
    Shape all = shapes.begin()[0];
    for (const Shape& s : shapes)
        all = all.Union(s);
    return all;
}

// The pointer arrow with its tip at (x, y).
Shape PointerArrow(double x, double y)
{
    return Shape::Polygon({P(x, y), P(x, y + 17.5), P(x + 4.1, y + 13.6), P(x + 7.1, y + 20.2), P(x + 9.9, y + 19),
                           P(x + 7, y + 12.6), P(x + 12.4, y + 12.6)});
}

// A straight double arrow through the centre along the unit direction (dx, dy), its tips half apart each way.
Shape DoubleArrow(double cx, double cy, double dx, double dy, double half)
{
    const double nx = -dy, ny = dx, head = 6, wing = 5, shaft = 1.25;
    const auto at = [&](double along, double across)
    { return P(cx + dx * along + nx * across, cy + dy * along + ny * across); };
    return Shape::Polygon({at(half, 0), at(half - head, wing), at(half - head, shaft), at(-half + head, shaft),
                           at(-half + head, wing), at(-half, 0), at(-half + head, -wing), at(-half + head, -shaft),
                           at(half - head, -shaft), at(half - head, -wing)});
}

// Four arrows out of the centre.
Shape MoveArrows(double cx, double cy, double half)
{
    return DoubleArrow(cx, cy, 1, 0, half).Union(DoubleArrow(cx, cy, 0, 1, half));
}

// The white shape and the dark details painted over it, in the picture's pixels.
struct Drawing
{
    Shape shape;
    std::vector<Shape> details;
};

Drawing DrawKind(int32_t kind)
{
    const double hx = kKinds[kind].hotX + 0.5, hy = kKinds[kind].hotY + 0.5;
    switch (kind)
    {
    case 0:
        return {PointerArrow(hx - 0.5, hy - 0.5), {}};
    case 1:
    {
        const Shape glass = Shape::Polygon(
            {P(hx - 6, hy - 10), P(hx + 6, hy - 10), P(hx + 6, hy - 7.5), P(hx + 1.4, hy), P(hx + 6, hy + 7.5),
             P(hx + 6, hy + 10), P(hx - 6, hy + 10), P(hx - 6, hy + 7.5), P(hx - 1.4, hy), P(hx - 6, hy - 7.5)});
        return {U({glass, Shape::Box(hx - 8, hy - 12.5, hx + 8, hy - 10, 1),
                   Shape::Box(hx - 8, hy + 10, hx + 8, hy + 12.5, 1)}),
                {Shape::Polygon({P(hx - 3.6, hy - 7), P(hx + 3.6, hy - 7), P(hx, hy - 2.6)}),
                 Shape::Polygon({P(hx - 4.4, hy + 8.6), P(hx + 4.4, hy + 8.6), P(hx, hy + 4.4)})}};
    }
    case 2:
    {
        // One-pixel lines through the hot spot's pixel, every edge on a pixel edge.
        const double x = hx - 0.5, y = hy - 0.5;
        return {Shape::Box(x, y - 11, x + 1, y + 12, 0).Union(Shape::Box(x - 11, y, x + 12, y + 1, 0)), {}};
    }
    case 3:
    {
        const double x = hx - 0.5, y = hy - 0.5;
        return {U({Shape::Box(x, y - 9, x + 1, y + 10, 0), Shape::Box(x - 3, y - 10, x + 4, y - 9, 0),
                   Shape::Box(x - 3, y + 10, x + 4, y + 11, 0)}),
                {}};
    }
    case 4:
    {
        const double x = hx - 2.25, y = hy - 0.5;  // the index finger's left edge and top
        const Shape fingers =
            U({Shape::Box(x, y, x + 4.5, y + 15, 2.25), Shape::Box(x + 4.5, y + 7, x + 8.5, y + 16, 2),
               Shape::Box(x + 8.5, y + 8.5, x + 12.5, y + 17, 2), Shape::Box(x + 12.5, y + 10, x + 16, y + 18, 1.75)});
        const Shape palm = Shape::Box(x, y + 11, x + 16, y + 25, 4.5)
                               .Union(Shape::Segment(P(x - 5.5, y + 14.5), P(x + 1.5, y + 20.5), 2.4));
        return {fingers.Union(palm),
                {Shape::Segment(P(x + 4.5, y + 10.5), P(x + 4.5, y + 15), 0.45),
                 Shape::Segment(P(x + 8.5, y + 11.5), P(x + 8.5, y + 16), 0.45),
                 Shape::Segment(P(x + 12.5, y + 13), P(x + 12.5, y + 17), 0.45)}};
    }
    case 5:
        return {Shape::Ring(hx, hy, 7.8, 1.6).Union(Shape::Segment(P(hx - 5.5, hy - 5.5), P(hx + 5.5, hy + 5.5), 1.6)),
                {}};
    case 6:
    {
        // A pencil pointing up and to the left, its point on the hot spot.
        const Shape body = U({Shape::Polygon({P(0, 0), P(3, 7), P(-3, 7)}), Shape::Box(-3, 7, 3, 21, 0),
                              Shape::Box(-3, 21, 3, 25, 1.5)});
        const Shape turned = body.Rotated(-28, 0, 0).Moved(hx, hy);
        return {turned,
                {Shape::Polygon({P(0, 0), P(1.3, 3), P(-1.3, 3)}).Rotated(-28, 0, 0).Moved(hx, hy),
                 Shape::Box(-3, 20.2, 3, 21, 0).Rotated(-28, 0, 0).Moved(hx, hy)}};
    }
    case 7:
    {
        const Shape block = Shape::Box(-4, 0, 4, 16, 1.5);
        return {block.Rotated(-35, 0, 0).Moved(hx, hy),
                {Shape::Box(-4, 6.2, 4, 7.2, 0).Rotated(-35, 0, 0).Moved(hx, hy)}};
    }
    case 8:
    {
        Shape dashes = Shape::Box(hx + 10, hy + 21, hx + 13, hy + 22, 0);
        for (int32_t i = 0; i < 3; ++i)
        {
            const double a = i * 4.5;
            dashes = U({dashes, Shape::Box(hx + 10 + a, hy + 21, hx + 13 + a, hy + 22, 0),
                        Shape::Box(hx + 10 + a, hy + 33, hx + 13 + a, hy + 34, 0),
                        Shape::Box(hx + 9.5, hy + 21.5 + a, hx + 10.5, hy + 24.5 + a, 0),
                        Shape::Box(hx + 22.5, hy + 21.5 + a, hx + 23.5, hy + 24.5 + a, 0)});
        }
        return {PointerArrow(hx - 0.5, hy - 0.5).Union(dashes), {}};
    }
    case 9:
        return {MoveArrows(hx, hy, 11), {}};
    case 10:
        return {DoubleArrow(hx, hy, std::sqrt(0.5), std::sqrt(0.5), 11), {}};
    case 11:
        return {DoubleArrow(hx, hy, 0, 1, 11), {}};
    case 12:
        return {DoubleArrow(hx, hy, 1, 0, 11), {}};
    case 13:
        return {Shape([](double, double) { return 1e9; }, ZRectF{0, 0, 0, 0}), {}};
    default:
    {
        // The drag cursors: the arrow carrying a page.
        const Shape page = Shape::Box(hx + 10.5, hy + 14.5, hx + 21.5, hy + 26.5, 1.2);
        return {PointerArrow(hx - 0.5, hy - 0.5).Union(page),
                {Shape::Box(hx + 13, hy + 18, hx + 19, hy + 19, 0), Shape::Box(hx + 13, hy + 21, hx + 19, hy + 22, 0)}};
    }
    }
}
}  // namespace

ZPoint ZCursorArtwork::GetHotSpot(int32_t kind) { return ZPoint{kKinds[kind].hotX, kKinds[kind].hotY}; }

const char* ZCursorArtwork::GetName(int32_t kind) { return kKinds[kind].name; }

int32_t ZCursorArtwork::GetPictureKind(int32_t kind) { return kind == 15 ? 14 : kind; }

void ZCursorArtwork::Draw(int32_t kind, ZBitmap& bitmap)
{
    const Drawing drawing = DrawKind(GetPictureKind(kind));
    ZArtCanvas canvas(kSize, kSize);
    if (kind != 13)
    {
        canvas.Fill(drawing.shape.Grow(kEdgeWidth), kEdge);
        canvas.Fill(drawing.shape, kFill);
        for (const Shape& detail : drawing.details)
            canvas.Fill(detail, kEdge);
    }
    canvas.ToBitmap(bitmap);
}

std::string ZCursorArtwork::WriteTable()
{
    std::string out =
        "// Generated by tools/artwork (aurovane-artwork --cursors) from its cursor drawings. Do not edit.\n"
        "// The pictures of the standard cursor kinds: zlib-compressed 32-bit TGA files, 48 x 48.\n";
    for (int32_t kind = 0; kind < kCount; ++kind)
    {
        if (GetPictureKind(kind) != kind)
            continue;
        ZBitmap bitmap;
        Draw(kind, bitmap);
        out += "const uint8_t kCursor" + std::to_string(kind) + "[] = {  // " + GetName(kind) + "\n" +
               FormatByteRows(DeflateBytes(EncodeTGA(bitmap))) + "};\n";
    }
    out += "const ZBuiltInCursorData kBuiltInCursorTable[] = {\n";
    for (int32_t kind = 0; kind < kCount; ++kind)
    {
        const std::string name = "kCursor" + std::to_string(GetPictureKind(kind));
        out += "    {" + name + ", int32_t(sizeof(" + name + ")), " + std::to_string(kKinds[kind].hotX) + ", " +
               std::to_string(kKinds[kind].hotY) + "},\n";
    }
    return out + "};\n";
}
