#pragma once
#include "library/core/streams/ZStream.h"

#include <cstdint>
#include <memory>

namespace platform
{
class ZFileHandle;
}

// A disk file as a stream, through buffered file access. Every document, preset, settings file,
// resource library and audio file is opened as one. Seeking works in both directions.
class ZFileStream : public ZStream
{
public:
    // Open flags.
    static constexpr int32_t kRead = 1;
    static constexpr int32_t kWrite = 2;
    static constexpr int32_t kCreate = 4;  // with kWrite: a new or replaced file

    // Opens at once; when Open throws, the object is not built.
    ZFileStream(const ZString& path, int32_t flags);
    ~ZFileStream() override;

    // Closes first; an empty path keeps the stored one. Returns the file's size.
    // Throws code 257 when the file does not open, code 0 when there is no path at all.
    int64_t Open(const ZString& path, int32_t flags);
    void Close();
    const ZString& GetPath() const { return path_; }

    // A short read at the end of the file is no error.
    int64_t Read(void* buffer, int64_t count) override;
    void Write(const void* bytes, int64_t count) override;
    void Seek(int64_t offset, int32_t origin) override;
    int64_t GetPosition() override;
    void Flush() override;
    // The position has reached the size measured at open (a created file is at its end from the start).
    bool IsEnd() override;
    // Cuts (or extends) the file at the current position.
    void Truncate() override;
    // The current size, including what was written since the open.
    int64_t GetSize() override;
    bool IsValid() override;

protected:
    ZFileStream() = default;
    // The open handle; throws "File stream is not initialized." (258) when there is none.
    platform::ZFileHandle& CheckOpen();
    [[noreturn]] void ThrowFileError(const char* pattern);

    ZString path_;
    int64_t size_ = 0;
    // Owners: a file has one handle, read and written through readHandle_; the console has a second one
    // for writing. The two views below point at whichever handle serves each direction.
    std::unique_ptr<platform::ZFileHandle> readOwner_;
    std::unique_ptr<platform::ZFileHandle> writeOwner_;
    platform::ZFileHandle* readHandle_ = nullptr;
    platform::ZFileHandle* writeHandle_ = nullptr;
};

// Saves a file so that a failure part-way leaves the old file intact: the bytes go to a new file in the
// same folder, which replaces the target in one rename only when Commit succeeds. Destroyed without a
// successful Commit, the new file is removed and the target is untouched.
//   ZAtomicFileStream out(path);
//   document.Save(out);
//   out.Commit();
class ZAtomicFileStream : public ZFileStream
{
public:
    // Throws the "could not be created" text (257) when the folder cannot take a new file.
    explicit ZAtomicFileStream(const ZString& targetPath);
    ~ZAtomicFileStream() override;

    // Writes everything out to the device and puts the new file in place of the target. Throws code 256
    // when that fails; the target then keeps its old contents. Without durable the bytes and the rename
    // are left to the system's own pace (no device flush): the target still never holds a partial file,
    // but a power loss right after may lose the new contents. For many small files that can be recreated.
    void Commit(bool durable = true);
    const ZString& GetTargetPath() const { return targetPath_; }
    // The stream stays on its temporary file; reopening would lose track of it.
    int64_t Open(const ZString& path, int32_t flags) = delete;

private:
    ZString targetPath_;
    ZString temporaryPath_;
    bool committed_ = false;
};
