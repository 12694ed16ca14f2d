#pragma once
// The system bitmap of a ZBitmap. On Windows this is a DIB section that GDI can read; here it is our own small
// stand-in: a block of pixels (32-bit, or 8-bit indices with a 256-colour table, rows padded to 4 bytes as GDI
// pads them) with its size and clip. A failed creation leaves an object without bits, which selecting reports.
// GUI thread only.

#include "library/gui/draw/ZDrawTypes.h"

#include <array>
#include <cstdint>
#include <memory>

class ZGDIObject
{
public:
    // A 32-bit top-down bitmap of zeroed pixels; null bits when it cannot be made (a size of 0 or less, or no
    // memory).
    static std::unique_ptr<ZGDIObject> CreateBitmap(int32_t width, int32_t height);
    // An 8-bit top-down bitmap with the colour table; rows are padded to a multiple of 4 bytes.
    static std::unique_ptr<ZGDIObject> CreateIndexedBitmap(int32_t width, int32_t height,
                                                           const std::array<uint32_t, 256>& palette);

    ZGDIObject(const ZGDIObject&) = delete;
    ZGDIObject& operator=(const ZGDIObject&) = delete;

    bool IsInitialized() const { return bits_ != nullptr; }
    // Throws "Specified GDI object is not initialized." for an object without bits: what selecting it into a
    // device context reports.
    void CheckInitialized() const;

    uint8_t* GetBits() const { return bits_.get(); }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    int32_t GetBitsPerPixel() const { return bitsPerPixel_; }
    // Bytes from one row to the next.
    int32_t GetStride() const { return stride_; }
    const std::array<uint32_t, 256>& GetPalette() const { return palette_; }

    const ZRect& GetClipRect() const { return clip_; }
    void SetClipRect(const ZRect& rect) { clip_ = rect; }

private:
    ZGDIObject() = default;

    std::unique_ptr<uint8_t[]> bits_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bitsPerPixel_ = 32;
    int32_t stride_ = 0;
    std::array<uint32_t, 256> palette_{};
    ZRect clip_{0, 0, -1, -1};
};
