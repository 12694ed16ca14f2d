#include "platform/ZFileHandle.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace platform
{
std::unique_ptr<ZFileHandle> ZFileHandle::Open(const std::string& path, FileMode mode)
{
    // 'e': the descriptor is not inherited by processes we start.
    const char* modeText = nullptr;
    switch (mode)
    {
    case FileMode::Read:
        modeText = "rbe";
        break;
    case FileMode::ReadWrite:
        modeText = "r+be";
        break;
    case FileMode::Create:
        modeText = "w+be";
        break;
    case FileMode::None:
        break;
    }
    if (modeText == nullptr)
    {
        errno = EINVAL;
        return nullptr;
    }
    std::FILE* file = std::fopen(path.c_str(), modeText);
    if (file == nullptr)
        return nullptr;
    return std::unique_ptr<ZFileHandle>(new ZFileHandle(file, true));
}

std::unique_ptr<ZFileHandle> ZFileHandle::CreateBeside(const std::string& target, std::string& createdPath)
{
    static std::atomic<uint32_t> counter{0};
    struct stat targetInfo
    {
    };
    const bool targetExists = ::stat(target.c_str(), &targetInfo) == 0;

    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        char suffix[64];
        std::snprintf(suffix, sizeof(suffix), ".~%x%x%x.tmp", unsigned(::getpid()), unsigned(now.tv_nsec),
                      counter.fetch_add(1, std::memory_order_relaxed));
        std::string name = target + suffix;
        // O_EXCL: never write into a file that someone else created under the same name.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        if (targetExists)
            ::fchmod(fd, targetInfo.st_mode & 07777);
        std::FILE* file = ::fdopen(fd, "w+b");
        if (file == nullptr)
        {
            const int error = errno;
            ::close(fd);
            ::unlink(name.c_str());
            errno = error;
            return nullptr;
        }
        createdPath = std::move(name);
        return std::unique_ptr<ZFileHandle>(new ZFileHandle(file, true));
    }
    return nullptr;
}

std::unique_ptr<ZFileHandle> ZFileHandle::StandardInput()
{
    return std::unique_ptr<ZFileHandle>(new ZFileHandle(stdin, false));
}

std::unique_ptr<ZFileHandle> ZFileHandle::StandardOutput()
{
    return std::unique_ptr<ZFileHandle>(new ZFileHandle(stdout, false));
}

ZFileHandle::~ZFileHandle() { Close(); }

void ZFileHandle::Turn(Direction direction)
{
    if (direction_ != Direction::None && direction_ != direction && owns_)
        ::fseeko(file_, 0, SEEK_CUR);
    direction_ = direction;
}

int64_t ZFileHandle::Read(void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    Turn(Direction::Reading);
    return int64_t(std::fread(buffer, 1, size_t(count), file_));
}

int64_t ZFileHandle::Write(const void* bytes, int64_t count)
{
    if (count <= 0)
        return 0;
    Turn(Direction::Writing);
    return int64_t(std::fwrite(bytes, 1, size_t(count), file_));
}

bool ZFileHandle::IsAtEnd() const { return std::feof(file_) != 0; }

bool ZFileHandle::HasError() const { return std::ferror(file_) != 0; }

bool ZFileHandle::Seek(int64_t offset, int32_t origin)
{
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    direction_ = Direction::None;
    return ::fseeko(file_, off_t(offset), whence) == 0;
}

int64_t ZFileHandle::Tell() { return int64_t(::ftello(file_)); }

bool ZFileHandle::Flush() { return std::fflush(file_) == 0; }

bool ZFileHandle::Truncate(int64_t size)
{
    if (std::fflush(file_) != 0)
        return false;
    return ::ftruncate(::fileno(file_), off_t(size)) == 0;
}

bool ZFileHandle::Sync()
{
    if (std::fflush(file_) != 0)
        return false;
    return ::fsync(::fileno(file_)) == 0;
}

bool ZFileHandle::Close()
{
    if (file_ == nullptr)
        return true;
    std::FILE* file = file_;
    file_ = nullptr;
    if (!owns_)
        return std::fflush(file) == 0;
    return std::fclose(file) == 0;
}

int ZFileHandle::GetChar()
{
    Turn(Direction::Reading);
    return std::fgetc(file_);
}

bool ZFileHandle::PutChar(int c)
{
    Turn(Direction::Writing);
    return std::fputc(c, file_) != EOF;
}

bool ZFileHandle::GetLine(char* buffer, int size)
{
    Turn(Direction::Reading);
    return std::fgets(buffer, size, file_) != nullptr;
}

std::string LastFileErrorText()
{
    const int error = errno;
    if (error == 0)
        return std::string();
    char text[256];
    // GNU strerror_r may return a static text instead of filling the buffer.
    const char* message = ::strerror_r(error, text, sizeof(text));
    return std::string(message != nullptr ? message : "");
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RenameFile(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool SyncFolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}
}
