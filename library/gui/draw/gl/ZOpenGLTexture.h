#pragma once
// ZOpenGLTexture: the GL texture that holds a copy of a ZBitmap or a ZAlphaMask for the OpenGL drawer. The image
// owns its descriptor and deletes it with itself; a descriptor may hold sub-textures, one per source rectangle,
// kept sorted by that rectangle. Every texture lives in the share group of the global context, so one upload
// serves every window. GUI thread only, with a context current, except the queue of names to delete: a released
// texture's name waits under the texture lock until the next DeletePending (a frame begin, a window closing).

#include "library/gui/draw/ZBitmapBase.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZAlphaMask;
class ZBitmap;

class ZOpenGLTexture : public ZBitmapTexture
{
public:
    // Bits of the flags.
    static constexpr uint8_t kUploaded = 0x01;
    static constexpr uint8_t kNoSmoothing = 0x02;

    // Generates the GL name and joins the live textures.
    ZOpenGLTexture();
    // Leaves the live textures, queues the name for deletion (dropped without a global context) and deletes the
    // sub-textures.
    ~ZOpenGLTexture() override;
    ZOpenGLTexture(const ZOpenGLTexture&) = delete;
    ZOpenGLTexture& operator=(const ZOpenGLTexture&) = delete;

    // The whole-image descriptor of a bitmap or mask, and whether it must be uploaded (new, or the image changed:
    // then its sub-textures are gone). A zero-sized image gives false and leaves out untouched.
    static bool CreateDescriptor(ZBitmapBase& image, ZOpenGLTexture*& out);
    // The uploaded whole-bitmap texture, or null for an empty bitmap.
    static ZOpenGLTexture* CreateTexture(const ZBitmap& bitmap, bool repeat);
    // The texture to draw the src part of a bitmap; may rewrite src to address a sub-texture. Null when none.
    static ZOpenGLTexture* Get(const ZBitmap& bitmap, ZRect& src, bool repeat);
    // The alpha texture of a whole mask, or null for an empty mask.
    static ZOpenGLTexture* GetAlphaMask(const ZAlphaMask& mask);

    static void Upload(ZOpenGLTexture& texture, const ZBitmap& bitmap, bool repeat);
    static void UploadAlphaMask(ZOpenGLTexture& texture, const ZAlphaMask& mask);
    // Throws "Error loading OpenGL texture: " plus GLU's text on a GL error; else sets filtering and wrapping.
    static void CheckError(ZOpenGLTexture& texture, bool repeat);
    // Deletes the queued names; a context sharing the global objects must be current.
    static void DeletePending();
    // Forgets every live texture's owner and deletes every descriptor (GUI shutdown).
    static void ReleaseAll();

    // Sorted sub-texture lists: the entry with the key in positions first..last, or -1.
    static int32_t FindInCache(int32_t first, int32_t last, const std::vector<ZOpenGLTexture*>& list, const ZRect& key);

    // Process-wide: GL_MAX_TEXTURE_SIZE as read by the surface set-up, and whether textures may have any size
    // (cleared when the driver refuses an exact size, or the maximum is small).
    static int32_t& MaxTextureSize();
    static bool& AnySizeTextures();
    static int32_t GetLiveCount();
    static int32_t GetPendingCount();
    static int32_t GetUploadCount();

    uint32_t GetName() const { return name_; }
    uint8_t GetFlags() const { return flags_; }
    int32_t GetImageWidth() const { return imageWidth_; }
    int32_t GetImageHeight() const { return imageHeight_; }
    int32_t GetTextureWidth() const { return textureWidth_; }
    int32_t GetTextureHeight() const { return textureHeight_; }
    double GetUScale() const { return uScale_; }
    double GetVScale() const { return vScale_; }
    const ZRect& GetKey() const { return key_; }
    const std::vector<ZOpenGLTexture*>& GetSubTextures() const { return subTextures_; }

private:
    friend class ZOpenGLTextureCache;
    const ZBitmapBase* owner_ = nullptr;
    uint32_t name_ = 0;
    uint8_t flags_ = 0;
    int32_t imageWidth_ = 0;
    int32_t imageHeight_ = 0;
    int32_t textureWidth_ = 0;
    int32_t textureHeight_ = 0;
    double uScale_ = 1.0;
    double vScale_ = 1.0;
    ZRect key_;
    std::vector<ZOpenGLTexture*> subTextures_;  // owned, sorted by key
};

// Keeps a sub-texture list sorted by key (left, top, right, bottom; the first differing field decides).
class ZOpenGLTextureCache
{
public:
    // Inserts before the first entry with a greater key; returns the position.
    static int32_t Insert(std::vector<ZOpenGLTexture*>& list, ZOpenGLTexture* texture);
    // The first position in first..last whose key is not less than the texture's.
    static int32_t LowerBound(int32_t first, int32_t last, const std::vector<ZOpenGLTexture*>& list,
                              const ZOpenGLTexture* texture);
    static bool KeyLess(const ZRect& a, const ZRect& b);
};
