/*
 * Converts between raw bytes and text, with streams as source or target. Encoding hands groups of
 * three bytes to Base64Encode, while decoding looks each character up in a table built at compile
 * time and collects four 6-bit values into three bytes. Text sizes are computed in 64 bits and
 * checked against one limit before they are narrowed to the 32-bit lengths of ZString.
 */
#include "library/core/strings/ZBinaryText.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZStream.h"
#include "library/core/strings/ZFormatter.h"
#include "library/core/text/ZUTF8.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>

namespace
{
// The three markers lie above 63, so they cannot collide with a decoded 6-bit value.
constexpr uint8_t kSkip = 0xFD;
constexpr uint8_t kEnd = 0xFE;
constexpr uint8_t kInvalid = 0xFF;

constexpr std::array<uint8_t, 256> MakeDecodeTable()
{
    std::array<uint8_t, 256> table{};
    for (auto& entry : table)
        entry = kInvalid;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[size_t(c)] = uint8_t(c - 'A');
    for (int c = 'a'; c <= 'z'; ++c)
        table[size_t(c)] = uint8_t(c - 'a' + 26);
    for (int c = '0'; c <= '9'; ++c)
        table[size_t(c)] = uint8_t(c - '0' + 52);
    table['+'] = 62;
    table['-'] = 63;
    table['\n'] = kSkip;
    table['='] = kEnd;
    return table;
}

constexpr std::array<uint8_t, 256> kDecodeTable = MakeDecodeTable();

// Texts above this many characters cannot be held by a string block.
constexpr int64_t kMaxTextChars = (int64_t(1) << 29) - 64;

}

ZString ReadStreamAsBase64Text(ZStream& source, bool fromStart, bool withDollar)
{
    if (fromStart)
        source.Seek(0, ZStream::kSeekStart);
    ZString result = withDollar ? ZString("$") : ZString();
    // 192 bytes are 64 groups of three, whose 64 * 4 = 256 characters exactly fill the second
    // array.
    uint8_t block[192];
    char16_t characters[256];
    for (;;)
    {
        const int64_t read = source.Read(block, sizeof(block));
        if (read < 1)
            break;
        const uint32_t n = Base64Encode(block, int32_t(read), characters);
        result.AppendWide(ZString(characters, int32_t(n)));
    }
    return result;
}

ZString EncodeBase64Text(const uint8_t* bytes, int64_t count, bool withDollar)
{
    if (count < 0)
        count = 0;
    // A started group counts as a whole one: 4 bytes give (4 + 2) / 3 * 4 = 8 characters, 9 with
    // the dollar sign.
    const int64_t characters = (count + 2) / 3 * 4 + (withDollar ? 1 : 0);
    if (characters > kMaxTextChars)
        throw std::bad_alloc();
    ZString result;
    char16_t* out = result.WriteBuffer(int32_t(characters));
    int64_t written = 0;
    if (withDollar)
        out[written++] = u'$';
    // Whole groups of three per call, so the pieces join into one base64 text.
    constexpr int64_t kPiece = int64_t(3) << 20;
    for (int64_t done = 0; done < count; done += kPiece)
    {
        const int64_t n = count - done < kPiece ? count - done : kPiece;
        written += Base64Encode(bytes + done, int32_t(n), out + written);
    }
    result.SetLength(int32_t(written));
    return result;
}

uint32_t WriteBinaryText(ZStream& target, const ZString& text, bool binaryTextForm)
{
    const int32_t length = text.Length();
    if (length == 0)
        return 0;
    if (binaryTextForm && text.At(0) != u'$')
    {
        // An unpaired last digit is ignored. Bytes go out one by one, so those before a bad digit
        // have already reached target when HexDigitValue throws.
        const int32_t count = length / 2;
        for (int32_t i = 0; i < count; ++i)
        {
            const uint8_t byte = uint8_t(16 * HexDigitValue(text.At(2 * i)) + HexDigitValue(text.At(2 * i + 1)));
            target.Write(&byte, 1);
        }
        return uint32_t(count);
    }
    const int32_t start = binaryTextForm ? 1 : 0;
    const int64_t n = length - start;
    // Rounding up to whole groups leaves room for a partial last one: 6 characters reserve 7 bytes
    // and yield at most 4.
    std::unique_ptr<uint8_t[]> work(new uint8_t[size_t((n + 3) / 4 * 3 + 1)]);
    int64_t produced = 0;
    uint32_t c = 0;
    int32_t inGroup = 0;
    for (int32_t i = start; i < length; ++i)
    {
        const char16_t ch = text.At(i);
        const uint8_t entry = ch < 256 ? kDecodeTable[ch] : kInvalid;
        if (entry == kSkip)
            continue;
        if (entry == kInvalid)
        {
            // Clearing the count keeps the tail code below from writing the partial group; the '='
            // exit leaves it set, so there the tail is written.
            inGroup = 0;
            break;
        }
        if (entry == kEnd)
            break;
        c = c * 64 + entry;
        if (++inGroup == 4)
        {
            work[produced++] = uint8_t(c >> 16);
            work[produced++] = uint8_t(c >> 8);
            work[produced++] = uint8_t(c);
            c = 0;
            inGroup = 0;
        }
    }
    // Two leftover characters carry 12 bits, of which the low 4 are filler: "QQ" gives 16 * 64 +
    // 16 = 1040, and 1040 >> 4 = 65. Three carry 18 bits with 2 of filler. A single one holds too
    // few bits for a byte and is dropped.
    if (inGroup == 2)
    {
        work[produced++] = uint8_t(c >> 4);
    }
    else if (inGroup == 3)
    {
        work[produced++] = uint8_t(c >> 10);
        work[produced++] = uint8_t(c >> 2);
    }
    target.Write(work.get(), produced);
    return uint32_t(produced);
}

ZString DecodeUTF8Text(const uint8_t* bytes, int64_t count)
{
    if (count <= 0)
        return ZString();
    // Counting first sizes the buffer, so Decode can write straight into the string.
    const int64_t units = ZUTF8::CountUnits(bytes, count);
    if (units > kMaxTextChars)
        throw ZException("Text too long for a string.", kErrorInvalidData);
    ZString result;
    char16_t* out = result.WriteBuffer(int32_t(units));
    ZUTF8::Decode(bytes, count, out);
    result.SetLength(int32_t(units));
    return result;
}
