#pragma once
// The product's editor images: the table of names, pixel sizes and container kinds (ZProductImageList.inc), the
// embedded ZIMG file of each (product/images, drawn by tools/artwork) and the once-per-process registration with
// the drawing layer's image registry.
//
// Threads: RegisterImages runs on the editor (GUI) thread; the table and the files are constant.

#include "library/core/strings/ZString.h"

#include <cstdint>

struct ZProductImageInfo
{
    const char* name;
    int32_t width;
    int32_t height;
    int32_t kind;  // 0 zlib-compressed pixels, 1 JPEG
};

class ZProductImages
{
public:
    static constexpr int32_t kCount = 37;
    static constexpr int32_t kHeaderBytes = 36;
    // In registration order.
    static const ZProductImageInfo kImages[kCount];

    // The registry's registration entry: name, the image's bytes (constant, living as long as the module) and
    // their count. Installed by the drawing layer; null registers nothing.
    using Registrar = void (*)(const ZString& name, const uint8_t* bytes, int64_t size);
    static void SetRegistrar(Registrar registrar);

    // Registers every image once per process, in table order, with the installed registrar; later calls
    // return at once.
    static void RegisterImages();
    // Hands every image, in table order, to registrar (no once-only flag).
    static void RegisterImagesWith(Registrar registrar);
    // Whether RegisterImages has run.
    static bool AreRegistered();

    // The image of that name (exact match), or null.
    static const ZProductImageInfo* Find(const ZString& name);
    // The whole stored ZIMG file of image index (header and data) and its size in bytes.
    static const uint8_t* GetFile(int32_t index);
    static int64_t GetFileSize(int32_t index);
};
