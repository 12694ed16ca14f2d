/*
 * Implements disk file access over a platform handle, and a variant that builds a new file beside
 * its target and renames it into place. For a disk file both handle views point at one handle, so
 * reading, writing and seeking share a single position. Operations check that the file is open and
 * turn handle failures into exceptions carrying the path and the system's error text. The atomic
 * variant reuses all of this on its temporary file; only Commit touches the target, and the
 * destructor removes the temporary file unless Commit completed the rename.
 */
#include "library/io/streams/ZFileStream.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "platform/ZFileHandle.h"

#include <string>

namespace
{
[[noreturn]] void ThrowWithPath(const char* pattern, const ZString& path, int32_t code)
{
    const ZString error = GetLastFileErrorText();  // read before anything else can change the error number
    ZFormatter message{ZString(pattern, int32_t(std::char_traits<char>::length(pattern)))};
    message.AppendString(path);
    message.AppendString(error);
    throw ZExceptionFromFormatter(ZString(), message, code);
}

// In these patterns {0} is the path and {1} the error text, matching the order in which
// ThrowWithPath appends them.
constexpr char kReadError[] = "Error reading from file \"{0}\", error \"{1}\".";
constexpr char kWriteError[] = "Error writing to file \"{0}\", error \"{1}\".";
constexpr char kSeekError[] = "Error performing seek \"{0}\", error \"{1}\".";
constexpr char kTruncateError[] = "Error changing the size of file \"{0}\", error \"{1}\".";
constexpr char kOpenError[] = "File \"{0}\" could not be opened. Make sure that it exists.\nError: \"{1}\".";
constexpr char kCreateError[] =
    "File \"{0}\" could not be created. Make sure there is no write-protected file already existing.\n"
    "Error: \"{1}\".";
constexpr char kReplaceError[] = "File \"{0}\" could not be replaced.\nError: \"{1}\".";
}

ZFileStream::ZFileStream(const ZString& path, int32_t flags) { Open(path, flags); }

ZFileStream::~ZFileStream() { Close(); }

int64_t ZFileStream::Open(const ZString& path, int32_t flags)
{
    // The old file is closed even if the new one then fails to open, and the stream is left closed
    // in that case.
    Close();
    if (!path.IsEmpty())
        path_ = path;
    if (path_.IsEmpty())
        throw ZException(ZString(), "Empty filename cannot be created. This is an internal error.", kErrorGeneral);

    const std::string utf8Path = path_.ToUTF8String();
    platform::FileMode mode = platform::FileMode::None;
    // Flags 1 give Read, 2 or 3 give ReadWrite, and 6 (kWrite with kCreate) removes the old file
    // and gives Create.
    if ((flags & kWrite) == 0)
    {
        if ((flags & kRead) != 0)
            mode = platform::FileMode::Read;
    }
    else if ((flags & kCreate) != 0)
    {
        // Deleting first lets a file we may not write be replaced when its folder allows it.
        platform::RemoveFile(utf8Path);
        // The old file may already be gone if creation now fails; ZAtomicFileStream is the class
        // that keeps it in that case.
        mode = platform::FileMode::Create;
    }
    else
    {
        mode = platform::FileMode::ReadWrite;
    }

    std::unique_ptr<platform::ZFileHandle> handle = platform::ZFileHandle::Open(utf8Path, mode);
    if (handle == nullptr)
        ThrowWithPath((flags & kCreate) != 0 ? kCreateError : kOpenError, path_, kErrorEngineStart);
    readOwner_ = std::move(handle);
    readHandle_ = writeHandle_ = readOwner_.get();
    try
    {
        size_ = GetSize();
    }
    catch (...)
    {
        // The exception already holds its error text, so closing cannot alter the message. Closing
        // here keeps a failed Open from leaving a stream that looks valid.
        Close();
        throw;
    }
    return size_;
}

void ZFileStream::Close()
{
    // The views are cleared before their owners, so they never point at a destroyed handle.
    // Closing twice is harmless, and path_ stays so that Open with an empty path can reopen the
    // file.
    readHandle_ = writeHandle_ = nullptr;
    writeOwner_.reset();
    readOwner_.reset();
}

platform::ZFileHandle& ZFileStream::CheckOpen()
{
    if (readHandle_ != nullptr)
        return *readHandle_;
    if (writeHandle_ != nullptr)
        return *writeHandle_;
    throw ZException(ZString(), "File stream is not initialized.", kErrorNotInitialized);
}

void ZFileStream::ThrowFileError(const char* pattern) { ThrowWithPath(pattern, path_, kErrorInvalidData); }

int64_t ZFileStream::Read(void* buffer, int64_t count)
{
    CheckOpen();
    if (count <= 0)
        return 0;
    const int64_t n = readHandle_->Read(buffer, count);
    // A short count alone is not a failure: it throws only when the handle is not at its end and
    // also reports an error.
    if (n != count && !readHandle_->IsAtEnd() && readHandle_->HasError())
        ThrowFileError(kReadError);
    return n;
}

void ZFileStream::Write(const void* bytes, int64_t count)
{
    CheckOpen();
    const auto* next = static_cast<const uint8_t*>(bytes);
    // The handle may take only part of the data, so the rest is offered again. A result of 0
    // counts as failure, otherwise the loop could run forever.
    while (count > 0)
    {
        const int64_t n = writeHandle_->Write(next, count);
        if (n <= 0)
            ThrowFileError(kWriteError);
        next += n;
        count -= n;
    }
}

void ZFileStream::Seek(int64_t offset, int32_t origin)
{
    CheckOpen();
    if (origin < kSeekStart || origin > kSeekEnd)
        throw ZException(ZString(), "Invalid seek origin.", kErrorInvalidArgument);
    if (!readHandle_->Seek(offset, origin))
        ThrowFileError(kSeekError);
}

int64_t ZFileStream::GetPosition()
{
    CheckOpen();
    const int64_t position = readHandle_->Tell();
    if (position < 0)
        ThrowFileError(kSeekError);
    return position;
}

void ZFileStream::Flush()
{
    CheckOpen();
    // A failed flush means lost data: report it rather than let the save look complete.
    if (!writeHandle_->Flush())
        ThrowFileError(kWriteError);
}

// Writes do not update size_: a file opened at 100 bytes and grown to 150 reports its end from
// position 100 on.
bool ZFileStream::IsEnd() { return GetPosition() >= size_; }

void ZFileStream::Truncate()
{
    const int64_t position = GetPosition();
    if (!writeHandle_->Truncate(position))
        ThrowFileError(kTruncateError);
}

int64_t ZFileStream::GetSize()
{
    // Measuring moves the shared position to the end, so it is saved first and restored below;
    // otherwise the next read or write would happen at the end of the file.
    const int64_t position = GetPosition();
    if (!readHandle_->Seek(0, kSeekEnd))
        ThrowFileError(kSeekError);
    const int64_t size = readHandle_->Tell();
    if (size < 0 || !readHandle_->Seek(position, kSeekStart))
        ThrowFileError(kSeekError);
    return size;
}

bool ZFileStream::IsValid() { return readHandle_ != nullptr || writeHandle_ != nullptr; }

ZAtomicFileStream::ZAtomicFileStream(const ZString& targetPath) : targetPath_(targetPath)
{
    if (targetPath_.IsEmpty())
        throw ZException(ZString(), "Empty filename cannot be created. This is an internal error.", kErrorGeneral);
    const std::string utf8Target = targetPath_.ToUTF8String();
    std::string createdPath;
    std::unique_ptr<platform::ZFileHandle> handle = platform::ZFileHandle::CreateBeside(utf8Target, createdPath);
    if (handle == nullptr)
        ThrowWithPath(kCreateError, targetPath_, kErrorEngineStart);
    // The new name is the target's followed by an ASCII suffix.
    const std::string suffix = createdPath.substr(utf8Target.size());
    temporaryPath_ = targetPath_ + ZString(suffix.data(), int32_t(suffix.size()));
    // Errors raised by the inherited methods therefore name the temporary file, not the target.
    path_ = temporaryPath_;
    readOwner_ = std::move(handle);
    readHandle_ = writeHandle_ = readOwner_.get();
    size_ = 0;
}

ZAtomicFileStream::~ZAtomicFileStream()
{
    if (committed_)
        return;
    // Closed before removal, because some systems refuse to delete an open file.
    Close();
    platform::RemoveFile(temporaryPath_.ToUTF8String());
}

void ZAtomicFileStream::Commit(bool durable)
{
    // A second Commit throws here, since the first one closed the stream.
    platform::ZFileHandle& handle = CheckOpen();
    if (durable ? !handle.Sync() : !handle.Flush())
        ThrowFileError(kWriteError);
    // The handle is closed explicitly because a late write error may show only now. The Close
    // below then destroys the object behind the handle reference, so only the saved result may be
    // used after it.
    const bool closed = handle.Close();
    Close();
    if (!closed)
        ThrowFileError(kWriteError);
    if (!platform::RenameFile(temporaryPath_.ToUTF8String(), targetPath_.ToUTF8String()))
        ThrowWithPath(kReplaceError, targetPath_, kErrorInvalidData);
    // Set only after the rename, so any earlier throw leaves the temporary file for the destructor
    // to remove.
    committed_ = true;
    // The rename itself reaches the device with its folder; a failure here loses nothing written.
    if (durable)
        platform::SyncFolderOf(targetPath_.ToUTF8String());
}
