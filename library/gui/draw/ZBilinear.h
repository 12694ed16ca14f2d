#pragma once
// The steps of the bitmaps' bilinear sample, inline for the loops that sample every pixel: the cell of a position,
// its 8-bit weight and the byte mix. ZBitmap::SampleBilinear is built from them.
// Pure functions: any thread.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zbilinear
{
// Bilinear cell: trunc, 0 when negative (or not a number), at most size - 2 when the size is 2 or more.
inline int32_t CellIndex(float v, int32_t size)
{
    const int32_t limit = size >= 2 ? size - 2 : 0;
    if (!(v >= 0.0f))
        return 0;
    if (v >= static_cast<float>(limit))
        return limit;
    return static_cast<int32_t>(v);
}

// round(255 * fraction), ties to even by the processor's rounding (the drawer never changes the rounding mode);
// the fraction is kept within 0..1 for positions outside the bitmap.
inline uint32_t CellWeight(float v, int32_t index)
{
    float fraction = v - static_cast<float>(index);
    if (!(fraction >= 0.0f))
        fraction = 0.0f;
    fraction = std::min(fraction, 1.0f);
    return static_cast<uint32_t>(std::lrint(255.0f * fraction));
}

// b at weight 255, a at 0, else (b * w + a * (255 - w)) >> 8, for each of the four bytes: two bytes per 32-bit
// word at a time (each 16-bit lane holds at most 255 * 255, so no lane carries into the next).
inline uint32_t MixBytes(uint32_t a, uint32_t b, uint32_t w)
{
    if (w == 255)
        return b;
    if (w == 0)
        return a;
    const uint32_t keep = 255 - w;
    const uint32_t rb = (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const uint32_t ga = (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return rb | ga;
}
}
