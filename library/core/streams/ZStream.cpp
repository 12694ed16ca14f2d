/*
 * Supplies the default behaviour of streams and helpers that work on any stream. Read, Write and
 * the other operations a stream kind may lack throw kErrorNotImplemented until overridden, whereas
 * WriteZeros, WriteText, ReadLine and Seek are built on them. The static readers collect a line or
 * the rest of a stream in fixed pieces on the stack and append these to a ZString. CopyStream, the
 * shared error throwers and the Base64 encoder stand beside the class as free functions.
 */
#include "library/core/streams/ZStream.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZBuffer.h"
#include "library/core/strings/ZFormatter.h"
#include "platform/ZFileHandle.h"

#include <algorithm>
#include <cstring>

namespace
{
// Being noreturn, it lets the defaults below that have a return type end without a return
// statement.
[[noreturn]] void ThrowNotImplemented(const ZString& message)
{
    throw ZException(ZString(), message, kErrorNotImplemented);
}

constexpr int64_t kZeroPiece = 1024;
constexpr int64_t kSkipPiece = 1024;
constexpr int64_t kLinePiece = 256;
constexpr int64_t kTextPiece = 256;
constexpr int64_t kHexPiece = 128;
constexpr int64_t kCopyPiece = 65536;
}

ZStream::~ZStream() = default;

ZStream* ZStream::GetSubStream() { ThrowNotImplemented("Service \"return substream\" is not implemented."); }

void ZStream::Write(const void*, int64_t) { ThrowNotImplemented("Service \"write to stream\" is not implemented."); }

void ZStream::WriteZeros(int64_t count)
{
    static const uint8_t zeros[kZeroPiece] = {};
    while (count > 0)
    {
        // A count of 2500 goes out as 1024, 1024 and 452 zeros; a count of zero or less writes
        // nothing.
        const int64_t piece = std::min(count, kZeroPiece);
        Write(zeros, piece);
        count -= piece;
    }
}

int64_t ZStream::Read(void*, int64_t) { ThrowNotImplemented("Service \"read from stream\" is not implemented."); }

int32_t ZStream::ReadLine(char* buffer, int64_t size)
{
    if (size <= 1)
    {
        if (size == 1)
            buffer[0] = 0;
        return kLinePartial;
    }
    // Stays kLineNone until a byte is stored, so data that ends in the middle of a line still
    // yields that line, and only the call after it reports the end.
    int32_t result = kLineNone;
    int64_t stored = 0;
    while (stored < size - 1)
    {
        uint8_t byte = 0;
        if (Read(&byte, 1) <= 0)
        {
            buffer[stored] = 0;
            return result;
        }
        if (byte == 0 || byte == 10)
        {
            buffer[stored] = 0;
            return kLineRead;
        }
        // Carriage returns are skipped without taking room in the buffer, so lines ended by 13, 10
        // and by 10 alone read the same.
        if (byte == 13)
            continue;
        buffer[stored++] = char(byte);
        result = kLineRead;
    }
    buffer[stored] = 0;
    return kLinePartial;
}

void ZStream::WriteText(const ZString& text)
{
    // A literal's stored characters are written as they are, which saves building a converted
    // buffer.
    if (text.IsLiteral())
    {
        Write(text.LiteralText(), text.Length());
        return;
    }
    const ZBuffer bytes = text.ToUTF8(false);
    Write(bytes.GetData(), bytes.GetSize());
}

void ZStream::WriteLine(const ZString& text)
{
    WriteText(text);
    static const uint8_t lineEnd[2] = {13, 10};
    Write(lineEnd, 2);
}

// Moves forward by reading and discarding, for streams with no random access. kSeekCurrent needs
// just Read, while kSeekStart also asks GetPosition, and kSeekEnd GetSize as well, so those throw
// where the queries are not overridden. From position 100, seeking to 2600 reads 1024, 1024 and
// 452 bytes.
void ZStream::Seek(int64_t offset, int32_t origin)
{
    int64_t distance = 0;
    switch (origin)
    {
    case kSeekStart:
        distance = offset - GetPosition();
        break;
    case kSeekCurrent:
        distance = offset;
        break;
    case kSeekEnd:
        distance = offset + GetSize() - GetPosition();
        break;
    default:
        throw ZException(ZString(), "Invalid seek origin.", kErrorInvalidArgument);
    }
    if (distance < 0)
        ThrowNotImplemented("Service \"backward seek in a stream\" is not implemented.");
    uint8_t scratch[kSkipPiece];
    while (distance > 0)
    {
        const int64_t piece = std::min(distance, kSkipPiece);
        if (Read(scratch, piece) < piece)
            return;  // the data ended first
        distance -= piece;
    }
}

int64_t ZStream::ClampedSeekPosition(int64_t position, int64_t size, int64_t offset, int32_t origin)
{
    int64_t base = 0;
    switch (origin)
    {
    case kSeekStart:
        break;
    case kSeekCurrent:
        base = position;
        break;
    case kSeekEnd:
        base = size;
        break;
    default:
        throw ZException(ZString(), "Invalid seek origin.", kErrorInvalidArgument);
    }
    // base and the result both lie in 0 .. size, so an offset beyond that range only needs clamping.
    const int64_t clamped = std::clamp<int64_t>(offset, -size, size);
    return std::clamp<int64_t>(base + clamped, 0, size);
}

int64_t ZStream::GetPosition() { ThrowNotImplemented("Service \"get stream position\" is not implemented."); }

void ZStream::Flush() { ThrowNotImplemented("Service \"flush stream\" is not implemented."); }

bool ZStream::IsEnd() { ThrowNotImplemented("Service \"end of stream test\" is not implemented."); }

void ZStream::Truncate() { ThrowNotImplemented("Service \"truncate stream\" is not implemented."); }

int64_t ZStream::GetSize() { ThrowNotImplemented("Service \"stream size detection\" is not implemented."); }

bool ZStream::IsValid() { return true; }

bool ZStream::ReadLineInto(ZStream& stream, ZString& text)
{
    text.Reset();
    char piece[kLinePiece];
    int32_t result = kLinePartial;
    // Partial results are joined until the line ends: a line of 600 characters arrives as 255, 255
    // and 90.
    while (result == kLinePartial)
    {
        result = stream.ReadLine(piece, kLinePiece);
        const auto length = int32_t(std::strlen(piece));
        if (length > 0)
            text.Append(ZString(piece, length));
    }
    // kLineNone alone does not mean failure. If the data ends right after a full piece of 255
    // characters, the next call returns kLineNone, yet the text already collected is a valid last
    // line.
    return !(result == kLineNone && text.IsEmpty());
}

ZString ZStream::ReadLineText(ZStream& stream)
{
    ZString text;
    if (!ReadLineInto(stream, text))
        throw ZException(ZString(), "Could not load a line from stream.", kErrorInvalidData);
    return text;
}

ZString ZStream::ReadLines(ZStream& stream, int32_t count)
{
    ZString lines;
    try
    {
        for (int32_t i = 0; i < count; ++i)
        {
            ZString line = ReadLineText(stream);
            // The separator goes before each line, so lines "a" and "b" give a result that starts
            // with a line feed, and an empty result means no line was read.
            lines.Append(u'\n');
            lines.Append(line);
        }
    }
    catch (const ZException&)
    {
        // The first line that cannot be read ends the list.
    }
    return lines;
}

ZString ZStream::ReadAllAsText(ZStream& stream, bool fromStart)
{
    if (fromStart)
        stream.Seek(0, kSeekStart);
    ZString text;
    char piece[kTextPiece];
    for (;;)
    {
        const int64_t n = stream.Read(piece, kTextPiece);
        // Only an empty read ends the loop; a short one is appended and reading goes on, unlike in
        // CopyStream.
        if (n < 1)
            break;
        std::replace(piece, piece + n, char(0), char(10));
        text.Append(ZString(piece, int32_t(n)));
    }
    text.RemoveControlChars();
    return text;
}

ZString ZStream::ReadAllAsHex(ZStream& stream, bool fromStart)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (fromStart)
        stream.Seek(0, kSeekStart);
    ZString text;
    uint8_t piece[kHexPiece];
    char hex[kHexPiece * 2];
    for (;;)
    {
        const int64_t n = stream.Read(piece, kHexPiece);
        if (n < 1)
            break;
        for (int64_t i = 0; i < n; ++i)
        {
            // High half first: byte 0x3F becomes "3F". Two digits per byte is why hex is twice the
            // size of piece.
            hex[2 * i] = kDigits[piece[i] >> 4];
            hex[2 * i + 1] = kDigits[piece[i] & 15];
        }
        text.Append(ZString(hex, int32_t(2 * n)));
    }
    return text;
}

// Copies at most maximum bytes from the source's current position and returns how many were
// written; zero or a negative maximum copies nothing. Exceptions from either stream pass through,
// leaving what was already written in the target.
int64_t CopyStream(ZStream& source, ZStream& target, int64_t maximum)
{
    uint8_t piece[kCopyPiece];
    int64_t total = 0;
    while (maximum > 0)
    {
        const int64_t asked = std::min(maximum, kCopyPiece);
        const int64_t n = source.Read(piece, asked);
        if (n > 0)
        {
            target.Write(piece, n);
            total += n;
            maximum -= n;
        }
        // A read below the full piece size ends the copy, either because the source gave less or
        // because the maximum is reached: for 100000 bytes, 65536 are followed by 34464 and the
        // loop stops.
        if (n != kCopyPiece)
            break;
    }
    return total;
}

void ThrowStreamReadError()
{
    throw ZException(ZString(), "Could not read the required data from stream.", kErrorInvalidData);
}

void ThrowNoMoreData() { throw ZException(ZString(), "No more data in source stream.", kErrorInvalidData); }

void ThrowInflateLimit(int64_t limit)
{
    ZFormatter message("Decompressed data exceeds the limit of {0} bytes.");
    message.AppendInteger(limit);
    throw ZExceptionFromFormatter(ZString(), message, kErrorInvalidData);
}

// Writes four characters for each started group of three bytes and no terminator, so output needs
// room for (count + 2) / 3 * 4 characters: 5 bytes take 8. Returns the number written, which is 0
// for an empty input.
uint32_t Base64Encode(const uint8_t* bytes, int32_t count, char16_t* output)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
    uint32_t written = 0;
    int32_t i = 0;
    for (; i + 3 <= count; i += 3)
    {
        const uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        output[written++] = char16_t(kAlphabet[group >> 18]);
        output[written++] = char16_t(kAlphabet[(group >> 12) & 63]);
        output[written++] = char16_t(kAlphabet[(group >> 6) & 63]);
        output[written++] = char16_t(kAlphabet[group & 63]);
    }
    const int32_t left = count - i;
    if (left > 0)
    {
        // The absent bytes count as zero bits and their characters become '='. Bytes 0x4D 0x61
        // form 0x4D6100, whose 6-bit parts 19, 22 and 4 give "TWE="; 0x4D alone gives "TQ==".
        const uint32_t group = uint32_t(bytes[i]) << 16 | (left == 2 ? uint32_t(bytes[i + 1]) << 8 : 0u);
        output[written++] = char16_t(kAlphabet[group >> 18]);
        output[written++] = char16_t(kAlphabet[(group >> 12) & 63]);
        output[written++] = left == 2 ? char16_t(kAlphabet[(group >> 6) & 63]) : u'=';
        output[written++] = u'=';
    }
    return written;
}

ZString GetLastFileErrorText()
{
    const std::string text = platform::LastFileErrorText();
    return ZString(text.data(), int32_t(text.size()));
}
