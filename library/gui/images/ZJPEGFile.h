#pragma once
// JPEG streams into 32-bit opaque bitmaps (libjpeg-turbo behind platform/image).

class ZBitmap;
class ZStream;

// Reads from the stream's position through a 4096-byte buffer. Data that ends early completes the image as the
// library does (a warning, the rest grey); no data at all, and any other libjpeg error, throws "Error loading
// JPEG file - {0}" with libjpeg's message. The size limits' messages and the stream's own exceptions pass
// through.
void LoadJPEG(ZBitmap& bitmap, ZStream& stream);
