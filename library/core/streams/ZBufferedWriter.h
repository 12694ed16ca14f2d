#pragma once
#include <cstdint>
#include <cstring>

class ZStream;

// Collects small pieces of a binary document in a buffer and hands them to the target stream in
// blocks. Before a piece that would not fit, the buffered bytes go to the target; a text or binary
// payload that does not fit in the remaining space goes to the target directly, right after them.
// The byte sequence on the target is the same whatever the capacity.
class ZBufferedWriter
{
public:
    static constexpr int64_t kDefaultCapacity = 1024;

    // An owned buffer of capacity bytes (at least 16).
    explicit ZBufferedWriter(ZStream& target, int64_t capacity = kDefaultCapacity);
    // Caller's memory, never freed here; position bytes of it are already filled (e.g. a magic).
    ZBufferedWriter(ZStream& target, uint8_t* buffer, int64_t capacity, int32_t position);
    ZBufferedWriter(const ZBufferedWriter&) = delete;
    ZBufferedWriter& operator=(const ZBufferedWriter&) = delete;
    // Writes out the buffered bytes (errors are dropped: call Flush to see them) and frees an owned
    // buffer.
    ~ZBufferedWriter();

    // A small fixed piece (kind byte, number, name): buffered whole.
    void Put(const void* bytes, int64_t count)
    {
        if (count > 0 && count <= capacity_ - position_)
        {
            std::memcpy(buffer_ + position_, bytes, size_t(count));
            position_ += int32_t(count);
            return;
        }
        PutSlow(bytes, count);
    }
    void PutByte(uint8_t byte)
    {
        if (position_ < capacity_)
        {
            buffer_[position_++] = byte;
            return;
        }
        PutSlow(&byte, 1);
    }
    // A text or binary payload: buffered when it fits in the remaining space, else written directly.
    void PutPayload(const void* bytes, int64_t count);
    // Writes the buffered bytes to the target and starts the buffer again.
    void Flush();

    ZStream& GetTarget() const { return *target_; }
    int32_t GetPosition() const { return position_; }
    int64_t GetCapacity() const { return capacity_; }

private:
    void PutSlow(const void* bytes, int64_t count);

    ZStream* target_;
    uint8_t* buffer_;
    int64_t capacity_;
    int32_t position_;
    bool notOwned_;
};
