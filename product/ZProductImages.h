#pragma once
// The product's editor images: the table of names, pixel sizes, container kinds and stored sizes, the ZIMG
// header each stored image carries, and the once-per-process registration with the drawing layer's image
// registry. The pixel artwork arrives with the drawing layer; until then each image registers as its header.
//
// Threads: RegisterImages runs on the editor (GUI) thread; the table is constant.

#include "library/core/strings/ZString.h"

#include <cstdint>

struct ZProductImageInfo
{
    const char* name;
    int32_t width;
    int32_t height;
    int32_t kind;  // 0 zlib-compressed pixels, 1 JPEG
    int32_t storedBytes;  // the whole stored ZIMG file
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
    // The 36-byte little-endian ZIMG header as stored for the image: magic, width, height, alpha delta period 0,
    // kind, first part (stored size - 36 for kind 0, else 0), second part 0, two fields of all bits set.
    static void WriteHeader(const ZProductImageInfo& image, uint8_t out[kHeaderBytes]);
};
