#pragma once
// The sixteen cursor pictures of the standard cursor kinds: white shapes with a dark edge on 48 x 48 transparent
// pictures, each with its hot spot (the arrow's tip, the centre of a cross or of a double arrow). Kinds 14 and 15
// (the drag cursors) share one picture and kind 13 is empty. Written as zlib-compressed 32-bit TGA files into
// library/gui/window/ZBuiltInCursors.inc; the window system shows them as image cursors (the style's cursor
// records and the runtime's own built-in ones decode the same data).

#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawTypes.h"

#include <cstdint>
#include <string>

class ZCursorArtwork
{
public:
    static constexpr int32_t kCount = 16;
    static constexpr int32_t kSize = 48;

    static ZPoint GetHotSpot(int32_t kind);
    static const char* GetName(int32_t kind);
    // The kind whose picture the kind shows (itself, or 14 for kind 15).
    static int32_t GetPictureKind(int32_t kind);
    static void Draw(int32_t kind, ZBitmap& bitmap);
    // The C++ text of the table kBuiltInCursorTable (data, size and hot spot per kind).
    static std::string WriteTable();
};
