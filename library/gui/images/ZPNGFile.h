#pragma once
// PNG files: reading into a bitmap (grey and palette images indexed, every other kind 32-bit) and writing a
// bitmap (indexed as a palette image, 32-bit as RGBA). libpng does the work behind platform/image.

#include "library/core/strings/ZString.h"

class ZBitmap;
class ZStream;

// Frees the bitmap, then reads. Throws "Could not initialize libpng.", "Could not initialize libpng info
// structure.", "Error loading PNG palette.", "Error loading a PNG file." (any libpng error, short data among them)
// or the size limits' messages; an exception of the stream itself passes through.
void LoadPNG(ZBitmap& bitmap, ZStream& stream);
// Opens the file read-only, reads, closes.
void LoadPNGFile(ZBitmap& bitmap, const ZString& path);
// Throws "Empty image cannot be saved to PNG." for a width or height below 1, "Error loading a PNG file." when
// libpng fails (the reader's text), or the stream's own exception.
void SavePNGToStream(const ZBitmap& bitmap, ZStream& stream);
// Writes a new file that replaces the target only when complete (a failure leaves an existing file as it was).
void SavePNG(const ZBitmap& bitmap, const ZString& path);
