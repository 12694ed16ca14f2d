/*
 * Stores an image either as 32-bit ARGB pixels or as 8-bit indices with a 256-entry palette.
 * pixels_, palette_ and indices_ own nothing: they point into ownPixels_, indexBlock_ or the bits
 * of systemBitmap_. The sizing methods and CopyFrom call Free before building a layout, so the two
 * never coexist. Fill and SetAlphaAll handle both layouts, while the two sampling methods read
 * pixels_ directly and therefore need a non-empty 32-bit image, which ExpandIndexed can produce
 * from an indexed one.
 */
#include "library/gui/draw/ZBitmap.h"

#include "library/gui/draw/ZBilinear.h"

#include "library/core/ZException.h"
#include "library/core/ZRounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

size_t PixelCount(int32_t width, int32_t height) { return static_cast<size_t>(width) * static_cast<size_t>(height); }

// trunc toward zero of a sampling position, kept within +-2^30 (not-a-number gives 0), so that no conversion is
// undefined whatever the caller computed.
int32_t SafeTrunc(float v)
{
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, -1073741824.0f, 1073741824.0f));
}

// Gives p1 at t = 0 and p2 at t = 1; p0 and p3 only shape the curve between. It can overshoot its
// inputs: 0, 255, 255, 0 at t = 0.5 gives 286.875, which is why results go through ClampToByte.
float Cubic(float p0, float p1, float p2, float p3, float t)
{
    // Catmull-Rom in this evaluation order, so that every build rounds the same way.
    return (((2.0f * p2 + p0 + 0.5f * (-5.0f * p1 - p3 + (p3 - p0 + 3.0f * (p1 - p2)) * t)) * t + 0.5f * (p2 - p0)) *
            t) +
           p1;
}

uint32_t ClampToByte(float v)
{
    // The negated test sends not-a-number to 0 along with negative values. Fractions are cut off,
    // not rounded.
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
}
}

ZBitmap::ZBitmap(int32_t width, int32_t height) { SetSize(width, height); }

ZBitmap::ZBitmap(const ZBitmap& source) : ZBitmapBase()
{
    // Takes over the image only. Flags and density get fixed starting values instead of the
    // source's, and are set last because CopyFrom marks the bitmap as changed on its way.
    CopyFrom(source);
    flags_ = kChanged | kScalable;
    pixelDensity_ = 1;
}

ZBitmap::~ZBitmap() { Free(); }

void ZBitmap::SetSize(int32_t width, int32_t height)
{
    // An unchanged size keeps the memory and the picture in it; only a real resize gives opaque
    // white. Callers that need a blank bitmap must fill it themselves.
    if (width == width_ && height == height_ && !indexed_ && pixels_ != nullptr)
    {
        MarkChanged();
        return;
    }
    Free();
    if (width <= 0 || height <= 0)
        return;
    ownPixels_.reset(new uint32_t[PixelCount(width, height)]);
    pixels_ = ownPixels_.get();
    std::fill_n(pixels_, PixelCount(width, height), kOpaqueWhite);
    SetGeometry(width, height);
    MarkChanged();
}

void ZBitmap::SetSizeWithSystemBitmap(int32_t width, int32_t height)
{
    if (width == width_ && height == height_ && !indexed_ && pixels_ != nullptr)
        return;
    Free();
    if (width <= 0 || height <= 0)
        return;
    auto system = ZGDIObject::CreateBitmap(width, height);
    // Free has already run, so after this exception the bitmap is empty rather than in its former
    // state.
    if (!system->IsInitialized())
        throw ZException(ZString("Could not create system bitmap with direct access."), kErrorDrawing);
    // Points into memory owned by the system object. Moving the unique_ptr below does not move
    // that object, so the pointer stays good until systemBitmap_ is released.
    pixels_ = reinterpret_cast<uint32_t*>(system->GetBits());
    systemBitmap_ = std::move(system);
    SetGeometry(width, height);
}

void ZBitmap::SetSizeIndexed(int32_t width, int32_t height)
{
    if (width == width_ && height == height_ && indexed_)
    {
        MarkChanged();
        return;
    }
    Free();
    if (width <= 0 || height <= 0)
        return;
    // One block holds the palette (256 * 4 = 1024 bytes) and the indices behind it. The palette
    // comes first so that it is suitably aligned for 32-bit access. Neither part is initialised
    // here.
    indexBlock_.reset(new uint8_t[1024 + PixelCount(width, height)]);
    palette_ = reinterpret_cast<uint32_t*>(indexBlock_.get());
    indices_ = indexBlock_.get() + 1024;
    indexStride_ = width;
    indexed_ = true;
    SetGeometry(width, height);
    MarkChanged();
}

void ZBitmap::SetSizeIndexedWithSystemBitmap(int32_t width, int32_t height, const std::array<uint32_t, 256>& palette)
{
    if (width == width_ && height == height_ && indexed_)
    {
        MarkChanged();
        return;
    }
    Free();
    if (width <= 0 || height <= 0)
        return;
    auto system = ZGDIObject::CreateIndexedBitmap(width, height, palette);
    if (!system->IsInitialized())
        throw ZException(ZString("Could not create system bitmap with direct access."), kErrorDrawing);
    // Only the palette lives in this block. The indices belong to the system bitmap and follow its
    // stride, which may exceed the width, so rows must be addressed through indexStride_.
    indexBlock_.reset(new uint8_t[1024]);
    palette_ = reinterpret_cast<uint32_t*>(indexBlock_.get());
    std::memcpy(palette_, palette.data(), 1024);
    indices_ = system->GetBits();
    indexStride_ = system->GetStride();
    systemBitmap_ = std::move(system);
    indexed_ = true;
    SetGeometry(width, height);
    MarkChanged();
}

// Returns to the empty state. The raw pointers have to be cleared along with their owners, since
// other methods test pixels_ and indexed_ to learn which layout is present.
void ZBitmap::Free()
{
    alphaSystemBitmap_.reset();
    systemBitmap_.reset();
    ownPixels_.reset();
    indexBlock_.reset();
    DeleteTexture();
    indexed_ = false;
    pixels_ = nullptr;
    palette_ = nullptr;
    indices_ = nullptr;
    indexStride_ = 0;
    ResetGeometry();
}

// Frees first, so the source must not be this bitmap; Assign checks for that. The copy gets memory
// of its own even when the source's pixels lie in a system bitmap.
void ZBitmap::CopyFrom(const ZBitmap& source)
{
    Free();
    if (source.width_ <= 0 || source.height_ <= 0)
        return;
    if (source.indexed_)
    {
        indexBlock_.reset(new uint8_t[1024 + PixelCount(source.width_, source.height_)]);
        palette_ = reinterpret_cast<uint32_t*>(indexBlock_.get());
        indices_ = indexBlock_.get() + 1024;
        indexStride_ = source.width_;
        std::memcpy(palette_, source.palette_, 1024);
        // Copied by rows because the source may have padding: with width 5 and stride 8, rows at
        // 0, 8, 16 go to 0, 5, 10.
        for (int32_t y = 0; y < source.height_; ++y)
        {
            std::memcpy(indices_ + static_cast<size_t>(y) * source.width_,
                        source.indices_ + static_cast<size_t>(y) * source.indexStride_, size_t(source.width_));
        }
        indexed_ = true;
    }
    else
    {
        ownPixels_.reset(new uint32_t[PixelCount(source.width_, source.height_)]);
        pixels_ = ownPixels_.get();
        // 32-bit rows have no padding, so a single copy covers the image.
        std::memcpy(pixels_, source.pixels_, PixelCount(source.width_, source.height_) * 4);
    }
    SetGeometry(source.width_, source.height_);
    MarkChanged();
}

ZBitmap& ZBitmap::Assign(const ZBitmap& source)
{
    if (&source != this)
    {
        Free();
        CopyFrom(source);
    }
    return *this;
}

void ZBitmap::SetClipRect(const ZRect& rect)
{
    // Edges are inclusive: on a bitmap 100 wide, -5 .. 200 becomes 0 .. 99. A rectangle wholly
    // outside ends with right < left or bottom < top, which reads as empty.
    clip_.left = std::max(0, rect.left);
    clip_.top = std::max(0, rect.top);
    clip_.right = std::min(width_ - 1, rect.right);
    clip_.bottom = std::min(height_ - 1, rect.bottom);
    if (systemBitmap_)
        systemBitmap_->SetClipRect(rect);
}

// Trims a copy so that it stays within the clip and the source, moving destination and source
// offset together. Returns true when nothing is left to draw.
bool ZBitmap::ClipBlitRect(ZRect& destination, const ZBitmapBase& source, ZPoint& sourceOffset) const
{
    if (destination.IsEmpty())
        return true;
    // 64-bit throughout: coordinates and offsets may be anywhere in the 32-bit range.
    int64_t left = destination.left, top = destination.top, right = destination.right, bottom = destination.bottom;
    int64_t ox = sourceOffset.x, oy = sourceOffset.y;
    // Pixels cut off at the left are skipped in the source too: left -3 with offset 0 becomes left
    // 0 with offset 3.
    if (left < clip_.left)
    {
        ox += clip_.left - left;
        left = clip_.left;
    }
    if (top < clip_.top)
    {
        oy += clip_.top - top;
        top = clip_.top;
    }
    // A negative offset means the source starts later: offset -2 moves left on by 2.
    if (ox < 0)
    {
        left -= ox;
        ox = 0;
    }
    if (oy < 0)
    {
        top -= oy;
        oy = 0;
    }
    right = std::min<int64_t>(right, clip_.right);
    bottom = std::min<int64_t>(bottom, clip_.bottom);
    // Needs the final left and offset, so it follows the steps above. Destination 0 .. 9, offset 2
    // and a source 5 wide give right = 0 + 5 - 2 - 1 = 2, reading source columns 2 .. 4.
    if (right + ox - left >= source.GetWidth())
        right = left + source.GetWidth() - ox - 1;
    if (bottom + oy - top >= source.GetHeight())
        bottom = top + source.GetHeight() - oy - 1;
    const bool empty = right < left || bottom < top;
    const auto to32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    destination = ZRect{to32(left), to32(top), to32(right), to32(bottom)};
    sourceOffset = ZPoint{to32(ox), to32(oy)};
    return empty;
}

void ZBitmap::Fill(ZColor color)
{
    // For an indexed image only the palette is painted. The indices stay, but all of them now show
    // the same colour.
    if (indexed_)
        std::fill_n(palette_, 256, color.GetARGB());
    else if (pixels_)
        std::fill_n(pixels_, PixelCount(width_, height_), color.GetARGB());
    MarkChanged();
}

void ZBitmap::SetAlphaAll(uint8_t alpha)
{
    const uint32_t a = static_cast<uint32_t>(alpha) << 24;
    if (indexed_)
    {
        // Changing 256 palette entries changes the alpha of the whole image. The colour bytes are
        // not rescaled to the new alpha.
        for (int32_t i = 0; i < 256; ++i)
            palette_[i] = (palette_[i] & 0xFFFFFFu) | a;
    }
    else if (pixels_)
    {
        const size_t count = PixelCount(width_, height_);
        for (size_t i = 0; i < count; ++i)
            pixels_[i] = (pixels_[i] & 0xFFFFFFu) | a;
    }
    MarkChanged();
}

void ZBitmap::ExpandIndexed()
{
    if (!indexed_ || width_ <= 0 || height_ <= 0)
        return;
    // Filled completely before Free, which releases the palette and indices being read here.
    std::unique_ptr<uint32_t[]> expanded(new uint32_t[PixelCount(width_, height_)]);
    for (int32_t y = 0; y < height_; ++y)
    {
        const uint8_t* row = indices_ + static_cast<size_t>(y) * indexStride_;
        uint32_t* out = expanded.get() + static_cast<size_t>(y) * width_;
        for (int32_t x = 0; x < width_; ++x)
            out[x] = palette_[row[x]];
    }
    // Saved because Free resets the geometry to empty.
    const int32_t width = width_, height = height_;
    Free();
    ownPixels_ = std::move(expanded);
    pixels_ = ownPixels_.get();
    SetGeometry(width, height);
    MarkChanged();
}

void ZBitmap::CreateSystemBitmap()
{
    systemBitmap_.reset();
    if (indexed_)
    {
        std::array<uint32_t, 256> palette{};
        if (palette_)
            std::memcpy(palette.data(), palette_, 1024);
        systemBitmap_ = ZGDIObject::CreateIndexedBitmap(width_, height_, palette);
        if (systemBitmap_->IsInitialized())
        {
            // The two sides can have different strides, so the rows are copied one at a time and
            // just width_ bytes of each.
            for (int32_t y = 0; y < height_; ++y)
            {
                std::memcpy(systemBitmap_->GetBits() + static_cast<size_t>(y) * systemBitmap_->GetStride(),
                            indices_ + static_cast<size_t>(y) * indexStride_, size_t(width_));
            }
        }
        return;
    }
    systemBitmap_ = ZGDIObject::CreateBitmap(width_, height_);
    if (systemBitmap_->IsInitialized())
        std::memcpy(systemBitmap_->GetBits(), pixels_, PixelCount(width_, height_) * 4);
}

// Builds a 32-bit copy with the colours multiplied by their alpha, from either layout. The image
// itself is not altered, so later drawing does not show up in the copy until this is called again.
void ZBitmap::CreateAlphaSystemBitmap()
{
    alphaSystemBitmap_.reset();
    auto system = ZGDIObject::CreateBitmap(width_, height_);
    if (!system->IsInitialized())
        throw ZException(ZString("Could not create system bitmap with alpha."), kErrorDrawing);
    auto* out = reinterpret_cast<uint32_t*>(system->GetBits());
    for (int32_t y = 0; y < height_; ++y)
    {
        for (int32_t x = 0; x < width_; ++x)
        {
            const uint32_t p = indexed_ ? palette_[indices_[static_cast<size_t>(y) * indexStride_ + x]] : PixelAt(x, y);
            const uint32_t a = p >> 24;
            // Colour 200 at alpha 128 becomes 25600 >> 8 = 100. Dividing by 256 instead of 255
            // makes full 255 at alpha 255 come out as 254.
            const uint32_t b = ((p & 255) * a) >> 8;
            const uint32_t g = (((p >> 8) & 255) * a) >> 8;
            const uint32_t r = (((p >> 16) & 255) * a) >> 8;
            out[static_cast<size_t>(y) * width_ + x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    // Stored only when complete; if creation failed above, the member is left null.
    alphaSystemBitmap_ = std::move(system);
}

void ZBitmap::ReleaseAlphaSystemBitmap() { alphaSystemBitmap_.reset(); }

// Mixes along the upper and lower row first, then between the two results. For x = 2.25 the cell
// is 2 and the weight 64, so bytes 100 and 200 give (100 * 191 + 200 * 64) >> 8 = 124.
ZColor ZBitmap::SampleBilinear(float x, float y) const
{
    using zbilinear::CellIndex;
    using zbilinear::CellWeight;
    using zbilinear::MixBytes;
    const int32_t ix = CellIndex(x, width_);
    const int32_t iy = CellIndex(y, height_);
    const uint32_t wx = CellWeight(x, ix);
    const uint32_t wy = CellWeight(y, iy);
    const uint32_t* row = pixels_ + static_cast<size_t>(iy) * width_;
    // A bitmap one pixel wide has no right neighbour, so reading r[ix + 1] must be avoided.
    const auto alongRow = [&](const uint32_t* r) { return width_ >= 2 ? MixBytes(r[ix], r[ix + 1], wx) : r[ix]; };
    const uint32_t upper = alongRow(row);
    // With a single row there is nothing below to mix with or to read.
    if (height_ < 2)
        return ZColor(upper);
    const uint32_t lower = alongRow(row + width_);
    return ZColor(MixBytes(upper, lower, wy));
}

ZColor ZBitmap::SampleBicubic(float x, float y) const
{
    const int32_t tx = SafeTrunc(x);
    const int32_t ty = SafeTrunc(y);
    const float fx = std::clamp(x - static_cast<float>(tx), 0.0f, 1.0f);
    const float fy = std::clamp(y - static_cast<float>(ty), 0.0f, 1.0f);
    int32_t columns[4], rows[4];
    for (int32_t k = 0; k < 4; ++k)
    {
        // The four columns run from one before the cell to two after it, and positions past the
        // border repeat the edge pixel: x = 0.5 uses columns 0, 0, 1, 2.
        columns[k] = std::clamp(tx - 1 + k, 0, width_ - 1);
        rows[k] = std::clamp(ty - 1 + k, 0, height_ - 1);
    }
    // Not-a-number fractions (from not-a-number positions) count as 0.
    const float tX = fx == fx ? fx : 0.0f;
    const float tY = fy == fy ? fy : 0.0f;
    uint32_t result = 0;
    // Each byte of the pixel, alpha included, is interpolated on its own.
    for (int shift = 0; shift < 32; shift += 8)
    {
        float rowValues[4];
        for (int32_t r = 0; r < 4; ++r)
        {
            const uint32_t* row = pixels_ + static_cast<size_t>(rows[r]) * width_;
            float p[4];
            for (int32_t c = 0; c < 4; ++c)
                p[c] = static_cast<float>((row[columns[c]] >> shift) & 255);
            // Each row's result is already cut to a whole byte before the vertical pass. Keeping
            // the fraction or overshoot here would change the output.
            rowValues[r] = static_cast<float>(ClampToByte(Cubic(p[0], p[1], p[2], p[3], tX)));
        }
        const uint32_t v = ClampToByte(Cubic(rowValues[0], rowValues[1], rowValues[2], rowValues[3], tY));
        result |= v << shift;
    }
    return ZColor(result);
}
