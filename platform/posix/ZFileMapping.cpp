/*
 * Reads a whole regular file into anonymous memory and hands it out as one block. Open takes the
 * size from the open descriptor, maps that many bytes, fills them with pread and passes the block
 * to the new object, whose destructor unmaps it. On failure the caller gets null, with the failed
 * step and its errno value.
 */
#include "platform/ZFileMapping.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
constexpr size_t kReadPiece = size_t(1) << 20;

// Closes the file on every way out of Open; the filled pages do not depend on it.
class Descriptor
{
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};
}

std::unique_ptr<ZFileMapping> ZFileMapping::Open(const std::string& path, Step& failedStep, int& error)
{
    // Non-blocking: opening a pipe by mistake must not wait for a writer.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.Get() < 0)
    {
        failedStep = Step::Open;
        error = errno;
        return nullptr;
    }
    struct stat info
    {
    };
    if (::fstat(file.Get(), &info) != 0)
    {
        failedStep = Step::Size;
        error = errno;
        return nullptr;
    }
    if (!S_ISREG(info.st_mode))
    {
        failedStep = Step::Size;
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    const auto checked = static_cast<size_t>(info.st_size);
    // An empty file maps nothing: mmap refuses a length of 0 (EINVAL), as the reader expects.
    void* pages = ::mmap(nullptr, checked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
    {
        failedStep = Step::Map;
        error = errno;
        return nullptr;
    }
    ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    auto* data = static_cast<uint8_t*>(pages);
    size_t filled = 0;
    // A 2.5 MiB file takes at least three reads: 1 MiB, 1 MiB and 0.5 MiB. A short read moves
    // filled on by what arrived, and the next one continues from there.
    while (filled < checked)
    {
        const ssize_t n = ::pread(file.Get(), data + filled, std::min(kReadPiece, checked - filled), off_t(filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            failedStep = Step::Read;
            // Saved before munmap, which may change errno.
            error = errno;
            ::munmap(pages, checked);
            return nullptr;
        }
        if (n == 0)
            break;  // the file shrank since its size was checked: keep what it still held
        filled += size_t(n);
    }
    ::mprotect(pages, checked, PROT_READ);
    error = 0;
    // Two lengths go along: the mapped size, which munmap needs, and the bytes really read. After
    // a shrink they differ, and the rest of the block holds the zeros of the anonymous mapping.
    return std::unique_ptr<ZFileMapping>(new ZFileMapping(data, checked, int64_t(filled)));
}

ZFileMapping::~ZFileMapping()
{
    if (data_ != nullptr)
        ::munmap(data_, mappedBytes_);
}
}
