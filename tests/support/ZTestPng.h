/*
 * Pictures go to disk and back through one fixed PNG layout: signature, a 13-byte IHDR, the
 * zlib-packed rows in IDAT, and IEND. EncodePng turns each pixel word into R, G, B, A bytes behind
 * a filter byte per row, packs them and frames them with PutChunk; WritePng saves the result.
 * ReadPng walks the same chunks, unpacks the rows and rebuilds the words, so a change to the row
 * layout or header on one side must be made on the other too.
 */
#pragma once
// A tiny PNG writer and reader for the pictures tests write and compare: 8-bit RGBA, no interlace, filter 0 on
// every row, zlib for the image data. The reader accepts exactly what the writer writes (it is no general PNG
// decoder). Pixels come as 32-bit words 0xAARRGGBB (the drawing layer's bitmap order).

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport
{
struct TestPicture
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows top first
    // Equal means the same width, height and every pixel word, alpha included; a 2 x 3 and a 3 x 2
    // picture differ even when their words are the same.
    friend bool operator==(const TestPicture&, const TestPicture&) = default;
};

namespace png_detail
{
inline void PutBigEndian(std::vector<uint8_t>& out, uint32_t v)
{
    // The highest byte goes first, as PNG stores its numbers: 0x00000102 becomes 00 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

inline uint32_t GetBigEndian(const uint8_t* p)
{
    // Each high byte is widened to unsigned before its shift, because a byte of 0x80 or more
    // shifted by 24 as an int would reach the sign bit.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so its start is marked after
    // the length is written.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}
}

// The picture scaled up by a whole factor (each pixel a scale x scale block), so that single pixels show.
inline TestPicture ScalePicture(const TestPicture& picture, int32_t scale)
{
    TestPicture out{picture.width * scale, picture.height * scale, {}};
    out.pixels.resize(size_t(out.width) * out.height);
    // Integer division maps each target pixel back to its source: at scale 3, target columns 3 to
    // 5 all read source column 1.
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x)
            out.pixels[size_t(y) * out.width + x] = picture.pixels[size_t(y / scale) * picture.width + x / scale];
    return out;
}

inline std::vector<uint8_t> EncodePng(const TestPicture& picture)
{
    std::vector<uint8_t> raw;
    raw.reserve(size_t(picture.height) * (size_t(picture.width) * 4 + 1));
    for (int32_t y = 0; y < picture.height; ++y)
    {
        // Filter type 0 stores the row unchanged; with it a row takes width * 4 + 1 bytes, 9 for a
        // width of 2.
        raw.push_back(0);
        for (int32_t x = 0; x < picture.width; ++x)
        {
            const uint32_t p = picture.pixels[size_t(y) * picture.width + x];
            // The word's alpha leads but PNG wants it last: 0x80FF0010 is stored as FF 00 10 80.
            raw.push_back(static_cast<uint8_t>(p >> 16));
            raw.push_back(static_cast<uint8_t>(p >> 8));
            raw.push_back(static_cast<uint8_t>(p));
            raw.push_back(static_cast<uint8_t>(p >> 24));
        }
    }
    // packedSize goes into compress2 as the buffer's capacity and comes out as the bytes used,
    // hence the resize after it.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
    packed.resize(packedSize);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    png_detail::PutBigEndian(header, static_cast<uint32_t>(picture.width));
    png_detail::PutBigEndian(header, static_cast<uint32_t>(picture.height));
    // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace methods 0; with
    // the two sizes that makes 13 bytes.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    png_detail::PutChunk(out, "IHDR", header);
    png_detail::PutChunk(out, "IDAT", packed);
    png_detail::PutChunk(out, "IEND", {});
    return out;
}

inline bool WritePng(const std::string& path, const TestPicture& picture)
{
    const std::vector<uint8_t> bytes = EncodePng(picture);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A path that cannot be opened gives false too, since the write leaves an unopened stream
    // failed.
    return bool(file);
}

// Reads a picture the writer wrote; false for anything else.
inline bool ReadPng(const std::string& path, TestPicture& picture)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // 8 signature bytes and 25 for the whole IHDR chunk (12 of framing, 13 of data) must be there
    // before the fixed offsets below are read; a file that cannot be opened yields no bytes and
    // ends here.
    if (bytes.size() < 8 + 25 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return false;
    const uint32_t width = png_detail::GetBigEndian(bytes.data() + 16),
                   height = png_detail::GetBigEndian(bytes.data() + 20);
    // Bytes 24 and 25 are the bit depth and colour type. The limit of 8192 a side keeps the row
    // buffer below to about 268 MB, whatever sizes a damaged header claims.
    if (bytes[24] != 8 || bytes[25] != 6 || width == 0 || height == 0 || width > 8192 || height > 8192)
        return false;
    std::vector<uint8_t> packed;
    // Length, type and checksum take 12 bytes around the data, so the IHDR at 8 with length 13
    // leads to the next chunk at 33.
    for (size_t at = 8; at + 12 <= bytes.size();)
    {
        const uint32_t length = png_detail::GetBigEndian(bytes.data() + at);
        if (at + 12 + length > bytes.size())
            return false;
        // Data of several IDAT chunks is joined in file order into one zlib stream; other chunk
        // types are stepped over.
        if (std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0)
            packed.insert(packed.end(), bytes.begin() + long(at + 8), bytes.begin() + long(at + 8 + length));
        at += 12 + length;
    }
    std::vector<uint8_t> raw(size_t(height) * (size_t(width) * 4 + 1));
    uLongf rawSize = static_cast<uLongf>(raw.size());
    // Too much data makes uncompress fail, but too little can still return Z_OK, so the unpacked
    // size is compared as well.
    if (uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
        rawSize != raw.size())
        return false;
    picture = TestPicture{int32_t(width), int32_t(height), {}};
    picture.pixels.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint8_t* row = raw.data() + size_t(y) * (size_t(width) * 4 + 1);
        if (row[0] != 0)
            return false;
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint8_t* p = row + 1 + x * 4;
            picture.pixels[size_t(y) * width + x] =
                uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
    return true;
}
}
