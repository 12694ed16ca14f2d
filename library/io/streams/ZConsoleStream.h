#pragma once
#include "library/io/streams/ZFileStream.h"

// The process's standard input and output as a file stream. Releasing it never closes them.
// Writes to the process-wide standard output; never throws from Write, Read, WriteText or WriteLine.
class ZConsoleStream : public ZFileStream
{
public:
    ZConsoleStream();
    ~ZConsoleStream() override;

    // Byte by byte to the standard output.
    void Write(const void* bytes, int64_t count) override;
    // Byte by byte from the standard input until count bytes or the end of the input.
    int64_t Read(void* buffer, int64_t count) override;
    // One input line without its CR and LF: kLineRead, or kLineNone when no line comes.
    // A line longer than the buffer is cut and still reported as read.
    int32_t ReadLine(char* buffer, int64_t size) override;
    // The text as UTF-8 (the console's encoding here).
    void WriteText(const ZString& text) override;
    // The text, then a single LF.
    void WriteLine(const ZString& text) override;
};
