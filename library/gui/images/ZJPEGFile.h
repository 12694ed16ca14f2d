#pragma once
// JPEG streams into 32-bit opaque bitmaps (libjpeg-turbo behind platform/image).

#include <cstdint>

class ZBitmap;
class ZStream;

// Reads from the stream's position through a 4096-byte buffer. Data that ends early completes the image as the
// library does (a warning, the rest grey); no data at all, and any other libjpeg error, throws "Error loading
// JPEG file - {0}" with libjpeg's message. The size limits' messages and the stream's own exceptions pass
// through. A reduction of 2, 4 or 8 decodes the image at that fraction of its size (sides rounded up).
void LoadJPEG(ZBitmap& bitmap, ZStream& stream, uint32_t reduction = 1);
