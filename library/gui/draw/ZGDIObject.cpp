#include "library/gui/draw/ZGDIObject.h"

#include "library/core/ZException.h"

#include <new>

namespace
{
// A block of zeroed bytes, or null when it cannot be had: the stand-in's "creation failed".
std::unique_ptr<uint8_t[]> AllocateBits(int64_t bytes)
{
    if (bytes <= 0)
        return nullptr;
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]());
}
}

std::unique_ptr<ZGDIObject> ZGDIObject::CreateBitmap(int32_t width, int32_t height)
{
    std::unique_ptr<ZGDIObject> object(new ZGDIObject());
    if (width > 0 && height > 0)
    {
        object->bits_ = AllocateBits(int64_t(width) * height * 4);
        if (object->bits_)
        {
            object->width_ = width;
            object->height_ = height;
            object->stride_ = width * 4;
            object->clip_ = ZRect{0, 0, width - 1, height - 1};
        }
    }
    return object;
}

std::unique_ptr<ZGDIObject> ZGDIObject::CreateIndexedBitmap(int32_t width, int32_t height,
                                                            const std::array<uint32_t, 256>& palette)
{
    std::unique_ptr<ZGDIObject> object(new ZGDIObject());
    object->bitsPerPixel_ = 8;
    object->palette_ = palette;
    if (width > 0 && height > 0)
    {
        const int64_t stride = (int64_t(width) + 3) & ~int64_t(3);
        object->bits_ = AllocateBits(stride * height);
        if (object->bits_)
        {
            object->width_ = width;
            object->height_ = height;
            object->stride_ = static_cast<int32_t>(stride);
            object->clip_ = ZRect{0, 0, width - 1, height - 1};
        }
    }
    return object;
}

void ZGDIObject::CheckInitialized() const
{
    if (!bits_)
        throw ZException(ZString("Specified GDI object is not initialized."), kErrorDrawing);
}
