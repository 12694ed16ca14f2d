#pragma once
// Lossless UTF-8 decoding, shared by every reader of UTF-8 from outside (documents, file names, tagged
// texts). Well-formed sequences become their characters (surrogate pairs above U+FFFF). Every byte that
// is not part of one (a stray continuation byte, an overlong form, an encoded surrogate, a value above
// U+10FFFF, a lead byte C0, C1 or F5..FF, a sequence cut short) becomes U+10FE00 + the byte, which
// ZString::ToUTF8 writes back as that same byte. Such a byte never swallows the one after it: decoding
// starts over right behind it, so a quotation mark or '<' after a broken sequence stays itself.

#include <cstdint>

class ZUTF8
{
public:
    // The UTF-16 units that Decode gives for these bytes (at most 2 per byte).
    static int64_t CountUnits(const uint8_t* bytes, int64_t count) noexcept;
    // Writes the units to out, which has room for CountUnits of them; returns how many were written.
    static int64_t Decode(const uint8_t* bytes, int64_t count, char16_t* out) noexcept;

    // The first raw-byte character (its high surrogate is always 0xDBFF).
    static constexpr char32_t kRawByteBase = 0x10FE00;

    // Length of the well-formed sequence at bytes (1 to 4), or 0 when the lead byte is kept raw; value
    // receives its character.
    static int32_t SequenceAt(const uint8_t* bytes, int64_t available, char32_t& value) noexcept
    {
        const uint8_t lead = bytes[0];
        if (lead < 0x80)
        {
            value = lead;
            return 1;
        }
        auto continuation = [&](int64_t i) { return i < available && (bytes[i] & 0xC0) == 0x80; };
        if (lead >= 0xC2 && lead <= 0xDF && continuation(1))
        {
            value = char32_t(lead & 0x1F) << 6 | (bytes[1] & 0x3F);
            return 2;
        }
        if (lead >= 0xE0 && lead <= 0xEF && continuation(1) && continuation(2))
        {
            const char32_t cp = char32_t(lead & 0x0F) << 12 | char32_t(bytes[1] & 0x3F) << 6 | (bytes[2] & 0x3F);
            if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF))
            {
                value = cp;
                return 3;
            }
            return 0;
        }
        if (lead >= 0xF0 && lead <= 0xF4 && continuation(1) && continuation(2) && continuation(3))
        {
            const char32_t cp = char32_t(lead & 0x07) << 18 | char32_t(bytes[1] & 0x3F) << 12 |
                                char32_t(bytes[2] & 0x3F) << 6 | (bytes[3] & 0x3F);
            if (cp >= 0x10000 && cp <= 0x10FFFF)
            {
                value = cp;
                return 4;
            }
        }
        return 0;
    }
};
