#pragma once
// ZBitmap: the system's pixel buffer. 32-bit pixels 0xAARRGGBB (bytes B, G, R, A in memory, not premultiplied),
// rows top to bottom with a stride of width pixels; or, in the indexed mode, 8-bit indices into 256 colours.
// Every drawing operation respects its inclusive clip rectangle. Optional system bitmaps (ZGDIObject) hold the
// pixels where a native presenter wants them. GUI thread only; no lock.

#include "library/gui/draw/ZBitmapBase.h"
#include "library/gui/draw/ZGDIObject.h"

#include <array>
#include <cstdint>
#include <memory>

struct ZColorAdjustments;
class ZStream;

class ZBitmap : public ZBitmapBase
{
public:
    ZBitmap() = default;
    ZBitmap(int32_t width, int32_t height);
    // A copy of the pixels (system bitmaps are not copied); changed and scalable flags set, pixel density 1.
    ZBitmap(const ZBitmap& source);
    ZBitmap& operator=(const ZBitmap&) = delete;
    ~ZBitmap() override;

    // Size operations. A width or height of 0 or less leaves an empty bitmap.
    // New pixels are opaque white; the same size on a 32-bit bitmap keeps the pixels and only marks a change.
    void SetSize(int32_t width, int32_t height);
    // The pixels live in a new system bitmap (zeroed); the changed flag is left as it was.
    void SetSizeWithSystemBitmap(int32_t width, int32_t height);
    // Indexed; palette and indices are not initialised.
    void SetSizeIndexed(int32_t width, int32_t height);
    // Indexed with the indices in an 8-bit system bitmap with the palette.
    void SetSizeIndexedWithSystemBitmap(int32_t width, int32_t height, const std::array<uint32_t, 256>& palette);
    // Empty: no buffer, no system bitmaps, no texture.
    void Free();
    // Freed, then reporting the size without holding pixels (an image whose pixels are read later); nothing may
    // draw it or read its pixels until it is sized again.
    void SetSizeWithoutPixels(int32_t width, int32_t height);

    // Expects a freed bitmap; copies size, mode and pixels (indices inline), clip = whole, changed.
    virtual void CopyFrom(const ZBitmap& source);
    // Free, then CopyFrom.
    ZBitmap& Assign(const ZBitmap& source);

    // Clamps the rectangle to the bitmap; a system bitmap receives the rectangle as requested.
    void SetClipRect(const ZRect& rect);
    // Clips a blit's destination and its source offset so that every destination pixel left has a source pixel
    // inside source; true when nothing is left to draw.
    bool ClipBlitRect(ZRect& destination, const ZBitmapBase& source, ZPoint& sourceOffset) const;

    void Fill(ZColor color);
    void SetAlphaAll(uint8_t alpha);
    // Indexed to 32-bit: pixel i = palette[index i].
    void ExpandIndexed();

    // A copy of the pixels in a new system bitmap (a failed creation leaves one without bits).
    virtual void CreateSystemBitmap();
    // A premultiplied copy (each of B, G, R becomes (c * A) >> 8); throws "Could not create system bitmap with
    // alpha." when it cannot be made. An indexed bitmap is read through its palette.
    virtual void CreateAlphaSystemBitmap();
    virtual void ReleaseAlphaSystemBitmap();

    bool IsIndexed() const { return indexed_; }
    // 32-bit mode: width * height pixels (null when empty or indexed).
    uint32_t* GetPixels() const { return indexed_ ? nullptr : pixels_; }
    uint32_t& PixelAt(int32_t x, int32_t y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    // Indexed mode.
    uint32_t* GetPalette() const { return indexed_ ? palette_ : nullptr; }
    uint8_t* GetIndices() const { return indices_; }
    int32_t GetIndexStride() const { return indexStride_; }

    ZGDIObject* GetSystemBitmap() const { return systemBitmap_.get(); }
    ZGDIObject* GetAlphaSystemBitmap() const { return alphaSystemBitmap_.get(); }

    // The colour at a fractional position (integer coordinates are pixel centres), bilinear over the four
    // neighbours in 8-bit steps; every read stays inside the bitmap. 32-bit mode, not empty.
    ZColor SampleBilinear(float x, float y) const;
    // Cubic over the 4 x 4 neighbourhood, indices clamped into the bitmap.
    ZColor SampleBicubic(float x, float y) const;

    // Colour adjustments (an indexed bitmap changes its 256 palette colours instead); each sets the changed flag
    // when it changes something. Alpha is never changed.
    // Colorize by the record's tint, then brightness and contrast, then hue and saturation; nothing when the
    // record is off or changes nothing.
    void ChangeColors(const ZColorAdjustments& adjustments);
    // Each channel becomes clamp(k * (c - 127) / 255 + b) with k = round(contrast * 255) and
    // b = round(brightness * 255) + 127.
    void AdjustBrightnessContrast(double contrast, double brightness);
    // Hue turned, saturation scaled by (1 + saturation) and value raised, in the 8-bit HSV form.
    void AdjustHSV(double hue, double saturation, double value);
    // Saturation becomes clamp(offset + trunc(S * factor)).
    void ChangeSaturation(int32_t offset, float factor);
    // Value V becomes 255 - V with hue and saturation kept; black becomes white.
    void InvertBrightness();
    void InvertColors();

    // Resampling. This bitmap becomes the source at the size: a copy at the same size, 2 x 2 block means at half
    // the size, otherwise the copy-mode stretch with the interpolation (enlarging the
    // width with Nearest uses Bilinear). The source must not be this bitmap.
    void ResampleFrom(const ZBitmap& source, int32_t width, int32_t height, ZInterpolation interpolation);
    // Half the source's size, each pixel the alpha-weighted mean of a 2 x 2 block (indexed: every other index).
    void HalveFrom(const ZBitmap& source);
    // Resamples in place; nothing at the current size.
    void Rescale(int32_t width, int32_t height, ZInterpolation interpolation);
    // Gives fully transparent pixels the colour of the nearest visible ones (alpha left 0) so that filtering
    // mixes no invisible colour in; the changed flag is left as it was.
    void BleedTransparentColors();
    // A one-pixel vertical line in the Overlay blend, inside the clip.
    void OverlayVerticalLine(int32_t x, int32_t first, int32_t last, ZColor color);

    // Reorderings and filmstrip decoding (a filmstrip stacks equally tall frames from the top); each sets the
    // changed flag.
    // Row k exchanged with row height - 1 - k (32-bit and indexed).
    void FlipVertical();
    // 32-bit: a quarter turn clockwise; new pixel (j, i) = old pixel (i, oldHeight - 1 - j); clip = whole.
    // An indexed bitmap is expanded first.
    void RotateClockwise();
    // Undoes cumulative frame deltas on all four bytes: pixel i += pixel i - period * width, minus 128, from the
    // second frame on, in increasing order (period at least 1; indexed bitmaps are expanded first).
    void DecodeFrameDelta(int32_t period);
    // Reads width * height alpha bytes from the stream in pieces of 4096 (short: "Could not read the required data
    // from stream.") and undoes first-frame deltas: alpha i += alpha (i mod period * width) - 128 when
    // 0 < period < height.
    void ReadFrameAlpha(int32_t period, ZStream& stream);

    // The ends of the last integer and floating-point lines (the line operations' pen positions).
    ZPoint& LastLinePoint() { return lastLinePoint_; }
    ZPointF& LastLinePointF() { return lastLinePointF_; }

private:
    bool indexed_ = false;
    uint32_t* pixels_ = nullptr;  // 32-bit pixels: ownPixels_ or the system bitmap's bits
    std::unique_ptr<uint32_t[]> ownPixels_;
    uint32_t* palette_ = nullptr;  // indexed: 256 colours inside indexBlock_
    uint8_t* indices_ = nullptr;  // indexed: inside indexBlock_ or the system bitmap's bits
    int32_t indexStride_ = 0;
    std::unique_ptr<uint8_t[]> indexBlock_;
    std::unique_ptr<ZGDIObject> systemBitmap_;
    std::unique_ptr<ZGDIObject> alphaSystemBitmap_;
    ZPoint lastLinePoint_;
    ZPointF lastLinePointF_;
};
