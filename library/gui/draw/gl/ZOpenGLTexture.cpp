/*
 * Keeps OpenGL textures as cached state of bitmaps and alpha masks, uploading pixels on first use
 * or after the image has changed. Drawing code enters through Get or GetAlphaMask; both go through
 * CreateDescriptor, which finds or refreshes the descriptor held in the image's own slot, and then
 * upload if needed. A bitmap's descriptor may also own a sorted list of sub-textures for single
 * rectangles. Destroying a descriptor just queues its GL name, and DeletePending later frees the
 * queue in one call. The live list lets ReleaseAll drop every descriptor.
 */
#include "library/gui/draw/gl/ZOpenGLTexture.h"

#include "library/core/ZException.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/draw/ZBitmap.h"
#include "platform/gl/ZGLContext.h"
#include "platform/gl/ZGLFunctions.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace gl = platform::gl;

namespace
{
// Guards the pending names and, since images may die on any thread, the live list too.
std::mutex& TextureLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<ZOpenGLTexture*>& LiveTextures()
{
    static std::vector<ZOpenGLTexture*> live;
    return live;
}

std::vector<uint32_t>& PendingNames()
{
    static std::vector<uint32_t> names;
    return names;
}

int32_t glTextureUploads = 0;

// Each dimension below 3 kept, else the next power of two.
int32_t TexturePowerOfTwo(int32_t size)
{
    // The smallest sizes stay as they are; 3 becomes 4, 100 becomes 128 and 64 stays 64. The 1 <<
    // 30 bound stops the shift before it would overflow a signed 32-bit value.
    if (size < 3)
        return size;
    int32_t p = 1;
    while (p < size && p < (1 << 30))
        p <<= 1;
    return p;
}
}  // namespace

int32_t& ZOpenGLTexture::MaxTextureSize()
{
    // Starts at the largest int32_t, so no bitmap counts as oversized until a caller stores a real
    // limit through the returned reference.
    static int32_t size = 0x7fffffff;
    return size;
}

bool& ZOpenGLTexture::AnySizeTextures()
{
    static bool any = true;
    return any;
}

int32_t ZOpenGLTexture::GetLiveCount()
{
    std::lock_guard<std::mutex> lock(TextureLock());
    return int32_t(LiveTextures().size());
}

int32_t ZOpenGLTexture::GetPendingCount()
{
    std::lock_guard<std::mutex> lock(TextureLock());
    return int32_t(PendingNames().size());
}

int32_t ZOpenGLTexture::GetUploadCount() { return glTextureUploads; }

ZOpenGLTexture::ZOpenGLTexture() : name_(gl::GenTexture())
{
    std::lock_guard<std::mutex> lock(TextureLock());
    LiveTextures().push_back(this);
}

// Makes no GL delete call, because an image can die on a thread with no current context. The name
// is queued for DeletePending, and dropped if no global context exists.
ZOpenGLTexture::~ZOpenGLTexture()
{
    {
        std::lock_guard<std::mutex> lock(TextureLock());
        auto& live = LiveTextures();
        const auto found = std::find(live.begin(), live.end(), this);
        if (found != live.end())
            live.erase(found);
        if (gl::HasGlobal() && name_ != 0)
            PendingNames().push_back(name_);
    }
    // Runs after the lock is released: each sub-texture's destructor takes the same non-recursive
    // mutex and would deadlock inside the block above.
    for (ZOpenGLTexture* sub : subTextures_)
        delete sub;
}

// Returns true when the descriptor is new or stale and its pixels must be uploaded. On false, out
// is either the reusable descriptor or, for an empty image, left untouched, so callers must set it
// to null first.
bool ZOpenGLTexture::CreateDescriptor(ZBitmapBase& image, ZOpenGLTexture*& out)
{
    return ZContainExceptions(
        "ZOpenGLTexture::CreateDescriptor",
        [&]
        {
            if (image.GetWidth() <= 0 || image.GetHeight() <= 0)
                return false;
            auto* existing = static_cast<ZOpenGLTexture*>(image.GetTexture());
            if (existing != nullptr && !image.IsChanged())
            {
                out = existing;
                return false;
            }
            image.ClearChanged();
            if (existing == nullptr)
            {
                // The image owns the descriptor from here on; the raw pointers handed out are
                // borrowed and end with the image or its slot.
                image.SetTexture(std::make_unique<ZOpenGLTexture>());
                existing = static_cast<ZOpenGLTexture*>(image.GetTexture());
                existing->owner_ = &image;
            }
            out = existing;
            existing->key_ = ZRect{0, 0, image.GetWidth() - 1, image.GetHeight() - 1};
            // The changed mark on the image is already cleared, so this flag carries the need to
            // upload forward. Get may refresh a descriptor for a sub-texture without uploading the
            // whole bitmap, and a later CreateTexture still sees that the upload is due.
            existing->flags_ &= static_cast<uint8_t>(~kUploaded);
            // Sub-textures hold copies of the old pixels, so they go as soon as the image changes.
            for (ZOpenGLTexture* sub : existing->subTextures_)
                delete sub;
            existing->subTextures_.clear();
            return true;
        },
        false);
}

ZOpenGLTexture* ZOpenGLTexture::CreateTexture(const ZBitmap& bitmap, bool repeat)
{
    ZOpenGLTexture* d = nullptr;
    // The descriptor is cache state of the image: drawing a const bitmap may still make or refresh it.
    const bool needs = CreateDescriptor(const_cast<ZBitmap&>(bitmap), d);
    if (d == nullptr)
        return nullptr;
    if (!needs && (d->flags_ & kUploaded) != 0)
        return d;
    d->owner_ = &bitmap;
    ZContainExceptions("ZOpenGLTexture::Get (create texture)", [&] { Upload(*d, bitmap, repeat); });
    return d;
}

void ZOpenGLTexture::Upload(ZOpenGLTexture& texture, const ZBitmap& bitmap, bool repeat)
{
    ++glTextureUploads;
    // Set before the upload is tried, so one that throws is not repeated on each draw;
    // CreateDescriptor clears the flag once the image changes.
    texture.flags_ = static_cast<uint8_t>((texture.flags_ | kUploaded) & ~kNoSmoothing);
    texture.flags_ |= static_cast<uint8_t>(bitmap.GetFlags() & ZBitmapBase::kNearestFilter);
    gl::BindTexture(texture.name_);
    const int32_t w = bitmap.GetWidth();
    const int32_t h = bitmap.GetHeight();
    texture.imageWidth_ = texture.textureWidth_ = w;
    texture.imageHeight_ = texture.textureHeight_ = h;
    texture.uScale_ = texture.vScale_ = 1.0;
    // An indexed bitmap is drawn through its palette.
    ZBitmap expanded;
    const ZBitmap* source = &bitmap;
    if (bitmap.IsIndexed())
    {
        expanded.CopyFrom(bitmap);
        expanded.ExpandIndexed();
        source = &expanded;
    }
    // Only a refusal within the driver's limits means it takes no exact sizes: an oversized bitmap says nothing.
    if (AnySizeTextures() && w <= MaxTextureSize() && h <= MaxTextureSize())
    {
        // Clears any error left by earlier GL calls, so that the check after TexImage speaks for
        // this upload alone.
        gl::GetError();
        gl::TexImage(gl::kRGBA, w, h, gl::kBGRA, source->GetPixels());
        if (gl::GetError() == 0)
        {
            CheckError(texture, repeat);
            return;
        }
        // Remembered for the whole process: later uploads skip the exact-size attempt and go
        // straight to a power-of-two texture.
        AnySizeTextures() = false;
    }
    texture.textureWidth_ = TexturePowerOfTwo(w);
    texture.textureHeight_ = TexturePowerOfTwo(h);
    ZBitmap padded;
    // A repeating texture wraps at its own edge, where padding would show as a seam. The image is
    // stretched to fill the texture instead, and both scales stay 1.0.
    if (repeat)
        padded.ResampleFrom(*source, texture.textureWidth_, texture.textureHeight_, ZInterpolation::Bilinear);
    else
    {
        padded.SetSize(texture.textureWidth_, texture.textureHeight_);
        for (int32_t y = 0; y < texture.textureHeight_; ++y)
        {
            // Padding repeats the last row and column, so linear filtering at the image's edge
            // blends with the same colour. A 100 by 60 image in a 128 by 64 texture gets columns
            // 100 to 127 from column 99 and rows 60 to 63 from row 59; the scales become 0.78125
            // and 0.9375.
            const uint32_t* row = &source->PixelAt(0, std::min(y, h - 1));
            uint32_t* out = &padded.PixelAt(0, y);
            std::memcpy(out, row, size_t(w) * 4);
            std::fill(out + w, out + texture.textureWidth_, row[w - 1]);
        }
        texture.uScale_ = double(w) / texture.textureWidth_;
        texture.vScale_ = double(h) / texture.textureHeight_;
    }
    gl::TexImage(gl::kRGBA, texture.textureWidth_, texture.textureHeight_, gl::kBGRA, padded.GetPixels());
    CheckError(texture, repeat);
}

void ZOpenGLTexture::UploadAlphaMask(ZOpenGLTexture& texture, const ZAlphaMask& mask)
{
    ++glTextureUploads;
    texture.flags_ = static_cast<uint8_t>((texture.flags_ | kUploaded) & ~kNoSmoothing);
    texture.flags_ |= static_cast<uint8_t>(mask.GetFlags() & ZBitmapBase::kNearestFilter);
    gl::BindTexture(texture.name_);
    const int32_t w = mask.GetWidth();
    const int32_t h = mask.GetHeight();
    texture.imageWidth_ = w;
    texture.imageHeight_ = h;
    // Masks are always padded, whatever the driver allows: a glyph's few bytes cost little.
    texture.textureWidth_ = std::max(4, TexturePowerOfTwo(w));
    // The floor of 4 matters for sizes 1 and 2, which TexturePowerOfTwo leaves alone: a 5 by 2
    // mask gets an 8 by 4 texture. It also keeps each one-byte-per-pixel row a multiple of four
    // bytes, matching OpenGL's default unpack alignment.
    texture.textureHeight_ = std::max(4, TexturePowerOfTwo(h));
    texture.uScale_ = double(w) / texture.textureWidth_;
    texture.vScale_ = double(h) / texture.textureHeight_;
    std::vector<uint8_t> buffer(size_t(texture.textureWidth_) * size_t(texture.textureHeight_));
    for (int32_t y = 0; y < texture.textureHeight_; ++y)
    {
        const uint8_t* row = &mask.CoverageAt(0, std::min(y, h - 1));
        uint8_t* out = buffer.data() + size_t(y) * size_t(texture.textureWidth_);
        std::memcpy(out, row, size_t(w));
        std::fill(out + w, out + texture.textureWidth_, row[w - 1]);
    }
    gl::TexImage(gl::kAlpha, texture.textureWidth_, texture.textureHeight_, gl::kAlpha, buffer.data());
    CheckError(texture, false);
}

// Finishes an upload and expects the texture to be still bound, since the parameters apply to the
// bound texture. Both the throwing and the normal path leave nothing bound.
void ZOpenGLTexture::CheckError(ZOpenGLTexture&, bool repeat)
{
    const uint32_t code = gl::GetError();
    if (code != 0)
    {
        gl::BindTexture(0);
        throw ZException(ZString("Error loading OpenGL texture: ") + ZString::FromCString(gl::ErrorText(code).c_str()));
    }
    gl::TexParameter(gl::kMagFilter, int32_t(gl::kLinear));
    // OpenGL's default minifying filter needs mipmaps, and none are uploaded here, so without this
    // the texture would be incomplete.
    gl::TexParameter(gl::kMinFilter, int32_t(gl::kLinear));
    const auto wrap = int32_t(repeat ? gl::kRepeat : gl::kClampToEdge);
    gl::TexParameter(gl::kWrapS, wrap);
    gl::TexParameter(gl::kWrapT, wrap);
    gl::BindTexture(0);
}

// The edges of src are inclusive. If the whole bitmap's texture is returned, src is left alone and
// still counts in bitmap pixels; for a non-repeating sub-texture it is rewritten to that texture's
// own pixels.
ZOpenGLTexture* ZOpenGLTexture::Get(const ZBitmap& bitmap, ZRect& src, bool repeat)
{
    return ZContainExceptions(
        "ZOpenGLTexture::Get",
        [&]() -> ZOpenGLTexture*
        {
            const int32_t w = bitmap.GetWidth();
            const int32_t h = bitmap.GetHeight();
            if (w <= 0 || h <= 0)
                return nullptr;
            const bool whole = src.left == 0 && src.top == 0 && src.right == w - 1 && src.bottom == h - 1;
            if (whole)
                return CreateTexture(bitmap, repeat);
            if (!repeat && w <= MaxTextureSize() && h <= MaxTextureSize())
                return CreateTexture(bitmap, false);
            // A sub-texture holding exactly src (repeated patterns, or a bitmap too large for one texture).
            ZOpenGLTexture* d = nullptr;
            CreateDescriptor(const_cast<ZBitmap&>(bitmap), d);
            if (d == nullptr)
                return nullptr;
            ZRect part = src;
            // Clamping keeps the row copies below inside the source bitmap.
            part.left = std::clamp(part.left, 0, w - 1);
            part.right = std::clamp(part.right, 0, w - 1);
            part.top = std::clamp(part.top, 0, h - 1);
            part.bottom = std::clamp(part.bottom, 0, h - 1);
            if (part.IsEmpty())
                return nullptr;
            const int32_t found = FindInCache(0, int32_t(d->subTextures_.size()) - 1, d->subTextures_, part);
            ZOpenGLTexture* sub = nullptr;
            if (found >= 0)
                sub = d->subTextures_[size_t(found)];
            else
            {
                auto made = std::make_unique<ZOpenGLTexture>();
                made->key_ = part;
                // The owner is the caller's bitmap, not the temporary copy, which dies at the end
                // of this block; ReleaseAll reaches the parent descriptor through it.
                made->owner_ = &bitmap;
                sub = made.get();
                // The key must be set before this call, as the list is sorted by it. The parent's
                // list takes over ownership.
                ZOpenGLTextureCache::Insert(d->subTextures_, made.release());
                ZBitmap copy(part.right - part.left + 1, part.bottom - part.top + 1);
                copy.SetFlags(
                    static_cast<uint8_t>(copy.GetFlags() | (bitmap.GetFlags() & ZBitmapBase::kNearestFilter)));
                ZBitmap expanded;
                const ZBitmap* source = &bitmap;
                if (bitmap.IsIndexed())
                {
                    expanded.CopyFrom(bitmap);
                    expanded.ExpandIndexed();
                    source = &expanded;
                }
                for (int32_t y = part.top; y <= part.bottom; ++y)
                    std::memcpy(&copy.PixelAt(0, y - part.top), &source->PixelAt(part.left, y),
                                size_t(copy.GetWidth()) * 4);
                ZContainExceptions("ZOpenGLTexture::Get (create texture)", [&] { Upload(*sub, copy, repeat); });
            }
            // With a limit of 4096, src {5000, 0, 5099, 99} of a 10000 by 100 bitmap gives a 100
            // by 100 sub-texture, and src becomes {0, 0, 99, 99}.
            if (!repeat)
                src = ZRect{0, 0, sub->imageWidth_ - 1, sub->imageHeight_ - 1};
            return sub;
        });
}

ZOpenGLTexture* ZOpenGLTexture::GetAlphaMask(const ZAlphaMask& mask)
{
    ZOpenGLTexture* d = nullptr;
    const bool needs = CreateDescriptor(const_cast<ZAlphaMask&>(mask), d);
    if (d == nullptr)
        return nullptr;
    if (!needs && (d->flags_ & kUploaded) != 0)
        return d;
    d->owner_ = &mask;
    ZContainExceptions("ZOpenGLTexture::Get (create texture alphamask)", [&] { UploadAlphaMask(*d, mask); });
    return d;
}

// Needs a current GL context, unlike the destructor that fills the queue.
void ZOpenGLTexture::DeletePending()
{
    std::lock_guard<std::mutex> lock(TextureLock());
    auto& names = PendingNames();
    if (!names.empty())
        gl::DeleteTextures(int32_t(names.size()), names.data());
    names.clear();
}

void ZOpenGLTexture::ReleaseAll()
{
    // Each image's descriptor goes with the image's slot cleared, so a later draw makes a new one.
    for (;;)
    {
        ZOpenGLTexture* last = nullptr;
        {
            std::lock_guard<std::mutex> lock(TextureLock());
            if (LiveTextures().empty())
                break;
            // Read afresh on each pass, since dropping one descriptor may remove several entries.
            // The lock ends with this block because the destructor takes it again.
            last = LiveTextures().back();
        }
        // A sub-texture's owner is its bitmap too: dropping the bitmap's descriptor deletes it with its parent.
        auto* owner = const_cast<ZBitmapBase*>(last->owner_);
        if (owner != nullptr && owner->GetTexture() != nullptr)
            owner->SetTexture(nullptr);
        else
            delete last;
    }
}

// Binary search over an inclusive range, giving the index or -1. An empty list arrives as last =
// -1 and skips the loop. The list must be in KeyLess order.
int32_t ZOpenGLTexture::FindInCache(int32_t first, int32_t last, const std::vector<ZOpenGLTexture*>& list,
                                    const ZRect& key)
{
    while (first <= last)
    {
        const int32_t middle = first + (last - first) / 2;
        const ZRect& k = list[size_t(middle)]->key_;
        if (k == key)
            return middle;
        if (ZOpenGLTextureCache::KeyLess(k, key))
            first = middle + 1;
        else
            last = middle - 1;
    }
    return -1;
}

// Strict order by left, then top, right and bottom; equal rectangles are not less either way.
// FindInCache and Insert must share it, or cached entries would be missed.
bool ZOpenGLTextureCache::KeyLess(const ZRect& a, const ZRect& b)
{
    if (a.left != b.left)
        return a.left < b.left;
    if (a.top != b.top)
        return a.top < b.top;
    if (a.right != b.right)
        return a.right < b.right;
    return a.bottom < b.bottom;
}

// Gives the first position whose key is not less than the texture's, or last + 1 if all are less.
int32_t ZOpenGLTextureCache::LowerBound(int32_t first, int32_t last, const std::vector<ZOpenGLTexture*>& list,
                                        const ZOpenGLTexture* texture)
{
    int32_t end = last + 1;
    while (first < end)
    {
        const int32_t middle = first + (end - first) / 2;
        if (KeyLess(list[size_t(middle)]->key_, texture->key_))
            first = middle + 1;
        else
            end = middle;
    }
    return first;
}

// Keeps the list sorted and puts a new entry after any equal keys. Up to seven entries are scanned
// in turn; a longer list first tries a plain append.
int32_t ZOpenGLTextureCache::Insert(std::vector<ZOpenGLTexture*>& list, ZOpenGLTexture* texture)
{
    int32_t position = 0;
    const auto count = int32_t(list.size());
    if (count <= 7)
    {
        while (position < count && !KeyLess(texture->key_, list[size_t(position)]->key_))
            ++position;
    }
    else if (!KeyLess(texture->key_, list.back()->key_))
        position = count;
    else
    {
        // First entry whose key is greater than the new one.
        int32_t first = 0, end = count - 1;
        // The last entry is already known to be greater, so end can start on it. With lefts 0, 10
        // to 70 and a new left of 35, the middles 3, 5 and 4 are tried and the position is 4.
        while (first < end)
        {
            const int32_t middle = first + (end - first) / 2;
            if (!KeyLess(texture->key_, list[size_t(middle)]->key_))
                first = middle + 1;
            else
                end = middle;
        }
        position = first;
    }
    list.insert(list.begin() + position, texture);
    return position;
}
