#include "tools/artwork/ZIconArtwork.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/strings/ZKeywordTable.h"
#include "library/core/strings/ZString.h"
#include "library/io/streams/ZZlibStream.h"
#include "tools/artwork/ZArtCanvas.h"
#include "tools/artwork/ZStyleArtwork.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>

namespace
{
// ---- Pieces on the 13-unit grid: (6.5, 6.5) is the centre; a 1-unit stroke on x.5 fills one pixel column ----
using Shape = ZArtShape;

ZPointF P(double x, double y) { return ZPointF{float(x), float(y)}; }

Shape Nothing()
{
    return Shape([](double, double) { return 1e9; }, ZRectF{0, 0, 0, 0});
}

Shape U(std::initializer_list<Shape> shapes)
{
    Shape all = Nothing();
    for (const Shape& s : shapes)
        all = all.Union(s);
    return all;
}

Shape Line(double x0, double y0, double x1, double y1, double w = 1)
{
    return Shape::Segment(P(x0, y0), P(x1, y1), w / 2);
}

// An open stroke through the points.
Shape Path(std::initializer_list<ZPointF> points, double w = 1)
{
    Shape all = Nothing();
    const ZPointF* previous = nullptr;
    for (const ZPointF& p : points)
    {
        if (previous != nullptr)
            all = all.Union(Shape::Segment(*previous, p, w / 2));
        previous = &p;
    }
    return all;
}

Shape Fill(std::vector<ZPointF> points) { return Shape::Polygon(std::move(points)); }
Shape Rect(double l, double t, double r, double b, double radius = 0) { return Shape::Box(l, t, r, b, radius); }
// The band of the width just inside the shape's edge.
Shape Hollow(const Shape& s, double w = 1) { return s.Minus(s.Grow(-w)); }
Shape Frame(double l, double t, double r, double b, double radius = 0, double w = 1)
{
    return Hollow(Rect(l, t, r, b, radius), w);
}
Shape Disc(double cx, double cy, double r) { return Shape::Circle(cx, cy, r); }
// A ring whose stroke is centred on the radius.
Shape Ring(double cx, double cy, double r, double w = 1) { return Shape::Ring(cx, cy, r, w / 2); }
// Degrees clockwise from straight up.
Shape Arc(double cx, double cy, double r, double from, double to, double w = 1)
{
    return Shape::Arc(cx, cy, r, w / 2, from, to);
}
ZPointF OnCircle(double cx, double cy, double r, double degrees)
{
    const double a = degrees * 3.14159265358979323846 / 180;
    return P(cx + r * std::sin(a), cy - r * std::cos(a));
}
// A filled arrow head: its tip at (x, y), pointing at the angle (degrees clockwise from up), its base the length
// behind the tip and twice the half width across.
Shape Head(double x, double y, double degrees, double length, double halfWidth)
{
    const double a = degrees * 3.14159265358979323846 / 180;
    const double dx = std::sin(a), dy = -std::cos(a);
    const double bx = x - dx * length, by = y - dy * length;
    return Fill({P(x, y), P(bx - dy * halfWidth, by + dx * halfWidth), P(bx + dy * halfWidth, by - dx * halfWidth)});
}
Shape Turn(const Shape& s, double degrees) { return s.Rotated(degrees, 6.5, 6.5); }
Shape Flip(const Shape& s) { return s.Mirrored(6.5); }
// Upside down about the centre line.
Shape FlipV(const Shape& s)
{
    const ZRectF b = s.GetBounds();
    return Shape([s](double x, double y) { return s(x, 13 - y); }, ZRectF{b.left, 13 - b.bottom, b.right, 13 - b.top});
}

// ---- Shared drawings ----
Shape ChevronUp(double span, double depth, double w, double cy = 6.5)
{
    return Path({P(6.5 - span, cy + depth / 2), P(6.5, cy - depth / 2), P(6.5 + span, cy + depth / 2)}, w);
}
Shape TriangleUp() { return Fill({P(2, 9), P(6.5, 3.5), P(11, 9)}); }
// An arrow along a line, its head at the end.
Shape Arrow(double x0, double y0, double x1, double y1, double head = 3, double w = 1)
{
    const double degrees = std::atan2(x1 - x0, y0 - y1) * 180 / 3.14159265358979323846;
    const double a = degrees * 3.14159265358979323846 / 180;
    const double back = head * 0.7;
    return Line(x0, y0, x1 - std::sin(a) * back, y1 + std::cos(a) * back, w).Union(Head(x1, y1, degrees, head, head));
}
Shape Document(double l, double t, double r, double b, double ear)
{
    const Shape page = Fill({P(l, t), P(r - ear, t), P(r, t + ear), P(r, b), P(l, b)});
    return Hollow(page).Union(Path({P(r - ear + 0.5, t), P(r - ear + 0.5, t + ear - 0.5), P(r, t + ear - 0.5)}));
}
Shape FolderShape() { return Fill({P(1, 2), P(5, 2), P(6.5, 3.5), P(12, 3.5), P(12, 11), P(1, 11)}); }
Shape Folder() { return Hollow(FolderShape()); }
Shape Cross(double cx, double cy, double r, double w = 1)
{
    return Line(cx - r, cy - r, cx + r, cy + r, w).Union(Line(cx - r, cy + r, cx + r, cy - r, w));
}
Shape Plus(double cx, double cy, double r, double w = 1)
{
    return Line(cx - r, cy, cx + r, cy, w).Union(Line(cx, cy - r, cx, cy + r, w));
}
Shape Tick(double w = 1.4) { return Path({P(2.5, 7), P(5.2, 9.7), P(10.5, 3.8)}, w); }
Shape Magnifier() { return Ring(5.5, 5.5, 3.7, 1.1).Union(Line(8.3, 8.3, 11.6, 11.6, 1.8)); }
Shape Speaker() { return Fill({P(1, 4.5), P(3.5, 4.5), P(6.5, 1.5), P(6.5, 11.5), P(3.5, 8.5), P(1, 8.5)}); }
// The circular arrow turning anticlockwise, open at the top right, its head at the top.
Shape TurnLeft(double r = 4.3) { return Arc(6.5, 7, r, 0, 285, 1.1).Union(Head(6.5 - 3.4, 7 - r, 270, 3.4, 2.5)); }
Shape Star(double outer, double inner)
{
    std::vector<ZPointF> points;
    for (int32_t i = 0; i < 10; ++i)
        points.push_back(OnCircle(6.5, 7, i % 2 == 0 ? outer : inner, i * 36.0));
    return Fill(std::move(points));
}
Shape Heart()
{
    return Disc(4.4, 5, 2.8)
        .Union(Disc(8.6, 5, 2.8))
        .Union(Fill({P(1.75, 6.1), P(6.5, 11.5), P(11.25, 6.1), P(6.5, 4.5)}));
}
Shape Thumb()
{
    const Shape hand = Rect(4.5, 6, 11.5, 12, 1.5).Union(Rect(5, 1, 8, 8, 1.5).Rotated(12, 6.5, 6));
    return Hollow(hand).Union(Rect(1, 6, 3, 12));
}
Shape Gear(double teeth, double outer, double inner, double hole)
{
    Shape body = Disc(6.5, 6.5, inner);
    for (int32_t i = 0; i < int32_t(teeth); ++i)
        body = body.Union(Rect(5.4, 6.5 - outer, 7.6, 7, 0.4).Rotated(i * 360.0 / teeth, 6.5, 6.5));
    return body.Minus(Disc(6.5, 6.5, hole));
}
Shape Letter(double cx, double cy, const char* which)
{
    // Two letters drawn as strokes: a lowercase f and a lowercase t.
    if (std::strcmp(which, "f") == 0)
        return Path({P(cx + 2.3, cy - 4), P(cx + 0.6, cy - 4), P(cx, cy - 3.2), P(cx, cy + 4.5)}, 1.6)
            .Union(Line(cx - 1.6, cy - 0.9, cx + 2.2, cy - 0.9, 1.4));
    return Path({P(cx - 0.4, cy - 4.2), P(cx - 0.4, cy + 2.6), P(cx + 0.4, cy + 3.6), P(cx + 2.3, cy + 3.6)}, 1.6)
        .Union(Line(cx - 2.2, cy - 1.5, cx + 2.2, cy - 1.5, 1.4));
}
Shape Window(double l, double t, double r, double b) { return Frame(l, t, r, b).Union(Rect(l, t, r, t + 2)); }

struct IconDrawing
{
    const char* name;
    std::function<Shape()> draw;
};

// In index order.
const std::vector<IconDrawing>& Drawings()
{
    static const std::vector<IconDrawing> drawings = {
        {"left", [] { return Turn(ChevronUp(3.8, 3.8, 1.8), 270); }},
        {"right", [] { return Turn(ChevronUp(3.8, 3.8, 1.8), 90); }},
        {"up", [] { return ChevronUp(3.8, 3.8, 1.8); }},
        {"down", [] { return Turn(ChevronUp(3.8, 3.8, 1.8), 180); }},
        {"leftthin", [] { return Turn(ChevronUp(5, 5, 1), 270); }},
        {"rightthin", [] { return Turn(ChevronUp(5, 5, 1), 90); }},
        {"upthin", [] { return ChevronUp(5, 5, 1); }},
        {"downthin", [] { return Turn(ChevronUp(5, 5, 1), 180); }},
        {"righttriangle", [] { return Turn(TriangleUp(), 90); }},
        {"lefttriangle", [] { return Turn(TriangleUp(), 270); }},
        {"uptriangle", [] { return TriangleUp(); }},
        {"downtriangle", [] { return Turn(TriangleUp(), 180); }},
        {"add", [] { return Rect(6, 2, 7, 11).Union(Rect(2, 6, 11, 7)); }},
        {"delete",
         []
         {
             return U({Rect(1, 3, 12, 4), Frame(5, 1, 8, 4),
                       Hollow(Fill({P(2.5, 4), P(10.5, 4), P(9.8, 12), P(3.2, 12)})), Rect(5, 6, 6, 10),
                       Rect(7, 6, 8, 10)});
         }},
        {"duplicate", [] { return Frame(1, 1, 9, 9, 1).Minus(Rect(3, 3, 13, 13)).Union(Frame(4, 4, 12, 12, 1)); }},
        {"report",
         [] {
             return U({Document(2, 0.5, 11, 12.5, 3), Rect(4, 5, 9, 6), Rect(4, 7, 9, 8), Rect(4, 9, 7, 10)});
         }},
        {"list",
         []
         {
             return U({Rect(1, 1, 4, 4, 1), Rect(1, 5, 4, 8, 1), Rect(1, 9, 4, 12, 1), Rect(6, 2, 12, 3),
                       Rect(6, 6, 12, 7), Rect(6, 10, 12, 11)});
         }},
        {"eye",
         []
         {
             const Shape almond = Disc(6.5, 12.5, 9).Intersect(Disc(6.5, 0.5, 9));
             return Hollow(almond).Union(Disc(6.5, 6.5, 2.2));
         }},
        {"rotate-left", [] { return TurnLeft(); }},
        {"rotate-right", [] { return Flip(TurnLeft()); }},
        {"reorder", [] { return Arrow(4, 11.5, 4, 1.5).Union(Arrow(9, 1.5, 9, 11.5)); }},
        {"sort",
         [] {
             return U({Rect(2, 3, 5, 4), Rect(2, 6, 8, 7), Rect(2, 9, 11, 10)});
         }},
        {"sortdown",
         [] {
             return U({Rect(2, 3, 11, 4), Rect(2, 6, 8, 7), Rect(2, 9, 5, 10)});
         }},
        {"minus", [] { return Rect(2, 6, 11, 7); }},
        {"mul", [] { return Cross(6.5, 6.5, 3.3); }},
        {"div",
         [] {
             return U({Rect(2, 6, 11, 7), Disc(6.5, 3.3, 1.1), Disc(6.5, 9.7, 1.1)});
         }},
        {"close", [] { return Cross(6.5, 6.5, 4, 1.3); }},
        {"maximize", [] { return Window(1, 1, 12, 12); }},
        {"unmaximize", [] { return Window(1, 4, 9, 12).Union(Frame(4, 1, 12, 9).Minus(Rect(1, 4, 9, 12))); }},
        {"minimize", [] { return Rect(2, 10, 11, 12); }},
        {"help",
         []
         {
             return U({Arc(6.5, 4.6, 2.8, 275, 460, 1.5), Path({OnCircle(6.5, 4.6, 2.8, 100), P(6.5, 8.3)}, 1.5),
                       Disc(6.5, 11, 1.05)});
         }},
        {"collapse", [] { return ChevronUp(3.5, 3, 1.3, 3.5).Union(Turn(ChevronUp(3.5, 3, 1.3, 3.5), 180)); }},
        {"collapseh",
         [] { return Turn(ChevronUp(3.5, 3, 1.3, 3.5), 90).Union(Turn(ChevronUp(3.5, 3, 1.3, 3.5), 270)); }},
        {"fullscreen",
         []
         {
             const Shape corner = Path({P(1.5, 5), P(1.5, 1.5), P(5, 1.5)}, 1.2);
             return U({corner, Turn(corner, 90), Turn(corner, 180), Turn(corner, 270)});
         }},
        {"showpopup",
         [] {
             return Frame(1, 1, 12, 12, 2).Union(Fill({P(3.5, 5), P(9.5, 5), P(6.5, 8.5)}));
         }},
        {"load",
         []
         {
             return Hollow(Fill({P(1, 2), P(5, 2), P(6.5, 3.5), P(11, 3.5), P(11, 5.5), P(3.2, 5.5), P(1, 11)}))
                 .Union(Hollow(Fill({P(3.2, 5.5), P(12.5, 5.5), P(10.5, 11), P(1, 11)})));
         }},
        {"save",
         []
         {
             return U({Hollow(Fill({P(1, 1), P(10, 1), P(12, 3), P(12, 12), P(1, 12)})), Rect(4, 1, 9, 5),
                       Frame(3, 7, 10, 12)});
         }},
        {"saveas",
         []
         {
             const Shape disk =
                 U({Hollow(Fill({P(1, 1), P(8, 1), P(10, 3), P(10, 7), P(6.5, 10.5), P(6.5, 12), P(1, 12)})),
                    Rect(3.5, 1, 7, 4)});
             return disk.Union(Line(8, 11.5, 12, 7.5, 1.8)).Union(Head(7.2, 12.3, 225, 1.6, 1));
         }},
        {"download",
         [] {
             return Arrow(6.5, 1, 6.5, 9, 4.5, 1.4).Union(Path({P(1.5, 8), P(1.5, 11.5), P(11.5, 11.5), P(11.5, 8)}));
         }},
        {"upload",
         [] {
             return Arrow(6.5, 9.5, 6.5, 1, 4.5, 1.4).Union(Path({P(1.5, 8), P(1.5, 11.5), P(11.5, 11.5), P(11.5, 8)}));
         }},
        {"export",
         []
         {
             return Path({P(7.5, 3.5), P(1.5, 3.5), P(1.5, 11.5), P(9.5, 11.5), P(9.5, 8.5)})
                 .Union(Arrow(5, 8, 12, 1, 4, 1.2));
         }},
        {"import",
         []
         {
             return Path({P(5.5, 1.5), P(11.5, 1.5), P(11.5, 11.5), P(1.5, 11.5), P(1.5, 7.5)})
                 .Union(Arrow(1.5, 1.5, 8, 8, 4, 1.2));
         }},
        {"directory", [] { return Folder(); }},
        {"directoryup", [] { return Folder().Union(Arrow(6.5, 9.5, 6.5, 4.8, 3.6, 1)); }},
        {"drive", [] { return Frame(1, 3, 12, 10, 1.5).Union(Rect(1, 6, 12, 7)).Union(Rect(9, 8, 10, 9)); }},
        {"ok", [] { return Tick(); }},
        {"cancel", [] { return Ring(6.5, 6.5, 5.5, 1.1).Union(Cross(6.5, 6.5, 2.4, 1.2)); }},
        {"enable", [] { return Arc(6.5, 7, 4.8, 40, 320, 1.3).Union(Line(6.5, 1, 6.5, 6.5, 1.3)); }},
        {"pencil",
         []
         {
             const Shape body = Rect(5.4, 0, 7.6, 9, 0.3).Rotated(45, 6.5, 6.5);
             return Hollow(body, 1).Union(Head(1.3, 11.7, 225, 2.6, 1.2));
         }},
        {"selector",
         []
         {
             Shape dashes = Nothing();
             for (int32_t i = 0; i < 3; ++i)
             {
                 const double a = 1 + i * 4;
                 dashes = U({dashes, Rect(a, 1, a + 3, 2), Rect(a, 11, a + 3, 12), Rect(1, a, 2, a + 3),
                             Rect(11, a, 12, a + 3)});
             }
             return dashes;
         }},
        {"eraser",
         []
         {
             const Shape block = Rect(2.5, 4.5, 10.5, 9.5, 1).Rotated(-40, 6.5, 6.5);
             return Hollow(block)
                 .Union(block.Intersect(Rect(0, 0, 6.2, 13).Rotated(-40, 6.5, 6.5)))
                 .Union(Rect(6, 11.5, 12, 12.5));
         }},
        {"hand",
         []
         {
             const Shape palm = U({Rect(2.5, 3, 4.5, 9, 1), Rect(4.5, 1, 6.5, 8, 1), Rect(6.5, 1.5, 8.5, 8, 1),
                                   Rect(8.5, 3, 10.5, 8, 1), Rect(2.5, 6, 10.5, 12, 2.5)});
             return palm.Minus(Rect(4.4, 3, 4.6, 7)).Minus(Rect(6.4, 3, 6.6, 7)).Minus(Rect(8.4, 4, 8.6, 7));
         }},
        {"aim",
         []
         {
             return U({Ring(6.5, 6.5, 4.5), Rect(6, 0, 7, 4), Rect(6, 9, 7, 13), Rect(0, 6, 4, 7), Rect(9, 6, 13, 7),
                       Disc(6.5, 6.5, 0.9)});
         }},
        {"arrow",
         [] {
             return Fill({P(3, 1), P(3, 11.5), P(5.6, 9.2), P(7.4, 12.6), P(9, 11.8), P(7.3, 8.5), P(10.6, 8.5)});
         }},
        {"undo",
         []
         {
             return Path({P(3, 5.5), P(8, 5.5)}, 1.2)
                 .Union(Arc(8, 8.25, 2.75, 0, 180, 1.2))
                 .Union(Path({P(8, 11), P(5, 11)}, 1.2))
                 .Union(Head(1, 5.5, 270, 3.2, 2.6));
         }},
        {"redo",
         []
         {
             return Flip(Path({P(3, 5.5), P(8, 5.5)}, 1.2)
                             .Union(Arc(8, 8.25, 2.75, 0, 180, 1.2))
                             .Union(Path({P(8, 11), P(5, 11)}, 1.2))
                             .Union(Head(1, 5.5, 270, 3.2, 2.6)));
         }},
        {"snaphorizontal",
         [] {
             return U({Rect(6, 1, 7, 12), Arrow(0.5, 6.5, 5, 6.5, 3, 1), Arrow(12.5, 6.5, 8, 6.5, 3, 1)});
         }},
        {"snapvertical",
         [] {
             return U({Rect(1, 6, 12, 7), Arrow(6.5, 0.5, 6.5, 5, 3, 1), Arrow(6.5, 12.5, 6.5, 8, 3, 1)});
         }},
        {"grid",
         [] {
             return U(
                 {Frame(0, 0, 13, 13), Rect(4, 0, 5, 13), Rect(8, 0, 9, 13), Rect(0, 4, 13, 5), Rect(0, 8, 13, 9)});
         }},
        {"fadeout",
         [] {
             return Fill({P(1, 2), P(12, 11), P(1, 11)}).Union(Rect(1, 11, 12, 12));
         }},
        {"fadein",
         [] {
             return Fill({P(12, 2), P(12, 11), P(1, 11)}).Union(Rect(1, 11, 12, 12));
         }},
        {"lock",
         []
         {
             return U({Rect(2, 6, 11, 12.5, 1).Minus(Rect(6, 8, 7, 11)), Arc(6.5, 5, 2.8, 270, 450, 1.2),
                       Rect(3.1, 5, 4.3, 6.5), Rect(8.7, 5, 9.9, 6.5)});
         }},
        {"unlock",
         []
         {
             return U({Rect(2, 6, 11, 12.5, 1).Minus(Rect(6, 8, 7, 11)), Arc(8.5, 4, 2.8, 270, 450, 1.2),
                       Rect(10.7, 4, 11.9, 6.5)});
         }},
        {"clipboardcopy",
         [] {
             return Document(4, 3, 12, 12.5, 2.5)
                 .Union(Path({P(2.5, 9.5), P(1.5, 9.5), P(1.5, 0.5), P(8.5, 0.5), P(8.5, 2)}));
         }},
        {"clipboardpaste",
         [] {
             return U({Frame(1.5, 2, 11.5, 12.5, 1), Rect(4, 0.5, 9, 3.5, 0.7), Rect(4, 6, 9, 7), Rect(4, 9, 9, 10)});
         }},
        {"play",
         [] {
             return Fill({P(3, 1.5), P(11.5, 6.5), P(3, 11.5)});
         }},
        {"mute", [] { return Speaker().Union(Cross(10, 6.5, 1.9, 1.1)); }},
        {"pause", [] { return Rect(3, 2, 5, 11).Union(Rect(8, 2, 10, 11)); }},
        {"record", [] { return Disc(6.5, 6.5, 4.5); }},
        {"start",
         [] {
             return Ring(6.5, 6.5, 5.5, 1.1).Union(Fill({P(5, 3.8), P(9.5, 6.5), P(5, 9.2)}));
         }},
        {"stop", [] { return Rect(3, 3, 10, 10, 0.8); }},
        {"repeat",
         []
         {
             const Shape top = Path({P(1.5, 7), P(1.5, 3.5), P(9.5, 3.5)}, 1.1).Union(Head(12, 3.5, 90, 3, 2.4));
             return top.Union(Turn(top, 180));
         }},
        {"rewindleft",
         [] {
             return Fill({P(6.5, 2.5), P(6.5, 10.5), P(0.8, 6.5)})
                 .Union(Fill({P(12.2, 2.5), P(12.2, 10.5), P(6.5, 6.5)}));
         }},
        {"rewindright",
         []
         {
             return Flip(Fill({P(6.5, 2.5), P(6.5, 10.5), P(0.8, 6.5)})
                             .Union(Fill({P(12.2, 2.5), P(12.2, 10.5), P(6.5, 6.5)})));
         }},
        {"nextsong",
         [] {
             return Fill({P(2, 2), P(9, 6.5), P(2, 11)}).Union(Rect(9, 2, 11, 11));
         }},
        {"prevsong",
         [] {
             return Flip(Fill({P(2, 2), P(9, 6.5), P(2, 11)}).Union(Rect(9, 2, 11, 11)));
         }},
        {"input",
         [] {
             return Path({P(6.5, 1.5), P(11.5, 1.5), P(11.5, 11.5), P(6.5, 11.5)})
                 .Union(Arrow(0.5, 6.5, 8.5, 6.5, 4, 1.3));
         }},
        {"sidechain",
         []
         {
             return U({Frame(3, 1, 10, 7), Rect(0, 3, 3, 4), Rect(10, 3, 13, 4), Rect(6, 9, 7, 13),
                       Head(6.5, 7, 0, 2.5, 2.5)});
         }},
        {"output",
         [] {
             return Path({P(6.5, 1.5), P(1.5, 1.5), P(1.5, 11.5), P(6.5, 11.5)})
                 .Union(Arrow(4.5, 6.5, 12.5, 6.5, 4, 1.3));
         }},
        {"invertphase", [] { return Ring(6.5, 6.5, 4, 1.2).Union(Line(2, 11, 11, 2, 1.2)); }},
        {"panic",
         []
         {
             const Shape triangle = Fill({P(6.5, 0.8), P(12.6, 12), P(0.4, 12)});
             return triangle.Minus(Rect(6, 4.5, 7, 8.5, 0.4)).Minus(Rect(6, 9.5, 7, 10.5));
         }},
        {"sound", [] { return Speaker().Union(Arc(6.5, 6.5, 3, 45, 135, 1)).Union(Arc(6.5, 6.5, 5.5, 40, 140, 1)); }},
        {"zoomin", [] { return Magnifier().Union(Plus(5.5, 5.5, 1.8)); }},
        {"zoomout", [] { return Magnifier().Union(Line(3.7, 5.5, 7.3, 5.5)); }},
        {"zoomdefault", [] { return Magnifier().Union(Disc(5.5, 5.5, 1.3)); }},
        {"parallel",
         []
         {
             return U({Frame(4, 1, 9, 5), Frame(4, 8, 9, 12), Rect(0, 6, 2, 7), Rect(2, 2, 3, 11), Rect(2, 2, 4, 3),
                       Rect(2, 10, 4, 11), Rect(10, 2, 11, 11), Rect(9, 2, 11, 3), Rect(9, 10, 11, 11),
                       Rect(11, 6, 13, 7)});
         }},
        {"serial",
         [] {
             return U({Frame(0, 4, 5, 9), Frame(8, 4, 13, 9), Rect(5, 6, 8, 7)});
         }},
        {"swap", [] { return Arrow(1, 4, 12, 4, 3.4, 1.1).Union(Arrow(12, 9, 1, 9, 3.4, 1.1)); }},
        {"feedback",
         []
         {
             return U({Frame(4, 1, 9, 7), Rect(0, 3, 4, 4), Rect(9, 3, 13, 4), Rect(10, 4, 11, 11), Rect(4, 10, 11, 11),
                       Head(1, 10.5, 270, 3, 2.5), Rect(1, 4, 2, 7)});
         }},
        {"bullet1", [] { return Disc(6.5, 6.5, 2.5); }},
        {"bullet2", [] { return Ring(6.5, 6.5, 2.3, 1.1); }},
        {"bullet3", [] { return Rect(4, 4, 9, 9); }},
        {"checkboxoff", [] { return Frame(1, 1, 12, 12, 2); }},
        {"checkboxon",
         [] {
             return Rect(1, 1, 12, 12, 2).Minus(Path({P(3.8, 6.7), P(5.8, 8.7), P(9.4, 4.6)}, 1.5));
         }},
        {"checkboxgrayed", [] { return Frame(1, 1, 12, 12, 2).Union(Rect(4, 6, 9, 7)); }},
        {"www",
         []
         {
             const Shape globe = Disc(6.5, 6.5, 5.5);
             const Shape lines =
                 U({Hollow(Disc(6.5, 6.5, 5.5)), Hollow(Rect(4, 0, 9, 13, 6).Intersect(globe).Grow(0)),
                    Rect(1, 4, 12, 5).Intersect(globe), Rect(1, 8, 12, 9).Intersect(globe), Rect(6, 1, 7, 12)});
             return lines;
         }},
        {"mail",
         [] {
             return Frame(0, 2, 13, 11).Union(Path({P(1, 3), P(6.5, 7.2), P(12, 3)}, 1.1));
         }},
        {"message",
         [] {
             return Hollow(Rect(0, 1, 13, 10, 2).Union(Fill({P(3, 8), P(3, 12.6), P(7.5, 8)})));
         }},
        {"phone", [] { return Frame(3, 0, 10, 13, 1.5).Union(Rect(5, 2, 8, 3)).Union(Disc(6.5, 10.5, 0.9)); }},
        {"video",
         [] {
             return Frame(0, 3, 9, 10, 1).Union(Fill({P(9, 6), P(13, 3.5), P(13, 9.5), P(9, 7)}));
         }},
        {"audio",
         []
         {
             return U({Rect(1, 5, 2, 8), Rect(3, 3, 4, 10), Rect(5, 1, 6, 12), Rect(7, 4, 8, 9), Rect(9, 2, 10, 11),
                       Rect(11, 5, 12, 8)});
         }},
        {"midi",
         []
         {
             Shape pins = Ring(6.5, 6.5, 5.5, 1.1).Union(Rect(5.5, 10, 7.5, 12.5));
             for (const double a : {-90.0, -45.0, 0.0, 45.0, 90.0})
             {
                 const ZPointF p = OnCircle(6.5, 6.5, 3, a);
                 pins = pins.Union(Disc(p.x, p.y, 0.95));
             }
             return pins;
         }},
        {"facebook", [] { return Rect(1, 1, 12, 12, 2.5).Minus(Letter(7, 7.5, "f")); }},
        {"twitter", [] { return Rect(1, 1, 12, 12, 2.5).Minus(Letter(6.6, 6.8, "t")); }},
        {"youtube",
         [] {
             return Rect(0, 2, 13, 11, 3).Minus(Fill({P(5, 4.2), P(9, 6.5), P(5, 8.8)}));
         }},
        {"thumbup", [] { return Thumb(); }},
        {"thumbdown", [] { return FlipV(Thumb()); }},
        {"starfull", [] { return Star(6, 2.5); }},
        {"starempty", [] { return Hollow(Star(6, 2.5), 1.1); }},
        {"heartfull", [] { return Heart(); }},
        {"heartempty", [] { return Hollow(Heart(), 1.1); }},
        {"presets",
         [] {
             return U(
                 {Frame(4, 0, 13, 8, 1), Rect(2, 2, 3, 10), Rect(2, 9, 11, 10), Rect(0, 4, 1, 12), Rect(0, 11, 9, 12)});
         }},
        {"randomize",
         []
         {
             return U({Frame(0, 0, 13, 13, 2.2), Disc(3.8, 3.8, 1.2), Disc(9.2, 3.8, 1.2), Disc(6.5, 6.5, 1.2),
                       Disc(3.8, 9.2, 1.2), Disc(9.2, 9.2, 1.2)});
         }},
        {"process",
         [] {
             return U({Frame(3, 3, 10, 10), Rect(0, 6, 3, 7), Arrow(10, 6.5, 13, 6.5, 2.6, 1), Rect(5, 5, 8, 8)});
         }},
        {"settings", [] { return Gear(8, 6, 4.2, 1.8); }},
        {"menu",
         [] {
             return U({Rect(1, 2, 12, 3), Rect(1, 6, 12, 7), Rect(1, 10, 12, 11)});
         }},
        {"reset", [] { return TurnLeft().Union(Disc(6.5, 7, 1.1)); }},
        {"meters",
         [] {
             return U({Frame(2, 0, 6, 13), Rect(2, 5, 6, 13), Frame(7, 0, 11, 13), Rect(7, 3, 11, 13)});
         }},
        {"metervu",
         []
         {
             return U({Arc(6.5, 10.5, 6, 300, 420, 1), Arc(6.5, 10.5, 4, 300, 420, 1.6).Intersect(Rect(7.5, 0, 13, 13)),
                       Line(6.5, 10.5, 9.3, 4.3, 1.1), Disc(6.5, 10.5, 1.2)});
         }},
        {"analyse",
         [] {
             return U({Rect(0, 12, 13, 13),
                       Path({P(0.8, 10), P(3, 6.5), P(5, 8), P(7.5, 2), P(9.8, 6.5), P(12.2, 9)}, 1.1)});
         }},
        {"normalize",
         []
         {
             return U({Rect(0, 0, 13, 1), Rect(0, 12, 13, 13), Arrow(6.5, 10.5, 6.5, 2.5, 3.6, 1), Rect(2, 6, 3, 12),
                       Rect(10, 6, 11, 12)});
         }},
        {"search", [] { return Magnifier(); }},
        {"dragndrop",
         []
         {
             return U({Arrow(6.5, 6.5, 6.5, 0.5, 3.2, 1), Arrow(6.5, 6.5, 6.5, 12.5, 3.2, 1),
                       Arrow(6.5, 6.5, 0.5, 6.5, 3.2, 1), Arrow(6.5, 6.5, 12.5, 6.5, 3.2, 1)});
         }},
        {"keyboard",
         []
         {
             Shape keys = Frame(0, 2, 13, 11, 1.2).Union(Rect(4, 7, 9, 8));
             for (const double x : {2.0, 4.0, 6.0, 8.0, 10.0})
                 keys = keys.Union(Rect(x, 4, x + 1, 5));
             return keys.Union(Rect(2, 7, 3, 8)).Union(Rect(10, 7, 11, 8));
         }},
        {"tap",
         [] {
             return U({Rect(5.2, 6, 7.8, 13, 1.3), Arc(6.5, 6.5, 3, 280, 440, 1), Arc(6.5, 6.5, 5.3, 285, 435, 1)});
         }},
        {"eq",
         []
         {
             return U({Rect(2, 0, 3, 13), Rect(6, 0, 7, 13), Rect(10, 0, 11, 13), Rect(0, 7, 5, 10, 0.8),
                       Rect(4, 2, 9, 5, 0.8), Rect(8, 5, 13, 8, 0.8)});
         }},
        {"graph",
         [] {
             return U({Rect(0, 0, 1, 13), Rect(0, 12, 13, 13),
                       Path({P(2.5, 10), P(5.5, 6.5), P(7.5, 8.5), P(11.8, 3)}, 1.2)});
         }},
        {"clock",
         [] {
             return Ring(6.5, 6.5, 5.5, 1.1).Union(Path({P(6.5, 3), P(6.5, 6.5), P(9, 8)}, 1.1));
         }},
        {"layout",
         [] {
             return U({Frame(0, 0, 13, 13, 1), Rect(0, 4, 13, 5), Rect(5, 4, 6, 13)});
         }},
        {"morphing", [] { return Ring(4.5, 6.5, 3.5, 1).Union(Frame(6, 3, 13, 10)); }},
        {"network",
         []
         {
             return U({Frame(4, 0, 9, 5), Frame(0, 8, 5, 13), Frame(8, 8, 13, 13), Rect(6, 5, 7, 6), Rect(2, 6, 11, 7),
                       Rect(2, 6, 3, 8), Rect(10, 6, 11, 8)});
         }},
        {"link",
         []
         {
             const Shape link = Hollow(Rect(0.8, 4.3, 7.2, 8.7, 2.2), 1.2);
             return link.Rotated(-45, 6.5, 6.5).Moved(-1.6, 1.6).Union(link.Rotated(-45, 6.5, 6.5).Moved(1.6, -1.6));
         }},
        {"bypass",
         []
         {
             return U({Frame(4, 7, 9, 12), Rect(0, 9, 4, 10), Rect(9, 9, 13, 10), Rect(2, 3, 3, 10),
                       Rect(10, 3, 11, 10), Rect(2, 3, 11, 4)});
         }},
        {"user", [] { return Disc(6.5, 3.8, 2.8).Union(Rect(1.5, 8, 11.5, 16, 5).Intersect(Rect(0, 0, 13, 12.5))); }},
        {"signal",
         []
         {
             Shape wave = Nothing();
             for (int32_t i = 0; i < 24; ++i)
             {
                 const double x0 = 0.5 + i * 0.5, x1 = x0 + 0.5;
                 const auto y = [](double x)
                 { return 6.5 - 4.5 * std::sin((x - 0.5) / 12 * 2 * 3.14159265358979323846); };
                 wave = wave.Union(Line(x0, y(x0), x1, y(x1), 1.2));
             }
             return wave;
         }},
        {"pin",
         [] {
             return U({Rect(4, 0, 9, 5, 0.8), Rect(2, 6, 11, 8, 0.5), Rect(6, 8, 7, 13)});
         }},
        {"bell",
         []
         {
             const Shape body =
                 Fill({P(2, 10), P(3.3, 8.4), P(3.3, 5), P(6.5, 1.8), P(9.7, 5), P(9.7, 8.4), P(11, 10)});
             return U({body.Union(Disc(6.5, 5.2, 3.2).Intersect(Rect(0, 0, 13, 6))), Rect(6, 0.5, 7, 2.5),
                       Rect(5, 11, 8, 12.5, 1.2)});
         }},
        {"stepsequencer",
         []
         {
             Shape steps = Nothing();
             const bool lit[8] = {true, false, true, true, false, true, false, false};
             for (int32_t i = 0; i < 8; ++i)
             {
                 const double x = 1 + (i % 4) * 3, y = i < 4 ? 2 : 7;
                 steps = steps.Union(lit[i] ? Rect(x, y, x + 2, y + 4) : Frame(x, y, x + 2, y + 4));
             }
             return steps;
         }},
    };
    return drawings;
}
}  // namespace

const char* ZIconArtwork::GetName(int32_t index) { return Drawings()[size_t(index)].name; }

namespace
{
// The icon filled in white on a transparent picture: its alpha is the coverage.
void DrawIconPicture(int32_t index, int32_t size, ZBitmap& bitmap)
{
    const std::vector<IconDrawing>& drawings = Drawings();
    if (int32_t(drawings.size()) != ZIconArtwork::kCount || index < 0 || index >= ZIconArtwork::kCount ||
        std::strcmp(drawings[size_t(index)].name, ZKeywords::StdIcon().GetKeyword(index)) != 0)
        throw ZException(ZString("The icon drawings do not follow the standard icon names."));
    const double k = double(size) / ZIconArtwork::kSmallSize;
    const Shape grid = drawings[size_t(index)].draw();
    const ZRectF b = grid.GetBounds();
    const Shape scaled([grid, k](double x, double y) { return k * grid(x / k, y / k); },
                       ZRectF{b.left * float(k), b.top * float(k), b.right * float(k), b.bottom * float(k)});
    ZArtCanvas canvas(size, size);
    canvas.Fill(scaled, ArtHex(0xFFFFFF));
    canvas.ToBitmap(bitmap);
}
}  // namespace

void ZIconArtwork::Draw(int32_t index, int32_t size, ZAlphaMask& mask)
{
    ZBitmap bitmap;
    DrawIconPicture(index, size, bitmap);
    mask.SetSize(size, size);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
            mask.CoverageAt(x, y) = uint8_t(bitmap.PixelAt(x, y) >> 24);
}

std::vector<uint8_t> ZIconArtwork::Encode(int32_t index, int32_t size)
{
    ZBitmap bitmap;
    DrawIconPicture(index, size, bitmap);
    return DeflateBytes(EncodeAlphaMask(bitmap));
}

std::string ZIconArtwork::WriteTables()
{
    std::string out = "// Generated by tools/artwork (aurovane-artwork --icons) from its icon drawings. Do not edit.\n"
                      "// The standard icons: zlib-compressed alpha-mask streams, 13 pixels (small) and 26 (large).\n";
    for (const auto& [set, size] : {std::pair{"Small", kSmallSize}, std::pair{"Large", kLargeSize}})
    {
        const std::string prefix = std::string("k") + set + "Icon";
        std::string sizes, names;
        for (int32_t i = 0; i < kCount; ++i)
        {
            const std::vector<uint8_t> bytes = Encode(i, size);
            out += "const uint8_t ";
            out += prefix;
            out += std::to_string(i);
            out += "[] = {  // ";
            out += GetName(i);
            out += "\n";
            out += FormatByteRows(bytes);
            out += "};\n";
            sizes += i % 10 == 0 ? "\n   " : "";
            sizes += " ";
            sizes += std::to_string(bytes.size());
            sizes += ",";
            names += i % 6 == 0 ? "\n   " : "";
            names += " ";
            names += prefix;
            names += std::to_string(i);
            names += ",";
        }
        out += "const uint8_t* const " + prefix + "Data[] = {" + names + "\n};\n";
        out += "const int32_t " + prefix + "Sizes[] = {" + sizes + "\n};\n";
    }
    return out;
}

std::vector<uint8_t> DeflateBytes(const std::vector<uint8_t>& bytes)
{
    ZMemoryStream target;
    {
        ZZlibStream deflater;
        deflater.Attach(&target, true, 100);
        deflater.Write(bytes.data(), int64_t(bytes.size()));
        deflater.Finish();
        deflater.Terminate();
    }
    const uint8_t* data = target.GetData();
    return std::vector<uint8_t>(data, data + target.GetSize());
}

std::string FormatByteRows(const std::vector<uint8_t>& bytes)
{
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 20)
    {
        out += "   ";
        for (size_t j = i; j < std::min(bytes.size(), i + 20); ++j)
        {
            out += ' ';
            out += std::to_string(bytes[j]);
            out += ',';
        }
        out += "\n";
    }
    return out;
}
