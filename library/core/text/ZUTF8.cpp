/*
 * Decodes UTF-8 in two passes: CountUnits measures the output, then Decode fills a buffer of that
 * size. Both walk the input alike, eight ASCII bytes at a time where possible and otherwise by
 * SequenceAt, so any change to one must be made in the other or Decode may overrun its buffer.
 */
#include "library/core/text/ZUTF8.h"

#include <cstring>

namespace
{
// True when the 8 bytes at p are all below 0x80.
inline bool EightAscii(const uint8_t* p) noexcept
{
    uint64_t word;
    // Copying allows p to have any alignment.
    std::memcpy(&word, p, sizeof(word));
    return (word & 0x8080808080808080ull) == 0;
}
}

int64_t ZUTF8::CountUnits(const uint8_t* bytes, int64_t count) noexcept
{
    int64_t units = 0;
    int64_t i = 0;
    while (i < count)
    {
        if (i + 8 <= count && EightAscii(bytes + i))
        {
            units += 8;
            i += 8;
            continue;
        }
        char32_t value;
        const int32_t length = SequenceAt(bytes + i, count - i, value);
        if (length == 0)
        {
            // A raw byte becomes a character above U+FFFF, hence two units.
            units += 2;
            ++i;
            continue;
        }
        units += value >= 0x10000 ? 2 : 1;
        i += length;
    }
    return units;
}

int64_t ZUTF8::Decode(const uint8_t* bytes, int64_t count, char16_t* out) noexcept
{
    char16_t* const start = out;
    int64_t i = 0;
    while (i < count)
    {
        if (i + 8 <= count && EightAscii(bytes + i))
        {
            for (int k = 0; k < 8; ++k)
                out[k] = bytes[i + k];
            out += 8;
            i += 8;
            continue;
        }
        char32_t value;
        int32_t length = SequenceAt(bytes + i, count - i, value);
        if (length == 0)
        {
            // Byte 0x80 becomes U+10FE80, written below as DBFF DE80.
            value = kRawByteBase + bytes[i];
            length = 1;
        }
        if (value >= 0x10000)
        {
            value -= 0x10000;
            *out++ = char16_t(0xD800 + (value >> 10));
            *out++ = char16_t(0xDC00 + (value & 0x3FF));
        }
        else
        {
            *out++ = char16_t(value);
        }
        i += length;
    }
    return out - start;
}
