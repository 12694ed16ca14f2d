#pragma once
// ZIMG, the framework's own image container (the form of embedded images): a 36-byte header ("ZIMG", width and
// height of 0 to 262144, an alpha delta period, a type and two part sizes), then type 0 zlib-compressed BGRA
// pixels, type 1 a JPEG stream, or type 2 a JPEG stream of the colour followed by a zlib-compressed alpha plane.

class ZBitmap;
class ZStream;

inline constexpr int ZIMGHeaderBytes = 36;
inline constexpr int ZIMGMaxSide = 262144;

// Reads an image from the stream's position. Throws "Could not read the required data from stream." (short header
// or data), "ZIMG file is corrupt." (magic, width or height), "Unknown ZIMG file type. Please update the
// software.", the zlib stream's "Source compressed stream has invalid content.", the JPEG reader's messages or the
// size limits' messages.
void ReadZIMG(ZBitmap& bitmap, ZStream& stream);
// The image at half its width and height, decoded so (the JPEG decoder's scaled transform) when its pixels are a
// JPEG stream alone (type 1) of even width and height: true then. False for any other image, the bitmap untouched
// (nothing decoded), and for a JPEG whose own size is not half the header's (the bitmap freed). Throws as ReadZIMG.
bool ReadZIMGHalf(ZBitmap& bitmap, ZStream& stream);
// Reads and checks the header only: the bitmap then reports the width and height and holds no pixels.
void ReadZIMGHeader(ZBitmap& bitmap, ZStream& stream);
