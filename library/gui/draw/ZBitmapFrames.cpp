// The bitmap's reorderings (flip, quarter turn) and the frame-delta decoders of filmstrips.

#include "library/gui/draw/ZBitmap.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZStream.h"

#include <algorithm>
#include <cstring>
#include <memory>

void ZBitmap::SetSizeWithoutPixels(int32_t width, int32_t height)
{
    Free();
    if (width > 0 && height > 0)
        SetGeometry(width, height);
}

void ZBitmap::FlipVertical()
{
    if (width_ <= 0 || height_ <= 0)
        return;
    if (indexed_)
    {
        auto row = std::make_unique<uint8_t[]>(static_cast<size_t>(width_));
        // Half the height, rounded down, leaves the middle row of an odd height in place. Rows are
        // found by indexStride_, but only width_ bytes of each are exchanged.
        for (int32_t k = 0; k < height_ / 2; ++k)
        {
            uint8_t* a = indices_ + static_cast<ptrdiff_t>(k) * indexStride_;
            uint8_t* b = indices_ + static_cast<ptrdiff_t>(height_ - 1 - k) * indexStride_;
            std::memcpy(row.get(), a, static_cast<size_t>(width_));
            std::memcpy(a, b, static_cast<size_t>(width_));
            std::memcpy(b, row.get(), static_cast<size_t>(width_));
        }
    }
    else if (pixels_ != nullptr)
    {
        for (int32_t k = 0; k < height_ / 2; ++k)
            std::swap_ranges(&PixelAt(0, k), &PixelAt(0, k) + width_, &PixelAt(0, height_ - 1 - k));
    }
    MarkChanged();
}

void ZBitmap::RotateClockwise()
{
    if (indexed_)
        ExpandIndexed();
    if (pixels_ == nullptr || width_ <= 0 || height_ <= 0)
        return;
    const int32_t oldWidth = width_, oldHeight = height_;
    ZBitmap turned(oldHeight, oldWidth);
    for (int32_t i = 0; i < oldWidth; ++i)
    {
        uint32_t* out = &turned.PixelAt(0, i);
        // The left column, read from the bottom up, becomes the top row: in a 3 x 2 bitmap the old
        // pixel (0, 1) moves to (0, 0).
        for (int32_t j = 0; j < oldHeight; ++j)
            out[j] = PixelAt(i, oldHeight - 1 - j);
    }
    // Saved before Free and the refill, which may replace them, and put back afterwards.
    const uint8_t flags = flags_;
    const int8_t density = pixelDensity_;
    const bool hadSystemBitmap = systemBitmap_ != nullptr;
    Free();
    // Pixels that lived in a system bitmap go back into a new one of the turned size.
    if (hadSystemBitmap)
    {
        SetSizeWithSystemBitmap(oldHeight, oldWidth);
        std::memcpy(pixels_, turned.GetPixels(), static_cast<size_t>(oldWidth) * static_cast<size_t>(oldHeight) * 4);
    }
    else
    {
        CopyFrom(turned);
    }
    flags_ = flags;
    pixelDensity_ = density;
    SetClipRect(ZRect{0, 0, width_ - 1, height_ - 1});
    // Must follow the restored flags, which could otherwise clear the changed bit again.
    MarkChanged();
}

void ZBitmap::DecodeFrameDelta(int32_t period)
{
    if (indexed_)
        ExpandIndexed();
    if (pixels_ == nullptr || period < 1)
        return;
    const int64_t count = static_cast<int64_t>(width_) * height_;
    const int64_t delta = static_cast<int64_t>(period) * width_;
    auto* bytes = reinterpret_cast<uint8_t*>(pixels_);
    // The byte one period earlier is already decoded, so deltas add up from frame to frame;
    // running backwards would break this. Sums wrap modulo 256, and a stored 128 means no change:
    // 200 before and 138 stored give 466, kept as 210.
    for (int64_t i = delta * 4; i < count * 4; ++i)
        bytes[i] = static_cast<uint8_t>(bytes[i] + bytes[i - delta * 4] + 128);
    MarkChanged();
}

void ZBitmap::ReadFrameAlpha(int32_t period, ZStream& stream)
{
    if (indexed_)
        ExpandIndexed();
    if (pixels_ == nullptr)
        return;
    const int64_t count = static_cast<int64_t>(width_) * height_;
    uint8_t piece[4096];
    for (int64_t done = 0; done < count;)
    {
        // The last piece may be shorter: 10000 pixels are read as 4096, 4096 and 1808 bytes.
        const int64_t wanted = std::min<int64_t>(count - done, sizeof(piece));
        // The exception leaves the alpha of earlier pieces in the pixels, still as stored.
        if (stream.Read(piece, wanted) != wanted)
            ThrowStreamReadError();
        for (int64_t k = 0; k < wanted; ++k)
            pixels_[done + k] = (pixels_[done + k] & 0x00FFFFFFu) | uint32_t(piece[k]) << 24;
        done += wanted;
    }
    if (period > 0 && period < height_)
    {
        const int64_t frame = static_cast<int64_t>(period) * width_;
        // Unlike DecodeFrameDelta, the reference is always the first frame, which this loop never
        // writes. First-frame alpha 255 with a stored 28 gives 411 & 255 = 155.
        for (int64_t i = frame; i < count; ++i)
        {
            const uint32_t alpha = ((pixels_[i] >> 24) + (pixels_[i % frame] >> 24) + 128) & 255;
            pixels_[i] = (pixels_[i] & 0x00FFFFFFu) | alpha << 24;
        }
    }
    MarkChanged();
}
