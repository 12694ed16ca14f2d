#pragma once
#include <cstdint>

// A block of bytes that the buffer either owns (heap) or is merely attached to (someone else's memory,
// never freed or reallocated here). One buffer is used by one thread at a time.
class ZBuffer
{
public:
    ZBuffer() = default;
    // An owned block of size zero bytes.
    explicit ZBuffer(int64_t size);
    // Always an owned copy of the bytes, also of an attached source.
    ZBuffer(const ZBuffer& source);
    ZBuffer& operator=(const ZBuffer& source);
    ZBuffer(ZBuffer&& source) noexcept;
    ZBuffer& operator=(ZBuffer&& source) noexcept;
    ~ZBuffer();

    uint8_t* GetData() { return data_; }
    const uint8_t* GetData() const { return data_; }
    int64_t GetSize() const { return size_; }
    bool IsAttached() const { return attached_; }

    // Frees an owned block, forgets an attached one; leaves an empty owned buffer.
    void Clear();
    // Points at outside memory without copying; the buffer will never free it.
    void Attach(void* data, int64_t size);
    // Keeps the first min(size, old size) bytes. An attached buffer first becomes an owned copy.
    void Resize(int64_t size);

    // Bytes from offset up to the first 0 byte (not counted).
    int64_t GetStringLength(int64_t offset) const;
    // Throws "Data range not available." unless offset .. offset + length lies inside the data.
    void CheckRange(int64_t offset, int64_t length) const;

private:
    uint8_t* data_ = nullptr;
    int64_t size_ = 0;
    bool attached_ = false;
};

// The global pool of buffer objects behind binary variants. Any thread.
class ZBufferPool
{
public:
    // An empty owned buffer, reusing the most recently released object first.
    static ZBuffer* Allocate();
    // Frees the buffer's block and returns the object to the pool; null does nothing.
    static void Release(ZBuffer* buffer);
};
