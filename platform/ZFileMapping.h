#pragma once
#include <cstdint>
#include <memory>
#include <string>

// A whole file as read-only memory. The bytes live in pages that belong to this process alone: they are
// copied out of the file once, at open, up to the size checked then. A file that another process
// shrinks or rewrites afterwards cannot take pages away from the reader (with a shared mapping of the
// file itself, touching a page beyond the new end raises a bus error), and the bytes a reader has
// checked (sizes, digests) stay the bytes it reads. No signal handling is involved.
namespace platform
{
class ZFileMapping
{
public:
    // Which part of Open failed.
    enum class Step
    {
        Open,  // the file could not be opened for reading
        Size,  // its size could not be read, or it is no regular file
        Map,  // no memory for the pages (an empty file has nothing to map either)
        Read,  // reading the bytes failed
    };

    // Null on failure, with failedStep and error (a system error number) set.
    static std::unique_ptr<ZFileMapping> Open(const std::string& path, Step& failedStep, int& error);

    ZFileMapping(const ZFileMapping&) = delete;
    ZFileMapping& operator=(const ZFileMapping&) = delete;
    ~ZFileMapping();

    const uint8_t* Data() const { return data_; }
    // The bytes the file held when it was read: its checked size, or fewer when it shrank meanwhile.
    int64_t Size() const { return size_; }

private:
    ZFileMapping(uint8_t* data, size_t mappedBytes, int64_t size) : data_(data), mappedBytes_(mappedBytes), size_(size)
    {
    }

    uint8_t* data_;
    size_t mappedBytes_;
    int64_t size_;
};
}
