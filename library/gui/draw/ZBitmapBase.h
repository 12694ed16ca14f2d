#pragma once
// The header that bitmaps and alpha masks share: size, inclusive clip rectangle, flags, pixel density, eight
// attachment slots and the texture a GPU drawer keeps for the raster. GUI thread only.

#include "library/core/containers/ZAttachedSlots.h"
#include "library/gui/draw/ZDrawTypes.h"

#include <cstdint>
#include <memory>

// An object attached to a raster, owned by its slot. Destroyed through this base.
class ZBitmapAttachment
{
public:
    virtual ~ZBitmapAttachment() = default;
};

// The texture a GPU drawer makes of a raster; the raster owns it and deletes it through this base.
class ZBitmapTexture
{
public:
    virtual ~ZBitmapTexture() = default;
};

class ZBitmapBase
{
public:
    // Bits of the flags.
    static constexpr uint8_t kChanged = 0x01;  // pixels or size changed since the texture was made
    static constexpr uint8_t kNearestFilter = 0x02;  // a GPU drawer filters reductions by nearest neighbour
    static constexpr uint8_t kScalable = 0x04;  // painters show it at the drawer's scale over the pixel density

    static constexpr int32_t kAttachmentSlots = 8;
    using Attachments = ZAttachedSlots<ZBitmapAttachment, kAttachmentSlots>;

    ZBitmapBase() = default;
    ZBitmapBase(const ZBitmapBase&) = delete;
    ZBitmapBase& operator=(const ZBitmapBase&) = delete;
    // Deletes the attached objects and the texture.
    virtual ~ZBitmapBase();

    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    const ZRect& GetClipRect() const { return clip_; }

    uint8_t GetFlags() const { return flags_; }
    void SetFlags(uint8_t flags) { flags_ = flags; }
    bool IsChanged() const { return (flags_ & kChanged) != 0; }
    void MarkChanged() { flags_ |= kChanged; }
    void ClearChanged() { flags_ &= static_cast<uint8_t>(~kChanged); }

    int8_t GetPixelDensity() const { return pixelDensity_; }
    void SetPixelDensity(int8_t density) { pixelDensity_ = density; }

    Attachments& GetAttachments() { return attachments_; }

    ZBitmapTexture* GetTexture() const { return texture_.get(); }
    void SetTexture(std::unique_ptr<ZBitmapTexture> texture) { texture_ = std::move(texture); }

    // Intersects an inclusive rectangle with the clip rectangle in place; true when the result is empty.
    bool ClipRect(ZRect& rect) const;

protected:
    // Size 0 x 0 and the empty clip.
    void ResetGeometry();
    void SetGeometry(int32_t width, int32_t height);
    void DeleteTexture() { texture_.reset(); }

    int32_t width_ = 0;
    int32_t height_ = 0;
    ZRect clip_{0, 0, -1, -1};
    uint8_t flags_ = kScalable;
    int8_t pixelDensity_ = 1;

private:
    std::unique_ptr<ZBitmapTexture> texture_;
    Attachments attachments_;  // declared last: destroyed before the texture
};
