#include "platform/freetype/ZFreeType.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

namespace platform
{
namespace
{
struct FreeTypeState
{
    std::mutex lock;  // the library's face list is not safe against concurrent creation
    FT_Library library = nullptr;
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
    return metrics;
}

void SetFreeTypeTransform(ZFreeTypeFace face, int32_t xx, int32_t xy, int32_t yx, int32_t yy)
{
    FT_Matrix matrix;
    matrix.xx = xx;
    matrix.xy = xy;
    matrix.yx = yx;
    matrix.yy = yy;
    FT_Set_Transform(AsFace(face), &matrix, nullptr);
}

uint32_t GetFreeTypeCharIndex(ZFreeTypeFace face, uint32_t code) { return FT_Get_Char_Index(AsFace(face), code); }

bool LoadFreeTypeGlyph(ZFreeTypeFace face, uint32_t glyphIndex, ZFreeTypeGlyph& glyph)
{
    glyph = ZFreeTypeGlyph{};
    const FT_Face f = AsFace(face);
    if (FT_Load_Glyph(f, glyphIndex, FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT) != 0)
        return false;
    const FT_GlyphSlot slot = f->glyph;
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
