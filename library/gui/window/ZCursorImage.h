#pragma once
// Cursor images and the cursor kinds. A cursor image (the style's record of a kind, or the runtime's own copy of the
// built-in pictures drawn by tools/artwork) carries its pixels, a hot spot, an alpha threshold and eight
// attached-value slots; the window system keeps the system cursor it made from the image in one of them, so that
// each image's cursor is built once. GUI thread only.

#include "library/core/containers/ZAttachedSlots.h"
#include "library/gui/draw/ZBitmap.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The cursor kinds. Kinds 0 to 15 have standard shapes (6, 7 and 8 show the arrow, HandAlternate the hand); higher
// kinds exist only as style images. None: no kind (a control lets its parent decide; no drag runs).
enum class ZCursorKind : int32_t
{
    None = -1,
    Arrow = 0,
    Wait = 1,
    Cross = 2,
    Text = 3,
    Hand = 4,
    Forbidden = 5,
    Move = 9,
    ResizeDiagonal = 10,
    ResizeVertical = 11,
    ResizeHorizontal = 12,
    Hidden = 13,
    Pin = 14,  // an in-GUI drag over a control that takes it
    HandAlternate = 15,  // an in-GUI drag over a control that refuses it
};
inline constexpr int32_t kStandardCursorKinds = 16;
// The alpha below which a pixel of a built-in cursor picture is transparent in the cursor made from it.
inline constexpr int32_t kStyleCursorAlphaThreshold = 50;

constexpr bool IsStandardCursorKind(ZCursorKind kind)
{
    return int32_t(kind) >= 0 && int32_t(kind) < kStandardCursorKinds;
}

// The shape a standard kind shows, itself one of the kinds: the arrow for 6, 7 and 8 and for kinds outside the
// standard ones, the hand for HandAlternate.
ZCursorKind StandardCursorOfKind(ZCursorKind kind);

// An object owned by a cursor image's slot (slot kind 2).
class ZCursorAttachment
{
public:
    virtual ~ZCursorAttachment() = default;
};

// A cursor the window system made from an image; owner is the window system that made it.
class ZSystemCursor : public ZCursorAttachment
{
public:
    explicit ZSystemCursor(const void* owner) : owner_(owner) {}
    const void* GetOwner() const { return owner_; }

private:
    const void* owner_;
};

class ZCursorImage
{
public:
    // The slot key of the system cursor: the bytes 'W', '3', 'C', 'D' in memory order.
    static constexpr int32_t kSystemCursorKey = 0x44433357;

    ZCursorImage() = default;
    ZCursorImage(const ZCursorImage&) = delete;
    ZCursorImage& operator=(const ZCursorImage&) = delete;

    ZBitmap image;  // 32-bit BGRA
    int16_t hotX = 0, hotY = 0;
    int32_t alphaThreshold = 128;

    // The object attached under the key, null when none (or the slot holds a plain value).
    ZCursorAttachment* FindAttached(int32_t key) const;
    // Attaches an owned object in the first free slot from the probe start; false (and the object freed) when
    // all eight are taken. An object already under the key is replaced.
    bool Attach(int32_t key, std::unique_ptr<ZCursorAttachment> object);
    void Detach(int32_t key);
    // A plain value under the key (false when every slot holds another key), and reading it back.
    bool AttachValue(int32_t key, uint64_t value) { return slots_.SetValue(key, value); }
    bool FindValue(int32_t key, uint64_t& value) const { return slots_.GetValue(key, value); }
    // Releases every attachment (a system cursor made from the old pixels goes with it).
    void DetachAll() { slots_.ClearAll(); }

    // The pixels of the cursor, premultiplied ARGB: a pixel whose alpha is below the threshold is transparent,
    // every other one opaque in its own colour.
    std::vector<uint32_t> BuildCursorPixels() const;

    // The built-in picture of a standard kind (kinds 14 and 15 share one, 13 is empty) into the bitmap, with its hot
    // spot; ZException when the kind has none or its data cannot be read.
    static void DecodeBuiltIn(ZCursorKind kind, ZBitmap& bitmap, int16_t& hotX, int16_t& hotY);
    // The built-in image of a standard kind, decoded once, alpha threshold 50; null for other kinds.
    static ZCursorImage* GetBuiltIn(ZCursorKind kind);

private:
    ZAttachedSlots<ZCursorAttachment, 8> slots_;
};
