#pragma once
#include "library/core/strings/ZString.h"

#include <cstdint>

// The byte-stream interface of the whole system. A concrete stream overrides what it can do; the rest
// either works on top of the other operations (zero padding, line reading, forward seeking, text and line
// writing) or throws ZException code 1 naming the missing service. A stream belongs to one thread at a
// time and takes no locks.
class ZStream
{
public:
    // Seek origins.
    static constexpr int32_t kSeekStart = 0;
    static constexpr int32_t kSeekCurrent = 1;
    static constexpr int32_t kSeekEnd = 2;
    // ReadLine results.
    static constexpr int32_t kLineRead = 0;  // a whole line, its end marker consumed
    static constexpr int32_t kLinePartial = 1;  // the buffer filled up; the rest follows on the next call
    static constexpr int32_t kLineNone = 2;  // the stream ended before any byte of a line

    ZStream() = default;
    ZStream(const ZStream&) = delete;
    ZStream& operator=(const ZStream&) = delete;
    virtual ~ZStream();

    // The stream this one filters.
    virtual ZStream* GetSubStream();
    virtual void Write(const void* bytes, int64_t count);
    // count zero bytes through Write, at most 1024 at a time; nothing for count <= 0.
    virtual void WriteZeros(int64_t count);
    // Bytes delivered: fewer than asked at the end of the data, 0 (or negative) when nothing comes.
    virtual int64_t Read(void* buffer, int64_t count);
    // At most size - 1 bytes and a terminating 0; CR dropped, LF or 0 ends the line. One of kLine*.
    virtual int32_t ReadLine(char* buffer, int64_t size);
    // An 8-bit literal as its bytes, any other text as UTF-8 without terminator.
    virtual void WriteText(const ZString& text);
    // WriteText, then CR LF.
    virtual void WriteLine(const ZString& text);
    // The default skips forward by reading; backward seeking is not implemented.
    virtual void Seek(int64_t offset, int32_t origin);
    virtual int64_t GetPosition();
    virtual void Flush();
    virtual bool IsEnd();
    // Cuts the stream at the current position.
    virtual void Truncate();
    virtual int64_t GetSize();
    virtual bool IsValid();

    // One line as text, each byte the character of the same code; false only when the stream was
    // already at its end.
    static bool ReadLineInto(ZStream& stream, ZString& text);
    // One line; throws "Could not load a line from stream." (256) at the end.
    static ZString ReadLineText(ZStream& stream);
    // Up to count lines, each after one LF; the first line that cannot be read ends the loop silently.
    static ZString ReadLines(ZStream& stream, int32_t count);
    // The rest of the stream (all of it with fromStart) as text: byte 0 becomes LF, control characters
    // other than TAB and LF are dropped.
    static ZString ReadAllAsText(ZStream& stream, bool fromStart);
    // The rest of the stream as upper-case hexadecimal, two characters per byte.
    static ZString ReadAllAsHex(ZStream& stream, bool fromStart);

protected:
    // The position a seek reaches in a stream that holds size bytes and is at position: clamped to
    // 0 .. size; "Invalid seek origin." (2) for an unknown origin. For streams over a known extent.
    static int64_t ClampedSeekPosition(int64_t position, int64_t size, int64_t offset, int32_t origin);
};

// The most bytes one decompressing stream delivers per attachment unless its owner sets another limit:
// compressed input from outside cannot make a reader expand without bound.
inline constexpr int64_t kMaxInflatedBytes = int64_t(256) << 20;

// "Decompressed data exceeds the limit of <limit> bytes." (256).
[[noreturn]] void ThrowInflateLimit(int64_t limit);

// Copies up to maximum bytes in 65536-byte pieces; stops after a short read. Returns the bytes copied.
int64_t CopyStream(ZStream& source, ZStream& target, int64_t maximum);

// "Could not read the required data from stream." (256), for readers that need an exact byte count.
[[noreturn]] void ThrowStreamReadError();
// "No more data in source stream." (256), for line readers whose refill yields nothing.
[[noreturn]] void ThrowNoMoreData();

// Base64 with '-' for value 63; "=" padding; no terminator. Returns the characters written
// (4 per started group of 3 bytes).
uint32_t Base64Encode(const uint8_t* bytes, int32_t count, char16_t* output);

// The system's text for the current file error number.
ZString GetLastFileErrorText();
