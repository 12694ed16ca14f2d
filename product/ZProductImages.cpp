/*
 * Hands the embedded images to a registrar callback as name, bytes and size; the name table and
 * both extern arrays share one index, so their orders must match.
 */
#include "product/ZProductImages.h"

#include <atomic>
#include <cstring>

// The embedded files, in table order (generated from product/images by aurovane_embed_images from the same list).
extern const unsigned char* const AurovaneImage[];
extern const long long AurovaneImageSizes[];

const ZProductImageInfo ZProductImages::kImages[kCount] = {
#include "product/ZProductImageList.inc"
};

namespace
{
std::atomic<ZProductImages::Registrar> RegistrarHook{nullptr};
std::atomic<bool> Registered{false};
}  // namespace

// Has to precede the first RegisterImages, which uses up the single pass even while the hook is
// null.
void ZProductImages::SetRegistrar(Registrar registrar) { RegistrarHook.store(registrar); }

void ZProductImages::RegisterImages()
{
    // The exchange lets one of several concurrent callers through; the others may return before
    // registration has finished.
    if (Registered.exchange(true))
        return;
    RegisterImagesWith(RegistrarHook.load());
}

void ZProductImages::RegisterImagesWith(Registrar registrar)
{
    if (registrar == nullptr)
        return;
    for (int32_t i = 0; i < kCount; ++i)
        registrar(ZString::Literal(kImages[i].name, int32_t(std::strlen(kImages[i].name))), GetFile(i), GetFileSize(i));
}

// Turns true as RegisterImages starts; a direct RegisterImagesWith leaves it unchanged.
bool ZProductImages::AreRegistered() { return Registered.load(); }

const ZProductImageInfo* ZProductImages::Find(const ZString& name)
{
    for (const ZProductImageInfo& image : kImages)
        if (name == ZString(image.name))
            return &image;
    return nullptr;
}

// No range check: index must lie in 0 .. kCount - 1.
const uint8_t* ZProductImages::GetFile(int32_t index) { return AurovaneImage[index]; }

int64_t ZProductImages::GetFileSize(int32_t index) { return AurovaneImageSizes[index]; }
