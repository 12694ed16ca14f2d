#include "platform/image/ZPngCodec.h"

#include <png.h>

#include <csetjmp>

// libpng reports errors by a long jump back to the setjmp of the call that is running: the functions holding a
// setjmp below keep no object with a destructor, and the callbacks never let a C++ exception into libpng.

namespace
{
void PngCodecError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PngCodecWarning(png_structp, png_const_charp) {}

void PngCodecRead(png_structp png, png_bytep data, size_t length)
{
    auto* target = static_cast<platform::ZPngReadTarget*>(png_get_io_ptr(png));
    const int64_t got = target->ReadBytes(data, length);
    if (got < 0 || static_cast<uint64_t>(got) != length)
        png_error(png, "read error");
}

void PngCodecWrite(png_structp png, png_bytep data, size_t length)
{
    auto* target = static_cast<platform::ZPngWriteTarget*>(png_get_io_ptr(png));
    if (!target->WriteBytes(data, length))
        png_error(png, "write error");
}

void PngCodecFlush(png_structp png) { static_cast<platform::ZPngWriteTarget*>(png_get_io_ptr(png))->FlushBytes(); }

platform::ZPngResult DecodeWithJump(png_structp png, png_infop info, platform::ZPngReadTarget& target)
{
    using platform::ZPngResult;
    if (setjmp(png_jmpbuf(png)))
        return ZPngResult::kError;
    png_set_read_fn(png, &target, PngCodecRead);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    platform::ZPngHeader header;
    header.width = width;
    header.height = height;
    header.bitDepth = depth;
    header.colorType = colorType;
    header.interlaceType = interlace;
    header.fileRowBytes = png_get_rowbytes(png, info);

    const bool indexed = colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_PALETTE;
    uint32_t palette[256];
    for (uint32_t& entry : palette)
        entry = 0xFFFFFFFFu;
    if (colorType == PNG_COLOR_TYPE_GRAY)
    {
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = 0xFF000000u | i * 0x010101u;
        if (depth < 8)
        {
            // One byte per pixel: the transparent grey (if any) becomes a transparent palette colour instead of
            // an alpha channel the index rows could not hold.
            png_set_expand_gray_1_2_4_to_8(png);
            png_color_16p transparent = nullptr;
            if (png_get_tRNS(png, info, nullptr, nullptr, &transparent) != 0 && transparent != nullptr)
            {
                const uint32_t top = (1u << depth) - 1;
                const uint32_t grey = (transparent->gray & top) * 255u / top;
                palette[grey] &= 0x00FFFFFFu;
            }
        }
    }
    else if (colorType == PNG_COLOR_TYPE_PALETTE)
    {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) != 0 && entries != nullptr)
        {
            if (count > 256)
                return ZPngResult::kPaletteTooLarge;
            for (int i = 0; i < count; ++i)
                palette[i] =
                    0xFF000000u | uint32_t(entries[i].red) << 16 | uint32_t(entries[i].green) << 8 | entries[i].blue;
        }
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        if (png_get_tRNS(png, info, &alphas, &alphaCount, nullptr) != 0 && alphas != nullptr)
            for (int i = 0; i < alphaCount && i < 256; ++i)
                palette[i] = (palette[i] & 0x00FFFFFFu) | uint32_t(alphas[i]) << 24;
        if (depth < 8)
            png_set_packing(png);
    }
    if (depth == 16)
        png_set_strip_16(png);
    if (!indexed)
    {
        if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        if (colorType == PNG_COLOR_TYPE_RGB)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        // Blue first: each pixel's bytes are then the little-endian word 0xAARRGGBB.
        png_set_bgr(png);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * (indexed ? 1u : 4u))
        return ZPngResult::kError;
    const platform::ZPngPixels pixels = target.BeginPixels(header, indexed, palette);
    if (pixels.firstRow == nullptr)
        return ZPngResult::kRejected;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, pixels.firstRow + static_cast<ptrdiff_t>(y) * pixels.stride, nullptr);
    return ZPngResult::kOk;
}

platform::ZPngResult EncodeWithJump(png_structp png, png_infop info, platform::ZPngWriteTarget& target,
                                    const platform::ZPngImage& image)
{
    using platform::ZPngResult;
    if (setjmp(png_jmpbuf(png)))
        return ZPngResult::kError;
    png_set_write_fn(png, &target, PngCodecWrite, PngCodecFlush);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, image.width, image.height, 8, image.indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.indexed)
    {
        png_color colors[256];
        png_byte alphas[256];
        bool anyTransparent = false;
        for (int i = 0; i < 256; ++i)
        {
            const uint32_t c = image.palette[i];
            colors[i].red = static_cast<png_byte>(c >> 16);
            colors[i].green = static_cast<png_byte>(c >> 8);
            colors[i].blue = static_cast<png_byte>(c);
            alphas[i] = static_cast<png_byte>(c >> 24);
            anyTransparent = anyTransparent || alphas[i] != 255;
        }
        png_set_PLTE(png, info, colors, 256);
        if (anyTransparent)
            png_set_tRNS(png, info, alphas, 256, nullptr);
    }
    else
    {
        png_set_bgr(png);
    }
    png_write_info(png, info);
    for (uint32_t y = 0; y < image.height; ++y)
        png_write_row(png, image.firstRow + static_cast<ptrdiff_t>(y) * image.stride);
    png_write_end(png, nullptr);
    return ZPngResult::kOk;
}
}

namespace platform
{
ZPngResult ReadPng(ZPngReadTarget& target)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngCodecError, PngCodecWarning);
    if (png == nullptr)
        return ZPngResult::kNoStruct;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return ZPngResult::kNoInfo;
    }
    const ZPngResult result = DecodeWithJump(png, info, target);
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

ZPngResult WritePng(ZPngWriteTarget& target, const ZPngImage& image)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngCodecError, PngCodecWarning);
    if (png == nullptr)
        return ZPngResult::kNoStruct;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return ZPngResult::kNoInfo;
    }
    const ZPngResult result = EncodeWithJump(png, info, target, image);
    png_destroy_write_struct(&png, &info);
    return result;
}
}
