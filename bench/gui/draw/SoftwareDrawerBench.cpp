// The software drawer's hot loops beside the same operation as a plain scalar loop and beside pixman (the
// compositing library of X servers and cairo), interleaved in small alternating batches; the least time per call
// of each is kept, so load from other processes cannot favour one. Counters: each contender's nanoseconds per
// call and the ratios peer / ours (above 1: ours is faster). pixman composites premultiplied pixels; the same
// bytes are handed to it as they are, which costs it nothing and changes only what the pixels mean.
#include "bench/ZBenchBatch.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// The fixed seed gives the same pixels on each run, so timings of two runs compare like with like.
// Alpha is random too, which spreads the blend weights taken from it over 0 to 255.
void FillNoise(ZBitmap& bitmap, uint32_t seed)
{
    std::mt19937 random(seed);
    for (int32_t i = 0; i < bitmap.GetWidth() * bitmap.GetHeight(); ++i)
        bitmap.GetPixels()[i] = random();
}

// Makes a pixman view over the bitmap's own pixels, without a copy: what pixman draws lands in the
// bitmap. The bitmap has to outlive the view and keep its pixel buffer meanwhile. The caller
// releases the view with pixman_image_unref, which leaves the pixels alone.
pixman_image_t* Wrap(ZBitmap& bitmap)
{
    // pixman wants the stride in bytes, so four per pixel; rows are taken to lie directly one
    // after another.
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, bitmap.GetWidth(), bitmap.GetHeight(), bitmap.GetPixels(),
                                    bitmap.GetWidth() * 4);
}

// The mix of one channel, written as a newcomer would: a function per channel, the shortcuts inside.
inline uint32_t ScalarMix(uint32_t d, uint32_t s, uint32_t m)
{
    // Without this shortcut a weight of 0 would still darken the pixel: 255 * 255 >> 8 is 254.
    if (m == 0)
        return d;
    // The shift divides by 256, so a full weight would also fall one short (255 * 255 >> 8 = 254);
    // returning s keeps opaque colours exact.
    if (m == 255)
        return s;
    // With d = 100, s = 200 and m = 128: 100 * 127 + 200 * 128 = 38300, and >> 8 gives 149. The
    // weights add up to 255, so the sum stays far inside 32 bits.
    return (d * (255 - m) + s * m) >> 8;
}

// Mixes the three colour channels by weight m. The alpha byte of source is ignored here: a caller
// that wants it to count works it into m first.
inline void ScalarBlend(uint32_t& pixel, uint32_t source, uint32_t m)
{
    // The old pixel is read once, before the write, because all three mixes and the kept alpha
    // need it.
    const uint32_t d = pixel;
    const uint32_t b = ScalarMix(d & 255, source & 255, m);
    const uint32_t g = ScalarMix((d >> 8) & 255, (source >> 8) & 255, m);
    const uint32_t r = ScalarMix((d >> 16) & 255, (source >> 16) & 255, m);
    // The target's own alpha byte is carried over unchanged; only the lower 24 bits are mixed.
    pixel = (d & 0xFF000000u) | r << 16 | g << 8 | b;
}

// The least nanoseconds per call seen so far for the three contenders of one benchmark.
struct Times
{
    // Starts far above any real time, so that the first measured batch replaces it.
    double ours = 1e300, scalar = 1e300, pixman = 1e300;
};

// Runs the three contenders in turn and reports the least time of each as counters. The time the
// benchmark library prints itself covers a whole round of all three, so the counters are the
// figures to read. The callables run many times and must leave their images usable for the next
// call.
template <class Ours, class Scalar, class Pixman>
void Interleave(benchmark::State& state, int batch, Ours&& ours, Scalar&& scalar, Pixman&& pixman)
{
    Times t;
    // The order turns every round, so that no contender always runs after the same one.
    int round = 0;
    for (auto _ : state)
    {
        for (int k = 0; k < 3; ++k)
        {
            // Round 0 runs ours, scalar, pixman; round 1 scalar, pixman, ours; round 2 pixman,
            // ours, scalar; then it repeats.
            switch ((round + k) % 3)
            {
            case 0:
                benchbatch::KeepLeast(t.ours, batch, ours);
                break;
            case 1:
                benchbatch::KeepLeast(t.scalar, batch, scalar);
                break;
            default:
                benchbatch::KeepLeast(t.pixman, batch, pixman);
                break;
            }
            // Makes the compiler treat the written pixels as read, so it cannot drop the stores of
            // a loop whose result nobody uses.
            benchmark::ClobberMemory();
        }
        ++round;
    }
    state.counters["ours_ns"] = t.ours;
    state.counters["scalar_ns"] = t.scalar;
    state.counters["pixman_ns"] = t.pixman;
    // A peer's time over ours: 8 ns against 2 ns gives 4, meaning ours is four times as fast.
    state.counters["scalar/ours"] = t.scalar / t.ours;
    state.counters["pixman/ours"] = t.pixman / t.ours;
}

// Calls per timed batch. At side 256 eight calls touch 8 * 65536 = 524288 pixels; at 1024 a single
// call already touches 1048576, so one is enough.
int BatchFor(int32_t size) { return size <= 256 ? 8 : 1; }

// Fills a square of side range(0) with one colour by the three contenders. They share the target
// and it is not refilled between calls, so its noise drifts towards the colour; the scalar loop's
// branches depend on the alpha of the colour alone, so its work stays the same.
void FillAlphaBlend(benchmark::State& state, uint32_t color)
{
    const auto n = static_cast<int32_t>(state.range(0));
    ZBitmap target(n, n);
    FillNoise(target, 1);
    ZDrawerToZBitmap drawer(target);
    pixman_image_t* dst = Wrap(target);
    // Widens 8-bit alpha to 16 bits: times 257 repeats the byte, so 0x80 becomes 0x8080 and 0xFF
    // becomes 0xFFFF.
    const uint16_t a = uint16_t((color >> 24) * 257);
    // pixman takes the colour premultiplied, with 16 bits a channel. For 0x80C06020 the red is 192
    // * 32896 / 255 = 24768, while a channel of 255 would come out equal to a.
    const pixman_color_t pc{uint16_t(((color >> 16) & 255) * a / 255), uint16_t(((color >> 8) & 255) * a / 255),
                            uint16_t((color & 255) * a / 255), a};
    const pixman_rectangle16_t rect{0, 0, uint16_t(n), uint16_t(n)};
    // The drawer's rectangle names its last column and row, hence n - 1, where pixman's rectangle
    // above takes a width and a height.
    const ZRect whole{0, 0, n - 1, n - 1};
    Interleave(
        state, BatchFor(n), [&] { drawer.FillRectangle(whole, ZColor(color), ZBlendMode::AlphaBlend); },
        [&]
        {
            uint32_t* p = target.GetPixels();
            const uint32_t m = color >> 24;
            for (int32_t i = 0; i < n * n; ++i)
                ScalarBlend(p[i], color, m);
        },
        [&] { pixman_image_fill_rectangles(PIXMAN_OP_OVER, dst, &pc, 1, &rect); });
    // Released only after Interleave returns, since the pixman callable holds dst by reference.
    pixman_image_unref(dst);
}

// Alpha 0x80 gives the weight 128, so the scalar loop goes through the multiplications of
// ScalarMix.
void BM_FillTranslucent(benchmark::State& state) { FillAlphaBlend(state, 0x80C06020u); }
// Alpha 0xFF gives the weight 255, so each channel of the scalar loop leaves ScalarMix by its
// shortcut and nothing is multiplied.
void BM_FillOpaque(benchmark::State& state) { FillAlphaBlend(state, 0xFFC06020u); }

// Blends one noise square over another of the same size, each pixel weighted by its own source
// alpha.
void BM_BlitAlphaBlend(benchmark::State& state)
{
    const auto n = static_cast<int32_t>(state.range(0));
    ZBitmap target(n, n), source(n, n);
    FillNoise(target, 2);
    FillNoise(source, 3);
    ZDrawerToZBitmap drawer(target);
    pixman_image_t* dst = Wrap(target);
    pixman_image_t* src = Wrap(source);
    ZRect whole{0, 0, n - 1, n - 1};
    Interleave(
        state, BatchFor(n),
        [&] {
            drawer.BitBlt(whole, source, ZPoint{0, 0}, 255, ZBlendMode::AlphaBlend);
        },
        [&]
        {
            uint32_t* p = target.GetPixels();
            const uint32_t* s = source.GetPixels();
            // The weight is the source alpha scaled by the 255 that BitBlt also gets. The + 1
            // keeps it exact: alpha 255 gives 256 * 255 >> 8 = 255, 128 gives 128 and 0 gives 0.
            // Without it an opaque pixel would get 254 and miss the shortcut.
            for (int32_t i = 0; i < n * n; ++i)
                ScalarBlend(p[i], s[i], (((s[i] >> 24) + 1) * 255) >> 8);
        },
        [&] { pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, n, n); });
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// The same set-up as the blended blit but without mixing, which leaves mainly the cost of moving
// memory.
void BM_BlitCopy(benchmark::State& state)
{
    const auto n = static_cast<int32_t>(state.range(0));
    ZBitmap target(n, n), source(n, n);
    FillNoise(target, 2);
    FillNoise(source, 3);
    ZDrawerToZBitmap drawer(target);
    pixman_image_t* dst = Wrap(target);
    pixman_image_t* src = Wrap(source);
    ZRect whole{0, 0, n - 1, n - 1};
    Interleave(
        state, BatchFor(n),
        [&] {
            drawer.BitBlt(whole, source, ZPoint{0, 0}, 255, ZBlendMode::Copy);
        },
        [&]
        {
            uint32_t* p = target.GetPixels();
            const uint32_t* s = source.GetPixels();
            // All four bytes are replaced, alpha included, unlike ScalarBlend, which keeps the
            // target's alpha; PIXMAN_OP_SRC replaces them as well.
            for (int32_t i = 0; i < n * n; ++i)
                p[i] = s[i];
        },
        [&] { pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, n, n); });
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// A plain float bilinear sample, what a scalar loop would use.
uint32_t ScalarBilinear(const ZBitmap& source, float x, float y)
{
    // Stops one short of the last column so that ix + 1 stays inside. At x = width - 1 this gives
    // ix = width - 2 and fx = 1, which is exactly the last column. The source must be at least 2
    // pixels wide and high, or the clamp's bounds would cross.
    const int32_t ix = std::clamp(int32_t(x), 0, source.GetWidth() - 2);
    const int32_t iy = std::clamp(int32_t(y), 0, source.GetHeight() - 2);
    const float fx = std::clamp(x - float(ix), 0.0f, 1.0f), fy = std::clamp(y - float(iy), 0.0f, 1.0f);
    uint32_t out = 0;
    // One pass per byte of the pixel, so alpha is interpolated like the colours.
    for (int shift = 0; shift < 32; shift += 8)
    {
        const auto c = [&](int32_t px, int32_t py) { return float((source.PixelAt(px, py) >> shift) & 255); };
        // Mixes along x on the two neighbouring rows first, then between the rows along y.
        const float top = c(ix, iy) + (c(ix + 1, iy) - c(ix, iy)) * fx;
        const float bottom = c(ix, iy + 1) + (c(ix + 1, iy + 1) - c(ix, iy + 1)) * fx;
        // Truncates instead of rounding: a top of 10 and a bottom of 21 at fy = 0.5 give 15.5,
        // stored as 15. The fractions lie in 0 to 1, so the value fits its byte and does not spill
        // into the next channel.
        out |= uint32_t(top + (bottom - top) * fy) << shift;
    }
    return out;
}

// Enlarges a source of two thirds the side to the full target and blends it by the interpolated
// alpha.
void BM_StretchBilinear(benchmark::State& state)
{
    const auto n = static_cast<int32_t>(state.range(0));
    // Side 256 takes a source of 170, side 1024 one of 682.
    const int32_t sn = n * 2 / 3;
    ZBitmap target(n, n), source(sn, sn);
    FillNoise(target, 4);
    FillNoise(source, 5);
    ZDrawerToZBitmap drawer(target);
    pixman_image_t* dst = Wrap(target);
    pixman_image_t* src = Wrap(source);
    pixman_transform_t transform;
    // pixman's transform leads from target to source, so a factor below 1 enlarges. For n = 256 it
    // is 169 / 255, about 0.663, which takes the last target pixel to the last source pixel.
    const double k = double(sn - 1) / double(n - 1);
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(k), pixman_double_to_fixed(k));
    // The transform and the filter stay with the source image, so they are set once and hold for
    // every composite call below.
    pixman_image_set_transform(src, &transform);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    const ZRect whole{0, 0, n - 1, n - 1};
    const ZRect sourceRect{0, 0, sn - 1, sn - 1};
    Interleave(
        state, BatchFor(n), [&] { drawer.StretchBlt(whole, source, sourceRect, 255, ZBlendMode::AlphaBlend); },
        [&]
        {
            const float step = float(sn - 1) / float(n - 1);
            for (int32_t y = 0; y < n; ++y)
                for (int32_t x = 0; x < n; ++x)
                {
                    const uint32_t s = ScalarBilinear(source, float(x) * step, float(y) * step);
                    // The weight comes from the interpolated alpha, so the sample has to be
                    // complete before the blend.
                    ScalarBlend(target.PixelAt(x, y), s, (((s >> 24) + 1) * 255) >> 8);
                }
        },
        [&] { pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, n, n); });
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// Draws the source turned by half a radian about its centre. The contenders walk the target and
// look up where each pixel comes from, which leaves no holes in the turned picture.
void BM_Rotated(benchmark::State& state)
{
    const auto n = static_cast<int32_t>(state.range(0));
    ZBitmap target(n, n), source(n, n);
    FillNoise(target, 6);
    FillNoise(source, 7);
    ZDrawerToZBitmap drawer(target);
    pixman_image_t* dst = Wrap(target);
    pixman_image_t* src = Wrap(source);
    const double angle = 0.5, c = std::cos(angle), s = std::sin(angle), centre = (n - 1) * 0.5;
    // Target to source: turn about the origin, then shift so that the centre maps onto itself. The
    // first row gives sx = c * x - s * y + centre - c * centre + s * centre, the same as the
    // scalar loop's formula multiplied out; the last row marks a transform without perspective.
    pixman_transform_t transform{{{pixman_double_to_fixed(c), pixman_double_to_fixed(-s),
                                   pixman_double_to_fixed(centre - c * centre + s * centre)},
                                  {pixman_double_to_fixed(s), pixman_double_to_fixed(c),
                                   pixman_double_to_fixed(centre - s * centre - c * centre)},
                                  {0, 0, pixman_fixed_1}}};
    pixman_image_set_transform(src, &transform);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    const ZRect whole{0, 0, n - 1, n - 1};
    Interleave(
        state, BatchFor(n), [&] { drawer.RotatedBlt(whole, source, whole, float(angle), 255, ZBlendMode::AlphaBlend); },
        [&]
        {
            const float fc = float(c), fs = float(s), fm = float(centre), last = float(n - 1);
            for (int32_t y = 0; y < n; ++y)
                for (int32_t x = 0; x < n; ++x)
                {
                    const float dx = float(x) - fm, dy = float(y) - fm;
                    const float sx = dx * fc - dy * fs + fm, sy = dx * fs + dy * fc + fm;
                    // Pixels that fall outside the source keep what the target had; ScalarBilinear
                    // would clamp them and smear the edge outwards. At n = 256 the target's corner
                    // (0, 0) maps to about (76.7, -45.5) and is skipped.
                    if (sx < 0 || sy < 0 || sx > last || sy > last)
                        continue;
                    const uint32_t sample = ScalarBilinear(source, sx, sy);
                    ScalarBlend(target.PixelAt(x, y), sample, (((sample >> 24) + 1) * 255) >> 8);
                }
        },
        [&] { pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, n, n); });
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// 200 anti-aliased lines of random fractional end points, one pixel wide.
void BM_AntialiasedLines(benchmark::State& state)
{
    const auto n = static_cast<int32_t>(state.range(0));
    ZBitmap target(n, n);
    FillNoise(target, 8);
    ZDrawerToZBitmap drawer(target);
    pixman_image_t* dst = Wrap(target);
    const pixman_color_t white{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    pixman_image_t* solid = pixman_image_create_solid_fill(&white);
    std::mt19937 random(9);
    std::uniform_real_distribution<double> coordinate(0.0, double(n - 1));
    std::vector<ZPointF> points;
    // 400 points taken in pairs make the 200 lines; the fixed seed keeps them the same from run to
    // run.
    for (int i = 0; i < 400; ++i)
        points.push_back(ZPointF{coordinate(random), coordinate(random)});
    // pixman draws each line as a quad one pixel wide (two triangles) through an 8-bit mask.
    std::vector<pixman_triangle_t> triangles;
    for (size_t i = 0; i + 1 < points.size(); i += 2)
    {
        const ZPointF a = points[i], b = points[i + 1];
        // The floor keeps the division below from hitting zero when both ends coincide.
        const double len = std::max(1e-9, std::hypot(b.x - a.x, b.y - a.y));
        // Half a unit across the line: from (0, 0) to (10, 0) it is (0, 0.5), so the quad reaches
        // half a pixel to either side.
        const double nx = -(b.y - a.y) / len * 0.5, ny = (b.x - a.x) / len * 0.5;
        // The end points count from pixel centres, while pixman puts the centre of pixel 3 at 3.5;
        // the added half lines the two up.
        const auto p = [](double x, double y) {
            return pixman_point_fixed_t{pixman_double_to_fixed(x + 0.5), pixman_double_to_fixed(y + 0.5)};
        };
        // The two triangles share the diagonal from a + normal to b - normal and together fill the
        // quad.
        triangles.push_back({p(a.x + nx, a.y + ny), p(b.x + nx, b.y + ny), p(b.x - nx, b.y - ny)});
        triangles.push_back({p(a.x + nx, a.y + ny), p(b.x - nx, b.y - ny), p(a.x - nx, a.y - ny)});
    }
    const ZPen pen{ZColor(0xFFFFFFFFu), 1, ZBlendMode::AlphaBlend};
    Interleave(
        state, 4,
        [&]
        {
            for (size_t i = 0; i + 1 < points.size(); i += 2)
                drawer.LineF(points[i], points[i + 1], pen);
        },
        [&]
        {
            // The same walk, one generic blend per pixel and a bounds test on every write.
            for (size_t i = 0; i + 1 < points.size(); i += 2)
            {
                const ZPointF a = points[i], b = points[i + 1];
                const double len = std::hypot(b.x - a.x, b.y - a.y);
                const int steps = int(len) + 1;
                for (int k = 0; k < steps; ++k)
                {
                    const double x = a.x + (b.x - a.x) * k / std::max(len, 1e-9);
                    const double y = a.y + (b.y - a.y) * k / std::max(len, 1e-9);
                    const int32_t ix = int32_t(x), iy = int32_t(y);
                    const uint32_t fx = uint32_t((x - ix) * 255), fy = uint32_t((y - iy) * 255);
                    // Shares the point among the four pixels around it. The weights add up to 257
                    // * 255 = 65535, so after >> 8 they come to about 255. At fx = fy = 0 the
                    // pixel (ix, iy) gets 256 * 255 >> 8 = 255 and the others 0.
                    const uint32_t w[4] = {(fx + 1) * fy, (fx + 1) * (255 - fy), (256 - fx) * fy,
                                           (256 - fx) * (255 - fy)};
                    // Kept in the same order as the weights: the diagonal neighbour first, the
                    // pixel itself last.
                    const int32_t px[4] = {ix + 1, ix + 1, ix, ix}, py[4] = {iy + 1, iy, iy + 1, iy};
                    // A weight below 256 would shift down to 0 and change nothing. Only the upper
                    // bounds are tested: the coordinates start at 0, but ix + 1 can reach n.
                    for (int q = 0; q < 4; ++q)
                        if (w[q] >= 256 && px[q] < n && py[q] < n)
                            ScalarBlend(target.PixelAt(px[q], py[q]), 0xFFFFFFFFu, w[q] >> 8);
                }
            }
        },
        [&]
        {
            pixman_composite_triangles(PIXMAN_OP_OVER, solid, dst, PIXMAN_a8, 0, 0, 0, 0, int(triangles.size()),
                                       triangles.data());
        });
    pixman_image_unref(solid);
    pixman_image_unref(dst);
}

// A polygon of n corners around the centre (every other corner pulled in: a star), as integer points.
std::vector<ZPoint> StarCorners(int32_t size, int32_t corners)
{
    std::vector<ZPoint> points;
    const double c = size / 2.0;
    for (int32_t i = 0; i < corners; ++i)
    {
        const double angle = i * 2.0 * 3.141592653589793 / corners;
        // Even corners lie at 0.48 of the size and odd ones at 0.3. For size 256 that is 122.88
        // and 76.8 around 128, so the star stays inside the bitmap; corner 0 lands on (250, 128).
        const double r = (i % 2 ? 0.3 : 0.48) * size;
        points.push_back(ZPoint{int32_t(c + r * std::cos(angle)), int32_t(c + r * std::sin(angle))});
    }
    return points;
}

// A newcomer's polygon fill: per row, the x of every crossing edge (even-odd), sorted, pairs filled.
void ScalarPolygon(ZBitmap& target, const std::vector<ZPoint>& points, uint32_t color, std::vector<int32_t>& xs)
{
    const int32_t n = int32_t(points.size());
    for (int32_t y = 0; y < target.GetHeight(); ++y)
    {
        // The caller owns the list, so its memory is reused from row to row and from call to call.
        xs.clear();
        for (int32_t i = 0; i < n; ++i)
        {
            const ZPoint a = points[size_t(i)], b = points[size_t((i + 1) % n)];
            // An edge counts its upper end and not its lower one. A corner where the outline
            // passes on downwards is thus counted once, and a level edge not at all, which also
            // keeps b.y - a.y from being zero in the division.
            if ((a.y <= y && b.y > y) || (b.y <= y && a.y > y))
                xs.push_back(a.x + int32_t(int64_t(y - a.y) * (b.x - a.x) / (b.y - a.y)));
        }
        std::sort(xs.begin(), xs.end());
        // Between the first and second crossing is inside, between the second and third outside,
        // and so on. The clamps cut a span to the bitmap's width; rows are bounded by the outer
        // loop.
        for (size_t k = 0; k + 1 < xs.size(); k += 2)
            for (int32_t x = std::max(xs[k], 0); x <= std::min(xs[k + 1], target.GetWidth() - 1); ++x)
                ScalarBlend(target.PixelAt(x, y), color, color >> 24);
    }
}

// A one-colour pixman source, premultiplied in the same way as in FillAlphaBlend. The caller
// releases it.
pixman_image_t* SolidFill(uint32_t color)
{
    const uint16_t a = uint16_t((color >> 24) * 257);
    const pixman_color_t pc{uint16_t(((color >> 16) & 255) * a / 255), uint16_t(((color >> 8) & 255) * a / 255),
                            uint16_t((color & 255) * a / 255), a};
    return pixman_image_create_solid_fill(&pc);
}

// The polygon as a fan of triangles from its centre, the way pixman takes shapes.
std::vector<pixman_triangle_t> Fan(const std::vector<ZPoint>& points, double cx, double cy)
{
    std::vector<pixman_triangle_t> triangles;
    for (size_t i = 0; i < points.size(); ++i)
    {
        // The last corner joins the first again, so a polygon of 64 corners gives 64 triangles.
        const ZPoint a = points[i], b = points[(i + 1) % points.size()];
        // The fan covers the polygon without overlaps only when the centre sees every corner, as
        // it does in a star whose corners go round it by rising angle.
        triangles.push_back(pixman_triangle_t{{pixman_double_to_fixed(cx), pixman_double_to_fixed(cy)},
                                              {pixman_int_to_fixed(a.x), pixman_int_to_fixed(a.y)},
                                              {pixman_int_to_fixed(b.x), pixman_int_to_fixed(b.y)}});
    }
    return triangles;
}

// A filled star of 64 corners, translucent, without anti-aliasing (pixman with a one-bit mask).
void BM_FillPolygon(benchmark::State& state)
{
    const auto n = static_cast<int32_t>(state.range(0));
    const uint32_t color = 0x80C06020u;
    ZBitmap target(n, n);
    FillNoise(target, 6);
    ZDrawerToZBitmap drawer(target);
    const std::vector<ZPoint> corners = StarCorners(n, 64);
    ZArray<ZPoint> list;
    // The drawer takes its corners in a ZArray, so they are copied before the timing starts.
    for (const ZPoint& p : corners)
        list.Add(p);
    std::vector<int32_t> xs;
    // A row can cross at most the 64 edges of the star, so the list does not grow while it is
    // being timed.
    xs.reserve(256);
    pixman_image_t* dst = Wrap(target);
    pixman_image_t* solid = SolidFill(color);
    const std::vector<pixman_triangle_t> fan = Fan(corners, n / 2.0, n / 2.0);
    Interleave(
        state, BatchFor(n),
        [&] {
            drawer.FillPolygon(list, ZColor(color), ZBlendMode::AlphaBlend, ZPoint{0, 0});
        },
        [&] { ScalarPolygon(target, corners, color, xs); },
        [&] {
            pixman_composite_triangles(PIXMAN_OP_OVER, solid, dst, PIXMAN_a1, 0, 0, 0, 0, int(fan.size()), fan.data());
        });
    pixman_image_unref(solid);
    pixman_image_unref(dst);
}

// A filled disc of radius n / 2 - 2 with an anti-aliased rim; pixman fills a 256-sided fan with an 8-bit mask.
void BM_FillCircle(benchmark::State& state)
{
    const auto n = static_cast<int32_t>(state.range(0));
    const uint32_t color = 0x80C06020u;
    // At n = 256 the radius is 126 around 128. The bounding square runs from 2 to 254, so the
    // scalar loop needs no bounds test.
    const int32_t r = n / 2 - 2, c = n / 2;
    ZBitmap target(n, n);
    FillNoise(target, 7);
    ZDrawerToZBitmap drawer(target);
    pixman_image_t* dst = Wrap(target);
    pixman_image_t* solid = SolidFill(color);
    std::vector<ZPoint> rim;
    std::vector<pixman_triangle_t> fan;
    for (int32_t i = 0; i < 256; ++i)
    {
        // Each triangle spans 1/256 of the turn; the last one ends at the full circle and closes
        // the fan.
        const double a0 = i * 2.0 * 3.141592653589793 / 256, a1 = (i + 1) * 2.0 * 3.141592653589793 / 256;
        fan.push_back(pixman_triangle_t{
            {pixman_int_to_fixed(c), pixman_int_to_fixed(c)},
            {pixman_double_to_fixed(c + r * std::cos(a0)), pixman_double_to_fixed(c + r * std::sin(a0))},
            {pixman_double_to_fixed(c + r * std::cos(a1)), pixman_double_to_fixed(c + r * std::sin(a1))}});
    }
    Interleave(
        state, BatchFor(n),
        [&] {
            drawer.FillCircle(ZPoint{c, c}, r, ZColor(color), ZBlendMode::AlphaBlend);
        },
        [&]
        {
            // Every pixel of the bounding square: its distance, a coverage over the last pixel, the blend.
            for (int32_t y = c - r; y <= c + r; ++y)
                for (int32_t x = c - r; x <= c + r; ++x)
                {
                    const float d = std::sqrt(float((x - c) * (x - c) + (y - c) * (y - c)));
                    // Full up to the radius, then falling to nothing over one pixel: with r = 126
                    // a distance of 126 gives 1, 126.5 gives 0.5 and 127 gives 0.
                    const float cover = std::clamp(float(r) - d + 1.0f, 0.0f, 1.0f);
                    // Coverage scales the alpha of the colour: for alpha 128, half coverage gives
                    // 129 * 128 >> 8 = 64 and full coverage 128. The corners of the square have no
                    // coverage and are left out.
                    if (cover > 0.0f)
                        ScalarBlend(target.PixelAt(x, y), color,
                                    (((color >> 24) + 1) * uint32_t(cover * 255.0f + 0.5f)) >> 8);
                }
        },
        [&] {
            pixman_composite_triangles(PIXMAN_OP_OVER, solid, dst, PIXMAN_a8, 0, 0, 0, 0, int(fan.size()), fan.data());
        });
    pixman_image_unref(solid);
    pixman_image_unref(dst);
}

// Rescaling a bitmap to two thirds of its size with bilinear sampling: ZBitmap::ResampleFrom into a bitmap of
// that size beside pixman's bilinear scaled copy and a scalar loop.
void BM_ResampleBilinear(benchmark::State& state)
{
    const auto n = static_cast<int32_t>(state.range(0));
    const int32_t dn = n * 2 / 3;
    // Each contender writes a bitmap of its own. pixman holds a plain pointer to its target's
    // pixels, so that bitmap is one ResampleFrom does not touch.
    ZBitmap source(n, n), target(dn, dn), scalarTarget(dn, dn), pixmanTarget(dn, dn);
    FillNoise(source, 8);
    pixman_image_t* src = Wrap(source);
    pixman_image_t* dst = Wrap(pixmanTarget);
    pixman_transform_t transform;
    // Above 1, since it leads from the smaller target to the source: 255 / 169, about 1.509, for n
    // = 256.
    const double k = double(n - 1) / double(dn - 1);
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(k), pixman_double_to_fixed(k));
    pixman_image_set_transform(src, &transform);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    Interleave(
        state, BatchFor(n), [&] { target.ResampleFrom(source, dn, dn, ZInterpolation::Bilinear); },
        [&]
        {
            // The same factor as k, in float; the last target pixel samples the last source pixel.
            // Samples are stored as they are, without a blend.
            const float step = float(n - 1) / float(dn - 1);
            for (int32_t y = 0; y < dn; ++y)
                for (int32_t x = 0; x < dn; ++x)
                    scalarTarget.PixelAt(x, y) = ScalarBilinear(source, float(x) * step, float(y) * step);
        },
        [&] { pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, dn, dn); });
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
}

// Arg is the side in pixels that the functions read as range(0), so 256 and 1024 are reported
// separately; MinTime is in seconds.
BENCHMARK(BM_FillTranslucent)->Arg(256)->Arg(1024)->MinTime(0.3);
BENCHMARK(BM_FillOpaque)->Arg(256)->Arg(1024)->MinTime(0.3);
BENCHMARK(BM_BlitAlphaBlend)->Arg(256)->Arg(1024)->MinTime(0.3);
BENCHMARK(BM_BlitCopy)->Arg(256)->Arg(1024)->MinTime(0.3);
BENCHMARK(BM_StretchBilinear)->Arg(256)->Arg(1024)->MinTime(0.3);
BENCHMARK(BM_Rotated)->Arg(256)->Arg(1024)->MinTime(0.3);
// Run at one side only; the number of lines is fixed at 200 and does not grow with the bitmap.
BENCHMARK(BM_AntialiasedLines)->Arg(256)->MinTime(0.3);
BENCHMARK(BM_FillPolygon)->Arg(256)->Arg(1024)->MinTime(0.3);
BENCHMARK(BM_FillCircle)->Arg(256)->Arg(1024)->MinTime(0.3);
BENCHMARK(BM_ResampleBilinear)->Arg(256)->Arg(1024)->MinTime(0.3);
