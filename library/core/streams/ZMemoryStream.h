#pragma once
#include "library/core/streams/ZStream.h"

#include <cstdint>

class ZBuffer;

// A growable block of bytes read and written as a stream, or a view of outside memory (attached) that
// the stream never frees or reallocates. Owners read the data pointer and the size directly: the host
// state chunk travels this way. Invariant: 0 <= position <= size <= capacity.
class ZMemoryStream : public ZStream
{
public:
    ZMemoryStream() = default;
    ~ZMemoryStream() override;

    // Frees an owned block, then reads (and writes within size) the given memory without copying it.
    void AttachMemory(void* data, int64_t size);
    // AttachMemory over the buffer's bytes: reads them in place from position 0 (a host state chunk
    // is read this way). The buffer must outlive the attachment; the stream is meant for reading.
    void AttachBuffer(const ZBuffer& buffer);
    // Back to empty: an owned block is freed, an attached one forgotten.
    void Clear();
    // Hands the block (owned blocks shrunk to the size) over to out and leaves the stream empty.
    void TakeBuffer(ZBuffer& out);

    uint8_t* GetData() const { return data_; }
    int64_t GetCapacity() const { return capacity_; }
    bool IsAttached() const { return attached_; }

    // Writing past the capacity grows the block by powers of two; an attached block is first copied
    // into owned memory.
    void Write(const void* bytes, int64_t count) override;
    int64_t Read(void* buffer, int64_t count) override;
    // Unlike the default, a 0 byte is stored, not a line end.
    int32_t ReadLine(char* buffer, int64_t size) override;
    // Clamped to 0 .. size.
    void Seek(int64_t offset, int32_t origin) override;
    int64_t GetPosition() override { return position_; }
    void Flush() override {}
    bool IsEnd() override { return position_ >= size_; }
    int64_t GetSize() override { return size_; }

private:
    void Grow(int64_t needed);

    uint8_t* data_ = nullptr;
    int64_t capacity_ = 0;
    bool attached_ = false;
    int64_t size_ = 0;
    int64_t position_ = 0;
};
