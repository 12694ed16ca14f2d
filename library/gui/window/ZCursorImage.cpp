/*
 * Maps cursor kinds to the shapes shown for them, decodes the built-in pictures and turns a
 * picture into cursor pixels. GetBuiltIn fills a static array once by calling DecodeBuiltIn for
 * the standard kinds, which inflates compiled-in data and loads it as a TGA image.
 * BuildCursorPixels then applies the image's own alpha threshold, and the attachment slots let a
 * window system keep the cursor it made with the image.
 */
#include "library/gui/window/ZCursorImage.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/images/ZTGAFile.h"
#include "library/io/streams/ZZlibStream.h"

#include <mutex>

ZCursorKind StandardCursorOfKind(ZCursorKind kind)
{
    // Switches on the number because 6, 7 and 8 have no enumerator of their own.
    switch (int32_t(kind))
    {
    case 6:
    case 7:
    case 8:
        return ZCursorKind::Arrow;
    case int32_t(ZCursorKind::HandAlternate):
        return ZCursorKind::Hand;
    default:
        return IsStandardCursorKind(kind) ? kind : ZCursorKind::Arrow;
    }
}

ZCursorAttachment* ZCursorImage::FindAttached(int32_t key) const { return slots_.GetObject(key); }

bool ZCursorImage::Attach(int32_t key, std::unique_ptr<ZCursorAttachment> object)
{
    return slots_.SetObject(key, std::move(object));
}

void ZCursorImage::Detach(int32_t key) { slots_.Clear(key); }

std::vector<uint32_t> ZCursorImage::BuildCursorPixels() const
{
    const int32_t w = image.GetWidth(), h = image.GetHeight();
    // Starts out transparent, so the loop writes only the opaque pixels. A negative size counts as
    // 0, since it would wrap to a huge size_t.
    std::vector<uint32_t> pixels(size_t(std::max(0, w)) * size_t(std::max(0, h)), 0u);
    if (image.GetPixels() == nullptr)
        return pixels;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            const uint32_t p = image.PixelAt(x, y);
            // With a threshold of 50, 0x32102030 (alpha 50) becomes 0xFF102030, while 0x31102030
            // (alpha 49) stays 0. Full alpha also means the colour needs no premultiplying.
            if (int32_t(p >> 24) >= alphaThreshold)
                pixels[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | (p & 0x00FFFFFFu);
        }
    return pixels;
}

namespace
{
struct ZBuiltInCursorData
{
    const uint8_t* data;
    int32_t size;
    int32_t hotX, hotY;
};
#include "library/gui/window/ZBuiltInCursors.inc"
}  // namespace

void ZCursorImage::DecodeBuiltIn(ZCursorKind kind, ZBitmap& bitmap, int16_t& hotX, int16_t& hotY)
{
    if (!IsStandardCursorKind(kind))
        throw ZException(ZString("No built-in cursor picture of this kind."));
    // The kind's number is the table index, so the order of the table has to follow the
    // enumeration; the check above keeps the index in range.
    const ZBuiltInCursorData& entry = kBuiltInCursorTable[size_t(int32_t(kind))];
    ZMemoryStream packed;
    packed.AttachMemory(const_cast<uint8_t*>(entry.data), entry.size);
    ZZlibStream inflater;
    inflater.Attach(&packed, false, 100);
    LoadTGA(bitmap, inflater, true);
    hotX = int16_t(entry.hotX);
    hotY = int16_t(entry.hotY);
}

ZCursorImage* ZCursorImage::GetBuiltIn(ZCursorKind kind)
{
    if (!IsStandardCursorKind(kind))
        return nullptr;
    static std::array<ZCursorImage, kStandardCursorKinds> images;
    static std::once_flag decoded;
    // call_once counts only a run that returns. Catching the error inside the loop lets the
    // remaining pictures load after a bad one and keeps the next call from decoding them again.
    std::call_once(decoded,
                   []
                   {
                       for (int32_t k = 0; k < kStandardCursorKinds; ++k)
                       {
                           ZCursorImage& image = images[size_t(k)];
                           image.alphaThreshold = kStyleCursorAlphaThreshold;
                           try
                           {
                               DecodeBuiltIn(ZCursorKind(k), image.image, image.hotX, image.hotY);
                           }
                           catch (const ZException&)
                           {
                               image.image.Free();  // built-in data that cannot be read: an empty cursor
                           }
                       }
                   });
    // The image is shared and lives as long as the process, so an attachment made through this
    // pointer is seen by the other callers too.
    return &images[size_t(int32_t(kind))];
}
