#pragma once
// The 138 standard icons of the built-in style: one drawing per icon on a 13-unit grid (a unit is a pixel of the
// small set), filled as coverage, so that the style tints them with the caption's colour. The small set is drawn
// at 13 pixels (the icon size at scale 1), the large one at 26 (scale 2); strokes sit on pixel centres and boxes on
// pixel edges, so that both sizes are crisp. Each icon is an alpha-mask stream ("MASK"), zlib-compressed into the
// two tables of library/gui/styles/ZStdIcons.inc.

#include "library/gui/draw/ZAlphaMask.h"

#include <cstdint>
#include <string>
#include <vector>

class ZIconArtwork
{
public:
    static constexpr int32_t kCount = 138;
    static constexpr int32_t kSmallSize = 13;
    static constexpr int32_t kLargeSize = 26;

    // The icon's name (the standard icon names, in index order).
    static const char* GetName(int32_t index);
    // The icon's coverage at the size (any size: the grid is scaled to it).
    static void Draw(int32_t index, int32_t size, ZAlphaMask& mask);
    // The zlib-compressed alpha-mask stream of the icon at the size.
    static std::vector<uint8_t> Encode(int32_t index, int32_t size);
    // The C++ text of both tables (kSmallStdIcons, kLargeStdIcons: data and sizes per icon).
    static std::string WriteTables();
};

// The bytes deflated with zlib at its best compression.
std::vector<uint8_t> DeflateBytes(const std::vector<uint8_t>& bytes);
// "    b, b, ..." lines of twenty bytes, for a generated C++ array.
std::string FormatByteRows(const std::vector<uint8_t>& bytes);
