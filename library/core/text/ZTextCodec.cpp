/*
 * Implements the 8-bit, UTF-8 and UTF-16 codecs and the lookup of codecs by encoding name. Whole
 * buffers go through Decode and Encode. Line reading feeds characters one at a time into a
 * LineStage, which batches them into the caller's string and recognises the end of the line. Code
 * pages are found through a registry filled on the first lookup that needs it and emptied by
 * ReleaseCodePages.
 */
#include "library/core/text/ZTextCodec.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZNamedRegistry.h"
#include "library/core/streams/ZByteReader.h"
#include "library/core/streams/ZStream.h"
#include "library/core/strings/ZFormatter.h"
#include "library/core/text/ZCodePageCodec.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

using ztextcodec_detail::CheckedTextLength;
using ztextcodec_detail::LineStage;

namespace
{
// Constant-initialised, so that static initialisers elsewhere may already use them.
constinit const ZAsciiCodec gAsciiCodec;
constinit const ZUTF8Codec gUTF8Codec;
constinit const ZUTF16Codec gUTF16Codec;

// The codec registry of the code pages' names and its filled flag; they move into the library
// globals with the built-in codecs.
struct CodecRegistry
{
    // Taken to fill or clear the registry; a lookup that finds filled already set does not take
    // it.
    std::mutex lock;
    std::atomic<bool> filled{false};
    ZNamedRegistry<const ZTextCodec> names;
};

CodecRegistry& Registry()
{
    // Constructed on the first call, so lookups made from static initialisers find it ready.
    static CodecRegistry registry;
    return registry;
}

// Empties line, keeping a private buffer for reuse.
void EmptyLine(ZString& line)
{
    // Only a buffer that no other string shares, and that is not a literal, may be cut in place;
    // otherwise the line lets go of it.
    if (!line.IsLiteral() && line.ShareCount() == 1)
        line.SetLength(0);
    else
        line.Reset();
}

bool NameIs(const ZString& name, const char* a, const char* b)
{
    return CompareTextNoCase(ZTextRef(name), ZTextRef(a)) == 0 || CompareTextNoCase(ZTextRef(name), ZTextRef(b)) == 0;
}

// Reads one byte of a header; the stream read error when none comes.
uint8_t ReadHeaderByte(ZStream& stream)
{
    uint8_t byte = 0;
    if (stream.Read(&byte, 1) != 1)
        ThrowStreamReadError();
    return byte;
}

// Continuation bytes still due after a UTF-8 lead byte, with its value bits; -1 for a stray byte.
inline int32_t Utf8Lead(uint8_t byte, uint32_t& value)
{
    // The low bits of the lead byte are the top bits of the character. For E2 82 AC, the lead E2
    // gives value 2 with two bytes due.
    if (byte >= 0xC0 && byte <= 0xDF)
    {
        value = byte & 0x1F;
        return 1;
    }
    if (byte >= 0xE0 && byte <= 0xEF)
    {
        value = byte & 0x0F;
        return 2;
    }
    if (byte >= 0xF0 && byte <= 0xF7)
    {
        value = byte & 0x07;
        return 3;
    }
    return -1;
}

// The UTF-8 decoding state shared by Decode and ReadLine.
struct Utf8State
{
    // Meaningful only while due is above zero; a new lead byte overwrites it.
    uint32_t value = 0;
    // Kept between calls, so a sequence may be fed byte by byte. Zero means the next byte starts a
    // character.
    int32_t due = 0;

    // Feeds one byte; emit receives each character that results. Returns false for a zero byte
    // with nothing pending (the end of a text).
    template <class Emit>
    bool Feed(uint8_t byte, Emit&& emit)
    {
        if (due == 0)
        {
            if (byte < 0x80)
            {
                // Zero ends the text only between sequences; inside one it counts as a breaking
                // byte.
                if (byte == 0)
                    return false;
                emit(char16_t(byte));
                return true;
            }
            due = Utf8Lead(byte, value);
            // A stray byte must leave nothing pending, or the next byte would be taken for a
            // continuation.
            if (due < 0)
                due = 0;
            return true;
        }
        if (byte < 0x80 || byte > 0xBF)
        {
            // A broken sequence: one U+0001 stands for it and the breaking byte.
            due = 0;
            // The breaking byte is used up as well: C3 41 gives a single U+0001 and no 'A'.
            emit(char16_t(1));
            return true;
        }
        // Each continuation byte adds six bits: for E2 82 AC the value goes from 2 to 0x82 to
        // 0x20AC.
        value = (value << 6) | (byte & 0x3F);
        if (--due > 0)
            return true;
        if (value >= 0x10000)
        {
            // U+1F600 becomes D83D DE00. The low half needs no subtraction, because 0x10000 has no
            // bits in the lowest ten.
            emit(char16_t(0xD800 + ((value - 0x10000) >> 10)));
            emit(char16_t(0xDC00 + (value & 0x3FF)));
        }
        else if (value != 0xFEFF)
        {
            emit(char16_t(value));
        }
        return true;
    }
};
}

// ---- LineStage ----

namespace ztextcodec_detail
{
int32_t CheckedTextLength(int64_t units)
{
    // Bytes from outside decide this: a ZException, not a foreign one, tells the caller.
    if (units > (int64_t(1) << 29) - 64)
        throw ZException("Text too long for a string.", kErrorInvalidData);
    return static_cast<int32_t>(units);
}

int64_t BytesBeforeZero(const ZBuffer& bytes)
{
    const uint8_t* data = bytes.GetData();
    int64_t count = 0;
    while (count < bytes.GetSize() && data[count] != 0)
        ++count;
    return count;
}

LineStage::LineStage(ZString& line) : line_(line) { EmptyLine(line); }

void LineStage::Flush()
{
    if (count_ == 0)
        return;
    const int32_t length = line_.Length();
    // The staged characters are copied in behind the existing ones, so this relies on WriteBuffer
    // keeping the first length characters.
    char16_t* units = line_.WriteBuffer(length + count_);
    std::memcpy(units + length, staged_, sizeof(char16_t) * static_cast<size_t>(count_));
    line_.SetLength(length + count_);
    count_ = 0;
}

bool LineStage::Finish()
{
    Flush();
    // A last line without LF still counts as read. After "a\n" the next call finds no characters
    // and gives false, so no extra empty line appears.
    return !line_.IsEmpty();
}
}

// ---- ZTextCodec ----

void ZTextCodec::ReadHeader(ZStream&) const {}

void ZTextCodec::WriteHeader(ZStream&) const {}

void ZTextCodec::WriteLine(ZByteWriter& writer, const ZString& text) const
{
    // Works on its own string, so that the LF is not added to the caller's text.
    ZString line = text;
    line.Append(u'\n');
    WriteText(writer, line);
}

const ZTextCodec& ZTextCodec::GetAscii() { return gAsciiCodec; }

const ZTextCodec& ZTextCodec::GetUTF8() { return gUTF8Codec; }

const ZTextCodec& ZTextCodec::GetUTF16() { return gUTF16Codec; }

const ZTextCodec* ZTextCodec::GetByName(const ZString& name)
{
    if (name.IsEmpty())
        return &gAsciiCodec;
    // The built-in names are compared first, so asking for them never fills the code-page
    // registry.
    if (NameIs(name, "utf8", "utf-8"))
        return &gUTF8Codec;
    if (NameIs(name, "utf16", "utf-16"))
        return &gUTF16Codec;

    CodecRegistry& registry = Registry();
    // Checked without the lock first, then again under it, so that only one thread registers the
    // names.
    if (!registry.filled.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        if (!registry.filled.load(std::memory_order_relaxed))
        {
            const ZCodePageCodec* codecs = ZCodePageCodec::GetCodePageCodecs();
            for (int32_t i = 0; i < kCodePageCount; ++i)
            {
                const ZCodePage& page = codecs[i].GetPage();
                // Every alias of a page leads to the same codec object. The list of names ends at
                // the first null or at kMaxNames.
                for (int32_t n = 0; n < ZCodePage::kMaxNames && page.names[n] != nullptr; ++n)
                    registry.names.Add(ZString::Literal(page.names[n], zstring_detail::LiteralLength(page.names[n])),
                                       &codecs[i]);
            }
            // Set only after the last name is in, because a thread that sees true searches the
            // registry without the lock.
            registry.filled.store(true, std::memory_order_release);
        }
    }
    if (const ZTextCodec* codec = registry.names.FindEntry(name))
        return codec;
    ZFormatter message("No codec found for encoding {0}.");
    message.AppendString(name);
    throw ZExceptionFromFormatter(ZString(), message, kErrorGeneral);
}

void ZTextCodec::ReleaseCodePages()
{
    CodecRegistry& registry = Registry();
    {
        // Held only for the registry; it is released before the reverse maps take their own lock,
        // so the two are not nested here.
        std::lock_guard<std::mutex> guard(registry.lock);
        registry.names.ClearNames(true);
        registry.filled.store(false, std::memory_order_release);
    }
    // Only the reverse maps go. The codec objects stay, so pointers obtained from GetByName remain
    // valid.
    const ZCodePageCodec* codecs = ZCodePageCodec::GetCodePageCodecs();
    for (int32_t i = 0; i < kCodePageCount; ++i)
        codecs[i].ReleaseReverseMap();
}

// ---- ZAsciiCodec ----

ZString ZAsciiCodec::Decode(const ZBuffer& bytes) const
{
    const int64_t count = ztextcodec_detail::BytesBeforeZero(bytes);
    if (count == 0)
        return ZString();
    return ZString(reinterpret_cast<const char*>(bytes.GetData()), CheckedTextLength(count));
}

ZBuffer ZAsciiCodec::Encode(const ZString& text, bool terminate) const { return text.ToAnsi(terminate); }

bool ZAsciiCodec::ReadLine(ZByteReader& reader, ZString& line) const
{
    LineStage stage(line);
    uint8_t byte;
    while (reader.ReadByte(byte))
    {
        if (stage.Take(char16_t(byte)))
            return true;
    }
    return stage.Finish();
}

void ZAsciiCodec::WriteText(ZByteWriter& writer, const ZString& text) const
{
    const int32_t length = text.Length();
    for (int32_t i = 0; i < length; ++i)
        writer.WriteByte(static_cast<uint8_t>(text.At(i)));
}

// ---- ZUTF8Codec ----

ZString ZUTF8Codec::Decode(const ZBuffer& bytes) const
{
    const int64_t size = bytes.GetSize();
    if (size <= 0)
        return ZString();
    const uint8_t* data = bytes.GetData();
    ZString text;
    // The decoded text is never longer than the byte count.
    char16_t* units = text.WriteBuffer(CheckedTextLength(size + 1));
    int32_t length = 0;
    Utf8State state;
    // Writes without a bounds check, which the buffer size allows: a four-byte sequence gives two
    // units, and a broken one uses at least two bytes for its single unit.
    auto emit = [&](char16_t c) { units[length++] = c; };
    for (int64_t i = 0; i < size; ++i)
    {
        const uint8_t byte = data[i];
        // With a sequence pending, an ASCII byte must go through Feed instead, which treats it as
        // the byte that breaks the sequence.
        if (byte < 0x80 && state.due == 0)
        {
            // Runs of ASCII go straight through.
            if (byte == 0)
                break;
            units[length++] = byte;
            continue;
        }
        // The result can be ignored: Feed returns false only for a zero byte with nothing pending,
        // and that case has left the loop above.
        state.Feed(byte, emit);
    }
    // A sequence cut short by the end of the data has emitted nothing and leaves no trace in the
    // text.
    text.SetLength(length);
    return text;
}

ZBuffer ZUTF8Codec::Encode(const ZString& text, bool terminate) const { return text.ToUTF8(terminate); }

bool ZUTF8Codec::ReadLine(ZByteReader& reader, ZString& line) const
{
    LineStage stage(line);
    Utf8State state;
    // Feed's result reports only a zero byte. An LF arrives through emit, so this flag carries the
    // end of the line out to the loop.
    bool ended = false;
    auto emit = [&](char16_t c)
    {
        if (!ended && c != 0xFEFF)
            ended = stage.Take(c);
    };
    uint8_t byte;
    while (reader.ReadByte(byte))
    {
        if (!state.Feed(byte, emit) || ended)
        {
            // Needed for the zero byte, which never reaches Take. After an LF, Take has already
            // flushed and this does nothing.
            stage.Flush();
            return true;
        }
    }
    return stage.Finish();
}

void ZUTF8Codec::WriteText(ZByteWriter& writer, const ZString& text) const
{
    // Converted as a whole rather than unit by unit, so both halves of a surrogate pair are seen
    // together.
    const ZBuffer bytes = text.ToUTF8(false);
    writer.WriteBytes(bytes.GetData(), bytes.GetSize());
}

// ---- ZUTF16Codec ----

ZString ZUTF16Codec::Decode(const ZBuffer& bytes) const
{
    const int64_t units = bytes.GetSize() / 2;
    const uint8_t* data = bytes.GetData();
    int64_t count = 0;
    // Both bytes must be zero to end the text: U+0100 is stored as 00 01 and does not.
    while (count < units && (data[2 * count] | data[2 * count + 1]) != 0)
        ++count;
    if (count == 0)
        return ZString();
    ZString text;
    char16_t* out = text.WriteBuffer(CheckedTextLength(count));
    for (int64_t i = 0; i < count; ++i)
        out[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    text.SetLength(static_cast<int32_t>(count));
    return text;
}

ZBuffer ZUTF16Codec::Encode(const ZString& text, bool terminate) const
{
    const int32_t length = text.Length();
    ZBuffer bytes(2 * (int64_t(length) + (terminate ? 1 : 0)));
    uint8_t* out = bytes.GetData();
    for (int32_t i = 0; i < length; ++i)
    {
        const char16_t unit = text.At(i);
        // Low byte first: U+20AC is written as AC 20.
        out[2 * i] = static_cast<uint8_t>(unit);
        out[2 * i + 1] = static_cast<uint8_t>(unit >> 8);
    }
    if (terminate)
    {
        out[2 * length] = 0;
        out[2 * length + 1] = 0;
    }
    return bytes;
}

void ZUTF16Codec::ReadHeader(ZStream& stream) const
{
    // Both bytes are read before either is checked, so a wrong mark still leaves the stream two
    // bytes further on.
    const uint8_t first = ReadHeaderByte(stream);
    const uint8_t second = ReadHeaderByte(stream);
    if (first != 0xFF || second != 0xFE)
        throw ZException(ZString(), "Invalid UTF8 header.", kErrorGeneral);
}

void ZUTF16Codec::WriteHeader(ZStream& stream) const
{
    static constexpr uint8_t kMark[2] = {0xFF, 0xFE};
    stream.Write(&kMark[0], 1);
    stream.Write(&kMark[1], 1);
}

bool ZUTF16Codec::ReadLine(ZByteReader& reader, ZString& line) const
{
    LineStage stage(line);
    char16_t unit;
    while (reader.ReadUnit(unit))
    {
        if (stage.Take(unit))
            return true;
    }
    return stage.Finish();
}

void ZUTF16Codec::WriteText(ZByteWriter& writer, const ZString& text) const
{
    const int32_t length = text.Length();
    for (int32_t i = 0; i < length; ++i)
        writer.WriteUnit(text.At(i));
}
