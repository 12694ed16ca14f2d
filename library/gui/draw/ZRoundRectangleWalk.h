#pragma once
// The outline walk of rounded rectangles: the sites (pixel and coverage) that every blend mode's loop paints, in
// the order they are painted, each inside the clip rectangle and each at most once. Shared by the drawer and
// its tests.
// Pure functions: any thread.

#include "library/gui/draw/ZDrawTypes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace zdraw
{
// site(x, y, coverage) for every pixel of the one-pixel outline of an ordered rectangle, each once: the top row,
// the bottom row (unless it is the top row), then the columns between them on the left and (unless it is the
// left column) on the right. Each span is clipped once.
template <class Site>
void WalkRectangleOutline(const ZRect& r, const ZRect& clip, Site&& site)
{
    const auto row = [&](int32_t y)
    {
        if (y < clip.top || y > clip.bottom)
            return;
        const int32_t first = std::max(r.left, clip.left), last = std::min(r.right, clip.right);
        for (int32_t x = first; x <= last; ++x)
            site(x, y, 255u);
    };
    const auto column = [&](int32_t x)
    {
        if (x < clip.left || x > clip.right || r.top == r.bottom)
            return;
        const int32_t first = std::max(r.top + 1, clip.top), last = std::min(r.bottom - 1, clip.bottom);
        for (int32_t y = first; y <= last; ++y)
            site(x, y, 255u);
    };
    row(r.top);
    if (r.bottom != r.top)
        row(r.bottom);
    column(r.left);
    if (r.right != r.left)
        column(r.right);
}

// The arc numbers of step v of a corner of radius a: the outer distance u and the outer coverage.
struct ZArcStep
{
    int64_t u = 0;
    uint32_t outer = 0;
};

inline ZArcStep ArcStep(int64_t a, int64_t v)
{
    const float s = std::sqrt(static_cast<float>((a + v) * (a - v)));
    const auto u = static_cast<int64_t>(s + 1.0f);
    const float f = std::fabs(static_cast<float>(u) - s);
    const auto g = static_cast<int64_t>(255.0f - f * 255.0f);
    return ZArcStep{u, static_cast<uint32_t>(g & 255)};
}

// site(x, y, coverage) for every site of the rounded outline of an ordered rectangle with the radius: sides at
// full coverage, the four end pixels, then the anti-aliased corner arcs step by step. The radius is cut to half
// the width and height; 0 or less draws square corners, each outline pixel once.
template <class Site>
void WalkRoundRectangle(const ZRect& r, int32_t radius, const ZRect& clip, Site&& site)
{
    const int64_t L = r.left, T = r.top, R = r.right, B = r.bottom;
    const int64_t a = std::min<int64_t>({radius, (R - L) / 2, (B - T) / 2});
    if (a <= 0)
    {
        WalkRectangleOutline(r, clip, site);
        return;
    }
    const auto inside = [&](int64_t x, int64_t y)
    { return x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom; };
    const auto paint = [&](int64_t x, int64_t y, uint32_t coverage)
    {
        if (inside(x, y))
            site(static_cast<int32_t>(x), static_cast<int32_t>(y), coverage);
    };
    // Sides.
    const int64_t xs = std::max<int64_t>(L + a, clip.left), xe = std::min<int64_t>(R - a - 1, clip.right);
    const int64_t ys = std::max<int64_t>(T + a, clip.top), ye = std::min<int64_t>(B - a - 1, clip.bottom);
    if (T >= clip.top && T <= clip.bottom)
        for (int64_t x = xs; x <= xe; ++x)
            site(static_cast<int32_t>(x), static_cast<int32_t>(T), 255u);
    if (B >= clip.top && B <= clip.bottom)
        for (int64_t x = xs; x <= xe; ++x)
            site(static_cast<int32_t>(x), static_cast<int32_t>(B), 255u);
    if (L >= clip.left && L <= clip.right)
        for (int64_t y = ys; y <= ye; ++y)
            site(static_cast<int32_t>(L), static_cast<int32_t>(y), 255u);
    if (R >= clip.left && R <= clip.right)
        for (int64_t y = ys; y <= ye; ++y)
            site(static_cast<int32_t>(R), static_cast<int32_t>(y), 255u);
    // End pixels.
    paint(R - a, B, 255);
    paint(R - a, T, 255);
    paint(R, B - a, 255);
    paint(L, B - a, 255);
    // Arcs around the corner centres.
    const int64_t XL = L + a, XR = R - a, YT = T + a, YB = B - a;
    const auto outerFour = [&](int64_t v, int64_t u, uint32_t c)
    {
        paint(XR + v, YB + u, c);
        paint(XR + v, YT - u, c);
        paint(XL - v, YB + u, c);
        paint(XL - v, YT - u, c);
    };
    const auto swappedFour = [&](int64_t v, int64_t u, uint32_t c)
    {
        paint(XR + u, YB + v, c);
        paint(XR + u, YT - v, c);
        paint(XL - u, YB + v, c);
        paint(XL - u, YT - v, c);
    };
    // The last step is the first v with v + 1 >= u; u falls as v grows, so it is found by bisection.
    int64_t lo = 1, hi = a;
    while (lo < hi)
    {
        const int64_t mid = lo + (hi - lo) / 2;
        if (mid + 1 >= ArcStep(a, mid).u)
            hi = mid;
        else
            lo = mid + 1;
    }
    const int64_t last = lo;
    // Only steps whose sites can fall inside the clip rectangle are taken: v offsets the sites by v in x from XR
    // and XL, or in y from YB and YT.
    std::array<std::array<int64_t, 2>, 4> ranges = {{{clip.left - XR, clip.right - XR},
                                                     {XL - clip.right, XL - clip.left},
                                                     {clip.top - YB, clip.bottom - YB},
                                                     {YT - clip.bottom, YT - clip.top}}};
    std::sort(ranges.begin(), ranges.end());
    int64_t next = 1;
    for (const auto& range : ranges)
    {
        const int64_t first = std::max({range[0], next, int64_t(1)});
        const int64_t end = std::min(range[1], last - 1);
        for (int64_t v = first; v <= end; ++v)
        {
            const ZArcStep step = ArcStep(a, v);
            outerFour(v, step.u, step.outer);
            swappedFour(v, step.u, step.outer);
            if (step.outer != 255)
            {
                outerFour(v, step.u - 1, 255 - step.outer);
                swappedFour(v, step.u - 1, 255 - step.outer);
            }
        }
        next = std::max(next, end + 1);
    }
    const ZArcStep step = ArcStep(a, last);
    if (last < step.u)
    {
        outerFour(last, step.u, step.outer);
        swappedFour(last, step.u, step.outer);
        if (step.outer != 255)
            outerFour(last, step.u - 1, 255 - step.outer);
    }
    else
    {
        outerFour(last, step.u, step.outer);
    }
}
}
