#pragma once
// Image files into bitmaps: loading by extension, and the size limits every reader applies. Image files are
// outside input: each reader checks the size its header declares before it allocates, against a pixel limit and
// against what the bytes left in the stream could hold, so that a short file cannot ask for a huge bitmap.
// Readers replace the bitmap's content; failures are ZExceptions and leave the bitmap undefined (callers that keep
// it treat it so). GUI thread in practice; the readers touch only their bitmap and stream.

#include "library/core/strings/ZString.h"

#include <cstdint>

class ZBitmap;
class ZStream;

// The most pixels a decoded image may have (256 MiB of 32-bit pixels, the inflate limit of one zlib stream).
inline constexpr int64_t kMaxImagePixels = int64_t(1) << 26;
// Images up to this many pixels (4 MiB of 32-bit pixels) are read without comparing their size with the data: a
// short file then fails as its reader finds out.
inline constexpr int64_t kImagePixelsWithoutDataCheck = int64_t(1) << 20;

// The bytes left in the stream, or -1 when it cannot tell (a decompressing stream).
int64_t GetRemainingStreamBytes(ZStream& stream);

// Throws "Image is too large: {0} x {1} pixels." above kMaxImagePixels, and "Image data is too short for an image
// of {0} x {1} pixels." when the image has more than kImagePixelsWithoutDataCheck pixels, the stream knows its
// remaining bytes and they are fewer than the least the format needs for that image (minimumBytes: the data of the most
// compressible image of that size). bufferedBytes: bytes the reader has taken from the stream but not used yet.
void CheckImageSize(int64_t width, int64_t height, ZStream& stream, int64_t minimumBytes, int64_t bufferedBytes = 0);

// The most plain bytes one byte of zlib data can inflate to (deflate's limit is 1032, with room for headers).
inline constexpr int64_t kMaxInflateRatio = 1100;

// By the file name's extension (after the last '\' or '/', then the last '.'; ASCII case and accents ignored):
// "png" tries PNG, "zimg" ZIMG, "jpg" and "jpeg" JPEG; then every file is tried as TGA. Each attempt opens the
// file anew; a ZException ends the attempt. Throws "Could not load image \"{0}\"." when every attempt failed.
void LoadImageFile(ZBitmap& bitmap, const ZString& path);
