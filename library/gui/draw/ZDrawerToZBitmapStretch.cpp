// Scaled blits (both axes; one axis stretched with the other repeated), rotated blits and arc-mapped blits. The
// mapping is computed from the rectangles as the caller passed them; clipping only limits which pixels are
// written. Position arithmetic is single precision, recomputed per pixel from its offset.

#include "library/core/ZException.h"
#include "library/core/ZRounding.h"
#include "library/gui/draw/ZBilinear.h"
#include "library/gui/draw/ZBlendPixel.h"
#include "library/gui/draw/ZBlendRows.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"

#include <algorithm>
#include <cmath>

namespace
{
using zblend::BlendPixel;
using zblend::DispatchBlendMode;
using zblend::ModeTag;
using zblend::Weight;

// trunc toward zero of a float, within +-2^40 (not-a-number gives 0): clipping steps stay defined for any input.
int64_t TruncStretch(float v)
{
    if (!(v == v))
        return 0;
    return static_cast<int64_t>(std::clamp(v, -1099511627776.0f, 1099511627776.0f));
}

// Nearest source index, ties to even, kept inside 0..size - 1.
int32_t NearestIndex(float v, int32_t size)
{
    if (!(v == v))
        return 0;
    // The processor's rounding: to nearest, ties to even.
    const long r = std::lrint(std::clamp(v, -1.0f, static_cast<float>(size)));
    return std::clamp(static_cast<int32_t>(r), 0, size - 1);
}

// Float step over an integer distance: 0 for a distance of 0.
float StretchStep(float span, int64_t distance) { return distance == 0 ? 0.0f : span / static_cast<float>(distance); }
float InverseStep(float step) { return step == 0.0f ? 0.0f : 1.0f / step; }

// The trimmed destination and source start of the two-axis stretch (also the arc blit's): left and top clipping
// move the source start, a source start before the bitmap moves the destination start, right and bottom clipping
// and a source end past the bitmap cut the destination. lastFits says whether a source end at the last pixel
// (end > size - 1) or only one past the bitmap (end >= size) cuts.
struct StretchAxis
{
    int64_t first = 0;  // destination start (clipped)
    int64_t last = 0;  // destination end (clipped)
    float start = 0;  // source position of the first destination pixel
    float step = 0;
};

StretchAxis TrimAxis(int64_t first, int64_t last, float sourceStart, float sourceEnd, int32_t clipFirst,
                     int32_t clipLast, int32_t size, bool cutAtSize)
{
    StretchAxis axis;
    axis.step = StretchStep(sourceEnd - sourceStart, last - first);
    const float inverse = InverseStep(axis.step);
    if (clipFirst > first)
    {
        sourceStart += static_cast<float>(clipFirst - first) * axis.step;
        first = clipFirst;
    }
    if (!(sourceStart >= 0.0f))
    {
        first -= TruncStretch(sourceStart * inverse);
        sourceStart = 0.0f;
    }
    if (last > clipLast)
    {
        sourceEnd -= static_cast<float>(last - clipLast) * axis.step;
        last = clipLast;
    }
    const bool beyond = cutAtSize ? sourceEnd >= static_cast<float>(size) : sourceEnd > static_cast<float>(size - 1);
    if (beyond)
        last = std::min(last, first + TruncStretch((static_cast<float>(size - 1) - sourceStart) * inverse));
    axis.first = first;
    axis.last = last;
    axis.start = sourceStart;
    return axis;
}

bool HasPixels(const ZBitmap& bitmap) { return bitmap.GetWidth() > 0 && bitmap.GetHeight() > 0 && bitmap.GetPixels(); }

template <ZBlendMode M, class Sampler>
void StretchRows(ZBitmap& target, const StretchAxis& h, const StretchAxis& v, uint32_t g, Sampler sample)
{
    for (int64_t y = v.first; y <= v.last; ++y)
    {
        const float fy = static_cast<float>(y - v.first) * v.step + v.start;
        uint32_t* row = &target.PixelAt(0, static_cast<int32_t>(y));
        for (int64_t x = h.first; x <= h.last; ++x)
        {
            const float fx = static_cast<float>(x - h.first) * h.step + h.start;
            const uint32_t s = sample(fx, fy);
            BlendPixel<M>(row[x], s, Weight(s >> 24, g));
        }
    }
}

// The bilinear sample of ZBitmap::SampleBilinear, with the column cells and weights worked out once per block of
// columns, the row cell once per row, and each source row's mix across its columns once for every destination row
// that samples it (a stretch up reads each source row for two or more destination rows, as the upper and then the
// lower row of their cells). The mixes are the sampler's, so the result is the same.
template <ZBlendMode M>
void StretchBilinearRows(ZBitmap& target, const StretchAxis& h, const StretchAxis& v, uint32_t g, const ZBitmap& source)
{
    using zbilinear::CellIndex;
    using zbilinear::CellWeight;
    using zbilinear::MixBytes;
    const int32_t W = source.GetWidth(), H = source.GetHeight();
    constexpr int64_t kBlock = 256;
    int32_t cellColumn[kBlock];
    uint32_t cellWeight[kBlock];
    // Two source rows mixed across: the slots' rows (-1: none yet).
    alignas(16) uint32_t mixed[2][kBlock];
    for (int64_t x0 = h.first; x0 <= h.last; x0 += kBlock)
    {
        const int64_t count = std::min(kBlock, h.last - x0 + 1);
        for (int64_t i = 0; i < count; ++i)
        {
            const float fx = static_cast<float>(x0 + i - h.first) * h.step + h.start;
            cellColumn[i] = CellIndex(fx, W);
            cellWeight[i] = CellWeight(fx, cellColumn[i]);
        }
        int32_t slotRow[2] = {-1, -1};
        // The slot holding source row r, mixed now when neither does (into the one other than keep).
        const auto across = [&](int32_t r, int32_t keep)
        {
            for (int32_t k = 0; k < 2; ++k)
                if (slotRow[k] == r)
                    return k;
            const int32_t k = keep == 0 ? 1 : 0;
            zblend::MixAcrossRow(mixed[k], &source.PixelAt(0, r), cellColumn, cellWeight, static_cast<int32_t>(count));
            slotRow[k] = r;
            return k;
        };
        for (int64_t y = v.first; y <= v.last; ++y)
        {
            const float fy = static_cast<float>(y - v.first) * v.step + v.start;
            const int32_t iy = CellIndex(fy, H);
            const uint32_t wy = CellWeight(fy, iy);
            const int32_t upperSlot = across(iy, -1);
            const uint32_t* top = mixed[upperSlot];
            const uint32_t* bottom = mixed[across(iy + 1, upperSlot)];
            uint32_t* row = &target.PixelAt(static_cast<int32_t>(x0), static_cast<int32_t>(y));
            int64_t i = 0;
            if constexpr (M == ZBlendMode::AlphaBlend)
            {
                zblend::AlphaBlendMixedRow(row, top, bottom, static_cast<int32_t>(count), wy, g);
                continue;
            }
            if constexpr (M == ZBlendMode::Copy)
            {
                zblend::CopyMixedRow(row, top, bottom, static_cast<int32_t>(count), wy, g);
                continue;
            }
            for (; i < count; ++i)
            {
                const uint32_t s = MixBytes(top[i], bottom[i], wy);
                BlendPixel<M>(row[i], s, Weight(s >> 24, g));
            }
        }
    }
}

template <ZBlendMode M>
void StretchLoop(ZBitmap& target, const ZRect& dst, const ZBitmap& source, float sl, float st, float sr, float sb,
                 uint32_t g, ZInterpolation sampling)
{
    if (dst.IsEmpty() || !(sl <= sr) || !(st <= sb) || !HasPixels(source) || target.GetPixels() == nullptr)
        return;
    const ZRect& clip = target.GetClipRect();
    const int32_t W = source.GetWidth(), H = source.GetHeight();
    const StretchAxis h = TrimAxis(dst.left, dst.right, sl, sr, clip.left, clip.right, W, false);
    const StretchAxis v = TrimAxis(dst.top, dst.bottom, st, sb, clip.top, clip.bottom, H, false);
    if (h.last < h.first || v.last < v.first)
        return;
    // A picture drawn at its own size: the bilinear and the nearest sample at whole pixels are the pixels.
    const auto whole = [](const StretchAxis& a)
    { return a.step == 1.0f && a.start == std::floor(a.start) && a.start + float(a.last - a.first) < 16777216.0f; };
    if (sampling != ZInterpolation::Bicubic && whole(h) && whole(v))
    {
        const auto column = static_cast<int32_t>(h.start);
        const auto count = static_cast<int32_t>(h.last - h.first + 1);
        for (int64_t y = v.first; y <= v.last; ++y)
        {
            const uint32_t* from = &source.PixelAt(column, static_cast<int32_t>(float(y - v.first) + v.start));
            uint32_t* row = &target.PixelAt(static_cast<int32_t>(h.first), static_cast<int32_t>(y));
            if constexpr (M == ZBlendMode::AlphaBlend)
                zblend::AlphaBlendRow(row, from, count, g);
            else
                for (int32_t i = 0; i < count; ++i)
                    BlendPixel<M>(row[i], from[i], Weight(from[i] >> 24, g));
        }
        return;
    }
    if (W < 2 || H < 2 || sampling == ZInterpolation::Nearest)
        StretchRows<M>(target, h, v, g,
                       [&](float fx, float fy) { return source.PixelAt(NearestIndex(fx, W), NearestIndex(fy, H)); });
    else if (sampling == ZInterpolation::Bilinear)
        StretchBilinearRows<M>(target, h, v, g, source);
    else if (sampling == ZInterpolation::Bicubic)
        StretchRows<M>(target, h, v, g, [&](float fx, float fy) { return source.SampleBicubic(fx, fy).GetARGB(); });
}

// One axis stretched, the other repeated from its unclipped start. Horizontal: stretched along x, rows repeat.
template <ZBlendMode M, bool Horizontal>
void StretchRepeatLoop(ZBitmap& target, const ZRect& dst, const ZBitmap& source, const ZRect& src, uint32_t g)
{
    if (dst.IsEmpty() || src.IsEmpty() || !HasPixels(source) || target.GetPixels() == nullptr)
        return;
    const ZRect& clip = target.GetClipRect();
    const int32_t W = source.GetWidth(), H = source.GetHeight();
    // The stretched axis: positions from the source edges as floats; the repeated axis: a block of whole rows or
    // columns inside the bitmap.
    const float s0 = static_cast<float>(Horizontal ? src.left : src.top);
    const float s1 = static_cast<float>(Horizontal ? src.right : src.bottom);
    const int32_t stretchSize = Horizontal ? W : H, repeatSize = Horizontal ? H : W;
    const StretchAxis stretched = Horizontal ? TrimAxis(dst.left, dst.right, s0, s1, clip.left, clip.right, W, false)
                                             : TrimAxis(dst.top, dst.bottom, s0, s1, clip.top, clip.bottom, H, false);
    const int64_t origin = Horizontal ? dst.top : dst.left;
    const int64_t repeatFirst = std::max<int64_t>(origin, Horizontal ? clip.top : clip.left);
    const int64_t repeatLast =
        std::min<int64_t>(Horizontal ? dst.bottom : dst.right, Horizontal ? clip.bottom : clip.right);
    if (stretched.last < stretched.first || repeatLast < repeatFirst)
        return;
    const int64_t blockFirst = std::max(Horizontal ? src.top : src.left, 0);
    const int64_t count = std::min<int64_t>(Horizontal ? src.bottom : src.right, repeatSize - 1) - blockFirst + 1;
    if (count <= 0)
        return;
    const bool nearest = W < 2 || H < 2;
    for (int64_t r = repeatFirst; r <= repeatLast; ++r)
    {
        const auto line = static_cast<int32_t>(blockFirst + (r - origin) % count);
        for (int64_t p = stretched.first; p <= stretched.last; ++p)
        {
            const float f = static_cast<float>(p - stretched.first) * stretched.step + stretched.start;
            uint32_t s;
            if (nearest)
            {
                const int32_t i = NearestIndex(f, stretchSize);
                s = Horizontal ? source.PixelAt(i, line) : source.PixelAt(line, i);
            }
            else
            {
                s = (Horizontal ? source.SampleBilinear(f, static_cast<float>(line))
                                : source.SampleBilinear(static_cast<float>(line), f))
                        .GetARGB();
            }
            uint32_t& pixel = Horizontal ? target.PixelAt(static_cast<int32_t>(p), static_cast<int32_t>(r))
                                         : target.PixelAt(static_cast<int32_t>(r), static_cast<int32_t>(p));
            BlendPixel<M>(pixel, s, Weight(s >> 24, g));
        }
    }
}

// Up to four pixels of one row, each with its bilinear cell (index of the upper-left pixel) and weights, sampled
// and blended by AlphaBlend together; lanes past count repeat lane 0 and are not stored.
void RotatedFour(uint32_t* row, const ZBitmap& source, int32_t (&x)[4], int32_t (&cell)[4], uint32_t (&wx)[4],
                 uint32_t (&wy)[4], int32_t count, uint32_t g)
{
    for (int32_t k = count; k < 4; ++k)
    {
        x[k] = x[0];
        cell[k] = cell[0];
        wx[k] = wx[0];
        wy[k] = wy[0];
    }
    const uint32_t* p = source.GetPixels();
    const int32_t W = source.GetWidth();
    const auto four = [&](int32_t offset)
    {
        return _mm_set_epi32(static_cast<int32_t>(p[cell[3] + offset]), static_cast<int32_t>(p[cell[2] + offset]),
                             static_cast<int32_t>(p[cell[1] + offset]), static_cast<int32_t>(p[cell[0] + offset]));
    };
    const __m128i weightX = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wx));
    const __m128i weightY = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wy));
    const __m128i top = zblend::MixBytesFour(four(0), four(1), weightX);
    const __m128i bottom = zblend::MixBytesFour(four(W), four(W + 1), weightX);
    const __m128i sample = zblend::MixBytesFour(top, bottom, weightY);
    const __m128i m = _mm_srli_epi32(_mm_mullo_epi16(_mm_add_epi32(_mm_srli_epi32(sample, 24), _mm_set1_epi32(1)),
                                                     _mm_set1_epi32(static_cast<int32_t>(g))),
                                     8);
    const __m128i d = _mm_set_epi32(static_cast<int32_t>(row[x[3]]), static_cast<int32_t>(row[x[2]]),
                                    static_cast<int32_t>(row[x[1]]), static_cast<int32_t>(row[x[0]]));
    alignas(16) uint32_t out[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(out), zblend::MixFour(d, sample, m));
    for (int32_t k = 0; k < count; ++k)
        row[x[k]] = out[k];
}

// The position of each of four consecutive destination pixels in the source, and the bilinear cell, weights and
// AlphaBlend of those inside it, all four lanes at once with the scalar loop's arithmetic lane by lane (the same
// operations in the same order, single precision, the processor's rounding). Pixels outside keep their value.
// fx: float(x - left) of the first pixel, exact (below 2^24); the others follow it by one.
struct RotatedMapping
{
    float w, iw, ox, c, s, cx, cy, sl, sr, st, sb;
    int32_t W, H;
};

void RotatedFourInside(uint32_t* row, const uint32_t* p, const RotatedMapping& k, float fx, float e, uint32_t g)
{
    const __m128 x = _mm_add_ps(_mm_set1_ps(fx), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
    const __m128 a = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(x, _mm_set1_ps(k.w)), _mm_set1_ps(k.iw)), _mm_set1_ps(k.ox));
    const __m128 ev = _mm_set1_ps(e);
    const __m128 sx =
        _mm_sub_ps(_mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(k.c)), _mm_set1_ps(k.cx)), _mm_mul_ps(ev, _mm_set1_ps(k.s)));
    const __m128 sy =
        _mm_add_ps(_mm_mul_ps(ev, _mm_set1_ps(k.c)), _mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(k.s)), _mm_set1_ps(k.cy)));
    // Ordered compares: a position that is not a number lies outside.
    const __m128 inside =
        _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(sx, _mm_set1_ps(k.sl)), _mm_cmple_ps(sx, _mm_set1_ps(k.sr))),
                   _mm_and_ps(_mm_cmpge_ps(sy, _mm_set1_ps(k.st)), _mm_cmple_ps(sy, _mm_set1_ps(k.sb))));
    const int bits = _mm_movemask_ps(inside);
    if (bits == 0)
        return;
    // zbilinear::CellIndex and CellWeight: max returns its second operand for a position that is not a number.
    const auto cell = [](__m128 v, int32_t size, __m128i& index, __m128i& weight)
    {
        const __m128 limit = _mm_set1_ps(static_cast<float>(size >= 2 ? size - 2 : 0));
        index = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), limit));
        const __m128 fraction =
            _mm_min_ps(_mm_max_ps(_mm_sub_ps(v, _mm_cvtepi32_ps(index)), _mm_setzero_ps()), _mm_set1_ps(1.0f));
        weight = _mm_cvtps_epi32(_mm_mul_ps(_mm_set1_ps(255.0f), fraction));
    };
    __m128i ix, iy, wx, wy;
    cell(sx, k.W, ix, wx);
    cell(sy, k.H, iy, wy);
    alignas(16) int32_t column[4], line[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(column), ix);
    _mm_store_si128(reinterpret_cast<__m128i*>(line), iy);
    const uint32_t* upper[4];
    for (int32_t j = 0; j < 4; ++j)
        upper[j] = p + (((bits >> j) & 1) != 0 ? static_cast<ptrdiff_t>(line[j]) * k.W + column[j] : 0);
    const uint32_t* const lower[4] = {upper[0] + k.W, upper[1] + k.W, upper[2] + k.W, upper[3] + k.W};
    __m128i upperLeft, upperRight, lowerLeft, lowerRight;
    zblend::LoadPairsFour(upper, upperLeft, upperRight);
    zblend::LoadPairsFour(lower, lowerLeft, lowerRight);
    const __m128i top = zblend::MixBytesFour(upperLeft, upperRight, wx);
    const __m128i bottom = zblend::MixBytesFour(lowerLeft, lowerRight, wx);
    const __m128i sample = zblend::MixBytesFour(top, bottom, wy);
    const __m128i m = _mm_srli_epi32(_mm_mullo_epi16(_mm_add_epi32(_mm_srli_epi32(sample, 24), _mm_set1_epi32(1)),
                                                     _mm_set1_epi32(static_cast<int32_t>(g))),
                                     8);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i keep = _mm_castps_si128(inside);
    const __m128i mixed = zblend::MixFour(d, sample, m);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row),
                     _mm_or_si128(_mm_and_si128(keep, mixed), _mm_andnot_si128(keep, d)));
}

template <ZBlendMode M>
void RotatedLoop(ZBitmap& target, const ZRect& dst, const ZBitmap& source, float sl, float st, float sr, float sb,
                 float angle, uint32_t g)
{
    if (!HasPixels(source) || target.GetPixels() == nullptr)
        return;
    const float s = std::sin(angle), c = std::cos(angle);
    const int64_t l = dst.left, t = dst.top, r = dst.right, b = dst.bottom;
    ZRect visible = dst;
    if (target.ClipRect(visible))
        return;
    const float cx = (sr + sl) * 0.5f, cy = (sb + st) * 0.5f;
    const float w = sr - sl, h = sb - st;
    const float ox = sl - cx, oy = st - cy;
    const float iw = 1.0f / static_cast<float>(r - l), ih = 1.0f / static_cast<float>(b - t);
    // AlphaBlend from a source of at least 2 x 2 pixels samples and blends four kept pixels at a time, with the
    // arithmetic of the sampler and the rule, lane by lane.
    const int32_t W = source.GetWidth(), H = source.GetHeight();
    const bool fourAtATime = M == ZBlendMode::AlphaBlend && W >= 2 && H >= 2;
    // Four consecutive pixels at once where float(x - left) is exact for every visible x (and so is each step
    // by one).
    const bool fourInside =
        fourAtATime && std::max(std::abs(visible.left - l), std::abs(visible.right - l)) < (int64_t(1) << 24);
    const RotatedMapping mapping{w, iw, ox, c, s, cx, cy, sl, sr, st, sb, W, H};
    const uint32_t* pixels = source.GetPixels();
    int32_t laneX[4] = {}, laneCell[4] = {};
    uint32_t laneWx[4] = {}, laneWy[4] = {};
    int32_t lanes = 0;
    for (int32_t y = visible.top; y <= visible.bottom; ++y)
    {
        uint32_t* row = &target.PixelAt(0, y);
        const float e = ((static_cast<float>(y - t) * h) * ih) + oy;
        int32_t x = visible.left;
        if (fourInside)
            for (; x + 3 <= visible.right; x += 4)
                RotatedFourInside(row + x, pixels, mapping, static_cast<float>(x - l), e, g);
        for (; x <= visible.right; ++x)
        {
            const float a = ((static_cast<float>(x - l) * w) * iw) + ox;
            const float sx = ((a * c) + cx) - (e * s);
            if (!(sx >= sl && sx <= sr))
                continue;
            const float sy = (e * c) + ((a * s) + cy);
            if (!(sy >= st && sy <= sb))
                continue;
            if (fourAtATime)
            {
                const int32_t ix = zbilinear::CellIndex(sx, W), iy = zbilinear::CellIndex(sy, H);
                laneX[lanes] = x;
                laneCell[lanes] = iy * W + ix;
                laneWx[lanes] = zbilinear::CellWeight(sx, ix);
                laneWy[lanes] = zbilinear::CellWeight(sy, iy);
                if (++lanes == 4)
                {
                    RotatedFour(row, source, laneX, laneCell, laneWx, laneWy, 4, g);
                    lanes = 0;
                }
                continue;
            }
            const uint32_t sample = source.SampleBilinear(sx, sy).GetARGB();
            BlendPixel<M>(row[x], sample, Weight(sample >> 24, g));
        }
        if (lanes > 0)
        {
            RotatedFour(row, source, laneX, laneCell, laneWx, laneWy, lanes, g);
            lanes = 0;
        }
    }
}

// The arc angle of a pixel's offset from the centre, as the selection rule computes it: in (0, 2 pi], straight down
// 2 pi, the centre itself 3 pi / 2.
double ArcAngle(double dx, double dy)
{
    const double phi = (std::fabs(dx) < 1e-10 && std::fabs(dy) < 1e-10) ? 0.0 : std::atan2(dy, dx);
    double alpha = phi + 4.71238898038469;
    if (alpha > 6.283185307179586)
        alpha = phi + (-1.5707963267948966);
    return alpha;
}

constexpr double kArcPi = 3.141592653589793;

// One end of the angle range as the pixels on one side of the centre column see it: those with dx < 0 have arc
// angles in (0, pi) (base 0), those with dx > 0 in (pi, 2 pi) (base pi), on rows where ArcRow::Monotonic holds. An
// end outside the side's range is above or below all of them; inside it the sign of the cross product of the end's
// direction on screen, (-sin t, cos t), and the offset, r sin(angle - t), tells wherever it clears its rounding by
// far; only offsets within about 1e-9 radians of the end call atan2.
struct ArcEnd
{
    enum class Whole : uint8_t
    {
        No,
        Below,  // the end is below every angle of the side
        Above,
    };

    ArcEnd() = default;
    ArcEnd(double angle, double sine, double cosine, double base) : t(angle), s(sine), c(cosine), slope(sine / cosine)
    {
        if (angle <= base)
            whole = Whole::Below;
        else if (angle >= base + kArcPi)
            whole = Whole::Above;
    }

    // Whether the angle of the offset is above the end's (atLeast) or below it (!atLeast), ends included; only
    // for an end inside the side's range.
    bool Holds(double dx, double dy, bool atLeast) const
    {
        const double cross = -s * dy - c * dx;
        const double margin = 1e-9 * (std::fabs(dx) + std::fabs(dy));
        if (cross > margin)
            return atLeast;
        if (cross < -margin)
            return !atLeast;
        const double angle = ArcAngle(dx, dy);
        return atLeast ? angle >= t : angle <= t;
    }

    double t = 0, s = 0, c = 1, slope = 0;
    Whole whole = Whole::No;
};

// One row of the arc selection as at most three runs of drawn pixels. On each side of the centre column the angle
// is monotonic along the row, so "at least lo" and "at most hi" each change once at most there: their values at
// the side's ends, and where they differ the first pixel that flips (next to where the end's ray meets the row,
// then by bisection), give the exact per-pixel answer from a few tests.
class ArcRow
{
public:
    ArcRow(double lo, double hi, int64_t centreTwice, int64_t first, int64_t last)
        : cx_(static_cast<double>(centreTwice) * 0.5), first_(first), last_(last)
    {
        const double sinLo = std::sin(lo), cosLo = std::cos(lo), sinHi = std::sin(hi), cosHi = std::cos(hi);
        for (int32_t side = 0; side < 2; ++side)
        {
            const double base = side == 0 ? 0.0 : kArcPi;
            low_[side] = ArcEnd(lo, sinLo, cosLo, base);
            high_[side] = ArcEnd(hi, sinHi, cosHi, base);
        }
        // The columns left and right of the centre, and the centre column itself when the centre falls on one.
        const int64_t half = (centreTwice - (centreTwice & 1)) / 2;
        leftLast_ = (centreTwice & 1) != 0 ? half : half - 1;
        rightFirst_ = half + 1;
        hasMiddle_ = (centreTwice & 1) == 0;
        // The centre column's angle is the same above the centre, and below it.
        const auto drawn = [&](double a) { return a >= lo && a <= hi; };
        middleAbove_ = drawn(ArcAngle(0.0, -1.0));
        middleBelow_ = drawn(ArcAngle(0.0, 1.0));
        middleCentre_ = drawn(ArcAngle(0.0, 0.0));
        farthest_ =
            std::max(std::fabs(static_cast<double>(first) - cx_), std::fabs(static_cast<double>(last) - cx_)) + 1;
    }

    // Whether the computed angles are strictly monotonic along the row on each side of the centre and keep clear of
    // the sides' ends (down, up), so that the runs are exact: neighbouring pixels differ by far more than atan2's
    // rounding. Only rows of destinations millions of pixels from the bitmap fail; they take the per-pixel test.
    bool Monotonic(double dy) const
    {
        if (dy == 0.0)
            return true;  // atan2 is exactly 0 or pi on each side
        const double ady = std::fabs(dy);
        return ady < 1e8 && ady / (farthest_ * farthest_ + ady * ady) > 1e-12;
    }

    struct Run
    {
        int64_t first, last;
    };

    // The drawn runs of the row at dy from the centre (Monotonic(dy)), left to right, touching runs joined.
    int32_t Runs(double dy, Run (&runs)[3]) const
    {
        int32_t count = 0;
        const auto add = [&](Run run)
        {
            if (run.first > run.last)
                return;
            if (count > 0 && runs[count - 1].last + 1 == run.first)
                runs[count - 1].last = run.last;
            else
                runs[count++] = run;
        };
        add(Side(first_, std::min(last_, leftLast_), dy, 0));
        const int64_t middle = rightFirst_ - 1;
        if (hasMiddle_ && middle >= first_ && middle <= last_ &&
            (dy < 0.0   ? middleAbove_
             : dy > 0.0 ? middleBelow_
                        : middleCentre_))
            add(Run{middle, middle});
        add(Side(std::max(first_, rightFirst_), last_, dy, 1));
        return count;
    }

private:
    // The drawn run of columns a..b, all on one side of the centre (0 left, 1 right).
    Run Side(int64_t a, int64_t b, double dy, int32_t side) const
    {
        if (a > b)
            return Run{1, 0};
        const ArcEnd& low = low_[side];
        const ArcEnd& high = high_[side];
        const Run none{b + 1, b};
        if (low.whole == ArcEnd::Whole::Above || high.whole == ArcEnd::Whole::Below)
            return none;
        const Run atLeast = low.whole == ArcEnd::Whole::Below ? Run{a, b} : WhereHolds(a, b, dy, low, true);
        if (atLeast.first > atLeast.last)
            return none;
        const Run atMost = high.whole == ArcEnd::Whole::Above ? Run{a, b} : WhereHolds(a, b, dy, high, false);
        return Run{std::max(atLeast.first, atMost.first), std::min(atLeast.last, atMost.last)};
    }

    // Where "at least" (or "at most") the end holds along a..b, where it changes once at most.
    Run WhereHolds(int64_t a, int64_t b, double dy, const ArcEnd& end, bool atLeast) const
    {
        const auto test = [&](int64_t x) { return end.Holds(static_cast<double>(x) - cx_, dy, atLeast); };
        const bool atA = test(a), atB = a == b ? atA : test(b);
        if (atA == atB)
            return atA ? Run{a, b} : Run{b + 1, b};
        // The first pixel where the test differs from a: from the ray's crossing of the row, then by bisection.
        int64_t same = a, differs = b;
        const double crossing = cx_ - dy * end.slope;
        if (std::isfinite(crossing))
        {
            const double clamped = std::clamp(std::floor(crossing) + 1.0, double(a + 1), double(b));
            const auto guess = static_cast<int64_t>(clamped);
            if (test(guess) != atA)
            {
                differs = guess;
                if (guess - 1 > same && test(guess - 1) == atA)
                    same = guess - 1;
            }
            else
                same = guess;
        }
        while (differs - same > 1)
        {
            const int64_t middle = same + (differs - same) / 2;
            (test(middle) == atA ? same : differs) = middle;
        }
        return atA ? Run{a, same} : Run{differs, b};
    }

    double cx_;
    int64_t first_, last_;
    ArcEnd low_[2], high_[2];
    int64_t leftLast_ = 0, rightFirst_ = 0;
    bool hasMiddle_ = false, middleAbove_ = false, middleBelow_ = false, middleCentre_ = false;
    double farthest_ = 0;
};

template <ZBlendMode M>
void ArcLoop(ZBitmap& target, const ZRect& dst, const ZBitmap& source, float sl, float st, float sr, float sb,
             double angle1, double angle2, uint32_t g)
{
    if (dst.IsEmpty() || !(sl <= sr) || !(st <= sb) || !HasPixels(source) || target.GetPixels() == nullptr)
        return;
    const ZRect& clip = target.GetClipRect();
    const int32_t W = source.GetWidth(), H = source.GetHeight();
    const int64_t centreTwiceX = int64_t(dst.left) + dst.right;
    const double cy = (double(dst.top) + dst.bottom) * 0.5;
    const StretchAxis h = TrimAxis(dst.left, dst.right, sl, sr, clip.left, clip.right, W, true);
    const StretchAxis v = TrimAxis(dst.top, dst.bottom, st, sb, clip.top, clip.bottom, H, true);
    if (h.last < h.first || v.last < v.first)
        return;
    const double lo = std::min(angle1, angle2), hi = std::max(angle1, angle2);
    if (!(lo <= hi))
        return;  // a not-a-number angle: no pixel passes
    const auto column = [&](int64_t x) { return TruncStretch(static_cast<float>(x - h.first) * h.step + h.start); };
    // The source column falls with x nowhere: the columns inside the bitmap are one range.
    int64_t first = h.first, last = h.last;
    while (first <= last && column(first) < 0)
        ++first;
    while (last >= first && column(last) >= W)
        --last;
    if (last < first)
        return;
    // A whole-pixel start and a step of one read the source row in order.
    const bool inOrder =
        h.step == 1.0f && h.start == std::floor(h.start) && h.start + float(last - h.first) < 16777216.0f;
    const ArcRow rows(lo, hi, centreTwiceX, first, last);
    const double cx = static_cast<double>(centreTwiceX) * 0.5;
    for (int64_t y = v.first; y <= v.last; ++y)
    {
        const double dy = static_cast<double>(y) - cy;
        const int64_t sy = TruncStretch(static_cast<float>(y - v.first) * v.step + v.start);
        if (sy < 0 || sy >= H)
            continue;
        uint32_t* row = &target.PixelAt(0, static_cast<int32_t>(y));
        const uint32_t* sourceRow = &source.PixelAt(0, static_cast<int32_t>(sy));
        const auto blend = [&](int64_t a, int64_t b)
        {
            if constexpr (M == ZBlendMode::AlphaBlend)
            {
                if (inOrder)
                {
                    zblend::AlphaBlendRow(row + a, sourceRow + column(a), static_cast<int32_t>(b - a + 1), g);
                    return;
                }
                constexpr int64_t kChunk = 64;
                uint32_t gathered[kChunk];
                for (int64_t x0 = a; x0 <= b; x0 += kChunk)
                {
                    const int64_t n = std::min(kChunk, b - x0 + 1);
                    for (int64_t i = 0; i < n; ++i)
                        gathered[i] = sourceRow[column(x0 + i)];
                    zblend::AlphaBlendRow(row + x0, gathered, static_cast<int32_t>(n), g);
                }
            }
            else
            {
                for (int64_t x = a; x <= b; ++x)
                {
                    const uint32_t sample = sourceRow[column(x)];
                    BlendPixel<M>(row[x], sample, Weight(sample >> 24, g));
                }
            }
        };
        if (!rows.Monotonic(dy))
        {
            // The per-pixel test, run by run.
            int64_t start = -1;
            for (int64_t x = first; x <= last + 1; ++x)
            {
                const bool drawn = x <= last && [&]
                {
                    const double angle = ArcAngle(static_cast<double>(x) - cx, dy);
                    return angle >= lo && angle <= hi;
                }();
                if (drawn && start < 0)
                    start = x;
                else if (!drawn && start >= 0)
                {
                    blend(start, x - 1);
                    start = -1;
                }
            }
            continue;
        }
        ArcRow::Run runs[3];
        const int32_t count = rows.Runs(dy, runs);
        for (int32_t i = 0; i < count; ++i)
            blend(runs[i].first, runs[i].last);
    }
}
}

void ZDrawerToZBitmap::StretchBltKernelCopy(ZBitmap& target, ZRect dst, const ZBitmap& source, float sourceLeft,
                                            float sourceTop, float sourceRight, float sourceBottom, ZColor alphaColor,
                                            ZInterpolation sampling)
{
    StretchLoop<ZBlendMode::Copy>(target, dst, source, sourceLeft, sourceTop, sourceRight, sourceBottom,
                                  alphaColor.GetAlpha(), sampling);
}

void ZDrawerToZBitmap::StretchBlt(const ZRect& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                                  ZBlendMode mode)
{
    if (!HasPixels(source))
        return;
    ZContainExceptions("ZDrawerToZBitmap::StretchBlt",
                       [&]
                       {
                           DispatchBlendMode(mode,
                                             [&]<ZBlendMode M>(ModeTag<M>)
                                             {
                                                 target_->MarkChanged();  // a GPU drawer uploads the bitmap again

                                                 StretchLoop<M>(
                                                     *target_, dst, source, static_cast<float>(src.left),
                                                     static_cast<float>(src.top), static_cast<float>(src.right),
                                                     static_cast<float>(src.bottom), alpha, ZInterpolation::Bilinear);
                                             });
                       });
}

void ZDrawerToZBitmap::StretchBltH(const ZRect& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                                   ZBlendMode mode)
{
    if (!HasPixels(source))
        return;
    ZContainExceptions("ZDrawerToZBitmap::StretchBltH",
                       [&]
                       {
                           DispatchBlendMode(mode,
                                             [&]<ZBlendMode M>(ModeTag<M>)
                                             {
                                                 target_->MarkChanged();  // a GPU drawer uploads the bitmap again
                                                 StretchRepeatLoop<M, true>(*target_, dst, source, src, alpha);
                                             });
                       });
}

void ZDrawerToZBitmap::StretchBltV(const ZRect& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                                   ZBlendMode mode)
{
    if (!HasPixels(source))
        return;
    ZContainExceptions("ZDrawerToZBitmap::StretchBltV",
                       [&]
                       {
                           DispatchBlendMode(mode,
                                             [&]<ZBlendMode M>(ModeTag<M>)
                                             {
                                                 target_->MarkChanged();  // a GPU drawer uploads the bitmap again
                                                 StretchRepeatLoop<M, false>(*target_, dst, source, src, alpha);
                                             });
                       });
}

void ZDrawerToZBitmap::RotatedBlt(const ZRect& dst, const ZBitmap& source, const ZRect& src, float angle, uint8_t alpha,
                                  ZBlendMode mode)
{
    if (!HasPixels(source))
        return;
    ZContainExceptions("ZDrawerToZBitmap::RotatedBlt",
                       [&]
                       {
                           DispatchBlendMode(mode,
                                             [&]<ZBlendMode M>(ModeTag<M>)
                                             {
                                                 target_->MarkChanged();  // a GPU drawer uploads the bitmap again

                                                 RotatedLoop<M>(*target_, dst, source, static_cast<float>(src.left),
                                                                static_cast<float>(src.top),
                                                                static_cast<float>(src.right),
                                                                static_cast<float>(src.bottom), angle, alpha);
                                             });
                       });
}

void ZDrawerToZBitmap::StretchBltArc(const ZRect& dst, const ZBitmap& source, const ZRect& src, double angle1,
                                     double angle2, uint8_t alpha, ZBlendMode mode)
{
    if (!HasPixels(source))
        return;
    ZContainExceptions("ZDrawerToZBitmap::StretchBltArc",
                       [&]
                       {
                           DispatchBlendMode(mode,
                                             [&]<ZBlendMode M>(ModeTag<M>)
                                             {
                                                 target_->MarkChanged();  // a GPU drawer uploads the bitmap again

                                                 ArcLoop<M>(*target_, dst, source, static_cast<float>(src.left),
                                                            static_cast<float>(src.top), static_cast<float>(src.right),
                                                            static_cast<float>(src.bottom), angle1, angle2, alpha);
                                             });
                       });
}
