#include "library/gui/images/ZZIMGFile.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZStream.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/images/ZImageFile.h"
#include "library/gui/images/ZJPEGFile.h"
#include "library/io/streams/ZRangeStream.h"
#include "library/io/streams/ZZlibStream.h"

#include <algorithm>

namespace
{
struct ZimgHeader
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t alphaPeriod = 0;
    int32_t type = 0;
    int32_t part1Bytes = 0;
    int32_t part2Bytes = 0;
};

int32_t ZimgInt(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

ZimgHeader ReadZimgHeaderFields(ZStream& stream)
{
    uint8_t bytes[ZIMGHeaderBytes];
    if (stream.Read(bytes, ZIMGHeaderBytes) != ZIMGHeaderBytes)
        ThrowStreamReadError();
    ZimgHeader header;
    header.width = ZimgInt(bytes + 4);
    header.height = ZimgInt(bytes + 8);
    header.alphaPeriod = ZimgInt(bytes + 12);
    header.type = ZimgInt(bytes + 16);
    header.part1Bytes = ZimgInt(bytes + 20);
    header.part2Bytes = ZimgInt(bytes + 24);
    if (bytes[0] != 'Z' || bytes[1] != 'I' || bytes[2] != 'M' || bytes[3] != 'G' || header.width < 0 ||
        header.width > ZIMGMaxSide || header.height < 0 || header.height > ZIMGMaxSide)
        throw ZException(ZString("ZIMG file is corrupt."));
    return header;
}

// Exactly count bytes from the inflating stream, else the stream read error.
void ReadZimgExact(ZStream& stream, void* buffer, int64_t count)
{
    if (count > 0 && stream.Read(buffer, count) != count)
        ThrowStreamReadError();
}
}

bool ReadZIMGHalf(ZBitmap& bitmap, ZStream& stream)
{
    const ZimgHeader header = ReadZimgHeaderFields(stream);
    if (header.type != 1 || header.width < 2 || header.height < 2 || header.width % 2 != 0 || header.height % 2 != 0)
        return false;
    LoadJPEG(bitmap, stream, 2);
    if (bitmap.GetWidth() == header.width / 2 && bitmap.GetHeight() == header.height / 2)
        return true;
    // A JPEG whose own size differs from the header's is drawn at its own size (as ReadZIMG reads it), not halved.
    bitmap.Free();
    return false;
}

void ReadZIMGHeader(ZBitmap& bitmap, ZStream& stream)
{
    const ZimgHeader header = ReadZimgHeaderFields(stream);
    bitmap.SetSizeWithoutPixels(header.width, header.height);
}

void ReadZIMG(ZBitmap& bitmap, ZStream& stream)
{
    const ZimgHeader header = ReadZimgHeaderFields(stream);
    const int64_t count = int64_t(header.width) * header.height;
    switch (header.type)
    {
    case 0:
    {
        CheckImageSize(header.width, header.height, stream, count * 4 / kMaxInflateRatio);
        bitmap.SetSize(header.width, header.height);
        ZZlibStream inflater;
        inflater.Attach(&stream, false, 100);
        ReadZimgExact(inflater, bitmap.GetPixels(), count * 4);
        inflater.Terminate();
        return;
    }
    case 1:
        LoadJPEG(bitmap, stream);
        return;
    case 2:
    {
        {
            ZRangeStream colour(&stream, header.part1Bytes);
            LoadJPEG(bitmap, colour);
            // The alpha plane starts where the colour part ends, also when the decoder stopped short of it.
            colour.Seek(0, ZStream::kSeekEnd);
        }
        if (bitmap.IsIndexed())
            bitmap.ExpandIndexed();
        uint32_t* pixels = bitmap.GetPixels();
        const int64_t pixelCount = int64_t(bitmap.GetWidth()) * bitmap.GetHeight();
        if (pixels == nullptr || pixelCount == 0)
            return;
        ZRangeStream alphaPart(&stream, header.part2Bytes);
        CheckImageSize(bitmap.GetWidth(), bitmap.GetHeight(), alphaPart, pixelCount / kMaxInflateRatio);
        ZZlibStream inflater;
        inflater.Attach(&alphaPart, false, 100);
        uint8_t piece[4096];
        for (int64_t done = 0; done < pixelCount;)
        {
            const int64_t n = std::min<int64_t>(pixelCount - done, sizeof(piece));
            ReadZimgExact(inflater, piece, n);
            for (int64_t k = 0; k < n; ++k)
                pixels[done + k] = (pixels[done + k] & 0x00FFFFFFu) | uint32_t(piece[k]) << 24;
            done += n;
        }
        inflater.Terminate();
        // First-frame deltas by the header's geometry; every index stays inside the decoded pixels.
        const int64_t frame = int64_t(header.alphaPeriod) * header.width;
        if (header.alphaPeriod > 0 && frame < count)
        {
            for (int64_t i = frame; i < pixelCount; ++i)
            {
                const uint32_t alpha = ((pixels[i] >> 24) + (pixels[i % frame] >> 24) + 128) & 255;
                pixels[i] = (pixels[i] & 0x00FFFFFFu) | alpha << 24;
            }
        }
        return;
    }
    default:
        throw ZException(ZString("Unknown ZIMG file type. Please update the software."));
    }
}
