#pragma once
// PNG reading and writing over libpng, for the image-file layer. The caller supplies the bytes (reading) or
// takes them (writing) through a small interface and owns the pixel memory; libpng's errors never leave this
// file as exceptions (its error jump ends here). Any thread; one call per codec object at a time.
#include <cstddef>
#include <cstdint>

namespace platform
{
enum class ZPngResult
{
    kOk,
    kNoStruct,  // the read or write structure could not be created
    kNoInfo,  // the info structure could not be created
    kPaletteTooLarge,
    kRejected,  // the caller declined the image (BeginPixels gave no rows)
    kError,  // any libpng error, a short read or write among them
};

// Header fields as the file gives them.
struct ZPngHeader
{
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t bitDepth = 0;
    int32_t colorType = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    int32_t interlaceType = 0;
    // Bytes of the file's own (filtered) image data per row, without the filter byte.
    uint64_t fileRowBytes = 0;
};

// Where the decoded rows go: one index byte per pixel (grey and palette images) or four bytes per pixel in memory
// order blue, green, red, alpha, so that each is the little-endian word 0xAARRGGBB.
struct ZPngPixels
{
    uint8_t* firstRow = nullptr;
    ptrdiff_t stride = 0;
};

class ZPngReadTarget
{
public:
    // Up to count bytes; fewer only at the end of the data; negative to abort the decoding (the caller keeps
    // its own reason). Must not throw: it is called from inside libpng.
    virtual int64_t ReadBytes(uint8_t* buffer, size_t count) noexcept = 0;
    // The header is read and the transforms are set. indexed: one byte per pixel with the 256 colours of the
    // palette (0xAARRGGBB); else four bytes per pixel. Rows to fill, or a null first row to decline the image.
    // Must not throw.
    virtual ZPngPixels BeginPixels(const ZPngHeader& header, bool indexed, const uint32_t* palette) noexcept = 0;

protected:
    ~ZPngReadTarget() = default;
};

class ZPngWriteTarget
{
public:
    // False aborts the writing. Must not throw.
    virtual bool WriteBytes(const uint8_t* bytes, size_t count) noexcept = 0;
    virtual void FlushBytes() noexcept = 0;

protected:
    ~ZPngWriteTarget() = default;
};

// Grey images of up to 8 bits and palette images become indices, every other kind four bytes per pixel; 16-bit
// samples keep their high bytes; interlaced images are put together whole.
ZPngResult ReadPng(ZPngReadTarget& target);

// An image to write: indexed rows of one byte per pixel with 256 palette colours, or four bytes per pixel in
// memory order blue, green, red, alpha. Compression level 9; a tRNS chunk only when a palette colour is not
// opaque.
struct ZPngImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    bool indexed = false;
    const uint8_t* firstRow = nullptr;
    ptrdiff_t stride = 0;
    const uint32_t* palette = nullptr;
};

ZPngResult WritePng(ZPngWriteTarget& target, const ZPngImage& image);
}
