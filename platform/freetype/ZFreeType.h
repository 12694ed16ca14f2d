#pragma once
// Our small wrapper over FreeType: one library for the process, faces opened from files or from memory, sizes,
// a 2x2 transform, glyph lookup and glyphs rendered to 8-bit grey. The library layers see only this header.
// Creating and closing faces is serialised inside; one face is used by one thread at a time.
#include <cstdint>
#include <string>

namespace platform
{
// FreeType's error for a file format it cannot read.
constexpr int32_t kFreeTypeUnknownFileFormat = 2;

// A face handle (null when none).
using ZFreeTypeFace = void*;

// The first start creates the library; false when FreeType cannot start. Stop: the last one destroys it.
bool StartFreeType();
void StopFreeType();

// Face index 0 of a file or of a block of memory that must outlive the face. 0 on success, else FreeType's
// error (the face is then null).
int32_t OpenFreeTypeFaceFile(const std::string& path, ZFreeTypeFace& face);
int32_t OpenFreeTypeFaceMemory(const uint8_t* data, int64_t size, ZFreeTypeFace& face);
void CloseFreeTypeFace(ZFreeTypeFace face);

struct ZFreeTypeNames
{
    bool hasFamily = false;
    std::string family;  // as the face names it (8-bit or UTF-8 as stored)
    std::string style;
    bool italic = false;  // style flag bit 0
    bool bold = false;  // style flag bit 1
};
ZFreeTypeNames GetFreeTypeNames(ZFreeTypeFace face);

// Character size in 26.6 at 72 dpi (width 0: as the height); pixel sizes in whole pixels. 0 on success.
int32_t SetFreeTypeCharSize(ZFreeTypeFace face, int64_t width26, int64_t height26);
int32_t SetFreeTypePixelSizes(ZFreeTypeFace face, uint32_t width, uint32_t height);

// The active size's metrics in 26.6 (maxAdvance: the widest advance of any glyph), and its pixels per em.
struct ZFreeTypeSizeMetrics
{
    int64_t ascender = 0;
    int64_t descender = 0;
    int64_t height = 0;
    int64_t maxAdvance = 0;
    int32_t ppemX = 0;
    int32_t ppemY = 0;
};
ZFreeTypeSizeMetrics GetFreeTypeSizeMetrics(ZFreeTypeFace face);

// Matrix entries in 16.16, no delta.
void SetFreeTypeTransform(ZFreeTypeFace face, int32_t xx, int32_t xy, int32_t yx, int32_t yy);

// 0: the face has no glyph for the code.
uint32_t GetFreeTypeCharIndex(ZFreeTypeFace face, uint32_t code);

// A glyph rendered to 8-bit grey with forced auto-hinting. The buffer belongs to the face's glyph slot and is
// valid until the next load; rows are copied out with the given pitch.
struct ZFreeTypeGlyph
{
    int32_t width = 0;
    int32_t rows = 0;
    int32_t pitch = 0;
    int32_t left = 0;
    int32_t top = 0;
    int64_t advanceX = 0;  // 26.6
    int64_t advanceY = 0;  // 26.6
    const uint8_t* buffer = nullptr;
};
// False when loading or rendering fails, and without rendering when the glyph's box (or bitmap) would be more than
// maxPixels wide or high: a face's outlines may reach far beyond its metrics, and the bitmap is allocated whole.
bool LoadFreeTypeGlyph(ZFreeTypeFace face, uint32_t glyphIndex, int32_t maxPixels, ZFreeTypeGlyph& glyph);
}  // namespace platform
