#pragma once
// TGA images (true colour of 8, 16, 24 or 32 bits, colour-mapped with 24- or 32-bit maps, plain or run-length
// encoded) into bitmaps.

class ZBitmap;
class ZResource;
class ZResourceLibrary;
class ZStream;

// Frees the bitmap, then reads. A colour-mapped image becomes indexed (its map the palette) unless
// expandPalette. Throws "Invalid file contents. No TGA header present." (short header), "Invalid file contents.
// Invalid TGA header." (a map above 256 entries or below 24 bits), "TGA image file is corrupt." (short plain data or
// raw packets), "Could not read the required data from stream." (other short values) or the size limits'
// messages. A width or height of 0 leaves the bitmap empty.
void LoadTGA(ZBitmap& bitmap, ZStream& stream, bool expandPalette);
// LoadTGA on the stream of a resource of the library.
void LoadTGAResource(ZBitmap& bitmap, ZResourceLibrary& library, ZResource& resource, bool expandPalette);
