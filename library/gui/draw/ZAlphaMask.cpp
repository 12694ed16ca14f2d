/*
 * Allocates, draws, scales and loads 8-bit coverage buffers. Memory is replaced through SetSize,
 * ScaleTo or ReadFromStream, which finish the new buffer before Free releases the old one together
 * with the run list, the coloured bitmap and the texture. The drawing methods write only inside
 * the inherited clip rectangle, whose right and bottom edges are inclusive. StretchFrom does the
 * resampling; ScaleFrom calls it for a whole mask, and ScaleTo runs ScaleFrom on a temporary and
 * takes over its buffer. LoadFromData wraps memory in a stream and leaves the parsing to
 * ReadFromStream.
 */
#include "library/gui/draw/ZAlphaMask.h"

#include "library/core/ZException.h"
#include "library/core/ZRounding.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/streams/ZStream.h"
#include "library/core/strings/ZFormatter.h"
#include "library/io/streams/ZZlibStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Widens both sides before multiplying. A negative side would become a huge count, so sizes are
// checked as positive before they get here.
size_t MaskBytes(int32_t width, int32_t height) { return static_cast<size_t>(width) * static_cast<size_t>(height); }

// trunc toward zero within +-2^30; not-a-number gives 0.
int32_t TruncMask(float v)
{
    // Only not-a-number differs from itself. It has to be caught first, because clamp would pass
    // it on and converting it to an integer is undefined.
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, -1073741824.0f, 1073741824.0f));
}

int32_t RoundMask(float v)
{
    if (!(v == v))
        return 0;
    // Clamping comes before rounding, so the result is certain to fit 32 bits.
    return static_cast<int32_t>(RoundHalfToEven(std::clamp(v, -1073741824.0f, 1073741824.0f)));
}

int32_t ReadInt32(ZStream& stream)
{
    uint8_t bytes[4];
    if (stream.Read(bytes, 4) < 4)
        ThrowStreamReadError();
    // Lowest byte first: 01 02 00 00 gives 513. The bytes are widened to unsigned before shifting,
    // so a top byte of 128 or more does not overflow a signed int.
    return static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                uint32_t(bytes[3]) << 24);
}
}

ZAlphaMask::~ZAlphaMask() { Free(); }

// Discards what was computed from the coverage, for use whenever the bytes change. The reset
// colour is no "empty" marker, as opaque white has the same value; a null coloredBitmap_ is what
// tells GetColoredBitmap to rebuild.
void ZAlphaMask::DropDerived()
{
    rowCache_.reset();
    runs_.reset();
    coloredBitmap_.reset();
    coloredColor_ = 0xFFFFFFFFu;
}

void ZAlphaMask::Free()
{
    coverage_.reset();
    DropDerived();
    DeleteTexture();
    ResetGeometry();
}

void ZAlphaMask::SetSize(int32_t width, int32_t height)
{
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32. Testing both signs
    // first keeps two negative sides from counting as a large mask. 8192 x 8192 is exactly the
    // limit and passes.
    if (width > 0 && height > 0 && int64_t(width) * height > kMaxMaskPixels)
    {
        ZFormatter message("Mask is too large: {0} x {1} pixels.");
        message.AppendInteger(width);
        message.AppendInteger(height);
        throw ZException(message.GetText());
    }
    if (width <= 0 || height <= 0)
    {
        Free();
        return;
    }
    // Allocated before Free, so a failure leaves the old mask intact; for a moment both buffers
    // exist. The nothrow form lets the failure be reported as a ZException.
    std::unique_ptr<uint8_t[]> coverage(new (std::nothrow) uint8_t[MaskBytes(width, height)]);
    if (!coverage)
        throw ZException("Out of memory.");
    Free();
    coverage_ = std::move(coverage);
    SetGeometry(width, height);
}

void ZAlphaMask::Fill(uint8_t value)
{
    if (coverage_)
        std::memset(coverage_.get(), value, MaskBytes(width_, height_));
    DropDerived();
}

// Works row by row from the centre: each row's half width comes from the circle equation, the
// pixels at its ends get a distance-based coverage and those between get the full value. Centre
// and radius are widened to 64 bits so that sums such as x + radius cannot overflow.
void ZAlphaMask::FillDisc(int32_t x, int32_t y, int32_t radius, uint8_t value)
{
    if (radius <= 0 || clip_.IsEmpty() || !coverage_)
        return;
    const int64_t cx = x, cy = y, r = radius;
    if (cx + r < clip_.left || cx - r > clip_.right || cy + r < clip_.top || cy - r > clip_.bottom)
        return;
    // Equals the value itself: (value + 1) * 255 is 256 * value + (255 - value), and the shift
    // drops the remainder. For 128 that is 32895 >> 8 = 128.
    const auto full = static_cast<uint8_t>(((uint32_t(value) + 1) * 255) >> 8);
    const float rf = static_cast<float>(radius);
    const auto edge = [&](int64_t dx, int64_t dy)
    {
        const float fdx = static_cast<float>(dx), fdy = static_cast<float>(dy);
        // Coverage is 1 up to the radius and fades to 0 one pixel further out. With radius 5 the
        // pixel (4, 4) lies at 5.657, so c is 0.343, the byte 88, and a value of 255 writes 88.
        float c = std::min(1.0f, rf - std::sqrt(fdx * fdx + fdy * fdy) + 1.0f);
        if (!(c > 0.0f))
            c = 0.0f;
        const uint32_t byte = static_cast<uint32_t>(RoundHalfToEven(c * 255.0f)) & 255;
        return static_cast<uint8_t>(((uint32_t(value) + 1) * byte) >> 8);
    };
    // Rows are offsets from the centre, cut to the clip: centre row 2, radius 5 and clip top 0
    // start at -2.
    const int64_t firstRow = std::max(-r, clip_.top - cy);
    const int64_t lastRow = std::min(r, clip_.bottom - cy);
    for (int64_t dy = firstRow; dy <= lastRow; ++dy)
    {
        // Measuring from half a pixel nearer the centre widens the row enough to take in the
        // fading pixels. Radius 5 at dy 4 gives sqrt(25 - 12.25) + 0.5 = 4.07, so columns -4 .. 4.
        const float d = static_cast<float>(dy < 0 ? -dy : dy) - 0.5f;
        const float halfWidth = std::sqrt(rf * rf - d * d) + 0.5f;
        const int64_t hw = halfWidth == halfWidth ? static_cast<int64_t>(halfWidth) : 0;
        const int64_t first = std::max(-hw, clip_.left - cx);
        const int64_t last = std::min(hw, clip_.right - cx);
        if (first > last)
            continue;
        // Based at the centre column, so negative dx reaches left of it. The limits first and last
        // keep cx + dx inside the clip.
        uint8_t* row = coverage_.get() + static_cast<size_t>(cy + dy) * width_ + cx;
        // The topmost and bottommost rows lie along the arc, so their inner pixels may be partly
        // covered too. When the clip cuts the disc, its first or last visible row also takes this
        // path, which changes nothing: edge returns the full value for pixels within the radius.
        const bool wholeRowEdge = (dy == firstRow && dy < 0) || dy == lastRow;
        for (int64_t dx = first; dx <= last; ++dx)
            row[dx] = (wholeRowEdge || dx == first || dx == last) ? edge(dx, dy) : full;
    }
}

// Holds one bitmap, for the last colour asked for. The reference stays valid only until another
// colour is requested or the derived data is dropped, so callers must not keep it across such
// calls.
const ZBitmap& ZAlphaMask::GetColoredBitmap(ZColor color)
{
    if (coloredBitmap_ && coloredColor_ == color.GetARGB())
        return *coloredBitmap_;
    auto bitmap = std::make_unique<ZBitmap>(width_, height_);
    const uint32_t rgb = color.GetARGB() & 0xFFFFFFu;
    const uint32_t alpha = color.GetAlpha();
    if (uint32_t* pixels = bitmap->GetPixels())
    {
        const size_t count = MaskBytes(width_, height_);
        // Only alpha is scaled; the colour bytes stay unmultiplied. Alpha 127 over coverage 255
        // gives 128 * 255 >> 8 = 127, and coverage 0 gives 0.
        for (size_t i = 0; i < count; ++i)
            pixels[i] = rgb | (((alpha + 1) * coverage_[i]) >> 8) << 24;
    }
    coloredBitmap_ = std::move(bitmap);
    coloredColor_ = color.GetARGB();
    return *coloredBitmap_;
}

void ZAlphaMask::StretchFrom(ZRect& destination, const ZAlphaMask& source, float sourceLeft, float sourceTop,
                             float sourceRight, float sourceBottom, uint8_t value, ZInterpolation interpolation)
{
    // The comparisons are negated so that not-a-number source edges are refused as well. The
    // destination is then returned unchanged.
    if (destination.IsEmpty() || !(sourceLeft <= sourceRight) || !(sourceTop <= sourceBottom) || !coverage_ ||
        !source.coverage_)
        return;
    const int32_t sw = source.GetWidth(), sh = source.GetHeight();
    // 64-bit edges: a destination may span the whole 32-bit range.
    int64_t left = destination.left, top = destination.top, right = destination.right, bottom = destination.bottom;
    // Source step per destination pixel. Both rectangles are inclusive, so columns 0 .. 2
    // stretched over 0 .. 4 step by 2 / 4 = 0.5 and the last pixel lands on the last source
    // column. A destination one pixel wide has step 0, and the inverse below is then 0 too, which
    // avoids a division by zero.
    const float tx = right == left ? 0.0f : (sourceRight - sourceLeft) / static_cast<float>(right - left);
    const float ty = bottom == top ? 0.0f : (sourceBottom - sourceTop) / static_cast<float>(bottom - top);
    const float ix = tx == 0.0f ? 0.0f : 1.0f / tx;
    const float iy = ty == 0.0f ? 0.0f : 1.0f / ty;
    float sl = sourceLeft, st = sourceTop, sr = sourceRight, sb = sourceBottom;
    // Cutting the destination moves the source start by the same share: a left of -4 with clip
    // left 0 and step 0.5 advances it by 2.
    if (left < clip_.left)
    {
        sl += static_cast<float>(clip_.left - left) * tx;
        left = clip_.left;
    }
    if (top < clip_.top)
    {
        st += static_cast<float>(clip_.top - top) * ty;
        top = clip_.top;
    }
    // A start before the source skips destination pixels instead of reading outside: sl -1 with
    // step 0.5 moves left on by 2.
    if (!(sl >= 0.0f))
    {
        left -= TruncMask(sl * ix);
        sl = 0.0f;
    }
    if (!(st >= 0.0f))
    {
        top -= TruncMask(st * iy);
        st = 0.0f;
    }
    if (right > clip_.right)
    {
        sr -= static_cast<float>(right - clip_.right) * tx;
        right = clip_.right;
    }
    if (bottom > clip_.bottom)
    {
        sb -= static_cast<float>(bottom - clip_.bottom) * ty;
        bottom = clip_.bottom;
    }
    // Ends the row where the source ends: 3 columns from sl 0 at step 0.5 allow right up to left +
    // 4. A zero step leaves one column. Here sr serves only as the test, so it must have been
    // reduced by the clipping above.
    if (sr >= static_cast<float>(sw))
        right = std::min<int64_t>(right, left + TruncMask((static_cast<float>(sw - 1) - sl) * ix));
    if (sb >= static_cast<float>(sh))
        bottom = std::min<int64_t>(bottom, top + TruncMask((static_cast<float>(sh - 1) - st) * iy));
    // Written back even when nothing remains; the caller sees that as right < left or bottom <
    // top.
    destination = ZRect{static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX)),
                        static_cast<int32_t>(std::clamp<int64_t>(top, INT32_MIN, INT32_MAX)),
                        static_cast<int32_t>(std::clamp<int64_t>(right, INT32_MIN, INT32_MAX)),
                        static_cast<int32_t>(std::clamp<int64_t>(bottom, INT32_MIN, INT32_MAX))};
    if (right < left || bottom < top)
        return;
    const uint32_t v = value;
    const uint8_t* src = source.coverage_.get();
    // Bilinear mixing reads a 2 x 2 cell, so a source with a side of 1 has to use the nearest
    // pixel.
    const bool nearest = interpolation == ZInterpolation::Nearest || sw < 2 || sh < 2;
    for (int64_t y = top; y <= bottom; ++y)
    {
        uint8_t* row = coverage_.get() + static_cast<size_t>(y) * width_;
        // Positions are computed from the pixel number, not summed step by step, so rounding
        // errors do not build up.
        const float fy = static_cast<float>(y - top) * ty + st;
        for (int64_t x = left; x <= right; ++x)
        {
            const float fx = static_cast<float>(x - left) * tx + sl;
            uint32_t s;
            if (nearest)
            {
                // Clamped into the source: positions past its edge repeat the edge.
                const int32_t cx = std::clamp(RoundMask(fx), 0, sw - 1);
                const int32_t cy = std::clamp(RoundMask(fy), 0, sh - 1);
                s = src[static_cast<size_t>(cy) * sw + cx];
            }
            else
            {
                // The cell starts at most at sw - 2, so that p[1], p[sw] and p[sw + 1] exist. At
                // the last column of 3, fx 2 gives cx 1 and weight 1, which takes p[1] alone.
                const int32_t cx = std::clamp(TruncMask(fx), 0, sw - 2);
                const int32_t cy = std::clamp(TruncMask(fy), 0, sh - 2);
                const float wx = fx - static_cast<float>(cx);
                const float wy = fy - static_cast<float>(cy);
                const uint8_t* p = src + static_cast<size_t>(cy) * sw + cx;
                const float upper = std::trunc((1.0f - wx) * p[0] + wx * p[1]);
                const float lower = std::trunc((1.0f - wx) * p[sw] + wx * p[sw + 1]);
                const float mixed = std::trunc(upper + (lower - upper) * wy);
                // Weights can leave 0 .. 1 when a position lies outside its cell, so the mix is
                // limited to a byte again.
                s = mixed > 0.0f ? static_cast<uint32_t>(std::min(mixed, 255.0f)) : 0u;
            }
            // A value of 255 passes samples through unchanged: 255 * 101 >> 8 = 100 for a sample
            // of 100.
            row[x] = static_cast<uint8_t>((v * (s + 1)) >> 8);
        }
    }
}

// Frees this mask before reading the source, so the source must be a different object. Equal sizes
// are copied byte for byte without resampling.
void ZAlphaMask::ScaleFrom(const ZAlphaMask& source, int32_t width, int32_t height, ZInterpolation interpolation)
{
    Free();
    if (width == source.GetWidth() && height == source.GetHeight())
    {
        SetSize(width, height);
        if (coverage_)
            std::memcpy(coverage_.get(), source.coverage_.get(), MaskBytes(width, height));
    }
    else
    {
        SetSize(width, height);
        if (coverage_ && source.coverage_)
        {
            ZRect whole{0, 0, width - 1, height - 1};
            // Widening with Nearest is done as Bilinear instead. Only the width decides; a change
            // of height alone keeps the requested mode.
            const ZInterpolation chosen = width > source.GetWidth() && interpolation == ZInterpolation::Nearest
                                              ? ZInterpolation::Bilinear
                                              : interpolation;
            StretchFrom(whole, source, 0.0f, 0.0f, static_cast<float>(source.GetWidth() - 1),
                        static_cast<float>(source.GetHeight() - 1), 255, chosen);
        }
    }
    MarkChanged();
}

void ZAlphaMask::ScaleTo(int32_t width, int32_t height, ZInterpolation interpolation)
{
    if (width == width_ && height == height_)
        return;
    // Scaled into a temporary because ScaleFrom needs its source alive. If it throws, this mask
    // has not been touched yet. An empty result leaves the geometry as Free reset it.
    ZAlphaMask scaled;
    scaled.ScaleFrom(*this, width, height, interpolation);
    Free();
    coverage_ = std::move(scaled.coverage_);
    if (coverage_)
        SetGeometry(scaled.GetWidth(), scaled.GetHeight());
    MarkChanged();
}

void ZAlphaMask::ReadFromStream(ZStream& stream)
{
    uint8_t tag[4];
    if (stream.Read(tag, 4) < 4)
        ThrowStreamReadError();
    const int32_t width = ReadInt32(stream);
    const int32_t height = ReadInt32(stream);
    // The reserved words are read only to move the stream on to the coverage.
    ReadInt32(stream);
    ReadInt32(stream);
    if (std::memcmp(tag, "MASK", 4) != 0)
        throw ZException(ZString("Alphamask stream content is invalid."), kErrorInvalidData);
    // A header from outside never makes us allocate beyond what an inflating reader may deliver.
    const int64_t bytes = width > 0 && height > 0 ? int64_t(width) * height : 0;
    // The size limit is checked on the 64-bit product before anything is allocated. A zero side
    // passes and produces an empty mask.
    if (width < 0 || height < 0 || bytes > kMaxInflatedBytes)
        throw ZException(ZString("Alphamask stream content is invalid."), kErrorInvalidData);
    std::unique_ptr<uint8_t[]> coverage;
    if (bytes > 0)
    {
        coverage.reset(new uint8_t[static_cast<size_t>(bytes)]);
        // The coverage must be complete: a short mask would show whatever the memory held.
        if (stream.Read(coverage.get(), bytes) < bytes)
            ThrowStreamReadError();
    }
    // Reached only once all bytes have arrived, so earlier errors leave the old mask in place.
    Free();
    if (bytes > 0)
    {
        coverage_ = std::move(coverage);
        SetGeometry(width, height);
    }
}

void ZAlphaMask::LoadFromData(const void* data, int64_t count, bool compressed)
{
    ZMemoryStream memory;
    // The cast only satisfies the attach call's parameter type; the data is just read here.
    memory.AttachMemory(const_cast<void*>(data), count);
    if (compressed)
    {
        try
        {
            ZZlibStream inflating;
            inflating.Attach(&memory, false, 100);
            ReadFromStream(inflating);
            return;
        }
        catch (const ZException&)
        {
        }
        // The failed attempt has consumed input, so the data is attached again. The mask itself
        // needs no repair, as ReadFromStream changes it only on success. Other exception types are
        // not caught and end the call.
        memory.AttachMemory(const_cast<void*>(data), count);
    }
    ReadFromStream(memory);
}

// Fills three straight bands first, then adds the corner arcs row by row. Pixels are replaced, not
// blended, and put checks each one against the clip, so the loops may run outside it.
void ZAlphaMask::FillRoundRect(const ZRect& rect, int32_t radius, uint8_t value)
{
    if (!coverage_ || clip_.IsEmpty() || rect.IsEmpty())
        return;
    const int64_t L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    // Limits the radius so that opposite corners cannot overlap, and turns a negative one into 0.
    // For columns 0 .. 9 the limit is 9 / 2 = 4.
    const int64_t r = std::max<int64_t>(0, std::min<int64_t>({radius, (R - L) / 2, (B - T) / 2}));
    const auto solid = static_cast<uint8_t>((uint32_t(value) * 255 + 255) >> 8);
    const auto put = [&](int64_t x, int64_t y, uint8_t v)
    {
        if (x >= clip_.left && x <= clip_.right && y >= clip_.top && y <= clip_.bottom)
            coverage_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)] = v;
    };
    const auto span = [&](int64_t y, int64_t first, int64_t last, uint8_t v)
    {
        for (int64_t x = first; x <= last; ++x)
            put(x, y, v);
    };
    DropDerived();
    if (r == 0)
    {
        for (int64_t y = T; y <= B; ++y)
            span(y, L, R, solid);
        return;
    }
    // With a rectangle 0 .. 9 square and radius 3, the bands cover columns 3 .. 5 in rows 0 .. 2
    // and 6 .. 9, and full rows 3 .. 5. The right centre column 6 is left to the corner rows.
    for (int64_t y = T; y < T + r; ++y)
        span(y, L + r, R - r - 1, solid);
    for (int64_t y = B - r; y <= B; ++y)
        span(y, L + r, R - r - 1, solid);
    for (int64_t y = T + r; y <= B - r - 1; ++y)
        span(y, L, R, solid);
    const int64_t leftCentre = L + r, rightCentre = R - r;
    const double rd = static_cast<double>(r);
    const auto edge = [&](int64_t dx, int64_t dy)
    {
        double c = std::min(1.0, rd + 1.0 - std::sqrt(double(dx * dx + dy * dy)));
        if (!(c > 0.0))
            c = 0.0;
        const auto byte = static_cast<uint32_t>(RoundHalfToEven(c * 255.0)) & 255;
        return static_cast<uint8_t>((byte * (uint32_t(value) + 1)) >> 8);
    };
    // One corner row at distance dy from its centres (y the row, dy signed as it lies from the centre).
    const auto cornerRow = [&](int64_t y, int64_t dy)
    {
        const int64_t ady = dy < 0 ? -dy : dy;
        const double d = double(ady) - 0.5;
        // Adding 0.99 before the floor rounds nearly any fraction up, so partly covered pixels are
        // included. Radius 3 at dy 2 gives 2.598 + 0.99, so w is 3. It never exceeds the radius.
        const auto w = static_cast<int64_t>(std::floor(std::sqrt(std::max(0.0, rd * rd - d * d)) + 0.99));
        // The outermost row runs along the arc, so each pixel gets its own coverage. The columns
        // between the corners are already solid from the bands.
        if (ady == r)
        {
            for (int64_t x = leftCentre - w; x <= leftCentre - 1; ++x)
                put(x, y, edge(x - leftCentre, ady));
            for (int64_t x = rightCentre; x <= rightCentre + w; ++x)
                put(x, y, edge(x - rightCentre, ady));
            return;
        }
        put(leftCentre - w, y, edge(-w, ady));
        put(rightCentre + w, y, edge(w, ady));
        span(y, leftCentre - w + 1, rightCentre + w - 1, solid);
    };
    const int64_t topCentre = T + r, bottomCentre = B - r;
    // The top arcs begin at 1 because row topCentre belongs to the full-width band. The bottom
    // arcs begin at 0 because that band ends one row above bottomCentre.
    for (int64_t dy = 1; dy <= r; ++dy)
        cornerRow(topCentre - dy, dy);
    for (int64_t dy = 0; dy <= r; ++dy)
        cornerRow(bottomCentre + dy, dy);
}
