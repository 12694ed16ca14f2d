/*
 * Draws antialiased artwork into a float RGBA buffer whose colours are stored multiplied by their
 * alpha. A shape is a function giving the signed distance to its edge, negative inside, plus a
 * rectangle that bounds it; shapes combine by wrapping copies of one another. A paint gives a
 * colour, not yet multiplied, for a point. Fill and Glow turn distance into coverage and pass it
 * through Cover, while the text, mask, picture and canvas calls work pixel by pixel, and both
 * routes blend through Over. Later calls therefore lie on top of earlier ones, and ToBitmap
 * divides the alpha out again at the end.
 */
#include "tools/artwork/ZArtCanvas.h"

#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/text/ZFont.h"
#include "library/io/streams/ZFileStream.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace
{
// Acts as infinity for distances and bounds, yet still fits an int32_t when Cover converts it.
constexpr double kBigBound = 1e9;

double Length(double x, double y) { return std::sqrt(x * x + y * y); }

// Projects the point onto the line and clamps t to the segment. From (0,0) to (10,0), the point
// (13,4) gives t = 1.3, clamped to 1, and distance 5. A segment of zero length takes t = 0, which
// avoids dividing by zero and measures to a.
double SegmentDistance(double px, double py, ZPointF a, ZPointF b)
{
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double ll = ex * ex + ey * ey;
    const double t = ll > 0 ? std::clamp(((px - a.x) * ex + (py - a.y) * ey) / ll, 0.0, 1.0) : 0.0;
    return Length(px - (a.x + t * ex), py - (a.y + t * ey));
}

ZRectF Grown(const ZRectF& r, double amount)
{
    return ZRectF{r.left - amount, r.top - amount, r.right + amount, r.bottom + amount};
}

ZRectF Joined(const ZRectF& a, const ZRectF& b)
{
    return ZRectF{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom)};
}

// Rectangles that lie apart give crossed edges: spans 0 to 4 and 10 to 14 yield left 10 and right
// 4, and Cover's loop then runs no times.
ZRectF Common(const ZRectF& a, const ZRectF& b)
{
    return ZRectF{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
}

float Clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }
}  // namespace

// Takes 0xRRGGBB and ignores the top byte, as alpha comes separately: 0xFF8000 gives about 1,
// 0.502 and 0.
ZArtColor ArtHex(uint32_t rgb, float alpha)
{
    return ZArtColor{float((rgb >> 16) & 255) / 255.0f, float((rgb >> 8) & 255) / 255.0f, float(rgb & 255) / 255.0f,
                     alpha};
}

// Does not limit t, so values outside 0 to 1 extrapolate; the gradients below clamp theirs first.
ZArtColor ArtMix(const ZArtColor& a, const ZArtColor& b, double t)
{
    const auto mix = [t](float x, float y) { return static_cast<float>(x + (y - x) * t); };
    return ZArtColor{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

ZArtColor ArtFade(const ZArtColor& c, double alpha)
{
    return ZArtColor{c.r, c.g, c.b, static_cast<float>(c.a * alpha)};
}

// The extra pixel in the bounds leaves room for the soft edge, which Fill carries half a pixel
// past the true one. At radius 10, a point 10.25 from the centre has distance 0.25 and gets
// coverage 0.25.
ZArtShape ZArtShape::Circle(double cx, double cy, double radius)
{
    return ZArtShape([=](double x, double y) { return Length(x - cx, y - cy) - radius; },
                     ZRectF{cx - radius - 1, cy - radius - 1, cx + radius + 1, cy + radius + 1});
}

ZArtShape ZArtShape::Ring(double cx, double cy, double radius, double halfWidth)
{
    const double outer = radius + halfWidth + 1;
    // The distance to the centre line is folded by fabs, so radius 10 with half width 2 covers 8
    // to 12.
    return ZArtShape([=](double x, double y) { return std::fabs(Length(x - cx, y - cy) - radius) - halfWidth; },
                     ZRectF{cx - outer, cy - outer, cx + outer, cy + outer});
}

ZArtShape ZArtShape::Box(double left, double top, double right, double bottom, double radius)
{
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double hx = (right - left) / 2, hy = (bottom - top) / 2;
    // The corner radius cannot exceed half the shorter side: 50 asked of a 40 by 20 box becomes 10
    // and gives round ends.
    const double r = std::min({radius, hx, hy});
    return ZArtShape(
        [=](double x, double y)
        {
            // Symmetry folds the point into one quarter, measured from the centre of the corner
            // circle. For a box from (0,0) to (20,10) with radius 2, the point (20,5) gives qx = 2
            // and qy = -3, so the result is 2 + 0 - 2 = 0, on the edge. The min term supplies the
            // negative distance deep inside.
            const double qx = std::fabs(x - cx) - (hx - r), qy = std::fabs(y - cy) - (hy - r);
            return Length(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
        },
        ZRectF{left - 1, top - 1, right + 1, bottom + 1});
}

ZArtShape ZArtShape::Segment(ZPointF a, ZPointF b, double halfWidth)
{
    const double m = halfWidth + 1;
    return ZArtShape(
        [=](double x, double y) { return SegmentDistance(x, y, a, b) - halfWidth; },
        ZRectF{std::min(a.x, b.x) - m, std::min(a.y, b.y) - m, std::max(a.x, b.x) + m, std::max(a.y, b.y) + m});
}

// Degrees run clockwise from straight up, so 90 points right. toDegrees must not be below
// fromDegrees, as a negative span leaves just the two end dots.
ZArtShape ZArtShape::Arc(double cx, double cy, double radius, double halfWidth, double fromDegrees, double toDegrees)
{
    const double span = toDegrees - fromDegrees;
    const auto at = [=](double degrees)
    {
        const double a = degrees * std::numbers::pi / 180;
        return ZPointF{cx + radius * std::sin(a), cy - radius * std::cos(a)};
    };
    const ZPointF p0 = at(fromDegrees), p1 = at(toDegrees);
    const double outer = radius + halfWidth + 1;
    return ZArtShape(
        [=](double x, double y)
        {
            // The swapped atan2 arguments match the angle convention of at(). fmod keeps the sign,
            // so 360 is added to bring t into 0 to 360, measured from the start. For an arc from
            // -135 to 135 the span is 270; a point straight below has t = 315 and falls in the
            // gap.
            double t = std::atan2(x - cx, cy - y) * 180 / std::numbers::pi - fromDegrees;
            t = std::fmod(t, 360.0);
            if (t < 0)
                t += 360;
            if (t <= span)
                return std::fabs(Length(x - cx, y - cy) - radius) - halfWidth;
            // In the gap the nearer end point counts, which gives the arc round caps.
            return std::min(Length(x - p0.x, y - p0.y), Length(x - p1.x, y - p1.y)) - halfWidth;
        },
        ZRectF{cx - outer, cy - outer, cx + outer, cy + outer});
}

ZArtShape ZArtShape::Polygon(std::vector<ZPointF> points)
{
    // Starts inside out so that the first point replaces it whole. With no points it stays so, and
    // Cover visits nothing.
    ZRectF bounds{kBigBound, kBigBound, -kBigBound, -kBigBound};
    for (const ZPointF& p : points)
        bounds = Joined(bounds, ZRectF{p.x - 1, p.y - 1, p.x + 1, p.y + 1});
    return ZArtShape(
        [points = std::move(points)](double x, double y)
        {
            double best = kBigBound;
            bool inside = false;
            // j trails i and starts at the last point, so the closing edge is included without
            // repeating the first point.
            for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
            {
                const ZPointF& a = points[j];
                const ZPointF& b = points[i];
                best = std::min(best, SegmentDistance(x, y, a, b));
                // Counts the edges crossed by a ray to the right; an odd count means inside,
                // whatever the winding, and doubly enclosed areas become holes. The first test
                // skips level edges, which also keeps the divisor from being zero.
                if ((b.y > y) != (a.y > y) && x < (a.x - b.x) * (y - b.y) / (a.y - b.y) + b.x)
                    inside = !inside;
            }
            return inside ? -best : best;
        },
        bounds);
}

// The nearer of two distances wins. The lambda holds copies of both shapes, so the operands may go
// away afterwards.
ZArtShape ZArtShape::Union(const ZArtShape& other) const
{
    return ZArtShape([a = *this, b = other](double x, double y) { return std::min(a(x, y), b(x, y)); },
                     Joined(bounds_, other.bounds_));
}

// Negating the other distance swaps its inside and outside. The result can only lose area, so the
// bounds of this shape still hold it.
ZArtShape ZArtShape::Minus(const ZArtShape& other) const
{
    return ZArtShape([a = *this, b = other](double x, double y) { return std::max(a(x, y), -b(x, y)); }, bounds_);
}

ZArtShape ZArtShape::Intersect(const ZArtShape& other) const
{
    return ZArtShape([a = *this, b = other](double x, double y) { return std::max(a(x, y), b(x, y)); },
                     Common(bounds_, other.bounds_));
}

// A negative amount shrinks the shape; the bounds then stay as they were, larger than needed but
// still right.
ZArtShape ZArtShape::Grow(double amount) const
{
    return ZArtShape([a = *this, amount](double x, double y) { return a(x, y) - amount; },
                     Grown(bounds_, std::max(amount, 0.0)));
}

ZArtShape ZArtShape::Moved(double dx, double dy) const
{
    // The shape stays put and the sample point moves back instead, hence the minus signs here and
    // the plus signs in the bounds.
    return ZArtShape([a = *this, dx, dy](double x, double y) { return a(x - dx, y - dy); },
                     ZRectF{bounds_.left + dx, bounds_.top + dy, bounds_.right + dx, bounds_.bottom + dy});
}

ZArtShape ZArtShape::Rotated(double degrees, double cx, double cy) const
{
    const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    // The bounds turn about the centre: the circle through their farthest corner holds them.
    const double reach =
        std::max({Length(bounds_.left - cx, bounds_.top - cy), Length(bounds_.right - cx, bounds_.top - cy),
                  Length(bounds_.left - cx, bounds_.bottom - cy), Length(bounds_.right - cx, bounds_.bottom - cy)});
    return ZArtShape(
        [shape = *this, cx, cy, c, s](double x, double y)
        {
            const double dx = x - cx, dy = y - cy;
            // Turns the sample point backwards, so a positive angle turns the shape clockwise on
            // screen, as in Arc. At 90 degrees, what was above the centre appears to its right.
            return shape(cx + dx * c + dy * s, cy - dx * s + dy * c);
        },
        ZRectF{cx - reach, cy - reach, cx + reach, cy + reach});
}

ZArtShape ZArtShape::Mirrored(double x) const
{
    // Left and right trade places in the bounds: about x = 50, a span of 60 to 70 becomes 30 to
    // 40.
    return ZArtShape([shape = *this, x](double px, double py) { return shape(2 * x - px, py); },
                     ZRectF{2 * x - bounds_.right, bounds_.top, 2 * x - bounds_.left, bounds_.bottom});
}

// Keeps a band of halfWidth on either side of the edge and empties the inside beyond it.
ZArtShape ZArtShape::Outline(double halfWidth) const
{
    return ZArtShape([shape = *this, halfWidth](double x, double y) { return std::fabs(shape(x, y)) - halfWidth; },
                     Grown(bounds_, halfWidth));
}

ZArtPaint ArtSolid(const ZArtColor& color)
{
    return [color](double, double) { return color; };
}

// Colours stay flat beyond y0 and y1. The two must differ, as their difference is the divisor.
ZArtPaint ArtVertical(const ZArtColor& top, const ZArtColor& bottom, double y0, double y1)
{
    return [=](double, double y) { return ArtMix(top, bottom, std::clamp((y - y0) / (y1 - y0), 0.0, 1.0)); };
}

ZArtPaint ArtRadial(const ZArtColor& inner, const ZArtColor& outer, double cx, double cy, double radius)
{
    return [=](double x, double y) { return ArtMix(inner, outer, std::min(Length(x - cx, y - cy) / radius, 1.0)); };
}

// Starts fully transparent, with four floats per pixel. The sizes are widened before multiplying
// so that the product is not formed in 32 bits.
ZArtCanvas::ZArtCanvas(int32_t width, int32_t height)
    : width_(width), height_(height), pixels_(size_t(width) * size_t(height) * 4, 0.0f)
{
}

// Source-over blending. The caller must pass colour already multiplied by a, and a position inside
// the canvas, since neither is checked here. Alpha 0.5 over an opaque pixel gives 0.5 + 1 * 0.5 =
// 1, so opaque stays opaque.
void ZArtCanvas::Over(int32_t x, int32_t y, float r, float g, float b, float a)
{
    float* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    const float keep = 1.0f - a;
    p[0] = r + p[0] * keep;
    p[1] = g + p[1] * keep;
    p[2] = b + p[2] * keep;
    p[3] = a + p[3] * keep;
}

// Visits the pixels within bounds and the canvas, so coverage that reaches outside bounds is cut
// off there.
template <class Coverage>
void ZArtCanvas::Cover(const ZRectF& bounds, const ZArtPaint& paint, double opacity, Coverage coverage)
{
    const int32_t x0 = std::max(0, int32_t(std::floor(bounds.left)));
    const int32_t y0 = std::max(0, int32_t(std::floor(bounds.top)));
    const int32_t x1 = std::min(width_ - 1, int32_t(std::ceil(bounds.right)));
    const int32_t y1 = std::min(height_ - 1, int32_t(std::ceil(bounds.bottom)));
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
        {
            // Shapes and paints are sampled at the pixel's centre, so whole-number edges fall
            // between pixels and come out sharp.
            const double px = x + 0.5, py = y + 0.5;
            const double c = coverage(px, py);
            if (c <= 0)
                continue;
            const ZArtColor color = paint(px, py);
            // Clamped so that Over never keeps a negative share of what lies below.
            const float a = Clamp01(color.a * c * opacity);
            if (a > 0)
                Over(x, y, color.r * a, color.g * a, color.b * a, a);
        }
}

void ZArtCanvas::Fill(const ZArtShape& shape, const ZArtPaint& paint, double opacity)
{
    // Turns distance into a ramp one pixel wide: full at -0.5, half on the edge, nothing from 0.5
    // outwards.
    Cover(shape.GetBounds(), paint, opacity,
          [&](double x, double y) { return std::clamp(0.5 - shape(x, y), 0.0, 1.0); });
}

void ZArtCanvas::Glow(const ZArtShape& shape, double reach, const ZArtColor& color, double opacity)
{
    Cover(Grown(shape.GetBounds(), reach), ArtSolid(color), opacity,
          [&](double x, double y)
          {
              // Inside the shape t is 0 and the glow is at full strength, so a glow drawn after
              // its shape covers it. Outside it falls off as a cube: halfway through reach, 0.125
              // remains. reach must be above zero.
              const double t = std::clamp(shape(x, y) / reach, 0.0, 1.0);
              return (1 - t) * (1 - t) * (1 - t);
          });
}

void ZArtCanvas::Text(const ZFont& font, const ZRect& rect, const ZString& text, ZTextFlags flags,
                      const ZArtColor& color)
{
    // The right and bottom edges are inclusive, hence the + 1: equal left and right still make one
    // column.
    const int32_t w = rect.right - rect.left + 1, h = rect.bottom - rect.top + 1;
    if (w < 1 || h < 1)
        return;
    ZAlphaMask mask;
    mask.SetSize(w, h);
    mask.Fill(0);
    // The text is laid out in the whole rectangle, starting at zero, and clipped to the canvas per
    // pixel below, so a rectangle partly off the canvas does not shift it.
    ZFont::RenderText(mask, ZRect{0, 0, w - 1, h - 1}, text, font, flags, 255);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            const int32_t tx = rect.left + x, ty = rect.top + y;
            const uint8_t c = mask.CoverageAt(x, y);
            if (c == 0 || tx < 0 || ty < 0 || tx >= width_ || ty >= height_)
                continue;
            const float a = Clamp01(color.a * (c / 255.0));
            Over(tx, ty, color.r * a, color.g * a, color.b * a, a);
        }
}

void ZArtCanvas::Draw(const ZArtCanvas& other, int32_t x, int32_t y)
{
    for (int32_t j = 0; j < other.height_; ++j)
        for (int32_t i = 0; i < other.width_; ++i)
        {
            const int32_t tx = x + i, ty = y + j;
            if (tx < 0 || ty < 0 || tx >= width_ || ty >= height_)
                continue;
            const float* s = &other.pixels_[(size_t(j) * size_t(other.width_) + size_t(i)) * 4];
            // The other canvas already holds colour multiplied by alpha, so it goes to Over as it
            // is; multiplying again would darken soft edges.
            if (s[3] > 0)
                Over(tx, ty, s[0], s[1], s[2], s[3]);
        }
}

void ZArtCanvas::Mask(const ZAlphaMask& mask, int32_t x, int32_t y, const ZArtColor& color, int32_t zoom)
{
    for (int32_t j = 0; j < mask.GetHeight() * zoom; ++j)
        for (int32_t i = 0; i < mask.GetWidth() * zoom; ++i)
        {
            const int32_t tx = x + i, ty = y + j;
            // Whole-number division repeats each mask pixel as a square block: at zoom 3, columns
            // 0 to 2 read mask column 0. A zoom of zero leaves the loops empty, so it is never
            // divided by.
            const uint8_t c = mask.CoverageAt(i / zoom, j / zoom);
            if (c == 0 || tx < 0 || ty < 0 || tx >= width_ || ty >= height_)
                continue;
            const float a = Clamp01(color.a * (c / 255.0));
            Over(tx, ty, color.r * a, color.g * a, color.b * a, a);
        }
}

void ZArtCanvas::Picture(const ZBitmap& bitmap, int32_t x, int32_t y, int32_t zoom)
{
    for (int32_t j = 0; j < bitmap.GetHeight() * zoom; ++j)
        for (int32_t i = 0; i < bitmap.GetWidth() * zoom; ++i)
        {
            const int32_t tx = x + i, ty = y + j;
            // The word holds alpha in the top byte, then red, green and blue not multiplied by
            // alpha, the same layout ToBitmap writes. Over needs them multiplied.
            const uint32_t p = bitmap.PixelAt(i / zoom, j / zoom);
            const float a = float(p >> 24) / 255.0f;
            if (a <= 0 || tx < 0 || ty < 0 || tx >= width_ || ty >= height_)
                continue;
            Over(tx, ty, float((p >> 16) & 255) / 255.0f * a, float((p >> 8) & 255) / 255.0f * a,
                 float(p & 255) / 255.0f * a, a);
        }
}

void ZArtCanvas::ToBitmap(ZBitmap& bitmap) const
{
    bitmap.SetSize(width_, height_);
    const auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x)
        {
            const float* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
            const uint32_t a = byte(p[3]);
            uint32_t word = 0;
            // Alpha that rounds to zero writes a zero word, which also keeps the division below
            // away from zero.
            if (a > 0)
            {
                // Undoes the multiplication by alpha: half-transparent red, stored as 0.5, 0, 0,
                // 0.5, becomes 0x80FF0000.
                const float inv = 1.0f / p[3];
                word = a << 24 | byte(p[0] * inv) << 16 | byte(p[1] * inv) << 8 | byte(p[2] * inv);
            }
            bitmap.PixelAt(x, y) = word;
        }
}

std::unique_ptr<ZFont> LoadArtFont(const char* style, double heightPx, double spacingPx)
{
    // A static initialiser runs once, on the first call, so the font library is started before any
    // font loads here and not again. The returned value only gives the static something to hold.
    static const bool started = []
    {
        ZFont::InitLibrary();
        return true;
    }();
    (void)started;
    // style completes the file name, as in "Bold", and must match its spelling exactly. The fonts
    // have to be installed under this fixed Linux path.
    const std::string path =
        std::string("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-") + style + ".ttf";
    ZFileStream file(ZString(path.c_str()), ZFileStream::kRead);
    auto font = std::make_unique<ZFont>();
    font->LoadFromStream(file, false, false, heightPx, 0);
    // Spacing is passed in 64ths of a pixel, so 1.5 becomes 96 and fractions survive the
    // conversion to a whole number.
    font->SetSpacing(int32_t(std::lround(spacingPx * 64)));
    return font;
}
