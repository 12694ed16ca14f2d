#pragma once
#include "library/core/streams/ZStream.h"

#include <cstdint>
#include <memory>

namespace platform
{
class ZFileMapping;
}

// A whole file as read-only memory, read as a stream with the memory-stream rules (reads and seeks
// clamped to the file's bytes). The archive reader opens its file this way and reads items in place
// through GetData. The bytes are this process's own copy, taken at Open: a file that is shrunk or
// rewritten while it is open never makes a reader crash or see bytes other than those it checked.
// One reader at a time; several objects may open the same file.
class ZMappedFile : public ZStream
{
public:
    ZMappedFile();
    ~ZMappedFile() override;

    // Closes first. Throws (code 0) "Could not open file {0} for mapping. Error: {1}", "Could not
    // retrieve size of file {0} for mapping. Error: {1}" (also for a folder or other non-file), "Could not
    // create file mapping for {0}. Error: {1}" (also for an empty file) or "Could not map file {0} to
    // memory. Error: {1}", with the path as passed and the system's text; the object is then closed.
    // Reading starts at position 0.
    void Open(const ZString& path);
    // Releases the memory; the path becomes empty. Size and position are kept.
    void Close();

    const ZString& GetPath() const { return path_; }
    // The first byte, null when closed. Valid until Close, Open or destruction.
    const uint8_t* GetData() const;

    int64_t Read(void* buffer, int64_t count) override;
    // Clamped to 0 .. size; "Invalid seek origin." (2) for an unknown origin.
    void Seek(int64_t offset, int32_t origin) override;
    int64_t GetPosition() override { return position_; }
    bool IsEnd() override { return position_ >= size_; }
    int64_t GetSize() override { return size_; }
    // True while a file is open.
    bool IsValid() override { return mapping_ != nullptr; }

private:
    ZString path_;
    std::unique_ptr<platform::ZFileMapping> mapping_;
    int64_t size_ = 0;
    int64_t position_ = 0;
};
