// The vector operations of the OpenGL drawer: lines, rectangles, gradients, rounded rectangles, circles,
// triangles, poly-lines, polygons and graphs.
#include "library/core/ZException.h"
#include "library/gui/draw/gl/ZDrawerOpenGL.h"
#include "library/gui/draw/gl/ZOpenGLTexture.h"
#include "platform/gl/ZGLFunctions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gl = platform::gl;

namespace
{
// A colour in the byte order of GL colour arrays: R, G, B, A.
uint32_t GLArrayColor(ZColor color, uint8_t alpha)
{
    return uint32_t(color.GetRed()) | uint32_t(color.GetGreen()) << 8 | uint32_t(color.GetBlue()) << 16 |
           uint32_t(alpha) << 24;
}

void PutVertex(float* vertices, int32_t index, double x, double y)
{
    vertices[2 * index] = float(x);
    vertices[2 * index + 1] = float(y);
}
}  // namespace

void ZPolylineNormals::Compute(const ZArray<ZPointF>& points, double length)
{
    const int32_t k = points.GetCount();
    count_ = k;
    if (int32_t(normals_.size()) < k)
        normals_.resize(size_t(k));
    if (k < 2)
    {
        if (k == 1)
            normals_[0] = ZPointF{0, length};
        return;
    }
    // Unit directions, turned by 90 degrees: (x, y) -> (-y, x), so a segment to the right has its normal down.
    std::vector<ZPointF> turned(static_cast<size_t>(k));
    for (int32_t i = 1; i < k; ++i)
    {
        double dx = points[i].x - points[i - 1].x, dy = points[i].y - points[i - 1].y;
        const double scale = 1.0 / std::sqrt(std::max(dx * dx + dy * dy, 1e-10));
        dx *= scale;
        dy *= scale;
        turned[size_t(i)] = ZPointF{-dy, dx};
    }
    turned[0] = turned[1];
    for (int32_t i = 0; i < k; ++i)
        normals_[size_t(i)] = turned[size_t(i)];
    for (int32_t i = 1; i + 1 < k; ++i)
    {
        const ZPointF sum{turned[size_t(i)].x + turned[size_t(i + 1)].x, turned[size_t(i)].y + turned[size_t(i + 1)].y};
        if (std::fabs(sum.x) + std::fabs(sum.y) > 0.5)
        {
            const double scale = 1.0 / std::sqrt(std::max(sum.x * sum.x + sum.y * sum.y, 1e-10));
            normals_[size_t(i)] = ZPointF{sum.x * scale, sum.y * scale};
        }
    }
    if (std::fabs(length - 1.0) >= 1e-10)
        for (int32_t i = 0; i < k; ++i)
            normals_[size_t(i)] = ZPointF{normals_[size_t(i)].x * length, normals_[size_t(i)].y * length};
}

void ZDrawerOpenGL::ComputeQuarterArc(double x, int32_t n, bool cornerForm)
{
    n = std::max(n, 0);
    if (int32_t(arcP_.size()) < n)
    {
        arcP_.resize(size_t(n));
        arcQ_.resize(size_t(n));
    }
    const double step = (std::numbers::pi / 2) / (n + 1);
    for (int32_t i = 0; i < n; ++i)
    {
        const double angle = (i + 1) * step;
        const double s = x * std::sin(angle), c = x * std::cos(angle);
        arcP_[size_t(i)] = cornerForm ? x - c : s;
        arcQ_[size_t(i)] = cornerForm ? x - s : c;
    }
}

const ZAlphaMask& ZDrawerOpenGL::CornerMask(int32_t r)
{
    ZAlphaMask& mask = cornerMasks_[size_t(r - 1)];
    if (mask.GetWidth() == 0)
    {
        mask.SetSize(2 * r, 2 * r);
        mask.Fill(0);
        mask.FillRoundRect(ZRect{0, 0, 2 * r - 1, 2 * r - 1}, r, 255);
        mask.MarkChanged();
    }
    return mask;
}

const ZAlphaMask& ZDrawerOpenGL::DiscMask(int32_t r)
{
    ZAlphaMask& mask = discMasks_[size_t(r - 1)];
    if (mask.GetWidth() == 0)
    {
        mask.SetSize(2 * r + 1, 2 * r + 1);
        mask.Fill(0);
        mask.FillDisc(r, r, r, 255);
        mask.MarkChanged();
    }
    return mask;
}

// ---- Lines ----

void ZDrawerOpenGL::LineTo(const ZPoint& point, const ZPen& pen)
{
    ZContainExceptions("ZDrawerOpenGL::LineTo",
                       [&]
                       {
                           if (linePoints_ == 0)
                           {
                               ApplyScissor();
                               SetColor(pen.color);
                               ApplyBlendMode(pen.mode);
                               gl::LineWidth(float(pen.width));
                               gl::Begin(gl::kLineStrip);
                           }
                           else
                               SetColor(pen.color);
                           gl::Vertex(point.x, point.y);
                           ++linePoints_;
                       });
}

void ZDrawerOpenGL::LineToF(const ZPointF& point, const ZPen& pen)
{
    ZContainExceptions("ZDrawerOpenGL::LineToF",
                       [&]
                       {
                           if (linePoints_ == 0)
                           {
                               ApplyScissor();
                               SetColor(pen.color);
                               ApplyBlendMode(pen.mode);
                               gl::LineWidth(float(pen.width));
                               gl::Begin(gl::kLineStrip);
                           }
                           else
                               SetColor(pen.color);
                           gl::Vertex(float(point.x), float(point.y));
                           ++linePoints_;
                       });
}

void ZDrawerOpenGL::EndLineTo()
{
    ZContainExceptions("ZDrawerOpenGL::LineToF",
                       [&]
                       {
                           if (linePoints_ != 0)
                               gl::End();
                           linePoints_ = 0;
                       });
}

void ZDrawerOpenGL::Line(ZPoint from, ZPoint to, const ZPen& pen)
{
    ZContainExceptions("ZDrawerOpenGL::Line",
                       [&]
                       {
                           ApplyScissor();
                           SetColor(pen.color);
                           ApplyBlendMode(pen.mode);
                           gl::LineWidth(float(pen.width));
                           gl::Begin(gl::kLines);
                           gl::Vertex(from.x, from.y);
                           gl::Vertex(to.x, to.y);
                           gl::End();
                       });
}

void ZDrawerOpenGL::LineF(const ZPointF& from, const ZPointF& to, const ZPen& pen)
{
    ZContainExceptions("ZDrawerOpenGL::LineToF",
                       [&]
                       {
                           ApplyScissor();
                           SetColor(pen.color);
                           ApplyBlendMode(pen.mode);
                           gl::LineWidth(float(pen.width));
                           gl::Begin(gl::kLines);
                           gl::Vertex(float(from.x), float(from.y));
                           gl::Vertex(float(to.x), float(to.y));
                           gl::End();
                       });
}

// ---- Rectangles ----

void ZDrawerOpenGL::Rectangle(const ZRect& dst, ZColor color, ZBlendMode mode)
{
    ZContainExceptions("ZDrawerOpenGL::Rectangle",
                       [&]
                       {
                           ZRect r = dst;
                           r.Normalize();
                           ApplyScissor();
                           SetColor(color);
                           ApplyBlendMode(mode);
                           gl::LineWidth(1);
                           gl::Begin(gl::kLineLoop);
                           gl::Vertex(r.left, r.top);
                           gl::Vertex(r.right, r.top);
                           gl::Vertex(r.right, r.bottom);
                           gl::Vertex(r.left, r.bottom);
                           gl::End();
                       });
}

void ZDrawerOpenGL::FillRectangle(const ZRect& dst, ZColor color, ZBlendMode mode)
{
    ZContainExceptions("ZDrawerOpenGL::FillRectangle",
                       [&]
                       {
                           ZRect r = dst;
                           r.Normalize();
                           ApplyScissor();
                           SetColor(color);
                           ApplyBlendMode(mode);
                           gl::Begin(gl::kQuads);
                           gl::Vertex(float(r.left - 0.5), float(r.top - 0.5));
                           gl::Vertex(float(r.right + 0.5), float(r.top - 0.5));
                           gl::Vertex(float(r.right + 0.5), float(r.bottom + 0.5));
                           gl::Vertex(float(r.left - 0.5), float(r.bottom + 0.5));
                           gl::End();
                       });
}

void ZDrawerOpenGL::FillRectangleGradient(const ZRect& dst, ZColor first, ZColor second, ZGradientDirection direction,
                                          ZBlendMode mode)
{
    ZContainExceptions("ZDrawerOpenGL::FillRectangleGradient",
                       [&]
                       {
                           // Reversed corners are put in order, as the software drawer does.
                           ZRect rect = dst;
                           rect.Normalize();
                           ApplyScissor();
                           ApplyBlendMode(mode);
                           const bool horizontal = direction == ZGradientDirection::LeftToRight;
                           const float l = float(rect.left - 0.5), t = float(rect.top - 0.5);
                           const float r = float(rect.right + 0.5), b = float(rect.bottom + 0.5);
                           gl::Begin(gl::kQuads);
                           SetColor(first);
                           gl::Vertex(l, t);
                           SetColor(horizontal ? second : first);
                           gl::Vertex(r, t);
                           SetColor(second);
                           gl::Vertex(r, b);
                           SetColor(horizontal ? first : second);
                           gl::Vertex(l, b);
                           gl::End();
                       });
}

void ZDrawerOpenGL::RoundRectangle(const ZRect& dst, int32_t radius, ZColor color, ZBlendMode mode)
{
    ZContainExceptions("ZDrawerOpenGL::RoundRectangle",
                       [&]
                       {
                           const int32_t r = radius;
                           if (r < 1)
                           {
                               Rectangle(dst, color, mode);
                               return;
                           }
                           ApplyScissor();
                           SetColor(color);
                           ApplyBlendMode(mode);
                           gl::LineWidth(1);
                           ComputeQuarterArc(r, r, true);
                           const double* P = arcP_.data();
                           const double* Q = arcQ_.data();
                           const int32_t count = 4 * r + 8;
                           float* v = verticesA_.Reserve(2 * count, 8);
                           const double l = dst.left, t = dst.top, R = dst.right, b = dst.bottom;
                           int32_t n = 0;
                           PutVertex(v, n++, l + r, t);
                           PutVertex(v, n++, R - r, t);
                           for (int32_t i = 0; i < r; ++i)
                               PutVertex(v, n++, R - Q[i], t + P[i]);
                           PutVertex(v, n++, R, t + r);
                           PutVertex(v, n++, R, b - r);
                           for (int32_t i = 0; i < r; ++i)
                               PutVertex(v, n++, R - P[i], b - Q[i]);
                           PutVertex(v, n++, R - r, b);
                           PutVertex(v, n++, l + r, b);
                           for (int32_t i = 0; i < r; ++i)
                               PutVertex(v, n++, l + Q[i], b - P[i]);
                           PutVertex(v, n++, l, b - r);
                           PutVertex(v, n++, l, t + r);
                           for (int32_t i = 0; i < r; ++i)
                               PutVertex(v, n++, l + P[i], t + Q[i]);
                           gl::VertexPointer(v, 0);
                           gl::DrawArrays(gl::kLineLoop, 0, n);
                       });
}

void ZDrawerOpenGL::FillRoundRectangle(const ZRect& dst, int32_t radius, ZColor color, ZBlendMode mode)
{
    ZContainExceptions(
        "ZDrawerOpenGL::FillRoundRectangle",
        [&]
        {
            ZRect d = dst;
            d.Normalize();
            const int64_t width = int64_t(d.right) - d.left + 1, height = int64_t(d.bottom) - d.top + 1;
            const auto r = int32_t(std::min<int64_t>(radius, (std::min(width, height) - 1) / 2));
            if (r < 1)
            {
                FillRectangle(d, color, mode);
                return;
            }
            if (r <= kMaskCacheRadius)
            {
                const ZAlphaMask& mask = CornerMask(r);
                ZRect q{d.left, d.top, d.left + r - 1, d.top + r - 1};
                AlphaMask(q, mask, ZPoint{0, 0}, color, mode);
                q = ZRect{d.left, d.bottom - r + 1, d.left + r - 1, d.bottom};
                AlphaMask(q, mask, ZPoint{0, r}, color, mode);
                q = ZRect{d.right - r + 1, d.top, d.right, d.top + r - 1};
                AlphaMask(q, mask, ZPoint{r, 0}, color, mode);
                q = ZRect{d.right - r + 1, d.bottom - r + 1, d.right, d.bottom};
                AlphaMask(q, mask, ZPoint{r, r}, color, mode);
                if (d.left + r <= d.right - r)
                {
                    FillRectangle(ZRect{d.left + r, d.top, d.right - r, d.top + r - 1}, color, mode);
                    FillRectangle(ZRect{d.left + r, d.bottom - r + 1, d.right - r, d.bottom}, color, mode);
                }
                if (d.top + r <= d.bottom - r)
                    FillRectangle(ZRect{d.left, d.top + r, d.right, d.bottom - r}, color, mode);
                return;
            }
            ApplyScissor();
            SetColor(color);
            ApplyBlendMode(mode);
            ComputeQuarterArc(r, r, true);
            const double* P = arcP_.data();
            const double* Q = arcQ_.data();
            const double l = d.left - 0.5, t = d.top - 0.5, rr = d.right + 0.5, b = d.bottom + 0.5;
            float* v = verticesA_.Reserve(2 * (4 * r + 4), 8);
            int32_t n = 0;
            PutVertex(v, n++, l, t + r);
            PutVertex(v, n++, l, b - r);
            for (int32_t i = 0; i < r; ++i)
            {
                PutVertex(v, n++, l + P[i], t + Q[i]);
                PutVertex(v, n++, l + P[i], b - Q[i]);
            }
            for (int32_t i = 0; i < r; ++i)
            {
                PutVertex(v, n++, rr - Q[i], t + P[i]);
                PutVertex(v, n++, rr - Q[i], b - P[i]);
            }
            PutVertex(v, n++, rr, t + r);
            PutVertex(v, n++, rr, b - r);
            gl::VertexPointer(v, 0);
            gl::DrawArrays(gl::kTriangleStrip, 0, n);
        });
}

// ---- Circles and triangles ----

void ZDrawerOpenGL::Circle(ZPoint centre, int32_t radius, ZColor color, ZBlendMode mode)
{
    ZContainExceptions("ZDrawerOpenGL::Circle",
                       [&]
                       {
                           const int32_t r = radius;
                           if (r < 1)
                           {
                               SetPixel(centre, color);
                               return;
                           }
                           ApplyScissor();
                           SetColor(color);
                           ApplyBlendMode(mode);
                           gl::LineWidth(1);
                           ComputeQuarterArc(r, r, false);
                           const double* P = arcP_.data();
                           const double* Q = arcQ_.data();
                           float* v = verticesA_.Reserve(2 * (4 * r + 4), 8);
                           const double cx = centre.x, cy = centre.y;
                           int32_t n = 0;
                           PutVertex(v, n++, cx, cy - r);
                           for (int32_t i = 0; i < r; ++i)
                               PutVertex(v, n++, cx + P[i], cy - Q[i]);
                           PutVertex(v, n++, cx + r, cy);
                           for (int32_t i = 0; i < r; ++i)
                               PutVertex(v, n++, cx + Q[i], cy + P[i]);
                           PutVertex(v, n++, cx, cy + r);
                           for (int32_t i = 0; i < r; ++i)
                               PutVertex(v, n++, cx - P[i], cy + Q[i]);
                           PutVertex(v, n++, cx - r, cy);
                           for (int32_t i = 0; i < r; ++i)
                               PutVertex(v, n++, cx - Q[i], cy - P[i]);
                           gl::VertexPointer(v, 0);
                           gl::DrawArrays(gl::kLineLoop, 0, n);
                       });
}

void ZDrawerOpenGL::FillCircle(ZPoint centre, int32_t radius, ZColor color, ZBlendMode mode)
{
    ZContainExceptions("ZDrawerOpenGL::FillCircle",
                       [&]
                       {
                           const int32_t r = radius;
                           if (r < 1)
                           {
                               SetPixel(centre, color);
                               return;
                           }
                           if (r <= kMaskCacheRadius)
                           {
                               ZRect dst{centre.x - r, centre.y - r, centre.x + r, centre.y + r};
                               AlphaMask(dst, DiscMask(r), ZPoint{0, 0}, color, mode);
                               return;
                           }
                           ApplyScissor();
                           SetColor(color);
                           ApplyBlendMode(mode);
                           // Unit directions in the order of the outline loop; inner ring at r - 0.5, outer at r + 0.5.
                           ComputeQuarterArc(1.0, r, false);
                           const double* P = arcP_.data();
                           const double* Q = arcQ_.data();
                           const int32_t ring = 4 * r + 4;
                           float* v = verticesA_.Reserve(2 * (2 * ring + 2), 8);
                           uint32_t* c = colours_.Reserve(2 * ring + 2, 8);
                           const double cx = centre.x, cy = centre.y, inner = r - 0.5, outer = r + 0.5;
                           int32_t k = 0;
                           const auto put = [&](double dx, double dy)
                           {
                               PutVertex(v, 2 * k, cx + dx * inner, cy + dy * inner);
                               PutVertex(v, 2 * k + 1, cx + dx * outer, cy + dy * outer);
                               ++k;
                           };
                           put(0, -1);
                           for (int32_t i = 0; i < r; ++i)
                               put(P[i], -Q[i]);
                           put(1, 0);
                           for (int32_t i = 0; i < r; ++i)
                               put(Q[i], P[i]);
                           put(0, 1);
                           for (int32_t i = 0; i < r; ++i)
                               put(-P[i], Q[i]);
                           put(-1, 0);
                           for (int32_t i = 0; i < r; ++i)
                               put(-Q[i], -P[i]);
                           put(0, -1);
                           for (int32_t i = 0; i < 2 * k; ++i)
                               c[i] = GLArrayColor(color, (i & 1) == 0 ? color.GetAlpha() : 0);
                           gl::VertexPointer(v, 4 * int32_t(sizeof(float)));
                           gl::DrawArrays(gl::kPolygon, 0, ring);
                           gl::VertexPointer(v, 0);
                           gl::SetClientArrays(true, true);
                           gl::ColorPointer(c);
                           gl::DrawArrays(gl::kTriangleStrip, 0, 2 * k);
                           gl::SetClientArrays(true, false);
                       });
}

void ZDrawerOpenGL::FillTriangle(ZPoint a, ZPoint b, ZPoint c, ZColor color, ZBlendMode mode)
{
    ZContainExceptions("ZDrawerOpenGL::FillTriangle",
                       [&]
                       {
                           ApplyScissor();
                           SetColor(color);
                           ApplyBlendMode(mode);
                           const auto unit = [](ZPoint from, ZPoint to)
                           {
                               const double dx = to.x - from.x, dy = to.y - from.y;
                               double length = std::sqrt(dx * dx + dy * dy);
                               if (length == 0)
                                   length = 1;
                               return ZPointF{dx / length, dy / length};
                           };
                           const ZPointF e12 = unit(a, b), e23 = unit(b, c), e31 = unit(c, a);
                           gl::Begin(gl::kTriangles);
                           gl::Vertex(float(a.x + (e31.x - e12.x) / 2), float(a.y + (e31.y - e12.y) / 2));
                           gl::Vertex(float(b.x + (e12.x - e23.x) / 2), float(b.y + (e12.y - e23.y) / 2));
                           gl::Vertex(float(c.x + (e23.x - e31.x) / 2), float(c.y + (e23.y - e31.y) / 2));
                           gl::End();
                       });
}

// ---- Poly-lines and polygons ----
// Lines and graphs draw from 2 points and polygons from 3, as in the software drawer: a two-point poly-line
// or a triangle given as a polygon must look the same whichever drawer paints the window.

void ZDrawerOpenGL::PolyLine(const ZArray<ZPoint>& points, const ZPen& pen, ZPoint origin)
{
    ZContainExceptions("ZDrawerOpenGL::PolyLine",
                       [&]
                       {
                           if (points.GetCount() < 2)
                               return;
                           ApplyScissor();
                           SetColor(pen.color);
                           ApplyBlendMode(pen.mode);
                           gl::LineWidth(float(pen.width));
                           gl::Begin(gl::kLineStrip);
                           for (int32_t i = 0; i < points.GetCount(); ++i)
                               gl::Vertex(points[i].x + origin.x, points[i].y + origin.y);
                           gl::End();
                       });
}

void ZDrawerOpenGL::DrawFringedStrip(int32_t count)
{
    gl::SetClientArrays(true, true);
    gl::ColorPointer(colours_.Data());
    gl::VertexPointer(verticesB_.Data(), 0);
    gl::DrawArrays(gl::kTriangleStrip, 0, count);
    gl::SetClientArrays(true, false);
}

void ZDrawerOpenGL::PolyLineF(const ZArray<ZPointF>& points, const ZPen& pen, ZPoint origin)
{
    ZContainExceptions("ZDrawerOpenGL::PolyLineF",
                       [&]
                       {
                           const int32_t k = points.GetCount();
                           if (k < 2)
                               return;
                           ApplyScissor();
                           if (pen.width <= 1)
                           {
                               SetColor(pen.color);
                               ApplyBlendMode(pen.mode);
                               gl::LineWidth(float(pen.width));
                               float* v = verticesA_.Reserve(2 * k, 8);
                               for (int32_t i = 0; i < k; ++i)
                                   PutVertex(v, i, points[i].x + origin.x, points[i].y + origin.y);
                               gl::VertexPointer(v, 0);
                               gl::DrawArrays(gl::kLineStrip, 0, k);
                               return;
                           }
                           ApplyBlendMode(pen.mode);
                           const double h = std::max(0.5, pen.width / 2.0 - 0.5);
                           normals_.Compute(points, h);
                           const double e = (pen.width / 2.0 + 0.5) / h;
                           float* v = verticesB_.Reserve(4 * k, 8);
                           uint32_t* c = colours_.Reserve(2 * k, 8);
                           const uint32_t opaque = GLArrayColor(pen.color, pen.color.GetAlpha());
                           const uint32_t clear = GLArrayColor(pen.color, 0);
                           for (int32_t side = 1; side >= -1; side -= 2)
                           {
                               for (int32_t i = 0; i < k; ++i)
                               {
                                   const double x = points[i].x + origin.x, y = points[i].y + origin.y;
                                   const ZPointF& n = normals_[i];
                                   PutVertex(v, 2 * i, x + side * e * n.x, y + side * e * n.y);
                                   PutVertex(v, 2 * i + 1, x + side * n.x, y + side * n.y);
                                   c[2 * i] = clear;
                                   c[2 * i + 1] = opaque;
                               }
                               DrawFringedStrip(2 * k);
                           }
                           SetColor(pen.color);
                           for (int32_t i = 0; i < k; ++i)
                           {
                               const double x = points[i].x + origin.x, y = points[i].y + origin.y;
                               const ZPointF& n = normals_[i];
                               PutVertex(v, 2 * i, x + n.x, y + n.y);
                               PutVertex(v, 2 * i + 1, x - n.x, y - n.y);
                           }
                           gl::VertexPointer(v, 0);
                           gl::DrawArrays(gl::kTriangleStrip, 0, 2 * k);
                       });
}

void ZDrawerOpenGL::FillPolygon(const ZArray<ZPoint>& points, ZColor color, ZBlendMode mode, ZPoint origin)
{
    ZContainExceptions("ZDrawerOpenGL::FillPolygon",
                       [&]
                       {
                           if (points.GetCount() < 3)
                               return;
                           ApplyScissor();
                           SetColor(color);
                           ApplyBlendMode(mode);
                           gl::Begin(gl::kPolygon);
                           for (int32_t i = 0; i < points.GetCount(); ++i)
                               gl::Vertex(points[i].x + origin.x, points[i].y + origin.y);
                           gl::End();
                       });
}

void ZDrawerOpenGL::FillPolygonF(const ZArray<ZPointF>& points, ZColor color, ZBlendMode mode, ZPoint origin)
{
    ZContainExceptions("ZDrawerOpenGL::FillPolygon",
                       [&]
                       {
                           if (points.GetCount() < 3)
                               return;
                           ApplyScissor();
                           SetColor(color);
                           ApplyBlendMode(mode);
                           gl::Begin(gl::kPolygon);
                           for (int32_t i = 0; i < points.GetCount(); ++i)
                               gl::Vertex(float(points[i].x + origin.x), float(points[i].y + origin.y));
                           gl::End();
                       });
}

// ---- Graphs ----

void ZDrawerOpenGL::PaintHorizontalPolyLine(const ZArray<ZPointF>& points, const ZPen& pen, ZPoint origin)
{
    if (pen.width <= 1)
    {
        PolyLineF(points, pen, origin);
        return;
    }
    ZContainExceptions("ZDrawerOpenGL::PaintHorizontalPolyLine",
                       [&]
                       {
                           const int32_t k = points.GetCount();
                           if (k < 2)
                               return;
                           ApplyScissor();
                           SetColor(pen.color);
                           ApplyBlendMode(pen.mode);
                           const double h = pen.width / 2.0 - 0.5;
                           // Vertical spans: top at even places, bottom at odd ones.
                           float* a = verticesA_.Reserve(2 * 2 * k, 8);
                           for (int32_t i = 0; i < k; ++i)
                           {
                               const double x = points[i].x + origin.x, y = points[i].y + origin.y;
                               PutVertex(a, 2 * i, x, y - h);
                               PutVertex(a, 2 * i + 1, x, y + h);
                           }
                           // One point per pixel column: widen steep parts so that they get the whole pen width.
                           if (points[1].x == points[0].x + 1)
                           {
                               const auto top = [&](int32_t j) -> float& { return a[4 * j + 1]; };
                               const auto bottom = [&](int32_t j) -> float& { return a[4 * j + 3]; };
                               for (int32_t pass = 2; pass <= pen.width; ++pass)
                               {
                                   if ((pass & 1) == 0)
                                   {
                                       for (int32_t j = k - 2; j >= 0; --j)
                                       {
                                           top(j + 1) = std::min(top(j + 1), top(j));
                                           bottom(j + 1) = std::max(bottom(j + 1), bottom(j));
                                       }
                                   }
                                   else
                                   {
                                       for (int32_t j = 0; j + 1 < k; ++j)
                                       {
                                           top(j) = std::min(top(j), top(j + 1));
                                           bottom(j) = std::max(bottom(j), bottom(j + 1));
                                       }
                                   }
                               }
                           }
                           normals_.Compute(points, 1.0);
                           float* b = verticesB_.Reserve(2 * 2 * k, 8);
                           uint32_t* c = colours_.Reserve(2 * k, 8);
                           const uint32_t opaque = GLArrayColor(pen.color, pen.color.GetAlpha());
                           const uint32_t clear = GLArrayColor(pen.color, 0);
                           for (int32_t side = -1; side <= 1; side += 2)
                           {
                               for (int32_t i = 0; i < k; ++i)
                               {
                                   const float x = a[4 * i], y = side < 0 ? a[4 * i + 1] : a[4 * i + 3];
                                   const ZPointF& n = normals_[i];
                                   PutVertex(b, 2 * i, x, y);
                                   PutVertex(b, 2 * i + 1, x + side * n.x, y + side * n.y);
                                   c[2 * i] = opaque;
                                   c[2 * i + 1] = clear;
                               }
                               DrawFringedStrip(2 * k);
                           }
                           SetColor(pen.color);
                           gl::VertexPointer(a, 0);
                           gl::DrawArrays(gl::kTriangleStrip, 0, 2 * k);
                       });
}

void ZDrawerOpenGL::PaintHorizontalGraph(ZArray<ZPointF>& points, int32_t baseY, ZGraphColors& colors, ZBlendMode mode,
                                         ZPoint origin)
{
    ZContainExceptions("ZDrawerOpenGL::PaintHorizontalGraph",
                       [&]
                       {
                           const int32_t k = points.GetCount();
                           if (k < 2)
                               return;
                           ApplyScissor();
                           const ZColor base = colors.GetBaseColor();
                           SetColor(base);
                           ApplyBlendMode(mode);
                           const bool uniform = colors.IsColumnUniform();
                           float* v = verticesA_.Reserve(2 * 2 * k, 8);
                           uint32_t* c = colours_.Reserve(2 * k, 8);
                           for (int32_t i = 0; i < k; ++i)
                           {
                               const double x = points[i].x + origin.x;
                               PutVertex(v, 2 * i, x, points[i].y + origin.y);
                               PutVertex(v, 2 * i + 1, x, double(baseY) + origin.y);
                               const ZColor at = colors.GetColorAt(float(i) / float(k));
                               c[2 * i] = GLArrayColor(at, at.GetAlpha());
                               // Not uniform: the base line takes the base colour.
                               const ZColor under = uniform ? at : base;
                               c[2 * i + 1] = GLArrayColor(under, under.GetAlpha());
                           }
                           gl::VertexPointer(v, 0);
                           gl::SetClientArrays(true, true);
                           gl::ColorPointer(c);
                           gl::DrawArrays(gl::kTriangleStrip, 0, 2 * k);
                           gl::SetClientArrays(true, false);
                       });
}

void ZDrawerOpenGL::PaintHorizontalIntervalGraph(ZArray<ZPointF>& upper, const ZArray<ZPointF>& lower, ZColor color,
                                                 ZBlendMode mode, ZPoint origin)
{
    ZContainExceptions("ZDrawerOpenGL::PaintHorizontalIntervalGraph",
                       [&]
                       {
                           const int32_t k = std::min(upper.GetCount(), lower.GetCount());
                           if (k < 2)
                               return;
                           ApplyScissor();
                           SetColor(color);
                           ApplyBlendMode(mode);
                           float* v = verticesA_.Reserve(2 * 2 * k, 8);
                           for (int32_t j = 0; j < k; ++j)
                           {
                               PutVertex(v, 2 * j, upper[j].x + origin.x, upper[j].y + origin.y);
                               PutVertex(v, 2 * j + 1, lower[j].x + origin.x, lower[j].y + origin.y);
                           }
                           gl::VertexPointer(v, 0);
                           gl::DrawArrays(gl::kTriangleStrip, 0, 2 * k);
                       });
}
