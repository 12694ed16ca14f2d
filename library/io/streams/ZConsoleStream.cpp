/*
 * Serves the file stream interface from the standard input and output, using a separate handle for
 * each direction. Bytes move one at a time through those handles, and text is converted to UTF-8
 * before it takes the same path through Write.
 */
#include "library/io/streams/ZConsoleStream.h"

#include "library/core/containers/ZBuffer.h"
#include "platform/ZFileHandle.h"

#include <climits>
#include <cstring>

ZConsoleStream::ZConsoleStream()
{
    readOwner_ = platform::ZFileHandle::StandardInput();
    writeOwner_ = platform::ZFileHandle::StandardOutput();
    readHandle_ = readOwner_.get();
    writeHandle_ = writeOwner_.get();
}

// The base closes the two handles, which leaves the standard streams themselves open.
ZConsoleStream::~ZConsoleStream() = default;

void ZConsoleStream::Write(const void* bytes, int64_t count)
{
    const auto* next = static_cast<const uint8_t*>(bytes);
    for (int64_t i = 0; i < count; ++i)
        writeHandle_->PutChar(next[i]);
}

int64_t ZConsoleStream::Read(void* buffer, int64_t count)
{
    auto* next = static_cast<uint8_t*>(buffer);
    int64_t n = 0;
    while (n < count)
    {
        // The int result keeps byte 255 apart from the negative value that ends the loop.
        const int c = readHandle_->GetChar();
        if (c < 0)
            break;
        next[n++] = uint8_t(c);
    }
    return n;
}

int32_t ZConsoleStream::ReadLine(char* buffer, int64_t size)
{
    if (size <= 0)
        return kLineNone;
    const int room = size > INT_MAX ? INT_MAX : int(size);
    // On failure the buffer becomes an empty string; size is at least 1 here, so its first byte
    // exists.
    if (!readHandle_->GetLine(buffer, room))
    {
        buffer[0] = 0;
        return kLineNone;
    }
    // For a line ending in CR LF, cutting at the CR drops the LF too; the next search handles a
    // line ending in LF alone.
    if (char* cr = std::strrchr(buffer, 13))
        *cr = 0;
    if (char* lf = std::strrchr(buffer, 10))
        *lf = 0;
    return kLineRead;
}

void ZConsoleStream::WriteText(const ZString& text)
{
    // Also 8-bit literals: their characters above 127 need UTF-8 to show as themselves.
    const ZBuffer bytes = text.ToUTF8(false);
    Write(bytes.GetData(), bytes.GetSize());
}

void ZConsoleStream::WriteLine(const ZString& text)
{
    WriteText(text);
    writeHandle_->PutChar(10);
}
