#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// Buffered file access for the file and console streams: 64-bit offsets, UTF-8 paths, short reads at
// the end of a file without error. One handle is used by one thread at a time.
namespace platform
{
enum class FileMode
{
    None,  // opens nothing; the open fails
    Read,  // an existing file, read only
    ReadWrite,  // an existing file, read and write
    Create,  // a new or emptied file, read and write
};

class ZFileHandle
{
public:
    // Null on failure; LastFileErrorText() then tells why.
    static std::unique_ptr<ZFileHandle> Open(const std::string& path, FileMode mode);
    // Creates a new file with a unique name in the folder of target (read and write, permissions of an
    // existing target kept); null on failure. createdPath receives its name.
    static std::unique_ptr<ZFileHandle> CreateBeside(const std::string& target, std::string& createdPath);
    // The process's standard input and output; releasing these handles never closes the streams.
    static std::unique_ptr<ZFileHandle> StandardInput();
    static std::unique_ptr<ZFileHandle> StandardOutput();

    ZFileHandle(const ZFileHandle&) = delete;
    ZFileHandle& operator=(const ZFileHandle&) = delete;
    ~ZFileHandle();

    // Bytes delivered; fewer at the end of the file or on an error (HasError tells which).
    int64_t Read(void* buffer, int64_t count);
    // Bytes written; fewer on an error.
    int64_t Write(const void* bytes, int64_t count);
    bool IsAtEnd() const;
    bool HasError() const;
    // origin 0 start, 1 current, 2 end.
    bool Seek(int64_t offset, int32_t origin);
    // -1 on failure.
    int64_t Tell();
    bool Flush();
    // Cuts or extends the file to size bytes; the position is unchanged.
    bool Truncate(int64_t size);
    // Flushes and asks the device to store the data.
    bool Sync();
    // Closes an owned file; false when the last buffered bytes could not be written.
    bool Close();

    // Single characters and lines (the console stream).
    int GetChar();  // EOF (-1) at the end
    bool PutChar(int c);
    // Up to size - 1 bytes, LF included, zero-terminated; false when no byte could be read.
    bool GetLine(char* buffer, int size);

private:
    enum class Direction
    {
        None,
        Reading,
        Writing,
    };

    ZFileHandle(std::FILE* file, bool owns) : file_(file), owns_(owns) {}
    // Update streams need a positioning call between reading and writing.
    void Turn(Direction direction);

    std::FILE* file_;
    bool owns_;
    Direction direction_ = Direction::None;
};

// The text of the calling thread's current system error number (empty when there is none).
std::string LastFileErrorText();
bool RemoveFile(const std::string& path);
// Replaces to atomically when it exists.
bool RenameFile(const std::string& from, const std::string& to);
// Stores the folder entry of path (after a rename) on the device.
bool SyncFolderOf(const std::string& path);
}
