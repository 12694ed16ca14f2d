#pragma once
#include "library/core/containers/ZBuffer.h"
#include "library/core/strings/ZString.h"

class ZByteReader;
class ZByteWriter;
class ZStream;

// Text to bytes and back. Codec objects are created once, shared by every thread, hold no per-call
// state and are never destroyed while the library runs: callers keep plain pointers.
class ZTextCodec
{
public:
    ZTextCodec(const ZTextCodec&) = delete;
    ZTextCodec& operator=(const ZTextCodec&) = delete;

    // "ascii", "utf8", "utf16" or a code page's first name, as a literal.
    virtual ZString GetName() const = 0;
    virtual ZString Decode(const ZBuffer& bytes) const = 0;
    // An owned buffer; terminate appends one zero character in the codec's unit size.
    virtual ZBuffer Encode(const ZString& text, bool terminate) const = 0;
    // Reads and checks a byte-order mark (only the UTF-16 codec has one).
    virtual void ReadHeader(ZStream& stream) const;
    virtual void WriteHeader(ZStream& stream) const;
    // Empties line, then reads one line: it ends at LF or a zero character (not stored); CR is
    // skipped. True when a line was read (possibly empty); false when the data had ended and nothing
    // was read. Errors of the stream other than its end pass through.
    virtual bool ReadLine(ZByteReader& reader, ZString& line) const = 0;
    // The text's bytes through the writer; the owner flushes it.
    virtual void WriteText(ZByteWriter& writer, const ZString& text) const = 0;
    // The text and one LF (no CR) through WriteText.
    virtual void WriteLine(ZByteWriter& writer, const ZString& text) const;

    // The codec of an encoding name (case and accents ignored): the empty name gives the 8-bit codec,
    // "utf8"/"utf-8" and "utf16"/"utf-16" the Unicode codecs, any other a code page by any of its
    // names. Never null; throws "No codec found for encoding {0}." (code 0). Any thread.
    static const ZTextCodec* GetByName(const ZString& name);

    // The three built-in codecs. They move into the library globals once those exist; these
    // accessors stay the way to reach them.
    static const ZTextCodec& GetAscii();
    static const ZTextCodec& GetUTF8();
    static const ZTextCodec& GetUTF16();

    // Library shutdown: empties the codec registry and releases the code pages' reverse maps; the
    // next code-page lookup registers the names again. Not while other threads use the codecs.
    static void ReleaseCodePages();

protected:
    ZTextCodec() = default;
    ~ZTextCodec() = default;
};

// 8-bit text: byte b is the character U+00bb.
class ZAsciiCodec final : public ZTextCodec
{
public:
    ZString GetName() const override { return "ascii"; }
    // Up to the first zero byte.
    ZString Decode(const ZBuffer& bytes) const override;
    // ZString::ToAnsi: characters of 256 and above folded to their base letter.
    ZBuffer Encode(const ZString& text, bool terminate) const override;
    bool ReadLine(ZByteReader& reader, ZString& line) const override;
    // The low byte of each character, no folding.
    void WriteText(ZByteWriter& writer, const ZString& text) const override;
};

// UTF-8 without byte-order mark. Malformed input is never an error: a broken sequence becomes
// U+0001 together with the byte that broke it, stray bytes are skipped, U+FEFF is dropped.
class ZUTF8Codec final : public ZTextCodec
{
public:
    ZString GetName() const override { return "utf8"; }
    ZString Decode(const ZBuffer& bytes) const override;
    ZBuffer Encode(const ZString& text, bool terminate) const override;
    bool ReadLine(ZByteReader& reader, ZString& line) const override;
    void WriteText(ZByteWriter& writer, const ZString& text) const override;
};

// UTF-16 little-endian; the header is the byte-order mark FF FE.
class ZUTF16Codec final : public ZTextCodec
{
public:
    ZString GetName() const override { return "utf16"; }
    // Units up to the first zero unit; an odd last byte is ignored; a byte-order mark is kept.
    ZString Decode(const ZBuffer& bytes) const override;
    ZBuffer Encode(const ZString& text, bool terminate) const override;
    // Throws the stream read error when the stream is too short, "Invalid UTF8 header." (code 0)
    // when the two bytes are not FF FE.
    void ReadHeader(ZStream& stream) const override;
    void WriteHeader(ZStream& stream) const override;
    bool ReadLine(ZByteReader& reader, ZString& line) const override;
    void WriteText(ZByteWriter& writer, const ZString& text) const override;
};

namespace ztextcodec_detail
{
// A unit count as a text length; throws "Text too long for a string." (256) beyond what a string holds.
int32_t CheckedTextLength(int64_t units);
// The bytes before the first zero byte (all of them without one).
int64_t BytesBeforeZero(const ZBuffer& bytes);

// Collects the characters of one line, 64 at a time.
class LineStage
{
public:
    explicit LineStage(ZString& line);
    void Put(char16_t c)
    {
        staged_[count_++] = c;
        if (count_ == kSize)
            Flush();
    }
    // One character read: LF or zero ends the line (flushed; true), CR is skipped, any other is staged.
    bool Take(char16_t c)
    {
        if (c == 0 || c == u'\n')
        {
            Flush();
            return true;
        }
        if (c != u'\r')
            Put(c);
        return false;
    }
    // Appends what is staged; the line's result at the end of the data.
    bool Finish();
    void Flush();

private:
    static constexpr int32_t kSize = 64;
    ZString& line_;
    char16_t staged_[kSize];
    int32_t count_ = 0;
};
}
