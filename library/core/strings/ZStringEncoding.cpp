// Conversions of a ZString to 8-bit, UTF-16 and UTF-8 bytes.
#include "library/core/strings/ZString.h"

#include "library/core/containers/ZBuffer.h"

namespace
{

// UTF-8 of the text into out (room for 3 bytes per unit); returns the bytes written.
std::size_t EncodeUTF8(const ZString& s, unsigned char* out) noexcept
{
    std::size_t n = 0;
    char32_t pendingHigh = 0;
    for (std::int32_t i = 0; i < s.Length(); ++i)
    {
        const char16_t u = s.At(i);
        if (u >= 0xDC00 && u <= 0xDFFF)
        {
            if (pendingHigh != 0)
            {
                const char32_t v = 0x10000 + ((pendingHigh - 0xD800) << 10) + (u - 0xDC00);
                pendingHigh = 0;
                if (v >= 0x10FE01 && v <= 0x10FEFF)
                {
                    // Private-use escape for a raw byte that had no text form when it was read.
                    out[n++] = static_cast<unsigned char>(v - 0x10FE00);
                }
                else
                {
                    out[n++] = static_cast<unsigned char>(0xF0 | (v >> 18));
                    out[n++] = static_cast<unsigned char>(0x80 | ((v >> 12) & 0x3F));
                    out[n++] = static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F));
                    out[n++] = static_cast<unsigned char>(0x80 | (v & 0x3F));
                }
            }
            continue;  // a low surrogate without a high one is dropped
        }
        // An unpaired high surrogate is dropped; the unit after it is still encoded.
        pendingHigh = 0;
        if (u >= 0xD800 && u <= 0xDBFF)
        {
            pendingHigh = u;
        }
        else if (u < 0x80)
        {
            out[n++] = static_cast<unsigned char>(u);
        }
        else if (u < 0x800)
        {
            out[n++] = static_cast<unsigned char>(0xC0 | (u >> 6));
            out[n++] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        }
        else
        {
            out[n++] = static_cast<unsigned char>(0xE0 | (u >> 12));
            out[n++] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            out[n++] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        }
    }
    return n;
}

}  // namespace

std::string ZString::ToUTF8String() const
{
    std::string result(3 * static_cast<std::size_t>(length_), '\0');
    result.resize(EncodeUTF8(*this, reinterpret_cast<unsigned char*>(result.data())));
    return result;
}

namespace
{

// 8-bit form of a unit: itself below 256, else the low byte of its base character.
inline std::uint8_t AnsiByte(char16_t u) noexcept { return static_cast<std::uint8_t>(u < 256 ? u : FoldAccent(u)); }

ZBuffer CopyToAnsi(const ZString& s, bool terminate)
{
    const std::int32_t n = s.Length();
    ZBuffer buffer(n + (terminate ? 1 : 0));
    std::uint8_t* out = buffer.GetData();
    for (std::int32_t i = 0; i < n; ++i)
        out[i] = AnsiByte(s.At(i));
    if (terminate)
        out[n] = 0;
    return buffer;
}

}  // namespace

ZBuffer ZString::ToAnsiBuffer(bool terminate) const
{
    if (!IsLiteral())
        return CopyToAnsi(*this, terminate);
    ZBuffer buffer;
    // Attached buffers are never written through; the literal stays read-only.
    buffer.Attach(const_cast<char*>(literal_), length_ + (terminate ? 1 : 0));
    return buffer;
}

ZBuffer ZString::ToAnsi(bool terminate) const { return CopyToAnsi(*this, terminate); }

ZBuffer ZString::ToWide(bool terminate) const
{
    const std::int64_t bytes = (static_cast<std::int64_t>(length_) + (terminate ? 1 : 0)) * 2;
    if (!IsLiteral())
    {
        ZBuffer buffer;
        buffer.Attach(const_cast<char16_t*>(Units()), bytes);
        return buffer;
    }
    ZBuffer buffer(bytes);
    auto* out = buffer.GetData();
    const auto* in = reinterpret_cast<const unsigned char*>(literal_);
    for (std::int32_t i = 0; i < length_ + (terminate ? 1 : 0); ++i)
    {
        const char16_t u = i < length_ ? in[i] : 0;
        std::memcpy(out + 2 * i, &u, sizeof(u));
    }
    return buffer;
}

ZBuffer ZString::ToUTF8(bool terminate) const
{
    ZBuffer buffer(3 * static_cast<std::int64_t>(length_) + 1);
    const std::size_t n = EncodeUTF8(*this, buffer.GetData());
    buffer.Resize(static_cast<std::int64_t>(n) + (terminate ? 1 : 0));
    if (terminate)
        buffer.GetData()[n] = 0;
    return buffer;
}
