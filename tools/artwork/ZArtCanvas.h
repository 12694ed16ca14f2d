#pragma once
// The artwork generator's canvas. Shapes are signed distances in pixels (negative inside) with a bounding box;
// a fill covers a pixel by clamp(0.5 - d, 0, 1) at its centre, so every edge is anti-aliased, and composites
// "over" in premultiplied floating point, so that the transparent images keep exact alpha at their edges (the
// drawer's blend modes keep the destination's alpha, which suits opaque targets only). Text comes from the
// library's fonts as coverage masks. Plain arithmetic in a fixed order: the same drawing gives the same pixels
// on every run and in every build.

#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ZAlphaMask;
class ZFont;
class ZString;

// A straight (not premultiplied) colour, each part 0..1.
struct ZArtColor
{
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
};

// From 0xRRGGBB.
ZArtColor ArtHex(uint32_t rgb, float alpha = 1);
// a at t = 0, b at t = 1, every part linear (alpha too).
ZArtColor ArtMix(const ZArtColor& a, const ZArtColor& b, double t);
// The colour with its alpha multiplied.
ZArtColor ArtFade(const ZArtColor& c, double alpha);

class ZArtShape
{
public:
    using Distance = std::function<double(double x, double y)>;

    ZArtShape(Distance distance, const ZRectF& bounds) : distance_(std::move(distance)), bounds_(bounds) {}

    double operator()(double x, double y) const { return distance_(x, y); }
    // Where the distance can be below 0.5 (the rest is never covered).
    const ZRectF& GetBounds() const { return bounds_; }

    static ZArtShape Circle(double cx, double cy, double radius);
    // The band of the half width on both sides of the circle.
    static ZArtShape Ring(double cx, double cy, double radius, double halfWidth);
    // A rectangle with rounded corners (radius 0: square).
    static ZArtShape Box(double left, double top, double right, double bottom, double radius);
    // The segment a-b widened by the half width, round ends.
    static ZArtShape Segment(ZPointF a, ZPointF b, double halfWidth);
    // The part of a ring between two angles (degrees clockwise from straight up on screen, from < to), round ends.
    static ZArtShape Arc(double cx, double cy, double radius, double halfWidth, double fromDegrees, double toDegrees);
    // A closed outline, even-odd inside.
    static ZArtShape Polygon(std::vector<ZPointF> points);

    ZArtShape Union(const ZArtShape& other) const;
    ZArtShape Minus(const ZArtShape& other) const;
    ZArtShape Intersect(const ZArtShape& other) const;
    // Outward by the amount (negative: inward).
    ZArtShape Grow(double amount) const;
    ZArtShape Moved(double dx, double dy) const;
    // Turned clockwise on screen by the angle about the point.
    ZArtShape Rotated(double degrees, double cx, double cy) const;
    // Mirrored left to right about the vertical line at x.
    ZArtShape Mirrored(double x) const;
    // The band of the half width on both sides of the outline (a stroke).
    ZArtShape Outline(double halfWidth) const;

private:
    Distance distance_;
    ZRectF bounds_;
};

// The colour at a point.
using ZArtPaint = std::function<ZArtColor(double x, double y)>;
ZArtPaint ArtSolid(const ZArtColor& color);
// top at y0 and above, bottom at y1 and below.
ZArtPaint ArtVertical(const ZArtColor& top, const ZArtColor& bottom, double y0, double y1);
// inner at the centre, outer at the radius and beyond.
ZArtPaint ArtRadial(const ZArtColor& inner, const ZArtColor& outer, double cx, double cy, double radius);

class ZArtCanvas
{
public:
    // Transparent.
    ZArtCanvas(int32_t width, int32_t height);

    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }

    void Fill(const ZArtShape& shape, const ZArtPaint& paint, double opacity = 1);
    void Fill(const ZArtShape& shape, const ZArtColor& color, double opacity = 1)
    {
        Fill(shape, ArtSolid(color), opacity);
    }
    // A soft fill: full inside the shape, fading to nothing over the reach outside it (glows, shadows).
    void Glow(const ZArtShape& shape, double reach, const ZArtColor& color, double opacity = 1);
    // Text laid out in the rectangle by the flags.
    void Text(const ZFont& font, const ZRect& rect, const ZString& text, ZTextFlags flags, const ZArtColor& color);
    // Another canvas over this one, its top-left at (x, y).
    void Draw(const ZArtCanvas& other, int32_t x, int32_t y);
    // A coverage mask in the colour, each of its pixels zoom x zoom pixels, its top-left at (x, y).
    void Mask(const ZAlphaMask& mask, int32_t x, int32_t y, const ZArtColor& color, int32_t zoom = 1);
    // A picture of straight alpha over this one, each of its pixels zoom x zoom pixels.
    void Picture(const ZBitmap& bitmap, int32_t x, int32_t y, int32_t zoom = 1);

    // The pixels as 0xAARRGGBB, straight alpha, each part rounded to the nearest of 0..255.
    void ToBitmap(ZBitmap& bitmap) const;

private:
    // Premultiplied source over pixel (x, y).
    void Over(int32_t x, int32_t y, float r, float g, float b, float a);
    template <class Coverage>
    void Cover(const ZRectF& bounds, const ZArtPaint& paint, double opacity, Coverage coverage);

    int32_t width_;
    int32_t height_;
    std::vector<float> pixels_;  // premultiplied r, g, b, a per pixel
};

// The pinned font files of the artwork (fonts-roboto-unhinted): style is "Regular", "Medium", "Bold" ...
std::unique_ptr<ZFont> LoadArtFont(const char* style, double heightPx, double spacingPx = 0);
