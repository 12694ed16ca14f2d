#include "library/gui/images/ZTGAFile.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZStream.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/images/ZImageFile.h"
#include "library/io/resources/ZResourceLibrary.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
// The least run-length data of an image: a packet of two bytes or more makes at most 128 pixels.
constexpr int64_t kTgaRlePixelsPerByte = 128;

[[noreturn]] void ThrowTgaCorrupt() { throw ZException(ZString("TGA image file is corrupt.")); }

// Bytes of the stream through a 4096-byte buffer (it may read beyond the image's data).
class TgaByteReader
{
public:
    explicit TgaByteReader(ZStream& stream) : stream_(stream) {}

    // Up to count bytes; fewer only at the end of the data.
    int64_t Read(uint8_t* out, int64_t count)
    {
        int64_t done = 0;
        while (done < count)
        {
            if (position_ == filled_ && !Refill())
                break;
            const int64_t n = std::min(count - done, filled_ - position_);
            std::memcpy(out + done, buffer_ + position_, static_cast<size_t>(n));
            position_ += n;
            done += n;
        }
        return done;
    }
    // Exactly count bytes, else "Could not read the required data from stream.".
    void ReadExact(uint8_t* out, int64_t count)
    {
        if (Read(out, count) != count)
            ThrowStreamReadError();
    }
    int64_t Buffered() const { return filled_ - position_; }
    uint8_t ReadByte()
    {
        uint8_t b = 0;
        ReadExact(&b, 1);
        return b;
    }

private:
    bool Refill()
    {
        const int64_t got = stream_.Read(buffer_, sizeof(buffer_));
        position_ = 0;
        filled_ = got > 0 ? got : 0;
        return filled_ > 0;
    }

    ZStream& stream_;
    uint8_t buffer_[4096];
    int64_t position_ = 0;
    int64_t filled_ = 0;
};

// A true-colour value of the given bytes per pixel as a 32-bit pixel.
uint32_t TgaTrueColor(const uint8_t* v, int32_t bytes)
{
    switch (bytes)
    {
    case 4:
        return uint32_t(v[3]) << 24 | uint32_t(v[2]) << 16 | uint32_t(v[1]) << 8 | v[0];
    case 3:
        return 0xFF000000u | uint32_t(v[2]) << 16 | uint32_t(v[1]) << 8 | v[0];
    case 2:
    {
        const uint32_t w = uint32_t(v[0]) | uint32_t(v[1]) << 8;
        const uint32_t blue = (w & 31) << 3, green = ((w >> 5) & 31) << 3, red = ((w >> 10) & 31) << 3;
        return ((w & 0x8000u) != 0 ? 0x80000000u : 0u) | red << 16 | green << 8 | blue;
    }
    default:
        return 0xFF000000u | uint32_t(v[0]) * 0x010101u;
    }
}

// Run-length packets of count values of valueBytes each, value i handed to store(i, bytes). Packets run across row
// ends; decoding stops once count values exist. shortRaw: the message of a raw packet whose bytes are missing.
template <class Store>
void DecodeTgaRle(TgaByteReader& reader, int64_t count, int32_t valueBytes, bool corruptOnShortRaw, Store&& store)
{
    uint8_t value[4] = {};
    for (int64_t i = 0; i < count;)
    {
        const uint8_t header = reader.ReadByte();
        const int64_t n = std::min<int64_t>((header & 127) + 1, count - i);
        if ((header & 128) != 0)
        {
            reader.ReadExact(value, valueBytes);
            for (int64_t k = 0; k < n; ++k)
                store(i++, value);
            continue;
        }
        for (int64_t k = 0; k < n; ++k)
        {
            if (reader.Read(value, valueBytes) != valueBytes)
            {
                if (corruptOnShortRaw)
                    ThrowTgaCorrupt();
                ThrowStreamReadError();
            }
            store(i++, value);
        }
    }
}

void ResetTgaClip(ZBitmap& bitmap) { bitmap.SetClipRect(ZRect{0, 0, bitmap.GetWidth() - 1, bitmap.GetHeight() - 1}); }
}

void LoadTGA(ZBitmap& bitmap, ZStream& stream, bool expandPalette)
{
    bitmap.Free();
    uint8_t header[18];
    if (stream.Read(header, 18) != 18)
        throw ZException(ZString("Invalid file contents. No TGA header present."), kErrorInvalidData);
    TgaByteReader reader(stream);
    if (header[0] != 0)
    {
        uint8_t skipped[255];
        reader.ReadExact(skipped, header[0]);
    }
    const bool colorMapped = header[1] != 0;
    const bool rle = (header[2] & 8) != 0;
    const int32_t mapLength = header[5] | header[6] << 8;
    const int32_t mapEntryBits = header[7];
    const int32_t width = header[12] | header[13] << 8;
    const int32_t height = header[14] | header[15] << 8;
    const int32_t depth = header[16];
    const bool topFirst = (header[17] & 32) != 0;
    const int64_t count = int64_t(width) * height;

    if (colorMapped)
    {
        if (mapLength > 256 || mapEntryBits < 24)
            throw ZException(ZString("Invalid file contents. Invalid TGA header."), kErrorInvalidData);
        if (width == 0 || height == 0)
            return;
        std::array<uint32_t, 256> palette;
        palette.fill(0xFFFFFFFFu);
        if (mapEntryBits == 32 || mapEntryBits == 24)
        {
            const int32_t entryBytes = mapEntryBits / 8;
            uint8_t entry[4];
            for (int32_t i = 0; i < mapLength; ++i)
            {
                reader.ReadExact(entry, entryBytes);
                palette[i] = TgaTrueColor(entry, entryBytes);
            }
        }
        CheckImageSize(width, height, stream, rle ? count / kTgaRlePixelsPerByte : count, reader.Buffered());
        if (expandPalette)
        {
            bitmap.SetSize(width, height);
            uint32_t* pixels = bitmap.GetPixels();
            if (rle)
            {
                DecodeTgaRle(reader, count, 1, false, [&](int64_t i, const uint8_t* v) { pixels[i] = palette[v[0]]; });
            }
            else
            {
                uint8_t piece[4096];
                for (int64_t done = 0; done < count;)
                {
                    const int64_t n = std::min<int64_t>(count - done, sizeof(piece));
                    if (reader.Read(piece, n) != n)
                        ThrowTgaCorrupt();
                    for (int64_t k = 0; k < n; ++k)
                        pixels[done + k] = palette[piece[k]];
                    done += n;
                }
            }
        }
        else
        {
            bitmap.SetSizeIndexedWithSystemBitmap(width, height, palette);
            uint8_t* indices = bitmap.GetIndices();
            const ptrdiff_t stride = bitmap.GetIndexStride();
            if (rle)
            {
                DecodeTgaRle(reader, count, 1, true,
                             [&](int64_t i, const uint8_t* v) { indices[(i / width) * stride + i % width] = v[0]; });
            }
            else
            {
                for (int32_t y = 0; y < height; ++y)
                    if (reader.Read(indices + y * stride, width) != width)
                        ThrowTgaCorrupt();
            }
        }
    }
    else
    {
        if (width == 0 || height == 0)
            return;
        const int32_t valueBytes = depth == 32 || depth == 24 || depth == 16 || depth == 8 ? depth / 8 : 0;
        // Other depths read no pixel data (the image stays white); they are held to the run-length bound all the
        // same, so that a few bytes cannot ask for a huge bitmap.
        const int64_t minimum = rle || valueBytes == 0 ? count / kTgaRlePixelsPerByte : count * valueBytes;
        CheckImageSize(width, height, stream, minimum, reader.Buffered());
        bitmap.SetSize(width, height);
        uint32_t* pixels = bitmap.GetPixels();
        if (valueBytes != 0 && rle)
        {
            DecodeTgaRle(reader, count, valueBytes, false,
                         [&](int64_t i, const uint8_t* v) { pixels[i] = TgaTrueColor(v, valueBytes); });
        }
        else if (valueBytes == 4)
        {
            // Plain 32-bit data is the pixels' own memory order.
            if (reader.Read(reinterpret_cast<uint8_t*>(pixels), count * 4) != count * 4)
                ThrowTgaCorrupt();
        }
        else if (valueBytes != 0)
        {
            uint8_t value[4];
            for (int64_t i = 0; i < count; ++i)
            {
                reader.ReadExact(value, valueBytes);
                pixels[i] = TgaTrueColor(value, valueBytes);
            }
        }
    }
    if (!topFirst)
        bitmap.FlipVertical();
    ResetTgaClip(bitmap);
}

void LoadTGAResource(ZBitmap& bitmap, ZResourceLibrary& library, ZResource& resource, bool expandPalette)
{
    LoadTGA(bitmap, library.GetResourceStream(resource), expandPalette);
}
