#pragma once
// The pictures of the built-in style "zstyle" (library/gui/styles/zstyle) and of the style file "Neon"
// (library/gui/styles/neon): knob faces and value arcs, check and
// radio marks, slider thumbs, tracks and bars, the list check box icons and the five message-box pictures. Most
// are drawn in neutral greys at four times their size: the style tints them with the user's main colours and
// reduces them to the GUI scale as it loads (the definition names their oversampling and tints). Written as
// 32-bit TGA files (top-left origin, straight alpha) and, for the list icons, as alpha-mask streams.

#include "library/gui/draw/ZBitmap.h"

#include <cstdint>
#include <string>
#include <vector>

struct ZStylePicture
{
    const char* name;  // the resource id and the file title
    int32_t width;
    int32_t height;
    bool mask;  // an alpha-mask stream ("MASK") of the picture's alpha, else a TGA file
};

// Whose pictures: the built-in "zstyle", or the style file "Neon" (thin glowing lines on dark faces; the pictures it
// does not redraw are the built-in ones).
enum class ZStyleLook
{
    BuiltIn,
    Neon,
};

class ZStyleArtwork
{
public:
    static const std::vector<ZStylePicture>& Pictures();
    // The picture's pixels at its listed size.
    static void Draw(const ZStylePicture& picture, ZBitmap& bitmap, ZStyleLook look = ZStyleLook::BuiltIn);
    // Its file: a TGA file, or an alpha-mask stream.
    static std::vector<uint8_t> Encode(const ZStylePicture& picture, ZStyleLook look = ZStyleLook::BuiltIn);
    static std::string FileName(const ZStylePicture& picture);
};

// An uncompressed 32-bit TGA file of the bitmap (top-left origin, 8 alpha bits).
std::vector<uint8_t> EncodeTGA(const ZBitmap& bitmap);
// The alpha-mask stream of the bitmap's alpha: "MASK", width, height, two zero words, the coverage rows.
std::vector<uint8_t> EncodeAlphaMask(const ZBitmap& bitmap);
