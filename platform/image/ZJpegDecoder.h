#pragma once
// JPEG decoding over libjpeg(-turbo), for the image-file layer: the caller supplies the bytes and owns the
// pixel memory. libjpeg's error exit ends in this file (a long jump, never an exception through the library).
// Any thread; each call is independent.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform
{
enum class ZJpegResult
{
    kOk,
    kRejected,  // the caller declined the image (BeginPixels gave no rows)
    kAborted,  // the caller's ReadBytes aborted
    kError,  // a libjpeg error; its message is in the error text
};

struct ZJpegPixels
{
    uint8_t* firstRow = nullptr;
    ptrdiff_t stride = 0;
};

class ZJpegReadTarget
{
public:
    // Up to count bytes, 0 at the end of the data, negative to abort. Must not throw.
    virtual int64_t ReadBytes(uint8_t* buffer, size_t count) noexcept = 0;
    // The header is read. Rows of four bytes per pixel (blue, green, red, alpha 255), or a null first row to
    // decline the image. Must not throw.
    virtual ZJpegPixels BeginPixels(uint32_t width, uint32_t height) noexcept = 0;

protected:
    ~ZJpegReadTarget() = default;
};

// Input is pulled through a 4096-byte buffer. Data that ends early is a warning (the decoder is given an end
// marker and the image completes); data that ends before its first byte is the error "empty input". Grey,
// colour and CMYK streams all come out as blue, green, red, alpha. A reduction of 2, 4 or 8 decodes the image at
// that fraction of its size in the decoder's scaled transform (each side rounded up; BeginPixels gets the reduced
// size), much cheaper than the whole image and close to its box-filtered average; any other value decodes it whole.
ZJpegResult ReadJpeg(ZJpegReadTarget& target, std::string& errorText, uint32_t reduction = 1);
}
