#pragma once
// JPEG encoding over libjpeg(-turbo), for the tools that write the product's embedded images. Baseline,
// Huffman tables optimised, the exact integer DCT and no chroma subsampling, so that one input gives the same
// bytes on every machine with the same library. libjpeg's error exit ends in this file (a long jump).
// Any thread; each call is independent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform
{
// Rows of four bytes per pixel (blue, green, red, ignored), stride bytes apart; quality 1..100. False with
// libjpeg's message in the error text when the library refuses.
bool WriteJpeg(const uint8_t* firstRow, ptrdiff_t stride, uint32_t width, uint32_t height, int quality,
               std::vector<uint8_t>& out, std::string& errorText);
}
