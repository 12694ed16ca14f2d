/*
 * Keeps one FreeType library object alive by counting starts and stops, and hands out its faces as
 * opaque pointers. A caller starts the library, opens a face, sets a size and perhaps a transform,
 * then asks for metrics, glyph indices and rendered glyphs. Starting, stopping, opening and
 * closing share one mutex; the calls in between take no lock and work directly on the face, so a
 * size or transform set earlier shapes later loads. Faces must be closed before the last stop,
 * because FT_Done_FreeType destroys any that remain and a later close would touch freed memory.
 */
#include "platform/freetype/ZFreeType.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform
{
namespace
{
struct FreeTypeState
{
    std::mutex lock;  // the library's face list is not safe against concurrent creation
    FT_Library library = nullptr;
    // Starts not yet matched by a stop; the library exists exactly while this is above zero.
    int32_t uses = 0;
};

FreeTypeState& State()
{
    static FreeTypeState state;
    return state;
}

FT_Face AsFace(ZFreeTypeFace face) { return static_cast<FT_Face>(face); }
}  // namespace

bool StartFreeType()
{
    FreeTypeState& state = State();
    std::lock_guard guard(state.lock);
    // Only the step from 0 to 1 initialises. A failure leaves the count at 0, so the next start
    // tries again and no stop is owed.
    if (state.uses == 0 && FT_Init_FreeType(&state.library) != 0)
    {
        state.library = nullptr;
        return false;
    }
    ++state.uses;
    return true;
}

void StopFreeType()
{
    FreeTypeState& state = State();
    std::lock_guard guard(state.lock);
    // An unmatched stop is ignored: at -1 the next start would skip initialisation and still
    // report success.
    if (state.uses <= 0)
        return;
    if (--state.uses == 0)
    {
        FT_Done_FreeType(state.library);
        state.library = nullptr;
    }
}

int32_t OpenFreeTypeFaceFile(const std::string& path, ZFreeTypeFace& face)
{
    // Cleared before any check, so each failing return leaves the caller with a null handle.
    face = nullptr;
    FreeTypeState& state = State();
    std::lock_guard guard(state.lock);
    if (state.library == nullptr)
        return FT_Err_Invalid_Library_Handle;
    FT_Face opened = nullptr;
    const FT_Error error = FT_New_Face(state.library, path.c_str(), 0, &opened);
    if (error == 0)
        face = opened;
    return error;
}

int32_t OpenFreeTypeFaceMemory(const uint8_t* data, int64_t size, ZFreeTypeFace& face)
{
    face = nullptr;
    FreeTypeState& state = State();
    std::lock_guard guard(state.lock);
    if (state.library == nullptr)
        return FT_Err_Invalid_Library_Handle;
    // Missing or empty data is answered here with the same code FreeType gives for a format it
    // cannot read.
    if (data == nullptr || size <= 0)
        return FT_Err_Unknown_File_Format;
    FT_Face opened = nullptr;
    const FT_Error error = FT_New_Memory_Face(state.library, data, static_cast<FT_Long>(size), 0, &opened);
    if (error == 0)
        face = opened;
    return error;
}

void CloseFreeTypeFace(ZFreeTypeFace face)
{
    if (face == nullptr)
        return;
    std::lock_guard guard(State().lock);
    FT_Done_Face(AsFace(face));
}

// The face must not be null. The names are copied into strings, so the result may outlive the
// face.
ZFreeTypeNames GetFreeTypeNames(ZFreeTypeFace face)
{
    ZFreeTypeNames names;
    const FT_Face f = AsFace(face);
    if (f->family_name != nullptr)
    {
        names.hasFamily = true;
        names.family = f->family_name;
    }
    if (f->style_name != nullptr)
        names.style = f->style_name;
    names.italic = (f->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    names.bold = (f->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    return names;
}

int32_t SetFreeTypeCharSize(ZFreeTypeFace face, int64_t width26, int64_t height26)
{
    // The zero resolutions mean 72 dpi, where a point equals a pixel: a height of 768 (12 * 64)
    // gives 12 pixels per em.
    return FT_Set_Char_Size(AsFace(face), static_cast<FT_F26Dot6>(width26), static_cast<FT_F26Dot6>(height26), 0, 0);
}

int32_t SetFreeTypePixelSizes(ZFreeTypeFace face, uint32_t width, uint32_t height)
{
    return FT_Set_Pixel_Sizes(AsFace(face), width, height);
}

ZFreeTypeSizeMetrics GetFreeTypeSizeMetrics(ZFreeTypeFace face)
{
    ZFreeTypeSizeMetrics metrics;
    const FT_Face f = AsFace(face);
    if (f->size == nullptr)
        return metrics;
    metrics.ascender = f->size->metrics.ascender;
    metrics.descender = f->size->metrics.descender;
    metrics.height = f->size->metrics.height;
    // The widest advance of any glyph: the size's own figure comes from the face's header, which may say anything
    // (65535 reads as -1 there).
    metrics.maxAdvance = std::abs(static_cast<int64_t>(f->size->metrics.max_advance));
    if (FT_IS_SCALABLE(f) && f->num_glyphs > 0)
    {
        // Unscaled advances are in font units, so they are measured without loading each glyph at
        // the current size. If the query fails, the header's figure stands.
        std::vector<FT_Fixed> advances(static_cast<size_t>(f->num_glyphs));
        if (FT_Get_Advances(f, 0, static_cast<FT_UInt>(f->num_glyphs), FT_LOAD_NO_SCALE, advances.data()) == 0)
        {
            FT_Fixed widest = 0;
            for (const FT_Fixed advance : advances)
                widest = std::max<FT_Fixed>(widest, advance < 0 ? -advance : advance);
            // x_scale is a 16.16 factor from font units to 26.6. With 2048 units per em at 16
            // pixels it is 32768 (0.5), so an advance of 1200 becomes 600, or 9.375 pixels. The
            // maximum can only raise the header's figure.
            metrics.maxAdvance = std::max<int64_t>(metrics.maxAdvance, FT_MulFix(widest, f->size->metrics.x_scale));
        }
    }
    metrics.ppemX = f->size->metrics.x_ppem;
    metrics.ppemY = f->size->metrics.y_ppem;
    return metrics;
}

void SetFreeTypeTransform(ZFreeTypeFace face, int32_t xx, int32_t xy, int32_t yx, int32_t yy)
{
    FT_Matrix matrix;
    matrix.xx = xx;
    matrix.xy = xy;
    matrix.yx = yx;
    matrix.yy = yy;
    // The matrix stays with the face and applies to later loads, so the box measured in
    // LoadFreeTypeGlyph is already transformed. 0x10000 stands for 1.0.
    FT_Set_Transform(AsFace(face), &matrix, nullptr);
}

uint32_t GetFreeTypeCharIndex(ZFreeTypeFace face, uint32_t code) { return FT_Get_Char_Index(AsFace(face), code); }

bool LoadFreeTypeGlyph(ZFreeTypeFace face, uint32_t glyphIndex, int32_t maxPixels, ZFreeTypeGlyph& glyph)
{
    glyph = ZFreeTypeGlyph{};
    const FT_Face f = AsFace(face);
    // Loaded, measured, then rendered: what FT_LOAD_RENDER does in one call, with the bitmap's size judged before
    // it is allocated.
    if (FT_Load_Glyph(f, glyphIndex, FT_LOAD_FORCE_AUTOHINT) != 0)
        return false;
    const FT_GlyphSlot slot = f->glyph;
    const FT_Pos limit = FT_Pos(maxPixels) * 64;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
    {
        FT_BBox box;
        // The control box also encloses off-curve points, so it is never smaller than the ink but
        // may refuse a glyph that would fit. With maxPixels 100 the limit is 6400, and a box wider
        // than 6272 (98 pixels) is refused.
        FT_Outline_Get_CBox(&slot->outline, &box);
        // The rendered bitmap covers the box rounded out to whole pixels, with a pixel to spare either way.
        if (box.xMax - box.xMin > limit - 128 || box.yMax - box.yMin > limit - 128)
            return false;
    }
    else if (slot->format == FT_GLYPH_FORMAT_BITMAP &&
             (FT_Pos(slot->bitmap.width) > FT_Pos(maxPixels) || FT_Pos(slot->bitmap.rows) > FT_Pos(maxPixels)))
    {
        return false;
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    // Callers read one byte per pixel, so an embedded bitmap in another mode is refused. An empty
    // glyph such as a space passes in any mode, as it has no pixels to read but still has an
    // advance.
    if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && slot->bitmap.rows != 0 && slot->bitmap.width != 0)
        return false;
    glyph.width = static_cast<int32_t>(slot->bitmap.width);
    glyph.rows = static_cast<int32_t>(slot->bitmap.rows);
    glyph.pitch = slot->bitmap.pitch;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.advanceX = slot->advance.x;
    glyph.advanceY = slot->advance.y;
    glyph.buffer = slot->bitmap.buffer;
    return true;
}
}  // namespace platform
