#pragma once
// The rasters of the filled rounded rectangle, the circle outline and the filled disc: the sites (pixel and
// strength) that every blend mode's loop paints, each inside the clip rectangle and each at most once. Runs of
// full strength come as run(y, first, last), single sites as site(x, y, strength). Shared by the drawer and its
// tests. Geometry is single precision with truncation, so every mode sees the same pixels and strengths.
// Pure functions: any thread.

#include "library/gui/draw/ZDrawTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zdraw
{
// The largest radius the circle outline and the disc draw; beyond it the squares leave 32 bits and nothing is drawn.
constexpr int32_t kMaxShapeRadius = 46340;

// round(c * 255) of a coverage c clamped to at most 1, 0 below 0; ties to even.
inline uint32_t CoverageByte(float c)
{
    c = std::min(c, 1.0f);
    if (c < 0.0f)
        return 0;
    return static_cast<uint32_t>(std::nearbyint(c * 255.0f));
}

// The filled rounded rectangle of an ordered rectangle. The radius is limited to (min(w, h) - 1) / 2; 0 or less
// fills the whole rectangle.
template <class Run, class Site>
void WalkFilledRoundRectangle(const ZRect& rect, int32_t radius, const ZRect& clip, Run&& run, Site&& site)
{
    const int64_t L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    const int64_t r = std::min<int64_t>(radius, (std::min(R - L + 1, B - T + 1) - 1) / 2);
    // A band: rows y0..y1, columns x0..x1, intersected with the clip once.
    const auto band = [&](int64_t y0, int64_t y1, int64_t x0, int64_t x1)
    {
        y0 = std::max<int64_t>(y0, clip.top), y1 = std::min<int64_t>(y1, clip.bottom);
        x0 = std::max<int64_t>(x0, clip.left), x1 = std::min<int64_t>(x1, clip.right);
        if (x0 > x1)
            return;
        for (int64_t y = y0; y <= y1; ++y)
            run(static_cast<int32_t>(y), static_cast<int32_t>(x0), static_cast<int32_t>(x1));
    };
    if (r <= 0)
    {
        band(T, B, L, R);
        return;
    }
    const int64_t cx1 = L + r, cx2 = R - r, cy1 = T + r, cy2 = B - r;
    const float rf = static_cast<float>(r);
    const float rr = static_cast<float>(r * r);
    const auto halfWidth = [&](int64_t d)
    {
        // Past a radius of 2^24 the single-precision w * w can round above rr in the rows next to the edge: their
        // width is then 0, not the root of a negative number (NaN, which became -2^63).
        const float w = std::fabs(static_cast<float>(d)) - 0.5f;
        return static_cast<int64_t>(std::sqrt(std::max(rr - w * w, 0.0f)) + 0.99f);
    };
    const auto cov = [&](int64_t dx, int64_t dy)
    {
        const float s = std::sqrt(static_cast<float>(double(dx) * double(dx) + double(dy) * double(dy)));
        return CoverageByte((rf - s) + 1.0f);
    };
    const auto inColumns = [&](int64_t x) { return x >= clip.left && x <= clip.right; };
    band(T, cy1 - 1, cx1, cx2 - 1);
    band(cy2, B, cx1, cx2 - 1);
    band(cy1, cy2 - 1, L, R);
    // The corner runs of a row; k pixels out from each centre column, the outermost with the coverage at dy.
    const auto cornerRow = [&](int64_t y, int64_t k, int64_t dy)
    {
        if (inColumns(cx1 - k))
            site(static_cast<int32_t>(cx1 - k), static_cast<int32_t>(y), cov(k, dy));
        band(y, y, cx1 - k + 1, cx1 - 1);
        band(y, y, cx2, cx2 + k - 1);
        if (inColumns(cx2 + k))
            site(static_cast<int32_t>(cx2 + k), static_cast<int32_t>(y), cov(k, dy));
    };
    const auto endRow = [&](int64_t y)
    {
        if (y < clip.top || y > clip.bottom)
            return;
        const int64_t n = halfWidth(r);
        for (int64_t x = std::max<int64_t>(cx1 - n, clip.left); x <= std::min<int64_t>(cx1 - 1, clip.right); ++x)
            site(static_cast<int32_t>(x), static_cast<int32_t>(y), cov(x - cx1, r));
        for (int64_t x = std::max<int64_t>(cx2, clip.left); x <= std::min<int64_t>(cx2 + n, clip.right); ++x)
            site(static_cast<int32_t>(x), static_cast<int32_t>(y), cov(x - cx2, r));
    };
    endRow(T);
    // Upper corner rows top + 1 .. cy1 - 1 (d = cy1 - y), only those inside the clip.
    for (int64_t y = std::max<int64_t>(T + 1, clip.top); y <= std::min<int64_t>(cy1 - 1, clip.bottom); ++y)
        cornerRow(y, halfWidth(cy1 - y), cy1 - y);
    // Lower corner rows cy2 .. bottom - 1 (d = y - cy2).
    for (int64_t y = std::max<int64_t>(cy2, clip.top); y <= std::min<int64_t>(B - 1, clip.bottom); ++y)
        cornerRow(y, halfWidth(y - cy2), y - cy2);
    endRow(B);
}

// The anti-aliased one-pixel circle outline around a centre pixel: the axis pixels, then each step's outer and
// inner pixels in all eight octants, each pixel once. A radius of 0 or less is the centre pixel alone.
template <class Site>
void WalkCircle(ZPoint centre, int32_t radius, const ZRect& clip, Site&& site)
{
    const int64_t cx = centre.x, cy = centre.y;
    const auto paint = [&](int64_t dx, int64_t dy, uint32_t g)
    {
        const int64_t x = cx + dx, y = cy + dy;
        if (x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom)
            site(static_cast<int32_t>(x), static_cast<int32_t>(y), g);
    };
    if (radius <= 0)
    {
        paint(0, 0, 255);
        return;
    }
    const int64_t r = radius;
    if (r > kMaxShapeRadius || cx - r > clip.right || cx + r < clip.left || cy - r > clip.bottom || cy + r < clip.top)
        return;
    paint(0, r, 255);
    paint(0, -r, 255);
    paint(r, 0, 255);
    paint(-r, 0, 255);
    const auto outerEight = [&](int64_t v, int64_t u, uint32_t g)
    {
        paint(v, u, g), paint(v, -u, g), paint(-v, u, g), paint(-v, -u, g);
        paint(u, v, g), paint(u, -v, g), paint(-u, v, g), paint(-u, -v, g);
    };
    for (int64_t v = 1;; ++v)
    {
        const float s = std::sqrt(static_cast<float>(static_cast<int32_t>((r - v) * (r + v))));
        const auto u = static_cast<int64_t>(s + 1.0f);
        const float e = std::fabs(static_cast<float>(u) - s);
        const auto g = static_cast<uint32_t>(std::max(0, static_cast<int32_t>(255.0f - 255.0f * e)));
        if (v + 1 >= u)
        {
            if (v < u)
            {
                outerEight(v, u, g);
                paint(v, u - 1, 255 - g), paint(v, 1 - u, 255 - g), paint(-v, u - 1, 255 - g),
                    paint(-v, 1 - u, 255 - g);
            }
            else if (u == v)
            {
                paint(v, u, g), paint(v, -u, g), paint(-v, u, g), paint(-v, -u, g);
            }
            // u < v happens only for three radii above 24764, where single-precision rounding drops u by 2 in
            // the last step: its pixels were the previous step's inner pixels, and each pixel is drawn once.
            return;
        }
        outerEight(v, u, g);
        outerEight(v, u - 1, 255 - g);
    }
}

// The filled disc with an anti-aliased rim: rows from the top, full rows (every pixel with its coverage) at the
// first row above the centre and at the last row, edge rows (the two end pixels with their coverage, 255
// between) elsewhere. A radius of 0 or less draws nothing.
template <class Run, class Site>
void WalkDisc(ZPoint centre, int32_t radius, const ZRect& clip, Run&& run, Site&& site)
{
    const int64_t cx = centre.x, cy = centre.y, r = radius;
    if (r <= 0 || r > kMaxShapeRadius || cx - r > clip.right || cx + r < clip.left || cy - r > clip.bottom ||
        cy + r < clip.top)
        return;
    const int64_t i0 = std::max<int64_t>(-r, clip.top - cy), i1 = std::min<int64_t>(r, clip.bottom - cy);
    if (i0 > i1)
        return;  // an empty clip
    const float rf = static_cast<float>(r);
    const double rr = static_cast<double>(r * r);
    const auto coverage = [&](int64_t j, int64_t i)
    { return CoverageByte(std::min(rf - std::sqrt(static_cast<float>(i * i + j * j)) + 1.0f, 1.0f)); };
    const auto row = [&](int64_t i, bool full)
    {
        const double w = static_cast<double>(std::fabs(static_cast<float>(i))) - 0.5;
        const double h = rr - w * w;
        if (h < 0.0)
            return;
        const auto H = static_cast<int64_t>(std::sqrt(static_cast<float>(h)) + 0.5f);
        const int64_t jl = std::max<int64_t>(-H, clip.left - cx), jr = std::min<int64_t>(H, clip.right - cx);
        if (jl > jr)
            return;
        const auto y = static_cast<int32_t>(cy + i);
        if (full)
        {
            for (int64_t j = jl; j <= jr; ++j)
                site(static_cast<int32_t>(cx + j), y, coverage(j, i));
            return;
        }
        site(static_cast<int32_t>(cx + jl), y, coverage(jl, i));
        if (jr - jl >= 2)
            run(y, static_cast<int32_t>(cx + jl + 1), static_cast<int32_t>(cx + jr - 1));
        if (jr > jl)
            site(static_cast<int32_t>(cx + jr), y, coverage(jr, i));
    };
    int64_t i = i0;
    if (i0 < 0)
    {
        row(i0, true);
        ++i;
        if (i > i1)
            return;
    }
    for (; i < i1; ++i)
        row(i, false);
    row(i1, true);
}
}
